// A hardware-description file as the expander's listeners see it: the database's record,
// copied (the item of the HDL file events).
#pragma once

#include <granite/circuit/hierarchical/hdl_file.h>

namespace granite::circuit::expansion {

class hdl_file : public hierarchy::hdl_file {
public:
    hdl_file() = default;
    hdl_file(hdl_file const& other) = default;
    explicit hdl_file(hierarchy::hdl_file const& record) : hierarchy::hdl_file(record) {}
    hdl_file& operator=(hdl_file const&) = default;
    ~hdl_file() override;
};

} // namespace granite::circuit::expansion

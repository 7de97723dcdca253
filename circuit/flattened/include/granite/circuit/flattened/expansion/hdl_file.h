// A hardware-description file as the expander's listeners see it: the database's record,
// copied (the item of the HDL file events).
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/circuit/hierarchical/hdl_file.h>

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_FLATTENED_API hdl_file : public hierarchy::hdl_file {
public:
    hdl_file() = default;
    hdl_file(hdl_file const& other) = default;
    explicit hdl_file(hierarchy::hdl_file const& record) : hierarchy::hdl_file(record) {}
    hdl_file& operator=(hdl_file const&) = default;
    ~hdl_file() override;
};

} // namespace granite::circuit::expansion

// The records the expander hands out for hardware-description files and items: a file record
// (a copy of the database's), the context of a module instance event and the answer for a
// block named from outside the walk.
#pragma once

#include <granite/circuit/hierarchical/hdl_file.h>

#include <cstdint>
#include <string>

namespace granite::circuit {
class expander;
}

namespace granite::circuit::expansion {

class state;

// A hardware-description file as the listeners see it: the database's record, copied.
class hdl_file : public hierarchy::hdl_file {
public:
    hdl_file() = default;
    hdl_file(hdl_file const& other) = default;
    explicit hdl_file(hierarchy::hdl_file const& record) : hierarchy::hdl_file(record) {}
    hdl_file& operator=(hdl_file const&) = default;
    ~hdl_file() override;
};

// The expander and the state of a module instance, valid during one event; not forwarded to
// listeners.
class tda_expander {
public:
    tda_expander(expander& owner_expander, state& context_state)
        : owner(owner_expander), context(context_state) {}

    expander& owner;
    state& context;
};

// What a block named from outside the walk turned out to be.
class tda_result {
public:
    std::string path;       // the source file of the HDL item found
    std::int32_t type = 0;  // its kind (expansion::et_type)
    std::int32_t found = 0; // 1 when found
};

} // namespace granite::circuit::expansion

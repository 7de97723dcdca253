// The expander's own records of hardware-description items: the context of a module instance
// event and the answer for a block named from outside the walk. The file record its listeners
// receive is expansion::hdl_file (flattened/expansion/hdl_file.h).
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/flattened/expansion/hdl_file.h>

#include <cstdint>
#include <string>

namespace granite::circuit {
class expander;
}

namespace granite::circuit::expansion {

class state;

// The expander and the state of a module instance, valid during one event; not forwarded to
// listeners.
class GRANITE_CIRCUIT_EXPANDER_API tda_expander {
public:
    tda_expander(expander& owner_expander, state& context_state)
        : owner(owner_expander), context(context_state) {}

    expander& owner;
    state& context;
};

// What a block named from outside the walk turned out to be.
class GRANITE_CIRCUIT_EXPANDER_API tda_result {
public:
    std::string path;       // the source file of the HDL item found
    std::int32_t type = 0;  // its kind (expansion::et_type)
    std::int32_t found = 0; // 1 when found
};

} // namespace granite::circuit::expansion

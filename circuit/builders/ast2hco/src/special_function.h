// The special-function clause of an instance or a model, read into a new function object.
#pragma once

#include "granite/circuit/ast2hco/builder_utils.h"

#include <granite/circuit/hierarchical/function.h>

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::ast2hco::detail {

// Name, own copy of the clause's location, and the parameters a special_function_walker
// stores (failures mark the database failed).
[[nodiscard]] hierarchy::function read_special_function(hierarchical& database,
                                                        callback_values const& clause);

} // namespace granite::circuit::ast2hco::detail

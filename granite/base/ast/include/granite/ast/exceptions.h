// Exceptions of the parse tree.
#pragma once

#include <osprey/exceptions.h>

namespace granite::ast {

// Child access on a node that has no children.
class missing_children : public osprey::invalid {
public:
    missing_children()
        : osprey::invalid("granite::ast::missing_children: Attempt to reference children from "
                          "AST node that does not have any children.")
    {
    }
};

} // namespace granite::ast

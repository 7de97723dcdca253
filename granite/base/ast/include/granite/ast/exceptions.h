// Exceptions of the parse tree.
#pragma once

#include "granite/ast/export.h"

#include <osprey/exceptions.h>

namespace granite::ast {

// Child access on a node that has no children.
class GRANITE_AST_API missing_children : public osprey::invalid {
public:
    missing_children()
        : osprey::invalid("granite::ast::missing_children: Attempt to reference children from "
                          "AST node that does not have any children.") {}
};

} // namespace granite::ast

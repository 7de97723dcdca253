// Compact parse trees for the statement tests: one line per statement, with short value types.
#pragma once

#include "support/parse_support.h"

#include <granite/ast/node.h>

#include <initializer_list>
#include <string>

namespace voltaic3_testing {

// type:value{children}; named values as name={value}; int, dbl, str, expr, maybe for values,
// coll for collectors, include for include containers.
[[nodiscard]] std::string brief(granite::ast::node const& n);
// The brief of each statement of the result, one a line.
[[nodiscard]] std::string statements(parse_result const& r);

struct tree_case {
    char const* input;
    std::string expected;
    char const* why;
};

// Parses each input as statements and expects success, the tree and no message.
void check_trees(std::initializer_list<tree_case> cases);

} // namespace voltaic3_testing

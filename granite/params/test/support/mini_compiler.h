// A test-side compiler from expression text to an automatic-differentiation value, enough to
// drive the derivative rules through the dialect tables: numbers (with scale suffixes),
// radix literals, named constants, operators, the conditional and built-in calls. Each name
// in `names` becomes the variable of that index; with derivatives on, names[k - 1] is
// independent variable k. Unknown names and unknown operators fail the test helper with
// std::runtime_error.
#pragma once

#include "granite/expression_impl/auto_deriv_double.h"
#include "granite/expression_tables.h"

#include <string>
#include <vector>

namespace granite_test {

struct compiled {
    granite::expression_impl::auto_deriv_double value;
    granite::expression_branch counter; // the branch counter after compiling
};

struct compile_options {
    granite::expression_tables::et_language language = granite::expression_tables::evLangVoltaic4;
    std::vector<std::string> names; // variables, in index order
    bool derivatives = false;       // every name is then independent, in order
    double thresh = 1.5;
    double one = 3.5;
    double zero = 0.3;
};

// Parses and compiles text; throws std::runtime_error on a syntax error or an unknown name.
compiled compile(std::string const& text, compile_options const& options = {});

} // namespace granite_test

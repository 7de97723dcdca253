// Building blocks of the behavioural functions of controlled sources and nonlinear resistors:
// polynomials, piecewise-linear model references, Laplace transfer functions, equations and
// lookup tables, each an evSpecialFunction named after the native function.
#pragma once

#include "granite/dialect_support/location.h"
#include "granite/dialect_support/tree_build.h"

#include <granite/ast/node.h>

#include <cstdint>
#include <optional>
#include <string>

namespace granite_parser_implementation {

class dialect_driver;

namespace grammar {

// The count of a POLY(n) or PWL(n) written as an integer: optional sign and decimal digits, a
// minus sign wrapping around as an unsigned 64-bit count does (-1 is the largest count). None
// when the digits do not fit 64 bits or the text is not such an integer.
[[nodiscard]] std::optional<std::uint64_t> dimension_count(std::string const& text);

// What a dimension whose control fields exceed a 64-bit count gives: the function named by
// the fields there are (the count wrapping as written), or a context error.
enum et_dimension_overflow : unsigned char {
    evDimensionOverflowWraps,
    evDimensionOverflowRefused,
};

// POLY(n) or PWL(n) with its fields ("poly" or "pwl"): the dimension, the control fields named
// ctrl<i> (with p and n when a dimension has two fields), then the coefficients p<k> and their
// count, or the model (or model alias) and the scale. A dimension that is not a plain integer
// gives the function without entries; one too large for a count is also reported at `where`,
// and so is one whose control fields exceed a count when `overflow` refuses that. Consumes the
// dimension and the fields.
[[nodiscard]] node* dimension_function(dialect_driver& driver, char const* function,
                                       node* dimension, node* fields, location const& where,
                                       et_dimension_overflow overflow);

// LAPLACE {lhs} {rhs}: "lhs" and "rhs" as prepared expressions.
[[nodiscard]] node* laplace_function(dialect_driver& driver, std::string* lhs, std::string* rhs);
// VALUE {expression}: "equation".
[[nodiscard]] node* equation_function(dialect_driver& driver, std::string* expression);
// One pair of table data: a collector of "xi" and "yi" holding the values (consumed).
[[nodiscard]] node* table_pair(node* x, node* y);
// TABLE {input} pairs: "input" (the prepared expression at its location), then val1_<k> and
// data_<k> for each pair, as double values of the written texts. Consumes the pairs.
[[nodiscard]] node* table_function(dialect_driver& driver, std::string* input,
                                   location const& input_where, node* pairs);

} // namespace grammar
} // namespace granite_parser_implementation

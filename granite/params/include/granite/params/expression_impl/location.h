// The location type of the expression scanner and parser: a begin and an end position in
// the text. Only columns move (an expression is one line); columns are 1-based.
#pragma once

#include "granite/params/export.h"

#include <iosfwd>
#include <string>

namespace granite_expression_impl {

struct GRANITE_PARAMS_API position {
    std::string const* filename = nullptr; // always empty for expressions
    unsigned line = 1;
    unsigned column = 1;
};

class GRANITE_PARAMS_API location {
public:
    location() = default;

    // Starts a new token: begin := end.
    void step() { begin = end; }
    // Advances the end column by n, never below column 1.
    void columns(int n) {
        long const c = static_cast<long>(end.column) + n;
        end.column = c < 1 ? 1U : static_cast<unsigned>(c);
    }

    position begin;
    position end;
};

// Trace form: begin line "." begin column, then the end as "-" line "." column or "-" column
// when the span covers more than one column.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, location const& loc);

} // namespace granite_expression_impl

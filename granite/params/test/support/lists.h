// Compact text of term lists for tests, read as their flattened form (shared terms replaced by
// what they stand for): a real constant as its number, a variable as v<i>, an operation by its
// printed name, a history term as ddt()/sdt()/dt(), a branch term as #(path), a none term as
// none; terms separated by blanks.
#pragma once

#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/history_function.h"

#include <sstream>
#include <string>

namespace granite_test {

inline std::string short_form(granite::expression_impl::term_sequence const& list) {
    namespace ei = granite::expression_impl;
    std::ostringstream os;
    bool first = true;
    for (auto const& t : ei::flatten(list)) {
        if (!first) {
            os << ' ';
        }
        first = false;
        switch (t.get_kind()) {
        case ei::evTermConst:
            if (t.get_code() == ei::evConstReal) {
                os << t.get_real();
            } else if (t.get_code() == ei::evConstComplex) {
                os << t.get_complex();
            } else {
                os << '"' << t.get_text() << '"';
            }
            break;
        case ei::evTermVar:
            os << 'v' << t.get_var_index();
            break;
        case ei::evTermFunc:
            os << ei::term::function_name(t.get_code());
            break;
        case ei::evTermHistFunc:
            os << *t.get_history();
            break;
        case ei::evTermBranch:
            os << *t.get_branch();
            break;
        case ei::evTermNone:
            os << "none";
            break;
        default:
            os << t;
            break;
        }
    }
    return os.str();
}

// List k of v in short form; "<zero>" when v has no list k (it reads as the constant-zero list).
inline std::string short_list(granite::expression_impl::auto_deriv_double const& v, std::size_t k) {
    if (k >= v.list_count()) {
        return "<zero>";
    }
    return short_form(v.get_lists()[k]);
}

} // namespace granite_test

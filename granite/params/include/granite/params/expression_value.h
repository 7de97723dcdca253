// The value cell of expression evaluation: a real, a complex number, a text or an
// automatic-differentiation value, held in place (reals only), owned, or bound by pointer to
// the caller's storage, together with the branch path that produced it.
//
// A pointer-bound cell never frees what it points to; that storage must stay alive and in
// place while the cell is in use. Assignment is clear() followed by clone().
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_branch.h"

#include <complex>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace granite {

namespace expression_impl {
class auto_deriv_double;
}

class GRANITE_PARAMS_API expression_value {
public:
    // Marks of get_flags(); exactly one kind bit is set in a valid cell.
    static constexpr std::uint8_t pointer = 0x01;
    static constexpr std::uint8_t real = 0x02;
    static constexpr std::uint8_t complex = 0x04;
    static constexpr std::uint8_t text = 0x08;
    static constexpr std::uint8_t deriv = 0x10;
    static constexpr std::uint8_t numeric = 0x20;
    static constexpr std::uint8_t owned = 0x40;

    expression_value() = default; // plain real 0.0, empty branch path
    explicit expression_value(double x);
    explicit expression_value(std::complex<double> const& z);
    explicit expression_value(std::string const& s);
    explicit expression_value(char const* s) : expression_value(std::string(s)) {}
    explicit expression_value(expression_impl::auto_deriv_double const& ad);
    // Bound to the caller's storage, which must outlive the cell's use.
    explicit expression_value(double* x);
    explicit expression_value(std::complex<double>* z);
    explicit expression_value(std::string* s);
    expression_value(expression_value const& other);
    // Inline for a plain cell without a path on both sides (the value cells that evaluation
    // fills are copied at every evaluation and accepted point); the rest goes through
    // clear() and clone().
    expression_value& operator=(expression_value const& other) {
        if (((flags_ | other.flags_) & owned) == 0 && branch_.is_null() &&
            other.branch_.is_null()) {
            flags_ = other.flags_;
            payload_ = other.payload_;
            return *this;
        }
        return assign(other);
    }
    ~expression_value();

    // Frees an owned payload and zeroes the payload word; flags and branch path stay.
    void clear();
    // Becomes a copy of other (owned payloads duplicated, pointers shared, branch path copied).
    // Does not release the previous payload: call clear() first.
    void clone(expression_value const& other);

    // Inline: the hot path of evaluation writes reals into cells all the time.
    void set_double(double x) {
        if ((flags_ & pointer) != 0) {
            clear();
        }
        flags_ = numeric | real;
        payload_.d = x;
    }
    void set_complex(std::complex<double> const& z);
    void set_string(std::string const& s);

    [[nodiscard]] std::uint8_t get_flags() const { return flags_; }
    [[nodiscard]] bool is_real() const { return (flags_ & real) != 0; }
    [[nodiscard]] bool is_complex() const { return (flags_ & complex) != 0; }
    [[nodiscard]] bool is_text() const { return (flags_ & text) != 0; }
    [[nodiscard]] bool is_deriv() const { return (flags_ & deriv) != 0; }
    [[nodiscard]] bool is_pointer() const { return (flags_ & pointer) != 0; }

    // The real (through the pointer when bound). Only for real cells.
    [[nodiscard]] double get_double() const {
        return (flags_ & pointer) != 0 ? *payload_.pd : payload_.d;
    }
    // A complex cell's number, a real x as x + 0i, anything else 0 + 0i.
    [[nodiscard]] std::complex<double> get_complex() const;
    // Only for text cells.
    [[nodiscard]] std::string const& get_string() const { return *payload_.ps; }
    // Only for derivative cells.
    [[nodiscard]] expression_impl::auto_deriv_double const& get_deriv() const {
        return *payload_.pad;
    }

    [[nodiscard]] expression_branch& get_branch() { return branch_; }
    [[nodiscard]] expression_branch const& get_branch() const { return branch_; }

    // Message form: "complex((re,im))", "double(<%.17g>)", "string(<text>)" or
    // "***unknown type***" for a derivative value. Throws boost::bad_lexical_cast when the
    // complex cannot be written.
    [[nodiscard]] std::string to_string() const;

private:
    expression_value& assign(expression_value const& other);

    union payload {
        double d;
        double* pd;
        std::complex<double>* pc;
        std::string* ps;
        expression_impl::auto_deriv_double* pad;
    };

    std::uint8_t flags_ = numeric | real;
    expression_branch branch_;
    payload payload_{0.0};
};

// Debug form: the value, "-local" for a bound cell, then "-branch(" path ")".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, expression_value const& v);

} // namespace granite

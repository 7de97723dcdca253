/*
 * Holds one value that may be a real, a complex number, a string or a derivative expression, as
 * flag bits plus a payload. The flags decide which payload member is read and whether this object
 * deletes it. Constructors that take a reference to a complex, string or derivative copy it to the
 * heap and own the copy, while those that take a pointer only borrow it. Copies go through clone,
 * which overwrites the payload without freeing it, so whatever was owned must be released by clear
 * first.
 */
#include "granite/params/expression_value.h"

#include "granite/params/expression_impl/auto_deriv_double.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <typeinfo>

namespace granite {

namespace {
// Owned sets carry the pointer bit too: the setters test that bit to decide whether to call clear,
// so an owned payload without it would leak on the next set.
constexpr std::uint8_t fsOwnedComplex = expression_value::owned | expression_value::numeric |
                                        expression_value::complex | expression_value::pointer;
constexpr std::uint8_t fsOwnedText =
    expression_value::owned | expression_value::text | expression_value::pointer;
constexpr std::uint8_t fsOwnedDeriv =
    expression_value::owned | expression_value::deriv | expression_value::pointer;
} // namespace

expression_value::expression_value(double x) : payload_{x} {}

expression_value::expression_value(std::complex<double> const& z) : flags_(fsOwnedComplex) {
    payload_.pc = new std::complex<double>(z);
}

expression_value::expression_value(std::string const& s) : flags_(fsOwnedText) {
    payload_.ps = new std::string(s);
}

expression_value::expression_value(expression_impl::auto_deriv_double const& ad)
    : flags_(fsOwnedDeriv) {
    payload_.pad = new expression_impl::auto_deriv_double(ad);
}

// Borrowed storage: with the owned bit absent, clear never deletes it. The caller must keep the
// target alive for as long as this value, or a copy sharing the same address, is read.
expression_value::expression_value(double* x) : flags_(numeric | real | pointer) {
    payload_.pd = x;
}

expression_value::expression_value(std::complex<double>* z) : flags_(numeric | complex | pointer) {
    payload_.pc = z;
}

expression_value::expression_value(std::string* s) : flags_(text | pointer) {
    payload_.ps = s;
}

expression_value::expression_value(expression_value const& other) : flags_(0), payload_{0.0} {
    clone(other);
}

expression_value& expression_value::assign(expression_value const& other) {
    if (this != &other) {
        // Must run before clone, which replaces the only pointer to the old payload. The self test
        // above matters for the same reason, since clearing would destroy the source.
        clear();
        clone(other);
    }
    return *this;
}

expression_value::~expression_value() {
    clear();
}

// Leaves flags_ untouched, so the type bits still describe a payload that is now null. Callers
// either set new flags and payload straight away or are being destroyed.
void expression_value::clear() {
    if ((flags_ & owned) != 0) {
        if ((flags_ & complex) != 0) {
            delete payload_.pc;
        } else if ((flags_ & text) != 0) {
            delete payload_.ps;
        } else if ((flags_ & deriv) != 0) {
            delete payload_.pad;
        }
    }
    payload_.pd = nullptr;
}

void expression_value::clone(expression_value const& other) {
    if (this == &other) {
        return; // duplicating its own payload would only orphan it
    }
    flags_ = other.flags_;
    // Enough for plain reals and borrowed pointers. For owned payloads this is only the source's
    // address, which the branches below replace with a deep copy so that two objects never delete
    // the same block.
    payload_ = other.payload_;
    branch_ = other.branch_;
    if ((flags_ & owned) != 0) {
        if ((flags_ & complex) != 0) {
            payload_.pc = other.payload_.pc == nullptr
                              ? nullptr
                              : new std::complex<double>(*other.payload_.pc);
        } else if ((flags_ & text) != 0) {
            payload_.ps =
                other.payload_.ps == nullptr ? nullptr : new std::string(*other.payload_.ps);
        } else if ((flags_ & deriv) != 0) {
            if (other.payload_.pad == nullptr) {
                payload_.pad = nullptr;
            } else {
                auto* ad = new expression_impl::auto_deriv_double();
                ad->clear();
                ad->clone(*other.payload_.pad);
                payload_.pad = ad;
            }
        }
    }
}

void expression_value::set_complex(std::complex<double> const& z) {
    if ((flags_ & pointer) != 0) {
        clear();
    }
    // Set only after clear, which needs the old flags to choose the right delete. A plain real
    // skips clear because it holds nothing on the heap.
    flags_ = fsOwnedComplex;
    payload_.pc = new std::complex<double>(z);
}

void expression_value::set_string(std::string const& s) {
    if ((flags_ & pointer) != 0) {
        clear();
    }
    flags_ = fsOwnedText;
    payload_.ps = new std::string(s);
}

std::complex<double> expression_value::get_complex() const {
    if ((flags_ & complex) != 0) {
        return *payload_.pc;
    }
    if ((flags_ & real) != 0) {
        return {get_double(), 0.0};
    }
    return {0.0, 0.0};
}

std::string expression_value::to_string() const {
    if ((flags_ & complex) != 0) {
        std::ostringstream os;
        // The stream adds its own parentheses, so the value 1+2i ends up as complex((1,2)).
        os << *payload_.pc;
        if (!os) {
            throw boost::bad_lexical_cast(typeid(std::complex<double>), typeid(std::string));
        }
        return "complex(" + os.str() + ")";
    }
    if ((flags_ & real) != 0) {
        char buffer[64];
        // Seventeen significant digits are enough to read any IEEE double back exactly; 0.1
        // becomes double(0.10000000000000001).
        std::snprintf(buffer, sizeof buffer, "%.*g", 17, get_double());
        return std::string("double(") + buffer + ")";
    }
    if ((flags_ & text) != 0) {
        return "string(" + *payload_.ps + ")";
    }
    return "***unknown type***";
}

std::ostream& operator<<(std::ostream& os, expression_value const& v) {
    if (v.is_complex()) {
        os << "complex(" << v.get_complex() << ")";
    } else if (v.is_deriv()) {
        os << "auto_deriv_double(" << v.get_deriv() << ")";
    } else if (v.is_real()) {
        // Uses the precision of the stream, six digits by default, so 0.1 prints as double(0.1)
        // here, unlike in to_string.
        os << "double(" << v.get_double() << ")";
    } else if (v.is_text()) {
        os << "string(" << v.get_string() << ")";
    } else {
        os << "unknown";
    }
    if (v.is_pointer()) {
        os << "-local";
    }
    return os << "-branch(" << v.get_branch() << ")";
}

} // namespace granite

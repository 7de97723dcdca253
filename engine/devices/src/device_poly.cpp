// Polynomial (POLY) control descriptions turned into expression texts, terms in the SPICE
// order: increasing total degree, and within a degree decreasing lexicographic exponents.
#include "voltaic/devices/device.h"

#include <granite/params/expression.h>
#include <granite/util/string.h>

#include <cmath>

namespace voltaic::devices {

namespace {

// Builds the text of a polynomial from scope entries: each control becomes a current or voltage
// probe, and each nonzero coefficient becomes a product of that coefficient and powers of the
// probes. The exponent vector starts at all zeros and is stepped once per coefficient index, so a
// coefficient's position alone decides its monomial. A separate helper pulls node and branch names
// out of a parsed expression.
std::string index_text(std::uint64_t i) {
    return granite::util::string::to_string(static_cast<double>(i));
}

// A count read from the scope: a real truncated toward zero; negative or NaN gives 0.
std::uint64_t count_of(granite::scope const& s, std::string const& name) {
    double const v = s.get_double(name);
    // Negated so that NaN, which fails every comparison, also lands here; converting it or a
    // negative to unsigned would be undefined.
    if (!(v > 0.0)) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::trunc(v));
}

} // namespace

// Steps a to its successor in place; a must hold at least d entries. With d = 2 the sequence runs
// (0,0), (1,0), (0,1), (2,0), (1,1), (0,2), (3,0).
void device::poly_next_power(std::vector<std::uint32_t>& a, std::uint64_t d) {
    if (d == 0) {
        return;
    }
    if (d == 1) {
        ++a[0];
        return;
    }
    std::uint64_t const last = d - 1;
    std::uint32_t const e = a[last];
    if (e == 0) {
        // With the last exponent zero, moving one unit from the rightmost nonzero entry to its
        // right neighbour keeps the degree.
        for (std::uint64_t k = last; k-- > 0;) {
            if (a[k] != 0) {
                --a[k];
                ++a[k + 1];
                return;
            }
        }
        a[0] = 1; // the zero vector: the first term of degree one
        return;
    }
    std::uint64_t j = last;
    for (std::uint64_t k = last; k-- > 0;) {
        if (a[k] != 0) {
            j = k;
            break;
        }
    }
    // Everything sits in the last variable, so this degree is exhausted: (0,0,2) becomes (3,0,0).
    if (j == last) {
        a[0] = e + 1;
        a[last] = 0;
        return;
    }
    // One unit leaves a[j] and joins the whole last exponent just after it: (1,0,1) becomes
    // (0,2,0).
    --a[j];
    if (j + 1 == last) {
        a[last] = e + 1;
    } else {
        a[j + 1] = e + 1;
        a[last] = 0;
    }
}

std::string device::get_poly_expression(granite::scope const& s) {
    if (s.find_entry("dimension") == nullptr) {
        return {};
    }
    std::uint64_t const d = count_of(s, "dimension");
    std::vector<std::string> controls;
    controls.reserve(d);
    for (std::uint64_t i = 1; i <= d; ++i) {
        std::string const base = "ctrl" + index_text(i);
        if (s.find_entry(base) != nullptr) {
            controls.push_back("i(" + s.get_string(base) + ")");
        } else if (s.find_entry(base + "p") != nullptr) {
            std::string text = "v(" + s.get_string(base + "p");
            if (s.find_entry(base + "n") != nullptr) {
                text += "," + s.get_string(base + "n");
            }
            controls.push_back(text + ")");
        } else {
            // One undefined control turns the whole polynomial into zero, not just its terms.
            return "0";
        }
    }
    std::string result;
    if (s.find_entry("p0") != nullptr) {
        std::string const p0 = granite::util::string::to_string(s.get_double("p0"));
        if (p0 != "0") {
            result = p0;
        }
    }
    std::uint64_t const n = count_of(s, "num_coeff");
    std::vector<std::uint32_t> exponents(d, 0);
    for (std::uint64_t j = 1; j < n; ++j) {
        std::string const c = granite::util::string::to_string(s.get_double("p" + index_text(j)));
        // Must run before the zero test, or later coefficients would shift onto the wrong
        // monomials.
        poly_next_power(exponents, d);
        if (c == "0") {
            continue;
        }
        std::string term = c;
        for (std::uint64_t k = 0; k < d; ++k) {
            if (exponents[k] > 0) {
                term += "*(" + controls[k] + "**" + std::to_string(exponents[k]) + ")";
            } else {
                // With two controls, p3 = 5 has exponents (2,0) and gives 5*(control**2)*1.
                term += "*1";
            }
        }
        if (!result.empty()) {
            result += "+";
        }
        result += "(" + term + ")";
    }
    return result.empty() ? "0" : result;
}

void device::get_ctrl_info_from_expression(granite::expression const& e,
                                           std::vector<std::string>& first,
                                           std::vector<std::string>& second) {
    // Names already in either list leave both untouched.
    if (!first.empty() || !second.empty()) {
        return;
    }
    e.get_param_names(first, false, granite::expression::param::evNode);
    e.get_param_names(second, false, granite::expression::param::evBranch);
}

} // namespace voltaic::devices

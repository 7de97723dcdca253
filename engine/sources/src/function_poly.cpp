/*
 * Evaluates a polynomial in one or more controls, together with its slope by each control. The
 * coefficients p0, p1 and so on carry no exponents; their meaning follows from the order in which
 * eval_next_power steps through the exponent sets. Construction reads coefficients and control
 * names, and setup_control_inputs then allocates one slot per node and per current. On each
 * evaluation gather reduces the slots to one number per control, and the slopes are spread back
 * over the same slots. The exponents array and point_ are scratch shared by these calls, so one
 * object cannot serve two evaluations at once.
 */
#include "voltaic/sources/function_poly.h"

#include "voltaic/base/global_objects.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>
#include <granite/util/status.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace voltaic::devices {

function* function_poly::create_function(granite::circuit::expansion::function const& record,
                                         granite::circuit::flattened& /*circuit*/) {
    return new function_poly(record);
}

function_poly::function_poly() = default;

function_poly::function_poly(granite::circuit::expansion::function const& record)
    : function(evPoly) {
    init_function(record);
}

// Without "dimension" nothing is read, and the coefficient list stays empty.
void function_poly::init_function(granite::circuit::expansion::function const& record) {
    auto const& scope = record.parameters;
    if (scope.find_entry("dimension") == nullptr) {
        return;
    }
    dimension = static_cast<std::int32_t>(scope.get_double("dimension"));
    exponents.reset(new int[dimension > 0 ? dimension : 0]());
    auto coefficient = [&](std::string const& name) {
        double value = 0.0;
        read_param(scope, name, "POLY", value, true);
        coefficients.push_back(value);
    };
    // p0 is read in any case, so the list has at least one entry for the constant term. num_coeff
    // includes p0: a value of 3 reads p0, p1 and p2.
    coefficient("p0");
    num_coeff = scope.find_entry("num_coeff") != nullptr
                    ? static_cast<std::int32_t>(scope.get_double("num_coeff"))
                    : 0;
    for (std::int32_t i = 1; i < num_coeff; ++i)
        coefficient("p" + std::to_string(i));
    // Controls count from 1. An entry such as ctrl1 is a source whose current controls; ctrl1p
    // with ctrl1n is a node pair, where a missing second node becomes "0". A control found in
    // neither form adds no kind, which setup_control_inputs later notices.
    for (std::int32_t i = 1; i <= dimension; ++i) {
        std::string const key = "ctrl" + std::to_string(i);
        if (scope.find_entry(key) != nullptr) {
            source_controls.push_back(scope.get_string(key));
            control_kinds.push_back(true);
        } else if (scope.find_entry(key + "p") != nullptr) {
            node_controls.push_back(scope.get_string(key + "p"));
            node_controls.push_back(
                scope.find_entry(key + "n") != nullptr ? scope.get_string(key + "n") : "0");
            control_kinds.push_back(false);
        }
    }
}

void function_poly::print_parameters() const {
    std::cout << "function_poly: \n"
              << "  dim = " << dimension << '\n'
              << "  num_coeff = " << num_coeff << '\n';
    for (auto const& n : node_controls)
        std::cout << "  ctrl_node = " << n << '\n';
    for (auto const& n : source_controls)
        std::cout << "  ctrl_source = " << n << '\n';
    for (double c : coefficients)
        std::cout << "  ctrl_coeff = " << c << '\n';
}

// Raises x to the power m, by multiplication up to 4 and through logarithms above that. The
// logarithm needs a positive argument, so zero returns early and the sign is put back for odd
// powers: (-2)^5 becomes exp(5 ln 2) = 32 and then -32.
double function_poly::eval_term(double x, int m) {
    switch (m) {
    case 0:
        return 1.0;
    case 1:
        return x;
    case 2:
        return x * x;
    case 3:
        return x * x * x;
    case 4: {
        double const x2 = x * x;
        return x2 * x2;
    }
    default:
        break;
    }
    if (x == 0.0) {
        return 0.0;
    }
    double const magnitude = std::exp(m * std::log(std::fabs(x)));
    return x < 0.0 && (m % 2) != 0 ? -magnitude : magnitude;
}

// Steps to the next exponent set, going through all sets of one total degree before the next
// degree. For two controls the order is {0,0}, {1,0}, {0,1}, {2,0}, {1,1}, {0,2}, {3,0}. n must be
// at least 1, since e[0] is written.
void function_poly::eval_next_power(int* e, int n) {
    // With a single control the first and last exponents are the same cell, and the wrap to the
    // next degree below would set it back to 0.
    if (n == 1) {
        ++e[0];
        return;
    }
    int k = n - 1; // last position with a non-zero exponent, 0-based
    while (k >= 0 && e[k] == 0)
        --k;
    if (k < 0) {
        ++e[0];
        return;
    }
    // The last position is still free, so one unit moves a place to the right: {2,0} becomes
    // {1,1}.
    if (k < n - 1) {
        --e[k];
        ++e[k + 1];
        return;
    }
    bool front_zero = true;
    for (int j = 0; j < n - 1; ++j)
        front_zero = front_zero && e[j] == 0;
    // The whole degree sits in the last position, so this degree is finished and the next one
    // starts in the first: {0,2} becomes {3,0}.
    if (front_zero) {
        e[0] = e[n - 1] + 1;
        e[n - 1] = 0;
        return;
    }
    // Collects the units at the end, takes one more from the nearest non-zero exponent to the
    // left, and puts them all just right of it: {1,0,1} becomes {0,2,0}. The loop ends because
    // front_zero was false.
    int s = 1;
    int j = n - 1;
    while (e[j - 1] == 0) {
        s += e[j];
        e[j] = 0;
        --j;
    }
    e[j] += s;
    --e[j - 1];
}

// The overloads with one number treat the coefficients as a plain power series in x. With {1, 2}
// at x = 3, eval gives 7, deriv gives 2 and integral gives 12.
double function_poly::eval(double x) {
    double v = 0.0;
    for (std::size_t k = 0; k < coefficients.size(); ++k)
        v += coefficients[k] * std::pow(x, static_cast<double>(k));
    return v;
}

double function_poly::deriv(double x) const {
    double d = 0.0;
    for (std::size_t k = 1; k < coefficients.size(); ++k) {
        d += static_cast<double>(k) * coefficients[k] * std::pow(x, static_cast<double>(k - 1));
    }
    return d;
}

// The integration constant is 0, so the value at x = 0 is 0.
double function_poly::integral(double x) {
    double v = 0.0;
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        v += coefficients[k] * std::pow(x, static_cast<double>(k + 1)) / static_cast<double>(k + 1);
    }
    return v;
}

// x must hold dimension values. The exponents start from zero on every call and advance once per
// coefficient; with two controls p3 belongs to x0^2 and p4 to x0 * x1.
double function_poly::eval(double const* x) {
    double v = coefficients.at(0);
    if (num_coeff < 2) {
        return v;
    }
    int const n = dimension;
    std::fill(exponents.get(), exponents.get() + n, 0);
    for (std::int32_t k = 1; k < num_coeff; ++k) {
        eval_next_power(exponents.get(), n);
        double const c = coefficients.at(static_cast<std::size_t>(k));
        // The test comes after the exponents have advanced, because a zero coefficient still uses
        // up its place in the order.
        if (c == 0.0) {
            continue;
        }
        double term = c;
        for (int j = 0; j < n; ++j)
            term *= eval_term(x[j], exponents[j]);
        v += term;
    }
    return v;
}

// Checks the length first, since the pointer overload cannot; too few values throw
// std::out_of_range.
double function_poly::eval(std::vector<double> const& x) {
    if (x.size() < static_cast<std::size_t>(dimension)) {
        x.at(x.size()); // the standard out-of-range error of the first missing control
    }
    return eval(x.data());
}

// Walks the same order as eval and differentiates each term by control c, skipping terms in which
// it does not occur. For 3 * x0^2 * x1 at (2, 5), the slope by x0 is 3 * (2 * 2) * 5 = 60.
double function_poly::deriv(double const* x, std::size_t c) {
    if (num_coeff < 2) {
        return 0.0;
    }
    int const n = dimension;
    std::fill(exponents.get(), exponents.get() + n, 0);
    double d = 0.0;
    for (std::int32_t k = 1; k < num_coeff; ++k) {
        eval_next_power(exponents.get(), n);
        double const coeff = coefficients.at(static_cast<std::size_t>(k));
        int const ec = exponents[c];
        if (ec == 0 || coeff == 0.0) {
            continue;
        }
        double term = coeff;
        for (int j = 0; j < n; ++j) {
            term *= static_cast<std::size_t>(j) == c ? ec * eval_term(x[j], ec - 1)
                                                     : eval_term(x[j], exponents[j]);
        }
        d += term;
    }
    return d;
}

double function_poly::deriv(std::vector<double> const& x, std::size_t c) {
    if (x.size() < static_cast<std::size_t>(dimension)) {
        x.at(x.size());
    }
    return deriv(x.data(), c);
}

// Returns true when there is an error, which is a dimension below 1.
bool function_poly::check_error(std::string const& device_name,
                                granite::language::et_id /*dialect*/) {
    if (dimension >= 1) {
        return false;
    }
    glError.do_named_packet("FUNCTION-31", device_name, std::string("DIMENSION"),
                            static_cast<double>(dimension));
    return true;
}

void function_poly::setup_control_inputs(granite::status& status_out, value_array& values,
                                         deriv_array& derivs,
                                         std::vector<std::string>& voltage_names,
                                         std::vector<std::string>& current_names,
                                         device_cross& /*cross*/) {
    // Slots are laid out with all nodes first and the currents after them; gather and
    // eval_function index by this order.
    voltage_names.insert(voltage_names.end(), node_controls.begin(), node_controls.end());
    current_names.insert(current_names.end(), source_controls.begin(), source_controls.end());
    std::size_t const n = node_controls.size() + source_controls.size();
    values = value_array(new double[n]());
    derivs = deriv_array(new granite::expression_value[n]);
    // A node pair takes two slots but counts as one control. The totals differ from dimension when
    // a control entry was missing from the record.
    if (source_controls.size() + node_controls.size() / 2 != static_cast<std::size_t>(dimension) ||
        control_kinds.size() != static_cast<std::size_t>(dimension)) {
        status_out.raise(granite::status::evError);
    }
    point_.assign(control_kinds.size(), 0.0);
}

// Controls keep the order of the record while the slots are grouped by kind, hence the two running
// indices. For a pair, a source and another pair, the slots are four nodes and one current, and
// the point is v0 - v1, v4, v2 - v3.
void function_poly::gather(double const* values) {
    std::size_t const node_slots = node_controls.size();
    std::size_t node = 0;
    std::size_t current = 0;
    point_.resize(control_kinds.size());
    for (std::size_t c = 0; c < control_kinds.size(); ++c) {
        if (control_kinds[c]) {
            point_[c] = values[node_slots + current++];
        } else {
            point_[c] = values[node] - values[node + 1];
            node += 2;
        }
    }
}

double function_poly::eval_function(device_input const& /*input*/, value_array const& values,
                                    deriv_array& derivs) {
    gather(values.get());
    double const v = eval(point_);
    std::size_t const node_slots = node_controls.size();
    std::size_t node = 0;
    std::size_t current = 0;
    for (std::size_t c = 0; c < control_kinds.size(); ++c) {
        // Each slope walks the whole coefficient list again, so the cost grows with the number of
        // controls.
        double const d = deriv(point_.data(), c);
        if (control_kinds[c]) {
            auto& cell = derivs[node_slots + current++];
            cell.clear();
            cell.set_double(d);
        } else {
            // The control is the first node minus the second, so the second node gets the opposite
            // slope.
            derivs[node].clear();
            derivs[node].set_double(d);
            derivs[node + 1].clear();
            derivs[node + 1].set_double(-d);
            node += 2;
        }
    }
    return v;
}

double function_poly::eval_function_rhs(device_input const& /*input*/, value_array const& values) {
    gather(values.get());
    return eval(point_);
}

std::size_t function_poly::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_poly::get_func_mem_size() const {
    std::size_t size = owner_name.capacity() + coefficients.capacity() * sizeof(double) +
                       4 * static_cast<std::size_t>(exponents ? dimension : 0) +
                       node_controls.capacity() * sizeof(std::string) +
                       source_controls.capacity() * sizeof(std::string) + control_kinds.capacity();
    for (auto const& s : node_controls)
        size += s.capacity();
    for (auto const& s : source_controls)
        size += s.capacity();
    return size;
}

} // namespace voltaic::devices

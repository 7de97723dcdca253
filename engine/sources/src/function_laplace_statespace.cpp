/*
 * Evaluates H(s) = N(s)/D(s) as a linear system whose derivatives are replaced by an integration
 * formula at each time step. The coefficients come from the record or from a fit by an external
 * program; laplace_pre divides N by D and lays the quotient and remainder out in A and B. Index 0
 * starts a chain holding the input and its derivatives, and index split starts one holding an
 * internal variable w, with D w = u, and its derivatives. Evaluation writes the scratch vector x,
 * and accept_timepoint finishes x and shifts it into the history x1, x2, x3, so an evaluation at
 * the accepted point has to come first.
 */
#include "voltaic/sources/function_laplace.h"

#include "voltaic/base/device_input.h"
#include "voltaic/sources/prf_compiler_polefit.h"

#include <osprey/info.h>

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/params/expression.h>

#include <prfapi/fitting_results.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace voltaic::devices {

// Used for coefficients given in the record. Missing entries do not stop construction; they show
// as evCreateFailed in status.
function_laplace_statespace::function_laplace_statespace(
    granite::circuit::expansion::function const& record)
    : function_laplace(record) {
    init_function(record.parameters);
    laplace_init_flow();
    status |= evOwnAc;
}

function_laplace_statespace::function_laplace_statespace(
    granite::circuit::expansion::function const& record, granite::circuit::flattened& circuit)
    : function_laplace(record) {
    // Without a usable fit the parameters and the state vectors are left unset, so such an object
    // is good only for reading its status.
    if (!compile_sparameter_file(record, circuit)) {
        status |= evCreateFailed;
        return;
    }
    init_function(record.parameters);
    laplace_init_flow();
    status |= evOwnAc;
}

// Asks the fitting program for a rational form of "rhs" and keeps its polynomials. A missing
// program, an exception or a poor fit all give false, which makes create_function fall back to
// convolution.
bool function_laplace_statespace::compile_sparameter_file(
    granite::circuit::expansion::function const& record, granite::circuit::flattened& circuit) {
    try {
        auto const program =
            (std::filesystem::path(osprey::info::instance().get_root()) / "bin" / "polefit")
                .lexically_normal();
        std::error_code ec;
        // The overload with an error_code reports a failed lookup as "not there" instead of
        // throwing.
        if (!std::filesystem::exists(program, ec)) {
            return false;
        }
        auto const& scope = record.parameters;
        auto const& rhs = scope.get_expression("rhs");
        prf_compiler_polefit request;
        request.program = program.string();
        request.expression = rhs.get_text();
        for (auto const& name : rhs.get_param_names(false, granite::expression::param::evNormal)) {
            request.entries[name] = scope.get_double(name);
        }
        // Names in this second list are passed on only when the scope defines them; the others are
        // skipped without an error.
        for (auto const& name : rhs.get_param_names(true, granite::expression::param::evNormal)) {
            if (name != "s" && scope.find_entry(name) != nullptr)
                request.entries[name] = scope.get_double(name);
        }
        // s is the free variable of the fit, so it must not go out with a fixed value even if the
        // first list named it.
        request.entries.erase("s");
        request.min_poles = 1;
        request.max_poles = 10;
        request.max_iterations = 10;
        request.rms_fmin = 1.0;
        request.rms_fmax = 1e10;
        prfapi::fitting_results const& results = circuit.get_prf_files().get_prffile(request);
        numerators_ = results.numerators;
        denominators_ = results.denominators;
        poles_ = results.num_poles;
        fitted = true;
        // Only a fit with an rms error of at most 1e-10 counts as exact enough to stand in for H.
        return !(results.rms_error > 1e-10);
    } catch (std::exception const&) {
        return false;
    }
}

// Fills coefficients with the numerator followed by the denominator, both from the lowest power
// up, and sets the two counts. laplace_pre splits the list by numerator_count alone, so the counts
// must match what was really pushed.
void function_laplace_statespace::laplace_init_flow() {
    coefficients.clear();
    largest_states = 0;
    if (parameters.find_entry("dim_num") == nullptr) {
        // The fitted polynomials, cut after their last non-zero coefficient.
        auto used = [this](std::vector<double> const& c) {
            // Starts at 1 so that a polynomial of zeros still keeps one coefficient. With two
            // poles, {2, 3, 0} gives 2 and {0, 0, 0} gives 1.
            std::int32_t count = 1;
            for (std::uint64_t k = 0; k <= poles_ && k < c.size(); ++k) {
                if (c[k] != 0.0)
                    count = static_cast<std::int32_t>(k) + 1;
            }
            return count;
        };
        numerator_count = used(numerators_);
        denominator_count = used(denominators_);
        auto at = [](std::vector<double> const& c, std::int32_t k) {
            return static_cast<std::size_t>(k) < c.size() ? c[static_cast<std::size_t>(k)] : 0.0;
        };
        for (std::int32_t k = 0; k < numerator_count; ++k)
            coefficients.push_back(at(numerators_, k));
        for (std::int32_t k = 0; k < denominator_count; ++k)
            coefficients.push_back(at(denominators_, k));
    } else {
        numerator_count = static_cast<std::int32_t>(parameters.get_double("dim_num"));
        denominator_count = 0;
        if (parameters.find_entry("dim_den") != nullptr) {
            denominator_count = static_cast<std::int32_t>(parameters.get_double("dim_den"));
        } else {
            status |= evCreateFailed;
        }
        // Reads keys such as n0, n1, n2 and stops at the first gap. It returns the number read,
        // which replaces the declared count so that the denominator starts at the right place.
        auto read_list = [this](char const* prefix, std::int32_t count) {
            std::int32_t read = 0;
            for (std::int32_t k = 0; k < count; ++k) {
                std::string const key = prefix + std::to_string(k);
                if (parameters.find_entry(key) == nullptr) {
                    status |= evCreateFailed;
                    break;
                }
                coefficients.push_back(parameters.get_double(key));
                ++read;
            }
            return read;
        };
        numerator_count = read_list("n", numerator_count);
        denominator_count = read_list("d", denominator_count);
        // Rebuilds the control as an "lhs" expression, so that bind_control treats both kinds of
        // record alike. "a" with "b" gives v(a,b), "v1" alone gives i(v1), and "a" alone gives
        // v(a). It must be in place before the control inputs are set up.
        std::string control;
        if (parameters.find_entry("ctrlp") == nullptr) {
            status |= evCreateFailed;
        } else {
            std::string const positive = parameters.get_string("ctrlp");
            if (parameters.find_entry("ctrln") != nullptr) {
                control = "v(" + positive + "," + parameters.get_string("ctrln") + ")";
            } else if (!positive.empty() && positive[0] == 'v') {
                control = "i(" + positive + ")"; // a voltage source: its branch current
            } else {
                control = "v(" + positive + ")";
            }
        }
        if (!control.empty()) {
            parameters.set_param("lhs", granite::expression(control), false);
        }
    }
    first_acceptance = true;
    laplace_pre();
}

// Trims zero leading coefficients, scales both polynomials and builds A, B and the work vectors
// from them.
void function_laplace_statespace::laplace_pre() {
    std::vector<double> num(coefficients.begin(), coefficients.begin() + numerator_count);
    std::vector<double> den(coefficients.begin() + numerator_count, coefficients.end());
    while (!den.empty() && den.back() == 0.0)
        den.pop_back();
    while (!num.empty() && num.back() == 0.0)
        num.pop_back();
    // No denominator left (all zero): no realisation; the function is refused.
    if (den.empty()) {
        status |= evCreateFailed;
        den.push_back(1.0);
    }
    if (num.empty()) {
        num.push_back(0.0);
    }
    coefficients = num;
    coefficients.insert(coefficients.end(), den.begin(), den.end());
    std::int32_t const Z = static_cast<std::int32_t>(num.size());
    std::int32_t const n = static_cast<std::int32_t>(den.size());
    numerator_count = Z;
    denominator_count = n;
    // split is the length of the input chain: the number of quotient terms, but at least 1. Three
    // numerator and two denominator coefficients give split = 2 and states = 4.
    split = n < Z ? Z - n + 1 : 1;
    states = split + n;
    largest_states = std::max(largest_states, states);
    // After trimming, the last denominator coefficient is not zero; dividing by it makes the
    // leading one 1, which the long division below relies on.
    double const top = den.back();
    for (double& c : num)
        c /= top;
    for (double& c : den)
        c /= top;
    auto const S = static_cast<std::size_t>(states);
    auto const f = static_cast<std::size_t>(split);
    A.assign(S, 0.0);
    B.assign(S, 0.0);
    // A constant denominator leaves no remainder, so the whole numerator becomes the input chain
    // and the internal chain only needs a 1 to divide by.
    if (n == 1) {
        A[f] = 1.0;
        for (std::int32_t k = 0; k < Z; ++k)
            B[static_cast<std::size_t>(k)] = num[static_cast<std::size_t>(k)];
    } else if (Z < n) {
        for (std::int32_t k = 0; k < n; ++k)
            A[1 + static_cast<std::size_t>(k)] = den[static_cast<std::size_t>(k)];
        B[0] = 0.0;
        for (std::int32_t k = 0; k < Z; ++k)
            B[1 + static_cast<std::size_t>(k)] = num[static_cast<std::size_t>(k)];
    } else {
        for (std::int32_t k = 0; k < n; ++k)
            A[f + static_cast<std::size_t>(k)] = den[static_cast<std::size_t>(k)];
        // Ñ = Q D̃ + R: the quotient gives the input chain, the remainder the internal chain.
        std::vector<double> rem = num;
        // Long division from the highest power down. For (s^2 + 3s + 5)/(s + 2), q is 1 at j = 1
        // and again 1 at j = 0, leaving 3: the quotient is s + 1, B becomes {1, 1, 3, 0} and A
        // becomes {-1, 0, 2, 1}.
        for (std::int32_t j = split - 1; j >= 0; --j) {
            auto const power = static_cast<std::size_t>(j + n - 1);
            double const q = rem[power];
            B[static_cast<std::size_t>(j)] = q;
            for (std::int32_t k = 0; k < n; ++k)
                rem[static_cast<std::size_t>(j + k)] -= q * den[static_cast<std::size_t>(k)];
        }
        for (std::int32_t k = 0; k + 1 < n; ++k)
            B[f + static_cast<std::size_t>(k)] = rem[static_cast<std::size_t>(k)];
    }
    // The row A states D w - u = 0, so the input enters with -1.
    A[0] = -1.0;
    for (auto* v : {&x, &x1, &x2, &x3})
        v->assign(S, 0.0);
    auto const L = static_cast<std::size_t>(largest_states);
    a.assign(L + 2, 0.0);
    b.assign(L + 1, 0.0);
    p.assign(L + 2, {0.0, 0.0});
    r.assign(L + 1, {0.0, 0.0});
}

// Divides re + j im by c + j d in place, scaling by the larger part of the divisor so that no
// squares can overflow. (1 + 2j)/(3 + 4j) takes the second branch with q = 0.75 and den = 6.25 and
// gives 0.44 + 0.08j. A zero numerator returns 0 before any division.
double function_laplace_statespace::dc_div_eqn(double& re, double& im, double c, double d) {
    if (re == 0.0 && im == 0.0) {
        re = 0.0;
        im = 0.0;
        return 0.0;
    }
    double nr = 0.0;
    double ni = 0.0;
    if (std::fabs(c) >= std::fabs(d)) {
        double const q = d / c;
        double const den = c + d * q;
        nr = (re + im * q) / den;
        ni = (im - re * q) / den;
    } else {
        double const q = c / d;
        double const den = c * q + d;
        nr = (re * q + im) / den;
        ni = (im * q - re) / den;
    }
    re = nr;
    im = ni;
    return re;
}

// Folds both chains by Horner's rule, from the highest index down. p[f] ends as D(s), p[0] as -1,
// r[0] as the quotient and r[f] as the remainder, so the last line is quotient + remainder / D.
std::complex<double> function_laplace_statespace::eval_laplace_ac(std::complex<double> s) {
    auto const S = static_cast<std::size_t>(states);
    auto const f = static_cast<std::size_t>(split);
    for (std::size_t i = 0; i < S; ++i) {
        p[i] = A[i];
        r[i] = B[i];
    }
    for (std::size_t e = S - 1; e >= 1; --e) {
        // Index f starts the internal chain; folding it into f - 1 would mix the two chains.
        if (e == f)
            continue;
        p[e - 1] += p[e] * s;
        r[e - 1] += r[e] * s;
    }
    double re = p[0].real();
    double im = p[0].imag();
    dc_div_eqn(re, im, p[f].real(), p[f].imag());
    return r[0] - r[f] * std::complex<double>(re, im);
}

// At the operating point all derivatives are zero, so only entries 0 and f count and the gain is
// b[0] + b[f] / a[f]. When the denominator is zero at s = 0 the division is skipped and the gain
// is b[0] alone.
void function_laplace_statespace::laplace_load_mat_tranop(double u) {
    auto const S = static_cast<std::size_t>(states);
    auto const f = static_cast<std::size_t>(split);
    std::copy(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(S), a.begin());
    std::copy(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(S), b.begin());
    gB = b[0];
    gA = a[0];
    if (a[f] != 0.0) {
        gA = a[0] / a[f];
        gB = b[0] - gA * b[f];
    }
    result = gB * u;
}

void function_laplace_statespace::eval_tran_op(double u) {
    laplace_load_mat_tranop(u);
}

void function_laplace_statespace::eval_tran_normal(double u, double const* c) {
    // Kept as members because laplace_update_q_tran needs the same three coefficients when the
    // point is accepted.
    c0 = c[0];
    c1 = c[1];
    c2 = c[2];
    laplace_load_mat_tran(u);
}

// Replaces each derivative by c0 times the entry before it plus a part known from x1 and x2, then
// eliminates from the end until only u and w remain. The result is gB * u - x[0], where x[0]
// gathers the history. With A = {-1, 1, 1}, B = {0, 1, 0} and c = {10, -10, 0}, a[f] becomes 11
// and gB 1/11, so the result is (u + 10 x1[1]) / 11.
void function_laplace_statespace::laplace_load_mat_tran(double u) {
    auto const S = static_cast<std::size_t>(states);
    auto const f = static_cast<std::size_t>(split);
    std::copy(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(S), a.begin());
    std::copy(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(S), b.begin());
    for (std::size_t i = S - 1; i >= 1; --i)
        x[i] = c1 * x1[i - 1] + c2 * x2[i - 1];
    x[0] = 0.0;
    x[f] = 0.0;
    for (std::size_t i = S - 1; i >= 1; --i) {
        if (i == f)
            continue;
        a[i - 1] += c0 * a[i];
        x[f] -= a[i] * x[i];
        b[i - 1] += c0 * b[i];
        x[0] -= b[i] * x[i];
    }
    // Divides the lower entries before a[f] itself is set to 1, so that w = x[f] - gA * u holds
    // afterwards.
    for (std::size_t k = f; k-- > 0;)
        a[k] /= a[f];
    x[f] /= a[f];
    a[f] = 1.0;
    b[0] -= b[f] * a[0];
    x[0] -= b[f] * x[f];
    gA = a[0];
    gB = b[0];
    result = gB * u - x[0];
}

// Completes x for the accepted input. x[f] and gA come from the latest evaluation, and x[f] is
// changed in place, so each acceptance needs a fresh evaluation before it.
void function_laplace_statespace::laplace_update_q_tran(double u) {
    auto const S = static_cast<std::size_t>(states);
    auto const f = static_cast<std::size_t>(split);
    last_control = u;
    x[0] = u;
    x[f] = x[f] - gA * u;
    // Runs upward because each derivative is formed from the new value of the entry before it.
    for (std::size_t i = 1; i < S; ++i) {
        if (i == f)
            continue;
        x[i] = c0 * x[i - 1] + c1 * x1[i - 1] + c2 * x2[i - 1];
    }
    // Shifts the history by swapping, without copying: x1 receives the new point, x2 the old x1,
    // x3 the old x2, and x is left with the oldest vector as scratch.
    std::swap(x3, x2);
    std::swap(x2, x1);
    std::swap(x1, x);
}

// Sets a steady start: the input and w take their operating-point values and the derivatives are
// zero.
void function_laplace_statespace::laplace_update_q_inittran(double u) {
    last_control = u;
    std::fill(x1.begin(), x1.end(), 0.0);
    x1[0] = u;
    x1[static_cast<std::size_t>(split)] = -gA * u;
}

void function_laplace_statespace::accept_timepoint(double /*time*/, double u) {
    laplace_update_q_tran(u);
    // Runs after the normal update, so the steady start overwrites what that update has just
    // placed in x1.
    if (first_acceptance) {
        laplace_update_q_inittran(u);
        first_acceptance = false;
    }
}

double function_laplace_statespace::eval_function(device_input const& input,
                                                  value_array const& values, deriv_array& derivs) {
    double const y = eval_function_rhs(input, values);
    write_slope(derivs, gB);
    return y;
}

double function_laplace_statespace::eval_function_rhs(device_input const& input,
                                                      value_array const& /*values*/) {
    double const u = control_value();
    // The integration formula applies only after time 0 and when coefficients are supplied;
    // otherwise the operating-point gain is used.
    if (input.analysis_kind == device_input::evTran && input.time > 0.0 &&
        input.integration_coeffs != nullptr) {
        eval_tran_normal(u, input.integration_coeffs);
    } else {
        laplace_load_mat_tranop(u);
    }
    return result;
}

std::size_t function_laplace_statespace::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_laplace_statespace::get_func_mem_size() const {
    std::size_t doubles = coefficients.capacity() + x.capacity() + x1.capacity() + x2.capacity() +
                          x3.capacity() + A.capacity() + B.capacity() + a.capacity() +
                          b.capacity() + numerators_.capacity() + denominators_.capacity();
    return function_laplace::get_func_mem_size() + 8 * doubles + 16 * (p.capacity() + r.capacity());
}

} // namespace voltaic::devices

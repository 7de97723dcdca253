// The rational model of the n-port in time and frequency: the pole split, the recursive
// convolution over a step (block form, and the dense form it stands for), the states at an
// accepted point, the AC values from the measured admittance, and the measured S entries as
// transfer functions.
#include "voltaic/devpack_nport/nport.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>

#include <granite/util/math.h>
#include <prfapi/fitting_results.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

constexpr double csSqrt2 = std::numbers::sqrt2;

// Exact integration of x' = p x + u over a step h with u linear from u_old to u_new:
// x_new = a x_old + alpha u_old + beta u_new. For |p h| below 0.1 alpha and beta come from
// their series, since the closed forms cancel to nothing as p h goes to 0 (and divide by p).
template <typename T> void step_coefficients(T p, double h, T& a, T& alpha, T& beta) {
    T const z = p * h;
    a = std::exp(z);
    if (std::abs(z) < 0.1) {
        // alpha/h = sum over n >= 2 of (n-1)/n! z^(n-2); beta/h = sum of 1/n! z^(n-2).
        T term = T(1.0);
        double factorial = 2.0;
        T sa = T(0.0);
        T sb = T(0.0);
        for (int n = 2; n < 16; ++n) {
            sa += (static_cast<double>(n - 1) / factorial) * term;
            sb += term / factorial;
            term *= z;
            factorial *= static_cast<double>(n + 1);
        }
        alpha = h * sa;
        beta = h * sb;
        return;
    }
    alpha = h * ((z - 1.0) * a + 1.0) / (z * z);
    beta = h * (a - 1.0 - z) / (z * z);
}

} // namespace

void nport::build_real_complex_pole_arrays() {
    std::uint64_t const p = pole_count_;
    std::uint64_t const n = port_count_;
    auto const& poles = fitting_->poles;
    real_pole_indices_.clear();
    complex_pole_indices_.clear();
    for (std::uint64_t k = 0; k < p; ++k) {
        (poles[k].imag() == 0.0 ? real_pole_indices_ : complex_pole_indices_).push_back(k);
    }
    real_pole_count_ = real_pole_indices_.size();
    complex_pole_count_ = complex_pole_indices_.size();
    // Block order: the real poles, then each pair by its first member (the validation made
    // sure the members are adjacent).
    block_poles_.clear();
    block_pole_index_.clear();
    for (std::uint64_t k : real_pole_indices_) {
        block_poles_.push_back(poles[k]);
        block_pole_index_.push_back(k);
    }
    for (std::uint64_t c = 0; c < complex_pole_indices_.size(); c += 2) {
        std::uint64_t const k = complex_pole_indices_[c];
        block_poles_.push_back(poles[k]);
        block_pole_index_.push_back(k);
    }
    std::fill(in(evOutput).begin(), in(evOutput).end(), 0.0);
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t f = 0; f < n; ++f) {
            auto const& res =
                fitting_->get_residues(static_cast<std::int64_t>(j), static_cast<std::int64_t>(f));
            if (p == 0 || res.size() != p) {
                continue; // no poles or no residues: the entry is its constant term alone
            }
            double* b = in(evOutput).data() + (j * n + f) * p;
            std::uint64_t q = 0;
            for (std::uint64_t k = 0; k < block_poles_.size(); ++k) {
                std::complex<double> const r = res[block_pole_index_[k]];
                if (k < real_pole_count_) {
                    b[q++] = r.real();
                } else {
                    b[q++] = -csSqrt2 * r.real();
                    b[q++] = csSqrt2 * r.imag();
                }
            }
        }
    }
}

void nport::update_step_coefficients(double h) {
    // Each part's place found once, as in a step (this runs whenever h moves by more than
    // the tolerance, which a constant step's rounding does every few steps).
    double* const base = rational_base();
    auto const at = part_starts();
    double* const transition = base + at[evTransition];
    double* const alpha = base + at[evAlpha];
    double* const beta = base + at[evBeta];
    std::uint64_t q = 0;
    for (std::uint64_t k = 0; k < block_poles_.size(); ++k) {
        if (k < real_pole_count_) {
            double a = 0.0;
            double al = 0.0;
            double be = 0.0;
            step_coefficients(block_poles_[k].real(), h, a, al, be);
            transition[q] = a;
            alpha[q] = al;
            beta[q] = be;
            ++q;
        } else {
            // The pair's real states are -sqrt 2 times the real and imaginary parts of the
            // complex state of its first member.
            std::complex<double> a;
            std::complex<double> al;
            std::complex<double> be;
            step_coefficients(block_poles_[k], h, a, al, be);
            transition[q] = a.real();
            transition[q + 1] = a.imag();
            alpha[q] = -csSqrt2 * al.real();
            alpha[q + 1] = -csSqrt2 * al.imag();
            beta[q] = -csSqrt2 * be.real();
            beta[q + 1] = -csSqrt2 * be.imag();
            q += 2;
        }
    }
    std::uint64_t const n = port_count_;
    std::uint64_t const p = pole_count_;
    double const* const output = base + at[evOutput];
    double const* const direct = base + at[evDirect];
    double* const step_conductance = base + at[evStepConductance];
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t i = 0; i < n; ++i) {
            double const* b = output + (j * n + i) * p;
            double sum = direct[j * n + i];
            for (std::uint64_t s = 0; s < p; ++s) {
                sum += b[s] * beta[s];
            }
            step_conductance[j * n + i] = sum;
        }
    }
    cached_step_ = h;
}

void nport::copy_step_coefficients(nport const& other) {
    // The step conductance, transition, alpha and beta lie side by side.
    auto const at = part_starts();
    std::copy(other.rational_base() + at[evStepConductance], other.rational_base() + at[evOutput],
              rational_base() + at[evStepConductance]);
    cached_step_ = other.cached_step_;
}

bool nport::nport_ftd(double h, double const* x) {
    if (h == 0.0) {
        // Nothing is defined over no time: the last values stand.
        voltaic::glWarning.do_named_packet("NPORT-7", name_for_messages());
        return false;
    }
    // A step of constant size reaches here with h a few ulps apart from one step to the next:
    // the coefficients of a step within 1e-13 of it stand.
    if (step_coefficients_due(h)) {
        update_step_coefficients(h);
    }
    return step_from(*this, x);
}

bool nport::step_from(nport const& source, double const* x) {
    std::uint64_t const n = port_count_;
    std::uint64_t const p = pole_count_;
    std::uint64_t const r = real_pole_count_;
    // Each part's place found once, all together: for a small model the look-ups cost more
    // than the arithmetic below.
    double* const base = rational_base();
    double const* const coefficients = source.rational_base();
    auto const at = part_starts();
    double const* const step_conductance = coefficients + at[evStepConductance];
    double const* const transition = coefficients + at[evTransition];
    double const* const alpha = coefficients + at[evAlpha];
    double const* const previous = base + at[evPreviousVoltages];
    double const* const states = base + at[evStates];
    double* const history = base + at[evHistory];
    double const* const output = coefficients + at[evOutput];
    double* const g = conductances().data();
    double* const current = currents().data();
    double* const history_current = history_currents().data();
    // The conductances are linear stamps: a change is reported (the step changed, or an
    // analysis before left others).
    bool changed = false;
    for (std::uint64_t k = 0; k < n * n; ++k) {
        changed = changed || !(g[k] == step_conductance[k]);
        g[k] = step_conductance[k];
    }
    for (std::uint64_t f = 0; f < n; ++f) {
        double const v = previous[f];
        double const* xs = states + f * p;
        double* hs = history + f * p;
        for (std::uint64_t q = 0; q < r; ++q) {
            hs[q] = transition[q] * xs[q] + alpha[q] * v;
        }
        for (std::uint64_t q = r; q + 1 < p; q += 2) {
            double const c = transition[q];
            double const s = transition[q + 1];
            hs[q] = c * xs[q] - s * xs[q + 1] + alpha[q] * v;
            hs[q + 1] = s * xs[q] + c * xs[q + 1] + alpha[q + 1] * v;
        }
    }
    std::array<double, csMaxPorts> voltages; // the first N are written before they are read
    for (std::uint64_t i = 0; i < n; ++i) {
        voltages[i] = port_voltage(x, i);
    }
    // The port current (for the outputs) in the order of its terms: history, then G v, port
    // by port; the right-hand side takes the history part alone.
    for (std::uint64_t j = 0; j < n; ++j) {
        double sum = 0.0;
        double from_history = 0.0;
        for (std::uint64_t f = 0; f < n; ++f) {
            double const* b = output + (j * n + f) * p;
            double const* hs = history + f * p;
            for (std::uint64_t q = 0; q < p; ++q) {
                double const term = b[q] * hs[q];
                sum += term;
                from_history += term;
            }
            sum += g[j * n + f] * voltages[f];
        }
        current[j] = sum;
        history_current[j] = from_history;
    }
    return changed;
}

void nport::nport_ftd_dense(double h, double const* x) {
    if (h == 0.0) {
        voltaic::glWarning.do_named_packet("NPORT-7", name_for_messages());
        return;
    }
    std::uint64_t const n = port_count_;
    std::uint64_t const p = pole_count_;
    std::uint64_t const np = n * p;
    // The per-pole coefficients by their closed forms, written out for the pair.
    std::vector<double> t(p * p, 0.0);
    std::vector<double> al(p, 0.0);
    std::vector<double> be(p, 0.0);
    std::uint64_t q = 0;
    for (std::uint64_t k = 0; k < block_poles_.size(); ++k) {
        double const sigma = block_poles_[k].real();
        double const omega = block_poles_[k].imag();
        if (k < real_pole_count_) {
            double const a = std::exp(sigma * h);
            t[q * p + q] = a;
            al[q] = ((sigma * h - 1.0) * a + 1.0) / (sigma * sigma * h);
            be[q] = ((a - 1.0) / (sigma * sigma) - h / sigma) / h;
            ++q;
            continue;
        }
        double const e = std::exp(sigma * h);
        double const cs = std::cos(omega * h);
        double const sn = std::sin(omega * h);
        double const m2 = sigma * sigma + omega * omega;
        double const w = sigma * sigma - omega * omega;
        double const v = 2.0 * sigma * omega;
        double const kk = csSqrt2 / (m2 * m2 * h);
        t[q * p + q] = cs * e;
        t[q * p + q + 1] = -sn * e;
        t[(q + 1) * p + q] = sn * e;
        t[(q + 1) * p + q + 1] = cs * e;
        al[q] = (((v - omega * h * m2) * sn + (w - sigma * h * m2) * cs) * e - w) * kk;
        al[q + 1] = (((w - sigma * h * m2) * sn + (omega * h * m2 - v) * cs) * e + v) * kk;
        be[q] = (sigma * h * m2 + w - (v * sn + w * cs) * e) * kk;
        be[q + 1] = (-v - omega * h * m2 + (v * cs - w * sn) * e) * kk;
        q += 2;
    }
    std::vector<double> phi(np * np, 0.0);
    std::vector<double> a_in(np * n, 0.0);
    std::vector<double> c_out(n * np, 0.0);
    std::vector<double> b_in(np * n, 0.0);
    for (std::uint64_t f = 0; f < n; ++f) {
        for (std::uint64_t r = 0; r < p; ++r) {
            for (std::uint64_t c = 0; c < p; ++c) {
                phi[(f * p + r) * np + f * p + c] = t[r * p + c];
            }
            a_in[(f * p + r) * n + f] = al[r];
            b_in[(f * p + r) * n + f] = be[r];
        }
        for (std::uint64_t k = 0; k < n; ++k) {
            for (std::uint64_t r = 0; r < p; ++r) {
                c_out[k * np + f * p + r] = in(evOutput)[(k * n + f) * p + r];
            }
        }
    }
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::uint64_t s = 0; s < np; ++s) {
                sum += c_out[j * np + s] * b_in[s * n + i];
            }
            conductances()[j * n + i] = sum + in(evDirect)[j * n + i];
        }
    }
    for (std::uint64_t s = 0; s < np; ++s) {
        double sum = 0.0;
        for (std::uint64_t c = 0; c < np; ++c) {
            sum += phi[s * np + c] * in(evStates)[c];
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            sum += a_in[s * n + i] * in(evPreviousVoltages)[i];
        }
        in(evHistory)[s] = sum;
    }
    for (std::uint64_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (std::uint64_t s = 0; s < np; ++s) {
            sum += c_out[j * np + s] * in(evHistory)[s];
        }
        history_currents()[j] = sum;
        for (std::uint64_t i = 0; i < n; ++i) {
            sum += conductances()[j * n + i] * port_voltage(x, i);
        }
        currents()[j] = sum;
    }
    // The states at acceptance use beta: keep the block form's copy consistent.
    std::copy(be.begin(), be.end(), in(evBeta).begin());
    cached_step_ = -1.0;
}

void nport::set_steady_states() {
    std::uint64_t const n = port_count_;
    std::uint64_t const p = pole_count_;
    for (std::uint64_t f = 0; f < n; ++f) {
        double const v = in(evPreviousVoltages)[f];
        double* xs = in(evStates).data() + f * p;
        std::uint64_t q = 0;
        for (std::uint64_t k = 0; k < block_poles_.size(); ++k) {
            std::complex<double> const pole = block_poles_[k];
            // 0 = p x + v; an integrating pole (p = 0) has no steady state and starts at 0.
            std::complex<double> const z = pole == 0.0 ? 0.0 : -v / pole;
            if (k < real_pole_count_) {
                xs[q++] = z.real();
            } else {
                xs[q++] = -csSqrt2 * z.real();
                xs[q++] = -csSqrt2 * z.imag();
            }
        }
    }
    std::fill(in(evHistory).begin(), in(evHistory).end(), 0.0);
}

void nport::get_measured_frequency_indices(double omega, std::uint64_t& lo,
                                           std::uint64_t& hi) const {
    auto const& f = fitting_->frequencies;
    std::uint64_t const count = f.size();
    if (count < 2) {
        lo = 0;
        hi = 0;
        return;
    }
    if (omega < f[0]) {
        lo = 0;
    } else if (omega >= f[count - 1]) {
        lo = count - 2;
    } else {
        lo =
            static_cast<std::uint64_t>(std::upper_bound(f.begin(), f.end(), omega) - f.begin()) - 1;
    }
    hi = lo + 1;
}

void nport::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    std::uint64_t const n = port_count_;
    double const omega = 2.0 * std::numbers::pi * input.frequency;
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    get_measured_frequency_indices(omega, lo, hi);
    auto const& f = fitting_->frequencies;
    double const t = hi > lo ? (omega - f[lo]) / (f[hi] - f[lo]) : 0.0;
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t const k = j * n + i;
            auto const& y = fitting_->get_measured_y_data(static_cast<std::int64_t>(j),
                                                          static_cast<std::int64_t>(i));
            std::complex<double> value;
            if (y.empty() || f.empty()) {
                // No measured data: the DC admittance.
                value = in(evDcMatrix)[k];
            } else {
                value = y[lo] + (y[hi] - y[lo]) * t;
            }
            ac_real_values_[k] = value.real() - conductances()[k];
            ac_imag_values_[k] = value.imag();
        }
    }
}

} // namespace voltaic::plugin::device

namespace voltaic::devices {

nport_transfer_function::nport_transfer_function(prfapi::fitting_results const& fit)
    : results(&fit) {}

std::complex<double> nport_transfer_function::eval_freq(double hertz) {
    auto const& f = results->frequencies;
    auto const& s = results->get_measured_s_data(static_cast<std::int64_t>(row_index),
                                                 static_cast<std::int64_t>(column_index));
    std::uint64_t const count = std::min<std::uint64_t>(f.size(), s.size());
    double const omega = std::abs(2.0 * std::numbers::pi * hertz);
    std::uint64_t const key = row_index * results->num_ports + column_index;
    if (omega == 0.0) {
        if ((extrapolation_flags & evLinearDc) != 0 && count >= 2) {
            double const m = std::abs(s[0]);
            std::complex<double> const r =
                granite::util::math::cinterp1_ma(f[0], s[0], f[1], s[1], 0.0);
            return {r.real() < 0.0 ? -m : m, 0.0};
        }
        if (!dc_s.empty()) {
            return {key < dc_s.size() ? dc_s[key] : 0.0, 0.0};
        }
        return {key < results->s_dc.size() ? results->s_dc[key] : 0.0, 0.0};
    }
    if (count == 0) {
        return {0.0, 0.0};
    }
    if (count == 1) {
        return s[0];
    }
    std::uint64_t lo = 0;
    std::uint64_t hi = 1;
    bool above = false;
    if (omega < f[0]) {
        if ((extrapolation_flags & evHoldLow) != 0) {
            return s[0];
        }
    } else if (omega > f[count - 1]) {
        if ((extrapolation_flags & evHoldHigh) != 0) {
            return s[count - 1];
        }
        lo = count - 2;
        hi = count - 1;
        above = true;
    } else {
        auto const it =
            std::lower_bound(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(count), omega);
        std::uint64_t const k = static_cast<std::uint64_t>(it - f.begin());
        if (k > 0) {
            lo = k - 1;
            hi = k;
        }
    }
    if (above) {
        return granite::util::math::cinterp1_ma_limit(f[lo], s[lo], f[hi], s[hi], omega);
    }
    return granite::util::math::cinterp1_ma(f[lo], s[lo], f[hi], s[hi], omega);
}

double nport_transfer_function::get_fmin() const {
    return results->frequencies.empty() ? 0.0
                                        : results->frequencies.front() / (2.0 * std::numbers::pi);
}

double nport_transfer_function::get_fmax() const {
    return results->frequencies.empty() ? 0.0
                                        : results->frequencies.back() / (2.0 * std::numbers::pi);
}

std::string nport_transfer_function::get_id() const {
    return std::to_string(row_index) + std::to_string(column_index);
}

} // namespace voltaic::devices

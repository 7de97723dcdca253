// The coupled line's entries and evaluation: dense T x T static and AC blocks, a pair per
// conductor to its end's reference, the engine's elements around the analyses, the step
// protocol of the transient element and the step bound.
#include "voltaic/devpack_mtline/mtline.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

namespace {

bool is_stepping(vd::device_input const& input) {
    return input.analysis_kind == vd::device_input::evTran &&
           input.phase == vd::device_input::evRunning && input.time > 0.0;
}

} // namespace

bool mtline::stepping_input() const {
    return last_stepping_;
}

vd::all_true_return mtline::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    if (stamp_values_ == nullptr) {
        // A line whose preprocessing failed never reaches the stamps; nothing to reserve.
        return vd::all_true_return(true);
    }
    std::uint64_t const t = terminal_count_;
    std::uint64_t const n = conductor_count_;
    nonlinear_lists& l = own_lists();
    l.nl_static_stamps.reserve(t * t);
    l.rhs_pairs.reserve(2 * n);
    l.freq_stamps.reserve(2 * t * t);
    std::uint64_t const near_ref = node(csNearReference);
    std::uint64_t const far_ref = node(csFarReference);
    for (std::uint64_t i = 0; i < t; ++i) {
        std::uint64_t const row = node(get_terminal(i));
        for (std::uint64_t j = 0; j < t; ++j) {
            l.nl_static_stamps.push_back(store.get_singleton(row, node(get_terminal(j)),
                                                             &stamp_values_[i * t + j],
                                                             voltaic::stamp_id::nonlinear_static));
        }
        if (i < n || (i > n && i < 2 * n + 1)) {
            l.rhs_pairs.push_back(store.get_rhs_pair(row, i < n ? near_ref : far_ref,
                                                     &rhs_values_[i],
                                                     voltaic::stamp_id::nonlinear_static));
        }
    }
    for (std::uint64_t i = 0; i < t; ++i) {
        std::uint64_t const row = node(get_terminal(i));
        for (std::uint64_t j = 0; j < t; ++j) {
            std::uint64_t const col = node(get_terminal(j));
            // std::complex is laid out as its real part followed by its imaginary part.
            double* const parts = reinterpret_cast<double*>(&ac_values_[i * t + j]);
            l.freq_stamps.push_back(
                store.get_singleton(row, col, &parts[0], voltaic::stamp_id::freq_static));
            l.freq_stamps.push_back(
                store.get_singleton(row, col, &parts[1], voltaic::stamp_id::freq_dynamic));
        }
    }
    fix_stamps();
    return vd::all_true_return(true);
}

// ---- analyses --------------------------------------------------------------------------------

void mtline::init_analysis(vd::device_input const& input) {
    if (line_ == nullptr || stamp_values_ == nullptr) {
        return;
    }
    TrlxData* const data = line_.get();
    std::int32_t const kind = input.analysis_kind;
    if (kind == vd::device_input::evAc) {
        if (!ac_element_ready_) {
            createAcTlElement(data);
        }
        ac_element_ready_ = true;
    } else if (kind == vd::device_input::evDc || kind == vd::device_input::evOp ||
               (kind == vd::device_input::evTran && input.phase == vd::device_input::evInitOp)) {
        if (!dc_element_ready_) {
            createDcTlElement(data);
        }
        dc_element_ready_ = true;
    } else if (kind == vd::device_input::evTran && input.phase == vd::device_input::evRunning) {
        tran_refused_ = false;
        if (!tran_element_ready_) {
            // The terminal voltages hold the transient's operating point (evaluate_dc).
            createTranTlElement(data, near_voltages(), far_voltages());
            char* message = nullptr;
            getTrlxMessage(&message, data);
            if (message != nullptr) {
                voltaic::glError.do_named_packet("MTLINE-1", display_name(), std::string(message));
                tran_refused_ = true;
                return;
            }
        }
        tran_element_ready_ = true;
        stepped_time_ = 0.0;
        accepted_time_ = 0.0;
        // The operating point is the first accepted point: the first step commits it.
        commit_pending_ = true;
        getMinDelay(&min_delay_, data);
    }
}

vd::check_src_tran_init_return mtline::check_src_tran_init(vd::device_input const& /*input*/) {
    vd::check_src_tran_init_return r;
    r.error = tran_refused_;
    return r;
}

void mtline::end_analysis(vd::device_input const& input) {
    TrlxData* const data = line_.get();
    if (input.analysis_kind == vd::device_input::evTran && tran_element_ready_) {
        deleteTranTlElement(data);
        tran_element_ready_ = false;
        near_currents_ = nullptr;
        far_currents_ = nullptr;
    } else if (input.analysis_kind != vd::device_input::evDc &&
               input.analysis_kind != vd::device_input::evOp && ac_element_ready_) {
        deleteAcTlElement(data);
        ac_element_ready_ = false;
    }
    // A refused transient ends here; the next transient tries again.
    if (input.analysis_kind == vd::device_input::evTran) {
        tran_refused_ = false;
        min_delay_ = 0.0;
    }
}

// ---- evaluation ------------------------------------------------------------------------------

void mtline::evaluate_dc(double* x, vd::device_input const& /*input*/) {
    last_stepping_ = false;
    double** s = nullptr;
    if (dc_element_ready_) {
        getDcTrlxStamp(&s, line_.get());
    }
    if (s == nullptr) {
        return;
    }
    std::uint64_t const t = terminal_count_;
    double const m = real_values_[evM];
    double* const g = stamp_values_.get();
    double* const rhs = rhs_values_.get();
    double* const v = terminal_voltages_.get();
    for (std::uint64_t k = 0; k < t; ++k) {
        v[k] = terminal_value(x, k);
    }
    for (std::uint64_t i = 0; i < t; ++i) {
        double sum = 0.0;
        for (std::uint64_t j = 0; j < t; ++j) {
            g[i * t + j] = m * s[i][j];
            sum += s[i][j] * v[j];
        }
        rhs[i] = m * sum;
    }
}

void mtline::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    TrlxComplex** s = nullptr;
    // The small-signal analyses other than AC (noise, transfer function, stability) start no
    // AC element of their own: the first frequency point makes it, their end deletes it.
    if (!ac_element_ready_ && stamp_values_ != nullptr) {
        createAcTlElement(line_.get());
        ac_element_ready_ = true;
    }
    if (ac_element_ready_) {
        getAcTrlxStamp(&s, line_.get(), input.frequency);
    }
    if (s == nullptr) {
        return;
    }
    std::uint64_t const t = terminal_count_;
    double const m = real_values_[evM];
    double const* const g = stamp_values_.get();
    std::complex<double>* const ac = ac_values_.get();
    // The AC matrix also receives the static entries as they stand: they are taken out again,
    // so that it holds exactly m times the line's admittance.
    for (std::uint64_t i = 0; i < t; ++i) {
        for (std::uint64_t j = 0; j < t; ++j) {
            ac[i * t + j] = {m * s[i][j].re - g[i * t + j], m * s[i][j].im};
        }
    }
}

void mtline::evaluate_all(double* x, vd::device_input const& input) {
    if (!is_stepping(input) || !tran_element_ready_) {
        evaluate_dc(x, input);
        return;
    }
    last_stepping_ = true;
    TrlxData* const data = line_.get();
    double const time = input.time;
    // Exactly one committing step per accepted point: the first call at a time past the last
    // stepped one after an acceptance. Any other new time (a retry after a rejected step,
    // whatever the iteration numbering) is a repeat, which commits nothing; further
    // iterations at the time already stepped reuse its stamps.
    bool const commit = commit_pending_ && time > stepped_time_;
    if (commit || time != stepped_time_) {
        trlxTranStep(data, time, time - accepted_time_, near_voltages(), far_voltages(),
                     commit ? 0 : 1);
        ++step_calls_;
        if (commit) {
            ++committed_steps_;
            commit_pending_ = false;
        }
        stepped_time_ = time;
    }
    double** g1 = nullptr;
    double** g2 = nullptr;
    double* s1 = nullptr;
    double* s2 = nullptr;
    getTranTrlxStamp(&g1, &g2, &s1, &s2, data);
    if (g1 == nullptr) {
        return;
    }
    std::uint64_t const n = conductor_count_;
    std::uint64_t const t = terminal_count_;
    double const m = real_values_[evM];
    double* const g = stamp_values_.get();
    double* const rhs = rhs_values_.get();
    std::uint64_t const far = n + 1;
    // The two ends are uncoupled in the matrix; the coupling travels through the sources.
    for (std::uint64_t i = 0; i <= n; ++i) {
        for (std::uint64_t j = 0; j <= n; ++j) {
            g[i * t + j] = m * g1[i][j];
            g[i * t + far + j] = 0.0;
            g[(far + i) * t + j] = 0.0;
            g[(far + i) * t + far + j] = m * g2[i][j];
        }
    }
    for (std::uint64_t i = 0; i <= n; ++i) {
        double near_sum = -s1[i];
        double far_sum = -s2[i];
        for (std::uint64_t j = 0; j <= n; ++j) {
            near_sum += g1[i][j] * terminal_value(x, j);
            far_sum += g2[i][j] * terminal_value(x, far + j);
        }
        rhs[i] = m * near_sum;
        rhs[far + i] = m * far_sum;
    }
}

void mtline::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

void mtline::accept_timepoint(double* x, vd::device_input const& input,
                              voltaic::analysis::breakpoints& /*breakpoints*/) {
    if (input.analysis_kind != vd::device_input::evTran ||
        input.phase != vd::device_input::evRunning || !tran_element_ready_) {
        return;
    }
    std::uint64_t const n = conductor_count_;
    double* const near = near_voltages();
    double* const far = far_voltages();
    for (std::uint64_t k = 0; k <= n; ++k) {
        near[k] = terminal_value(x, k);
        far[k] = terminal_value(x, n + 1 + k);
    }
    accepted_time_ = input.time;
    commit_pending_ = true;
    flags |= evAlwaysEvaluate;
}

vd::boundstep_return mtline::get_boundstep(vd::device_input const& /*input*/) {
    vd::boundstep_return r;
    // Without a transient element, or with a line of no delay, there is nothing to bound (a
    // bound of 0 would stop the run).
    if (tran_element_ready_ && min_delay_ > 0.0) {
        r.ids.insert(get_id());
        r.step = min_delay_;
        r.bounded = true;
    }
    return r;
}

} // namespace voltaic::plugin::device

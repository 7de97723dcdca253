/*
 * Computes the loop gain at each frequency from two unit injections at a probe source, and finds
 * the gain and phase margins on the way. Starting a run resolves the probe to positions in the
 * solution vector, which double_injection then reads. solve_stb_system compares each point with
 * the one before and, where gain or phase changes sign, lets search_cross narrow down the
 * frequency. The loop gain is reported per point, the margins once when the run stops. Because
 * double_injection overwrites the loop gain members, a search has to save and restore them.
 */
#include "voltaic/smallsignal/analysis_stb_sweep.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_stb_sweep::csParamTable;

namespace {

// Degrees per radian, 180 divided by pi.
constexpr double csDegrees = 57.29577951308232;
// The smallest normal single-precision value: below it a magnitude counts as zero.
constexpr double csTiny = 1.1754943508222875e-38;
// What a degenerate injection reports instead of a gain and a phase.
constexpr double csNoGain = -740.0;
constexpr double csNoPhase = 180.0;

} // namespace

// One static record serves all sweeps, so a reference kept from one send shows the next sweep's
// margins after the following one.
output::stb_margin_results& analysis_stb_sweep::margin_record() {
    static output::stb_margin_results loMarginResults;
    return loMarginResults;
}

analysis_stb_sweep::analysis_stb_sweep(task_link& owner, sweep_point const& outer,
                                       sweeps const& inner, osprey::id const& reporting_task,
                                       output::output_id const& id,
                                       solver::results_cache& results_cache)
    : analysis_freq_sweep(owner, outer, inner, reporting_task, id, results_cache) {
    // Each unknown takes two neighbouring doubles, real part then imaginary part, hence twice the
    // node count.
    if (solver::circuit* c = solver_circuit())
        injection_length = 2 * c->num_nodes();
    injection.assign(injection_length, 0.0);
}

analysis_stb_sweep::~analysis_stb_sweep() = default;

bool analysis_stb_sweep::check_stb_source() {
    solver::circuit* c = solver_circuit();
    granite::circuit::device* found = c != nullptr ? c->find_device(probe_name) : nullptr;
    // The name is tried as written first and in lower case only when that fails.
    if (found == nullptr && c != nullptr) {
        std::string lower = probe_name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        found = c->find_device(lower);
    }
    // The cast also yields null for a device that was not found, so the test below covers both
    // cases.
    auto const* d = dynamic_cast<devices::device const*>(found);
    // A probe needs a branch equation of its own (its third node): a voltage source.
    if (d == nullptr || d->node_indices.size() < 3) {
        glError.do_named_packet("STB-1", probe_name);
        return false;
    }
    // Node n has its real part at 2n and its imaginary part at 2n + 1: node 7 is read from entries
    // 14 and 15.
    probe_node = 2 * d->node(0);
    probe_branch = 2 * d->node(2);
    return true;
}

bool analysis_stb_sweep::start_run() {
    // The initial outputs come later, from write_init_outputs.
    return start_sweep([this] { return check_stb_source(); }, [] {});
}

void analysis_stb_sweep::write_init_outputs() {
    if (!op_varies)
        write_init_dc_outputs();
}

bool analysis_stb_sweep::solve_system() {
    return solve_at_frequency(devices::device_input::evStb, devices::device_input::evStb, [this] {
        solve_stb_system();
        return true;
    });
}

// Solves the system at f for a unit source in the probe's branch equation and again for one at its
// node, then combines the four responses into the loop gain. Besides the gain in dB and the phase
// in degrees it sets loop_gain_re and loop_gain_im.
void analysis_stb_sweep::double_injection(double f, bool first, double& gain_out,
                                          double& phase_out) {
    solver::circuit& c = *solver_circuit();
    c.get_device_input().frequency = f;
    ac_flow->load_ac_matrix(solution, f);
    auto inject = [this](std::uint64_t at, std::complex<double>& at_branch,
                         std::complex<double>& at_node) {
        // The solver replaces the right-hand side with the solution in this same buffer, so it is
        // cleared before each injection and the responses are copied out at once.
        std::fill(injection.begin(), injection.end(), 0.0);
        injection[at] = 1.0;
        ac_flow->lin_sys.solve(injection.data());
        at_branch = {injection[probe_branch], injection[probe_branch + 1]};
        at_node = {injection[probe_node], injection[probe_node + 1]};
    };
    std::complex<double> a;
    std::complex<double> b;
    std::complex<double> cc;
    std::complex<double> d;
    inject(probe_branch, a, b);
    inject(probe_node, cc, d);
    std::complex<double> const t = b + cc + 2.0 * (a * d - b * cc);
    double const denominator = std::norm(t - 1.0);
    if (denominator > csTiny) {
        // This is t / (t - 1) written out in real arithmetic: t = 1 + j gives (2 - 1) / 1 and -1 /
        // 1, a loop gain of 1 - j. At t = 1 the quotient does not exist, which the test above
        // catches.
        loop_gain_re = (std::norm(t) - t.real()) / denominator;
        loop_gain_im = -t.imag() / denominator;
        double const magnitude = std::hypot(loop_gain_re, loop_gain_im);
        if (magnitude > csTiny) {
            double const raw = std::atan2(loop_gain_im, loop_gain_re) * csDegrees;
            // During a search previous_phase still belongs to the last sweep point, as
            // solve_stb_system updates it only at its end.
            phase_out = get_continuous_phase(previous_phase, raw, first);
            gain_out = 20.0 * std::log10(magnitude);
        } else {
            gain_out = csNoGain;
            phase_out = csNoPhase;
        }
    } else {
        loop_gain_re = 0.0;
        loop_gain_im = 0.0;
        gain_out = csNoGain;
        phase_out = csNoPhase;
    }
}

// Regula falsi on the logarithm of frequency: returns where y, the gain or the phase, crosses zero
// between f1 and f2. It expects 0 < f1 < f2 and y1 and y2 of opposite sign or zero; an end that is
// already zero is returned as it is.
double analysis_stb_sweep::search_cross(double f1, double y1, double f2, double y2, bool by_gain) {
    for (int step = 0;; ++step) {
        if (std::fabs(y1) < csTiny)
            return f1;
        if (std::fabs(y2) < csTiny)
            return f2;
        // The straight line through both ends, cut at zero: 20 at 10 Hz and -20 at 1000 Hz give
        // 100 Hz.
        double const fc = std::pow(10.0, (y2 * std::log10(f1) - y1 * std::log10(f2)) / (y2 - y1));
        if (reltol * fc > f2 - fc || reltol * fc > fc - f1)
            return fc;
        if (step >= csMaxSearchSteps) {
            // The warning names the margin being sought, not the searched quantity: a gain
            // crossing yields the phase margin.
            glWarning.do_named_packet("STB-2", by_gain ? "phase" : "gain", csMaxSearchSteps, fc);
            return fc;
        }
        double g = 0.0;
        double p = 0.0;
        double_injection(fc, false, g, p);
        double const y = by_gain ? g : p;
        // A sign change against the lower end puts the crossing between f1 and fc, so the upper
        // end moves; otherwise the lower one does. A y of exactly 0 becomes y2 and ends the next
        // pass.
        if (y * y1 <= 0.0) {
            f2 = fc;
            y2 = y;
        } else {
            f1 = fc;
            y1 = y;
        }
    }
}

void analysis_stb_sweep::solve_stb_system() {
    double const f = frequency;
    bool first_point = false;
    for (auto const& v : inner_sweeps.first().values)
        if (v.kind == sweep_value::evFrequency)
            first_point = f == v.value;
    // The first point has no predecessor to form a bracket with, and with a varying operating
    // point no margins are searched at all.
    if (op_varies || first_point) {
        double_injection(f, true, gain, phase);
    } else {
        double_injection(f, false, gain, phase);
        // A margin frequency of 0 means not found yet, so the first crossing is the one kept.
        bool const wants_phase_margin = phase_margin_freq == 0.0 && gain * previous_gain <= 0.0;
        bool const wants_gain_margin = gain_margin_freq == 0.0 && phase * previous_phase <= 0.0;
        if ((wants_phase_margin || wants_gain_margin) && (previous_frequency <= 0.0 || f <= 0.0)) {
            // Regula falsi runs on log frequency: a bracket that reaches 0 Hz cannot be refined.
            if (!refused_warned)
                glWarning.do_named_packet("STB-3", previous_frequency, f);
            refused_warned = true;
        } else {
            // The searches below overwrite the loop gain members, which must again hold this sweep
            // point's values when the results are collected.
            double const point_re = loop_gain_re;
            double const point_im = loop_gain_im;
            if (wants_phase_margin) {
                phase_margin_freq = search_cross(previous_frequency, previous_gain, f, gain, true);
                double g = 0.0;
                // search_cross returns only a frequency, so one more solve there reads the phase,
                // which is the margin itself.
                double_injection(phase_margin_freq, false, g, phase_margin);
                std::ostringstream line;
                line << "Phase margin = " << phase_margin << " Deg @ freq = " << phase_margin_freq
                     << " Hz\n";
                glStdoutStr.output(line.str());
            }
            if (wants_gain_margin) {
                gain_margin_freq =
                    search_cross(previous_frequency, previous_phase, f, phase, false);
                double p = 0.0;
                double g = 0.0;
                double_injection(gain_margin_freq, false, g, p);
                // The margin is the gain still missing to 0 dB: -12 dB at the crossing gives 12
                // dB.
                gain_margin = -g;
                std::ostringstream line;
                line << "Gain margin = " << gain_margin << " dB @ freq = " << gain_margin_freq
                     << " Hz\n";
                glStdoutStr.output(line.str());
            }
            loop_gain_re = point_re;
            loop_gain_im = point_im;
        }
    }
    // Stored last, because the tests and searches above need the previous point's values.
    previous_phase = phase;
    previous_gain = gain;
    previous_frequency = f;
}

void analysis_stb_sweep::get_margin_results() {
    output::stb_margin_results& r = margin_record();
    r.gain_margin = gain_margin;
    r.phase_margin = phase_margin;
    r.gain_margin_freq = gain_margin_freq;
    r.phase_margin_freq = phase_margin_freq;
    r.gain_margin_unit = "dB";
    r.phase_margin_unit = "Deg";
    r.freq_unit = "Hz";
    task.get_output().send_stb_margin_results(task_id, output, r);
}

void analysis_stb_sweep::stop_run() {
    // The margins are final only once the last point is solved, and they are sent before the base
    // class ends the run.
    get_margin_results();
    analysis_freq_sweep::stop_run();
}

void analysis_stb_sweep::get_analysis_results(output_port& out, output::analysis_results& r) {
    // Without a collection, or without a loopgain entry in it, nothing is added.
    output::collection* c = out.get_collection(task_id, output);
    if (c == nullptr)
        return;
    auto const found = c->analysis_outputs.find("loopgain");
    if (found == c->analysis_outputs.end())
        return;
    r.complex_values.emplace_back(found->second.id,
                                  std::complex<double>(loop_gain_re, loop_gain_im), true);
}

void analysis_stb_sweep::get_analysis_size(osprey::mem_info& report) const {
    analysis_dc_sweep::get_analysis_size(report);
    std::uint64_t bytes = sizeof(*this) + frequency_sweep_bytes();
    bytes += sizeof(double) * injection.capacity();
    report.get_member("stb_sweep").add_size(bytes);
}

} // namespace voltaic::analysis

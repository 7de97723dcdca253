// voltaic::analysis::analysis_stb_sweep: the nested frequency sweep of the stability analysis.
// At every frequency it loads the complex matrix once and injects twice at the probe (a unit
// current into its branch equation, then into its first node); the four responses give the
// return ratio T and the loop gain G = T / (T - 1). Between neighbouring points it looks for the
// 0 dB crossing of |G| (phase margin) and the 0 degree crossing of its continuous phase (gain
// margin), each refined by regula falsi in log frequency and found at most once per sweep.
//
// The operating point is solved once, or at every point when the sweep-point task changes
// parameters or the temperature or a device is swept; the margins are then not searched.
// A margin search stops after 100 refinements (STB-2) and is not made across a frequency at
// or below 0 Hz, where log frequency has no meaning (STB-3).
//
// Parameter texts: 0 "rdinit", 1 "wrinit", 2 "initerror"; the probe's name in probe_name.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/analysis_freq_sweep.h"
#include "voltaic/smallsignal/stb_margin_results.h"

#include <complex>
#include <vector>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_stb_sweep : public analysis_freq_sweep {
public:
    // The refinements one margin search may take.
    static constexpr int csMaxSearchSteps = 100;

    analysis_stb_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                       osprey::id const& reporting_task, output::output_id const& id,
                       solver::results_cache& results_cache);
    ~analysis_stb_sweep() override;

    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    bool solve_system() override;
    bool start_run() override;
    // The margins sent, then the frequency sweep's end.
    void stop_run() override;
    void get_analysis_results(output_port& out, output::analysis_results& r) override;
    // The operating point solved in start_run; a varying one is written by its first solve.
    void write_init_outputs() override;

    // The loop gain and the margin detection at the current frequency.
    virtual void solve_stb_system();
    // Resolves the probe: P and Q from its first and third node (STB-1 and false without it).
    virtual bool check_stb_source();

    // The loop gain at f into the loop-gain fields, its gain (dB) and its phase (degrees,
    // continued from the previous point's, or wrapped into 0..360 when first).
    void double_injection(double f, bool first, double& gain, double& phase);
    // The crossing of zero of the gain (by_gain) or of the phase between two points.
    double search_cross(double f1, double y1, double f2, double y2, bool by_gain);
    // The margin record, sent.
    void get_margin_results();

    static granite::circuit::parameter_table csParamTable;
    // The one record every send refills (subscribers copy what they keep).
    static output::stb_margin_results& margin_record();

    double previous_frequency = 0.0;
    std::uint64_t injection_length = 0;
    std::uint64_t probe_node = 0;   // P: the position of the probe's first node
    std::uint64_t probe_branch = 0; // Q: the position of its branch equation
    double gain = 0.0;
    double phase = 0.0;
    double previous_gain = 0.0;
    double previous_phase = 0.0;
    double loop_gain_re = 0.0;
    double loop_gain_im = 0.0;
    double phase_margin_freq = 0.0;
    double gain_margin_freq = 0.0;
    double phase_margin = 0.0;
    double gain_margin = 0.0;
    std::vector<double> injection;
    bool refused_warned = false;
};

} // namespace voltaic::analysis

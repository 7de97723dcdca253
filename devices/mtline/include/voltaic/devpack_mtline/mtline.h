// The coupled line "mtline": n signal conductors (1 to 20) over a common reference, with the
// per-unit-length R, L, G and C of an RLGC file. The line physics is the line engine's (trlx):
// the device owns parameters, pins and value slots, keeps one handle to the engine's line data
// and turns the engine's matrices into entries of the simulator's matrices.
//
// Terminals t = 0 .. T-1, T = 2n+2: near conductors 0 .. n-1, near reference n, far conductors
// n+1 .. 2n, far reference 2n+1. Pin slots: "i1".."i20" 0..19, "ir" 20, "o1".."o20" 21..40,
// "or" 41. Every terminal is coupled to every terminal (dense T x T blocks): the static entries
// carry the DC conductances (transient: each end's Norton conductances, the ends uncoupled),
// the right-hand-side pairs from each conductor to its end's reference the terminal currents,
// the frequency entries the AC admittance less the static entries the AC matrix also receives.
//
// Multiplicity m: m lines in parallel. Each evaluation writes m times one line's values, the
// outputs stay one line's.
//
// The engine elements: the DC element from preprocessing on, the AC element for each AC
// analysis, the transient element from the start of each transient's time stepping to its end.
// The transient element commits its last accepted point on every step call without the repeat
// flag, so the device makes exactly one such call per accepted point (see evaluate_all).
//
// Copies (the container compacts its devices before stamping) share the line data and the
// value arrays; the last owner releases them.
#pragma once

#include "voltaic/devpack_mtline/export.h"

#include <trlx/trlx.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/manifest.h>

#include <bitset>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_MTLINE_API mtline : public voltaic::devices::device {
public:
    static constexpr char const* csType = "mtline";
    static constexpr std::uint64_t csMaxConductors = 20;
    static constexpr std::uint64_t csPinCount = 42;
    static constexpr std::uint64_t csNearReference = 20;
    static constexpr std::uint64_t csFarReference = 41;

    enum et_real : std::uint64_t { evLength = 0, evRisetime, evM, evRealCount };
    enum et_text : std::uint64_t { evRlgcfile = 0, evRlgcmodel, evTextCount };
    enum et_int : std::uint64_t { evN = 0, evIntCount };

    mtline();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void init_analysis(voltaic::devices::device_input const& input) override;
    void end_analysis(voltaic::devices::device_input const& input) override;
    voltaic::devices::check_src_tran_init_return
    check_src_tran_init(voltaic::devices::device_input const& input) override;
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_ac(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    [[nodiscard]] granite::circuit::device_info::manifest const&
    get_device_info_manifest() const override;

    // The pin slot of terminal t.
    [[nodiscard]] std::uint64_t get_terminal(std::uint64_t t) const;
    [[nodiscard]] std::uint64_t conductor_count() const { return conductor_count_; }
    [[nodiscard]] std::uint64_t terminal_count() const { return terminal_count_; }
    [[nodiscard]] TrlxData* line_data() const { return line_.get(); }
    [[nodiscard]] bool dc_element_ready() const { return dc_element_ready_; }
    [[nodiscard]] bool ac_element_ready() const { return ac_element_ready_; }
    [[nodiscard]] bool tran_element_ready() const { return tran_element_ready_; }
    [[nodiscard]] double min_delay() const { return min_delay_; }
    // The value slots, row-major T x T (static, AC) and T (right-hand side); empty before a
    // successful preprocessing.
    [[nodiscard]] double const* stamp_values() const { return stamp_values_.get(); }
    [[nodiscard]] double const* rhs_values() const { return rhs_values_.get(); }
    [[nodiscard]] std::complex<double> const* ac_values() const { return ac_values_.get(); }
    [[nodiscard]] double const* terminal_voltages() const { return terminal_voltages_.get(); }
    // How many step calls went to the engine, and how many of them committed a point.
    [[nodiscard]] std::uint64_t step_calls() const { return step_calls_; }
    [[nodiscard]] std::uint64_t committed_steps() const { return committed_steps_; }

    // Diagnostic printouts on standard output.
    void print_mtline() const;
    void print_dc_stamp(double const* matrix) const;
    void print_ac_stamp(std::complex<double> const* matrix) const;

    struct DEVPACK_MTLINE_API output_funcs {
        // Terminal of an output name ("i<k>", "o<k>", "ir", "or"); MTLINE-4 and the far
        // reference for a name starting otherwise.
        static std::uint64_t get_pin_indx(std::uint64_t n, std::string const& name,
                                          std::string const& device_name);
        // The entry of the near or far array an output name selects; MTLINE-4 and 0 otherwise.
        static double get_pin_value(double const* near, double const* far, std::uint64_t n,
                                    std::string const& name, std::string const& device_name);
        static double get_current(voltaic::devices::device& d, voltaic::solver::results const& r,
                                  std::string const& name);
        static std::complex<double> get_complex_current(voltaic::devices::device& d,
                                                        voltaic::solver::results const& r,
                                                        std::string const& name);
        static double get_power(voltaic::devices::device& d, voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device& d, voltaic::solver::results const& r,
                                  std::string const& name);
        static std::complex<double> get_complex_voltage(voltaic::devices::device& d,
                                                        voltaic::solver::results const& r,
                                                        std::string const& name);
    };

private:
    bool error_checking();
    [[nodiscard]] std::string display_name() const;
    // Whether the last evaluation input was the time stepping of a transient past time 0.
    [[nodiscard]] bool stepping_input() const;
    [[nodiscard]] double* near_voltages() const { return terminal_voltages_.get(); }
    [[nodiscard]] double* far_voltages() const {
        return terminal_voltages_.get() + conductor_count_ + 1;
    }
    // x at the node of terminal t.
    [[nodiscard]] double terminal_value(double const* x, std::uint64_t t) const {
        return x[node(get_terminal(t))];
    }
    void build_manifest();

    double real_values_[evRealCount] = {0.0, 0.0, 0.0};
    std::string text_values_[evTextCount];
    std::int32_t int_values_[evIntCount] = {0};
    std::shared_ptr<TrlxData> line_;
    bool dc_element_ready_ = false;
    bool ac_element_ready_ = false;
    bool tran_element_ready_ = false;
    // A transient element that the engine could not build at the start of the time stepping.
    bool tran_refused_ = false;
    // A point accepted since the last committing step call (the transient's start counts).
    bool commit_pending_ = false;
    std::shared_ptr<double[]> stamp_values_;
    std::shared_ptr<double[]> rhs_values_;
    std::shared_ptr<std::complex<double>[]> ac_values_;
    std::shared_ptr<double[]> terminal_voltages_;
    double* near_currents_ = nullptr; // engine-owned
    double* far_currents_ = nullptr;  // engine-owned
    double min_delay_ = 0.0;
    double accepted_time_ = 0.0;
    double stepped_time_ = 0.0;
    std::uint64_t conductor_count_ = 0;
    std::uint64_t terminal_count_ = 0;
    std::uint64_t step_calls_ = 0;
    std::uint64_t committed_steps_ = 0;
    // Whether the last evaluation was the time stepping of a transient past time 0.
    bool last_stepping_ = false;
    // Per instance (the outputs depend on n); shared by copies.
    std::shared_ptr<granite::circuit::device_info::manifest> manifest_;
    std::bitset<evRealCount> real_given_;
    std::bitset<evTextCount> text_given_;
    std::bitset<evIntCount> int_given_;
};

} // namespace voltaic::plugin::device

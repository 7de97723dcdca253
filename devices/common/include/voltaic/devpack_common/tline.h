// The lossless transmission line "tline": port 1 between pins ip and in, port 2 between op
// and on, characteristic impedance z0 and delay td (or nl wavelengths at frequency f).
//
// Each port is Z0 in series with a controlled source (method of characteristics). With
// V1 = V(ip) - V(in), V2 = V(op) - V(on), I1 and I2 the branch unknowns "b1" and "b2" (the
// current into ip and op of one line), the internal nodes i1 and i2 between the resistance
// and the source, and w2 = -(V2 + Z0·I2), w1 = -(V1 + Z0·I1):
//
//   (1/Z0)·(V(ip) - V(i1)) leaves ip,  I1 leaves i1 and enters in        (port 1, twin port 2)
//   branch row b1:  V(i1) - V(in) + source_1 = 0,  source_1 = w2 now (DC: the ports are
//                   wired through), w2 one delay earlier (transient), e^{-jωtd}·w2 (AC)
//
// Every entry holds one line; the device base scales them by m once (m lines in parallel),
// so the Jacobian entries agree with the residual at any m, and the outputs are one line's.
#pragma once

#include "voltaic/devpack_common/delay.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <bitset>
#include <complex>
#include <cstdint>
#include <deque>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API tline : public voltaic::devices::device {
public:
    static constexpr char const* csType = "tline";
    static constexpr std::uint64_t csParamCount = 11;

    enum et_real : std::uint64_t {
        evZ0 = 0,
        evTd,
        evF,
        evNl,
        evIcv1,
        evIci1,
        evIcv2,
        evIci2,
        evRel,
        evAbs,
        evM
    };
    // Node slots: the pins, the inner nodes, the branch currents.
    enum et_slot : std::uint64_t {
        evIp = 0,
        evIn,
        evOp,
        evOn,
        evI1,
        evI2,
        evB1,
        evB2,
        evSlotCount
    };

    tline();
    tline(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
          std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void get_nodes(voltaic::devices::nodes& marks) override;
    double get_value(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_ac(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void reset_state() override;
    void get_additional_device_parameters(parameter_map& parameters) override;
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;

    // The restart record: delay, count (8 bytes each), then per point time, first, second;
    // 8-byte little-endian words.
    [[nodiscard]] std::string restart_record() const;
    // Reads a record into the history; false, the history untouched, unless its length is
    // exactly 16 + 24·count.
    bool read_restart_record(std::string const& record);

    [[nodiscard]] double impedance() const { return impedance_; }
    [[nodiscard]] double conductance() const { return conductance_; }
    [[nodiscard]] double source_1() const { return source_1_; }
    [[nodiscard]] double source_2() const { return source_2_; }
    [[nodiscard]] double coupling() const { return coupling_; }
    [[nodiscard]] double coupling_current() const { return coupling_current_; }
    [[nodiscard]] double next_corner() const { return next_corner_; }
    [[nodiscard]] std::deque<double> const& corners() const { return corners_; }
    [[nodiscard]] voltaic::devices::delay const& history() const { return history_; }
    [[nodiscard]] voltaic::devices::delay& history() { return history_; }
    [[nodiscard]] std::complex<double> ac_coupling() const {
        return {ac_coupling_re_, ac_coupling_im_};
    }
    [[nodiscard]] std::complex<double> ac_current() const {
        return {ac_current_re_, ac_current_im_};
    }

    struct output_funcs {
        static double get_current_in(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_reverse_current_in(voltaic::devices::device const& d,
                                             voltaic::solver::results const& r);
        static double get_current_out(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_reverse_current_out(voltaic::devices::device const& d,
                                              voltaic::solver::results const& r);
        static double get_voltage_in_out(voltaic::devices::device const& d,
                                         voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_current_in(voltaic::devices::device const& d,
                                                           voltaic::solver::results const& r);
        static std::complex<double>
        get_complex_reverse_current_in(voltaic::devices::device const& d,
                                       voltaic::solver::results const& r);
        static std::complex<double> get_complex_current_out(voltaic::devices::device const& d,
                                                            voltaic::solver::results const& r);
        static std::complex<double>
        get_complex_reverse_current_out(voltaic::devices::device const& d,
                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage_in_out(voltaic::devices::device const& d,
                                                               voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

private:
    bool error_checking();
    // The model gives the parameter (its card set it).
    [[nodiscard]] bool model_gives(std::uint64_t id) const;
    [[nodiscard]] double model_value(std::uint64_t id) const;
    // The two wave values of a solution: w2 (port 2) and w1 (port 1).
    void waves(double const* x, double& w2, double& w1) const;
    void schedule_corner(double t);

    double impedance_ = 0.0;        // ohm
    double coupling_ = 0.0;         // branch rows on the other port's voltage
    double branch_gain_ = 0.0;      // the branch sources' own entries
    double coupling_current_ = 0.0; // branch rows on the other branch current
    double conductance_ = 0.0;      // 1/Z0, the port resistances
    double source_1_ = 0.0;         // right side of branch b1
    double source_2_ = 0.0;         // right side of branch b2
    double ac_coupling_re_ = 0.0;
    double ac_coupling_im_ = 0.0;
    double ac_current_re_ = 0.0;
    double ac_current_im_ = 0.0;
    double inst_values_[csParamCount] = {};
    double next_corner_ = -1.0; // s from the last accepted point to the first pending corner
    std::bitset<csParamCount> given_values_;
    voltaic::devices::delay history_;
    std::deque<double> corners_; // pending corner breakpoints, ascending
};

class DEVPACK_COMMON_API tline_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

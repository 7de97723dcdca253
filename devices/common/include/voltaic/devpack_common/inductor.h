// The linear inductor "inductor" between pins p and n, in modified-nodal form: its branch
// current I is the unknown of an internal node "<name>.p", with
//
//   V(p) - V(n) - L dI/dt = 0      (row of the branch node)
//   m·I leaves p and enters n      (column of the branch node, slot m)
//
// All entries are linear and constant after set-up. L is the effective inductance of one
// inductor (the mutual inductance reads it through effective_inductance); "l" keeps the
// netlist's value.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API inductor : public voltaic::devices::device {
public:
    static constexpr char const* csType = "inductor";

    enum et_real : std::uint64_t {
        evL = 0,
        evIc,
        evTc1,
        evTc2,
        evTemp,
        evTrise,
        evM,
        evPparam,
        evRealCount
    };
    // The table defaults of the real values, in id order.
    static constexpr std::array<double, evRealCount> csRealDefaults = {0.0,    0.0, 0.0, 0.0,
                                                                       -300.0, 0.0, 1.0, 1.0};
    // The real values every inductor reads after set-up (l, temp, m) lie in the object; ic,
    // the temperature coefficients, trise and pparam only when set.
    static constexpr std::uint32_t csKeptReals = (1U << evL) | (1U << evTemp) | (1U << evM);
    using real_values = split_values<evRealCount, csKeptReals, csRealDefaults>;
    enum et_model : std::uint64_t {
        evModTc1 = 0,
        evModTc2,
        evModTnom,
        evModScale,
        evModTempmin,
        evModTempmax,
        evModTAbs,
        evModTRelGlobal
    };

    inductor();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    // The block of values set beyond the plain inductor's.
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_current_available() override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // m is the column slot itself: nothing to scale.
    double apply_multiplicity_linear() override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void set_initial_condition(double value) override;
    void reset_initial_condition() override;

    // The inductance of one inductor after set-up.
    [[nodiscard]] double effective_inductance() const { return -neg_inductance_; }
    [[nodiscard]] double device_temperature_kelvin() const { return temperature_; }
    [[nodiscard]] double multiplicity() const { return real_[evM]; }
    [[nodiscard]] double parameter(std::uint64_t id) const { return real_.get(id); }
    [[nodiscard]] bool shorted() const { return (flags & evOutOfEvaluation) != 0; }
    // Whether the values beyond the plain inductor's are held (some were set).
    [[nodiscard]] bool holds_extra_values() const { return real_.holds_moved(); }

    struct output_funcs {
        static double get_inductance(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_ic(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_tk(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_vt(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

private:
    double neg_inductance_ = 0.0; // H, slot of the dynamic diagonal
    double branch_coef_ = 0.0;    // 1 after set-up, slot of the branch row
    double temperature_ = 0.0;    // K
    // The model flags take the room after its given bits.
    [[no_unique_address]] real_values real_;
    std::uint32_t model_flags_ = 0;
};

class DEVPACK_COMMON_API inductor_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

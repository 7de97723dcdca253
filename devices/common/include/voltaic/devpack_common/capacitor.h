// The linear capacitor "capacitor" between pins p and n: one capacitance from the netlist
// value or the junction geometry of its model, the temperature coefficients, pparam and the
// model's scale, stamped once as a linear dynamic quartet. It keeps its inputs as given (c
// reads back the netlist's value); the computed capacitance of one instance is a member, and
// the base applies the multiplicity to the stamp once.
//
// The nonlinear capacitor derives from it and reuses its storage, initial condition and
// accessors.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/stored_values.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <complex>
#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API capacitor : public voltaic::devices::device {
public:
    static constexpr char const* csType = "capacitor";

    enum et_real : std::uint64_t {
        evC = 0,
        evTc1,
        evTc2,
        evW,
        evL,
        evIc,
        evTemp,
        evTrise,
        evArea,
        evPerimeter,
        evM,
        evPparam,
        evRealCount
    };
    enum et_int : std::uint64_t { evCharge = 0, evIntCount };
    // The table defaults of the real values, in id order.
    static constexpr std::array<double, evRealCount> csRealDefaults = {
        1e-9, 0.0, 0.0, 1.0, 1.0, 0.0, -300.0, 0.0, 1.0, 1.0, 1.0, 1.0};
    // The real values every capacitor reads after set-up (c, temp, m) lie in the object; the
    // geometry, temperature coefficients, ic, trise and pparam only when set.
    static constexpr std::uint32_t csKeptReals = (1U << evC) | (1U << evTemp) | (1U << evM);
    using real_values = split_values<evRealCount, csKeptReals, csRealDefaults>;
    enum et_model : std::uint64_t {
        evModTc1 = 0,
        evModTc2,
        evModCj,
        evModCjsw,
        evModDefw,
        evModNarrow,
        evModScale,
        evModTnom,
        evModWmin,
        evModWmax,
        evModLmin,
        evModLmax,
        evModTempmin,
        evModTempmax,
        evModVmax,
        evModVc1,
        evModVc2,
        evModTAbs,
        evModTRelGlobal
    };
    // Bit of capacitor_state: a model card is attached.
    static constexpr std::uint32_t csHasModel = 2;

    capacitor();
    capacitor(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
              std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();
    // The real and integer value arrays of a device of this exact kind (set-up writes the
    // defaults there).
    static voltaic::devices::value_slots value_slots_of(voltaic::devices::device& d);

    [[nodiscard]] granite::circuit::reducer::et_dev_type get_reducer_device_type() const override;
    [[nodiscard]] double get_reducer_rc_val() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    // The block of values set beyond the plain capacitor's.
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;

    // The instance checks against the model; false stops preprocessing.
    bool error_checking();

    // The capacitance of one instance after set-up, and of the m instances together.
    [[nodiscard]] double instance_capacitance() const { return capacitance_; }
    [[nodiscard]] double total_capacitance() const { return real_[evM] * capacitance_; }
    [[nodiscard]] double stamp_value() const { return effective_; }
    // The device temperature in kelvin: temp as preprocessing leaves it.
    [[nodiscard]] virtual double device_temperature_kelvin() const;
    [[nodiscard]] bool shorted() const { return (flags & evOutOfEvaluation) != 0; }
    // Whether the values beyond the plain capacitor's are held (some were set).
    [[nodiscard]] bool holds_extra_values() const { return real_.holds_moved(); }

    struct output_funcs {
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_charge(voltaic::devices::device const& d,
                                 voltaic::solver::results const& r);
        static double get_capacitance(voltaic::devices::device const& d,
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
        static std::complex<double> get_complex_charge(voltaic::devices::device const& d,
                                                       voltaic::solver::results const& r);
    };

protected:
    void check_bounds(granite::circuit::model const& card, double value, std::uint64_t min_id,
                      std::uint64_t max_id, std::string const& name);

    double effective_ = 0.0;   // F, slot of the stamp (m·C once stamped)
    double capacitance_ = 0.0; // F, one instance
    // The integer values take the room after its given bits.
    [[no_unique_address]] real_values real_;
    param_values<evIntCount, std::int32_t> int_;
    std::uint32_t state_ = 0;
};

class DEVPACK_COMMON_API capacitor_model_preprocessor
    : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

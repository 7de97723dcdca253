// The linear resistor "resistor": pins p, n and an optional bulk b (tied to ground when
// unconnected). Set-up turns the netlist value or the sheet geometry, the temperature
// coefficients, the model's scale and the limits of the options into one effective
// resistance R; the stamps are then constant:
//
//   conductance form          a quartet p-n of g = 1/R (the base scales it by m once);
//   small-resistance form     below the option "rthresh" (a 0 Ω probe): a branch current I
//                             on an internal node "<name>.p" with V(p) - V(n) - R·I = 0 and
//                             m·I into the pins.
//
// The bias and nonlinear resistors derive from it and reuse its storage, noise and outputs.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/stored_values.h>
#include <voltaic/output/direct_reader.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace granite::circuit::device_info {
class manifest;
}

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API resistor : public voltaic::devices::device {
public:
    static constexpr char const* csType = "resistor";

    // Real instance ids (the value array) and the two integer ones.
    enum et_real : std::uint64_t {
        evR = 0,
        evTc1,
        evTc2,
        evW,
        evL,
        evTemp,
        evTrise,
        evRth,
        evCth,
        evM,
        evPparam,
        evRealCount
    };
    enum et_int : std::uint64_t { evHeat = 0, evNoise = 1, evIntCount };
    // The table defaults of the real values, in id order.
    static constexpr std::array<double, evRealCount> csRealDefaults = {
        1000.0, 0.0, 0.0, 1.0, 1.0, -300.0, 0.0, 0.0, 0.0, 1.0, 1.0};
    // The real values every resistor reads after set-up (r, temp, m) lie in the object; the
    // geometry, temperature coefficients, trise, the thermal pair and pparam only when set.
    static constexpr std::uint32_t csKeptReals = (1U << evR) | (1U << evTemp) | (1U << evM);
    // Working values only the branch form and the flicker noise read, kept in the block of
    // the moved values (made for such a resistor only): the operating-point current of one
    // instance, and the slots of the branch row (1) and of the branch diagonal (-R).
    enum et_work : std::size_t { evWorkCurrent = 0, evWorkBranch, evWorkNegR, evWorkCount };
    using real_values = split_values<evRealCount, csKeptReals, csRealDefaults, evWorkCount>;
    // Model ids.
    enum et_model : std::uint64_t {
        evModTc1 = 0,
        evModTc2,
        evModRsh,
        evModDefw,
        evModDefl,
        evModNarrow,
        evModScale,
        evModTnom,
        evModWmin,
        evModWmax,
        evModLmin,
        evModLmax,
        evModTempmin,
        evModTempmax,
        evModRth,
        evModCth,
        evModWr,
        evModLr,
        evModAf,
        evModEf,
        evModKf,
        evModKftc,
        evModWdexp,
        evModLdexp,
        evModWeexp,
        evModLeexp,
        evModNoise,
        evModJmax,
        evModTAbs,
        evModTRelGlobal
    };
    // Bits of resistor_flags.
    enum et_flag : std::uint32_t {
        evSelfHeating = 0x1,   // set by the nonlinear resistor
        evOwnResistance = 0x4, // a subclass computes R; preprocessing keeps it
        evHasModel = 0x8,
        evSmallResistance = 0x800, // branch-current form
    };

    resistor();
    resistor(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
             std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();
    // The real and integer value arrays of a device of this exact kind (set-up writes the
    // defaults there).
    static voltaic::devices::value_slots value_slots_of(voltaic::devices::device& d);
    // The pins and output tables of the resistor kinds; the self-heating and noise entries
    // only where the kind has them.
    static void declare_pins(granite::circuit::device_info::manifest& m);
    static void declare_outputs(granite::circuit::device_info::manifest& m,
                                bool self_heating_and_noise);

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] granite::circuit::reducer::et_dev_type get_reducer_device_type() const override;
    [[nodiscard]] double get_reducer_rc_val() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    // The noise data and the block of values set beyond the plain resistor's.
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    using voltaic::devices::device::set_value;
    double get_state(std::uint64_t id) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // The branch form carries m in its own column slot: nothing to scale there.
    double apply_multiplicity_linear() override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    bool is_selfheating() override;
    [[nodiscard]] voltaic::devices::unneeded_pins_return get_unneeded_pins() const override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    // Keeps the operating-point current of one instance for the flicker noise.
    void accept_dcpoint(double* x, voltaic::devices::device_input const& input) override;
    void get_terminal_name_parms(parameter_map& parameters) override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;

    // The model checks of preprocessing; false stops it.
    bool error_checking();
    void create_ccvs_stamps(voltaic::solver::stamps& store);

    // ---- what the outputs and the derived kinds read --------------------------------------
    [[nodiscard]] double effective_resistance() const { return effective_r_; }
    // The conductance of the m resistors together (the largest double for R = 0).
    [[nodiscard]] virtual double total_conductance() const;
    // What total_conductance gives for this kind itself (a derived kind may compute it
    // otherwise): m / R, the largest double for R = 0.
    [[nodiscard]] double linear_total_conductance() const {
        return effective_r_ == 0.0 ? std::numeric_limits<double>::max() : real_[evM] / effective_r_;
    }
    // The device temperature in kelvin: temp as preprocessing leaves it (a self-heating kind
    // adds its present rise).
    [[nodiscard]] virtual double device_temperature_kelvin() const;
    // 1 / (m · effective width) with a model, 1/m without (1 where that is not positive), as
    // preprocessing's geometry leaves it.
    [[nodiscard]] double current_density_scale() const;
    // The operating-point current of one instance, as the last accepted DC point left it (0
    // where nothing reads it: a resistor without flicker noise or branch form).
    [[nodiscard]] virtual double instance_current() const;
    [[nodiscard]] std::uint32_t resistor_flags() const { return flags_; }
    [[nodiscard]] bool small_resistance() const { return (flags_ & evSmallResistance) != 0; }
    [[nodiscard]] double multiplicity() const { return real_[evM]; }
    [[nodiscard]] double conductance_slot() const { return g_; }
    [[nodiscard]] double get_value_const(std::uint64_t id) const { return real_.get(id); }
    // Whether the values beyond the plain resistor's are held (some were set).
    [[nodiscard]] bool holds_extra_values() const { return real_.holds_moved(); }

    struct output_funcs {
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_current_density(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_conductance(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_resistance(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_tk(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_vt(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_dtsh(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_tsat(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_current_density(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
        // The direct forms of get_current and get_power (registered with the outputs) for a
        // resistor of this exact kind; the derived kinds keep the plain readers.
        static bool direct_current(voltaic::devices::device const& d,
                                   voltaic::output::direct_real_reader& out);
        static bool direct_power(voltaic::devices::device const& d,
                                 voltaic::output::direct_real_reader& out);
    };
    struct noise {
        static double get_th_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_th_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_fn_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_fn_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_total(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
    };

protected:
    // Whether the flicker source exists: a sheet resistor (no r, a model).
    [[nodiscard]] bool has_flicker_source() const;
    void warn(std::string const& id) const;
    // Preprocessing's temperature factor × pparam (× the model's scale) and the effective
    // area of a sheet resistor (1 otherwise), for the kinds that evaluate R again; the linear
    // resistor folds them into R and keeps neither.
    virtual void keep_scales(double factor, double thermal_scale);

    // The working slots in the values' block, made when the first is needed.
    [[nodiscard]] double* work_slots() { return real_.extras(); }
    // Sets the branch row's slot to 1 where the branch form will read it (the block is made
    // for a resistor in that form, written when already held).
    void set_branch_coefficient();

    double effective_r_ = 0.0; // Ω, after temperature, scale and limits
    double g_ = 0.0;           // S, slot of the quartet (m/R once stamped)
    // The integer values take the room after its given bits.
    [[no_unique_address]] real_values real_;
    param_values<evIntCount, std::int32_t> int_;
    std::uint32_t flags_ = 0; // in the word after the integer values
};

class DEVPACK_COMMON_API resistor_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

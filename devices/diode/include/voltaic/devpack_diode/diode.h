// The junction diode "diode" between the anode p and the cathode n, with an optional internal
// anode behind its series resistance:
//
//   p --[ rs/area ]-- i --[ junction ]-- n
//
//   I(vd) = is·(exp(vd/(n·vt)) - 1) - is·exp(-(vd + bv)/(nbv·vt))   (second term with bv only)
//   Q(vd) = tt·I + depletion charge of cjo (grading m, potential vj, linear above fc·vj)
//
// with vd = V(i) - V(n). Beyond the forward and reverse current limits set up by
// preprocessing, the characteristic continues as a straight line, so every finite voltage
// gives a finite current. One evaluation computes one device; the four junction values are
// then scaled once by the multiplicity, so m = k behaves as k diodes in parallel.
//
// A diode held reverse-biased between two fixed node voltages (option "fixed_biased_dev" 1)
// is solved once and replaced by its constant current.
//
// The PSpice variant (diode_pspice.h) replaces the static characteristic, the limiting and the
// partial-update rule through the four virtual operations the diode adds.
#pragma once

#include "voltaic/devpack_diode/export.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/stored_values.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <bitset>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_DIODE_API diode : public voltaic::devices::device {
public:
    static constexpr char const* csType = "diode";

    enum et_real : std::uint64_t { evArea = 0, evIc, evTemp, evTrise, evM, evRealCount };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModRs,
        evModTt,
        evModCjo,
        evModIs,
        evModN,
        evModPhi,
        evModEg,
        evModM,
        evModPt,
        evModKf,
        evModAf,
        evModFc,
        evModBv,
        evModIbv,
        evModBvtc1,
        evModBvtc2,
        evModRstc1,
        evModRstc2,
        evModTnom,
        evModNoise,
        evModAreamin,
        evModAreamax,
        evModTempmin,
        evModTempmax,
        evModVfmax,
        evModVrmax,
        evModIbvl,
        evModIkf,
        evModIsr,
        evModNbv,
        evModNbvl,
        evModNr,
        evModTikf,
        evModTAbs,
        evModTRelGlobal,
        evModImelt,
        evModRmin,
        evModelCount
    };
    // Bits of `status`.
    enum et_status : std::uint32_t {
        evLimitedNow = 1U << 0,   // the last DC or full evaluation was limited
        evLimitedSince = 1U << 1, // limited since the last status report
        evFixedBiased = 1U << 2,  // held at a fixed reverse bias
        evPwlCharacteristic = 1U << 3,
        evForwardWarned = 1U << 6, // DEVICE-37 given, DEVICE-38 not yet
        evReverseWarned = 1U << 7,
        evRsIgnored = 1U << 8, // no internal node, no series stamp
    };
    // Operating regions (`region`).
    enum et_region : std::int32_t { evReverse = 0, evForward = 1, evBreakdown = 2 };
    // Node slots.
    static constexpr std::uint64_t csAnode = 0;
    static constexpr std::uint64_t csCathode = 1;
    static constexpr std::uint64_t csInternal = 2;

    // The model parameters a preprocessing reads: the card's values, or the table's defaults
    // for a diode without a card; `given` marks what the card sets.
    struct model_view {
        std::array<double, evModelCount> value{};
        std::bitset<evModelCount> given;
        // The bounds the instance checks compare with, rounded to six digits as they compare.
        enum et_bound : std::size_t {
            evTempMin = 0,
            evTempMax,
            evAreaMin,
            evAreaMax,
            evBoundCount
        };
        std::array<double, evBoundCount> checked{};
        [[nodiscard]] double operator[](std::uint64_t id) const { return value[id]; }
    };

    diode();

    static void init_device();
    // The real and integer instance value arrays of a device of this exact kind (set-up
    // writes the defaults there).
    static voltaic::devices::value_slots value_slots_of(voltaic::devices::device& d);

    // ---- device interface ------------------------------------------------------------------
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    void set_function_ptr(voltaic::devices::function* f) override;
    void check_pnjunc(std::map<granite::circuit::id, double>& junctions) override;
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
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void dst_device(double* x, voltaic::devices::device_input const& input,
                    std::uint64_t selector) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void get_shorted_cap_nodes(voltaic::solver::capacitance_node& node,
                               std::uint64_t position) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_charge_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    // Every diode has work at an accepted point: its evaluated state is kept there.
    [[nodiscard]] bool
    has_timepoint_work(voltaic::devices::device_input const& input) const override;
    // Keeps the evaluated state; accept_timepoint is still needed only for a limit message.
    [[nodiscard]] bool accept_own_timepoint(voltaic::devices::device_input const& input) override;
    void accept_dcpoint(double* x, voltaic::devices::device_input const& input) override;
    void reset_state() override;
    // The restart record: the state the accepted point's last evaluation left (see
    // evaluated_state), so that a continued run starts its next point from the same state.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;
    double f_newton(double x) override;
    double df_newton() override;
    void get_fixed_bias(std::map<granite::circuit::id, double>& bias, std::int32_t& count) override;
    void update_dmu(double* dx) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;

    // ---- what the variant replaces ---------------------------------------------------------
    // The static characteristic of one device at vd: ijunc, gjunc, region, over_f, over_r.
    virtual void evaluate_dc(double vd);
    // The same without the conductance.
    virtual void evaluate_rhs(double vd);
    // Limits a new junction voltage against the last one; sets `limited` when it did.
    virtual void apply_limiting(double& vd, bool& limited);
    // The partial-update eligibility, once the stamps exist.
    virtual void check_dmu();

    // ---- set-up pieces ---------------------------------------------------------------------
    // The instance checks at the circuit temperature (kelvin); false stops preprocessing.
    bool error_checking(double circuit_kelvin);
    // Splits the fixed bias v between the series resistance and the junction; false when the
    // split does not converge (the diode then stays an ordinary device).
    bool evaluate_fixed_biased(double v);
    // The current and region of a piecewise-linear characteristic at vd.
    void evaluate_PWL_rhs(double vd);

    // The model parameters this diode preprocesses with: the copy the card's preprocessor
    // made while the card is at the extraction it ran after, else the card's own values (a
    // card changed through its setters is extracted or preprocessed again before its diodes).
    [[nodiscard]] model_view read_model() const;

    // ---- what outputs and tests read -------------------------------------------------------
    [[nodiscard]] double junction_voltage() const { return vjunc; }
    [[nodiscard]] double junction_current() const { return ijunc; }
    [[nodiscard]] double junction_conductance() const { return gjunc; }
    [[nodiscard]] double junction_charge() const { return qjunc; }
    [[nodiscard]] double junction_capacitance() const { return cjunc; }
    // The series conductance of one device (the stamp's slot holds m of them).
    [[nodiscard]] double series_conductance() const { return gs_one_; }
    [[nodiscard]] double temperature_kelvin() const { return temp_k; }
    [[nodiscard]] double thermal_voltage() const { return vt; }
    [[nodiscard]] double saturation_current() const { return is_t; }
    [[nodiscard]] double breakdown_voltage() const { return bv_t; }
    [[nodiscard]] double critical_voltage() const { return vcrit; }
    [[nodiscard]] double forward_limit_voltage() const { return vmax_f; }
    [[nodiscard]] double fixed_bias_voltage() const { return fixed_bias_v; }
    [[nodiscard]] double fixed_source_value() const { return fixed_source_; }
    [[nodiscard]] std::int32_t operating_region() const { return region; }
    [[nodiscard]] std::uint32_t state_bits() const { return status; }
    [[nodiscard]] bool inactive() const { return (flags & evOutOfEvaluation) != 0; }
    [[nodiscard]] bool has_internal_node() const {
        return node_indices.size() > 2 && pin_nodes[2] != pin_nodes[0];
    }
    [[nodiscard]] double flicker_kf() const { return kf_; }
    [[nodiscard]] double flicker_af() const { return af_; }

    struct output_funcs {
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_req(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_cap(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::int32_t get_region(voltaic::devices::device const& d,
                                       voltaic::solver::results const& r);
        static std::string get_region_str(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static std::string get_model_name(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_dc_current(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_cap_current(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_conductance(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_charge(voltaic::devices::device const& d,
                                 voltaic::solver::results const& r);
        static double get_internal_voltage(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_tk(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_vt(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_dc_current(voltaic::devices::device const& d,
                                                           voltaic::solver::results const& r);
        static std::complex<double> get_complex_cap_current(voltaic::devices::device const& d,
                                                            voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_internal_voltage(voltaic::devices::device const& d,
                                                                 voltaic::solver::results const& r);
    };
    struct noise {
        static double get_th_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_sh_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_fn_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_th_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_sh_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_fn_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_total(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
    };

protected:
    // The device temperature in degrees Celsius the instance runs at (given, or from the
    // model and the circuit temperature, plus trise).
    [[nodiscard]] double device_temperature(model_view const& card, double circuit_kelvin) const;
    // Steps shared with the variant: the instance checks, the temperature, the same-node
    // test, the noise switch taken from the card, the thermal voltage and the capacitance
    // coefficients f2, f3. False when preprocessing ends here, with `result` its answer.
    bool prepare_instance(model_view const& card, double circuit_kelvin, bool& result);
    // The last steps shared with the variant, once is_t (per unit area), vj_t, bv_t and the
    // series resistance are known: f1, nvt, nbvt, the breakdown adjustment by ibv when asked,
    // vcrit, is_t times the area, fcpb, tt and mj.
    void finish_junction(model_view const& card, bool adjust_breakdown);
    // The series resistance rs_area against the smallest resistance: sets gs and rs_ignored.
    void prepare_series(model_view const& card, double rs_area);
    // Depletion charge and capacitance of one device at vd, from its static i and g.
    void junction_charge(double vd, double i, double g);
    // The evaluations' first step: true (nothing to evaluate) for an inactive diode, whose
    // fixed-bias source, if any, follows the source stepping.
    bool skip_evaluation(voltaic::devices::device_input const& input);
    // The junction voltage of x, limited against the last one when the input and `allowed` let.
    double limited_junction_voltage(double* x, voltaic::devices::device_input const& input,
                                    bool allowed, bool& limited);
    // Status bits 0 and 1 after a DC or full evaluation.
    void mark_limited(bool limited);
    // The static values at vd: the characteristic or the piecewise-linear table.
    void static_values(double vd);
    [[nodiscard]] bool pwl() const { return (status & evPwlCharacteristic) != 0; }
    [[nodiscard]] double multiplicity() const { return inst_values[evM]; }
    // The name for messages.
    [[nodiscard]] std::string_view name_for_messages() const;
    // Keeps the evaluated state at an accepted point (the variant's accepted points do only
    // this).
    void keep_accepted_state();
    // Whether warn_at_timepoint may have a message to send: a limit passed or one reported.
    [[nodiscard]] bool message_pending() const;
    // DEVICE-37 and DEVICE-38 at an accepted point, once per crossing of a limit.
    void warn_at_timepoint(voltaic::devices::device_input const& input);

    // What one evaluation reads and writes comes first, ordered by use and packed into cache
    // lines: a bank of diodes is evaluated, and its stamp slots gathered, once per Newton
    // iteration, and the device base alone spans more than a kilobyte, so the lines touched
    // per diode set the cost of a large bank. A junction below fc·vj and short of its current
    // limit reads the first three lines only; the first holds the stamp slots the loaders
    // gather.
    alignas(64) double vjunc = 0.0;
    double ijunc = 0.0;
    double gjunc = 0.0;
    double qjunc = 0.0;
    double cjunc = 0.0;
    // The static current of one device (the charge of the charge-only pass is computed from it).
    double i_single_ = 0.0;
    double is_t = 0.0;
    double nvt = 0.0;
    double vmax_f = 0.0;
    double cj_t = 0.0;
    double vj_t = 0.0;
    double fcpb = 0.0;
    double mj = 0.0;
    double tt = 0.0;
    double bv_t = 0.0;
    std::uint32_t status = 0;
    std::int32_t region = evReverse;
    // The matrix indices of the junction's ends, copied from the node slots when stamped (the
    // evaluations read them without the bounds-checked slot vector on another line).
    std::uint32_t node_i_ = 0;
    std::uint32_t node_n_ = 0;
    std::array<double, evRealCount> inst_values{};
    bool over_f = false;
    bool over_r = false;
    // The diode's own characteristic and limiting, called directly instead of through the
    // virtual operations, which the variant replaces (its constructor clears this).
    bool own_characteristic_ = true;
    double vcrit = 0.6;
    double f1 = 0.0;
    double f2 = 0.0;
    double f3 = 0.0;
    double imax_f = 0.0;
    double gmax_f = 1e6;
    double nbvt = 0.0;
    double vmax_r = 0.0;
    double imax_r = 0.0;
    double gmax_r = 1e6;

    double temp_k = 0.0;
    std::array<std::int32_t, evIntCount> inst_int_values{};
    double gs = 0.0;
    double vt = 0.0;
    double fixed_bias_v = 0.0;
    double ibvl = 0.0;
    double ibv = 0.0;
    double ikf_t = 0.0;
    double isr_t = 0.0;
    double nbvl = 0.0;
    double nr = 0.0;
    double tikf = 0.0;
    double nrvt = 0.0;
    double unity_entry = 1.0;
    std::shared_ptr<voltaic::devices::function> function_holder;
    std::bitset<evRealCount> given_values;
    std::bitset<evIntCount> given_int_values;
    // Beside the members above: the series conductance of one device (the slot `gs` holds m
    // times it once stamped), the value of the fixed-bias source pair (the constant current,
    // scaled while the sources are stepped), the card's noise coefficients and emission
    // coefficient, and whether the card gives a breakdown voltage.
    double gs_one_ = 0.0;
    double fixed_source_ = 0.0;
    // What the next point's first solve reads of the last evaluation: the junction voltage
    // its limiting starts from, and the loads and status of a diode it does not evaluate
    // again. A run interrupted inside a point has already evaluated the pending point, so the
    // restart record takes the copy made when the last point was accepted.
    struct evaluated_state {
        double vjunc = 0.0;
        double ijunc = 0.0;
        double gjunc = 0.0;
        double qjunc = 0.0;
        double cjunc = 0.0;
        double i_single = 0.0;
        double fixed_source = 0.0;
        std::uint32_t status = 0;
        std::int32_t region = 0;
        bool over_f = false;
        bool over_r = false;
    };
    evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;
    double kf_ = 0.0;
    double af_ = 1.0;
    double n_ = 1.0;
    bool bv_given_ = false;
};

class DEVPACK_DIODE_API diode_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

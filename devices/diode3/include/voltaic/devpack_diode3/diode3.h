// The junction diode "diode3" between the anode p and the cathode n, with an optional internal
// anode behind its series resistance:
//
//   p --[ 1/gs ]-- pi --[ junction ]-- n
//
//   I(v) = is_eff·(exp(v/nvt) - 1)                         forward area (and perimeter) part
//        + isw_sep·(exp(v/nvt_sw) - 1)                     separate sidewall part (variant only)
//        - is_eff·exp(-(v + bv_eff)/nvt_bv)                breakdown part (with bv_eff only)
//   Q(v) = tt·I + (c_poly + c_metal)·v + area and sidewall depletion charges
//
// with v = V(pi) - V(n). Each exponential continues as its tangent beyond the voltage where it
// reaches its current limit, and each may be reduced by a high-injection knee. The effective
// area and perimeter come from the instance's or the card's geometry; the temperature laws are
// chosen by the card's tlev and tlevc. One evaluation computes one device; the nonlinear values
// are then scaled by the multiplicity, so m = k behaves as k diodes in parallel.
//
// The Spectre-compatible variant (diode_spectre.h) replaces only the preprocessing and adds a
// node mark for a large series conductance.
#pragma once

#include "voltaic/devpack_diode3/export.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/pn_junction.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <bitset>
#include <complex>
#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_DIODE3_API diode3 : public voltaic::devices::device {
public:
    static constexpr char const* csType = "diode3";

    enum et_real : std::uint64_t {
        evArea = 0,
        evIc,
        evTemp,
        evTrise,
        evPj,
        evLm,
        evLp,
        evL,
        evWm,
        evWp,
        evW,
        evM,
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    // The model table's identifiers (the declaration order differs: ibv follows rs).
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModArea,
        evModIbv,
        evModIk,
        evModIkr,
        evModIs,
        evModIsw,
        evModN,
        evModRs,
        evModVb,
        evModL,
        evModLm,
        evModLp,
        evModW,
        evModWm,
        evModWp,
        evModXm,
        evModXoi,
        evModXom,
        evModXp,
        evModXw,
        evModCj,
        evModCjp,
        evModFc,
        evModFcs,
        evModMjsw,
        evModPb,
        evModPhp,
        evModTt,
        evModAf,
        evModKf,
        evModTnom,
        evModXti,
        evModTrs,
        evModCta,
        evModCtp,
        evModAreamin,
        evModAreamax,
        evModPerimmin,
        evModPerimmax,
        evModTempmin,
        evModTempmax,
        evModEg,
        evModGap1,
        evModGap2,
        evModTtt1,
        evModTtt2,
        evModTlev,
        evModTlevc,
        evModTm1,
        evModTm2,
        evModTpb,
        evModTphp,
        evModMj,
        evModShrink,
        evModPj,
        evModTcv,
        evModDcap,
        evModVfmax,
        evModVrmax,
        evModNoise,
        evModTAbs,
        evModTRelGlobal,
        evModEtchl,
        evModNs,
        evModIkp,
        evModNz,
        evModIsr,
        evModIbvl,
        evModRsw,
        evModEglev,
        evModTbv2,
        evModTrs2,
        evModTikf,
        evModImelt,
        evModRmin,
        evModelCount
    };
    // Bits of `status`.
    enum et_status : std::uint32_t {
        evLimited = 1U << 0,         // the last DC evaluation was limited
        evJunctionWarned = 1U << 1,  // DEVICE-37 given for the junction, DEVICE-38 not yet
        evBreakdownWarned = 1U << 2, // the same for the breakdown part
        evNoSeriesNode = 1U << 3,    // no internal node and no series stamp
    };
    // Operating regions (`region`).
    enum et_region : std::int32_t { evReverse = 0, evForward = 1, evBreakdown = 2 };
    // Node slots.
    static constexpr std::uint64_t csAnode = 0;
    static constexpr std::uint64_t csCathode = 1;
    static constexpr std::uint64_t csInternal = 2;

    // The model values a preprocessing reads: the card's, or the table's defaults for a diode
    // without a card; `given` marks what the card states.
    struct model_view {
        std::array<double, evModelCount> value{};
        std::bitset<evModelCount> given;
        [[nodiscard]] double operator[](std::uint64_t k) const { return value[k]; }
    };

    diode3();

    static void init_device();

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
    // The restart record: the state the accepted point's last evaluation left, so that a
    // continued run starts its next point from the same state.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;
    void update_dmu(double* dx) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    // The series stamp's slot holds m times the conductance of one device; set here from that
    // conductance, so that scaling again (after a new preprocessing) never compounds.
    double apply_multiplicity_linear() override;

    // ---- set-up pieces ---------------------------------------------------------------------
    // The instance checks at the circuit temperature (kelvin); false when one sent an error.
    bool error_checking(double circuit_kelvin);
    // The model values this diode preprocesses with.
    [[nodiscard]] model_view read_model() const;

    // ---- what outputs and tests read -------------------------------------------------------
    [[nodiscard]] double junction_voltage() const { return vd; }
    [[nodiscard]] double junction_current() const { return id; }
    [[nodiscard]] double junction_conductance() const { return gd; }
    [[nodiscard]] double junction_charge() const { return qd; }
    [[nodiscard]] double junction_capacitance() const { return cd; }
    // The series conductance of one device (the stamp's slot holds m of them once stamped).
    [[nodiscard]] double series_conductance() const { return gs_one; }
    [[nodiscard]] double series_slot() const { return gs; }
    [[nodiscard]] double temperature_kelvin() const { return tk; }
    [[nodiscard]] double thermal_voltage() const { return vt; }
    [[nodiscard]] double emission_voltage() const { return nvt; }
    [[nodiscard]] double effective_saturation_current() const { return is_eff; }
    [[nodiscard]] double sidewall_saturation_current() const { return isw_sep; }
    [[nodiscard]] double effective_breakdown_voltage() const { return bv_eff; }
    [[nodiscard]] double critical_voltage() const { return vcrit; }
    [[nodiscard]] double unit_critical_voltage() const { return vcrit_unit; }
    [[nodiscard]] double effective_area() const { return area_factor; }
    [[nodiscard]] double effective_perimeter() const { return perim_factor; }
    [[nodiscard]] double area_potential() const { return pb_t; }
    [[nodiscard]] double area_capacitance() const { return cj_t; }
    [[nodiscard]] double sidewall_knee() const { return iksw_inv; }
    [[nodiscard]] double area_knee() const { return ik_inv; }
    [[nodiscard]] double first_depletion_constant() const { return f1; }
    [[nodiscard]] std::int32_t capacitance_mode() const { return cap_mode; }
    [[nodiscard]] std::int32_t operating_region() const { return region; }
    [[nodiscard]] std::uint32_t state_bits() const { return status; }
    [[nodiscard]] voltaic::devices::pn_junction const& forward_limit() const { return fwd_limit; }
    [[nodiscard]] voltaic::devices::pn_junction const& breakdown_limit() const { return bv_limit; }
    [[nodiscard]] bool removed() const { return (flags & evOutOfEvaluation) != 0; }
    [[nodiscard]] bool has_internal_node() const {
        return node_indices.size() > 2 && pin_nodes[2] != pin_nodes[0];
    }
    // Forces the limited bit (tests of the status report).
    void mark_limited() { status |= evLimited; }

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
        static std::complex<double> get_complex_dc_current(voltaic::devices::device const& d,
                                                           voltaic::solver::results const& r);
        static std::complex<double> get_complex_cap_current(voltaic::devices::device const& d,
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

    // A card's level or selector truncated toward zero; a value no 32-bit integer holds (a
    // range-less card value may be anything) gives the nearest one, NaN gives 0.
    [[nodiscard]] static std::int32_t truncated(double v) {
        if (!(v == v)) {
            return 0;
        }
        constexpr double csLow = -2147483648.0;
        constexpr double csHigh = 2147483647.0;
        return static_cast<std::int32_t>(v < csLow ? csLow : (v > csHigh ? csHigh : v));
    }

protected:
    // The device temperature in degrees Celsius: the instance's, else the card's t_abs, else
    // the circuit's plus the card's t_rel_global; then plus the instance's trise.
    [[nodiscard]] double device_temperature(model_view const& card, double circuit_kelvin) const;
    // The depletion constants of the area and sidewall charges and the fixed poly and metal
    // capacitances, once the potentials and gradings at temperature are known.
    void prepare_charges(model_view const& card);
    // The series conductance of one device is known: the stamp's slot follows it.
    void set_series_conductance(double g);
    // The junction current and conductance at v (no gmin, no multiplicity).
    void junction(double v);
    // The same without the conductance.
    void junction_current_only(double v);
    // The diffusion, fixed and depletion charge at v from the static current i (and, with
    // `with_capacitance`, the capacitance from the static conductance g).
    void junction_charge(double v, double i, double g, bool with_capacitance);
    // The name for messages.
    [[nodiscard]] std::string name_for_messages() const;
    // The current-limit warnings of an accepted point.
    // Whether warn_at_timepoint may have a message to send: a limit passed or one reported.
    [[nodiscard]] bool message_pending() const;
    void warn_at_timepoint(voltaic::devices::device_input const& input);
    void keep_accepted_state();

    // What one evaluation reads and writes comes first, in the order of use: a bank of diodes
    // is evaluated once per Newton iteration, and the device base alone spans more than a
    // kilobyte, so the cache lines touched per diode set the cost of a large bank. A junction
    // without sidewall or breakdown part reads the first four lines only.
    alignas(64) double vd = 0.0;
    double id = 0.0;
    double gd = 0.0;
    double qd = 0.0;
    double cd = 0.0;
    double is_eff = 0.0;
    double nvt = 0.0;
    double ik_inv = 0.0;
    voltaic::devices::pn_junction fwd_limit;
    double isw_sep = 0.0;
    double bv_eff = 0.0;
    // The multiplicity as the evaluations read it (instance parameter m, kept equal to it).
    double m_eval = 1.0;
    std::uint32_t node_i = 0; // the junction's ends, copied from the node slots when stamped
    std::uint32_t node_n = 0;
    std::int32_t cap_mode = 0;
    std::int32_t region = evReverse;
    std::uint32_t status = 0;
    double tt_t = 0.0;
    double c_fix = 0.0;  // c_poly + c_metal
    double f_area = 0.0; // cj_t times area_factor
    double pb_t = 0.0;
    double mj_t = 0.0;
    double f1 = 0.0;
    double f2 = 0.0;
    double f3 = 0.0;
    double fcpb = 0.0;
    double f_side = 0.0; // cjp_t times perim_factor
    double php_t = 0.0;
    double mjsw = 0.0;
    double f1sw = 0.0;
    double f2sw = 0.0;
    double f3sw = 0.0;
    double fcpbsw = 0.0;
    // The sidewall and breakdown parts.
    double nvt_sw = 0.0;
    double iksw_inv = 0.0;
    voltaic::devices::pn_junction sw_limit;
    double nvt_bv = 0.0;
    double ikr_inv = 0.0;
    voltaic::devices::pn_junction bv_limit;
    double vcrit = 0.6;
    double gs = 0.0;

    // Instance parameters.
    std::array<double, evRealCount> inst_values{};
    std::array<std::int32_t, evIntCount> inst_int_values{};
    std::bitset<evRealCount> given;
    std::bitset<evIntCount> given_int;

    // Working values from preprocessing that no evaluation reads.
    double tk = 0.0;
    double vt = 0.0;
    double perim_factor = 0.0;
    double area_factor = 0.0;
    double cj_t = 0.0;
    double cjp_t = 0.0;
    double vcrit_unit = 0.0;
    double c_poly = 0.0;
    double c_metal = 0.0;
    // The series conductance of one device; `gs` is m times it once stamped.
    double gs_one = 0.0;
    bool stamped_ = false;
    // The card's flicker-noise coefficients.
    double kf_ = 0.0;
    double af_ = 1.0;

    // What the next point's first solve reads of the last evaluation: the junction voltage
    // its limiting starts from (a Newton iterate before the accepted solution, which no
    // evaluation at that solution gives back), the values of a diode it does not evaluate
    // again, the region, the limited and warned bits and which parts ran on their tangents. A
    // run interrupted inside a point has already evaluated the pending point, so the restart
    // record takes the copy made when the last point was accepted.
    struct evaluated_state {
        double vd = 0.0, id = 0.0, gd = 0.0, qd = 0.0, cd = 0.0;
        std::int32_t region = evReverse;
        std::uint32_t status_bits = 0;
        bool fwd_linearised = false, sw_linearised = false, bv_linearised = false;
    };
    evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;
};

// The checks of a Spectre-compatible card: ranges of dcap, eg, m, mjsw, af, fc and fcs, the
// depletion-charge overflow guards, tnom and the knee currents of the breakdown and sidewall
// parts.
class DEVPACK_DIODE3_API diode3_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

// The checks that keep a plain "diode3" card's values finite: fc and fcs not above 0.95, the
// depletion-charge overflow guards and positive emission coefficients. Nothing is changed on
// the card.
class DEVPACK_DIODE3_API diode3_card_guard : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

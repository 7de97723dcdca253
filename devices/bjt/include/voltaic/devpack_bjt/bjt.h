// The bipolar junction transistor "bjt" (model types "npn" and "pnp"): the Gummel-Poon
// transport model between the pins c, b, e and the substrate s, with internal nodes behind its
// series resistances:
//
//   c --[ rc ]-- c'          c' --(cc: ibe/qb - ibc/qb - ibc/br - leakage)--> e'
//   b --[ rb(i) ]-- b'       b' --(cb: ibe/bf + ibc/br + leakages)--> e'
//   e --[ re ]-- e'          substrate diode c'-s (vertical) or s-b' (lateral)
//
// qb, the normalised base charge, carries the Early effect (va, var) and high injection (ikf,
// ikr); rb falls towards rbm with the base current (irb) or with qb. The charges are the
// transit-time charges tf·ibe/qb (with xtf, vtf, itf) and tr·ibc, the depletion charges of the
// three junctions (linear above fc·vj), the base-collector one split between b' and the
// collector pin by xcjc (or xcjc2), the substrate one by xcjs.
//
// A p-type device negates the junction voltages before the equations and the currents and
// charges after them; conductances and capacitances are the same for both polarities. One
// evaluation computes one device; the base scales the slots by the multiplicity m afterwards,
// so m = k behaves as k transistors in parallel.
//
// Set-up: the card's preprocessor (bjt_model_preprocessor) checks the card and stores its
// per-card constants (bjt_model_extra) in the card; preprocess() then derives the device's
// temperature-scaled values and caches what the evaluations read from the card and the
// options, so an evaluation reads neither and never throws.
#pragma once

#include "voltaic/devpack_bjt/export.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

// The constants of one model card its evaluations share; the card's preprocessor makes a new
// one at every run and stores it in the card's extra-data slot (as a shared pointer to const).
class DEVPACK_BJT_API bjt_model_extra {
public:
    virtual ~bjt_model_extra();

    double cje_corner_pow = 0.0; // (1 - fc)^(1 + mje)
    double cje_corner_lin = 0.0; // 1 - (1 + mje)·fc
    double cjc_corner_pow = 0.0; // (1 - fc)^(1 + mjc)
    double cjc_corner_lin = 0.0; // 1 - (1 + mjc)·fc
    double inv_va = 0.0;         // 1/V, 0 without an Early voltage
    double inv_var = 0.0;        // 1/V
    double inv_ikr = 0.0;        // 1/A, 0 without a reverse knee current
};

class DEVPACK_BJT_API bjt : public voltaic::devices::device {
public:
    static constexpr char const* csType = "bjt";
    // The model type names by polarity: "npn", "pnp".
    static std::string const csModelTypeStr[2];

    enum et_real : std::uint64_t {
        evArea = 0,
        evIcvbe,
        evIcvce,
        evTemp,
        evTrise,
        evM,
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModBf,
        evModBr,
        evModRb,
        evModRc,
        evModRe,
        evModCcs,
        evModTf,
        evModTr,
        evModCje,
        evModCjc,
        evModIs,
        evModIcs,
        evModNe,
        evModNc,
        evModVje,
        evModVjc,
        evModMje,
        evModMjc,
        evModVa,
        evModEg,
        evModAe,
        evModBe,
        evModCe,
        evModAc,
        evModBc,
        evModCc,
        evModIelo,
        evModIehi,
        evModIclo,
        evModIchi,
        evModVar,
        evModIkf,
        evModC2,
        evModIkr,
        evModC4,
        evModXti,
        evModKf,
        evModAf,
        evModFc,
        evModNf,
        evModIse,
        evModNr,
        evModIsc,
        evModIrb,
        evModRbm,
        evModXtf,
        evModVtf,
        evModItf,
        evModPtf,
        evModXcjc,
        evModVjs,
        evModMjs,
        evModXtb,
        evModTceg1,
        evModTceg2,
        evModIes,
        evModRct,
        evModRet,
        evModRbt,
        evModRbmt,
        evModIkt,
        evModTft,
        evModVtft,
        evModItft,
        evModXtft,
        evModLateral,
        evModTnom,
        evModAreamin,
        evModAreamax,
        evModTempmin,
        evModTempmax,
        evModVebmax,
        evModVcbmax,
        evModVcemax,
        evModVscmax,
        evModIss,
        evModNs,
        evModAreakf,
        evModTAbs,
        evModTRelGlobal,
        evModQuasimod,
        evModCn,
        evModD,
        evModGamma,
        evModNk,
        evModQco,
        evModRco,
        evModVg,
        evModVo,
        evModXcjc2,
        evModXcjs,
        evModRmin,
        evModelCount
    };
    // Bits of `state_flags`.
    enum et_state : std::uint32_t {
        evLimitedNow = 1U << 0,   // a junction voltage was limited in the last evaluation
        evLimitedSince = 1U << 1, // limited since the last status report
        evLateral = 1U << 2,      // the substrate junction sits on b'
        evNoRe = 1U << 4,         // re treated as a short: no node e'
        evNoRc = 1U << 5,         // rc treated as a short: no node c'
        evXcjc2Given = 1U << 6,   // the card gives xcjc2: the outer b-c capacitance sits on b-c
    };
    // Node positions: the pins, then the internal nodes (the pin when not created).
    static constexpr std::uint64_t csC = 0;
    static constexpr std::uint64_t csB = 1;
    static constexpr std::uint64_t csE = 2;
    static constexpr std::uint64_t csS = 3;
    static constexpr std::uint64_t csBi = 4;
    static constexpr std::uint64_t csCi = 5;
    static constexpr std::uint64_t csEi = 6;
    static constexpr std::uint64_t csNodeCount = 7;
    // Noise sources: white 0 to 4, flicker 0.
    enum et_noise : std::uint64_t { evNoiseRc = 0, evNoiseRb, evNoiseRe, evNoiseIb, evNoiseIc };
    static constexpr std::uint64_t csNoiseFlicker = 0;

    bjt();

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
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void dst_device(double* x, voltaic::devices::device_input const& input,
                    std::uint64_t selector) override;
    void get_shorted_cap_nodes(voltaic::solver::capacitance_node& node,
                               std::uint64_t position) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_ac(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_charge_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    // Keeps the evaluated state at every accepted point (see evaluated_state).
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    void reset_state() override;
    // The restart record: the state the accepted point's last evaluation left, so that a
    // continued run starts its next point from the same state.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;
    void update_dmu(double* dx) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    std::string const& get_model_type_string() override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;

    // ---- set-up steps ----------------------------------------------------------------------
    // The checks before preprocessing at the circuit temperature (kelvin); false stops it.
    bool pre_pre_error_checking(double circuit_kelvin);
    // The checks of the scaled values; false fails preprocessing.
    bool post_pre_error_checking(double circuit_kelvin);

    // The static model of one device in device polarity: limits (when asked) and stores the
    // junction voltages, the currents, conductances and the base-charge terms.
    void evaluate_dc_model(bool limit, double gmin, double vbb, double vbx, double vbc, double vbe,
                           double vsub);

    // ---- what outputs and tests read -------------------------------------------------------
    struct slots {
        double cc, cb, gpi, gm, gmu, go, gx, irbi_vbei, irbi_vbci, cbb, cs, gs;
        double capbe, capbc, capbx, capcs, capcxs, geqcb, qbe, qbc, qbx, qcs, qcxs;
    };
    [[nodiscard]] slots values() const;
    [[nodiscard]] double temperature_kelvin() const { return tk; }
    [[nodiscard]] double thermal_voltage() const { return vt; }
    [[nodiscard]] double critical_voltage() const { return vcrit; }
    [[nodiscard]] double saturation_current() const { return is_t; }
    [[nodiscard]] double forward_beta() const { return bf_t; }
    [[nodiscard]] double collector_conductance() const { return grc; }
    [[nodiscard]] double emitter_conductance() const { return gre; }
    [[nodiscard]] double base_charge() const { return qb; }
    [[nodiscard]] double flicker_kf() const { return kf_eff; }
    [[nodiscard]] double excess_phase_s() const { return excess_phase; }
    [[nodiscard]] double excess_gm_real() const { return gm_excess_re; }
    [[nodiscard]] double excess_gm_imag() const { return gm_excess_im; }
    [[nodiscard]] std::uint32_t state_bits() const { return state_flags; }
    [[nodiscard]] bool lateral() const { return (state_flags & evLateral) != 0; }
    [[nodiscard]] bool outer_bc_on_pins() const { return (state_flags & evXcjc2Given) != 0; }
    [[nodiscard]] bool n_type() const { return (flags & evNPolarity) != 0; }
    [[nodiscard]] double area() const { return inst_values[evArea]; }
    [[nodiscard]] double multiplicity() const { return inst_values[evM]; }
    [[nodiscard]] std::int32_t noise_switch() const { return inst_int_values[evNoise]; }
    [[nodiscard]] std::array<double, 4> junction_state() const { return {vbe, vbc, vbx, vsub}; }
    // The working values preprocessing derived, in a fixed order (for comparing two passes).
    [[nodiscard]] std::array<double, 32> derived_values() const;

    struct output_funcs {
        using results = voltaic::solver::results;
        using dev = voltaic::devices::device;
        using cplx = std::complex<double>;
        // The currents into the pins c, b, e and s (A), capacitor currents included.
        struct terminal {
            double ic, ib, ie, is;
        };
        static terminal currents(dev const& d, results const& r);
        // The same in a small-signal analysis.
        struct complex_terminal {
            cplx ic, ib, ie, is;
        };
        static complex_terminal complex_currents(dev const& d, results const& r);
        static double get_ib(dev const& d, results const& r);
        static double get_ic(dev const& d, results const& r);
        static double get_ie(dev const& d, results const& r);
        static double get_is(dev const& d, results const& r);
        static double get_power(dev const& d, results const& r);
        static double get_vbe(dev const& d, results const& r);
        static double get_vbc(dev const& d, results const& r);
        static double get_vce(dev const& d, results const& r);
        static double get_betadc(dev const& d, results const& r);
        static double get_gm(dev const& d, results const& r);
        static double get_rbe(dev const& d, results const& r);
        static double get_ro(dev const& d, results const& r);
        static double get_cbe(dev const& d, results const& r);
        static double get_cbc(dev const& d, results const& r);
        static double get_betaac(dev const& d, results const& r);
        static double get_ft(dev const& d, results const& r);
        static double get_rx(dev const& d, results const& r);
        static double get_cbx(dev const& d, results const& r);
        static double get_ccs(dev const& d, results const& r);
        static double get_vpcb(dev const& d, results const& r);
        static double get_vpce(dev const& d, results const& r);
        static double get_vpcs(dev const& d, results const& r);
        static double get_vpbe(dev const& d, results const& r);
        static double get_vpbs(dev const& d, results const& r);
        static double get_vpes(dev const& d, results const& r);
        static std::int32_t get_region(dev const& d, results const& r);
        static std::string get_region_str(dev const& d, results const& r);
        static std::string get_model_name(dev const& d, results const& r);
        static double get_gre(dev const& d, results const& r);
        static double get_grc(dev const& d, results const& r);
        static double get_gpi(dev const& d, results const& r);
        static double get_gu(dev const& d, results const& r);
        static double get_go(dev const& d, results const& r);
        static double get_qbe(dev const& d, results const& r);
        static double get_qbc(dev const& d, results const& r);
        static double get_qcs(dev const& d, results const& r);
        static double get_qbx(dev const& d, results const& r);
        static double get_gxo(dev const& d, results const& r);
        static double get_vsub(dev const& d, results const& r);
        static double get_logic(dev const& d, results const& r);
        static double get_logib(dev const& d, results const& r);
        static double get_vcb(dev const& d, results const& r);
        static double get_vec(dev const& d, results const& r);
        static double get_vcs(dev const& d, results const& r);
        static double get_vsc(dev const& d, results const& r);
        static double get_veb(dev const& d, results const& r);
        static double get_vbs(dev const& d, results const& r);
        static double get_vsb(dev const& d, results const& r);
        static double get_ves(dev const& d, results const& r);
        static double get_vse(dev const& d, results const& r);
        static double get_temperature(dev const& d, results const& r);
        static double get_tk(dev const& d, results const& r);
        static double get_vt(dev const& d, results const& r);
        static double get_jc(dev const& d, results const& r);
        static double get_jb(dev const& d, results const& r);
        static double get_je(dev const& d, results const& r);
        static double get_js(dev const& d, results const& r);
        static double get_area(dev const& d, results const& r);

        static cplx get_complex_ib(dev const& d, results const& r);
        static cplx get_complex_ic(dev const& d, results const& r);
        static cplx get_complex_ie(dev const& d, results const& r);
        static cplx get_complex_is(dev const& d, results const& r);
        static cplx get_complex_power(dev const& d, results const& r);
        static cplx get_complex_vbe(dev const& d, results const& r);
        static cplx get_complex_vbc(dev const& d, results const& r);
        static cplx get_complex_vce(dev const& d, results const& r);
        static cplx get_complex_vpcb(dev const& d, results const& r);
        static cplx get_complex_vpce(dev const& d, results const& r);
        static cplx get_complex_vpcs(dev const& d, results const& r);
        static cplx get_complex_vpbe(dev const& d, results const& r);
        static cplx get_complex_vpbs(dev const& d, results const& r);
        static cplx get_complex_vpes(dev const& d, results const& r);
        static cplx get_complex_vsub(dev const& d, results const& r);
        static cplx get_complex_vcb(dev const& d, results const& r);
        static cplx get_complex_vec(dev const& d, results const& r);
        static cplx get_complex_vcs(dev const& d, results const& r);
        static cplx get_complex_vsc(dev const& d, results const& r);
        static cplx get_complex_veb(dev const& d, results const& r);
        static cplx get_complex_vbs(dev const& d, results const& r);
        static cplx get_complex_vsb(dev const& d, results const& r);
        static cplx get_complex_ves(dev const& d, results const& r);
        static cplx get_complex_vse(dev const& d, results const& r);
    };
    struct noise {
        using results = voltaic::solver::results;
        using dev = voltaic::devices::device;
        static double get_rc_i(dev const& d, results const& r);
        static double get_rb_i(dev const& d, results const& r);
        static double get_re_i(dev const& d, results const& r);
        static double get_ib_i(dev const& d, results const& r);
        static double get_ic_i(dev const& d, results const& r);
        static double get_fn_i(dev const& d, results const& r);
        static double get_rc_v(dev const& d, results const& r);
        static double get_rb_v(dev const& d, results const& r);
        static double get_re_v(dev const& d, results const& r);
        static double get_ib_v(dev const& d, results const& r);
        static double get_ic_v(dev const& d, results const& r);
        static double get_fn_v(dev const& d, results const& r);
        static double get_total(dev const& d, results const& r);
    };

private:
    // The terminal voltages of x in device polarity (negated for a p-type device).
    struct junctions {
        double vbb, vbx, vbc, vbe, vsub, vcx;
    };
    [[nodiscard]] junctions junction_voltages(double const* x) const;
    // The static model at the (device-polarity) voltages with the input's limiting and gmin,
    // its currents brought to circuit polarity and the static slots scaled by m.
    void static_pass(junctions const& v, voltaic::devices::device_input const& input);
    // The charge model on junction voltages and the static model's currents: with
    // `capacitances` it also stores the capacitances, geqcb and the transit-time gbe.
    void evaluate_charges(bool capacitances, junctions const& v, double ibe, double gbe, double ibc,
                          double gbc);
    // The currents the right-hand-side passes need at x, without limiting or state changes.
    void static_currents(junctions const& v, double gmin, bool all);
    // The name for messages (the placeholder of a device without one).
    [[nodiscard]] std::string name_for_messages() const;
    // The fields of evaluated_state, in the record's order.
    template <typename F> void for_each_evaluated(F&& f);
    void keep_accepted_state();
    // The device temperature in degrees Celsius.
    [[nodiscard]] double device_temperature(double circuit_kelvin) const;
    // The model values the evaluations read, from the card or the table's defaults.
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;

    // What an evaluation reads and writes comes first, ordered by use: the node indices, the
    // value slots the stamps point to, the state, then the preprocessed values.
    std::uint32_t n_c_ = 0, n_b_ = 0, n_e_ = 0, n_s_ = 0, n_bi_ = 0, n_ci_ = 0, n_ei_ = 0;
    std::uint32_t state_flags = 0;

    // Static value slots.
    double cc = 0.0, cb = 0.0, gpi = 0.0, gm = 0.0, gmu = 0.0, go = 0.0, gx = 0.0;
    double irbi_vbei = 0.0, irbi_vbci = 0.0, cbb = 0.0, cs = 0.0, gs = 0.0;
    // Dynamic value slots.
    double capbe = 0.0, capbc = 0.0, capbx = 0.0, capcs = 0.0, capcxs = 0.0, geqcb = 0.0;
    double qbe = 0.0, qbc = 0.0, qbx = 0.0, qcs = 0.0, qcxs = 0.0;
    // Excess-phase slots and the set-up entries' constant.
    double gm_excess_im = 0.0, gm_excess_re = 0.0, one = 1.0;
    // Junction-voltage state (device polarity) and the static model's intermediates.
    double vbe = 0.0, vbc = 0.0, vbx = 0.0, vsub = 0.0;
    double qb = 1.0, dqbdve = 0.0, dqbdvc = 0.0;
    double ibc_diode = 0.0, ibe_diode = 0.0, gbc = 0.0, gbe = 0.0;

    // What the next point's first solve reads of the last evaluation: the junction voltages
    // its limiting starts from (a Newton iterate before the accepted solution, which no
    // evaluation at that solution gives back), the slots of a transistor it does not evaluate
    // again, and the limit flags. A run interrupted inside a point has already evaluated the
    // pending point, so the restart record takes the copy made when the last point was
    // accepted: the static and dynamic slots, the junction voltages and the static model's
    // intermediates as they lie above, then the limit bits of state_flags.
    static constexpr std::size_t csEvaluatedDoubles = 34;
    struct evaluated_state {
        std::array<double, csEvaluatedDoubles> values{};
        std::uint32_t limit_bits = 0;
    };
    evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;

    // Preprocessed values.
    double tk = 0.0, vt = 0.0, vcrit = 0.0, eg_t = 0.0, grc = 0.0, gre = 0.0, rb_t = 0.0,
           rbm_t = 0.0;
    double inv_ikf_t = 0.0, tf_t = 0.0, excess_phase = 0.0, inv_vtf_t = 0.0, itf_t = 0.0,
           xtf_t = 0.0;
    double is_t = 0.0, bf_t = 0.0, br_t = 0.0, ise_t = 0.0, isc_t = 0.0, iss_t = 0.0;
    double vje_t = 0.0, vjc_t = 0.0, vjs_t = 0.0, cje_t = 0.0, cjc_t = 0.0, cjs_t = 0.0;
    double f1c_t = 0.0, kf_eff = 0.0, f1e_t = 0.0;
    // The conductances of one device before the multiplicity (the slots hold m of them).
    double grc_one = 0.0, gre_one = 0.0;
    // The card's values the evaluations read, cached by preprocess().
    double ne_ = 1.5, nc_ = 2.0, nf_ = 1.0, nr_ = 1.0, irb_ = 0.0, ns_ = 1.0, tr_ = 0.0;
    double mje_ = 0.33, mjc_ = 0.33, fc_ = 0.5, xcjc_ = 1.0, xcjc2_ = 1.0, mjs_ = 0.0, xcjs_ = 1.0;
    double af_ = 1.0;
    double vebmax_ = 1e30, vcbmax_ = 1e30, vscmax_ = -1e30;
    double init_vbe_ = 0.7; // V, the option "init_vbe"
    bjt_model_extra const* extra_ = nullptr;

    std::array<double, evRealCount> inst_values{};
    std::array<std::int32_t, evIntCount> inst_int_values{};
    std::uint32_t given = 0;
    std::uint32_t given_int = 0;
};

class DEVPACK_BJT_API bjt_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    // Every check of the card, in order, each failure reported; false when one was an error.
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

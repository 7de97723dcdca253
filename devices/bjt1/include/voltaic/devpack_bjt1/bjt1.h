// The second bipolar junction transistor family "bjt1" (model types "npn" and "pnp"): the
// Gummel-Poon transport model between the pins c, b, e and the substrate s, with internal nodes
// behind its series resistances, in the variant with temperature-equation levels (tlev for the
// saturation currents, gains, band gap and knee currents; tlevc for the junction potentials and
// capacitances) and first- and second-order temperature coefficients on almost every value:
//
//   c --[ rc ]-- c'          c' --(cc: (ibe - ibc)/qb - ibc/br - leakage)--> e'
//   b --[ rb(i) ]-- b'       b' --(cb: ibe/bf + ibc/br + leakages)--> e'
//   e --[ re ]-- e'          substrate diode c'-s (vertical) or s-b' (lateral)
//
// qb carries the Early effect (vaf, var) and high injection with a free exponent nkf; the
// base-emitter and base-collector diodes may have their own saturation currents (ibe, ibc); rb
// falls towards rbm with qb or with the base current (irb); the depletion charges continue
// above fc·vj in one of two forms (dcap 1 or 2).
//
// The family shares no evaluation code with "bjt": its constants and thresholds differ on
// purpose. A p-type device negates the junction voltages before the equations and the
// currents and charges after them. The base scales the slots by the multiplicity m after each
// evaluation, so m = k behaves as k transistors in parallel.
//
// Set-up: the card's preprocessor (bjt1_model_preprocessor) checks and completes the card;
// preprocess() derives every temperature-scaled working value and reads what the evaluations
// need from the card and the options, so an evaluation reads neither and never throws.
#pragma once

#include "voltaic/devpack_bjt1/export.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_BJT1_API bjt1 : public voltaic::devices::device {
public:
    static constexpr char const* csType = "bjt1";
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
        evModCjs,
        evModTf,
        evModTr,
        evModCje,
        evModCjc,
        evModIs,
        evModIss,
        evModNe,
        evModNc,
        evModVje,
        evModVjc,
        evModMje,
        evModMjc,
        evModVaf,
        evModEg,
        evModNs,
        evModNkf,
        evModTlev,
        evModTlevc,
        evModTvaf1,
        evModTvaf2,
        evModIelo,
        evModIehi,
        evModIclo,
        evModIchi,
        evModVar,
        evModIkf,
        evModIbe,
        evModIkr,
        evModIbc,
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
        evModGap1,
        evModGap2,
        evModTrc,
        evModTre,
        evModTrb,
        evModTrm,
        evModIkt,
        evModTft,
        evModTvtf1,
        evModTitf1,
        evModTxtf1,
        evModTvtf2,
        evModTitf2,
        evModTxtf2,
        evModStrct,
        evModSubs,
        evModTnom,
        evModAreamin,
        evModAreamax,
        evModTempmin,
        evModTempmax,
        evModVebmax,
        evModVcbmax,
        evModVcemax,
        evModVscmax,
        evModTnc1,
        evModTnc2,
        evModTne1,
        evModTne2,
        evModTnf1,
        evModTnf2,
        evModTnr1,
        evModTnr2,
        evModTns1,
        evModTns2,
        evModTvar1,
        evModTvar2,
        evModCtc,
        evModCte,
        evModCts,
        evModTvjc,
        evModTvje,
        evModTvjs,
        evModTbf1,
        evModTbf2,
        evModTbr1,
        evModTbr2,
        evModTikf2,
        evModTikr1,
        evModTikr2,
        evModTirb1,
        evModTirb2,
        evModTisc1,
        evModTisc2,
        evModTis1,
        evModTis2,
        evModTise1,
        evModTise2,
        evModTiss1,
        evModTiss2,
        evModTmjc1,
        evModTmjc2,
        evModTmje1,
        evModTmje2,
        evModTmjs1,
        evModTmjs2,
        evModTrb2,
        evModTrc2,
        evModTre2,
        evModTrm2,
        evModTtf2,
        evModTtr1,
        evModTtr2,
        evModDcap,
        evModLvltemp,
        evModTAbs,
        evModTRelGlobal,
        evModelCount
    };
    // Bits of `status`.
    enum et_state : std::uint32_t {
        evLimited = 1U << 0,     // a junction voltage was limited in the last DC evaluation
        evBeenLimited = 1U << 1, // limited since the last status report
        evLateral = 1U << 2,     // the substrate junction sits on b'
        evIbeIbcGiven = 1U << 3, // the card gives ibe and ibc: separate saturation currents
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

    bjt1();
    bjt1(bjt1 const& other) = default;
    bjt1& operator=(bjt1 const& other) = default;
    ~bjt1() override;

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
    void update_status(voltaic::devices::device_output& out) override;
    void update_dmu(double* dx) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    std::string const& get_model_type_string() override;

    // ---- set-up steps ----------------------------------------------------------------------
    // The checks before the scaling at the circuit temperature (kelvin); false stops it.
    bool pre_pre_error_checking(double circuit_kelvin);
    // The checks of the scaled values; false fails preprocessing.
    bool post_pre_error_checking(double circuit_kelvin);

    // ---- what outputs and tests read -------------------------------------------------------
    // The values the stamps point to.
    struct slots {
        double cc, cb, gpi, gm, gmu, go, gx, g_rb_be, g_rb_bc, i_rb, isub, gsub;
        double capbe, capbc, capbx, capcs, geqcb, qbe, qbc, qbx, qcs, phase_g_re, phase_g_im;
    };
    [[nodiscard]] slots values() const;
    // The working values of preprocessing, by name.
    struct working {
        double tk, vt, vcrit, eg_t, grc, gre, rb_t, rbm_t, irb_t, inv_ikf_t, inv_ikr_t, tf_t, tr_t,
            excess_phase, inv_vtf_t, itf_t, xtf_t, inv_vaf_t, inv_var_t, is_t, ise_t, isc_t, iss_t,
            ibe_t, ibc_t, bf_t, br_t, nf_t, nr_t, ne_t, nc_t, ns_t, mje_t, mjc_t, mjs_t, vje_t,
            vjc_t, vjs_t, cje_t, cjc_t, cjs_t, f1e, f2e, f3e, f1c, f2c, f3c, fc_vje, fc_vjc, kf,
            nkf, xcjc;
        std::int32_t dcap_mode;
    };
    [[nodiscard]] working derived() const;
    [[nodiscard]] std::uint32_t state_bits() const { return status; }
    // Sets or clears status bits (tests force a limited state with it).
    void force_state_bits(std::uint32_t bits) { status = bits; }
    [[nodiscard]] bool lateral() const { return (status & evLateral) != 0; }
    [[nodiscard]] bool n_type() const { return (flags & evNPolarity) != 0; }
    [[nodiscard]] double area() const { return inst_values[evArea]; }
    [[nodiscard]] double multiplicity() const { return inst_values[evM]; }
    [[nodiscard]] std::int32_t noise_switch() const { return inst_int_values[evNoise]; }
    [[nodiscard]] std::array<double, 4> junction_state() const { return {vbe, vbc, vbx, vsub}; }
    [[nodiscard]] double base_charge() const { return qb; }

    struct output_funcs {
        using results = voltaic::solver::results;
        using dev = voltaic::devices::device;
        using cplx = std::complex<double>;
        // The currents into the pins c, b, e and s (A), capacitor currents included.
        struct terminal {
            double ic, ib, ie, is;
        };
        static terminal currents(dev const& d, results const& r);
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
    // The junction voltages of x in device polarity (negated for a p-type device).
    struct junctions {
        double vbe, vbc, vbx, vrb, vsub;
    };
    [[nodiscard]] junctions junction_voltages(double const* x) const;
    // The diode, base-charge and transport terms of one evaluation at the given voltages.
    struct static_terms {
        double i_be, g_be, i_bc, g_bc, i_ben, g_ben, i_bcn, g_bcn, i_s, gsub;
        double qb, dqbdve, dqbdvc;
        double cc, cb, gm, go, gpi, gmu;
        double gx, g_rb_be, g_rb_bc;
    };
    // `derivatives` false: only the currents (the right-hand-side pass).
    [[nodiscard]] static_terms static_model(junctions const& v, double gmin, bool derivatives,
                                            bool rhs_constant) const;
    // The charges (and with `capacitances` the capacitances and geqcb) at the voltages.
    void charges(junctions const& v, static_terms& s, bool capacitances);
    // The name for messages (the placeholder of a device without one).
    [[nodiscard]] std::string name_for_messages() const;
    // The device temperature in degrees Celsius the instance, the card and the circuit give.
    [[nodiscard]] double device_temperature(double circuit_kelvin) const;
    // The card's values, or the table's defaults for a device without a card.
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;
    // The temperature scaling from the card at the device temperature t and nominal tnom
    // (kelvin).
    void scale_to_temperature(double t, double tnom);

    // Node indices, read by every evaluation.
    std::uint32_t n_c_ = 0, n_b_ = 0, n_e_ = 0, n_s_ = 0, n_bi_ = 0, n_ci_ = 0, n_ei_ = 0;
    std::uint32_t status = 0;

    // Static value slots.
    double cc = 0.0, cb = 0.0, gpi = 0.0, gm = 0.0, gmu = 0.0, go = 0.0, gx = 0.0;
    double g_rb_be = 0.0, g_rb_bc = 0.0, i_rb = 0.0, isub = 0.0, gsub = 0.0;
    // Dynamic value slots.
    double capbe = 0.0, capbc = 0.0, capbx = 0.0, capcs = 0.0, geqcb = 0.0;
    double qbe = 0.0, qbc = 0.0, qbx = 0.0, qcs = 0.0;
    // Excess-phase slots and the ordering entries' constant.
    double phase_g_re = 0.0, phase_g_im = 0.0, one = 1.0;
    // Junction-voltage state (device polarity) and the static model's intermediates.
    double vbe = 0.0, vbc = 0.0, vbx = 0.0, vsub = 0.0;
    double qb = 0.0, dqbdve = 0.0, dqbdvc = 0.0;
    double i_be = 0.0, i_bc = 0.0, g_be = 0.0, g_bc = 0.0;

    // Working values of preprocessing; all 0 until the first run.
    double tk = 0.0, vt = 0.0, vcrit = 0.0, eg_t = 0.0, grc = 0.0, gre = 0.0;
    double rb_t = 0.0, rbm_t = 0.0, irb_t = 0.0, inv_ikf_t = 0.0, inv_ikr_t = 0.0;
    double tf_t = 0.0, tr_t = 0.0, excess_phase = 0.0, inv_vtf_t = 0.0, itf_t = 0.0, xtf_t = 0.0;
    double inv_vaf_t = 0.0, inv_var_t = 0.0;
    double is_t = 0.0, ise_t = 0.0, isc_t = 0.0, iss_t = 0.0, ibe_t = 0.0, ibc_t = 0.0;
    double bf_t = 0.0, br_t = 0.0, nf_t = 0.0, nr_t = 0.0, ne_t = 0.0, nc_t = 0.0, ns_t = 0.0;
    double mje_t = 0.0, mjc_t = 0.0, mjs_t = 0.0, vje_t = 0.0, vjc_t = 0.0, vjs_t = 0.0;
    double cje_t = 0.0, cjc_t = 0.0, cjs_t = 0.0;
    double f1e = 0.0, f2e = 0.0, f3e = 0.0, f1c = 0.0, f2c = 0.0, f3c = 0.0;
    double fc_vje = 0.0, fc_vjc = 0.0, kf = 0.0, nkf = 0.0, xcjc = 0.0;
    std::int32_t dcap_mode = 0;
    // The card's values the outputs and noise read, cached by preprocess().
    double af_ = 0.0, vebmax_ = 0.0, vcbmax_ = 0.0, vscmax_ = 0.0;

    std::array<double, evRealCount> inst_values{};
    std::array<std::int32_t, evIntCount> inst_int_values{};
    std::uint32_t given = 0;
    std::uint32_t given_int = 0;
};

class DEVPACK_BJT1_API bjt1_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    // Every check of the card, in order, each finding reported; false when one was an error.
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

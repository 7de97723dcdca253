// The junction field-effect transistor "jfet" (model types "njf" and "pjf"): the Shichman-Hodges
// channel between the internal drain and source, two gate diodes, with internal nodes behind
// the drain and source series resistances:
//
//   d --[ rd ]-- d'     d' --(cdrain: square law, lambda)--> s'
//   s --[ rs ]-- s'     g --(igs)--> s',  g --(igd)--> d'
//
// Each gate diode is is·(e^(v/(n vt)) - 1) plus gmin·v, with a recombination current isr
// weighted by the grading factor ((1 - v/pb)² + 0.005)^(m/2); in saturation the impact
// ionisation current alpha·cdrain·Vdif·e^(-vk/Vdif) adds to the drain-side gate current. The
// gate charges are depletion charges with grading m, linear in capacitance above fc·pb.
//
// A p-type device multiplies the terminal voltages by -1 before the equations and the currents
// and charges after them; conductances and capacitances are the same for both polarities. One
// evaluation computes one device, then the slots are scaled by the multiplicity m, so m = k
// behaves as k transistors in parallel.
//
// Set-up: the card's preprocessor (jfet_model_preprocessor) checks the card and stores its
// per-card constants (jfet_model_extra) in the card; preprocess() derives the device's
// temperature- and area-scaled values and caches what the evaluations read from the card, so
// an evaluation reads neither the card nor the options.
#pragma once

#include "voltaic/devpack_jfet/export.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

// The constants of one model card its devices share; the card's preprocessor makes a new one
// at every run and stores it in the card's extra-data slot as a shared pointer to const, and
// each device keeps its own reference from preprocess on.
class DEVPACK_JFET_API jfet_model_extra {
public:
    virtual ~jfet_model_extra();

    double drain_conductance = 0.0;  // 1/rd of unit area, 0 without rd
    double source_conductance = 0.0; // 1/rs of unit area, 0 without rs
    double f2 = 0.0;                 // (1 - fc)^(1 + m)
    double f3 = 0.0;                 // 1 - (1 + m)·fc
};

class DEVPACK_JFET_API jfet : public voltaic::devices::device {
public:
    static constexpr char const* csType = "jfet";
    // The model type names by polarity: "njf", "pjf".
    static std::string const csModelTypeStr[2];

    enum et_real : std::uint64_t {
        evArea = 0,
        evIcvds,
        evIcvgs,
        evIcvbs,
        evTemp,
        evTrise,
        evM,
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModVto,
        evModBeta,
        evModLambda,
        evModRd,
        evModRs,
        evModCgs,
        evModCgd,
        evModPb,
        evModIs,
        evModKf,
        evModAf,
        evModFc,
        evModTnom,
        evModAreamin,
        evModAreamax,
        evModTempmin,
        evModTempmax,
        evModVgsmax,
        evModVdsmax,
        evModBex,
        evModTcv,
        evModAlpha,
        evModIsr,
        evModM,
        evModN,
        evModNr,
        evModVk,
        evModXti,
        evModTAbs,
        evModTRelGlobal,
        // The PSpice temperature coefficients: vto + vtotc·ΔT and beta·1.01^(betatce·ΔT).
        evModVtotc,
        evModBetatce,
        evModelCount
    };
    // Bits of `eval_status`.
    enum et_status : std::uint32_t {
        evLimited = 1U << 0, // the last DC evaluation limited a junction voltage
    };
    // Node positions: the pins, then the internal nodes (the pin when not created).
    static constexpr std::uint64_t csD = 0;
    static constexpr std::uint64_t csG = 1;
    static constexpr std::uint64_t csS = 2;
    static constexpr std::uint64_t csB = 3;
    static constexpr std::uint64_t csSi = 4;
    static constexpr std::uint64_t csDi = 5;
    static constexpr std::uint64_t csNodeCount = 6;
    // Noise sources: white 0 to 2, flicker 0.
    enum et_noise : std::uint64_t { evNoiseRd = 0, evNoiseRs, evNoiseChannel };
    static constexpr std::uint64_t csNoiseFlicker = 0;

    jfet();
    jfet(jfet const& other) = default;
    jfet& operator=(jfet const& other) = default;
    ~jfet() override;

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
    void get_shorted_cap_nodes(voltaic::solver::capacitance_node& node,
                               std::uint64_t position) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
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

    // ---- what outputs and tests read -------------------------------------------------------
    struct slots {
        double gm, gds, ggs, ggd, gmi_gs, gmi_gd, cdrain, igs, igd, cgs, cgd, qgs, qgd;
    };
    [[nodiscard]] slots values() const {
        return {gm, gds, ggs, ggd, gmi_gs, gmi_gd, cdrain, igs, igd, cgs, cgd, qgs, qgd};
    }
    // The preprocessed values.
    struct derived {
        double temp_k, vcrit, f1, pb_t, is_t, isr_t, beta_t, vto_t, cgs_t, cgd_t, fc_pb;
        double drain_conductance, source_conductance;
    };
    [[nodiscard]] derived derived_values() const {
        return {temp_k, vcrit, f1,    pb_t,  is_t,        isr_t,       beta_t,
                vto_t,  cgs_t, cgd_t, fc_pb, drain_g_one, source_g_one};
    }
    [[nodiscard]] double temperature_kelvin() const { return temp_k; }
    [[nodiscard]] std::array<double, 2> junction_state() const { return {vgs, vgd}; }
    [[nodiscard]] std::uint32_t status_bits() const { return eval_status; }
    [[nodiscard]] bool n_type() const { return (flags & evNPolarity) != 0; }
    [[nodiscard]] double area() const { return inst_values[evArea]; }
    [[nodiscard]] double multiplicity() const { return inst_values[evM]; }
    [[nodiscard]] jfet_model_extra const* model_extra() const { return extra_.get(); }
    // The channel noise current density of the whole device (A²/Hz): 8kT·gm/3.
    [[nodiscard]] double channel_noise() const;

    struct output_funcs {
        using results = voltaic::solver::results;
        using dev = voltaic::devices::device;
        using cplx = std::complex<double>;
        static double get_icgs(dev const& d, results const& r);
        static double get_icgd(dev const& d, results const& r);
        static double get_id(dev const& d, results const& r);
        static double get_ig(dev const& d, results const& r);
        static double get_is(dev const& d, results const& r);
        static double get_power(dev const& d, results const& r);
        static double get_vgs(dev const& d, results const& r);
        static double get_vds(dev const& d, results const& r);
        static double get_gm(dev const& d, results const& r);
        static double get_gds(dev const& d, results const& r);
        static double get_cgs(dev const& d, results const& r);
        static double get_cgd(dev const& d, results const& r);
        static double get_vpdg(dev const& d, results const& r);
        static double get_vpds(dev const& d, results const& r);
        static double get_vpgs(dev const& d, results const& r);
        static std::int32_t get_region(dev const& d, results const& r);
        static std::string get_region_str(dev const& d, results const& r);
        static std::string get_model_name(dev const& d, results const& r);
        static double get_icvds(dev const& d, results const& r);
        static double get_icvgs(dev const& d, results const& r);
        static double get_vgd(dev const& d, results const& r);
        static double get_cgso(dev const& d, results const& r);
        static double get_cgdo(dev const& d, results const& r);
        static double get_ggso(dev const& d, results const& r);
        static double get_ggdo(dev const& d, results const& r);
        static double get_qgs(dev const& d, results const& r);
        static double get_qgd(dev const& d, results const& r);
        static double get_vdg(dev const& d, results const& r);
        static double get_vsd(dev const& d, results const& r);
        static double get_vsg(dev const& d, results const& r);
        static double get_temperature(dev const& d, results const& r);
        static double get_tk(dev const& d, results const& r);
        static double get_vt(dev const& d, results const& r);

        static cplx get_complex_icgs(dev const& d, results const& r);
        static cplx get_complex_icgd(dev const& d, results const& r);
        static cplx get_complex_id(dev const& d, results const& r);
        static cplx get_complex_ig(dev const& d, results const& r);
        static cplx get_complex_is(dev const& d, results const& r);
        static cplx get_complex_power(dev const& d, results const& r);
        static cplx get_complex_vgs(dev const& d, results const& r);
        static cplx get_complex_vds(dev const& d, results const& r);
        static cplx get_complex_vpdg(dev const& d, results const& r);
        static cplx get_complex_vpds(dev const& d, results const& r);
        static cplx get_complex_vpgs(dev const& d, results const& r);
        static cplx get_complex_vgd(dev const& d, results const& r);
        static cplx get_complex_cgso(dev const& d, results const& r);
        static cplx get_complex_vdg(dev const& d, results const& r);
        static cplx get_complex_vsd(dev const& d, results const& r);
        static cplx get_complex_vsg(dev const& d, results const& r);
    };
    struct noise {
        using results = voltaic::solver::results;
        using dev = voltaic::devices::device;
        static double get_rd_i(dev const& d, results const& r);
        static double get_rs_i(dev const& d, results const& r);
        static double get_sh_i(dev const& d, results const& r);
        static double get_fn_i(dev const& d, results const& r);
        static double get_rd_v(dev const& d, results const& r);
        static double get_rs_v(dev const& d, results const& r);
        static double get_sh_v(dev const& d, results const& r);
        static double get_fn_v(dev const& d, results const& r);
        static double get_total(dev const& d, results const& r);
    };

protected:
    // The part of preprocess both kinds share: the card's record, the device temperature and
    // its range checks. False (with the message sent) when the device cannot run.
    bool prepare(double circuit_kelvin, bool& ok);
    // The last part both kinds share: the series conductances, vcrit and the rmin and
    // temperature checks.
    bool finish_preprocess(double is_for_vcrit);
    // The name for messages (the placeholder of a device without one).
    [[nodiscard]] std::string name_for_messages() const;
    // The model values, from the card or the table's defaults.
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;
    [[nodiscard]] double polarity() const { return (flags & evNPolarity) != 0 ? 1.0 : -1.0; }
    // The N-sense voltages vgs, vgd of x.
    void read_bias(double const* x, double& v_gs, double& v_gd) const;
    // Scales the static slots (matrix and right-hand side) by m when m is not 1.
    void scale_static();

    // What an evaluation reads and writes first: the node indices of g, s', d', then the
    // slots the stamps point to.
    std::uint32_t n_g_ = 0, n_si_ = 0, n_di_ = 0;
    std::uint32_t eval_status = 0;
    double vgs = 0.0, vgd = 0.0;
    // Linear slots (the conductances of m devices once stamped).
    double drain_conductance = 0.0, source_conductance = 0.0;
    // Nonlinear static slots.
    double gm = 0.0, gds = 0.0, ggs = 0.0, ggd = 0.0, gmi_gs = 0.0, gmi_gd = 0.0;
    // Static right-hand-side slots.
    double cdrain = 0.0, igs = 0.0, igd = 0.0;
    // Dynamic slots.
    double cgs = 0.0, cgd = 0.0, qgs = 0.0, qgd = 0.0;
    // Preprocessed values.
    double temp_k = 0.0, vcrit = 0.0, f1 = 0.0;
    double pb_t = 0.0, is_t = 0.0, isr_t = 0.0, beta_t = 0.0, vto_t = 0.0, cgs_t = 0.0, cgd_t = 0.0,
           fc_pb = 0.0;
    // The conductances of one device (the linear slots hold m of them once stamped).
    double drain_g_one = 0.0, source_g_one = 0.0;
    // The card's values the evaluations and noise read, cached by preprocess.
    double lambda_ = 0.0, alpha_ = 0.0, m_ = 0.5, n_ = 1.0, nr_ = 2.0, vk_ = 0.0, f2_ = 0.0,
           f3_ = 0.0, kf_ = 0.0, af_ = 1.0, cgs0_ = 0.0, cgd0_ = 0.0;
    std::shared_ptr<jfet_model_extra const> extra_;

    std::array<double, evRealCount> inst_values{};
    std::array<std::int32_t, evIntCount> inst_int_values{};
    std::uint32_t given_real = 0;
    std::uint32_t given_int = 0;

    // What the static model of one device reads: the saturation current, beta, the emission
    // coefficient, the recombination current and the impact ionisation coefficient.
    struct static_params {
        double is, beta, n, isr, alpha;
    };
    // What the charge model reads: the zero-bias capacitances, the grading coefficient and the
    // linearisation constants above fc·pb.
    struct charge_params {
        double c_gs0, c_gd0, grading, f1, f2, f3;
    };
    // The static model in the N sense at the node values x: with `limit` the junction voltages
    // are limited against the stored ones first and the currents referred back to x. Stores
    // the voltages, conductances and currents of one device (currents times the polarity);
    // true when a voltage was limited.
    bool static_pass(double const* x, voltaic::devices::device_input const& input, bool limit,
                     static_params const& p);
    // Sets or clears the limited bit the status reports.
    void note_limited(bool limited);
    // The gate charges and capacitances of one device at the stored voltages.
    void charge_pass(charge_params const& p);
    // The charges alone (capacitances untouched).
    void charges_only(double const* x, charge_params const& p);
    // The fields of evaluated_state, in the record's order.
    template <typename F> void for_each_evaluated(F&& f);
    void keep_accepted_state();

    // What the next point's first solve reads of the last evaluation: the junction voltages
    // its limiting starts from (a Newton iterate before the accepted solution, which no
    // evaluation at that solution gives back), the slots of a device it does not evaluate
    // again, and the limited bit. A run interrupted inside a point has already evaluated the
    // pending point, so the restart record takes the copy made when the last point was
    // accepted: vgs, vgd, the static and dynamic slots, then the limited bit.
    static constexpr std::size_t csEvaluatedDoubles = 15;
    struct evaluated_state {
        std::array<double, csEvaluatedDoubles> values{};
        std::uint32_t limit_bits = 0;
    };
    evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;

    friend struct jfet_test_access;
};

class DEVPACK_JFET_API jfet_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device

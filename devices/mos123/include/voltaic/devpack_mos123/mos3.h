// The level 3 MOSFET "mos3" (model types "nmos" and "pmos"): the semi-empirical short-channel
// transistor between the pins d, g, s and the bulk b, behind series resistances at all four
// terminals and with an optional drain-source shunt:
//
//   d --[ rd ]-- d'    g --[ rg ]-- g'    d' --(ids)--> s'     d' --[ rds ]-- s'
//   s --[ rs ]-- s'    b --[ rb ]-- b'    bulk junctions b'-d' and b'-s'
//
// The current law: the threshold with body effect, static feedback (eta) and short- and
// narrow-channel corrections, mobility reduction by the gate field (theta), velocity
// saturation (vmax), channel-length modulation (kappa) and subthreshold conduction (nfs);
// the charges: the junctions (with their transit time) and a charge-conserving channel.
//
// As on the other levels, voltages, thresholds and saturation voltages are kept in the
// n-channel sense; `gm` and `gmbs` carry the mode sign, `gds` and `gsd` the drain and source
// rows of the output conductance. `region` is 0 cut-off, 1 conducting without channel-length
// modulation, 2 with it. The stamped conductances are the derivatives of the stamped current
// (the device check holds them to it).
#pragma once

#include "voltaic/devpack_mos123/export.h"
#include "voltaic/devpack_mos123/mos_evaluation.h"
#include "voltaic/devpack_mos123/mos_noise.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/pn_junction.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

template <class Record> struct mos_output_funcs;

// The per-model constants of level 3 its evaluations share (one per model card).
class DEVPACK_MOS123_API mos3_model_extra {
public:
    virtual ~mos3_model_extra();

    double alpha = 0.0;         // 2 eps_si / (q nsub) (0 without a usable nsub)
    double cox = 0.0;           // oxide capacitance per area (F/m²)
    double xd = 0.0;            // sqrt(alpha)
    double narrow_factor = 0.0; // delta · pi eps_si / (2 cox)
};

class DEVPACK_MOS123_API mos3 : public voltaic::devices::device {
public:
    static constexpr char const* csType = "mos3";
    static constexpr int csLevel = 3;
    static std::string const csModelTypeStr[2];

    enum et_real : std::uint64_t {
        evW = 0,
        evL,
        evAd,
        evAs,
        evAsd, // drain perimeter, alias "pd"
        evAss, // source perimeter, alias "ps"
        evRdd, // drain squares, alias "nrd"
        evRss, // source squares, alias "nrs"
        evRgg, // gate squares, alias "nrg"
        evRbb, // bulk squares, alias "nrb"
        evIcvds,
        evIcvgs,
        evIcvbs,
        evTemp,
        evTrise,
        evM, // alias "mi"
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModVto,
        evModKp,
        evModGamma,
        evModPhi,
        evModRd,
        evModRs,
        evModCbd,
        evModCbs,
        evModIs,
        evModPb,
        evModCgso,
        evModCgdo,
        evModCgbo,
        evModRsh,
        evModCj,
        evModMj,
        evModCjsw,
        evModMjsw,
        evModJs,
        evModTox,
        evModNsub,
        evModNss,
        evModNfs,
        evModTpg,
        evModXj,
        evModLd,
        evModUo,
        evModVmax,
        evModKf,
        evModAf,
        evModFc,
        evModDelta,
        evModTheta,
        evModEta,
        evModKappa,
        evModTnom,
        evModWmin,
        evModWmax,
        evModLmin,
        evModLmax,
        evModTempmin,
        evModTempmax,
        evModL,
        evModW,
        evModGdsnoi,
        evModJssw,
        evModN,
        evModNlev,
        evModPbsw,
        evModRb,
        evModRds,
        evModRg,
        evModTt,
        evModXqc,
        evModWd,
        evModTAbs,
        evModTRelGlobal,
        evModImelt,
        evModRmin,
        evModelCount
    };
    enum et_state : std::uint32_t {
        evLimitedNow = mos_state::evLimitedNow,
        evLimitedSince = mos_state::evLimitedSince,
        evBdTangent = mos_state::evBdTangent,
        evBsTangent = mos_state::evBsTangent,
        evNoRd = 0x20,   // the drain series resistance counts as zero: no node d'
        evNoRs = 0x40,   // the same for the source: no node s'
        evNoRg = 0x80,   // the gate: no node g'
        evNoRb = 0x100,  // the bulk: no node b'
        evNoRds = 0x200, // the drain-source shunt counts as small: not stamped
    };
    enum et_region : std::int32_t { evCutoff = 0, evLinear = 1, evSaturation = 2 };
    static constexpr std::uint64_t csD = 0;
    static constexpr std::uint64_t csG = 1;
    static constexpr std::uint64_t csS = 2;
    static constexpr std::uint64_t csB = 3;
    static constexpr std::uint64_t csDi = 4;
    static constexpr std::uint64_t csSi = 5;
    static constexpr std::uint64_t csGi = 6;
    static constexpr std::uint64_t csBi = 7;
    static constexpr std::uint64_t csNodeCount = 8;

    mos3();
    mos3(mos3 const& other) = default;
    mos3& operator=(mos3 const& other) = default;
    ~mos3() override;

    static void init_device();

    // ---- device interface ------------------------------------------------------------------
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    double get_value(std::uint64_t id) override;
    double get_netlist_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    using voltaic::devices::device::set_value;
    std::string const& get_model_type_string() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void set_instance_unit(double unit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    void check_pnjunc(std::map<granite::circuit::id, double>& junctions) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void get_shorted_cap_nodes(voltaic::solver::capacitance_node& node,
                               std::uint64_t position) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    void accept_dcpoint(double* x, voltaic::devices::device_input const& input) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    void reset_state() override;
    // The restart record: the state the accepted point's last evaluation left (kept at every
    // accepted point), so that a continued run starts its next point from the same state.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;
    // Prints every suspicious slot value (NaN, infinite, or non-zero beyond 1e6 or below
    // 1e-21) on standard output, then the device's name under a rule.
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;

    // vgs, vgd, vbs and vbd of the intrinsic device (at g', b', d', s', as stamped) in the
    // n-channel sense.
    void get_bias(double const* x, double& vgs, double& vgd, double& vbs, double& vbd) const;
    // Every slot with its label on standard output, after the pins' voltages.
    void print_stamps(double const* x) const;

    // The intrinsic charges at the gate, drain (>= 0) and bulk voltages to the effective
    // source, for the total oxide capacitance c: the effective drain's charge q1, qg and qb,
    // then their derivatives by the effective drain, gate and source voltages (bulk fixed).
    void compute_channel_charge(double vgx, double vdx, double vbx, double c, double& q1,
                                double& qg_c, double& qb_c, double& a1, double& a2, double& a3,
                                double& b1, double& b2, double& b3, double& c1, double& c2,
                                double& c3) const;

    bool pre_pre_error_checking(double circuit_kelvin);

    // ---- noise -----------------------------------------------------------------------------
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    [[nodiscard]] double mos_shot_noise() const;
    struct noise : mos_noise_getters {};
    using output_funcs = mos_output_funcs<mos3>;

    // ---- what set-up steps and tests read --------------------------------------------------
    [[nodiscard]] std::uint32_t state_bits() const { return state_flags; }
    [[nodiscard]] voltaic::devices::pn_junction const& bd() const { return bd_junction; }
    [[nodiscard]] voltaic::devices::pn_junction const& bs() const { return bs_junction; }
    [[nodiscard]] mos3_model_extra const* model_extra() const { return extra_.get(); }
    // tk, tkp, tphi, tvbi, tuo, vcrit_s, vcrit_d, czbs, czbssw, czbd, czbdsw, tdepcap,
    // tbulkpot, tbulkpot_sw, f2s, f3s, f4s, f2d, f3d, f4d, leff, weff, is_s, is_d, tcbd, tcbs,
    // tcj, tcjsw, tvto, vfb, then the five series conductances gdpr, gspr, ggpr, gbpr, gdsr.
    [[nodiscard]] std::array<double, 35> derived_values() const;
    // The static, right-hand-side, dynamic and charge value slots, in declaration order
    // (level 1's order: gdpr, gspr, dgbd ... qb_channel, gmin_weight).
    [[nodiscard]] std::array<double, 31> slot_values() const;
    struct evaluation_state {
        double mode, vt, von, vdsat, vgst;
        std::int32_t region;
        double vgs, vgd, vbs, vbd, vgb;
    };
    [[nodiscard]] evaluation_state last_evaluation() const {
        return {mode,     vt,       von,      vdsat,    vgst,    region,
                vgs_last, vgd_last, vbs_last, vbd_last, vgb_last};
    }

protected:
    [[nodiscard]] mos_noise_bias noise_bias() const;
    [[nodiscard]] std::string name_for_messages() const;
    [[nodiscard]] double device_temperature(double circuit_kelvin) const;
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;

    std::array<double, evRealCount> inst_values{};
    double tk = 0.0;
    std::array<std::int32_t, evIntCount> inst_int_values{};
    // The matrix indices of g', b', d' and s', which every evaluation reads.
    std::array<std::uint32_t, 4> bias_nodes{};
    double vgs_last = 0.0, vgd_last = 0.0, vbs_last = 0.0, vbd_last = 0.0, vgb_last = 0.0;
    // Linear slots: the drain, source, gate and bulk series conductances and the shunt.
    double gdpr = 0.0, gspr = 0.0, ggpr = 0.0, gbpr = 0.0, gdsr = 0.0;
    double dgbd = 0.0, dgbs = 0.0, gds = 0.0, gsd = 0.0, gm = 0.0, gmbs = 0.0;
    double ids = 0.0, dibs = 0.0, dibd = 0.0;
    double dcbs = 0.0, dcbd = 0.0, cgs = 0.0, cgd = 0.0, cgb = 0.0, cbsi = 0.0, cbdi = 0.0,
           cbg = 0.0, cds = 0.0, cdg = 0.0, cdbi = 0.0, csg = 0.0, csd = 0.0, csbi = 0.0;
    double qbs = 0.0, qbd = 0.0, qg = 0.0, qd_node = 0.0, qb_channel = 0.0;
    double gmin_weight = 0.0;
    double mode = 1.0, vt = 0.0, von = 0.0, vdsat = 0.0, vgst = 0.0, cgd_fixed = 0.0,
           cgs_fixed = 0.0;
    double vgs_ref = 0.0, vgd_ref = 0.0;
    double tkp = 0.0, tphi = 0.0, tvbi = 0.0, tuo = 0.0, vcrit_s = 0.0, vcrit_d = 0.0;
    double czbs = 0.0, czbssw = 0.0, czbd = 0.0, czbdsw = 0.0, tdepcap = 0.0, tbulkpot = 0.0;
    double tbulkpot_sw = 0.0;
    double f2s = 0.0, f3s = 0.0, f4s = 0.0, f2d = 0.0, f3d = 0.0, f4d = 0.0, leff = 0.0;
    double weff = 0.0;
    double is_s = 0.0, is_d = 0.0, tcbd = 0.0, tcbs = 0.0, tcj = 0.0, tcjsw = 0.0;
    double tvto = 0.0, vfb = 0.0;
    // How the last evaluation's turn-on voltage moves with vds and vbs at the effective
    // source (static feedback, body effect), for the exact channel charge.
    double von_dvds = 0.0, von_dvbs = 0.0;
    // The card's values the evaluations read, copied by preprocess (the card does not change
    // during an analysis), and the card's constants.
    double n_ = 0.0, eta_ = 0.0, xj_ = 0.0, ld_ = 0.0, gamma_ = 0.0, nfs_ = 0.0, theta_ = 0.0;
    double vmax_ = 0.0, kappa_ = 0.0, cgso_ = 0.0, cgdo_ = 0.0, cgbo_ = 0.0, pb_ = 0.0;
    double mj_ = 0.0, mjsw_ = 0.0, pbsw_ = 0.0, tt_ = 0.0;
    double cox_ = 0.0, alpha_ = 0.0, xd_ = 0.0, narrow_ = 0.0;
    voltaic::devices::pn_junction bd_junction, bs_junction;
    std::int32_t region = 0;
    std::array<double, evRealCount> netlist_values{};
    std::uint32_t netlist_mask = 0;
    std::uint32_t state_flags = 0;
    std::uint32_t given = 0;
    std::uint32_t given_int = 0;
    std::shared_ptr<mos3_model_extra const> extra_;
    mos_noise_card noise_card;

    // The evaluated state of the last accepted point, for the restart record.
    mos_evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;

    friend struct mos_output_funcs<mos3>;
    friend struct mos_restart;
    friend struct mos3_test_access;
};

class DEVPACK_MOS123_API mos3_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

// The level 1 MOSFET "mos1" (model types "nmos" and "pmos"): the square-law transistor between
// the pins d, g, s and the bulk b, with internal drain and source nodes behind its series
// resistances:
//
//   d --[ rd ]-- d'     d' --(ids: square law, lambda, body effect)--> s'
//   s --[ rs ]-- s'     bulk junctions b-d' and b-s'
//
// The record keeps every voltage, threshold and saturation voltage in the n-channel sense
// (multiplied by the polarity p); currents and charges written to right-hand-side slots carry
// p again, conductances and capacitances never do. One evaluation computes one device; the
// base scales the slots by the multiplicity m afterwards.
//
// The record's value slots hold the stamped form of the small-signal quantities: `gm` and
// `gmbs` carry the mode sign, `gds` and `gsd` the drain and source rows of the output
// conductance (in normal mode `gsd` is the channel's gds and `gds` = gds + gm + gmbs, in
// inverse mode the other way round), `ids` the channel current p·mode·cd. `mode` and `region`
// (0 cut-off, 1 linear, 2 saturation) describe the last evaluation; `von`, `vdsat` and `vgst`
// are in the n-channel sense.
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

// The output readers of a MOS record type (one instantiation per level).
template <class Record> struct mos_output_funcs;

// The per-model constants of level 1 its evaluations share (one per model card).
class DEVPACK_MOS123_API mos1_model_extra {
public:
    virtual ~mos1_model_extra();

    double cox = 0.0; // oxide capacitance per area (F/m²)
};

class DEVPACK_MOS123_API mos1 : public voltaic::devices::device {
public:
    static constexpr char const* csType = "mos1";
    static constexpr int csLevel = 1;
    // The model type names by polarity: "nmos", "pmos".
    static std::string const csModelTypeStr[2];

    // Real instance parameter ids (shared by level 2).
    enum et_real : std::uint64_t {
        evW = 0,
        evL,
        evAd,
        evAs,
        evAsd, // drain perimeter, alias "pd"
        evAss, // source perimeter, alias "ps"
        evRdd, // drain squares, alias "nrd"
        evRss, // source squares, alias "nrs"
        evIcvds,
        evIcvgs,
        evIcvbs,
        evTemp,
        evTrise,
        evM, // alias "mi"
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evOff, evIntCount };
    // Model parameter ids, in table order.
    enum et_model : std::uint64_t {
        evModLevel = 0,
        evModVto,
        evModKp,
        evModGamma,
        evModPhi,
        evModLambda,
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
        evModTnom,
        evModWmin,
        evModWmax,
        evModLmin,
        evModLmax,
        evModNlev,
        evModGdsnoi,
        evModTempmin,
        evModTempmax,
        evModTAbs,
        evModTRelGlobal,
        evModImelt,
        evModRmin,
        evModelCount
    };
    // Bits of `state_flags` (the first four shared by every level, mos_evaluation.h).
    enum et_state : std::uint32_t {
        evLimitedNow = mos_state::evLimitedNow,     // the last evaluation was limited
        evLimitedSince = mos_state::evLimitedSince, // limited since the last status report
        evBdTangent = mos_state::evBdTangent,       // the bulk-drain tangent warning is active
        evBsTangent = mos_state::evBsTangent,       // the bulk-source tangent warning is active
        evNoRd = 0x20, // the drain series resistance counts as zero: no node d'
        evNoRs = 0x40, // the same for the source: no node s'
    };
    // `region`.
    enum et_region : std::int32_t { evCutoff = 0, evLinear = 1, evSaturation = 2 };
    // Node positions: the pins in pin order, then the internal nodes (the pin when not made).
    static constexpr std::uint64_t csD = 0;
    static constexpr std::uint64_t csG = 1;
    static constexpr std::uint64_t csS = 2;
    static constexpr std::uint64_t csB = 3;
    static constexpr std::uint64_t csDi = 4;
    static constexpr std::uint64_t csSi = 5;
    static constexpr std::uint64_t csNodeCount = 6;

    mos1();
    mos1(mos1 const& other) = default;
    mos1& operator=(mos1 const& other) = default;
    ~mos1() override;

    // Registers the kind: factory, groups, tables, pins and the model selection by geometry.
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

    // The intrinsic charges of the channel at the gate, drain and bulk voltages relative to
    // the effective source (vd >= 0), per unit of the total oxide capacitance: the charges of
    // drain, gate, bulk and source, then dqg/dvgd, dqg/dvgs, dqg/dvgb, dqb/dvbd, dqb/dvbs,
    // dqb/dvbg, dqd/dvdb, dqd/dvdg, dqd/dvds, dqs/dvsb, dqs/dvsg, dqs/dvsd. Outputs a region
    // has no term for are left as the caller set them.
    void compute_channel_charge(double vg, double vd, double vb, double& qd_m, double& qg_m,
                                double& qb_m, double& qs_m, double& cgd_m, double& cgs_m,
                                double& cgb_m, double& cbd_m, double& cbs_m, double& cbg_m,
                                double& cdb_m, double& cdg_m, double& cds_m, double& csb_m,
                                double& csg_m, double& csd_m) const;

    // The checks before preprocessing at the circuit temperature (kelvin); false stops it.
    bool pre_pre_error_checking(double circuit_kelvin);

    // ---- noise -----------------------------------------------------------------------------
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    // The channel noise conductance of the whole device (S).
    [[nodiscard]] double mos_shot_noise() const;
    // The noise readers of the output tables. The name hides the base's noise(): members
    // reach the noise data as device::noise().
    struct noise : mos_noise_getters {};
    // The output readers of the output tables.
    using output_funcs = mos_output_funcs<mos1>;

    // ---- what set-up steps and tests read --------------------------------------------------
    [[nodiscard]] std::uint32_t state_bits() const { return state_flags; }
    [[nodiscard]] voltaic::devices::pn_junction const& bd() const { return bd_junction; }
    [[nodiscard]] voltaic::devices::pn_junction const& bs() const { return bs_junction; }
    [[nodiscard]] double temperature_kelvin() const { return tk; }
    [[nodiscard]] mos1_model_extra const* model_extra() const { return extra_.get(); }
    // The preprocessed constants, in declaration order.
    [[nodiscard]] std::array<double, 31> derived_values() const;
    // The static, right-hand-side, dynamic and charge value slots, in declaration order.
    [[nodiscard]] std::array<double, 31> slot_values() const;
    // What the last evaluation left beside the slots (voltages in the n-channel sense).
    struct evaluation_state {
        double mode, vt, von, vdsat, vgst;
        std::int32_t region;
        double vgs, vgd, vbs, vbd, vgb; // the voltages used, after limiting
        double vgs_ref, vgd_ref;        // the limiting's second references
        double cgd_fixed, cgs_fixed;
    };
    [[nodiscard]] evaluation_state last_evaluation() const {
        return {mode,     vt,       von,      vdsat,   vgst,    region,    vgs_last, vgd_last,
                vbs_last, vbd_last, vgb_last, vgs_ref, vgd_ref, cgd_fixed, cgs_fixed};
    }

protected:
    // What the noise sources read of the last evaluation.
    [[nodiscard]] mos_noise_bias noise_bias() const;
    // The name for messages (the placeholder of a device without one).
    [[nodiscard]] std::string name_for_messages() const;
    // The device temperature in degrees Celsius.
    [[nodiscard]] double device_temperature(double circuit_kelvin) const;
    // The model values, from the card or the table's defaults.
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;

    // 1. instance parameters; 2. device temperature (K); 3. integer parameters.
    std::array<double, evRealCount> inst_values{};
    double tk = 0.0;
    std::array<std::int32_t, evIntCount> inst_int_values{};
    // The matrix indices of g, b, d' and s', which every evaluation reads: copied here when
    // the stamps are made, since the device's node list (six entries) lies on the heap, where
    // reading it costs each evaluation of a large circuit a cache miss.
    std::array<std::uint32_t, 4> bias_nodes{};
    // 4. bias of the last evaluation (n-channel sense), for limiting.
    double vgs_last = 0.0, vgd_last = 0.0, vbs_last = 0.0, vbd_last = 0.0, vgb_last = 0.0;
    // 5. linear slots.
    double gdpr = 0.0, gspr = 0.0;
    // 6. nonlinear static slots.
    double dgbd = 0.0, dgbs = 0.0, gds = 0.0, gsd = 0.0, gm = 0.0, gmbs = 0.0;
    // 7. static right-hand-side slots.
    double ids = 0.0, dibs = 0.0, dibd = 0.0;
    // 8. dynamic slots (capacitances).
    double dcbs = 0.0, dcbd = 0.0, cgs = 0.0, cgd = 0.0, cgb = 0.0, cbsi = 0.0, cbdi = 0.0,
           cbg = 0.0, cds = 0.0, cdg = 0.0, cdbi = 0.0, csg = 0.0, csd = 0.0, csbi = 0.0;
    // 9. charge slots.
    double qbs = 0.0, qbd = 0.0, qg = 0.0, qd_node = 0.0, qb_channel = 0.0;
    // 10. the minimum-conductance slot across d'-s'.
    double gmin_weight = 0.0;
    // 11. results of the last evaluation.
    double mode = 1.0, vt = 0.0, von = 0.0, vdsat = 0.0, vgst = 0.0, cgd_fixed = 0.0,
           cgs_fixed = 0.0;
    // 12. second references of the field-effect limiting.
    double vgs_ref = 0.0, vgd_ref = 0.0;
    // 13. preprocessed constants.
    double tkp = 0.0, tphi = 0.0, tvbi = 0.0, tuo = 0.0, vcrit_s = 0.0, vcrit_d = 0.0;
    double czbs = 0.0, czbssw = 0.0, czbd = 0.0, czbdsw = 0.0, tdepcap = 0.0, tbulkpot = 0.0;
    double f2s = 0.0, f3s = 0.0, f4s = 0.0, f2d = 0.0, f3d = 0.0, f4d = 0.0, leff = 0.0;
    double is_s = 0.0, is_d = 0.0, tcbd = 0.0, tcbs = 0.0, tcj = 0.0, tcjsw = 0.0;
    // 13a. the card's values the evaluations read, copied by preprocess (the card does not
    // change during an analysis); `cox_` is the oxide capacitance per area (0 without tox).
    double gamma_ = 0.0, lambda_ = 0.0, cgso_ = 0.0, cgdo_ = 0.0, cgbo_ = 0.0, mj_ = 0.0;
    double mjsw_ = 0.0, cox_ = 0.0;
    // 14. the bulk junctions' linearisation.
    voltaic::devices::pn_junction bd_junction, bs_junction;
    // 15. operating region of the last evaluation.
    std::int32_t region = 0;
    // 16. the instance values in netlist units before the unit scaling, where recorded
    // (bit i of netlist_mask: entry i is recorded).
    std::array<double, evRealCount> netlist_values{};
    std::uint32_t netlist_mask = 0;
    // 17. - 19.
    std::uint32_t state_flags = 0;
    std::uint32_t given = 0;
    std::uint32_t given_int = 0;
    // The card's constants, kept by preprocess (null without a card).
    std::shared_ptr<mos1_model_extra const> extra_;
    // The card's noise constants, read by preprocess.
    mos_noise_card noise_card;

    // The output readers read the record's slots and results.
    // The evaluated state of the last accepted point, for the restart record.
    mos_evaluated_state accepted_state_;
    bool accepted_state_kept_ = false;

    friend struct mos_output_funcs<mos1>;
    friend struct mos_restart;
    // Tests set the record's operating point by hand through it.
    friend struct mos1_test_access;
};

class DEVPACK_MOS123_API mos1_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    // Every check of the card, each failure reported; false when one was an error.
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

// The level 2 MOSFET "mos2" (model types "nmos" and "pmos"): the level 1 record and its
// set-up (nodes, series resistances, topology, initial conditions, noise and outputs) with
// the analytical current law of the second level: the threshold with body effect and the
// short- and narrow-channel corrections, mobility reduction by the gate field, subthreshold
// conduction, the saturation voltage with or without velocity saturation, channel-length
// modulation with its punch-through limit; and a charge-conserving channel charge whose
// twelve transcapacitances are stamped row by row (the source row included).
//
// `region` is 1 linear, 2 saturation and 3 every other case (subthreshold, cut-off, vds near
// zero). The record keeps the sixteen card values its evaluation reads, copied when it is
// preprocessed, beside the per-card constants `cox` and `xd`.
#pragma once

#include "voltaic/devpack_mos123/export.h"
#include "voltaic/devpack_mos123/mos1.h"

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

// The per-model constants of level 2 its evaluations share (one per model card).
class DEVPACK_MOS123_API mos2_model_extra {
public:
    virtual ~mos2_model_extra();

    double cox = 0.0; // oxide capacitance per area (F/m²)
    double xd = 0.0;  // depletion-width coefficient sqrt(2 eps_si / (q nsub)) (0 without nsub)
};

class DEVPACK_MOS123_API mos2 : public mos1 {
public:
    static constexpr char const* csType = "mos2";
    static constexpr int csLevel = 2;
    static std::string const csModelTypeStr[2];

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
        evModUcrit,
        evModUexp,
        evModVmax,
        evModNeff,
        evModKf,
        evModAf,
        evModFc,
        evModDelta,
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
    // `region`.
    enum et_region : std::int32_t { evLinear = 1, evSaturation = 2, evOther = 3 };

    mos2();
    mos2(mos2 const& other) = default;
    mos2& operator=(mos2 const& other) = default;
    ~mos2() override;

    // Registers the kind: factory, groups, tables, pins and the model selection by geometry.
    static void init_device();

    // ---- device interface ------------------------------------------------------------------
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    std::string const& get_model_type_string() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;

    // The intrinsic charges of the channel at the gate, drain and bulk voltages relative to
    // the channel's source end (vdx >= 0), for the total oxide capacitance ox: the charges of
    // the drain end, the gate and the bulk, then the derivatives of each of the three by the
    // drain, gate and source voltages (bulk fixed), in the order qd, qg, qb.
    void compute_channel_charge(double vgx, double vdx, double vbx, double ox, double& qd,
                                double& qg_c, double& qb, double& qd_d, double& qd_g, double& qd_s,
                                double& qg_d, double& qg_g, double& qg_s, double& qb_d,
                                double& qb_g, double& qb_s) const;

    // The checks before preprocessing at the circuit temperature (kelvin); false stops it.
    bool pre_pre_error_checking(double circuit_kelvin);

    using output_funcs = mos_output_funcs<mos2>;

    // ---- what tests read -------------------------------------------------------------------
    [[nodiscard]] mos2_model_extra const* model_extra2() const { return extra2_.get(); }
    // tvto and the built-in voltage in the n-channel sense.
    [[nodiscard]] std::array<double, 2> level2_values() const { return {tvto, tvbi_typed}; }

protected:
    [[nodiscard]] double device_temperature(double circuit_kelvin) const;
    [[nodiscard]] double card_value(std::uint64_t id) const;

    // The threshold at zero bias at the device temperature, and the built-in voltage in the
    // n-channel sense (p·tvbi).
    double tvto = 0.0, tvbi_typed = 0.0;
    // How the last evaluation's turn-on voltage moves with vds and vbs at the effective
    // source (the short-channel and subthreshold terms), for the exact channel charge.
    double von_dvds = 0.0, von_dvbs = 0.0;
    // The card's values the evaluation reads beside those level 1 keeps, and `xd`.
    double nsub_ = 0.0, nfs_ = 0.0, xj_ = 0.0, uo_ = 0.0, ucrit_ = 0.0, uexp_ = 0.0;
    double vmax_ = 0.0, neff_ = 0.0, delta_ = 0.0, xd_ = 0.0;
    std::shared_ptr<mos2_model_extra const> extra2_;

    friend struct mos_output_funcs<mos2>;
    friend struct mos2_test_access;
};

class DEVPACK_MOS123_API mos2_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    // Every check of the card, each failure reported; false when one was an error.
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

// The BSIM3 MOSFET "bsim3" (model types "nmos" and "pmos", version 3 of the Berkeley short-
// channel model): the transistor between the pins d, g, s and the bulk b, with internal drain
// and source nodes behind its series resistances:
//
//   d --[ rsh nrd ]-- d'     d' --(ids, isub)--> s'
//   s --[ rsh nrs ]-- s'     bulk junctions b-d' and b-s'
//
// Node positions: 0 d, 1 g, 2 s, 3 b, 4 d', 5 s' (each the pin's node without its resistance),
// 6 a spare placeholder the engine drops before stamping.
//
// The device evaluates in the n-channel frame: terminal voltage differences are multiplied by
// the polarity; conductances and capacitances are stored unsigned, currents and charges with
// the polarity. Where vds < 0 the equations run with drain and source exchanged (`mode` -1).
// Every current and charge slot is one that flows from d', b or g into s', and each
// conductance slot is its derivative with respect to the stamp's column difference.
//
// Widths, lengths and perimeters are held in micrometres, areas in square micrometres. The
// values that depend only on the card, W, L and the temperature lie in the shared set
// (bsim3_shared_param.h), which the device reaches through its set pointer.
#pragma once

#include "voltaic/devpack_bsim3/bsim3_shared_param.h"
#include "voltaic/devpack_bsim3/export.h"

#include <voltaic/devices/device.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

// What the card preprocessor leaves on a card, in its extra-data slot: the card generation it
// completed. A card extracted again without its preprocessor (a changed global parameter) has
// lost the derived values; the first device preprocessed afterwards completes it again,
// silently, under the lock.
class DEVPACK_BSIM3_API bsim3_card_state {
public:
    std::mutex lock;
    std::atomic<std::uint64_t> completed{0};
};

class DEVPACK_BSIM3_API bsim3 : public voltaic::devices::device {
public:
    static constexpr char const* csType = "bsim3";
    // The model type names by polarity: "nmos", "pmos".
    static std::string const csModelTypeStr[2];

    // Real instance parameter ids.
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
    enum et_int : std::uint64_t { evNoise = 0, evOff, evEsdmod, evNqsmod, evAcnqsmod, evIntCount };
    // Bits of `status`.
    enum et_status : std::uint32_t {
        evLimitedNow = 2,   // the last evaluation was limited
        evLimitedSince = 4, // some evaluation since the last status report was limited
        evNqsWarned = 8,    // the quasi-static warning of nqsmod was sent
    };
    // Node positions.
    static constexpr std::uint64_t csD = 0;
    static constexpr std::uint64_t csG = 1;
    static constexpr std::uint64_t csS = 2;
    static constexpr std::uint64_t csB = 3;
    static constexpr std::uint64_t csDi = 4;
    static constexpr std::uint64_t csSi = 5;
    static constexpr std::uint64_t csNodeCount = 7;

    bsim3();
    bsim3(bsim3 const& other) = default;
    bsim3& operator=(bsim3 const& other) = default;
    ~bsim3() override;

    // Registers the kind: factory, shared sets, groups, tables, pins, card preprocessor and
    // the model selection by width and length.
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
    std::pair<bool, bool> reset_instance_parameters(granite::circuit::flattened& circuit) override;
    void set_instance_unit(double unit) override;
    double get_value(std::uint64_t id) override;
    double get_netlist_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool mark) override;
    void set_value(std::uint64_t id, std::int32_t value, bool mark) override;
    using voltaic::devices::device::set_value;
    std::string const& get_model_type_string() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    void check_pnjunc(std::map<granite::circuit::id, double>& junctions) override;
    void get_initial_conditions(voltaic::solver::initial_values& values) override;
    void get_shorted_cap_nodes(voltaic::solver::capacitance_node& node,
                               std::uint64_t position) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_dmu(double* dx) override;
    void update_status(voltaic::devices::device_output& out) override;
    void reset_state() override;
    void dst_device(double* x, voltaic::devices::device_input const& input,
                    std::uint64_t selector) override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;
    void evaluate_ac(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;

    // The 38 frequency entries at the frequency (Hz), from the last full evaluation (the
    // device must have reserved them): what the AC non-quasi-static admittance adds to the
    // quasi-static one that the ordinary entries load.
    void compute_acnqs_values(double frequency);

    // ---- noise of one of the m units --------------------------------------------------------
    // The channel thermal noise density (A²/Hz).
    [[nodiscard]] double bsim3_drain_current_noise() const;
    // The flicker coefficient: the density is this over f^ef.
    [[nodiscard]] double bsim3_flicker_noise() const;
    // The strong-inversion flicker term of the unified form at the drain-source voltage.
    [[nodiscard]] double get_strong_inversion_noise(double vds) const;
    // The readers of the output tables (bsim3_output_funcs.h). The name `noise` hides the
    // base's noise(): members reach the noise data as device::noise().
    struct output_funcs;
    struct noise;

    // ---- the model's parts -----------------------------------------------------------------
    // The size-dependent set checks (when this device computed the set: `set_computed`) and
    // the instance checks; false on a fatal one.
    bool check_model(bool set_computed);
    // The threshold block with its derivatives, in the mode frame (n-type signs, Vds >= 0).
    void compute_vth(double Vds, double Vgs, double Vbs);
    // The same without derivatives, picking the mode itself from the n-frame voltages.
    void compute_vth_rhs(double vbs, double vbd, double vgs, double vgd);
    // The DC model at the six device-frame voltage differences (limited in place and left in
    // the n-channel frame): junctions, channel and substrate currents, the static slots.
    void evaluate_dc_model(double const* values, double& vbs, double& vbd, double& vgs, double& vgd,
                           double& vds, double& vbg, voltaic::devices::device_input const& input);

    // ---- what tests and outputs read -------------------------------------------------------
    [[nodiscard]] bsim3_shared_param const* set() const {
        return static_cast<bsim3_shared_param const*>(get_shared_param());
    }
    [[nodiscard]] std::uint32_t status_bits() const { return status; }
    // A value of the model card (the table's default without a card).
    [[nodiscard]] double card(std::uint64_t id) const;
    [[nodiscard]] bool n_type() const { return (flags & evNPolarity) != 0; }
    // Whether the AC non-quasi-static model is on: the instance's acnqsmod, else the card's.
    [[nodiscard]] bool acnqs_active() const;

protected:
    [[nodiscard]] bsim3_shared_param* own_set() const {
        return static_cast<bsim3_shared_param*>(get_shared_param());
    }
    // The name for messages (the placeholder of a device without one).
    [[nodiscard]] std::string name_for_messages() const;
    // The two halves of check_model: the set's checks and clamps (run by the device that
    // computes the set, under the set's lock) and the device's own checks.
    bool check_set();
    bool check_instance();
    // Whether the shot noise stands for the channel noise (nlev 1, below threshold at both
    // ends of the channel).
    [[nodiscard]] bool weak_inversion_noise() const;
    // The charges and capacitances of the last DC evaluation's bias (n-frame voltages, Vds of
    // the mode frame); `derivatives` false computes the charges only.
    void evaluate_charges(double vbs, double vbd, double vgs, double vgd, double vbg, double Vds,
                          bool derivatives);

    // 1. instance parameters.
    param_values<evRealCount> real_values;
    param_values<evIntCount, std::int32_t> int_values;
    // The matrix indices of g, b, d' and s', copied when stamping.
    std::array<std::uint32_t, 4> bias_nodes{};

public:
    // ---- evaluation state (names as in the model's equations) -------------------------------
    double vgs_last = 0.0, vgd_last = 0.0, vbs_last = 0.0, vbd_last = 0.0, vds_last = 0.0,
           vbg_last = 0.0;
    double drainConductance = 0.0, sourceConductance = 0.0;
    // value slots of the nonlinear entries and pairs
    double gs_BG = 0.0, gbbs = 0.0, gbbd = 0.0, gdds = 0.0, gdgd = 0.0, gdbd = 0.0, iD = 0.0,
           iB = 0.0, cggb = 0.0, cggd = 0.0, cggs = 0.0, cbbd = 0.0, cbbg = 0.0, cbbs = 0.0,
           cddb = 0.0, cddg = 0.0, cdds = 0.0, qgate = 0.0, qbTot = 0.0, qdTot = 0.0;
    double parGmin = 1.0;
    double von = 0.2;
    std::int32_t mode = 0;
    // junction current limits (preprocessing)
    double vjsm = 0.0, IsEvjsm = 0.0, vjdm = 0.0, IsEvjdm = 0.0;
    // the card's values, cached by preprocessing
    double factor1 = 0.0, tnom = 0.0, tox = 0.0, cox = 0.0, nj = 0.0, ijth = 0.0, mobMod = 0.0,
           mj = 0.0, mjsw = 0.0, mjswg = 0.0, xpart = 0.0, capMod = 0.0, version = 0.0, vcrit = 0.0;
    // threshold block
    double Vbseff = 0.0, dVbseff_dVb = 0.0, Phis = 0.0, dPhis_dVb = 0.0, sqrtPhis = 0.0,
           dsqrtPhis_dVb = 0.0, Xdep = 0.0, dXdep_dVb = 0.0, Theta0 = 0.0, dTheta0_dVb = 0.0,
           thetavth = 0.0, Vth = 0.0, dVth_dVb = 0.0, dVth_dVd = 0.0, vgst = 0.0, n = 0.0,
           dn_dVb = 0.0, dn_dVd = 0.0, Vgs_eff = 0.0, dVgs_eff_dVg = 0.0, Vgst = 0.0, VgstNVt = 0.0,
           ExpVgst = 0.0, Vgsteff = 0.0, dVgsteff_dVg = 0.0, dVgsteff_dVd = 0.0, dVgsteff_dVb = 0.0,
           Abulk0 = 0.0, dAbulk0_dVb = 0.0, Abulk = 0.0, dAbulk_dVg = 0.0, dAbulk_dVb = 0.0;
    // DC results
    double gbs = 0.0, gbd = 0.0, cbs = 0.0, cbd = 0.0, gm = 0.0, gmbs = 0.0, gds = 0.0,
           gdsFwdSum = 0.0, gdsRevSum = 0.0, ids = 0.0, isub = 0.0, gbdpb = 0.0, gbdpg = 0.0,
           gbdpsp = 0.0, gbspb = 0.0, gbspg = 0.0, gbspdp = 0.0, gbbdp = 0.0, gbbsp = 0.0,
           Rds = 0.0, ueff = 0.0, vdsat = 0.0, Vdseff = 0.0, AbovVgst2Vtm = 0.0, betaeff = 0.0;
    // charge results
    double capbs = 0.0, capbd = 0.0, qbs = 0.0, qbd = 0.0, cssb = 0.0, cssd = 0.0, cssg = 0.0,
           qb = 0.0, qd = 0.0, qs = 0.0, qinv = 0.0, cgdo_bias = 0.0, cgso_bias = 0.0;
    // the non-quasi-static record (15) and the AC entries (38); empty until reserved
    std::vector<double> nqs_data;
    std::vector<double> acnqs_values;

protected:
    // The geometric values as the netlist states them, where set_instance_unit scaled.
    std::map<std::uint64_t, double> netlist_values;
    std::uint32_t status = 0;

    friend struct bsim3_test_access;
};

class DEVPACK_BSIM3_API bsim3_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    // The card checks; false when a fatal condition was reported.
    bool error_checking(granite::circuit::model& card) const;
    // The whole preparation; `report` false sends no message (a card completed again after a
    // re-extraction, whose reports were sent the first time).
    static bool complete(granite::circuit::model& card, bool report);
};

} // namespace voltaic::plugin::device

// The Mextram 504 bipolar transistor "mextram" (model types "npn" and "pnp"): a four-terminal
// transistor (c, b, e, substrate s) with the internal nodes of its equivalent circuit and,
// with self-heating, a thermal node dt whose voltage is the temperature rise:
//
//   c --RCC-- c3 --RCBLX-- c4 --RCBLI-- c1 --epilayer (Kull)-- c2
//   b --RBC-- b1 --pinched base-- b2        e --RE-- e1
//   main current c2 -> e1, base currents b2/b1 -> e1, avalanche b2 -> c2, extrinsic base
//   currents b1 -> c4 and b -> c3, substrate currents b1/b -> s and the s-c1 diode.
//
// c3 merges into c4 without rcblx, c4 into c1 without rcbli.
//
// Set-up: the card's preprocessor applies the options "tempmax" and "mextram_fex"; preprocess()
// checks the instance, sets the device temperature, copies the card into the element values,
// scales them to the temperature (each with its temperature derivative, the companion `dt`),
// clips them to the table's bounds and applies the area. Every value the model equations read
// is then held by the device, so an evaluation reads neither card nor options.
#pragma once

#include "voltaic/devpack_mextram/export.h"

#include <voltaic/circuit/stamp_id.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/model_preprocessor.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace granite::circuit {
class parameter;
}

namespace voltaic::plugin::device {

class DEVPACK_MEXTRAM_API mextram : public voltaic::devices::device {
public:
    static constexpr char const* csType = "mextram";
    // The model type names by polarity: "npn", "pnp".
    static std::string const csModelTypeStr[2];

    enum et_real : std::uint64_t {
        evArea = 0,
        evTemp,
        evTrise,
        evIcvbe,
        evIcvce,
        evM,
        evRealCount
    };
    enum et_int : std::uint64_t { evNoise = 0, evHeat, evOff, evIntCount };
    // Model parameter ids: "level" (text) is 0, the rows of mextram_model_rows.h follow.
#define MEXTRAM_MODEL_ROW(name, n, p, lo, hi, unit, description) evMod_##name,
    enum et_model : std::uint64_t {
        evModLevel = 0,
#include "voltaic/devpack_mextram/mextram_model_rows.h"
        evModelCount
    };
#undef MEXTRAM_MODEL_ROW

    // Element values: the card's values as the equations use them, scaled to the temperature.
    enum et_element : std::uint32_t {
        esTREF,
        esDTA,
        esEXMOD,
        esEXPHI,
        esEXAVL,
        esEXSUB,
        esIS,
        esIK,
        esVER,
        esVEF,
        esBF,
        esIBF,
        esMLF,
        esXIBI,
        esIZEB,
        esNZEB,
        esBRI,
        esIBR,
        esVLR,
        esXEXT,
        esWAVL,
        esVAVL,
        esSFH,
        esRE,
        esRBC,
        esRBV,
        esRCC,
        esRCBLX,
        esRCBLI,
        esRCV,
        esSCRCV,
        esIHC,
        esAXI,
        esCJE,
        esVDE,
        esPE,
        esXCJE,
        esCBEO,
        esCJC,
        esVDC,
        esPC,
        esXP,
        esMC,
        esXCJC,
        esCBCO,
        esMTAU,
        esTAUE,
        esTAUB,
        esTEPI,
        esTAUR,
        esDEG,
        esXREC,
        esAQBO,
        esAE,
        esAB,
        esDAIS,
        esAEPI,
        esAEX,
        esAC,
        esACBL,
        esDVGBF,
        esDVGBR,
        esVGB,
        esVGC,
        esVGJ,
        esVGZEB,
        esAVGEB,
        esTVGEB,
        esDVGTE,
        esAF,
        esKF,
        esKFN,
        esKAVL,
        esISS,
        esIKS,
        esCJS,
        esVDS,
        esPS,
        esVGS,
        esAS,
        esRTH,
        esCTH,
        esATH,
        esICSS,
        esASUB,
        esCount
    };
    // Clipping of the element values: silently, with warnings, with errors.
    enum et_clip_warn : std::uint32_t { evClipSilent = 0, evClipWarn = 1, evClipError = 2 };

    // A value with its derivative with respect to the device temperature (1/K).
    struct tvalue {
        double v = 0.0;
        double dt = 0.0;
    };
    // One row of the clip table: the element value, the model table's entry of its name and
    // that entry's bounds (read once: the evaluation clips again at every new temperature).
    struct clip_row {
        et_element element;
        granite::circuit::parameter const* entry;
        double lo, hi;
    };

    // The value cells the stamps point at (mextram_cells.h), then the four the linear and
    // continuation entries point at: the constant one, the thermal node's gmin and the two
    // overlap capacitances as stamped (multiplicity applied).
#define MEXTRAM_CELL(id, label) cell_##id,
    enum et_cell : std::uint32_t {
#include "voltaic/devpack_mextram/mextram_cells.h"
        cellCount,
        cell_one = cellCount,
        cell_gmin,
        cell_cbco,
        cell_cbeo,
        cellAll,
        cellNone = cellAll
    };
#undef MEXTRAM_CELL
    // The label of a cell: "RHS_I(IN)", "CONDUCTANCE(dIN_dVb2e1)", ..., "ES(CBCO)".
    static char const* cell_label(et_cell cell);

    // The branch voltages the derivatives are taken against, by their two nodes (vT: the
    // thermal node against ground); the first fourteen are the evaluation's branch voltages.
    enum et_volt : std::uint8_t {
        vBC3,
        vB1B,
        vB1B2,
        vB1C4,
        vB1E1,
        vB2C1,
        vB2C2,
        vB2E1,
        vC3C,
        vE1E,
        vSC1,
        vSC3,
        vSC4,
        vT,
        vC1E1,
        vC2E1,
        vBC,
        vBE,
        voltCount
    };
    static constexpr std::size_t csBranchVoltages = 14;
    // One reservation of get_stamp, in order: a quartet (a, b; voltage), a row doublet
    // (a; voltage), a column doublet (a, b; the thermal node) or a right-hand-side pair (a, b);
    // `target` is the current or charge cell the entry is the derivative of (none for the
    // constant entries).
    enum et_form : std::uint8_t { evQuartet, evRow, evColumn, evPair };
    enum et_condition : std::uint8_t {
        evAlways,
        evSelfHeating,
        evSelfHeatingRcblx,
        evSelfHeatingRcbli
    };
    struct reservation {
        et_form form;
        std::uint8_t a, b; // node slots; csGround for the ground
        et_volt volt;
        voltaic::stamp_id::et_kind kind;
        et_cell cell;
        et_cell target;
        et_condition condition;
    };
    static constexpr std::uint8_t csGround = 0xff;
    // The 122 reservations in get_stamp's order.
    static std::vector<reservation> const& reservations();
    // The node slots of a branch voltage.
    static std::pair<std::uint8_t, std::uint8_t> volt_nodes(et_volt v);

    // Node slots: the pins, then the internal nodes.
    static constexpr std::uint64_t csC = 0, csB = 1, csE = 2, csS = 3, csC1 = 4, csB1 = 5, csE1 = 6,
                                   csB2 = 7, csC2 = 8, csC3 = 9, csC4 = 10, csDT = 11,
                                   csNodeCount = 12;

    // Noise slots: white and flicker sources.
    enum et_white_noise : std::uint64_t {
        nwRcc,
        nwRcblx,
        nwRcbli,
        nwRbc,
        nwRbv,
        nwRe,
        nwIc,
        nwIavlcc,
        nwIavlbb,
        nwIavlbc,
        nwIb,
        nwIb3,
        nwSib1,
        nwIex,
        nwXiex,
        nwIsub,
        nwXisub,
        nwCount
    };
    enum et_flicker_noise : std::uint64_t { nfIb, nfIb3, nfSib1, nfIex, nfXiex, nfCount };
    // A slot's density (A²/Hz) and its contribution to the output noise, and the device's
    // total; 0 without noise data.
    static double noise_density(voltaic::devices::device const& d, bool flicker,
                                std::uint64_t slot);
    static double noise_contribution(voltaic::devices::device const& d, bool flicker,
                                     std::uint64_t slot);
    static double noise_total(voltaic::devices::device const& d);

    mextram();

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
    bool is_selfheating() override;
    std::string const& get_model_type_string() override;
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
    void reset_state() override;
    void update_dmu(double* dx) override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;

    // One evaluation at the solution x: branch voltages, limiting, temperature, the model
    // routines, the limiting correction and the polarity (the multiplicity is the caller's).
    void evaluate_dcq(bool with_charges, double* x, voltaic::devices::device_input const& input);

    // ---- set-up steps ----------------------------------------------------------------------
    bool pre_pre_error_checking(double circuit_kelvin);
    bool post_pre_error_checking(double circuit_kelvin);
    void populate_clip_table();
    void clip_parameters(et_clip_warn mode, bool& clipped);
    // 1 on success, 0 when clipping was an error.
    int eval_int_params(double tk, double trk, double area_eff);
    void eval_Vtemp_indep_par(double tk, double trk, double area_eff);
    // Scales the temperature-dependent element values to tk (kelvin) against trk, clips them
    // and applies the area; fills the temperature-dependent internal values.
    void int_par_temp_rise(double tk, double trk, et_clip_warn mode, bool& clipped);
    // Limits a thermal-node step; true when it changed VT.
    static bool limit_temp(double& vt, double previous, double step);

    // ---- numerical helpers (guarded and smooth functions; the flag is set on replacement) ---
    static double MUT_exp(double x, int& overflow);
    static double MUT_pow(double base, double exponent, int& overflow);
    static double MUT_hyp(double x, double eps);
    static double MUT_dhypdx(double x, double eps);
    static double hypf(double x, double eps, double& d);
    static double hypexp1(double x, double lower, double width, double& ddx, double& dds);
    static double hypexp2(double x, double upper, double width, double& ddx, double& dds);
    static double ddhypexp2(double x, double upper, double width);
    static void MUT_eval_diode(double is, double v, double vn, double gmin, double& ieq, double& g,
                               double& i);
    static double MUT_eval_v_check(double is, double vt);

    // ---- what outputs and tests read -------------------------------------------------------
    [[nodiscard]] tvalue element(et_element e) const {
        return es_[e];
    }
    [[nodiscard]] std::vector<clip_row> const& clip_table() const {
        return clip_;
    }
    [[nodiscard]] double temperature_kelvin() const {
        return tk_;
    }
    [[nodiscard]] double reference_kelvin() const {
        return trk_;
    }
    [[nodiscard]] double phit() const {
        return phit_;
    }
    [[nodiscard]] double gmin_value() const {
        return cells_[cell_gmin];
    }
    [[nodiscard]] double cell(et_cell c) const {
        return cells_[c];
    }
    [[nodiscard]] double branch_voltage(et_volt v) const {
        return ob_[v];
    }
    [[nodiscard]] bool limited() const {
        return (status_ & 1U) != 0;
    }
    // The dissipated power of the last evaluation, per device.
    [[nodiscard]] double power() const {
        return power_;
    }
    // The per-device overlap capacitances (area-scaled, before the multiplicity).
    [[nodiscard]] double cbeo_one() const {
        return es_[esCBEO].v;
    }
    [[nodiscard]] double cbco_one() const {
        return es_[esCBCO].v;
    }
    [[nodiscard]] double multiplicity() const {
        return inst_values_[evM];
    }
    [[nodiscard]] double area() const {
        return inst_values_[evArea];
    }
    [[nodiscard]] std::int32_t noise_switch() const {
        return inst_int_values_[evNoise];
    }
    [[nodiscard]] bool n_type() const {
        return (flags & evNPolarity) != 0;
    }
    // The internal values preprocessing derives, by name (for tests).
    struct internal_values {
        double dEdx0, Efi, FIQS, VGZ0K, inv_VGZ0K, inv_re, inv_rcc, inv_rbc, inv_pc, inv_mtau,
            inv_axi, inv_ps, inv_mlf, inv_pe, inv_ihc, inv_scrcv, pow2_2mPE, pow2_PEm2;
        double inv_vde, inv_vdc, inv_ik, inv_rcv, inv_rcblx, inv_rcbli, inv_bf, inv_bri, inv_ver,
            inv_vef, inv_vds, inv_iks, inv_iss, inv_icss, V_CHECK, V_CHECK_S, VEMAX, VCMAX, VEMIN,
            VCMIN;
        tvalue inv_PHIT, IF0, EXPVDC, Qe0, Qb0, Qepi0, TAUratio, EXPVLR, xD0, VFE, BJC, VFC, fq0I,
            VFS, VGZ, nZEB, An, Bn;
        // The outer region's smooth limit of Vbc3 (extended modelling): its resistance-current
        // product wex = RCC·XEXT·(IS/BRI + ISS) and the voltage Vex = Vt·(2 - ln(wex/Vt)).
        tvalue wex, Vex;
    };
    [[nodiscard]] internal_values const& internals() const {
        return ip_;
    }

    // The noise inputs of the last evaluation, per device.
    struct noise_inputs {
        double ic, iavl, ib1, ib2, izteb, ib3, iex, xiex, isub, xisub, gem, gb2;
    };
    [[nodiscard]] noise_inputs const& noise_currents() const {
        return noise_in_;
    }
    // The single currents and charges of the last evaluation with charges, per device in node
    // terms, and the epilayer's quantities.
    struct op_values {
        double ib1, ib2, ib3, iex, xiex, iqs, xiwepi, vb2c2star;
        double qe, qte, qbe, qbc, qtc, qepi, qb1b2, qtex, xqtex, qex, xqex, qts, sqte;
    };
    [[nodiscard]] op_values const& operating_point() const {
        return op_;
    }

private:
    friend struct mextram_model;
    // The card's value by id (the table default without a card) and whether the card gives it.
    [[nodiscard]] double card_value(std::uint64_t id) const;
    [[nodiscard]] bool card_gives(std::uint64_t id) const;
    [[nodiscard]] std::string name_for_messages() const;
    // Whether a reservation's condition holds for this device.
    [[nodiscard]] bool holds(et_condition c);

    std::array<double, evRealCount> inst_values_{};
    std::array<std::int32_t, evIntCount> inst_int_values_{};
    std::uint32_t given_ = 0;
    std::uint32_t given_int_ = 0;
    std::array<tvalue, esCount> es_{};
    internal_values ip_{};
    double tk_ = 0.0, trk_ = 0.0, phit_ = 0.0;
    std::uint32_t status_ = 0;
    std::array<double, cellAll> cells_{};
    std::array<double, csBranchVoltages> ob_{};
    std::array<std::uint32_t, csNodeCount> n_{}; // node indices, set by get_stamp
    double power_ = 0.0;
    double vc3c4_ = 0.0, vc4c1_ = 0.0;
    double expVb2c2star_ = 0.0;
    noise_inputs noise_in_{};
    op_values op_{};
    std::vector<clip_row> clip_;
    // The card's values as preprocessing found them: the temperature scaling runs again at
    // every evaluation with a new device temperature and reads them from here, not through
    // the card's typed store.
    std::array<double, evModelCount> card_values_{};
    bool card_cached_ = false;
    void cache_card();
    double cached_card(std::uint64_t id) {
        if (!card_cached_) {
            cache_card();
        }
        return card_values_[id];
    }
};

class DEVPACK_MEXTRAM_API mextram_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
    bool error_checking(granite::circuit::model& card) const;
};

} // namespace voltaic::plugin::device

// The Spectre-compatible diode: its registration (diode3's tables and outputs through the
// manifest's parent, its own card preprocessing), its preprocessing and its node mark.
#include "voltaic/devpack_diode3/diode_spectre.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/devices/nodes.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/model.h>
#include <granite/util/math.h>

#include <algorithm>
#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vdev = voltaic::devices;
using granite::util::math::expfun;

namespace {

// The node flag of an internal node behind a large series conductance (value 8).
constexpr std::uint32_t csLargeConductanceFlag = 3;
// Compared with gs in get_nodes, so a series resistance of 1 milliohm or less reaches it.
constexpr double csLargeConductance = 1000.0; // S

} // namespace

// The aliases give this type diode3's model and instance parameter tables, and model cards pass
// through diode3's preprocessor. Only the per-instance preprocessing and the node mark below
// differ.
void diode_spectre::init_device() {
    gc::devices::register_device<diode_spectre>(csType);
    voltaic::devices::ac_evaluation::note<diode_spectre>(csType);
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    gc::devices::add_model_parameter_table_alias(csType, diode3::csType);
    gc::devices::add_instance_parameter_table_alias(csType, diode3::csType);
    gc::devices::register_model_preprocessor<diode3_model_preprocessor>(csType);
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIODE (spectre)";
    // A parent already set is kept, so calling this again does not replace it.
    if (m.related == nullptr) {
        m.related_type = diode3::csType;
        m.related = &gd::manifest::lookup(diode3::csType);
    }
}

std::uint64_t diode_spectre::get_self_size() const {
    return sizeof(diode_spectre);
}

// Turns card and instance values into the working values at device temperature, in order:
// geometry, temperature scaling, series resistance, breakdown, charges, limiting. A failed
// error_checking does not stop the work; its answer is returned at the end. A removed diode leaves
// early, after its temperature is stored.
vdev::all_true_return diode_spectre::preprocess(double temperature, gc::flattened* /*circuit*/) {
    bool const result = error_checking(temperature);
    m_eval = inst_values[evM];
    model_view const card = read_model();
    inst_values[evTemp] = device_temperature(card, temperature);
    if (removed()) {
        return vdev::all_true_return(true);
    }
    kf_ = card[evModKf];
    af_ = card[evModAf];
    double const tnom = card[evModTnom] + csKelvinOffset;
    tk = inst_values[evTemp] + csKelvinOffset;
    auto const tlev = truncated(card[evModTlev]);
    auto const tlevc = truncated(card[evModTlevc]);
    double const vt0 = csBoltzmannVolts * tnom;
    double const eg = card[evModEg];
    // Gap in eV at x kelvin. For tlev 2 it follows the card's eg, gap1 and gap2, otherwise fixed
    // silicon constants: at 300.15 K, 1.17 - 0.0455 gives about 1.1245.
    auto band_gap = [&](double x) {
        return tlev == 2 ? eg - card[evModGap1] * x * x / (card[evModGap2] + x)
                         : 1.17 - 4.73e-4 * x * x / (x + 636.0);
    };
    double const eg0 = band_gap(tnom);

    // Geometry: etching shortens the drawn width and length.
    double const shrink = card[evModShrink];
    // The instance value wins over the card's, and a card width counts only if it was given. A
    // zero or missing width or length falls through to the area and perimeter parameters.
    double const w = given.test(evW) ? inst_values[evW] : (card.given[evModW] ? card[evModW] : 0.0);
    bool const has_l = given.test(evL) || card.given[evModL];
    double const l = given.test(evL) ? inst_values[evL] : card[evModL];
    if (has_l && l != 0.0 && w != 0.0) {
        double const weff = shrink * w - card[evModXw];
        double const leff = shrink * l - card[evModEtchl];
        area_factor = weff * leff;
        perim_factor = 2.0 * (weff + leff);
    } else {
        area_factor =
            shrink * shrink * (given.test(evArea) ? inst_values[evArea] : card[evModArea]);
        perim_factor = shrink * (given.test(evPj) ? inst_values[evPj] : card[evModPj]);
    }
    mjsw = card[evModMjsw];
    double const pb = card[evModPb];
    double const php = card.given[evModPhp] ? card[evModPhp] : pb;
    double const mj = card[evModMj];
    double const rs = card[evModRs];
    double const rsw = card[evModRsw];

    double is_t = 0.0;
    double isw_t = 0.0;
    double resistance = 0.0;
    // At the nominal temperature the card values are taken as they stand; with dt = 0 and ratio =
    // 1 the corrections in the other branch vanish.
    if (tk == tnom) {
        vt = vt0;
        is_t = card[evModIs];
        isw_t = card[evModIsw];
        pb_t = pb;
        php_t = php;
        cj_t = card[evModCj];
        cjp_t = card[evModCjp];
        mj_t = mj;
        bv_eff = card[evModVb];
        tt_t = card[evModTt];
        // The sidewall term is skipped when rsw is zero, so a diode without perimeter does not
        // produce 0/0.
        resistance = rs / area_factor + (rsw != 0.0 ? rsw / perim_factor : 0.0);
    } else {
        double const dt = tk - tnom;
        double const ratio = tk / tnom;
        vt = csBoltzmannVolts * tk;
        double const egt = band_gap(tk);
        double const xti = card[evModXti];
        // An explicit eg outside tlev 2 is held constant over temperature; otherwise the gap is
        // taken at both temperatures. With eg 1.11, xti 3, and 300.15 K going to 400.15 K, the
        // exponent is about 0.86 + 10.73 = 11.59, before division by the emission coefficient.
        double const exponent = tlev != 2 && card.given[evModEg]
                                    ? xti * std::log(ratio) + eg / vt0 - eg / vt
                                    : xti * std::log(ratio) + eg0 / vt0 - egt / vt;
        is_t = card[evModIs] * expfun(exponent / card[evModN]);
        isw_t = card[evModIsw] * expfun(exponent / card[evModNs]);
        bv_eff = card[evModVb] * (1.0 + card[evModTcv] * dt + card[evModTbv2] * dt * dt);
        tt_t = card[evModTt] * (1.0 + card[evModTtt1] * dt + card[evModTtt2] * dt * dt);
        double const cj = card[evModCj];
        double const cjp = card[evModCjp];
        if (tlevc == 0) {
            // The same shift d applies to both potentials. They are computed first because the
            // capacitances below use the ratios pb_t / pb and php_t / php.
            double const d = (3.0 * std::log(ratio) + eg0 / vt0 - egt / vt) * vt;
            pb_t = pb * ratio - d;
            php_t = php * ratio - d;
            cj_t = cj * (1.0 + mj * (1.0 + 4e-4 * dt - pb_t / pb));
            cjp_t = cjp * (1.0 + mjsw * (1.0 + 4e-4 * dt - php_t / php));
        } else if (tlevc == 3) {
            double const e0 = tlev == 2 ? eg : 1.16;
            double const g2 = tlev == 2 ? card[evModGap2] : 1108.0;
            double const f = ((tnom / (tnom + g2) - 2.0) * (e0 - eg0) - (3.0 * vt0 + eg0)) / tnom;
            pb_t = pb + (pb / tnom + f) * dt;
            php_t = php + (php / tnom + f) * dt;
            cj_t = cj * (1.0 + 0.5 * dt * (pb / tnom + f) / pb);
            cjp_t = cjp * (1.0 + 0.5 * dt * (php / tnom + f) / php);
        } else if (tlevc == 1) {
            // Linear in dt: pb 0.8 with tpb 0.002 and dt 100 gives 0.6.
            pb_t = pb - card[evModTpb] * dt;
            php_t = php - card[evModTphp] * dt;
            cj_t = cj * (1.0 + card[evModCta] * dt);
            cjp_t = cjp * (1.0 + card[evModCtp] * dt);
        } else {
            pb_t = pb - card[evModTpb] * dt;
            php_t = php - card[evModTphp] * dt;
            cj_t = cj * expfun(mj * std::log(pb_t / pb));
            cjp_t = cjp * expfun(mjsw * std::log(php_t / php));
        }
        mj_t = mj * (1.0 + card[evModTm1] * dt + card[evModTm2] * dt * dt);
        double const fr = 1.0 + card[evModTrs] * dt + card[evModTrs2] * dt * dt;
        resistance = fr * rs / area_factor + (rsw != 0.0 ? fr * rsw / perim_factor : 0.0);
    }
    nvt = card[evModN] * vt;
    nvt_sw = card[evModNs] * vt;
    nvt_bv = card[evModNz] * vt;

    // A series resistance below the minimum goes, and its internal node with it.
    double const r = resistance / get_multiplicity();
    // The bit is written both ways, so preprocessing again at another temperature can bring the
    // internal node back. The test uses the resistance divided by the multiplicity, while the
    // conductance set below uses the undivided one.
    if (r > 0.0 && !is_small_resistor(r, card[evModRmin], card.given[evModRmin], "RS/AREA/M")) {
        status &= ~static_cast<std::uint32_t>(evNoSeriesNode);
    } else {
        status |= evNoSeriesNode;
    }
    set_series_conductance(resistance != 0.0 ? 1.0 / resistance : 0.0);

    // Critical voltage for unit area; vcrit below repeats it with the area-scaled current. For
    // is_t 1e-14 and nvt 0.02586 it is about 0.73 V.
    vcrit_unit = nvt * std::log(nvt / (csSqrt2 * is_t));
    is_eff = is_t * area_factor;
    isw_sep = isw_t * perim_factor;
    if (bv_eff != 0.0) {
        double const ir = (1.0 - expfun(-bv_eff / nvt)) * is_eff;
        double const ibv = card[evModIbv] * area_factor;
        // Shifts the knee so that the breakdown current equals ibv at the card's voltage. With 5
        // V, ibv 1e-3, ir 1e-14 and nvt_bv 0.02586, the shift is 0.655, giving 4.345. If ibv does
        // not exceed ir, the voltage stays; the floor below keeps the result at least nvt_bv.
        double const k = ibv > ir ? bv_eff - nvt_bv * std::log(ibv / ir) : bv_eff;
        bv_eff = std::max(nvt_bv, k);
    }
    prepare_charges(card);
    // A knee current of zero means none, stored as a zero inverse rather than a division by zero.
    ik_inv = card[evModIk] != 0.0 ? 1.0 / (card[evModIk] * area_factor) : 0.0;
    ikr_inv = card[evModIkr] != 0.0 ? 1.0 / (card[evModIkr] * area_factor) : 0.0;
    iksw_inv = card[evModIkp] != 0.0 ? 1.0 / (card[evModIkp] * area_factor) : 0.0;
    vcrit = nvt * std::log(nvt / (csSqrt2 * is_eff));
    fcpb = card[evModFc] * pb_t;
    fcpbsw = card[evModFcs] * php_t;
    // Adding 0.5 before truncating rounds to the nearest integer, so 1.6 selects mode 2.
    cap_mode = truncated(card[evModDcap] + 0.5);
    bool const imelt_given = card.given[evModImelt];
    double const imelt = card[evModImelt];
    // Forward and breakdown limits share the area current but differ in emission voltage; the
    // sidewall uses its own current. These calls need the temperature-scaled values from above.
    fwd_limit.preprocess(is_eff, nvt, imelt, imelt_given);
    sw_limit.preprocess(isw_sep, nvt_sw, imelt, imelt_given);
    bv_limit.preprocess(is_eff, nvt_bv, imelt, imelt_given);
    return vdev::all_true_return(result);
}

void diode_spectre::get_nodes(vdev::nodes& marks) {
    // Reads the status bit and gs that preprocess sets, so it must run afterwards. Without an
    // internal node there is nothing to mark.
    if (!removed() && (status & evNoSeriesNode) == 0 && gs >= csLargeConductance) {
        marks.set_node_flag(node(csInternal), csLargeConductanceFlag);
    }
}

} // namespace voltaic::plugin::device

// The preparation of a Mextram card and of each transistor before a set-up: the card's two
// option-driven changes, the instance checks, the device temperature, the element values
// (copied from the card, scaled by geometry and temperature, each temperature-dependent one
// with its temperature derivative), the clipping to the table's bounds and the internal values
// the equations share.
#include "voltaic/devpack_mextram/mextram.h"

#include "mextram_dual.h"

#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using T1 = mextram_ad::dual<1>;

namespace {

// Volts per kelvin and its reciprocal: Vt = csKoverQ * T gives 0.02585 V at 300 K. The inverse
// thermal voltage is formed from csQoverK directly.
constexpr double csKoverQ = 8.617086918058125e-5;
constexpr double csQoverK = 11604.849869906519;
constexpr double csExpLimit = 87.4237;
constexpr double csExpReplaced = 9.281763e35;

// The card parameter each element value copies, in element order.
constexpr char const* csElementNames[mextram::esCount] = {
    "tnom",  "dta",   "exmod", "exphi", "exavl", "exsub", "is",    "ik",   "ver",   "vef",  "bf",
    "ibf",   "mlf",   "xibi",  "izeb",  "nzeb",  "bri",   "ibr",   "vlr",  "xext",  "wavl", "vavl",
    "sfh",   "re",    "rbc",   "rbv",   "rcc",   "rcblx", "rcbli", "rcv",  "scrcv", "ihc",  "axi",
    "cje",   "vde",   "pe",    "xcje",  "cbeo",  "cjc",   "vdc",   "pc",   "xp",    "mc",   "xcjc",
    "cbco",  "mtau",  "taue",  "taub",  "tepi",  "taur",  "deg",   "xrec", "aqbo",  "ae",   "ab",
    "dais",  "aepi",  "aex",   "ac",    "acbl",  "dvgbf", "dvgbr", "vgb",  "vgc",   "vgj",  "vgzeb",
    "avgeb", "tvgeb", "dvgte", "af",    "kf",    "kfn",   "kavl",  "iss",  "iks",   "cjs",  "vds",
    "ps",    "vgs",   "as",    "rth",   "cth",   "ath",   "icss",  "asub"};

using E = mextram::et_element;
// The clipped element values, in clipping order.
constexpr E csClipRows[] = {
    E::esIS,    E::esIK,   E::esVER,  E::esVEF,  E::esBF,    E::esIBF,   E::esMLF,  E::esXIBI,
    E::esIZEB,  E::esNZEB, E::esBRI,  E::esIBR,  E::esXEXT,  E::esWAVL,  E::esVAVL, E::esSFH,
    E::esRE,    E::esRBC,  E::esRBV,  E::esRCC,  E::esRCBLX, E::esRCBLI, E::esRCV,  E::esSCRCV,
    E::esIHC,   E::esAXI,  E::esCJE,  E::esVDE,  E::esPE,    E::esXCJE,  E::esCBEO, E::esCJC,
    E::esVDC,   E::esPC,   E::esXP,   E::esMC,   E::esXCJC,  E::esCBCO,  E::esMTAU, E::esTAUE,
    E::esTAUB,  E::esTEPI, E::esTAUR, E::esXREC, E::esACBL,  E::esVGB,   E::esVGC,  E::esVGJ,
    E::esVGZEB, E::esAF,   E::esKF,   E::esKFN,  E::esKAVL,  E::esISS,   E::esIKS,  E::esCJS,
    E::esVDS,   E::esPS,   E::esVGS};
// Elements left out of the list, such as esRTH, esCTH and esDEG, get no clip row and keep
// out-of-range values. A change to the list has to change this count too.
static_assert(std::size(csClipRows) == 59);

// The element values eval_Vtemp_indep_par copies as they are.
constexpr E csCopied[] = {
    E::esTREF,  E::esDTA,   E::esEXMOD, E::esEXPHI, E::esEXAVL, E::esEXSUB, E::esRCC,   E::esRCBLX,
    E::esRCBLI, E::esRBC,   E::esRE,    E::esMLF,   E::esXIBI,  E::esIZEB,  E::esNZEB,  E::esVLR,
    E::esXEXT,  E::esWAVL,  E::esVAVL,  E::esSFH,   E::esSCRCV, E::esIHC,   E::esAXI,   E::esPE,
    E::esXCJE,  E::esCBEO,  E::esPC,    E::esMC,    E::esXCJC,  E::esCBCO,  E::esMTAU,  E::esXREC,
    E::esAQBO,  E::esAE,    E::esAB,    E::esDAIS,  E::esAEPI,  E::esAEX,   E::esAC,    E::esACBL,
    E::esDVGBF, E::esDVGBR, E::esVGB,   E::esVGC,   E::esVGJ,   E::esVGZEB, E::esAVGEB, E::esTVGEB,
    E::esDVGTE, E::esAF,    E::esKF,    E::esKFN,   E::esKAVL,  E::esPS,    E::esVGS,   E::esAS,
    E::esASUB};

// Model ids by element, from the table (looked up once).
std::array<std::uint64_t, mextram::esCount> const& element_ids() {
    // A function-local static: the lookup runs on the first call, and later calls return the same
    // array.
    static std::array<std::uint64_t, mextram::esCount> const ids = [] {
        std::array<std::uint64_t, mextram::esCount> v{};
        gc::parameter_table const& t = gc::devices::get_model_parameter_table(mextram::csType);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The index is both the position in csElementNames and the et_element value, so the
            // names must stay in the enum's order; a swapped pair would silently load one element
            // from another's card entry.
            v[i] = t.get_parameter(csElementNames[i]).id;
        }
        return v;
    }();
    return ids;
}

// The values card_value falls back on when the device has no model card, indexed by parameter id.
// Ids that are not real parameters hold 0.
std::array<double, mextram::evModelCount> const& table_defaults() {
    static std::array<double, mextram::evModelCount> const defaults = [] {
        std::array<double, mextram::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(mextram::csType).get_parameters()) {
            // The id is checked before it indexes the array, and the type before the default is
            // read as a double.
            if (p.id < mextram::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// The ids of the card's real values (the others are read through their own getters).
std::array<bool, mextram::evModelCount> const& real_ids() {
    // cache_card uses this mask to decide which ids may be read as doubles.
    static std::array<bool, mextram::evModelCount> const real = [] {
        std::array<bool, mextram::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(mextram::csType).get_parameters()) {
            if (p.id < mextram::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = true;
            }
        }
        return v;
    }();
    return real;
}

// Six decimals are enough for the range checks and absorb the round-off of subtracting 273.15, so
// a temperature or area exactly on its bound is not reported as outside it.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

// The guarded exponential of the temperature scaling: its derivative is 0 where it is
// replaced.
T1 gexp(T1 const& y) {
    if (y.v <= csExpLimit) {
        double const e = granite::util::math::expfun(y.v);
        return y.chain(e, e);
    }
    return T1(csExpReplaced);
}

// The smooth lower limit with a width that depends on the temperature.
T1 smooth_lower(T1 const& x, double lower, T1 const& width) {
    // hypexp1 returns the partial derivatives for the value and for the width. Both enter the
    // chain rule because the width is often Vt, which itself moves with temperature; a constant
    // width such as T1(0.1) adds nothing.
    double ddx = 0.0;
    double dds = 0.0;
    T1 r(mextram::hypexp1(x.v, lower, width.v, ddx, dds));
    r.d[0] = ddx * x.d[0] + dds * width.d[0];
    return r;
}

// The derivative p*b^(p-1) is taken from the result as p*r/b: for b = 2 and p = 3, r = 8 and the
// slope is 3*8/2 = 12. At b = 0 the slope is set to 0 instead of dividing by zero.
T1 guarded_pow(T1 const& b, double p) {
    int flag = 0;
    double const r = mextram::MUT_pow(b.v, p, flag);
    return b.chain(r, b.v != 0.0 ? p * r / b.v : 0.0);
}

// base^p, shortcut for the exponents whose power is the base itself or its square.
T1 tpower(T1 const& base, double p) {
    // An exponent of 0 gives a constant, with a temperature derivative of exactly 0.
    if (p == 0.0) {
        return T1(1.0);
    }
    if (p == 1.0) {
        return base;
    }
    if (p == 2.0) {
        return base * base;
    }
    return mextram_ad::pow(base, p);
}

// Slot 0 is the temperature derivative because int_par_temp_rise seeds the temperature as variable
// 0.
mextram::tvalue as_tvalue(T1 const& x) {
    return {x.v, x.d[0]};
}

} // namespace

double mextram::card_value(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

// Fills the copy that int_par_temp_rise reads through cached_card, so it has to run before the
// scaling whenever the card may have changed. Ids that are not real parameters are stored as 0.
void mextram::cache_card() {
    auto const& real = real_ids();
    for (std::uint64_t id = 0; id < evModelCount; ++id) {
        card_values_[id] = real[id] ? card_value(id) : 0.0;
    }
    card_cached_ = true;
}

// Tells a value written by the user from a default, which card_value cannot do. Without a card
// nothing counts as given.
bool mextram::card_gives(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr && card->is_user_parameter(id);
}

// ---- the card ----------------------------------------------------------------------------------

bool mextram_model_preprocessor::operator()(gc::model& card) const {
    osprey::options& options = osprey::options::instance();
    osprey::option const* tempmax = options.find("tempmax");
    // The option replaces the card's upper temperature bound only when it was set somewhere other
    // than the application's defaults; otherwise the card's own tempmax stands.
    if (tempmax != nullptr && tempmax->get_source() != osprey::option::appdef) {
        card.set_parameter(mextram::evMod_tempmax, options.get_option_as<double>("tempmax"));
    }
    // Unless mextram_fex is on, any positive exmod becomes 2, so exmod=1 is evaluated as 2, while
    // 0 is left as it is.
    if (card.get_double_parameter(mextram::evMod_exmod) > 0.0 &&
        !options.get_option_as<bool>("mextram_fex")) {
        card.set_parameter(mextram::evMod_exmod, 2.0);
    }
    return true;
}

bool mextram_model_preprocessor::error_checking(gc::model& /*card*/) const {
    return true;
}

// ---- the instance ------------------------------------------------------------------------------

vd::all_true_return mextram::preprocess(double temperature, gc::flattened* /*circuit*/) {
    // The checks come first: on failure no temperature is resolved and no element value is
    // computed.
    if (!pre_pre_error_checking(temperature)) {
        return vd::all_true_return(false);
    }
    // An instance temperature wins outright. Otherwise the card's t_abs, or else the circuit
    // temperature plus t_rel_global, is the base, and trise is added to it: 27 C in the circuit
    // with t_rel_global=10 and trise=5 gives 42 C. The given bit is not set here, so the next
    // preprocessing resolves the temperature afresh.
    if ((given_ & (1U << evTemp)) == 0) {
        double temp = temperature - 273.15;
        if (card_gives(evMod_t_abs)) {
            temp = card_value(evMod_t_abs);
        } else if (card_gives(evMod_t_rel_global)) {
            temp = temperature - 273.15 + card_value(evMod_t_rel_global);
        }
        if ((given_ & (1U << evTrise)) != 0) {
            temp += inst_values_[evTrise];
        }
        inst_values_[evTemp] = temp;
    }
    // Both calls must precede eval_int_params, which reads the cached card values and the clip
    // rows.
    cache_card();
    populate_clip_table();
    int const ok = eval_int_params(inst_values_[evTemp] + 273.15, card_value(evMod_tnom) + 273.15,
                                   card_value(evMod_mult) * inst_values_[evArea]);
    cells_[cell_one] = 1.0;
    cells_[cell_gmin] = osprey::options::instance().get_option_as<double>("gmin");
    return vd::all_true_return(ok == 1);
}

// Runs through all the checks before returning, so one run reports every problem. The result is
// false only for a resistance below rmin or a given temperature at or below absolute zero; the
// outcome of the range_check calls does not enter it.
bool mextram::pre_pre_error_checking(double circuit_kelvin) {
    bool ok = true;
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    double const area = inst_values_[evArea];
    struct named {
        std::uint64_t id;
        char const* name;
    };
    for (named const& r :
         {named{evMod_rbc, "RBC/AREA"}, named{evMod_rcc, "RCC/AREA"}, named{evMod_re, "RE/AREA"}}) {
        double const value = card_value(r.id);
        // A resistance or area of 0 skips the test, which also avoids the division by zero. With
        // re=1e-3, area 1 and rmin=1e-2, 1e-3 is below the minimum and the device is refused.
        if (value != 0.0 && area != 0.0 && rmin > value / area) {
            range_error(r.name, value / area, "<", "RMIN", rmin);
            ok = false;
        }
    }
    double const temp = inst_values_[evTemp];
    if ((given_ & (1U << evTemp)) != 0 && temp <= -273.15) {
        range_error("TEMP", temp, "<", "absolute zero");
        ok = false;
    }
    // A stored temperature below absolute zero is not range-checked itself; the circuit
    // temperature in Celsius takes its place.
    double const checked = temp >= -273.15 ? temp : circuit_kelvin - 273.15;
    range_check(round6(checked), round6(card_value(evMod_tempmin)),
                round6(card_value(evMod_tempmax)), "temp");
    range_check(round6(area), round6(card_value(evMod_areamin)), round6(card_value(evMod_areamax)),
                "area");
    // The unsigned cast turns negative values into large ones, so a single comparison catches
    // everything except 0 and 1. The value is then set to 1 and the set-up goes on.
    if (static_cast<std::uint32_t>(inst_int_values_[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values_[evNoise],
                                           std::string(csType), name_for_messages());
        inst_int_values_[evNoise] = 1;
    }
    return ok;
}

bool mextram::post_pre_error_checking(double /*circuit_kelvin*/) {
    return true;
}

void mextram::populate_clip_table() {
    // Rebuilt, not extended: a device is preprocessed again at every parameter change.
    clip_.clear();
    gc::parameter_table const& table = gc::devices::get_model_parameter_table(csType);
    for (E e : csClipRows) {
        // Each row keeps a pointer to this entry, for its name and bounds, so the table must
        // outlive the rows.
        gc::parameter const& entry = table.get_parameter(csElementNames[e]).root();
        clip_.push_back({e, &entry, entry.get_min<double>(), entry.get_max<double>()});
    }
}

// Sets clipped but does not clear it, so the caller has to start it at false. The mode selects the
// message channel or silence; the value is clipped in every mode, and whether clipping is fatal is
// decided in eval_int_params.
void mextram::clip_parameters(et_clip_warn mode, bool& clipped) {
    for (clip_row const& row : clip_) {
        double& v = es_[row.element].v;
        double const lo = row.lo;
        double const hi = row.hi;
        char const* relation = nullptr;
        double bound = 0.0;
        if (v < lo) {
            relation = "<";
            bound = lo;
        } else if (v > hi) {
            relation = ">";
            bound = hi;
        } else {
            continue;
        }
        clipped = true;
        if (mode != evClipSilent) {
            auto& channel = mode == evClipWarn ? voltaic::glWarning : voltaic::glError;
            channel.do_named_packet("MODEL-17", name_for_messages(), model_name(),
                                    std::string(row.entry->name), v, std::string(relation), bound);
        }
        // Assigned after the message, which therefore shows the value before clipping.
        v = bound;
    }
}

// eval_Vtemp_indep_par has to run first, because the temperature scaling reads its copies and
// VGZ0K. Returns 1 on success and 0 when something was clipped in "error" mode.
int mextram::eval_int_params(double tk, double trk, double area_eff) {
    eval_Vtemp_indep_par(tk, trk, area_eff);
    bool clipped = false;
    std::string const mode = osprey::options::instance().get_option_as<std::string>("mextram_clip");
    // Every setting other than "error" behaves as a warning: the clipped values are used and the
    // device is accepted.
    if (mode != "error") {
        int_par_temp_rise(tk, trk, evClipWarn, clipped);
        if (clipped) {
            voltaic::glWarning.do_named_packet("MODEL-16", name_for_messages(), model_name(),
                                               tk - 273.15);
        }
        return 1;
    }
    int_par_temp_rise(tk, trk, evClipError, clipped);
    if (clipped) {
        voltaic::glError.do_named_packet("MODEL-16", name_for_messages(), model_name(),
                                         tk - 273.15);
        return 0;
    }
    return 1;
}

void mextram::eval_Vtemp_indep_par(double tk, double trk, double area_eff) {
    auto const& ids = element_ids();
    for (E e : csCopied) {
        es_[e] = {card_value(ids[e]), 0.0};
    }
    es_[esCTH] = {card_value(evMod_cth), 0.0};
    es_[esATH] = {card_value(evMod_ath), 0.0};
    // The thermal resistance follows the device temperature as a power law: with ath = 1, 330 K
    // against a reference of 300 K gives 1.1 times rth. Its stored derivative is 0.
    es_[esRTH] = {card_value(evMod_rth) * std::pow(tk / trk, es_[esATH].v), 0.0};
    // The derived values are formed from the copies as clipping will leave them, so that an
    // out-of-range card value (clipped with a warning) gives no infinite or NaN derived value.
    auto bounded = [&](E e) {
        // Works on a copy and leaves es_ alone, so the later clipping still sees and reports the
        // original value. An element without a clip row comes back unchanged.
        double v = es_[e].v;
        for (clip_row const& row : clip_) {
            if (row.element == e) {
                v = std::clamp(v, row.entry->get_min<double>(), row.entry->get_max<double>());
            }
        }
        return v;
    };
    double const vavl = bounded(esVAVL);
    double const wavl = bounded(esWAVL);
    double const sfh = bounded(esSFH);
    double const axi = bounded(esAXI);
    double const af = bounded(esAF);
    double const mlf = bounded(esMLF);
    double const pe = bounded(esPE);
    int flag = 0;
    ip_.dEdx0 = 2.0 * vavl / (wavl * wavl);
    // For sfh = 0.3 this is 1.3/1.6 = 0.8125; for axi = 0.3 the next line gives 1/(1 + 0.3*ln(1 +
    // e^-3.333)), about 0.990.
    ip_.Efi = (sfh + 1.0) / (2.0 * sfh + 1.0);
    ip_.FIQS = 1.0 / (1.0 + axi * std::log(1.0 + MUT_exp(-1.0 / axi, flag)));
    // Thermal resistance falls and thermal capacitance grows with the effective area. An area of 0
    // cannot be divided by, so that branch puts in very large resistances, a tiny capacitance and
    // no flicker-noise coefficients.
    if (area_eff != 0.0) {
        es_[esCTH].v *= area_eff;
        es_[esSCRCV].v /= area_eff;
        es_[esRTH].v /= area_eff;
        es_[esKF].v *= std::pow(area_eff, 1.0 - af);
        // For mlf = 1 the exponent reduces to 1 - af, the same as for KF; for mlf = 2 it is -1
        // whatever af is, so an area of 2 halves KFN.
        es_[esKFN].v *= std::pow(area_eff, 2.0 * (1.0 - mlf) + (mlf - 2.0) * af + 1.0);
        ip_.inv_scrcv = 1.0 / es_[esSCRCV].v;
    } else {
        es_[esKF].v = 0.0;
        es_[esKFN].v = 0.0;
        es_[esSCRCV].v = 1e12;
        es_[esRTH].v = 1e12;
        es_[esCTH].v = 1e-12;
        ip_.inv_scrcv = 1e-12;
    }
    // The inverses of RE, RCC and RBC are provisional: int_par_temp_rise overwrites them with
    // those of the temperature- and area-scaled values.
    ip_.inv_re = 1.0 / bounded(esRE);
    ip_.inv_rcc = 1.0 / bounded(esRCC);
    ip_.inv_rbc = 1.0 / bounded(esRBC);
    ip_.inv_pc = 1.0 / bounded(esPC);
    ip_.inv_mtau = 1.0 / bounded(esMTAU);
    ip_.inv_axi = 1.0 / axi;
    ip_.inv_ps = 1.0 / bounded(esPS);
    ip_.inv_mlf = 1.0 / mlf;
    ip_.inv_pe = 1.0 / pe;
    double const ihc = bounded(esIHC) * area_eff;
    // An area or ihc of 0 gives an inverse of 0 instead of infinity.
    ip_.inv_ihc = ihc != 0.0 ? 1.0 / ihc : 0.0;
    es_[esCBEO].v *= area_eff;
    es_[esIHC].v *= area_eff;
    es_[esCBCO].v *= area_eff;
    ip_.pow2_2mPE = std::pow(2.0, 2.0 - pe);
    ip_.pow2_PEm2 = 1.0 / ip_.pow2_2mPE;
    double d1 = 0.0;
    double d2 = 0.0;
    double const vgzeb = es_[esVGZEB].v;
    // The gap voltage extrapolated from the reference temperature. int_par_temp_rise subtracts the
    // same expression at the device temperature, so the two cancel at trk and give back about
    // vgzeb. The derivatives d1 and d2 are not used.
    ip_.VGZ0K =
        hypexp1(vgzeb + es_[esAVGEB].v * trk * trk / (trk + es_[esTVGEB].v), 0.05, 0.1, d1, d2);
    ip_.inv_VGZ0K = 1.0 / ip_.VGZ0K;
}

// Scales the card to tk, clips, applies the area, then derives the shared values in ip_; that
// order matters because each stage reads the previous one's es_. The scaled values are formed from
// the cached card rather than from the last es_, so a call at a new temperature does not compound
// the earlier scaling.
void mextram::int_par_temp_rise(double tk, double trk, et_clip_warn mode, bool& clipped) {
    tk_ = tk;
    trk_ = trk;
    // Seeds the derivative: everything computed from TK carries its own d/dT along.
    T1 const TK = T1::variable(tk, 0);
    T1 const Vt = csKoverQ * TK;
    double const VtR = csKoverQ * trk;
    // Zero at the reference temperature and negative above it, so factors of the form gexp(-V *
    // dVinv) are 1 at trk and grow with heat. From 298.15 K to 398.15 K it is 29.147 - 38.923 =
    // -9.776 per volt.
    T1 const dVinv = 1.0 / Vt - 1.0 / VtR;
    T1 const tN = TK / trk;
    T1 const L = -3.0 * Vt * mextram_ad::log(tN);
    auto c = [&](std::uint64_t id) { return cached_card(id); };
    double const ae = c(evMod_ae), aqbo = c(evMod_aqbo), ab = c(evMod_ab), aepi = c(evMod_aepi),
                 dais = c(evMod_dais), as = c(evMod_as), asub = c(evMod_asub), aex = c(evMod_aex);
    double const AC = es_[esAC].v, ACBL = es_[esACBL].v;
    T1 const fAE = tpower(tN, ae);
    T1 const fAQBO = tpower(tN, aqbo);
    T1 const fAB = tpower(tN, ab);
    T1 const fAEPI = tpower(tN, aepi);
    T1 const fDAIS = tpower(tN, dais);
    T1 const fAS = tpower(tN, 1.0 - as);
    T1 const fASUB = tpower(tN, 3.5 - 0.5 * asub);

    auto set = [&](E e, T1 const& x) { es_[e] = as_tvalue(x); };
    // Resistances.
    set(esRE, c(evMod_re) * fAE);
    set(esRBC, c(evMod_rbc) * tpower(tN, aex));
    set(esRBV, c(evMod_rbv) * fAB / fAQBO);
    set(esRCC, c(evMod_rcc) * tpower(tN, AC));
    set(esRCBLX, c(evMod_rcblx) * tpower(tN, ACBL));
    set(esRCBLI, c(evMod_rcbli) * tpower(tN, ACBL));
    set(esRCV, c(evMod_rcv) * fAEPI);
    // Junction potentials and capacitances.
    double const vde = c(evMod_vde), vdc = c(evMod_vdc), vds = c(evMod_vds);
    double const pe = c(evMod_pe), pc = c(evMod_pc), ps = c(evMod_ps), xp = c(evMod_xp);
    // At tk = trk, tN is 1 and L is 0, so the argument is vde itself. The smooth lower limit of
    // 0.05 V keeps a hot junction's potential from reaching zero or below, where the ratio vde /
    // VDE would break down.
    T1 const VDE = smooth_lower(vde * tN + L + c(evMod_vgb) * (1.0 - tN), 0.05, Vt);
    T1 const Pe = guarded_pow(vde / VDE, pe);
    set(esVDE, VDE);
    set(esCJE, c(evMod_cje) * Pe);
    T1 const VDC = smooth_lower(vdc * tN + L + c(evMod_vgc) * (1.0 - tN), 0.05, Vt);
    // Only the share 1 - xp of the capacitance follows the temperature. Storing xp / U below keeps
    // the constant part fixed, since cjc*U times xp/U is cjc*xp: with xp = 0.2 and a power of 1.5,
    // U = 1.4 and XP = 0.143, whose product is again 0.2.
    T1 const U = (1.0 - xp) * guarded_pow(vdc / VDC, pc) + xp;
    set(esVDC, VDC);
    set(esCJC, c(evMod_cjc) * U);
    set(esXP, xp / U);
    T1 const VDS = smooth_lower(vds * tN + L + c(evMod_vgs) * (1.0 - tN), 0.05, Vt);
    set(esVDS, VDS);
    set(esCJS, c(evMod_cjs) * guarded_pow(vds / VDS, ps));
    // Early voltages.
    set(esVER, c(evMod_ver) * fAQBO / Pe);
    set(esVEF, c(evMod_vef) * fAQBO / U);
    // Gains and currents.
    double const mlf = c(evMod_mlf);
    set(esBF, c(evMod_bf) * fAE / (fAB * fAQBO) * gexp(-c(evMod_dvgbf) * dVinv));
    set(esBRI, c(evMod_bri) * gexp(-c(evMod_dvgbr) * dVinv));
    T1 const tN2 = tN * tN;
    // The power of tN adds up to 4 + dais - ab - aqbo; the exponential carries the band-gap
    // dependence.
    T1 const IS = c(evMod_is) * tN2 * tN2 * fDAIS / (fAB * fAQBO) * gexp(-c(evMod_vgb) * dVinv);
    set(esIS, IS);
    set(esIK, c(evMod_ik) * tN / fAB);
    set(esIBF, c(evMod_ibf) * tpower(tN, 6.0 - 2.0 * mlf) * gexp(-c(evMod_vgj) * dVinv / mlf));
    set(esIBR, c(evMod_ibr) * tN2 * gexp(-0.5 * c(evMod_vgc) * dVinv));
    // Zener tunnelling.
    T1 VGZ(0.0);
    T1 nZEB(0.0);
    // Without a tunnelling current the block is skipped: VGZ and nZEB stay 0 and esIZEB keeps its
    // copied value. This also avoids dividing by vgzeb when it is not needed.
    if (c(evMod_izeb) > 0.0) {
        double const avgeb = es_[esAVGEB].v, tvgeb = es_[esTVGEB].v, vgzeb = es_[esVGZEB].v;
        VGZ = smooth_lower(ip_.VGZ0K - TK * TK * avgeb / (TK + tvgeb), 0.05, T1(0.1));
        // At the reference temperature Pe is 1, VDE is close to vde and VGZ close to vgzeb, so a
        // is about 1, nZEB about NZEB, and the scaled current returns to about izeb.
        T1 const a = Pe * VDE / (vde * mextram_ad::sqrt(VGZ / vgzeb));
        double const NZEB = es_[esNZEB].v;
        nZEB = NZEB * VGZ / (vgzeb * a);
        set(esIZEB, c(evMod_izeb) * a * (VDE / vde) * mextram_ad::exp(NZEB - nZEB));
    }
    // Transit times and charges.
    double const taub = c(evMod_taub), tepi = c(evMod_tepi), taur = c(evMod_taur);
    // TAUB and TEPI are kept as locals because TAUR scales with their sum: if taub + tepi goes
    // from 5 to 7.5, taur grows by 1.5. When both are 0 there is no ratio and taur stays as given.
    T1 const TAUB = taub * fAB * fAQBO / tN;
    T1 const TEPI = tepi * fAEPI / tN;
    set(esTAUE, c(evMod_taue) * fAB / tN2 * gexp(-c(evMod_dvgte) * dVinv));
    set(esTAUB, TAUB);
    set(esTEPI, TEPI);
    set(esTAUR, taub + tepi > 0.0 ? taur * (TAUB + TEPI) / (taub + tepi) : T1(taur));
    set(esDEG, c(evMod_deg) * fAQBO);
    // Substrate.
    double const vgs = c(evMod_vgs), icss = c(evMod_icss), is = c(evMod_is), iss = c(evMod_iss);
    T1 const ISS = iss * tN2 * tN * fAS * gexp(-vgs * dVinv);
    set(esISS, ISS);
    set(esICSS, icss >= 0.0 ? icss * fASUB * gexp(-vgs * dVinv) : T1(icss));
    // The knee current follows IS and inversely ISS. If either divisor is not positive the ratio
    // is left out, which avoids a division by zero.
    if (is <= 0.0 || ISS.v <= 0.0) {
        set(esIKS, c(evMod_iks) * fAS);
    } else {
        set(esIKS, c(evMod_iks) * fAS * (IS / is) * (iss / ISS));
    }

    // Has to come before the area scaling below, so that the currents, capacitances and
    // resistances scaled there are compared with the table's bounds per unit area.
    clip_parameters(mode, clipped);

    double const A = inst_values_[evArea];
    if (A != 1.0) {
        // The area is a constant factor, so the value and its temperature derivative scale alike.
        auto scale = [&](E e, double k) {
            es_[e].v *= k;
            es_[e].dt *= k;
        };
        for (E e : {esIS, esIK, esIBF, esIBR, esIZEB, esCJE, esCJC, esISS, esIKS, esCJS}) {
            scale(e, A);
        }
        // A negative icss is a switch, not a current: it is neither temperature- nor area-scaled,
        // and V_CHECK_S then uses ISS in place of ICSS.
        if (icss >= 0.0) {
            scale(esICSS, A);
        }
        if (A != 0.0) {
            for (E e : {esRE, esRCC, esRCBLX, esRCBLI, esRCV, esRBC, esRBV}) {
                scale(e, 1.0 / A);
            }
        } else {
            // An area of 0 turns the resistances into near-open circuits with no temperature
            // dependence. RCBLX and RCBLI do so only if they are not 0; a 0 is kept and gives an
            // inverse of 0.
            for (E e : {esRE, esRCC, esRCV, esRBC, esRBV}) {
                es_[e] = {1e12, 0.0};
            }
            for (E e : {esRCBLX, esRCBLI}) {
                if (es_[e].v != 0.0) {
                    es_[e] = {1e12, 0.0};
                }
            }
        }
    }
    auto inv = [](double v) { return v != 0.0 ? 1.0 / v : 0.0; };
    ip_.inv_vde = 1.0 / es_[esVDE].v;
    ip_.inv_vdc = 1.0 / es_[esVDC].v;
    ip_.inv_ik = inv(es_[esIK].v); // an area of 0 leaves no knee current
    ip_.inv_rcv = 1.0 / es_[esRCV].v;
    ip_.inv_re = 1.0 / es_[esRE].v;
    ip_.inv_rcc = 1.0 / es_[esRCC].v;
    ip_.inv_rcblx = inv(es_[esRCBLX].v);
    ip_.inv_rcbli = inv(es_[esRCBLI].v);
    ip_.inv_rbc = 1.0 / es_[esRBC].v;
    ip_.inv_bf = 1.0 / es_[esBF].v;
    ip_.inv_bri = 1.0 / es_[esBRI].v;
    ip_.inv_ver = 1.0 / es_[esVER].v;
    ip_.inv_vef = 1.0 / es_[esVEF].v;
    ip_.inv_vds = 1.0 / es_[esVDS].v;
    ip_.inv_iks = inv(es_[esIKS].v);
    if (es_[esISS].v != 0.0) {
        ip_.inv_iss = 1.0 / es_[esISS].v;
    }
    if (es_[esICSS].v != 0.0) {
        ip_.inv_icss = 1.0 / es_[esICSS].v;
    }
    T1 const inv_PHIT = csQoverK / TK;
    ip_.inv_PHIT = as_tvalue(inv_PHIT);
    phit_ = 1.0 / inv_PHIT.v;
    ip_.V_CHECK = MUT_eval_v_check(es_[esIS].v, phit_);
    ip_.V_CHECK_S = MUT_eval_v_check(icss < 0.0 ? es_[esISS].v : es_[esICSS].v, phit_);
    // Impact ionisation.
    double const d = tk - 300.0;
    // The quadratic peaks at d = 225, that is 525 K: 1 + 0.162 - 0.081 = 1.081, with slope 7.2e-4
    // - 3.2e-6*225 = 0. The constant branch above it therefore joins without a step in the value
    // or the derivative.
    double const BnT_Bn = d < 225.0 ? 1.0 + 7.2e-4 * d - 1.6e-6 * d * d : 1.081;
    double const g = d < 225.0 ? 7.2e-4 - 3.2e-6 * d : 0.0;
    double const bn = n_type() ? 1.23e8 : 2.04e8;
    ip_.An = {n_type() ? 7.03e7 : 1.58e8, 0.0};
    ip_.Bn = {bn * BnT_Bn, bn * g};
    // The derived values, from the element values as clipped and scaled.
    auto tv = [&](E e) {
        T1 r(es_[e].v);
        r.d[0] = es_[e].dt;
        return r;
    };
    T1 const ISa = tv(esIS), IKa = tv(esIK), TAUEa = tv(esTAUE), TAUBa = tv(esTAUB),
             TEPIa = tv(esTEPI), TAURa = tv(esTAUR), RCVa = tv(esRCV), VDCa = tv(esVDC),
             VDEa = tv(esVDE), XPa = tv(esXP), DEGa = tv(esDEG), VDSa = tv(esVDS);
    double const MTAU = es_[esMTAU].v, PE = es_[esPE].v, PC = es_[esPC].v, PS = es_[esPS].v;
    bool const knee = IKa.v != 0.0;
    ip_.IF0 = knee ? as_tvalue(4.0 * ISa / IKa) : tvalue{};
    ip_.EXPVDC = as_tvalue(gexp(VDCa * inv_PHIT));
    // The ratio IS/IK needs a knee current, and with IK, IS or TAUE at 0 the charge is simply set
    // to 0 with no derivative.
    ip_.Qe0 = knee && ISa.v != 0.0 && TAUEa.v != 0.0
                  ? as_tvalue(TAUEa * IKa * guarded_pow(ISa / IKa, 1.0 / MTAU))
                  : tvalue{};
    ip_.Qb0 = as_tvalue(IKa * TAUBa);
    // The epilayer charge's temperature derivative is kept like every other one, so that the
    // thermal capacitances are the derivatives of the charges.
    ip_.Qepi0 = as_tvalue(4.0 * TEPIa / (RCVa * inv_PHIT));
    ip_.TAUratio = TAUBa.v + TEPIa.v > 0.0 ? as_tvalue(TAURa / (TAUBa + TEPIa)) : tvalue{};
    ip_.EXPVLR = as_tvalue(gexp(0.5 * es_[esVLR].v * inv_PHIT));
    ip_.xD0 = as_tvalue(es_[esWAVL].v * mextram_ad::sqrt(VDCa / es_[esVAVL].v));
    // For PE = 0.5, 3^-2 = 1/9 and VFE is 0.889 times VDE. VFC below has the same form with BJC in
    // place of 3.
    ip_.VFE = as_tvalue(VDEa * (1.0 - std::pow(3.0, -1.0 / PE)));
    // Needs XP below 1. XP = 0.2 gives 1.8/0.8 = 2.25.
    T1 const BJC = (2.0 - XPa) / (1.0 - XPa);
    ip_.BJC = as_tvalue(BJC);
    ip_.VFC = as_tvalue(VDCa * (1.0 - mextram_ad::pow(BJC, -1.0 / PC)));
    // w/(e^w - 1) tends to 1 as w goes to 0, where the formula itself would be 0/0, so DEG = 0
    // gets that limit directly. For w = 1 the factor is 0.582; beyond csExpLimit the denominator
    // is replaced by a constant to avoid overflow.
    if (DEGa.v != 0.0) {
        T1 const w = DEGa * inv_PHIT;
        ip_.fq0I = w.v <= csExpLimit ? as_tvalue(w / (mextram_ad::exp(w) - 1.0))
                                     : as_tvalue(w / csExpReplaced);
    } else {
        ip_.fq0I = {1.0, 0.0};
    }
    ip_.VEMAX = 0.7;
    ip_.VCMAX = es_[esVDC].v;
    // The reverse limit is the Early voltage but no lower than -10 V: VER = 2.5 gives -2.5, VER =
    // 1e6 gives -10.
    ip_.VEMIN = std::max(-es_[esVER].v, -10.0);
    ip_.VCMIN = std::max(-es_[esVEF].v, -10.0);
    ip_.VFS = as_tvalue(VDSa * (1.0 - std::pow(2.0, -1.0 / PS)));
    ip_.VGZ = as_tvalue(VGZ);
    ip_.nZEB = as_tvalue(nZEB);
    // In the operations of the evaluation, so that its values are the same bits; the thermal
    // voltage's temperature derivative is the one the evaluation gives it.
    T1 Vte(phit_);
    // phit_ is proportional to temperature, so its derivative is phit_ / T.
    Vte.d[0] = phit_ / tk_;
    T1 const wex = tv(esRCC) * es_[esXEXT].v * (ISa / tv(esBRI) + tv(esISS));
    ip_.wex = as_tvalue(wex);
    // The logarithm needs a positive argument; with wex at 0, for example because XEXT is 0, Vex
    // is set to 0.
    ip_.Vex = wex.v > 0.0 ? as_tvalue(Vte * (2.0 - mextram_ad::log(wex / Vte))) : tvalue{};
}

// Limits the thermal node's voltage between iterations and returns whether it changed vt. The
// floor of -10 is tested first; apart from it, falls are not limited.
bool mextram::limit_temp(double& vt, double previous, double step) {
    if (vt < -10.0) {
        vt = -10.0;
        return true;
    }
    if (vt - previous > step) {
        // A rise beyond step is compressed logarithmically: from 0 to 50 with step 5 becomes ln(1
        // + 20) = 3.04. The step must be positive.
        vt = previous + std::log(1.0 + 2.0 * (vt - previous) / step);
        return true;
    }
    return false;
}

} // namespace voltaic::plugin::device

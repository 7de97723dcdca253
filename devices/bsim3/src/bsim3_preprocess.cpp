// The checks and completion of a BSIM3 model card, the preparation of each transistor before a
// set-up (dimensions, temperature, its size-dependent set, junction limits, series
// conductances, the device checks) and the threshold block the evaluations start from.
#include "voltaic/devpack_bsim3/bsim3.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>

#include <osprey/options.h>

#include <boost/any.hpp>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

using card_state_pointer = std::shared_ptr<bsim3_card_state>;

// Range tests round both sides with this first, so that tiny numerical noise in a value does not
// push it over a limit it is meant to equal.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// The card's completion record, made when absent.
bsim3_card_state& card_state(gc::model& card) {
    // The pointer form of any_cast gives null when the slot is empty or holds another type, so
    // either case falls through and a new record is stored. An empty shared pointer is treated the
    // same way.
    if (auto* held = boost::any_cast<card_state_pointer>(&card.get_extra_data());
        held != nullptr && *held != nullptr) {
        return **held;
    }
    auto made = std::make_shared<bsim3_card_state>();
    // The reference is taken before the pointer is moved. It stays valid because the card's slot
    // then owns the same object.
    bsim3_card_state& state = *made;
    card.get_extra_data() = card_state_pointer(std::move(made));
    return state;
}

// The card checks and completion. `report` false sends nothing (a card completed again).
class card_completion {
public:
    card_completion(gc::model& card, bool report) : card_(card), report_(report) {}

    double get(std::uint64_t id) const { return card_.get_double_parameter(id); }
    bool gives(std::uint64_t id) const { return card_.is_user_parameter(id); }
    void set(std::uint64_t id, double v) { card_.set_parameter(id, v); }
    // Any polarity other than evPType counts as N type, so the sign rules below have two cases.
    bool n_type() const { return card_.get_polarity() != gc::model::evPType; }

    // A warning once per card and text: each point of a parameter sweep extracts the card
    // again.
    template <typename... A> void warn(char const* id, std::string const& key, A const&... args) {
        // The order of the two tests matters: a quiet completion stops at report_ and never asks
        // for the first notice, so it cannot use up a warning that a reporting run still has to
        // send. The key joins id and parameter, so "BSIM-1:VDSMAX" and "BSIM-1:VBSMAX" are
        // separate notices.
        if (report_ && card_.first_notice(std::string(id) + ":" + key)) {
            voltaic::glWarning.do_named_packet(id, args...);
        }
    }
    // Unlike warn(), this does not filter repeats: each reporting run that meets the error sends
    // it again.
    template <typename... A> void error(char const* id, A const&... args) {
        if (report_) {
            voltaic::glError.do_named_packet(id, args...);
        }
    }

    // Besides testing, this corrects the card in place: it turns signs, fills tnom and replaces
    // some defaults. It returns false only for a nominal temperature at or below absolute zero or
    // a grading coefficient of 1 or more. It does not stop at the first error, so one run reports
    // them all.
    bool checks() {
        bool ok = true;
        std::string const name = card_.get_real_name();
        std::string const polarity = text(n_type() ? "N type bsim3 model" : "P type bsim3 model");
        double const vdsmax = get(bsim3_mid("vdsmax"));
        // The limit has to carry the sign of the polarity: not negative for N type, not positive
        // for P type. An N type card with -5 is warned about and goes on with 5.
        if (n_type() ? vdsmax < 0.0 : vdsmax > 0.0) {
            warn("BSIM-1", "VDSMAX", text("VDSMAX"), vdsmax, polarity, name);
            set(bsim3_mid("vdsmax"), -vdsmax);
        }
        for (auto const& [id, label] :
             {std::pair{bsim3_mid("vbsmax"), "VBSMAX"}, std::pair{bsim3_mid("vbdmax"), "VBDMAX"}}) {
            double const v = get(id);
            // The bulk limits follow the opposite sign rule to vdsmax: an N type card holds them
            // at zero or below, a P type card at zero or above.
            if (n_type() ? v > 0.0 : v < 0.0) {
                warn("BSIM-1", label, text(label), v, polarity, name);
                set(id, -v);
            }
        }
        // This limit is kept non-negative for both polarities, and the sign is turned without a
        // warning.
        if (get(bsim3_mid("vgbmax")) < 0.0) {
            set(bsim3_mid("vgbmax"), -get(bsim3_mid("vgbmax")));
        }
        // When the card gives no tnom, the global option supplies it. The quiet path reads the
        // option directly instead of going through take_option_tnom.
        if (!gives(bsim3_mid("tnom"))) {
            if (report_) {
                static_cast<void>(take_option_tnom(card_, bsim3::csType, bsim3_mid("tnom")));
            } else {
                set(bsim3_mid("tnom"), osprey::options::instance().get_option_as<double>("tnom"));
            }
        }
        // Read only now, so that a value taken from the option is tested just like one given on
        // the card.
        double const t = get(bsim3_mid("tnom"));
        // At absolute zero itself the nominal thermal voltage is 0 and the set divides by it.
        if (round6(t) <= csAbsoluteZero) {
            error("DEVICE-26", name, text("TNOM"), t, text("less than"), text("absolute zero"));
            ok = false;
        }
        if (get(bsim3_mid("cj")) == 0.0) {
            warn("BSIM-3", "CJ", text("CJ"), text("bsim3 model"), name);
        }
        if (get(bsim3_mid("cjsw")) == 0.0) {
            warn("BSIM-3", "CJSW", text("CJSW"), text("bsim3 model"), name);
        }
        // Mobility mode 3 has its own defaults for uc and uc1. They replace the general ones only
        // where the user gave nothing.
        if (get(bsim3_mid("mobmod")) == 3.0) {
            if (!gives(bsim3_mid("uc"))) {
                set(bsim3_mid("uc"), -0.0465);
            }
            if (!gives(bsim3_mid("uc1"))) {
                set(bsim3_mid("uc1"), -0.056);
            }
        }
        for (auto const& [id, label] :
             {std::pair{bsim3_mid("mj"), "MJ"}, std::pair{bsim3_mid("mjsw"), "MJSW"},
              std::pair{bsim3_mid("mjswg"), "MJSWG"}}) {
            // An mjswg that was not given is skipped because derive() later overwrites it with
            // mjsw, which has its own test here. The bound matters because the usual junction
            // charge formula divides by 1 minus the coefficient.
            if ((id != bsim3_mid("mjswg") || gives(id)) && get(id) >= 1.0) {
                error("DEVICE-26", name, text(label), get(id), text(">="), text("1.0"));
                ok = false;
            }
        }
        bool const k1 = gives(bsim3_mid("k1"));
        bool const k2 = gives(bsim3_mid("k2"));
        // In BSIM3, k1 and k2 given directly take the place of values worked out from doping and
        // body-effect data. So giving just one of them warns about the other, and giving either
        // warns about each of the listed parameters that is also present. The 0.53 and -0.0186 are
        // message text only; nothing is set here.
        if (k1 || k2) {
            if (!k1) {
                warn("BSIM-4", "K1", text("K1"), text("0.53"), text("bsim3 model"), name);
            }
            if (!k2) {
                warn("BSIM-4", "K2", text("K2"), text("-0.0186"), text("bsim3 model"), name);
            }
            for (auto const& [id, label] :
                 {std::pair{bsim3_mid("nsub"), "NSUB"}, std::pair{bsim3_mid("xt"), "XT"},
                  std::pair{bsim3_mid("vbx"), "VBX"}, std::pair{bsim3_mid("gamma1"), "GAMMA1"},
                  std::pair{bsim3_mid("gamma2"), "GAMMA2"}}) {
                if (gives(id)) {
                    warn("BSIM-5", label, text(label), text("bsim3 model"), name);
                }
            }
        }
        // The overlap capacitances are clamped to zero only when the card asks for parameter
        // checking. This runs before derive(), so it acts on what the card holds at that point.
        if (get(bsim3_mid("paramchk")) == 1.0) {
            for (auto const& [id, label] :
                 {std::pair{bsim3_mid("cgdo"), "Cgdo"}, std::pair{bsim3_mid("cgso"), "Cgso"},
                  std::pair{bsim3_mid("cgbo"), "Cgbo"}}) {
                if (get(id) < 0.0) {
                    warn("BSIM-6", label, text(label), get(id), text("0.0"), text("bsim3 model"),
                         name);
                    set(id, 0.0);
                }
            }
        }
        return ok;
    }

    // Fills in what the card leaves open and the values computed from it. It must follow a
    // successful checks(), and its own steps depend on each other: fallbacks come before the
    // floors, cox before the capacitances, and dwc before cgbo.
    void derive() {
        std::string const name = card_.get_real_name();
        // checks() has refused a tnom at or below absolute zero, so vt0 is positive and the
        // logarithm is defined. For a tnom of 27, vt0 is about 0.02586 and vcrit about 0.73.
        double const vt0 = (get(bsim3_mid("tnom")) + 273.15) * 8.617086918058125e-5;
        set(bsim3_mid("vcrit"), vt0 * std::log(vt0 * 70710678118654.75));
        set(bsim3_mid("factor1"), std::sqrt(3.000000289592089 * get(bsim3_mid("tox"))));
        // These copies come before the floor below, so a pbswg taken from pbsw is floored and
        // reported in its own right.
        for (auto const& [to, from] : {std::pair{bsim3_mid("dsub"), bsim3_mid("drout")},
                                       std::pair{bsim3_mid("cjswg"), bsim3_mid("cjsw")},
                                       std::pair{bsim3_mid("pbswg"), bsim3_mid("pbsw")},
                                       std::pair{bsim3_mid("mjswg"), bsim3_mid("mjsw")}}) {
            if (!gives(to)) {
                set(to, get(from));
            }
        }
        // This floor applies whatever paramchk says, unlike the clamps on the overlap
        // capacitances.
        for (auto const& [id, label] :
             {std::pair{bsim3_mid("pb"), "PB"}, std::pair{bsim3_mid("pbsw"), "PBSW"},
              std::pair{bsim3_mid("pbswg"), "PBSWG"}}) {
            if (get(id) < 0.1) {
                warn("BSIM-6", label, text(label), get(id), text("0.1"), text("bsim3 model"), name);
                set(id, 0.1);
            }
        }
        double const tox = get(bsim3_mid("tox"));
        double const cox = 3.453133e-11 / tox;
        set(bsim3_mid("cox"), cox);
        // With a tox of 1.5e-8 the logarithm is ln(27.67), about 3.32, and cf comes to about
        // 7.3e-11.
        if (!gives(bsim3_mid("cf"))) {
            set(bsim3_mid("cf"), 2.1983327444149834e-11 * std::log(1.0 + 4e-7 / tox));
        }
        double const dlc = get(bsim3_mid("dlc"));
        // Decided before dlc receives its fallback from lint further down. Moving that fallback up
        // would not change this flag as long as gives() is tested here, but it would change the
        // dlc used in the products. A given dlc of zero or less also falls back to the estimate
        // from xj.
        bool const by_dlc = gives(bsim3_mid("dlc")) && dlc > 0.0;
        if (!gives(bsim3_mid("cgdo"))) {
            set(bsim3_mid("cgdo"),
                by_dlc ? dlc * cox - get(bsim3_mid("cgdl")) : 0.6 * get(bsim3_mid("xj")) * cox);
        }
        if (!gives(bsim3_mid("cgso"))) {
            set(bsim3_mid("cgso"),
                by_dlc ? dlc * cox - get(bsim3_mid("cgsl")) : 0.6 * get(bsim3_mid("xj")) * cox);
        }
        if (!gives(bsim3_mid("dlc"))) {
            set(bsim3_mid("dlc"), get(bsim3_mid("lint")));
        }
        if (!gives(bsim3_mid("dwc"))) {
            set(bsim3_mid("dwc"), get(bsim3_mid("wint")));
        }
        // Uses dwc, so it has to come after dwc has been filled from wint.
        if (!gives(bsim3_mid("cgbo"))) {
            set(bsim3_mid("cgbo"), 2.0 * get(bsim3_mid("dwc")) * cox);
        }
        double const vbsmax = get(bsim3_mid("vbsmax"));
        if (n_type() ? vbsmax > 0.0 : vbsmax < 0.0) {
            set(bsim3_mid("vbsmax"), -vbsmax);
        }
        // checks() does not look at vgsmax; it is made non-negative here, silently and for both
        // polarities.
        if (get(bsim3_mid("vgsmax")) < 0.0) {
            set(bsim3_mid("vgsmax"), -get(bsim3_mid("vgsmax")));
        }
        double const vdsmax = get(bsim3_mid("vdsmax"));
        if (n_type() ? vdsmax < 0.0 : vdsmax > 0.0) {
            set(bsim3_mid("vdsmax"), -vdsmax);
        }
        if (!gives(bsim3_mid("toxm"))) {
            set(bsim3_mid("toxm"), tox);
        }
        // An option that was really set, not left at the application's default or unset, replaces
        // nlev even when the card gives one.
        if (osprey::option const* o = osprey::options::instance().find("ox_bsim3_noise");
            o != nullptr && o->get_source() != osprey::option::appdef &&
            o->get_state() != osprey::option::unset) {
            set(bsim3_mid("nlev"), static_cast<double>(o->get_value_as<int>()));
        }
    }

private:
    // Held by reference: the object is a short-lived helper, and all its changes go straight to
    // the caller's card.
    gc::model& card_;
    bool report_;
};

} // namespace

// ---- the model card ---------------------------------------------------------------------------

bool bsim3_model_preprocessor::operator()(gc::model& card) const {
    return complete(card, true);
}

// Runs the checks with their messages and their corrections to the card, but derives nothing and
// does not mark the card completed. A later preprocess() can therefore still complete it.
bool bsim3_model_preprocessor::error_checking(gc::model& card) const {
    return card_completion(card, true).checks();
}

// Takes no lock itself; preprocess() holds the card state's lock around its quiet call. A failed
// check returns before the mark is stored, so the next device to use the card tries again.
bool bsim3_model_preprocessor::complete(gc::model& card, bool report) {
    override_model_tempmax(card, bsim3_mid("tempmax"));
    card_completion c(card, report);
    if (!c.checks()) {
        return false;
    }
    c.derive();
    // The mark is stored last, with release order. A thread that reads this generation with
    // acquire order in preprocess() then also sees every value derive() wrote.
    card_state(card).completed.store(card.get_generation(), std::memory_order_release);
    return true;
}

// ---- the instance -----------------------------------------------------------------------------

double bsim3::card(std::uint64_t id) const {
    // Without a model card, the parameter's default from the type's table is used. Only
    // real-valued parameters match; an id that is not found, or is of another kind, gives 0.
    gc::model const* c = model_card();
    if (c != nullptr) {
        return c->get_double_parameter(id);
    }
    gc::parameter_table const& table = gc::devices::get_model_parameter_table(csType);
    for (auto const& [name, p] : table.get_parameters()) {
        if (p.id == id && p.get_type() == gc::parameter::evReal) {
            return p.get_default<double>();
        }
    }
    return 0.0;
}

// The order here is binding: temperature first, then the card's derived values, then the
// size-dependent set built from both, and last the limits and conductances that read them. An
// early return leaves the later members as they were.
vd::all_true_return bsim3::preprocess(double temperature, gc::flattened* /*circuit*/) {
    std::string const name = name_for_messages();
    if (!check_min_max_mos_dim(real_values[evW], real_values[evL], real_values[evAsd],
                               real_values[evAss], real_values[evAd], real_values[evAs])) {
        return vd::all_true_return(false);
    }
    gc::model* c = model_card();
    bsim3_shared_param* s = own_set();
    if (c == nullptr || s == nullptr) {
        voltaic::glError.do_named_packet("BSIM-13", name);
        return vd::all_true_return(false);
    }
    // A temperature given on the device wins over everything else. Otherwise it is worked out from
    // the card's temperature settings, the circuit temperature and the device's rise.
    if (!is_given(evTemp)) {
        set_value(evTemp,
                  device_temperature(c, bsim3_mid("t_abs"), bsim3_mid("t_rel_global"), temperature,
                                     is_given(evTrise), real_values[evTrise]),
                  false);
    }
    double const temp = real_values[evTemp];
    // At or below absolute zero the thermal voltage is 0 and the set divides by it.
    if (!(temp > csAbsoluteZero)) {
        range_error("TEMP", temp, "less than", "absolute zero");
        return vd::all_true_return(false);
    }
    // The results of these three range checks are not used, so a value outside the card's limits
    // does not by itself stop the set-up here.
    range_check(round6(temp), round6(card(bsim3_mid("tempmin"))),
                round6(card(bsim3_mid("tempmax"))), "temp");
    range_check(round6(real_values[evW]), round6(card(bsim3_mid("wmin"))),
                round6(card(bsim3_mid("wmax"))), "width");
    range_check(round6(real_values[evL]), round6(card(bsim3_mid("lmin"))),
                round6(card(bsim3_mid("lmax"))), "length");

    // A card extracted again without its preprocessor has lost its derived values.
    std::uint64_t const generation = c->get_generation();
    bsim3_card_state& state = card_state(*c);
    // Devices sharing a card may arrive here together. The first test avoids the lock in the
    // common case; the second, under the lock, keeps a thread that waited from completing the card
    // again. The second load can be relaxed because the lock already orders it. The completion is
    // quiet.
    if (state.completed.load(std::memory_order_acquire) != generation) {
        std::lock_guard<std::mutex> const hold(state.lock);
        if (state.completed.load(std::memory_order_relaxed) != generation &&
            !bsim3_model_preprocessor::complete(*c, false)) {
            voltaic::glMessage.do_named_packet("BSIM-7", text("bsim3 device"), name);
            return vd::all_true_return(false);
        }
    }

    // The set, once per card generation; its checks and clamps are part of it.
    bool set_computed = false;
    bool set_ok = true;
    // The same double test guards the shared set, so one device computes it for a card generation
    // and the others reuse it.
    if (!s->is_current(generation)) {
        std::lock_guard<std::mutex> const hold(s->get_preprocess_lock());
        if (!s->is_current(generation)) {
            bool const sized =
                s->preprocess(*c, name, real_values[evW], real_values[evL], temp + csKelvinOffset);
            // check_set() runs only if the sizes were accepted, and it changes the set through its
            // clamps. It must therefore finish before publish() lets other devices read the set.
            set_ok = sized && check_set();
            // A refused set is published as well, with its verdict. Devices that share it then
            // fail through accepted() instead of computing it again.
            s->publish(generation, set_ok);
            set_computed = true;
        }
    }
    // Covers both a device that found the set current at once and one that waited while another
    // thread computed it.
    if (!set_computed) {
        set_ok = s->accepted();
    }

    bool rejected = false;
    bool failed = false;
    // All four effective dimensions are tested before giving up, so each bad one is reported. Any
    // of them ends the set-up, because later code divides by them. The negated comparisons also
    // catch NaN.
    if (!(s->leff > 0.0)) {
        range_error(" leff ", s->leff, " <= ", " 0.0 ");
        failed = true;
    }
    if (!(s->weff > 0.0)) {
        range_error(" weff ", s->weff, " <= ", " 0.0 ");
        failed = true;
    }
    if (!(s->leffCV > 0.0)) {
        range_error(" leffCV ", s->leffCV, " <= ", " 0.0 ");
        if (!(s->weffCV > 0.0)) {
            range_error(" weffCV ", s->weffCV, " <= ", " 0.0 ");
        }
        rejected = true;
    } else if (!(s->weffCV > 0.0)) {
        range_error(" weffCV ", s->weffCV, " <= ", " 0.0 ");
        rejected = true;
    } else if (failed) {
        rejected = true;
    }
    if (rejected) {
        voltaic::glMessage.do_named_packet("BSIM-7", text("bsim3 device"), name);
        return vd::all_true_return(false);
    }

    // Junction current limits.
    double const Nvtm = card(bsim3_mid("nj")) * s->vtm;
    double const ijth_card = card(bsim3_mid("ijth"));
    // Finds the junction voltage at which the diode current reaches ijth, and the current there.
    // With isat 1e-14, ijth 0.1 and Nvtm 0.02586, the logarithm is about 29.93 and vj about 0.774;
    // the exponential undoes the logarithm, so isev comes back as ijth + isat.
    auto limit = [&](double area, double perimeter, double& vj, double& isev) {
        // A junction with neither area nor perimeter gets a small fixed current in place of zero.
        // Otherwise the factors 1e-12 and 1e-6 bring square micrometres and micrometres to metres.
        double const isat = area <= 0.0 && perimeter <= 0.0
                                ? 1e-14
                                : area * s->jctTempSatCurDensity * 1e-12 +
                                      perimeter * s->jctSidewallTempSatCurDensity * 1e-6;
        if (isat > 0.0 && ijth_card > 0.0) {
            vj = Nvtm * std::log(ijth_card / isat + 1.0);
            isev = isat * expfun(vj / Nvtm);
        } else {
            // Both outputs are written here too, so limits from an earlier set-up do not survive a
            // change of card or size.
            vj = 0.0;
            isev = 0.0;
        }
    };
    // evAss is the source perimeter and evAsd the drain perimeter; evAs and evAd are the areas.
    // Swapping the similar names would exchange the two junctions.
    limit(real_values[evAs], real_values[evAss], vjsm, IsEvjsm);
    limit(real_values[evAd], real_values[evAsd], vjdm, IsEvjdm);

    double const rsh = card(bsim3_mid("rsh"));
    double const rd = rsh * real_values[evRdd];
    double const rs = rsh * real_values[evRss];
    // A conductance of 0 stands for no series resistance, not for an open terminal. Code that uses
    // these members has to test for 0 first, as check_instance() does.
    drainConductance = rd != 0.0 ? 1.0 / rd : 0.0;
    sourceConductance = rs != 0.0 ? 1.0 / rs : 0.0;

    // Needs the conductances just computed. It is called before the set's verdict is tested, so
    // the device's own warnings appear even when the set is refused.
    bool const instance_ok = check_instance();
    if (!set_ok || !instance_ok) {
        voltaic::glMessage.do_named_packet("BSIM-7", text("bsim3 device"), name);
        return vd::all_true_return(false);
    }
    // The transient non-quasi-static charge model is not built: such a device computes
    // quasi-static charges, and says so once.
    if (int_values[evNqsmod] > 0 && (status & evNqsWarned) == 0) {
        voltaic::glWarning.do_named_packet("BSIM-12", name);
        status |= evNqsWarned;
    }
    // Card values are copied to the device once everything has passed, so the evaluations need no
    // lookup by id. compute_vth() relies on factor1, tnom, tox and cox from here.
    factor1 = card(bsim3_mid("factor1"));
    tnom = card(bsim3_mid("tnom"));
    tox = card(bsim3_mid("tox"));
    cox = card(bsim3_mid("cox"));
    nj = card(bsim3_mid("nj"));
    ijth = ijth_card;
    mobMod = card(bsim3_mid("mobmod"));
    mj = card(bsim3_mid("mj"));
    mjsw = card(bsim3_mid("mjsw"));
    mjswg = card(bsim3_mid("mjswg"));
    xpart = card(bsim3_mid("xpart"));
    capMod = card(bsim3_mid("capmod"));
    version = card(bsim3_mid("version"));
    vcrit = card(bsim3_mid("vcrit"));
    parGmin = 1.0;
    return vd::all_true_return(true);
}

// Pass true only for a device that has just computed the set and still holds its lock, because
// check_set() writes to it. The instance check comes first in the return, so it runs even when the
// set has failed.
bool bsim3::check_model(bool set_computed) {
    bool ok = true;
    if (set_computed) {
        ok = check_set();
    }
    return check_instance() && ok;
}

// The checks of the set this device computed, with their clamps; run under the set's lock
// before the set is published.
bool bsim3::check_set() {
    bsim3_shared_param& p = *own_set();
    std::string const name = name_for_messages();
    bool ok = true;
    // Records the failure and carries on, so that all fatal values are reported in one pass. The
    // companion warn leaves the result alone.
    auto fatal = [&](bool condition, char const* label, double value, char const* op,
                     char const* bound) {
        if (condition) {
            range_error(label, value, op, bound);
            ok = false;
        }
    };
    auto warn = [&](bool condition, char const* label, double value, char const* op,
                    char const* bound) {
        if (condition) {
            range_warn(label, value, op, bound);
        }
    };
    double const tox_card = card(bsim3_mid("tox"));
    double const toxm_card = card(bsim3_mid("toxm"));
    // Below -leff, the term 1 + nlx / leff in compute_vth() would be negative under a square root.
    fatal(p.nlx < -p.leff, "Nlx", p.nlx, "<", "Leff");
    fatal(tox_card <= 0.0, " TOX ", tox_card, " <= ", " 0.0 ");
    fatal(toxm_card <= 0.0, " TOXM ", toxm_card, " <= ", " 0.0 ");
    fatal(p.npeak <= 0.0, " npeak ", p.npeak, " <= ", " 0.0 ");
    fatal(p.nsub <= 0.0, " nsub ", p.nsub, " <= ", " 0.0 ");
    fatal(p.ngate < 0.0, " ngate ", p.ngate, " < ", " 0.0 ");
    fatal(p.ngate > 1e25, " ngate ", p.ngate, " > ", " 1e25 ");
    fatal(p.xj <= 0.0, " xj ", p.xj, " <= ", " 0.0 ");
    fatal(p.dvt1 < 0.0, " dvt1 ", p.dvt1, " < ", " 0.0 ");
    fatal(p.dvt1w < 0.0, " dvt1w ", p.dvt1w, " < ", " 0.0 ");
    fatal(p.dsub < 0.0, " dsub ", p.dsub, " < ", " 0.0 ");
    fatal(p.u0temp <= 0.0, " u0temp ", p.u0temp, " <= ", " 0.0 ");
    // compute_vth() divides by this sum in the narrow-width term, and by b1 + weff in the
    // bulk-charge factor. The parameters may be negative, so an exact cancellation has to be
    // refused.
    if (p.w0 + p.weff == 0.0) {
        voltaic::glError.do_named_packet("BSIM-8", text("(W0 + Weff) "), text("bsim3 device"),
                                         name);
        ok = false;
    }
    if (p.b1 + p.weff == 0.0) {
        voltaic::glError.do_named_packet("BSIM-8", text("(B1 + Weff) "), text("bsim3 device"),
                                         name);
        ok = false;
    }
    fatal(p.delta < 0.0, " delta ", p.delta, " < ", " 0.0 ");
    fatal(p.vsattemp <= 0.0, " vsattemp ", p.vsattemp, " <= ", " 0.0 ");
    fatal(p.pclm <= 0.0, " pclm ", p.pclm, " <= ", " 0.0 ");
    fatal(p.drout < 0.0, " drout ", p.drout, " < ", " 0.0 ");
    // From here, values that are merely unusual get a warning; they are neither clamped nor
    // refused.
    if (p.noff < 0.1) {
        range_warn(" noff ", p.noff, "<", " 0.1 ");
    } else if (p.noff > 4.0) {
        range_warn(" noff ", p.noff, ">", " 4.0 ");
    }
    if (p.voffcv < -0.5) {
        range_warn(" voffcv ", p.voffcv, "<", " -0.5 ");
    } else if (p.voffcv > 0.5) {
        range_warn(" voffcv ", p.voffcv, ">", " 0.5 ");
    }
    fatal(p.clc < 0.0, " clc ", p.clc, " < ", " 0.0 ");
    if (p.moin < 5.0) {
        range_warn(" moin ", p.moin, "<", " 5 ");
    } else if (p.moin > 25.0) {
        range_warn(" moin ", p.moin, ">", " 25 ");
    }
    // acde is only looked at for capacitance mode 3.
    if (card(bsim3_mid("capmod")) == 3.0) {
        if (p.acde < 0.4) {
            range_warn(" acde ", p.acde, "<", " 0.4 ");
        } else if (p.acde > 1.6) {
            range_warn(" acde ", p.acde, ">", " 1.6 ");
        }
    }
    double const lintnoi = card(bsim3_mid("lintnoi"));
    fatal(lintnoi > 0.5 * p.leff, "Lintnoi", lintnoi, ">", "Leff / 2");
    // These plausibility checks run only on the card's request. Most just warn, but the ones for
    // a2, rdsw and rds0 also change the set, which is why they have to run before it is published.
    if (card(bsim3_mid("paramchk")) == 1.0) {
        warn(p.leff <= 5e-8, " leff ", p.leff, " <= ", " 5e-8 ");
        warn(p.leffCV <= 5e-8, " leffCV ", p.leffCV, " <= ", " 5e-8 ");
        warn(p.weff <= 1e-7, " weff ", p.weff, " <= ", " 1e-7 ");
        warn(p.weffCV <= 1e-7, " weffCV ", p.weffCV, " <= ", " 1e-7 ");
        warn(p.nlx < 0.0, " nlx ", p.nlx, " < ", " 0.0 ");
        warn(tox_card < 1e-9, " TOX ", tox_card, " < ", " 1e-9 ");
        if (p.npeak < 1e15) {
            range_warn(" npeak ", p.npeak, "<", " 1e15 ");
        } else if (p.npeak > 1e21) {
            range_warn(" npeak ", p.npeak, ">", " 1e21 ");
        }
        if (p.nsub < 1e14) {
            range_warn(" nsub ", p.nsub, "<", " 1e14 ");
        } else if (p.nsub > 1e21) {
            range_warn(" nsub ", p.nsub, ">", " 1e21 ");
        }
        warn(p.dvt0 < 0.0, " dvt0 ", p.dvt0, " < ", " 0.0 ");
        warn(p.ngate > 0.0 && p.ngate <= 1e18, "Ngate", p.ngate, "<", "1e18cm^-3");
        // Warns when the sum is smaller than 1e-7 in size: a sum of 5e-8 gives 20, above the limit
        // of 10.
        if (std::abs(1e-6 / (p.w0 + p.weff)) > 10.0) {
            voltaic::glWarning.do_named_packet("BSIM-9", text("(W0 + Weff) "), text("bsim3 device"),
                                               name);
        }
        warn(p.nfactor < 0.0, " nfactor ", p.nfactor, " < ", " 0.0 ");
        warn(p.cdsc < 0.0, " cdsc ", p.cdsc, " < ", " 0.0 ");
        warn(p.cdscd < 0.0, " cdscd ", p.cdscd, " < ", " 0.0 ");
        warn(p.eta0 < 0.0, " eta0 ", p.eta0, " < ", " 0.0 ");
        if (std::abs(1e-6 / (p.b1 + p.weff)) > 10.0) {
            voltaic::glWarning.do_named_packet("BSIM-9", text("(B1 + Weff) "), text("bsim3 device"),
                                               name);
        }
        if (p.a2 < 0.01) {
            voltaic::glWarning.do_named_packet("BSIM-6", text("A2"), p.a2, text("0.01"),
                                               text("bsim3 device"), name);
            p.a2 = 0.01;
        } else if (p.a2 > 1.0) {
            // BSIM3 uses a1 * Vgsteff + a2 as a saturation factor. Capping a2 at 1 while clearing
            // a1 holds that factor at 1 for every gate bias.
            voltaic::glWarning.do_named_packet("BSIM-10", p.a2, name);
            p.a2 = 1.0;
            p.a1 = 0.0;
        }
        if (p.rdsw < 0.0) {
            voltaic::glWarning.do_named_packet("BSIM-6", text("Rdsw"), p.rdsw, text("0.0"),
                                               text("bsim3 device"), name);
            p.rdsw = 0.0;
            // The temperature-adjusted resistance is cleared along with rdsw, or the evaluations
            // could still use the rejected value. A positive rds0 below 0.001 is likewise taken as
            // none.
            p.rds0 = 0.0;
        } else if (p.rds0 > 0.0 && p.rds0 < 0.001) {
            voltaic::glWarning.do_named_packet("BSIM-6", text("temperature-adjusted Rds"), p.rds0,
                                               text("0.0"), text("bsim3 device"), name);
            p.rds0 = 0.0;
        }
        warn(p.vsattemp < 1e3, " vsattemp ", p.vsattemp, " < ", " 1e3 ");
        warn(p.pdiblc1 < 0.0, " pdibl1 ", p.pdiblc1, " < ", " 0.0 ");
        warn(p.pdiblc2 < 0.0, " pdibl2 ", p.pdiblc2, " < ", " 0.0 ");
    }
    std::string const model = model_name();
    // The junction capacitances and potentials below are clamped whatever paramchk says, and a
    // clamp here does not refuse the set.
    for (auto const& [f, label] :
         {std::pair{&bsim3_shared_param::unitAreaJctCap, " CJ "},
          std::pair{&bsim3_shared_param::unitLengthSidewallJctCap, " CJSW "},
          std::pair{&bsim3_shared_param::unitLengthGateSidewallJctCap, " CJSWG "}}) {
        if (p.*f < 0.0) {
            voltaic::glWarning.do_named_packet("BSIM-11", text(label), model, name);
            p.*f = 0.0;
        }
    }
    for (auto const& [f, label] : {std::pair{&bsim3_shared_param::PhiB, " PB "},
                                   std::pair{&bsim3_shared_param::PhiBSW, " PBSW "},
                                   std::pair{&bsim3_shared_param::PhiBSWG, " PBSWG "}}) {
        // derive() holds the card's potentials at 0.1 or more; this separate, lower floor is for
        // the set's own values.
        if (p.*f < 0.01) {
            voltaic::glWarning.do_named_packet("BSIM-11", text(label), model, name);
            p.*f = 0.01;
        }
    }
    return ok;
}

// The checks of this device's own values, at every preprocessing.
bool bsim3::check_instance() {
    bsim3_shared_param const& p = *set();
    if (card(bsim3_mid("cjsw")) > 0.0 || card(bsim3_mid("cjswg")) > 0.0) {
        // weff is in metres and the perimeter in micrometres, hence the factor. With a weff of
        // 2e-6, a given Pd of 1.5 is below 2 and is warned about.
        if (is_given(evAsd) && real_values[evAsd] < 1e6 * p.weff) {
            range_warn("Pd", real_values[evAsd], "<", "Weff");
        }
        if (is_given(evAss) && real_values[evAss] < 1e6 * p.weff) {
            range_warn("Ps", real_values[evAss], "<", "Weff");
        }
    }
    double const g = osprey::options::instance().get_option_as<double>("gmin");
    // A conductance of 0 means no resistor, so it is left out of the comparison with gmin.
    if (drainConductance > 0.0 && g > drainConductance) {
        range_warn("RD", drainConductance, "<", "GMIN");
    }
    if (sourceConductance > 0.0 && g > sourceConductance) {
        range_warn("RS", sourceConductance, "<", "GMIN");
    }
    // These checks only warn, so the verdict on the device comes from the set.
    return true;
}

// ---- the threshold block ----------------------------------------------------------------------

void bsim3::compute_vth(double Vds, double Vgs, double Vbs) {
    // Only vth0 is multiplied by the polarity sign: a P type vth0 of -0.7 enters as 0.7. The
    // biases must therefore arrive already turned to the N type sense, with Vds not negative, as
    // compute_vth_rhs() arranges between source and drain. Results and derivatives are left in
    // members.
    bsim3_shared_param const& p = *set();
    double const s = n_type() ? 1.0 : -1.0;

    // Body bias.
    double T0 = Vbs - p.vbsc - 0.001;
    double T1 = std::sqrt(T0 * T0 - 0.004 * p.vbsc);
    Vbseff = p.vbsc + 0.5 * (T0 + T1);
    dVbseff_dVb = 0.5 * (1.0 + T0 / T1);
    // Above the smoothing the effective bias is Vbs itself, and so is its derivative.
    if (Vbs > Vbseff) {
        Vbseff = Vbs;
        dVbseff_dVb = 1.0;
    }

    // Surface potential.
    if (Vbseff > 0.0) {
        T0 = p.phi / (p.phi + Vbseff);
        Phis = p.phi * T0;
        dPhis_dVb = -T0 * T0;
        sqrtPhis = p.phis3 / (p.phi + 0.5 * Vbseff);
        dsqrtPhis_dVb = -0.5 * sqrtPhis * sqrtPhis / p.phis3;
    } else {
        Phis = p.phi - Vbseff;
        dPhis_dVb = -1.0;
        sqrtPhis = std::sqrt(Phis);
        dsqrtPhis_dVb = -0.5 / sqrtPhis;
    }
    Xdep = p.Xdep0 * sqrtPhis / p.sqrtPhi;
    dXdep_dVb = (p.Xdep0 / p.sqrtPhi) * dsqrtPhis_dVb;

    // Characteristic lengths.
    double const T3 = std::sqrt(Xdep);
    // Below t = -0.5 the factor 1 + t would run to zero and beyond, so a rational form takes over.
    // Both give 0.5 with equal slope at the join; t = -1 gives 0.4, and the factor stays above
    // 0.375. The length can then be used as a divisor, and b is the factor's derivative by body
    // bias.
    auto length = [&](double dvt2, double& lt, double& dlt) {
        double const t = dvt2 * Vbseff;
        double a = 0.0;
        double b = 0.0;
        if (t >= -0.5) {
            a = 1.0 + t;
            b = dvt2;
        } else {
            double const c = 1.0 / (3.0 + 8.0 * t);
            a = (1.0 + 3.0 * t) * c;
            b = dvt2 * c * c;
        }
        lt = factor1 * T3 * a;
        dlt = factor1 * (0.5 / T3 * a * dXdep_dVb + T3 * b);
    };
    double lt1 = 0.0;
    double dlt1 = 0.0;
    double ltw = 0.0;
    double dltw = 0.0;
    length(p.dvt2, lt1, dlt1);
    length(p.dvt2w, ltw, dltw);

    // Short-channel and narrow-width factors.
    T0 = -0.5 * p.dvt1 * p.leff / lt1;
    // Below -34 the factor is held at the value it has at -34, with a zero derivative, so it stays
    // continuous and positive.
    if (T0 > -34.0) {
        double const e = expfun(T0);
        Theta0 = e * (1.0 + 2.0 * e);
        dTheta0_dVb = (1.0 + 4.0 * e) * (-T0 / lt1 * e * dlt1);
    } else {
        Theta0 = 1.7139084310000058e-15;
        dTheta0_dVb = 0.0;
    }
    thetavth = p.dvt0 * Theta0;
    double const V0 = p.vbi - p.phi;
    T0 = -0.5 * p.dvt1w * p.weff * p.leff / ltw;
    double Tw = 0.0;
    double dTw = 0.0;
    if (T0 > -34.0) {
        double const e = expfun(T0);
        Tw = e * (1.0 + 2.0 * e);
        dTw = (1.0 + 4.0 * e) * (-T0 / ltw * e * dltw);
    } else {
        Tw = 1.7139084310000058e-15;
    }

    // Temperature, narrow width, DIBL.
    double const TempRatio = (real_values[evTemp] + 273.15) / (tnom + 273.15) - 1.0;
    double const K = p.k1ox * (std::sqrt(1.0 + p.nlx / p.leff) - 1.0) * p.sqrtPhi +
                     (p.kt1 + p.kt1l / p.leff + p.kt2 * Vbseff) * TempRatio;
    double const N = tox * p.phi / (p.weff + p.w0);
    double D = p.eta0 + p.etab * Vbseff;
    double g = 1.0;
    // Keeps the DIBL coefficient positive even when etab times the body bias is strongly negative.
    // Value and slope meet at 1e-4; a D of 0 becomes about 6.7e-5, and the result never falls to
    // 5e-5. g carries the slope into dVth_dVb.
    if (D < 1e-4) {
        double const c = 1.0 / (3.0 - 2e4 * D);
        D = (2e-4 - D) * c;
        g = c * c;
    }
    double const dD = D * p.theta0vb0;

    Vth = s * p.vth0 - p.k1 * p.sqrtPhi + p.k1ox * sqrtPhis - p.k2ox * Vbseff - thetavth * V0 -
          p.dvt0w * Tw * V0 + (p.k3 + p.k3b * Vbseff) * N + K - dD * Vds;
    von = Vth;
    // Mirrors the Vth sum term by term; a change to one must be made in the other, or the solver
    // receives a wrong slope.
    dVth_dVb = p.k1ox * dsqrtPhis_dVb - p.k2ox - p.dvt0 * dTheta0_dVb * V0 - p.dvt0w * dTw * V0 +
               p.k3b * N - p.etab * Vds * p.theta0vb0 * g + p.kt2 * TempRatio;
    dVth_dVd = -dD;
    // Uses the raw gate voltage. Vgst further down differs from it by the poly-gate drop.
    vgst = Vgs - Vth;

    // Subthreshold swing.
    double const A = p.nfactor * 1.03594e-10 / Xdep;
    double const B = p.cdsc + p.cdscb * Vbseff + p.cdscd * Vds;
    double const t = (A + B * Theta0 + p.cit) / cox;
    dn_dVb = (-A / Xdep * dXdep_dVb + B * dTheta0_dVb + p.cdscb * Theta0) / cox;
    dn_dVd = p.cdscd * Theta0 / cox;
    // The same rational form as for the lengths keeps n above 0.375, since n is a divisor below.
    // Both derivatives take the matching factor.
    if (t >= -0.5) {
        n = 1.0 + t;
    } else {
        double const c = 1.0 / (3.0 + 8.0 * t);
        n = (1.0 + 3.0 * t) * c;
        dn_dVb *= c * c;
        dn_dVd *= c * c;
    }

    // Poly-gate depletion.
    if (p.ngate > 1e18 && p.ngate < 1e25 && Vgs > p.vfb + p.phi) {
        double const P = 1.6597727086e-23 * p.ngate / (cox * cox);
        double const r = std::sqrt(1.0 + 2.0 * (Vgs - p.vfb - p.phi) / P);
        double const pr = P * (r - 1.0);
        double const u = 1.07 - pr * pr / (2.0 * P);
        double const v = std::sqrt(u * u + 0.224);
        Vgs_eff = Vgs - (1.12 - 0.5 * (u + v));
        dVgs_eff_dVg = 1.0 - (0.5 - 0.5 / r) * (1.0 + u / v);
    } else {
        Vgs_eff = Vgs;
        dVgs_eff_dVg = 1.0;
    }

    // Effective overdrive.
    Vgst = Vgs_eff - Vth;
    double const T10 = 2.0 * n * p.vtm;
    VgstNVt = Vgst / T10;
    double const X = (2.0 * p.voff - Vgst) / T10;
    // Far above threshold ln(1 + exp(x)) is x to machine precision, so the overdrive is used
    // directly and the large exponential is avoided.
    if (VgstNVt > 34.0) {
        Vgsteff = Vgst;
        dVgsteff_dVg = dVgs_eff_dVg;
        dVgsteff_dVd = -dVth_dVd;
        dVgsteff_dVb = -dVth_dVb;
    } else if (X > 34.0) {
        T0 = (Vgst - p.voff) / (n * p.vtm);
        ExpVgst = expfun(T0);
        Vgsteff = p.vtm * p.cdep0 / cox * ExpVgst;
        double const d = Vgsteff / (n * p.vtm);
        dVgsteff_dVd = -d * (dVth_dVd + T0 * p.vtm * dn_dVd);
        dVgsteff_dVb = -d * (dVth_dVb + T0 * p.vtm * dn_dVb);
        dVgsteff_dVg = d * dVgs_eff_dVg;
    } else {
        ExpVgst = expfun(VgstNVt);
        T1 = T10 * std::log(1.0 + ExpVgst);
        double const q = ExpVgst / (1.0 + ExpVgst);
        double const dT1_dVd = -q * (dVth_dVd + Vgst / n * dn_dVd) + T1 / n * dn_dVd;
        double const dT1_dVb = -q * (dVth_dVb + Vgst / n * dn_dVb) + T1 / n * dn_dVb;
        // pp is the slope of T2 against Vgst: the 1 / T10 from the exponent cancels the T10 in T2.
        // That is why it appears alone in dVgsteff_dVg, while the drain and body derivatives also
        // need the change of n.
        double const pp = -cox / (p.vtm * p.cdep0) * expfun(X);
        double const T2 = 1.0 - T10 * pp;
        double const dT2_dVd =
            -pp * (dVth_dVd - 2.0 * p.vtm * X * dn_dVd) + (T2 - 1.0) / n * dn_dVd;
        double const dT2_dVb =
            -pp * (dVth_dVb - 2.0 * p.vtm * X * dn_dVb) + (T2 - 1.0) / n * dn_dVb;
        Vgsteff = T1 / T2;
        double const T2sq = T2 * T2;
        dVgsteff_dVg = (T2 * q - T1 * pp) / T2sq * dVgs_eff_dVg;
        dVgsteff_dVd = (T2 * dT1_dVd - T1 * dT2_dVd) / T2sq;
        dVgsteff_dVb = (T2 * dT1_dVb - T1 * dT2_dVb) / T2sq;
    }

    // Bulk-charge factor.
    double const a = 0.5 * p.k1ox / sqrtPhis;
    double const da = -a / sqrtPhis * dsqrtPhis_dVb;
    double const T9 = std::sqrt(p.xj * Xdep);
    double const L1 = p.leff + 2.0 * T9;
    double const T5 = p.leff / L1;
    double const t2 = p.a0 * T5;
    double const T2 = t2 + p.b0 / (p.weff + p.b1);
    double const dT2 = -T9 / L1 / Xdep * dXdep_dVb;
    Abulk0 = 1.0 + a * T2;
    dAbulk0_dVb = a * t2 * dT2 + T2 * da;
    double const T8 = p.ags * p.a0 * T5 * T5 * T5;
    dAbulk_dVg = -a * T8;
    // Built from Abulk0 before the floor below changes it, since the derivatives just taken belong
    // to the unfloored expression.
    Abulk = Abulk0 + dAbulk_dVg * Vgsteff;
    dAbulk_dVb = dAbulk0_dVb - T8 * Vgsteff * (da + 3.0 * a * dT2);
    // Keeps the factor positive with a smooth join at 0.1: an Abulk0 of 0 becomes about 0.067, and
    // the result stays above 0.05. The slope is multiplied by c squared to match.
    if (Abulk0 < 0.1) {
        double const c = 1.0 / (3.0 - 20.0 * Abulk0);
        Abulk0 = (0.2 - Abulk0) * c;
        dAbulk0_dVb *= c * c;
    }
    if (Abulk < 0.1) {
        double const c = 1.0 / (3.0 - 20.0 * Abulk);
        Abulk = (0.2 - Abulk) * c;
        dAbulk_dVb *= c * c;
        dAbulk_dVg *= c * c;
    }
    double const k = p.keta * Vbseff;
    double f = 0.0;
    double df = 0.0;
    // 1 / (1 + k) would blow up as k nears -1. At k = -0.9 both forms give 10 with the same slope,
    // and the second one stays below 20 however negative k becomes.
    if (k >= -0.9) {
        f = 1.0 / (1.0 + k);
        df = -p.keta * f * f;
    } else {
        double const c = 1.0 / (0.8 + k);
        f = (17.0 + 20.0 * k) * c;
        df = -p.keta * c * c;
    }
    // The derivatives come before the factors are scaled, because the product rule needs the Abulk
    // and Abulk0 from before the multiplication by f.
    dAbulk_dVg *= f;
    dAbulk_dVb = dAbulk_dVb * f + Abulk * df;
    dAbulk0_dVb = dAbulk0_dVb * f + Abulk0 * df;
    Abulk *= f;
    Abulk0 *= f;
}

// Exchanges source and drain when the drain lies lower, so Vds is never negative. With vgs 1 and
// vgd 3 the block sees a Vds of 2, a Vgs of 3 and vbd as body bias. The derivatives left in the
// members then refer to the exchanged terminals.
void bsim3::compute_vth_rhs(double vbs, double vbd, double vgs, double vgd) {
    if (vgs >= vgd) {
        compute_vth(vgs - vgd, vgs, vbs);
    } else {
        compute_vth(vgd - vgs, vgd, vbd);
    }
}

} // namespace voltaic::plugin::device

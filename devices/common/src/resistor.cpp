/*
 * Turns a resistor's parameters and model card into a resistance, and that into matrix stamps.
 * preprocess settles temperature, geometry and options into effective_r_ and g_, and picks the
 * conductance form or, for a very small resistance, the branch form, whose current is an unknown
 * of its own at node 3. create_internal_nodes, get_stamp and accept_dcpoint follow that choice, so
 * preprocess has to run before them. The stamps point at g_, the work slots and the kept
 * multiplicity rather than copying them. Changes that can alter m / R advance an epoch, because
 * direct readers hold copies of that factor.
 */
#include "voltaic/devpack_common/resistor.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace voltaic::plugin::device {

namespace {

// Used as the conductance of a 0 Ω resistor so that g_ stays finite, and as the bound above which
// suspicious() can only be looking at infinity.
constexpr double csLargest = std::numeric_limits<double>::max();

// The options every resistor's preprocessing reads, kept per thread until an option changes
// (each read where it was always read, so that a missing option fails at the same point).
struct preprocess_options {
    osprey::cached_option<double> rmin{"rmin"};
    osprey::cached_option<double> gmin{"gmin"};
    osprey::cached_option<bool> allow_neg_rlc{"allow_neg_rlc"};
    osprey::cached_option<bool> res_limiting{"res_limiting"};
    osprey::cached_option<double> rthresh{"rthresh"};
};

// Each thread builds its own set at its first call, so threads that preprocess devices side by
// side do not share these holders.
preprocess_options& preprocess_reads() {
    thread_local preprocess_options held;
    return held;
}

// Flags NaN, infinity and any nonzero magnitude outside 1e-21 to 1e6. An exact zero passes: 0.0 is
// not reported, while 1e-22 and 2e6 are. The sign plays no part.
bool suspicious(double v) {
    double const a = std::fabs(v);
    return std::isnan(v) || a > csLargest || (v != 0.0 && (a > 1e6 || a < 1e-21));
}

} // namespace

// Reserves room for one linear stamp and nothing else. The flag goes into flags, a different field
// from the flags_ that preprocessing updates; the constructor with explicit counts does not set
// it.
resistor::resistor() : voltaic::devices::device(1, 0, 0, 0, 0) {
    flags |= evBasicLinear;
}

resistor::resistor(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                   std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

void resistor::warn(std::string const& id) const {
    voltaic::glWarning.do_named_packet(id, get_name());
}

granite::circuit::reducer::et_dev_type resistor::get_reducer_device_type() const {
    return granite::circuit::reducer::evResistor;
}

// The value the network reducer merges: the resistance of the m resistors together.
double resistor::get_reducer_rc_val() const {
    // With R = 100 and m = 2 the conductance is 0.02, so the reducer sees 50 ohms. A zero
    // conductance yields 0 instead of a division by zero.
    double const g = total_conductance();
    return g == 0.0 ? 0.0 : 1.0 / g;
}

std::uint64_t resistor::get_self_size() const {
    return sizeof(resistor);
}

std::int64_t resistor::get_dev_mem_usage() const {
    return voltaic::devices::device::get_dev_mem_usage() +
           static_cast<std::int64_t>(real_.moved_bytes());
}

std::string resistor::get_sweep_units() const {
    return "ohms";
}
double resistor::get_multiplicity() {
    return real_[evM];
}
void resistor::set_multiplicity(double m) {
    real_.put(evM, m);
    voltaic::output::advance_direct_reader_epoch(); // the direct forms' factor is m / R
}
std::int32_t resistor::get_num_nodes() {
    return 3;
}

// Four places are set up though get_num_nodes reports three: 0 and 1 are the conducting pins, 2
// the bulk, and 3 is kept for the branch unknown. Code that indexes place 3 relies on this.
void resistor::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

granite::circuit::parameter_table const* resistor::get_parameter_table() {
    // Asked once per device set-up; the registry's tables never move or go while the
    // process runs, so the lookup by name is done once.
    static granite::circuit::parameter_table const* const table =
        &granite::circuit::devices::get_instance_parameter_table(csType);
    return table;
}

granite::circuit::parameter_table const* resistor::get_model_table() {
    return &granite::circuit::devices::get_model_parameter_table(csType);
}

// Returns pointers into the resistor's own storage, not copies, so they are good only while d
// lives and its values stay where they are. The cast is unchecked: d has to be a resistor.
voltaic::devices::value_slots resistor::value_slots_of(voltaic::devices::device& d) {
    auto& self = static_cast<resistor&>(d);
    return {self.real_.kept_data(),
            evRealCount,
            self.int_.data(),
            evIntCount,
            real_values::csKeptPlaces.data(),
            csRealDefaults.data(),
            self.real_.holds_moved()};
}

double resistor::get_value(std::uint64_t id) {
    return real_.get(id);
}
std::int32_t resistor::get_value_int(std::uint64_t id) {
    return int_.get(id);
}
bool resistor::is_given(std::uint64_t id) {
    return real_.is_given(id);
}
bool resistor::is_given_int(std::uint64_t id) {
    return int_.is_given(id);
}
// Any real value may feed m / R, so the epoch moves on every call, even when the new value equals
// the old one.
void resistor::set_value(std::uint64_t id, double value, bool given) {
    real_.set(id, value, given);
    voltaic::output::advance_direct_reader_epoch();
}
void resistor::set_value(std::uint64_t id, std::int32_t value, bool given) {
    int_.set(id, value, given);
}
// State 0 is the resistance after scaling and limiting, which can differ from the R in the
// netlist. Other ids fall through to the real parameters.
double resistor::get_state(std::uint64_t id) {
    return id == 0 ? effective_r_ : get_value(id);
}
bool resistor::is_selfheating() {
    return (flags_ & evSelfHeating) != 0;
}

double resistor::device_temperature_kelvin() const {
    return real_[evTemp] + csKelvinOffset;
}

double resistor::current_density_scale() const {
    // m, w (the model's default width kept in place) and the card's wr are what preprocessing
    // read, so the scale is the one it would have kept.
    double divisor = real_[evM];
    // Without a card there is no width to divide by, so only m counts. With m = 2, w = 10e-6 and
    // wr = 2e-6 the divisor is 1.6e-5 and the scale 62500.
    if (model_card() != nullptr) {
        divisor = real_[evM] * (real_[evW] - model_card()->get_double_parameter(evModWr));
    }
    // A zero, negative or NaN divisor fails the comparison and gives a scale of 1, so the density
    // then equals the plain current.
    return divisor > 0.0 ? 1.0 / divisor : 1.0;
}

double resistor::total_conductance() const {
    return linear_total_conductance();
}

// An unconnected bulk pin is ground.
void resistor::extra_setup(granite::circuit::expansion::device const& /*expanded*/,
                           granite::status& /*status*/, granite::circuit::flattened& circuit) {
    // The size test comes first so that a short pin list is never indexed. A bulk that is already
    // connected is left alone.
    if (pin_nodes.size() < 3 || pin_nodes[2] == nullptr) {
        find_node("", "0", 2, &circuit, true);
    }
}

// Dereferences the card without a test, so it may be called only when a model exists; preprocess
// sees to that. Both narrowing errors can be reported in one call before the result is returned.
bool resistor::error_checking() {
    granite::circuit::model const& card = *model_card();
    bool ok = true;
    if (card.is_user_parameter(evModRsh) && card.is_user_parameter(evModNarrow)) {
        double const narrow = card.get_double_parameter(evModNarrow);
        // The card's narrowing is taken off both dimensions, so a length equal to it would leave
        // nothing: L = 1e-6 with narrow = 1e-6 gives an effective length of 0. Hence the test is
        // "less or equal", here and for the width, which is a divisor.
        if (real_[evL] <= narrow) {
            voltaic::glError.do_named_packet("RESISTOR-6", std::string("length"),
                                             real_[evL] - narrow, get_name());
            ok = false;
        }
        if (real_[evW] <= narrow) {
            voltaic::glError.do_named_packet("RESISTOR-6", std::string("width"),
                                             real_[evW] - narrow, get_name());
            ok = false;
        }
    }
    // A given R needs no sheet data, but a narrowing error found above still fails the device.
    if (real_.is_given(evR)) {
        return ok;
    }
    if (card.is_user_parameter(evModRsh)) {
        // Only the length is demanded, since a missing width is filled from the card's default.
        if (!real_.is_given(evL)) {
            voltaic::glError.do_named_packet("RESISTOR-11", get_name(),
                                             std::string("L is not specified"));
            return false;
        }
        return ok;
    }
    voltaic::glError.do_named_packet("RESISTOR-11", get_name(),
                                     std::string("RSH is not specified"));
    return false;
}

voltaic::devices::all_true_return resistor::preprocess(double temperature,
                                                       granite::circuit::flattened* /*circuit*/) {
    // The resistance, multiplicity and form copied by the direct forms' users may change.
    voltaic::output::advance_direct_reader_epoch();
    set_branch_coefficient();
    // Cleared first, so that a run which fails early does not leave the conductance of an earlier
    // run behind.
    g_ = 0.0;
    granite::circuit::model const* card = model_card();
    // A temperature at or below absolute zero is no temperature, with or without a model.
    if (real_.is_given(evTemp) && real_[evTemp] <= csAbsoluteZero) {
        voltaic::glError.do_named_packet("RESISTOR-10", get_name());
        return voltaic::devices::all_true_return(false);
    }
    // The flag is written on both paths, so a resistor preprocessed again without its card does
    // not keep the old setting.
    if (card != nullptr) {
        flags_ |= evHasModel;
        if (!error_checking()) {
            return voltaic::devices::all_true_return(false);
        }
    } else {
        flags_ &= ~static_cast<std::uint32_t>(evHasModel);
    }

    // A computed temperature is stored without being marked given, so the next run, at another
    // ambient temperature, computes it afresh. A temperature from the netlist is left untouched.
    if (!real_.is_given(evTemp)) {
        real_.put(evTemp, device_temperature(card, evModTAbs, evModTRelGlobal, temperature,
                                             real_.is_given(evTrise), real_[evTrise]));
    }
    double const temp = real_[evTemp];
    double const tnom = card != nullptr ? card->get_double_parameter(evModTnom) : option_tnom();
    double const td = temp + csKelvinOffset;
    double const tn = tnom + csKelvinOffset;

    // Sheet geometry, read from the card (w falls back to its default width).
    double w = real_[evW];
    double const l = real_[evL];
    double wr = 0.0;
    double lr = 0.0;
    double rsh = 0.0;
    double tc1 = real_[evTc1];
    double tc2 = real_[evTc2];
    if (card != nullptr) {
        if (outside_model_bounds(*card, temp, evModTempmin, evModTempmax)) {
            voltaic::glWarning.do_named_packet("DEVICE-6", std::string("temperature"), temp,
                                               get_name(), model_name());
        }
        if (!real_.is_given(evW)) {
            w = card->get_double_parameter(evModDefw);
        }
        rsh = card->get_double_parameter(evModRsh);
        // The size limits matter only when the geometry sets the resistance, so this is the same
        // condition that later selects the sheet formula. With R given, or a zero rsh, w or l, no
        // size warning appears.
        if (!real_.is_given(evR) && rsh != 0.0 && w != 0.0 && l != 0.0) {
            if (outside_model_bounds(*card, w, evModWmin, evModWmax)) {
                voltaic::glWarning.do_named_packet("DEVICE-6", std::string("width"), w, get_name(),
                                                   model_name());
            }
            if (outside_model_bounds(*card, l, evModLmin, evModLmax)) {
                voltaic::glWarning.do_named_packet("DEVICE-6", std::string("length"), l, get_name(),
                                                   model_name());
            }
        }
        if (!real_.is_given(evTc1)) {
            tc1 = card->get_double_parameter(evModTc1);
        }
        if (!real_.is_given(evTc2)) {
            tc2 = card->get_double_parameter(evModTc2);
        }
        wr = card->get_double_parameter(evModWr);
        lr = card->get_double_parameter(evModLr);
    }
    // The values the model supplied are kept beside the netlist's (never marked given), so a
    // second preprocessing starts from the same inputs.
    real_.put(evW, w);
    real_.put(evTc1, tc1);
    real_.put(evTc2, tc2);

    // Temperatures go in as kelvin, and the coefficients are the netlist's where given, otherwise
    // the card's. The card's scale is multiplied in below, and the product applies to a given R
    // and a sheet resistance alike.
    double factor = temperature_factor(td, tn, tc1, tc2, real_[evPparam]);
    double thermal_scale = 1.0;
    double r0 = real_[evR];
    if (card != nullptr) {
        factor *= card->get_double_parameter(evModScale);
        // Sheet resistance is squares times rsh. With l = 10e-6, w = 4e-6, narrowing of 1e-6 on
        // both and rsh = 50, r0 is 9 / 3 * 50 = 150 ohms, and the area kept for the thermal scale
        // is 2.7e-11. Otherwise r0 stays at the R parameter.
        if (!real_.is_given(evR) && rsh != 0.0 && w != 0.0 && l != 0.0) {
            thermal_scale = (w - wr) * (l - lr);
            r0 = (l - lr) * rsh / (w - wr);
        }
    }
    keep_scales(factor, thermal_scale);

    bool ok = true;
    // Kinds that work out their own resistance skip this block, so neither effective_r_ nor g_ is
    // set for them here and the limits below do not apply.
    if ((flags_ & evOwnResistance) == 0) {
        preprocess_options& options = preprocess_reads();
        double const rmin = options.rmin.get();
        double const gmin = options.gmin.get();
        double r = r0 * factor;
        // With the option on, a negative value draws a warning and is used as it is. With it off
        // the run continues to the end, so the remaining values are still filled in, but the
        // result is false.
        if (r < 0.0) {
            if (options.allow_neg_rlc.get()) {
                warn("RESISTOR-1");
            } else {
                voltaic::glError.do_named_packet("RESISTOR-1", get_name());
                ok = false;
            }
        }
        granite::language::et_id const dialect = get_language();
        bool const spice_dialect =
            dialect == granite::language::evIdPspice || dialect == granite::language::evIdIsspice;
        // Limiting leaves an exact 0 and any negative value alone: only a positive r is raised to
        // rmin, and an r above 1 / gmin is lowered to it. With gmin = 1e-12 the ceiling is 1e12
        // ohms. The two dialects named above are exempt.
        if (options.res_limiting.get() && !spice_dialect) {
            if (r > 0.0 && r < rmin) {
                voltaic::glWarning.do_named_packet("RESISTOR-2", get_name(), std::string("RMIN"),
                                                   rmin);
                r = rmin;
            } else if (r > 1.0 / gmin) {
                voltaic::glWarning.do_named_packet("RESISTOR-2", get_name(), std::string("GMIN"),
                                                   gmin);
                r = 1.0 / gmin;
            }
        }
        // Tested after limiting, so the form follows the resistance that is really used: an r
        // raised to rmin counts as small only if rmin itself lies below rthresh. Negative values
        // do not set the flag.
        if (r >= 0.0 && r < options.rthresh.get()) {
            flags_ |= evSmallResistance;
        }
        effective_r_ = r;
        // Zero has no reciprocal, so g_ takes the largest finite value instead of infinity.
        if (r == 0.0) {
            warn("RESISTOR-20");
            g_ = csLargest;
        } else {
            g_ = 1.0 / r;
        }
        // The current of an earlier operating point no longer fits the new resistance. The slot is
        // cleared only if the block already exists, so that none is created just for this.
        if (real_.held_extras() != nullptr) {
            work_slots()[evWorkCurrent] = 0.0;
        }
    }
    // The branch form's slots exist from here on: its stamps point at them.
    if (small_resistance() || real_.held_extras() != nullptr) {
        double* work = work_slots();
        work[evWorkBranch] = 1.0;
        // This is the diagonal entry of the branch equation V(p) - V(n) - R * i = 0. At R = 0 it
        // becomes zero and the equation simply ties the two nodes together.
        work[evWorkNegR] = -effective_r_;
    }
    return voltaic::devices::all_true_return(ok);
}

// Called at the start of preprocess, so the coefficient is in place even when that run stops at an
// error. A resistor that is not small and holds no block is skipped, which saves it the memory.
void resistor::set_branch_coefficient() {
    if (small_resistance() || real_.held_extras() != nullptr) {
        work_slots()[evWorkBranch] = 1.0;
    }
}

// The current of one resistor, not of all m, as last stored by accept_dcpoint. It is 0 while no
// block is held.
double resistor::instance_current() const {
    double const* work = real_.held_extras();
    return work != nullptr ? work[evWorkCurrent] : 0.0;
}

void resistor::keep_scales(double /*factor*/, double /*thermal_scale*/) {}

// Only the branch form needs the extra unknown. Whether it is in use is known once preprocess has
// set the flag, so calling this earlier would leave node 3 missing.
void resistor::create_internal_nodes(granite::circuit::flattened* circuit) {
    if (!small_resistance()) {
        return;
    }
    find_node("p", get_name(), 3, circuit, false);
    set_node_type(3, granite::circuit::node::evBranch);
}

voltaic::devices::unneeded_pins_return resistor::get_unneeded_pins() const {
    voltaic::devices::unneeded_pins_return result;
    result.pins.push_back({get_id(), "b", node_id(2)});
    return result;
}

void resistor::check_topology(granite::circuit::topology::graph const& /*graph*/,
                              granite::circuit::topology::check& check) {
    granite::circuit::id const p = node_id(0);
    granite::circuit::id const n = node_id(1);
    // Both pins on one net would link the net to itself, which says nothing about connectivity.
    if (p == n) {
        return;
    }
    // Only the conducting link: the check joins every device's nets in net_links itself
    // right after this hook, and a resistor's two nets are all it has there.
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
}

void resistor::get_terminal_name_parms(parameter_map& parameters) {
    auto const count = static_cast<std::uint64_t>(get_num_nodes());
    for (std::uint64_t k = 0; k < count; ++k) {
        if (k == 2) {
            continue; // the bulk is not listed
        }
        std::string const terminal = get_device_terminal_name(k);
        if (terminal.empty() || terminal == csUndefinedStr) {
            continue;
        }
        // A pin that is missing or not connected is still listed, under the bad-name marker, so
        // the terminal does not silently vanish from the output.
        granite::circuit::node const* n = k < pin_nodes.size() ? pin_nodes[k] : nullptr;
        std::string const node(n != nullptr ? n->get_id().get_name()
                                            : granite::circuit::id::csBadName);
        parameters.emplace(terminal, boost::any(node));
    }
}

voltaic::devices::all_true_return resistor::get_stamp(voltaic::solver::stamps& store,
                                                      granite::circuit::flattened* /*circuit*/) {
    if (small_resistance()) {
        create_ccvs_stamps(store);
        fix_stamps();
        return voltaic::devices::all_true_return(true);
    }
    // The conductance form puts g between the two pins. The stamp holds the address of g_, so a
    // later preprocess changes the matrix values without new stamps. Multiplicity is applied
    // afterwards through the stamps.
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    if (voltaic::solver::stamp* s =
            store.get_quartet(p, n, p, n, &g_, voltaic::stamp_id::linear_static)) {
        linear_stamps.push_back(s);
    }
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

// The row states V(p) - V(n) - R * i = 0 for one resistor, and the column feeds m * i into the two
// pin nodes. With m = 3 and i = 1 A in the branch, 3 A leave p and enter n. The column reads the
// kept m directly, so a change of m needs no new stamp.
void resistor::create_ccvs_stamps(voltaic::solver::stamps& store) {
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const b = node(3);
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    double* work = work_slots();
    keep(store.get_row_doublet(b, p, n, &work[evWorkBranch], voltaic::stamp_id::linear_static));
    keep(store.get_col_doublet(p, n, b, &real_.kept(evM), voltaic::stamp_id::linear_static));
    keep(store.get_singleton(b, b, &work[evWorkNegR], voltaic::stamp_id::linear_static));
}

double resistor::apply_multiplicity_linear() {
    // Scaling again would count m twice: m = 3 would act as 9.
    if (small_resistance()) {
        return get_multiplicity(); // m is the column slot itself
    }
    return voltaic::devices::device::apply_multiplicity_linear();
}

void resistor::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    if (unused.empty()) {
        return;
    }
    // The bulk takes part in no stamp, so finding it unused is expected and not worth a warning.
    std::uint64_t const bulk = node_indices.at(2);
    // The stamp visit drops the conductance form's placeholder: its list ends at the bulk.
    // Index 0 (ground) is never reported, so it stands for the missing slot.
    std::uint64_t const internal = node_indices.size() > 3 ? node_indices[3] : 0;
    for (auto const& [index, name] : unused) {
        if (index == bulk || (!small_resistance() && index == internal)) {
            continue;
        }
        voltaic::glWarning.do_named_packet("DEVICE-36", name, get_name());
    }
}

void resistor::debug_check_eval_state(voltaic::devices::device_input const& /*input*/) {
    bool printed = false;
    auto check = [&printed](char const* label, double v) {
        if (suspicious(v)) {
            std::cout << label << ": " << v << std::endl;
            printed = true;
        }
    };
    check("obState[evG]", g_);
    // These slots are stamped only in the branch form, so the conductance form prints nothing
    // about them.
    if (small_resistance()) {
        double const* work = real_.held_extras();
        check("obState[evONE]", work != nullptr ? work[evWorkBranch] : 0.0);
        check("obParDbl[evMFACTOR]", real_[evM]);
        check("obState[evMINUS_R]", work != nullptr ? work[evWorkNegR] : 0.0);
    }
    if (printed) {
        std::cout << get_name() << std::endl << std::string(35, '=') << std::endl;
    }
}

// Stores the operating-point current that the flicker noise later reads through instance_current,
// so it has to run on the accepted solution before the noise is evaluated.
void resistor::accept_dcpoint(double* x, voltaic::devices::device_input const& /*input*/) {
    if ((flags_ & evOwnResistance) != 0 || x == nullptr) {
        return; // the nonlinear kinds keep their own current
    }
    // Only the flicker noise reads it (and the branch form holds the block anyway).
    if (real_.held_extras() == nullptr && !has_flicker_source()) {
        return;
    }
    if (small_resistance()) {
        // The branch unknown is already the current of one resistor. The other form uses Ohm's
        // law: 5 V and 3 V across 100 ohms give 0.02 A. A zero resistance outside the branch form
        // is skipped to avoid the division.
        work_slots()[evWorkCurrent] = x[node(3)];
    } else if (effective_r_ != 0.0) {
        work_slots()[evWorkCurrent] = (x[node(0)] - x[node(1)]) / effective_r_;
    }
}

bool resistor_model_preprocessor::operator()(granite::circuit::model& card) const {
    bool const ok = preprocess_model_temperatures(card, resistor::csType, resistor::evModTempmax,
                                                  resistor::evModTnom);
    // A card with none of the three draws a warning but is not rejected; the result depends on the
    // temperature step alone.
    if (!card.is_user_parameter(resistor::evModRsh) &&
        !card.is_user_parameter(resistor::evModScale) &&
        !card.is_user_parameter(resistor::evModRth)) {
        voltaic::glWarning.do_named_packet("RESISTOR-3", card.get_real_name());
    }
    // One narrowing value stands for both dimensions and replaces any separate lr and wr on the
    // card. The devices read only lr and wr in their formulas, so this has to happen before they
    // are preprocessed.
    if (card.is_user_parameter(resistor::evModNarrow)) {
        double const narrow = card.get_double_parameter(resistor::evModNarrow);
        card.set_parameter(resistor::evModLr, narrow);
        card.set_parameter(resistor::evModWr, narrow);
    }
    return ok;
}

} // namespace voltaic::plugin::device

/*
 * Collects the free functions that device classes share: working out and checking temperatures and
 * model bounds, filling output tables, linking nets for topology checks, and reading node values
 * from a solution. The functions keep almost no state of their own and mostly write into the card,
 * table or check passed in. The table helpers rely on the builder's order of calls: a name opens
 * an entry, pending() gives access to it, and the caller finishes the builder after the last one.
 */
#include "voltaic/devpack_common/passive_support.h"

#include <granite/circuit/flattened/topology/check.h>

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/results.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/model.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <stdexcept>
#include <string>
#include <tuple>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;

// Throws unconditionally; the caller has already made the range test. The text has the form the
// GNU C++ library uses for a bitset position error.
void throw_bit_out_of_range(char const* where, std::uint64_t position, std::size_t bits) {
    throw std::out_of_range(std::string(where) + ": __position (which is " +
                            std::to_string(position) + ") >= _Nb (which is " +
                            std::to_string(bits) + ")");
}

void throw_place_out_of_range(std::uint64_t place, std::size_t size) {
    throw std::out_of_range("array::at: __n (which is " + std::to_string(place) +
                            ") >= _Nm (which is " + std::to_string(size) + ")");
}

// Works in Celsius, although the circuit temperature arrives in Kelvin. An absolute temperature
// given on the card wins over a relative one, and the instance's trise is added on top of
// whichever was used. In a circuit at 27 C, a relative value of 10 and a trise of 5 give 42 C; an
// absolute value of 50 with the same trise gives 55 C. A null card leaves just the circuit
// temperature and trise.
double device_temperature(granite::circuit::model const* card, std::uint64_t t_abs_id,
                          std::uint64_t t_rel_id, double circuit_kelvin, bool trise_given,
                          double trise) {
    double temp = circuit_kelvin - csKelvinOffset;
    if (card != nullptr && card->is_user_parameter(t_abs_id)) {
        temp = card->get_double_parameter(t_abs_id);
    } else if (card != nullptr && card->is_user_parameter(t_rel_id)) {
        temp = circuit_kelvin - csKelvinOffset + card->get_double_parameter(t_rel_id);
    }
    if (trise_given) {
        temp += trise;
    }
    return temp;
}

bool outside_model_bounds(granite::circuit::model const& card, double value, std::uint64_t min_id,
                          std::uint64_t max_id) {
    // Bounds and values are compared at 6 significant digits, so a bound written in the
    // netlist is not missed by the last bits of a computed value.
    double const v = granite::util::math::round(value, 6);
    // Both bounds are inclusive. With a maximum of 1, a value of 1.0000001 rounds to 1 and is
    // still inside.
    return v < granite::util::math::round(card.get_double_parameter(min_id), 6) ||
           v > granite::util::math::round(card.get_double_parameter(max_id), 6);
}

// Replaces the card's limit, even one given by the user, but only when the option was really set:
// an application default or an unset option leaves the card alone.
void override_model_tempmax(granite::circuit::model& card, std::uint64_t tempmax_id) {
    if (osprey::option const* tempmax = osprey::options::instance().find("tempmax");
        tempmax != nullptr && tempmax->get_source() != osprey::option::appdef &&
        tempmax->get_state() != osprey::option::unset) {
        card.set_parameter(tempmax_id, tempmax->get_value_as<double>());
    }
}

// Fills in TNOM from the option when the card gives none. Returns true if the option was used and
// false if the card's own value stands, which tells preprocess_model_temperatures whether that
// value still needs checking.
bool take_option_tnom(granite::circuit::model& card, std::string const& kind,
                      std::uint64_t tnom_id) {
    if (card.is_user_parameter(tnom_id)) {
        return false;
    }
    // Every extraction of the card (one per point of a parameter sweep) comes here again.
    if (card.first_notice("DEVICE-23")) {
        voltaic::glWarning.do_named_packet("DEVICE-23", kind, card.get_real_name());
    }
    // Kept outside the notice test, so the value is written on each such extraction even though
    // the warning appears once.
    card.set_parameter(tnom_id, osprey::options::instance().get_option_as<double>("tnom"));
    return true;
}

bool preprocess_model_temperatures(granite::circuit::model& card, std::string const& kind,
                                   std::uint64_t tempmax_id, std::uint64_t tnom_id) {
    // Comes before the TNOM handling because that can return early, and the tempmax override has
    // to apply in either case.
    override_model_tempmax(card, tempmax_id);
    if (take_option_tnom(card, kind, tnom_id)) {
        return true;
    }
    double const tnom = card.get_double_parameter(tnom_id);
    // Reached only with a TNOM from the card. Absolute zero itself is refused too, and the false
    // result tells the caller that an error was reported.
    if (tnom <= csAbsoluteZero) {
        voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), std::string("TNOM"),
                                         tnom, std::string("less than"),
                                         std::string("absolute zero"));
        return false;
    }
    return true;
}

double option_tnom() {
    // Read by every passive device's preprocessing: kept per thread until an option changes.
    thread_local osprey::cached_option<double> tnom("tnom");
    return tnom.get();
}

// Computes pparam * (1 + tc1*dt + tc2*dt^2) in nested form. With dt = 100, tc1 = 1e-3, tc2 = 1e-6
// and pparam = 2, the inner sum is 1.1e-3, the factor 1.11 and the result 2.22.
double temperature_factor(double device_kelvin, double nominal_kelvin, double tc1, double tc2,
                          double pparam) {
    // Equal temperatures return pparam untouched, whatever the coefficients are.
    if (device_kelvin == nominal_kelvin) {
        return pparam;
    }
    double const dt = device_kelvin - nominal_kelvin;
    return ((tc2 * dt + tc1) * dt + 1.0) * pparam;
}

void add_output(gd::output_parameter_table_easy_init& builder, std::string const& name,
                real_output reader, std::string const& unit, std::string const& description,
                std::string const& op_name, bool out_with_all) {
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
    entry.value_type = gd::output_parameter::csReal;
    entry.unit = unit;
    entry.description = description;
    entry.label = op_name;
    // A label does double duty: giving one also marks the entry for output with the initial
    // results.
    entry.out_with_init = !op_name.empty();
    entry.out_with_all = out_with_all;
}

// Complex counterpart of the function above. It takes no label and leaves out_with_init as the
// builder made it.
void add_output(gd::output_parameter_table_easy_init& builder, std::string const& name,
                complex_output reader, std::string const& unit, std::string const& description,
                bool out_with_all) {
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
    entry.value_type = gd::output_parameter::csComplex;
    entry.unit = unit;
    entry.description = description;
    entry.out_with_all = out_with_all;
}

void declare_two_pins(gd::manifest& m) {
    gd::pin_table_easy_init pins(m.pins);
    pins("p");
    pins.pending().terminal = "n+";
    pins("n");
    pins.pending().terminal = "n-";
    pins.finish_pin();
    m.default_current_pin = "p";
}

namespace {

// Shared by the real and complex overloads of add_terminal_outputs. The value_type has to agree
// with the Reader type; nothing here checks it, so the two overloads pass the matching pair.
template <typename Reader>
void terminal_outputs(gd::output_parameter_table& table, Reader p, Reader n, Reader power,
                      std::string const& power_description, std::uint32_t value_type) {
    using builder = gd::output_parameter_table_easy_init;
    builder pins(table, builder::evPinCurrent);
    for (auto const& [name, reader, description] :
         {std::tuple{"p", p, "current"}, std::tuple{"n", n, "reverse current"}}) {
        pins(name);
        gd::output_parameter& entry = pins.pending();
        entry.reader = reader;
        entry.value_type = value_type;
        entry.unit = "amps";
        entry.description = description;
        entry.out_with_all = std::string(name) == "p"; // "n" is only the negative of "p"
    }
    // The pin entries are closed before a second builder starts on the same table for the power
    // entry.
    pins.finish_parameter();
    builder total(table, builder::evPower);
    total.pending().reader = power;
    total.pending().value_type = value_type;
    total.pending().unit = "watts";
    total.pending().description = power_description;
    total.finish_parameter();
}

} // namespace

void add_terminal_outputs(gd::output_parameter_table& table, real_output p, real_output n,
                          real_output power, std::string const& power_description) {
    terminal_outputs(table, p, n, power, power_description, gd::output_parameter::csReal);
}

void add_terminal_outputs(gd::output_parameter_table& table, complex_output p, complex_output n,
                          complex_output power, std::string const& power_description) {
    terminal_outputs(table, p, n, power, power_description, gd::output_parameter::csComplex);
}

void add_noise_output(gd::output_parameter_table_easy_init& builder, std::string const& name,
                      real_output reader, std::string const& unit, std::string const& description,
                      bool flicker) {
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
    // The value is marked real even when the builder fills a complex table, as the port device
    // does with its noise densities.
    entry.value_type = gd::output_parameter::csReal;
    entry.unit = unit;
    entry.description = description;
    entry.flicker_noise = flicker;
}

// Records a conducting path in both directions, so a search can start from either net. Two pins on
// the same net are skipped, since the net would otherwise be linked to itself.
void add_conducting_pair(granite::circuit::topology::check& check, granite::circuit::id const& a,
                         granite::circuit::id const& b) {
    if (a == b) {
        return;
    }
    check.dc_links[a].insert(b);
    check.dc_links[b].insert(a);
    check.net_links[a].insert(b);
    check.net_links[b].insert(a);
}

// Reads the first solution vector with one double per node. The index is not checked.
double real_node(voltaic::solver::results const& results, std::uint64_t index) {
    return results.solutions[0][index];
}

// Complex solutions are stored as interleaved real and imaginary parts, so node 3 is read from
// x[6] and x[7].
std::complex<double> complex_node(voltaic::solver::results const& results, std::uint64_t index) {
    double const* x = results.solutions[0];
    return {x[2 * index], x[2 * index + 1]};
}

} // namespace voltaic::plugin::device

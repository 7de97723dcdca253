/*
 * Holds the pins and parameters of one HDL module and turns bus ports into single-bit pins. The
 * pins map finds a port's record by name, while pin_list and wrapper_pin_list keep the ports in
 * the order add_pin received them. expand_pins puts the module's defaults behind the caller's
 * values, evaluates each bus bound with the result, and substitutes the bits in the caller's list
 * through replace_pin_with.
 */
#include "granite/circuit/hierarchical/hdl_module.h"

#include "granite/circuit/hierarchical/errors.h"

#include "item_keys.h"

#include <granite/params/scope.h>
#include <granite/util/string.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace granite::circuit::hierarchy {

// ---- hdl_pin ------------------------------------------------------------------------------------

hdl_pin::hdl_pin() : bus_left("0"), bus_right("0") {}

// Both bounds start as the expression 0, so the getters give 0 until a range has been set.
hdl_pin::hdl_pin(std::string pin_name) : name(std::move(pin_name)), bus_left("0"), bus_right("0") {}

hdl_pin::~hdl_pin() = default;

namespace {

// Gives the bound as an integer, truncated towards zero: 7.9 yields 7. The expression is altered
// by binding its variables, so each call binds them again from the scope it is given.
std::int64_t evaluate_bound(granite::expression& bound, granite::scope const& parameters) {
    // The names are gathered first so that set_variable does not run while the expression's
    // parameters are being iterated.
    std::vector<std::string> names;
    for (auto const& [name, p] : bound.get_params()) {
        if (p.obType == granite::expression::param::evNormal) {
            names.push_back(name);
        }
    }
    for (auto const& name : names) {
        bound.set_variable(name, parameters.get_double(name));
    }
    double value = 0;
    try {
        granite::expression_value const* result = bound.eval(0);
        if (result->is_real()) {
            value = result->get_double();
        } else if (result->is_complex()) {
            // Only the real part counts; a result that is neither real nor complex leaves the
            // bound at 0.
            value = result->get_complex().real();
        }
    } catch (granite::invalid_expression const&) {
        return 0; // already reported by the expression
    }
    // NaN would pass both limit tests below, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Out-of-range values saturate, so that the width check refuses them.
    constexpr double csLimit = 9.2233720368547748e18; // 2^63
    // The test includes equality because 2^63 itself does not fit into int64_t, although it is
    // exact as a double.
    if (value >= csLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -csLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

std::int64_t hdl_pin::get_bus_left(granite::scope const& parameters) const {
    return evaluate_bound(bus_left, parameters);
}

std::int64_t hdl_pin::get_bus_right(granite::scope const& parameters) const {
    return evaluate_bound(bus_right, parameters);
}

std::uint64_t hdl_pin::get_mem_usage() const {
    return sizeof(*this) + name.capacity() + discipline.capacity() + domain.capacity() +
           bus_left.get_mem_usage() + bus_right.get_mem_usage();
}

// ---- hdl_module ---------------------------------------------------------------------------------

hdl_module::hdl_module(hdl_module const& other) {
    clone(other);
}

hdl_module& hdl_module::operator=(hdl_module const& other) {
    clone(other);
    return *this;
}

hdl_module::~hdl_module() {
    clear();
}

void hdl_module::clear() {
    pins.clear();
    parameters.clear();
    pin_list.clear();
    wrapper_pin_list.clear();
    name.clear();
    key.clear();
    file.clear();
    digital = false;
}

void hdl_module::clone(hdl_module const& other) {
    if (this == &other) {
        return;
    }
    // clone is copy_data plus the two keys; use copy_data alone where the target must keep its
    // own.
    copy_data(other);
    key = other.key;
    file_key = other.file_key;
}

void hdl_module::copy_data(hdl_module const& other) {
    if (this == &other) {
        return;
    }
    pins = other.pins;
    parameters = other.parameters;
    pin_list = other.pin_list;
    wrapper_pin_list = other.wrapper_pin_list;
    name = other.name;
    file = other.file;
    digital = other.digital;
}

hdl_pin& hdl_module::add_pin(std::string const& port) {
    // A port added twice appears twice in both lists but has one record, whose earlier settings
    // are kept.
    pin_list.emplace_back(port, "");
    wrapper_pin_list.emplace_back(port, "");
    hdl_pin& record = pins[port];
    record.name = port;
    return record;
}

hdl_pin& hdl_module::get_pin(std::string const& port) {
    auto const found = pins.find(port);
    if (found == pins.end()) {
        throw invalid_hdl_pin(port);
    }
    return found->second;
}

hdl_pin const& hdl_module::get_pin(std::string const& port) const {
    // The shared lookup only reads, so casting const away changes nothing here.
    return const_cast<hdl_module&>(*this).get_pin(port);
}

void hdl_module::expand_pins(std::vector<pin>& list, granite::scope const& given) const {
    // The module's defaults go into a copy's own table, so that they shadow names of the
    // copy's parents while the caller's own values win.
    granite::scope working(given);
    for (auto const& [parameter_name, declaration] : parameters) {
        if (working.find_entry(parameter_name) != nullptr) {
            continue;
        }
        // Bus expressions use the declared spelling, so a value the caller gave as "width" is
        // entered again under "WIDTH" when the module declares it that way.
        std::string const lower = item_keys::to_lower(parameter_name);
        if (working.find_entry(lower) != nullptr) {
            working.set_param(parameter_name, working.get_double(lower), false);
            continue;
        }
        // Only the first value of an unranged parameter serves as default. With WIDTH at "8", a
        // bound of WIDTH-1 evaluates to 7.
        if (declaration.ranged == 0 && !declaration.values.empty()) {
            try {
                working.set_param(parameter_name,
                                  granite::util::string::to_double(declaration.values.front()),
                                  false);
            } catch (std::exception const&) {
                // Not a number: the name stays undefined and reads 0.
            }
        }
    }

    // Work on a copy so that a refused bus leaves the caller's list as it was.
    std::vector<pin> expanded = list;
    for (auto const& [port, record] : pins) {
        if (record.bus != 1) {
            continue;
        }
        std::int64_t const left = record.get_bus_left(working);
        std::int64_t const right = record.get_bus_right(working);
        // Subtracting as unsigned gives the right distance even between the two saturated
        // extremes, where a signed subtraction would overflow.
        std::uint64_t const span =
            left <= right ? static_cast<std::uint64_t>(right) - static_cast<std::uint64_t>(left)
                          : static_cast<std::uint64_t>(left) - static_cast<std::uint64_t>(right);
        // The span is one less than the number of bits: 7:0 has span 7 and 8 bits. Equality is
        // therefore already too wide, and the check must come before the reserve below.
        if (span >= static_cast<std::uint64_t>(csMaxBusWidth)) {
            throw std::length_error("granite::circuit::hierarchy::hdl_module: bus " + port +
                                    " of module " + name + " is wider than " +
                                    std::to_string(csMaxBusWidth) + " bits");
        }
        std::vector<pin> bits;
        bits.reserve(span + 1);
        std::int64_t const step = left <= right ? 1 : -1;
        // The end test sits after the append, so both ends are included, 3:3 yields one bit, and
        // index is not stepped beyond right. Bits follow the declared direction: d[1:0] gives
        // "d[1]", then "d[0]".
        for (std::int64_t index = left;; index += step) {
            bits.emplace_back(port + "[" + std::to_string(index) + "]", "");
            if (index == right) {
                break;
            }
        }
        replace_pin_with(expanded, port, bits);
    }
    // Reached only when no bus was refused, so the caller sees either every expansion or none.
    list = std::move(expanded);
}

void hdl_module::replace_pin_with(std::vector<pin>& list, std::string const& port,
                                  std::vector<pin> const& replacement) const {
    // Replaces the first entry for the port and keeps its place: clk, d, q becomes clk, d[1],
    // d[0], q. A port that is not in the list changes nothing.
    for (auto where = list.begin(); where != list.end(); ++where) {
        if (where->node == port) {
            where = list.erase(where);
            // The insertion can invalidate the iterator, hence the return straight after it.
            list.insert(where, replacement.begin(), replacement.end());
            return;
        }
    }
}

std::uint64_t hdl_module::get_mem_usage() const {
    constexpr std::uint64_t csMapNode = 48;
    std::uint64_t bytes =
        sizeof(*this) + name.capacity() + key.capacity() + file.capacity() + file_key.capacity();
    for (auto const& [port, record] : pins) {
        bytes += csMapNode + port.capacity() + record.get_mem_usage();
    }
    for (auto const& [parameter_name, declaration] : parameters) {
        // The capacity of values pays for the string objects; the loop after it adds the text they
        // hold.
        bytes += csMapNode + parameter_name.capacity() + sizeof(declaration) +
                 declaration.name.capacity() + declaration.type.capacity() +
                 declaration.values.capacity() * sizeof(std::string);
        for (auto const& value : declaration.values) {
            bytes += value.capacity();
        }
    }
    for (auto const* list : {&pin_list, &wrapper_pin_list}) {
        bytes += list->capacity() * sizeof(pin);
        for (auto const& p : *list) {
            bytes += p.node.capacity() + p.name.capacity();
        }
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy

// The helpers the linear controlled sources (vccs, vcvs, cccs, ccvs) and their nonlinear forms
// share (their frame is controlled_source.h): the six-value parameter store and its string
// slots, the parameter ids, the registration steps and table rows every kind declares, the
// topology links, the controlling-element checks and the unstamped-node warning.
//
// The store keeps places for parameters that only the nonlinear forms declare (max, min,
// delta, abs), so that one layout serves the linear kinds and the kinds built on them.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/topology/check.h>

#include <array>
#include <bitset>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <type_traits>

namespace granite::circuit {
class flattened;
class parameter_table;
} // namespace granite::circuit

namespace voltaic::plugin::device {

// Double parameter ids, the same in the four linear kinds and their nonlinear forms.
enum et_controlled_real : std::uint64_t {
    evCoeff = 0,
    evM = 1,
    evMax = 2,
    evMin = 3,
    evDelta = 4,
    evError = 5
};
DEVPACK_COMMON_API inline constexpr std::size_t csControlledReals = 6;

using controlled_values = param_values<csControlledReals>;

// N string parameters with a given bit each; an id beyond them raises std::out_of_range
// ("bitset::set" when marking, "bitset::test" when asking).
template <std::size_t N> class DEVPACK_COMMON_API string_values {
public:
    [[nodiscard]] std::string const& get(std::uint64_t id) const { return values_.at(id); }
    [[nodiscard]] std::string& operator[](std::uint64_t id) { return values_[id]; }
    [[nodiscard]] std::string const& operator[](std::uint64_t id) const { return values_[id]; }
    void set(std::uint64_t id, std::string const& value, bool given) {
        if (given) {
            given_.set(id);
        }
        values_.at(id) = value;
    }
    [[nodiscard]] bool is_given(std::uint64_t id) const { return given_.test(id); }
    // The characters the slots reserve beyond the string objects (a short text lives inside
    // its object and reserves nothing of its own).
    [[nodiscard]] std::uint64_t capacity() const {
        std::uint64_t const in_place = std::string().capacity();
        std::uint64_t bytes = 0;
        for (std::string const& s : values_) {
            bytes += s.capacity() > in_place ? s.capacity() : 0;
        }
        return bytes;
    }

private:
    std::array<std::string, N> values_{};
    std::bitset<N> given_;
};

// Declares the parameters of a linear controlled kind: "vctrl" (string 0) first when the kind
// is current-controlled, then "coeff", "m" and "error", with the aliases "mi" and "gain".
DEVPACK_COMMON_API void declare_linear_controlled_parameters(std::string const& kind,
                                                             std::string const& gain_description,
                                                             bool with_vctrl);

// Pin-current entries of one output table in order, each (name, reader, unit, description,
// out_with_all); the "n"-like entries and the controlling pins are left out of "all outputs".
struct DEVPACK_COMMON_API pin_current_row {
    char const* name;
    real_output real_reader;
    complex_output complex_reader;
    char const* description;
    bool out_with_all;
};
DEVPACK_COMMON_API void
add_pin_currents(granite::circuit::device_info::output_parameter_table& table,
                 std::initializer_list<pin_current_row> rows, bool complex_table);
// The predefined "power" entry ("watts", "power dissipated").
DEVPACK_COMMON_API void
add_power_entry(granite::circuit::device_info::output_parameter_table& table, real_output reader);
DEVPACK_COMMON_API void
add_power_entry(granite::circuit::device_info::output_parameter_table& table,
                complex_output reader);

// x(slot a) - x(slot b) of the present real or complex solution.
DEVPACK_COMMON_API double slot_difference(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r, std::uint64_t a,
                                          std::uint64_t b);
DEVPACK_COMMON_API std::complex<double> complex_slot_difference(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r,
                                                                std::uint64_t a, std::uint64_t b);

// The readers of a linear controlled kind and its two output tables: pin currents "p" and "n"
// (and the controlling pins "cp", "cn" of a voltage-controlled kind, which carry nothing),
// "power", then "i", "v" (or "v", "i" for a voltage output), "p" and "cv" or "ci".
struct DEVPACK_COMMON_API linear_controlled_readers {
    real_output current, reverse_current, voltage, power, control, controlling_pin;
};
struct DEVPACK_COMMON_API linear_controlled_complex_readers {
    complex_output current, reverse_current, voltage, power, control, controlling_pin;
};
DEVPACK_COMMON_API void declare_linear_controlled_outputs(
    granite::circuit::device_info::manifest& m, linear_controlled_readers const& real,
    linear_controlled_complex_readers const& complex, bool voltage_output, bool voltage_controlled);

// The registration steps of a linear controlled kind after its class's own: the groups
// "linear" and "static", the parameters (declare_linear_controlled_parameters, with "vctrl"
// for a current-controlled kind), the manifest's description, the pins p and n (and cp, cn of
// a voltage-controlled kind) and both output tables (declare_linear_controlled_outputs).
DEVPACK_COMMON_API void
declare_linear_controlled_kind(std::string const& kind, std::string const& description,
                               std::string const& gain_description, bool voltage_controlled,
                               bool voltage_output, linear_controlled_readers const& real,
                               linear_controlled_complex_readers const& complex);

// The instance parameter table of the kind, asked of the registry on every call.
[[nodiscard]] DEVPACK_COMMON_API granite::circuit::parameter_table const&
instance_table(std::string const& kind);

// Joins a and b both ways in a link map.
DEVPACK_COMMON_API void link_both(granite::circuit::topology::check::link_map& links,
                                  granite::circuit::id const& a, granite::circuit::id const& b);
// A voltage-defined output p-n: the branch for the loop test, and a DC and a plain connection;
// nothing when both pins are on one net.
DEVPACK_COMMON_API void add_voltage_branch(granite::circuit::topology::check& check,
                                           granite::circuit::id const& device_id,
                                           granite::circuit::id const& p,
                                           granite::circuit::id const& n);
// Links each output pin (slots 0, 1) with its controlling pin (slots 2, 3) in the connection
// map when the two differ.
DEVPACK_COMMON_API void link_controlling_pins(voltaic::devices::device const& d,
                                              granite::circuit::topology::check& check);

// The device's own branch node "<device>.p" in the slot, node type 3 (its unknown a current).
DEVPACK_COMMON_API void make_branch_node(voltaic::devices::device& d, std::uint64_t slot,
                                         granite::circuit::flattened* circuit);
// The branch node "<element>.p" of the element with that full name in the slot, node type 3.
DEVPACK_COMMON_API void bind_controlling_branch(voltaic::devices::device& d,
                                                std::string const& element, std::uint64_t slot,
                                                granite::circuit::flattened* circuit);

// The solution value at a node index: of the real solution for Value double, of the
// small-signal one for Value std::complex<double>.
template <class Value>
[[nodiscard]] Value solution_at(voltaic::solver::results const& r, std::uint64_t index) {
    if constexpr (std::is_same_v<Value, double>) {
        return real_node(r, index);
    } else {
        return complex_node(r, index);
    }
}

// Node type 9 on the side of a voltage output facing a grounded pin: p when n is ground,
// else n when p is ground.
DEVPACK_COMMON_API void mark_grounded_output(voltaic::devices::device& d);

// "DEVICE-36" (node name, device name) on "vlt/warning" for each unstamped node whose index
// is not exempt.
DEVPACK_COMMON_API void warn_unstamped_nodes(voltaic::devices::device const& d,
                                             std::map<std::uint64_t, std::string> const& unused,
                                             std::set<std::uint64_t> const& exempt);

// The device base's model and terminal names, then "nc+" and "nc-" with the nets of slots 2
// and 3; keys already present keep their values.
DEVPACK_COMMON_API void
add_controlling_pin_names(voltaic::devices::device& d,
                          voltaic::devices::device::parameter_map& parameters);

// The refusal both current-controlled kinds share: false with "DEVICE-33" (controlling name,
// device name) on "vlt/error" when the named element exists and its current is no unknown.
// Asking marks the element's current as wanted (a vccs then makes its branch node).
DEVPACK_COMMON_API bool controlling_current_available(voltaic::devices::device& d,
                                                      granite::circuit::flattened* circuit,
                                                      std::string const& full_name);
// "CCS-4" (controlling name, kind text, device name) on "vlt/error" when the name names no
// device of the circuit; true when it does.
DEVPACK_COMMON_API bool controlling_element_exists(voltaic::devices::device const& d,
                                                   granite::circuit::flattened* circuit,
                                                   std::string const& full_name,
                                                   std::string const& kind_text);

// The device of the circuit the full name names, or null.
DEVPACK_COMMON_API voltaic::devices::device* find_named_device(granite::circuit::flattened* circuit,
                                                               std::string const& full_name);

} // namespace voltaic::plugin::device

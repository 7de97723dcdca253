// What the four nonlinear controlled sources share around their control part: the parameter
// table, the registration steps, binding the controlling nets and elements to node slots,
// reading the controlling values from the solution, the hold flag of the discrete phase,
// the topology entries of the controls, the unstamped-node warning and the listing entries.
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_control_source.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voltaic::solver {
class stamps;
}

namespace voltaic::plugin::device {

// The nonlinear kinds' output tables: pin currents "p", "n", the power, then "i", "v", "p"
// (or "v", "i", "p" when voltage_first); "v" enters the operating-point output only for the
// voltage outputs.
struct DEVPACK_COMMON_API nonlinear_readers {
    real_output current, reverse_current, voltage, power;
    complex_output complex_current, complex_reverse_current, complex_voltage, complex_power;
};
DEVPACK_COMMON_API void declare_nonlinear_outputs(granite::circuit::device_info::manifest& m,
                                                  nonlinear_readers const& r, bool voltage_output,
                                                  bool voltage_first);

// What a nonlinear kind names of its own registration.
struct DEVPACK_COMMON_API nonlinear_kind_texts {
    char const* description;
    char const* gain_description = "Gain";
    // In this order (the nonlinear vccs names "source" before "accept_timepoint").
    std::vector<char const*> groups{"nonlinear", "static",     "accept_timepoint",
                                    "source",    "stick_slip", "event_source"};
    bool with_vctrl = false;    // "vctrl" leads the parameter table
    bool voltage_first = false; // "v" before "i" in the real output table
};

// Registers the kind after its class: its groups, the model-table alias to the linear kind,
// the parameter table, the manifest's description and base kind, (with_pins, for the
// voltage-controlled kinds) the pins p and n, and both output tables (declare_nonlinear_outputs).
DEVPACK_COMMON_API void register_nonlinear_kind(std::string const& kind,
                                                std::string const& linear_kind,
                                                nonlinear_kind_texts const& texts, bool with_pins,
                                                bool voltage_output,
                                                nonlinear_readers const& readers);

// A kind that is a nonlinear form of a base kind: the base's model and instance tables through
// aliases, the manifest's description, and the base manifest for the pins and outputs the
// kind does not declare itself.
DEVPACK_COMMON_API void alias_base_kind(std::string const& kind, std::string const& base_kind,
                                        std::string const& description);

// Whether a resistance, capacitance or charge can be a function of this kind: a polynomial,
// a piecewise-linear table or an equation.
DEVPACK_COMMON_API bool is_value_function(voltaic::devices::function const& f);

// The equation an expression-valued parameter stands for, resolved in a copy of the scope so
// that the netlist's parameters are bound and the controls left to the engine; null when the
// parameter is no expression, and null after `message_id` (device, expression text) on
// "vlt/error" when the expression cannot be resolved. The caller owns the result.
DEVPACK_COMMON_API voltaic::devices::function* equation_of_parameter(granite::scope const& scope,
                                                                     std::string const& name,
                                                                     std::string_view device,
                                                                     char const* message_id);

// Whether the controlling names are full names (polynomial and piecewise-linear controls).
DEVPACK_COMMON_API bool global_controls(nonlinear_control_source const& c);
// The controlling element's name as this device sees it.
DEVPACK_COMMON_API std::string control_element_name(voltaic::devices::device const& d,
                                                    nonlinear_control_source const& c,
                                                    std::string const& name);

// Binds the controlling nets and then the controlling elements' branch nodes to the slots
// from `first` on. With a kind text, each element must name a device of the circuit
// ("CCS-4" (name, kind text, device) on "vlt/error" and false at the first that does not)
// and its node becomes a branch node.
DEVPACK_COMMON_API bool bind_controls(voltaic::devices::device& d, nonlinear_control_source& c,
                                      granite::circuit::flattened* circuit, std::uint64_t first,
                                      char const* kind_text);

// Copies the controlling values into the control part without a bypass test.
DEVPACK_COMMON_API void copy_controls(voltaic::devices::device const& d,
                                      nonlinear_control_source& c, double const* x,
                                      std::uint64_t first);
// The hold flag of the discrete phase for the device (false outside a Newton iteration).
DEVPACK_COMMON_API bool hold_flag(voltaic::devices::device const& d,
                                  voltaic::devices::device_input const& input);

// The controls' topology entries: the controlling nets from `first` on become control nets
// linked to pin p; the device refers to each controlling element.
DEVPACK_COMMON_API void add_control_topology(voltaic::devices::device const& d,
                                             nonlinear_control_source const& c,
                                             granite::circuit::topology::check& check,
                                             std::uint64_t first);

// "DEVICE-36" for each unstamped node whose position among the device's nodes is below
// `outputs`.
DEVPACK_COMMON_API void warn_unstamped_outputs(voltaic::devices::device const& d,
                                               std::map<std::uint64_t, std::string> const& unused,
                                               std::uint64_t outputs);

// The model and terminal names, then "nc1", "nc2", ... for the controlling nets in text order
// (keys already present keep their values).
DEVPACK_COMMON_API void add_control_net_names(voltaic::devices::device& d,
                                              nonlinear_control_source const& c,
                                              voltaic::devices::device::parameter_map& parameters);

// The first-order update of an output by the change of the controlling values: the sum of
// the function's derivatives times the changes (the cells of a voltage output hold them
// negated).
DEVPACK_COMMON_API double dmu_delta(voltaic::devices::device const& d,
                                    nonlinear_control_source const& c, double const* dx,
                                    std::uint64_t first);

// The stamps of a voltage output (nonlinear vcvs and ccvs), none scaled: the branch row
// (b, p, n, branch_coeff) and the output column (p, n, b, m) as linear entries, the output
// value on the branch row's right-hand side, and per controlling value i the derivative
// (b, Ci) (with its small-signal twin for a Laplace control); b is slot 2, Ci slot first + i.
DEVPACK_COMMON_API void stamp_voltage_output(voltaic::devices::device& d,
                                             nonlinear_control_source const& c,
                                             voltaic::solver::stamps& store, double* branch_coeff,
                                             double* m, double* output, std::uint64_t first);
// The stamps of a current output (nonlinear vccs and cccs) injected at p and n, kept in the
// device's lists so that the device base scales them by m: the current on the right-hand
// side (p, n) and per controlling value i the derivative column (p, n, Ci) (with its
// small-signal twin for a Laplace control).
DEVPACK_COMMON_API void stamp_current_output(voltaic::devices::device& d,
                                             nonlinear_control_source const& c,
                                             voltaic::solver::stamps& store, double* current,
                                             std::uint64_t first);

// The small-signal output current of one instance of a current output: the function's
// derivatives times the complex controlling values (0 for Laplace and convolution controls).
DEVPACK_COMMON_API std::complex<double> ac_control_current(voltaic::devices::device const& d,
                                                           nonlinear_control_source const& c,
                                                           voltaic::solver::results const& r,
                                                           std::uint64_t first);

} // namespace voltaic::plugin::device

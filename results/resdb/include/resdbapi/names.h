// The names the repository's writers and readers share: those of the walk events, and the set
// types, structures, members, results, properties and fixed texts that the repository output
// plug-in writes and the converters and tools read. Both sides use these constants, so a
// repository written by one reads back in the other.
#pragma once

#include <string>
#include <string_view>

namespace resdbapi::names {

// Walk events. A set's begin and end groups also fire the name followed by ":" and the set's id,
// by ":" and its tool, and by ":", its tool, ":" and its type; a result's event likewise with
// its set's.
namespace events {
inline constexpr std::string_view repository_begin = "resdbapi:repository:begin";
inline constexpr std::string_view repository_end = "resdbapi:repository:end";
inline constexpr std::string_view set_begin = "resdbapi:set:begin";
inline constexpr std::string_view set_end = "resdbapi:set:end";
inline constexpr std::string_view data_begin = "resdbapi:data:begin";
inline constexpr std::string_view data_end = "resdbapi:data:end";
inline constexpr std::string_view result = "resdbapi:result";

// "<event>:<suffix>", e.g. with_suffix(set_begin, "voltaic:transient").
inline std::string with_suffix(std::string_view event, std::string_view suffix) {
    std::string s(event);
    s += ':';
    s += suffix;
    return s;
}
// "<event>:<tool>:<type>".
inline std::string with_tool_type(std::string_view event, std::string_view tool,
                                  std::string_view type) {
    std::string s = with_suffix(event, tool);
    s += ':';
    s += type;
    return s;
}
} // namespace events

// The tool of the sets the simulator writes (its application name).
namespace tools {
inline constexpr std::string_view voltaic = "voltaic";
} // namespace tools

// Set types.
namespace types {
inline constexpr std::string_view base_task = "base";
inline constexpr std::string_view change_task = "change";
inline constexpr std::string_view mc_run_task = "mc_run";
inline constexpr std::string_view nested_sweep_task = "nested_anal_sweep";
inline constexpr std::string_view tpunch_task = "tpunch_point";
inline constexpr std::string_view transient = "transient";
inline constexpr std::string_view dc = "dc";
inline constexpr std::string_view noise = "noise";
inline constexpr std::string_view op = "op";
inline constexpr std::string_view ac = "ac";
inline constexpr std::string_view stb = "stb";
inline constexpr std::string_view xf = "xf";
inline constexpr std::string_view pz = "pz";
inline constexpr std::string_view measure = "measure";
inline constexpr std::string_view fourier = "fourier";
inline constexpr std::string_view monte_carlo = "monte_carlo";
inline constexpr std::string_view monte_carlo_run = "monte_carlo_run";
inline constexpr std::string_view unknown = "unknown";
} // namespace types

// Set ids and the parts of them.
namespace sets {
inline constexpr std::string_view measure_suffix = ".measure_result";
inline constexpr std::string_view fourier_suffix = ".fourier";
inline constexpr std::string_view monte_carlo_name = "Monte Carlo";
inline constexpr std::string_view monte_carlo_run_prefix = "mcrun";
inline constexpr std::string_view poles = "poles";
inline constexpr std::string_view zeros = "zeros";
inline constexpr std::string_view cancelled_poles = "cancelled_poles";
inline constexpr std::string_view cancelled_zeros = "cancelled_zeros";
} // namespace sets

// Structures.
namespace structures {
inline constexpr std::string_view xvals = "xvals";
inline constexpr std::string_view yvals = "yvals";
inline constexpr std::string_view fourier_point = "fourier_point";
inline constexpr std::string_view harmonic = "harmonic";
inline constexpr std::string_view run_index = "run_index";
inline constexpr std::string_view set_name = "set_name";
inline constexpr std::string_view input = "input";
inline constexpr std::string_view output = "output";
inline constexpr std::string_view pzroot = "pzroot";
inline constexpr std::string_view pzindex = "pzindex";
} // namespace structures

// Structure members. A sweep of n variables has "sweep_point", then "sweep_point2" up to
// "sweep_point<n>".
namespace members {
inline constexpr std::string_view sweep_point = "sweep_point";
inline constexpr std::string_view val_double = "val_double";
inline constexpr std::string_view val_int = "val_int";
inline constexpr std::string_view val_string = "val_string";
inline constexpr std::string_view val_complex_real = "val_complex_real";
inline constexpr std::string_view val_complex_imag = "val_complex_imag";
inline constexpr std::string_view xval = "xval";
inline constexpr std::string_view yval = "yval";
inline constexpr std::string_view yval_real = "yval_real";
inline constexpr std::string_view yval_imag = "yval_imag";
inline constexpr std::string_view freq = "freq";
inline constexpr std::string_view mag = "mag";
inline constexpr std::string_view phase = "phase";
inline constexpr std::string_view norm_mag = "norm_mag";
inline constexpr std::string_view norm_phase = "norm_phase";
inline constexpr std::string_view real = "real";
inline constexpr std::string_view imag = "imag";
inline constexpr std::string_view qual = "qual";
inline constexpr std::string_view number = "number";
inline constexpr std::string_view index = "index";
inline constexpr std::string_view run_index = "run_index";
inline constexpr std::string_view set_name = "set_name";
inline constexpr std::string_view input = "input";
inline constexpr std::string_view output = "output";
} // namespace members

// Result names of fixed name.
namespace results {
inline constexpr std::string_view components = "components";
inline constexpr std::string_view set_name = "set_name";
inline constexpr std::string_view roots = "roots";
} // namespace results

// Properties of sets and results.
namespace properties {
inline constexpr std::string_view description = "description";
inline constexpr std::string_view analysis_type = "analysis_type";
inline constexpr std::string_view analysis_name = "analysis_name";
inline constexpr std::string_view simulator_name = "simulator_name";
inline constexpr std::string_view simulator_version = "simulator_version";
inline constexpr std::string_view run_date = "run_date";
inline constexpr std::string_view run_time = "run_time";
inline constexpr std::string_view machine = "machine";
inline constexpr std::string_view host = "host";
inline constexpr std::string_view os_release = "os_release";
inline constexpr std::string_view desert_mode = "desert_mode";
inline constexpr std::string_view netlist_path = "netlist_path";
inline constexpr std::string_view hier_delimiter = "hier_delimiter";
inline constexpr std::string_view device_delimiter = "device_delimiter";
inline constexpr std::string_view analysis_temp = "analysis_temp";
inline constexpr std::string_view reltol = "reltol";
inline constexpr std::string_view abstol = "abstol";
inline constexpr std::string_view vabstol = "vabstol";
inline constexpr std::string_view tpunch_point = "tpunch_point";
inline constexpr std::string_view tpunch_point_str = "tpunch_point_str";
inline constexpr std::string_view tshift = "tshift";
inline constexpr std::string_view sweep_levels = "sweep_levels";
inline constexpr std::string_view sweep_variable_level = "sweep_variable_level";
// Followed by k (2 to n) for the further sweep variables.
inline constexpr std::string_view sweep_type = "sweep_type";
inline constexpr std::string_view sweep_name = "sweep_name";
inline constexpr std::string_view sweep_units = "sweep_units";
inline constexpr std::string_view signame_prefix = "signame_prefix";
inline constexpr std::string_view signal_type = "signal_type";
inline constexpr std::string_view value_type = "value_type";
inline constexpr std::string_view units = "units";
inline constexpr std::string_view result_name = "result_name";
// The name a result is shown under in the signal data file, instead of its own.
inline constexpr std::string_view alt_name = "AltName";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view device = "device";
inline constexpr std::string_view assert_name = "assert";
inline constexpr std::string_view analysis = "analysis";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view result_type = "result_type";
inline constexpr std::string_view xunits = "xunits";
inline constexpr std::string_view yunits = "yunits";
inline constexpr std::string_view dc_component = "dc_component";
inline constexpr std::string_view distortion = "distortion";
inline constexpr std::string_view signal_name = "signal_name";
inline constexpr std::string_view fund_freq = "fund_freq";
inline constexpr std::string_view freq_units = "freq_units";
inline constexpr std::string_view phase_units = "phase_units";
inline constexpr std::string_view num_coeffs = "num_coeffs";
inline constexpr std::string_view role = "role";
inline constexpr std::string_view input_type = "input_type";
inline constexpr std::string_view pzsort = "pzsort";
inline constexpr std::string_view input_port_plus = "input_port+";
inline constexpr std::string_view input_port_minus = "input_port-";
inline constexpr std::string_view output_port_plus = "output_port+";
inline constexpr std::string_view output_port_minus = "output_port-";
inline constexpr std::string_view function_type = "function_type";
inline constexpr std::string_view scale_factor = "scale_factor";
} // namespace properties

// Fixed property values that readers compare against.
namespace texts {
inline constexpr std::string_view machine_w64 = "w64";
inline constexpr std::string_view waveform = "waveform";
inline constexpr std::string_view list = "list";
inline constexpr std::string_view measurement_units = "measurement#";
inline constexpr std::string_view hertz = "hertz";
inline constexpr std::string_view degrees = "degrees";
inline constexpr std::string_view rad_per_sec = "rad/sec";
inline constexpr std::string_view role_input = "input";
inline constexpr std::string_view role_output = "output";
inline constexpr std::string_view input_mismatch = "mismatch";
inline constexpr std::string_view input_snd = "snd";
inline constexpr std::string_view input_user = "user";
inline constexpr std::string_view monte_carlo_description = "Monte Carlo Results";
inline constexpr std::string_view monte_carlo_run_description = "Monte Carlo Run Results";
inline constexpr std::string_view voltage_gain = "Voltage gain";
inline constexpr std::string_view impedance = "Impedance";
} // namespace texts

} // namespace resdbapi::names

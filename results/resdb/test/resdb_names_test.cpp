// The names writers and readers share: each constant is the text the repository format uses,
// and no two constants of one kind collide (a copy-paste slip would make two results, sets or
// properties the same).
#include "resdbapi/names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace names = resdbapi::names;

namespace {

// Checks shared name constants against texts written out by hand, so that a constant whose text
// drifts from the stored format is caught. A table of rows pairs a constant with its kind and its
// expected text; one loop compares the two and then records the constant under its kind to find a
// repeat. A separate test covers the helpers that append a set name, or a tool and a type, to an
// event name. The loop sees nothing but the table, so a constant without a row goes unchecked and
// a new one needs a row here.
struct row {
    // Groups the rows for the collision check and appears in its failure message. The spelling
    // matters: a row whose kind is mistyped falls into a group of its own, where its constant is
    // compared with no other. The kind also decides which repeats are legal, since set_name is in
    // the table as a structure, a member and a result.
    char const* kind;
    // A view, so the row copies no characters and the constant has to outlive the table. Its
    // length travels with it, which lets the comparison notice an extra character at the end.
    std::string_view constant;
    // The expected characters as a literal, independent of the constant. Some differ from the
    // identifier beside them, for example assert for assert_name, w64 for machine_w64 and
    // input_port+ for input_port_plus, so a new row's text can't simply be copied from the
    // identifier.
    char const* text;
};

// Kinds whose texts must all differ (the fixed texts may repeat a name of another kind).
std::vector<row> const csContract = {
    {"event", names::events::repository_begin, "resdbapi:repository:begin"},
    {"event", names::events::repository_end, "resdbapi:repository:end"},
    {"event", names::events::set_begin, "resdbapi:set:begin"},
    {"event", names::events::set_end, "resdbapi:set:end"},
    {"event", names::events::data_begin, "resdbapi:data:begin"},
    {"event", names::events::data_end, "resdbapi:data:end"},
    {"event", names::events::result, "resdbapi:result"},
    {"type", names::types::base_task, "base"},
    {"type", names::types::change_task, "change"},
    {"type", names::types::mc_run_task, "mc_run"},
    {"type", names::types::nested_sweep_task, "nested_anal_sweep"},
    {"type", names::types::tpunch_task, "tpunch_point"},
    {"type", names::types::transient, "transient"},
    {"type", names::types::dc, "dc"},
    {"type", names::types::noise, "noise"},
    {"type", names::types::op, "op"},
    {"type", names::types::ac, "ac"},
    {"type", names::types::stb, "stb"},
    {"type", names::types::xf, "xf"},
    {"type", names::types::measure, "measure"},
    {"type", names::types::fourier, "fourier"},
    {"type", names::types::monte_carlo, "monte_carlo"},
    {"type", names::types::monte_carlo_run, "monte_carlo_run"},
    {"type", names::types::unknown, "unknown"},
    {"set", names::sets::measure_suffix, ".measure_result"},
    {"set", names::sets::fourier_suffix, ".fourier"},
    {"set", names::sets::monte_carlo_name, "Monte Carlo"},
    {"set", names::sets::monte_carlo_run_prefix, "mcrun"},
    {"set", names::sets::poles, "poles"},
    {"set", names::sets::zeros, "zeros"},
    {"set", names::sets::cancelled_poles, "cancelled_poles"},
    {"set", names::sets::cancelled_zeros, "cancelled_zeros"},
    {"structure", names::structures::xvals, "xvals"},
    {"structure", names::structures::yvals, "yvals"},
    {"structure", names::structures::fourier_point, "fourier_point"},
    {"structure", names::structures::harmonic, "harmonic"},
    {"structure", names::structures::run_index, "run_index"},
    {"structure", names::structures::set_name, "set_name"},
    {"structure", names::structures::input, "input"},
    {"structure", names::structures::output, "output"},
    {"structure", names::structures::pzroot, "pzroot"},
    {"structure", names::structures::pzindex, "pzindex"},
    {"member", names::members::sweep_point, "sweep_point"},
    {"member", names::members::val_double, "val_double"},
    {"member", names::members::val_int, "val_int"},
    {"member", names::members::val_string, "val_string"},
    {"member", names::members::val_complex_real, "val_complex_real"},
    {"member", names::members::val_complex_imag, "val_complex_imag"},
    {"member", names::members::xval, "xval"},
    {"member", names::members::yval, "yval"},
    {"member", names::members::yval_real, "yval_real"},
    {"member", names::members::yval_imag, "yval_imag"},
    {"member", names::members::freq, "freq"},
    {"member", names::members::mag, "mag"},
    {"member", names::members::phase, "phase"},
    {"member", names::members::norm_mag, "norm_mag"},
    {"member", names::members::norm_phase, "norm_phase"},
    {"member", names::members::real, "real"},
    {"member", names::members::imag, "imag"},
    {"member", names::members::qual, "qual"},
    {"member", names::members::number, "number"},
    {"member", names::members::index, "index"},
    {"member", names::members::run_index, "run_index"},
    {"member", names::members::set_name, "set_name"},
    {"member", names::members::input, "input"},
    {"member", names::members::output, "output"},
    {"result", names::results::components, "components"},
    {"result", names::results::set_name, "set_name"},
    {"result", names::results::roots, "roots"},
    {"property", names::properties::description, "description"},
    {"property", names::properties::analysis_type, "analysis_type"},
    {"property", names::properties::analysis_name, "analysis_name"},
    {"property", names::properties::simulator_name, "simulator_name"},
    {"property", names::properties::simulator_version, "simulator_version"},
    {"property", names::properties::run_date, "run_date"},
    {"property", names::properties::run_time, "run_time"},
    {"property", names::properties::machine, "machine"},
    {"property", names::properties::host, "host"},
    {"property", names::properties::os_release, "os_release"},
    {"property", names::properties::desert_mode, "desert_mode"},
    {"property", names::properties::netlist_path, "netlist_path"},
    {"property", names::properties::hier_delimiter, "hier_delimiter"},
    {"property", names::properties::device_delimiter, "device_delimiter"},
    {"property", names::properties::analysis_temp, "analysis_temp"},
    {"property", names::properties::reltol, "reltol"},
    {"property", names::properties::abstol, "abstol"},
    {"property", names::properties::vabstol, "vabstol"},
    {"property", names::properties::tpunch_point, "tpunch_point"},
    {"property", names::properties::tpunch_point_str, "tpunch_point_str"},
    {"property", names::properties::tshift, "tshift"},
    {"property", names::properties::sweep_levels, "sweep_levels"},
    {"property", names::properties::sweep_variable_level, "sweep_variable_level"},
    {"property", names::properties::sweep_type, "sweep_type"},
    {"property", names::properties::sweep_name, "sweep_name"},
    {"property", names::properties::sweep_units, "sweep_units"},
    {"property", names::properties::signame_prefix, "signame_prefix"},
    {"property", names::properties::signal_type, "signal_type"},
    {"property", names::properties::value_type, "value_type"},
    {"property", names::properties::units, "units"},
    {"property", names::properties::result_name, "result_name"},
    {"property", names::properties::name, "name"},
    {"property", names::properties::device, "device"},
    {"property", names::properties::assert_name, "assert"},
    {"property", names::properties::analysis, "analysis"},
    {"property", names::properties::type, "type"},
    {"property", names::properties::result_type, "result_type"},
    {"property", names::properties::xunits, "xunits"},
    {"property", names::properties::yunits, "yunits"},
    {"property", names::properties::dc_component, "dc_component"},
    {"property", names::properties::distortion, "distortion"},
    {"property", names::properties::signal_name, "signal_name"},
    {"property", names::properties::fund_freq, "fund_freq"},
    {"property", names::properties::freq_units, "freq_units"},
    {"property", names::properties::phase_units, "phase_units"},
    {"property", names::properties::num_coeffs, "num_coeffs"},
    {"property", names::properties::role, "role"},
    {"property", names::properties::input_type, "input_type"},
    {"property", names::properties::pzsort, "pzsort"},
    {"property", names::properties::input_port_plus, "input_port+"},
    {"property", names::properties::input_port_minus, "input_port-"},
    {"property", names::properties::output_port_plus, "output_port+"},
    {"property", names::properties::output_port_minus, "output_port-"},
    {"property", names::properties::function_type, "function_type"},
    {"property", names::properties::scale_factor, "scale_factor"},
    {"text", names::texts::machine_w64, "w64"},
    {"text", names::texts::waveform, "waveform"},
    {"text", names::texts::list, "list"},
    {"text", names::texts::measurement_units, "measurement#"},
    {"text", names::texts::hertz, "hertz"},
    {"text", names::texts::degrees, "degrees"},
    {"text", names::texts::rad_per_sec, "rad/sec"},
    {"text", names::texts::role_input, "input"},
    {"text", names::texts::role_output, "output"},
    {"text", names::texts::input_mismatch, "mismatch"},
    {"text", names::texts::input_snd, "snd"},
    {"text", names::texts::input_user, "user"},
    {"text", names::texts::monte_carlo_description, "Monte Carlo Results"},
    {"text", names::texts::monte_carlo_run_description, "Monte Carlo Run Results"},
    {"text", names::texts::voltage_gain, "Voltage gain"},
    {"text", names::texts::impedance, "Impedance"},
};

} // namespace

// Uses non-fatal expectations, so a single run reports each wrong row rather than stopping at the
// first. If the constant for norm_phase were a copy of norm_mag, its row would fail twice: the
// text differs, and norm_mag is already in the member group.
TEST(resdb_names, the_contract_texts) {
    // One set of texts per kind, made empty by operator[] when a kind is first met. The key is a
    // std::string because char const* keys would be compared by address, and equal literals need
    // not share one. The inner sets hold views into the constants, not copies.
    std::map<std::string, std::set<std::string_view>> seen;
    for (auto const& r : csContract) {
        SCOPED_TRACE(r.text);
        // A string_view against a C string compares characters, not pointers, and the lengths must
        // agree too.
        EXPECT_EQ(r.constant, r.text);
        // The second part of insert's answer is false when an equal text is already in the group.
        // The rows for run_index as a structure and as a member both succeed, as they go to
        // different sets; a second member row with that text would fail. The actual constant goes
        // in, not the expected text, otherwise a copied constant would pass unnoticed here.
        EXPECT_TRUE(seen[r.kind].insert(r.constant).second)
            << "two " << r.kind << " constants share the text";
    }
}

// Both helpers put in the colons themselves, since the arguments don't end or start with one. The
// expected strings are spelled out in full rather than joined from the constants, so a change in
// the base name or in the separator shows.
TEST(resdb_names, event_names_with_a_set) {
    // The set name goes last, so the plain event name stays a prefix of the longer one.
    EXPECT_EQ(names::events::with_suffix(names::events::set_begin, "tran"),
              "resdbapi:set:begin:tran");
    // The tool comes first and the type second. Swapped arguments would give
    // resdbapi:result:ac:voltaic, and the compiler would not object, as both are strings.
    EXPECT_EQ(names::events::with_tool_type(names::events::result, "voltaic", "ac"),
              "resdbapi:result:voltaic:ac");
}

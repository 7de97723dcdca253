/*
 * Gives the small-signal analyses their common steps: parameters and tolerances, node lookup,
 * output headers and the control of a frequency sweep. A sweep calls start_frequency_sweep once,
 * then begin_frequency_point and end_frequency_point around the solve at each frequency. All three
 * must get the same op_varies. When it is false, the operating point is solved once at the start;
 * when it is true, it is solved again at each point, and the device Jacobian is switched between
 * the real and the complex matrix.
 */
#include "voltaic/smallsignal/small_signal.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/analysis_nested_sweep.h"
#include "voltaic/analyses/analysis_task_sweep.h"
#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/results.h"
#include "voltaic/output/header.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/solver/circuit.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/options.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace voltaic::analysis::small_signal {

// The tolerances have fixed indices, while the caller supplies the indices of the three text
// parameters. Returns the table so that further declarations can be chained.
granite::circuit::parameter_table_easy_init&
declare_common_parameters(granite::circuit::parameter_table_easy_init& table, std::uint64_t rdinit,
                          std::uint64_t initerror, std::uint64_t wrinit) {
    table("vabstol", evVabstol).def(1e-6).description("Absolute error tolerance for node voltage");
    table("iabstol", evIabstol)
        .def(1e-12)
        .description("Absolute error tolerance for branch current");
    table("reltol", evReltol).def(1e-6).description("Relative error tolerance");
    table("rdinit", rdinit).def(std::string()).description("file name for reading init values");
    table("initerror", initerror).def(std::string("warn")).description("warning flag for rdinit");
    return table("wrinit", wrinit)
        .def(std::string())
        .description("file name for write init values");
}

// Settles the file name for writing init values. Without a given name it becomes
// base.init.kind_name, where base is the cml::id option or else "spice". A given name also passes
// through add_change_extension.
void complete_wrinit(analysis& a, std::uint64_t w) {
    if (a.parameters.get_text_count() < w + 1)
        throw invalid_analysis_param("str", w);
    std::string file = a.parameters.get_str(w);
    if (!a.parameters.is_given_str(w)) {
        std::string base = "spice";
        if (auto const* id = osprey::options::instance().find("cml::id"))
            base = id->get_value_as<std::string>();
        file = base + ".init." + a.kind_name;
    }
    a.add_change_extension(file);
    a.parameters.set_str(w, file, false);
}

// A tolerance that was given explicitly wins; otherwise the value of the global option replaces
// the declared default.
void set_tolerance(analysis& a) {
    if (a.parameters.get_number_count() < 3)
        throw invalid_analysis_param("dbl", evReltol);
    auto& opts = osprey::options::instance();
    struct slot {
        std::uint64_t index;
        char const* option;
    };
    for (slot const s :
         {slot{evReltol, "reltol"}, slot{evVabstol, "vabstol"}, slot{evIabstol, "iabstol"}})
        if (!a.parameters.is_given_dbl(s.index))
            a.parameters.set_dbl(s.index, opts.get_option_as<double>(s.option), false);
}

void print_footer(char const* title_line, bool wide) {
    char const* const rule = wide ? "******************************************\n"
                                  : "*****************************************\n";
    for (char const* line : {"\n", rule, title_line, rule, "\n"})
        glStdoutStr.output(line);
}

// Reads the parent's current parameter values, so set_tolerance and complete_wrinit must have run
// on the parent for their results to reach the nested sweep.
void hand_over(analysis const& parent, analysis_nested_sweep& nested, std::uint64_t rdinit,
               std::uint64_t wrinit, std::uint64_t initerror) {
    nested.reltol = parent.parameters.get_dbl(evReltol);
    nested.vabstol = parent.parameters.get_dbl(evVabstol);
    nested.iabstol = parent.parameters.get_dbl(evIabstol);
    struct text {
        std::uint64_t from;
        std::uint64_t to;
    };
    for (text const t : {text{rdinit, evNestedRdinit}, text{wrinit, evNestedWrinit},
                         text{initerror, evNestedInitError}})
        if (nested.parameters.get_text_count() > t.to)
            nested.parameters.set_str(t.to, parent.parameters.get_str(t.from), false);
}

// Empty when there is no circuit, when the name is unknown, or when the id has no node behind it.
std::optional<std::uint64_t> find_node_index(granite::circuit::flattened const* circuit,
                                             std::string const& name) {
    using granite::circuit::id;
    if (circuit == nullptr)
        return std::nullopt;
    id const& node_id = circuit->get_names().lookup_id(id::evNet, name);
    if (node_id.get_name_ptr() == nullptr)
        return std::nullopt;
    granite::circuit::node const* n = circuit->get_nodes().find_node(node_id);
    if (n == nullptr)
        return std::nullopt;
    return n->get_index();
}

// Writes index only on success. A failure is reported here, so callers need not add a message.
bool find_output_node(granite::circuit::flattened const* circuit, std::string const& name,
                      char const* kind, std::uint64_t& index) {
    if (auto const found = find_node_index(circuit, name)) {
        index = *found;
        return true;
    }
    glError.do_named_packet("ANAL-10", name, std::string(kind));
    return false;
}

void print_header(analysis const& a, char const* title, char const* text_name,
                  std::string const& text) {
    voltaic::output::analysis_header h(title);
    h.name_width = 14;
    h.value_width = 8;
    h.option("reltol", a.parameters.get_dbl(evReltol))
        .option("vabstol", a.parameters.get_dbl(evVabstol))
        .option("iabstol", a.parameters.get_dbl(evIabstol));
    if (text_name != nullptr)
        h.option(text_name, text);
    h.print();
}

void open_output(analysis_task_sweep& a, bool punch_point,
                 std::function<void(output::collection&)> const& declare_results) {
    output::header& header = a.header;
    // A time of -1 means that no punch point is set.
    if (punch_point && a.tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = a.tpunch_time;
        header.attributes["tpunch_point_str"] = a.tpunch_label;
    }
    auto& out = a.task.get_output();
    out.start_analysis(a.get_task_id(), a.output);
    // The status is taken once after the start and again after the header is sent. A failure at
    // the start leaves the header unsent.
    if (!a.take_output_status(true))
        return;
    // Kelvin to degrees Celsius. Without a solver circuit the header keeps its earlier
    // temperature.
    if (auto* c = a.task.get_solver_circuit())
        header.temperature = c->get_temperature() - 273.15;
    header.reltol = a.parameters.get_dbl(evReltol);
    header.abstol = a.parameters.get_dbl(evIabstol);
    header.vabstol = a.parameters.get_dbl(evVabstol);
    if (output::collection* results = out.get_collection(a.get_task_id(), a.output))
        declare_results(*results);
    header.id = a.output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(a.get_task_id(), a.output, header);
    (void)a.take_output_status(true);
}

bool find_output_port(granite::circuit::flattened const* circuit, std::string const& outp,
                      std::string const& outn, char const* kind, std::uint64_t& positive,
                      std::uint64_t& negative) {
    bool const found = find_output_node(circuit, outp, kind, positive);
    // The lookup stands before && found so that it runs even if the first one failed; a single
    // call then reports both missing nodes.
    return find_output_node(circuit, outn, kind, negative) && found;
}

// No AC source is an error and returns false. Several sources only bring a warning, since their
// responses superpose.
bool check_ac_source(solver::circuit& c) {
    std::set<granite::circuit::id> ids;
    c.count_ac_sources(ids);
    if (ids.empty()) {
        glError.do_named_packet("AC-3");
        return false;
    }
    if (ids.size() > 1) {
        std::vector<std::string> names;
        names.reserve(ids.size());
        for (auto const& id : ids)
            names.emplace_back(id.get_name());
        // The set is ordered by id, so the names are sorted separately: sources vb and va are
        // reported as "va, vb".
        std::sort(names.begin(), names.end());
        std::string joined;
        for (auto const& n : names)
            joined += (joined.empty() ? "" : ", ") + n;
        glWarning.do_named_packet("AC-4", joined);
    }
    return true;
}

bool stop_signal_seen() {
    return osprey::exception::seen_signals({2, 15, 5901, 5902});
}

// Prepares the complex matrix before the first frequency. The operating point must come first when
// it is fixed, because the matrix ordering uses device values evaluated there.
bool start_frequency_sweep(solver::circuit& c, bool op_varies, double f, solver::results& ac,
                           matrix::matrix* real_matrix, std::function<bool()> const& solve_op,
                           std::function<void()> const& op_solved) {
    if (!op_varies) {
        auto& input = c.get_device_input();
        input.step_position = devices::device_input::evFirstStep;
        if (!solve_op())
            return false;
        // Called while the input still describes the DC solve, before the phase and step position
        // move on.
        op_solved();
        input.phase = devices::device_input::evRunning;
        input.step_position = devices::device_input::evMiddleStep;
        input.frequency = f;
        // Only the ordering below reads these values: every solve evaluates the devices again
        // at the operating point.
        c.evaluate_ac(ac.solutions[0]);
        // A bias resistor keeps its DC value until re-evaluated.
        c.update_bias_resistors();
    }
    if (!c.setup_complex_matrix())
        return false;
    // The first point begins with a DC solve, so the Jacobian has to point at the real matrix
    // again after the complex setup.
    if (op_varies && real_matrix != nullptr)
        c.map_jacobian(*real_matrix);
    return true;
}

// Leaves the circuit ready for the complex solve at f. False means that the sweep cannot go on:
// the DC solve or the matrix setup failed, or a stop signal came.
bool begin_frequency_point(solver::circuit& c, bool op_varies, std::int32_t kind, double f,
                           solver::results& ac, std::function<bool()> const& solve_dc_point,
                           std::function<void()> const& print_point) {
    constexpr double nsTwoPi = 6.283185307179586;
    auto& input = c.get_device_input();
    if (op_varies) {
        input.analysis_kind = devices::device_input::evDc;
        bool const solved = solve_dc_point();
        // Phase and kind are put back before the result is checked, so a failed DC solve does not
        // leave the input marked as DC.
        input.phase = devices::device_input::evRunning;
        input.analysis_kind = kind;
        // The small-signal values of the bias resistors follow the operating point.
        c.update_bias_resistors();
        if (!solved)
            return false;
        // A reordering inside the DC solve turns the system matrix back into a real one.
        if (c.system_matrix.get_frame()->IsComplex == 0 && !c.setup_complex_matrix())
            return false;
    } else {
        // Runs before the new frequency is stored in ac and input, so the callback must not expect
        // to find f there.
        print_point();
    }
    // Checked after the DC solve, so a signal that arrived during it stops the sweep before the
    // complex solve.
    if (stop_signal_seen())
        return false;
    ac.frequency = f;
    // Angular frequency in rad/s: 159.15494 Hz gives 1000.
    ac.omega = nsTwoPi * f;
    input.frequency = f;
    // Undoes the real mapping left by start_frequency_sweep or end_frequency_point, so that the
    // devices load the complex system matrix.
    if (op_varies)
        c.map_ac_jacobian(c.system_matrix);
    return true;
}

// Counterpart of begin_frequency_point: points the Jacobian back at the real matrix for the next
// DC solve and sets the caller's own analysis kind. Returns false when a stop signal has been
// seen, which ends the sweep after the current point.
bool end_frequency_point(solver::circuit& c, bool op_varies, std::int32_t own_kind,
                         matrix::matrix* real_matrix) {
    if (op_varies) {
        if (real_matrix != nullptr)
            c.map_jacobian(*real_matrix);
        c.get_device_input().analysis_kind = own_kind;
    }
    return !stop_signal_seen();
}

} // namespace voltaic::analysis::small_signal

// What the transient hands to the output controller: the header, the initial solution, every
// output point with its debug signals, the partial results on request, the final values with
// the restart file, and the punch points.
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/output_failure.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/solver/circuit.h"

#include "granite/util/string.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/os/stats.h"

#include "tran_options.h"
#include "tran_profiles.h"

#include <boost/format.hpp>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

namespace voltaic::analysis {

using namespace tran_detail;

namespace {

// Output_open drops a stale request under this signal number, and finish_point_outputs reads and
// answers later ones, once per written point.
constexpr int nsPartialResults = osprey::exception::csSignalPartialResults;

// The debug signals, in their publication order.
struct debug_signal {
    char const* name;
    char const* unit;
};
// Entry i is paired by position with signal_values[i] in send_point_results, so adding, removing
// or moving a name here needs the same change there. Output_open registers the names with the
// collection, and send_point_results finds their ids again by name.
constexpr debug_signal nsDebugSignals[] = {
    {"___num_iterations___", "number"},     {"___step_size___", "seconds"},
    {"___num_timepoints___", "number"},     {"___truncation_error___", "number"},
    {"___num_attempts___", "number"},       {"___event_backup___", "boolean"},
    {"___dev_used_limiting___", "boolean"}, {"___newton_fail___", "state"},
};

// A request for partial results made before now is forgotten.
void clear_partial_results_signal() {
    osprey::exception::clear_signal(nsPartialResults);
}

// Save_last_point uses this text both as the suffix of a timed restart file and in the warning
// when saving fails.
std::string scaled_time(double t) {
    std::string text;
    granite::util::string::to_scaled_string(text, t, "%8f", "%s");
    return text;
}

} // namespace

// Builds a fresh point with a single value, the time in seconds. The initial, punch and final
// outputs use it; the regular points go through current_time_point.
output::sweep_point analysis_tran::time_point() const {
    output::sweep_point p(output, 1);
    p.values[0].name = "time";
    p.values[0].unit = "seconds";
    p.values[0].value = current_time;
    p.is_time_point = true;
    return p;
}

// Returns a reference to the member output_point, refreshed in place so that the name and unit
// strings are not rebuilt at each time point. The next call changes what an earlier reference
// shows, so copy the point if it has to outlive this one.
output::sweep_point const& analysis_tran::current_time_point() {
    output::sweep_point& p = output_point;
    // Anything but a single time value means the member is not set up yet or holds another shape,
    // so it is built anew.
    if (p.values.size() != 1 || !p.is_time_point) {
        p = time_point();
        return p;
    }
    if (!(p.id == output))
        p.id = output;
    p.values[0].value = current_time;
    return p;
}

// Carries the output controller's state into the analysis and returns false once that state is an
// error or worse. With report false it merges silently, as send_point_results does at each point;
// output_open and output_close pass true to get the messages.
bool analysis_tran::merge_output_status(bool report, bool warn_on_one) {
    granite::status const& s = task.get_output().get_status();
    if (s.state == granite::status::evOk)
        return true;
    // An assertion violation gets no ANAL-13 although it counts as an error. Below the error
    // level, ANAL-15 needs both warn_on_one and a nonzero code.
    if (report) {
        if (s.state >= granite::status::evError) {
            if (s.code != output::detail::csAssertViolation)
                glError.do_named_packet("ANAL-13");
        } else if (warn_on_one && s.code != 0)
            // State 1 with code 0 is an assertion's "exit": the run ends there with success,
            // which is no warning of the output.
            glWarning.do_named_packet("ANAL-15");
    }
    // The state is only ever raised here, so a milder output state cannot hide a worse one the
    // analysis already has.
    if (s.state > status.state)
        status.state = s.state;
    exit_code = static_cast<std::uint32_t>(s.code);
    return s.state < granite::status::evError;
}

// The debug level or the option is enough by itself. Otherwise the signals are wanted only if the
// collection of this output exists and has projection nodes.
bool analysis_tran::debug_signals_wanted() const {
    if (debug_level > 0 || opt_bool("debug_signals"))
        return true;
    auto* c = task.get_output().get_collection(get_task_id(), output);
    return c != nullptr && !c->projection_nodes.empty();
}

// Start_analysis has to come first, because the status and the collection read below belong to the
// output it opens. The debug signals are registered before the header goes out.
void analysis_tran::output_open() {
    output_profile().start_timer();
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    debug_signals = debug_signals_wanted();
    // If opening already left the output in another state, no header is sent and that state is
    // merged and reported instead.
    if (task.get_output().get_status().state == granite::status::evOk) {
        output::header h;
        h.id = output;
        // The circuit keeps its temperature in kelvin and the header takes degrees Celsius, so
        // 300.15 becomes 27.
        h.temperature = circuit().get_temperature() - 273.15;
        h.reltol = parameters.get_dbl(evReltol);
        h.abstol = parameters.get_dbl(evIabstol);
        h.vabstol = parameters.get_dbl(evVabstol);
        h.x_begin = tstart;
        h.x_end = tstop;
        h.attributes["tshift"] = tshift;
        if (debug_signals) {
            // Registration gives each signal the entry in analysis_outputs that send_point_results
            // looks up; a name without an entry is left out of every point.
            if (auto* c = out.get_collection(get_task_id(), output))
                for (auto const& s : nsDebugSignals)
                    c->save_analysis_result(s.name, s.unit, "", output::evReal);
        }
        // Not sent when an interrupt came first: the start then ends (start_run).
        (void)out.send_stoppable_header(get_task_id(), output, h);
        (void)merge_output_status(true, false);
    } else {
        (void)merge_output_status(true, true);
    }
    output_profile().stop_timer();
    client_measures.extract_measure_requirements();
    server.refresh_answers();
    clear_partial_results_signal();
}

void analysis_tran::output_close() {
    output_profile().start_timer();
    // The status is merged after the stop, so that a failure while closing still reaches the exit
    // code of the analysis.
    task.get_output().stop_analysis(get_task_id(), output);
    (void)merge_output_status(true, true);
    output_profile().stop_timer();
}

// Sends the initial solution, then the optional resistance and capacitance tables, and ends by
// starting the trace, which also writes the first time point.
void analysis_tran::write_init_outputs() {
    has_output = true;
    solver::circuit& c = circuit();
    task.get_output().send_init_results(get_task_id(), output, time_point(), results, get_wrinit());
    // The comparison is strict: a continuation restored at 1 us that stands at 1 us prints no
    // initial tables, as it is not yet past the restored time.
    if (!is_restarting() || current_time > restart.restart_time) {
        if (opt_bool("dcnode_resist")) {
            auto& resist = c.get_node_resist_map();
            // The solver takes a map with 64-bit keys, so the circuit's map is copied into one,
            // filled in by compute_node_resist, and written back under the narrowed index.
            std::map<std::uint64_t, double> nodes;
            for (auto const& [index, value] : resist)
                nodes.emplace(static_cast<std::uint64_t>(index), value);
            flow.newton.compute_node_resist(nodes);
            for (auto const& [index, value] : nodes)
                resist[static_cast<std::int32_t>(index)] = value;
            c.output_node_resist("INITIAL TRANSIENT SOLUTION");
        }
        // A true result from output_cap_table is the failure case, unlike the bool results of
        // merge_output_status and save_last_point.
        if (opt_bool("cap") && c.output_cap_table("INITIAL TRANSIENT SOLUTION")) {
            fail();
            exit_code = 37; // "Failure in processing output during analysis."
        }
    }
    start_output_trace();
}

// Prints the table heading, writes the first point and only then starts the state machine; a
// continuation does not start it here. The extra columns depend on stats_enabled and debug_level,
// and the two heading lines and the dashes must agree on them.
void analysis_tran::start_output_trace() {
    glStdoutStr.output(is_restarting() ? "\nRestarting a transient run ...\n\n"
                                       : "\nStarting a transient run ...\n\n");
    std::string line = "  Time          Time     Step Size  #Iter   #Rej   %Comp";
    if (stats_enabled)
        line += "   #Rej   #Rej   #Rej";
    if (debug_level > 0)
        line += "   FSM                            Timepoint   ";
    glStdoutStr.output(line + "\n");
    line = " Point         (sec)         (sec)                      ";
    if (stats_enabled)
        line += "  Force Newton    LTE";
    glStdoutStr.output(line + "\n");
    // The basic heading is 56 characters wide and the three rejection columns add 3 * 7 = 21. With
    // statistics and debugging both on, the rule is 56 + 21 + 46 = 123 dashes long.
    std::size_t dashes = 56;
    if (stats_enabled)
        dashes += 21;
    if (debug_level > 0)
        dashes += 46;
    glStdoutStr.output(std::string(dashes, '-') + "\n");
    write_outputs();
    if (!is_restarting())
        state_machine.start();
    display_forward_point();
}

// The server can hold back the results of a point, but finish_point_outputs runs either way, so
// punch points, partial results and alarms do not depend on its permission. The output timer
// covers the sending alone.
void analysis_tran::write_outputs() {
    if (server.allowed_to_output()) {
        output_profile().start_timer();
        send_point_results();
        output_profile().stop_timer();
    }
    finish_point_outputs();
}

// Everything sent for the point lies between start_sweep_point and stop_sweep_point. The status is
// merged quietly at the end, without a message per point.
void analysis_tran::send_point_results() {
    auto& out = task.get_output();
    has_output = true;
    output::sweep_point const& point = current_time_point();
    out.start_sweep_point(get_task_id(), output, point);
    if (debug_signals) {
        out.send_projection_results(get_task_id(), output, point, results);
        output::analysis_results values;
        values.sweep_values = point.values;
        values.id = output;
        // The order must be that of nsDebugSignals, because the loop below uses one index for
        // both. Flags are sent as 1.0 or 0.0 and counters are converted to double.
        double const signal_values[] = {
            static_cast<double>(newton.iterations),
            results.steps[0],
            static_cast<double>(statistics.steps),
            newton.lte_ratio * 0.037037037037037,
            static_cast<double>(statistics.atmpt),
            backup_pending ? 1.0 : 0.0,
            point_result.lim ? 1.0 : 0.0,
            static_cast<double>(circuit().get_device_input().newton_failure),
        };
        // Without a collection the loop is skipped, and send_analysis_results still goes out with
        // the sweep value and no signals.
        if (auto* c = out.get_collection(get_task_id(), output)) {
            for (std::size_t i = 0; i < std::size(nsDebugSignals); ++i) {
                auto const it = c->analysis_outputs.find(nsDebugSignals[i].name);
                if (it != c->analysis_outputs.end())
                    values.real_values.emplace_back(it->second.id, signal_values[i], true);
            }
        }
        out.send_analysis_results(get_task_id(), output, values);
    }
    out.send_results(get_task_id(), output, point, results);
    out.stop_sweep_point(get_task_id(), output);
    (void)merge_output_status(false, false);
}

// Does the work that follows a point: a punch if one was reached, then partial results if an alarm
// rings or a request is pending. The run pauses in this call until the files are written.
void analysis_tran::finish_point_outputs() {
    auto& out = task.get_output();
    bool punched = false;
    // A continuation does not punch again at the time it was restored at; it has to be past that
    // time first.
    if (client_tpunch.reached && (!is_restarting() || current_time > restart.restart_time)) {
        process_tpunch_point();
        punched = true;
    }

    // The alarm must know the simulation time before is_ringing is asked below, or it would judge
    // by the time of the previous point.
    alarm.sim_time = current_time;
    // The request is read once: one that arrives while this point is written waits for the
    // next point instead of being cleared unanswered below.
    bool const partial_requested = osprey::exception::seen_signal(nsPartialResults);
    // Asked once a point (a wall alarm reads the clock); only the alarms that rang here are
    // moved on, so one that falls due while the partial results are written rings next point.
    bool const ringing = alarm.is_ringing();
    if (ringing || partial_requested) {
        glStdoutStr.output("\n");
        glStdoutStr.output("--- Pausing Transient to Convert Partial Results ---\n");
        // Process_tpunch_point has already sent the same results if this point was punched, so
        // they are not sent twice.
        if (opt_bool("partial_op") && !punched)
            out.send_tpunch_results(get_task_id(), output, time_point(), results);
        voltaic::output::events::nsPartialOutput.fire(get_task_id(), output);
        // Saved without the time in the name, so this is the same file name that
        // write_final_outputs uses at the end of the run.
        if (parameters.get_int(evSave) == 1)
            (void)save_last_point(false);
        if (stats_enabled) {
            glStdoutStr.output("\n");
            statistics.extract_newton_failure_history(newton.status);
            statistics.write_stats();
            glStdoutStr.output("\n");
        } else {
            statistics.write_integration_control_table(10);
        }
        glStdoutStr.output("--- Resuming Transient ---\n");
        glStdoutStr.output("\n");
    }
    if (ringing)
        alarm.advance_events();
    if (partial_requested)
        clear_partial_results_signal();
    statistics.reset_write_ouputs();
}

void analysis_tran::write_final_outputs() {
    // A start that was cut short writes neither the force file nor the restart file.
    if (start_cut)
        return;
    // A continuation that ends at its restored point (the stop time reached) saves that
    // point's state as it was read.
    take_restored_state();
    // A run that ends inside a point (an interrupt seen after its solve, a rejection that
    // step control could not answer) leaves that point unaccepted: the files hold the one
    // before it, from which a continuation goes on as the whole run would have.
    return_to_accepted_point();
    // The force values and the restart file both describe the current results and time, so the two
    // state corrections above must come before either is written.
    task.get_output().send_force_results(get_task_id(), output, time_point(), results,
                                         parameters.get_str(evWrforce));
    (void)save_last_point(false);
    task.print_memory_report("analysis_tran: write_final_outputs");
}

// Returns false if the state could not be gathered or the file not written. With id amp and the
// default directory the name begins as ./amp.restart, and with_time appends an underscore and the
// scaled time before add_change_extension is applied.
bool analysis_tran::save_last_point(bool with_time) {
    std::string const dir = opt_str("cml::init_dir", ".");
    std::error_code ec;
    // The error code overloads keep a failure here from throwing. Only the last directory level is
    // created; if that fails, the problem shows when the file is saved.
    if (!std::filesystem::exists(dir, ec))
        std::filesystem::create_directory(dir, ec);
    std::string const time_text = scaled_time(current_time);
    std::string file = dir + "/" + opt_str("cml::id", "spice") + ".restart";
    if (with_time)
        file += "_" + time_text;
    add_change_extension(file);
    bool ok = save_restart_data();
    // The restart file is optional: a run that cannot write it warns and goes on.
    if (ok)
        ok = restart.save(file, true);
    if (!ok)
        glWarning.do_named_packet("TRAN-11", time_text);
    return ok;
}

// Evaluates the devices at the accepted solution and loads the Jacobian before anything is
// written, then runs the small-signal analysis if there is one. That analysis works on the same
// circuit, so the transient's own state is put back afterwards.
void analysis_tran::process_tpunch_point() {
    solver::circuit& c = circuit();
    c.evaluate_all(results.solutions[0], false);
    c.load_stamps_jac();
    write_tpunch_outputs();
    if (small_signal_task == nullptr)
        return;
    // This is a full copy, not a reference, since the small-signal run may change the circuit's
    // device input; it is assigned back below.
    devices::device_input const kept = c.get_device_input();
    small_signal_task->set_tpunch_point(current_time);
    small_signal_task->set_dc_op_result(results);
    task_result const r = small_signal_task->run();
    // A failure marks the run fatal but does not return early, so the restoring steps below still
    // take place.
    if (r.exit_code != 0) {
        glError.do_named_packet("TRAN-6", name, current_time);
        status.raise(granite::status::evFatal);
        exit_code = 38; // "Failure during tpunch small signal analysis."
    }
    // The bias resistors are updated after the device input is back, so that they follow the
    // transient's values and not those of the small-signal run.
    c.get_device_input() = kept;
    c.update_bias_resistors();
    task.set_dc_results(results);
    task.get_output().cache_device_extractors(get_task_id(), output);
}

void analysis_tran::write_tpunch_outputs() {
    has_output = true;
    solver::circuit& c = circuit();
    output::sweep_point const point = time_point();
    // The time becomes part of the file name with five significant digits: at 2.5 us the suffix is
    // .2.5000E-06. The stem is the wrforce name that cleanup_file_names prepared.
    std::string const file =
        parameters.get_str(evWrforce) + "." + (boost::format("%1$6.4E") % current_time).str();
    auto& out = task.get_output();
    out.send_force_results(get_task_id(), output, point, results, file);
    out.send_tpunch_results(get_task_id(), output, point, results);
    std::ostringstream title;
    title << "TPUNCH POINT = " << current_time << " SEC";
    if (opt_bool("dcnode_resist")) {
        auto& resist = c.get_node_resist_map();
        std::map<std::uint64_t, double> nodes;
        for (auto const& [index, value] : resist)
            nodes.emplace(static_cast<std::uint64_t>(index), value);
        newton.compute_node_resist(nodes);
        for (auto const& [index, value] : nodes)
            resist[static_cast<std::int32_t>(index)] = value;
        c.output_node_resist(title.str());
    }
    if (opt_bool("cap") && c.output_cap_table(title.str())) {
        fail();
        exit_code = 37;
    }
    // Here the time goes into the name, so a punch does not replace the plain restart file of the
    // partial and final saves.
    if (parameters.get_int(evSave) == 1)
        (void)save_last_point(true);
}

} // namespace voltaic::analysis

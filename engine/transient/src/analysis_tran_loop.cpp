// The transient time loop: the first point, one solve per point with its acceptance or
// rejection, the next point, the end test and the recovery after a rounding failure.
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/solver/circuit.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/os/stats.h"

#include "tran_options.h"
#include "tran_profiles.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace voltaic::analysis {

using namespace tran_detail;
using devices::device_input;

namespace {

bool stop_signal_seen() {
    // Split once into the levels' bits: the question is asked twice a point.
    static osprey::exception::os_signal_mask const stop(
        osprey::exception::os_signal_group{2, 15, 5901, 5902});
    return osprey::exception::seen_signals(stop);
}

// Fourteen digits keep close points apart: with the stream's default of six, 1.0000001e-06 would
// print as 1e-06.
std::string timepoint_text(double t) {
    std::ostringstream os;
    os << "timepoint(" << std::setprecision(14) << t << ")";
    return os.str();
}

// Whether the last Newton solve passed its update and KCL checks.
bool last_solve_converged(newton::newton const& n) {
    auto const both = newton::newton_status::update_ok | newton::newton_status::kcl_ok;
    return (n.status.flags & both) == both;
}

} // namespace

double analysis_tran::get_time() const {
    return circuit().get_device_input().time;
}

void analysis_tran::set_time(double t) {
    circuit().get_device_input().time = t;
}

// Adds the values of the last solve to what the state machines know. lastp is current_time, so a
// caller must first set that back to the accepted time; otherwise the step just tried would be
// counted in.
analysis_tran_impl::timestep_input analysis_tran::get_timestep_input() const {
    analysis_tran_impl::timestep_input in = state_machine.get_timestep_input();
    in.tmin = tmin;
    in.tres = tres;
    in.prev = current_step.step;
    in.lastp = current_time;
    in.terat = point_result.terat;
    in.ltetg = point_result.ltetg;
    in.optstp = optimal_step();
    return in;
}

// Either the current step belongs to a client that ends the run, or the server already stands at
// the end.
bool analysis_tran::is_last_point() {
    return server.is_last_step(current_step) || server.at_end();
}

bool analysis_tran::is_start_final() {
    // The restored point's step carries no client, so the stop client never marks it
    // reached: its time is compared with the stop time.
    return is_restarting() && client_tstop.on_stop_time(current_time);
}

bool analysis_tran::is_init_finished() {
    return circuit().get_device_input().init_finished;
}

void analysis_tran::check_last_point() {
    if (is_last_point())
        circuit().get_device_input().step_position = device_input::evLastStep;
}

void analysis_tran::take_restored_state() {
    if (!restored_state_pending)
        return;
    // Cleared first, so the saved state is put back at most once even if this is called again.
    restored_state_pending = false;
    if (restored_at_breakpoint)
        breakpoint_list.at_breakpoint = *restored_at_breakpoint;
    // The set-up made the convergence tests and the partial-update nodes afresh; the first
    // solve judges with the tolerances the run had (a test skipped while devices limit uses
    // earlier ones) and marks latency from the run's last update.
    if (!newton.restore_running_state())
        glWarning.do_named_packet("RESTART-1", std::string("newton data"));
    // last_solve_converged reads these flags, so they decide whether the first solve after a
    // restart checks rounding and how it sets consv.
    if (restored_before_advance) {
        newton.status.flags = restored_newton_flags;
        newton.status.flags2 = restored_newton_flags2;
    }
}

// Prepares the first point, after which solve_system can run. A fresh start takes the first step
// from the server and fills the older step sizes. A restart has an accepted point behind it
// already, so it does the forward half of advance_to_next_point: position the server, move the
// machines, ask for a step and shift the history.
void analysis_tran::set_first_point() {
    device_input& in = circuit().get_device_input();
    point_pending = true;
    if (!is_restarting()) {
        // The first solve writes level 0 of the initial point, which no shift moved away.
        solver::results& kept = accepted.history;
        // The storage for the kept levels is made anew only if its shape does not fit the results.
        if (kept.size != results.size || kept.width != results.width || kept.memory == nullptr) {
            kept = solver::results(solver::results::csRecordLevels, results.width);
            kept.size = results.size;
            kept.allocate_solution_mem();
        }
        kept.copy_levels(results, solver::results::csRecordLevels);
        accepted.copied = true;
        current_step = server.get_first_step();
        last_step = current_step;
        results.steps[0] = current_step.step;
        // There are no earlier steps yet; the older levels get the smallest step in place of a
        // true spacing.
        if (results.levels > 1)
            results.steps[1] = min_step_floor;
        if (results.levels > 2)
            results.steps[2] = min_step_floor;
    } else {
        server.advance_to(analysis_tran_impl::timepoint{current_time});
        // The state was saved before its point had moved the machines, so that move is made up
        // here. It must come before get_timestep_input, which reads the integration orders from
        // them.
        if (restored_before_advance)
            state_machine.advance_from_timepoint_result(point_result);
        take_restored_state();
        // Must be taken before the server's answer overwrites current_step.
        in.previous_step = current_step.step;
        backup_pending = false;
        analysis_tran_impl::timestep_input const step_in = get_timestep_input();
        current_step = server.get_forward_step(step_in);
        if (optimal_step() && current_step.optimal)
            max_step = server.get_optimal_max_step(step_in);
        last_step = current_step;
        state_machine.advance_from_timestep(current_step);
        // Told before advance_history, while the levels are still in their old places.
        note_history_shift();
        results.advance_history(current_step.step);
        if (debug_level > 1) {
            std::cout << "set_first_point: " << current_step << "\n";
            std::cout << "set_first_point: advance_from_timestep: " << state_machine.to_string()
                      << "\n";
        }
    }
    current_time += current_step.step;
    in.time = current_time;
    in.step_position = device_input::evMiddleStep;
    in.init_finished = false;
}

void analysis_tran::solve_newton(newton::newton_input const& in, newton::newton_result& out) {
    out = krylov_enabled ? newton.loop_krylov(in) : newton.loop(in);
}

// Solves the current point and decides whether it stands. It builds the Newton request in layers,
// runs the solver, retries once after a rounding failure, fills point_result and, for a converged
// point, asks the clients whether they reject it. The answer stays in point_result, from which
// advance_to_next_point chooses a retry or a new step. False means a rejected point, but also a
// failed state machine or a stop signal; in those two cases the function leaves before the point
// is counted.
bool analysis_tran::solve_system() {
    if (state_machine.has_failed())
        return false;
    solver::circuit& c = circuit();
    device_input& din = c.get_device_input();

    newton::newton_input in = state_machine.get_newton_input();
    if (optimal_step() && current_step.optimal) {
        in.coupl = true;
        in.tsup = max_step.step;
        in.last = previous_time;
        // The lower bound for a step the solver may choose itself. With tmin at 1 fs, a step of 3
        // fs gives a bound of 1 fs and one of 10 fs a bound of 4 fs.
        in.tslw = current_step.step < 4.0 * tmin ? tmin : 4.0 * tmin;
        double const ltemax = parameters.get_dbl(evLtemax);
        // Right at a breakpoint the bound is the root: an ltemax of 4 allows a ratio of 2 there
        // and of 4 elsewhere.
        newton.step_ratio_high = breakpoint_list.at_breakpoint ? std::sqrt(ltemax) : ltemax;
    }
    // This flag must be set before the user settings are applied, because they read it to decide
    // on the device bypass.
    if (in.dis)
        din.mode_flags |= device_input::evEventSearch;
    else
        din.mode_flags &= ~device_input::evEventSearch;
    apply_user_settings_to_newton_input(in);
    // Comes last so that its orders, limiting and iteration limit win over those of the machines
    // and the user settings.
    apply_tmin_recovery_to_newton_input(in);
    if (state_machine.main.clear_failed_nodes)
        failed_nodes.clear();
    if (debug_level > 1) {
        std::cout << "solve_system: " << in << "\n";
        std::cout << "solve_system: " << timepoint_text(current_time) << "\n";
        std::cout << "------------------(newton start)-------------------------------------\n";
    }

    newton::newton_result r;
    solve_newton(in, r);
    // Counted before the retry below, so a rounding failure stays in the statistics even if the
    // retry converges.
    statistics.extract_newton_result(r);
    if (debug_level > 1) {
        std::cout << "------------------(newton stop)--------";
        if (r.fail) {
            std::cout << " (   failed!  ) --------------\nLast failed node: ";
            try {
                std::cout << c.get_node_name(r.falind);
            } catch (...) {
                std::cout << r.falind;
            }
            std::cout << "\n";
        } else {
            std::cout << " ( converged! ) --------------\n";
        }
        std::cout << "solve_system: " << r << "\n";
        if (!failed_nodes.empty()) {
            std::cout << "failed lte nodes: ";
            std::size_t shown = 0;
            for (auto node : failed_nodes) {
                if (shown++ == 21)
                    break;
                std::cout << c.get_node_name(node) << " ";
            }
            std::cout << "\n";
        }
    }
    if (stop_signal_seen())
        return false;

    // One retry with the matrix ordered afresh. chkrn is off so that the same check does not end
    // it again, and with coupl off the block below cannot change the step from its result.
    if (r.rndfa) {
        recondition_matrix();
        in.chkrn = false;
        in.coupl = false;
        solve_newton(in, r);
        if (debug_level > 1)
            std::cout << "solve_system: " << r << "\n";
        if (stop_signal_seen())
            return false;
    }

    // point_result still holds the previous solve here, so a step changed by the solver is taken
    // over only if that one was not rejected. The retry of a rejected point keeps the step that
    // the backup chose.
    if (!point_result.backup && in.coupl && r.hmodt) {
        current_step.step = r.modts;
        current_step.valid = true;
        // An exact comparison is meant: max_step.step went in as the upper bound tsup. If the
        // solver stopped at that bound, the clients behind it also determine this step and are
        // merged in.
        if (r.modts == max_step.step) {
            current_step.optimal = current_step.optimal && max_step.optimal;
            current_step.raised = current_step.raised || max_step.raised;
            current_step.source_ids.insert(max_step.source_ids.begin(), max_step.source_ids.end());
            current_step.device_ids.insert(max_step.device_ids.begin(), max_step.device_ids.end());
        }
        last_step = current_step;
        // Counted from the accepted time, since current_time already includes the old step. With
        // 10 ns accepted and a step cut from 2 ns to 1.5 ns, the point moves from 12 ns to 11.5
        // ns.
        current_time = accepted_time + current_step.step;
        din.time = current_time;
        if (debug_level > 1) {
            std::cout << "solve_system: modified timestep: " << current_step << "\n";
            std::cout << "solve_system: modified timepoint: " << timepoint_text(current_time)
                      << "\n";
        }
    }

    point_result.disc = false;
    point_result.search = false;
    point_result.tres = tres;
    point_result.tmin = tmin;
    point_result.step = current_step.step;
    point_result.backup = r.fail;
    // newf keeps the verdict of the solver while backup may still change below; stats uses the
    // difference to tell forced rejections from Newton failures.
    point_result.newf = r.fail;
    point_result.ltef = r.ltef;
    point_result.lim = r.lim;
    point_result.ltefree = r.ltefree;
    point_result.delmx = r.dltmx;
    point_result.diver = r.divrg;
    point_result.terat = r.terat;
    point_result.ltetg = r.ltetg;
    point_result.iters = r.iters;
    point_result.mxlte = r.mxlte;
    point_result.ltres = current_step.step <= tres + csTimeEps;
    // The step the solver worked with is reported even where current_step was not changed above.
    // ltres must follow it, because it decides between a coarse and a fine discontinuity in the
    // state machines.
    if (r.hmodt) {
        point_result.step = r.modts;
        point_result.ltres = r.modts <= tres + csTimeEps;
    }
    if (debug_level > 1)
        std::cout << "solve_system: " << point_result << "\n";

    // Close to the smallest step a further cut gains little, so a diverging solve is judged once
    // more with looser tolerances. If it passes them, the point is no longer rejected and goes on
    // to the event checks.
    if (r.divrg && current_step.step < 10.0 * min_step_floor) {
        glWarning.do_named_packet("SOLVER-7", current_time * 1e9);
        newton.check_with_looser_tols(parameters.get_dbl(evRelaxratio));
        point_result.backup = !newton.is_converged();
        if (debug_level > 1) {
            std::cout << "solve_system: looser tols: " << point_result << "\n";
            std::cout << "solve_system: looser newton_results: " << newton.result << "\n";
        }
    }

    // Events are looked for only in a converged solution; the values of a failed solve mean
    // nothing to the clients.
    if (!point_result.backup) {
        if ((newton.status.flags & newton::newton_status::solution_sane) != 0)
            din.mode_flags |= device_input::evNewtonSolutionState;
        else
            din.mode_flags &= ~device_input::evNewtonSolutionState;
        // The mode flag above has to be set by now, since the devices are asked about events under
        // it.
        c.check_event(results.solutions[0]);
        if (debug_level > 1)
            std::cout << "solve_system: check_event: " << c.get_device_output() << "\n";
        analysis_tran_impl::backup_input bin = state_machine.get_backup_input();
        bin.tmin = tmin;
        bin.tres = tres;
        bin.lastp = 0.0;
        // A discontinuity always rejects the point, and a search does so as well; neither can
        // withdraw an earlier rejection. search is overwritten by each answer, which loses
        // nothing, because the second answer is fetched only if the first rejected nothing.
        auto merge = [this](analysis_tran_impl::backup const& answer) {
            point_result.backup = answer.discon ? true : (point_result.backup || answer.search);
            point_result.search = answer.search;
            point_result.disc = point_result.disc || answer.discon;
        };
        merge(server.get_backup(bin, current_step, last_step));
        if (debug_level > 1)
            std::cout << "solve_system: get_backup: " << point_result << "\n";
        backup_pending = point_result.backup;
        // The co-simulation side is asked only about a point that the other clients let stand.
        // backup_pending follows these answers alone; a failed Newton solve does not set it.
        if (!point_result.backup) {
            merge(server.get_cosim_backup(bin, current_step, last_step));
            if (debug_level > 1)
                std::cout << "solve_system: get_cosim_backup: " << point_result << "\n";
            backup_pending = point_result.backup;
        }
    }

    statistics.extract_timepoint_result(point_result);
    if (point_result.backup) {
        // A rejected point alone does not fail the run: exit code 33 is set where step control
        // gives up (SOLVER-12, TRAN-4), so an earlier rejection never stands for a later failure.
        statistics.extract_backup_step(current_step);
    } else {
        statistics.extract_forward_step(current_step);
    }
    return !point_result.backup;
}

// Adds the options of the run to the request from the state machines and sets the matching device
// mode flags. It reads the flags of the previous solve, so it has to run before the new one
// starts.
void analysis_tran::apply_user_settings_to_newton_input(newton::newton_input& in) {
    solver::circuit& c = circuit();
    device_input& din = c.get_device_input();
    std::int32_t const turbo = parameters.get_int(evTurbo);
    if ((din.mode_flags & device_input::evEventSearch) != 0 || results.steps[0] == min_step_floor) {
        in.turbo = false;
        in.dmu = false;
        din.mode_flags &= ~device_input::evTranBypass;
    } else {
        if ((turbo & 1) != 0) {
            in.turbo = true;
            in.turby = 3;
        }
        if ((turbo & 2) != 0 && dmu_enabled()) {
            in.dmu = true;
            // Without an older level there is nothing to compare with. With a last step of 1 ps,
            // anything below 1 fs counts as small and asks for consv, as do a solve after a failed
            // one and the one made when a single step has been counted.
            bool const small_step =
                results.levels > 1 && current_step.step < 0.001 * results.steps[1];
            if (!last_solve_converged(newton) || small_step || statistics.steps == 1)
                in.consv = true;
            if (parameters.get_int(evDeviceBypass) == 1)
                din.mode_flags |= device_input::evTranBypass;
        }
    }
    // During the ramp the sources are scaled by the share of time passed: 2.5 ns into a ramp of 10
    // ns gives 0.25. The test for 0 matters only at a negative time, where it avoids a division by
    // zero.
    if (ramp_time > din.time) {
        din.mode_flags |= device_input::evSourceRamp;
        din.source_ramp_ratio = ramp_time == 0.0 ? 1.0 : din.time / ramp_time;
    } else {
        din.mode_flags &= ~device_input::evSourceRamp;
        in.apnrt = false;
    }
    // The rounding check is requested only after a solve that did not converge. For shorted nodes
    // the devices are evaluated first, so that the KCL nodes are marked from the present solution.
    if (last_solve_converged(newton)) {
        in.chkrn = false;
    } else {
        if (opt_bool("cml::shorted_node")) {
            c.evaluate(results.solutions[0], false);
            c.mark_kcl_nodes(true);
        }
        in.chkrn = true;
    }
    in.newkt = is_kcl_ref_update();
    // step_control values below step_const_backup are compared by order, so the sequence of that
    // enumeration matters here.
    if (step_control < step_const_backup)
        in.dslte = true;
    if ((turbo & 1) != 0)
        in.turbo = true;
    if (matrix_testing)
        set_matrix_test_window();
    if (tran_limiting())
        in.lim = true;
}

void analysis_tran::set_matrix_test_window() {
    // "tr first last": the points whose step count lies in [first, last] are tested.
    std::vector<std::string> fields;
    std::string const format = opt_str("cml::matrix_dump_format");
    boost::split(fields, format, boost::is_any_of(" :"), boost::token_compress_on);
    // Blanks and colons both separate and runs of them count as one, so "tr 5 7" and "tr:5:7" are
    // equal. With anything shorter or for another analysis the solver's test settings stay as they
    // are.
    if (fields.size() < 3 || fields[0] != "tr")
        return;
    std::uint64_t const n = statistics.steps;
    auto const bound = [](std::string const& f) {
        return static_cast<std::int64_t>(std::atoi(f.c_str()));
    };
    auto const step = static_cast<std::int64_t>(n);
    // With "tr 5 7" the test is on while steps is 5, 6 or 7. atoi turns a bound that is not a
    // number into 0.
    newton.matrix_test_on = bound(fields[1]) <= step && step <= bound(fields[2]);
    newton.matrix_test_point = n;
}

// Acts on the late rungs of fsm_recovery only; modes 0, 1 and 2 change nothing here. Mode 3 sets
// both orders to 1, while modes 4 and 100 lower ordp to 0; mode 4 alone allows 100 iterations
// instead of 40. Mode 100 holds the settings after a success and so gives no warning.
void analysis_tran::apply_tmin_recovery_to_newton_input(newton::newton_input& in) {
    std::uint64_t const mode = state_machine.recovery.mode;
    if (mode != 3 && mode != 4 && mode != 100)
        return;
    in.ordp = mode == 3 ? 1 : 0;
    in.ordi = 1;
    in.dslte = true;
    in.lim = true;
    in.mxit = mode == 4 ? 100 : 40;
    if (mode != 100)
        glWarning.do_named_packet("TRAN-20", min_step_floor, current_time * 1e9);
}

// Decides whether the KCL reference is renewed at this solve. After 200 steps it is kept while
// solves are easy, and the iterations spent are summed: at 4 per point the counter reaches 32
// after eight points, and the ninth renews it and starts again from 0.
bool analysis_tran::is_kcl_ref_update() {
    if (optimal_step())
        return true;
    if (statistics.steps > 200 && kcl_ref_counter <= 30 && !breakpoint_list.at_breakpoint) {
        if (newton.iterations < 6 && last_solve_converged(newton)) {
            kcl_ref_counter += static_cast<std::uint32_t>(newton.iterations);
            return false;
        }
        // Starting at 25 instead of 0 shortens the next pause after a hard solve: at 4 iterations
        // a point, two points keep the reference (29, 33) and the third renews it.
        kcl_ref_counter = 25;
        return true;
    }
    kcl_ref_counter = 0;
    return true;
}

// With start_cut set the point is not accepted here, so no history or time is changed.
void analysis_tran::accept_current_point() {
    if (start_cut)
        return;
    accept_profile().start_timer();
    accept_point();
    accept_profile().stop_timer();
}

void analysis_tran::accept_and_write_current_point() {
    // Such a point is written without being accepted.
    if (start_cut) {
        write_outputs();
        return;
    }
    osprey::os::stat_profile& accept = accept_profile();
    accept.start_timer();
    accept_point();
    // The output follows the acceptance directly, so one instant ends the one and starts the
    // other: a clock read less at every point, of the 17 a point of a small circuit takes.
    if (server.allowed_to_output()) {
        osprey::os::stat_profile& written = output_profile();
        accept.switch_to(written);
        send_point_results();
        written.stop_timer();
    } else {
        accept.stop_timer();
    }
    finish_point_outputs();
}

// Makes the solved point part of the run's history. It must run before advance_to_next_point,
// which counts the next step from accepted_time and would otherwise fall back to the point before.
void analysis_tran::accept_point() {
    if (debug_level > 1) {
        std::cout << "accept_current_point: " << timepoint_text(current_time) << "\n";
        std::cout << "accept_current_point: " << current_step << "\n";
    }
    solver::circuit& c = circuit();
    c.accept_device_timepoint(results.solutions[0], breakpoint_list);
    server.accept_timepoint(analysis_tran_impl::timepoint{current_time}, current_step,
                            point_result);
    // These two stay at the accepted point while current_time moves on to the trial points:
    // accepted_time is the base for a retry, previous_time goes to the solver as last.
    previous_time = current_time;
    accepted_time = current_time;
    if (parameters.get_int(evTrnoise) == 1 && server.allowed_to_trnoise())
        c.evaluate_noise(results);
    keep_accepted_point();
}

// Moves the machines by the last result, then picks the next step. A rejected point is tried again
// from the same accepted time with its history left in place; after an accepted one the history is
// shifted and a new step requested. In both cases the machines see the chosen step at the end,
// before solve_system asks them for settings.
void analysis_tran::advance_to_next_point() {
    point_pending = true;
    state_machine.advance_from_timepoint_result(point_result);
    if (debug_level > 1)
        std::cout << "advance_to_next_point: advance_from_timepoint_result: "
                  << state_machine.to_string() << "\n";
    if (state_machine.has_failed()) {
        exit_code = 33;
        report_convergence_failure();
        fail();
        return;
    }
    solver::circuit& c = circuit();
    device_input& din = c.get_device_input();
    // Takes back the step of the point just tried; both branches add the new step to it.
    current_time = accepted_time;
    din.previous_step = current_step.step;
    if (point_result.backup) {
        double const failed_step = current_step.step;
        current_step = server.get_backup_step(current_step, last_step, point_result);
        // Written as a negated comparison so that NaN is caught as well as the value that means no
        // proposal.
        if (!(current_step.step < std::numeric_limits<double>::max())) {
            // No client offers a backup (constant steps without backup): the run cannot retry,
            // and the message names the step that failed, not the "no proposal" value.
            glError.do_named_packet("TRAN-52", failed_step, current_time);
            status.raise(granite::status::evFatal);
            current_step.step = failed_step;
        } else if (current_step.step - last_step.step > csTimeEps) {
            // last_step is the step first tried for this point and is not changed by a retry, so a
            // backup beyond it would lengthen the step instead of cutting it.
            glError.do_named_packet("TRAN-19", current_step.step, last_step.step);
            status.raise(granite::status::evFatal);
        } else if (current_step.step == results.steps[0] && current_step.step != tmin) {
            // One repeat of the same step is allowed, a second in a row ends the run. Repeats at
            // tmin are not counted, since there fsm_recovery changes the solver settings from try
            // to try and gives up by itself.
            if (++repeat_backup_count > 1) {
                glError.do_named_packet("TRAN-4", current_step.step, current_time);
                exit_code = 33;
                status.raise(granite::status::evFatal);
            }
        } else {
            repeat_backup_count = 0;
        }
        // The devices were last evaluated at the rejected solution. This brings them back to the
        // saved one at the accepted time, and so must happen before din.time moves to the retry.
        if (tran_limiting() && !newton.saved_solution.empty()) {
            if (debug_level > 1)
                std::cout
                    << "advance_to_next_point: prepare for backup with previous solution, time="
                    << current_time << "\n";
            din.time = current_time;
            c.evaluate(newton.saved_solution.data(), false);
        }
        // Only the size of the newest step is replaced. Shifting the history here would push an
        // accepted level out for a point that was never accepted.
        results.steps[0] = current_step.step;
        current_time += current_step.step;
        din.time = current_time;
    } else {
        backup_pending = false;
        analysis_tran_impl::timestep_input const in = get_timestep_input();
        current_step = server.get_forward_step(in);
        if (optimal_step() && current_step.optimal)
            max_step = server.get_optimal_max_step(in);
        // Becomes the upper limit for the backups of this new point.
        last_step = current_step;
        current_time += current_step.step;
        din.time = current_time;
        note_history_shift();
        results.advance_history(current_step.step);
        repeat_backup_count = 0;
    }
    // Must follow the choice of the step, as raised and at_min describe that step, and must come
    // after the move by the result, on whose new state it builds.
    state_machine.advance_from_timestep(current_step);
    if (debug_level > 1) {
        std::cout << "advance_to_next_point: " << current_step << "\n";
        std::cout << "advance_to_next_point: advance_from_timestep: " << state_machine.to_string()
                  << "\n";
        if (optimal_step() && current_step.optimal)
            std::cout << "advance_to_next_point: optimal max step: " << max_step << "\n";
    }
}

// Both advance_to_next_point and is_finished can find the same failure; the flag keeps the message
// to one.
void analysis_tran::report_convergence_failure() {
    if (convergence_failure_reported)
        return;
    convergence_failure_reported = true;
    glError.do_named_packet("SOLVER-12");
}

bool analysis_tran::holds_threads() {
    return linear_system.size() >= newton::newton::csRegionUnknowns;
}

// Tells the loop to stop, after success or failure. The first case is the lack of convergence at
// the smallest step, which also sets the exit code; the tests after it cover a finished initial
// phase, a warning state, the end of the run and any other failed machine.
bool analysis_tran::is_finished() {
    if (!last_solve_converged(newton) && results.steps[0] == min_step_floor &&
        state_machine.has_failed()) {
        exit_code = 33; // "Failed to get transient convergence."
        report_convergence_failure();
        // A fatal state was already raised by step control and is not raised a second time.
        if (status.state != granite::status::evFatal)
            fail();
        return true;
    }
    if (circuit().get_device_input().init_finished || status.state == granite::status::evWarning ||
        server.at_end())
        return true;
    return state_machine.has_failed();
}

// Called between two solves of the same point. If the PMS matrix is in use it changes over to the
// flat one, otherwise it orders the present matrix again; without a matrix there is nothing to
// order.
void analysis_tran::recondition_matrix() {
    solver::circuit& c = circuit();
    if (stats_enabled)
        glStdoutStr.output("Rounding error is too big, re-conditioning the matrix...\n");
    if (active_matrix != nullptr && active_matrix == pms_matrix) {
        if (stats_enabled)
            glStdoutStr.output("Switching from PMS to flat...\n");
        set_flag(evUsePms, false);
        active_matrix = flat_matrix;
        if (active_matrix != nullptr)
            (void)c.order_matrix(*active_matrix);
        // The linear system keeps its own pointer and would go on solving with the PMS matrix if
        // it were not changed along with active_matrix.
        linear_system.jacobian = active_matrix;
    } else if (active_matrix != nullptr) {
        (void)c.order_matrix(*active_matrix);
    }
    if (opt_bool("cml::matrix_testing"))
        std::cout << "Matrix is reordered at time point " << statistics.steps
                  << ". Please modify testing parameters !\n";
}

} // namespace voltaic::analysis

// voltaic::analysis::analysis_tran: the transient analysis ("tran" / "transient"). One object
// per statement; the task drives it through the analysis interface and its run is the sweep
// loop of analysis_sweep, point by point in time:
//
//   start_run        header, clients, initial operating point at time 0, ordering, tolerances,
//                    breakpoints (or the point restored from "cml::restart")
//   per point        the server proposes the step, the state machines set the orders and limits,
//                    the transient Newton solves, the clients judge; accept (devices, server,
//                    statistics, outputs) or back up
//   stop_run         outputs closed, statistics, completion banner
//
// Every run ends by writing "<cml::init_dir>/<cml::id>.restart" from its last accepted point
// (also when it ends while a later point is solved or rejected); a run given "cml::restart"
// continues from such a file.
#pragma once

#include "voltaic/analyses/dcflow.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_turbo.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/transient/analysis_tran_impl_fsm.h"
#include "voltaic/transient/analysis_tran_impl_stats.h"
#include "voltaic/transient/analysis_tran_params.h"
#include "voltaic/transient/timestep_clients.h"
#include "voltaic/transient/timestep_event_clients.h"
#include "voltaic/transient/timestep_server.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace voltaic::matrix {
class matrix;
}
namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis {

// The statement's parameters and what they give (times, step control, flags, alarms) are the
// base analysis_tran_params; this class is the run.
class VOLTAIC_SOLVER_API analysis_tran : public analysis_tran_params {
public:
    // Equal times of the run differ by at most one double epsilon (s).
    static constexpr double csTimeEps = 2.220446049250313e-16;

    static analysis* create_analysis(statement_view const& statement, task_link& owner);

    // The task must hold its solver circuit (std::logic_error otherwise).
    analysis_tran(statement_view const& statement, task_link& owner);
    ~analysis_tran() override;

    // ---- The analysis interface ----
    bool prepare_run() override;
    void process_interactions() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;

    // ---- The sweep loop's steps ----
    [[nodiscard]] bool is_last_point() override;
    [[nodiscard]] bool is_finished() override;
    [[nodiscard]] bool is_init_finished() override;
    // A continuation from the restart file of a run that reached its stop time.
    [[nodiscard]] bool is_start_final() override;
    bool solve_system() override;
    void accept_current_point() override;
    // The two steps of a solved point, the acceptance's timer handed to the output's with one
    // clock read when the point is written (the steps' timers read it twice).
    void accept_and_write_current_point() override;
    void write_init_outputs() override;
    void write_final_outputs() override;
    void write_outputs() override;
    void display_sweep_point() override;
    void advance_to_next_point() override;
    void set_first_point() override;
    void check_last_point() override;
    bool start_run() override;
    void stop_run() override;
    // On a long system the steps' points and the accepts between them share one region.
    [[nodiscard]] bool holds_threads() override;

    // ---- Set-up and finish ----
    bool setup();
    bool solve_init_op();
    void set_initop_with_uic();
    void optimize_pms();
    [[nodiscard]] static bool is_restarting();

    // ---- The loop's helpers ----
    [[nodiscard]] double get_time() const;
    void set_time(double t);
    [[nodiscard]] analysis_tran_impl::timestep_input get_timestep_input() const;
    void apply_user_settings_to_newton_input(newton::newton_input& in);
    void apply_tmin_recovery_to_newton_input(newton::newton_input& in);
    bool is_kcl_ref_update();
    void recondition_matrix();

    // ---- The point's steps, untimed ----
    // accept_current_point's work on an uncut run.
    void accept_point();
    // The point's results to the outputs (write_outputs times it when the server allows it).
    void send_point_results();
    // The rest of write_outputs: punch points and partial results.
    void finish_point_outputs();

    // ---- Outputs, punch points, restart ----
    void output_open();
    void output_close();
    void start_output_trace();
    bool save_last_point(bool with_time);
    void process_tpunch_point();
    void write_tpunch_outputs();
    bool save_restart_data();
    bool restore_restart_data();
    // Keeps what the restart record holds of the point just accepted (accepted_point).
    void keep_accepted_point();
    // Before the history is shifted past the accepted point: notes that its levels are then
    // one level up, keeping the charges the shift recomputes.
    void note_history_shift();
    // Puts the kept point back in place of a later one that was not accepted; nothing when
    // no such point is pending.
    void return_to_accepted_point();
    bool restore_a_point(std::string const& path);
    // The progress line of an accepted point (the output trace prints the first one).
    void display_forward_point();
    // SOLVER-12, unless this run has reported it already.
    void report_convergence_failure();
    // The printer of the node with the largest truncation error, when "cml::ctrl_node" asks.
    [[nodiscard]] std::function<void()> node_line();

    // ---- Members, in construction order ----
    // The task's solver circuit, found once: the loop asks for it several times a point, and
    // the clients below keep references to it anyway.
    solver::circuit* solver_circuit = nullptr;
    std::int32_t repeat_backup_count = 0;
    // The run's failure to converge (SOLVER-12) is reported once: the step's advance and the
    // loop's end test may both find it.
    bool convergence_failure_reported = false;
    std::int32_t control_node_count = 0;
    breakpoints breakpoint_list;
    solver::linsys linear_system;
    // The solution store comes before the Newton solver that keeps a reference to it.
    solver::results results{4, 1};
    newton::newton_partial newton;
    matrix::matrix* active_matrix = nullptr;
    matrix::matrix* flat_matrix = nullptr;
    matrix::matrix* pms_matrix = nullptr;
    double previous_time = 0.0; // s
    dcflow flow;
    analysis_tran_impl::fsm state_machine;
    timestep_server server;
    analysis_tran_impl::timestep_client_tmax client_tmax;
    analysis_tran_impl::timestep_client_breakpoints client_breakpoints;
    analysis_tran_impl::timestep_client_boundstep client_boundstep;
    analysis_tran_impl::timestep_client_integration client_integration;
    analysis_tran_impl::timestep_client_dvdt client_dvdt;
    analysis_tran_impl::timestep_client_tstop client_tstop;
    analysis_tran_impl::timestep_client_tstart client_tstart;
    analysis_tran_impl::timestep_client_tpunch client_tpunch;
    analysis_tran_impl::timestep_client_const_step client_const_step;
    analysis_tran_impl::timestep_client_points client_points;
    analysis_tran_impl::timestep_client_measures client_measures;
    analysis_tran_impl::timestep_client_discontinuity client_discontinuity;
    analysis_tran_impl::timestep_client_devices client_devices;
    double current_time = 0.0;  // s, the point being solved
    double accepted_time = 0.0; // s, the last accepted point
    analysis_tran_impl::timepoint_result point_result;
    analysis_tran_impl::timestep current_step;
    analysis_tran_impl::timestep max_step;
    analysis_tran_impl::timestep last_step;
    save_restore restart;
    // What the restart and force files hold of the last accepted point besides accepted_time,
    // kept at every acceptance: an interrupt seen inside a solve, or a failure of step
    // control, ends the run after the next point was solved or rejected, and the files must
    // not take that point for a result.
    struct accepted_point {
        double step = 0.0; // s, the step that led to it
        analysis_tran_impl::fsm machines;
        analysis_tran_impl::timepoint_result result;
        double lte_ratio = 0.0;
        std::uint64_t worst_lte_node = 0;
        std::uint32_t newton_flags = 0;  // how its solve ended (the next solve's settings)
        std::uint32_t newton_flags2 = 0; // whether a device was limited in the run so far
        bool at_breakpoint = false;      // reached at a breakpoint
        // Its history levels are not copied at each point: the step past it shifts them one
        // level up, where the solves of later points leave them, except level 1 of the
        // trapezoidal charges, which the shift recomputes (kept in `charges`).
        bool shifted = false;
        std::vector<double> charges;
        // Before the first step of a fresh run nothing is shifted and the first solve writes
        // level 0: the levels of the initial point are copied once.
        bool copied = false;
        solver::results history;
    };
    accepted_point accepted;
    // A point after accepted_time is being solved (from the step past an accepted point to
    // the next acceptance).
    bool point_pending = false;
    // The restored point's machines are as saved at its acceptance, before its own result
    // moved them: the first step past it applies that result, as an uninterrupted run does.
    // Restart files from before the machines' counters were saved leave this false.
    bool restored_before_advance = false;
    // How the restored point's solve ended; put back into the Newton solver at the first step,
    // after the set-up that resets its status.
    std::uint32_t restored_newton_flags = 0;
    std::uint32_t restored_newton_flags2 = 0; // zero for a file from before it was kept
    // The restored values above and the Newton solver's test and latency states wait for the
    // set-up; take_restored_state puts them in place once (at the first step, or at the end
    // of a continuation that has no step to take).
    bool restored_state_pending = false;
    void take_restored_state();
    // Whether the restored point was reached at a breakpoint, which bounds the step ratio of
    // the first solve past it. The continuation's fresh breakpoint list passes every
    // breakpoint up to the point at once and cannot tell; older files do not say.
    std::optional<bool> restored_at_breakpoint;
    std::unique_ptr<task_link> small_signal_task;
    analysis_tran_impl::stats statistics;
    bool trace_line_shown = false;
    bool stats_enabled = false;
    std::int32_t debug_level = 0;
    // Read once per run (options) or per output opening (debug signals): the loop consults
    // them at every point, and an option look-up builds and hashes its name.
    bool krylov_enabled = false;
    bool matrix_testing = false;
    bool debug_signals = false;
    bool saved_parallel_gmin = false;
    std::uint32_t kcl_ref_counter = 0;
    std::set<std::uint64_t> failed_nodes;
    bool backup_pending = false;
    // An interrupt ended the run's start before its operating point: there is no solution to
    // accept, and no force or restart file is written from an unsolved circuit.
    bool start_cut = false;
    // The point each output hands on, kept from point to point: its texts are the same at
    // every point and only the time changes (see current_time_point).
    output::sweep_point output_point;

protected:
    void set_trapezoidal(bool on) override { results.trapezoidal = on; }
    void set_optimal_step_window(double low, double high) override;
    void add_punch_time(double t) override { client_tpunch.times.insert(t); }

private:
    // The solver circuit of the task (the constructor throws std::logic_error without one).
    [[nodiscard]] solver::circuit& circuit() const { return *solver_circuit; }
    [[nodiscard]] output::sweep_point time_point() const;
    // output_point made equal to time_point() without building its texts again.
    output::sweep_point const& current_time_point();
    // Folds the controller's status in (higher state, its code); "ANAL-13" / "ANAL-15" when
    // `report` and the state is not 0. False in states 2 and 3.
    bool merge_output_status(bool report, bool warn_on_one);
    [[nodiscard]] bool debug_signals_wanted() const;
    void solve_newton(newton::newton_input const& in, newton::newton_result& out);
    void register_clients();
    // The matrix-test window of "cml::matrix_dump_format" ("tr first last") at this point.
    void set_matrix_test_window();
};

} // namespace voltaic::analysis

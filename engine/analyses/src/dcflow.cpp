/*
 * Solves the DC operating point by trying Newton, gmin stepping and pseudo-transient solvers until
 * one converges. run_all guards the global options and calls run_flow, which reuses a saved
 * solution if it can. Otherwise it goes from Phase I, where nodesets and initial conditions hold
 * nodes, through Phase II, which releases the nodesets, to Phase III with self-heating or a later
 * sweep point. All solvers share one solution vector, so each phase starts from the result of the
 * one before. The results, circuit and matrix are not owned and must outlive the flow; tolerances
 * are set before running.
 */
#include "voltaic/analyses/dcflow.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/analyses/op_solution.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/dbg/node_mapping_object.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"

#include "granite/util/math.h"
#include "osprey/mem_info.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace voltaic::analysis {

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}
bool opt_bool(char const* name) {
    return opts().get_option_as<bool>(name);
}
int opt_int(char const* name) {
    return opts().get_option_as<int>(name);
}
double opt_double(char const* name) {
    return opts().get_option_as<double>(name);
}
std::string opt_text(char const* name) {
    return opts().get_option_as<std::string>(name);
}

// The five options the last-resort sequence writes.
char const* const nsKitchenSinkOptions[] = {"pst_skip_newton", "pst_stop_time", "pst_ramp_time",
                                            "src_squelching", "pst_iterations"};

// Algorithm 7 is the pseudo-transient solver with this capacitance factor; algorithm 8 is the same
// solver object.
constexpr double nsPstCapacitanceFactor = 1e12;

std::string algdc_line(int a) {
    return (boost::format("algdc = %|1$| \n") % a).str();
}

} // namespace

dcflow::dcflow(solver::results& r, circuit_link& c, voltaic::matrix::matrix* m)
    : circuit(&c), matrix(m), newton(r), gmin_stepping(r), pseudo_transient(r), results(&r) {
    lin_sys.jacobian = matrix;
    // The order of this list is the order of the fallbacks in run_phase_one. The numbers are the
    // values that the option algdc accepts, and 8 and 7 share one solver.
    for (auto const& [number, solver] : {std::pair<int, voltaic::newton::newton_op*>{0, &newton},
                                         {3, &gmin_stepping},
                                         {8, &pseudo_transient},
                                         {7, &pseudo_transient}}) {
        algorithms.emplace(number, solver);
        algorithm_order.push_back(number);
    }
    // The cast gives null for a matrix of another type, and Newton then has no reordering target.
    newton.reorder_matrix_target = dynamic_cast<voltaic::matrix::asmp*>(m);
    newton.relaxed_start = true;
    flags |= evCheckLimits;
    if (opt_bool("cml::stats"))
        flags |= evStats;
    if (opt_bool("cml::pst_debug"))
        pseudo_transient.debug = true;
}

dcflow::~dcflow() = default;

double* dcflow::solution() const {
    return results->solutions[0];
}

std::uint64_t dcflow::equations() const {
    return circuit->equation_count;
}

// A sweep with a single point is both first and last, so both positions count.
bool dcflow::first_point() const {
    auto const p = circuit->get_device_input().step_position;
    return p == devices::device_input::evFirstStep ||
           p == devices::device_input::evFirstAndLastStep;
}

bool dcflow::has_entries(solver::initial_values const& set) {
    return !set.voltages.empty() || !set.currents.empty();
}

// The buffer is allocated at the first save and then kept, so the number of equations must not
// grow during the life of the flow.
void dcflow::save_solution() {
    if (saved_solution == nullptr)
        saved_solution.reset(new double[std::max<std::uint64_t>(equations(), 1)]);
    std::copy(solution(), solution() + equations(), saved_solution.get());
}

void dcflow::restore_saved_solution() {
    if (saved_solution != nullptr)
        std::copy(saved_solution.get(), saved_solution.get() + equations(), solution());
}

void dcflow::set_tols(double vabs, double iabs, double rel) {
    // The current tolerance also serves as the tolerance of the KCL check.
    set_tols(vabs, iabs, iabs, rel);
}

void dcflow::set_tols(double vabs, double iabs, double kcl, double rel) {
    // The pseudo-transient solver is visited twice, under 8 and 7, and gets the same values both
    // times.
    for (auto& [number, solver] : algorithms) {
        (void)number;
        solver->vntol = vabs;
        solver->abstol = iabs;
        solver->kcl_abstol = kcl;
        solver->reltol = rel;
    }
}

void dcflow::restore_matrix() {
    if (matrix != nullptr)
        circuit->map_jacobian(*matrix);
}

void dcflow::release_work_vectors() {
    // The base's free_mem for each solver, and the pseudo-transient's own arrays; its trace
    // file stays as it is.
    for (voltaic::newton::newton* solver :
         {static_cast<voltaic::newton::newton*>(&newton),
          static_cast<voltaic::newton::newton*>(&gmin_stepping),
          static_cast<voltaic::newton::newton*>(&pseudo_transient)})
        solver->free_mem();
    pseudo_transient.release_arrays();
}

void dcflow::extract_mem_usage(osprey::mem_info& report) const {
    report.add_size(sizeof(*this));
    auto& init = report.get_member("init_values");
    init.add_size(nodesets.get_mem_usage() + initial_conditions.get_mem_usage());
    report.get_member("linsys").add_size(sizeof(lin_sys));
    newton.extract_mem_usage(report.get_member("newton_op"));
    gmin_stepping.extract_mem_usage(report.get_member("newton_ptc"));
    pseudo_transient.extract_mem_usage(report.get_member("newton_pst"));
    if (saved_solution != nullptr)
        init.add_size(sizeof(double) * equations());
    report.add_size(sizeof(std::int32_t) * algorithm_order.capacity());
}

void dcflow::remember_option(std::string const& name) {
    // Only the first value is kept. A later call for the same name would otherwise store a value
    // that the last-resort sequence has written itself.
    for (auto const& [saved, value] : saved_options_)
        if (saved == name)
            return;
    osprey::option const* o = opts().find(name);
    saved_options_.emplace_back(name,
                                o != nullptr ? std::optional<osprey::option>(*o) : std::nullopt);
}

void dcflow::restore_options() {
    for (auto const& [name, value] : saved_options_) {
        if (!value)
            continue; // it did not exist before; the registry cannot take it out
        opts().get_or_create(name) = *value;
    }
    // An empty list lets the next run record the options afresh.
    saved_options_.clear();
}

bool dcflow::run_all(bool keep_op) {
    // The last-resort sequence writes pst options; later runs must not depend on whether an
    // earlier one needed it.
    struct restore_on_exit {
        dcflow& flow;
        ~restore_on_exit() { flow.restore_options(); }
    } const restore{*this};
    // A limit refusal of an earlier point is not this point's.
    max_voltage_node = max_current_node = 0;
    return run_flow(keep_op);
}

// Returns true with the solution in the result vector. The saved operating point is tried first.
// After that a first point goes through Phase I, and Phase III follows for later points and for
// circuits with self-heating. On success the devices are evaluated once more, node charges are
// computed for a transient, and the solution is saved if keep_op is set.
bool dcflow::run_flow(bool keep_op) {
    auto& input = circuit->get_device_input();
    input.mode_flags = 0;
    input.iteration = 0;
    if (opt_bool("new_fet_limiting"))
        input.mode_flags |= devices::device_input::evNewFetLimiting;
    circuit->get_device_output().reset_status();

    if (!opt_text("cml::matrix_debug").empty()) {
        matrix_debug();
        if (matrix != nullptr)
            (void)circuit->order_matrix(*matrix);
    }

    // The counters start from zero here, so the total printed by finalize_run_all covers this run
    // alone.
    for (auto& [number, solver] : algorithms) {
        (void)number;
        solver->init(circuit, &lin_sys);
        solver->total_evaluations = 0;
    }
    circuit->init_analysis();
    circuit->update_bias_resistors();

    auto& saved = circuit->get_op_solution();
    // A version that differs means the circuit's values have changed since the save, so the old
    // solution is dropped and not even used as a guess.
    if (keep_op && saved.has_values() && saved.version != circuit->get_value_version())
        saved.drop();
    if (keep_op && saved.has_values()) {
        saved.restore(solution());
        // A solution saved with sufficient accuracy for the present tolerances is taken without
        // any solve, so set_tols must have been called before.
        if (saved.is_accurate(newton.vntol, newton.abstol, newton.kcl_abstol, newton.reltol)) {
            if (trace())
                std::cout << "*** Reusing the saved operating point...\n" << std::endl;
            finalize_run_all(true);
            return true;
        }
        if (trace())
            std::cout << "*** Reusing the saved operating point as an initial guess...\n"
                      << std::endl;
        // From the saved guess, Newton is tried first and pseudo-transient second. Both keep the
        // solution vector and the matrix order. If neither converges, control falls through to the
        // full sequence.
        if (run_dc_alg(&newton, true, false, true) ||
            run_dc_alg(&pseudo_transient, true, false, true)) {
            saved.save(solution(), newton.vntol, newton.abstol, newton.kcl_abstol, newton.reltol,
                       circuit->get_value_version());
            finalize_run_all(true);
            return true;
        }
    }

    bool const forced = opt_bool("force_selfheating");
    bool const selfheating = circuit->is_selfheating();
    bool const first = first_point();
    if (first) {
        // With itl1 = 100, Newton gets 100 iterations and a rounding limit of 99, and gmin
        // stepping gets 200. Negative results are raised to zero, because the conversion to an
        // unsigned type would turn them into huge limits.
        int const n = opt_int("itl1");
        newton.max_iterations = static_cast<std::uint64_t>(std::max(n, 0));
        newton.rounding_check_limit = static_cast<std::uint64_t>(std::max(n - 1, 0));
        gmin_stepping.max_iterations = static_cast<std::uint64_t>(std::max(2 * n, 0));

        bool guessed = false;
        if (opt_bool("cml::guess")) {
            circuit->get_initial_guess(solution(), "guess.dat");
            newton.relaxed_start = false;
            guessed = run_dc_alg(&newton, true, true, true);
            // A guess that does not converge is no operating point: Phase I runs after all.
            if (guessed)
                std::cout << "****** Converged with initial guess ******" << std::endl;
        }
        if (!guessed && !run_phase_one())
            return false;
    }
    if (!first || (selfheating && !forced)) {
        if (trace()) {
            std::cout << "************** Phase III **************\n";
            if (!first)
                std::cout << "calculating DC mid point...\n";
            else
                std::cout << "turning on self-heating...\n";
        }
        input.mode_flags &= ~devices::device_input::evSelfHeatingOff;
        if (!run_subsequent_phase(false)) {
            finalize_run_all(false);
            return false;
        }
    }

    if (opt_int("cml::testmode") != 0 && (opt_int("cml::testmode") & 0x4) != 0) {
        input.analysis_kind = devices::device_input::evTran;
        if (matrix != nullptr)
            (void)circuit->order_matrix(*matrix);
        matrix_dump();
        return false;
    }

    // The devices see the solution once more as running, so that their operating-point
    // values are those of the solution.
    std::int32_t const phase = input.phase;
    input.phase = devices::device_input::evRunning;
    circuit->evaluate_all(solution(), false);
    // Only the initial phase is put back; after any other phase the devices stay in the running
    // one.
    if (phase == devices::device_input::evInitOp)
        input.phase = devices::device_input::evInitOp;

    // Node charges for a following transient: C x plus the devices' charges. Not at ground
    // (entry 0): what devices stamp there is the sum of their charges at ground, which nothing
    // reads and no later point writes again, so the transient's level vectors would carry it in
    // some levels and not in others (and a continued run's restart file would differ by it).
    std::uint64_t const n = equations();
    double* q = results->charges != nullptr ? results->charges[0] : nullptr;
    if (q != nullptr) {
        // The linear part is added only if there is a capacitance matrix, so the vector is cleared
        // to hold defined values without one.
        std::fill(q, q + n, 0.0);
        if (circuit->linear_capacitance != nullptr)
            circuit->linear_capacitance->vector_product(solution(), q);
        circuit->load_stamps_charge_rhs();
        // The devices' charges stand here with the sign of a right-hand side, hence the
        // subtraction.
        if (circuit->charge_rhs != nullptr)
            for (std::uint64_t i = 1; i < n; ++i)
                q[i] -= circuit->charge_rhs[i];
    }
    if (opt_bool("cml::opmat")) {
        circuit->load_stamps_jac();
        struct dump {
            voltaic::matrix::ija* m;
            char const* file;
        };
        for (dump const d : {dump{circuit->linear_conductance, "vlt4_gl.dat"},
                             dump{circuit->nonlinear_conductance, "vlt4_gnl.dat"},
                             dump{circuit->linear_capacitance, "vlt4_cl.dat"},
                             dump{circuit->nonlinear_capacitance, "vlt4_cnl.dat"}})
            if (d.m != nullptr)
                d.m->print(d.file);
        circuit->print_nodes();
    }
    if (keep_op)
        saved.save(solution(), newton.vntol, newton.abstol, newton.kcl_abstol, newton.reltol,
                   circuit->get_value_version());
    finalize_run_all(true);
    return true;
}

// Finds a first solution with self-heating off, unless it is forced, and with nodesets and initial
// conditions applied as Norton circuits. The chosen algorithm runs first; with autodc the others
// follow, and the last-resort sequence comes at the end. If there are nodesets, Phase II then
// solves again without them, so they guide the solution but do not fix it.
bool dcflow::run_phase_one() {
    auto& input = circuit->get_device_input();
    bool const forced = opt_bool("force_selfheating");
    if (trace()) {
        std::cout << "************** Phase I **************\n";
        if (circuit->is_selfheating())
            std::cout << (forced ? "keep self-heating on...\n" : "turning off self-heating...\n");
    }
    if (!forced)
        input.mode_flags |= devices::device_input::evSelfHeatingOff;

    bool const with_nodesets = has_entries(nodesets);
    bool const with_ics = has_entries(initial_conditions);
    if (with_nodesets && with_ics)
        circuit->setup_norton_ckts(nodesets.entries, initial_conditions.entries);
    else if (with_nodesets)
        circuit->setup_norton_ckts(nodesets.entries);
    else if (with_ics)
        circuit->setup_norton_ckts(initial_conditions.entries);

    int a = opt_int("algdc");
    // A number with no algorithm behind it, such as 5, falls back to 0, which is Newton. This also
    // keeps the look-up with at() below from throwing.
    if (algorithms.count(a) == 0)
        a = 0;
    if (a == 7)
        pseudo_transient.capacitance_factor = nsPstCapacitanceFactor;
    if (trace())
        std::cout << algdc_line(a);
    // Norton circuits ask for a new matrix order even when the option does not.
    bool const reorder = opt_text("matrix_reordering") == "auto" || circuit->has_norton_ckts();
    // With nodesets this solution is an intermediate one, so the limits are checked only after
    // Phase II has released them.
    bool ok = run_dc_alg(algorithms.at(a), false, reorder, !with_nodesets);
    if (!ok && !opt_bool("autodc")) {
        // The one chosen algorithm failed: the failure is reported as every other one is.
        finalize_run_all(false);
        return false;
    }
    if (!ok) {
        // With algdc = 3 the order of the fallbacks is 0, 8, 7. Each one starts from a zero
        // solution, since the second argument is false, so nothing of a failed try is carried
        // over.
        for (int const b : algorithm_order) {
            if (b == a)
                continue;
            if (trace())
                std::cout << algdc_line(b);
            if (b == 7)
                pseudo_transient.capacitance_factor = nsPstCapacitanceFactor;
            if (run_dc_alg(algorithms.at(b), false, false, !with_nodesets)) {
                ok = true;
                break;
            }
        }
        if (!ok && !run_kitchen_sink()) {
            finalize_run_all(false);
            return false;
        }
    }
    if (with_nodesets) {
        if (trace())
            std::cout << "************** Phase II **************\n"
                      << "releasing the initial conditions...\n";
        circuit->clear_norton_ckts();
        if (with_ics)
            circuit->setup_norton_ckts(initial_conditions.entries);
        if (!run_subsequent_phase(true)) {
            finalize_run_all(false);
            return false;
        }
    }
    return true;
}

void dcflow::finalize_run_all(bool converged) {
    std::uint64_t sum = 0;
    // Number 7 is left out because it shares its solver with 8. With 12 evaluations in Newton and
    // 30 in pseudo-transient the sum is 42; counting 7 as well would give 72.
    for (auto const& [number, solver] : algorithms)
        if (number != 7)
            sum += solver->total_evaluations;
    if (converged) {
        glStdoutStr.output((boost::format("DC algorithms converged (#iter=%|1$|).\n") %
                            static_cast<std::uint32_t>(sum))
                               .str());
        circuit->clear_norton_ckts();
        return;
    }
    // Node 0 is ground and is never recorded by check_maximum, so zero can stand for no limit
    // exceeded.
    if (max_current_node != 0)
        glError.do_named_packet("ANAL-4", max_current, circuit->get_node_name(max_current_node),
                                opt_double("curmax"));
    if (max_voltage_node != 0)
        glError.do_named_packet("ANAL-3", max_voltage, circuit->get_node_name(max_voltage_node),
                                opt_double("voltmax"));
    // A recorded limit means an algorithm converged and the limit check refused its solution:
    // saying that none converged would contradict the message just sent.
    if (max_current_node == 0 && max_voltage_node == 0)
        glError.do_named_packet("SOLVER-3");
}

// Runs one solver on the shared solution vector. False can mean that the matrix could not be
// ordered, that the solver did not converge, or that a converged solution exceeded the limits.
// keep_solution continues from the present vector, while false clears it and resets the devices,
// so that both start from the same state.
bool dcflow::run_dc_alg(voltaic::newton::newton_op* solver, bool keep_solution, bool reorder,
                        bool check_limits) {
    if (!keep_solution) {
        std::fill(solution(), solution() + equations(), 0.0);
        circuit->reset_device_state();
    }
    if (trace())
        solver->control |= voltaic::newton::newton::best_history;
    // The evaluation comes before the ordering, which needs a Jacobian loaded with the values at
    // this solution.
    circuit->evaluate(solution(), false);
    if (reorder && opt_text("matrix_reordering") != "none") {
        circuit->load_stamps_jac();
        if (matrix != nullptr && !circuit->order_matrix(*matrix))
            return false;
    }
    solver->setup_node_tolerance_source("pointlocal", "pointlocal");
    // The seed is set anew before each solve, so the random numbers a solver draws do not depend
    // on the solves before it.
    granite::util::math::rseed(static_cast<std::uint32_t>(opt_int("cml::rseed")));
    std::string const kcl = opt_text("kcl_check");
    if (kcl == "off" || kcl == "tran_only") {
        solver->control |= voltaic::newton::newton::skip_kcl;
        glWarning.do_named_packet("SOLVER-9", std::string("DC"));
    }
    // A matrix-testing run names the analyses whose matrices it wants first: "op ..." asks for
    // the operating point's, whichever solver finds it.
    if (opt_bool("cml::matrix_testing")) {
        std::vector<std::string> pieces;
        std::string const format = opt_text("cml::matrix_dump_format");
        boost::split(pieces, format, boost::is_any_of(" :"));
        if (!pieces.empty() && pieces.front() == "op")
            newton.matrix_test_dump = true;
    }
    bool const converged = solver->loop();
    if (converged) {
        if (trace())
            std::cout << solver->name << " converged (#iter=" << solver->iterations
                      << ", total=" << solver->total_evaluations << ")\n"
                      << solver->current_settings() << std::endl;
        // Limits are tested at the first point only; later points are accepted once they converge.
        if (check_limits && (flags & evCheckLimits) != 0 && first_point())
            return check_maximum();
        return true;
    }
    if (trace()) {
        std::cout << solver->name << " failed (#iter=" << solver->iterations
                  << ", total=" << solver->total_evaluations << ")\n"
                  << solver->current_settings() << std::endl;
        solver->print_failure_history();
        solver->print_best_solution_history();
    }
    if ((opt_int("cml::testmode") & 0x8) != 0)
        solver->print_failed_nodes(-1);
    return false;
}

// Continues from a present solution in steps of growing effort: Newton, pseudo-transient from the
// same start, then pseudo-transient from zero. A first point gives up after these, whereas a later
// point still has the last-resort sequence.
bool dcflow::run_subsequent_phase(bool reorder) {
    newton.max_iterations = static_cast<std::uint64_t>(std::max(opt_int("itl2"), 0));
    newton.relaxed_start = false;
    // A failed Newton run leaves its last iterate in the vector, so the starting solution is saved
    // for the next try.
    save_solution();
    if (run_dc_alg(&newton, true, reorder, true))
        return true;
    restore_saved_solution();
    pseudo_transient.ramp_sources = false;
    if (run_dc_alg(&pseudo_transient, true, false, true))
        return true;
    glWarning.do_named_packet("SOLVER-8");
    // This try drops the present solution and starts from zero, with lambda_max taken from the
    // ramp time option.
    pseudo_transient.lambda_max = opt_double("pst_ramp_time");
    if (run_dc_alg(&pseudo_transient, false, true, true))
        return true;
    if (first_point())
        return false;
    return run_kitchen_sink();
}

bool dcflow::run_kitchen_sink() {
    // The old values are recorded before any write below, and run_all puts them back when it
    // leaves, whatever the result.
    for (char const* name : nsKitchenSinkOptions)
        remember_option(name);
    auto& input = circuit->get_device_input();
    if (!first_point()) {
        opts().set_option_as<bool>("pst_skip_newton", false);
        opts().set_option_as<double>("pst_stop_time", 1e14);
        opts().set_option_as<double>("pst_ramp_time", 1e6);
        // A later point is first solved without self-heating, which then serves as the start for
        // the solves with it on.
        input.mode_flags |= devices::device_input::evSelfHeatingOff;
        restore_saved_solution();
        pseudo_transient.ramp_sources = false;
        // The results of this stage are not tested, because the solves below decide whether the
        // point has converged.
        if (!run_dc_alg(&pseudo_transient, true, false, true)) {
            pseudo_transient.lambda_max = opt_double("pst_ramp_time");
            (void)run_dc_alg(&pseudo_transient, false, true, true);
        }
        input.mode_flags &= ~devices::device_input::evSelfHeatingOff;
        newton.max_iterations = static_cast<std::uint64_t>(std::max(opt_int("itl2"), 0));
        newton.relaxed_start = false;
        // This replaces the solution saved by run_subsequent_phase: from here on the restores go
        // back to the one found without self-heating.
        save_solution();
        if (run_dc_alg(&newton, true, false, true))
            return true;
        restore_saved_solution();
        pseudo_transient.ramp_sources = false;
        if (run_dc_alg(&pseudo_transient, true, false, true))
            return true;
        pseudo_transient.lambda_max = opt_double("pst_ramp_time");
        return run_dc_alg(&pseudo_transient, true, true, true);
    }
    // The first point gets three pseudo-transient runs, each from zero, with ramp times of 1, 1e10
    // and 1e13. The first two skip Newton. The third allows it again and turns self-heating back
    // on.
    opts().set_option_as<bool>("pst_skip_newton", true);
    opts().set_option_as<double>("pst_ramp_time", 1.0);
    opts().set_option_as<bool>("src_squelching", true);
    input.mode_flags |=
        devices::device_input::evDcSourceStep | devices::device_input::evSourceScale;
    input.source_scale_ratio = 0.0;
    if (run_dc_alg(&pseudo_transient, false, false, true))
        return true;
    opts().set_option_as<double>("pst_ramp_time", 1e10);
    opts().set_option_as<double>("pst_stop_time", 1e16);
    if (run_dc_alg(&pseudo_transient, false, false, true))
        return true;
    opts().set_option_as<bool>("pst_skip_newton", false);
    opts().set_option_as<double>("pst_stop_time", 1e14);
    opts().set_option_as<double>("pst_ramp_time", 1e13);
    // The option may not exist yet, so it is created if needed.
    opts().get_or_create("pst_iterations").set_value_as<int>(100);
    input.mode_flags &= ~devices::device_input::evSelfHeatingOff;
    return run_dc_alg(&pseudo_transient, false, false, true);
}

// Refuses a solution with a branch current over curmax or a net voltage over voltmax, and records
// the largest of each with its sign for the messages. With voltmax = 100 and nets at 150 and -300,
// it records -300 and returns false. All entries are looked at even after the first one over a
// limit, so the recorded values are the true extremes.
bool dcflow::check_maximum() {
    double const voltmax = opt_double("voltmax");
    double const curmax = opt_double("curmax");
    max_voltage = max_current = 0.0;
    max_voltage_node = max_current_node = 0;
    std::uint64_t const n = equations();
    // Entry 0 is ground, so a single equation leaves nothing to check.
    if (n < 2)
        return true;
    bool result = true;
    double const* x = solution();
    for (std::uint64_t i = 1; i < n; ++i) {
        double const v = x[i];
        // Branch entries of the vector hold currents, and the others hold voltages.
        if ((circuit->get_node_flags(i) & solver::newton_circuit::node_branch) != 0) {
            if (std::abs(v) > curmax) {
                if (std::abs(v) > std::abs(max_current)) {
                    max_current = v;
                    max_current_node = static_cast<std::uint32_t>(i);
                }
                if (trace())
                    std::cout << "large current (" << v << ") at " << circuit->get_node_name(i)
                              << std::endl;
                result = false;
            }
            continue;
        }
        // Internal and placeholder nodes are no nets of the circuit: their values are the
        // devices' business. The net look-up is asked only of a value over the limit.
        if (std::abs(v) > voltmax && circuit->is_circuit_net(i)) {
            if (std::abs(v) > std::abs(max_voltage)) {
                max_voltage = v;
                max_voltage_node = static_cast<std::uint32_t>(i);
            }
            if (trace())
                std::cout << "large voltage (" << v << ") at " << circuit->get_node_name(i)
                          << std::endl;
            result = false;
        }
    }
    if (!result && trace())
        glMessage.do_named_packet("ANAL-5", max_voltage, max_current);
    return result;
}

// Limits the linear conductances to the range from 1/rmax to 1/rmin, so both arguments must be
// above zero. With rmin = 1e-3 and rmax = 1e12, a conductance of 5000 becomes 1000, and a zero
// becomes 1e-12. Returns true only if something was changed and the matrix loaded again.
bool dcflow::fix_extreme_stamps(double rmin, double rmax) {
    bool high = false;
    bool low = false;
    auto const& list = circuit->get_linear_static_stamps();
    for (auto* s : list) {
        // The reference changes the value in place, so the stamps load the limited value below.
        double& g = *s->value;
        if (g > 1.0 / rmin) {
            g = 1.0 / rmin;
            high = true;
        } else if (g < 1.0 / rmax) {
            g = 1.0 / rmax;
            low = true;
        }
    }
    if (high)
        glWarning.do_named_packet("RESISTOR-19", rmin);
    if (low)
        glWarning.do_named_packet("RESISTOR-19", rmax);
    if (!high && !low)
        return false;
    // The matrix still holds the old conductances, so it is cleared and all stamps are loaded,
    // including those that were within the range.
    if (circuit->linear_conductance != nullptr)
        circuit->linear_conductance->clear();
    for (auto* s : list)
        s->load();
    return true;
}

void dcflow::matrix_dump() {
    // The evaluation follows the change of the analysis kind, so the dumped Jacobian is that of a
    // transient. The kind is not set back here.
    circuit->get_device_input().analysis_kind = devices::device_input::evTran;
    circuit->evaluate(solution(), false);
    circuit->load_stamps_jac();
    circuit->dump_jacobian("jac.dat", 4e12);
}

// Replaces the last ten characters of the name, which is the length of "result.xml":
// "amp_result.xml" becomes "amp_forced.xml". A shorter name is kept whole and extended, since
// cutting it would make the length underflow.
std::string dcflow::forced_file_name(std::string const& reference) {
    constexpr std::size_t tail = 10;
    std::string const stem =
        reference.size() < tail ? reference : reference.substr(0, reference.size() - tail);
    return stem + "forced.xml";
}

void dcflow::matrix_debug() {
    std::string const file = opt_text("cml::matrix_debug");
    std::cout << "loading " << file << "..." << std::endl;
    // The map is handed the live solution vector, and the devices are then evaluated at that
    // vector, so the Jacobian written belongs to the values from the file.
    dbg::node_mapping_object map(circuit->get_flattened());
    (void)map.read_xml_file(file);
    (void)map.get_solution_vector(solution());
    circuit->get_device_input().analysis_kind = devices::device_input::evTran;
    circuit->evaluate(solution(), false);
    circuit->load_stamps_jac();
    map.output_file = forced_file_name(file);
    (void)circuit->write_mapped_jacobian(map, map.coefficient);
}

} // namespace voltaic::analysis

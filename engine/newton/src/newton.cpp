#include "voltaic/newton/newton.h"

#include "jacobian_repeat.h"
#include "parallel_scan.h"

#include "newton_profiles.h"
#include "voltaic/base/device_input.h"
#include "voltaic/circuit/results.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/newton/gmres_solver.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"

#include "granite/util/vector.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"
#include "osprey/slot_region.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <typeinfo>

namespace voltaic::newton {

namespace gv = granite::util::vector;
using solver::newton_circuit;

namespace {

// The largest single-precision value: a solution or right-hand side beyond it is insane.
constexpr double csSaneBound = 3.4028234663852886e38;

} // namespace

void newton_status::count_kind() {
    if (fail_kind >= 0 && fail_kind < static_cast<std::int32_t>(kind_counts.size()))
        ++kind_counts[static_cast<std::size_t>(fail_kind)];
}

solver_profiles solver_profiles::fetch() {
    // Found once per registry: every time point fetches them, and five look-ups by name (a lock
    // and a map search each) cost more than the solve's own bookkeeping.
    static osprey::os::profile_handle eval("Solver: Eval"), load_rhs("Solver: Load rhs"),
        check("Solver: Check"), load_jac("Solver: Load jac"), solve("Solver: Solve");
    return {eval.get(), load_rhs.get(), check.get(), load_jac.get(), solve.get()};
}

newton::newton(solver::results& r) : results(r) {}

newton::~newton() = default;

double* newton::solution() const {
    return results.solutions[0];
}

std::uint64_t newton::unknowns() const {
    return linsys != nullptr ? linsys->size() : 0;
}

std::uint64_t newton::vector_length() const {
    return circuit != nullptr ? circuit->equation_count : 0;
}

void newton::set_debug_mode(std::bitset<11> bits) {
    for (std::size_t b = 0; b < 3; ++b) {
        std::uint32_t const bit = 1U << b;
        control = bits.test(b) ? (control | bit) : (control & ~bit);
    }
}

void newton::free_mem() {
    // Assigning {} would only empty them and keep their storage.
    std::vector<double>().swap(dx);
    std::vector<double>().swap(work);
    std::vector<double>().swap(residue);
}

void newton::init(newton_circuit* c, solver::linsys* l) {
    circuit = c;
    linsys = l;
    gl = c->linear_conductance;
    gnl = c->nonlinear_conductance;
    rhs = c->rhs;
    rhs_abs = c->rhs_abs;
    free_mem();
    dx.assign(c->equation_count, 0.0);
    work.assign(c->equation_count, 0.0);
    residue.assign(c->equation_count, 0.0);
    auto& opts = osprey::options::instance();
    if (opts.get_option_as<bool>("stick_slip_limiting")) {
        control |= stick_slip;
        c->create_id_flag_map();
    }
    if (int const mode = opts.get_option_as<int>("cml::testmode"); mode != 0)
        set_debug_mode(std::bitset<11>(static_cast<unsigned>(mode) & 3U));
    status.flags = 0;
    status.flags2 = 0;
    status.kind_counts.fill(0);
    status.fail_kind = fail_none;
    status.node_fail_counts.clear();
    status.best_history.clear();
    gnorton = c->norton_conductance;
}

void newton::initialize() {
    iterations = 0;
    solution_scanned = false;
    solutions = 0;
    status.flags &= ~(newton_status::update_ok | newton_status::kcl_ok);
    status.flags |= newton_status::solution_sane | newton_status::lte_ok | newton_status::finite |
                    newton_status::devices_current | newton_status::solve_usable;
    circuit->evaluation_count = 0;
    gmin = circuit->get_device_input().gmin;
    if (parallel_gmin_option.get())
        control |= parallel_gmin;
    else
        control &= ~parallel_gmin;
    if (mat_cond_option.get())
        rounding_check_limit = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(max_iterations)));
}

void newton::finalize() {
    solution_scanned = false;
    total_evaluations += iterations;
    total_solutions += solutions;
    circuit->get_device_input().mode_flags &= ~devices::device_input::evDiscreteUpdate;
    if (!is_converged() && iterations <= max_iterations) {
        fail_node const f{status.fail_kind, status.fail_node_index, 0, status.fail_value, 0.0};
        while (status.failure_history.size() >= status.history_capacity &&
               !status.failure_history.empty())
            status.failure_history.pop_front();
        status.failure_history.push_back(f);
        ++status.node_fail_counts[f];
    }
}

void newton::evaluate_nl_dev() {
    ++circuit->evaluation_count;
    double* x = solution();
    auto& mode = circuit->get_device_input().mode_flags;
    if ((control & plain_evaluation) != 0) {
        circuit->evaluate(x, false);
        control &= ~plain_evaluation;
    } else if ((control & stick_slip) != 0 && iterations > max_iterations / 2) {
        mode |= devices::device_input::evDiscreteUpdate;
        circuit->evaluate_discrete(x);
        bool const was_limiting = is_limiting();
        circuit->evaluate(x, true);
        // A switch the discrete pass found must survive the full evaluation.
        if (was_limiting) {
            circuit->get_device_output().flags |= devices::device_output::evNonConvergence;
            circuit->get_device_output().valid = true;
        }
    } else {
        if ((control & stick_slip) != 0)
            mode &= ~devices::device_input::evDiscreteUpdate;
        circuit->evaluate(x, true);
    }
    ++iterations;
}

void newton::form_rhs() {
    circuit->load_stamps_rhs();
    std::size_t const n = unknowns();
    double* x = solution();
    if (gl != nullptr) {
        gl->vector_product(x, work.data());
        gv::sub(rhs + 1, work.data() + 1, n);
        gv::abs(work.data() + 1, n);
        gv::add(rhs_abs + 1, work.data() + 1, n);
    }
    if ((control & parallel_gmin) != 0 && circuit->gmin_matrix != nullptr) {
        circuit->gmin_matrix->vector_product(x, work.data());
        gv::add(rhs + 1, work.data() + 1, -gmin, n);
    }
}

void newton::form_jac() {
    load_jac_stamps();
    load_jac_matrix();
}

void newton::load_jac_stamps() {
    circuit->load_stamps_jac();
    circuit->check_jacobian();
}

void newton::load_jac_matrix() {
    linsys->clear_jac();
    if (gl != nullptr)
        gl->load();
    if (gnl != nullptr)
        gnl->load();
    if ((control & parallel_gmin) != 0 && circuit->gmin_matrix != nullptr)
        circuit->gmin_matrix->load(gmin);
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        gnorton->load();
    // The circuit's load raises the damped diagonals to gmin in the matrix, but before the
    // matrix is cleared for this iteration: they are raised again on the values just loaded,
    // or gmin would never reach the matrix that is factored.
    if (circuit->damping_matrix != nullptr)
        circuit->damping_matrix->load_gmin(circuit->get_device_input().gmin);
}

matrix::asmp* newton::repeat_target() const {
    matrix::matrix const* m = linsys != nullptr ? linsys->jacobian : nullptr;
    if (m == nullptr ||
        (typeid(*m) != typeid(matrix::asmp) && typeid(*m) != typeid(matrix::p_asmp)))
        return nullptr;
    matrix::ija const* damped = circuit->damping_matrix;
    if (damped != nullptr && damped->nonzeros > 0)
        return nullptr;
    return static_cast<matrix::asmp*>(linsys->jacobian);
}

std::size_t newton::base_loads(detail::jacobian_load* loads) const {
    std::size_t count = 0;
    if (gl != nullptr)
        loads[count++] = {gl, 1.0};
    if (gnl != nullptr)
        loads[count++] = {gnl, 1.0};
    if ((control & parallel_gmin) != 0 && circuit->gmin_matrix != nullptr)
        loads[count++] = {circuit->gmin_matrix, gmin};
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        loads[count++] = {gnorton, 1.0};
    return count;
}

void newton::periodic_rounding_check() {
    if (solutions < rounding_check_limit &&
        solutions % rounding_check_period == rounding_check_period - 1) {
        compute_residue();
        check_rounding();
        if (mat_cond_option.get())
            print_residue_norm();
    }
}

namespace {

// The Jacobian when it is the one matrix class whose solve is known to stay on the calling
// thread unless it runs in parallel levels; null for any other, which may use the arena's
// threads.
matrix::asmp* known_threads_matrix(solver::linsys const* system) {
    matrix::matrix* m = system != nullptr ? system->jacobian : nullptr;
    return m != nullptr && typeid(*m) == typeid(matrix::asmp) ? static_cast<matrix::asmp*>(m)
                                                              : nullptr;
}

} // namespace

bool newton::solves_alone() const {
    matrix::asmp* m = known_threads_matrix(linsys);
    return m != nullptr && !m->solves_in_levels();
}

bool newton::solves_in_levels() const {
    matrix::asmp* m = known_threads_matrix(linsys);
    return m != nullptr && m->solves_in_levels();
}

void newton::solve_linsys() {
    std::size_t const n = unknowns();
    // A matrix that holds its factors already (the transient's repeated Jacobian) solves
    // without factoring: only the solves that factor count as LUs.
    bool const held =
        linsys->jacobian != nullptr && linsys->jacobian->state == matrix::matrix::Factorized;
    if (scan_detail::in_pieces(n) && solves_alone()) {
        // The factorisation and the substitution of linsys::solve, with the other threads held
        // for the update's pass that follows (a short system, whose passes run on this thread
        // alone, asks nothing). The first thread held copies the right-hand side into dx and
        // scans it for the update's sanity test meanwhile: the factorisation does not read dx,
        // and a copy before it, in a parallel pass of its own, cost this thread twice the
        // serial copy (the bank of 10^4 diodes, 6 us against 3). Whichever thread takes the
        // copy first does it; the substitution waits for it when the held thread took it.
        std::atomic<bool> taken(false);
        std::atomic<bool> copied(false);
        auto const copy_and_scan = [this, n] {
            std::copy(rhs + 1, rhs + 1 + n, dx.data() + 1);
            rhs_scan =
                scan_detail::all_within_serially(rhs + 1, n, csSaneBound) ? scan_sane : scan_insane;
        };
        scan_detail::holding_threads(
            n,
            [this] {
                if (linsys->factor_mode != 2)
                    linsys->jacobian->lu();
            },
            [this, &taken, &copied, &copy_and_scan] {
                if (!taken.exchange(true, std::memory_order_acq_rel))
                    copy_and_scan();
                else
                    while (!copied.load(std::memory_order_acquire))
                        scan_detail::spin_pause();
                linsys->solve_only(dx.data());
            },
            [&taken, &copied, &copy_and_scan] {
                if (!taken.exchange(true, std::memory_order_acq_rel)) {
                    copy_and_scan();
                    copied.store(true, std::memory_order_release);
                }
            });
    } else if (scan_detail::in_pieces(n) && osprey::slot_region::is_open_here() &&
               solves_in_levels()) {
        // The solve in levels takes each row of the right-hand side in from rhs and scans it for
        // the update's sanity test there, where a copy into dx and the scan went first in a
        // region loop of their own (5-6 us of a 56 us solve on the bank of 10^4 diodes on 8
        // threads; the update's pass scanning rhs instead cost as much).
        // A factorisation in levels solves in its own loops (asmp::lu_solve_from).
        matrix::asmp* const m = known_threads_matrix(linsys);
        bool const sane = linsys->factor_mode != 2 ? m->lu_solve_from(rhs, dx.data(), csSaneBound)
                                                   : m->solve_from(rhs, dx.data(), csSaneBound);
        rhs_scan = sane ? scan_sane : scan_insane;
    } else if (scan_detail::in_pieces(n) && osprey::slot_region::is_open_here()) {
        // A solve that uses the held threads itself; they copy the right-hand side and scan it
        // for the update's sanity test in one pass before it.
        double const* const from = rhs + 1;
        double* const to = dx.data() + 1;
        bool const sane =
            scan_detail::every_piece(n, [from, to](std::size_t begin, std::size_t end) {
                std::copy(from + begin, from + end, to + begin);
                return scan_detail::all_within_serially(from + begin, end - begin, csSaneBound);
            });
        rhs_scan = sane ? scan_sane : scan_insane;
        linsys->solve(dx.data());
    } else {
        scan_detail::copy_stolen(rhs + 1, n, dx.data() + 1);
        linsys->solve(dx.data());
    }
    if (linsys->factor_mode != 2) {
        if (!held) {
            jacobian_factored();
            ++total_lus;
        }
        periodic_rounding_check();
    }
    ++solutions;
}

void newton::solve_linsys_for_test(std::string const&, int, int) {
    std::size_t const n = unknowns();
    std::copy(rhs + 1, rhs + 1 + n, dx.begin() + 1);
    if (linsys->factor_mode != 2)
        linsys->jacobian->lu();
    linsys->solve_only(dx.data());
    if (linsys->factor_mode != 2) {
        ++total_lus;
        periodic_rounding_check();
    }
    ++solutions;
}

void newton::compute_residue() {
    std::size_t const n = unknowns();
    if (gl != nullptr)
        gl->vector_product(dx.data(), residue.data());
    if (gnl != nullptr) {
        gnl->vector_product(dx.data(), work.data());
        gv::add(residue.data() + 1, work.data() + 1, n);
    }
    if ((control & parallel_gmin) != 0 && circuit->gmin_matrix != nullptr) {
        circuit->gmin_matrix->vector_product(dx.data(), work.data());
        gv::scale(work.data() + 1, gmin, n);
        gv::add(residue.data() + 1, work.data() + 1, n);
    }
    gv::sub(residue.data() + 1, rhs + 1, n);
}

void newton::check_solution() {
    std::size_t const n = unknowns();
    double* x = solution();
    // Within the bound means finite and not too large, in one pass over both vectors (or the
    // update's pass, which found it already).
    bool const sane = update_scan != scan_none
                          ? update_scan == scan_sane
                          : scan_detail::both_within(rhs + 1, x + 1, n, csSaneBound);
    if (sane)
        status.flags |= newton_status::solution_sane | newton_status::finite;
    else
        status.flags &= ~(newton_status::solution_sane | newton_status::finite);
}

void newton::synch_ams() {
    status.flags |= newton_status::ams_done;
}

bool newton::is_limiting() {
    return (circuit->get_device_output().flags & devices::device_output::evNonConvergence) != 0;
}

bool newton::is_converged() {
    constexpr std::uint32_t all =
        newton_status::update_ok | newton_status::kcl_ok | newton_status::solution_sane;
    return (status.flags & all) == all;
}

bool newton::kcl_step_converged() {
    if (is_limiting())
        return false;
    if ((control & skip_kcl) != 0)
        status.flags |= newton_status::kcl_ok;
    else
        check_kcl();
    return is_converged() && (status.flags & newton_status::ams_done) != 0;
}

bool newton::iterate(solver_profiles& p, bool form_ef, bool krylov) {
    // Phases that follow each other directly hand the timing over with one clock read; an
    // iteration that goes on leaves the check running for the next one's evaluation (the
    // loops stop it at their end). Nothing is read when the phases are not timed.
    bool const timed = time_phases;
    auto const hand_over = [timed](osprey::os::stat_profile& from, osprey::os::stat_profile& to) {
        if (timed)
            from.switch_to(to);
    };
    auto const stop = [timed](osprey::os::stat_profile& phase) {
        if (timed)
            phase.stop_timer();
    };
    hand_over(p.check, p.eval);
    evaluate_nl_dev();
    hand_over(p.eval, p.load_rhs);
    form_rhs();
    hand_over(p.load_rhs, p.check);
    bool const done = kcl_step_converged();
    if (done) {
        stop(p.check);
        if (form_ef && is_ef_enabled())
            form_ef_jac();
        return false;
    }

    hand_over(p.check, p.load_jac);
    krylov ? form_krylov_jac() : form_jac();
    hand_over(p.load_jac, p.solve);
    rhs_scan = scan_none;
    krylov ? solve_gmres() : solve_linsys();
    if ((status.flags & newton_status::solve_usable) == 0) {
        stop(p.solve);
        status.count_kind();
        return false;
    }
    // The debug output and the update's sanity scan time as part of the check.
    hand_over(p.solve, p.check);
    if (!krylov && (control & debug_matrices) != 0) {
        std::cout << "******* Gl *******" << std::endl;
        if (gl != nullptr)
            gl->print();
        std::cout << "******* Gnl *******" << std::endl;
        if (gnl != nullptr)
            gnl->print();
    }
    if ((control & debug_vectors) != 0) {
        compute_residue();
        print_vectors();
    }
    bool sane = false;
    update_norm_found = wants_update_norm();
    double* const norm = update_norm_found ? &update_norm : nullptr;
    // The trial's tolerances read the solution after the update, row by row as it is made.
    scan_detail::pass_trials trials;
    double const* trial_w = nullptr;
    double const* worst_v = nullptr;
    double const* worst_w = nullptr;
    double const* worst_p = nullptr;
    trials.update = wants_update_trial(trial_w);
    if (trials.update != nullptr && !trials.update->open_trial(solution(), trial_w, dx.data()))
        trials.update = nullptr;
    trials.worst = wants_worst_trial(worst_v, worst_w, worst_p);
    if (trials.worst != nullptr &&
        (trials.worst == trials.update ||
         !trials.worst->open_worst_trial(worst_v, worst_w, solution(), worst_p)))
        trials.worst = nullptr;
    if (rhs_scan == scan_none) {
        sane = scan_detail::add_both_within(solution() + 1, dx.data() + 1, rhs + 1, unknowns(),
                                            csSaneBound, norm, trials);
    } else {
        // Every element added whatever the right-hand side's scan found.
        bool const x_sane = scan_detail::add_within(solution() + 1, dx.data() + 1, unknowns(),
                                                    csSaneBound, norm, trials);
        sane = x_sane && rhs_scan == scan_sane;
    }
    rhs_scan = scan_none;
    update_scan = sane ? scan_sane : scan_insane;

    check_solution();
    update_scan = scan_none;
    update_norm_found = false;
    // A trial that check_solution or check_update did not take ends with nothing of it kept.
    if (trials.worst != nullptr)
        trials.worst->drop_trial();
    solver::node_checker* const trial = trials.update;
    auto const end_trial = [trial] {
        if (trial != nullptr)
            trial->drop_trial();
    };
    if ((status.flags & newton_status::solution_sane) == 0) {
        end_trial();
        status.flags &= ~newton_status::devices_current;
        status.count_kind();
        stop(p.check);
        return false;
    }
    if (!is_limiting()) {
        check_update();
        end_trial();
        synch_ams();
        if (is_converged() && (status.flags & newton_status::ams_done) != 0) {
            // The devices were evaluated before this update.
            status.flags &= ~newton_status::devices_current;
            solution_scanned = sane;
            stop(p.check);
            if (form_ef && is_ef_enabled())
                form_ef_jac();
            return false;
        }
    }
    end_trial();
    if ((control & debug_failed_nodes) != 0)
        print_failed_nodes(10);
    status.count_kind();
    return true;
}

bool newton::loop() {
    auto p = solver_profiles::fetch();
    // The point's parallel passes, a dozen an iteration on a long system, find the other
    // threads waiting (inside the transient's region, if one is open, this opens nothing).
    osprey::slot_region const region(unknowns() >= csRegionUnknowns);
    initialize();
    while (iterations < max_iterations && iterate(p, true, false)) {
    }
    if (time_phases)
        p.check.stop_timer();
    finalize();
    return is_converged();
}

void newton::form_ef_jac() {}

bool newton::is_ef_enabled() const {
    return ef_option.get();
}

void newton::reset_timer() {
    auto& st = osprey::os::stats::instance();
    for (char const* name :
         {"Solver: Load rhs", "Solver: Load jac", "Solver: Solve", "Solver: Check", "Solver: Eval"})
        st.reset_timer(name);
    total_solutions = 0;
    total_lus = 0;
}

std::uint64_t newton::get_self_size() const {
    return sizeof(newton);
}

std::uint64_t newton::get_newton_size() const {
    // The status record, the histories and the term list, plus the three work vectors.
    std::uint64_t bytes =
        sizeof(newton_status) + status.failure_history.size() * sizeof(fail_node) +
        status.best_history.size() * sizeof(fail_node) +
        status.node_fail_counts.size() * (sizeof(fail_node) + sizeof(std::uint64_t)) +
        krylov_terms.capacity() * sizeof(krylov_terms[0]);
    if (circuit != nullptr)
        bytes += 3 * sizeof(double) * circuit->equation_count;
    return bytes;
}

void newton::extract_mem_usage(osprey::mem_info& info) const {
    info.add_size(get_self_size());
    info.get_member("extra").add_size(get_newton_size());
}

} // namespace voltaic::newton

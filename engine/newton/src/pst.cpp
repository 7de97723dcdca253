/*
 * Finds an operating point by pseudo-transient continuation: lambda acts as time, and a
 * capacitor-like term pulls the solution towards an anchor, more weakly the further lambda is from
 * the anchor time. initialize_lvl2 sets up the first point, form_rhs and form_jac add the term to
 * the Newton system, and save_lambda and update_lambda record a step and choose the next. When the
 * step shrinks too far, the anchor moves to the newest easily solved point. finalize_lvl2 ends the
 * stepping and, unless an option forbids it, runs plain Newton from the point reached.
 */
#include "voltaic/newton/pst.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"

#include "granite/util/vector.h"
#include "osprey/options.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace voltaic::newton {

namespace gv = granite::util::vector;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

} // namespace

pst::pst(solver::results& r) : src_stepping(r) {
    lambda_max = 1e6;
    lambda_min = 0.001;
    step_limit = 20000;
    max_iterations = 15;
    name = "PST";
}

pst::~pst() {
    free_mem();
}

void pst::free_mem() {
    release_arrays();
    if (debug_file.is_open())
        debug_file.close();
}

void pst::release_arrays() {
    // Assigning {} would only empty them and keep their storage.
    for (std::vector<double>* v :
         {&anchor_solution, &last_solution, &candidate_solution, &anchor_offset})
        std::vector<double>().swap(*v);
}

void pst::init(solver::newton_circuit* c, solver::linsys* l) {
    src_stepping::init(c, l);
    damping_matrix = c->damping_matrix;
    parallel_gmin_matrix = c->gmin_matrix;
    anchor_solution.assign(c->equation_count, 0.0);
    last_solution.assign(c->equation_count, 0.0);
    candidate_solution.assign(c->equation_count, 0.0);
    anchor_offset.assign(c->equation_count, 0.0);
}

// Copies the smaller of the two lengths, so a vector sized to equation_count in init is not
// overrun if vector_length() differs. Entries past that length keep their old values.
void pst::copy_solution(std::vector<double>& to) const {
    std::copy(solution(), solution() + std::min<std::size_t>(to.size(), vector_length()),
              to.begin());
}

void pst::restore_solution(std::vector<double> const& from) {
    std::copy(from.begin(),
              from.begin() +
                  static_cast<std::ptrdiff_t>(std::min<std::size_t>(from.size(), vector_length())),
              solution());
}

void pst::set_damping(double value) {
    if (damping_matrix != nullptr)
        damping_matrix->set(value);
}

std::string pst::current_settings() {
    // The ramp time is read from the option because lambda_max becomes -1.0 once the ramp has
    // ended.
    std::ostringstream s;
    s << "PST: ramp_time = " << opts().get_option_as<double>("pst_ramp_time")
      << ", stop_time = " << stop_time << ", pst_time=" << lambda;
    return s.str();
}

void pst::initialize_lvl2() {
    lambda_max = opts().get_option_as<double>("pst_ramp_time");
    stop_time = opts().get_option_as<double>("pst_stop_time");
    step_limit = static_cast<std::uint32_t>(opts().get_option_as<int>("pst_points"));
    max_iterations = static_cast<std::uint64_t>(opts().get_option_as<int>("pst_iterations"));
    resets_left = opts().get_option_as<int>("pst_resets");
    if (opts().get_option_as<bool>("src_squelching"))
        squelch = true;

    anchor_time = candidate_time = 0.0;
    copy_solution(anchor_solution);
    last_solution = anchor_solution;
    step_count = 0;
    // The anchor is at time 0 and the first point at 0.001, so t - anchor_time starts above zero
    // and the damping starts at 1 / 0.001 = 1000.
    lambda_min = lambda = saved_lambda = time_step = 0.001;
    if (capacitance_factor == 1.0) {
        set_damping(1.0 / (0.001 - anchor_time));
        ramp_gmin = 1e-10;
    }
    // The points on the way need not be exact, so KCL is skipped and the node tolerance is set to
    // 0.01 until finalize_lvl2 undoes both. reltol is saved before that change.
    control |= skip_kcl;
    saved_reltol = reltol;
    set_node_reltol(0.01);
    if (opts().get_option_as<bool>("cml::stats"))
        reset_timer();
    if (debug)
        open_debug_output();
}

void pst::initialize() {
    if (ramp_active())
        src_stepping::initialize();
    else
        newton_op::initialize();
}

void pst::evaluate_nl_dev() {
    if (capacitance_factor == 1.0) {
        newton::evaluate_nl_dev();
        return;
    }
    // The circuit's capacitances need the charges: evaluate everything.
    ++circuit->evaluation_count;
    // plain_evaluation lasts for one evaluation: update_lambda sets it after a failed step that
    // was still limiting, and clearing it here lets the next iteration limit again.
    bool const limiting = (control & plain_evaluation) == 0;
    control &= ~plain_evaluation;
    circuit->evaluate_all(solution(), limiting);
    ++iterations;
}

// Subtracts C * (x - anchor) / (t - anchor_time) from the right-hand side. From stop_time on the
// term is left out; form_jac makes the same tests, so matrix and right-hand side describe one
// system.
void pst::form_rhs() {
    if (ramp_active())
        src_stepping::form_rhs();
    else
        newton_op::form_rhs();
    double const t = lambda;
    if (t >= stop_time)
        return;
    std::size_t const n = unknowns();
    double* x = solution();
    double* offset = anchor_offset.data();
    gv::sub(offset + 1, x + 1, anchor_solution.data() + 1, n);
    offset[0] = 0.0;
    if (capacitance_factor == 1.0) {
        // There is no division by time here because set_damping has already put 1 / (t -
        // anchor_time) into the matrix, so it has to follow every change of lambda or anchor_time.
        // Anchor 2 and lambda 2.5 give 2.
        if (damping_matrix != nullptr && damping_matrix->rows > 0) {
            damping_matrix->vector_product(offset, work.data());
            gv::sub(rhs + 1, work.data() + 1, n);
        }
        if (ramp_sources && parallel_gmin_matrix != nullptr && parallel_gmin_matrix->rows > 0) {
            parallel_gmin_matrix->vector_product(offset, work.data());
            gv::add(rhs + 1, work.data() + 1, -ramp_gmin, n);
        }
        return;
    }
    gv::scale(offset + 1, capacitance_factor / (t - anchor_time), n);
    for (auto* c : {circuit->linear_capacitance, circuit->nonlinear_capacitance}) {
        if (c == nullptr)
            continue;
        c->vector_product(offset, work.data());
        gv::sub(rhs + 1, work.data() + 1, n);
    }
}

void pst::form_jac() {
    newton::form_jac();
    double const t = lambda;
    if (t >= stop_time)
        return;
    if (capacitance_factor == 1.0) {
        if (damping_matrix != nullptr)
            damping_matrix->load();
        if (ramp_sources && parallel_gmin_matrix != nullptr)
            parallel_gmin_matrix->load(ramp_gmin);
        return;
    }
    double const f = capacitance_factor / (t - anchor_time);
    for (auto* c : {circuit->linear_capacitance, circuit->nonlinear_capacitance})
        if (c != nullptr)
            c->load(f);
}

// From stop_time on, keeps the iterate whose worst node update is smallest, so that finalize_lvl2
// can return to it when plain Newton fails.
void pst::check_update() {
    newton::check_update();
    if (lambda < stop_time)
        return;
    solver::node_checker const* c = circuit->node_upd_checker;
    if (c == nullptr)
        return;
    double largest = 0.0;
    std::uint64_t node = 0;
    for (std::uint64_t p = 0; p < std::min<std::uint64_t>(c->count, c->nodes.size()); ++p) {
        std::uint64_t const i = c->nodes[p];
        double const d = std::fabs(dx[i]);
        if (!(d > c->abstol[i]))
            continue;
        // If tolerance is abstol + reltol * magnitude, e is the reltol at which this node would
        // just pass. With abstol 1e-6, reltol 0.001, tolerance 0.001001 and d 0.002001, e is 0.001
        // * 0.002 / 0.001 = 0.002.
        double const e = c->reltol[i] * (d - c->abstol[i]) / (c->tolerance[i] - c->abstol[i]);
        if (node == 0 || e > largest) {
            largest = e;
            node = i;
        }
    }
    if (largest < best_error) {
        best_error = largest;
        worst_node = node;
        copy_solution(candidate_solution);
        best_kcl_passed = (status.flags & newton_status::kcl_ok) != 0;
    }
}

void pst::save_lambda() {
    double const t = lambda;
    saved_lambda = t;
    // A point solved in at most four iterations becomes the candidate for the next anchor; a
    // harder one only updates last_solution. Beyond time 1000 the step floor is 1, and above 1e10
    // it grows with t.
    if (iterations <= 4) {
        candidate_time = t;
        if (t > 1000.0)
            lambda_min = std::max(t * 1e-10, 1.0);
        copy_solution(candidate_solution);
    }
    copy_solution(last_solution);
    if (debug)
        write_debug_output();
}

void pst::update_lambda() {
    if (is_converged()) {
        // The exact comparison works because the clamp below assigns lambda_max itself: a ramp of
        // 10, a saved time of 8 and a step of 4 give 10, not 12.
        if (lambda == lambda_max)
            lambda_max = -1.0; // the ramp is over
    } else {
        restore_solution(last_solution);
        if (is_limiting())
            control |= plain_evaluation;
    }
    time_step *= get_stepping_ratio_iter();
    if (time_step < lambda_min)
        move_anchor_point();
    double t = saved_lambda + time_step;
    if (ramp_active())
        t = std::min(lambda_max, t);
    lambda = t;
    if (capacitance_factor == 1.0)
        set_damping(1.0 / (t - anchor_time));
}

// Restarts from the candidate with a step of a thousandth of its time, but at least lambda_min:
// time 500 with a floor of 0.001 gives 0.5. It runs before update_lambda computes t and the
// damping, which use the times changed here. Without a newer candidate it leaves the small step
// for is_pst_abandoned to see.
void pst::move_anchor_point() {
    if (candidate_time == anchor_time)
        return;
    --resets_left;
    anchor_time = saved_lambda = candidate_time;
    anchor_solution = candidate_solution;
    last_solution = candidate_solution;
    if ((status.flags & newton_status::solution_sane) == 0)
        restore_solution(candidate_solution);
    time_step = std::max(0.001 * anchor_time, lambda_min);
}

// Just after an anchor move the candidate equals the anchor too, but time_step is then at least
// lambda_min, so the last test needs another shrink without a new candidate. With pst_resets at 3,
// the third move ends the stepping.
bool pst::is_pst_abandoned() const {
    return step_count >= step_limit || lambda >= stop_time || resets_left == 0 ||
           (candidate_time == anchor_time && time_step < lambda_min);
}

bool pst::is_finished_lvl2() {
    return is_pst_abandoned();
}

void pst::finalize_lvl2() {
    // A continuation point is not accepted as the operating point.
    if (is_converged() && is_pst_abandoned())
        status.flags &= ~newton_status::update_ok;
    restore_node_reltol();
    control &= ~skip_kcl;
    lambda_max = -1.0;
    circuit->mark_kcl_nodes(true);
    set_damping(0.0);
    if (capacitance_factor != 1.0) {
        ramp_gmin = 0.0;
        capacitance_factor = 1.0;
    }
    max_iterations = static_cast<std::uint64_t>(opts().get_option_as<int>("itl2"));
    if (debug && debug_file.is_open())
        debug_file.close();

    if (!opts().get_option_as<bool>("pst_skip_newton")) {
        if (lambda < stop_time) {
            newton::loop();
        } else {
            copy_solution(candidate_solution);
            // The value 0.01 is both limit and marker: check_update replaces it only by something
            // smaller, so finding it unchanged means that no iterate qualified. The copy above
            // then leads back to the starting point.
            best_error = 0.01;
            if (!newton::loop()) {
                restore_solution(candidate_solution);
                if (best_error == 0.01) {
                    // No iterate came within 0.01: the run fails with both warnings.
                    glWarning.do_named_packet("SOLVER-13", circuit->get_node_name(0), 0.01);
                    glWarning.do_named_packet("SOLVER-14");
                } else {
                    double const r = reltol;
                    // The retry tolerance lies above the best error so that this iterate can pass:
                    // reltol 0.001 and best_error 0.004 give 0.005. If best_error is within reltol
                    // already, the normal tolerance stays.
                    if (best_error > r) {
                        best_error = r + best_error;
                        set_node_reltol(best_error);
                        glWarning.do_named_packet("SOLVER-13", circuit->get_node_name(worst_node),
                                                  best_error);
                    }
                    // The retry keeps the KCL test on, so it only counts when KCL holds.
                    if (!best_kcl_passed)
                        glWarning.do_named_packet("SOLVER-14");
                    newton::loop();
                    restore_node_reltol();
                }
            }
        }
    }
    ramp_sources = true;
    if (opts().get_option_as<bool>("cml::stats"))
        print_timer();
}

void pst::open_debug_output() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream file;
    // The name uses lambda_max and stop_time, so the options must be read first. Equal names can
    // recur, as only minutes and seconds are in it; the file is then extended, not replaced.
    file << "pst_debug_ramp_" << lambda_max << "_stop_" << stop_time << "_" << local.tm_min << ":"
         << local.tm_sec << ".txt";
    debug_file.open(file.str(), std::ios::app);
    debug_file << "lambda ";
    for (std::uint64_t i = 1; i < vector_length(); ++i)
        debug_file << circuit->get_node_name(i) << " ";
    debug_file << std::endl;
}

void pst::write_debug_output() {
    debug_file << std::setprecision(8) << lambda << " " << std::setprecision(10);
    for (std::uint64_t i = 1; i < vector_length(); ++i)
        debug_file << last_solution[i] << " ";
    debug_file << std::endl;
}

std::uint64_t pst::get_self_size() const {
    return sizeof(pst);
}

std::uint64_t pst::get_newton_size() const {
    return newton_op::get_newton_size() + 4 * sizeof(double) * vector_length();
}

} // namespace voltaic::newton

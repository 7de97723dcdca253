#include "voltaic/newton/newton_turbo.h"

#include "parallel_scan.h"

#include "voltaic/base/device_input.h"
#include "voltaic/circuit/node_dmu.h"
#include "voltaic/circuit/results.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"

#include "granite/util/vector.h"
#include "osprey/slot_parts.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <numeric>

namespace voltaic::newton {

using solver::newton_circuit;

// Chord iterations.

newton_turbo::newton_turbo(solver::results& r) : newton_tran(r) {}

newton_turbo::~newton_turbo() = default;

bool newton_turbo::reuse(std::uint64_t past) const {
    return input.turbo && !input.lim && iterations > past && step_change == 0.0 && turbo_budget > 0;
}

void newton_turbo::initialize() {
    newton_tran::initialize();
    turbo_budget = static_cast<std::uint32_t>(input.turby);
}

void newton_turbo::evaluate_nl_dev() {
    if (!reuse(0)) {
        newton_tran::evaluate_nl_dev();
        return;
    }
    ++circuit->get_device_input().iteration;
    ++circuit->evaluation_count;
    circuit->evaluate_rhs(solution());
    ++iterations;
}

void newton_turbo::form_jac() {
    if (!reuse(1))
        newton_tran::form_jac();
}

void newton_turbo::solve_linsys() {
    if (reuse(1)) {
        linsys->factor_mode = 2;
        --turbo_budget;
    } else {
        linsys->factor_mode = 0;
    }
    newton::solve_linsys();
}

std::uint64_t newton_turbo::get_self_size() const {
    return sizeof(newton_turbo);
}

// Latency.

newton_dmu::newton_dmu(solver::results& r) : newton_turbo(r) {}

newton_dmu::~newton_dmu() = default;

bool newton_dmu::enable_dmu(double ratio, double fraction, double second_fraction) {
    if (circuit->dmu_nodes.empty() && (!circuit->create_dmu_nodes() || circuit->dmu_nodes.empty()))
        return false;
    latency_ratio = ratio;
    input.dmu = true;
    dmu_node_count = circuit->dmu_nodes.size();
    auto const least = [this](double f) {
        auto const k = static_cast<std::uint64_t>(f * static_cast<double>(dmu_node_count) + 0.5);
        return k < 1 ? std::uint64_t{1} : k;
    };
    min_latent_nodes = least(fraction);
    second_min_latent_nodes = least(second_fraction);
    latency_flags.assign(circuit->equation_count, 0);
    return true;
}

bool newton_dmu::guesses_by_latency() const {
    return input.dmu && !input.lim && !input.consv && !latency_flags.empty();
}

void newton_dmu::compute_initial_guess() {
    if (!guesses_by_latency()) {
        newton_tran::compute_initial_guess();
        return;
    }
    guess_by_latency(false);
}

void newton_dmu::predict_and_guess() {
    // The prediction in the guess's own pass, each piece predicted before it is read: one
    // pass over the unknowns less at every point. Not where discontinuous nodes take a lower
    // order over the whole prediction, nor for a history of another length.
    bool const projects =
        input.dordp < input.ordp && discontinuous_nodes != nullptr && !discontinuous_nodes->empty();
    if (!guesses_by_latency() || projects || results.size != vector_length() || results.size < 2) {
        newton_tran::predict_and_guess();
        return;
    }
    // The sources read neither the prediction nor the solution.
    circuit->update_sources();
    guess_by_latency(true);
}

void newton_dmu::guess_by_latency(bool predict) {
    std::uint64_t const m = vector_length();
    double* x = solution();
    double const* p = results.prediction;
    double const* reference = is_converged() ? results.solutions[1] : x;
    bool const accumulate = (status.flags & newton_status::devices_current) == 0;
    double* d = dx.data();
    double const* previous = results.solutions[1];
    double const threshold = prediction_threshold;
    newton_circuit const* c = circuit;
    solver::results* const history = predict ? &results : nullptr;
    auto const order = static_cast<std::uint32_t>(input.ordp);
    // Each unknown on its own: the update, the guess and the threshold's correction in one pass.
    scan_detail::for_each_piece(m > 0 ? m - 1 : 0, [=](std::size_t begin, std::size_t end) {
        if (history != nullptr)
            history->extrapolate_range(order, begin, end);
        for (std::size_t i = begin + 1; i <= end; ++i) {
            // dx was last written by the solve, on other cores in parts by level, and the
            // solution's lines are read by the cores that evaluate the devices at them: both are
            // asked for ahead (the bank of 10^4 diodes on 8 threads: a piece a fifth quicker for
            // dx, then a tenth for the solution).
            if (i % 8 == 0 && i + scan_detail::csWriteAhead <= end) {
                scan_detail::prefetch_for_write(d + i + scan_detail::csWriteAhead);
                scan_detail::prefetch_for_write(x + i + scan_detail::csWriteAhead);
            }
            double const change = p[i] - reference[i];
            d[i] = accumulate ? d[i] + change : change;
            x[i] = p[i];
            if (threshold <= 0.0 ||
                (c->get_node_flags(i) & newton_circuit::node_excluded_from_guess) != 0)
                continue;
            double const dropped = p[i] - previous[i];
            if (std::fabs(dropped) < threshold) {
                x[i] = previous[i];
                d[i] += dropped;
            }
        }
    });
}

std::uint64_t newton_dmu::mark_latency(std::vector<solver::node_dmu*> const& nodes) {
    double const b = iterations == 0 ? 0.5 * latency_ratio : latency_ratio;
    // One record per node: the records, and the flags and vectors at their nodes, are each
    // touched by one task only.
    auto mark = [&](std::size_t first, std::size_t last) {
        std::uint64_t latent = 0;
        for (std::size_t k = first; k < last; ++k) {
            solver::node_dmu* d = nodes[k];
            std::uint64_t const i = d->node;
            d->change += dx[i];
            bool is_latent =
                d->checker == nullptr || std::fabs(d->change) < b * d->checker->tolerance[i];
            if (is_latent && d->kcl_checker != nullptr)
                is_latent = std::fabs(rhs[i]) < b * d->kcl_checker->tolerance[i];
            if (!is_latent)
                d->change = 0.0;
            d->latent = is_latent;
            latency_flags[i] = is_latent ? 0 : 1;
            if (is_latent)
                ++latent;
        }
        return latent;
    };
    // A serial walk over separately allocated records was a third of a 1e5-diode bank's
    // evaluation phase, the part that did not gain from more threads. The pieces are home
    // ranges, so each record and the node's entries are marked by the core that marked them
    // last time (pieces taken by stealing mostly moved them between cores).
    // The size first: asking the thread pool for its threads costs a short list more than its
    // marking, and it is asked at every iteration.
    constexpr std::size_t csParallelNodes = 4096;
    if (nodes.size() < csParallelNodes || osprey::slot_thread_count() == 1)
        return mark(0, nodes.size());
    std::size_t const parts = osprey::slot_part_count();
    std::vector<std::uint64_t> latent(parts, 0);
    osprey::for_each_slot_part(parts, [&](std::size_t p) {
        latent[p] = mark(osprey::slot_range_start(p, parts, nodes.size()),
                         osprey::slot_range_start(p + 1, parts, nodes.size()));
    });
    return std::accumulate(latent.begin(), latent.end(), std::uint64_t{0});
}

void newton_dmu::identify_latent_nodes() {
    latent_count = mark_latency(circuit->dmu_nodes);
    for (std::uint64_t i : circuit->always_latent)
        if (i < latency_flags.size())
            latency_flags[i] = 0;
    latent_count += circuit->always_latent.size();
}

void newton_dmu::evaluate_nl_dev() {
    latent_count = 0;
    if (input.dmu && !input.lim && (!input.consv || iterations > 0) && !latency_flags.empty()) {
        identify_latent_nodes();
        if (latent_count > min_latent_nodes) {
            ++circuit->get_device_input().iteration;
            ++circuit->evaluation_count;
            if (reuse(0))
                circuit->evaluate_rhs_dmu(solution(), dx.data(), latency_flags.data());
            else
                circuit->evaluate_dmu(solution(), dx.data(), latency_flags.data());
            ++iterations;
            latent_total += static_cast<double>(latent_count);
            return;
        }
    }
    newton_turbo::evaluate_nl_dev();
}

void newton_dmu::form_jac() {
    newton_turbo::form_jac();
}

void newton_dmu::print_timer() {
    newton_tran::print_timer();
    std::cout << "#update = " << partial_update_count << std::endl;
    // No latency nodes or no evaluations: the share of nothing is printed as 0.00, not NaN.
    double const whole =
        static_cast<double>(dmu_node_count) * static_cast<double>(total_evaluations);
    char share[32];
    std::snprintf(share, sizeof share, "%.2f", whole > 0 ? 100.0 * latent_total / whole : 0.0);
    std::cout << "Percentage of latent nodes = " << share << "%" << std::endl;
}

std::uint64_t newton_dmu::get_self_size() const {
    return sizeof(newton_dmu);
}

std::uint64_t newton_dmu::get_newton_size() const {
    return newton_tran::get_newton_size() + (latency_flags.empty() ? 0 : vector_length());
}

// The partial mode.

newton_partial::newton_partial(solver::results& r) : newton_dmu(r) {}

newton_partial::~newton_partial() = default;

bool newton_partial::setup_partial() {
    skip_checks = false;
    partial_mode = true;
    frozen_rows.clear();
    active_nodes.clear();
    active_devices.clear();
    row_mask.assign(vector_length(), 0);
    if (latency_flags.size() != vector_length())
        latency_flags.assign(vector_length(), 0);
    for (solver::node_dmu* d : circuit->dmu_nodes) {
        if (d->fixed) {
            frozen_rows.push_back(static_cast<std::int32_t>(d->node));
            latency_flags[d->node] = 0;
            continue;
        }
        active_nodes.push_back(d);
        for (granite::circuit::device* dev : d->devices) {
            if (circuit->is_partial_device(dev))
                continue;
            circuit->set_partial_device(dev, true);
            active_devices.push_back(dev);
        }
        row_mask[d->node] = 1;
    }
    return circuit->set_partial(row_mask.data());
}

void newton_partial::set_normal() {
    if (partial_mode && circuit != nullptr)
        for (granite::circuit::device* dev : active_devices)
            circuit->set_partial_device(dev, false);
    skip_checks = false;
    partial_mode = false;
}

void newton_partial::evaluate_nl_dev() {
    if (!partial_mode) {
        newton_dmu::evaluate_nl_dev();
        return;
    }
    ++circuit->get_device_input().iteration;
    ++circuit->evaluation_count;
    using pass = newton_circuit::device_pass;
    bool latency = false;
    if (input.dmu) {
        std::uint64_t const latent_active = mark_latency(active_nodes);
        for (std::int32_t r : frozen_rows)
            latency_flags[static_cast<std::size_t>(r)] = 0;
        latent_count = latent_active + frozen_rows.size();
        latency =
            static_cast<double>(latent_active) > 0.1 * static_cast<double>(active_nodes.size());
    }
    pass const kind =
        latency ? (reuse(0) ? pass::rhs_dmu : pass::all_dmu) : (reuse(0) ? pass::rhs : pass::all);
    circuit->evaluate_devices(active_devices, kind, solution(), dx.data(), latency_flags.data());
    ++iterations;
}

void newton_partial::form_rhs() {
    newton_tran::form_rhs();
    if (!partial_mode)
        return;
    for (std::int32_t r : frozen_rows)
        rhs[r] = 0.0;
}

void newton_partial::form_jac() {
    newton_turbo::form_jac();
    if (!partial_mode || reuse(1))
        return;
    linsys->setup_partial(frozen_rows);
    ++partial_update_count;
}

void newton_partial::check_kcl() {
    if (!(partial_mode && skip_checks))
        newton_tran::check_kcl();
}

bool newton_partial::renews_kcl_after_rhs() {
    return !partial_mode && newton_dmu::renews_kcl_after_rhs();
}

void newton_partial::check_update() {
    if (!(partial_mode && skip_checks))
        newton_tran::check_update();
}

void newton_partial::check_solution() {
    if (!(partial_mode && skip_checks)) {
        newton_tran::check_solution();
        return;
    }
    if (!granite::util::vector::is_finite(solution() + 1, unknowns())) {
        std::cout << "***** !! insane results (nan or inf)!! *****" << std::endl;
        status.flags &= ~newton_status::solution_sane;
    }
}

void newton_partial::solve_linsys() {
    newton_turbo::solve_linsys();
}

std::uint64_t newton_partial::get_self_size() const {
    return sizeof(newton_partial);
}

std::uint64_t newton_partial::get_newton_size() const {
    return newton_dmu::get_newton_size() + row_mask.capacity() * sizeof(std::int32_t) +
           frozen_rows.capacity() * sizeof(std::int32_t) + active_nodes.capacity() * sizeof(void*) +
           active_devices.capacity() * sizeof(void*);
}

} // namespace voltaic::newton

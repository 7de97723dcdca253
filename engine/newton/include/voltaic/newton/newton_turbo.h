// The accelerated transient Newton solvers:
// - voltaic::newton::newton_turbo: chord iterations. From the second iteration of a time point
//   on, while a budget of `turby` reuses lasts, only the right-hand sides are evaluated and the
//   Jacobian and its factors are reused (one full iteration, up to turby chord iterations, then
//   full iterations again).
// - voltaic::newton::newton_dmu: latency. Nodes whose accumulated change stays well inside
//   their tolerances are latent; when more than min_latent_nodes are, the devices touching only
//   latent nodes keep their stored contributions.
// - voltaic::newton::newton_partial: a partial mode (setup_partial .. set_normal) restricted to
//   the devices of the active dmu nodes and the matching rows; outside it the class is a
//   newton_dmu.
#pragma once

// The reuse condition of a chord iteration: `turbo` set, `lim` clear, a past iteration count,
// no step change inside the run and budget left.

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_tran.h"

#include <cstdint>
#include <vector>

namespace granite::circuit {
class device;
}
namespace voltaic::solver {
class node_dmu;
}

namespace voltaic::newton {

class VOLTAIC_SOLVER_API newton_turbo : public newton_tran {
public:
    explicit newton_turbo(solver::results& r);
    ~newton_turbo() override;

    void initialize() override;
    void evaluate_nl_dev() override;
    void form_jac() override;
    void solve_linsys() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;

    std::uint32_t turbo_budget = 0;

protected:
    // The chord iterations may reuse when iterations has passed `past`.
    [[nodiscard]] bool reuse(std::uint64_t past) const;
};

class VOLTAIC_SOLVER_API newton_dmu : public newton_turbo {
public:
    explicit newton_dmu(solver::results& r);
    ~newton_dmu() override;

    void evaluate_nl_dev() override;
    void form_jac() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_newton_size() const override;
    void print_timer() override;
    void compute_initial_guess() override;
    void predict_and_guess() override;

    // Before a transient run: false when the circuit has no dmu nodes. Otherwise the latency
    // ratio, the switch `dmu`, and the least numbers of latent nodes (fraction times the node
    // count, rounded, at least 1).
    bool enable_dmu(double ratio, double fraction, double second_fraction);
    void identify_latent_nodes();

    std::vector<std::uint8_t> latency_flags; // 1 active, 0 latent
    double latency_ratio = 0.1;
    std::uint64_t dmu_node_count = 0;
    std::uint64_t min_latent_nodes = 1;
    std::uint64_t second_min_latent_nodes = 1;
    std::uint64_t latent_count = 0;
    std::uint64_t partial_update_count = 0;
    double latent_total = 0.0;

protected:
    // Accumulates the latest update of each node and marks it latent or active; the number
    // of latent nodes.
    std::uint64_t mark_latency(std::vector<solver::node_dmu*> const& nodes);

private:
    // Whether the guess goes by the latest updates (the partial-update mode, not limiting).
    [[nodiscard]] bool guesses_by_latency() const;
    // That guess, in one pass over the unknowns; with predict, each piece predicted first.
    void guess_by_latency(bool predict);
};

class VOLTAIC_SOLVER_API newton_partial : public newton_dmu {
public:
    explicit newton_partial(solver::results& r);
    ~newton_partial() override;

    void evaluate_nl_dev() override;
    void form_rhs() override;
    void form_jac() override;
    void check_kcl() override;
    void check_update() override;
    void check_solution() override;
    void solve_linsys() override;
    // Not in the partial mode, whose rhs form_rhs changes after the pass.
    [[nodiscard]] bool renews_kcl_after_rhs() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_newton_size() const override;

    // Enters the partial mode over the circuit's dmu nodes; the circuit's set_partial result.
    bool setup_partial();
    void set_normal();

    std::vector<std::int32_t> row_mask;
    std::vector<std::int32_t> frozen_rows;
    bool skip_checks = false;
    bool partial_mode = false;
    std::vector<solver::node_dmu*> active_nodes;
    std::vector<granite::circuit::device*> active_devices;
};

} // namespace voltaic::newton

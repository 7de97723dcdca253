// The convergence tests of the Newton solver on the circuit's node checkers, the set-up of
// their tolerance tables, and the two helpers that work on the same vectors.
#include "voltaic/newton/newton.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"

#include "osprey/options.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace voltaic::newton {

using solver::newton_circuit;
using solver::node_checker;

// The status holds one failure at a time, so a later call overwrites the earlier record. The ok
// flags are not touched here; each test clears its own flag beside this call.
void newton::record_failure(std::uint64_t node, std::int32_t kind, double value) {
    status.fail_node_index = node;
    status.fail_kind = kind;
    status.fail_value = value;
}

// Without a KCL checker the scan result is taken as 0, which kcl_verdict reads as a pass. Zero can
// mean "no failing node" because the solver's unknowns start at index 1.
void newton::kcl_test(double factor) {
    node_checker* kcl = circuit->kcl_checker;
    kcl_verdict(kcl != nullptr ? kcl->scan_rotating(rhs, factor) : 0);
}

// Takes the index a scan returned. A nonzero index requires a kcl_checker, because last_failed is
// read from it without a null test.
void newton::kcl_verdict(std::uint64_t i) {
    if (i != 0) {
        record_failure(circuit->kcl_checker->last_failed[0], fail_kcl, rhs[i]);
        status.flags &= ~newton_status::kcl_ok;
    } else {
        status.flags |= newton_status::kcl_ok;
    }
}

// The reference has to be refreshed from rhs_abs before the scan; otherwise the test would run on
// what an earlier call left in the checker, which is what check_kcl_lazy does on purpose.
void newton::check_kcl() {
    if (circuit->kcl_checker != nullptr)
        circuit->kcl_checker->update_reference(rhs_abs);
    kcl_test(1.0);
}

void newton::check_kcl_lazy() {
    kcl_test(1.0);
}

void newton::check_looser_kcl(double factor) {
    kcl_test(factor);
}

bool newton::update_test(double factor, bool branches) {
    node_checker* nodes = circuit->node_upd_checker;
    return update_verdict(nodes != nullptr ? nodes->scan_rotating(dx.data(), factor) : 0, factor,
                          branches);
}

// Nodes take precedence over branches: the branch scan runs only after the nodes have passed, so
// when both would fail the status names the node. update_ok is set only once every requested scan
// has returned 0, and a missing checker counts as passed.
bool newton::update_verdict(std::uint64_t failing, double factor, bool branches) {
    double const* d = dx.data();
    if (failing != 0) {
        record_failure(circuit->node_upd_checker->last_failed[0], fail_update, d[failing]);
        status.flags &= ~newton_status::update_ok;
        return false;
    }
    if (branches) {
        if (node_checker* br = circuit->branch_upd_checker) {
            if (std::uint64_t const i = br->scan_plain(d, factor); i != 0) {
                record_failure(br->last_failed[0], fail_update, d[i]);
                status.flags &= ~newton_status::update_ok;
                return false;
            }
        }
    }
    status.flags |= newton_status::update_ok;
    return true;
}

// Both references are brought up to the present solution first, because the search for the worst
// node and the update test that follow work on the checkers' state.
void newton::check_update() {
    double const* x = solution();
    if (circuit->node_upd_checker != nullptr)
        circuit->node_upd_checker->update_reference(x);
    if (circuit->branch_upd_checker != nullptr)
        circuit->branch_upd_checker->update_reference(x);
    if ((control & best_history) != 0)
        check_update_worst();
    // With the KCL test skipped the branch currents are not tested either.
    update_test(1.0, (control & skip_kcl) == 0);
}

void newton::check_update_lazy() {
    update_test(1.0, true);
}

void newton::check_looser_update(double factor) {
    update_test(factor, true);
}

// Finds the node with the largest |dx| among those at or above their tolerance and offers it to
// the best-solution history. With tolerances of 0.1 and updates 0.2, -0.5 and 0.3, the second node
// is taken with value 0.5. The update_ok flag is left to update_test.
void newton::check_update_worst() {
    node_checker* c = circuit->node_upd_checker;
    if (c == nullptr)
        return;
    double const* x = solution();
    std::uint64_t worst = 0;
    double worst_value = 0.0;
    // Taking the smaller of count and nodes.size() keeps the index inside nodes even if count is
    // larger.
    for (std::uint64_t p = 0; p < std::min<std::uint64_t>(c->count, c->nodes.size()); ++p) {
        std::uint64_t const i = c->nodes[p];
        double const v = std::fabs(dx[i]);
        // The worst == 0 case admits the first failing node even when its update and tolerance are
        // both 0, which v > worst_value alone would reject.
        if (v >= c->tolerance[i] && (worst == 0 || v > worst_value)) {
            worst = i;
            worst_value = v;
        }
    }
    if (worst == 0)
        return;
    c->note_failure(worst);
    fail_node const candidate{fail_best, worst, iterations, worst_value, x[worst]};
    auto& h = status.best_history;
    // A full history accepts the candidate only if its last entry has a larger value: with a last
    // value of 5, a candidate of 3 enters and one of 7 does not. Because the candidate is pushed
    // to the front and the sort is stable, it precedes older entries that compare equal. Any
    // excess entry is then dropped from the back.
    if (h.size() < status.history_capacity || h.back().value > candidate.value) {
        h.push_front(candidate);
        std::stable_sort(h.begin(), h.end(), abs_sort());
        if (h.size() > status.history_capacity)
            h.pop_back();
    }
}

void newton::check_rounding() {
    std::uint64_t const m = vector_length();
    for (std::uint64_t i = 1; i < m; ++i) {
        double const res = std::fabs(residue[i]);
        double const tol = round_reltol * std::fabs(rhs[i]) + round_abstol;
        if (res > tol) {
            status.flags &= ~newton_status::solve_usable;
            record_failure(i, fail_round, res);
            if (osprey::options::instance().get_option_as<bool>("cml::stats"))
                std::cout << circuit->get_node_name(i) << ": res = " << res
                          << ", rhs = " << std::fabs(rhs[i]) << ", tol=" << tol << std::endl;
            return;
        }
    }
    status.flags |= newton_status::solve_usable;
}

void newton::setup_node_tolerance_source(std::string const& lte_setting,
                                         std::string const& node_setting) {
    if (circuit->lte_checker != nullptr)
        circuit->lte_checker->set_reference_mode(lte_setting);
    double const scale = osprey::options::instance().get_option_as<double>("temp_scale_tol");
    if (node_checker* c = circuit->node_upd_checker) {
        c->set_reference_mode(node_setting);
        c->set_tolerances(vntol, reltol);
        if (scale != 1.0) {
            // Entries are indexed from 1, so size + 1 as exclusive bound still includes entry
            // size.
            std::uint64_t const m = std::min<std::uint64_t>(vector_length(), c->size + 1);
            for (std::uint64_t i = 1; i < m; ++i) {
                if ((circuit->get_node_flags(i) & newton_circuit::node_temperature_scaled) != 0) {
                    // own_values() comes before the write to this checker's abstol, and a checker
                    // without temperature-scaled nodes never gets that call from here. With vntol
                    // 1e-6 and a scale of 100, the entry becomes 1e-4.
                    c->own_values();
                    c->abstol[i] = vntol * scale;
                }
            }
        }
    }
    // The three checkers share reltol, but each has its own absolute tolerance: vntol for nodes,
    // abstol for branches and kcl_abstol for KCL.
    if (circuit->branch_upd_checker != nullptr)
        circuit->branch_upd_checker->set_tolerances(abstol, reltol);
    if (circuit->kcl_checker != nullptr)
        circuit->kcl_checker->set_tolerances(kcl_abstol, reltol);
}

// Changes the solver's own reltol together with the checkers, so that a later
// setup_node_tolerance_source hands out the same value. The LTE checker is not included.
void newton::set_node_reltol(double value) {
    reltol = value;
    for (node_checker* c :
         {circuit->node_upd_checker, circuit->branch_upd_checker, circuit->kcl_checker})
        if (c != nullptr)
            c->set_reltol(value);
}

// set_node_reltol does not write saved_reltol, so several changes in a row can still be undone
// with one call.
void newton::restore_node_reltol() {
    set_node_reltol(saved_reltol);
}

void newton::form_rhs_norton() {
    form_rhs_norton(1.0);
}

// Subtracts the product of gnorton and the solution from rhs and adds its magnitudes to rhs_abs.
// Both vectors are accumulated into, so they must already hold valid contents. The factor scales
// the source pairs but not the matrix product: with factor 0.5 and a value of 2, row1 loses 1 and
// row2 gains 1.
void newton::form_rhs_norton(double factor) {
    std::uint64_t const m = vector_length();
    // The clearing is also needed when gnorton is null, since the last loop subtracts work in
    // either case.
    std::fill(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(m), 0.0);
    if (gnorton != nullptr)
        gnorton->vector_product(solution(), work.data());
    for (auto const* p : circuit->norton_pairs) {
        double const v = factor * *p->value;
        rhs[p->row1] -= v;
        rhs[p->row2] += v;
    }
    for (std::uint64_t i = 0; i < m; ++i) {
        rhs[i] -= work[i];
        rhs_abs[i] += std::fabs(work[i]);
    }
}

// Injects a unit current into each requested node in turn and reads the voltage it causes at that
// same node, which equals the resistance seen there. A lone node with a conductance of 0.01 to
// ground gives 100. The map's keys select the nodes and its values are overwritten. The Jacobian
// is cleared and work is reused, so neither keeps its earlier contents.
void newton::compute_node_resist(std::map<std::uint64_t, double>& nodes) {
    linsys->clear_jac();
    if (gl != nullptr)
        gl->load();
    if (gnl != nullptr)
        gnl->load();
    std::size_t const n = unknowns();
    for (auto& [k, value] : nodes) {
        // The previous solve left its solution in work, so the right-hand side has to be rebuilt
        // for each node.
        std::fill(work.begin() + 1, work.begin() + 1 + static_cast<std::ptrdiff_t>(n), 0.0);
        work[k] = 1.0;
        linsys->solve(work.data());
        value = work[k];
    }
}

} // namespace voltaic::newton

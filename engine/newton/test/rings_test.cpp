// Odd rings of inverters have a single DC solution, every node at the switching threshold:
// each operating-point solver must end on it or report that it did not converge.
#include "voltaic/newton/newton_op.h"
#include "voltaic/newton/newton_ptc.h"
#include "voltaic/newton/pst.h"

#include "newton_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using newton_test::fixture_circuit;
using newton_test::newton_circuit;

using OddRings = newton_test::NewtonTest;

// n inverters in a ring (node k drives node k + 1), vdd 1 V, gain 8 /V, 1 mS output
// conductance, 1 pF at every node.
std::unique_ptr<fixture_circuit> ring(int n) {
    std::vector<newton_test::node_info> nodes;
    for (int k = 1; k <= n; ++k)
        nodes.push_back({"r" + std::to_string(k), newton_circuit::node_nonlinear});
    auto c = std::make_unique<fixture_circuit>(nodes);
    for (int k = 1; k <= n; ++k) {
        auto const in = static_cast<std::uint64_t>(k);
        auto const out = static_cast<std::uint64_t>(k % n + 1);
        c->add<newton_test::inverter>(in, out, 1.0, 8.0, 1e-3);
        c->add<newton_test::capacitor>(out, 0, 1e-12);
    }
    c->build();
    return c;
}

TEST_F(OddRings, EverySolverEndsAtTheThresholdOrNotConverged) {
    struct solver_case {
        char const* name;
        std::function<std::unique_ptr<voltaic::newton::newton_op>(voltaic::solver::results&)> make;
    };
    std::vector<solver_case> const solvers = {
        {"newton_op", [](auto& r) { return std::make_unique<voltaic::newton::newton_op>(r); }},
        {"newton_ptc", [](auto& r) { return std::make_unique<voltaic::newton::newton_ptc>(r); }},
        {"pst", [](auto& r) { return std::make_unique<voltaic::newton::pst>(r); }},
        {"pst 1e12",
         [](auto& r) {
             auto p = std::make_unique<voltaic::newton::pst>(r);
             p->capacitance_factor = 1e12;
             return p;
         }},
    };
    for (int n : {3, 5}) {
        int converged_count = 0;
        for (auto const& s : solvers) {
            SCOPED_TRACE(std::string(s.name) + " on a ring of " + std::to_string(n));
            auto c = ring(n);
            // Start away from the threshold, alternating.
            for (int k = 1; k <= n; ++k)
                c->results.solutions[0][k] = k % 2 == 0 ? 0.9 : 0.1;
            auto solver = s.make(c->results);
            solver->init(c.get(), &c->system);
            solver->max_iterations = 100;
            newton_test::tighten(*solver);
            bool const converged = solver->loop();
            if (!converged)
                continue;
            ++converged_count;
            for (int k = 1; k <= n; ++k)
                EXPECT_NEAR(c->results.solutions[0][k], 0.5, 1e-9) << k;
        }
        EXPECT_GE(converged_count, 1) << "no solver found the operating point of the ring of " << n;
    }
}

} // namespace

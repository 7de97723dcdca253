// The Monte Carlo set-up on the real expander's report: a resistor whose instance names a
// mismatch suffix gets the "_mm" variables of its suffixed model, one standard-normal draw per
// run each, and the hierarchical circuit its mismatch scope.
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/actions/monte_carlo_impl/distributions.h"
#include "voltaic/simulation/simulation.h"

#include "small_signal_run.h"

#include "ast2hco_testing/conversion.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using voltaic::actions::monte_carlo;
using voltaic::simulation_impl::run_status;

// r1 uses rmod; the suffix "_mm" selects rmod_mm, whose tc1 depends on dr_mm (and on a
// parameter of another name, which is no mismatch variable); r2's model has no suffixed form.
char const* const csNetlist =
    "mismatch\nV1 in 0 1\nR1 in out rmod 1k\nR2 out 0 rplain 1k\n"
    ".MODEL rmod R (tc1=0)\n.MODEL rmod_mm R (tc1={0.001*dr_mm+0*other})\n"
    ".MODEL rplain R (tc1=0)\n"
    ".param other=1\n.mismatch R1 _mm\n.montecarlo num_runs=3\n.OP\n.END\n";

TEST(mismatch_setup, the_expanders_report_gives_each_run_its_mismatch_draws) {
    voltaic_test::option_guard options;
    voltaic_test::stdout_capture quiet;

    small_signal_test::register_elements();
    ast2hco_testing::load_native_dialect();
    voltaic::actions::monte_carlo_impl::distributions::set_test_seed(7);
    voltaic::simulation sim;
    ASSERT_TRUE(sim.parser.add_netlist_string(csNetlist, "t.vlt", "voltaic3"));
    ASSERT_TRUE(sim.parse_netlists());
    monte_carlo& mc = sim.controller.monte_carlo;
    ASSERT_EQ(mc.num_runs, 3U);
    ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    voltaic::actions::monte_carlo_impl::distributions::set_test_seed(std::nullopt);

    ASSERT_EQ(mc.instances.size(), 1U);
    auto const& inst = mc.instances.begin()->second;
    EXPECT_EQ(mc.instances.begin()->first, "r1");
    EXPECT_EQ(inst.suffix, "_mm");
    EXPECT_EQ(inst.params, (std::map<std::string, std::string>{{"dr_mm", "r1.dr_mm"}}));
    EXPECT_EQ(sim.hco.mismatch_suffixes.at("r1"), "_mm");
    EXPECT_NE(sim.hco.mismatch_scopes.at("r1").find_entry("dr_mm"), nullptr);

    ASSERT_EQ(mc.runs.size(), 3U);
    std::set<double> drawn;
    for (auto const& [n, run] : mc.runs) {
        SCOPED_TRACE(n);
        ASSERT_EQ(run.mismatch.size(), 1U);
        double const v = run.mismatch.at("r1.dr_mm");
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LT(std::fabs(v), 10.0); // a standard-normal draw
        drawn.insert(v);
    }
    EXPECT_EQ(drawn.size(), 3U) << "one draw per run";
}

} // namespace

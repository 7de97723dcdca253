// The hardware-description option, initial-condition and change walkers on native netlists
// and tree fixtures.
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/simulation/ast/hdl_walker.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"
#include "voltaic_test/quiet_client.h"

#include "ast2hco_testing/conversion.h"
#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"

#include <gtest/gtest.h>

namespace {

using voltaic::simulation_impl::sim_interface_server;

// A client that does nothing: only its parameter scope is looked at here.
using quiet_client = voltaic_test::quiet_client;

// Runs one statement through a fresh walker and returns the status it ends with. The hdl_walker is
// never called by name: its constructor ties it to the walker and to the status, so it has to stay
// alive until the walk is over.
granite::status walk_hdl(granite::ast::node& statement, sim_interface_server& server) {
    granite::status status;
    voltaic::output::transmitter transmitter;
    granite::ast::walker w;
    voltaic::ast::hdl_walker hw(w, status, transmitter, server);
    w.real_walk_hierarchy(&statement, "", "voltaic3", false);
    return status;
}

TEST(hdl_walker, options_reach_the_tda_client) {
    // The refused value comes before the good one on purpose: "zz" is no number, and "resolution"
    // after it shows that the walk goes on and still stores 1e-12.
    granite::ast::node statement(granite::ast::evHdlOptions, "");
    statement.add_named_value("bad", granite::ast::evDoubleValue, "zz");
    statement.add_named_value("resolution", granite::ast::evDoubleValue, "1p");

    sim_interface_server none;
    // With a client under another key only, even "zz" leaves the state at 0, because no value gets
    // as far as being converted for a client.
    none.clients["other"] = std::make_unique<quiet_client>();
    voltaic_test::message_capture quiet;
    EXPECT_EQ(walk_hdl(statement, none).state, 0) << "no tda client: nothing happens";
    EXPECT_TRUE(none.clients["other"]->parameters.get_params().empty());

    sim_interface_server server;
    server.clients["tda"] = std::make_unique<quiet_client>();
    // The same statement is walked a second time, so this relies on the first walk leaving its
    // named values in place.
    auto const status = walk_hdl(statement, server);
    EXPECT_EQ(status.state, 2)
        << "a refused value fails the walk; a later stored one does not lower it";
    EXPECT_EQ(server.clients["tda"]->parameters.get_double("resolution"), 1e-12);
}

TEST(initial_condition_walker, voltages_and_currents_apart) {
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    // Both statements use the name "a" with different values, 1 and 2m, so a mix-up of voltages
    // and currents would show in the checks below.
    auto* v = root.add_child(granite::ast::evInitialConditionVoltage, "");
    v->add_named_value("a", granite::ast::evDoubleValue, "1");
    v->add_named_value("b", granite::ast::evDoubleValue, "zz");
    auto* i = root.add_child(granite::ast::evInitialConditionCurrent, "");
    i->add_named_value("a", granite::ast::evDoubleValue, "2m");
    // Added to the root itself, as a sibling of the two statements.
    root.add_named_value("outside", granite::ast::evDoubleValue, "3");

    voltaic::solver::initial_conditions ics;
    granite::status status;
    voltaic::output::transmitter transmitter;
    voltaic_test::message_capture quiet;
    granite::ast::walker w;
    voltaic::ast::initial_condition_walker icw(w, status, transmitter, ics);
    w.walk_hierarchy(&root);
    EXPECT_EQ(ics[voltaic::solver::initial_conditions::evVoltage].get_double("a"), 1.0);
    EXPECT_EQ(ics[voltaic::solver::initial_conditions::evCurrent].get_double("a"), 2e-3);
    EXPECT_EQ(ics[voltaic::solver::initial_conditions::evVoltage].find_entry("outside"), nullptr)
        << "a named value outside the statements is not seen";
    EXPECT_EQ(ics.size(), 2U);
    EXPECT_EQ(status.state, 0) << "this walker never changes the status";
}

TEST(change_walker, keeps_the_walk_out_of_what_a_change_does_not_read) {
    granite::ast::walker w;
    granite::status status;
    voltaic::output::transmitter transmitter;
    // No task is constructed in these bytes; they only give the reference something aligned to
    // bind to. The test holds only as long as the change_walker constructor and destructor read
    // nothing through it.
    alignas(64) static unsigned char token[64] = {}; // the task is only kept
    voltaic::ast::change_walker cw(w, status, transmitter,
                                   *reinterpret_cast<voltaic::simulation_impl::task*>(token));
    // No walk is run here: the constructor alone fills the skip set, so a statement kind added to
    // or dropped from it changes this count.
    EXPECT_EQ(w.skip_set.size(), 23U) << "evIgnoreNode and the 22 statement kinds";
    EXPECT_EQ(w.skip_set.count(granite::ast::evSubcircuit), 1U);
    EXPECT_EQ(w.skip_set.count(granite::ast::evAnalysis), 0U);
    EXPECT_TRUE(w.callbacks.empty());
}

} // namespace

// The netlist walker on native netlists, walked as the simulation walks them: the hierarchy
// builder and the netlist walker on one tree walker. Statements whose readers are not built
// yet must be reported, never dropped silently.
#include "voltaic/analyses/subtol.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/measures/measure_expr.h"
#include "voltaic/measures/measure_selector.h"
#include "voltaic/output/selector.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/actions/changes.h"
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/ast/netlist_walker.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"

#include "ast2hco_testing/conversion.h"
#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/netlist_walker.h"
#include "granite/circuit/hierarchical/hierarchical.h"
#include "granite/language/exceptions.h"
#include "granite/util/status.h"

#include <gtest/gtest.h>

namespace {

// The job objects a walk fills.
struct job {
    // Holds what outlives a walk. The hierarchy, the tree walker and both statement walkers are
    // local to walk(), so the tests look only at these members afterwards.
    granite::status status;
    voltaic::actions::monte_carlo monte_carlo;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::output::controller outputs;
    voltaic::output::assertions assertions;
    voltaic::analysis::subtols subtols;
    voltaic::actions::analyses analyses;
    voltaic::actions::changes changes;
    voltaic::output::transmitter transmitter;
    std::vector<std::string> messages;

    // Hand-built trees are walked without the hierarchy builder, parsed netlists with it. The
    // message list is filled as the last step, so a walk that ends in an exception leaves it as it
    // was.
    void walk(granite::ast::node& root, bool with_builder = true) {
        voltaic_test::message_capture capture;
        // Catches the builder's own messages separately. They are not copied into the job, so the
        // message checks in these tests concern the netlist walker's side alone.
        ast2hco_testing::message_capture builder_messages;
        granite::circuit::hierarchical database;
        granite::ast::walker w;
        // The pointer lets the builder be left out while still living as long as the walk. It is
        // declared after the tree walker and the database, so it is destroyed before the objects
        // it refers to.
        std::unique_ptr<granite::circuit::ast2hco::netlist_walker> builder;
        if (with_builder)
            builder = std::make_unique<granite::circuit::ast2hco::netlist_walker>(w, database);
        voltaic::ast::netlist_walker nw(w, status, monte_carlo, server, outputs, assertions,
                                        subtols, analyses, changes, transmitter);
        w.real_walk_hierarchy(&root, "", "", w.skip_root);
        // Has to follow the walk: a measure may stand before the analysis it names, and only now
        // is the set of analyses complete. Called earlier, it would warn about analyses that are
        // declared further down.
        nw.check_measure_analyses();
        messages = capture.lines();
    }

    void walk(std::string const& statements) {
        auto tree = ast2hco_testing::parse_native("t\n" + statements + ".end\n");
        ASSERT_NE(tree, nullptr) << statements;
        walk(*tree);
    }

    // The request collection of an analysis name and collection name (it must exist).
    [[nodiscard]] voltaic::output::collection& requests(std::string const& analysis,
                                                        std::string const& name = "") {
        // create_analysis also serves as a lookup: for a name already known it hands back the
        // entry that the walk has filled.
        return *outputs.create_analysis(analysis)->get_collection(name);
    }

    // Joins the sweep variables of the records that share this name, in record order. It compares
    // the analysis name, such as "dc", and not the numbered identifier "dc0".
    [[nodiscard]] std::vector<std::string> sweeps_of(char const* name) const {
        std::vector<std::string> out;
        for (auto const& r : analyses.records)
            if (r.name == name)
                for (auto const& s : r.sweeps)
                    out.push_back(s.var_name);
        return out;
    }
};

TEST(netlist_walker, analyses_in_netlist_order) {
    job j;
    j.walk(".op\n.tran 1n 10n\n.dc vin 0 1 0.1 vgs 0 2 1\n.op\n");
    // The number at the end counts within one kind of analysis, so the second .op becomes op1
    // although it is the fourth statement. The statement .tran is recorded under the name
    // transient.
    EXPECT_EQ(j.analyses.identifiers,
              (std::vector<std::string>{"op0", "transient0", "dc0", "op1"}));
    EXPECT_EQ(j.analyses.records[1].scope.get_double("tstop"), 10e-9);
    EXPECT_EQ(j.sweeps_of("dc"), (std::vector<std::string>{"vin", "vgs"}));
    EXPECT_EQ(j.analyses.records[0].language, "voltaic3");
    EXPECT_EQ(j.status.state, 0);
    EXPECT_TRUE(j.messages.empty());
}

TEST(netlist_walker, noise_takes_the_ac_sweeps_in_either_order) {
    // With the noise statement first, its sweep is not yet known when the statement is read. It
    // has to be filled in once the ac statement has been seen, and the result must match the other
    // order.
    for (char const* text :
         {".ac dec 10 1 1meg\n.noise v(out) vin\n", ".noise v(out) vin\n.ac dec 10 1 1meg\n"}) {
        SCOPED_TRACE(text);
        job j;
        j.walk(text);
        EXPECT_EQ(j.sweeps_of("noise"), (std::vector<std::string>{"freq"}));
    }
    job own;
    // Here the noise statement names r1 as its own sweep variable. The frequency sweep of the ac
    // statement must neither replace it nor be added to it.
    own.walk(".ac dec 10 1 1meg\n.noise lin np=5 start=1 stop=5 dev r1 outp=o insrc=v\n");
    EXPECT_EQ(own.sweeps_of("noise"), (std::vector<std::string>{"r1"}))
        << "noise keeps its own sweeps";
}

TEST(netlist_walker, unknown_analysis_and_control_statements_are_reported) {
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    // One unknown analysis has a source place and the next has none. They give two different
    // message numbers, because PARSER-1005 prints the place and PARSER-1002 has none to print.
    root.add_child(granite::ast::evAnalysis, "four")
        ->set_parser_info(ast2hco_testing::location("a.vlt", 3, 1, 5));
    root.add_child(granite::ast::evAnalysis, "four");
    root.add_child(granite::ast::evControl, "echo");
    root.add_child(granite::ast::evControl, "plot")
        ->set_parser_info(ast2hco_testing::location("a.vlt", 4, 1, 5));
    job j;
    j.walk(root, false);
    EXPECT_EQ(j.messages, (std::vector<std::string>{"vlt/warning PARSER-1005 four|a.vlt[3:1-3:5]",
                                                    "vlt/warning PARSER-1002 four",
                                                    "vlt/warning PARSER-1005 plot|a.vlt[4:1-4:5]"}))
        << "echo produces nothing";
    EXPECT_TRUE(j.analyses.records.empty());
    EXPECT_EQ(j.status.state, 0) << "an ignored statement does not fail the walk";
}

TEST(netlist_walker, an_unknown_language_leaves_the_walk) {
    granite::ast::node root(granite::ast::evLanguage, "no_such_dialect");
    // The analysis below the unknown language must not be read under some fallback dialect, so the
    // exception has to pass through job::walk to the caller.
    root.add_child(granite::ast::evAnalysis, "ac");
    job j;
    EXPECT_THROW(j.walk(root, false), granite::language::invalid_language);
}

TEST(netlist_walker, statements_in_subcircuits_and_conditionals_are_unseen) {
    // The dialect refuses job statements there; a tree built by another front end may hold
    // them: a subcircuit body, and a conditional block with its branch.
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    auto* body = root.add_child(granite::ast::evSubcircuit, "s");
    body->add_child(granite::ast::evAnalysis, "tran");
    // Were the subcircuit body read, the run count would become 4; it must stay at 0.
    body->add_child(granite::ast::evLoopMonteCarlo, "")
        ->add_named_value("num_runs", granite::ast::evIntegerValue, "4");
    auto* branch = root.add_child(granite::ast::evConditional, "a")
                       ->add_child(granite::ast::evConditionalTrue, "");
    branch->add_child(granite::ast::evAnalysis, "op");
    // At top level "plot" gives a warning, as the test above shows. The empty message list
    // therefore proves that the branch was not visited, not merely that its statements were
    // accepted.
    branch->add_child(granite::ast::evControl, "plot");
    job j;
    j.walk(root, false);
    EXPECT_TRUE(j.analyses.records.empty());
    EXPECT_EQ(j.monte_carlo.num_runs, 0U);
    EXPECT_TRUE(j.messages.empty());
}

TEST(netlist_walker, change_blocks_are_counted) {
    // Parsed directly, because the text overload of walk() appends one .end at the bottom, whereas
    // change blocks come after the .end of the main netlist and have an .end of their own.
    auto tree = ast2hco_testing::parse_native(
        "t\n.op\n.end\n.rerun\n.param a 1\n.end\n.rerun\n.temp 30\n.end\n");
    ASSERT_NE(tree, nullptr);
    job j;
    j.walk(*tree);
    EXPECT_EQ(j.changes.count, 2U);
    EXPECT_EQ(j.analyses.records.size(), 1U) << "nothing inside a change block is read here";
}

TEST(netlist_walker, monte_carlo_statements_and_a_repeated_variable) {
    job j;
    j.walk(".mc num_runs=5 state=s.dat\n.montecarlo_var r distribution=uniform min=1 max=2\n"
           ".montecarlo_var r sigma=3\n");
    EXPECT_EQ(j.monte_carlo.num_runs, 5U);
    EXPECT_EQ(j.monte_carlo.state_file, "s.dat");
    ASSERT_EQ(j.monte_carlo.vars.count("r"), 1U);
    EXPECT_EQ(j.monte_carlo.vars.at("r").distribution, "uniform") << "the first declaration wins";
    EXPECT_EQ(j.monte_carlo.vars.at("r").sigma, 1.0);
    ASSERT_EQ(j.messages.size(), 1U);
    EXPECT_EQ(j.messages[0], "vlt/warning MC-12 r|t.vlt[3:1-3:51]|t.vlt[4:1-4:26]");
}

TEST(netlist_walker, assertion_groups) {
    job j;
    // The name is entered before the walk, as if an assertion a1 had been read already, which
    // makes the third group clash with it.
    j.assertions.assert_names.insert("a1");
    j.walk(".assertgroup g a2 a3\n.assertgroup g a4\n.assertgroup a1 a5\n");
    ASSERT_EQ(j.assertions.groups.count("g"), 1U);
    EXPECT_EQ(j.assertions.groups.at("g"), (voltaic::output::assert_group{"a2", "a3", "a4"}))
        << "a group declared twice merges its members";
    EXPECT_EQ(j.assertions.groups.count("a1"), 0U) << "a group named like an assertion is dropped";
    ASSERT_EQ(j.messages.size(), 1U);
    // Compares 31 characters, up to and including the bracket that opens the place, so the line
    // and column are left open.
    EXPECT_EQ(j.messages[0].substr(0, 31), "vlt/error PARSER-1009 a1|t.vlt[");
    EXPECT_EQ(j.status.state, 2);
}

TEST(netlist_walker, hdl_options_reach_the_tda_client_only_when_it_exists) {
    job j;
    // Nothing in this job sets up a TDA client on the server, so the options have no receiver.
    // That is no fault: the walk must end with status 0 and no message.
    j.walk(".hdl options opt1=\"-a\"\n");
    EXPECT_EQ(j.status.state, 0);
    EXPECT_TRUE(j.messages.empty());
}

// The names of the assertion factories filed with an analysis at top level, and the number
// of device and subcircuit assertion selectors.
struct filed_asserts {
    // An assertion is filed in one of three lists: at top level, by device pattern or by
    // subcircuit pattern. The tests compare the three to see which way a statement was read.
    std::vector<std::string> top;
    std::size_t devices = 0;
    std::size_t subcircuits = 0;
};

filed_asserts asserts_of(job& j, char const* analysis) {
    filed_asserts out;
    auto* requests = j.outputs.create_analysis(analysis);
    // The unnamed collection exists only once something has been filed there. The test before
    // get_collection lets an analysis without requests come back as an empty result.
    if (requests->collections.count("") == 0)
        return out;
    auto const* c = requests->get_collection("");
    for (auto const& f : c->assert_factories)
        out.top.push_back(f->name);
    out.devices = c->assert_device_selectors.size();
    out.subcircuits = c->assert_subcircuit_selectors.size();
    return out;
}

TEST(netlist_walker, assert_statements_go_to_their_analyses) {
    struct row {
        char const* statement;
        std::vector<std::string> transient, dc, op, tran, setup;
    };
    // The rows show how the list is read. Without one, the assertion goes to transient, dc and op.
    // The word "all" adds those three and ends the list: in [tran all dc] the earlier tran counts,
    // while in [all tran] the later one does not. With phase=setup the assertion goes to the setup
    // phase instead of the named dc.
    std::vector<std::string> const a1{"a1"};
    std::vector<std::string> const none;
    for (auto const& r : std::vector<row>{
             {".assert a1 param=out trigger_max=1 trigger_message=\"m\"\n", a1, a1, a1, none, none},
             {".assert a1 param=out analysis=[tran all dc]\n", a1, a1, a1, a1, none},
             {".assert a1 param=out analysis=[all tran]\n", a1, a1, a1, none, none},
             {".assert a1 param=out analysis=[dc] phase=setup\n", none, none, none, none, a1},
         }) {
        SCOPED_TRACE(r.statement);
        job j;
        j.walk(r.statement);
        EXPECT_EQ(j.status.state, 0);
        // The streamed front() is evaluated only when the check fails, which means the list has an
        // element by then.
        EXPECT_TRUE(j.messages.empty()) << j.messages.front();
        EXPECT_EQ(asserts_of(j, "transient").top, r.transient);
        EXPECT_EQ(asserts_of(j, "dc").top, r.dc);
        EXPECT_EQ(asserts_of(j, "op").top, r.op);
        EXPECT_EQ(asserts_of(j, "tran").top, r.tran);
        EXPECT_EQ(asserts_of(j, "setup_phase").top, r.setup);
        // The name is registered once, however many analyses the assertion was filed with.
        EXPECT_EQ(j.assertions.assert_names, (std::set<std::string>{"a1"}));
    }
    // Patterns make device and subcircuit assertions (a device pattern wins over "sub").
    job j;
    j.walk(".assert d1 param=p primitive=resistor\n.assert s1 param=out sub=^amp$\n"
           ".assert b1 param=p sub=amp mod=nch\n");
    auto const filed = asserts_of(j, "transient");
    EXPECT_TRUE(filed.top.empty());
    // d1 has a primitive and b1 has a model pattern next to its subcircuit, so both count as
    // device assertions. Only s1, with a subcircuit pattern alone, ends up in the other list.
    EXPECT_EQ(filed.devices, 2U);
    EXPECT_EQ(filed.subcircuits, 1U);
}

TEST(netlist_walker, each_assert_statement_starts_from_the_default_analyses) {
    // One statement walker reads them all: the analyses one names never reach the next.
    job j;
    // Statements that name analyses alternate with statements that do not. If the list of a1
    // lingered, a2 would be filed with dc alone; if the list of a3 lingered, a4 would also appear
    // under tran.
    j.walk(".assert a1 param=out trigger_max=1 trigger_message=\"m\" analysis=[dc]\n"
           ".assert a2 param=out trigger_max=1 trigger_message=\"m\"\n"
           ".assert a3 param=out trigger_max=1 trigger_message=\"m\" analysis=[tran all]\n"
           ".assert a4 param=out trigger_max=1 trigger_message=\"m\"\n");
    EXPECT_EQ(j.status.state, 0);
    using names = std::vector<std::string>;
    EXPECT_EQ(asserts_of(j, "dc").top, (names{"a1", "a2", "a3", "a4"}));
    EXPECT_EQ(asserts_of(j, "op").top, (names{"a2", "a3", "a4"}));
    EXPECT_EQ(asserts_of(j, "transient").top, (names{"a2", "a3", "a4"}));
    EXPECT_EQ(asserts_of(j, "tran").top, (names{"a3"}));
}

TEST(netlist_walker, the_analyses_of_an_assert_statement_share_its_factory) {
    job j;
    j.walk(".assert a1 param=out trigger_max=0.5 integrate[e]='v(out)-0.5' "
           "integrate_final='e' integrate_check='e<1'\n");
    EXPECT_EQ(j.status.state, 0);
    // Plain pointers are enough for comparing identity, because the job owns the factories and
    // outlives this list.
    std::vector<voltaic::output::assert_factory const*> filed;
    for (char const* analysis : {"transient", "dc", "op"}) {
        auto const* c = j.outputs.create_analysis(analysis)->get_collection("");
        ASSERT_EQ(c->assert_factories.size(), 1U) << analysis;
        filed.push_back(c->assert_factories.front().get());
    }
    // Equal addresses show one factory filed three times, not three equal copies. A change made
    // through one analysis is therefore seen by the other two.
    EXPECT_EQ(filed[0], filed[1]);
    EXPECT_EQ(filed[0], filed[2]);
    EXPECT_EQ(filed[0]->name, "a1");
    EXPECT_EQ(filed[0]->statement_scope.get_double("trigger_max"), 0.5)
        << "the shared factory keeps the statement's parameters";
    // The integral stays in the scope as an expression and is not reduced to a number while the
    // statement is read.
    EXPECT_TRUE(filed[0]->statement_scope.is_expression("integrate[e]"));
}

// Each key an assert statement may give reaches its own place: the walker's placement and
// analysis keys their fields, the statement's values its scope, anything else an error.
TEST(netlist_walker, every_assert_statement_key_reaches_its_place) {
    // A null message means that the statement must pass without one, and a null "placed" means
    // that there is no selector to look at. With both counts 0, the assertion is expected at top
    // level.
    struct row {
        char const* statement;
        char const* message;  // the first characters of the one message, or none
        char const* analysis; // where the assertion is filed
        std::size_t devices;
        std::size_t subcircuits;
        char const* placed; // the selector's patterns: "primitive|model|module|sub|inst"
    } const rows[] = {
        {".assert k param=p primitive=resistor\n", nullptr, "transient", 1, 0, "resistor||||"},
        {".assert k param=p mod=nch\n", nullptr, "transient", 1, 0, "|^nch$|||"},
        {".assert k param=p hdlmodule=adder\n", nullptr, "transient", 1, 0, "||adder||"},
        {".assert k param=p inst=r1\n", nullptr, "transient", 1, 0, "||||r1"},
        {".assert k param=out sub=^amp$\n", nullptr, "transient", 0, 1, "|||amp|"},
        {".assert k param=out phase=setup\n", nullptr, "setup_phase", 0, 0, nullptr},
        {".assert k param=out analysis=[tran]\n", nullptr, "tran", 0, 0, nullptr},
        {".assert k param=out analysis_type=tran\n", "vlt/warning ASSERT-16 analysis_type", "tran",
         0, 0, nullptr},
        {".assert k param=out expr='v(out)>1' trigger_max=1 trigger_min=0 trigger_duration=1n "
         "trigger_message=\"m\" trigger_level=warn integrate_normalize=1 integrate_final='e' "
         "integrate_check='e<1' integrate_message=\"n\" integrate_level=warn report=r1 units=V "
         "integrate[e]='v(out)'\n",
         nullptr, "transient", 0, 0, nullptr},
        {".assert k param=out phases=setup\n", "vlt/error ASSERT-15 phases|", "transient", 0, 0,
         nullptr},
        {".assert k param=p primitives=resistor\n", "vlt/error ASSERT-15 primitives|", "transient",
         0, 0, nullptr},
        {".assert k param=out report_=r1\n", "vlt/error ASSERT-15 report_|", "transient", 0, 0,
         nullptr},
    };
    // The cast gives null both for a missing selector and for one of another type, so either case
    // prints as an empty field.
    auto pattern = [](voltaic::output::selector const* s) {
        auto const* r = dynamic_cast<voltaic::output::selector_regex const*>(s);
        return r != nullptr ? r->pattern : std::string();
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.statement);
        job j;
        j.walk(r.statement);
        if (r.message == nullptr) {
            EXPECT_TRUE(j.messages.empty()) << j.messages.front();
        } else {
            ASSERT_EQ(j.messages.size(), 1U);
            EXPECT_EQ(j.messages[0].substr(0, std::string(r.message).size()), r.message);
        }
        auto const filed = asserts_of(j, r.analysis);
        // The assertion must sit in one place only: at top level when no pattern was given,
        // otherwise in a selector list. The misspelt key "primitives" sets no pattern, so that
        // statement is still filed, but at top level.
        EXPECT_EQ(filed.top.size(), r.devices + r.subcircuits == 0 ? 1U : 0U);
        EXPECT_EQ(filed.devices, r.devices);
        EXPECT_EQ(filed.subcircuits, r.subcircuits);
        if (r.placed == nullptr) {
            continue;
        }
        auto const& c = j.requests(r.analysis);
        // No row expects both kinds of selector, so a device count other than 0 settles which list
        // holds the single pair.
        auto const& pairs =
            r.devices != 0 ? c.assert_device_selectors : c.assert_subcircuit_selectors;
        ASSERT_EQ(pairs.size(), 1U);
        voltaic::output::measure_selector const& s = *pairs.front().first;
        // Subcircuit and instance patterns share one selector object. With neither given the
        // pointer is null, and both fields of the text stay empty.
        auto const* instances =
            dynamic_cast<voltaic::output::selector_subcircuit const*>(s.instance.get());
        std::string const placed =
            s.primitive + "|" + pattern(s.model.get()) + "|" + pattern(s.module.get()) + "|" +
            (instances != nullptr ? instances->subckt_name : std::string()) + "|" +
            (instances != nullptr ? instances->instance_pattern : std::string());
        EXPECT_EQ(placed, r.placed);
    }
}

TEST(netlist_walker, assert_statement_faults) {
    {
        job j;
        // Three unusual keys are given, but only the misspelt one may be reported. The fault sets
        // the status, yet the assertion is still filed with its remaining settings.
        j.walk(
            ".assert a1 param=out trigger_maxx=1 integrate[i1]='v(out)' integrate_normalize=1\n");
        ASSERT_EQ(j.messages.size(), 1U) << "integrate[...] and integrate_normalize are valid";
        EXPECT_EQ(j.messages[0].substr(0, 38), "vlt/error ASSERT-15 trigger_maxx|t.vlt");
        EXPECT_EQ(j.status.state, 2);
        EXPECT_EQ(asserts_of(j, "transient").top.size(), 1U)
            << "the statement is filed all the same";
    }
    {
        job j;
        // A repeated assertion name is an error that fails the walk, unlike a repeated group name,
        // whose members are merged.
        j.walk(".assert a1 param=out\n.assert a1 param=in\n");
        ASSERT_EQ(j.messages.size(), 1U);
        EXPECT_EQ(j.messages[0].substr(0, 31), "vlt/error PARSER-1008 a1|t.vlt[");
        EXPECT_EQ(j.status.state, 2);
    }
    {
        job j;
        // The key analysis_type is still understood: it gives a warning that names "analysis" as
        // the key to use, and the value takes effect. The assertion therefore goes to dc and not
        // to the default analyses.
        j.walk(".assert a1 param=out analysis_type=dc\n");
        ASSERT_EQ(j.messages.size(), 1U);
        EXPECT_EQ(j.messages[0].substr(0, 60),
                  "vlt/warning ASSERT-16 analysis_type|analysis|t.vlt[2:1-2:38]");
        EXPECT_EQ(j.status.state, 0);
        EXPECT_EQ(asserts_of(j, "dc").top.size(), 1U);
        EXPECT_TRUE(asserts_of(j, "transient").top.empty());
    }
    {
        job j;
        // The bracket is not closed, so the pattern is no valid regular expression. In contrast to
        // an unknown key, this keeps the assertion out of the analysis altogether.
        j.walk(".assert a1 param=p mod=\"nch[\"\n");
        ASSERT_EQ(j.messages.size(), 1U);
        EXPECT_EQ(j.messages[0].substr(0, 22), "vlt/error ASSERT-22 a1");
        EXPECT_EQ(j.status.state, 2);
        EXPECT_EQ(asserts_of(j, "transient").devices, 0U);
    }
}

TEST(netlist_walker, an_assert_message_names_its_own_statement_place) {
    // The statement walker is reused from one statement to the next: each message must give
    // the place of the statement it is about, which here is always the third line.
    struct message_case {
        char const* second; // the statement after a faultless one
        char const* message;
    };
    message_case const cases[] = {
        {".assert a1 param=out trigger_maxx=1\n", "vlt/error ASSERT-15 trigger_maxx|t.vlt[3:1-3:"},
        {".assert a0 param=in\n", "vlt/error PARSER-1008 a0|t.vlt[3:1-3:"},
        {".assert a1 param=out analysis_type=dc\n",
         "vlt/warning ASSERT-16 analysis_type|analysis|t.vlt[3:1-3:38]"},
        {".assert a1 param=p mod=\"nch[\"\n", "|t.vlt[3:1-3:"},
    };
    for (auto const& c : cases) {
        job j;
        j.walk(std::string(".assert a0 param=out trigger_max=1\n") + c.second);
        ASSERT_EQ(j.messages.size(), 1U) << c.second;
        std::string const& m = j.messages[0];
        // A leading bar marks the case where only the start and the place are compared. The text
        // between them is left open, and the place is searched for anywhere in the message.
        if (c.message[0] == '|') {
            EXPECT_EQ(m.compare(0, 20, "vlt/error ASSERT-22 "), 0) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        } else {
            EXPECT_EQ(m.substr(0, std::string(c.message).size()), c.message) << m;
        }
    }
}

TEST(netlist_walker, assertions_statements_fill_records) {
    job j;
    // Each statement gives a record of its own in netlist order; the enable lists are not merged.
    // The setting "other" draws no message. In the second record has_start is false, which tells a
    // start time that was not given from one given as 0.
    j.walk(".assertions enable=[a1 g] disable=[all] start=1n stop=2e-9 trigger_level=error "
           "integrate_level=default other=3\n.assertions enable=[a2]\n");
    EXPECT_EQ(j.status.state, 0);
    EXPECT_TRUE(j.messages.empty()) << j.messages.front();
    ASSERT_EQ(j.assertions.statements.size(), 2U);
    auto const& r = j.assertions.statements[0];
    EXPECT_EQ(r.enable, (std::set<std::string>{"a1", "g"}));
    EXPECT_EQ(r.disable, (std::set<std::string>{"all"}));
    EXPECT_TRUE(r.has_start);
    EXPECT_DOUBLE_EQ(r.start, 1e-9) << "a scale suffix is read";
    EXPECT_DOUBLE_EQ(r.stop, 2e-9);
    EXPECT_EQ(r.trigger_level, "error");
    EXPECT_EQ(r.integrate_level, "default");
    EXPECT_FALSE(j.assertions.statements[1].has_start);

    job bad;
    // The text "soon" is no number. The error names the key and the text as written, and the walk
    // fails.
    bad.walk(".assertions enable=[a1] stop=soon\n");
    ASSERT_EQ(bad.messages.size(), 1U);
    EXPECT_EQ(bad.messages[0].substr(0, 35), "vlt/error ASSERT-21 stop|soon|t.vlt");
    EXPECT_EQ(bad.status.state, 2);
}

// The names of the measure factories filed with an analysis name, with their "function".
std::vector<std::string> measures_of(job& j, char const* analysis) {
    // Gives "name/function" for each factory in the unnamed collection, so one comparison checks
    // both that a measure was filed and that its parameters came along. An analysis without
    // requests gives an empty list.
    std::vector<std::string> out;
    auto* requests = j.outputs.create_analysis(analysis);
    if (requests->collections.count("") == 0)
        return out;
    for (auto const& f : requests->get_collection("")->measure_factories)
        out.push_back(f.name + "/" + f.parameters.get_string("function"));
    return out;
}

TEST(netlist_walker, measures_go_to_the_analyses_they_name) {
    struct row {
        char const* statement;
        std::vector<std::string> transient, dc, ac, op;
    };
    std::vector<std::string> const m1{"m1/max"};
    std::vector<std::string> const none;
    // A measure that names no analysis runs in all four analyses used here, op and ac included,
    // where an assertion by default goes to three. The word "all" has the same effect wherever it
    // stands in the list.
    for (auto const& r : std::vector<row>{
             {".measure m1 function=max args={sig=v(out)}\n", m1, m1, m1, m1},
             {".measure m1 function=max analysis=[transient]\n", m1, none, none, none},
             {".measure m1 function=max analysis=[dc ac]\n", none, m1, m1, none},
             {".measure m1 function=max analysis=[dc all ac]\n", m1, m1, m1, m1},
         }) {
        SCOPED_TRACE(r.statement);
        job j;
        // The netlist contains the four analyses that the rows name, so the check after the walk
        // finds nothing to warn about.
        j.walk(std::string(".tran 1n 10n\n.dc v1 0 1 0.5\n.ac dec 1 1 10\n.op\n") + r.statement);
        EXPECT_EQ(j.status.state, 0);
        EXPECT_TRUE(j.messages.empty()) << j.messages.front();
        EXPECT_EQ(measures_of(j, "transient"), r.transient);
        EXPECT_EQ(measures_of(j, "dc"), r.dc);
        EXPECT_EQ(measures_of(j, "ac"), r.ac);
        EXPECT_EQ(measures_of(j, "op"), r.op);
    }
    // The statement's parameters reach the factory, the walker's own keys do not.
    job j;
    // A group in braces is flattened into keys with the group's name in front: units inside args
    // becomes args_units, and at inside trigger_on becomes trigger_on_at with 1m read as 0.001.
    // The text V arrives in lower case.
    j.walk(".measure vmax function=max args={sig=v(out) units=V} trigger_on={at=1m} "
           "analysis=[transient]\n");
    auto const& f = j.requests("transient").measure_factories.front();
    EXPECT_EQ(f.parameters.get_string("args_units"), "v");
    EXPECT_NE(f.parameters.find_entry("args_sig"), nullptr);
    EXPECT_EQ(f.parameters.get_double("trigger_on_at"), 1e-3);
    EXPECT_EQ(f.parameters.find_entry("analysis"), nullptr);
}

TEST(netlist_walker, an_analysis_name_the_job_lacks_is_warned_about_once) {
    job j;
    // The measures stand before the analyses, so a check made while reading would wrongly complain
    // about dc as well. The unmatched name tran is reported per measure, and the requests stay
    // filed under that name.
    j.walk(".measure m1 function=max analysis=[tran dc]\n.measure m2 function=min "
           "analysis=[tran]\n.tran 1n 10n\n.dc v1 0 1 0.5\n");
    EXPECT_EQ(j.messages, (std::vector<std::string>{"vlt/warning MEASUREMENT-21 tran|m1",
                                                    "vlt/warning MEASUREMENT-21 tran|m2"}))
        << "the transient analysis is named transient, and dc exists";
    EXPECT_EQ(j.status.state, 0) << "a warning only";
    EXPECT_EQ(measures_of(j, "tran"), (std::vector<std::string>{"m1/max", "m2/min"}));
}

TEST(netlist_walker, device_patterns_make_a_measure_device_centric) {
    // Built by hand to control the exact keys and to give a subcircuit pattern with anchors in odd
    // places. A device pattern moves a measure from the plain factory list to the list of selector
    // and factory pairs.
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    auto* m = root.add_child(granite::ast::evMeasure, "p1");
    m->add_named_value("function", granite::ast::evStringValue, "max");
    m->add_named_value("analysis", granite::ast::evStringValue, "dc");
    m->add_named_value("sub", granite::ast::evStringValue, "^a$mp$");
    m->add_named_value("inst", granite::ast::evStringValue, "x1");
    m->add_named_value("mod", granite::ast::evStringValue, "rm.*");
    m->add_named_value("primitive", granite::ast::evStringValue, "resistor");
    m->add_named_value("SUB", granite::ast::evStringValue, "kept");
    auto* plain = root.add_child(granite::ast::evMeasure, "p2");
    plain->add_named_value("function", granite::ast::evStringValue, "min");
    plain->add_named_value("primitive", granite::ast::evStringValue, "capacitor");
    job j;
    j.walk(root, false);
    EXPECT_EQ(j.status.state, 0);
    auto& dc = j.requests("dc");
    // Neither measure may appear in the plain list too, or it would be evaluated a second time
    // without its device pattern.
    EXPECT_TRUE(dc.measure_factories.empty());
    ASSERT_EQ(dc.measure_device_selectors.size(), 2U);
    auto const& [s, f] = dc.measure_device_selectors.front();
    EXPECT_EQ(f.name, "p1");
    EXPECT_EQ(f.parameters.get_string("SUB"), "kept") << "keys are case-sensitive";
    // The walker takes out the placement keys it has used. "SUB" in capitals is not one of them,
    // so it stays among the factory's parameters.
    EXPECT_EQ(f.parameters.find_entry("primitive"), nullptr);
    auto const* sub = dynamic_cast<voltaic::output::selector_subcircuit const*>(s->instance.get());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->subckt_name, "amp") << "every ^ and $ removed";
    EXPECT_EQ(sub->instance_pattern, "x1");
    ASSERT_NE(s->model, nullptr);
    EXPECT_TRUE(s->model->check("rmod"));
    EXPECT_FALSE(s->model->check("cmod"));
    EXPECT_EQ(s->primitive, "resistor");
    // Only a primitive: no instance or model selector.
    auto const& [only, g] = dc.measure_device_selectors.back();
    // A selector part that the statement does not give stays null and is not replaced by a pattern
    // that matches everything.
    EXPECT_EQ(g.name, "p2");
    EXPECT_EQ(only->instance, nullptr);
    EXPECT_EQ(only->model, nullptr);
    EXPECT_EQ(only->primitive, "capacitor");
    EXPECT_EQ(j.requests("transient").measure_device_selectors.size(), 1U)
        << "p2 runs in every analysis, p1 only in dc";
}

// The flags of the node selectors in key order, each with its selector's printed form.
std::vector<std::string> node_requests(voltaic::output::collection const& c) {
    std::vector<std::string> out;
    for (auto const& [key, n] : c.node_selectors)
        out.push_back(n->select->to_string() + "/" + std::to_string(n->flags));
    return out;
}

TEST(netlist_walker, output_requests_by_kind) {
    job j;
    // Voltages and charges share the node list and differ in their flag. The two currents are kept
    // apart, r1 as a device and x1.x2 as an instance, and power has a list of its own. INOISE
    // names no node, so it becomes an analysis output in lower case.
    j.walk(".PUNCH TRAN V(a) VR(b) Q(c) I(r1) I(x1.x2) P(allx)\n.PUNCH AC VDB(d) INOISE\n");
    EXPECT_EQ(j.status.state, 0);
    EXPECT_TRUE(j.messages.empty());
    auto& tran = j.requests("transient");
    // The numbers are taken from the selector class, so the expected texts follow if the flag
    // values change.
    auto const voltage = std::to_string(voltaic::output::node_selector::csVoltage);
    auto const charge = std::to_string(voltaic::output::node_selector::csCharge);
    EXPECT_EQ(node_requests(tran),
              (std::vector<std::string>{"MATCH(a)/" + voltage, "MATCH(b)/" + voltage,
                                        "MATCH(c)/" + charge}))
        << "vr saves node voltages like v";
    ASSERT_EQ(tran.device_selectors.size(), 1U) << "a device current";
    EXPECT_EQ(tran.device_selectors[0]->select->to_string(), "MATCH(r1)");
    EXPECT_TRUE(tran.device_selectors[0]->variables->all_pin_currents);
    ASSERT_EQ(tran.pin_selectors.size(), 1U) << "an instance current";
    EXPECT_EQ(tran.pin_selectors.begin()->second->select->to_string(), "MATCH(x1.x2)");
    EXPECT_EQ(tran.power_selectors.size(), 1U);
    EXPECT_TRUE(tran.expression_measures.empty());
    auto& ac = j.requests("ac");
    EXPECT_EQ(node_requests(ac), (std::vector<std::string>{"MATCH(d)/" + voltage}));
    EXPECT_EQ(ac.analysis_output_requests, (std::set<std::string>{"inoise"}));
}

TEST(netlist_walker, a_voltage_between_two_nodes_is_a_measure) {
    job j;
    j.walk(".PUNCH TRAN V(a,b) VM(out,in)\n");
    auto& tran = j.requests("transient");
    EXPECT_TRUE(tran.node_selectors.empty()) << "no node selector for a difference";
    ASSERT_EQ(tran.expression_measures.size(), 2U);
    std::vector<std::pair<std::string, std::string>> made;
    // The name is the function followed by the two nodes, with the brackets left out and the comma
    // turned into an underscore: v(a,b) becomes va_b. The expression keeps its full text, since
    // that is what gets evaluated.
    for (auto const* m : tran.expression_measures) {
        auto const* e = dynamic_cast<voltaic::output::measure_expr const*>(m);
        ASSERT_NE(e, nullptr);
        made.emplace_back(e->get_name(), e->expression.get_text());
    }
    EXPECT_EQ(made, (std::vector<std::pair<std::string, std::string>>{{"va_b", "v(a,b)"},
                                                                      {"vmout_in", "vm(out,in)"}}));
}

TEST(netlist_walker, expression_outputs_are_named_by_their_alias_or_text) {
    job j;
    j.walk(".PUNCH TRAN 'v(a,b)*2'\n");
    auto& tran = j.requests("transient");
    ASSERT_EQ(tran.expression_measures.size(), 1U);
    EXPECT_EQ(tran.expression_measures[0]->get_name(), "MATHv(a_b)*2") << "every comma becomes _";

    // With and without an alias, as a front end may give them; a text that does not compile
    // is refused and fails the walk.
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    // Without an alias the name is MATH followed by the text, so max(x,y) gives MATHmax(x_y). An
    // alias replaces the whole name, prefix included. The third text does not compile, and it must
    // not disturb the two entries before it.
    for (auto const& [text, alias] : {std::pair<char const*, char const*>{"max(x,y)", ""},
                                      {"max(x,y)", "gain2"},
                                      {"x,y", ""}}) {
        auto* out = root.add_child(granite::ast::evOutput, "");
        out->add_named_value("anal", granite::ast::evStringValue, "dc");
        out->add_named_value("expr", granite::ast::evExpressionValue, text);
        if (*alias != 0)
            out->add_named_value("alias", granite::ast::evStringValue, alias);
    }
    job hand;
    hand.walk(root, false);
    auto& dc = hand.requests("dc");
    ASSERT_EQ(dc.expression_measures.size(), 2U);
    EXPECT_EQ(dc.expression_measures[0]->get_name(), "MATHmax(x_y)");
    EXPECT_EQ(dc.expression_measures[1]->get_name(), "gain2");
    EXPECT_EQ(hand.status.state, 2) << "x,y is no expression";
}

TEST(netlist_walker, stability_outputs_are_refused_but_kept) {
    job j;
    j.walk(".PUNCH STB V(a)\n");
    // The entries of an output statement carry no location of their own.
    EXPECT_EQ(j.messages, (std::vector<std::string>{"vlt/error OUTPUT-10 stb|"}));
    EXPECT_EQ(j.status.state, 2);
    // The error fails the walk through the status, but the voltage request is still filed under
    // stb.
    EXPECT_EQ(node_requests(j.requests("stb")).size(), 1U) << "the request is still registered";
}

TEST(netlist_walker, an_output_without_an_instance_selector_fails_the_walk) {
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    auto* out = root.add_child(granite::ast::evOutput, "");
    out->add_named_value("anal", granite::ast::evStringValue, "op");
    out->add_named_value("type", granite::ast::evStringValue, "v");
    out->add_named_value("matchtype", granite::ast::evStringValue, "model");
    job j;
    // This fault is printed to standard output and not sent as a message, so the output has to be
    // captured around the walk. The job's message list would not show it.
    testing::internal::CaptureStdout();
    j.walk(root, false);
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(0, 8), "Error...");
    EXPECT_EQ(j.status.state, 2);
    // With the match type "model" no instance selector can be made, so the output must leave no
    // half-filled node request behind.
    EXPECT_TRUE(j.requests("op").node_selectors.empty());
}

TEST(netlist_walker, subtolerance_blocks_in_netlist_order) {
    job j;
    j.walk(".subtol RELTOL=1e-4 SCOPE=x1 NAME=\"X1.*\"\n.subtol out 0.01 x1.mid 0.02\n");
    EXPECT_EQ(j.status.state, 0);
    EXPECT_TRUE(j.messages.empty());
    // The first statement gives one block and the second, with two pairs, gives two, which makes
    // three. The pairs must stay separate, because each has its own tolerance.
    ASSERT_EQ(j.subtols.statements.size(), 3U) << "the pair form gives one block per pair";
    std::vector<std::pair<std::string, double>> blocks;
    for (std::uint64_t i = 0; i < j.subtols.statements.size(); ++i) {
        auto const& s = j.subtols.statements.at(i);
        blocks.emplace_back(s.get_string("name"), s.get_double("reltol"));
    }
    // A name given by key stays a pattern and is only put in lower case. A name in the pair form
    // is taken literally: it is anchored at the start and its dot is escaped, so x1.mid cannot
    // match a name such as x1amid.
    EXPECT_EQ(blocks, (std::vector<std::pair<std::string, double>>{
                          {"x1.*", 1e-4}, {"^out", 0.01}, {"^x1\\.mid", 0.02}}));
}

} // namespace

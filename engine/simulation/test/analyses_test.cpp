// Analysis requests, the analyses action with its constructor table, and the analysis walker
// on native netlists and tree fixtures.
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/ast/analysis_walker.h"
#include "voltaic/simulation/simulation_impl/analysis.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"

#include "ast2hco_testing/conversion.h"
#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"

#include <gtest/gtest.h>

namespace {

using voltaic::actions::analyses;
using voltaic::simulation_impl::analysis;
using voltaic::simulation_impl::sweep;

// The statement word selects both the canonical name and the kind, so "tran" and "transient" end
// in the same row, kind 7. Matching is case-sensitive: "TRAN" is as unknown as "four" and gives an
// empty name with kind -1.
TEST(analysis_record, kind_table) {
    struct row {
        char const* statement;
        char const* name;
        int kind;
    };
    row const rows[] = {
        {"ac", "ac", 0},       {"dc", "dc", 1},          {"lf", "lf", 2},
        {"noise", "noise", 3}, {"op", "op", 4},          {"pz", "pz", 5},
        {"stb", "stb", 6},     {"tran", "transient", 7}, {"transient", "transient", 7},
        {"xf", "xf", 8},       {"TRAN", "", -1},         {"four", "", -1},
        {"", "", -1},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.statement);
        analysis a(r.statement);
        EXPECT_EQ(a.name, r.name);
        EXPECT_EQ(a.kind, r.kind);
        // A record starts without a label; it gets one when it is added to the job, unless the
        // caller sets its own first.
        EXPECT_TRUE(a.label.empty());
    }
}

TEST(analysis_record, param_and_temp_sweeps) {
    granite::scope globals, outer;
    outer.set_param("rl", 1.0, false);
    // The chain makes rl visible from globals by lookup without being an entry of globals, which
    // is what the third row depends on.
    globals.set_parent(&outer);
    globals.set_param("vdd", 1.0, false);

    analysis none("dc");
    EXPECT_FALSE(none.has_param_sweep(globals));
    EXPECT_FALSE(none.has_temp_sweep());

    struct row {
        sweep s;
        bool param;
        bool temp;
        char const* why;
    };
    row const rows[] = {
        {sweep(sweep::var_param, "x"), true, false, "typed param, whatever the name"},
        {sweep("vdd"), true, false, "untyped over a parameter of the scope itself"},
        {sweep("rl"), false, false, "a parameter of a parent scope does not count"},
        {sweep("temp"), false, true, "untyped over the name temp"},
        {sweep(sweep::var_temp, "t"), false, true, "typed temp"},
        {sweep(sweep::var_dev, "temp"), false, false, "a device named temp"},
        {sweep(sweep::var_dev, "vdd"), false, false, "a device named like a parameter"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A fresh record per row keeps the sweeps of earlier rows from deciding the answer.
        analysis a("dc");
        a.sweeps.push_back(r.s);
        EXPECT_EQ(a.has_param_sweep(globals), r.param);
        EXPECT_EQ(a.has_temp_sweep(), r.temp);
    }
}

// The failing sweep stands first on purpose: an implementation that stopped at the first error
// would leave the second sweep's "stop" unresolved. The overall result is still false.
TEST(analysis_record, resolve_expressions_resolves_every_scope_after_a_failure) {
    granite::scope top;
    top.set_param("k", 2.0, false);
    analysis a("dc");
    a.scope.set_param("p", granite::expression("k*3"), false);
    sweep bad("v1"), good("v2");
    bad.set_param("start", granite::expression("nosuch+1"), false);
    good.set_param("stop", granite::expression("k+1"), false);
    a.sweeps = {bad, good};
    // Neither the record's scope nor its sweeps define k, so both find it only through this
    // parent: p = 2*3 = 6 and stop = 2+1 = 3.
    a.set_parent_scope(top);
    EXPECT_FALSE(a.resolve_expressions());
    EXPECT_EQ(a.scope.get_double("p"), 6.0);
    EXPECT_TRUE(a.sweeps[1].is_resolved("stop"))
        << "the sweep after the failing one is resolved too";
    EXPECT_EQ(a.sweeps[1].get_double("stop"), 3.0);

    // A new parent value is taken up: earlier resolutions are dropped first.
    granite::scope other;
    other.set_param("k", 5.0, false);
    // Removing the failing sweep lets the second pass succeed, and moves the good one to index 0.
    a.sweeps.erase(a.sweeps.begin());
    a.set_parent_scope(other);
    EXPECT_TRUE(a.resolve_expressions());
    // With k = 5 the same expressions give 5*3 = 15 and 5+1 = 6; values kept from the first pass
    // would still read 6 and 3.
    EXPECT_EQ(a.scope.get_double("p"), 15.0);
    EXPECT_EQ(a.sweeps[0].get_double("stop"), 6.0);
}

TEST(analysis_record, memory_grows_with_sweeps_and_texts) {
    analysis a("ac");
    auto const bare = a.get_mem_usage();
    EXPECT_GE(bare, sizeof(analysis));
    // The long name needs heap memory of its own, so the growth must exceed the bare size of one
    // sweep.
    a.sweeps.push_back(sweep("a_rather_long_sweep_variable_name_beyond_small_strings"));
    EXPECT_GT(a.get_mem_usage(), bare + sizeof(sweep));
}

// Makes a record that already carries its own identifier, which add_analysis then keeps in place
// of a generated one.
analysis labelled(char const* statement, char const* label) {
    analysis a(statement);
    a.label = label;
    return a;
}

TEST(analyses_action, identifiers_per_kind) {
    analyses job;
    // get_counter returns the current number and then advances it. Counters are kept per kind, so
    // these two calls for pz don't shift the ac numbers below.
    EXPECT_EQ(job.get_counter(voltaic::anal_id::evPz), 0U);
    EXPECT_EQ(job.get_counter(voltaic::anal_id::evPz), 1U);
    job.add_analysis(analysis("ac"));
    job.add_analysis(analysis("tran"));
    job.add_analysis(labelled("ac", "mine"));
    job.add_analysis(analysis("ac"));
    EXPECT_EQ(job.identifiers, (std::vector<std::string>{"ac0", "transient0", "mine", "ac1"}))
        << "an own identifier advances nothing";
    ASSERT_EQ(job.records.size(), 4U);
    // The generated identifier is written into the stored record as well as into the list, so the
    // two agree.
    EXPECT_EQ(job.records[3].label, "ac1");
    job.clear();
    EXPECT_TRUE(job.records.empty());
    job.add_analysis(analysis("ac"));
    EXPECT_EQ(job.identifiers, (std::vector<std::string>{"ac0"})) << "clear restarts the counters";
}

// The sweeps are built from a name alone and stay untyped.
analysis with_sweeps(char const* statement, std::vector<std::string> const& names) {
    analysis a(statement);
    for (auto const& n : names)
        a.sweeps.emplace_back(n);
    return a;
}

std::vector<std::string> sweep_names(analysis const& a) {
    std::vector<std::string> out;
    for (auto const& s : a.sweeps)
        out.push_back(s.var_name);
    return out;
}

// A noise record without sweeps takes those of an ac record, wherever the ac stands in the job.
// Its own sweeps win if it has some, and with several ac records the last one counts: "a" then "b"
// gives "b".
TEST(analyses_action, connect_ac_and_noise_cases) {
    struct row {
        std::vector<analysis> records;
        std::vector<std::string> noise_sweeps;
        char const* why;
    };
    std::vector<row> const rows = {
        {{with_sweeps("ac", {"freq"}), with_sweeps("noise", {})},
         {"freq"},
         "noise after ac takes its sweeps"},
        {{with_sweeps("noise", {}), with_sweeps("ac", {"freq", "r1"})},
         {"freq", "r1"},
         "noise before ac too"},
        {{with_sweeps("ac", {"freq"}), with_sweeps("noise", {"r1"})},
         {"r1"},
         "noise keeps its own sweeps"},
        {{with_sweeps("noise", {})}, {}, "no ac: nothing changes"},
        {{with_sweeps("ac", {"a"}), with_sweeps("ac", {"b"}), with_sweeps("noise", {})},
         {"b"},
         "the last ac"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        analyses job;
        for (auto const& a : r.records)
            job.add_analysis(a);
        job.connect_ac_and_noise();
        for (auto const& a : job.records) {
            // Only the noise records are compared; the ac records are there as the source of the
            // sweeps.
            if (a.name == "noise") {
                EXPECT_EQ(sweep_names(a), r.noise_sweeps);
            }
        }
    }
}

// Covers the three outcomes of create_analysis: a registered factory's object is handed back
// unchanged, an unknown kind gives null with ANAL-8, and so does a known kind that has no factory.
TEST(analyses_action, constructor_table_and_anal_8) {
    voltaic_test::message_capture capture;
    voltaic::output::transmitter transmitter;
    analyses job;
    // The factory's object is opaque here: a sentinel address stands for it, and the task is
    // only passed through.
    alignas(64) static unsigned char made_token[64] = {};
    auto* const made = reinterpret_cast<voltaic::analysis::analysis*>(made_token);
    auto& t = *reinterpret_cast<voltaic::simulation_impl::task*>(made_token);
    std::vector<std::string> seen;
    // The table is static and shared by the whole process, so the entry for lf is kept here and
    // put back later for the other tests.
    auto saved = analyses::find_analysis_constructor(voltaic::anal_id::evLf);
    analyses::register_analysis_constructor(
        voltaic::anal_id::evLf, [&seen, made](analysis const& r, voltaic::simulation_impl::task&) {
            seen.push_back(r.label);
            return made;
        });
    EXPECT_EQ(job.create_analysis(labelled("lf", "x"), t, transmitter), made);
    EXPECT_TRUE(capture.lines().empty());
    job.clear();
    EXPECT_EQ(job.create_analysis(labelled("lf", "y"), t, transmitter), made)
        << "clear keeps the table";
    // Each call reached the factory once, with the record's label intact.
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
    // The temporary factory captures seen by reference, so it must leave the table before this
    // function returns, or a later lf request would write to a dead vector.
    analyses::register_analysis_constructor(voltaic::anal_id::evLf, saved);

    // The message carries the record's canonical name, not the statement word. For "four" that
    // name is empty, hence the trailing blank in the expected line.
    EXPECT_EQ(job.create_analysis(analysis("four"), t, transmitter), nullptr);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"vlt/error ANAL-8 "}))
        << "kind -1: the empty name";
    // Whether stb has a factory depends on what is registered in this test program, so the case
    // runs only when there is none.
    if (!analyses::find_analysis_constructor(voltaic::anal_id::evStb)) {
        EXPECT_EQ(job.create_analysis(analysis("stb"), t, transmitter), nullptr);
        EXPECT_EQ(capture.lines().back(), "vlt/error ANAL-8 stb") << "a kind without a factory";
    }
}

// Walks the first analysis statement of the netlist into a record.
analysis walk_analysis(std::string const& statements, granite::status& status) {
    // Adds the title line and the closing .end, so callers pass just the statement with its
    // newline.
    auto tree = ast2hco_testing::parse_native("t\n" + statements + ".end\n");
    // The fatal ASSERT macros need a function returning void, so a helper that returns a record
    // has to use EXPECT.
    EXPECT_NE(tree, nullptr);
    auto* node = ast2hco_testing::find_node(*tree, granite::ast::evAnalysis);
    EXPECT_NE(node, nullptr);
    // Name and kind come from the statement word here; the walk then fills in the settings and
    // sweeps.
    analysis record(node->get_value());
    voltaic::output::transmitter transmitter;
    granite::ast::walker w;
    // The analysis walker attaches itself to w on construction and isn't called directly, so it
    // has to stay alive until the walk has ended.
    voltaic::ast::analysis_walker aw(w, status, transmitter, record);
    w.real_walk_hierarchy(node, "", "voltaic3", w.skip_root);
    return record;
}

// Each group of four values is one sweep: variable, start, stop, step. So "vgs 0 3 1" becomes
// sweep 1 with stop 3, and "vx 1 2 0.5" sweep 2 with step 0.5.
TEST(analysis_walker, three_sweeps_keep_their_order) {
    granite::status status;
    auto const a = walk_analysis(".dc vin 0 5 0.1 vgs 0 3 1 vx 1 2 0.5\n", status);
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(sweep_names(a), (std::vector<std::string>{"vin", "vgs", "vx"}));
    EXPECT_EQ(a.sweeps[1].get_double("stop"), 3.0);
    EXPECT_EQ(a.sweeps[2].get_double("step"), 0.5);
    EXPECT_TRUE(a.scope.get_params().empty()) << "sweep settings stay in their sweeps";
}

TEST(analysis_walker, named_values_and_sweeps_interleaved) {
    granite::status status;
    auto const a = walk_analysis(".ac dec 10 1 1meg accuracy=fine\n", status);
    // The positional values form a single frequency sweep, with "dec" stored as "decade", while
    // the named accuracy goes to the record's own scope.
    ASSERT_EQ(a.sweeps.size(), 1U);
    EXPECT_EQ(a.sweeps[0].var_type, sweep::var_freq);
    EXPECT_EQ(a.sweeps[0].get_string("type"), "decade");
    EXPECT_EQ(a.scope.get_string("accuracy"), "fine");
    auto const t = walk_analysis(".tran 1n 100n\n", status);
    // A transient's times are plain settings of the record, not a sweep; 100n arrives as 100e-9.
    EXPECT_DOUBLE_EQ(t.scope.get_double("tstop"), 100e-9);
    EXPECT_TRUE(t.sweeps.empty());
}

// A bad value raises the status to 2 but never lowers a worse one: starting from 0 gives 2,
// starting from 3 leaves 3.
TEST(analysis_walker, a_value_that_cannot_be_stored_fails_the_walk) {
    for (int initial : {0, 3}) {
        SCOPED_TRACE(initial);
        // The node is built by hand to pair the double type with a text that is no number, without
        // depending on what the parser accepts.
        granite::ast::node statement(granite::ast::evAnalysis, "dc");
        statement.add_named_value("start", granite::ast::evDoubleValue, "abc");
        statement.add_named_value("stop", granite::ast::evDoubleValue, "2");
        analysis record("dc");
        granite::status status(initial, 0);
        voltaic::output::transmitter transmitter;
        granite::ast::walker w;
        voltaic::ast::analysis_walker aw(w, status, transmitter, record);
        w.real_walk_hierarchy(&statement, "", "voltaic3", w.skip_root);
        EXPECT_EQ(status.state, initial == 3 ? 3 : 2) << "3 stays 3";
        // The rejected value leaves no entry behind, not even an empty one.
        EXPECT_EQ(record.scope.find_entry("start"), nullptr);
        EXPECT_EQ(record.scope.get_double("stop"), 2.0) << "the walk goes on";
    }
}

TEST(analysis_walker, statement_without_values_leaves_the_record_empty) {
    granite::status status;
    auto const a = walk_analysis(".op\n", status);
    EXPECT_TRUE(a.scope.get_params().empty());
    EXPECT_TRUE(a.sweeps.empty());
    // The kind is set although the walk stored nothing, since it comes from the record's
    // constructor.
    EXPECT_EQ(a.kind, voltaic::anal_id::evOp);
}

} // namespace

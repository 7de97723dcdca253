// Sweep requests: the settings check with its messages, and the sweep, sub-tolerance and
// node-set walkers on tree fixtures.
#include "voltaic/simulation/ast/nodeset_walker.h"
#include "voltaic/simulation/ast/subtol_walker.h"
#include "voltaic/simulation/ast/sweep_walker.h"
#include "voltaic/simulation/nodeset.h"
#include "voltaic/simulation/simulation_impl/sweep.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using voltaic::simulation_impl::sweep;

struct setting {
    char const* name;
    double value;
};

sweep make(sweep::et_var_type type, char const* name, char const* type_word,
           std::vector<setting> const& settings) {
    sweep s(type, name);
    if (type_word)
        s.set_param("type", std::string(type_word), false);
    for (auto const& st : settings)
        s.set_param(st.name, st.value, false);
    return s;
}

voltaic::simulation_impl::task& no_task() {
    alignas(64) static unsigned char token[64] = {}; // check reads nothing of the task
    return *reinterpret_cast<voltaic::simulation_impl::task*>(token);
}

TEST(sweep_check, table) {
    struct row {
        sweep s;
        bool ok;
        std::vector<std::string> messages;
        char const* why;
    };
    std::vector<row> const rows = {
        {make(sweep::var_param, "p", nullptr, {{"start", 0}, {"stop", 1}, {"step", 0.1}}),
         true,
         {},
         "linear by default"},
        {make(sweep::var_param, "p", "linear", {{"step", 0.1}}),
         false,
         {"vlt/error SWEEP-19", "vlt/error SWEEP-19"},
         "start and stop missing: two reports"},
        {make(sweep::var_param, "p", "linear", {{"start", 0}, {"stop", 1}}),
         false,
         {"vlt/error SWEEP-12 p"},
         "neither np nor step"},
        {make(sweep::var_param, "p", "linear", {{"start", 0}, {"stop", 1}, {"step", 0}}),
         false,
         {"vlt/error SWEEP-9 0|p"},
         "zero step"},
        {make(sweep::var_param, "p", "linear", {{"start", 0}, {"stop", 1}, {"np", 0}, {"step", 0}}),
         false,
         {"vlt/error SWEEP-8 0|p"},
         "np given: the step is not looked at"},
        {make(sweep::var_param, "p", "decade", {{"start", -1}, {"stop", 1}, {"np", 5}}),
         false,
         {"vlt/error SWEEP-6 -1|1|p"},
         "decade across zero"},
        {make(sweep::var_param, "p", "decade", {{"start", 0}, {"stop", 10}, {"np", 5}}),
         false,
         {"vlt/error SWEEP-7 0|10|p"},
         "decade from zero"},
        {make(sweep::var_freq, "freq", "decade", {{"start", -1}, {"stop", 1}, {"np", 5}}),
         false,
         {"vlt/error SWEEP-10 -1|1"},
         "a frequency sweep reports its bounds, not SWEEP-6"},
        {make(sweep::var_unset, "freq", "octave", {{"start", 1}, {"stop", 8}, {"np", 3}}),
         true,
         {},
         "positive frequency bounds"},
        {make(sweep::var_freq, "freq", "points",
              {{"np", 3}, {"point_1", 1}, {"point_2", -2}, {"point_3", 0}}),
         false,
         {"vlt/error SWEEP-14 -2"},
         "first bad listed frequency only"},
        {make(sweep::var_freq, "freq", "points", {{"np", 2}, {"point_1", 1}}),
         false,
         {"vlt/error SWEEP-14 0"},
         "a missing point counts as 0"},
        {make(sweep::var_param, "p", "points", {{"point_1", 1}}),
         false,
         {"vlt/error SWEEP-12 p"},
         "points need np"},
        {make(sweep::var_temp, "temp", "linear", {{"start", -273.15}, {"stop", 25}, {"step", 1}}),
         true,
         {},
         "absolute zero itself passes"},
        {make(sweep::var_temp, "temp", "linear", {{"start", -273.16}, {"stop", 25}, {"step", 1}}),
         false,
         {"vlt/error SWEEP-11 -273.16|25"},
         "below absolute zero"},
        {make(sweep::var_temp, "temp", "points", {{"np", 3}, {"point_1", -300}, {"point_2", -400}}),
         false,
         {"vlt/error SWEEP-15 -300"},
         "first bad listed temperature"},
        {make(sweep::var_temp, "temp", "points", {{"np", 1e15}, {"point_1", 20}}),
         true,
         {},
         "a huge np over few points ends"},
        {make(sweep::var_param, "p", "linear", {{"np", -1}}),
         false,
         {"vlt/error SWEEP-19", "vlt/error SWEEP-19", "vlt/error SWEEP-8 -1|p"},
         "every check runs"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture capture;
        EXPECT_EQ(r.s.check(no_task()), r.ok);
        EXPECT_EQ(capture.lines(), r.messages);
    }
}

// An evSweep with the children a sweep statement's tree has.
struct sweep_fixture {
    granite::ast::node node{granite::ast::evSweep, "s"};
    granite::status status;
    voltaic::output::transmitter transmitter;

    sweep walk() {
        sweep s(node.get_value());
        granite::ast::walker w;
        voltaic::ast::sweep_walker sw(w, status, transmitter, s);
        w.walk_hierarchy(&node);
        return s;
    }
};

TEST(sweep_walker, name_type_and_settings) {
    sweep_fixture f;
    f.node.add_child(granite::ast::evSweepVar, "r1");
    f.node.add_child(granite::ast::evSweepVarType, "dev");
    f.node.add_named_value("start", granite::ast::evIntegerValue, "1");
    f.node.add_named_value("stop", granite::ast::evDoubleValue, "5k");
    f.node.add_named_value("step", granite::ast::evDoubleValue, "1");
    auto const s = f.walk();
    EXPECT_EQ(s.var_name, "r1");
    EXPECT_EQ(s.var_type, sweep::var_dev);
    EXPECT_EQ(s.get_params().size(), 3U);
    EXPECT_EQ(s.get_double("stop"), 5000.0);
    EXPECT_EQ(f.status.state, 0);
}

TEST(sweep_walker, type_words) {
    struct row {
        std::vector<std::pair<granite::ast::et_node_type, char const*>> children;
        char const* name;
        sweep::et_var_type type;
        char const* why;
    };
    using granite::ast::evSweepVar;
    using granite::ast::evSweepVarType;
    std::vector<row> const rows = {
        {{{evSweepVar, "x"}, {evSweepVarType, "freq"}},
         "freq",
         sweep::var_freq,
         "freq renames the request"},
        {{{evSweepVarType, "freq"}, {evSweepVar, "x"}},
         "x",
         sweep::var_freq,
         "a later name overrides"},
        {{{evSweepVar, "t1"}, {evSweepVarType, "temp"}},
         "temp",
         sweep::var_temp,
         "temp renames too"},
        {{{evSweepVar, "p"}, {evSweepVarType, "param"}},
         "p",
         sweep::var_param,
         "param keeps the name"},
        {{{evSweepVar, "p"}, {evSweepVarType, "Freq"}},
         "p",
         sweep::var_unset,
         "another case changes nothing"},
        {{{evSweepVar, "p"}, {evSweepVarType, "bogus"}}, "p", sweep::var_unset, "unknown word"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        sweep_fixture f;
        for (auto const& [type, text] : r.children)
            f.node.add_child(type, text);
        auto const s = f.walk();
        EXPECT_EQ(s.var_name, r.name);
        EXPECT_EQ(s.var_type, r.type);
    }
}

TEST(sweep_walker, start_node_fires_nothing_and_nested_values_are_skipped) {
    sweep_fixture f;
    auto* outer = f.node.add_named_value("start", granite::ast::evIntegerValue, "1");
    outer->add_named_value("inner", granite::ast::evIntegerValue, "2");
    // The walk starts at an evSweep: a sweep walker on it must not be called for itself.
    granite::ast::walker w;
    sweep s("s");
    voltaic::ast::sweep_walker sw(w, f.status, f.transmitter, s);
    std::size_t sweeps_seen = 0;
    w.register_event_callback(granite::ast::evSweep,
                              [&](boost::any&, boost::any&, boost::any&) { ++sweeps_seen; });
    w.walk_hierarchy(&f.node);
    EXPECT_EQ(sweeps_seen, 0U);
    EXPECT_EQ(s.find_entry("inner"), nullptr);
    EXPECT_EQ(s.get_double("start"), 1.0);
}

TEST(sweep_walker, bad_value_marks_the_status_subtol_does_not) {
    sweep_fixture f;
    f.node.add_named_value("start", granite::ast::evDoubleValue, "zz");
    f.node.add_named_value("stop", granite::ast::evDoubleValue, "1");
    auto const s = f.walk();
    EXPECT_EQ(f.status.state, 2);
    EXPECT_EQ(s.get_double("stop"), 1.0);

    granite::ast::node statement(granite::ast::evSubtol, "st");
    statement.add_named_value("reltol", granite::ast::evDoubleValue, "zz");
    statement.add_named_value("abstol", granite::ast::evDoubleValue, "1p");
    granite::scope target;
    granite::status status;
    granite::ast::walker w;
    voltaic::ast::subtol_walker tw(w, status, f.transmitter, target);
    w.walk_hierarchy(&statement);
    EXPECT_EQ(status.state, 0) << "the sub-tolerance walker leaves the outcome alone";
    EXPECT_EQ(target.get_double("abstol"), 1e-12);
    EXPECT_EQ(target.find_entry("reltol"), nullptr);
}

TEST(nodeset_walker, values_and_analysis) {
    granite::ast::node statement(granite::ast::evNodeset, "");
    statement.add_child(granite::ast::evNodesetAnalysis, "tran");
    statement.add_named_value("a", granite::ast::evDoubleValue, "1.5");
    voltaic::solver::nodeset target;
    granite::status status;
    voltaic::output::transmitter transmitter;
    granite::ast::walker w;
    voltaic::ast::nodeset_walker nw(w, status, transmitter, target);
    w.walk_hierarchy(&statement);
    EXPECT_EQ(target.analysis, "tran");
    EXPECT_EQ(target.get_double("a"), 1.5);
}

} // namespace

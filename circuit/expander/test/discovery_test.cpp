// What an instance's master turns out to be: subcircuits, circular use, unknown masters,
// parameter sets, expand statements and expand-only patterns; and blocks named from outside
// the walk.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/expander/ams_wrappers.h>
#include <granite/circuit/expander/state.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <boost/regex.hpp>

#include <gtest/gtest.h>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
namespace hierarchy = granite::circuit::hierarchy;

TEST(discovery, a_subcircuit_that_uses_itself_ends_as_a_device) {
    fixture f;
    // The body of loop1 holds an instance of loop1, so following the masters without a check would
    // never end.
    auto& loop = f.subcircuit("loop1", {"a"});
    f.instance(loop.body, "x9", "loop1", {"a"});
    f.top_instance("x1", "loop1", {"n"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(ex.status.state, granite::status::evError);
    // The circular use is reported first; the inner loop1 then counts as an unknown master, which
    // adds the second message.
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-15", "EXPANDER-27"}));
    EXPECT_EQ(messages.seen[0].args[0], "loop1");
    // The first key is the root, whose name and master are both empty. The subcircuit is expanded
    // once, for x1, and not again for x9.
    EXPECT_EQ(events.keys(expander::evSubcircuit),
              (std::vector<std::string>{"  []", "x1 loop1 [(n,a)]"}));
    // The node is already n, because port a of x1 is tied to it. The part after the comma is empty
    // since a device of unknown kind has no pin names.
    EXPECT_EQ(events.keys(expander::evDevice), (std::vector<std::string>{"x1.x9 loop1 [(n,)]"}));
}

TEST(discovery, an_unknown_master_is_a_device_of_no_known_kind) {
    fixture f;
    f.top_instance("u1", "zz", {"a", "b"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-27 zz"}));
    EXPECT_EQ(events.keys(expander::evDevice), (std::vector<std::string>{"u1 zz [(a,), (b,)]"}));
}

TEST(discovery, parameter_sets_resolve_through_their_masters) {
    fixture f;
    // The chain under test is r1 to p1 to p2 to res. The value r sits on the innermost set, so
    // finding it on the device shows that parameters are collected along the whole chain.
    auto& inner = f.db.create_paramset("p2", false);
    inner.master = "res";
    inner.parameters.set_param("r", 5.0, false);
    auto& outer = f.db.create_paramset("p1", false);
    outer.master = "p2";
    outer.parameters.set_param("tc1", 0.5, false);
    f.top_instance("r1", "p1", {"a", "0"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    // The cast gives null both when no event was fired for r1 and when the device is of another
    // type, so the one assertion below covers both cases.
    auto const* d =
        dynamic_cast<granite::circuit::expansion::full_device const*>(events.device("r1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->master, "resistor");
    EXPECT_EQ(d->model, "p2") << "the last parameter set gives the model name";
    EXPECT_DOUBLE_EQ(d->parameters.get_double("r"), 5.0);
}

// A parameter set naming itself, or two naming each other, used to recurse until the stack
// overflowed: the loop is reported and the instance becomes a device.
TEST(discovery, parameter_set_loops_are_reported) {
    // With false, pa names itself; with true, pa leads to pb and back to pa. Both must give one
    // report, not one per step of the loop.
    for (bool const pair : {false, true}) {
        fixture f;
        auto& a = f.db.create_paramset("pa", false);
        a.master = pair ? "pb" : "pa";
        if (pair) {
            f.db.create_paramset("pb", false).master = "pa";
        }
        f.top_instance("r1", "pa", {"a", "0"});
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        EXPECT_TRUE(ex.expand_hierarchy());
        EXPECT_EQ(messages.count("EXPANDER-15"), 1U) << testing::PrintToString(messages.lines());
        EXPECT_EQ(events.keys(expander::evDevice).size(), 1U);
    }
}

TEST(discovery, expand_statements_rename_masters_and_conflicts_warn) {
    fixture f;
    f.amp();
    auto& amp2 = f.subcircuit("amp2", {"in", "out"});
    f.instance(amp2.body, "r9", "res", {"in", "out"});
    f.top_instance("x1", "amp", {"n1", "n2"});
    f.top_instance("x11", "amp", {"n1", "n2"});
    hierarchy::expand e;
    // The anchors matter because x11 also begins with x1. The walk below shows x1 holding r9 from
    // amp2 while x11 still holds r1 from amp.
    e.inst = "^x1$";
    e.new_master = "amp2";
    f.root.body.expands.push_back(e);
    {
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        EXPECT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
        EXPECT_EQ(events.keys(expander::evDevice),
                  (std::vector<std::string>{"x1.r9 resistor [(n1,p), (n2,n)]",
                                            "x11.r1 resistor [(n1,p), (x11.mid,n)]"}));
    }
    // Two pattern statements for one instance: the look-up through them fails, which leaves
    // the master unfound.
    hierarchy::expand twin = e;
    // The copy keeps the pattern ^x1$ and changes the target, so x1 now matches two statements.
    // Since amp and amp2 both exist, the unfound master comes from the conflict and not from a
    // missing subcircuit.
    twin.new_master = "amp";
    f.root.body.expands.push_back(twin);
    {
        // A second expander, listener and capture start from a fresh status and empty lists, so
        // the results of the first walk cannot leak into these checks.
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        EXPECT_TRUE(ex.expand_hierarchy());
        EXPECT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-59", "EXPANDER-27"}));
        EXPECT_EQ(messages.seen[0].args[0], "x1");
    }
}

TEST(discovery, a_bad_expand_pattern_is_reported_once_and_matches_nothing) {
    fixture f;
    f.top_instance("r1", "res", {"a", "0"});
    f.top_instance("r2", "res", {"a", "0"});
    hierarchy::expand e;
    e.inst = "([";
    // The master zz does not exist. Had the pattern matched r1 or r2, an EXPANDER-27 message would
    // join the list below.
    e.new_master = "zz";
    f.root.body.expands.push_back(e);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    // Two instances are walked, but the pattern that cannot be compiled is reported once, not once
    // per instance.
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-57"}));
    EXPECT_EQ(messages.seen[0].args[0], "([");
    // The walk returns failure and still delivers both resistors, so a bad pattern does not cut
    // the expansion short.
    EXPECT_EQ(events.keys(expander::evDevice).size(), 2U);
    EXPECT_EQ(events.device("r1")->master, "resistor");
}

TEST(discovery, expand_only_patterns_limit_each_level_of_the_path) {
    fixture f;
    auto& inner = f.subcircuit("inner", {"a"});
    f.instance(inner.body, "ra", "res", {"a", "0"});
    f.instance(inner.body, "cb", "res", {"a", "0"});
    auto& outer = f.subcircuit("outer", {"a"});
    f.instance(outer.body, "x2", "inner", {"a"});
    f.instance(outer.body, "x3", "inner", {"a"});
    f.top_instance("x1", "outer", {"n"});
    f.top_instance("x4", "outer", {"n"});
    expander ex(f.db);
    // Without patterns there would be 2 * 2 * 2 = 8 resistors. x4 drops out at the first level,
    // x1.x3 at the second and x1.x2.cb at the third, which leaves x1.x2.ra.
    ex.add_expand_only_pattern("x1.x2", "^r");
    // Unlike the pattern of an expand statement, which is reported during the walk, a bad one here
    // throws at once. The pattern added before it stays in force, as the result shows.
    EXPECT_THROW(ex.add_expand_only_pattern("(["), boost::regex_error);
    listener events(ex);
    EXPECT_FALSE(ex.expand_hierarchy());
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"x1.x2.ra resistor [(n,p), (0,n)]"}));
}

// The node values fired, "group language name=value" each.
std::vector<std::string> fired_values(listener const& events) {
    std::vector<std::string> lines;
    // The lambda is generic in its second parameter and takes the group as ready text, because
    // initial conditions are grouped by an enum and node sets by a string.
    auto const add = [&lines](std::string const& group, auto const& languages) {
        for (auto const& [language, values] : languages) {
            for (auto const& [name, entry] : values.get_params()) {
                // std::to_string prints six decimals, so 0.5 appears as 0.500000 in the expected
                // lines. The language is printed as its number, 7 for csTestLanguage.
                lines.push_back(group + " " + std::to_string(static_cast<int>(language)) + " " +
                                name + "=" + std::to_string(values.get_double(entry)));
            }
        }
    };
    // Initial conditions are listed before node sets whatever order they were fired in, so this
    // comparison says nothing about the order between the two kinds.
    for (auto const& set : events.initial_conditions) {
        for (auto const& [group, languages] : set) {
            add("ic" + std::to_string(static_cast<int>(group)), languages);
        }
    }
    for (auto const& set : events.node_sets) {
        for (auto const& [group, languages] : set) {
            add(group, languages);
        }
    }
    return lines;
}

// The top level's records freed as the walk leaves them: the same events, node values and
// messages as a walk that keeps them, also for a skipped instance and one that fails; the top
// body ends empty (its node values moved out) while the masters' bodies (walked once per
// instance) keep theirs.
TEST(discovery, top_level_records_freed_as_walked_give_the_same_expansion) {
    // Plain copies of the results are kept here because the fixture, the expander and the listener
    // are gone once the walk lambda returns.
    struct walked {
        std::vector<std::string> devices, subcircuits, messages, values;
        std::size_t top_left = 0, amp_left = 0, top_values_left = 0, amp_values_left = 0;
        std::vector<double> r1_values; // r (an expression of the top level's k), m
        granite::circuit::expansion::work_counts work;
    };
    auto const walk = [](bool release, char const* only) {
        fixture f;
        auto& amp = f.amp();
        using granite::circuit::initial_conditions;
        // With k = 2 the expressions give a = 2*0.25 = 0.5 and r = 2*3 = 6. They need the root's
        // parameters, so a release that came too early would show up in these values.
        f.root.body.parameters.set_param("k", 2.0, false);
        f.root.body.init_conditions[initial_conditions::evVoltage][csTestLanguage].set_param(
            "a", granite::expression("k*0.25"), false);
        f.root.body.node_sets["dc"][csTestLanguage].set_param("b", 0.75, false);
        amp.body.init_conditions[initial_conditions::evVoltage][csTestLanguage].set_param(
            "mid", 0.125, false);
        auto& r1 = f.top_instance("r1", "res", {"a", "0"});
        r1.parameters.set_param("r", granite::expression("k*3"), false);
        r1.parameters.set_param("m", 2.0, false);
        f.top_instance("x1", "amp", {"a", "b"});
        f.top_instance("x2", "amp", {"b", "c"});
        f.top_instance("u1", "zz", {"c", "0"});
        expander ex(f.db);
        if (only != nullptr) {
            ex.add_expand_only_pattern(only);
        }
        if (release) {
            // The release is requested before the walk and needs the database itself, since the
            // walk then empties the root body it reads from. A later look at the top instances
            // finds none.
            ex.release_root_records_as_walked(f.db);
        }
        listener events(ex);
        message_capture messages;
        // The counters are reached through a free function and outlive the expander, so they are
        // zeroed right before the walk; otherwise the counts of an earlier walk would be added in.
        granite::circuit::expansion::thread_work_counts() = {};
        (void)ex.expand_hierarchy();
        std::vector<double> r1_values;
        // If r1 was not fired as a full device the vector stays empty, and the comparison with
        // {6.0, 2.0} in the checks below fails instead of reading through a null pointer.
        if (auto const* d = dynamic_cast<granite::circuit::expansion::full_device const*>(
                events.device("r1"))) {
            r1_values = {d->parameters.get_double("r"), d->parameters.get_double("m")};
        }
        return walked{events.keys(expander::evDevice),
                      events.keys(expander::evSubcircuit),
                      messages.lines(),
                      fired_values(events),
                      f.root.body.instances.size(),
                      amp.body.instances.size(),
                      f.root.body.init_conditions.size() + f.root.body.node_sets.size(),
                      amp.body.init_conditions.size(),
                      r1_values,
                      granite::circuit::expansion::thread_work_counts()};
    };
    // The cast gives both list elements the same type, which the range-for needs to deduce the
    // list. The pattern ^[rx] skips u1 and keeps r1, x1 and x2, as well as the r1 inside amp.
    for (char const* only : {static_cast<char const*>(nullptr), "^[rx]"}) {
        SCOPED_TRACE(only == nullptr ? "every instance" : only);
        walked const kept = walk(false, only);
        walked const freed = walk(true, only);
        EXPECT_EQ(freed.devices, kept.devices);
        EXPECT_EQ(freed.subcircuits, kept.subcircuits);
        EXPECT_EQ(freed.messages, kept.messages);
        EXPECT_EQ(freed.values, kept.values);
        EXPECT_EQ(kept.values,
                  (std::vector<std::string>{"ic0 7 a=0.500000", "ic0 7 x1.mid=0.125000",
                                            "ic0 7 x2.mid=0.125000", "dc 7 b=0.750000"}))
            << "the top level's expression resolved in its scope";
        // One group of initial conditions and one node set at the top level make 1 + 1 = 2.
        EXPECT_EQ(kept.top_values_left, 2U);
        EXPECT_EQ(freed.top_values_left, 0U);
        EXPECT_EQ(freed.amp_values_left, 1U);
        // The devices are r1, u1, x1.r1 and x2.r1; the pattern removes u1 and leaves three.
        EXPECT_EQ(kept.devices.size(), only == nullptr ? 4U : 3U);
        EXPECT_EQ(kept.top_left, 4U);
        // Zero is expected under the pattern too, so the record of the skipped u1 is freed along
        // with those that were expanded.
        EXPECT_EQ(freed.top_left, 0U);
        // The record of r1 in amp has to survive the walk of x1, because x2 is expanded from the
        // same body afterwards.
        EXPECT_EQ(freed.amp_left, 1U);
        // The top level's device records hand their parameters over instead of copying them
        // (r1 and u1, or r1 alone under the pattern); the devices inside amp still copy.
        EXPECT_EQ(kept.r1_values, (std::vector<double>{6.0, 2.0}));
        EXPECT_EQ(freed.r1_values, kept.r1_values);
        std::uint64_t const top_devices = only == nullptr ? 2U : 1U;
        EXPECT_EQ(kept.work.instance_scopes_taken, 0U);
        EXPECT_EQ(freed.work.instance_scopes_taken, top_devices);
        // The added 2 stands for x1.r1 and x2.r1. Without a pattern the kept walk copies 2 + 2 = 4
        // scopes and the freed walk 2, the other two being taken over.
        EXPECT_EQ(kept.work.instance_scope_copies, top_devices + 2U);
        EXPECT_EQ(freed.work.instance_scope_copies, 2U);
        EXPECT_EQ(freed.work.subcircuit_scope_copies, kept.work.subcircuit_scope_copies);
        EXPECT_EQ(freed.work.names_joined, kept.work.names_joined);
    }
}

TEST(referenced_blocks, found_in_the_circuit_or_among_the_connect_modules) {
    template_root templates;
    fixture f;
    f.amp();
    // The parameter set below gets the file's key but no path, and its row still expects
    // /models/vm.va, so the key must lead back to this record.
    auto& file = f.db.create_hdl_file("/models/vm.va");
    auto& module = f.db.create_hdl_va_module("vm");
    module.file = file.path;
    module.file_key = file.key;
    // A Verilog-A parameter set defined twice: still found, with a warning naming its file.
    for (char const* over : {"vm", "vm"}) {
        // The second call with the same name adds another definition instead of replacing the
        // first, which is what the EXPANDER-18 row relies on.
        auto& set = f.db.create_hdl_va_paramset("vps");
        set.module = over;
        set.file_key = file.key;
    }
    f.db.create_paramset("ps1", false).master = "amp";
    // This subcircuit bears a connect module's name on purpose: the last look-up of the test has
    // to get past it to reach the connect module.
    f.subcircuit("voltaicams_e2l_std", {"a"});

    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    // The states in this test are built by hand from the global scope and the root, so the look-up
    // is tried without any walk having run.
    granite::circuit::expansion::state top(ex.global_scope, &f.root);
    struct row {
        char const* name;
        int found;
        int type;
        std::string path;
        std::vector<std::string> messages;
        std::vector<std::string> files; // HDL file events fired
        char const* why;
    };
    namespace expansion = granite::circuit::expansion;
    row const before[] = {
        {"amp", 1, expansion::evSubcircuit, "", {}, {}, "a subcircuit: no file"},
        {"vm",
         1,
         expansion::evHdlVerilogAModule,
         "/models/vm.va",
         {},
         {"/models/vm.va"},
         "an HDL module: its file is fired and named"},
        {"vps",
         1,
         expansion::evHdlVerilogAParamset,
         "/models/vm.va",
         {"EXPANDER-18"},
         {"/models/vm.va"},
         "defined twice: warned, still found"},
        {"ps1", 1, expansion::evParamset, "", {}, {}, "a parameter set"},
        {"voltaicams_l2e_std", 0, 0, "", {}, {}, "no wrapper writer yet: not a connect module"},
    };
    for (row const& r : before) {
        SCOPED_TRACE(r.why);
        // One listener and one capture serve all rows, so both are emptied first; otherwise a row
        // would also see the file events and messages of the rows before it.
        events.events.clear();
        messages.clear();
        // The flag is set again for each row, so that a cleared flag after the call can be put
        // down to that row's look-up alone.
        top.found = true;
        auto const result = ex.expand_referenced_block(top, r.name, "i1", top.search);
        EXPECT_EQ(result.found, r.found);
        EXPECT_EQ(result.type, r.type);
        EXPECT_EQ(result.path, r.path);
        EXPECT_EQ(messages.ids(), r.messages);
        EXPECT_EQ(events.keys(expander::evHdlFile), r.files);
        EXPECT_EQ(top.found, std::string(r.name) != "ps1") << "a parameter set clears it";
    }
    EXPECT_EQ(ex.wrappers, nullptr) << "a look-up does not make the writer";
    EXPECT_FALSE(ex.status.failed()) << "the warning leaves the expansion sound";

    // The writer comes into being through get_wrappers(), after the first table has shown that a
    // look-up leaves it null. The rule makes voltaicams_l2e_std known, while voltaicams_other
    // stays unknown.
    ASSERT_TRUE(ex.get_wrappers().register_connect_rule("logic", "std", "vdd", "0"));
    // A state whose parent already expands the subcircuit named like a connect module: the
    // circular reference is reported, and the name is then taken as the connect module.
    granite::circuit::expansion::state parent(ex.global_scope, &f.root);
    parent.discovertype = expansion::evSubcircuit;
    // The loop is recognised by following next from child to a state with the same type and key,
    // so the key must be the nested name the database uses and not the plain subcircuit name.
    parent.discovered_key = f.db.get_subcircuit_nested_name("voltaicams_e2l_std");
    granite::circuit::expansion::state child(ex.global_scope, &f.root);
    child.next = &parent;
    row const after[] = {
        {"voltaicams_l2e_std",
         1,
         expansion::evHdlVerilogAMSModule,
         templates.std_template(),
         {},
         {},
         "a connect module: its template is the path"},
        {"voltaicams_other", 0, 0, "", {}, {}, "neither in the circuit nor a connect module"},
        {"voltaicams_e2l_std",
         1,
         expansion::evHdlVerilogAMSModule,
         templates.std_template(),
         {"EXPANDER-17"},
         {},
         "circular, then found among the connect modules"},
    };
    for (row const& r : after) {
        SCOPED_TRACE(r.why);
        events.events.clear();
        messages.clear();
        auto const result = ex.expand_referenced_block(child, r.name, "i1", child.search);
        EXPECT_EQ(result.found, r.found);
        EXPECT_EQ(result.type, r.type);
        EXPECT_EQ(result.path, r.path);
        EXPECT_EQ(messages.ids(), r.messages);
        EXPECT_EQ(events.keys(expander::evHdlFile), r.files);
    }
    // The name was found and the status still failed, so a caller has to look at both. The warning
    // for the doubled parameter set had left the status unfailed.
    EXPECT_EQ(ex.status.state, 2) << "the circular reference fails the expansion";
}

TEST(referenced_blocks, an_ambiguous_alias_is_reported_with_both_names) {
    fixture f;
    f.subcircuit("a", {"p"});
    f.subcircuit("c", {"p"});
    hierarchy::block level;
    level.set_nested_item_name("sub", "a", f.db.get_subcircuit_nested_name("a"));
    level.set_nested_item_name("sub", "c", f.db.get_subcircuit_nested_name("c"));
    // Both targets exist and are listed in the block, so the look-up fails because AB leads to two
    // subcircuits, not because a name is missing.
    level.aliases.edit(hierarchy::evAliasSubcircuit).insert_alias("AB", "a");
    level.aliases.edit(hierarchy::evAliasSubcircuit).insert_alias("AB", "c");
    expander ex(f.db);
    message_capture messages;
    granite::circuit::expansion::state s(ex.global_scope, &f.root);
    // The state starts at the root, which knows nothing of AB; pointing it at the hand-made block
    // makes the look-up use the aliases and nested names set above.
    s.block = &level;
    auto const result = ex.expand_referenced_block(s, "AB", "x7", s.search);
    EXPECT_EQ(result.found, 0);
    // The message carries the alias and the instance it was asked for. The look-up picks neither
    // target but reports nothing found and fails the expansion.
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-19 AB | x7"}));
    EXPECT_EQ(ex.status.state, 2);
}

// The expansion's work per instance does not grow with the circuit: a netlist of n cells (two
// instances of a ten-resistor subcircuit whose values are expressions of its parameter) and n
// resistors at the top level, its top records freed as walked, for n = 10, 100 and 1000. Each
// count grows at most 12 times per 10 times the cells, and the top level's devices copy no
// scope.
TEST(discovery, the_work_per_instance_stays_the_same_as_the_circuit_grows) {
    struct sized {
        std::size_t devices = 0;
        granite::circuit::expansion::work_counts work;
    };
    auto const expand = [](int cells) {
        fixture f;
        auto& ten = f.subcircuit("ten", {"a", "b"});
        ten.body.parameters.set_param("rv", 500.0, false);
        for (int i = 0; i < 10; ++i) {
            // The resistors form a chain from a through m1 to m9 to b: the first runs from a to m1
            // and the last from m9 to b.
            std::string const from = i == 0 ? "a" : "m" + std::to_string(i);
            std::string const to = i == 9 ? "b" : "m" + std::to_string(i + 1);
            // The value depends on the subcircuit's rv, so it has to be evaluated in the scope of
            // each instance and a shared constant cannot stand in for it.
            f.instance(ten.body, "r" + std::to_string(i), "res", {from, to})
                .parameters.set_param("r", granite::expression("rv*2"), false);
        }
        auto& cell = f.subcircuit("cell", {"a", "b"});
        f.instance(cell.body, "x1", "ten", {"a", "mid"});
        f.instance(cell.body, "x2", "ten", {"mid", "b"});
        for (int i = 0; i < cells; ++i) {
            // Cell i spans n<i> to n<i+1>, so neighbouring cells share a node, and the resistor
            // beside it goes from that shared node to 0.
            std::string const a = "n" + std::to_string(i);
            std::string const b = "n" + std::to_string(i + 1);
            f.top_instance("x" + std::to_string(i), "cell", {a, b});
            f.top_instance("r" + std::to_string(i), "res", {b, "0"})
                .parameters.set_param("r", 1000.0, false);
        }
        expander ex(f.db);
        ex.release_root_records_as_walked(f.db);
        listener events(ex);
        granite::circuit::expansion::thread_work_counts() = {};
        EXPECT_FALSE(ex.expand_hierarchy());
        return sized{events.keys(expander::evDevice).size(),
                     granite::circuit::expansion::thread_work_counts()};
    };
    sized previous;
    for (int const cells : {10, 100, 1000}) {
        SCOPED_TRACE(cells);
        sized const now = expand(cells);
        auto const n = static_cast<std::uint64_t>(cells);
        // A cell gives 2 * 10 resistors and the top level adds one, so 10 cells make 210 devices.
        EXPECT_EQ(now.devices, 21U * n);
        // Every device inside the cells copies its record's scope (its value is an expression
        // of the instance's parameter); the top level's hand theirs over.
        EXPECT_EQ(now.work.instance_scope_copies, 20U * n);
        EXPECT_EQ(now.work.instance_scopes_taken, n);
        // The smallest circuit has nothing to be compared with; a device count of 0 marks that
        // first round.
        if (previous.devices != 0) {
            auto const within = [](std::uint64_t big, std::uint64_t small) {
                // Linear growth gives a factor of 10, and 12 leaves some room: 200 copies may
                // become 2000, under the limit of 2400. Quadratic growth would give a factor of
                // 100 and fail.
                return big <= 12U * small;
            };
            EXPECT_TRUE(
                within(now.work.instance_scope_copies, previous.work.instance_scope_copies));
            EXPECT_TRUE(
                within(now.work.subcircuit_scope_copies, previous.work.subcircuit_scope_copies));
            EXPECT_TRUE(within(now.work.names_joined, previous.work.names_joined));
        }
        // A counter that stayed at 0 would pass the growth check, since 0 <= 12 * 0, so both
        // counters without an exact expectation must be seen to move.
        EXPECT_GT(now.work.subcircuit_scope_copies, 0U);
        EXPECT_GT(now.work.names_joined, 0U);
        previous = now;
    }
}

} // namespace

// Blocks and conditionals: instances and nested names, merging one block into another,
// branch choice and naming, copies; the key encoder the database builds its keys with.
#include "granite/circuit/hierarchical/block.h"
#include "granite/circuit/hierarchical/errors.h"

#include "support/test_support.h"

#include <granite/util/duplicate.h>
#include <osprey/utils/string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace granite::circuit::hierarchy;
using granite::circuit::initial_conditions;
using hco_testing::message_capture;
using hco_testing::test_info;

granite::expression expr(char const* text) {
    return granite::expression(text);
}

// A body with one of everything fill_block merges.
block full_body() {
    block b;
    b.set_map_name("sub(amp)");
    auto& r1 = b.create_instance("r1", instance::evTypeDevice);
    r1.pins = {{"a", ""}, {"b", ""}};
    r1.parameters.set_param("r", 1000.0, false);
    b.create_instance("x1", instance::evTypeUnspecified).master = "inv";
    b.global_nets.insert("vdd");
    b.set_nested_item_name("mod", "nch", "sub(amp)mod(nch)");
    b.init_conditions[initial_conditions::evVoltage][granite::language::evIdVoltaic3].set_param(
        "out", 1.2, false);
    b.node_sets["granite::all_analyses"][granite::language::evIdVoltaic3].set_param("n1", 0.5,
                                                                                    false);
    b.aliases.edit(evAliasModel).insert_alias("nch_alias", "nch");
    // The two expand lists get entries with different fields filled, inst here and master below,
    // so a merge that swapped the lists would show.
    b.expands.emplace_back().inst = "x*";
    b.first_expands.emplace_back().master = "early";
    // Two defaults, so that a test can give w another value and still see l keep its 3.
    b.parameters.set_param("w", 1.0, false);
    b.parameters.set_param("l", 3.0, false);
    return b;
}

// Creation returns a reference to the stored instance, so its address is compared with what a
// lookup finds. A second creation under the same name must throw whatever kind it asks for, and
// must leave the first one's flags alone.
TEST(block, instances_are_created_once_and_found_by_name) {
    message_capture capture;
    block b;
    instance& made = b.create_instance("r1", instance::evTypeDevice);
    EXPECT_EQ(made.name, "r1");
    EXPECT_EQ(made.flags, instance::csFlagDevice);
    EXPECT_EQ(&b.get_instance("r1"), &made);
    EXPECT_THROW(b.create_instance("r1", instance::evTypeModel), duplicate_instance);
    EXPECT_EQ(b.get_instance("r1").flags, instance::csFlagDevice) << "the first stays";
    EXPECT_TRUE(capture.all().empty()) << "creation reports nothing";
    try {
        (void)b.get_instance("r2");
        // Reached only when the lookup did not throw.
        FAIL();
    } catch (invalid_instance const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::hierarchy::invalid_instance: Invalid instance "
                               "requested: r2");
    }
}

// Names in the orders builders make them (and some they do not): each order against a sorted
// reference, with a repeat of an earlier name (or of a neighbour of the last ones) after every
// few, and the block cleared, assigned or copied half-way. Catches a name put out of order, a
// duplicate let in or a new name taken for a duplicate where insertion starts near the names
// made last.
TEST(block, instances_keep_byte_order_whatever_order_they_come_in) {
    // Gives r0, c0, r1, c1 and so on, 2n names. Byte order differs from the order of making: the c
    // names come before the r names, and r10 before r2.
    auto const ladder = [](std::size_t n) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i) {
            names.push_back("r" + std::to_string(i));
            names.push_back("c" + std::to_string(i));
        }
        return names;
    };
    // Cells of several element kinds in turn (d1 r1 c1 d2 r2 c2 ...): three kinds, a kind a
    // slot; five, more kinds than slots.
    auto const cells = [](std::string const& kinds) {
        // The returned function outlives this call, so it holds kinds by value.
        return [kinds](std::size_t n) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < n; ++i) {
                for (char const kind : kinds) {
                    names.push_back(kind + std::to_string(i));
                }
            }
            return names;
        };
    };
    // The ladder in ascending order, where each new name belongs at the end.
    auto const sorted_names = [&](std::size_t n) {
        auto names = ladder(n);
        std::sort(names.begin(), names.end());
        return names;
    };
    // The opposite case: each new name belongs before the ones already held.
    auto const reversed = [&](std::size_t n) {
        auto names = sorted_names(n);
        std::reverse(names.begin(), names.end());
        return names;
    };
    auto const shuffled = [&](std::size_t n) {
        auto names = ladder(n);
        // The fixed seed lets a failing order come back on the next run.
        std::mt19937 random(7);
        std::shuffle(names.begin(), names.end(), random);
        return names;
    };
    // Ignores n and gives 25 names: a, ab, abc, abca and so on up to twelve letters, then each of
    // these with z added, then the empty name, which is made last although it sorts first.
    auto const prefixes = [](std::size_t) { // each name a prefix of the next, then back
        std::vector<std::string> names;
        std::string name;
        for (int i = 0; i < 12; ++i) {
            name += static_cast<char>('a' + i % 3);
            names.push_back(name);
        }
        for (int i = 0; i < 12; ++i) {
            names.push_back(names[static_cast<std::size_t>(i)] + "z");
        }
        names.push_back("");
        return names;
    };
    // For one i the digit sorts before 0xe9, and both r forms before the 0xc3 one; a comparison by
    // signed char would put the high bytes first.
    auto const high_bytes = [](std::size_t n) { // bytes above 127 sort after ASCII ones
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i) {
            names.push_back("r" + std::to_string(i));
            names.push_back(std::string("r\xe9") + std::to_string(i));
            names.push_back(std::string("\xc3") + std::to_string(i));
        }
        return names;
    };
    // What happens just before the name at the middle index goes in: nothing, clear(), assignment
    // from another block, or a change over to a copy of another block.
    enum et_midway { evNothing, evClear, evAssign, evCopy };
    struct order_case {
        char const* label;
        std::function<std::vector<std::string>(std::size_t)> make;
        et_midway midway;
    };
    std::vector<order_case> const cases = {
        {"ladder", ladder, evNothing},
        {"sorted", sorted_names, evNothing},
        {"reversed", reversed, evNothing},
        {"shuffled", shuffled, evNothing},
        {"prefixes", prefixes, evNothing},
        {"ladder, cleared", ladder, evClear},
        {"ladder, assigned", ladder, evAssign},
        {"sorted, copied", sorted_names, evCopy},
        {"bytes above 127", high_bytes, evNothing},
        {"cells of three kinds", cells("drc"), evNothing},
        {"cells of five kinds", cells("mncrl"), evNothing},
        {"cells of three kinds, cleared", cells("drc"), evClear},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // From 60 the ladder makes 120 names, three kinds of cells 180 and five kinds 300;
        // prefixes stays at 25.
        std::vector<std::string> const names = c.make(60);
        block first;
        // Later steps go through this pointer, since the copy case moves on to a different block
        // half-way.
        block* b = &first;
        std::unique_ptr<block> copy;
        // The reference. std::set<std::string> compares chars as unsigned bytes, which is the
        // order wanted of the block.
        std::set<std::string> expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i == names.size() / 2 && c.midway != evNothing) {
                // This block is destroyed at the end of the if, so the assigned or copied block
                // has to take the remaining names without leaning on its source.
                block other;
                other.create_instance("m_other", instance::evTypeModel);
                // The names made so far leave the reference along with the block's instances. What
                // remains is the single instance of other, or nothing after clear().
                expected = {"m_other"};
                if (c.midway == evClear) {
                    b->clear();
                    expected.clear();
                } else if (c.midway == evAssign) {
                    *b = other;
                } else {
                    copy = std::make_unique<block>(other);
                    b = copy.get();
                }
            }
            instance& made = b->create_instance(names[i], instance::evTypeDevice);
            EXPECT_EQ(made.name, names[i]);
            // A true result shows that the name was new to the reference too, so the block was
            // right to accept it.
            EXPECT_TRUE(expected.insert(names[i]).second);
            if (i % 5 == 4) { // one held, the one before the last, the last: all taken
                // A copy of the name in the middle of the reference: at i = 4 five names are held
                // and the third in order is taken.
                std::string const held = *std::next(expected.begin(), expected.size() / 2);
                for (std::string const& again : {held, names[i - 1], names[i]}) {
                    // A name made before the half-way change is free again. Trying it as a
                    // duplicate would create it and upset the final comparison.
                    if (expected.count(again) != 0) {
                        EXPECT_THROW(b->create_instance(again, instance::evTypeModel),
                                     duplicate_instance)
                            << again;
                    }
                }
            }
        }
        std::vector<std::string> held;
        // Walking the instances gives the block's own order, which the last comparison checks. On
        // the way each key must agree with its instance's name, and a lookup must lead to that
        // same object rather than an equal one.
        for (auto const& [name, inst] : b->instances) {
            EXPECT_EQ(name, inst.name);
            EXPECT_EQ(&b->get_instance(name), &inst);
            held.push_back(name);
        }
        EXPECT_EQ(held, std::vector<std::string>(expected.begin(), expected.end()));
    }
}

// fill_block merges the block it is called on into its argument. The contents set by full_body are
// read back from the target one kind after another, so a kind the merge left out would show up
// here as missing.
TEST(block, merging_into_an_empty_block_copies_everything) {
    block const body = full_body();
    block target;
    body.fill_block(target);
    EXPECT_EQ(target.instances.size(), 2U);
    EXPECT_EQ(target.get_instance("r1").pins.size(), 2U);
    EXPECT_DOUBLE_EQ(target.get_instance("r1").parameters.get_double("r"), 1000.0);
    EXPECT_EQ(target.get_instance("x1").master, "inv");
    EXPECT_EQ(target.global_nets.count("vdd"), 1U);
    EXPECT_EQ(target.get_nested_item_name("mod", "nch"), "sub(amp)mod(nch)");
    EXPECT_DOUBLE_EQ(
        target.init_conditions[initial_conditions::evVoltage][granite::language::evIdVoltaic3]
            .get_double("out"),
        1.2);
    EXPECT_DOUBLE_EQ(
        target.node_sets["granite::all_analyses"][granite::language::evIdVoltaic3].get_double("n1"),
        0.5);
    EXPECT_EQ(target.aliases[evAliasModel].lookup("nch_alias", false), "nch");
    ASSERT_EQ(target.expands.size(), 1U);
    EXPECT_EQ(target.expands[0].inst, "x*");
    ASSERT_EQ(target.first_expands.size(), 1U);
    EXPECT_EQ(target.first_expands[0].master, "early");
    EXPECT_DOUBLE_EQ(target.parameters.get_double("w"), 1.0);
    EXPECT_EQ(body.instances.size(), 2U) << "the source is not changed";
}

// Only w is given: the target gets w = 2 in place of the body's 1, while l keeps its default of 3.
TEST(block, given_parameters_win_over_the_defaults) {
    block const body = full_body();
    granite::scope given;
    given.set_param("w", 2.0, false);
    block target;
    body.fill_block(target, given);
    EXPECT_DOUBLE_EQ(target.parameters.get_double("w"), 2.0);
    EXPECT_DOUBLE_EQ(target.parameters.get_double("l"), 3.0);
}

TEST(block, a_body_without_conditionals_is_walked_without_copying_its_instances) {
    // Everything but the instances merges as fill_block merges it; the instances to walk are
    // the body's own while nothing can add to them, else the merged ones.
    block const body = full_body();
    granite::scope given;
    given.set_param("w", 2.0, false);
    block kept;
    auto const& walked = body.fill_block_keeping_instances(kept, given);
    // Equal addresses prove that the walk uses the body's own instances; equal contents would not
    // rule out a copy.
    EXPECT_EQ(&walked, &body.instances);
    EXPECT_TRUE(kept.instances.empty());
    EXPECT_EQ(kept.global_nets.count("vdd"), 1U);
    EXPECT_EQ(kept.get_nested_item_name("mod", "nch"), "sub(amp)mod(nch)");
    EXPECT_EQ(kept.aliases[evAliasModel].lookup("nch_alias", false), "nch");
    EXPECT_EQ(kept.expands.size(), 1U);
    EXPECT_EQ(kept.first_expands.size(), 1U);
    EXPECT_DOUBLE_EQ(kept.parameters.get_double("w"), 2.0) << "the given values still win";
    EXPECT_DOUBLE_EQ(kept.parameters.get_double("l"), 3.0);

    // The condition is decided with the given w = 2, so the true branch applies and r_wide has to
    // join the body's instances. The default w = 1 would have left it out.
    block branching = full_body();
    branching.create_conditional(expr("w>1"))
        .get_block(true)
        .create_instance("r_wide", instance::evTypeDevice);
    block merged;
    auto const& walked_merged = branching.fill_block_keeping_instances(merged, given);
    EXPECT_EQ(&walked_merged, &merged.instances);
    std::vector<std::string> names;
    for (auto const& entry : walked_merged) {
        names.push_back(entry.first);
    }
    // Byte order puts the digit 1 before the underscore, hence r1 before r_wide.
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "r_wide", "x1"}));

    // The body has no conditionals, but this target already holds r9, which a walk over the body
    // alone would miss. With r1 and x1 merged in, there are three.
    block taken;
    taken.create_instance("r9", instance::evTypeDevice);
    EXPECT_EQ(&body.fill_block_keeping_instances(taken, given), &taken.instances)
        << "a target with instances of its own is merged into";
    EXPECT_EQ(taken.instances.size(), 3U);
}

TEST(block, a_block_for_look_ups_takes_no_node_values) {
    // Without node values, neither the body's nor a chosen branch's initial conditions and
    // node sets reach the target; the rest merges as with them.
    block body = full_body();
    block& wide = body.create_conditional(expr("w>1")).get_block(true);
    wide.create_instance("r_wide", instance::evTypeDevice);
    // The branch gets an initial condition as well as a nested name, to show that the flag reaches
    // the merge of a branch and drops only the former.
    wide.init_conditions[initial_conditions::evVoltage][granite::language::evIdVoltaic3].set_param(
        "wide", 0.7, false);
    wide.set_nested_item_name("mod", "pch", "sub(amp)mod(pch)");
    granite::scope given;
    given.set_param("w", 2.0, false);
    for (bool const with_node_values : {true, false}) {
        SCOPED_TRACE(with_node_values ? "with node values" : "without");
        block target;
        auto const& walked = body.fill_block_keeping_instances(target, given, with_node_values);
        // r1 and x1 from the body and r_wide from the branch, with either setting.
        EXPECT_EQ(walked.size(), 3U);
        EXPECT_EQ(target.get_nested_item_name("mod", "pch"), "sub(amp)mod(pch)");
        EXPECT_EQ(target.aliases[evAliasModel].lookup("nch_alias", false), "nch");
        EXPECT_DOUBLE_EQ(target.parameters.get_double("w"), 2.0);
        EXPECT_EQ(target.init_conditions.empty(), !with_node_values);
        EXPECT_EQ(target.node_sets.empty(), !with_node_values);
        // Read in this pass only, since operator[] would add the missing group and language to the
        // target.
        if (with_node_values) {
            auto& values = target.init_conditions[initial_conditions::evVoltage]
                                                 [granite::language::evIdVoltaic3];
            EXPECT_DOUBLE_EQ(values.get_double("out"), 1.2);
            EXPECT_DOUBLE_EQ(values.get_double("wide"), 0.7);
        }
    }
    EXPECT_FALSE(body.init_conditions.empty()) << "the source is not changed";
}

// area is w*l and is set before l, so it refers to a name that comes later. The given w = 2 and
// the default l = 3 make 6; a value worked out from the body's own w = 1 would be 3.
TEST(block, defaults_that_are_expressions_see_the_given_values) {
    block body;
    body.parameters.set_param("w", 1.0, false);
    body.parameters.set_param("area", expr("w*l"), false);
    body.parameters.set_param("l", 3.0, false);
    granite::scope given;
    given.set_param("w", 2.0, false);
    block target;
    body.fill_block(target, given);
    EXPECT_DOUBLE_EQ(target.parameters.get_double("area"), 6.0);
}

TEST(block, an_instance_taken_in_the_target_is_reported_and_kept) {
    // The count of live test_info objects starts at zero and is read again after the inner scope,
    // when both blocks are gone. A location that was never freed would leave it above zero.
    test_info::csLive = 0;
    {
        block source;
        source.create_instance("r1", instance::evTypeDevice)
            .set_parser_info(new test_info("b.vlt[9:1-9:8]"));
        block target;
        auto& kept = target.create_instance("r1", instance::evTypeModel);
        kept.set_parser_info(new test_info("a.vlt[2:1-2:8]"));

        message_capture capture;
        // The merge reports before it throws: the name, then the location in the source, then the
        // one in the target.
        EXPECT_THROW(source.fill_block(target), duplicate_instance);
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"HCO-2.2 r1 | b.vlt[9:1-9:8] | a.vlt[2:1-2:8]"});
        EXPECT_EQ(capture.all()[0].channel, "granite/hco/error");
        // Still the model kind of the target's r1, so the device from the source did not replace
        // it.
        EXPECT_EQ(target.get_instance("r1").flags, instance::csFlagModel);

        // Takes the location from the kept instance alone. The source's r1 still has one, yet the
        // message then names neither.
        kept.parser_info.reset();
        capture.clear();
        EXPECT_THROW(source.add_instance(target, source.get_instance("r1")), duplicate_instance);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-2.1 r1"})
            << "without both locations only the name";
    }
    EXPECT_EQ(test_info::csLive, 0);
}

// A subcircuit or model recorded in both blocks is an error, while the other kinds let the
// target's entry win. The exception's text carries the bare name, x out of sub(x).
TEST(block, nested_names_and_global_nets_merge_by_their_rules) {
    struct row {
        char const* short_key;
        char const* expected; // what() of the exception, or "" when accepted
        char const* why;
    };
    row const rows[] = {
        {"sub(x)",
         "granite::circuit::hierarchy::duplicate_subcircuit: Duplicate subcircuit found: x",
         "a subcircuit declared in both"},
        {"mod(x)", "granite::circuit::hierarchy::duplicate_model: Duplicate model found: x",
         "a model declared in both"},
        {"ps(x)", "", "other kinds keep the target's entry silently"},
        {"hdlvamodule(x)", "", "HDL kinds too"},
        {"ab(", "basic_string::substr", "a short key below four characters"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        block source;
        // Written straight into the map, so that a row can use a key of any shape.
        source.nested_item_names[r.short_key] = "source";
        block target;
        target.nested_item_names[r.short_key] = "target";
        std::string thrown;
        try {
            source.fill_block(target);
        } catch (std::exception const& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, r.expected);
        // Checked for the rows that throw as well as for those that pass: the target keeps its
        // entry in each.
        EXPECT_EQ(target.nested_item_names[r.short_key], "target");
    }
    // A net listed as global in both blocks throws, unlike the kinds above that merge silently.
    block source;
    source.global_nets.insert("vdd");
    block target;
    target.global_nets.insert("vdd");
    EXPECT_THROW(source.fill_block(target), duplicate_global_net);
}

// The result tells whether the name was recorded: the second call returns false and leaves the
// first value in place.
TEST(block, nested_item_names_are_recorded_once) {
    block b;
    EXPECT_TRUE(b.set_nested_item_name("sub", "a:b", "sub(a&colon;b)"));
    EXPECT_FALSE(b.set_nested_item_name("sub", "a:b", "other"));
    EXPECT_EQ(b.get_nested_item_name("sub", "a:b"), "sub(a&colon;b)") << "names are not escaped";
    EXPECT_EQ(b.get_nested_item_name("sub", "zz"), "");
    // The look-up goes from AB to a:b through the alias, and from there to the recorded key.
    b.aliases.edit(evAliasSubcircuit).insert_alias("AB", "a:b");
    EXPECT_EQ(b.get_nested_subcircuit_name("AB"), "sub(a&colon;b)");
    // Giving AB a second target raises nothing yet; the conflict comes out as an exception when
    // the name is looked up.
    b.aliases.edit(evAliasSubcircuit).insert_alias("AB", "c");
    EXPECT_THROW((void)b.get_nested_subcircuit_name("AB"), granite::duplicate_alias);
}

// A branch's map name is made of the block's map name, the conditional's name and then (true) or
// (false). The checks follow it through creation, renaming, nesting and clear().
TEST(block, conditionals_are_numbered_and_named_after_their_block) {
    block b;
    b.set_map_name("sub(amp)");
    conditional& first = b.create_conditional(expr("w>1"));
    EXPECT_EQ(first.name, "cond0");
    EXPECT_EQ(first.parent, &b);
    EXPECT_EQ(first.get_block(true).get_map_name(), "sub(amp)cond0(true)");
    // The const overload returns a pointer and makes nothing, so it can tell whether a branch
    // exists; the non-const one would create the branch by asking.
    EXPECT_EQ(static_cast<conditional const&>(first).get_block(false), nullptr)
        << "the other branch is made only when asked for";
    // first is used again after this, so adding a conditional must not move the ones already
    // stored.
    conditional& second = b.create_conditional(expr("w>2"));
    EXPECT_EQ(second.name, "cond1");
    EXPECT_EQ(first.name, "cond0") << "earlier references stay valid";

    // A conditional inside a branch takes the branch's name as its prefix.
    first.get_block(true).create_conditional(expr("l>1"));

    // The new name has to reach the branches below, including those of the conditional nested in
    // the true branch, whose names were built from the old prefix.
    b.set_map_name("sub(amp2)");
    EXPECT_EQ(first.get_block(true).get_map_name(), "sub(amp2)cond0(true)");
    ASSERT_NE(static_cast<conditional const&>(first).get_block(false), nullptr)
        << "renaming makes both branches";
    EXPECT_EQ(first.get_block(false).get_map_name(), "sub(amp2)cond0(false)");
    EXPECT_EQ(second.get_block(false).get_map_name(), "sub(amp2)cond1(false)");
    EXPECT_EQ(first.get_block(true).conditionals.front().get_block(false).get_map_name(),
              "sub(amp2)cond0(true)cond0(false)");

    // This destroys the conditionals, so first and second must not be used from here on.
    b.clear();
    EXPECT_TRUE(b.conditionals.empty());
    EXPECT_EQ(b.create_conditional(expr("1")).name, "cond0") << "clear restarts the numbering";
    EXPECT_EQ(b.get_map_name(), "sub(amp2)") << "clear keeps the map name";
}

// Each row stores one value as c and checks which branch the condition c picks from it.
TEST(block, the_condition_value_chooses_the_branch) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The expression is just z with a complex value bound to it. Both parts count: 0+0j is false,
    // while 0+1j is true although its real part is 0.
    granite::expression zero_complex("z");
    zero_complex.set_variable("z", std::complex<double>(0.0, 0.0));
    granite::expression one_i("z");
    one_i.set_variable("z", std::complex<double>(0.0, 1.0));

    struct row {
        std::function<void(granite::scope&)> set;
        // False leaves the true branch unmade, so a true condition has nothing to return but null.
        bool make_true;
        int expected; // 1 true branch, 0 false branch, -1 null
        char const* why;
    };
    row const rows[] = {
        {[](auto& s) { s.set_param("c", 0.0, false); }, true, 0, "0.0 is false"},
        {[&](auto& s) { s.set_param("c", nan, false); }, true, 0, "NaN is false"},
        {[&](auto& s) { s.set_param("c", zero_complex, false); }, true, 0, "0+0j is false"},
        {[&](auto& s) { s.set_param("c", one_i, false); }, true, 1, "0+1j is true"},
        {[](auto& s) { s.set_param("c", std::string(""), false); }, true, 0,
         "the empty text is false"},
        {[](auto& s) { s.set_param("c", std::string("a"), false); }, true, 1, "a text is true"},
        {[](auto& s) { s.set_param("c", 2.0, false); }, true, 1, "2 is true"},
        {[](auto& s) { s.set_param("c", -1e-300, false); }, true, 1, "tiny negative is true"},
        {[](auto& s) { s.set_param("c", 2.0, false); }, false, -1, "true, branch never made"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        block b;
        conditional& c = b.create_conditional(expr("c"));
        // The branches are made before the decision, because the const get_block used below does
        // not make one. t stays null when the row wants no true branch.
        block* t = r.make_true ? &c.get_block(true) : nullptr;
        block* f = &c.get_block(false);
        granite::scope s;
        r.set(s);
        // The values have to be resolved before the choice, as two of the rows store expressions
        // rather than plain values.
        ASSERT_TRUE(s.resolve_expressions(0));
        block const* chosen = static_cast<conditional const&>(c).get_block(s);
        // Compares addresses, so an equal but different block would not pass; -1 falls through to
        // null.
        EXPECT_EQ(chosen, r.expected == 1 ? t : r.expected == 0 ? f : nullptr);
    }
}

// With a = b = 1 the sum is 2 and the condition holds. With neither name it is 0 and fails; with
// only a = 5 it is 5 and holds.
TEST(block, a_condition_on_undefined_names_reads_them_as_0_and_warns_once) {
    block b;
    conditional& c = b.create_conditional(expr("a+b>1"));
    block& yes = c.get_block(true);
    block& no = c.get_block(false);
    granite::scope both;
    both.set_param("a", 1.0, false);
    both.set_param("b", 1.0, false);
    granite::scope neither;
    granite::scope only_a;
    only_a.set_param("a", 5.0, false);

    message_capture capture;
    conditional const& decide = c;
    // Decided first with both names bound, so that the next call would wrongly pick yes if the
    // values 1 and 1 lingered in the expression.
    EXPECT_EQ(decide.get_block(both), &yes);
    EXPECT_TRUE(capture.all().empty());
    EXPECT_EQ(decide.get_block(neither), &no) << "a and b read 0, not the values bound before";
    EXPECT_EQ(decide.get_block(only_a), &yes) << "b reads 0";
    EXPECT_EQ(decide.get_block(neither), &no);
    // Three decisions lacked a name, but only the first of them is reported, and since it lacked
    // both, the text lists a and b.
    ASSERT_EQ(capture.lines(), std::vector<std::string>{"HCO-29 a+b>1 | a, b"})
        << "one warning for the conditional";
    EXPECT_EQ(capture.all()[0].channel, "granite/hco/warn");

    granite::scope parent;
    parent.set_param("a", 1.0, false);
    parent.set_param("b", 1.0, false);
    // The child has no parameters of its own: a and b are found through the parent, and the sum is
    // 2 again.
    granite::scope child;
    child.set_parent(&parent);
    EXPECT_EQ(decide.get_block(child), &yes) << "names of parent scopes count";
}

// The outer condition is decided from the merged parameters. The chosen branch's own defaults then
// join them before the conditional inside that branch is decided.
TEST(block, conditionals_are_decided_in_the_merged_parameters_recursively) {
    block body;
    body.set_map_name("sub(s)");
    body.parameters.set_param("sel", 1.0, false);
    body.create_instance("r0", instance::evTypeDevice);
    conditional& outer = body.create_conditional(expr("sel==1"));
    block& one = outer.get_block(true);
    one.create_instance("r1", instance::evTypeDevice);
    // Only the true branch sets w, and the inner condition depends on it.
    one.parameters.set_param("w", 5.0, false);
    conditional& inner = one.create_conditional(expr("w>3"));
    inner.get_block(true).create_instance("r_wide", instance::evTypeDevice);
    inner.get_block(false).create_instance("r_narrow", instance::evTypeDevice);
    outer.get_block(false).create_instance("r2", instance::evTypeDevice);
    EXPECT_EQ(inner.get_block(true).get_map_name(), "sub(s)cond0(true)cond0(true)");

    struct row {
        std::vector<std::pair<char const*, double>> given;
        std::vector<std::string> expected;
        char const* why;
    };
    // In the second row sel = 2 rules out the true branch, so neither r1 nor an instance of the
    // inner conditional appears. In the third, w = 1 from outside keeps the branch's 5 from
    // applying, w>3 fails and r_narrow is taken.
    row const rows[] = {
        {{}, {"r0", "r1", "r_wide"}, "defaults: sel=1, then the branch's own w=5"},
        {{{"sel", 2.0}}, {"r0", "r2"}, "the false branch"},
        {{{"w", 1.0}}, {"r0", "r1", "r_narrow"}, "a given w beats the branch's default"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope given;
        for (auto const& [name, value] : r.given) {
            given.set_param(name, value, false);
        }
        block target;
        body.fill_block(target, given);
        std::vector<std::string> names;
        for (auto const& entry : target.instances) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(names, r.expected);
    }
}

// Copying has to duplicate the conditionals with their branches and point each copied conditional
// back at the new block. A shared branch would show in the addresses or in the number of live
// parser infos.
TEST(block, copies_are_deep_and_point_at_themselves) {
    test_info::csLive = 0;
    {
        block original = full_body();
        conditional& c = original.create_conditional(expr("w>0"));
        // The only parser info in this block, placed inside a branch so that the counts below also
        // tell whether branches are copied.
        c.get_block(true)
            .create_instance("deep", instance::evTypeDevice)
            .set_parser_info(new test_info("deep"));
        block copy(original);
        ASSERT_EQ(copy.conditionals.size(), 1U);
        EXPECT_EQ(copy.conditionals.front().parent, &copy);
        EXPECT_NE(copy.conditionals.front().get_block(true).instances.size(), 0U);
        EXPECT_NE(&copy.conditionals.front().get_block(true), &c.get_block(true));
        EXPECT_EQ(copy.get_map_name(), "sub(amp)");
        // The source block has cond0 only, so the copied counter gives 1; one that started over
        // would give the name cond0 a second time.
        EXPECT_EQ(copy.create_conditional(expr("1")).name, "cond1") << "the counter is copied";
        // One info in the source block and one in its copy; full_body sets none.
        EXPECT_EQ(test_info::csLive, 2);

        block assigned;
        // This conditional is there to be replaced. After the assignment three infos are expected,
        // one in each block; a fourth would mean that the one named gone was still alive.
        assigned.create_conditional(expr("1"))
            .get_block(true)
            .create_instance("gone", instance::evTypeDevice)
            .set_parser_info(new test_info("gone"));
        assigned = original;
        EXPECT_EQ(assigned.conditionals.front().parent, &assigned);
        EXPECT_EQ(test_info::csLive, 3) << "the branch replaced by the assignment was freed";
    }
    EXPECT_EQ(test_info::csLive, 0);
}

TEST(block, debug_lists_the_block) {
    block b;
    // Made as r2, r1, while the listing below expects r1 first.
    b.create_instance("r2", instance::evTypeDevice);
    b.create_instance("r1", instance::evTypeDevice);
    b.global_nets.insert("vdd");
    b.set_nested_item_name("mod", "m", "mod(m)");
    std::ostringstream os;
    b.debug(os);
    std::string const text = os.str();
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves open
    // what the scope prints after it.
    EXPECT_EQ(
        text.rfind("block---------------------------\n    instances:\n        r1\n        r2\n"
                   "    global nets:\n        vdd\n    nested items:\n        mod(m) = mod(m)\n"
                   "    scope:\n        ",
                   0),
        0U)
        << text;
}

// The last argument of set_param locks a value. The locked a keeps its 1 against the source's 2,
// the unlocked b takes 2, and the group and language missing in the target are created.
TEST(block, initial_conditions_and_nodesets_merge_keeping_locked_values) {
    using granite::language::evIdSpectre;
    using granite::language::evIdVoltaic3;
    initial_conditions target;
    target[initial_conditions::evVoltage][evIdVoltaic3].set_param("a", 1.0, true);
    target[initial_conditions::evVoltage][evIdVoltaic3].set_param("b", 1.0, false);
    initial_conditions source;
    source[initial_conditions::evVoltage][evIdVoltaic3].set_param("a", 2.0, false);
    source[initial_conditions::evVoltage][evIdVoltaic3].set_param("b", 2.0, false);
    source[initial_conditions::evCurrent][evIdSpectre].set_param("i1", 3.0, false);
    target += source;
    EXPECT_DOUBLE_EQ(target[initial_conditions::evVoltage][evIdVoltaic3].get_double("a"), 1.0);
    EXPECT_DOUBLE_EQ(target[initial_conditions::evVoltage][evIdVoltaic3].get_double("b"), 2.0);
    EXPECT_DOUBLE_EQ(target[initial_conditions::evCurrent][evIdSpectre].get_double("i1"), 3.0);
    // A set merged into itself returns at once; b is read again to show that it kept its value.
    target += target;
    EXPECT_DOUBLE_EQ(target[initial_conditions::evVoltage][evIdVoltaic3].get_double("b"), 2.0);

    granite::circuit::nodesets sets;
    granite::circuit::nodesets more;
    more["tran"][evIdVoltaic3].set_param("n", 0.7, false);
    sets += more;
    EXPECT_DOUBLE_EQ(sets["tran"][evIdVoltaic3].get_double("n"), 0.7);
}

// Taking another set's values merges as the copy does (locked values stay), moves the scopes
// missing here without the parent they were resolved against, and leaves the other empty.
TEST(block, node_values_taken_merge_as_the_copy_and_leave_the_source_empty) {
    using granite::language::evIdSpectre;
    using granite::language::evIdVoltaic3;
    granite::scope outer;
    outer.set_param("k", 5.0, false);
    // Called twice, so that the copying merge and the taking one start from equal sets and their
    // results can be compared.
    auto const make = [&outer] {
        initial_conditions target;
        target[initial_conditions::evVoltage][evIdVoltaic3].set_param("a", 1.0, true);
        target[initial_conditions::evVoltage][evIdVoltaic3].set_param("b", 1.0, false);
        initial_conditions source;
        source[initial_conditions::evVoltage][evIdVoltaic3].set_param("a", 2.0, false);
        source[initial_conditions::evVoltage][evIdVoltaic3].set_param("b", 2.0, false);
        source[initial_conditions::evCurrent][evIdSpectre].set_param("i1", 3.0, false);
        source[initial_conditions::evCurrent][evIdSpectre].set_parent(&outer);
        return std::pair{target, source};
    };
    auto [copied, kept] = make();
    copied += kept;
    auto [taken, source] = make();
    // std::move only selects the taking overload. Reading source afterwards is meaningful here
    // because take_groups clears it as its last step.
    taken += std::move(source);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(taken, copied);
    EXPECT_DOUBLE_EQ(taken[initial_conditions::evVoltage][evIdVoltaic3].get_double("a"), 1.0);
    EXPECT_DOUBLE_EQ(taken[initial_conditions::evVoltage][evIdVoltaic3].get_double("b"), 2.0);
    granite::scope const& moved = taken[initial_conditions::evCurrent][evIdSpectre];
    EXPECT_DOUBLE_EQ(moved.get_double("i1"), 3.0);
    EXPECT_EQ(moved.get_parent(), nullptr);
    EXPECT_DOUBLE_EQ(moved.get_double("k"), 0.0); // read along the chain it no longer has

    // The dc scope is in both sets, so n is copied in beside m; the tran scope is missing here and
    // is moved over whole.
    granite::circuit::nodesets sets;
    sets["dc"][evIdVoltaic3].set_param("m", 0.5, false);
    granite::circuit::nodesets more;
    more["dc"][evIdVoltaic3].set_param("n", 0.6, false);
    more["tran"][evIdVoltaic3].set_param("n", 0.7, false);
    // The parent is set on the very scope that is going to be moved, so the null parent checked at
    // the end comes from the merge detaching it.
    more["tran"][evIdVoltaic3].set_parent(&outer);
    sets += std::move(more);
    EXPECT_TRUE(more.empty());
    EXPECT_DOUBLE_EQ(sets["dc"][evIdVoltaic3].get_double("m"), 0.5);
    EXPECT_DOUBLE_EQ(sets["dc"][evIdVoltaic3].get_double("n"), 0.6);
    EXPECT_DOUBLE_EQ(sets["tran"][evIdVoltaic3].get_double("n"), 0.7);
    EXPECT_EQ(sets["tran"][evIdVoltaic3].get_parent(), nullptr);
}

// Each set gets two groups with different languages, so a loop that stopped after the first would
// leave one name without its prefix.
TEST(block, node_values_take_a_prefix_in_every_group_and_language) {
    using granite::language::evIdSpectre;
    using granite::language::evIdVoltaic3;
    initial_conditions ic;
    ic[initial_conditions::evVoltage][evIdVoltaic3].set_param("a", 1.0, false);
    ic[initial_conditions::evCurrent][evIdSpectre].set_param("b", 2.0, false);
    ic.add_prefix("x1.");
    EXPECT_EQ(ic[initial_conditions::evVoltage][evIdVoltaic3].find_entry("a"), nullptr);
    EXPECT_DOUBLE_EQ(ic[initial_conditions::evVoltage][evIdVoltaic3].get_double("x1.a"), 1.0);
    EXPECT_DOUBLE_EQ(ic[initial_conditions::evCurrent][evIdSpectre].get_double("x1.b"), 2.0);

    granite::circuit::nodesets sets;
    sets["tran"][evIdVoltaic3].set_param("n", 0.5, false);
    sets["dc"][evIdSpectre].set_param("m", 0.6, false);
    sets.add_prefix("x2.");
    EXPECT_DOUBLE_EQ(sets["tran"][evIdVoltaic3].get_double("x2.n"), 0.5);
    EXPECT_DOUBLE_EQ(sets["dc"][evIdSpectre].get_double("x2.m"), 0.6);
    // A single entry shows that the prefixed name took the place of the old one instead of joining
    // it.
    EXPECT_EQ(sets["dc"][evIdSpectre].get_params().size(), 1U);
}

// A name first goes through the model aliases and is then looked up as a nested mod key. nch has
// no alias and passes unchanged, and an alias with two targets throws at the look-up.
TEST(block, nested_model_names_go_through_the_model_aliases) {
    block b;
    b.set_nested_item_name("mod", "nch", "sub(a)mod(nch)");
    b.aliases.edit(evAliasModel).insert_alias("NCH", "nch");
    EXPECT_EQ(b.get_nested_model_name("NCH"), "sub(a)mod(nch)");
    EXPECT_EQ(b.get_nested_model_name("nch"), "sub(a)mod(nch)");
    EXPECT_EQ(b.get_nested_model_name("pch"), "") << "a key the block lacks is no error";
    b.aliases.edit(evAliasModel).insert_alias("NCH", "other");
    EXPECT_THROW((void)b.get_nested_model_name("NCH"), granite::duplicate_alias);
}

// A block makes its alias maps on its first alias only: looking names up, merging a block
// without aliases and copying it make none (a plain body then costs no maps); copies of maps
// are deep, and clearing empties them but keeps their parents.
TEST(block, alias_maps_are_made_by_the_first_alias) {
    block plain;
    // The look-ups, the merge and the copy come before the emptiness checks on purpose, since each
    // of them could make the maps by merely reading.
    EXPECT_EQ(plain.get_nested_model_name("nch"), "");
    EXPECT_EQ(plain.get_nested_subcircuit_name("amp"), "");
    block target;
    plain.fill_block(target);
    block copy(plain);
    EXPECT_TRUE(plain.aliases.empty());
    EXPECT_TRUE(target.aliases.empty()) << "merging a block without aliases made maps";
    EXPECT_TRUE(copy.aliases.empty());

    block named = full_body();
    ASSERT_FALSE(named.aliases.empty());
    named.fill_block(target);
    EXPECT_EQ(target.aliases[evAliasModel].lookup("nch_alias", false), "nch");
    block named_copy(named);
    // Only the copy gets this alias. The source block must then answer other with other itself,
    // which is what lookup returns for a name without an alias.
    named_copy.aliases.edit(evAliasModel).insert_alias("other", "pch");
    EXPECT_EQ(named.aliases[evAliasModel].lookup("other", false), "other") << "a shallow copy";

    granite::alias_map above;
    // Set on the subcircuit map while the alias sits in the model map, so one clear() shows both
    // that aliases go and that the parent link stays.
    named.aliases.edit(evAliasSubcircuit).parent = &above;
    named.clear();
    EXPECT_EQ(named.aliases[evAliasModel].lookup("nch_alias", false), "nch_alias");
    EXPECT_EQ(named.aliases[evAliasSubcircuit].parent, &above);
}

// Eight characters are replaced by named forms and other text is left alone, so the brackets that
// structure a key cannot occur inside an escaped name.
TEST(key_encoding, escape_and_unescape_table) {
    using osprey::utils::string::escape_string;
    using osprey::utils::string::unescape_string;
    EXPECT_EQ(escape_string("a(b):c"), "a&lparen;b&rparen;&colon;c");
    EXPECT_EQ(escape_string("plain_name.1"), "plain_name.1");
    // The ampersand is escaped too, so a text that already contains something like &lt; comes back
    // as it was and does not turn into <.
    EXPECT_EQ(escape_string("&:()<>'\""), "&amp;&colon;&lparen;&rparen;&lt;&gt;&apos;&quot;");
    EXPECT_EQ(unescape_string("a&lparen;b&rparen;"), "a(b)");
    EXPECT_EQ(unescape_string("&amp;&amp;"), "&&");
    // A semicolon with no ampersand before it is plain text.
    EXPECT_EQ(unescape_string("x;y"), "x;y");
    // A form cut off before its semicolon is dropped, not kept as text.
    EXPECT_EQ(unescape_string("tail&amp"), "tail");
    EXPECT_EQ(unescape_string("&lt;&gt;&apos;&quot;&colon;"), "<>'\":");
}

TEST(key_encoding, random_texts_of_the_special_characters_round_trip) {
    // With the seed fixed, a failing text can be met again.
    std::mt19937 random(20240613);
    // The a and the semicolon have no escaped form of their own, but together with & they make
    // texts that look like pieces of one.
    std::string const alphabet = "&:()<>'\"a;";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += alphabet[pick(random)];
        }
        std::string const escaped = osprey::utils::string::escape_string(text);
        // & and ; are left out of this search because the escaped forms themselves are written
        // with them.
        ASSERT_EQ(escaped.find_first_of("():<>'\""), std::string::npos) << text;
        ASSERT_EQ(osprey::utils::string::unescape_string(escaped), text);
    }
}

} // namespace

// Output selectors: which names each kind selects, its expression text and printed form, the
// exceptions, the precedence order keys and the tried/selected marks.
#include "voltaic/output/selector.h"
#include "voltaic/output/selector_records.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace voltaic::output;

namespace {

// A candidate name and the answer check() must give for it.
struct name_row {
    char const* name;
    bool selected;
};

// Runs check() on each row and puts the selector's printed form and the name into a failure
// message. check() also sets marks in the selector's state, const or not, so tests that compare
// the state call it directly.
void expect_selects(selector const& s, std::vector<name_row> const& rows) {
    for (auto const& r : rows)
        EXPECT_EQ(s.check(r.name), r.selected) << s.to_string() << " " << r.name;
}

} // namespace

TEST(selectors, match_selects_one_name_whatever_its_case) {
    selector_match const m("X1.OUT");
    // "x1xout" shows that the dot is taken literally and not as any character. "x1.out2" and
    // "1.out" show that the whole name has to agree, not a part of it.
    expect_selects(m, {{"x1.out", true},
                       {"X1.OUT", true},
                       {"x1.Out", true},
                       {"x1.out2", false},
                       {"x1xout", false},
                       {"1.out", false}});
    EXPECT_EQ(m.get_selector_precedence(), 9);
    EXPECT_TRUE(m.is_specific());
    EXPECT_EQ(m.get_regex_str(), "X1.OUT"); // unescaped
    EXPECT_EQ(m.to_string(), "MATCH(X1.OUT)");

    selector_match exact("X1.OUT");
    // Set after construction and still effective, so the comparison mode is not fixed when the
    // selector is made.
    exact.case_sensitive = true;
    expect_selects(exact, {{"X1.OUT", true}, {"x1.out", false}});
}

TEST(selectors, top_selects_names_up_to_a_depth) {
    selector_top const top0(0);
    // The depth counts the dots allowed in a name. With {0,0} no dotted level may follow the first
    // part, so "x1.out" is refused; depth 1 lets it in and refuses "x1.x2.out".
    expect_selects(top0, {{"out", true}, {"xamp", true}, {"x1.out", false}});
    EXPECT_EQ(top0.get_regex_str(), "^x?[^(\\.)]*((\\.)x?[^(\\.)]*){0,0}$");
    EXPECT_EQ(top0.to_string(), "TOP(0)");
    EXPECT_EQ(top0.get_selector_precedence(), 2);
    EXPECT_EQ(top0.get_delimiter(), "\\.");

    selector_top const top1(1);
    expect_selects(top1, {{"out", true}, {"x1.out", true}, {"x1.x2.out", false}});
}

TEST(selectors, top_from_selects_names_below_one_instance) {
    selector_top_from const s(new selector_regex("x1"), 0);
    // The upper bound is the depth plus one, since the levels are counted below the instance:
    // depth 0 gives {0,1}. "x12.out" is refused because after x1 only a dot or the end may follow.
    EXPECT_EQ(s.get_regex_str(), "^x1((\\.)x?[^(\\.)]*){0,1}$");
    expect_selects(s, {{"x1.out", true},
                       {"x1", true},
                       {"X1.OUT", true},
                       {"x1.x2.out", false},
                       {"x12.out", false},
                       {"x2.out", false}});
    EXPECT_EQ(s.to_string(), "TOP_FROM(0,REGEX(x1))");
    EXPECT_EQ(s.get_selector_precedence(), 4);

    // A null inner selector is allowed: it adds nothing to the expression, which then begins with
    // the level group, and prints as NULL. Depth 2 gives {0,3}.
    selector_top_from const none(nullptr, 2);
    EXPECT_EQ(none.to_string(), "TOP_FROM(2,NULL)");
    EXPECT_EQ(none.get_regex_str(), "^((\\.)x?[^(\\.)]*){0,3}$");
}

TEST(selectors, regex_searches_the_whole_name_ignoring_case) {
    selector_regex const r("out");
    // The expression may be found anywhere in the name, so "outer" is selected too. A caller who
    // wants the whole name has to write the anchors.
    expect_selects(r, {{"out", true}, {"x1.OUT", true}, {"outer", true}, {"in", false}});
    EXPECT_EQ(r.get_selector_precedence(), 3);
    EXPECT_FALSE(r.is_specific());
    EXPECT_EQ(r.to_string(), "REGEX(out)");

    // An empty expression found anywhere would fit every name; here it selects nothing.
    selector_regex const empty("");
    EXPECT_FALSE(empty.check("anything"));
    // A malformed expression is refused in the constructor, so no selector with an unusable
    // expression comes into being.
    EXPECT_THROW(selector_regex("("), boost::regex_error);
}

TEST(selectors, all_with_an_exception) {
    selector_all s;
    s.add_exception(new selector_match("vdd"));
    // check() cannot rest on this text alone: at the start of "vdd2" the look-ahead would refuse
    // the name as well, yet it is selected below.
    EXPECT_EQ(s.get_regex_str(), "(?!(vdd)).*");
    EXPECT_EQ(s.to_string(), "ALL() EXCEPT MATCH(vdd)");
    EXPECT_FALSE(s.check("VDD"));
    auto const& e = *s.get_exceptions().front();
    // The exception was tried and did select "VDD", so it holds both marks. The outer selector
    // holds only the tried mark, because the name was excluded in the end.
    EXPECT_EQ(e.state, selector::csTried | selector::csSelected);
    EXPECT_EQ(s.state, selector::csTried);
    // An exact exception excludes exactly its name.
    EXPECT_TRUE(s.check("vdd2"));
    EXPECT_EQ(s.state, selector::csTried | selector::csSelected);
}

TEST(selectors, exceptions_of_expression_kinds_exclude_exactly_what_they_select) {
    selector_regex r("out");
    r.add_exception(new selector_match("x1.out"));
    // The look-ahead is tested where "out" begins. In "x1.out" that is after the dot, where the
    // remaining text is "out" and not "x1.out", so the expression by itself would let the name
    // through. The exclusion comes from asking the exception.
    EXPECT_EQ(r.get_regex_str(), "(?!(x1.out))out"); // the printed form keeps the look-ahead
    EXPECT_EQ(r.to_string(), "REGEX(out) EXCEPT MATCH(x1.out)");
    expect_selects(
        r,
        {{"x1.out", false}, {"X1.OUT", false}, {"x2.out", true}, {"out", true}, {"x1.out2", true}});
    // Through a selector_regex reference the same.
    selector_regex const& as_regex = r;
    // The exceptions must count whatever static type the caller holds.
    EXPECT_FALSE(as_regex.check("x1.out"));

    selector_top top(1);
    // Exceptions work alike for kinds that build their own expression: "x2.out" lies within depth
    // 1 and is taken out only by the exception.
    top.add_exception(new selector_regex("^x2"));
    expect_selects(top, {{"x1.out", true}, {"x2.out", false}, {"out", true}});
    EXPECT_EQ(top.to_string(), "TOP(1) EXCEPT REGEX(^x2)");

    // An exception's own exception: every name but those beginning with x, x9 excepted from
    // that exception, so x9 is selected after all.
    selector_all outer;
    auto* inner = new selector_regex("^x");
    inner->add_exception(new selector_match("x9"));
    outer.add_exception(inner);
    expect_selects(outer, {{"x1", false}, {"x9", true}, {"y", true}});
    EXPECT_EQ(outer.to_string(), "ALL() EXCEPT REGEX(^x) EXCEPT MATCH(x9)");
}

TEST(selectors, order_keys_put_all_first_and_exact_matches_last) {
    selector_all const all;
    selector_regex regex("a");
    regex.add_exception(new selector_match("b"));
    selector_match const match("c");
    selector_top const top(0);
    selector_top_from const from(nullptr, 0);
    selector_subcircuit const sub;
    // The keys here equal 100 + 10 * precedence, plus 1 for the regex with its one exception: a
    // match has precedence 9, so 190, and the regex has 3, so 131. A change of precedence
    // therefore changes the order as well.
    EXPECT_EQ(all.order_key(), 110u);
    EXPECT_EQ(regex.order_key(), 131u);
    EXPECT_EQ(match.order_key(), 190u);
    EXPECT_EQ(top.order_key(), 120u);
    EXPECT_EQ(from.order_key(), 140u);
    EXPECT_EQ(sub.order_key(), 150u);
    // A missing selector has key 0, below all the kinds above.
    EXPECT_EQ(order_key_of(nullptr), 0u);
    EXPECT_EQ(order_key_of(&match), 190u);
}

TEST(selectors, state_marks_tried_and_selected) {
    selector_match const never("a");
    // Construction leaves no mark; only check() sets them, so state 0 means the selector was never
    // asked.
    EXPECT_EQ(never.state, 0u);
    selector_match const tried("a");
    EXPECT_FALSE(tried.check("b"));
    EXPECT_EQ(tried.state, selector::csTried);
    EXPECT_TRUE(tried.check("a"));
    EXPECT_FALSE(tried.check("c"));
    EXPECT_EQ(tried.state, selector::csTried | selector::csSelected); // bits are only gained
}

TEST(selectors, subcircuit_selects_the_instances_of_a_master) {
    granite::circuit::flattened circuit;
    auto& subs = circuit.get_subcircuits();
    // Called more than once for the same name below, so it relies on add_name giving back the id
    // of a name that is already there.
    auto inst = [&](std::string const& n) {
        return circuit.get_names().get_map(granite::circuit::id::evSubcircuit).add_name(n);
    };
    // The record carries the combined key of "sub" and the master's name, not the plain name. A
    // selector can look for either: subckt_name takes the plain one, master_name the key.
    auto record = [](std::string const& master) {
        granite::circuit::subcircuit r;
        r.name = granite::circuit::hierarchical::build_hco_name("sub", master);
        return r;
    };
    subs.set_root_subcircuit(inst(""), record("root"));
    // x1 comes before x1.x3, so a parent's record exists by the time its child is attached.
    for (auto const& [name, master, parent] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"x1", "amp", ""}, {"x2", "buf", ""}, {"x1.x3", "amp", "x1"}}) {
        subs.add_subcircuit(inst(name), record(master));
        subs.set_parent(inst(name), inst(parent));
    }

    // With no master and no pattern the expression is empty and no name is selected, the same rule
    // as for an empty regex.
    selector_subcircuit none;
    EXPECT_EQ(none.get_regex_str(), "");
    EXPECT_FALSE(none.check("x1.out"));
    EXPECT_EQ(none.to_string(), "SUBCKT()");

    selector_subcircuit amp;
    amp.subckt_name = "amp";
    // The criteria have to be set before this call, which looks up the matching instances in the
    // circuit and builds the expression from them. check() then works on names alone.
    amp.prepare_selector(circuit);
    // x1 and the nested x1.x3 are both of master amp; x2 is of buf.
    ASSERT_EQ(amp.instances.size(), 2u);
    auto const text = amp.get_regex_str();
    // The order in which the instances are found is not fixed, so both orders of the alternatives
    // are accepted.
    EXPECT_TRUE(text == "^(x1|x1\\.x3)(\\.|$)" || text == "^(x1\\.x3|x1)(\\.|$)") << text;
    // After the instance name a dot or the end must follow, which keeps x1 from selecting
    // "x11.out". "x1xx3" would pass if the dot in x1.x3 were not escaped.
    expect_selects(amp, {{"x1", true},
                         {"x1.out", true},
                         {"x1.x3.n1", true},
                         {"x2.out", false},
                         {"x11.out", false},
                         {"x1xx3", false}});
    EXPECT_EQ(amp.to_string(), "SUBCKT(amp)");
    EXPECT_EQ(amp.get_selector_precedence(), 5);

    selector_subcircuit by_key;
    by_key.master_name = granite::circuit::hierarchical::build_hco_name("sub", "buf");
    // The pattern is appended after the instance part and its dot, so it applies to the rest of
    // the name: x2.out would fit, x1.out would not.
    by_key.instance_pattern = "out$";
    by_key.prepare_selector(circuit);
    EXPECT_EQ(by_key.get_regex_str(), "^(x2)(\\.|$)out$");
    // The printed form shows subckt_name, which is empty here; a master given by key does not
    // appear in it.
    EXPECT_EQ(by_key.to_string(), "SUBCKT()INST(out$)");

    selector_subcircuit only_pattern;
    only_pattern.instance_pattern = "x.*";
    // Without a master no circuit is needed, so the expression is built directly. The pattern is
    // then anchored at the start of the whole name.
    only_pattern.build_regex();
    EXPECT_EQ(only_pattern.get_regex_str(), "^x.*");
    expect_selects(only_pattern, {{"X5", true}, {"y", false}});
}

TEST(selectors, memory_counts_the_exceptions) {
    selector_all plain;
    selector_all with;
    with.add_exception(new selector_match("a"));
    // The exception slot and the exception itself.
    EXPECT_GE(with.get_mem_usage(), plain.get_mem_usage() + sizeof(void*) + sizeof(selector));

    variable_selector v;
    auto const empty = v.get_mem_usage();
    v.parameters.insert(std::string(100, 'p'));
    v.noise_currents.insert("id");
    // At least the 100 characters of the long name and one pointer for each of the two entries.
    EXPECT_GE(v.get_mem_usage() - empty, 100u + 2 * sizeof(void*));
}

TEST(measure_scope, unique_names_carry_the_scope_below_top_level) {
    struct row {
        measure_scope::et_type type;
        char const* want;
    } const rows[] = {{measure_scope::evTop, "m1"},
                      {measure_scope::evSubcircuit, "x1.m1"},
                      {measure_scope::evDevice, "x1.m1"},
                      {measure_scope::evNet, "x1.m1"}};
    // At top level the scope's name is ignored even though one is given; the other three types put
    // it and a dot in front.
    for (auto const& r : rows)
        EXPECT_EQ(measure_scope(r.type, "x1").build_unique_measure_name("m1"), r.want);
}

TEST(selector_records, node_records_own_their_selector_and_device_records_nothing) {
    // Deleting the node record deletes its selector (seen through LSan / ASan in the sanitizer
    // build); the device record leaves both to its owner.
    auto* s = new selector_match("n1");
    { node_selector const n(s, node_selector::csVoltage | node_selector::csCharge); }
    // kept and vars are on the stack and outlive the records of the inner block. A record that
    // deleted either would free memory that never came from new.
    selector_match kept("d1");
    variable_selector vars;
    {
        device_selector const d(&kept, &vars);
        // These two get a selector straight from new and the test keeps no pointer to it, so the
        // records themselves have to delete it. The variables are shared by all three records and
        // belong to none.
        pin_selector const p(new selector_all(), &vars);
        power_selector const w(new selector_all(), &vars);
    }
    // Used after the device record is gone, which shows that the selector it pointed to is still
    // whole.
    EXPECT_TRUE(kept.check("D1"));
}

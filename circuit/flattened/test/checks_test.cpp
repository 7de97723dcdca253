// Parameter checks (the nonlinear-check trees) and model-selection rules.
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/devices_impl/mselect.h"
#include "granite/circuit/flattened/devices_impl/scope_check.h"
#include "granite/circuit/flattened/parameter.h"

#include "../src/scope_check_settle.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::devices;
using namespace granite::circuit::devices_impl;

// Builds a scope holding one numeric parameter. It returns by value, while the row tables below
// keep pointers to scopes, so a scope used in a row needs a named variable that outlives the loop.
granite::scope scope_with(std::string const& name, double value) {
    granite::scope s;
    s.set_param(name, value, false);
    return s;
}

TEST(scope_check, parameter_tests) {
    granite::scope const none;
    granite::scope const w2 = scope_with("w", 2e-6);
    granite::scope const w1 = scope_with("w", 1e-6);
    granite::scope const w0 = scope_with("w", 0.0);
    granite::scope text;
    text.set_param("w", std::string("wide"), false);
    // The parent's w of 5e-6 would pass "> 1e-6", so a lookup that followed the parent link would
    // turn the child row true. The child holds a pointer to parent, which therefore has to be
    // declared first and outlive it.
    granite::scope parent = scope_with("w", 5e-6);
    granite::scope child;
    child.set_parent(&parent);
    granite::scope expr;
    expr.set_param("x", granite::expression("1+2"), false);
    // Resolving comes before the table runs, so that "1+2" has its value: 3 >= 3.0 then holds
    // exactly at the bound. If it fails, the assertion ends the test here instead of letting the
    // row fail for a less clear reason. The scope text_expr below is not resolved before its
    // check.
    ASSERT_TRUE(expr.resolve_expressions(0));
    granite::scope text_expr;
    text_expr.set_param("x", granite::expression("\"abc\""), false);

    using p = scope_check_param;
    struct row {
        p::et_test test;
        double value;
        std::string name;
        granite::scope const* instance;
        bool expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {p::evGreater, 1e-6, "w", &w2, true, "2e-6 > 1e-6"},
        {p::evGreater, 1e-6, "w", &w1, false, "not strictly greater"},
        {p::evGreater, 1e-6, "w", &none, false, "absent fails every comparison"},
        {p::evGreater, 1e-6, "w", &text, false, "a text never compares"},
        {p::evNotAvailable, 0.0, "w", &none, true, "n/a holds for an absent parameter"},
        {p::evNotAvailable, 0.0, "w", &w0, false, "n/a fails for a present one, even 0"},
        {p::evGreater, 1e-6, "w", &child, false, "a parent's parameter is not present"},
        {p::evNotAvailable, 0.0, "w", &child, true, "and so counts as absent"},
        {p::evGreaterEqual, 3.0, "x", &expr, true, "an expression is evaluated"},
        {p::evEqual, 0.0, "x", &text_expr, true, "a value that is not real reads as 0"},
        {p::evNotEqual, 0.0, "w", &w0, false, "!= 0 of 0"},
        {p::evLess, 1e-6, "w", &w0, true, "<"},
        {p::evLessEqual, 1e-6, "w", &w1, true, "<= at the bound"},
    };
    // An empty model scope: a check with the instance as its source must give the same answer
    // whether or not a model is passed along.
    granite::scope const model;
    for (row const& r : rows) {
        // Adds the row's reason to a failure message, since the line number alone is the same for
        // every row.
        SCOPED_TRACE(r.why);
        p const check(scope_check::evInstance, r.name, r.test, r.value);
        EXPECT_EQ(check.check(*r.instance), r.expected);
        EXPECT_EQ(check.check(*r.instance, model), r.expected);
    }

    // A model check: read from the model scope; the one-scope form is false even for n/a.
    p const on_model(scope_check::evModel, "w", p::evNotAvailable, 0.0);
    // w is missing from the scope given, so a plain n/a test would be true. The answer is false
    // because this form has no model scope to read from.
    EXPECT_FALSE(on_model.check(none));
    // The two scopes are swapped between this line and the next, so only a check that reads the
    // second one passes both: w is absent from the model here and present there.
    EXPECT_TRUE(on_model.check(w2, none));
    EXPECT_FALSE(on_model.check(none, w2));
    EXPECT_TRUE(p(scope_check::evModel, "w", p::evGreater, 1e-6).check(none, w2));
}

TEST(scope_check, printed_forms) {
    using p = scope_check_param;
    struct row {
        std::string text;
        std::string expected;
    };
    // With no members, the opening "[ " and the closing " ]" meet, which gives the two spaces in
    // the expected "[  ]".
    scope_check_group empty_or;
    std::vector<row> const rows = {
        {p(scope_check::evInstance, "w", p::evGreater, 1e-6).to_string(), "I[w] > 1e-06"},
        {p(scope_check::evInstance, "heat", p::evNotAvailable, 0.0).to_string(), "I[heat] n/a"},
        {p(scope_check::evModel, "rth", p::evNotEqual, 0.0).to_string(), "M[rth] != 0"},
        {p(scope_check::evInstance, "a", p::evEqual, 1e-12).to_string(), "I[a] == 1e-12"},
        {p(scope_check::evInstance, "a", p::evLessEqual, 0.5).to_string(), "I[a] <= 0.5"},
        {scope_check_expression(scope_check::evInstance, "r").to_string(), "I[r] expression"},
        {empty_or.to_string(), "[  ]"},
        {scope_check_defaults("resistor", scope_check::evInstance, "heat",
                              scope_check_defaults::evAny, p::evNotEqual, 0.0)
             .to_string(),
         "resistor(def)I[heat] != 0"},
        {scope_check_defaults("m", scope_check::evModel, "x", scope_check_defaults::evNType,
                              p::evLess, 2.0)
             .to_string(),
         "m(defN)M[x] < 2"},
        {scope_check_defaults("m", scope_check::evModel, "x", scope_check_defaults::evPType,
                              p::evLess, 2.0)
             .to_string(),
         "m(defP)M[x] < 2"},
    };
    for (row const& r : rows) {
        EXPECT_EQ(r.text, r.expected);
    }
}

// The resistor's condition: self-heating (heat given non-zero, or not given while its default
// is non-zero) with a non-zero thermal resistance, or a resistance of circuit quantities.
scope_check_group resistor_condition(std::string const& type = "chk_resistor") {
    using p = scope_check_param;
    // The n/a member keeps the default from overruling a given value: with heat=0 on the instance
    // and a default of 1, n/a is false, so this group is false and heating stays off.
    scope_check_group heat_default(scope_check_group::evAnd);
    heat_default.add_check(p(scope_check::evInstance, "heat", p::evNotAvailable, 0.0))
        .add_check(scope_check_defaults(type, scope_check::evInstance, "heat",
                                        scope_check_defaults::evAny, p::evNotEqual, 0.0));
    scope_check_group heat(scope_check_group::evOr);
    heat.add_check(heat_default).add_check(p(scope_check::evInstance, "heat", p::evNotEqual, 0.0));
    // The model's rth counts only when the instance gives none. An instance rth of 0 makes both
    // branches of the rth group false, even if the model has rth=10.
    scope_check_group rth_model(scope_check_group::evAnd);
    rth_model.add_check(p(scope_check::evInstance, "rth", p::evNotAvailable, 0.0))
        .add_check(p(scope_check::evModel, "rth", p::evNotEqual, 0.0));
    scope_check_group rth(scope_check_group::evOr);
    rth.add_check(p(scope_check::evInstance, "rth", p::evNotEqual, 0.0)).add_check(rth_model);
    scope_check_group self_heating(scope_check_group::evAnd);
    self_heating.add_check(heat).add_check(rth);
    // The second branch stands apart from self-heating, so an r that depends on circuit quantities
    // is enough with heat and rth both missing. The groups added here are locals and a temporary,
    // so the returned tree must hold its own copies of them.
    scope_check_group whole(scope_check_group::evOr);
    whole.add_check(self_heating).add_check(scope_check_expression(scope_check::evInstance, "r"));
    return whole;
}

TEST(scope_check, the_resistor_condition) {
    // The defaults must be registered before the condition is checked, because its heat branch
    // looks them up by this type name. Registration goes through static members of devices and
    // outlasts the test, so a new test should use a type name of its own.
    devices::add_instance_parameters("chk_resistor")("heat", 0).def(0.0)("r", 1).def(1.0).finish();
    scope_check_group const condition = resistor_condition();
    // Members print in the order they were added, and each nested group brings its own brackets.
    // Reordering the add_check calls in resistor_condition changes this text.
    EXPECT_EQ(condition.to_string(),
              "[ [ [ [ I[heat] n/a AND chk_resistor(def)I[heat] != 0 ] OR I[heat] != 0 ] AND "
              "[ I[rth] != 0 OR [ I[rth] n/a AND M[rth] != 0 ] ] ] OR I[r] expression ]");
    std::ostringstream printed;
    // The cast streams the tree through its base class, so this also shows that printing follows
    // the real type of the object and not the static one.
    printed << static_cast<scope_check const&>(condition);
    EXPECT_EQ(printed.str(), condition.to_string());

    granite::scope heated;
    heated.set_param("heat", 1.0, false);
    granite::scope model_rth = scope_with("rth", 10.0);
    granite::scope const none;
    granite::scope controlled;
    // Left as an unresolved expression on purpose: v(a) is a node voltage and has no fixed value
    // here. The check is about what the expression depends on.
    controlled.set_param("r", granite::expression("v(a)*2"), false);
    granite::scope constant_r;
    // Also given as an expression, but 2*3 depends on nothing in the circuit. Together with the
    // scope above it shows that being written as an expression is not enough to make the "r"
    // member true.
    constant_r.set_param("r", granite::expression("2*3"), false);

    struct row {
        granite::scope const* instance;
        granite::scope const* model;
        bool expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {&heated, &model_rth, true, "heat on, rth from the model"},
        {&heated, &none, false, "heat on but no thermal resistance"},
        {&none, &model_rth, false, "heat not given and its default is 0"},
        {&controlled, &none, true, "a resistance of a node voltage"},
        {&constant_r, &none, false, "an expression without controls"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The two-scope form is needed because the rth branch can read the model. In the first row
        // heat=1 passes directly, the instance has no rth, and the model's 10 is non-zero, so both
        // halves of the AND hold.
        EXPECT_EQ(condition.check(*r.instance, *r.model), r.expected);
    }
}

TEST(scope_check, groups_copies_and_defaults) {
    using p = scope_check_param;
    granite::scope const none;
    // Both are asked about an empty scope, where the absence test is true and the comparison
    // false. That gives one fixed true member and one fixed false member for building groups.
    p const yes(scope_check::evInstance, "w", p::evNotAvailable, 0.0);
    p const no(scope_check::evInstance, "w", p::evGreater, 0.0);

    // An AND with no members has nothing to fail and is true; an OR with no members has nothing to
    // satisfy it and is false. Code that builds groups step by step depends on these starting
    // values.
    EXPECT_TRUE(scope_check_group(scope_check_group::evAnd).check(none)) << "empty AND";
    EXPECT_FALSE(scope_check_group(scope_check_group::evOr).check(none)) << "empty OR";
    scope_check_group and_group(scope_check_group::evAnd);
    and_group.add_check(yes).add_check(no);
    scope_check_group or_group(scope_check_group::evOr);
    or_group.add_check(yes).add_check(no);
    EXPECT_FALSE(and_group.check(none));
    EXPECT_TRUE(or_group.check(none));

    // An OR group stops at its first true member: a second member that would throw is never
    // asked. (A real parameter without a p-polarity default cannot give one.)
    granite::circuit::parameter k("k", 0);
    k.type = granite::circuit::parameter::evReal;
    k.default_n = 1.0;
    // The parameter goes straight into the table, with only default_n set. Reading its p default
    // then finds an empty value, and the cast to a real throws.
    devices::get_instance_parameter_table("chk_throwing").add_parameter(k);
    scope_check_defaults const throws("chk_throwing", scope_check::evInstance, "k",
                                      scope_check_defaults::evPType, p::evEqual, 0.0);
    // Shows first that the check really throws on this scope. Without this, the passing OR below
    // would prove nothing about stopping early.
    EXPECT_THROW(static_cast<void>(throws.check(none)), boost::bad_any_cast);
    scope_check_group stops(scope_check_group::evOr);
    stops.add_check(yes).add_check(throws);
    EXPECT_TRUE(stops.check(none));

    // clone appends to what a group holds; copies are deep.
    scope_check_group target(scope_check_group::evAnd);
    // The target starts as an AND with one member. Cloning a group of two leaves 1 + 2 = 3 members
    // and also takes over the source's test, so the target ends up as an OR.
    target.add_check(no);
    target.clone(or_group);
    EXPECT_EQ(target.checks.size(), 3U);
    EXPECT_EQ(target.test, scope_check_group::evOr);
    // The copy is taken before the clear. If the two shared their members, the copy would be an
    // empty OR and answer false, so the true answer below shows they are separate.
    std::unique_ptr<scope_check> copy = or_group.copy();
    or_group.clear();
    EXPECT_TRUE(copy->check(none)) << "the copy kept its own members";
    EXPECT_EQ(or_group.to_string(), "[  ]");
}

// The instance's own values settle most trees without the registered defaults; where they do,
// the answer is the full evaluation's, and where they cannot (a default decides, a compared
// expression would be evaluated, a read that may throw, a class the walk does not know)
// nothing is settled.
TEST(scope_check, settled_by_the_instance_alone) {
    using p = scope_check_param;
    // Heat on by default: an instance without a thermal resistance still has no self-heating.
    devices::add_instance_parameters("chk_hot")("heat", 0).def(1.0).finish();
    scope_check_group const hot = resistor_condition("chk_hot");
    granite::circuit::parameter k("k", 0);
    k.type = granite::circuit::parameter::evReal;
    k.default_n = 1.0;
    devices::get_instance_parameter_table("chk_settle_p").add_parameter(k);
    scope_check_defaults const p_default("chk_settle_p", scope_check::evInstance, "k",
                                         scope_check_defaults::evPType, p::evEqual, 0.0);
    p const absent(scope_check::evInstance, "w", p::evNotAvailable, 0.0);
    // The same two members go into both OR groups, in opposite order. Here the true one comes
    // first and the answer is known before the default is reached; in p_first the default that may
    // throw is read first.
    scope_check_group p_after_true(scope_check_group::evOr);
    p_after_true.add_check(absent).add_check(p_default);
    scope_check_group p_first(scope_check_group::evOr);
    p_first.add_check(p_default).add_check(absent);
    // A check class that the settling code cannot recognise. It always answers true, so a settled
    // result for its group would have to come from calling it, where the expected result is "not
    // settled".
    struct foreign : scope_check {
        bool check(granite::scope const& /*instance*/) const override { return true; }
        bool check(granite::scope const& /*instance*/,
                   granite::scope const& /*model*/) const override {
            return true;
        }
        std::unique_ptr<scope_check> copy() const override {
            return std::make_unique<foreign>(*this);
        }
        std::string to_string() const override { return "foreign"; }
    };
    scope_check_group with_foreign(scope_check_group::evAnd);
    with_foreign.add_check(foreign());
    // The value 7 is neither evAnd nor evOr. The one member is true on an empty scope, so the
    // false answer comes from the group's kind and not from its member.
    scope_check_group neither(static_cast<scope_check_group::et_test>(7));
    neither.add_check(absent);
    scope_check_group model_default(scope_check_group::evAnd);
    model_default.add_check(scope_check_defaults("chk_settle_p", scope_check::evModel, "k",
                                                 scope_check_defaults::evPType, p::evEqual, 0.0));

    granite::scope const none;
    granite::scope const plain_r = scope_with("r", 1e3);
    granite::scope const rth_only = scope_with("rth", 5.0);
    granite::scope heated_rth = scope_with("heat", 1.0);
    heated_rth.set_param("rth", 10.0, false);
    granite::scope text_r;
    text_r.set_param("r", std::string("big"), false);
    granite::scope controlled;
    controlled.set_param("r", granite::expression("v(a)*2"), false);
    granite::scope constant_r;
    constant_r.set_param("r", granite::expression("2*3"), false);
    granite::scope heat_expression;
    // The rth of 10 matters: without it the rth half would be false and would settle the whole
    // tree. With it, the answer hangs on heat, which is left unsettled even though "1+1" has been
    // resolved.
    heat_expression.set_param("heat", granite::expression("1+1"), false);
    heat_expression.set_param("rth", 10.0, false);
    ASSERT_TRUE(heat_expression.resolve_expressions(0));

    struct row {
        scope_check const* tree;
        granite::scope const* instance;
        // Three outcomes: true, false, or empty when the instance alone cannot decide and the full
        // check has to run.
        std::optional<bool> settled;
        char const* why;
    };
    std::vector<row> const rows = {
        {&hot, &none, false, "heat on by default but no thermal resistance"},
        {&hot, &plain_r, false, "a plain resistance"},
        {&hot, &text_r, false, "a resistance given as a text"},
        {&hot, &heated_rth, true, "heat and rth given"},
        {&hot, &rth_only, std::nullopt, "rth given: the heat default decides"},
        {&hot, &controlled, true, "an expression for r of a node voltage"},
        {&hot, &constant_r, false, "an expression for r without controls"},
        {&hot, &heat_expression, std::nullopt, "nor one for heat"},
        {&p_after_true, &none, true, "the OR stops before the p-type default"},
        {&p_first, &none, std::nullopt, "a p-type default that is read may throw"},
        {&model_default, &none, false, "a model default is false in the one-scope form"},
        {&with_foreign, &none, std::nullopt, "a check of a class not known here"},
        {&neither, &none, false, "a group neither AND nor OR is false"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // An unknown member need not block the answer. For hot on an empty scope the heat half
        // hangs on a default, but the rth half is false, so the AND is false whatever the default
        // says.
        std::optional<bool> const settled = settle_by_instance(*r.tree, *r.instance);
        EXPECT_EQ(settled, r.settled);
        // Only settled answers can be compared with the full evaluation. p_first is left out
        // because its full check throws on this scope, which would hide a wrong settled value
        // behind an exception.
        if (settled && r.tree != &p_first) {
            EXPECT_EQ(*settled, r.tree->check(*r.instance)) << "the full evaluation agrees";
        }
    }
    // Traces the case left open in the table: heat is not given, its default 1.0 is non-zero, and
    // rth=5 is non-zero, so self-heating holds.
    EXPECT_TRUE(hot.check(rth_only)) << "the default turned heat on";

    // A record's plan is its own: a copy answers after the original is gone, settled or not.
    auto record = std::make_unique<nonlinear_check>("chk_settle_nl", hot);
    nonlinear_check const copy = *record;
    // The original is destroyed before the copy is first used, so a copy that still pointed into
    // the original's condition would fail here. The three answers below cover settled false,
    // settled true and the fall back to the full condition.
    record.reset();
    EXPECT_FALSE(copy.holds(plain_r));
    EXPECT_TRUE(copy.holds(heated_rth));
    EXPECT_TRUE(copy.holds(rth_only)) << "decided by the condition itself";
    EXPECT_FALSE(nonlinear_check().holds(heated_rth)) << "no condition";

    // The registry answers through the same path.
    devices::add_nonlinear_check("chk_settle", "chk_settle_nl", resistor_condition("chk_hot"));
    EXPECT_EQ(devices::run_nonlinear_check("chk_settle", plain_r), "chk_settle");
    EXPECT_EQ(devices::run_nonlinear_check("chk_settle", heated_rth), "chk_settle_nl");
    EXPECT_EQ(devices::run_nonlinear_check("chk_settle", rth_only), "chk_settle_nl");
    EXPECT_EQ(devices::run_nonlinear_check("chk_settle", controlled), "chk_settle_nl");
    // A named string is needed because the next call can return the address of its own argument. A
    // literal would create a temporary, and the returned pointer would dangle after the statement.
    std::string const type = "chk_settle";
    EXPECT_EQ(devices::nonlinear_type_of(type, plain_r), &type) << "the type itself";
    std::string const* alternative = devices::nonlinear_type_of(type, heated_rth);
    // Stops before the dereference below if no alternative was found. A null result is reserved
    // for a type without a registered check, as the last line shows, and differs from "registered,
    // but the condition does not hold", which returns the type itself.
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(*alternative, "chk_settle_nl");
    EXPECT_EQ(devices::nonlinear_type_of("chk_no_check", heated_rth), nullptr);
}

TEST(scope_check, registered_defaults) {
    using p = scope_check_param;
    // The defaults differ in kind on purpose: a real, an integer, a text, and a pair. In the pair
    // the first value is the n default and the second the p default, as the last two rows of the
    // table confirm.
    devices::add_instance_parameters("chk_def")("heat", 0)
        .def(0.0)("on", 1)
        .def(1)("t", 2)
        .def(std::string("x"))("pn", 3)
        .def(1.0, 2.0)
        .finish();
    granite::scope const none;
    struct row {
        std::string type;
        std::string name;
        scope_check_defaults::et_device_type kind;
        p::et_test test;
        double value;
        bool expected;
        char const* why;
    };
    // The first two rows differ although both find no default: a type without a table is false
    // even for n/a, while a known type that lacks the name counts the parameter as absent, so n/a
    // is true.
    std::vector<row> const rows = {
        {"chk_nothing", "heat", scope_check_defaults::evAny, p::evNotAvailable, 0, false,
         "a type without a table"},
        {"chk_def", "absent", scope_check_defaults::evAny, p::evNotAvailable, 0, true,
         "a name the table lacks, n/a"},
        {"chk_def", "absent", scope_check_defaults::evAny, p::evNotEqual, 0, false,
         "a name the table lacks, a comparison"},
        {"chk_def", "heat", scope_check_defaults::evAny, p::evNotEqual, 0, false, "default 0"},
        {"chk_def", "on", scope_check_defaults::evAny, p::evNotEqual, 0, true,
         "an integer default compares as a real"},
        {"chk_def", "t", scope_check_defaults::evAny, p::evNotAvailable, 0, false,
         "a text default makes it false"},
        {"chk_def", "pn", scope_check_defaults::evPType, p::evEqual, 2.0, true, "the p default"},
        {"chk_def", "pn", scope_check_defaults::evNType, p::evEqual, 1.0, true, "the n default"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        scope_check_defaults const check(r.type, scope_check::evInstance, r.name, r.kind, r.test,
                                         r.value);
        // The scopes are empty, so the answer can come only from the registered table. Both forms
        // must agree because the source is the instance.
        EXPECT_EQ(check.check(none), r.expected);
        EXPECT_EQ(check.check(none, none), r.expected);
    }
    // Model-source defaults come from the model table, and not in the one-scope form.
    devices::add_model_parameters("chk_def")("mheat", 0).def(1.0).finish();
    scope_check_defaults const model_default("chk_def", scope_check::evModel, "mheat",
                                             scope_check_defaults::evAny, p::evNotEqual, 0.0);
    EXPECT_TRUE(model_default.check(none, none));
    EXPECT_FALSE(model_default.check(none));
}

// ---- model selection ---------------------------------------------------------------------------

TEST(mselect, parameter_rule_bounds) {
    mselect_match_param const rule("w", "wmin", "wmax");
    granite::scope model;
    model.set_param("wmin", 1e-6, false);
    model.set_param("wmax", 2e-6, false);
    // nextafter gives the next larger double, so w=1e-6 lies exactly one representable step below
    // one_up and two below two_up. The rule accepts the first and rejects the second, which pins
    // its tolerance to a single step.
    double const one_up = std::nextafter(1e-6, 1.0);
    double const two_up = std::nextafter(one_up, 1.0);
    granite::scope model_one_up = scope_with("wmin", one_up);
    model_one_up.set_param("wmax", 2e-6, false);
    granite::scope model_two_up = scope_with("wmin", two_up);
    model_two_up.set_param("wmax", 2e-6, false);

    struct row {
        double w;
        granite::scope const* model;
        bool expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {1e-6, &model, true, "at the lower bound"},
        {2e-6, &model, true, "at the upper bound"},
        {0.5e-6, &model, false, "below"},
        {2.1e-6, &model, false, "above"},
        {1e-6, &model_one_up, true, "one ulp below the bound passes"},
        {1e-6, &model_two_up, false, "two ulps below fails"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // No table was registered for "sel_none", so the bounds have to come from the model scope.
        // The type and polarity arguments play no part in these rows.
        EXPECT_EQ(rule.check(scope_with("w", r.w), *r.model, "sel_none", "n"), r.expected);
    }
    EXPECT_FALSE(rule.check(granite::scope(), model, "sel_none", "n")) << "instance without w";
    // The upper bound is present and w would fit under it. The missing lower bound has no default
    // to fall back on, so the rule fails; it is not treated as unbounded.
    granite::scope no_min = scope_with("wmax", 2e-6);
    EXPECT_FALSE(rule.check(scope_with("w", 1e-6), no_min, "sel_none", "n"))
        << "no bound and no table";
}

TEST(mselect, bounds_from_the_table_by_polarity) {
    // wmax has an n default of 1.0 and a p default of 2.0. The w of 1.5 used below lies between
    // them, so the result shows which one was read.
    devices::add_model_parameters("sel_table")("wmax", 0)
        .def(1.0, 2.0)("wmin", 1)
        .def(0.0)
        .finish();
    devices::add_model_parameters("sel_table_int")("wmin", 0).def(0)("wmax", 1).def(5).finish();
    mselect_match_param const rule("w", "wmin", "wmax");
    granite::scope const model; // gives no bounds
    granite::scope const w = scope_with("w", 1.5);
    EXPECT_TRUE(rule.check(w, model, "sel_table", "p")) << "upper bound 2.0 for p";
    EXPECT_FALSE(rule.check(w, model, "sel_table", "n")) << "upper bound 1.0 otherwise";
    EXPECT_FALSE(rule.check(w, model, "sel_table", "P")) << "only \"p\" exactly";
    // The bound lookup is stricter than scope_check_defaults, which compares an integer default as
    // a real. Here defaults given as 0 and 5 throw, so tables used for model selection need 0.0
    // and 5.0.
    EXPECT_THROW(static_cast<void>(rule.check(w, model, "sel_table_int", "n")), boost::bad_any_cast)
        << "an integer default is not read as a real";
}

TEST(mselect, temperature_and_expression_rules) {
    // The rule looks for the named parameter on the instance and otherwise uses
    // "granite::temperature". With neither there is nothing to compare, and the model does not
    // fit.
    mselect_match_temp const temp("temp", "tmin", "tmax");
    granite::scope model;
    model.set_param("tmin", 0.0, false);
    model.set_param("tmax", 50.0, false);
    EXPECT_TRUE(temp.check(scope_with("granite::temperature", 27.0), model, "t", ""));
    EXPECT_FALSE(temp.check(scope_with("granite::temperature", 80.0), model, "t", ""));
    EXPECT_FALSE(temp.check(scope_with("temp", 80.0), model, "t", "")) << "temp itself first";
    EXPECT_FALSE(temp.check(granite::scope(), model, "t", "")) << "neither";

    // The expression is evaluated with the instance's parameters: 2 * 3 = 6 lies between the
    // model's tmin of 0 and tmax of 50. The bounds are reused from the temperature rule.
    mselect_match_expression const area("w*l", "tmin", "tmax");
    granite::scope wl = scope_with("w", 2.0);
    wl.set_param("l", 3.0, false);
    EXPECT_TRUE(area.check(wl, model, "t", ""));
    // The capture must start before the check and be collected after it. A variable that cannot be
    // resolved makes the rule false and prints a message to standard output, and the text is
    // compared exactly, including the newline.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(area.check(scope_with("w", 2.0), model, "t", ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Unable to resolve variable \"l\" in mselect expression \"w*l\"\n");
}

TEST(mselect, every_rule_must_pass) {
    mselect rules;
    rules.model_type = "sel_all";
    granite::scope model;
    for (char const* name : {"wmin", "lmin"}) {
        model.set_param(name, 1.0, false);
    }
    for (char const* name : {"wmax", "lmax"}) {
        model.set_param(name, 2.0, false);
    }
    // Both bins run from 1 to 2, so w=1.5 fits and l=5 does not.
    granite::scope instance = scope_with("w", 1.5);
    instance.set_param("l", 5.0, false);
    EXPECT_TRUE(rules.check(instance, model, "n")) << "no rule: every model fits";
    // The rules are added one at a time to an unchanged instance and model. The change from true
    // to false after the second one can therefore come only from the l rule, which shows that one
    // failing rule rejects the model.
    rules.matches.push_back(std::make_unique<mselect_match_param>("w", "wmin", "wmax"));
    EXPECT_TRUE(rules.check(instance, model, "n"));
    rules.matches.push_back(std::make_unique<mselect_match_param>("l", "lmin", "lmax"));
    EXPECT_FALSE(rules.check(instance, model, "n")) << "l is out of its bin";
}

} // namespace

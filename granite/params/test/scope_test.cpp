// Parameter scopes: storage and locking, lookup along nested parents, functions, comparison
// and printing; resolution in repeated passes with its modes, "SCOPE-1" for leftovers, and the
// copies, flattening and overrides between scopes.
#include "granite/params/scope.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::expression;
using granite::function;
using granite::scope;
using entry = granite::scope::param;

// Goes through operator<<, which also writes the parent chain, so two scopes with equal entries
// print differently when their parents differ.
std::string printed(scope const& s) {
    std::ostringstream os;
    os << s;
    return os.str();
}

// The print with, per expression entry, its resolved mark, its names bound or not and the
// functions it has defined.
std::string fingerprint(scope const& s) {
    std::ostringstream os;
    os << s;
    for (auto const& [key, e] : s.get_params()) {
        // Only an expression entry may be passed to get_expression; a plain value's entry makes it
        // throw invalid_parameter_type.
        if (!e.is_expression()) {
            continue;
        }
        expression const& x = s.get_expression(e);
        // The mark of the entry and the marks of its names are separate state: a name can be bound
        // while the expression as a whole stays incomplete, so both go into the string.
        os << ' ' << key << (e.is_resolved() ? "+" : "-");
        for (auto const& [name, p] : x.get_params()) {
            os << ' ' << name << (p.is_resolved() ? "=" : "?");
        }
        for (auto const& f : x.get_function_info(true)) {
            os << " f:" << f;
        }
    }
    return os.str();
}

// ---- storage and locking --------------------------------------------------------------------

TEST(scope, a_lock_protects_against_a_value_of_the_same_kind_only) {
    scope s;
    s.set_param("w", 1.0, true);
    // A locked entry ignores a value of its own kind silently: no exception, and nothing in the
    // call tells the caller that 2.0 was dropped.
    s.set_param("w", 2.0, false);
    EXPECT_EQ(s.get_double("w"), 1.0);
    EXPECT_TRUE(s.is_locked("w"));

    // An expression is another kind than a real, so it replaces the entry with its lock. The new
    // entry takes the lock state given here, false.
    s.set_param("w", expression("3*2"), false);
    EXPECT_TRUE(s.is_expression("w"));
    EXPECT_FALSE(s.is_locked("w"));
    EXPECT_FALSE(s.is_resolved("w"));
    EXPECT_EQ(s.get_double("w"), 6.0) << "an unresolved expression still evaluates";
    // The first real, 1.0, took index 0. Turning w into an expression does not give that index
    // back, so v, the next real, gets index 1.
    s.set_param("v", 4.0, false);
    EXPECT_EQ(s.find_entry("v")->index, 1U) << "the slot that held 1.0 stays in the store";

    // An integer argument is stored as a real; there is no separate integer kind to test for.
    s.set_param("n", 3, false);
    EXPECT_TRUE(s.is_double("n"));
    s.lock_params();
    EXPECT_TRUE(s.is_locked("v"));
    s.unlock_param("v");
    EXPECT_FALSE(s.is_locked("v"));
    // Asking for the lock of a name that is not there answers false instead of throwing.
    EXPECT_FALSE(s.is_locked("absent"));
}

TEST(scope, absent_names_and_wrong_forms) {
    scope s;
    s.set_param("d", 1.0, false);
    // A real that is absent reads as 0.0, while the text and expression getters throw. A caller
    // that must tell absent from zero has to look for the entry first.
    EXPECT_EQ(s.get_double("absent"), 0.0);
    try {
        (void)s.get_string("absent");
        FAIL();
    } catch (granite::scope_impl::invalid_parameter const& e) {
        EXPECT_STREQ(e.what(),
                     "granite::scope_impl::invalid_parameter: Invalid parameter requested: absent");
    }
    EXPECT_THROW((void)s.get_expression(std::string("absent")),
                 granite::scope_impl::invalid_parameter);
    try {
        (void)s.get_string("d");
        FAIL();
    } catch (granite::scope_impl::invalid_parameter_type const& e) {
        EXPECT_STREQ(
            e.what(),
            "granite::scope_impl::invalid_parameter_type: Invalid parameter type \"string\"");
    }
    // This overload takes an entry instead of a name, so the name is known to exist and the
    // failure is about the kind: a real's entry has no expression behind it.
    EXPECT_THROW((void)s.get_expression(*s.find_entry("d")),
                 granite::scope_impl::invalid_parameter_type);
    EXPECT_THROW((void)s.get_function("f"), granite::scope_impl::invalid_function);
    EXPECT_FALSE(s.is_string("absent"));
}

TEST(scope, texts_and_text_expressions) {
    scope s;
    s.set_param("t", std::string("hello"), false);
    // A text expression answers true to both is_string and is_expression, whereas a plain text is
    // only a string. Code that needs to know whether evaluation is involved must ask
    // is_expression.
    s.set_param_str_expr("model", expression("nch"), false);
    EXPECT_TRUE(s.is_string("t"));
    EXPECT_TRUE(s.is_string("model"));
    EXPECT_TRUE(s.is_expression("model"));
    EXPECT_EQ(s.get_string("t"), "hello");
    EXPECT_EQ(s.get_string("model"), "nch") << "unresolved: its own text";
}

TEST(scope, expressions_keep_their_addresses_as_parameters_are_added) {
    scope s;
    s.set_param("a", expression("1+2"), false);
    // The raw pointer is held while 400 more expressions arrive, 200 of each kind. A store that
    // moved its elements when growing would leave it dangling, and the last check reads through
    // it.
    expression const* before = &s.get_expression(std::string("a"));
    for (int i = 0; i < 200; ++i) {
        s.set_param("e" + std::to_string(i), expression("x" + std::to_string(i)), false);
        s.set_param_str_expr("s" + std::to_string(i), expression("w"), false);
    }
    EXPECT_EQ(&s.get_expression(std::string("a")), before);
    EXPECT_EQ(before->get_text(), "1+2");
}

// ---- the chain ------------------------------------------------------------------------------

TEST(scope, lookup_modes_along_the_chain) {
    scope parent;
    scope child;
    // The child keeps the address of the parent, not a copy, so the parent has to outlive its use
    // through the child. It is also why values set on the parent after this line are found.
    child.set_parent(&parent);
    parent.set_param("x", 1.0, false);
    child.set_param("x", 2.0, false);
    EXPECT_EQ(child.lookup_param("x", 0, "").get_double(), 2.0);
    EXPECT_EQ(child.lookup_param("x", scope::evModeParentFirst, "").get_double(), 1.0);
    // The third argument names an entry to skip in the scope where the search starts. The child's
    // own 2.0 is passed over and the parent's 1.0 is found, which is what an expression such as x
    // = x+1 needs.
    EXPECT_EQ(child.lookup_param("x", 0, "x").get_double(), 1.0)
        << "the excluded name comes from outside";
    EXPECT_FALSE(child.lookup_param("y", 0, "").found());

    // This one name is not handed down by lookup_param, whichever end of the chain is searched
    // first. get_double on the child still gives the parent's 4.0, so the two calls are not
    // interchangeable for it.
    parent.set_param("granite::inst_multiplicity", 4.0, false);
    EXPECT_FALSE(child.lookup_param("granite::inst_multiplicity", 0, "").found());
    EXPECT_FALSE(
        child.lookup_param("granite::inst_multiplicity", scope::evModeParentFirst, "").found());
    EXPECT_EQ(child.get_double("granite::inst_multiplicity"), 4.0);

    std::ostringstream os;
    os << child.lookup_param("x", 0, "");
    // rfind with position 0 can match only at the start, so just the prefix of the printed form is
    // fixed here, not the rest.
    EXPECT_EQ(os.str().rfind("lookup_param(", 0), 0U);
}

TEST(scope, a_chain_cannot_loop) {
    scope a;
    scope b;
    scope c;
    // The chain is now c, then b, then a as the root. Every search along parents ends only because
    // no scope is its own ancestor, so each way of setting a parent has to refuse a loop.
    b.set_parent(&a);
    c.set_parent(&b);
    EXPECT_THROW(a.set_parent(&a), granite::scope_impl::invalid_parent);
    EXPECT_THROW(a.set_parent(&c), granite::scope_impl::invalid_parent) << "c descends from a";
    // A refused parent leaves the old one in place, here none.
    EXPECT_EQ(a.get_parent(), nullptr);
    // Assignment takes over the source's parent as well, so it needs the same check: c's parent is
    // b, and b's parent is a itself.
    EXPECT_THROW(a = c, granite::scope_impl::invalid_parent) << "a would take b as its parent";
    scope other;
    // override_from also sets a parent, and c descends from b, so it refuses in the same way.
    EXPECT_THROW(b.override_from(other, &c, 0), granite::scope_impl::invalid_parent);
    // Moving c directly under a is legal, since a is the root and has no path back to c. A null
    // parent then detaches c.
    EXPECT_NO_THROW(c.set_parent(&a));
    EXPECT_NO_THROW(c.set_parent(nullptr));
}

TEST(scope, functions_first_definition_wins_and_chain_lookup) {
    scope parent;
    scope child;
    child.set_parent(&parent);
    parent.set_function("f", function("f", {"x"}, "x+1"), false);
    // The second definition is dropped although neither call asks for a lock. Parameters behave
    // the other way: an unlocked one is overwritten by a later value.
    parent.set_function("f", function("f", {"x"}, "x+2"), false);
    EXPECT_EQ(parent.get_function("f").body, "x+1");
    EXPECT_TRUE(child.is_function("f"));
    EXPECT_EQ(child.get_function("f").body, "x+1");
    EXPECT_FALSE(child.is_function("g"));
}

TEST(scope, comparison) {
    scope a;
    scope b;
    a.set_param("w", 0.0, false);
    // Reals compare with a tolerance: 0.0 and 5e-21 count as equal, while 2e-20 is already a
    // difference.
    b.set_param("w", 5e-21, false);
    EXPECT_TRUE(a == b);
    b.set_param("w", 2e-20, false);
    EXPECT_FALSE(a == b);
    scope e1;
    scope e2;
    e1.set_param("p", expression("x+1"), false);
    e2.set_param_str_expr("p", expression("x+1"), false);
    EXPECT_FALSE(e1 == e2) << "the same text as another kind";
    scope e3;
    e3.set_param("p", expression("x+1"), false);
    EXPECT_TRUE(e1 == e3);
}

TEST(scope, printing_and_memory) {
    scope parent;
    parent.set_param("g", 1.5, false);
    scope s;
    s.set_parent(&parent);
    s.set_param("a", 2.0, false);
    s.set_param("b", expression("a*3"), false);
    s.set_param("t", std::string("txt"), false);
    s.set_function("f", function("f", {"x"}, "x*2"), false);
    // Expression texts and function bodies stand between # signs, and the parent is printed inside
    // its child down to an empty parent[].
    EXPECT_EQ(printed(s), "{params[a=2,b=#a*3#,t=txt],funcs[f=f(x) = "
                          "#x*2#],parent[{params[g=1.5],funcs[],parent[]}]}");
    ASSERT_TRUE(s.resolve_expressions(0));
    // Once resolved, an expression prints its value after its text: a is 2, so a*3 gives 6.
    EXPECT_NE(printed(s).find("b=#a*3#->(6)"), std::string::npos);
    EXPECT_GT(s.get_mem_usage(), sizeof(scope));
}

// ---- resolution -----------------------------------------------------------------------------

TEST(scope_resolution, an_expression_takes_the_outer_value_of_its_own_name) {
    scope parent;
    scope child;
    child.set_parent(&parent);
    parent.set_param("x", 1.0, false);
    // While x is being resolved, its own name is skipped in the child, so x+1 reads the parent's
    // 1.0 and becomes 2.0. Without that rule x would wait for itself and never complete.
    child.set_param("x", expression("x+1"), false);
    EXPECT_TRUE(child.resolve_expressions(0));
    EXPECT_EQ(child.get_double("x"), 2.0);
    EXPECT_TRUE(child.is_resolved("x"));
}

TEST(scope_resolution, repeated_passes_follow_dependencies) {
    scope s;
    // The dependencies run against the order of definition: a needs b, and b needs c. Only c can
    // be completed at once, to 1.5; then b becomes 3 and a becomes 4.
    s.set_param("a", expression("b+1"), false);
    s.set_param("b", expression("c*2"), false);
    s.set_param("c", expression("1+0.5"), false);
    EXPECT_TRUE(s.resolve_expressions(0));
    EXPECT_EQ(s.get_double("a"), 4.0);
    EXPECT_TRUE(s.get_unresolved_expressions().empty());
}

TEST(scope_resolution, names_left_unbound_are_reported) {
    scope s;
    s.set_param("y", expression("a+b"), false);
    EXPECT_FALSE(s.resolve_expressions(0));
    EXPECT_EQ(s.get_expression_variables(), (std::set<std::string>{"a", "b"}));
    // The capture starts after the resolution, so what it holds comes from the report alone.
    granite_test::message_capture capture;
    s.report_unresolved_errors();
    ASSERT_EQ(capture.seen.size(), 1U);
    auto const& m = capture.seen[0];
    EXPECT_EQ(m.id, "SCOPE-1");
    EXPECT_EQ(m.channel, "granite/packet/error");
    ASSERT_EQ(m.args.size(), 2U);
    EXPECT_EQ(m.args[0], "y");
    // The order of the names within the message is left open, so both are accepted.
    EXPECT_TRUE(m.args[1] == "a, b" || m.args[1] == "b, a") << m.args[1];
}

TEST(scope_resolution, a_word_that_nothing_defines_stays_literal) {
    scope s;
    s.set_param_str_expr("model", expression("nch"), false);
    // The call succeeds although the entry stays unresolved: a text expression that is a single
    // unbound word stands for itself. The true result therefore does not mean that every entry
    // carries the resolved mark.
    EXPECT_TRUE(s.resolve_expressions(0));
    EXPECT_FALSE(s.is_resolved("model"));
    EXPECT_EQ(s.get_string("model"), "nch");
    granite_test::message_capture capture;
    s.report_unresolved_errors();
    EXPECT_TRUE(capture.seen.empty());
}

TEST(scope_resolution, a_text_expression_bound_to_a_text) {
    scope s;
    s.set_param("ref", std::string("abc"), false);
    s.set_param_str_expr("m", expression("ref"), false);
    EXPECT_TRUE(s.resolve_expressions(0));
    EXPECT_TRUE(s.is_resolved("m"));
    EXPECT_EQ(s.get_string("m"), "abc");

    scope t;
    // Overriding from a resolved text expression stores its value, so the target receives the
    // plain text "abc" and no longer depends on ref or on s.
    EXPECT_TRUE(t.override_param_from("model", s, "m"));
    EXPECT_EQ(t.find_entry("model")->type, entry::evString);
    EXPECT_EQ(t.get_string("model"), "abc");
    EXPECT_FALSE(t.override_param_from("other", s, "absent"));
}

TEST(scope_resolution, cycles_make_no_progress) {
    scope s;
    // Each entry waits for the other, so no pass can complete either one. The call has to stop and
    // return false instead of repeating passes forever.
    s.set_param("a", expression("b"), false);
    s.set_param("b", expression("a"), false);
    EXPECT_FALSE(s.resolve_expressions(0));
}

TEST(scope_resolution, modes) {
    {
        scope s;
        s.set_param("p", expression("x_SND+1"), false);
        // In this mode a name with the suffix may stay unbound without failing the resolution. In
        // mode 0 the same expression, in a fresh scope, is a failure.
        EXPECT_TRUE(s.resolve_expressions(scope::evModeSnd)) << "the suffix in capitals too";
        scope t;
        t.set_param("p", expression("x_SND+1"), false);
        EXPECT_FALSE(t.resolve_expressions(0));
    }
    {
        scope s;
        s.set_param("p", expression("v(n)*2"), false);
        // The mode changes what counts as a leftover, not the state of the entry: v(n) has no
        // value yet, so p stays unresolved. That is why mode 0 on the same scope then fails.
        EXPECT_TRUE(s.resolve_expressions(scope::evModeControlsLater));
        EXPECT_FALSE(s.is_resolved("p")) << "left for the engine";
        EXPECT_FALSE(s.resolve_expressions(0));
    }
    {
        scope s;
        s.set_param("p", expression("sin(time)"), false);
        // Here time is accepted as something known only at run time; mode 0 treats it as a name
        // without a value.
        EXPECT_TRUE(s.resolve_expressions(scope::evModeRuntime));
        scope t;
        t.set_param("p", expression("sin(time)"), false);
        EXPECT_FALSE(t.resolve_expressions(0));
    }
}

// Each statement under each parent: the answer, and when it says so a copy put under the parent
// prints the same and keeps its resolved marks after resolve_expressions(0).
TEST(scope_resolution, a_scope_that_resolves_to_itself_is_told_apart) {
    // The two parents differ in what they can bind. The names e, x, nch and the function g are the
    // ones the statements below use, so the same statement can give opposite answers under each.
    scope empty;
    scope valued;
    valued.set_param("e", 1.0, false);
    valued.set_param("x", 2.0, false);
    valued.set_param("nch", std::string("n1"), false);
    valued.set_function("g", function("g", {"u"}, "u*2"), false);

    struct case_ {
        char const* what;
        scope statement;
        // Points at one of the two parents above, which are declared before the vector and outlive
        // it.
        scope const* parent;
        bool itself;
    };
    std::vector<case_> cases;
    auto add = [&](char const* what, scope const& parent, bool itself, auto fill) {
        case_ c{what, scope(), &parent, itself};
        // The statement is filled without a parent; the parent is kept beside it, because
        // resolves_to_itself_under is asked about a scope that is not attached yet.
        fill(c.statement);
        cases.push_back(std::move(c));
    };
    auto integral = [](scope& s) {
        s.set_param("integrate[e]", expression("v(n)-0.5"), false);
        // This is the only use of e as a name in an expression. The brackets in integrate[e] are
        // part of a parameter's name and bind nothing, so a parent that defines e changes just
        // this entry.
        s.set_param("integrate_final", expression("e"), false);
        s.set_param("trigger_max", 0.5, false);
        s.set_param("report", std::string("r1"), false);
    };
    add("node functions and an unbound name", empty, true, integral);
    add("the parent binds the final", valued, false, integral);
    add("a function of the parent", valued, false,
        [](scope& s) { s.set_param("p", expression("g(v(n))"), false); });
    add("an unknown function", empty, true,
        [](scope& s) { s.set_param("p", expression("h(v(n))"), false); });
    add("complete", empty, false, [](scope& s) { s.set_param("p", expression("2*3"), false); });
    // Binding b to the statement's own 1.0 changes the fingerprint even though v(n) keeps a
    // incomplete, so one bound name is enough for the answer false.
    add("a name of the statement", empty, false, [](scope& s) {
        s.set_param("a", expression("v(n)*b"), false);
        s.set_param("b", 1.0, false);
    });
    add("its own name, unbound", empty, true,
        [](scope& s) { s.set_param("x", expression("x+1"), false); });
    add("its own name, bound outside", valued, false,
        [](scope& s) { s.set_param("x", expression("x+1"), false); });
    add("a word", empty, true,
        [](scope& s) { s.set_param_str_expr("model", expression("nch"), false); });
    add("a word the parent defines", valued, false,
        [](scope& s) { s.set_param_str_expr("model", expression("nch"), false); });
    // Without expressions there is nothing to bind; that the parent also has an x does not matter.
    add("no expression", valued, true, [](scope& s) { s.set_param("x", 3.0, false); });

    for (auto const& c : cases) {
        EXPECT_EQ(c.statement.resolves_to_itself_under(*c.parent), c.itself) << c.what;
        scope copy(c.statement);
        // The parent is set before the first fingerprint because the print includes the parent.
        // Set afterwards, it would make the two strings differ even where the resolution did
        // nothing.
        copy.set_parent(c.parent);
        std::string const before = fingerprint(copy);
        // The result is ignored because it answers another question: a statement with an unbound
        // name can fail to resolve and still be left exactly as it was.
        static_cast<void>(copy.resolve_expressions(0));
        if (c.itself) {
            EXPECT_EQ(fingerprint(copy), before) << c.what;
        } else {
            EXPECT_NE(fingerprint(copy), before) << c.what << ": the resolution changes it";
        }
    }
}

TEST(scope_resolution, binding_one_expression_reports_its_state) {
    scope s;
    s.set_param("a", 2.0, false);
    expression complete("a*3");
    // The result grades the binding: 2 when everything is bound, 1 when some of it is, 0 when
    // nothing is. For a*3 with a at 2, evaluation then gives 6.
    EXPECT_EQ(s.resolve_expression(complete, 0, ""), 2);
    EXPECT_EQ(complete.eval()->get_double(), 6.0);
    expression partly("a*zz");
    EXPECT_EQ(s.resolve_expression(partly, 0, ""), 1);
    expression nothing("zz");
    EXPECT_EQ(s.resolve_expression(nothing, 0, ""), 0);
    expression control("v(n)+a");
    EXPECT_EQ(s.resolve_expression(control, 0, ""), 1) << "a control keeps it incomplete";

    s.set_param("e", expression("a+1"), false);
    // The overload by name tells whether this call completed the entry. A real, an absent name and
    // an entry resolved earlier all give false, so false alone is no sign of an error.
    EXPECT_FALSE(s.resolve_expression("a", 0)) << "not an expression";
    EXPECT_TRUE(s.resolve_expression("e", 0));
    EXPECT_FALSE(s.resolve_expression("e", 0)) << "resolved already";
    EXPECT_FALSE(s.resolve_expression("absent", 0));
}

TEST(scope_resolution, user_functions_from_the_chain) {
    scope global;
    global.set_param("k", 3.0, false);
    // The body of f uses g, which is defined only afterwards, and k. Names in bodies are looked up
    // when p is resolved: g(2) is 3, times k gives 9, plus 1 gives 10.
    global.set_function("f", function("f", {"x"}, "g(x)*k"), false);
    global.set_function("g", function("g", {"y"}, "y+1"), false);
    scope inner;
    inner.set_parent(&global);
    inner.set_param("p", expression("f(2)+1"), false);
    EXPECT_TRUE(inner.resolve_expressions(0));
    EXPECT_EQ(inner.get_double("p"), 10.0);

    scope missing;
    missing.set_param("p", expression("h(2)"), false);
    EXPECT_FALSE(missing.resolve_expressions(0)) << "an undefined function leaves it incomplete";
}

TEST(scope_resolution, a_recursive_function_fails_the_resolution_with_a_report) {
    scope s;
    s.set_function("f", function("f", {"x"}, "f(x)+1"), false);
    s.set_param("p", expression("f(1)"), false);
    granite_test::message_capture capture;
    // The recursion is found while the function is being expanded. It is reported as a message and
    // turned into a false result, so the caller sees no exception.
    EXPECT_FALSE(s.resolve_expressions(0));
    ASSERT_FALSE(capture.seen.empty());
    EXPECT_EQ(capture.seen.back().id, "EXPRESSION-99");
    EXPECT_EQ(capture.seen.back().args[0], "Recursive call of user function f() (f() -> f())");
}

TEST(scope_resolution, unresolve_and_replace) {
    scope s;
    s.set_param("a", 2.0, false);
    s.set_param("e", expression("a*a"), false);
    ASSERT_TRUE(s.resolve_expressions(0));
    // Clears both the mark of the entry and the bindings inside the expression. The next
    // resolution therefore reads a afresh: 5*5 instead of the earlier 2*2.
    s.unresolve_expressions();
    EXPECT_FALSE(s.is_resolved("e"));
    EXPECT_FALSE(s.get_expression(std::string("e")).is_resolved("a"))
        << "the expression's names unbound too";
    s.set_param("a", 5.0, false);
    ASSERT_TRUE(s.resolve_expressions(0));
    EXPECT_EQ(s.get_double("e"), 25.0) << "resolved again with the new value";
    // Each resolved expression gives way to its value, so e becomes a plain, unlocked real of 25
    // and would no longer follow a change of a.
    s.replace_expressions();
    EXPECT_TRUE(s.is_double("e"));
    EXPECT_EQ(s.get_double("e"), 25.0);
    EXPECT_FALSE(s.is_locked("e"));
}

// ---- copies and overrides -------------------------------------------------------------------

TEST(scope_copies, override_locks_what_it_sets) {
    scope parent;
    parent.set_param("vdd", 1.0, false);
    scope overrides;
    overrides.set_param("w", 2.0, false);
    overrides.set_param("l", expression("vdd*2"), false);
    scope s;
    // The given parent is attached to s as part of the override, which is what lets l find vdd
    // there: 1.0*2 is 2.0.
    EXPECT_TRUE(s.override_from(overrides, &parent, 0));
    EXPECT_EQ(s.get_parent(), &parent);
    EXPECT_TRUE(s.is_locked("w"));
    EXPECT_TRUE(s.is_locked("l"));
    EXPECT_EQ(s.get_double("l"), 2.0);

    scope defaults;
    defaults.set_param("w", 9.0, false);
    defaults.set_param("l", 9.0, false);
    defaults.set_param("m", 1.0, false);
    // The locks left by the override make this order work: the defaults for w and l are refused,
    // and only m, which s does not hold yet, is taken. The refusals do not make the call fail.
    EXPECT_TRUE(s.copy_from(defaults));
    EXPECT_EQ(s.get_double("w"), 2.0) << "overridden values remain";
    EXPECT_EQ(s.get_double("l"), 2.0);
    EXPECT_EQ(s.get_double("m"), 1.0);
}

TEST(scope_copies, copy_from_takes_expressions_unresolved) {
    scope source;
    source.set_param("a", 2.0, false);
    source.set_param("e", expression("a+1"), false);
    ASSERT_TRUE(source.resolve_expressions(0));
    source.set_function("f", function("f", {}, "1"), false);
    scope s;
    s.set_param("a", std::string("text"), false); // another kind: replaced in a new slot
    EXPECT_TRUE(s.copy_from(source));
    EXPECT_TRUE(s.is_double("a"));
    EXPECT_TRUE(s.is_expression("e"));
    // The source had e resolved, but the copy arrives unbound, so it has to be resolved again
    // against the names visible from its new scope.
    EXPECT_FALSE(s.is_resolved("e"));
    EXPECT_TRUE(s.is_function("f"));
    EXPECT_TRUE(s.resolve_expressions(0));
    EXPECT_EQ(s.get_double("e"), 3.0);
}

TEST(scope_copies, copy_values_evaluates_expressions) {
    scope source;
    source.set_param("a", 2.0, false);
    source.set_param("e", expression("a*4"), false);
    source.set_param_str_expr("word", expression("nch"), false);
    ASSERT_TRUE(source.resolve_expressions(0));
    scope s;
    // Unlike copy_from, this stores results: e arrives as the real 2*4 = 8. The word nothing
    // defines arrives as the plain text "nch", and counts as resolved because a plain value has
    // nothing left to bind.
    EXPECT_TRUE(s.copy_values_from(source));
    EXPECT_TRUE(s.is_double("e"));
    EXPECT_EQ(s.get_double("e"), 8.0);
    EXPECT_TRUE(s.is_string("word"));
    EXPECT_EQ(s.get_string("word"), "nch");
    EXPECT_TRUE(s.is_resolved("word"));
}

TEST(scope_copies, flattening_copies_outermost_first) {
    scope grandparent;
    grandparent.set_param("w", 1.0, false);
    grandparent.set_param("g", 7.0, false);
    scope parent;
    parent.set_parent(&grandparent);
    parent.set_param("w", 2.0, false);
    scope child;
    child.set_parent(&parent);
    child.set_param("c", 3.0, false);
    scope target;
    // Going from the outermost scope inwards lets the nearer value win: w is written as 1.0 from
    // the grandparent, then as 2.0 from the parent. The target receives values only, and no
    // parent.
    EXPECT_TRUE(child.flatten_into(target));
    EXPECT_EQ(target.get_double("w"), 2.0);
    EXPECT_EQ(target.get_double("g"), 7.0);
    EXPECT_EQ(target.get_double("c"), 3.0);
    EXPECT_EQ(target.get_parent(), nullptr);
}

TEST(scope_copies, override_one_parameter_and_prefix) {
    scope source;
    source.set_param("w", 2.5, false);
    scope s;
    s.set_param("width", 1.0, true);
    // An override may rename: the source's w is written to width. It goes past the existing lock,
    // which would stop set_param, and leaves the entry locked.
    EXPECT_TRUE(s.override_param_from("width", source, "w"));
    EXPECT_EQ(s.get_double("width"), 2.5) << "the lock does not stop it";
    EXPECT_TRUE(s.is_locked("width"));

    // The entries are renamed, not duplicated, so the old name is gone and the value is found only
    // under the prefixed one.
    s.add_param_prefix("x1.");
    EXPECT_EQ(s.find_entry("width"), nullptr);
    EXPECT_EQ(s.get_double("x1.width"), 2.5);
}

TEST(scope_copies, copies_share_the_parent_and_own_their_expressions) {
    scope parent;
    parent.set_param("a", 1.0, false);
    scope s;
    s.set_parent(&parent);
    s.set_param("e", expression("a+1"), false);
    scope copy(s);
    EXPECT_EQ(copy.get_parent(), &parent);
    EXPECT_NE(&copy.get_expression(std::string("e")), &s.get_expression(std::string("e")));
    // The copy binds a through the shared parent, giving 1+1 = 2. Its expression is an object of
    // its own, so the source stays unresolved.
    EXPECT_TRUE(copy.resolve_expressions(0));
    EXPECT_FALSE(s.is_resolved("e"));
    EXPECT_EQ(copy.get_double("e"), 2.0);
}

// Plain scopes hold no expression or function store at all; the first expression or function
// brings one. Whatever holds which, copies, assignments and moves must give what the source
// held and nothing of what the target held before.
TEST(scope_copies, assignments_and_moves_between_plain_and_rich_scopes) {
    scope rich;
    rich.set_param("e", expression("1+2"), false);
    rich.set_param_str_expr("w", expression("word"), false);
    rich.set_function("f", function("f", {"x"}, "x+1"), false);
    rich.set_param("d", 4.0, false);
    scope plain;
    plain.set_param("d", 5.0, false);

    scope target = rich; // a rich target ...
    expression const* kept = &target.get_expression(std::string("e"));
    scope other_rich;
    other_rich.set_param("e", expression("7"), false);
    target = other_rich; // ... assigned from another keeps the slot both hold in place
    EXPECT_EQ(&target.get_expression(std::string("e")), kept);
    EXPECT_EQ(target.get_expression(std::string("e")).get_text(), "7");
    EXPECT_FALSE(target.is_function("f")) << "the functions are the source's";
    EXPECT_THROW(static_cast<void>(target.get_expression(std::string("w"))),
                 granite::scope_impl::invalid_parameter);

    target = plain; // rich from plain: nothing of the old stores is left to read
    EXPECT_EQ(target.get_double("d"), 5.0);
    EXPECT_FALSE(target.is_expression("e"));
    EXPECT_TRUE(target.get_functions().empty());

    scope grown = plain; // plain from rich: the stores come along, owned
    grown = rich;
    EXPECT_EQ(grown.get_expression(std::string("e")).get_text(), "1+2");
    EXPECT_EQ(grown.get_string("w"), "word");
    EXPECT_EQ(grown.get_function("f").body, "x+1");
    EXPECT_NE(&grown.get_expression(std::string("e")), &rich.get_expression(std::string("e")));

    scope parent;
    // Set before the moves so that they also show what happens to the parent pointer.
    rich.set_parent(&parent);
    expression const* moved = &rich.get_expression(std::string("e"));
    scope taken(std::move(rich));
    EXPECT_EQ(&taken.get_expression(std::string("e")), moved) << "a move keeps the addresses";
    EXPECT_EQ(taken.get_function("f").body, "x+1");
    scope assigned;
    // Gives the target a function of its own, to show that move assignment drops the old contents
    // and does not merge them.
    assigned.set_function("g", function("g", {}, "1"), false);
    assigned = std::move(taken);
    EXPECT_EQ(&assigned.get_expression(std::string("e")), moved);
    EXPECT_FALSE(assigned.is_function("g"));
    EXPECT_TRUE(taken.get_params().empty()); // NOLINT(bugprone-use-after-move): left empty
    EXPECT_TRUE(taken.get_functions().empty());
    // The moved-from scope gives up its parameters and functions but stays attached. As taken got
    // its parent from rich, this also shows that move construction passes the pointer on.
    EXPECT_EQ(taken.get_parent(), &parent) << "keeping its parent";
    EXPECT_GT(assigned.get_mem_usage(), plain.get_mem_usage());
}

} // namespace

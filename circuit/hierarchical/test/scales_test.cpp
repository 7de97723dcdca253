// Scales: selector kinds, inclusion and exclusion, master and model-type restrictions, merged
// factors and the change chain.
#include "granite/circuit/hierarchical/hierarchical.h"

#include <granite/circuit/hierarchical/selector.h>

#include <boost/regex.hpp>

#include <gtest/gtest.h>

namespace {

using namespace granite::circuit;
using granite::selector;
using hierarchy::scale;

// Takes the kind first, while the selector's constructor takes the pattern first. The expression
// is built here, so a malformed pattern throws out of this helper and not from a later matches
// call.
selector make_selector(std::int32_t kind, char const* pattern) {
    selector s(pattern, kind);
    s.update_regex();
    return s;
}

// Each row builds a fresh selector and makes one matches call, so rows don't affect each other and
// a new case needs only a new row.
TEST(selector, kinds_match_as_specified) {
    struct row {
        std::int32_t kind;
        char const* pattern;
        char const* name;
        bool matches;
        char const* why;
    };
    row const rows[] = {
        {selector::evExact, "r1", "r1", true, "exact"},
        {selector::evExact, "r1", "R1", false, "exact is byte for byte"},
        {selector::evStartsWith, "x1.", "x1.r5", true, "prefix"},
        {selector::evStartsWith, "x1.", "x1", false, "a name shorter than the prefix"},
        {selector::evStartsWith, "", "", true, "an empty prefix matches the empty name"},
        {selector::evEndsWith, ".r5", "x2.r5", true, "suffix"},
        {selector::evEndsWith, "", "anything", true, "an empty suffix matches everything"},
        {selector::evEndsWith, "long.r5", "r5", false, "a name shorter than the suffix"},
        {selector::evWildcard, "a*b", "axxb", true, "wildcard"},
        {selector::evWildcard, "a*b", "axxbc", false, "the wildcard is anchored"},
        {selector::evWildcard, "a.b", "axb", true, "a dot keeps its regular-expression meaning"},
        {selector::evRegexPosixBasic, "r1", "xr12", true, "a search, not a whole match"},
        {selector::evRegexPosixBasic, "r\\{2\\}", "xrr", true, "basic grammar intervals"},
        {selector::evRegexPosixBasic, "r{2}", "rr", false,
         "braces are literal in the basic grammar"},
        {selector::evRegexPosixExtended, "^(m|q)[0-9]+$", "q12", true, "extended alternation"},
        {selector::evRegexPosixExtended, "^(m|q)[0-9]+$", "x12", false, "extended, no match"},
        {selector::evNone, "", "r1", false, "kind 0 never matches"},
        {9, "r1", "r1", false, "an unknown kind never matches"},
    };
    for (auto const& r : rows) {
        // All rows share the one expectation below, so the row's text is what tells a failing case
        // from the others.
        SCOPED_TRACE(r.why);
        EXPECT_EQ(make_selector(r.kind, r.pattern).matches(r.name), r.matches);
    }
    // The unclosed group is a syntax error in the extended grammar. It has to surface while the
    // selector is being prepared, before any name is matched.
    EXPECT_THROW(make_selector(selector::evRegexPosixExtended, "(a"), boost::regex_error);
    selector const original = make_selector(selector::evWildcard, "a*");
    selector const copy = original;
    // Compares the addresses of the two expressions, not their contents: a copy that compiled an
    // equal expression of its own would fail here.
    EXPECT_EQ(copy.expression.get(), original.expression.get()) << "copies share the expression";
}

// Each scale is changed step by step, and the later expectations build on the state left by the
// earlier ones, so the order of the statements matters.
TEST(scale, inclusion_exclusion_master_and_model_type) {
    scale open;
    EXPECT_TRUE(open.applies_to("anything", "")) << "no selectors, including: everything";
    // With an empty selector list the answer is true in both modes: including takes everything,
    // excluding has nothing to leave out.
    open.exclude = 1;
    EXPECT_TRUE(open.applies_to("anything", "")) << "no selectors, excluding: nothing excluded";

    scale picky;
    picky.selectors.push_back(make_selector(selector::evStartsWith, "x1."));
    EXPECT_TRUE(picky.applies_to("x1.r5", ""));
    EXPECT_FALSE(picky.applies_to("x2.r5", ""));
    // The same selector with the flag turned round gives the opposite answers: x1.r5 goes from
    // true to false and x2.r5 from false to true.
    picky.exclude = 1;
    EXPECT_FALSE(picky.applies_to("x1.r5", ""));
    EXPECT_TRUE(picky.applies_to("x2.r5", ""));

    // The constructor's argument is the required master. As no model type is set yet, the calls
    // with two arguments are decided by the master alone.
    scale with_master("nmos");
    EXPECT_FALSE(with_master.applies_to("m1", "")) << "an empty master does not pass";
    EXPECT_FALSE(with_master.applies_to("m1", "pmos"));
    EXPECT_TRUE(with_master.applies_to("m1", "nmos"));
    // Both restrictions must now hold. The master stays "nmos" in the three calls below, so only
    // the model type decides: empty and "bsim4" fail, "bsim3" passes.
    with_master.model_type = "bsim3";
    EXPECT_FALSE(with_master.applies_to("m1", "nmos", ""));
    EXPECT_FALSE(with_master.applies_to("m1", "nmos", "bsim4"));
    EXPECT_TRUE(with_master.applies_to("m1", "nmos", "bsim3"));
}

// A factor on both sides is multiplied, 2.0 * 3.0 = 6.0 for w, and one found only in the added
// scale is taken over as it is, 0.5 for l. The target's own master and exclude flag stay, so b's
// exclude of 1 must not reach a.
TEST(scale, merging_multiplies_factors) {
    scale a;
    a.factors = {{"w", 2.0}};
    a.master = "kept";
    scale b;
    b.factors = {{"w", 3.0}, {"l", 0.5}};
    b.exclude = 1;
    a.add_scale(b);
    EXPECT_DOUBLE_EQ(a.factors.at("w"), 6.0);
    EXPECT_DOUBLE_EQ(a.factors.at("l"), 0.5);
    EXPECT_EQ(a.master, "kept");
    EXPECT_EQ(a.exclude, 0);
}

TEST(scales, instance_scales_merge_those_that_apply) {
    hierarchical db;
    db.create_instance_scale("r").factors = {{"w", 2.0}};
    // A second create under the same key adds another scale beside the first. The w factor of 3.0
    // expected below needs both of them.
    auto& second = db.create_instance_scale("r");
    second.factors = {{"w", 1.5}, {"l", 3.0}};
    second.selectors.push_back(make_selector(selector::evStartsWith, "x1."));

    EXPECT_TRUE(db.has_any_scales());
    EXPECT_TRUE(db.has_instance_scale("r"));
    EXPECT_FALSE(db.has_instance_scale("c"));
    // Instance and model scales are kept apart: "r" was created as an instance scale, so the model
    // lookup must not find it.
    EXPECT_FALSE(db.has_model_scale("r"));

    // Both scales apply to x1.r5: w is 2.0 * 1.5 = 3.0, and l comes from the second scale alone.
    scale const x1 = db.get_instance_scale("r", "x1.r5", "");
    EXPECT_DOUBLE_EQ(x1.factors.at("w"), 3.0);
    EXPECT_DOUBLE_EQ(x1.factors.at("l"), 3.0);
    // The second scale's selector rejects x2.r5, so the scale drops out as a whole. Its l is then
    // absent from the result rather than present as 1.0, which is why count is used here and not
    // at.
    scale const x2 = db.get_instance_scale("r", "x2.r5", "");
    EXPECT_DOUBLE_EQ(x2.factors.at("w"), 2.0);
    EXPECT_EQ(x2.factors.count("l"), 0U);
    // An unknown key gives a scale without factors, not an exception.
    EXPECT_TRUE(db.get_instance_scale("none", "x1.r5", "").factors.empty());
}

TEST(scales, model_and_instance_by_model_scales) {
    hierarchical db;
    auto& by_model = db.create_instance_by_model_scale("nmos");
    by_model.factors = {{"w", 2.0}};
    // The factor 10.0 makes a wrong merge easy to see: w would come out as 20.0 instead of 2.0.
    auto& restricted = db.create_instance_by_model_scale("nmos");
    restricted.factors = {{"w", 10.0}};
    restricted.master = "m";
    EXPECT_DOUBLE_EQ(db.get_instance_by_model_scale("nmos", "mod(n1)").factors.at("w"), 2.0)
        << "an instance-by-model scale with a master never applies";

    auto& typed = db.create_model_scale("mos");
    typed.factors = {{"vth0", 1.1}};
    typed.model_type = "nmos";
    // This scale has no model type, so it applies to both lookups below, while the one above is
    // limited to nmos.
    db.create_model_scale("mos").factors = {{"vth0", 2.0}};
    // For nmos both scales count, 1.1 * 2.0 = 2.2. For pmos the typed one is left out and 2.0
    // remains.
    EXPECT_DOUBLE_EQ(db.get_model_scale("mos", "mod(n1)", "", "nmos").factors.at("vth0"), 2.2);
    EXPECT_DOUBLE_EQ(db.get_model_scale("mos", "mod(p1)", "", "pmos").factors.at("vth0"), 2.0);
}

TEST(scales, a_change_with_scales_of_its_own_hides_every_base_scale) {
    hierarchical db;
    db.create_instance_scale("r").factors = {{"w", 2.0}};
    hierarchical& plain = db.create_change();
    EXPECT_TRUE(plain.has_instance_scale("r")) << "no scales of its own: the base answers";
    EXPECT_DOUBLE_EQ(plain.get_instance_scale("r", "r1", "").factors.at("w"), 2.0);
    // has_any_scales answers for the database's own scales only, unlike has_instance_scale, which
    // has just found the base's "r" through the same object.
    EXPECT_FALSE(plain.has_any_scales());

    hierarchical& own = db.create_change();
    // Hiding is all or nothing. One model scale is enough to end the search at this database, even
    // for an instance key that it doesn't hold itself.
    own.create_model_scale("m").factors = {{"vth0", 1.1}};
    EXPECT_FALSE(own.has_instance_scale("r")) << "its own model scale hides the base's";
    EXPECT_TRUE(own.get_instance_scale("r", "r1", "").factors.empty());
    EXPECT_TRUE(own.has_model_scale("m"));

    // The chain is deeper, plain, db. The first two have no scales, so the lookup passes both and
    // finds the base's factor of 2.0.
    hierarchical& deeper = plain.create_change();
    EXPECT_DOUBLE_EQ(deeper.get_instance_scale("r", "r1", "").factors.at("w"), 2.0)
        << "the search walks the chain to the first database with scales";
}

} // namespace

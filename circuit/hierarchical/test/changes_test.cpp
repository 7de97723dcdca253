// Change databases: numbering, fallback to the parent, scope resolution along the chain,
// partial expansion of one instance, replacement instances, clearing and the memory report.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hierarchical.h"

#include "support/test_support.h"

#include <osprey/mem_info.h>

#include <gtest/gtest.h>

namespace {

using namespace granite::circuit;
using namespace granite::circuit::hierarchy;
using hco_testing::message_capture;

// Wraps text in an expression so that set_param stores a formula to be resolved later; a plain
// number such as 1.8 is passed directly instead.
granite::expression expr(char const* text) {
    return granite::expression(text);
}

TEST(changes, are_numbered_in_creation_order) {
    hierarchical db;
    // Valid indices run from 0 to get_change_count() - 1, so 0 already throws on a database
    // without changes, just as 2 does below once two exist.
    EXPECT_THROW((void)db.get_change(0), invalid_change);
    hierarchical& first = db.create_change();
    hierarchical& second = db.create_change();
    EXPECT_EQ(db.get_change_count(), 2U);
    // Addresses are compared, not contents: the reference returned by the first create_change must
    // still name the stored object after a second change was added.
    EXPECT_EQ(&db.get_change(0), &first);
    EXPECT_EQ(&db.get_change(1), &second);
    EXPECT_THROW((void)db.get_change(2), invalid_change);
    EXPECT_TRUE(second.is_change());
    EXPECT_EQ(second.get_parent(), &db);
    EXPECT_FALSE(db.is_change());
    EXPECT_EQ(db.get_parent(), nullptr);

    // Having a parent does not imply being in the parent's list: the temporary change points to
    // db, yet a walk by index over db's changes would not meet it.
    auto temporary = db.create_temporary_change();
    EXPECT_EQ(temporary->get_parent(), &db);
    EXPECT_EQ(db.get_change_count(), 2U) << "a temporary change is not recorded";
}

TEST(changes, roots_of_a_change) {
    hierarchical db;
    hierarchical& change = db.create_change();
    // Reading the root through a change yields the base's own object, while asking for it as
    // writeable throws. A change keeps its own top-level data in a separate subcircuit, the change
    // root.
    EXPECT_EQ(&change.get_root_subcircuit(), &db.get_root_subcircuit());
    EXPECT_EQ(change.get_writeable_change_root_subcircuit().body.get_map_name(), "changeroot()");
    EXPECT_EQ(&change.get_change_root_subcircuit(), &change.get_writeable_change_root_subcircuit());
    EXPECT_THROW((void)change.get_writeable_root_subcircuit(), invalid_subcircuit);
    EXPECT_THROW(change.create_root_subcircuit(), illegal_change_root);
    hierarchical& nested = change.create_change();
    EXPECT_EQ(&nested.get_change_root_subcircuit(), &nested.get_writeable_change_root_subcircuit());
    EXPECT_EQ(&nested.get_root_subcircuit(), &db.get_root_subcircuit())
        << "the fallback walks the whole chain";
}

TEST(changes, lookups_fall_back_along_the_chain) {
    hierarchical db;
    // Passing true also registers an alias, which is how the lower-case "nch" below reaches the
    // key mod(NCH). The change's own model is created with false and so depends on this alias in
    // the parent.
    db.create_model("NCH", true).level = "1";
    db.create_subcircuit("amp", false);
    hierarchical& change = db.create_change();
    EXPECT_EQ(change.get_model("nch").key, "mod(NCH)") << "the parent's alias and model";
    change.create_model("NCH", false).level = "2";
    // The level member is reached through model_actual, so the result of get_model is cast first;
    // a reference cast throws std::bad_cast if the model is of another kind.
    EXPECT_EQ(dynamic_cast<model_actual const&>(change.get_model("nch")).level, "2")
        << "the change's own model comes first, through the parent's alias";
    EXPECT_EQ(dynamic_cast<model_actual const&>(db.get_model("nch")).level, "1");
    // get_nested_subcircuit takes the full map key, get_subcircuit the plain name; both must end
    // at the same object in the parent.
    EXPECT_EQ(&change.get_nested_subcircuit("sub(amp)"), &db.get_subcircuit("amp"));
    EXPECT_TRUE(change.is_subcircuit("amp"));
    EXPECT_THROW((void)change.get_model("pch"), invalid_model);

    // Suffixes fall back entry by entry: m1 is found in the parent although the change has a
    // suffix map of its own, and the collected names are the union of both levels.
    db.mismatch_suffixes["m1"] = "_a";
    change.mismatch_suffixes["m2"] = "_b";
    EXPECT_EQ(change.get_mismatch_suffix("m1"), "_a");
    std::set<std::string> names;
    change.get_mismatch_instances(names);
    EXPECT_EQ(names, (std::set<std::string>{"m1", "m2"}));

    // Supply nets fall back as a whole set, unlike the suffixes above. The parent's set counts
    // only while the change's own is empty, so adding gnd alone makes vss disappear from the
    // change's view.
    db.low_global_supply_nets.insert("vss");
    EXPECT_TRUE(change.is_global_supply_pin_low("vss"));
    change.low_global_supply_nets.insert("gnd");
    EXPECT_FALSE(change.is_global_supply_pin_low("vss")) << "a set of its own hides the parent's";

    // The nested name is built from the alias if there is one (P gives pch) and from the name as
    // given otherwise (q stays q). No model of either name has to exist, as neither was created
    // here.
    db.aliases[evAliasModel].insert_alias("P", "pch");
    EXPECT_EQ(change.get_model_nested_name("P"), "mod(pch)");
    EXPECT_EQ(change.get_model_nested_name("q"), "mod(q)");
}

TEST(changes, scopes_resolve_along_two_changes) {
    hierarchical db;
    auto& top = db.get_writeable_root_subcircuit().body.parameters;
    top.set_param("vdd", 1.8, false);
    // The root, override and mismatch formulas all depend on vdd, so a change that sets only vdd
    // shows whether each kind of scope is evaluated anew.
    top.set_param("half", expr("vdd/2"), false);
    db.instance_override_scope.set_param("x1.w", expr("vdd*2"), false);
    db.mismatch_scopes["m1"].set_param("dvt", expr("vdd/100"), false);

    hierarchical& first = db.create_change();
    hierarchical& second = first.create_change();
    // The change in between is left without parameters, so second must reach through it to the
    // base for half, x1.w and dvt.
    second.get_writeable_change_root_subcircuit().body.parameters.set_param("vdd", 3.0, false);
    second.mismatch_scopes["m1"].set_param("dl", 0.1, false);
    second.mismatch_scopes["m2"].set_param("dw", 0.2, false);

    // One call on the base also fills the global scopes of both nested changes. With vdd = 1.8 the
    // base gets half = 0.9, x1.w = 3.6 and dvt = 0.018.
    ASSERT_TRUE(db.resolve_scopes(false));
    EXPECT_DOUBLE_EQ(db.global_scope.get_double("half"), 0.9);
    EXPECT_DOUBLE_EQ(db.global_instance_override_scope.get_double("x1.w"), 3.6);
    EXPECT_EQ(db.global_instance_override_scope.get_parent(), &db.global_scope);
    EXPECT_DOUBLE_EQ(db.get_global_mismatch_scope("m1").get_double("dvt"), 0.018);

    EXPECT_DOUBLE_EQ(first.global_scope.get_double("half"), 0.9) << "no parameters of its own";
    EXPECT_DOUBLE_EQ(second.global_scope.get_double("vdd"), 3.0);
    // The formulas are stored only in the base but are evaluated with the change's vdd = 3.0: half
    // = 1.5, x1.w = 6.0 and dvt = 0.03. Handing down the base's finished numbers would give 0.9,
    // 3.6 and 0.018.
    EXPECT_DOUBLE_EQ(second.global_scope.get_double("half"), 1.5) << "resolved in the change";
    EXPECT_DOUBLE_EQ(second.global_instance_override_scope.get_double("x1.w"), 6.0);
    EXPECT_EQ(second.global_instance_override_scope.get_parent(), &second.global_scope);
    EXPECT_DOUBLE_EQ(second.get_global_mismatch_scope("m1").get_double("dvt"), 0.03);
    // The scope for m1 merges both levels, dvt from the base and dl from the change. An instance
    // named only in second, such as m2, stays invisible to first, because lookups go towards the
    // parent and not towards nested changes.
    EXPECT_DOUBLE_EQ(second.get_global_mismatch_scope("m1").get_double("dl"), 0.1);
    EXPECT_DOUBLE_EQ(second.get_global_mismatch_scope("m2").get_double("dw"), 0.2);
    EXPECT_EQ(second.get_global_mismatch_scope("m2").get_parent(), &second.global_scope);
    EXPECT_THROW((void)first.get_global_mismatch_scope("m2"), invalid_instance);
    EXPECT_DOUBLE_EQ(db.global_scope.get_double("vdd"), 1.8) << "the base is untouched";
}

TEST(changes, an_unresolvable_parameter_is_reported_and_stops_the_resolution) {
    hierarchical db;
    db.get_writeable_root_subcircuit().body.parameters.set_param("a", 1.0, false);
    hierarchical& bad = db.create_change();
    // Neither this change nor the base defines nowhere, so the fallback along the chain ends
    // without a value.
    bad.get_writeable_change_root_subcircuit().body.parameters.set_param("b", expr("nowhere+1"),
                                                                         false);
    // This change could be resolved by itself, as c would be 1.0 * 2 = 2. That c stays unresolved
    // therefore shows that the failure of the change before it ended the whole run.
    hierarchical& later = db.create_change();
    later.get_writeable_change_root_subcircuit().body.parameters.set_param("c", expr("a*2"), false);
    message_capture capture;
    EXPECT_FALSE(db.resolve_scopes(false));
    EXPECT_EQ(capture.ids(), std::vector<std::string>{"SCOPE-1"});
    // The assertion stops the test before the indexing below could run past the end. The arguments
    // are the parameter being resolved, then the name that was not found.
    ASSERT_EQ(capture.all()[0].args.size(), 2U);
    EXPECT_EQ(capture.all()[0].args[0], "b");
    EXPECT_EQ(capture.all()[0].args[1], "nowhere");
    EXPECT_DOUBLE_EQ(db.global_scope.get_double("a"), 1.0) << "the base was resolved first";
    EXPECT_FALSE(later.global_scope.is_resolved("c")) << "later changes stay unresolved";

    // Here the failure lies in the base's own override scope, with no change involved, and gives
    // the same message id. The capture is cleared first so that the list holds this run's message
    // alone.
    hierarchical base_fails;
    base_fails.instance_override_scope.set_param("x.w", expr("missing"), false);
    capture.clear();
    EXPECT_FALSE(base_fails.resolve_scopes(false));
    EXPECT_EQ(capture.ids(), std::vector<std::string>{"SCOPE-1"});
}

TEST(changes, partial_expansion_of_one_instance) {
    hierarchical db;
    auto& amp = db.create_subcircuit("amp", false);
    amp.body.parameters.set_param("w", 1.0, false);
    amp.body.parameters.set_param("l", 2.0, false);
    auto& top = db.get_writeable_root_subcircuit().body;
    // The instance has no type, and no master is set on it here; the kind of expansion and the
    // master's key are given in each call below.
    auto& x1 = top.create_instance("x1", instance::evTypeUnspecified);
    x1.parameters.set_param("w", expr("vdd*10"), false);
    granite::scope globals;
    globals.set_param("vdd", 1.5, false);

    granite::scope out;
    out.set_param("stale", 1.0, false);
    // The formula for w is evaluated against the globals passed in, 1.5 * 10 = 15, as the database
    // itself defines no vdd. The output scope keeps a pointer to globals as its parent, so globals
    // must outlive it.
    ASSERT_TRUE(db.expand_partial_instance(out, globals, "root()", "x1", expansion::evSubcircuit,
                                           "sub(amp)"));
    EXPECT_DOUBLE_EQ(out.get_double("w"), 15.0) << "the instance's value over the default";
    EXPECT_DOUBLE_EQ(out.get_double("l"), 2.0) << "the master's default";
    EXPECT_EQ(out.find_entry("stale"), nullptr) << "the output scope starts empty";
    EXPECT_EQ(out.get_parent(), &globals);

    granite::scope device_out;
    ASSERT_TRUE(db.expand_partial_instance(device_out, globals, "root()", "x1", expansion::evDevice,
                                           "sub(amp)"));
    EXPECT_EQ(device_out.find_entry("l"), nullptr) << "only subcircuits bring defaults";

    // An unknown instance is an expected outcome: the call returns false and leaves the output as
    // it was, whereas a successful call drops earlier entries. An unknown enclosing subcircuit
    // throws instead, so callers have two failures to handle.
    granite::scope untouched;
    untouched.set_param("keep", 1.0, false);
    EXPECT_FALSE(db.expand_partial_instance(untouched, globals, "root()", "x9",
                                            expansion::evSubcircuit, "sub(amp)"));
    EXPECT_NE(untouched.find_entry("keep"), nullptr);
    EXPECT_THROW((void)db.expand_partial_instance(out, globals, "sub(none)", "x1",
                                                  expansion::evSubcircuit, "sub(amp)"),
                 invalid_subcircuit);

    block work;
    db.expand_partial_instance_block(work, globals, "root()");
    EXPECT_EQ(work.instances.count("x1"), 1U);
    EXPECT_THROW(db.expand_partial_instance_block(work, globals, "sub(none)"), invalid_subcircuit);
}

TEST(changes, replacement_instances_are_numbered) {
    hierarchical db;
    EXPECT_EQ(db.create_replace_instance(instance::evTypeDevice).name, "replace0");
    // The number does not depend on the type: a model created after a device gets 1, not a fresh
    // 0. The requested type shows up in the instance's flags.
    auto& second = db.create_replace_instance(instance::evTypeModel);
    EXPECT_EQ(second.name, "replace1");
    EXPECT_EQ(second.flags, instance::csFlagModel);
    EXPECT_EQ(db.replace_instances.size(), 2U);
}

TEST(changes, clearing_deletes_items_and_keeps_settings) {
    hierarchical db;
    db.create_subcircuit("AMP", true);
    db.create_change();
    db.title = "kept";
    db.get_writeable_root_subcircuit().body.create_instance("r1", instance::evTypeDevice);
    db.clear();
    // The root is fetched again here because clear() replaces it; a reference taken before the
    // call must not be used afterwards.
    EXPECT_TRUE(db.get_root_subcircuit().body.instances.empty()) << "a new, empty root";
    EXPECT_EQ(db.get_change_count(), 0U);
    EXPECT_EQ(db.title, "kept");
    EXPECT_EQ(db.aliases[evAliasSubcircuit].lookup("amp", true), "AMP") << "aliases stay";
    EXPECT_THROW((void)db.get_subcircuit("amp"), invalid_subcircuit);

    hierarchical& change = db.create_change();
    change.create_model("m", false);
    change.clear();
    // Lookups fall back to the parent, so this holds only because db has no model m either.
    EXPECT_FALSE(change.is_model("m"));
    EXPECT_EQ(change.get_writeable_change_root_subcircuit().body.get_map_name(), "changeroot()")
        << "a change gets its change root back";
}

TEST(changes, memory_report_has_its_seven_members) {
    hierarchical db;
    osprey::mem_info empty("db");
    db.extract_mem_usage(empty);
    // Each member must be present even for an empty database. Together with the count of 7 below,
    // this also rules out additional ones.
    for (char const* member :
         {"scale", "subcircuits", "models", "paramsets", "hdl", "scope", "changes"}) {
        ASSERT_NE(empty.find_member(member), nullptr) << member;
    }
    EXPECT_EQ(empty.find_member("changes")->get_size(), 0U) << "no changes, no bytes";
    EXPECT_EQ(empty.member_count(), 7U);

    db.create_model("m", false).parameters.set_param("a", 1.0, false);
    db.create_change().create_subcircuit("s", false);
    osprey::mem_info full("db");
    db.extract_mem_usage(full);
    // Byte sizes vary with platform and library, so the two reports are compared with each other
    // instead of with fixed numbers.
    EXPECT_GT(full.find_member("models")->get_size(), empty.find_member("models")->get_size());
    EXPECT_GT(full.find_member("changes")->get_size(), 0U);
}

} // namespace

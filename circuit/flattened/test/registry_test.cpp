// The device registry: class-wide registrations and the per-circuit store. The registry is
// process-wide, so every test registers types of names of its own; the fallback type and
// cleanup, which act on all of it, are tested in one test each.
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/names.h"

#include "test_registry.h"

#include <osprey/mem_info.h>

#include <granite/params/scope.h>
#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using granite::circuit::devices;
using granite::circuit::id;
using granite::circuit::names;
using granite::circuit::expansion::full_device;
using granite::circuit::expansion::partial_device;
using granite::circuit::test::no_circuit;
using granite::circuit::test::recording_device;
using granite::circuit::test::register_small_type;
using granite::circuit::test::small_container;
namespace devices_impl = granite::circuit::devices_impl;
namespace reducer = granite::circuit::reducer;

// Counts the devices it meets and the names it was handed.
class counting_visitor : public granite::circuit::device_visitor_return<double> {
public:
    // The total lives in result, inherited from device_visitor_return, so a visitor used for two
    // walks goes on from its earlier count unless something resets it.
    void operator()(granite::circuit::device& /*d*/) override { result += 1.0; }
    // The copy takes over result as it stands: a visitor holding 100.0 yields a copy holding
    // 100.0. A walk that sums the results of copies has to reset them first.
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<counting_visitor>(*this);
    }
};

// Records device names in visiting order, which lets a test compare the order of a walk and not
// just its count. The names are stored as strings, so they stay readable after the walk.
class collecting_visitor : public granite::circuit::device_const_visitor {
public:
    void operator()(granite::circuit::device const& d) override { seen.emplace_back(d.get_name()); }
    [[nodiscard]] std::unique_ptr<granite::circuit::device_const_visitor> copy() const override {
        return std::make_unique<collecting_visitor>(*this);
    }
    std::vector<std::string> seen;
};

// Adds a full device of the type with the given name (and model) to the store.
granite::circuit::device* add(devices& store, names& n, std::string const& type,
                              std::string const& name, std::string const& model = "") {
    // The name goes into both the expanded record and the evDevice map of n. The id from that map
    // is what add_device receives, so n has to be the same object for the devices of one store.
    full_device expanded(name, "");
    expanded.model = model;
    granite::status status;
    // The status is local and dropped, so callers judge success by the returned pointer. It is
    // null when the type has no container, which the fallback test relies on.
    return store.add_device(type, n.get_map(id::evDevice).add_name(name), expanded, status,
                            no_circuit());
}

TEST(registry, a_type_registers_once) {
    register_small_type("reg_once");
    EXPECT_TRUE(devices::get_device_types().count("reg_once"));
    EXPECT_TRUE(devices::expand_device_group(devices::csAllDevices).count("reg_once"));
    // A try block is used in place of EXPECT_THROW because the exact message is compared. FAIL
    // leaves the test at once if the second registration is accepted.
    try {
        register_small_type("reg_once");
        FAIL() << "registered twice";
    } catch (granite::circuit::duplicate_device_type const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::duplicate_device_type: Duplicate device type "
                               "found: reg_once");
    }
    // The first factory stays in force.
    devices store;
    // The container is made on this first request and kept by the store. The second look-up below
    // must return the same address, not merely an equal container.
    devices_impl::container_base* c = store.find_container("reg_once");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_type_name(), "reg_once");
    EXPECT_EQ(store.find_container("reg_once"), c) << "created once per circuit";
}

TEST(registry, parameter_tables_and_their_aliases) {
    devices::add_model_parameters("tab_real")("r", 0).def(1.0).finish();
    // The order builds a chain: tab_alias2 leads to tab_alias, which leads to tab_real. One step
    // from tab_alias2 therefore ends at tab_alias, which is itself an alias and owns no table.
    devices::add_model_parameter_table_alias("tab_alias", "tab_real");
    devices::add_model_parameter_table_alias("tab_alias2", "tab_alias");
    devices::add_instance_parameters("tab_real")("w", 0).def(2.0).finish();
    devices::add_instance_parameter_table_alias("tab_ialias", "tab_real");

    // Addresses are compared because an alias has to give the very table of tab_real. A copy with
    // equal contents would miss parameters added later.
    EXPECT_EQ(&devices::get_model_parameter_table("tab_alias"),
              &devices::get_model_parameter_table("tab_real"));
    EXPECT_TRUE(devices::has_model_parameter_table("tab_alias"));
    // An alias of an alias resolves one step only, to a name without a table.
    EXPECT_EQ(devices::find_real_model_parameter_table_name("tab_alias2"), "tab_alias");
    EXPECT_FALSE(devices::has_model_parameter_table("tab_alias2"));
    // A name without an alias comes back unchanged, so callers can pass plain type names through
    // the same function.
    EXPECT_EQ(devices::find_real_model_parameter_table_name("tab_none"), "tab_none");

    EXPECT_TRUE(devices::get_instance_parameter_table("tab_ialias").has_parameter("w"));
    EXPECT_FALSE(devices::has_model_parameter_table("tab_ialias")) << "the kinds keep apart";

    // Instance tables have no fallback: an empty one is made and stays.
    EXPECT_FALSE(devices::has_instance_parameter_table("tab_new"));
    // This request creates the table, so the has_ check before it must come first; afterwards the
    // same check answers true.
    EXPECT_TRUE(devices::get_instance_parameter_table("tab_new").get_parameters().empty());
    EXPECT_TRUE(devices::has_instance_parameter_table("tab_new"));

    // A second builder adds to the same table.
    devices::add_model_parameters("tab_real")("c", 1).def(2.0).finish();
    // The table held r from the start of the test and the second builder added c, which makes two.
    // A builder that replaced the table would leave one.
    EXPECT_EQ(devices::get_model_parameter_table("tab_real").get_parameters().size(), 2U);
}

// The first half needs a registry without a fallback type, the second half registers one. That
// registration outlives the test's stores because the registry is process-wide, so the two halves
// cannot be swapped.
TEST(registry, fallback_type) {
    names n;
    {
        // This store ends with its block, before the fallback type is registered. The second half
        // then starts with a fresh store that has done no look-ups.
        devices store;
        EXPECT_EQ(store.find_container("fb_unknown"), nullptr);
        // Looking up the fallback name while it is unregistered must give null too, instead of
        // falling back on itself without end.
        EXPECT_EQ(store.find_container(devices::csFallbackType), nullptr) << "no recursion";
        EXPECT_EQ(add(store, n, "fb_unknown", "x1"), nullptr);
        try {
            static_cast<void>(devices::get_model_parameter_table("fb_unknown"));
            FAIL() << "no table and no fallback table";
        } catch (granite::circuit::invalid_device_type const& e) {
            EXPECT_STREQ(e.what(), "granite::circuit::invalid_device_type: Invalid device type: "
                                   "fb_unknown");
        }
        // The type as given is named, before its alias is resolved.
        devices::add_model_parameter_table_alias("fb_alias", "fb_missing");
        try {
            static_cast<void>(devices::get_model_parameter_table("fb_alias"));
            FAIL() << "the alias leads to no table";
        } catch (granite::circuit::invalid_device_type const& e) {
            EXPECT_STREQ(e.what(), "granite::circuit::invalid_device_type: Invalid device type: "
                                   "fb_alias");
        }
    }

    register_small_type(devices::csFallbackType);
    devices::add_model_parameters(devices::csFallbackType)("any", 0).def(0.0).finish();
    devices store;
    // Neither name is registered. Both requests are answered with the container of the fallback
    // type, so the two pointers are equal and the container reports the fallback's type name.
    devices_impl::container_base* a = store.find_container("fb_one");
    devices_impl::container_base* b = store.find_container("fb_two");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "every unregistered type lands in the one fallback container";
    EXPECT_EQ(a->get_type_name(), devices::csFallbackType);
    EXPECT_EQ(store.get_containers().count("fb_one"), 0U) << "not recorded under its own name";
    EXPECT_EQ(&devices::get_model_parameter_table("fb_one"),
              &devices::get_model_parameter_table(devices::csFallbackType));
    EXPECT_FALSE(devices::has_model_parameter_table("fb_one")) << "has_ ignores the fallback";
}

TEST(registry, nonlinear_checks) {
    using devices_impl::scope_check;
    using devices_impl::scope_check_param;
    // Fires when the instance parameter w is greater than 1.0: a w of 2.0 selects the alternative
    // type, a w of 0.5 leaves the type as it is.
    scope_check_param const big_w(scope_check::evInstance, "w", scope_check_param::evGreater, 1.0);
    // Fires when the instance has no w at all. It is the opposite case to big_w, so an instance
    // without w shows which of the two checks is in force.
    scope_check_param const any_w(scope_check::evInstance, "w", scope_check_param::evNotAvailable,
                                  0.0);
    devices::add_nonlinear_check("nl_type", "nl_alternative", big_w);
    devices::add_nonlinear_check("nl_type", "nl_second", any_w); // ignored: the first stays

    granite::scope small;
    small.set_param("w", 0.5, false);
    granite::scope big;
    big.set_param("w", 2.0, false);
    // Left empty on purpose: the check looks at the instance, so the overload that also takes a
    // model scope has to give the same answer as the one without.
    granite::scope model;

    struct row {
        std::string type;
        granite::scope const* instance;
        std::string expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {"nl_type", &big, "nl_alternative", "the check fires"},
        {"nl_type", &small, "nl_type", "the check does not fire"},
        {"nl_other", &big, "nl_other", "a type without a check is itself"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(devices::run_nonlinear_check(r.type, *r.instance), r.expected);
        EXPECT_EQ(devices::run_nonlinear_check(r.type, *r.instance, model), r.expected);
    }
    // With no w, big_w cannot fire but any_w would. Getting nl_type back instead of nl_second
    // proves that the first check was kept.
    granite::scope empty;
    EXPECT_EQ(devices::run_nonlinear_check("nl_type", empty), "nl_type")
        << "the second registration (which would fire here) was dropped";
    EXPECT_TRUE(devices::has_nonlinear_check("nl_type"));
    EXPECT_FALSE(devices::has_nonlinear_check("nl_other"));
}

TEST(registry, reducer_devices_preprocessors_and_rules) {
    // Needs evCapacitor to be unregistered in the whole process. The cleanup test uses evResistor,
    // which keeps the two tests independent of their order.
    EXPECT_FALSE(devices::has_reducer_device(reducer::evCapacitor));
    try {
        static_cast<void>(devices::get_reducer_device(reducer::evCapacitor));
        FAIL() << "no type for the kind";
    } catch (granite::circuit::invalid_reducer_device_type const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::invalid_reducer_device_type: Invalid reducer "
                               "device enumerated value");
    }
    // Registering a kind again overwrites the earlier type. This differs from device types, where
    // a duplicate throws, and from nonlinear checks, where the first one stays.
    devices::register_reducer_device(reducer::evCapacitor, "cap_first");
    devices::register_reducer_device(reducer::evCapacitor, "cap_second");
    EXPECT_EQ(devices::get_reducer_device(reducer::evCapacitor), "cap_second") << "replaced";

    struct accept : granite::circuit::model_preprocessor {
        bool operator()(granite::circuit::model& /*card*/) const override { return true; }
    };
    struct refuse : granite::circuit::model_preprocessor {
        bool operator()(granite::circuit::model& /*card*/) const override { return false; }
    };
    EXPECT_FALSE(devices::has_model_preprocessor("pre_type"));
    // A missing preprocessor is reported as null, not by an exception as for reducer devices, so
    // callers have to test the pointer.
    EXPECT_EQ(devices::get_model_preprocessor("pre_type"), nullptr);
    EXPECT_FALSE(devices::has_model_preprocessor("pre_type")) << "a look-up registers nothing";
    devices::register_model_preprocessor<accept>("pre_type");
    devices::register_model_preprocessor<refuse>("pre_type");
    ASSERT_NE(devices::get_model_preprocessor("pre_type"), nullptr);
    // The two local classes differ in their dynamic type, so the cast tells which registration is
    // in force without running either on a model.
    EXPECT_NE(dynamic_cast<refuse const*>(devices::get_model_preprocessor("pre_type")), nullptr)
        << "the later registration replaces";

    EXPECT_FALSE(devices::has_mselect("sel_type"));
    // This request creates an empty rule set, unlike the preprocessor look-up above. The has_
    // check before it would fail if the two lines were swapped.
    EXPECT_TRUE(devices::get_mselect("sel_type").matches.empty());
    EXPECT_TRUE(devices::has_mselect("sel_type")) << "created on first request";
    devices::add_mselect_match_param("sel_type", "w", "wmin", "wmax");
    devices::add_mselect_match_temp("sel_type", "temp", "tmin", "tmax");
    devices::add_mselect_match_expression("sel_type", "w*l", "amin", "amax");
    devices_impl::mselect const& rules = devices::get_mselect("sel_type");
    EXPECT_EQ(rules.model_type, "sel_type");
    ASSERT_EQ(rules.matches.size(), 3U);
    // The rules are expected in the order they were added: parameter, temperature, expression. The
    // pointers are dereferenced twice so that typeid sees the rule's dynamic type and not the
    // pointer's.
    auto it = rules.matches.begin();
    EXPECT_EQ(typeid(**it), typeid(devices_impl::mselect_match_param));
    // The increment takes effect because typeid evaluates an operand of polymorphic class type.
    // For a non-polymorphic type the operand would not be evaluated and the iterator would stay
    // put.
    EXPECT_EQ(typeid(**++it), typeid(devices_impl::mselect_match_temp));
    EXPECT_EQ(typeid(**++it), typeid(devices_impl::mselect_match_expression));
}

TEST(registry, groups_nest_and_a_cycle_ends) {
    register_small_type("grp_r");
    register_small_type("grp_c");
    register_small_type("grp_unused");
    devices::add_device_to_group("grp_r", "grp_linear");
    devices::add_device_to_group("grp_r", "grp_linear"); // listed once
    devices::add_device_to_group("grp_c", "grp_dynamic");
    devices::add_device_to_group("grp_unused", "grp_idle");
    // The first argument is the member and the second the group that takes it in. After these
    // calls grp_passive holds no device directly and gets grp_r and grp_c through its two
    // subgroups.
    devices::add_group_to_group("grp_linear", "grp_passive");
    devices::add_group_to_group("grp_dynamic", "grp_passive");
    devices::add_group_to_group("grp_passive", "grp_top");
    // A cycle: top -> passive -> loop -> top.
    devices::add_group_to_group("grp_loop", "grp_passive");
    // This closes the cycle. Expanding grp_loop goes to grp_top, then grp_passive, whose subgroups
    // give grp_r and grp_c; meeting grp_loop again must add nothing and end the walk.
    devices::add_group_to_group("grp_top", "grp_loop");

    // grp_unused belongs to grp_idle alone, which is not part of the nesting, so it must not turn
    // up in these expansions.
    std::set<std::string> const rc{"grp_c", "grp_r"};
    EXPECT_EQ(devices::expand_device_group("grp_linear"), (std::set<std::string>{"grp_r"}));
    EXPECT_EQ(devices::expand_device_group("grp_passive"), rc) << "groups of groups only";
    EXPECT_EQ(devices::expand_device_group("grp_top"), rc) << "the cycle ends";
    EXPECT_EQ(devices::expand_device_group("grp_loop"), rc);
    EXPECT_TRUE(devices::expand_device_group("grp_nothing").empty());
    devices::group_map const all = devices::expand_device_groups();
    ASSERT_EQ(all.count("grp_top"), 1U) << "a group holding only groups is listed";
    EXPECT_EQ(all.at("grp_top"), rc);

    names n;
    devices store;
    ASSERT_NE(add(store, n, "grp_r", "r1"), nullptr);
    ASSERT_NE(add(store, n, "grp_c", "c1"), nullptr);
    counting_visitor count;
    // The walk uses the store's group table and not the registry's groups, so it visits nothing
    // although both devices are already stored.
    store.foreach_group("grp_passive", count);
    EXPECT_EQ(count.result, 0.0) << "no group table before update_device_groups";
    store.update_device_groups();
    EXPECT_EQ(store.get_group_table().count("grp_idle"), 0U) << "no container, no entry";
    // Entries pair a type name with its container. The size is asserted before indexing, since
    // reading past the end of the vector would be undefined.
    auto const& passive = store.get_group_table().at("grp_passive");
    ASSERT_EQ(passive.size(), 2U);
    EXPECT_EQ(passive[0].first, "grp_c") << "types in sorted order";
    EXPECT_EQ(passive[1].first, "grp_r");
    // The same visitor is used again. Its first walk left the count at 0.0, so 2.0 comes from this
    // walk alone: one grp_r device and one grp_c device.
    store.foreach_group("grp_passive", count);
    EXPECT_EQ(count.result, 2.0);
}

TEST(registry, walks_over_groups_and_types) {
    register_small_type("walk_a");
    register_small_type("walk_b");
    devices::add_device_to_group("walk_a", "walk_group");
    devices::add_device_to_group("walk_b", "walk_group");
    names n;
    devices store;
    for (char const* name : {"a1", "a2", "a3"}) {
        ASSERT_NE(add(store, n, "walk_a", name), nullptr);
    }
    ASSERT_NE(add(store, n, "walk_b", "b1"), nullptr);
    // Needed before the group walks below, which would otherwise find no table and visit nothing.
    store.update_device_groups();

    collecting_visitor names_seen;
    store.foreach_group("walk_group", names_seen);
    // Types come in sorted order and devices of one type in the order they were added, hence the
    // three walk_a devices before b1.
    EXPECT_EQ(names_seen.seen, (std::vector<std::string>{"a1", "a2", "a3", "b1"}));

    counting_visitor of_type;
    store.foreach_of("walk_b", of_type);
    EXPECT_EQ(of_type.result, 1.0);
    store.foreach_of("walk_none", of_type);
    EXPECT_EQ(of_type.result, 1.0) << "an unknown type visits nothing";

    counting_visitor serial;
    // The return value is the visitor's final result: three devices of walk_a plus one of walk_b.
    EXPECT_EQ(store.foreach_group_return("walk_group", serial), 4.0);
    counting_visitor parallel;
    parallel.result = 100.0; // never read: the walk works on reset copies
    // The partial counts of the copies add up to 4.0. Had the starting value of 100.0 leaked into
    // the copies, the sum would be larger.
    EXPECT_EQ(store.parallel_foreach_group_return("walk_group", parallel), 4.0);
    EXPECT_EQ(parallel.result, 100.0) << "the caller's visitor is never run";
    // An unknown group gives 0.0 and not the 100.0 held by the visitor, so the default does not
    // come from the caller's object.
    EXPECT_EQ(store.parallel_foreach_group_return("walk_nothing", parallel), 0.0);

    counting_visitor shared;
    // In contrast to the returning walk, no copies are made and the total ends up in the caller's
    // object.
    store.parallel_foreach_group("walk_group", shared);
    EXPECT_EQ(shared.result, 4.0) << "all pieces call the one visitor";
}

TEST(registry, devices_take_their_fields_and_extra_values) {
    register_small_type("extra_type");
    names n;
    devices store;
    full_device expanded("d1", "");
    // Set on the expanded record so that the check on get_language below shows the value
    // travelling from the record to the device.
    expanded.language = granite::language::evIdPspice;
    id const d1 = n.get_map(id::evDevice).add_name("d1");
    granite::status status;
    // The cast gives access to what recording_device notes about its creation: the expanded name
    // and the extra values. The trailing 1 and 2.0 are such values, of two different types.
    auto* d = dynamic_cast<recording_device*>(
        store.add_device("extra_type", d1, expanded, status, no_circuit(), 1, 2.0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_type_name(), "extra_type");
    EXPECT_EQ(d->get_id(), d1);
    EXPECT_EQ(d->get_language(), granite::language::evIdPspice);
    EXPECT_EQ(d->expanded_name, "d1");
    EXPECT_EQ(d->extras, 2) << "the extra_init taking two values";
    EXPECT_EQ(d->get_shared_param(), nullptr) << "a type without shared sets gets none";
    EXPECT_FALSE(status.failed());

    // A value of another type is wrapped; a boost::any reaches the device as the caller's
    // object (a circuit passes its creation values to every device).
    id const d2 = n.get_map(id::evDevice).add_name("d2");
    auto* wrapped = dynamic_cast<recording_device*>(
        store.add_device("extra_type", d2, expanded, status, no_circuit(), 7));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->extras, 1);
    // any_cast needs the exact type held, so this also shows that 7 was wrapped as an int. Another
    // type would make it throw.
    EXPECT_EQ(boost::any_cast<int>(wrapped->first_value), 7);
    boost::any const held = std::string("creation value");
    id const d3 = n.get_map(id::evDevice).add_name("d3");
    auto* passed = dynamic_cast<recording_device*>(
        store.add_device("extra_type", d3, expanded, status, no_circuit(), held));
    ASSERT_NE(passed, nullptr);
    // Equal addresses show that the boost::any was neither copied nor wrapped a second time on the
    // way. held has to stay alive until this comparison.
    EXPECT_EQ(passed->first_seen, &held);
    EXPECT_EQ(boost::any_cast<std::string>(passed->first_value), "creation value");
}

// A set per key, counting its users.
class key_shared : public granite::circuit::shared_param {
public:
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(key_shared); }
};

TEST(registry, shared_parameter_sets_of_devices) {
    register_small_type("sp_type");
    devices::register_shared_param<granite::circuit::shared_param_key_factory, key_shared>(
        "sp_type");
    names n;
    devices store;

    full_device with_model("m1", "");
    with_model.model = "nmod";
    // The key joins type and model, giving sp_type:nmod. A request that returns a set also counts
    // as a use, so two requests for one key leave the use count at 2.
    granite::circuit::shared_param* a = store.get_shared_param_ptr("sp_type", with_model);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_key(), "sp_type:nmod");
    EXPECT_EQ(store.get_shared_param_ptr("sp_type", with_model), a) << "equal keys share";
    EXPECT_EQ(a->get_use_count(), 2U);

    partial_device partial("p1", "");
    partial.model = "nmod";
    // A partial device gets the set under csNoSharedParams even though its model is nmod, so it
    // does not join the set of the full device. This is the second set in the store.
    granite::circuit::shared_param* p = store.get_shared_param_ptr("sp_type", partial);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_key(), devices::csNoSharedParams) << "whatever the partial device names";

    // A full-kind record that is no full_device.
    granite::circuit::expansion::device odd(granite::circuit::expansion::device::etFullDevice, "o1",
                                            "");
    // The record claims the full kind but is a plain device object, so treating it as a
    // full_device fails with std::bad_cast instead of reading fields it does not have.
    EXPECT_THROW(static_cast<void>(store.get_shared_param_ptr("sp_type", odd)), std::bad_cast);
    EXPECT_EQ(store.get_shared_params().get_sets().size(), 2U) << "nothing made for it";
    EXPECT_THROW(static_cast<void>(store.get_shared_param_ptr("no_sets_type", odd)), std::bad_cast)
        << "a kind that shares nothing still takes only full devices";

    // A kind that shares nothing: no set for any key, none made in the store.
    full_device plain("r1", "");
    plain.model = "nmod";
    EXPECT_EQ(store.get_shared_param_ptr("no_sets_type", plain), nullptr);
    EXPECT_EQ(store.get_shared_param_ptr("no_sets_type", partial), nullptr);
    EXPECT_EQ(store.get_shared_params().get_sets().size(), 2U);
    EXPECT_EQ(store.get_shared_param_ptr("sp_type", with_model), a)
        << "the sharing kind still shares";
    // Two uses come from the first two requests and one from the line above. The requests for
    // no_sets_type and the failed ones added none.
    EXPECT_EQ(a->get_use_count(), 3U);

    // A kind found to share nothing that registers sets afterwards shares from then on.
    register_small_type("late_sets_type");
    // Asked twice so that the answer is seen to hold on a repeated request, before the
    // registration below changes it.
    EXPECT_EQ(store.get_shared_param_ptr("late_sets_type", plain), nullptr);
    EXPECT_EQ(store.get_shared_param_ptr("late_sets_type", plain), nullptr);
    devices::register_shared_param<granite::circuit::shared_param_key_factory, key_shared>(
        "late_sets_type");
    granite::circuit::shared_param* late = store.get_shared_param_ptr("late_sets_type", plain);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->get_key(), "late_sets_type:nmod");
    EXPECT_EQ(store.get_shared_params().get_sets().size(), 3U);
    // late was requested successfully once, so this brings its count to zero and the flush removes
    // it. The other two sets still have users and stay, which takes the store from three sets to
    // two.
    late->remove_use();
    store.flush_unused();
    EXPECT_EQ(store.get_shared_params().get_sets().size(), 2U);

    // Devices with a set wait until compaction, which the registry hands on.
    ASSERT_NE(add(store, n, "sp_type", "s1", "nmod"), nullptr);
    ASSERT_NE(add(store, n, "sp_type", "s2", "pmod"), nullptr);
    devices_impl::container_base* c = store.find_container("sp_type");
    EXPECT_EQ(c->size(), 0U);
    // Both waiting devices move into the container here. Before this call its size is 0 although
    // add returned a valid pointer for each, so that size cannot be used to count devices added so
    // far.
    auto const moved = store.optimize_devices();
    EXPECT_EQ(moved.size(), 2U);
    EXPECT_EQ(c->size(), 2U);

    // Unused sets go unless kept.
    granite::circuit::shared_param* unused =
        store.get_shared_param_ptr("sp_type", std::string("k"));
    // The set was requested by an explicit key and has one use, which is given back here. With no
    // users left, only the do-not-flush setting keeps it through the next flush.
    unused->remove_use();
    store.set_do_not_flush(true);
    store.flush_unused();
    EXPECT_EQ(store.get_shared_params().get_sets().count("k"), 1U);
    store.set_do_not_flush(false);
    store.flush_unused();
    EXPECT_EQ(store.get_shared_params().get_sets().count("k"), 0U);
}

TEST(registry, removal_reaches_every_container_of_all_devices) {
    register_small_type("rm_a");
    register_small_type("rm_b");
    names n;
    devices store;
    granite::circuit::device* a1 = add(store, n, "rm_a", "rm1");
    granite::circuit::device* b1 = add(store, n, "rm_b", "rm2");
    ASSERT_NE(add(store, n, "rm_b", "rm3"), nullptr);
    // The ids are copied out while the devices still exist. After the removal a1 and b1 must not
    // be dereferenced.
    std::set<id> const ids{a1->get_id(), b1->get_id()};

    store.remove_devices(ids);
    // Removal finds its containers through the group table, so before update_device_groups the
    // call leaves both rm_b devices in place.
    EXPECT_EQ(store.find_container("rm_b")->size(), 2U) << "nothing before the group table";
    store.update_device_groups();
    // One id belongs to rm_a and the other to rm_b, so a single call has to reach both containers
    // and pass over rm3, whose id is not in the set.
    store.remove_devices(ids);
    EXPECT_EQ(store.find_container("rm_a")->size(), 0U);
    // The cast reaches the device list that small_container exposes. left refers into that
    // container, which belongs to store, so it is valid as long as store is.
    auto const& left = dynamic_cast<small_container&>(*store.find_container("rm_b")).devices();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left.front().get_name(), "rm3");
}

TEST(registry, memory_report) {
    register_small_type("mem_type");
    names n;
    devices store;
    ASSERT_NE(add(store, n, "mem_type", "mem1"), nullptr);
    // The result is not needed: mem_type registers no set class of its own, and the report must
    // still have a shared_param entry.
    static_cast<void>(store.get_shared_param_ptr("mem_type", std::string("k")));
    osprey::mem_info report("devices");
    store.extract_mem_usage(report);
    EXPECT_GE(report.size, 192U);
    ASSERT_NE(report.find_member("mem_type"), nullptr) << "the container adds its own";
    ASSERT_NE(report.find_member("shared_param"), nullptr);
}

// Runs last in its executable's order only by name; it wipes the factories of every type.
TEST(registry_zz, cleanup_keeps_types_and_tables) {
    register_small_type("cl_type");
    devices::add_model_parameters("cl_type")("r", 0).def(1.0).finish();
    devices::register_shared_param<granite::circuit::shared_param_key_factory, key_shared>(
        "cl_type");
    // Uses evResistor because the reducer test expects to find nothing registered for evCapacitor.
    devices::register_reducer_device(reducer::evResistor, "cl_type");
    devices::add_device_to_group("cl_type", "cl_group");

    // The registrations above have to come first, since the checks below sort them into what
    // survives the shutdown and what does not.
    devices::shutdown();

    EXPECT_TRUE(devices::get_device_types().count("cl_type")) << "the type set stays";
    EXPECT_TRUE(devices::has_model_parameter_table("cl_type")) << "tables stay";
    EXPECT_EQ(devices::get_reducer_device(reducer::evResistor), "cl_type");
    EXPECT_TRUE(devices::expand_device_group("cl_group").empty()) << "groups go";
    devices store;
    // The store is new, so no container made earlier can answer. Null also means that the factory
    // of the fallback type is gone, even when the fallback test ran before in this process.
    EXPECT_EQ(store.find_container("cl_type"), nullptr) << "no factory any more";
    // The default set factories come back on demand, disabled.
    EXPECT_EQ(store.get_shared_param_ptr("cl_type", std::string("k")), nullptr);
    // The key is still built from type and model although no set is handed out, so a valid key
    // does not mean that the type shares sets.
    EXPECT_EQ(devices::get_shared_param_key("cl_type", "m", granite::scope()), "cl_type:m");
    // A type can be registered again.
    register_small_type("cl_type");
    EXPECT_NE(store.find_container("cl_type"), nullptr);
}

} // namespace

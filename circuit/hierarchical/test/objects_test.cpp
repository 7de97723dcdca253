// Hierarchy items: defaults, instance kinds, copying and ownership of special functions and
// locations, the ageing setting's checks.
#include "granite/circuit/hierarchical/age.h"
#include "granite/circuit/hierarchical/expand.h"
#include "granite/circuit/hierarchical/instance.h"
#include "granite/circuit/hierarchical/model.h"
#include "granite/circuit/hierarchical/paramset.h"
#include "granite/circuit/hierarchical/subcircuit.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace granite::circuit::hierarchy;
using hco_testing::test_info;

// test_info counts its live objects in csLive, which is how these tests see whether locations are
// copied, shared or released.
class objects_test : public ::testing::Test {
protected:
    // The count is static and outlasts a test, so it is reset here; otherwise one leak would also
    // fail the tests after it.
    void SetUp() override { test_info::csLive = 0; }
    // Runs after the locals of the test body are destroyed, so each location they owned must be
    // gone by now. A location held by a fixture member would still be counted.
    void TearDown() override { EXPECT_EQ(test_info::csLive, 0) << "locations leaked"; }
};

TEST_F(objects_test, new_items_have_the_default_language_and_no_location) {
    subcircuit const s("amp");
    instance const i("x1", instance::evTypeUnspecified);
    model_actual const m("nch");
    model_select const sel("bin");
    paramset const ps("p");
    expand const e;
    // Going through the base pointer checks that every kind of item starts with the same defaults.
    for (object const* o : std::initializer_list<object const*>{&s, &i, &m, &sel, &ps, &e}) {
        EXPECT_EQ(o->language, granite::language::evIdNone);
        EXPECT_EQ(o->parser_info, nullptr);
        // Asking for the location text is allowed without a location and gives an empty string.
        EXPECT_EQ(o->get_parser_info(), "");
    }
    EXPECT_EQ(m.kind, model::csKindActual);
    EXPECT_EQ(sel.kind, model::csKindSelect);
    EXPECT_FALSE(s.primitive);
}

TEST_F(objects_test, instance_kinds_set_exactly_their_bit) {
    struct row {
        std::uint32_t before;
        instance::et_type kind;
        std::uint32_t after;
        char const* why;
    };
    // The low three bits hold the kind: 1 device, 2 hdl, 4 model. For 0b1101 with evTypeHdl,
    // clearing them leaves 0b1000, and adding bit 1 gives 0b1010. An unknown kind must return
    // before the clearing step, or 0b0110 would end up as 0.
    row const rows[] = {
        {0b1101, instance::evTypeHdl, 0b1010, "alias bit survives, kind bits become bit 1"},
        {0b0001, instance::evTypeModel, 0b0100, "device replaced by model"},
        {0b1111, instance::evTypeUnspecified, 0b1000, "unspecified clears the kind bits only"},
        {0x30, instance::evTypeDevice, 0x31, "higher bits stay"},
        {0b0110, static_cast<instance::et_type>(4), 0b0110,
         "a value outside the kinds changes nothing"},
        {0b0110, static_cast<instance::et_type>(-1), 0b0110, "a negative value too"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        instance i;
        i.flags = r.before;
        i.set_instance_type(r.kind);
        EXPECT_EQ(i.flags, r.after);
    }
    EXPECT_EQ(instance("d1", instance::evTypeDevice).flags, 1U);
    EXPECT_EQ(instance("h1", instance::evTypeHdl).flags, 2U);
    EXPECT_EQ(instance("m1", instance::evTypeModel).flags, 4U);
    EXPECT_EQ(instance("u1", instance::evTypeUnspecified).flags, 0U);
}

TEST_F(objects_test, copying_an_instance_copies_its_function_and_location) {
    instance source("x1", instance::evTypeModel);
    source.master = "nch";
    source.pins = {{"d", ""}, {"g", "gate"}};
    source.parameters.set_param("w", 2.0, false);
    // The instance takes over the object created here; the test never deletes it, and the count in
    // TearDown would show a leak.
    source.set_parser_info(new test_info("top.vlt[3:1-3:20]"));
    source.special_function = std::make_unique<function>();
    source.special_function->name = "noise";
    source.special_function->parameters.set_param("k", 1.5, false);
    source.special_function->set_parser_info(new test_info("fn"));

    instance copy(source);
    EXPECT_EQ(copy.name, "x1");
    EXPECT_EQ(copy.master, "nch");
    EXPECT_EQ(copy.flags, 4U);
    EXPECT_EQ(copy.pins, source.pins);
    EXPECT_DOUBLE_EQ(copy.parameters.get_double("w"), 2.0);
    EXPECT_EQ(copy.get_parser_info(), "top.vlt[3:1-3:20]");
    EXPECT_NE(copy.parser_info.get(), source.parser_info.get()) << "its own location";
    ASSERT_NE(copy.special_function, nullptr);
    EXPECT_NE(copy.special_function.get(), source.special_function.get());
    // Two instances with two locations each, their own and their function's: the copy shares
    // neither.
    EXPECT_EQ(test_info::csLive, 4);

    // Clearing the source shows whether the copy is independent: a shared function or location
    // would vanish from the copy or be left dangling.
    source.clear();
    EXPECT_TRUE(source.pins.empty());
    EXPECT_EQ(source.special_function, nullptr);
    EXPECT_EQ(source.parser_info, nullptr);
    EXPECT_EQ(source.name, "x1") << "clear keeps name, master, flags and parameters";
    EXPECT_DOUBLE_EQ(source.parameters.get_double("w"), 2.0);
    ASSERT_NE(copy.special_function, nullptr) << "the copy keeps its own function";
    EXPECT_EQ(copy.special_function->name, "noise");
    EXPECT_DOUBLE_EQ(copy.special_function->parameters.get_double("k"), 1.5);
    EXPECT_EQ(copy.special_function->get_parser_info(), "fn");

    // Assigning over an instance that has a function releases it (the count shows a leak).
    instance other("x2", instance::evTypeDevice);
    other.special_function = std::make_unique<function>();
    other.special_function->set_parser_info(new test_info("old"));
    other = copy;
    EXPECT_EQ(other.special_function->get_parser_info(), "fn");
    // The cleared source holds none, so copy and other account for two each. A fifth would mean
    // that the location named "old" was not released by the assignment.
    EXPECT_EQ(test_info::csLive, 4) << "copy: location and function's; other: the same";
}

TEST_F(objects_test, copies_of_a_model_share_its_special_function) {
    model_actual source("nch");
    source.key = "mod(nch)";
    source.level = "8";
    source.type = "nmos";
    source.master = "base";
    source.parameters.set_param("vth0", 0.4, false);
    source.special_function = std::make_shared<function>();
    source.special_function->name = "age";

    model_actual copy(source);
    // Unlike instances, models hold their function through a shared pointer, so a change made
    // through one copy is seen by all of them.
    EXPECT_EQ(copy.special_function.get(), source.special_function.get());
    EXPECT_EQ(copy.key, "mod(nch)");
    EXPECT_EQ(copy.level, "8");
    EXPECT_EQ(copy.type, "nmos");
    EXPECT_EQ(copy.master, "base");
    EXPECT_DOUBLE_EQ(copy.parameters.get_double("vth0"), 0.4);

    model_actual assigned("other");
    assigned.set_parser_info(new test_info("stale"));
    assigned = source;
    EXPECT_EQ(assigned.special_function.get(), source.special_function.get());
    // The source has no location, so "stale" disappears only because assignment clears before it
    // copies. Calling clone directly skips that step, as the next test shows.
    EXPECT_EQ(assigned.parser_info, nullptr) << "assignment clears the location first";
    // A weak pointer watches the function without keeping it alive. The holders are then released
    // one by one, and it may expire only after the third.
    std::weak_ptr<function> const watch = source.special_function;
    source.special_function.reset();
    copy.special_function.reset();
    EXPECT_FALSE(watch.expired()) << "alive while one holder is left";
    assigned.special_function.reset();
    EXPECT_TRUE(watch.expired()) << "freed with its last holder";
}

TEST_F(objects_test, object_clone_keeps_its_location_when_the_source_has_none) {
    paramset target("p");
    target.set_parser_info(new test_info("mine"));
    paramset const source("q");
    // clone replaces the location only when the source has one, so the target must be cleared
    // first if an old location must not survive.
    target.clone(source);
    EXPECT_EQ(target.get_parser_info(), "mine");
    target.clear();
    EXPECT_EQ(target.parser_info, nullptr);
}

TEST_F(objects_test, a_location_given_by_pointer_is_copied) {
    test_info const statement("net.vlt[4:1-4:9]");
    paramset item("p");
    // set_parser_info_ptr copies what it is given, while set_parser_info takes ownership. That is
    // why a local object may be passed here.
    item.set_parser_info_ptr(&statement);
    EXPECT_EQ(item.get_parser_info(), "net.vlt[4:1-4:9]");
    EXPECT_NE(item.parser_info.get(), &statement) << "the caller keeps its own";
    // The argument is the object about to be replaced, so it must be copied before the old one is
    // released.
    item.set_parser_info_ptr(item.parser_info.get());
    EXPECT_EQ(item.get_parser_info(), "net.vlt[4:1-4:9]") << "its own location given back";
    item.set_parser_info_ptr(nullptr);
    EXPECT_EQ(item.parser_info, nullptr);
    EXPECT_EQ(test_info::csLive, 1) << "only the caller's location is left";
}

TEST_F(objects_test, age_checks_send_their_messages_in_order) {
    struct row {
        age::et_mode mode;
        char const* file;
        double cycle;
        double life;
        std::vector<std::string> expected;
        char const* why;
    };
    // Each age-mode test asks whether its value is greater than 0, so NaN fails as well; a test
    // for "0 or less" would let it through. The three tests are independent, and one bad setting
    // can send up to three messages.
    row const rows[] = {
        {age::evModeDisabled, "a.db", 1, 1, {"AGE-4"}, "no mode given"},
        {age::evModeAge, "", 0, 0, {"AGE-1", "AGE-2", "AGE-3"}, "all three tests run, in order"},
        {age::evModeAge, "a.db", -1, 5, {"AGE-2"}, "negative cycle time"},
        {age::evModeAge, "a.db", 1, std::nan(""), {"AGE-3"}, "NaN is not greater than 0"},
        {age::evModeAge, "a.db", 1e-9, 1e9, {}, "valid ageing"},
        {age::evModeMeasure, "", 0, 0, {"AGE-1"}, "measure mode without a file"},
        {age::evModeMeasure, "a.db", 0, 0, {}, "measure mode ignores the times"},
        {static_cast<age::et_mode>(7), "", 0, 0, {}, "any other mode is valid"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        hco_testing::message_capture capture;
        age a;
        a.mode = r.mode;
        a.file = r.file;
        a.cycle_time = r.cycle;
        a.life_time = r.life;
        // The result is true exactly when no message was sent.
        EXPECT_EQ(a.check_valid("net.vlt[4:1-4:9]"), r.expected.empty());
        EXPECT_EQ(capture.ids(), r.expected);
        for (auto const& m : capture.all()) {
            EXPECT_EQ(m.channel, "granite/hco/error");
            EXPECT_EQ(m.args, std::vector<std::string>{"net.vlt[4:1-4:9]"});
        }
    }
}

TEST_F(objects_test, age_prints_its_mode_name_and_values) {
    age a;
    a.mode = age::evModeAge;
    a.file = "deg.db";
    a.cycle_time = 1e-6;
    a.life_time = 3.15e8;
    std::ostringstream os;
    os << a;
    // The numbers use the default stream format, so 1e-6 appears as 1e-06 and 3.15e8 as 3.15e+08.
    EXPECT_EQ(os.str(), "age(evModeAge, deg.db, 1e-06, 3.15e+08)");
    a.mode = static_cast<age::et_mode>(9);
    std::ostringstream other;
    other << a;
    // A mode without a name prints as empty text, and the comma after it stays.
    EXPECT_EQ(other.str(), "age(, deg.db, 1e-06, 3.15e+08)");
}

TEST_F(objects_test, expand_memory_counts_strings_slots_and_entries) {
    expand e;
    // The later checks compare differences, so the size of the empty object itself does not
    // matter.
    std::uint64_t const empty = e.get_mem_usage();
    e.supply_map_high["a"] = "vdd";
    std::uint64_t const with_map = e.get_mem_usage();
    // Capacity is counted and not length, since even a one-letter string owns its whole buffer. A
    // map entry costs the capacities of key and value plus 16; a set entry, checked below, costs
    // one capacity plus 8.
    EXPECT_EQ(with_map - empty, std::string("a").capacity() + std::string("vdd").capacity() + 16);
    e.supplies_low.insert("vss");
    EXPECT_EQ(e.get_mem_usage() - with_map, std::string("vss").capacity() + 8);
}

} // namespace

/*
 * Tests the builder and the table queries on plain descriptions, without the registry. Several
 * tests start from make_test_dialect, which fills a small dialect through the builder, and then
 * compare entries or exact exception texts, the latter often through what_of. Each test builds its
 * own description, so none depends on the order in which they run.
 */
#include "granite/language/base.h"
#include "granite/language/base_easy_init.h"
#include "granite/language/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using granite::language::base;
using granite::language::base_easy_init;
using granite::language::device;
using names = std::vector<std::string>;

// A small dialect: device letters with pins, optional pins, levels and a fallback kind.
base make_test_dialect() {
    // The enumeration has a fixed underlying type, so 7 is a valid value although no enumerator
    // has it.
    base d(static_cast<granite::language::et_id>(7));
    base_easy_init init(d);
    init("d")
        .pins("p", "n")
        .level_map("1", "diode")
        .level_map("3", "diode3")
        .default_level("1")
        .fallback_kind("diode_pwl");
    // The alias comes last because it copies the entry as it stands; optional pins appended after
    // it would be missing from "bjt".
    init("q").pins("c", "b", "e").opt_pin("s").opt_pins("t").alias("bjt");
    init("m").pins("d", "g", "s", "b").level_map("49", "bsim3").level_map("54", "bsim4");
    init("igbt").pins("c", "b", "e", "b", "t").element_letter("z").unit("A");
    d.register_n_device("b0", "bht0");
    d.register_n_device("mx", "mx504");
    return d;
}

// Runs the call and returns the text of an exception of type E. An exception of another type
// passes through and fails the test, and a call that throws nothing yields a text that matches
// none of the expected messages.
template <class E> std::string what_of(auto&& call) {
    try {
        call();
    } catch (E const& e) {
        return e.what();
    }
    return "no exception";
}

TEST(base_easy_init, builds_entries_in_call_order) {
    base const d = make_test_dialect();
    EXPECT_EQ(d.get_pins("d"), (names{"p", "n"}));
    EXPECT_EQ(d.get_pins("igbt"), (names{"c", "b", "e", "b", "t"})) << "five pins, repeats kept";
    EXPECT_EQ(d.get_device("q").opt_pins, (names{"s", "t"})) << "opt_pin and opt_pins append";
    EXPECT_EQ(d.get_pins("bjt"), (names{"c", "b", "e"})) << "an alias carries the entry";
    EXPECT_EQ(d.get_device("bjt").opt_pins, (names{"s", "t"}));
    EXPECT_EQ(d.get_device("bjt").fallback_kind, "q") << "an alias stands for its kind";
    EXPECT_EQ(d.get_device("d").level_map.at("3"), "diode3");
    EXPECT_EQ(d.get_device("d").default_level, "1");
    EXPECT_EQ(d.get_device("d").fallback_kind, "diode_pwl");
    EXPECT_EQ(d.get_device("q").fallback_kind, "q")
        << "without a fallback a device whose level selects nothing stays of its own kind";
    EXPECT_TRUE(d.get_device("q").level_map.empty());
    EXPECT_EQ(d.get_device("q").default_level, "");
    EXPECT_EQ(d.get_device("m").level_map.at("54"), "bsim4");
    EXPECT_EQ(d.get_device("igbt").element_letter, "z");
    EXPECT_EQ(d.get_device("igbt").unit, "A");
    EXPECT_EQ(d.get_device("q").flags, device::csRemovableWhenShorted)
        << "new entries may be removed when shorted";
}

// Covers both ways of having no current device: before the first key and after the empty key. In
// the first chain level_map would throw if it looked for an entry, so reaching the end also shows
// that the setters stop early.
TEST(base_easy_init, does_nothing_while_no_device_is_current) {
    base d;
    base_easy_init init(d);
    init.pins("x").opt_pin("y").level_map("1", "k").default_level("1").alias("z");
    EXPECT_TRUE(d.devices.empty());
    init("").pins("x");
    EXPECT_TRUE(d.devices.empty()) << "the empty key makes no device current";
}

TEST(base_easy_init, level_map_replaces_and_needs_an_existing_entry) {
    base d;
    base_easy_init init(d);
    init("d").level_map("1", "diode").level_map("1", "diode_new");
    EXPECT_EQ(d.get_device("d").level_map.at("1"), "diode_new");

    // The entry is erased directly in the table while the builder still holds "gone" as its
    // current key. This separates the two kinds of call: level_map and default_level throw,
    // whereas pins makes a new entry holding just the pin "a".
    init("gone");
    d.devices.erase("gone");
    std::string const text = "granite::language::invalid_device: Invalid device requested: gone";
    EXPECT_EQ(what_of<granite::language::invalid_device>([&] { init.level_map("1", "x"); }), text);
    EXPECT_EQ(what_of<granite::language::invalid_device>([&] { init.default_level("1"); }), text);
    init.pins("a");
    EXPECT_EQ(d.get_pins("gone"), (names{"a"})) << "pins create the entry again";
}

TEST(base, queries_and_their_failures) {
    base const d = make_test_dialect();
    EXPECT_TRUE(d.has_device("q"));
    EXPECT_FALSE(d.has_device("Q")) << "exact match";
    EXPECT_EQ(d.find_device("x"), nullptr);
    EXPECT_EQ(what_of<granite::language::invalid_device>([&] { (void)d.get_pins("x"); }),
              "granite::language::invalid_device: Invalid device requested: x");

    EXPECT_TRUE(d.has_n_device("mx"));
    EXPECT_FALSE(d.has_n_device("zz"));
    EXPECT_EQ(d.get_n_device_master("b0"), "bht0");
    EXPECT_EQ(
        what_of<granite::language::invalid_device>([&] { (void)d.get_n_device_master("zz"); }),
        "granite::language::invalid_device: Invalid device requested: zz");
}

// The codes run against a dialect that already holds "b0" and "mx". The length is tested before
// the table, so "abc", "x" and the empty code give invalid_device, and only the well-formed repeat
// gets as far as duplicate_device.
TEST(base, n_device_codes_are_two_characters_and_unique) {
    base d = make_test_dialect();
    struct {
        char const* code;
        char const* text;
        char const* why;
    } const cases[] = {
        {"b0", "granite::language::duplicate_device: Duplicate device found: b0", "repeat"},
        {"abc", "granite::language::invalid_device: Invalid device requested: abc", "3 letters"},
        {"x", "granite::language::invalid_device: Invalid device requested: x", "1 letter"},
        {"", "granite::language::invalid_device: Invalid device requested: ", "empty"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            d.register_n_device(c.code, "k");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            // Both exception types are caught through their common base, and the class name at the
            // start of the text tells which one was thrown.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    EXPECT_EQ(d.get_n_device_master("b0"), "bht0") << "a failed registration changes nothing";
    // Two is the number of codes that make_test_dialect registers, so none of the four rejected
    // calls left an entry behind.
    EXPECT_EQ(d.n_devices.size(), 2U);
}

TEST(base, starts_clear_and_copies_deeply) {
    base const fresh;
    EXPECT_EQ(fresh.language_id, granite::language::evIdVoltaic3);
    EXPECT_FALSE(fresh.model_expression_is_text);
    EXPECT_FALSE(fresh.lower_case_names);
    EXPECT_FALSE(fresh.noise_shares_ac_sweep);
    EXPECT_FALSE(fresh.repeated_pins_allowed);
    EXPECT_EQ(fresh.expression_dialect, 0);
    EXPECT_EQ(base(granite::language::evIdSpectre).language_id, 5);

    base original = make_test_dialect();
    base const copy = original;
    base_easy_init more(original);
    // After this the original's "d" has the pins p, n and extra. The copy taken before must still
    // show two, which proves that the tables are not shared.
    more("d").pins("extra");
    EXPECT_EQ(copy.get_pins("d"), (names{"p", "n"}));
}

} // namespace

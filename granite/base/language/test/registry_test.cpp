/*
 * Checks the language registry that framework::instance() hands out: the contents of the core
 * language, registration under a name and an identifier, lookups that fail, and the restart after
 * a shutdown. Each test fetches the registry by reference, and the fixture shuts it down
 * afterwards, so identifier 7, which two tests register differently, starts out free in both.
 * dialect builds the small languages to register, and invalid_language_text turns an expected
 * exception into a text to compare.
 */
#include "granite/language/base_easy_init.h"
#include "granite/language/exceptions.h"
#include "granite/language/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace granite::language;
using names = std::vector<std::string>;

class registry : public ::testing::Test {
protected:
    void TearDown() override { framework::shutdown(); }

    // The single device serves as a marker: has_device(only_device) on a lookup's result tells
    // which registration it came from.
    static base dialect(et_id id, std::string const& only_device) {
        base d(id);
        base_easy_init init(d);
        init(only_device).pins("a", "b");
        return d;
    }
};

// Only invalid_language is caught; another exception leaves the helper and fails the test. The
// text is copied into the returned string, because e.what() does not outlive the handler.
std::string invalid_language_text(auto&& call) {
    try {
        call();
    } catch (invalid_language const& e) {
        return e.what();
    }
    return "no exception";
}

TEST_F(registry, creates_the_core_language_on_first_use) {
    auto& reg = framework::instance();
    // ASSERT stops the test here, since get_language throws when the name is missing.
    ASSERT_TRUE(reg.has_language("granite::base"));
    base const& core = reg.get_language(evIdBase);
    // Comparing addresses shows that name and identifier lead to one stored object, not to two
    // equal ones.
    EXPECT_EQ(&core, &reg.get_language("granite::base"));
    for (char const* kind : {"diode", "jfet", "bjt", "mosfet", "resistor", "vsource"}) {
        EXPECT_TRUE(core.has_device(kind)) << kind;
    }
    EXPECT_EQ(core.get_pins("isspice_cm_hyst"), (names{"in", "out"}));
    EXPECT_EQ(core.get_pins("r"), core.get_pins("resistor")) << "letter alias";
    EXPECT_EQ(core.get_device("r").fallback_kind, "resistor") << "a letter stands for its kind";
    EXPECT_EQ(core.get_device("capacitor").fallback_kind, "capacitor");
    EXPECT_EQ(core.get_device("bjt").opt_pins, (names{"s"}));
    EXPECT_EQ(core.get_device("bjt").flags & device::csOptionalPinsOpen, 0U)
        << "a substrate left out is on ground";
    // An n-port's ports beyond those of its line are not bound at all.
    EXPECT_EQ(core.get_pins("nport"), (names{"n1", "n1ref"}));
    // With two pins to a port, as in n1 and n1ref, 78 optional pins are 39 further ports, 40 in
    // all.
    EXPECT_EQ(core.get_device("nport").opt_pins.size(), 78U);
    EXPECT_NE(core.get_device("nport").flags & device::csOptionalPinsOpen, 0U);
    EXPECT_EQ(core.get_device("vsource").flags & device::csRemovableWhenShorted, 0U)
        << "a shorted voltage source is a current probe, never removed";
    EXPECT_NE(core.get_device("resistor").flags & device::csRemovableWhenShorted, 0U);
    // A port binds its pins as a voltage source does; a mutual inductance has no pins, so it
    // cannot count as shorted.
    EXPECT_EQ(core.get_pins("port"), (names{"p", "n"}));
    EXPECT_EQ(core.get_device("port").flags & device::csRemovableWhenShorted, 0U);
    EXPECT_TRUE(core.get_pins("mutual_inductor").empty());
    // A coupled line of one conductor at least, 20 at most.
    EXPECT_EQ(core.get_pins("mtline"), (names{"i1", "ir", "o1", "or"}));
    // Each conductor after the first adds an input and an output pin, so 20 conductors give 19 * 2
    // = 38 optional pins, ending with o20.
    EXPECT_EQ(core.get_device("mtline").opt_pins.size(), 38U);
    EXPECT_EQ(core.get_device("mtline").opt_pins.back(), "o20");
    EXPECT_EQ(core.get_device("k").flags & device::csRemovableWhenShorted, 0U);
}

TEST_F(registry, stores_copies_under_name_and_identifier) {
    auto& reg = framework::instance();
    base description = dialect(static_cast<et_id>(7), "x");
    reg.register_language("test7", description);
    base_easy_init more(description);
    // Changes the description after its registration; a registry that kept a reference to it would
    // now show the pin "later".
    more("x").pins("later");

    EXPECT_TRUE(reg.has_language("test7"));
    EXPECT_TRUE(reg.has_language(static_cast<et_id>(7)));
    EXPECT_EQ(reg.get_language("test7").get_pins("x"), (names{"a", "b"})) << "a copy was stored";
    EXPECT_EQ(&reg.get_language("test7"), &reg.get_language(static_cast<et_id>(7)));
    EXPECT_EQ(reg.find_language_id("test7"), 7);
    EXPECT_EQ(reg.language_ids().at("test7"), 7);
    EXPECT_EQ(reg.languages().count(static_cast<et_id>(7)), 1U);
}

TEST_F(registry, repeated_names_and_identifiers_keep_their_first_entry) {
    auto& reg = framework::instance();
    reg.register_language("first", dialect(static_cast<et_id>(7), "one"));
    // The name is already bound to 7, so this call adds the description of identifier 8 but leaves
    // the name alone.
    reg.register_language("first", dialect(static_cast<et_id>(8), "two"));
    // The reverse case: a new name joins identifier 7, and the description "three" is dropped.
    reg.register_language("second", dialect(static_cast<et_id>(7), "three"));

    EXPECT_TRUE(reg.get_language("first").has_device("one")) << "the name keeps id 7";
    EXPECT_TRUE(reg.get_language(static_cast<et_id>(8)).has_device("two"))
        << "the new id is recorded independently";
    EXPECT_EQ(reg.find_language_id("second"), 7);
    EXPECT_TRUE(reg.get_language("second").has_device("one")) << "id 7 keeps its first description";
    EXPECT_FALSE(reg.get_language(static_cast<et_id>(7)).has_device("three"));
}

TEST_F(registry, unknown_languages_throw_with_the_name_or_identifier) {
    auto& reg = framework::instance();
    EXPECT_EQ(invalid_language_text([&] { (void)reg.get_language("nosuch"); }),
              "granite::language::invalid_language: Invalid language requested: nosuch");
    EXPECT_EQ(invalid_language_text([&] { (void)reg.get_language(static_cast<et_id>(42)); }),
              "granite::language::invalid_language: Invalid language requested: id#42");
    EXPECT_FALSE(reg.has_language("nosuch"));
    // An identifier with an enumerator of its own is still unknown until a language is registered
    // under it.
    EXPECT_FALSE(reg.has_language(evIdSpectre));
    EXPECT_EQ(reg.find_language_id("nosuch"), evIdNone) << "walkers use 10 for unknown names";
    // find_language reports a missing language by a null pointer, where get_language throws.
    EXPECT_EQ(reg.find_language(evIdNone), nullptr);
}

TEST_F(registry, shutdown_deletes_and_instance_starts_afresh) {
    framework::instance().register_language("gone", dialect(static_cast<et_id>(9), "g"));
    framework::shutdown();
    framework::shutdown(); // a second shutdown is harmless
    // Fetched only after the shutdowns, because a reference taken earlier would refer to the
    // deleted registry.
    auto& reg = framework::instance();
    EXPECT_FALSE(reg.has_language("gone"));
    EXPECT_TRUE(reg.has_language("granite::base"));
}

} // namespace

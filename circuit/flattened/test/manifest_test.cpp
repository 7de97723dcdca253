// The device information manifests and the pin and output tables they hold.
#include "granite/circuit/flattened/device_info/exceptions.h"
#include "granite/circuit/flattened/device_info/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using granite::circuit::device_info::manifest;
using granite::circuit::device_info::output_parameter;
using granite::circuit::device_info::pin;

// has_device only looks, while lookup creates the manifest on the first request for a name. The
// opening check therefore needs a process in which no earlier code has looked up mf_resistor.
TEST(manifest, one_per_type_until_cleanup) {
    EXPECT_FALSE(manifest::has_device("mf_resistor"));
    manifest& first = manifest::lookup("mf_resistor");
    EXPECT_TRUE(manifest::has_device("mf_resistor"));
    EXPECT_FALSE(manifest::has_device("MF_RESISTOR")) << "names are compared exactly";
    EXPECT_EQ(first.display_name, "n/a");
    EXPECT_TRUE(first.pins.empty());
    EXPECT_TRUE(first.real_outputs.empty() && first.complex_outputs.empty());
    EXPECT_EQ(first.real_outputs.kind, 0);
    EXPECT_EQ(first.complex_outputs.kind, 1);
    EXPECT_EQ(first.complex_outputs.owner, &first);
    EXPECT_TRUE(first.related_type.empty() && first.default_current_pin.empty());
    EXPECT_EQ(first.related, nullptr);

    first.display_name = "RESISTOR";
    manifest& again = manifest::lookup("mf_resistor");
    // Comparing addresses shows that lookup hands out the stored object itself, which is why the
    // display name set through first is visible through again.
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.display_name, "RESISTOR");
    manifest& empty_name = manifest::lookup("");
    EXPECT_NE(&empty_name, &first) << "the empty name is a name";

    manifest& derived = manifest::lookup("mf_bias");
    derived.related_type = "mf_resistor";
    derived.related = &first;

    // Runs while one manifest still points to another through related. Afterwards the test goes by
    // name only, because the references taken above belonged to the removed entries.
    manifest::cleanup();
    EXPECT_FALSE(manifest::has_device("mf_resistor"));
    EXPECT_FALSE(manifest::has_device(""));
    EXPECT_EQ(manifest::lookup("mf_resistor").display_name, "n/a") << "fresh after cleanup";
}

TEST(manifest, pins_and_outputs) {
    manifest& m = manifest::lookup("mf_tables");
    for (char const* name : {"p", "n", "b"}) {
        pin p(name);
        // add_pin numbers a pin by its place in the table and drops the 99: p, n and b become 0, 1
        // and 2, as the look-up of b confirms.
        p.index = 99; // whatever the argument carries
        m.pins.add_pin(p);
    }
    EXPECT_EQ(m.pins.get_pin("b").index, 2U);
    try {
        m.pins.add_pin(pin("n"));
        FAIL() << "twice";
    } catch (granite::circuit::device_info::duplicate_pin const& e) {
        EXPECT_STREQ(e.what(),
                     "granite::circuit::device_info::duplicate_pin: Duplicate pin found: n");
    }
    EXPECT_EQ(m.pins.pins.size(), 3U) << "the table is unchanged";
    m.pins.aliases["plus"] = "p";
    EXPECT_EQ(m.pins.get_pin("plus").name, "p");
    EXPECT_THROW(static_cast<void>(m.pins.get_pin("x")),
                 granite::circuit::device_info::invalid_pin);
    try {
        // The explicit std::uint64_t selects the look-up by index. Three pins occupy 0 to 2, so 3
        // is the first index beyond them.
        static_cast<void>(m.pins.get_pin(std::uint64_t{3}));
        FAIL() << "beyond";
    } catch (granite::circuit::device_info::invalid_pin const& e) {
        EXPECT_STREQ(
            e.what(),
            "granite::circuit::device_info::invalid_pin: Invalid pin requested at index: 3");
    }

    auto& outputs = m.real_outputs;
    EXPECT_THROW(static_cast<void>(outputs.get_power()),
                 granite::circuit::device_info::invalid_power);
    outputs.parameters.emplace("v", output_parameter("v"));
    outputs.add_parameter_alias("volt", "v");
    // Repeating an alias is refused even with the same target. The next call uses a new alias, so
    // there it is the missing target i that is refused.
    EXPECT_THROW(outputs.add_parameter_alias("volt", "v"),
                 granite::circuit::device_info::duplicate_parameter_alias);
    EXPECT_THROW(outputs.add_parameter_alias("amp", "i"),
                 granite::circuit::device_info::invalid_parameter);
    // Setting power_state is what makes get_power answer instead of throwing. No entry called
    // power was added to parameters, so the result does not come from that map.
    outputs.power_state = 0;
    EXPECT_EQ(outputs.get_power().name, "power");
    output_parameter const fresh;
    EXPECT_TRUE(fresh.out_with_all);
    EXPECT_FALSE(fresh.out_with_init || fresh.flicker_noise);
    EXPECT_TRUE(fresh.reader.empty());
}

} // namespace

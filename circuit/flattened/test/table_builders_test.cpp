// The pin and output-variable builders device plug-ins declare their types with: where each
// finished entry goes, what a declaration error throws and what stays behind.
#include "granite/circuit/flattened/device_info/exceptions.h"
#include "granite/circuit/flattened/device_info/table_builders.h"

#include <gtest/gtest.h>

namespace gd = granite::circuit::device_info;
using builder = gd::output_parameter_table_easy_init;

// Naming a pin stores the one before it and makes the new one pending, so the last pin needs
// finish_pin. A pin's index is its place in the vector, and the name map has to agree with it.
TEST(pin_builder, pins_take_their_positions_and_a_duplicate_changes_nothing) {
    gd::pin_table table;
    gd::pin_table_easy_init pins(table);
    pins("p");
    // Details go on the pending pin, so they must be set before the next name stores it.
    pins.pending().terminal = "n+";
    pins("n")("b").finish_pin();
    ASSERT_EQ(table.pins.size(), 3U);
    for (std::uint64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(table.pins[k].index, k);
    }
    EXPECT_EQ(table.pins[0].terminal, "n+");
    EXPECT_EQ(table.index.at("b"), 2U);

    // Naming alone does not look for duplicates: the clash shows when the pin is finished.
    pins("n");
    EXPECT_THROW(pins.finish_pin(), gd::duplicate_pin);
    EXPECT_EQ(table.pins.size(), 3U);
    EXPECT_EQ(pins.pending().name, "n") << "a failed finish keeps the pin pending";
    // A builder that has not been given a name has no pending pin to hand out.
    EXPECT_THROW(gd::pin_table_easy_init(table).pending(), gd::invalid_pin);
}

TEST(output_builder, entries_go_to_the_map_of_their_section) {
    struct row {
        // The pointer to member names the one map in which entries of this type must land.
        builder::et_variable_type type;
        gd::output_parameter_table::parameter_map gd::output_parameter_table::*map;
    };
    for (row const& r :
         {row{builder::evPinCurrent, &gd::output_parameter_table::pin_currents},
          row{builder::evVariable, &gd::output_parameter_table::parameters},
          row{builder::evNoiseVoltage, &gd::output_parameter_table::noise_voltages},
          row{builder::evNoiseCurrent, &gd::output_parameter_table::noise_currents}}) {
        SCOPED_TRACE(r.type);
        gd::output_parameter_table table;
        builder b(table, r.type);
        b("x");
        b.pending().unit = "amps";
        b.pending().out_with_init = true;
        // Starting y stores x with the unit and flag set above; y itself keeps its defaults.
        b("y").finish_parameter();
        auto const& map = table.*r.map;
        ASSERT_EQ(map.size(), 2U);
        EXPECT_EQ(map.at("x").unit, "amps");
        EXPECT_TRUE(map.at("x").out_with_init);
        EXPECT_TRUE(map.at("y").out_with_all) << "defaults: all on, init and flicker off";
        EXPECT_FALSE(map.at("y").out_with_init);
        EXPECT_FALSE(map.at("y").flicker_noise);
        EXPECT_FALSE(table.has_power());
        b("x");
        b.pending().unit = "volts";
        // The error type depends on the section: pin currents have one of their own, the other
        // three share one.
        if (r.type == builder::evPinCurrent) {
            EXPECT_THROW(b.finish_parameter(), gd::duplicate_pin_current);
        } else {
            EXPECT_THROW(b.finish_parameter(), gd::duplicate_parameter);
        }
        EXPECT_EQ(b.pending().name, "x") << "a refused entry stays pending";
        EXPECT_EQ(b.pending().unit, "volts");
        EXPECT_EQ(map.at("x").unit, "amps") << "the stored entry is untouched";
    }
}

TEST(output_builder, the_power_entry_and_aliases) {
    gd::output_parameter_table table;
    // The power section holds a single entry, pending from construction under a fixed name, so no
    // name is given.
    builder(table, builder::evPower).finish_parameter();
    ASSERT_TRUE(table.has_power());
    EXPECT_EQ(table.get_power().name, "power");
    EXPECT_TRUE(table.get_power().reader.empty());

    builder vars(table, builder::evVariable);
    // alias finishes the pending v first, which is why v already counts as a known target.
    vars("v").alias("vstress", "v");
    EXPECT_EQ(table.aliases.at("vstress"), "v");
    EXPECT_THROW(vars.alias("vstress", "v"), gd::duplicate_parameter_alias);
    // An alias must point to a stored variable, not to a name that may come later.
    EXPECT_THROW(vars.alias("w", "nothing"), gd::invalid_parameter);

    builder pins(table, builder::evPinCurrent);
    pins("p");
    EXPECT_THROW(pins.alias("q", "v"), gd::invalid_parameter_alias)
        << "only output variables take aliases, even for a name that exists";
    EXPECT_EQ(table.pin_currents.count("p"), 1U) << "the pending pin current was finished first";
}

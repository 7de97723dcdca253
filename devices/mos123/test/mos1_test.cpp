// The level 1 MOSFET record as the registry and the containers see it: the registration
// (groups, model and instance tables, pins, model selection by geometry) and the parameter
// access of one record (given bits, bounds of the index, netlist values, copies).
#include "mos1_fixture.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/mselect.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace mos1_test {
namespace {

namespace gc = granite::circuit;
using voltaic::plugin::device::mos1;

using mos1_fixture::register_kinds;

// Stands in the tables as a default, positive for wmax, lmax and tempmax and negated for tempmin.
// It is not a range bound: the parameters that carry it must still accept csLargest, which is far
// greater.
constexpr double csNoLimit = 3.4028234663852886e38;
// Serves twice: negated in a lower column it marks a row without a lower bound, and as it stands
// it is the upper probe, which every model parameter has to accept.
constexpr double csLargest = std::numeric_limits<double>::max();

// ---- registration ------------------------------------------------------------------------------

// Catches a missing or extra group: the engine picks the devices of each pass by group.
TEST(mos1_registration, groups) {
    // Each registration test makes this call itself, so that it can run alone or in any order.
    // Since a second init_device() throws, the fixture's call has to be repeatable within one
    // process.
    register_kinds();
    for (char const* group :
         {"granite::all_devices", "nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
          "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(mos1::csType), 1U) << group;
    }
    // The counterpart of the list above: membership here would make the engine run passes on the
    // device that it does not belong to. A change to the registered groups has to be followed in
    // these two lists by hand.
    for (char const* group :
         {"linear", "source", "eval_uic", "boundstep", "initial_value", "init_analysis"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(mos1::csType), 0U) << group;
    }
}

// Catches a second registration that silently replaces the first.
TEST(mos1_registration, twice_is_refused) {
    // This makes the first registration, so the init_device() below is the second one even when
    // the test runs alone. Without it that call could succeed and nothing would be thrown.
    register_kinds();
    EXPECT_THROW(mos1::init_device(), gc::duplicate_device_type);
}

// One expected row of the model table. The value is compared with both the n and the p default,
// and the lower bound is itself a legal value.
struct model_row {
    char const* name;
    std::uint64_t id;
    double value;
    double lower; // -csLargest: no bound
    char const* unit;
};

// Every row of the model table: a shifted id, a wrong default or bound, a lost unit.
TEST(mos1_registration, model_table) {
    register_kinds();
    // The rows run through ids 0 to 45 without a gap, which matches the 46 real parameters counted
    // below. A new parameter needs a row here and a new count. The default of t_abs lies exactly
    // on its bound of -300, so it is valid only because the bound is inclusive.
    model_row const rows[] = {
        {"level", 0, 1.0, 0.0, ""},
        {"vto", 1, 0.0, -csLargest, ""},
        {"kp", 2, 2e-5, 0.0, ""},
        {"gamma", 3, 0.0, -csLargest, ""},
        {"phi", 4, 0.6, 0.0, ""},
        {"lambda", 5, 0.0, -csLargest, ""},
        {"rd", 6, 0.0, 0.0, ""},
        {"rs", 7, 0.0, 0.0, ""},
        {"cbd", 8, 0.0, 0.0, ""},
        {"cbs", 9, 0.0, 0.0, ""},
        {"is", 10, 1e-14, 0.0, ""},
        {"pb", 11, 0.8, 0.0, ""},
        {"cgso", 12, 0.0, 0.0, ""},
        {"cgdo", 13, 0.0, 0.0, ""},
        {"cgbo", 14, 0.0, 0.0, ""},
        {"rsh", 15, 0.0, 0.0, ""},
        {"cj", 16, 0.0, 0.0, ""},
        {"mj", 17, 0.5, 0.0, ""},
        {"cjsw", 18, 0.0, 0.0, ""},
        {"mjsw", 19, 0.33, 0.0, ""},
        {"js", 20, 0.0, 0.0, ""},
        {"tox", 21, 1e-7, 0.0, ""},
        {"nsub", 22, 0.0, 0.0, ""},
        {"nss", 23, 0.0, 0.0, ""},
        {"nfs", 24, 0.0, 0.0, ""},
        {"tpg", 25, 1.0, -csLargest, ""},
        {"xj", 26, 0.0, 0.0, ""},
        {"ld", 27, 0.0, 0.0, ""},
        {"uo", 28, 600.0, 0.0, ""},
        {"vmax", 29, 0.0, 0.0, ""},
        {"kf", 30, 0.0, 0.0, ""},
        {"af", 31, 1.0, 0.0, ""},
        {"fc", 32, 0.5, 0.0, ""},
        {"tnom", 33, 27.0, -csLargest, ""},
        {"wmin", 34, 0.0, 0.0, ""},
        {"wmax", 35, csNoLimit, 0.0, ""},
        {"lmin", 36, 0.0, 0.0, ""},
        {"lmax", 37, csNoLimit, 0.0, ""},
        {"nlev", 38, 2.0, -csLargest, ""},
        {"gdsnoi", 39, 1.0, -csLargest, ""},
        {"tempmin", 40, -csNoLimit, -csLargest, ""},
        {"tempmax", 41, csNoLimit, 0.0, ""},
        {"t_abs", 42, -300.0, -300.0, "C"},
        {"t_rel_global", 43, 0.0, -csLargest, "C"},
        {"imelt", 44, 1.0, 0.0, ""},
        {"rmin", 45, 1e-6, 0.0, ""},
    };
    auto const& table = gc::devices::get_model_parameter_table(mos1::csType);
    // The loop looks parameters up by name and would not notice an additional one; the two counts
    // do. A zero integer count also fixes that level, tpg and nlev are stored as reals, although
    // their defaults are whole numbers.
    EXPECT_EQ(table.get_num_real(), 46U);
    EXPECT_EQ(table.get_num_integer(), 0U);
    for (model_row const& r : rows) {
        gc::parameter const& p = table.get_parameter(r.name);
        EXPECT_EQ(p.id, r.id) << r.name;
        EXPECT_EQ(p.get_default_n<double>(), r.value) << r.name;
        EXPECT_EQ(p.get_default_p<double>(), r.value) << r.name;
        EXPECT_EQ(p.unit, r.unit) << r.name;
        EXPECT_TRUE(p.description.empty()) << r.name;
        // Square brackets on both sides mean that both ends belong to the range; the probes below
        // check that is_in_range() agrees at the lower end.
        EXPECT_EQ(p.lower_bracket, '[') << r.name;
        EXPECT_EQ(p.upper_bracket, ']') << r.name;
        EXPECT_EQ(p.is_in_range(r.lower), true) << r.name;
        // The next double below the bound must already fail, which pins the bound exactly: for
        // t_abs, -300 passes and its neighbour just under it does not. Rows without a bound are
        // left out because nextafter(-csLargest, -csLargest) returns -csLargest itself, which the
        // line above expects to be accepted.
        if (r.lower != -csLargest) {
            EXPECT_FALSE(p.is_in_range(std::nextafter(r.lower, -csLargest))) << r.name;
        }
        EXPECT_TRUE(p.is_in_range(csLargest)) << r.name;
    }
    // Looking up an alias gives the entry of the real parameter, so the name read back is the
    // primary one. The count of two afterwards shows that no further alias exists.
    EXPECT_EQ(table.get_parameter("t_measured").name, "tnom");
    EXPECT_EQ(table.get_parameter("minr").name, "rmin");
    EXPECT_EQ(table.get_aliases().size(), 2U);
}

// Every instance entry: the separate integer id range, the aliases, "m"'s description.
TEST(mos1_registration, instance_table) {
    register_kinds();
    auto const& table = gc::devices::get_instance_parameter_table(mos1::csType);
    // Real and integer parameters are numbered separately, each from 0: w and noise both have id
    // 0, l and off both have id 1. An id therefore means something only together with its type.
    EXPECT_EQ(table.get_num_real(), 14U);
    EXPECT_EQ(table.get_num_integer(), 2U);
    struct row {
        char const* name;
        std::uint64_t id;
        double value;
        double lower;
        char const* unit;
    } const reals[] = {
        {"w", 0, 1e-4, 0.0, ""},
        {"l", 1, 1e-4, 0.0, ""},
        {"ad", 2, 0.0, 0.0, ""},
        {"as", 3, 0.0, 0.0, ""},
        {"asd", 4, 0.0, 0.0, ""},
        {"ass", 5, 0.0, 0.0, ""},
        {"rdd", 6, 0.0, -csLargest, ""},
        {"rss", 7, 0.0, -csLargest, ""},
        {"icvds", 8, 0.0, -csLargest, ""},
        {"icvgs", 9, 0.0, -csLargest, ""},
        {"icvbs", 10, 0.0, -csLargest, ""},
        {"temp", 11, -300.0, -300.0, "C"},
        {"trise", 12, 0.0, -300.0, "C"},
        {"m", 13, 1.0, 1.0, ""},
    };
    for (row const& r : reals) {
        gc::parameter const& p = table.get_parameter(r.name);
        EXPECT_EQ(p.get_type(), gc::parameter::evReal) << r.name;
        EXPECT_EQ(p.id, r.id) << r.name;
        EXPECT_EQ(p.get_default_n<double>(), r.value) << r.name;
        // Unlike in the model table, the p default is 0 for every real row, whatever the n default
        // is: w has 1e-4 in one and 0 in the other.
        EXPECT_EQ(p.get_default_p<double>(), 0.0) << r.name;
        EXPECT_EQ(p.unit, r.unit) << r.name;
        EXPECT_TRUE(p.is_in_range(r.lower)) << r.name;
        if (r.lower != -csLargest) {
            EXPECT_FALSE(p.is_in_range(std::nextafter(r.lower, -csLargest))) << r.name;
        }
    }
    EXPECT_EQ(table.get_parameter("m").description, "Multiplicity factor");
    // The integers are switches. Probing 0 and 1 as accepted and -1 and 2 as refused covers both
    // ends of the range, since no integer lies between the probes.
    for (auto const& [name, id] : {std::pair{"noise", 0U}, {"off", 1U}}) {
        gc::parameter const& p = table.get_parameter(name);
        EXPECT_EQ(p.get_type(), gc::parameter::evInteger) << name;
        EXPECT_EQ(p.id, id) << name;
        EXPECT_TRUE(p.is_in_range(std::int32_t{0})) << name;
        EXPECT_TRUE(p.is_in_range(std::int32_t{1})) << name;
        EXPECT_FALSE(p.is_in_range(std::int32_t{2})) << name;
        EXPECT_FALSE(p.is_in_range(std::int32_t{-1})) << name;
    }
    EXPECT_EQ(table.get_parameter("noise").get_default_n<std::int32_t>(), 1);
    EXPECT_EQ(table.get_parameter("off").get_default_n<std::int32_t>(), 0);
    for (auto const& [alias, name] :
         {std::pair{"pd", "asd"}, {"ps", "ass"}, {"nrd", "rdd"}, {"nrs", "rss"}, {"mi", "m"}}) {
        EXPECT_EQ(table.get_parameter(alias).name, name) << alias;
    }
    EXPECT_EQ(table.get_aliases().size(), 5U);
}

// The position in the expected list is the pin index, so the order d, g, s, b is part of the
// contract: a swapped pair would connect the nets of an instance to the wrong terminals. The size
// is asserted first, so a wrong pin count ends the test before the pins are looked up by name.
TEST(mos1_registration, manifest_and_pins) {
    register_kinds();
    auto const& m = gc::device_info::manifest::lookup(mos1::csType);
    EXPECT_EQ(m.display_name, "MOS1 MOSFET");
    ASSERT_EQ(m.pins.pins.size(), 4U);
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"d", "drain"}, {"g", "gate"}, {"s", "source"}, {"b", "bulk"}};
    for (std::uint64_t i = 0; i < expected.size(); ++i) {
        auto const& pin = m.pins.get_pin(expected[i].first);
        EXPECT_EQ(pin.index, i) << expected[i].first;
        EXPECT_EQ(pin.description, expected[i].second) << expected[i].first;
    }
}

// Binning: a model fits the instances whose w and l lie in its ranges, bounds included.
TEST(mos1_registration, binning_by_width_and_length) {
    register_kinds();
    // Asserted rather than expected, because the rule fetched on the next line exists only if the
    // device registered one.
    ASSERT_TRUE(gc::devices::has_mselect(mos1::csType));
    auto const& rule = gc::devices::get_mselect(mos1::csType);
    granite::scope card;
    card.set_param("wmin", 1e-6, false);
    card.set_param("wmax", 2e-6, false);
    card.set_param("lmin", 1e-6, false);
    card.set_param("lmax", 5e-6, false);
    // The first row lies inside both ranges, the second on both lower bounds and the third on both
    // upper bounds. Each refused row breaks one range only: w = 3e-6 exceeds wmax = 2e-6, l = 6e-6
    // exceeds lmax = 5e-6, and l = 0.5e-6 is under lmin = 1e-6. So a rule that looked at one
    // dimension alone would fail.
    struct row {
        double w, l;
        bool fits;
    } const rows[] = {{1.5e-6, 2e-6, true}, {1e-6, 1e-6, true},    {2e-6, 5e-6, true},
                      {3e-6, 2e-6, false},  {1.5e-6, 6e-6, false}, {1.5e-6, 0.5e-6, false}};
    for (row const& r : rows) {
        granite::scope instance;
        instance.set_param("w", r.w, false);
        instance.set_param("l", r.l, false);
        EXPECT_EQ(rule.check(instance, card, "n"), r.fits) << r.w << " " << r.l;
    }
}

// ---- the record --------------------------------------------------------------------------------

// A fresh record: the junction tangents' start value, every value slot 0, nothing given.
TEST(mos1_record, fresh_state) {
    mos1 d;
    EXPECT_EQ(d.bd().g_lin, 1.0e6);
    EXPECT_EQ(d.bs().g_lin, 1.0e6);
    EXPECT_FALSE(d.bd().linearised);
    for (double v : d.slot_values()) {
        EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(d.state_bits(), 0U);
    // Counts the external pins only. The six slots that allocate_nodes() makes below are these
    // four and the internal nodes d' and s', which exist as slots even if they later coincide with
    // the pins.
    EXPECT_EQ(d.get_num_nodes(), 4);
    EXPECT_EQ(d.get_sweep_units(), "width");
    EXPECT_FALSE(d.is_sweepable());
    // Has to be the size of the concrete class. A field added to mos1 changes both sides together,
    // so no number needs updating here.
    EXPECT_EQ(d.get_self_size(), sizeof(mos1));
    d.allocate_nodes();
    EXPECT_EQ(d.pin_nodes.size(), 6U);
    EXPECT_EQ(d.node_indices.size(), 6U);
}

// The given bits: a value stored unmarked is not given; the bit set ends at m (13) and at off
// (1), and an index beyond them is refused with the bitset's words, writing nothing.
TEST(mos1_record, values_and_given_bits) {
    mos1 d;
    d.set_value(mos1::evW, 2e-6, false);
    EXPECT_EQ(d.get_value(mos1::evW), 2e-6);
    EXPECT_FALSE(d.is_given(mos1::evW));
    d.set_value(mos1::evM, 3.0, true);
    EXPECT_TRUE(d.is_given(mos1::evM));
    EXPECT_EQ(d.get_multiplicity(), 3.0);
    // The multiplicity has no storage of its own: the setter writes the slot of parameter m, and
    // get_value() sees the 4 at once.
    d.set_multiplicity(4.0);
    EXPECT_EQ(d.get_value(mos1::evM), 4.0);
    // Written as try and catch because EXPECT_THROW checks the type but not the text. Index 14 is
    // the first one past m, and the function name in the message shows that the bitset itself
    // refused it. That wording comes from the standard library in use.
    try {
        d.set_value(std::uint64_t{14}, 1.0, true);
        ADD_FAILURE() << "index 14 accepted";
    } catch (std::out_of_range const& e) {
        EXPECT_NE(std::string(e.what()).find("bitset::set"), std::string::npos) << e.what();
    }
    try {
        static_cast<void>(d.is_given(14));
        ADD_FAILURE() << "index 14 answered";
    } catch (std::out_of_range const& e) {
        EXPECT_NE(std::string(e.what()).find("bitset::test"), std::string::npos) << e.what();
    }
    // The index check must not depend on the given flag: storing an unmarked value beyond the end
    // is refused as well.
    EXPECT_THROW(d.set_value(std::uint64_t{14}, 1.0, false), std::out_of_range);
    // The type of the value selects the table: an std::int32_t goes to the integer parameters, a
    // double to the real ones. With id 1 the first reaches off and the second l, so the explicit
    // types in these calls matter.
    d.set_value(mos1::evOff, std::int32_t{1}, true);
    EXPECT_EQ(d.get_value_int(mos1::evOff), 1);
    EXPECT_TRUE(d.is_given_int(mos1::evOff));
    EXPECT_FALSE(d.is_given_int(mos1::evNoise));
    // Index 2 is the first one past off, so the integer bits end there just as the real ones end
    // at 14.
    EXPECT_THROW(d.set_value(std::uint64_t{2}, std::int32_t{1}, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.is_given_int(2)), std::out_of_range);
    // Without a unit scaling the netlist value is the value.
    EXPECT_EQ(d.get_netlist_value(mos1::evW), 2e-6);
}

// A copy (as the containers make when they compact) carries the values and the given bits.
TEST(mos1_record, copy_assignment) {
    mos1 a;
    a.set_value(mos1::evL, 3e-6, true);
    // A given 0 differs from the table default of 1. The value and its given bit have to travel
    // together, or the copy could not tell an explicit 0 from a parameter that was left out.
    a.set_value(mos1::evNoise, std::int32_t{0}, true);
    mos1 b;
    // Assigns to a record that already exists instead of constructing from the other, so b's own
    // fresh state has to be overwritten.
    b = a;
    EXPECT_EQ(b.get_value(mos1::evL), 3e-6);
    EXPECT_TRUE(b.is_given(mos1::evL));
    EXPECT_EQ(b.get_value_int(mos1::evNoise), 0);
    EXPECT_TRUE(b.is_given_int(mos1::evNoise));
}

} // namespace
} // namespace mos1_test

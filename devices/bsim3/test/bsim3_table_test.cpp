// The BSIM3 kind's registration: groups, shared sets, the model and instance tables, pins and
// binning; the record's parameter access and unit scaling.
#include "bsim3_fixture.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/mselect.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace {

using namespace bsim3_fixture;
using voltaic::plugin::device::bsim3_shared_param;

// Serves as the default of lmax and vdsmax and, negated, of vbsmax. It lies far below csLargest,
// so these defaults are ordinary finite values inside the accepted range.
constexpr double csNoLimit = 3.4028234663852886e38;
// Its negative marks a parameter with no lower limit of its own; both table tests use it to decide
// whether there is a value below the bound to try.
constexpr double csLargest = std::numeric_limits<double>::max();

// Catches a missing or extra group: the engine picks the devices of each pass by group.
TEST(bsim3_registration, groups_and_factories) {
    // Each test registers for itself, so it also passes when run alone.
    register_kinds();
    for (char const* group :
         {"granite::all_devices", "nonlinear", "dynamic", "noisy", "check_pnjunc"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bsim3::csType), 1U) << group;
    }
    for (char const* group : {"linear", "source", "accept_dcpoint", "accept_timepoint"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bsim3::csType), 0U) << group;
    }
    EXPECT_TRUE(gc::devices::has_model_preprocessor(bsim3::csType));
    // The kind must offer shared sets; the keys test below checks which instances may fall into
    // the same one.
    EXPECT_FALSE(gc::devices::get_shared_param_factory(bsim3::csType).shares_nothing());
    // The kind is already registered at this point, so a second registration must throw. Without
    // the call at the top of the test this one would succeed and the check would fail.
    EXPECT_THROW(bsim3::init_device(), gc::duplicate_device_type);
}

// Ids, defaults for both polarities, bounds and units of the telling rows, and the size.
TEST(bsim3_registration, model_table) {
    register_kinds();
    auto const& table = gc::devices::get_model_parameter_table(bsim3::csType);
    // All model parameters are reals, even those that act as switches or selectors: capmod
    // defaults to 2.0 and level to 8.0.
    EXPECT_EQ(table.get_num_real(), 423U);
    EXPECT_EQ(table.get_num_integer(), 0U);
    // n and p are the defaults for the two polarities and differ where the sign or size depends on
    // it, as for vth0 with 0.7 and -0.7. lower is the smallest value the range still accepts.
    struct row {
        char const* name;
        std::uint64_t id;
        double n, p, lower;
        char const* unit;
    } const rows[] = {
        {"level", 0, 8.0, 8.0, 0.0, ""},
        {"tox", 1, 1.5e-8, 1.5e-8, 0.0, ""},
        {"vth0", 5, 0.7, -0.7, -csLargest, ""},
        {"u0", 16, 0.067, 0.025, -csLargest, ""},
        {"rsh", 59, 0.0, 0.0, -csLargest, ""},
        {"tnom", 88, 0.0, 0.0, -csLargest, ""},
        {"lmax", 99, csNoLimit, csNoLimit, -csLargest, ""},
        {"dvt2w", 108, -0.032, -0.032, -csLargest, ""},
        {"lxj", 109, 0.0, 0.0, -csLargest, ""},
        {"lvth0", 112, 0.0, 0.0, -csLargest, ""},
        {"wvth0", 188, 0.0, 0.0, -csLargest, ""},
        {"pvth0", 264, 0.0, 0.0, -csLargest, ""},
        {"pdvt2w", 336, 0.0, 0.0, -csLargest, ""},
        {"cfringout", 337, 0.0, 0.0, -csLargest, ""},
        {"noia", 339, 1e20, 9.9e18, -csLargest, ""},
        {"noic", 341, -1.4e-12, 1.4e-12, -csLargest, ""},
        {"capmod", 354, 2.0, 2.0, -csLargest, ""},
        {"vbsmax", 359, -csNoLimit, csNoLimit, -csLargest, ""},
        {"vdsmax", 362, csNoLimit, -csNoLimit, -csLargest, ""},
        {"version", 375, 3.1, 3.1, 0.0, ""},
        {"ijth", 413, 0.0, 0.0, -csLargest, ""},
        {"acnqsmod", 419, 0.0, 0.0, -csLargest, ""},
        {"t_abs", 421, -300.0, -300.0, -300.0, "C"},
        {"t_rel_global", 422, 0.0, 0.0, -csLargest, "C"},
    };
    for (row const& r : rows) {
        gc::parameter const& p = table.get_parameter(r.name);
        EXPECT_EQ(p.id, r.id) << r.name;
        EXPECT_EQ(p.get_default_n<double>(), r.n) << r.name;
        EXPECT_EQ(p.get_default_p<double>(), r.p) << r.name;
        EXPECT_EQ(p.unit, r.unit) << r.name;
        EXPECT_TRUE(p.is_in_range(r.lower)) << r.name;
        // nextafter gives the closest double below the bound, so this shows that the bound itself
        // is accepted and nothing under it: t_abs takes -300 but not the next value down. For
        // -csLargest the step would return the same number, which is in range, so the check is
        // skipped.
        if (r.lower != -csLargest) {
            EXPECT_FALSE(p.is_in_range(std::nextafter(r.lower, -csLargest))) << r.name;
        }
    }
    // Every id from 0 to 422 once.
    std::set<std::uint64_t> ids;
    // The set drops duplicates. Ids are unsigned, so 423 distinct ones with 422 as the largest
    // leave no room for a gap or a repeat.
    for (auto const& [name, p] : table.get_parameters()) {
        ids.insert(p.id);
    }
    EXPECT_EQ(ids.size(), 423U);
    EXPECT_EQ(*ids.rbegin(), 422U);
    // An alias leads to the entry of the real parameter, which reports its own name and not the
    // one asked for.
    EXPECT_EQ(table.get_parameter("t_measured").name, "tnom");
    EXPECT_EQ(table.get_parameter("vtho").name, "vth0");
    EXPECT_EQ(table.get_aliases().size(), 2U);
}

TEST(bsim3_registration, instance_table) {
    register_kinds();
    auto const& table = gc::devices::get_instance_parameter_table(bsim3::csType);
    // Reals and integers are numbered separately, each from 0: w and noise both have id 0. An id
    // therefore means something only together with its type.
    EXPECT_EQ(table.get_num_real(), 14U);
    EXPECT_EQ(table.get_num_integer(), 5U);
    struct row {
        char const* name;
        std::uint64_t id;
        double value, lower;
    } const reals[] = {
        {"w", 0, 1.0, 0.0},
        {"l", 1, 1.0, 0.0},
        {"ad", 2, 0.0, 0.0},
        {"as", 3, 0.0, 0.0},
        {"asd", 4, 0.0, 0.0},
        {"ass", 5, 0.0, 0.0},
        {"rdd", 6, 0.0, -csLargest},
        {"rss", 7, 0.0, -csLargest},
        {"icvds", 8, 0.0, -csLargest},
        {"icvgs", 9, 0.0, -csLargest},
        {"icvbs", 10, 0.0, -csLargest},
        {"temp", 11, -300.0, -300.0},
        {"trise", 12, 0.0, -300.0},
        {"m", 13, 1.0, 1.0},
    };
    for (row const& r : reals) {
        gc::parameter const& p = table.get_parameter(r.name);
        EXPECT_EQ(p.get_type(), gc::parameter::evReal) << r.name;
        EXPECT_EQ(p.id, r.id) << r.name;
        EXPECT_EQ(p.get_default_n<double>(), r.value) << r.name;
        EXPECT_TRUE(p.is_in_range(r.lower)) << r.name;
        if (r.lower != -csLargest) {
            EXPECT_FALSE(p.is_in_range(std::nextafter(r.lower, -csLargest))) << r.name;
        }
    }
    // The first element is spelled as a tuple to fix the element type of the list; the braced ones
    // after it convert to that type.
    for (auto const& [name, id, value] : {std::tuple{"noise", 0U, 1},
                                          {"off", 1U, 0},
                                          {"esdmod", 2U, 0},
                                          {"nqsmod", 3U, 0},
                                          {"acnqsmod", 4U, 0}}) {
        gc::parameter const& p = table.get_parameter(name);
        EXPECT_EQ(p.get_type(), gc::parameter::evInteger) << name;
        EXPECT_EQ(p.id, id) << name;
        EXPECT_EQ(p.get_default_n<std::int32_t>(), value) << name;
        // The value 2 is just past the on/off pair 0 and 1 that the defaults come from, so each
        // flag must refuse it.
        EXPECT_FALSE(p.is_in_range(std::int32_t{2})) << name;
    }
    EXPECT_EQ(table.get_parameter("m").description, "Multiplicity factor");
    EXPECT_EQ(table.get_parameter("temp").unit, "C");
    for (auto const& [alias, name] :
         {std::pair{"pd", "asd"}, {"ps", "ass"}, {"nrd", "rdd"}, {"nrs", "rss"}, {"mi", "m"}}) {
        EXPECT_EQ(table.get_parameter(alias).name, name) << alias;
    }
}

TEST(bsim3_registration, manifest_pins_and_binning) {
    register_kinds();
    auto const& m = gc::device_info::manifest::lookup(bsim3::csType);
    EXPECT_EQ(m.display_name, "BSIM3 MOSFET");
    EXPECT_EQ(m.default_current_pin, "d");
    // An assertion, so that a wrong pin count ends the test before single pins are looked up.
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.get_pin("s").description, "source");
    EXPECT_EQ(m.pins.get_pin("s").index, 2U);
    auto const& rule = gc::devices::get_mselect(bsim3::csType);
    granite::scope card;
    // Only one limit is set for each dimension. The first row below still fits, so the limits left
    // out must not reject a device.
    card.set_param("wmax", 10.0, false);
    card.set_param("lmin", 1.0, false);
    // The first row sits exactly on both limits, which therefore belong to the bin. In the second,
    // 10.0 * (1.0 + 4e-16) rounds to about 3.6e-15 above 10, so wmax is compared without
    // tolerance; its length is valid, leaving the width as the only reason to refuse. The third
    // fails on length alone, 0.99 against 1.0.
    struct row {
        double w, l;
        bool fits;
    } const rows[] = {{10.0, 1.0, true}, {10.0 * (1.0 + 4e-16), 2.0, false}, {5.0, 0.99, false}};
    for (row const& r : rows) {
        granite::scope instance;
        instance.set_param("w", r.w, false);
        instance.set_param("l", r.l, false);
        EXPECT_EQ(rule.check(instance, card, "n"), r.fits) << r.w << " " << r.l;
    }
}

// The key separates devices by w, l, temp and trise as the instance gives them, and by the
// circuit temperature.
TEST(bsim3_sets, keys) {
    register_kinds();
    // Builds the key of an instance whose parent scope holds a circuit temperature of 27. The
    // global scope is declared first so that it outlives the instance pointing to it.
    auto key = [](params const& values) {
        granite::scope global;
        global.set_param("granite::temp", 27.0, false);
        granite::scope instance;
        instance.set_parent(&global);
        for (auto const& [k, v] : values) {
            instance.set_param(k, v, false);
        }
        return gc::devices::get_shared_param_key(bsim3::csType, "n", instance);
    };
    // The order in which the parameters are set must not change the key.
    EXPECT_EQ(key({{"w", 10.0}, {"l", 1.0}}), key({{"l", 1.0}, {"w", 10.0}}));
    // The temp given here equals the circuit temperature, yet the keys differ: the key follows
    // what the instance states, not the temperature that results.
    EXPECT_NE(key({{"w", 10.0}, {"l", 1.0}}), key({{"w", 10.0}, {"l", 1.0}, {"temp", 27.0}}));
    EXPECT_NE(key({{"w", 10.0}, {"l", 1.0}}), key({{"w", 10.0}, {"l", 1.0}, {"trise", 10.0}}));
    EXPECT_NE(key({{"w", 10.0}}), key({{"w", 20.0}}));
}

// ---- the record --------------------------------------------------------------------------------

TEST(bsim3_record, fresh_state_and_values) {
    register_kinds();
    bsim3 d;
    EXPECT_EQ(d.parGmin, 1.0);
    EXPECT_EQ(d.von, 0.2);
    EXPECT_EQ(d.iD, 0.0);
    EXPECT_EQ(d.mode, 0);
    EXPECT_TRUE(d.nqs_data.empty());
    EXPECT_TRUE(d.acnqs_values.empty());
    EXPECT_EQ(d.get_sweep_units(), "width");
    EXPECT_EQ(d.get_num_nodes(), 4);
    // The last argument says whether the netlist gave the value. Storing with false leaves the
    // parameter not given; the same number stored with true marks it.
    d.set_value(bsim3::evAss, 2.0, false);
    EXPECT_FALSE(d.is_given(bsim3::evAss));
    d.set_value(bsim3::evAss, 2.0, true);
    EXPECT_TRUE(d.is_given(bsim3::evAss));
    // Real ids end at 13 and integer ids at 4, so 14 and 5 are the first ones outside and must
    // throw.
    EXPECT_THROW(static_cast<void>(d.is_given(14)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.is_given_int(5)), std::out_of_range);
    d.set_value(bsim3::evM, 1.0, true);
    // Changing the multiplicity replaces the value of m but keeps its given mark.
    d.set_multiplicity(4.0);
    EXPECT_EQ(d.get_multiplicity(), 4.0);
    EXPECT_TRUE(d.is_given(bsim3::evM));
}

// Metres become micrometres; the square counts stay as given.
TEST(bsim3_record, instance_unit) {
    register_kinds();
    bsim3 d;
    d.set_value(bsim3::evW, 2e-6, true);
    // Stored as not given, like a default, which is already in micrometres: the unit leaves it at
    // 1.0, and in netlist units it reads back as 1e-6.
    d.set_value(bsim3::evL, 1.0, false);
    d.set_value(bsim3::evAd, 4e-12, true);
    d.set_value(bsim3::evRdd, 3.0, true);
    // With a unit of 1.0 the given values count as metres. Lengths grow by 1e6, so 2e-6 becomes
    // 2.0, and areas by 1e12, so 4e-12 becomes 4.0.
    d.set_instance_unit(1.0);
    EXPECT_DOUBLE_EQ(d.get_value(bsim3::evW), 2.0);
    // Compared exactly, while the scaled value above is allowed rounding: the netlist value must
    // come back just as it was entered.
    EXPECT_EQ(d.get_netlist_value(bsim3::evW), 2e-6);
    EXPECT_EQ(d.get_value(bsim3::evL), 1.0);
    EXPECT_DOUBLE_EQ(d.get_netlist_value(bsim3::evL), 1e-6);
    EXPECT_DOUBLE_EQ(d.get_value(bsim3::evAd), 4.0);
    EXPECT_EQ(d.get_value(bsim3::evRdd), 3.0);
    EXPECT_EQ(d.get_netlist_value(bsim3::evRdd), 3.0);
    EXPECT_EQ(d.get_netlist_value(bsim3::evM), d.get_value(bsim3::evM));
    bsim3 u;
    u.set_value(bsim3::evW, 5.0, true);
    // A unit of 1e-6 means the netlist is already in micrometres, so the scaled and the netlist
    // value are both 5.0.
    u.set_instance_unit(1e-6);
    EXPECT_EQ(u.get_value(bsim3::evW), 5.0);
    EXPECT_EQ(u.get_netlist_value(bsim3::evW), 5.0);
}

} // namespace

// The Mextram transistor against the closed forms of its equations: the registration and
// tables, the numerical helpers (values, replacements and derivatives across their branch
// boundaries), the card and instance preparation with its checks and clipping, and the
// temperature scaling with its derivatives.
#include "voltaic/devpack_mextram/mextram.h"

#include "controlled_fixture.h"
#include "mextram_dual.h"
#include "mextram_wide.h"
#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <osprey/options.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>
#include <voltaic/devices/device_output.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mextram_test {
namespace {

namespace gc = granite::circuit;
using voltaic::plugin::device::glMextramWide;
using voltaic::plugin::device::mextram;
namespace mextram_ad = voltaic::plugin::device::mextram_ad;
using voltaic_test::device_check;
using params = device_check::params;

// Checks the Mextram device by building single transistors, evaluating them at fixed node voltages
// and comparing what they hold with closed forms, central differences or a second device. A case
// goes through make, which registers the device kinds and builds from a card and an instance, and
// then through as_mextram, which opens the device so its cells, elements and internals can be
// read. Options live in one process-wide instance and act while a device is built, so a test takes
// an option_guard, sets them and only then calls make. Cells hold the values of the last
// evaluation, so evaluating comes before reading them.
void register_kinds() {
    // The initialiser of a function-local static runs once per process, which lets make and the
    // table tests call this freely. A plain call would fail the second time, because
    // mextram::init_device throws when the type is registered again.
    static bool const done = [] {
        controlled_test::register_kinds();
        mextram::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// The card of the closed forms: every temperature factor 1 at 25 C, negligible Early effect,
// high injection and series resistances, no non-ideal base current.
params ideal_card() {
    // With Early voltages of 1e6 V, a knee current of 1000 A and 1 mΩ resistances the correction
    // terms fall below the tolerances of the tests. rth = 0 also removes the thermal node, so the
    // device temperature stays where the instance puts it.
    return {{"ver", 1e6},  {"vef", 1e6},  {"ik", 1000.0}, {"ibf", 0.0},  {"re", 1e-3},
            {"rbc", 1e-3}, {"rbv", 1e-3}, {"rcc", 1e-3},  {"rcv", 1e-3}, {"rth", 0.0}};
}

// An instance given by the caller replaces the default as a whole: a test that passes only m or
// area has to repeat temp, or the device no longer sits at 25 C.
device_check make(params const& card, params const& instance = {{"temp", 25.0}},
                  std::int32_t polarity = gc::model::evNType) {
    register_kinds();
    // The four pin names stand in the order of the pin slots c, b, e, s, the order in which point
    // lists its first four voltages.
    return device_check(mextram::csType, {"c", "b", "e", "s"}, instance, card, polarity);
}

// The cast is unchecked. It holds because make builds with mextram::csType, and callers first
// assert built(), so that a failed build never reaches this line.
mextram& as_mextram(device_check& c) {
    return static_cast<mextram&>(c.device());
}

// Keeps the captured lines that carry one message id. The blanks on both sides make the match
// exact: a search for DEVICE-19 skips a DEVICE-19.1 line, which the instance checks depend on
// since they look for both.
std::vector<std::string> with_id(std::vector<std::string> const& lines, std::string const& id) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](std::string const& l) { return l.find(" " + id + " ") != std::string::npos; });
    return out;
}

// ---- registration ------------------------------------------------------------------------------

TEST(mextram_registration, groups_tables_and_pins) {
    register_kinds();
    // A count of 1 means the group holds the type. The group name is appended to the expectation
    // because the loop would otherwise not show which one failed.
    for (char const* group :
         {"granite::all_devices", "nonlinear", "dynamic", "noisy", "selfheating", "nodeset"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(mextram::csType), 1U) << group;
    }
    // Membership is checked in both directions: a type listed in too many groups would pass the
    // loop above.
    for (char const* group : {"linear", "initial_value", "accept_timepoint", "boundstep"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(mextram::csType), 0U) << group;
    }
    auto const& inst = gc::devices::get_instance_parameter_table(mextram::csType);
    // Six reals and three integers make 5 and 2 the last valid ids; the accessor test uses 6 and 3
    // as the first ones out of range.
    EXPECT_EQ(inst.get_num_real(), 6U);
    EXPECT_EQ(inst.get_num_integer(), 3U);
    // root() follows an alias to the parameter that stores the value, so mult and area share one
    // slot. The next lines do the same for tref, dta and mi, and later tests write m through mi.
    EXPECT_EQ(inst.get_parameter("mult").root().name, "area");
    EXPECT_EQ(inst.get_parameter("tref").root().name, "temp");
    EXPECT_EQ(inst.get_parameter("dta").root().name, "trise");
    EXPECT_EQ(inst.get_parameter("mi").root().name, "m");
    EXPECT_EQ(inst.get_parameter("heat").id, 1U);
    // -300 deg C lies below absolute zero, so the default cannot be mistaken for a usable
    // temperature. A device without temp takes it from the card or the ambient instead, as the
    // device temperature test checks.
    EXPECT_DOUBLE_EQ(inst.get_parameter("temp").get_default<double>(), -300.0);
    EXPECT_DOUBLE_EQ(inst.get_parameter("m").get_min<double>(), 1.0);

    auto const& model = gc::devices::get_model_parameter_table(mextram::csType);
    EXPECT_EQ(model.get_num_real() + model.get_num_text(), 98U);
    EXPECT_EQ(model.get_parameter("level").get_default<std::string>(), "504v11");
    struct row {
        char const* name;
        std::uint64_t id;
        // The defaults of an n-type and a p-type card, followed by the bounds.
        double n, p, lo, hi;
    };
    double const big = std::numeric_limits<double>::max();
    // Of these rows only vebmax and vscmax have defaults that depend on the polarity: they change
    // sign between the two types. A bound of plus or minus big, the largest double, leaves that
    // side open.
    for (row const& r : std::vector<row>{{"tnom", 2, 25.0, 25.0, -273.0, big},
                                         {"is", 8, 2.2e-17, 2.2e-17, 0.0, big},
                                         {"bf", 12, 215.0, 215.0, 1e-4, big},
                                         {"xp", 43, 0.35, 0.35, 0.0, 0.99},
                                         {"rth", 84, 300.0, 300.0, 0.0, big},
                                         {"icss", 76, -1.0, -1.0, -big, big},
                                         {"vebmax", 92, 1e30, -1e30, -big, big},
                                         {"vscmax", 95, -1e30, 1e30, -big, big},
                                         {"t_rel_global", 97, 0.0, 0.0, -big, big}}) {
        gc::parameter const& p = model.get_parameter(r.name);
        EXPECT_EQ(p.id, r.id) << r.name;
        EXPECT_DOUBLE_EQ(p.get_default_n<double>(), r.n) << r.name;
        EXPECT_DOUBLE_EQ(p.get_default_p<double>(), r.p) << r.name;
        EXPECT_DOUBLE_EQ(p.get_min<double>(), r.lo) << r.name;
        EXPECT_DOUBLE_EQ(p.get_max<double>(), r.hi) << r.name;
    }
    EXPECT_EQ(model.get_parameter("tnom").unit, "deg C");
    EXPECT_EQ(model.get_parameter("rth").description, "Thermal resistance");
    // The same word aliases different things in the two tables: tref is tnom on the card but temp
    // on the instance.
    EXPECT_EQ(model.get_parameter("tref").root().name, "tnom");
    EXPECT_EQ(model.get_parameter("t_measured").root().name, "tnom");
    EXPECT_EQ(model.get_parameter("vbemax").root().name, "vebmax");

    auto const& m = gc::device_info::manifest::lookup(mextram::csType);
    EXPECT_EQ(m.display_name, "MEXTRAM TRANSISTOR");
    EXPECT_EQ(m.default_current_pin, "c");
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.get_pin("s").index, 3U);
    EXPECT_EQ(m.pins.get_pin("b").description, "base");
    EXPECT_EQ(m.real_outputs.parameters.size(), 126U);
    EXPECT_EQ(m.real_outputs.pin_currents.size(), 4U);
    // This needs the registration already done by register_kinds at the top of the test; on an
    // unregistered type the call would succeed and the expectation would fail.
    EXPECT_THROW(mextram::init_device(), std::exception) << "a second registration";
}

TEST(mextram_registration, accessors_and_nodes) {
    voltaic_test::option_guard guard;
    device_check c = make(ideal_card(), {{"temp", 25.0}, {"mi", 2.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    EXPECT_DOUBLE_EQ(d.get_multiplicity(), 2.0);
    // Being given follows the root parameter: the instance wrote mi, and m reports as given, while
    // area, which nobody wrote, does not.
    EXPECT_TRUE(d.is_given(mextram::evM));
    EXPECT_FALSE(d.is_given(mextram::evArea));
    // Real ids run from 0 to 5 and integer ids from 0 to 2, so 6 and 3 probe the first id past
    // each end.
    EXPECT_THROW(d.set_value(std::uint64_t{6}, 1.0, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.is_given_int(3)), std::out_of_range);
    EXPECT_EQ(d.get_num_nodes(), 4);
    EXPECT_EQ(d.get_sweep_units(), "area");
    EXPECT_EQ(d.get_model_type_string(), "npn");
    // rcblx = rcbli = 0: c3 and c4 are c1; rth = 0: no thermal node.
    EXPECT_EQ(d.node(mextram::csC3), d.node(mextram::csC1));
    EXPECT_EQ(d.node(mextram::csC4), d.node(mextram::csC1));
    EXPECT_EQ(d.node(mextram::csDT), 0U);
    EXPECT_FALSE(d.is_selfheating());
    std::set<std::uint64_t> own;
    // The loop relies on the slots from csC1 to csC2 being consecutive. The set drops duplicates,
    // so two internal nodes merged into one would leave fewer than five entries.
    for (std::uint64_t s = mextram::csC1; s <= mextram::csC2; ++s) {
        own.insert(d.node(s));
    }
    EXPECT_EQ(own.size(), 5U) << "c1, b1, e1, b2, c2";
}

TEST(mextram_registration, buried_layer_and_thermal_nodes) {
    voltaic_test::option_guard guard;
    struct row {
        double rcblx, rcbli;
        bool c3_own, c4_own;
    };
    for (row const& r : std::vector<row>{
             {1.0, 0.0, true, false}, {0.0, 1.0, false, true}, {1.0, 1.0, true, true}}) {
        params card = ideal_card();
        card.emplace_back("rcblx", r.rcblx);
        card.emplace_back("rcbli", r.rcbli);
        // ideal_card already holds rth = 0, so the name now appears twice in the list. The test
        // expects self-heating, which means the later entry has to win.
        card.emplace_back("rth", 300.0);
        device_check c = make(card);
        ASSERT_TRUE(c.built()) << c.failed_step();
        mextram& d = as_mextram(c);
        // Each buried-layer resistance separates two neighbours: rcbli splits c4 from c1 and rcblx
        // splits c3 from c4. With rcblx = 0 and rcbli = 1, c4 is a node of its own and c3 falls
        // onto c4, so c3 still differs from c1 but is not counted as its own.
        EXPECT_EQ(d.node(mextram::csC4) != d.node(mextram::csC1), r.c4_own);
        EXPECT_EQ(d.node(mextram::csC3) != d.node(mextram::csC4), r.c3_own);
        EXPECT_TRUE(d.is_selfheating());
        EXPECT_NE(d.node(mextram::csDT), 0U);
        EXPECT_EQ(d.node_name(mextram::csDT), "d0.dt");
    }
    // heat = 0 on the instance overrides a positive thermal resistance on the card; both are
    // needed for a thermal node.
    device_check off = make({{"rth", 300.0}}, {{"temp", 25.0}, {"heat", 0}});
    ASSERT_TRUE(off.built());
    EXPECT_EQ(as_mextram(off).node(mextram::csDT), 0U) << "heat 0: no thermal node";
    device_check pnp = make({}, {{"temp", 25.0}}, gc::model::evPType);
    ASSERT_TRUE(pnp.built());
    EXPECT_EQ(as_mextram(pnp).get_model_type_string(), "pnp");
    // The card gives neither limit, so these are the p-type defaults, with the opposite signs to
    // the n-type ones of the table test.
    EXPECT_DOUBLE_EQ(pnp.card()->get_double_parameter(mextram::evMod_vebmax), -1e30);
    EXPECT_DOUBLE_EQ(pnp.card()->get_double_parameter(mextram::evMod_vscmax), 1e30);
}

// ---- numerical helpers -------------------------------------------------------------------------

TEST(mextram_helpers, guarded_exponential_and_power) {
    // The flag starts at 0 and has to stay there for 87.4237, which is still below the guard. The
    // tolerance is relative because the value itself is near 1e38.
    int flag = 0;
    EXPECT_NEAR(mextram::MUT_exp(87.4237, flag), std::exp(87.4237), 1e-9 * std::exp(87.4237));
    EXPECT_EQ(flag, 0);
    // At 87.5 the guard has taken over: the function returns a fixed value in place of the
    // exponential and raises the flag.
    EXPECT_DOUBLE_EQ(mextram::MUT_exp(87.5, flag), 9.281763e35);
    EXPECT_EQ(flag, 1);
    struct row {
        double b, p, value;
        int flag;
    };
    // The flag marks results that are replacements. A negative base with a fractional power uses
    // its magnitude, so (-8)^(1/3) gives 2 with the flag, whereas the whole power (-2)^3 keeps its
    // sign and raises none. 0^-1 gives 0 instead of infinity, and 1e300 squared is held at 1.7e36.
    for (row const& r : std::vector<row>{{-8.0, 1.0 / 3.0, 2.0, 1},
                                         {-2.0, 3.0, -8.0, 0},
                                         {-2.0, 2.0, 4.0, 0},
                                         {0.0, -1.0, 0.0, 1},
                                         {0.0, 0.0, 1.0, 0},
                                         {0.0, 2.0, 0.0, 0},
                                         {4.0, 0.5, 2.0, 0},
                                         {1e300, 2.0, 1.7e36, 1}}) {
        // A fresh flag for each row keeps a flag raised by one row from showing up in the next.
        // Where the expected value is 0 the tolerance is 0 too, so those rows have to match
        // exactly.
        int f = 0;
        EXPECT_NEAR(mextram::MUT_pow(r.b, r.p, f), r.value, 1e-14 * std::fabs(r.value))
            << r.b << "^" << r.p;
        EXPECT_EQ(f, r.flag) << r.b << "^" << r.p;
    }
}

TEST(mextram_helpers, smooth_functions_values) {
    EXPECT_DOUBLE_EQ(mextram::MUT_hyp(1e6, 0.01), 1e6);
    // Far below zero the smooth maximum tends to eps²/|x|, here 1e-4 / 1e6 = 1e-10. Evaluating the
    // closed form directly would lose this, since doubles near 1e6 are about 1.2e-10 apart.
    EXPECT_NEAR(mextram::MUT_hyp(-1e6, 0.01), 1e-10, 1e-22);
    for (double x : {-3.0, -0.02, 0.0, 0.015, 2.0}) {
        // The smooth maximum of x and 0: at x = 0 it equals the width, 0.5·sqrt(4e-4) = 0.01, and
        // away from 0 it approaches x or 0.
        double const closed = 0.5 * (x + std::sqrt(x * x + 4.0 * 0.01 * 0.01));
        EXPECT_NEAR(mextram::MUT_hyp(x, 0.01), closed, 1e-15) << x;
        // The width enters only through its square, so its sign must not matter.
        EXPECT_DOUBLE_EQ(mextram::MUT_hyp(x, -0.01), mextram::MUT_hyp(x, 0.01)) << x;
        // Without a width the smooth form turns into the plain maximum, corner included.
        EXPECT_DOUBLE_EQ(mextram::MUT_hyp(x, 0.0), std::max(x, 0.0)) << x;
    }
    // Both derivatives start at 1, so the zeros expected below show that the function really wrote
    // them. The argument lies 10.05 V or about 100 widths under the limit 0.05, where the value is
    // the limit itself and nothing depends on x or the width.
    double d1 = 1.0;
    double d2 = 1.0;
    EXPECT_DOUBLE_EQ(mextram::hypexp1(-10.0, 0.05, 0.1, d1, d2), 0.05);
    EXPECT_EQ(d1, 0.0);
    EXPECT_EQ(d2, 0.0);
    double ieq = 0.0;
    double g = 0.0;
    double i = 0.0;
    // In deep reverse, at -50 thermal voltages or -1.25 V, the current is minus the saturation
    // current while the conductance is held at gmin. The current carries no gmin part. The
    // equivalent source is then i - g·v = -1e-15 + 1.25e-12 = 1.249e-12 A.
    mextram::MUT_eval_diode(1e-15, -50.0 * 0.025, 0.025, 1e-12, ieq, g, i);
    EXPECT_DOUBLE_EQ(i, -1e-15);
    EXPECT_DOUBLE_EQ(g, 1e-12);
    EXPECT_DOUBLE_EQ(ieq, i - g * (-50.0 * 0.025));
    // A first argument of zero or below has no logarithm to take, so a fixed 0.5 comes back for
    // both.
    EXPECT_DOUBLE_EQ(mextram::MUT_eval_v_check(0.0, 0.025), 0.5);
    EXPECT_DOUBLE_EQ(mextram::MUT_eval_v_check(-1e-7, 0.025), 0.5);
    // An ideal diode with a saturation current of 1e-16 A carries 2e9 times that current at this
    // voltage: 0.025·ln(1 + 2e9) is about 0.535 V.
    EXPECT_NEAR(mextram::MUT_eval_v_check(1e-16, 0.025), 0.025 * std::log(1.0 + 2e9), 1e-15);
}

// hypf gives MUT_hyp's value and MUT_dhypdx's slope bit for bit, on both sides of each branch
// boundary, for either sign of the width and for no width.
TEST(mextram_helpers, hypf_is_value_and_slope) {
    for (double eps : {0.01, -0.01, 0.0, 0.055, 1e-30}) {
        // For a width of 0.01 the points ±0.0199, ±0.02 and ±0.0201 lie just inside, on and just
        // outside twice the width. 0.11 is the same boundary for the width 0.055.
        for (double x : {-1e6, -3.0, -0.5, -0.0201, -0.02, -0.0199, -1e-9, 0.0, 1e-9, 0.0199, 0.02,
                         0.0201, 0.11, 0.5, 3.0, 1e6}) {
            // A smooth maximum has a slope between 0 and 1, so the starting value -1 exposes a
            // branch that leaves the slope unwritten.
            double d = -1.0;
            double const h = mextram::hypf(x, eps, d);
            EXPECT_EQ(h, mextram::MUT_hyp(x, eps)) << x << " " << eps;
            EXPECT_EQ(d, mextram::MUT_dhypdx(x, eps)) << x << " " << eps;
        }
    }
}

// The dual numbers' operations, whether their partials are a vector (three and four) or an
// array (one and two), give each partial exactly as the chain rule's scalar formula, with the
// products and sums in the same order; a dual reports only its own partials.
template <std::size_t N> void expect_dual_operations() {
    using D = mextram_ad::dual<N>;
    static_assert(D::lanes == N);
    EXPECT_EQ(D().d.size(), N);
    D a(1.7);
    D b(-0.3);
    for (std::size_t i = 0; i < N; ++i) {
        // Apart from b's second partial, 3/8 - 0.25 = 0.125, these partials have no exact binary
        // form. Products and sums done in another order would therefore round differently and be
        // visible in the bit comparison.
        a.d[i] = 0.1 * static_cast<double>(i + 1) + 1e-17;
        b.d[i] = 3.0 / static_cast<double>(i + 7) - 0.25;
    }
    double const k = 1.0 / 3.0;
    struct row {
        char const* what;
        D r;
        std::function<double(std::size_t)> lane;
        double value;
    };
    // The expected quotient has to go through the reciprocal as well: a.v / b.v rounds once and
    // a.v * inv twice, and the two can differ in the last bit.
    double const inv = 1.0 / b.v;
    double const q = a.v * inv;
    std::vector<row> const rows = {
        {"sum", a + b, [&](std::size_t i) { return a.d[i] + b.d[i]; }, a.v + b.v},
        {"difference", a - b, [&](std::size_t i) { return a.d[i] - b.d[i]; }, a.v - b.v},
        {"product", a * b, [&](std::size_t i) { return a.d[i] * b.v + a.v * b.d[i]; }, a.v * b.v},
        {"quotient", a / b, [&](std::size_t i) { return (a.d[i] - q * b.d[i]) * inv; }, q},
        {"scaled", a * k, [&](std::size_t i) { return a.d[i] * k; }, a.v * k},
        {"negated", -a, [&](std::size_t i) { return a.d[i] * -1.0; }, -a.v},
        {"chain", a.chain(2.5, k), [&](std::size_t i) { return k * a.d[i]; }, 2.5},
    };
    // The rows hold results computed once per N, and the lambdas refer to a, b, q and inv by
    // reference, so those operands must stay unchanged until the loop ends. In the chain row the
    // caller supplies the value 2.5 and the slope k, and only the partials come from a.
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " of " + std::to_string(N) + " partials");
        // Bit patterns are compared since EXPECT_EQ on doubles would accept 0 for -0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.r.v), std::bit_cast<std::uint64_t>(r.value));
        for (std::size_t i = 0; i < N; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(r.r.d[i]),
                      std::bit_cast<std::uint64_t>(r.lane(i)))
                << "partial " << i;
        }
    }
}

TEST(mextram_helpers, dual_operations_lane_by_lane) {
    expect_dual_operations<1>();
    expect_dual_operations<2>();
    expect_dual_operations<3>();
    expect_dual_operations<4>();
}

// Every helper's derivative against the central difference of its value, on both sides of each
// of its branch boundaries.
TEST(mextram_helpers, derivatives_match_differences) {
    struct fn {
        char const* name;
        std::function<double(double, double&)> f; // value, derivative
        // The points stay clear of the branch boundary itself: there the two sides of a difference
        // would come from different formulas.
        std::vector<double> points;
    };
    double const e = 0.01;
    std::vector<fn> const fns = {
        {"MUT_hyp",
         [&](double x, double& d) {
             // MUT_hyp returns only its value, so the slope comes from its companion function. The
             // captured width e is the same for both.
             d = mextram::MUT_dhypdx(x, e);
             return mextram::MUT_hyp(x, e);
         },
         {-0.5, -0.0201, -0.0199, -0.001, 0.001, 0.0199, 0.0201, 0.5}},
        {"hypf",
         [&](double x, double& d) { return mextram::hypf(x, e, d); },
         {-0.5, -0.0201, -0.0199, 0.0199, 0.0201, 0.5}},
        {"hypexp1 x",
         [](double x, double& d) {
             // hypexp1 returns two partials, to x and to the width. The wanted one goes into d and
             // the other into a throwaway variable; the width entries below swap the two.
             double s = 0.0;
             return mextram::hypexp1(x, 0.05, 0.1, d, s);
         },
         {-3.0, 0.0, 0.049, 0.051, 0.3, 3.0}},
        {"hypexp1 width",
         [](double w, double& d) {
             double dx = 0.0;
             return mextram::hypexp1(0.03, 0.05, w, dx, d);
         },
         {0.01, 0.1, 0.5}},
        {"hypexp2 x",
         [](double x, double& d) {
             double s = 0.0;
             return mextram::hypexp2(x, 0.6, 0.07, d, s);
         },
         {-3.0, 0.0, 0.59, 0.61, 0.9, 3.0}},
        {"hypexp2 width",
         [](double w, double& d) {
             double dx = 0.0;
             return mextram::hypexp2(0.65, 0.6, w, dx, d);
         },
         {0.01, 0.1, 0.5}},
        {"ddhypexp2",
         [](double x, double& d) {
             // Here the function under test is a second derivative, so the value being differenced
             // is the x slope of hypexp2, and ddhypexp2 fills d.
             double s = 0.0;
             d = mextram::ddhypexp2(x, 0.6, 0.07);
             double dx = 0.0;
             mextram::hypexp2(x, 0.6, 0.07, dx, s);
             return dx;
         },
         {0.0, 0.59, 0.61, 0.9}},
    };
    for (fn const& f : fns) {
        for (double x : f.points) {
            double d = 0.0;
            double unused = 0.0;
            static_cast<void>(f.f(x, d));
            // The step grows with x to stay well above rounding. For the points near 0.02 it is
            // 1e-7, a thousand times smaller than their distance of 1e-4 to the boundary, so both
            // evaluations stay in one branch.
            double const h = 1e-7 * std::max(1.0, std::fabs(x));
            double const fd = (f.f(x + h, unused) - f.f(x - h, unused)) / (2.0 * h);
            // The tolerance is relative for slopes above 1 and absolute below, because a slope
            // close to 0 would otherwise demand more than a difference quotient can give.
            EXPECT_NEAR(d, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << f.name << " at " << x;
        }
    }
}

// ---- preparation -------------------------------------------------------------------------------

// At the reference temperature every factor is 1: the element values are the card's.
TEST(mextram_preprocess, ideal_card_at_the_reference_temperature) {
    voltaic_test::option_guard guard;
    device_check c = make(ideal_card());
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    // The thermal voltage is the temperature over 11604.85 K/V. The reciprocal of that number,
    // 8.617e-5, appears in the closed forms of the temperature test; the two must stay consistent.
    EXPECT_NEAR(d.phit(), 298.15 / 11604.849869906519, 1e-15);
    EXPECT_NEAR(d.phit(), 0.0256918446, 1e-10);
    EXPECT_DOUBLE_EQ(d.temperature_kelvin(), 298.15);
    struct row {
        mextram::et_element e;
        double v;
    };
    // The resistances, Early voltages and knee current come from ideal_card, the remaining rows
    // are defaults of the parameter table. Area and multiplicity are 1 here, so no scaling enters.
    for (row const& r : std::vector<row>{{mextram::esIS, 2.2e-17},
                                         {mextram::esBF, 215.0},
                                         {mextram::esBRI, 7.0},
                                         {mextram::esIK, 1000.0},
                                         {mextram::esVER, 1e6},
                                         {mextram::esVEF, 1e6},
                                         {mextram::esCJE, 7.3e-14},
                                         {mextram::esCJC, 7.8e-14},
                                         {mextram::esXP, 0.35},
                                         {mextram::esTAUE, 2e-12},
                                         {mextram::esRE, 1e-3},
                                         {mextram::esRCV, 1e-3}}) {
        EXPECT_NEAR(d.element(r.e).v, r.v, 1e-12 * r.v) << r.e;
    }
    // VDE = hypexp1(vde, 0.05, Vt): vde lies far above the limit.
    EXPECT_NEAR(d.element(mextram::esVDE).v, 0.95, 1e-12);
    EXPECT_EQ(d.clip_table().size(), 59U);
    // IF0 is four times the saturation current over the knee current, 4 · 2.2e-17 / 1000 =
    // 8.8e-20. It is compared exactly, so the device has to use the same order of operations.
    EXPECT_EQ(d.internals().IF0.v, 4.0 * 2.2e-17 / 1000.0);
    EXPECT_DOUBLE_EQ(d.gmin_value(), 1e-12);
}

TEST(mextram_preprocess, repeated_preprocessing_keeps_one_clip_table) {
    voltaic_test::option_guard guard;
    // The option must be set before make, since the card is clipped during the build and the
    // setting error would stop it.
    osprey::options::instance().set_option_as<std::string>("mextram_clip", "warn");
    device_check c = make({{"bf", 5e-5}, {"rth", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    // The capture begins after the build on purpose: the build reports the same clipping once, and
    // only the two explicit calls below are to be counted.
    voltaic_test::message_capture messages;
    EXPECT_TRUE(d.preprocess(298.15, nullptr).all_true);
    EXPECT_TRUE(d.preprocess(298.15, nullptr).all_true);
    // A table that grew with each preprocessing would hold more than 59 rows by now.
    EXPECT_EQ(d.clip_table().size(), 59U);
    EXPECT_EQ(with_id(messages.lines(), "MODEL-17").size(), 2U) << "one per preprocessing";
    // The card gives 5e-5, below the parameter's minimum of 1e-4, so the element holds the bound.
    EXPECT_DOUBLE_EQ(d.element(mextram::esBF).v, 1e-4);
}

TEST(mextram_preprocess, clipping_by_the_option) {
    for (char const* mode : {"error", "warn"}) {
        voltaic_test::option_guard guard;
        osprey::options::instance().set_option_as<std::string>("mextram_clip", mode);
        // The capture must exist before make, because the messages appear during the build. This
        // is the opposite order to the repeated preprocessing test.
        voltaic_test::message_capture messages;
        device_check c = make({{"bf", 5e-5}, {"rth", 0.0}});
        // The option decides both outcomes: error refuses the device and reports on the error
        // channel, warn keeps the clipped value and reports on the warning channel.
        bool const error = std::string(mode) == "error";
        EXPECT_EQ(c.built(), !error) << mode;
        std::string const channel = error ? "vlt/error" : "vlt/warning";
        auto const lines = messages.lines();
        auto const seventeen = with_id(lines, "MODEL-17");
        auto const sixteen = with_id(lines, "MODEL-16");
        ASSERT_EQ(seventeen.size(), 1U) << mode;
        ASSERT_EQ(sixteen.size(), 1U) << mode;
        EXPECT_EQ(seventeen[0].rfind(channel, 0), 0U) << seventeen[0];
        // The fields name the device, the parameter, its value, the relation and the bound, in
        // that order.
        EXPECT_NE(seventeen[0].find("d0|checked|bf|5e-05|<|0.0001"), std::string::npos)
            << seventeen[0];
        EXPECT_EQ(sixteen[0].rfind(channel, 0), 0U) << sixteen[0];
        // Only the warn case has a device to look into; after a refused build as_mextram must not
        // be called.
        if (!error) {
            EXPECT_DOUBLE_EQ(as_mextram(c).element(mextram::esBF).v, 1e-4);
        }
    }
}

TEST(mextram_preprocess, derived_values_come_from_clipped_copies) {
    voltaic_test::option_guard guard;
    osprey::options::instance().set_option_as<std::string>("mextram_clip", "warn");
    device_check c = make({{"mtau", 0.0}, {"pe", 0.0}, {"rth", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto const& ip = as_mextram(c).internals();
    // The card gives 0, whose reciprocal would be infinite. Taken from the clipped value it is 1 /
    // 0.1 = 10, and for pe 1 / 0.01 = 100.
    EXPECT_DOUBLE_EQ(ip.inv_mtau, 10.0) << "mtau clipped to 0.1";
    EXPECT_DOUBLE_EQ(ip.inv_pe, 100.0) << "pe clipped to 0.01";
    EXPECT_TRUE(std::isfinite(ip.pow2_2mPE));
}

TEST(mextram_preprocess, instance_checks) {
    struct row {
        char const* what;
        params card;
        params instance;
        std::string id;
        std::string channel;
        std::string args;
        bool built;
    };
    // Two rows stop the build and two only warn. noise = 2 is accepted and then acts as 1, and an
    // area of 3 above areamax = 2 still gives a device. A temperature of exactly -273.15 is
    // refused.
    std::vector<row> const rows = {
        {"rmin",
         {{"re", 1e-3}},
         {{"temp", 25.0}},
         "DEVICE-19.1",
         "vlt/error",
         "checked|d0|RE/AREA|0.001|<|RMIN|0.01",
         false},
        {"absolute zero",
         {},
         {{"temp", -273.15}},
         "DEVICE-19",
         "vlt/error",
         "checked|d0|TEMP|-273.15|<|absolute zero",
         false},
        {"noise",
         {},
         {{"temp", 25.0}, {"noise", 2}},
         "DEVICE-25",
         "vlt/warning",
         "2|mextram|d0",
         true},
        {"area range",
         {{"areamax", 2.0}},
         {{"temp", 25.0}, {"area", 3.0}},
         "DEVICE-19",
         "vlt/warning",
         "checked|d0|area|3|0|2",
         true},
    };
    for (row const& r : rows) {
        voltaic_test::option_guard guard;
        // Set for all rows, though only the first one violates it: RE/AREA = 0.001 is under 0.01.
        // Without this line that row would depend on the option's default.
        osprey::options::instance().set_option_as<double>("rmin", 1e-2);
        voltaic_test::message_capture messages;
        device_check c = make(r.card, r.instance);
        EXPECT_EQ(c.built(), r.built) << r.what;
        auto const found = with_id(messages.lines(), r.id);
        ASSERT_EQ(found.size(), 1U) << r.what;
        // The whole line is compared, so the channel, the id and the order of the arguments are
        // all part of what this test fixes.
        EXPECT_EQ(found[0], r.channel + " " + r.id + " " + r.args) << r.what;
        if (r.built && std::string(r.what) == "noise") {
            EXPECT_EQ(as_mextram(c).noise_switch(), 1);
        }
    }
}

TEST(mextram_preprocess, card_options_and_device_temperature) {
    voltaic_test::option_guard guard;
    osprey::options::instance().set_option_as<bool>("mextram_fex", false);
    device_check c = make({{"t_abs", 40.0}, {"t_rel_global", 5.0}, {"rth", 0.0}}, {{"trise", 2.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // With mextram_fex off, a card that does not give exmod ends up with 2. The second card below
    // gives 0 explicitly and keeps it, although the option is still off.
    EXPECT_DOUBLE_EQ(c.card()->get_double_parameter(mextram::evMod_exmod), 2.0);
    // An absolute temperature on the card takes precedence: 40 + 2 = 42, and the 5 degrees of
    // t_rel_global do not enter.
    EXPECT_DOUBLE_EQ(as_mextram(c).get_value(mextram::evTemp), 42.0) << "t_abs + trise";
    // The empty instance matters here. Leaving the argument out would bring in make's default of
    // 25 C and hide the card's temperature rule.
    device_check rel = make({{"t_rel_global", 5.0}, {"exmod", 0.0}}, {});
    ASSERT_TRUE(rel.built()) << rel.failed_step();
    // With neither temp nor t_abs the device takes 27 deg C and adds the card's t_rel_global.
    EXPECT_DOUBLE_EQ(as_mextram(rel).get_value(mextram::evTemp), 27.0 + 5.0);
    EXPECT_DOUBLE_EQ(rel.card()->get_double_parameter(mextram::evMod_exmod), 0.0);
}

TEST(mextram_preprocess, zero_area) {
    voltaic_test::option_guard guard;
    osprey::options::instance().set_option_as<std::string>("mextram_clip", "warn");
    // rcbli is positive and rcblx is 0, so the test sees both a resistance that has to be scaled
    // by the area and one that is absent.
    device_check c = make({{"rcblx", 0.0}, {"rcbli", 2.0}}, {{"temp", 25.0}, {"area", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    for (auto e : {mextram::esRE, mextram::esRCC, mextram::esRCV, mextram::esRBC, mextram::esRBV,
                   mextram::esRCBLI, mextram::esRTH, mextram::esSCRCV}) {
        // Dividing a resistance by an area of 0 would give infinity; a large finite value stands
        // in its place and keeps the conductances finite.
        EXPECT_DOUBLE_EQ(d.element(e).v, 1e12) << e;
    }
    // A resistance of 0 stays 0 even at zero area, as it stands for merged nodes and not for an
    // open branch.
    EXPECT_DOUBLE_EQ(d.element(mextram::esRCBLX).v, 0.0);
    for (auto e : {mextram::esIS, mextram::esIK, mextram::esCJE, mextram::esCJC, mextram::esKF,
                   mextram::esKFN}) {
        EXPECT_DOUBLE_EQ(d.element(e).v, 0.0) << e;
    }
    // The thermal capacitance does not go to 0 with the area but rests on a small positive value.
    EXPECT_DOUBLE_EQ(d.element(mextram::esCTH).v, 1e-12);
    auto const& ip = d.internals();
    // These are quotients whose numerator, denominator or both vanish with the area. IF0, for
    // instance, would be 4·0/0, a NaN that would spread into the cells, so they have to be exactly
    // 0.
    for (double v : {ip.IF0.v, ip.Qe0.v, ip.inv_ik, ip.inv_ihc, ip.Qb0.v}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 0.0);
    }
}

// Each temperature-dependent element value's derivative against the central difference of the
// scaling at two nearby temperatures.
TEST(mextram_temperature, derivatives_match_differences) {
    voltaic_test::option_guard guard;
    device_check c = make({{"izeb", 1e-14},
                           {"deg", 0.05},
                           {"icss", 1e-16},
                           {"rcblx", 3.0},
                           {"rcbli", 4.0},
                           {"ab", 0.8},
                           {"aex", 0.5},
                           {"ac", 1.5},
                           {"acbl", 1.3},
                           {"dais", 0.1},
                           {"ae", 0.2}},
                          {{"temp", 60.0}, {"area", 1.5}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    // 333.15 K is the instance's 60 C, and 298.15 K the card's default tnom of 25 C.
    double const tk = 333.15;
    double const trk = 298.15;
    // A step of 1e-3 K is small against the 333 K at which the scaling is evaluated, yet large
    // enough for the difference of two nearly equal values to keep its digits.
    double const h = 1e-3;
    bool clipped = false;
    // The call overwrites the elements and internals in place, so each set of values has to be
    // saved before the next temperature. The clipping mode is silent because the three calls would
    // otherwise repeat their messages.
    d.int_par_temp_rise(tk, trk, mextram::evClipSilent, clipped);
    std::vector<mextram::tvalue> mid;
    for (std::uint32_t e = 0; e < mextram::esCount; ++e) {
        mid.push_back(d.element(static_cast<mextram::et_element>(e)));
    }
    // A copy, not a reference: bound by reference, ip, ip_up and ip_down would all show the values
    // of the last call and each difference would be 0.
    auto const ip = d.internals();
    d.int_par_temp_rise(tk + h, trk, mextram::evClipSilent, clipped);
    std::vector<double> up;
    for (std::uint32_t e = 0; e < mextram::esCount; ++e) {
        up.push_back(d.element(static_cast<mextram::et_element>(e)).v);
    }
    auto const ip_up = d.internals();
    d.int_par_temp_rise(tk - h, trk, mextram::evClipSilent, clipped);
    auto const ip_down = d.internals();
    std::size_t scaled = 0;
    for (std::uint32_t e = 0; e < mextram::esCount; ++e) {
        // The device still holds the values of the lower temperature, so this side needs no saved
        // vector.
        double const down = d.element(static_cast<mextram::et_element>(e)).v;
        double const fd = (up[e] - down) / (2.0 * h);
        // The yardstick is the larger of value over temperature and the slope itself, so an
        // element with a tiny slope is not held to a purely relative bound. The added 1e-300 only
        // matters for elements that are 0 throughout.
        double const scale = std::max(std::fabs(mid[e].v) / tk, std::fabs(fd));
        EXPECT_NEAR(mid[e].dt, fd, 1e-6 * scale + 1e-300) << "element " << e;
        scaled += mid[e].dt != 0.0 ? 1 : 0;
    }
    // An element that does not vary passes above as 0 against 0. This count keeps the test from
    // passing when temperature derivatives are missing together with the scaling itself.
    EXPECT_GE(scaled, 28U) << "the temperature-dependent values carry a derivative";
    auto internal = [&](char const* name, mextram::tvalue v, double u, double w) {
        // Takes the value at the higher temperature as u and at the lower one as w; swapping them
        // would turn the sign.
        double const fd = (u - w) / (2.0 * h);
        EXPECT_NEAR(v.dt, fd, 1e-6 * std::max(std::fabs(v.v) / tk, std::fabs(fd))) << name;
    };
    internal("IF0", ip.IF0, ip_up.IF0.v, ip_down.IF0.v);
    internal("EXPVDC", ip.EXPVDC, ip_up.EXPVDC.v, ip_down.EXPVDC.v);
    internal("Qe0", ip.Qe0, ip_up.Qe0.v, ip_down.Qe0.v);
    internal("Qepi0", ip.Qepi0, ip_up.Qepi0.v, ip_down.Qepi0.v);
    internal("TAUratio", ip.TAUratio, ip_up.TAUratio.v, ip_down.TAUratio.v);
    internal("VFC", ip.VFC, ip_up.VFC.v, ip_down.VFC.v);
    internal("fq0I", ip.fq0I, ip_up.fq0I.v, ip_down.fq0I.v);
    internal("nZEB", ip.nZEB, ip_up.nZEB.v, ip_down.nZEB.v);
    internal("Bn", ip.Bn, ip_up.Bn.v, ip_down.Bn.v);
    internal("inv_PHIT", ip.inv_PHIT, ip_up.inv_PHIT.v, ip_down.inv_PHIT.v);
}

TEST(mextram_temperature, closed_forms) {
    voltaic_test::option_guard guard;
    device_check c = make({{"rth", 0.0}}, {{"temp", 126.85}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    double const tk = 400.0;
    // 126.85 C is 400 K, so the temperature ratio is 400 / 298.15 = 1.3416.
    double const tn = tk / 298.15;
    double const vt = 8.617086918058125e-5 * tk;
    // Negative above the reference temperature, here about -9.91 per volt, so the factors
    // exp(-V·dvinv) below grow with temperature.
    double const dvinv = 1.0 / vt - 1.0 / (8.617086918058125e-5 * 298.15);
    EXPECT_NEAR(d.internals().Bn.v, 1.23e8 * 1.056, 1e-6);
    // ab = 1, aqbo = 0.3, dais = 0.
    double const is =
        2.2e-17 * std::pow(tn, 4.0) / (tn * std::pow(tn, 0.3)) * std::exp(-1.17 * dvinv);
    // With ab = 1 and aqbo = 0.3 the powers combine to tn^2.7 = 2.21, and the exponential is
    // e^11.6. The saturation current grows from 2.2e-17 to about 5.3e-12 A.
    EXPECT_NEAR(d.element(mextram::esIS).v, is, 1e-9 * is);
    // The power lowers the gain by 1.47 and the exponential raises it by 1.64, which gives about
    // 241 from 215.
    double const bf = 215.0 / (tn * std::pow(tn, 0.3)) * std::exp(-0.05 * dvinv);
    EXPECT_NEAR(d.element(mextram::esBF).v, bf, 1e-9 * bf);
    // The collector resistance follows tn squared: 12 Ω becomes 21.6 Ω at 400 K.
    EXPECT_NEAR(d.element(mextram::esRCC).v, 12.0 * tn * tn, 1e-12);
    // limit_temp changes r in place and returns whether it did: 50 becomes ln 51 = 3.93, -20
    // becomes -10 and 1 is left alone.
    double r = 50.0;
    EXPECT_TRUE(mextram::limit_temp(r, 0.0, 2.0));
    EXPECT_NEAR(r, std::log(51.0), 1e-15);
    r = -20.0;
    EXPECT_TRUE(mextram::limit_temp(r, 0.0, 2.0));
    EXPECT_DOUBLE_EQ(r, -10.0);
    r = 1.0;
    EXPECT_FALSE(mextram::limit_temp(r, 0.0, 2.0));
    device_check hot = make({{"rth", 0.0}}, {{"temp", 300.0}});
    ASSERT_TRUE(hot.built());
    // At 573.15 K the factor rests at 1.081 and no longer follows the temperature, which is why
    // its derivative must be exactly 0 and not merely small.
    EXPECT_NEAR(as_mextram(hot).internals().Bn.v, 1.23e8 * 1.081, 1e-6);
    EXPECT_EQ(as_mextram(hot).internals().Bn.dt, 0.0);
}

// ---- evaluation --------------------------------------------------------------------------------

// Node voltages by slot: c, b, e, s, c1, b1, e1, b2, c2, c3, c4, dt.
device_check::bias point(std::string label, double vc, double vb, double ve, double vs, double c1,
                         double b1, double e1, double b2, double c2, double c3 = 0.0,
                         double c4 = 0.0, double dt = 0.0) {
    // The voltages are matched to the nodes by position alone. Two swapped arguments would compile
    // and merely describe another bias point.
    return {std::move(label), {vc, vb, ve, vs, c1, b1, e1, b2, c2, c3, c4, dt}};
}

// The bias points of the derivative checks: cutoff, forward, quasi-saturation, saturation,
// reverse, avalanche, Zener, each with the internal nodes a little off the pins.
std::vector<device_check::bias> bias_points(bool thermal) {
    // The last slot is the temperature rise of the thermal node: 3 K where the device has one, 0
    // where the node does not exist.
    double const t = thermal ? 3.0 : 0.0;
    // Other tests pick points by index, 1 for forward and 4 for saturation, so new points belong
    // at the end.
    return {
        point("cutoff", 2.0, -0.3, 0.0, -1.0, 1.98, -0.29, 0.001, -0.28, 1.97, 1.99, 1.985, t),
        point("forward", 2.0, 0.75, 0.0, -1.0, 1.9, 0.74, 0.01, 0.73, 1.5, 1.95, 1.92, t),
        point("high injection", 3.0, 0.95, 0.0, -1.0, 2.5, 0.9, 0.05, 0.88, 0.6, 2.8, 2.6, t),
        point("quasi-saturation", 0.9, 0.85, 0.0, -1.0, 0.85, 0.84, 0.02, 0.83, 0.3, 0.88, 0.86, t),
        point("saturation", 0.1, 0.8, 0.0, -1.0, 0.12, 0.79, 0.01, 0.78, 0.2, 0.11, 0.115, t),
        point("reverse", 0.0, 0.7, 1.0, -1.0, 0.01, 0.69, 0.98, 0.68, 0.02, 0.005, 0.008, t),
        point("avalanche", 12.0, 0.8, 0.0, -1.0, 11.0, 0.79, 0.01, 0.78, 8.0, 11.5, 11.2, t),
        point("zener", 1.0, -3.0, 0.0, -1.0, 0.99, -2.99, -0.01, -2.98, 0.98, 0.995, 0.99, t),
        point("substrate on", 0.0, 0.2, 0.3, 0.72, -0.01, 0.19, 0.29, 0.18, -0.02, -0.005, -0.008,
              t),
    };
}

params full_card(double exmod, double exsub, double rth) {
    // Switches on the optional effects that the default card leaves out or weakens. The nonzero
    // rcblx and rcbli give c3 and c4 nodes of their own, and the three arguments select the model
    // variants and the self-heating.
    return {{"exmod", exmod}, {"exsub", exsub}, {"exavl", 1.0},  {"izeb", 1e-14}, {"deg", 0.03},
            {"xrec", 0.2},    {"xibi", 0.1},    {"rcblx", 3.0},  {"rcbli", 4.0},  {"rth", rth},
            {"cbeo", 1e-15},  {"cbco", 2e-15},  {"icss", 1e-16}, {"xext", 0.5}};
}

TEST(mextram_evaluate, derivatives_match_differences) {
    voltaic_test::option_guard guard;
    struct card_row {
        char const* what;
        params card;
        params instance;
    };
    // The cards are chosen so that each value of exmod, both settings of exsub, exphi = 0 and
    // exavl = 0, area and multiplicity scaling, and self-heating occur at least once.
    std::vector<card_row> const cards = {
        {"defaults", {{"rth", 0.0}}, {{"temp", 25.0}}},
        {"exmod 0 exsub 0", full_card(0.0, 0.0, 0.0), {{"temp", 25.0}}},
        {"exmod 1 exsub 1", full_card(1.0, 1.0, 0.0), {{"temp", 60.0}}},
        {"exmod 2", full_card(2.0, 0.0, 0.0), {{"temp", 25.0}, {"area", 2.0}}},
        {"exphi 0 exavl 0", {{"exphi", 0.0}, {"exavl", 0.0}, {"rth", 0.0}}, {{"temp", 25.0}}},
        {"self-heating", full_card(1.0, 1.0, 300.0), {{"temp", 25.0}}},
        {"self-heating defaults", {}, {{"temp", 40.0}, {"m", 2.0}}},
    };
    for (card_row const& c : cards) {
        device_check check = make(c.card, c.instance);
        ASSERT_TRUE(check.built()) << c.what << ": " << check.failed_step();
        // Read from the built device and not from the card: the fourth setting, an empty card,
        // heats itself through the default rth.
        bool const thermal = as_mextram(check).is_selfheating();
        device_check::tolerance tol;
        tol.relative = 1e-5;
        // The junction conductances are at least gmin (1e-12 S) without a gmin current, as
        // the model defines them: deep in reverse bias the stamped value exceeds the
        // difference by gmin over the base charge (qB of order 0.1).
        tol.conductance = 5e-11;
        tol.step = 1e-6;
        // The currents' derivatives have to be right in the DC pass alone too, not only when the
        // charges are evaluated with them.
        for (auto pass : {device_check::evDc, device_check::evAll}) {
            auto const found = check.derivatives(bias_points(thermal), pass, tol);
            EXPECT_TRUE(found.ok()) << c.what << ": " << found.text();
        }
    }
}

// The ideal card at 25 C = tnom: every factor 1, the currents of the closed forms. The base
// charge is the smooth maximum of q1 = 1 (the Early terms VTe/VER + VTc/VEF and n0/2 are
// below 1e-5) with 0 at the width 0.05: (1 + sqrt(1 + 4·0.05²))/2 = 1.0024938, so the main
// current is IS·e^(V/PHIT)/1.0024938.
TEST(mextram_evaluate, ideal_card_closed_forms) {
    voltaic_test::option_guard guard;
    device_check c = make(ideal_card());
    ASSERT_TRUE(c.built()) << c.failed_step();
    mextram& d = as_mextram(c);
    double const phit = 298.15 / 11604.849869906519;
    struct row {
        double vb, ic;
    };
    for (row const& r : std::vector<row>{{0.7, 1.496960e-5}, {0.6, 3.053599e-7}}) {
        // Checks the table's own literals first: IS·e^(V/PHIT) with IS = 2.2e-17 has to give them
        // before they serve as the reference.
        EXPECT_NEAR(2.2e-17 * std::exp(r.vb / phit), r.ic, 1e-4 * r.ic);
        // Internal nodes sit exactly on their pins, so no voltage drops across the series
        // resistances and the junction sees the full vb.
        c.evaluate(point("ideal", 2.0, r.vb, 0.0, 0.0, 2.0, r.vb, 0.0, r.vb, 2.0, 2.0, 2.0),
                   device_check::evAll);
        // 1.01 is 1 + 4·0.05², the width of the smooth maximum, which gives 1.0024938.
        double const qb = 0.5 * (1.0 + std::sqrt(1.01));
        EXPECT_NEAR(d.cell(mextram::cell_I_IN), r.ic / qb, 1e-4 * r.ic) << r.vb;
        // The base charge is practically constant on this card, so the slope is that of the
        // exponential alone, the current over the thermal voltage.
        EXPECT_NEAR(d.cell(mextram::cell_dIN_dVb2e1), r.ic / qb / phit, 1e-4 * r.ic / phit) << r.vb;
        // IB1 = Ic/BF plus the gmin term.
        EXPECT_NEAR(d.cell(mextram::cell_I_IBF), r.ic / 215.0 + 1e-12 * r.vb, 1e-4 * r.ic / 215.0)
            << r.vb;
    }
    // Each expectation is an output's name, its value and its tolerance. Both t in deg C and tk in
    // kelvin are read, and they have to agree on 25 C.
    auto const out =
        c.outputs(point("ideal", 2.0, 0.7, 0.0, 0.0, 2.0, 0.7, 0.0, 0.7, 2.0, 2.0, 2.0),
                  {{"region", 1.0, 1e-12}, {"t", 25.0, 1e-12}, {"tk", 298.15, 1e-12}});
    EXPECT_TRUE(out.ok()) << out.text();
}

// A p-type device at the negated voltages: negated currents and charges, the same
// derivatives.
TEST(mextram_evaluate, pnp_mirror) {
    voltaic_test::option_guard guard;
    device_check n = make(full_card(1.0, 1.0, 0.0));
    device_check p = make(full_card(1.0, 1.0, 0.0), {{"temp", 25.0}}, gc::model::evPType);
    ASSERT_TRUE(n.built() && p.built());
    // A copy of the forward point, because its voltages are negated in place below.
    auto b = bias_points(false)[1];
    n.evaluate(b, device_check::evAll);
    for (double& v : b.volts) {
        v = -v;
    }
    p.evaluate(b, device_check::evAll);
    mextram& dn = as_mextram(n);
    mextram& dp = as_mextram(p);
    for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
        auto const cell = static_cast<mextram::et_cell>(k);
        std::string const label = mextram::cell_label(cell);
        // Currents and charges change sign with the polarity, and so do their temperature
        // derivatives, as the temperature does not flip. A derivative to a voltage has the sign
        // turned in both numerator and denominator and stays the same.
        bool const value = label.rfind("RHS_", 0) == 0 || label.find("_dVT") != std::string::npos;
        // The thermal cells are node terms; avalanche differs by the carriers' ionisation.
        bool const thermal = label.find("TH") != std::string::npos;
        if (thermal || label.find("IAVL") != std::string::npos) {
            continue;
        }
        double const expected = value ? -dn.cell(cell) : dn.cell(cell);
        // The small absolute part admits cells that are 0 in both devices.
        EXPECT_NEAR(dp.cell(cell), expected, 1e-12 * std::fabs(expected) + 1e-30) << label;
    }
    auto const out = p.outputs(b, {{"region", 1.0, 1e-12}});
    EXPECT_TRUE(out.ok()) << out.text();
}

// Without a thermal node the evaluation carries no temperature partials: at the same device
// temperature (the thermal node at 0 K rise) every current, charge and voltage derivative equals
// the self-heating device's, the temperature derivatives nothing stamps are 0, and so are the
// thermal parts of the outputs.
TEST(mextram_evaluate, no_thermal_node_same_cells) {
    voltaic_test::option_guard guard;
    for (double exmod : {0.0, 1.0}) {
        // The two devices differ only in rth. All points have a rise of 0 K, so the warm device is
        // evaluated at the cold one's temperature and equality can be exact.
        device_check cold = make(full_card(exmod, 1.0, 0.0));
        device_check warm = make(full_card(exmod, 1.0, 300.0));
        ASSERT_TRUE(cold.built() && warm.built());
        mextram& dc = as_mextram(cold);
        mextram& dw = as_mextram(warm);
        ASSERT_FALSE(dc.is_selfheating());
        ASSERT_TRUE(dw.is_selfheating());
        for (auto const& b : bias_points(false)) {
            for (auto pass : {device_check::evDc, device_check::evAll}) {
                cold.evaluate(b, pass);
                warm.evaluate(b, pass);
                for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
                    auto const cell = static_cast<mextram::et_cell>(k);
                    std::string const label = mextram::cell_label(cell);
                    bool const thermal = label.find("TH") != std::string::npos;
                    bool const dvt = label.find("_dVT") != std::string::npos;
                    if (thermal) {
                        continue;
                    }
                    // The series resistors' temperature derivatives are written either way.
                    bool const resistor = label.find("(dR") != std::string::npos;
                    // Nothing is stamped from these cells without a thermal node, so they have to
                    // be a clean 0 and not left over from an earlier evaluation.
                    if (dvt && !resistor) {
                        EXPECT_EQ(dc.cell(cell), 0.0) << label << " at " << b.label;
                    } else {
                        EXPECT_EQ(dc.cell(cell), dw.cell(cell)) << label << " at " << b.label;
                    }
                }
                EXPECT_EQ(dc.power(), dw.power()) << b.label;
            }
            // The outputs with thermal parts (those of the node's rate and voltage) read the
            // same without them.
            std::vector<device_check::expected> same;
            for (char const* name : {"ic", "ib", "ie", "is", "jc", "jb", "gm", "betadc", "p"}) {
                // An expectation of 0 with a wide tolerance serves only to read the value: with a
                // single name in the list, worst can only be that output.
                double const value = cold.outputs(b, {{name, 0.0, 1.0}}).worst.stamped;
                same.push_back({name, value, 1e-15});
            }
            // The values read from the cold device become the expectations for the warm one,
            // almost to the last digit.
            auto const matched = warm.outputs(b, same);
            EXPECT_TRUE(matched.ok()) << b.label << ": " << matched.text();
        }
    }
}

// The equations' two builds (for AVX2 and without) give the same bits: every cell, the power,
// the operating-point quantities and the noise inputs, on every card's bias points, both
// passes and both polarities. The AVX2 build is the one taken where the processor has it.
TEST(mextram_evaluate, both_builds_same_bits) {
    if (!__builtin_cpu_supports("avx2")) {
        // Without AVX2 the flag must not have been set, as the wide build would execute
        // instructions the processor lacks.
        EXPECT_FALSE(glMextramWide);
        GTEST_SKIP() << "the processor has no AVX2: only one build runs";
    }
    EXPECT_TRUE(glMextramWide);
    voltaic_test::option_guard guard;
    struct restore {
        // Remembers the global flag and puts it back when the test leaves, also through a failing
        // ASSERT. Otherwise later tests would run with whichever build was chosen last.
        bool wide = glMextramWide;
        ~restore() { glMextramWide = wide; }
    } const restore_wide;
    struct card_row {
        char const* what;
        params card;
        params instance;
        std::int32_t polarity;
    };
    std::vector<card_row> const cards = {
        {"defaults", {{"rth", 0.0}}, {{"temp", 25.0}}, gc::model::evNType},
        {"exmod 0 exsub 0", full_card(0.0, 0.0, 0.0), {{"temp", 25.0}}, gc::model::evNType},
        {"exmod 1 exsub 1", full_card(1.0, 1.0, 0.0), {{"temp", 60.0}}, gc::model::evNType},
        {"exmod 2", full_card(2.0, 0.0, 0.0), {{"temp", 25.0}, {"area", 2.0}}, gc::model::evNType},
        {"exphi 0 exavl 0",
         {{"exphi", 0.0}, {"exavl", 0.0}, {"rth", 0.0}},
         {{"temp", 25.0}},
         gc::model::evNType},
        {"self-heating", full_card(1.0, 1.0, 300.0), {{"temp", 25.0}}, gc::model::evNType},
        {"self-heating pnp", full_card(1.0, 1.0, 300.0), {{"temp", 25.0}}, gc::model::evPType},
        {"pnp", full_card(1.0, 1.0, 0.0), {{"temp", 25.0}}, gc::model::evPType},
    };
    // The values of one evaluation as their bit patterns (a NaN equals itself, -0 differs
    // from 0).
    auto bits = [](mextram const& d) {
        std::vector<std::uint64_t> r;
        auto add = [&](double x) { r.push_back(std::bit_cast<std::uint64_t>(x)); };
        for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
            add(d.cell(static_cast<mextram::et_cell>(k)));
        }
        add(d.power());
        auto add_all = [&](auto const& values) {
            std::array<double, sizeof(values) / sizeof(double)> a{};
            // Reads a structure as a plain row of doubles. This holds only while operating_point
            // and noise_currents consist of nothing but doubles; another member type or padding
            // would put meaningless bits into the comparison.
            std::memcpy(a.data(), &values, sizeof(values));
            std::for_each(a.begin(), a.end(), add);
        };
        add_all(d.operating_point());
        add_all(d.noise_currents());
        return r;
    };
    for (card_row const& c : cards) {
        device_check check = make(c.card, c.instance, c.polarity);
        ASSERT_TRUE(check.built()) << c.what << ": " << check.failed_step();
        mextram& d = as_mextram(check);
        for (auto const& b : bias_points(d.is_selfheating())) {
            for (auto pass : {device_check::evDc, device_check::evAll}) {
                SCOPED_TRACE(std::string(c.what) + " at " + b.label +
                             (pass == device_check::evDc ? " (dc)" : " (all)"));
                // Both from the state an evaluation at this point leaves.
                glMextramWide = false;
                check.evaluate(b, pass);
                // The first call brings the stored voltages to this point and the second gives the
                // bits to compare. With one call the narrow build would start from the previous
                // point or pass and the wide build from this one, and a difference could come from
                // the state alone.
                check.evaluate(b, pass);
                std::vector<std::uint64_t> const narrow = bits(d);
                glMextramWide = true;
                check.evaluate(b, pass);
                std::vector<std::uint64_t> const wide = bits(d);
                // An assertion, because the loop indexes both vectors by the length of the first.
                ASSERT_EQ(narrow.size(), wide.size());
                for (std::size_t k = 0; k < narrow.size(); ++k) {
                    // Indices below cellCount are cells and get their label; the ones after it are
                    // the power, the operating point and the noise inputs, reported by position.
                    EXPECT_EQ(narrow[k], wide[k])
                        << (k < mextram::cellCount
                                ? mextram::cell_label(static_cast<mextram::et_cell>(k))
                                : "value " + std::to_string(k - mextram::cellCount));
                }
            }
        }
    }
}

// A card's thermal resistance swept to 0 after the stamps (and back), with the device
// preprocessed again as every parameter change does: the evaluation then gives the cells of a
// device without self-heating (its thermal node held by the stamps' defaults), and back at
// 300 Ohm those of before.
TEST(mextram_evaluate, thermal_resistance_swept_to_zero) {
    voltaic_test::option_guard guard;
    device_check warm = make(full_card(1.0, 1.0, 300.0));
    device_check cold = make(full_card(1.0, 1.0, 0.0));
    ASSERT_TRUE(warm.built() && cold.built());
    mextram& dw = as_mextram(warm);
    mextram& dc = as_mextram(cold);
    ASSERT_TRUE(dw.is_selfheating());
    auto cells = [](mextram const& d) {
        std::vector<double> r;
        for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
            r.push_back(d.cell(static_cast<mextram::et_cell>(k)));
        }
        return r;
    };
    // The forward point at a rise of 0 K, so that the heated device and the one without heating
    // are evaluated at the same temperature.
    auto const b = bias_points(false)[1];
    warm.evaluate(b, device_check::evAll);
    std::vector<double> const heated = cells(dw);
    // The device hands out its card as const. The test has to change that very card, the one the
    // device reads when it is preprocessed again.
    auto* card = const_cast<gc::model*>(dw.model_card());
    ASSERT_NE(card, nullptr);
    card->set_parameter(mextram::evMod_rth, 0.0);
    // Changing the card alone is not enough: the resistance reaches the elements and the
    // self-heating state only through preprocess.
    ASSERT_TRUE(dw.preprocess(298.15, nullptr).all_true);
    EXPECT_FALSE(dw.is_selfheating());
    warm.evaluate(b, device_check::evAll);
    cold.evaluate(b, device_check::evAll);
    std::vector<double> const swept = cells(dw);
    std::vector<double> const plain = cells(dc);
    for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
        EXPECT_EQ(swept[k], plain[k]) << mextram::cell_label(static_cast<mextram::et_cell>(k));
    }
    // The node was allocated at the build and stays in the matrix, so its row must not become
    // empty. A conductance of 1 with no power makes it read 1 · dT = 0, which holds the rise at 0.
    EXPECT_EQ(dw.cell(mextram::cell_dRTH_dVT), 1.0);
    EXPECT_EQ(dw.cell(mextram::cell_I_PTH), 0.0);
    card->set_parameter(mextram::evMod_rth, 300.0);
    ASSERT_TRUE(dw.preprocess(298.15, nullptr).all_true);
    warm.evaluate(b, device_check::evAll);
    std::vector<double> const again = cells(dw);
    for (std::uint32_t k = 0; k < mextram::cellCount; ++k) {
        // The comparison is exact, so a trace of the excursion to 0 left in the elements or the
        // state would show.
        EXPECT_EQ(again[k], heated[k]) << mextram::cell_label(static_cast<mextram::et_cell>(k));
    }
}

// With limiting the stored voltage is the limited one, and the current moves back to the
// solution along its conductance.
TEST(mextram_evaluate, limiting_moves_the_current_back) {
    voltaic_test::option_guard guard;
    device_check c = make(ideal_card());
    ASSERT_TRUE(c.built());
    mextram& d = as_mextram(c);
    auto const b = point("step", 2.0, 1.2, 0.0, 0.0, 2.0, 1.2, 0.0, 1.2, 2.0, 2.0, 2.0);
    std::vector<double> x = c.solution(b);
    // A copy of the input, so the limiting bit set on the next line does not reach c.input(),
    // which the unlimited evaluation uses later.
    voltaic::devices::device_input in = c.input();
    in.mode_flags |= 1U;
    // Limiting works from the stored voltages, so the state is cleared first to give the step to
    // 1.2 V a defined start.
    d.reset_state();
    d.evaluate_dc(x.data(), in);
    EXPECT_TRUE(d.limited());
    double const limited = d.branch_voltage(mextram::vB2E1);
    // The stored branch voltage must be below the 1.2 V of the solution; this is what shows that
    // limiting took place.
    EXPECT_LT(limited, 1.2);
    // The current at the limited voltage, moved back by its conductance.
    c.input().mode_flags = 0;
    auto const lb = point("limited", 2.0, limited, 0.0, 0.0, 2.0, 1.2, 0.0, limited, 2.0, 2.0, 2.0);
    (void)lb;
    // Already the current carried back to 1.2 V along the tangent at the limited voltage, not the
    // current at the limited voltage itself.
    double const in_limited = d.cell(mextram::cell_I_IN);
    double const g = d.cell(mextram::cell_dIN_dVb2e1);
    EXPECT_GT(g, 0.0);
    voltaic::devices::device_output status;
    d.update_status(status);
    EXPECT_TRUE(status.valid);
    EXPECT_NE(status.flags & voltaic::devices::device_output::evLimited, 0U);
    // Without the limiting bit the flag clears.
    d.evaluate_dc(x.data(), c.input());
    EXPECT_FALSE(d.limited());
    double const in_full = d.cell(mextram::cell_I_IN);
    // The exponential curves upwards, so its value at 1.2 V lies above the tangent drawn from the
    // lower, limited voltage.
    EXPECT_GT(in_full, in_limited);
}

// The reservation order, as a list of (form, cell) pairs.
TEST(mextram_stamps, reservation_order) {
    auto const& rows = mextram::reservations();
    ASSERT_EQ(rows.size(), 122U);
    std::vector<std::string> listed;
    for (auto const& r : rows) {
        // The letters are indexed by the form's number, so their order has to follow the
        // enumeration of the forms.
        char const forms[] = {'Q', 'R', 'C', 'P'};
        listed.push_back(std::string(1, forms[r.form]) + " " + mextram::cell_label(r.cell));
    }
    std::vector<std::string> const expected_head = {"Q ONE",        "Q ONE",
                                                    "Q ONE",        "Q ONE",
                                                    "Q ONE",        "Q ONE",
                                                    "Q GMIN",       "Q CONDUCTANCE(dRTH_dVT)",
                                                    "P RHS_I(RTH)", "Q CONDUCTANCE(dPTH_dVT)",
                                                    "P RHS_I(PTH)", "Q CAPACITANCE(dCTH_dVT)",
                                                    "P RHS_Q(CTH)", "R CONDUCTANCE(dPTH_dVbc3)"};
    // The first fourteen entries are compared as a whole and the rest by samples at fixed
    // positions.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 14), expected_head);
    // A reservation added or removed further up shifts the later ones, so these samples catch a
    // change of order without listing all 122 entries.
    EXPECT_EQ(listed[25], "R CONDUCTANCE(dPTH_dVsc4)");
    EXPECT_EQ(listed[26], "C CONDUCTANCE(dRCC_dVT)");
    EXPECT_EQ(listed[48], "C CAPACITANCE(dQTS_dVT)");
    EXPECT_EQ(listed[49], "Q ES(CBCO)");
    EXPECT_EQ(listed[50], "Q ES(CBEO)");
    EXPECT_EQ(listed[54], "P RHS_Q(QBC)");
    EXPECT_EQ(listed[73], "Q CONDUCTANCE(dRCC_dVc3c)");
    EXPECT_EQ(listed[106], "P RHS_I(IB1B2)");
    EXPECT_EQ(listed[111], "Q CONDUCTANCE(dXIBR_dVbc3)");
    EXPECT_EQ(listed[112], "Q CONDUCTANCE(dXIBR_dVsc3)");
    EXPECT_EQ(listed[113], "P RHS_I(XIBR)");
    EXPECT_EQ(listed[121], "P RHS_I(XISUB)");
}

TEST(mextram_stamps, multiplicity_scales_the_cells_once) {
    voltaic_test::option_guard guard;
    params card = full_card(1.0, 0.0, 0.0);
    device_check one = make(card);
    device_check two = make(card, {{"temp", 25.0}, {"m", 2.0}});
    ASSERT_TRUE(one.built() && two.built());
    auto const b = bias_points(false)[1];
    one.evaluate(b, device_check::evAll);
    two.evaluate(b, device_check::evAll);
    mextram& d1 = as_mextram(one);
    mextram& d2 = as_mextram(two);
    // Covers a current, a conductance, a charge, a capacitance and both overlaps. Scaling a cell
    // twice would give a factor of 4 here.
    for (auto c : {mextram::cell_I_IN, mextram::cell_dIN_dVb2e1, mextram::cell_Q_QBE,
                   mextram::cell_dQBC_dVb2c1, mextram::cell_cbco, mextram::cell_cbeo}) {
        EXPECT_NEAR(d2.cell(c), 2.0 * d1.cell(c), 1e-12 * std::fabs(d1.cell(c)))
            << mextram::cell_label(c);
    }
    EXPECT_DOUBLE_EQ(d2.cbco_one(), 2e-15) << "the per-device overlap stays";
    // For the doubled device the output shows the total: 2 · 1e-15 F of overlap, and a resistance
    // halved to 2.5 Ω as two transistors lie in parallel.
    auto const cbeo = two.outputs(b, {{"cbeo", 2e-15, 1e-12}, {"re", 2.5, 1e-12}});
    EXPECT_TRUE(cbeo.ok()) << cbeo.text();
}

// The stamps point into the device's own value slots: a copy would point into the original's,
// so copying or assigning a stamped device is refused, and the refused copy leaves the
// original evaluating the same cells as before.
TEST(mextram_stamps, a_stamped_device_is_not_copied) {
    voltaic_test::option_guard guard;
    device_check c = make(full_card(1.0, 0.0, 0.0));
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto const b = bias_points(false)[1];
    c.evaluate(b, device_check::evAll);
    mextram& d = as_mextram(c);
    std::vector<double> before;
    for (std::size_t k = 0; k < mextram::cellAll; ++k) {
        before.push_back(d.cell(static_cast<mextram::et_cell>(k)));
    }
    EXPECT_THROW(mextram copy(d), voltaic::devices::device_copied_after_stamping);
    // Never stamped, so the two assignments try both directions: from a stamped device, and onto
    // one, which would overwrite the values its stamps point at.
    mextram fresh;
    EXPECT_THROW(fresh = d, voltaic::devices::device_copied_after_stamping);
    EXPECT_THROW(d = fresh, voltaic::devices::device_copied_after_stamping);
    // Evaluated again at the same point, so a refused copy that had already moved or altered part
    // of the device would show in the cells.
    c.evaluate(b, device_check::evAll);
    for (std::size_t k = 0; k < mextram::cellAll; ++k) {
        EXPECT_EQ(d.cell(static_cast<mextram::et_cell>(k)), before[k])
            << mextram::cell_label(static_cast<mextram::et_cell>(k));
    }
}

// The capacitances and the transit frequency of the operating point: per device the same for
// m = 1 and m = 2 (the overlap capacitances enter once), the overlaps themselves m times.
TEST(mextram_stamps, operating_point_quantities_with_multiplicity) {
    voltaic_test::option_guard guard;
    params card = full_card(1.0, 0.0, 0.0);
    device_check one = make(card);
    device_check two = make(card, {{"temp", 25.0}, {"m", 2.0}});
    ASSERT_TRUE(one.built() && two.built());
    auto const b = bias_points(false)[1];
    auto read = [&](device_check& c, char const* name) {
        auto const r = c.outputs(b, {{name, 0.0, 1.0}});
        return r.worst.stamped;
    };
    for (char const* name : {"cbe", "cbc", "gm", "gmu", "qbe", "qepi", "ib1"}) {
        double const a = read(one, name);
        // Twice 0 is still 0, so a quantity that is missing would pass the comparison below
        // without this check.
        EXPECT_TRUE(std::isfinite(a) && a != 0.0) << name << " " << a;
        EXPECT_NEAR(read(two, name), 2.0 * a, 1e-9 * std::fabs(a)) << name;
    }
    double const ft = read(one, "ft");
    EXPECT_GT(ft, 1e8);
    EXPECT_LT(ft, 1e12);
    // The transconductance and the capacitances both double with m, so their ratio, and with it
    // the frequency, stays.
    EXPECT_NEAR(read(two, "ft"), ft, 1e-9 * ft);
    EXPECT_NEAR(read(two, "cbeo"), 2.0 * read(one, "cbeo"), 1e-27);
    // The transit frequency is near gm over 2 pi the two capacitances for small resistances.
    double const rough =
        read(one, "gm") / (6.283185307179586 * (read(one, "cbe") + read(one, "cbc")));
    // A wide bound, 0.5 to 1.5 times the estimate, because gm / (2π(cbe + cbc)) leaves out the
    // series resistances. It guards the order of magnitude and the factor 2π.
    EXPECT_NEAR(ft / rough, 1.0, 0.5);
}

// icvbe and icvce are node sets between the pins; a second device giving another value on
// the same pair warns with DEVICE-35 and its value stays.
TEST(mextram_stamps, initial_conditions) {
    voltaic_test::option_guard guard;
    device_check a = make({{"rth", 0.0}}, {{"temp", 25.0}, {"icvbe", 0.7}, {"icvce", 2.0}});
    // Each device_check builds its own single device, and the three end up with the same node
    // numbers. Only for that reason do their values meet under one key.
    device_check same = make({{"rth", 0.0}}, {{"temp", 25.0}, {"icvbe", 0.7}});
    device_check other = make({{"rth", 0.0}}, {{"temp", 25.0}, {"icvbe", 0.65}});
    ASSERT_TRUE(a.built() && same.built() && other.built());
    voltaic::solver::initial_values values;
    voltaic_test::message_capture messages;
    a.device().get_initial_conditions(values);
    same.device().get_initial_conditions(values);
    // Repeating a value that agrees is no conflict and must stay silent.
    EXPECT_TRUE(with_id(messages.lines(), "DEVICE-35").empty());
    other.device().get_initial_conditions(values);
    auto const warned = with_id(messages.lines(), "DEVICE-35");
    ASSERT_EQ(warned.size(), 1U);
    EXPECT_EQ(warned[0], "vlt/warning DEVICE-35 icvbe|0.65|mextram|d0");
    std::uint64_t const b = a.device().node(mextram::csB);
    std::uint64_t const e = a.device().node(mextram::csE);
    // The key puts the larger node number first. The stored voltage is taken in that direction, so
    // the expected sign turns if the emitter has the higher number.
    auto const found = values.voltages.find({std::max(b, e), std::min(b, e), 1.0});
    ASSERT_NE(found, values.voltages.end());
    EXPECT_DOUBLE_EQ(found->second.value, b > e ? 0.65 : -0.65) << "the later value stays";
    EXPECT_EQ(values.voltages.size(), 2U) << "(b, e) and (c, e)";
}

TEST(mextram_stamps, zero_area_gives_finite_cells) {
    voltaic_test::option_guard guard;
    osprey::options::instance().set_option_as<std::string>("mextram_clip", "warn");
    device_check c = make({}, {{"temp", 25.0}, {"area", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // The default card heats itself, so the points carry the 3 K rise and the thermal cells are
    // covered too.
    for (auto const& b : bias_points(true)) {
        c.evaluate(b, device_check::evAll);
        for (std::uint32_t k = 0; k < mextram::cellAll; ++k) {
            EXPECT_TRUE(std::isfinite(as_mextram(c).cell(static_cast<mextram::et_cell>(k))))
                << b.label << " " << mextram::cell_label(static_cast<mextram::et_cell>(k));
        }
    }
}

// ---- noise and small-signal outputs ---------------------------------------------------------

// The noise sources against their densities on the ideal card with re = 100 Ω at 25 C:
// thermal 4kT/RE, the collector shot noise 2q|In|, and nothing with noise = 0.
TEST(mextram_noise, densities_of_the_ideal_card) {
    voltaic_test::option_guard guard;
    params card = ideal_card();
    card.emplace_back("kf", 0.0);
    card.emplace_back("kfn", 0.0);
    // Raises the emitter resistance from 1 mΩ to 100 Ω. The evaluation puts e1 on e, so no current
    // flows in it and the junction currents stay those of the ideal card.
    for (auto& [name, value] : card) {
        if (name == "re") {
            value = 100.0;
        }
    }
    for (double m : {1.0, 2.0}) {
        device_check c = make(card, {{"temp", 25.0}, {"m", m}});
        ASSERT_TRUE(c.built()) << c.failed_step();
        mextram& d = as_mextram(c);
        auto const b = point("ideal", 2.0, 0.7, 0.0, 0.0, 2.0, 0.7, 0.0, 0.7, 2.0, 2.0, 2.0);
        // The noise sources take their currents from this evaluation, so it has to come before
        // evaluate_noise.
        c.evaluate(b, device_check::evAll);
        d.init_noise();
        voltaic::solver::results ac(1, 2);
        ac.size = c.solution(b).size();
        ac.allocate_solution_mem();
        ac.frequency = 1e3;
        // A unit transfer from the internal collector: the collector shot noise reaches the
        // output in full.
        ac.solutions[0][2 * d.node(mextram::csC2)] = 1.0;
        // The solution stores complex values as pairs, which is why the transfer above is written
        // at twice the node number, the real part.
        d.evaluate_noise(ac, c.input());
        double const re_th = 4.0 * 1.3806226e-23 * 298.15 / 100.0;
        EXPECT_NEAR(re_th, 1.646531e-22, 1e-6 * 1.646531e-22);
        // Two transistors in parallel double the density, hence the factor m on both the thermal
        // and the shot noise.
        EXPECT_NEAR(mextram::noise_density(d, false, mextram::nwRe), m * re_th, 1e-5 * re_th);
        // This current belongs to one transistor; the multiplicity enters only in the density, as
        // the expectation below shows.
        double const in = d.noise_currents().ic;
        EXPECT_NEAR(mextram::noise_density(d, false, mextram::nwIc),
                    m * 3.2043836e-19 * std::fabs(in), 1e-12 * m * 3.2043836e-19 * in);
        // A contribution is the density weighted by the squared transfer to the output, and the
        // transfer is 1 here.
        EXPECT_NEAR(mextram::noise_contribution(d, false, mextram::nwIc),
                    mextram::noise_density(d, false, mextram::nwIc), 1e-30);
        EXPECT_EQ(mextram::noise_density(d, false, mextram::nwRcblx), 0.0) << "rcblx = 0";
        EXPECT_EQ(mextram::noise_density(d, true, mextram::nfIb), 0.0) << "kf = kfn = 0";
        EXPECT_EQ(mextram::noise_density(d, false, mextram::nwIavlcc), 0.0) << "kavl = 0";
        EXPECT_GT(mextram::noise_total(d), 0.0);
    }
    device_check quiet = make(card, {{"temp", 25.0}, {"noise", 0}});
    ASSERT_TRUE(quiet.built());
    mextram& q = as_mextram(quiet);
    quiet.evaluate(point("ideal", 2.0, 0.7, 0.0, 0.0, 2.0, 0.7, 0.0, 0.7, 2.0),
                   device_check::evAll);
    q.init_noise();
    voltaic::solver::results ac(1, 2);
    ac.size = 16;
    ac.allocate_solution_mem();
    q.evaluate_noise(ac, quiet.input());
    // With the switch at 0 each white source has to be exactly 0, whatever current flows through
    // the transistor.
    for (std::uint64_t k = 0; k < mextram::nwCount; ++k) {
        EXPECT_EQ(mextram::noise_density(q, false, k), 0.0) << k;
    }
    EXPECT_EQ(mextram::noise_total(q), 0.0);
}

TEST(mextram_noise, output_rows) {
    register_kinds();
    auto const& m = gc::device_info::manifest::lookup(mextram::csType);
    EXPECT_EQ(m.complex_outputs.noise_currents.size(), 22U);
    EXPECT_EQ(m.complex_outputs.noise_voltages.size(), 23U);
    std::set<std::string> flicker;
    // Collects the names by their flag, so a source wrongly marked or left unmarked as flicker
    // noise changes the set.
    for (auto const& [name, entry] : m.complex_outputs.noise_currents) {
        if (entry.flicker_noise) {
            flicker.insert(name);
        }
    }
    EXPECT_EQ(flicker, (std::set<std::string>{"ib_fn", "ib3_fn", "sib1_fn", "iex_fn", "xiex_fn"}));
    EXPECT_EQ(m.complex_outputs.parameters.size(), 10U);
    EXPECT_EQ(m.complex_outputs.noise_voltages.at("total").unit, "volt^2/hz");
}

// The debug check prints only suspicious cells: none at a plain bias point, the emitter
// conductance of a very large device (2e6 S) with the name and separator lines.
TEST(mextram_debug_check, suspicious_cells) {
    voltaic_test::option_guard guard;
    // The large device has RE/AREA = 5 / 1e7 = 5e-7 Ω, which a positive rmin above that would
    // refuse.
    osprey::options::instance().set_option_as<double>("rmin", 0.0);
    // The epilayer's scaled space-charge resistance of the large device lies below its bound.
    osprey::options::instance().set_option_as<std::string>("mextram_clip", "warn");
    // Saturated (Vb2c1 above VDC: no avalanche, whose derivatives would be tiny).
    auto const b = bias_points(false)[4];
    {
        device_check c = make(full_card(1.0, 0.0, 0.0));
        ASSERT_TRUE(c.built());
        c.evaluate(b, device_check::evAll);
        // Opened after the evaluation, so it holds only what the check prints. The inner block
        // closes it before the second capture starts.
        voltaic_test::stdout_capture out;
        as_mextram(c).debug_check_eval_state(c.input());
        EXPECT_EQ(out.text(), "");
    }
    device_check big = make({{"rth", 0.0}}, {{"temp", 25.0}, {"area", 1e7}});
    ASSERT_TRUE(big.built()) << big.failed_step();
    big.evaluate(b, device_check::evAll);
    voltaic_test::stdout_capture out;
    as_mextram(big).debug_check_eval_state(big.input());
    std::string const text = out.text();
    // 1e7 / 5 Ω gives 2e6 S; the sign is negative because the cell is the derivative to the
    // voltage from e1 to e as stamped.
    EXPECT_NE(text.find("CONDUCTANCE(dRE_dVe1e): -2e+06\n"), std::string::npos) << text;
    EXPECT_NE(text.find("d0: Limit = 0\n===================================\n"), std::string::npos)
        << text;
}

} // namespace
} // namespace mextram_test

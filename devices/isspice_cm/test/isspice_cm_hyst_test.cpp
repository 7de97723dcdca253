// The hysteresis block against its closed form and its own derivatives: the registration and
// tables, the rounded corner, the transfer curves up and down with their thresholds and width,
// the state kept through rejected steps and committed at accepted points, the stamped
// derivative (the device check), the refused parameters, the multiplicity in a solved circuit
// and the restart record.
#include "controlled_fixture.h"

#include "voltaic/devpack_isspice_cm/isspice_cm_hyst.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using voltaic::plugin::device::isspice_cm_hyst;
using voltaic_test::device_check;
using params = device_check::params;

void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        isspice_cm_hyst::init_device();
        return true;
    }();
    static_cast<void>(done);
}

device_check make_check(params const& instance = {}) {
    register_kinds();
    return device_check(isspice_cm_hyst::csType, {"in", "out"}, instance, {}, gc::model::evNType,
                        false);
}

isspice_cm_hyst& as_hyst(device_check& c) {
    return static_cast<isspice_cm_hyst&>(c.device());
}

// The closed form of the defaults (in_low 0, in_high 1, hyst 0.1, limits 0 and 1, domain
// d = 0.1): a curve with its sloped segment through (x0, 0) and (x0 + 1, 1), its corners
// rounded by y = (x - xc + d)²/(4d) and 1 - (xc + d - x)²/(4d). The rising curve has x0 = 0.1,
// the falling one x0 = -0.1.
double curve(double x, double x0, double d = 0.1) {
    double const x1 = x0 + 1.0;
    if (x < x0 - d) {
        return 0.0;
    }
    if (x <= x0 + d) {
        return (x - x0 + d) * (x - x0 + d) / (4.0 * d);
    }
    if (x <= x1 - d) {
        return x - x0;
    }
    if (x <= x1 + d) {
        return 1.0 - (x1 + d - x) * (x1 + d - x) / (4.0 * d);
    }
    return 1.0;
}
double rising(double x) {
    return curve(x, 0.1);
}
double falling(double x) {
    return curve(x, -0.1);
}

// Evaluates the device at an input (output at 0 V) as a Newton iteration does.
void evaluate_at(device_check& c, double vin) {
    c.evaluate({"", {vin, 0.0, 0.0}}, device_check::evAll);
}
// The same, then the point accepted.
void accept_at(device_check& c, double vin) {
    evaluate_at(c, vin);
    std::vector<double> x = c.solution({"", {vin, 0.0, 0.0}});
    voltaic::analysis::breakpoints none;
    c.device().accept_timepoint(x.data(), c.input(), none);
}

// ---- registration --------------------------------------------------------------------------

TEST(isspice_cm_hyst_registration, groups_parameters_pins_and_outputs) {
    register_kinds();
    for (char const* group :
         {"granite::all_devices", "nonlinear", "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(isspice_cm_hyst::csType), 1U)
            << group;
    }
    for (char const* group : {"linear", "dynamic", "source", "noisy"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(isspice_cm_hyst::csType), 0U)
            << group;
    }
    gc::parameter_table const& table =
        gc::devices::get_instance_parameter_table(isspice_cm_hyst::csType);
    struct row {
        char const* name;
        std::uint64_t id;
    };
    for (row const& r : {row{"in_low", 0}, row{"in_high", 1}, row{"hyst", 2}, row{"m", 6},
                         row{"mi", 6}, row{"out_lower_limit", 3}, row{"out_upper_limit", 4},
                         row{"input_domain", 5}, row{"fraction", 0}}) {
        EXPECT_EQ(table.get_parameter(r.name).id, r.id) << r.name;
    }
    gc::device_info::manifest const& m = gc::device_info::manifest::lookup(isspice_cm_hyst::csType);
    EXPECT_EQ(m.display_name, "ISSPICE_CM_HYST");
    ASSERT_EQ(m.pins.pins.size(), 2U);
    EXPECT_EQ(m.pins.pins[0].name, "in");
    EXPECT_EQ(m.pins.pins[0].terminal, "IN");
    EXPECT_EQ(m.pins.pins[1].name, "out");
    EXPECT_EQ(m.pins.pins[1].terminal, "OUT");
    for (auto const* outputs : {&m.real_outputs, &m.complex_outputs}) {
        for (char const* name : {"v", "i", "p"}) {
            EXPECT_EQ(outputs->parameters.count(name), 1U) << name;
        }
        EXPECT_EQ(outputs->pin_currents.size(), 1U);
        EXPECT_EQ(outputs->pin_currents.count("p"), 1U);
        EXPECT_TRUE(outputs->has_power());
    }
    EXPECT_TRUE(m.real_outputs.parameters.at("v").out_with_init);
    EXPECT_TRUE(m.real_outputs.parameters.at("i").out_with_init);
    EXPECT_FALSE(m.real_outputs.parameters.at("p").out_with_init);
}

TEST(isspice_cm_hyst_registration, defaults_reset_and_accessors) {
    device_check c = make_check();
    ASSERT_TRUE(c.built()) << c.failed_step();
    isspice_cm_hyst& d = as_hyst(c);
    struct row {
        std::uint64_t id;
        double value;
    };
    for (row const& r : {row{0, 0.0}, row{1, 1.0}, row{2, 0.1}, row{3, 0.0}, row{4, 1.0},
                         row{5, 0.1}, row{6, 1.0}}) {
        EXPECT_EQ(d.get_value(r.id), r.value) << r.id;
        EXPECT_FALSE(d.is_given(r.id)) << r.id;
    }
    EXPECT_EQ(d.get_value_int(0), 1);
    EXPECT_THROW(static_cast<void>(d.get_value(7)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.get_value_int(1)), std::out_of_range);
    EXPECT_THROW(d.set_value(7, 1.0, true), std::out_of_range);
    EXPECT_EQ(d.corner_rise_low(), 0.1);
    EXPECT_EQ(d.corner_rise_high(), 1.1);
    EXPECT_EQ(d.corner_fall_low(), -0.1);
    EXPECT_EQ(d.corner_fall_high(), 0.9);
    EXPECT_EQ(d.curve_slope(), 1.0);
    evaluate_at(c, 0.5);
    d.reset_state();
    EXPECT_EQ(d.output_entry(), 1.0);
    EXPECT_EQ(d.jacobian_entry(), 1.0);
    EXPECT_EQ(d.target_output(), 0.0);
}

// ---- the rounded corner ----------------------------------------------------------------------

TEST(isspice_cm_hyst_corner, meets_both_lines_in_value_and_slope) {
    using voltaic::plugin::device::isspice_cm_utils::smooth_corner;
    struct row {
        double xc, yc, d, s1, s2;
        char const* why;
    };
    for (row const& r : {row{0.1, 0.0, 0.1, 0.0, 1.0, "lower corner of the defaults"},
                         row{1.1, 1.0, 0.1, 1.0, 0.0, "upper corner of the defaults"},
                         row{-2.0, 3.0, 0.25, 0.0, -4.0, "a falling slope"},
                         row{5.0, -1.0, 1e-3, 0.0, 200.0, "a narrow corner, steep slope"}}) {
        SCOPED_TRACE(r.why);
        double y = 0.0;
        double dy = 0.0;
        double const tol = 1e-12 * std::max({1.0, std::fabs(r.s1), std::fabs(r.s2)});
        smooth_corner(r.xc - r.d, r.xc, r.yc, r.d, r.s1, r.s2, &y, &dy);
        EXPECT_NEAR(y, r.yc - r.s1 * r.d, tol);
        EXPECT_NEAR(dy, r.s1, tol);
        smooth_corner(r.xc + r.d, r.xc, r.yc, r.d, r.s1, r.s2, &y, &dy);
        EXPECT_NEAR(y, r.yc + r.s2 * r.d, tol);
        EXPECT_NEAR(dy, r.s2, tol);
        // Halfway, the parabola lies a quarter of (s2 - s1) d off the corner point.
        smooth_corner(r.xc, r.xc, r.yc, r.d, r.s1, r.s2, &y, &dy);
        EXPECT_NEAR(y, r.yc + 0.25 * (r.s2 - r.s1) * r.d, tol);
        EXPECT_NEAR(dy, 0.5 * (r.s1 + r.s2), tol);
    }
}

// ---- transfer curves -------------------------------------------------------------------------

TEST(isspice_cm_hyst_curves, up_and_down_follow_the_closed_form) {
    device_check c = make_check();
    ASSERT_TRUE(c.built()) << c.failed_step();
    isspice_cm_hyst& d = as_hyst(c);
    // Up from -1 to 2 in steps of 0.01, every point accepted: the rising curve, switching to
    // the falling one only past 1.2 (rise_high + d).
    for (int k = 0; k <= 300; ++k) {
        double const x = -1.0 + 0.01 * k;
        SCOPED_TRACE(x);
        accept_at(c, x);
        EXPECT_NEAR(d.target_output(), rising(x), 1e-12);
        EXPECT_EQ(d.curve_state(), x > 1.2 + 1e-9 ? 1 : 0);
    }
    // Down from 2 to -1: the falling curve, back to the rising one only below -0.2.
    for (int k = 300; k >= 0; --k) {
        double const x = -1.0 + 0.01 * k;
        SCOPED_TRACE(x);
        accept_at(c, x);
        EXPECT_NEAR(d.target_output(), falling(x), 1e-12);
        EXPECT_EQ(d.curve_state(), x < -0.2 - 1e-9 ? 0 : 1);
    }
    // The thresholds and the hysteresis width: the curves cross the half level at
    // (in_low + in_high)/2 ± hyst, 2 hyst apart, and the changes lie at in_high + hyst + d and
    // in_low - hyst - d, where the curves coincide.
    double y = 0.0;
    double dy = 0.0;
    d.transfer(0.6, 0, y, dy);
    EXPECT_NEAR(y, 0.5, 1e-15);
    d.transfer(0.4, 1, y, dy);
    EXPECT_NEAR(y, 0.5, 1e-15);
    double const up = d.corner_rise_high() + 0.1;
    double const down = d.corner_fall_low() - 0.1;
    EXPECT_NEAR(up, 1.2, 1e-15);
    EXPECT_NEAR(down, -0.2, 1e-15);
    EXPECT_EQ(d.implied_state(up, 0), 0) << "on the boundary: the inner zone";
    EXPECT_EQ(d.implied_state(std::nextafter(up, 2.0), 0), 1);
    EXPECT_EQ(d.implied_state(down, 1), 1);
    EXPECT_EQ(d.implied_state(std::nextafter(down, -1.0), 1), 0);
}

// The values the table and the Part's edge cases name, on a curve the block keeps.
TEST(isspice_cm_hyst_curves, named_points_and_retrace) {
    device_check c = make_check();
    ASSERT_TRUE(c.built()) << c.failed_step();
    isspice_cm_hyst& d = as_hyst(c);
    struct row {
        double x;
        std::int32_t on;
        double y;
        char const* why;
    };
    for (row const& r :
         {row{0.05, 0, 0.00625, "rising lower corner"}, row{0.1, 0, 0.025, "rising corner point"},
          row{0.6, 0, 0.5, "rising line"}, row{1.1, 0, 0.975, "rising upper corner point"},
          row{1.15, 0, 0.99375, "rising upper corner"},
          row{1.2, 0, 1.0, "end of the rising corner"}, row{1.1, 1, 1.0, "falling, flat"},
          row{0.4, 1, 0.5, "falling line"}, row{0.1, 1, 0.2, "falling line near its foot"},
          row{0.0, 1, 0.1, "falling lower corner begins"},
          row{-0.1, 1, 0.025, "falling corner point"},
          row{-0.2, 1, 0.0, "end of the falling corner"}}) {
        SCOPED_TRACE(r.why);
        double y = 0.0;
        double dy = 0.0;
        d.transfer(r.x, r.on, y, dy);
        EXPECT_NEAR(y, r.y, 1e-15);
    }
    // Up into the sloped part and back: the same curve, no change.
    for (double x : {0.0, 0.3, 0.7, 0.9, 0.5, 0.2, 0.0}) {
        accept_at(c, x);
        EXPECT_EQ(d.curve_state(), 0) << x;
        EXPECT_NEAR(d.target_output(), rising(x), 1e-15) << x;
    }
}

// Value and slope continuous at every zone boundary, for several cards.
TEST(isspice_cm_hyst_curves, continuous_at_every_zone_boundary) {
    struct card {
        params values;
        char const* why;
    };
    for (card const& k :
         {card{{}, "defaults"},
          card{{{"in_low", -2.0},
                {"in_high", 3.0},
                {"hyst", 0.5},
                {"out_lower_limit", -5.0},
                {"out_upper_limit", 5.0},
                {"input_domain", 0.4}},
               "wide card"},
          card{{{"out_lower_limit", 2.0}, {"out_upper_limit", -1.0}}, "inverting limits"}}) {
        SCOPED_TRACE(k.why);
        device_check c = make_check(k.values);
        ASSERT_TRUE(c.built()) << c.failed_step();
        isspice_cm_hyst& d = as_hyst(c);
        double const a = d.get_value(isspice_cm_hyst::evInputDomain);
        for (std::int32_t on : {0, 1}) {
            double const low = on == 0 ? d.corner_rise_low() : d.corner_fall_low();
            double const high = on == 0 ? d.corner_rise_high() : d.corner_fall_high();
            for (double edge : {low - a, low + a, high - a, high + a}) {
                SCOPED_TRACE(edge);
                double const h = 1e-9;
                double y1 = 0.0, dy1 = 0.0, y2 = 0.0, dy2 = 0.0;
                d.transfer(edge - h, on, y1, dy1);
                d.transfer(edge + h, on, y2, dy2);
                EXPECT_NEAR(y1, y2, 1e-8 * (1.0 + std::fabs(d.curve_slope())));
                EXPECT_NEAR(dy1, dy2, 1e-7 * (1.0 + std::fabs(d.curve_slope())));
            }
        }
    }
}

TEST(isspice_cm_hyst_curves, no_hysteresis_still_switches_past_the_corners) {
    device_check c = make_check({{"hyst", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    isspice_cm_hyst& d = as_hyst(c);
    for (double x : {-0.15, -0.05, 0.05, 0.5, 0.95, 1.05}) {
        double y0 = 0.0, dy0 = 0.0, y1 = 0.0, dy1 = 0.0;
        d.transfer(x, 0, y0, dy0);
        d.transfer(x, 1, y1, dy1);
        EXPECT_EQ(y0, y1) << x;
        EXPECT_EQ(dy0, dy1) << x;
        EXPECT_NEAR(y0, curve(x, 0.0), 1e-15) << x;
    }
    accept_at(c, 1.1);
    EXPECT_EQ(d.curve_state(), 0) << "in_high + d belongs to the curve";
    accept_at(c, 1.1 + 1e-9);
    EXPECT_EQ(d.curve_state(), 1);
    accept_at(c, -0.1);
    EXPECT_EQ(d.curve_state(), 1);
    accept_at(c, -0.1 - 1e-9);
    EXPECT_EQ(d.curve_state(), 0);
}

TEST(isspice_cm_hyst_curves, zero_domain_takes_the_corner_point) {
    device_check c = make_check({{"input_domain", 0.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    isspice_cm_hyst& d = as_hyst(c);
    struct row {
        double x;
        std::int32_t on;
        double y;
    };
    for (row const& r : {row{0.1, 0, 0.0}, row{1.1, 0, 1.0}, row{0.9, 1, 1.0}, row{-0.1, 1, 0.0},
                         row{0.5, 0, 0.4}, row{0.5, 1, 0.6}}) {
        double y = 0.0;
        double dy = 0.0;
        d.transfer(r.x, r.on, y, dy);
        EXPECT_EQ(y, r.y) << r.x;
        EXPECT_TRUE(std::isfinite(dy)) << r.x;
    }
}

// "fraction" is read and kept but changes nothing.
TEST(isspice_cm_hyst_curves, fraction_changes_nothing) {
    device_check zero = make_check({{"fraction", 0.0}});
    device_check one = make_check({{"fraction", 1.0}});
    ASSERT_TRUE(zero.built() && one.built());
    EXPECT_EQ(as_hyst(zero).get_value_int(isspice_cm_hyst::evFraction), 0);
    EXPECT_TRUE(as_hyst(zero).is_given_int(isspice_cm_hyst::evFraction));
    for (double x : {-0.5, 0.05, 0.5, 1.15, 2.0, 0.5, -0.15}) {
        accept_at(zero, x);
        accept_at(one, x);
        EXPECT_EQ(as_hyst(zero).target_output(), as_hyst(one).target_output()) << x;
        EXPECT_EQ(as_hyst(zero).curve_state(), as_hyst(one).curve_state()) << x;
    }
}

// ---- state: committed, never changed by iterates --------------------------------------------

// A Newton iterate (or a whole step later rejected) past the end of the rising curve leaves
// the block on it: the retried step evaluates as if that iterate never happened.
TEST(isspice_cm_hyst_state, rejected_step_past_the_threshold_changes_nothing) {
    device_check forced = make_check();
    device_check plain = make_check();
    ASSERT_TRUE(forced.built() && plain.built());
    for (double x : {0.0, 0.4, 0.8}) {
        accept_at(forced, x);
        accept_at(plain, x);
    }
    // Iterates of a step that is then rejected: just past rise_high + d, and far past it.
    for (double x : {1.2 + 1e-6, 1.21, 5.0}) {
        evaluate_at(forced, x);
        EXPECT_EQ(as_hyst(forced).curve_state(), 0) << x;
    }
    // The retried, smaller step and the rest of the run, against the run without the forced
    // iterates.
    for (double x : {1.0, 1.1, 0.9, 0.3, 1.19}) {
        evaluate_at(forced, x);
        evaluate_at(plain, x);
        EXPECT_EQ(as_hyst(forced).target_output(), as_hyst(plain).target_output()) << x;
        EXPECT_EQ(as_hyst(forced).jacobian_entry(), as_hyst(plain).jacobian_entry()) << x;
        EXPECT_NEAR(as_hyst(forced).target_output(), rising(x), 1e-15) << x;
        accept_at(forced, x);
        accept_at(plain, x);
        EXPECT_EQ(as_hyst(forced).curve_state(), 0) << x;
    }
    // Accepted past the end: the falling curve from then on.
    accept_at(forced, 1.25);
    EXPECT_EQ(as_hyst(forced).curve_state(), 1);
    evaluate_at(forced, 0.5);
    EXPECT_NEAR(as_hyst(forced).target_output(), falling(0.5), 1e-15);
}

// The initialising evaluations of a DC solution start the block on the curve its input lies
// on; later DC evaluations keep the committed curve.
TEST(isspice_cm_hyst_state, dc_initialisation_picks_the_curve_of_the_input) {
    device_check c = make_check();
    ASSERT_TRUE(c.built());
    isspice_cm_hyst& d = as_hyst(c);
    struct row {
        double x;
        std::int32_t state;
        double y;
    };
    c.input().phase = vd::device_input::evInitOp;
    double const up = d.corner_rise_high() + 0.1;
    for (row const& r :
         {row{1.3, 1, 1.0}, row{up, 1, 1.0}, row{std::nextafter(up, 0.0), 0, 1.0},
          row{1.15, 0, 0.99375}, row{0.5, 0, 0.4},
          row{std::numeric_limits<double>::quiet_NaN(), 1, 1.0}, row{-1.0, 0, 0.0}}) {
        SCOPED_TRACE(r.x);
        c.evaluate({"", {r.x, 0.0, 0.0}}, device_check::evDc);
        EXPECT_EQ(d.curve_state(), r.state);
        if (!std::isnan(r.x)) {
            EXPECT_NEAR(d.target_output(), r.y, 1e-15);
        }
    }
    c.evaluate({"", {1.3, 0.0, 0.0}}, device_check::evDc);
    c.input().phase = vd::device_input::evRunning;
    c.evaluate({"", {0.5, 0.0, 0.0}}, device_check::evDc);
    EXPECT_EQ(d.curve_state(), 1);
    EXPECT_NEAR(d.target_output(), falling(0.5), 1e-15);
}

// ---- derivatives -----------------------------------------------------------------------------

// The stamped input entry against the difference of the branch row's right-hand side, in
// every zone of both curves, for the defaults and a card with another slope.
TEST(isspice_cm_hyst_device_check, input_entry_is_the_curve_slope) {
    struct card {
        params values;
        std::vector<double> inputs; // inside the zones, away from their boundaries
        char const* why;
    };
    for (card const& k : {card{{},
                               {-0.5, 0.03, 0.1, 0.17, 0.6, 1.05, 1.1, 1.15, 1.5, -0.25, -0.17,
                                -0.1, -0.05, 0.4, 0.85, 0.9, 0.95},
                               "defaults"},
                          card{{{"in_low", -1.0},
                                {"in_high", 2.0},
                                {"hyst", 0.3},
                                {"out_lower_limit", -3.0},
                                {"out_upper_limit", 6.0},
                                {"input_domain", 0.2}},
                               {-3.0, -0.8, -0.7, 0.5, 2.2, 2.35, 3.0, -1.4, -1.3, 1.6, 1.75},
                               "slope 3"}}) {
        SCOPED_TRACE(k.why);
        for (std::int32_t on : {0, 1}) {
            device_check c = make_check(k.values);
            ASSERT_TRUE(c.built()) << c.failed_step();
            if (on == 1) {
                accept_at(c, 10.0);
                ASSERT_EQ(as_hyst(c).curve_state(), 1);
            }
            std::vector<device_check::bias> points;
            for (double x : k.inputs) {
                points.push_back(
                    {std::to_string(x) + (on == 1 ? " falling" : " rising"), {x, 0.3, 0.0}});
            }
            auto const found = c.derivatives(points, device_check::evDc);
            EXPECT_TRUE(found.ok()) << found.text();
            auto const all = c.derivatives(points, device_check::evAll);
            EXPECT_TRUE(all.ok()) << all.text();
            EXPECT_EQ(as_hyst(c).curve_state(), on) << "checks evaluate, they do not accept";
        }
    }
}

// ---- refused parameters ----------------------------------------------------------------------

TEST(isspice_cm_hyst_checks, flat_or_overlapping_curves_are_refused) {
    struct row {
        params values;
        char const* id;
        char const* why;
    };
    for (row const& r :
         {row{{{"in_low", 0.5}, {"in_high", 0.5}}, "HYST-1", "no slope"},
          row{{{"in_low", 1.0}, {"in_high", 0.0}}, "HYST-1", "corners in the wrong order"},
          row{{{"input_domain", -0.1}}, "HYST-2", "negative domain"},
          row{{{"input_domain", 0.6}}, "HYST-2", "corners overlap"},
          row{{{"in_high", 0.1}, {"input_domain", 0.06}}, "HYST-2", "corners overlap, narrow"}}) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture seen;
        device_check c = make_check(r.values);
        EXPECT_FALSE(c.built());
        EXPECT_EQ(c.failed_step(), "preprocessing");
        auto const sent = seen.with_id(r.id);
        ASSERT_EQ(sent.size(), 1U) << testing::PrintToString(seen.lines());
        EXPECT_EQ(sent[0].args[0], "d0");
    }
    // The widest domain allowed: half of in_high - in_low.
    device_check widest = make_check({{"input_domain", 0.5}});
    EXPECT_TRUE(widest.built()) << widest.failed_step();
}

// ---- multiplicity in a solved circuit --------------------------------------------------------

// V1 drives the input, the block drives 1 kΩ. m = 2 keeps the output voltage and the load
// current; each instance carries half of it.
TEST(isspice_cm_hyst_circuit, multiplicity_scales_only_the_delivered_current) {
    using controlled_test::num;
    register_kinds();
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        for (double vin : {0.6, 1.15, 1.3}) {
            SCOPED_TRACE(vin);
            controlled_test::test_circuit t;
            t.add("v1", "vsource", {{"in", "p"}, {"0", "n"}}, {num("dc", vin)});
            t.add("x1", isspice_cm_hyst::csType, {{"in", "in"}, {"out", "out"}}, {num("m", m)});
            t.two_pin("r1", "resistor", "out", "0", {num("r", 1e3)});
            ASSERT_TRUE(t.solve());
            double const y = rising(vin);
            EXPECT_NEAR(t.v("out"), y, 1e-12);
            // The branch unknown: one instance's current, counted into the block.
            double const branch = t.results->solutions[0][t.index_of("x1.p")];
            EXPECT_NEAR(branch, -y / 1e3 / m, 1e-15);
            auto const& outputs =
                gc::device_info::manifest::lookup(isspice_cm_hyst::csType).real_outputs.parameters;
            using reader = double (*)(vd::device const&, voltaic::solver::results const&);
            auto& d = t.device<isspice_cm_hyst>("x1");
            double const i = boost::any_cast<reader>(outputs.at("i").reader)(d, *t.results);
            double const p = boost::any_cast<reader>(outputs.at("p").reader)(d, *t.results);
            double const v = boost::any_cast<reader>(outputs.at("v").reader)(d, *t.results);
            EXPECT_EQ(i, branch);
            EXPECT_NEAR(v, y, 1e-12);
            EXPECT_NEAR(p, -y * y / 1e3 / m, 1e-15);
        }
    }
}

// ---- restart ---------------------------------------------------------------------------------

TEST(isspice_cm_hyst_restart, the_committed_state_comes_back) {
    device_check a = make_check();
    ASSERT_TRUE(a.built());
    accept_at(a, 1.5);
    ASSERT_EQ(as_hyst(a).curve_state(), 1);
    auto const record = a.device().save_restart_data();
    ASSERT_TRUE(record.ok);
    ASSERT_EQ(record.data.size(), 1U);

    device_check b = make_check();
    ASSERT_TRUE(b.built());
    voltaic::save_restore store;
    store.circuit_data[b.device().get_id()] = record.data.begin()->second;
    ASSERT_TRUE(b.device().restore_restart_data(store));
    EXPECT_EQ(as_hyst(b).curve_state(), 1);
    evaluate_at(b, 0.5);
    EXPECT_NEAR(as_hyst(b).target_output(), falling(0.5), 1e-15);

    // A cut, a foreign or a missing record is refused.
    for (std::string const& bad : {record.data.begin()->second.substr(0, 4), std::string(8, '\x7f'),
                                   std::string("missing")}) {
        voltaic_test::message_capture seen;
        store.circuit_data.clear();
        if (bad != "missing") {
            store.circuit_data[b.device().get_id()] = bad;
        }
        EXPECT_FALSE(b.device().restore_restart_data(store));
        EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
    }
}

} // namespace

// The nonlinear resistor in circuits solved by the Newton solver: resistances given by
// expressions of other and of its own node voltages against the closed forms, the matrix
// entries against finite differences, self-heating at its fixed point, the saturation of the
// temperature factor, the limits, the multiplicity and the refusals of its set-up.
#include "controlled_fixture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/sources/function.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace controlled_test;
using voltaic::plugin::device::nonlinear_resistor;

// 10 V at "in", 1 kOhm from in to mid; the device under test from mid to ground.
void divider(test_circuit& t, double volts = 10.0) {
    t.two_pin("vin", "vsource", "in", "0", {num("dc", volts)});
    t.two_pin("r1", "resistor", "in", "mid", {num("r", 1000.0)});
}

void nonlinear(test_circuit& t, std::string const& name, std::string const& p, std::string const& n,
               std::vector<value> const& values) {
    t.add(name, "nonlinear_resistor", {{p, "p"}, {n, "n"}}, values);
}

std::vector<double> solution(test_circuit& t) {
    return {t.results->solutions[0], t.results->solutions[0] + t.c.equation_count};
}

TEST(nonlinear_resistor, a_resistance_set_by_another_voltage_gives_the_divider_value) {
    // R = 1k·(1 + V(c)) with V(c) = 2 V: 3 kOhm under 1 kOhm, V(mid) = 7.5 V.
    test_circuit t;
    divider(t);
    t.two_pin("vc", "vsource", "c", "0", {num("dc", 2.0)});
    nonlinear(t, "rn", "mid", "0", {expr("r", "1000*(1+v(c))")});
    ASSERT_TRUE(t.solve());
    EXPECT_NEAR(t.v("mid"), 7.5, 1e-12);
    auto& rn = t.device<nonlinear_resistor>("rn");
    ASSERT_EQ(rn.control_count(), 1U);
    EXPECT_EQ(rn.controls().control_nodes[0], "c");
    EXPECT_NEAR(rn.effective_resistance(), 3000.0, 1e-9);
    EXPECT_NEAR(rn.current_entry(), 7.5 / 3000.0, 1e-15);
    // dI/dV(c) = -V/R² · dR/dV(c) = -7.5/9e6 · 1000.
    EXPECT_NEAR(rn.control_entry(0), -7.5 / 9e6 * 1000.0, 1e-15);
}

TEST(nonlinear_resistor, a_resistance_of_its_own_voltage_converges_to_the_root_of_the_quadratic) {
    // R = 1k·(1 + V) under 1 kOhm from 10 V: V² - 8V - 10 = 0, V = 4 + sqrt(26).
    test_circuit t;
    divider(t);
    nonlinear(t, "rn", "mid", "0", {expr("r", "1000*(1+v(mid))")});
    ASSERT_TRUE(t.solve());
    EXPECT_NEAR(t.v("mid"), 4.0 + std::sqrt(26.0), 1e-9);
    EXPECT_LE(t.iterations, 8U) << "the control entries make the Jacobian exact";
}

TEST(nonlinear_resistor, the_matrix_entries_are_the_derivatives_of_the_current) {
    // Against central differences of the right-hand side at the solution, for a control on a
    // terminal (the conductance and the control entry add up) and one elsewhere.
    test_circuit t;
    divider(t);
    t.two_pin("vc", "vsource", "c", "0", {num("dc", 0.5)});
    nonlinear(t, "rn", "mid", "0", {expr("r", "500*(1+v(mid)*v(mid))+200*v(c)*v(c)")});
    ASSERT_TRUE(t.solve());
    auto& rn = t.device<nonlinear_resistor>("rn");
    ASSERT_EQ(rn.control_count(), 2U);
    std::vector<double> x = solution(t);
    voltaic::devices::device_input input;
    double const h = 1e-6;
    auto current_at = [&](std::uint64_t index, double shift) {
        std::vector<double> y = x;
        y[index] += shift;
        rn.evaluate_dc(y.data(), input);
        return rn.current_entry();
    };
    std::uint64_t const mid = t.index_of("mid");
    std::uint64_t const c = t.index_of("c");
    double const dmid = (current_at(mid, h) - current_at(mid, -h)) / (2 * h);
    double const dc = (current_at(c, h) - current_at(c, -h)) / (2 * h);
    rn.evaluate_dc(x.data(), input);
    std::uint64_t const on_mid = rn.controls().control_nodes[0] == "mid" ? 0 : 1;
    EXPECT_NEAR(rn.conductance_slot() + rn.control_entry(on_mid), dmid, 1e-6 * std::fabs(dmid));
    EXPECT_NEAR(rn.control_entry(1 - on_mid), dc, 1e-6 * std::fabs(dc));
    // The first-order update follows the same entries.
    std::vector<double> dx(x.size(), 0.0);
    dx[mid] = 1e-4;
    dx[c] = -2e-4;
    double const before = rn.current_entry();
    rn.update_dmu(dx.data());
    EXPECT_NEAR(rn.current_entry() - before, dmid * 1e-4 - dc * 2e-4, 1e-10);
}

TEST(nonlinear_resistor, multiplicity_two_equals_two_copies) {
    test_circuit one;
    divider(one);
    one.two_pin("vc", "vsource", "c", "0", {num("dc", 1.0)});
    nonlinear(one, "rn", "mid", "0", {expr("r", "1000*(1+v(c)*v(mid))"), num("m", 2.0)});
    ASSERT_TRUE(one.solve());
    test_circuit copies;
    divider(copies);
    copies.two_pin("vc", "vsource", "c", "0", {num("dc", 1.0)});
    nonlinear(copies, "ra", "mid", "0", {expr("r", "1000*(1+v(c)*v(mid))")});
    nonlinear(copies, "rb", "mid", "0", {expr("r", "1000*(1+v(c)*v(mid))")});
    ASSERT_TRUE(copies.solve());
    EXPECT_NEAR(one.v("mid"), copies.v("mid"), 1e-12);
    auto& m2 = one.device<nonlinear_resistor>("rn");
    auto& m1 = copies.device<nonlinear_resistor>("ra");
    EXPECT_NEAR(m2.current_entry(), 2.0 * m1.current_entry(), 1e-15);
    EXPECT_NEAR(m2.conductance_slot(), 2.0 * m1.conductance_slot(), 1e-15);
    EXPECT_NEAR(m2.control_entry(0), 2.0 * m1.control_entry(0), 1e-15);
    EXPECT_NEAR(m2.instance_current(), m1.instance_current(), 1e-15)
        << "the instance current stays one's";
    EXPECT_NEAR(m2.effective_resistance(), m1.effective_resistance(), 1e-9);
}

TEST(nonlinear_resistor, self_heating_settles_where_the_rise_is_the_power_times_rth) {
    struct row {
        double tc1;
        double rise; // the closed-form fixed point of ΔT·(1 + tc1·ΔT) = V²·rth / R0
    };
    // V = 10 V straight across 1 kOhm with rth = 100 K/W: V²·rth/R0 = 10 K.
    for (row const& r : {row{0.0, 10.0}, row{1e-3, (std::sqrt(1.04) - 1.0) / 2e-3}}) {
        // The expander hands a self-heating resistor to this kind; here it is made as that kind.
        test_circuit s;
        s.two_pin("vin", "vsource", "in", "0", {num("dc", 10.0)});
        nonlinear(s, "rs", "in", "0", {num("r", 1000.0), num("rth", 100.0), num("tc1", r.tc1)});
        ASSERT_TRUE(s.solve()) << r.tc1;
        auto& rs = s.device<nonlinear_resistor>("rs");
        ASSERT_TRUE(rs.is_selfheating());
        EXPECT_EQ(rs.control_count(), 0U);
        double const rise = s.v("rs.t");
        EXPECT_NEAR(rise, r.rise, 1e-9) << r.tc1;
        // The device's state at the solution (the Newton solver's last evaluation was a step
        // earlier).
        std::vector<double> x = solution(s);
        rs.evaluate_dc(x.data(), voltaic::devices::device_input());
        double const power = 10.0 * rs.instance_current();
        EXPECT_NEAR(rise, power * 100.0, 1e-9) << "the rise is P·rth";
        EXPECT_NEAR(rs.effective_resistance(), 1000.0 * (1.0 + r.tc1 * rise), 1e-9);
        EXPECT_NEAR(rs.device_temperature_kelvin(), 300.15 + rise, 1e-9);
    }
}

TEST(nonlinear_resistor, the_preprocessed_temperature_factor_scales_every_evaluated_resistance) {
    // Without self-heating the evaluated R is the expression's value times the factor of
    // preprocessing: tc1 = 0.01 at 77 °C (50 K above tnom 27) gives 1.5, so R = 500·(1 + V(c))
    // = 1 kOhm at V(c) = 1 V acts as 1.5 kOhm under the 1 kOhm of the divider:
    // V(mid) = 10·1.5/2.5 = 6 V.
    struct row {
        std::vector<value> values;
        double mid;
        char const* why;
    };
    std::vector<row> const rows = {
        {{expr("r", "500*(1+v(c))"), num("tc1", 0.01), num("temp", 77.0)}, 6.0, "50 K above tnom"},
        {{expr("r", "500*(1+v(c))"), num("tc1", 0.01), num("tc2", 1e-4), num("temp", 77.0)},
         10.0 * 1.75 / 2.75,
         "with tc2: 1 + 0.5 + 0.25"},
        {{expr("r", "500*(1+v(c))")}, 5.0, "at tnom the factor is 1"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        test_circuit t;
        divider(t);
        t.two_pin("vc", "vsource", "c", "0", {num("dc", 1.0)});
        nonlinear(t, "rn", "mid", "0", r.values);
        ASSERT_TRUE(t.solve());
        EXPECT_NEAR(t.v("mid"), r.mid, 1e-9);
    }
}

TEST(nonlinear_resistor, the_temperature_factor_saturates_past_its_extremum) {
    // tc1 = 0.01, tc2 = -1e-4: G = 1 + 0.01·d - 1e-4·d² peaks at d = 50 K (G = 1.25).
    test_circuit t;
    t.two_pin("vin", "vsource", "in", "0", {num("dc", 1.0)});
    nonlinear(t, "rs", "in", "0",
              {num("r", 100.0), num("rth", 10.0), num("tc1", 0.01), num("tc2", -1e-4)});
    ASSERT_TRUE(t.set_up());
    auto& rs = t.device<nonlinear_resistor>("rs");
    EXPECT_NEAR(rs.saturation_difference(), 50.0, 1e-12);
    EXPECT_NE(rs.resistor_flags() & nonlinear_resistor::evSaturation, 0U);
    std::vector<double> x(std::max(t.index_of("in"), t.index_of("rs.t")) + 1, 0.0);
    x[t.index_of("in")] = 1.0;
    std::uint64_t const th = t.index_of("rs.t");
    voltaic::devices::device_input input;
    struct row {
        double rise, factor;
        bool flat;
    };
    for (row const& r :
         {row{20.0, 1.0 + 0.2 - 0.04, false}, row{50.0, 1.25, false}, row{80.0, 1.25, true}}) {
        x[th] = r.rise;
        rs.evaluate_dc(x.data(), input);
        EXPECT_NEAR(rs.effective_resistance(), 100.0 * r.factor, 1e-9) << r.rise;
        if (r.flat) {
            EXPECT_EQ(rs.current_temperature_derivative(), 0.0) << r.rise;
        } else {
            double const slope = 0.01 - 2e-4 * r.rise;
            EXPECT_NEAR(rs.current_temperature_derivative(), -slope / (100.0 * r.factor * r.factor),
                        1e-15);
        }
        // The thermal row: rise·(1/rth) - V·I, its diagonal 1/rth - V·dI/dT, and -2I.
        EXPECT_NEAR(rs.thermal_rhs(), r.rise / 10.0 - rs.instance_current(), 1e-12);
        EXPECT_NEAR(rs.thermal_diagonal(), 0.1 - rs.current_temperature_derivative(), 1e-12);
        EXPECT_NEAR(rs.power_derivative(), -2.0 * rs.instance_current(), 1e-15);
    }
    // Self-heating suspended: the thermal node is held at zero rise.
    input.mode_flags |= voltaic::devices::device_input::evSelfHeatingOff;
    rs.evaluate_dc(x.data(), input);
    EXPECT_EQ(rs.thermal_diagonal(), 1.0);
    EXPECT_EQ(rs.thermal_rhs(), 0.0);
    EXPECT_NEAR(rs.effective_resistance(), 100.0, 1e-12);
}

TEST(nonlinear_resistor, a_resistance_below_rmin_is_clamped_with_one_warning) {
    test_circuit t;
    divider(t, 1.0);
    t.two_pin("vc", "vsource", "c", "0", {num("dc", 1.0)});
    nonlinear(t, "rn", "mid", "0", {expr("r", "1e-9*(1+v(c))")});
    voltaic_test::message_capture warnings({"vlt/warning"});
    ASSERT_TRUE(t.solve());
    auto& rn = t.device<nonlinear_resistor>("rn");
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    EXPECT_EQ(rn.effective_resistance(), rmin);
    EXPECT_EQ(rn.control_entry(0), 0.0) << "a clamped resistance does not follow its controls";
    EXPECT_NEAR(t.v("mid"), rmin / (1000.0 + rmin), 1e-15);
    EXPECT_EQ(warnings.count("RESISTOR-2"), 1U) << "once per device, however many iterations";
}

TEST(nonlinear_resistor, set_up_refusals) {
    {
        // No function and no self-heating: RESISTOR-15 fails the set-up.
        test_circuit t;
        gc::expansion::full_device d("rq", "");
        d.master = "nonlinear_resistor";
        d.pins.emplace_back("a", "p");
        d.pins.emplace_back("0", "n");
        d.parameters.set_param("r", 100.0, false);
        d.parameters.set_param("heat", 0, false);
        voltaic_test::message_capture errors({"vlt/error"});
        granite::status status;
        static_cast<void>(t.fc.create_device(d, status));
        EXPECT_TRUE(status.failed());
        ASSERT_EQ(errors.count("RESISTOR-15"), 1U);
        EXPECT_EQ(errors.with_id("RESISTOR-15")[0].args, (std::vector<std::string>{"rq"}));
    }
    {
        // A branch current of a device that is not there: DEVICE-34 fails the preprocessing.
        test_circuit t;
        divider(t);
        nonlinear(t, "rn", "mid", "0", {expr("r", "1000*(1+i(nothing))")});
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        EXPECT_EQ(errors.count("DEVICE-34"), 1U);
    }
    {
        // A function kind a resistor cannot use: RESISTOR-21.
        nonlinear_resistor d;
        d.set_function_ptr(new voltaic::devices::function(voltaic::devices::function::evSin));
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(d.error_check());
        EXPECT_EQ(errors.count("RESISTOR-21"), 1U);
    }
}

TEST(nonlinear_resistor, a_branch_current_controls_through_the_sources_current_unknown) {
    // vc drives 1 mA into a 1 kOhm load; its current unknown counts from its p node into the
    // source, so I(vc) = -1 mA and R = 1k·(1 - 500·I(vc)) = 1.5 kOhm: V(mid) = 6 V.
    test_circuit t;
    divider(t);
    t.two_pin("vc", "vsource", "c", "0", {num("dc", 1.0)});
    t.two_pin("rc", "resistor", "c", "0", {num("r", 1000.0)});
    nonlinear(t, "rn", "mid", "0", {expr("r", "1000*(1-500*i(vc))")});
    ASSERT_TRUE(t.solve());
    auto& rn = t.device<nonlinear_resistor>("rn");
    ASSERT_EQ(rn.controls().control_sources.size(), 1U);
    EXPECT_NEAR(t.v("mid"), 6.0, 1e-12);
}

} // namespace

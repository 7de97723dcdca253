// The port: E = 2·dc behind r, so a matched load sees dc and an open port 2·dc (closed forms
// within 1e-12); m instances in parallel; the thermal noise 4kT/r; its refusals and warnings.
#include "xline_fixture.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/noise_data.h>

namespace {

using namespace xline_test;
using voltaic::plugin::device::port;

// An absolute bound in volts or amperes, tight because these circuits are linear and their closed
// forms exact. Open nodes need 1e-9 instead: with 2 V behind 50 Ohm and a gmin of 1e-12 S the node
// drops by about 1e-10 V, more than this bound allows.
constexpr double csTol = 1e-12;

TEST(port, a_matched_load_sees_the_nominal_value_an_open_port_twice_it) {
    struct row {
        double load; // 0: open
        double m;
        double v;
        double i; // "i": one instance's current into pin p
    };
    // Each row is the divider 2·dc·load/(load + r/m). 150 Ohm gives 2·150/200 = 1.5 V and 0.5 V/50
    // Ohm = 10 mA. With m = 2 the source side is 25 Ohm, so 25 Ohm is the matched load; it draws
    // 40 mA, of which one instance supplies 20 mA. The sign is negative because the current leaves
    // pin p while the port delivers.
    for (row const& r : {row{50.0, 1.0, 1.0, -20e-3}, row{0.0, 1.0, 2.0, 0.0},
                         row{25.0, 2.0, 1.0, -20e-3}, row{150.0, 1.0, 1.5, -10e-3}}) {
        SCOPED_TRACE(r.load);
        circuit t;
        t.two_pin("p1", "port", "a", "0", {num("dc", 1.0), num("r", 50.0), num("m", r.m)});
        if (r.load > 0.0) {
            t.two_pin("rl", "resistor", "a", "0", {num("r", r.load)});
        }
        ASSERT_TRUE(t.solve());
        // An open port's node is held only by the solver's gmin.
        double const tol = r.load > 0.0 ? csTol : 1e-9;
        EXPECT_NEAR(t.v("a"), r.v, tol);
        EXPECT_NEAR(out(t, "p1", "v"), r.v, tol);
        EXPECT_NEAR(out(t, "p1", "i"), r.i, tol);
        EXPECT_NEAR(out(t, "p1", "n"), -r.i, tol);
        // The power is counted as absorbed by one instance, so a port feeding its matched load
        // reports 1 V · -20 mA = -20 mW.
        EXPECT_NEAR(out(t, "p1", "p"), r.v * r.i, tol);
        // The value holds for every load and m, since the load drop falls across r, between this
        // node and the pin.
        EXPECT_NEAR(t.v("p1.v"), 2.0, csTol) << "the inner node carries E";
    }
}

TEST(port, m_two_is_two_parallel_copies) {
    circuit one;
    one.two_pin("p1", "port", "a", "0", {num("dc", 1.0), num("m", 2.0)});
    one.two_pin("rl", "resistor", "a", "0", {num("r", 40.0)});
    circuit two;
    two.two_pin("p1", "port", "a", "0", {num("dc", 1.0)});
    two.two_pin("p2", "port", "a", "0", {num("dc", 1.0)});
    two.two_pin("rl", "resistor", "a", "0", {num("r", 40.0)});
    ASSERT_TRUE(one.solve());
    ASSERT_TRUE(two.solve());
    // Two 2 V sources behind 50 Ohm each into 40 Ohm: 2·40/(40 + 25).
    EXPECT_NEAR(one.v("a"), 80.0 / 65.0, csTol);
    EXPECT_NEAR(two.v("a"), one.v("a"), csTol);
    // The m = 2 port must report the current of a single copy, not the sum: (2 - 80/65)/50 = 15.4
    // mA on both sides.
    EXPECT_NEAR(out(one, "p1", "i"), out(two, "p2", "i"), csTol);
}

TEST(port, the_small_signal_excitation_is_twice_acmag) {
    circuit t;
    t.two_pin("p1", "port", "a", "0", {num("acmag", 1.0), num("acphase", 90.0)});
    t.two_pin("rl", "resistor", "a", "0", {num("r", 50.0)});
    ASSERT_TRUE(t.set_up());
    ac_solution ac(t, 1e6);
    ac.excite(engine_device(t, "p1"));
    // The excitation is 2 at 90 degrees, that is 2j, and the matched load halves it to j, hence a
    // zero real part and an imaginary part of one.
    cplx const v = ac.solve()[t.index_of("a")];
    EXPECT_NEAR(v.real(), 0.0, csTol);
    EXPECT_NEAR(v.imag(), 1.0, csTol);
}

TEST(port, its_resistance_is_thermal_noise_of_each_instance) {
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        circuit t;
        t.two_pin("p1", "port", "a", "0", {num("r", 50.0), num("m", m)});
        t.two_pin("rl", "resistor", "a", "0", {num("r", 50.0)});
        ASSERT_TRUE(t.set_up());
        auto& p = t.device<port>("p1");
        p.init_noise();
        voltaic::solver::results ac(1, 2);
        ac.size = t.c.num_nodes();
        ac.allocate_solution_mem();
        // There are two values per node, so the node index is doubled. With unit transfer the
        // results are the source's own density, 4kT/r = 3.315e-22 for 50 Ohm at 300.15 K, times m
        // because the instances' noise powers add.
        ac.solutions[0][2 * p.node(port::evP)] = 1.0; // unit transfer from pin p
        p.evaluate_noise(ac, voltaic::devices::device_input());
        EXPECT_NEAR(port::noise::get_th_i(p, ac), m * 3.315151e-22, 1e-27);
        EXPECT_NEAR(port::noise::get_th_v(p, ac), m * 3.315151e-22, 1e-27);
        EXPECT_NEAR(port::noise::get_total(p, ac), m * 3.315151e-22, 1e-27);
    }
    circuit t;
    t.two_pin("p1", "port", "a", "0", {num("r", 50.0), num("noise", 0.0)});
    ASSERT_TRUE(t.set_up());
    auto& quiet = t.device<port>("p1");
    quiet.init_noise();
    voltaic::solver::results ac(1, 2);
    ac.size = t.c.num_nodes();
    ac.allocate_solution_mem();
    quiet.evaluate_noise(ac, voltaic::devices::device_input());
    EXPECT_EQ(port::noise::get_th_i(quiet, ac), 0.0) << "noise 0 adds nothing";
    voltaic::solver::stamps store;
    // The transient noise path is separate from the small-signal one, so noise 0 must also leave
    // its list of pairs empty.
    quiet.stamp_tran_noise(store);
    EXPECT_TRUE(store.noise_rhs_pairs.empty());
}

TEST(port, a_resistance_outside_rmin_and_one_over_gmin_is_an_error) {
    struct row {
        double r;
        bool ok;
        std::vector<std::string> expected;
    };
    // Both limits are inclusive: exactly 1e-6 and exactly 1e12 pass without a message. The error's
    // arguments are the instance, the parameter, the value given and the two limits.
    for (row const& r :
         std::vector<row>{{1e-7, false, {"vlt/error DEVICE-20 p1|r|1e-07|1e-06|1e+12"}},
                          {1e-6, true, {}},
                          {1e12, true, {}},
                          {2e12, false, {"vlt/error DEVICE-20 p1|r|2e+12|1e-06|1e+12"}}}) {
        SCOPED_TRACE(r.r);
        circuit t;
        t.two_pin("p1", "port", "a", "0", {num("dc", 1.0), num("r", r.r)});
        t.two_pin("rl", "resistor", "a", "0", {num("r", 50.0)});
        voltaic_test::message_capture messages({"vlt/error"});
        EXPECT_EQ(t.set_up(), r.ok);
        EXPECT_EQ(messages.lines(), r.expected);
    }
    // Whatever rmin allows, no conductance for r 0.
    circuit t;
    // With rmin at 0 the lower limit no longer excludes r = 0, yet 1/r would be infinite, so
    // set-up still has to fail, with a single error.
    osprey::options::instance().set_option_as<double>("rmin", 0.0);
    t.two_pin("p1", "port", "a", "0", {num("dc", 1.0), num("r", 0.0)});
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_FALSE(t.set_up());
    EXPECT_EQ(messages.lines().size(), 1U);
}

TEST(port, a_dc_value_above_voltmax_is_a_warning_when_checked) {
    for (bool check : {true, false}) {
        circuit t;
        osprey::options::instance().set_option_as<bool>("check_dcmax", check);
        t.two_pin("p1", "port", "a", "0", {num("dc", 60.0)});
        t.two_pin("rl", "resistor", "a", "0", {num("r", 50.0)});
        voltaic_test::message_capture messages({"vlt/warning"});
        EXPECT_TRUE(t.solve());
        // The arguments are the dc value, the instance and the limit of 50. The warning does not
        // clamp anything: the matched load still sees the full 60 V, whether the check is on or
        // off.
        EXPECT_EQ(messages.lines(), check ? std::vector<std::string>{"vlt/warning PORT-1 60|p1|50"}
                                          : std::vector<std::string>{});
        EXPECT_NEAR(t.v("a"), 60.0, 1e-9);
    }
}

TEST(port, temperature_scales_the_source_and_aliases_reach_their_parameters) {
    circuit t;
    // "mi" sets the multiplicity and "port" the port number. At 127 °C, 100 K above tnom, tc1
    // doubles the source, so the scale is 2·(1 + 1) = 4, and the open node shows 4 V for a dc of
    // 1.
    t.two_pin(
        "p1", "port", "a", "0",
        {num("dc", 1.0), num("tc1", 0.01), num("temp", 127.0), num("mi", 2.0), num("port", 3.0)});
    t.two_pin("p2", "port", "b", "0", {num("dc", 1.0), num("tc1", 0.01), num("temp", 27.0)});
    ASSERT_TRUE(t.solve());
    auto& p1 = t.device<port>("p1");
    EXPECT_DOUBLE_EQ(p1.value_scale(), 2.0 * (1.0 + 0.01 * 100.0));
    EXPECT_DOUBLE_EQ(p1.get_multiplicity(), 2.0);
    EXPECT_DOUBLE_EQ(p1.get_value(port::evPortNum), 3.0);
    EXPECT_DOUBLE_EQ(t.device<port>("p2").value_scale(), 2.0) << "temp equal to tnom";
    EXPECT_NEAR(t.v("a"), 4.0, 1e-9) << "open, but for gmin";
    EXPECT_NEAR(out(t, "p1", "t"), 127.0, 1e-12);
    EXPECT_NEAR(out(t, "p1", "tk"), 400.15, 1e-12);
}

TEST(port, answers_no_fixed_bias_and_no_constant_source_query) {
    circuit t;
    t.two_pin("p1", "port", "a", "0", {num("dc", 1.0)});
    ASSERT_TRUE(t.set_up());
    auto& p = t.device<port>("p1");
    std::map<gc::id, double> bias;
    // Starts nonzero and is passed along with the empty map; only the map is checked afterwards.
    std::int32_t force = 1;
    p.get_fixed_bias(bias, force);
    EXPECT_TRUE(bias.empty());
    // The pin sits behind r, so its voltage follows the load (1 V matched, 2 V open) and the net
    // cannot be treated as held at a constant value.
    EXPECT_FALSE(p.is_constant_source_on_net(p.node_id(port::evP)));
    EXPECT_EQ(granite::circuit::device_info::manifest::lookup("port").related_type, "vsource");
}

} // namespace

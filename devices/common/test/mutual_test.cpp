// The mutual inductance: its coupling entries (-k·sqrt(L1·L2), sign by k), the small-signal
// voltage ratio of a coupled pair against the closed form, no term at DC, and its refusals.
#include "xline_fixture.h"

namespace {

using namespace xline_test;
using voltaic::plugin::device::mutual;

// 1 V (AC 1) through 1 kOhm into a 1 mH primary on net p, a 16 mH secondary on net s loaded
// by 1 MOhm.
void coupled_pair(test_circuit& t, double k, bool with_mutual = true) {
    t.two_pin("vp", "vsource", "in", "0", {num("dc", 1.0), num("acmag", 1.0)});
    t.two_pin("rp", "resistor", "in", "p", {num("r", 1e3)});
    t.two_pin("l1", "inductor", "p", "0", {num("l", 1e-3)});
    t.two_pin("l2", "inductor", "s", "0", {num("l", 16e-3)});
    t.two_pin("rl", "resistor", "s", "0", {num("r", 1e6)});
    if (with_mutual) {
        t.add("k1", "mutual_inductor", {}, {str("l1", "l1"), str("l2", "l2"), num("k", k)});
    }
}

// V(s)/V(p) = jωM·R / (R·L1·jω ... ) from the two branch equations with I2 = -V(s)/R.
cplx closed_ratio(double k, double f) {
    double const l1 = 1e-3;
    double const l2 = 16e-3;
    double const r = 1e6;
    double const m = k * std::sqrt(l1 * l2);
    cplx const jw(0.0, 2.0 * M_PI * f);
    // V1 = jωL1 I1 + jωM I2, V2 = jωL2 I2 + jωM I1, I2 = -V2/R: eliminate I1.
    // V2 (1 + jωL2/R - (jωM)²/(R jωL1)) = (M/L1) V1.
    return (m / l1) / (1.0 + jw * l2 / r - jw * m * m / (r * l1));
}

TEST(mutual, couples_the_inductors_by_minus_k_sqrt_l1_l2) {
    for (double k : {0.5, -0.5, 0.0, 1.0, -1.0}) {
        SCOPED_TRACE(k);
        circuit t;
        coupled_pair(t, k);
        ASSERT_TRUE(t.set_up());
        auto& k1 = t.device<mutual>("k1");
        EXPECT_DOUBLE_EQ(k1.coupling(), -k * 4e-3);
        EXPECT_DOUBLE_EQ(k1.first_inductance(), 1e-3);
        EXPECT_DOUBLE_EQ(k1.second_inductance(), 16e-3);
        // Both entries are filed, on the two inductors' branch rows, also for k = 0.
        ASSERT_EQ(k1.linear_stamps.size(), 2U);
        std::uint64_t const b1 = t.index_of("l1.p");
        std::uint64_t const b2 = t.index_of("l2.p");
        EXPECT_EQ(k1.linear_stamps[0]->get_row1(), b1);
        EXPECT_EQ(k1.linear_stamps[0]->get_col1(), b2);
        EXPECT_EQ(k1.linear_stamps[1]->get_row1(), b2);
        EXPECT_EQ(k1.linear_stamps[1]->get_col1(), b1);
        EXPECT_EQ(k1.linear_stamps[0]->kind, voltaic::stamp_id::linear_dynamic);
    }
}

TEST(mutual, the_small_signal_ratio_follows_the_coupled_equations) {
    // At 1 kHz the ratio is 1.9999999886 - 1.50796e-4 j; a negative k flips its sign.
    for (double k : {0.5, -0.5}) {
        SCOPED_TRACE(k);
        circuit t;
        coupled_pair(t, k);
        ASSERT_TRUE(t.set_up());
        ac_solution ac(t, 1e3);
        ac.excite(engine_device(t, "vp"));
        std::vector<cplx> const x = ac.solve();
        cplx const ratio = x[t.index_of("s")] / x[t.index_of("p")];
        cplx const expected = closed_ratio(k, 1e3);
        EXPECT_NEAR(ratio.real(), expected.real(), 1e-9);
        EXPECT_NEAR(ratio.imag(), expected.imag(), 1e-12);
        double const sign = k > 0.0 ? 1.0 : -1.0;
        EXPECT_NEAR(ratio.real(), sign * 1.9999999886, 1e-6);
        EXPECT_NEAR(ratio.imag(), sign * -1.50796e-4, 1e-6);
    }
}

TEST(mutual, adds_nothing_at_dc) {
    circuit coupled;
    coupled_pair(coupled, 0.5);
    circuit alone;
    coupled_pair(alone, 0.5, false);
    ASSERT_TRUE(coupled.solve());
    ASSERT_TRUE(alone.solve());
    for (char const* node : {"in", "p", "s", "l1.p", "l2.p", "vp.p"}) {
        EXPECT_EQ(coupled.v(node), alone.v(node)) << node;
    }
    // The primary shorts p: 1 mA through it, none through the secondary.
    EXPECT_NEAR(coupled.v("l1.p"), 1e-3, 1e-12);
    EXPECT_NEAR(coupled.v("l2.p"), 0.0, 1e-12);
}

TEST(mutual, names_must_be_inductors_of_the_circuit) {
    struct row {
        char const* l1;
        char const* l2;
        double k;
        std::vector<std::string> expected;
    };
    for (row const& r : std::vector<row>{
             {"lx", "l2", 0.5, {"vlt/error MUTUAL-2 lx|k1"}},
             {"l1", "rl", 0.5, {"vlt/error MUTUAL-3 rl|k1"}},
             {"la", "lb", 0.5, {"vlt/error MUTUAL-2 la|k1", "vlt/error MUTUAL-3 lb|k1"}}}) {
        circuit t;
        coupled_pair(t, 0.0, false);
        t.add("k1", "mutual_inductor", {}, {str("l1", r.l1), str("l2", r.l2), num("k", r.k)});
        voltaic_test::message_capture messages({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        EXPECT_EQ(messages.lines(), r.expected);
    }
}

TEST(mutual, inductances_of_opposite_signs_leave_no_real_coupling) {
    circuit t;
    osprey::options::instance().set_option_as<bool>("allow_neg_rlc", true);
    t.two_pin("vp", "vsource", "in", "0", {num("dc", 1.0)});
    t.two_pin("rp", "resistor", "in", "p", {num("r", 1e3)});
    t.two_pin("l1", "inductor", "p", "0", {num("l", 1e-3)});
    t.two_pin("l2", "inductor", "s", "0", {num("l", -16e-3)});
    t.two_pin("rl", "resistor", "s", "0", {num("r", 1e6)});
    t.add("k1", "mutual_inductor", {}, {str("l1", "l1"), str("l2", "l2"), num("k", 0.5)});
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_FALSE(t.set_up());
    ASSERT_EQ(messages.seen.size(), 1U);
    EXPECT_EQ(messages.seen.front().id, "DEVICE-20");
    EXPECT_EQ(t.device<mutual>("k1").coupling(), 0.0) << "never a NaN";
}

TEST(mutual, a_coefficient_beyond_one_is_refused_by_its_range) {
    circuit t;
    coupled_pair(t, 0.0, false);
    creation const made = create_checked(t, "k1", "mutual_inductor", {},
                                         {str("l1", "l1"), str("l2", "l2"), num("k", 1.0000001)});
    EXPECT_NE(made.state, granite::status::evOk);
    EXPECT_EQ(made.errors, std::vector<std::string>{"DEVICE-20.2"});
}

TEST(mutual, a_new_inductance_reaches_the_coupling_at_the_next_change) {
    circuit t;
    coupled_pair(t, 0.5);
    ASSERT_TRUE(t.set_up());
    auto& l2 = t.device<voltaic::plugin::device::inductor>("l2");
    l2.set_value(voltaic::plugin::device::inductor::evL, 4e-3, true);
    // The inductors' kind sorts first: the change pass has preprocessed them already. The
    // mutual inductance's own parameters did not change, yet it preprocesses again.
    ASSERT_TRUE(l2.preprocess(300.15, &t.fc).all_true);
    auto& k1 = t.device<mutual>("k1");
    ASSERT_TRUE(k1.apply_param_change(t.fc, 300.15, false).all_true);
    EXPECT_DOUBLE_EQ(k1.coupling(), -0.5 * 2e-3);
}

TEST(mutual, string_ids_beyond_l1_l2_are_out_of_range) {
    mutual k;
    k.set_value(mutual::evL2, std::string("lb"), true);
    EXPECT_TRUE(k.is_given_str(mutual::evL2));
    EXPECT_FALSE(k.is_given_str(mutual::evL1));
    EXPECT_EQ(k.get_value_str(mutual::evL2), "lb");
    EXPECT_THROW(k.set_value(2, std::string("x"), true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(k.is_given_str(2)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(k.is_given(1)), std::out_of_range);
}

} // namespace

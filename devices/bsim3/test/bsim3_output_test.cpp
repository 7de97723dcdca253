// The BSIM3 output tables and their readers at operating points set by evaluations, the noise
// sources, and the AC non-quasi-static admittance against the quasi-static one.
#include "bsim3_fixture.h"

#include "../src/bsim3_output_funcs.h"
#include "voltaic_test/device_check.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/noise_data.h>

#include <granite/circuit/flattened/device_info/manifest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace bsim3_fixture;
using voltaic_test::device_check;
using fo = bsim3::output_funcs;
using cplx = std::complex<double>;

// 27 °C in kelvin (27 + 273.15), which matches the tnom of the reference card; the expected
// channel noise is computed at this temperature.
constexpr double csKelvin = 300.15;
// Eight thirds of a Boltzmann constant of 1.3806226e-23 J/K. The present SI value, 1.380649e-23,
// differs by about 2e-5 relative, which would break the 1e-12 comparisons of the noise test.
constexpr double csEightKOverThree = 3.6816602666666666e-23;

// The pin list fixes the order of the voltages in the biases below: d, g, s, b, optionally
// followed by the internal drain and source.
device_check make_check(params const& card, params const& instance,
                        std::int32_t polarity = gc::model::evNType) {
    // May run for each check, since the fixture does the registration only once per program.
    register_kinds();
    return device_check(bsim3::csType, {"d", "g", "s", "b"}, instance, card, polarity);
}

// The cast throws std::bad_cast if the check holds another kind of device. The reference points
// into the check, so it must not outlive it, and a later evaluation changes the values seen
// through it.
bsim3& as_bsim3(device_check& c) {
    return dynamic_cast<bsim3&>(c.device());
}

// A small-signal result vector of the check's circuit: each node position's phasor.
struct phasors {
    voltaic::solver::results r{1, 2};
    // Values are given by node position in the device and stored by circuit node index, so the
    // vector is sized by the largest index the device uses.
    phasors(device_check& c, std::vector<cplx> const& values, double frequency) {
        std::uint64_t top = 0;
        for (std::uint64_t i : c.device().node_indices) {
            top = std::max<std::uint64_t>(top, i);
        }
        // Real and imaginary parts are interleaved, two doubles per node including node 0. A
        // largest index of 6 gives 14 entries, and the last write goes to entry 13.
        r.size = 2 * (top + 1);
        r.allocate_solution_mem();
        r.frequency = frequency;
        // Angular frequency, kept in step with the frequency set above: 1 kHz gives about 6283
        // rad/s.
        r.omega = 6.283185307179586 * frequency;
        // Stops at the shorter of the two lists, so a caller may give the four pins alone. If two
        // positions share a node index the later value wins, so shared nodes need equal values.
        for (std::size_t k = 0; k < values.size() && k < c.device().node_indices.size(); ++k) {
            std::uint64_t const i = c.device().node_indices[k];
            // Index 0 is the reference node; a value given for it is dropped.
            if (i != 0) {
                r.solutions[0][2 * i] = values[k].real();
                r.solutions[0][2 * i + 1] = values[k].imag();
            }
        }
    }
};

// The second argument is the reference. The floor keeps a zero reference from dividing by zero: 0
// against 0 gives 0, while 1e-20 against 0 gives 1e280 and fails the comparison.
double relative(double a, double b) {
    return std::fabs(a - b) / std::max(std::fabs(b), 1e-300);
}

// Needs no device or evaluation, only the registered kind. The exact counts make the test fail
// when an output is added or removed, so they have to change together with the tables.
TEST(bsim3_outputs, tables) {
    register_kinds();
    auto const& m = gc::device_info::manifest::lookup(bsim3::csType);
    auto const& real = m.real_outputs;
    EXPECT_EQ(real.pin_currents.size(), 5U);
    EXPECT_EQ(real.parameters.size(), 97U);
    EXPECT_EQ(real.aliases.size(), 14U);
    EXPECT_FALSE(real.pin_currents.at("ds").out_with_all);
    EXPECT_TRUE(real.pin_currents.at("d").out_with_all);
    std::size_t with_init = 0;
    for (auto const& [name, e] : real.parameters) {
        with_init += e.out_with_init ? 1 : 0;
    }
    EXPECT_EQ(with_init, 31U);
    // An alias maps an alternative name to the entry it reads. Aliases and labels are separate:
    // the alias "vt" leads to "vtm", although "vt" is also the label of the entry "vth".
    EXPECT_EQ(real.aliases.at("vt"), "vtm");
    EXPECT_EQ(real.aliases.at("mode"), "region");
    EXPECT_EQ(real.aliases.at("cdo"), "ids");
    EXPECT_EQ(real.parameters.at("vth").label, "vt");
    EXPECT_EQ(real.parameters.at("region").value_type, 3U);
    EXPECT_EQ(real.parameters.at("region_str").value_type, 5U);
    auto const& complex = m.complex_outputs;
    EXPECT_EQ(complex.pin_currents.size(), 4U);
    EXPECT_EQ(complex.parameters.size(), 22U);
    EXPECT_EQ(complex.noise_currents.size(), 5U);
    EXPECT_EQ(complex.noise_voltages.size(), 6U);
    EXPECT_TRUE(complex.noise_currents.at("fn").flicker_noise);
    EXPECT_FALSE(complex.noise_currents.at("id").flicker_noise);
    EXPECT_EQ(complex.noise_voltages.count("total"), 1U);
    EXPECT_EQ(complex.noise_currents.count("total"), 0U);
}

// The operating points of the ngspice comparison through the output readers (the deck is in
// bsim3_evaluate_test.cpp): signs, regions and the drain pin's current.
TEST(bsim3_outputs, operating_point_readers) {
    device_check n = make_check(reference_card(0.7), {{"w", 10.0}, {"l", 1.0}});
    ASSERT_TRUE(n.built());
    // The third number of each entry is its tolerance: 2e-5 for the values compared with ngspice,
    // 1e-12 for the region and the voltages that follow directly from the bias.
    auto const sat = n.outputs({"m1", {3.0, 1.5, 0.0, 0.0}}, {{"id", 1.1566362259e-04, 2e-5},
                                                              {"gm", 3.4072912710e-04, 2e-5},
                                                              {"gds", 3.8798144081e-06, 2e-5},
                                                              {"vth", 9.2034831276e-01, 2e-5},
                                                              {"vdsat", 3.0859303330e-01, 2e-5},
                                                              {"region", 2.0, 1e-12},
                                                              {"vgs", 1.5, 1e-12},
                                                              {"vds", 3.0, 1e-12}});
    EXPECT_TRUE(sat.ok()) << sat.text();
    device_check p =
        make_check(reference_card(-0.7), {{"w", 20.0}, {"l", 1.0}}, gc::model::evPType);
    ASSERT_TRUE(p.built());
    // The readers give signed p-channel values: id, vth, vgs and vdsat are negative, while gm
    // stays positive. The device's own vdsat field is positive at this bias, so the sign is
    // applied on the way out.
    auto const psat = p.outputs({"m3", {-3.0, -1.5, 0.0, 0.0}}, {{"id", -9.9769289966e-05, 2e-5},
                                                                 {"gm", 2.8810680034e-04, 2e-5},
                                                                 {"gds", 3.0269807339e-06, 2e-5},
                                                                 {"vth", -8.8442284329e-01, 2e-5},
                                                                 {"vdsat", -3.4578035610e-01, 2e-5},
                                                                 {"region", 2.0, 1e-12},
                                                                 {"vgs", -1.5, 1e-12}});
    EXPECT_TRUE(psat.ok()) << psat.text();
    // The region codes are 0 for cut-off, 1 for linear, 2 for saturation and 3 for subthreshold. A
    // gate at 0.85 V lies just below the threshold of about 0.92 V and gives 3, whereas -0.5 V
    // gives 0. In the last row the source at 3 V acts as the drain, which mirrors the saturation
    // bias above.
    struct row {
        char const* label;
        std::vector<double> volts;
        double region;
    } const rows[] = {
        {"cut-off", {1.0, -0.5, 0.0, 0.0}, 0.0},
        {"subthreshold", {1.0, 0.85, 0.0, 0.0}, 3.0},
        {"linear", {0.1, 1.5, 0.0, 0.0}, 1.0},
        {"reverse saturation", {0.0, 1.5, 3.0, 0.0}, 2.0},
    };
    for (row const& r : rows) {
        auto const got = n.outputs({r.label, r.volts}, {{"region", r.region, 1e-12}});
        EXPECT_TRUE(got.ok()) << got.text();
    }
    // Drain and source exchanged: gm stays positive.
    auto const rev = n.outputs({"reverse", {0.0, 1.5, 3.0, 0.0}}, {{"gm", 3.4072912710e-04, 1e-3}});
    EXPECT_TRUE(rev.ok()) << rev.text();
}

// Widths scale with the multiplicity, lengths do not; garea is w l m.
TEST(bsim3_outputs, multiplicity) {
    device_check c = make_check(reference_card(0.7), {{"w", 10.0}, {"l", 2.0}, {"m", 3.0}});
    ASSERT_TRUE(c.built());
    // Lengths are read in micrometres but garea in square metres: 3 × 10 µm × 2 µm is 60e-12.
    auto const got = c.outputs({"sat", {3.0, 1.5, 0.0, 0.0}}, {{"w", 30.0, 1e-12},
                                                               {"l", 2.0, 1e-12},
                                                               {"weff", 30.0, 1e-9},
                                                               {"leff", 2.0, 1e-9},
                                                               {"garea", 60e-12, 1e-12}});
    EXPECT_TRUE(got.ok()) << got.text();
    device_check one = make_check(reference_card(0.7), {{"w", 10.0}, {"l", 2.0}});
    ASSERT_TRUE(one.built());
    // The fields are read directly below, so the device must be evaluated first, and with evAll
    // because the charges are needed as well as the currents.
    one.evaluate({"sat", {3.0, 1.5, 0.0, 0.0}}, device_check::evAll);
    double const id1 = as_bsim3(one).iD;
    double const cgg1 = as_bsim3(one).cggs;
    // The expected values are three times the fields of a device with m = 1, so a reader that left
    // out the multiplicity would return a third of them.
    auto const tripled =
        c.outputs({"sat", {3.0, 1.5, 0.0, 0.0}}, {{"id", 3.0 * id1, 1e-12},
                                                  {"qg", 3.0 * as_bsim3(one).qgate, 1e-12},
                                                  {"qs", 3.0 * as_bsim3(one).qs, 1e-12},
                                                  {"cgs", 3.0 * cgg1, 1e-12}});
    EXPECT_TRUE(tripled.ok()) << tripled.text();
}

// ---- noise ------------------------------------------------------------------------------------

struct noisy {
    device_check c;
    explicit noisy(params card, params instance = {{"w", 10.0}, {"l", 1.0}})
        : c(make_check(card, instance)) {}
    bsim3& d() { return as_bsim3(c); }
    // The noise at a bias, with a unit transfer from d' and none from s'.
    void at(std::vector<double> const& volts, double frequency = 1e3) {
        // The order matters: the noise sources are computed from the currents and conductances of
        // this evaluation, so it comes before init_noise and evaluate_noise.
        c.evaluate({"noise", volts}, device_check::evAll);
        // The pins d and s get the same values as d' and s', which keeps the transfer right when a
        // pin and its internal node are one node. The difference of 1 between d' and s' makes each
        // channel contribution equal to its source density.
        phasors p(c, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}, frequency);
        r = p.r;
        d().init_noise();
        d().evaluate_noise(r, c.input());
    }
    // Kept as a member because the noise readers need it after at() has returned.
    voltaic::solver::results r;
};

TEST(bsim3_noise, channel_and_shot_noise) {
    params card = reference_card(0.7);
    noisy s(card);
    ASSERT_TRUE(s.c.built());
    s.at({3.0, 1.5, 0.0, 0.0});
    bsim3& d = s.d();
    // Channel noise is 8/3 kT times the sum of the conductances. A gm of 3.407e-4 S alone would
    // give about 3.77e-24 A²/Hz.
    double const s1 = csEightKOverThree * csKelvin * std::fabs(d.gdsRevSum + d.gm + d.gmbs);
    EXPECT_LT(relative(bsim3::noise::get_id_i(d, s.r), s1), 1e-12);
    EXPECT_EQ(bsim3::noise::get_sh_i(d, s.r), 0.0);
    EXPECT_EQ(bsim3::noise::get_fn_i(d, s.r), 0.0) << "kf 0";
    // The total equals the channel term, so no other source adds anything at this transfer.
    EXPECT_LT(relative(bsim3::noise::get_total(d, s.r), s1), 1e-12);
    // Below threshold at both ends: shot noise instead of the channel noise.
    s.at({1.0, 0.3, 0.0, 0.0});
    EXPECT_EQ(bsim3::noise::get_id_i(d, s.r), 0.0);
    // Shot noise is 2q|I|, with q = 1.6021918e-19 C.
    EXPECT_LT(relative(bsim3::noise::get_sh_i(d, s.r), 3.2043836e-19 * std::fabs(d.ids)), 1e-12);
    // noimod 5: 1.5 times the noimod 1 value near zero drain-source voltage.
    params five = reference_card(0.7);
    five.emplace_back("noimod", 5.0);
    noisy f(five);
    noisy o(reference_card(0.7));
    f.at({1e-9, 1.5, 0.0, 0.0});
    o.at({1e-9, 1.5, 0.0, 0.0});
    // A plain conductance g has thermal noise 4kTg, and 4 divided by 8/3 is 1.5. Both devices
    // differ only in noimod, so their conductances cancel in the ratio.
    EXPECT_NEAR(bsim3::noise::get_id_i(f.d(), f.r) / bsim3::noise::get_id_i(o.d(), o.r), 1.5, 1e-6);
    // noise = 0: nothing.
    noisy off(reference_card(0.7), {{"w", 10.0}, {"l", 1.0}, {"noise", 0.0}});
    off.at({3.0, 1.5, 0.0, 0.0});
    // The same bias gave a nonzero total above, so the zero is due to the instance parameter.
    EXPECT_EQ(bsim3::noise::get_total(off.d(), off.r), 0.0);
}

// The flicker coefficient: the simple form kf |ids|^af / (leff² cox), the unified form a
// positive harmonic mean of its two terms.
TEST(bsim3_noise, flicker) {
    params card = reference_card(0.7);
    card.emplace_back("kf", 1e-26);
    card.emplace_back("af", 1.2);
    noisy s(card);
    ASSERT_TRUE(s.c.built());
    s.at({3.0, 1.5, 0.0, 0.0}, 100.0);
    bsim3& d = s.d();
    // The 1e-12 is leff² for a length of 1 µm, in square metres. With af at 1.2 a missing exponent
    // would show.
    double const k = 1e-26 * std::pow(std::fabs(d.ids), 1.2) / (1e-12 * d.cox);
    EXPECT_LT(relative(d.bsim3_flicker_noise(), k), 1e-9);
    // The coefficient itself holds no frequency; the reader's density falls as 1/f, hence the
    // division by 100 Hz.
    EXPECT_LT(relative(bsim3::noise::get_fn_i(d, s.r), k / 100.0), 1e-9);
    params unified = reference_card(0.7);
    unified.emplace_back("noimod", 2.0);
    noisy u(unified);
    u.at({3.0, 1.5, 0.0, 0.0}, 100.0);
    EXPECT_GT(u.d().bsim3_flicker_noise(), 0.0);
    EXPECT_GT(bsim3::noise::get_id_i(u.d(), u.r), 0.0);
    params other = reference_card(0.7);
    // An noimod of 7 selects neither a channel nor a flicker model: both read exactly 0, with no
    // fallback to the default.
    other.emplace_back("noimod", 7.0);
    noisy z(other);
    z.at({3.0, 1.5, 0.0, 0.0}, 100.0);
    EXPECT_EQ(bsim3::noise::get_id_i(z.d(), z.r), 0.0);
    EXPECT_EQ(bsim3::noise::get_fn_i(z.d(), z.r), 0.0);
}

// ---- AC non-quasi-static ---------------------------------------------------------------------

// With the relaxation time forced to 0 the device's own admittance is the quasi-static one:
// the terminal currents of any set of phasors agree at every frequency; m = 3 triples it.
TEST(bsim3_acnqs, zero_relaxation_time_is_quasi_static) {
    params card = reference_card(0.7);
    card.emplace_back("rsh", 20.0);
    for (double m : {1.0, 3.0}) {
        params instance = {{"w", 10.0},  {"l", 1.0},   {"nrd", 1.0},      {"nrs", 1.0},
                           {"ad", 20.0}, {"as", 20.0}, {"acnqsmod", 1.0}, {"m", m}};
        device_check c = make_check(card, instance);
        ASSERT_TRUE(c.built()) << c.failed_step();
        bsim3& d = as_bsim3(c);
        ASSERT_EQ(d.acnqs_values.size(), 38U);
        // One forward and one reverse bias, each with internal nodes apart from the pins, as rsh
        // puts resistances between them.
        for (auto const& volts : {std::vector<double>{3.0, 1.5, 0.0, -0.5, 2.9, 0.05},
                                  std::vector<double>{-1.0, 1.5, 0.0, 0.0, -0.95, 0.02}}) {
            c.evaluate({"bias", volts}, device_check::evAll);
            // The evaluation must have produced a positive relaxation time; otherwise forcing it
            // to 0 would prove nothing. It is overwritten after the evaluation, which sets it, and
            // before compute_acnqs_values, which uses it.
            ASSERT_GT(d.nqs_data[0], 0.0);
            d.nqs_data[0] = 0.0;
            for (double f : {1e3, 1e9, 1e11}) {
                d.compute_acnqs_values(f);
                // All six phasors are nonzero and different, so every node's voltage takes part
                // and errors are unlikely to cancel.
                phasors p(c,
                          {cplx(0.3, 0.1), cplx(1.0, -0.2), cplx(-0.1, 0.05), cplx(0.02, 0.0),
                           cplx(0.25, 0.12), cplx(-0.07, 0.03)},
                          f);
                auto const& r = p.r;
                for (auto const& [nqs, qs] :
                     {std::pair{&fo::get_complex_drain_acnqs_current,
                                &fo::get_complex_drain_current},
                      {&fo::get_complex_gate_acnqs_current, &fo::get_complex_gate_current},
                      {&fo::get_complex_bulk_acnqs_current, &fo::get_complex_bulk_current}}) {
                    cplx const a = nqs(d, r);
                    cplx const b = qs(d, r);
                    // The absolute term of 1e-18 keeps the bound above zero when the reference
                    // current vanishes.
                    EXPECT_LT(std::abs(a - b), 1e-9 * std::abs(b) + 1e-18) << f << " " << m;
                }
            }
        }
    }
}

// A positive relaxation time delays the channel: the admittance differs from the quasi-static
// one at high frequency and agrees at low frequency.
TEST(bsim3_acnqs, relaxation_time_matters_only_at_high_frequency) {
    params instance = {{"w", 10.0}, {"l", 1.0}, {"acnqsmod", 1.0}};
    device_check c = make_check(reference_card(0.7), instance);
    ASSERT_TRUE(c.built());
    bsim3& d = as_bsim3(c);
    c.evaluate({"sat", {3.0, 1.5, 0.0, 0.0}}, device_check::evAll);
    // The flag says whether the two currents must agree within 1e-6. Both directions are checked,
    // so a relaxation time without effect fails at 1e12 Hz just as too large an effect fails at 1
    // kHz.
    for (auto const& [f, close] : {std::pair{1e3, true}, {1e12, false}}) {
        d.compute_acnqs_values(f);
        // Only the gate is driven, by 1 V, so the drain current read below is the gate-to-drain
        // transadmittance, where the channel delay shows.
        phasors p(c, {0.0, 1.0, 0.0, 0.0}, f);
        cplx const a = fo::get_complex_drain_acnqs_current(d, p.r);
        cplx const b = fo::get_complex_drain_current(d, p.r);
        EXPECT_EQ(std::abs(a - b) < 1e-6 * std::abs(b), close) << f;
    }
}

} // namespace

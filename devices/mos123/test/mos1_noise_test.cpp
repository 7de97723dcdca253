// The level 1 noise sources at a bias set by hand, against their closed forms: 4kT/R of the
// series resistances, (8/3)kT·gm of the channel (or the geometric form of nlev 3) and the
// flicker laws of nlev 0, 1 and 2, each of m parallel units; their output contributions
// through a known transfer, and the transient noise record.
#include "mos1_access.h"
#include "mos1_fixture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/noise_data.h>

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace mos1_noise_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos1;
using voltaic::plugin::device::mos1_test_access;
using access = mos1_test_access;
using cplx = std::complex<double>;

constexpr double csFourK = 5.5224904e-23; // 4 k (J/K)
constexpr double csKelvin = 300.15;
constexpr double csFrequency = 1000.0;
constexpr double csW = 1e-5;
constexpr double csL = 2e-6;

double relative(double got, double want) {
    return want == 0.0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

// One transistor between d, g and ground with rd = 100 and rs = 50 ohm (when asked), set up
// at 27 °C; a small-signal point whose transfer from each node is known.
class stage {
public:
    explicit stage(params card, params instance = {}) {
        card.insert(card.end(), {{"rd", 100.0}, {"rs", 50.0}});
        EXPECT_TRUE(c.model("n", gc::model::evNType, card));
        instance.insert(instance.end(), {{"w", csW}, {"l", csL}});
        c.add_mos("m1", {"d", "g", "0", "0"}, "n", instance);
        c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
        c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
        EXPECT_TRUE(c.set_up());
        ac.size = c.c.num_nodes();
        ac.allocate_solution_mem();
        ac.frequency = csFrequency;
        ac.omega = 2.0 * M_PI * csFrequency;
    }
    mos1& d() { return c.get("m1"); }
    void transfer(std::uint64_t position, cplx value) {
        std::uint64_t const i = d().node(position);
        ac.solutions[0][2 * i] = value.real();
        ac.solutions[0][2 * i + 1] = value.imag();
    }
    // The slots as an evaluation leaves them for m units: gm and ids of m devices.
    void bias(double gm_one, double ids_one, double m, double mode = 1.0) {
        access::field(d(), "gm") = mode * gm_one * m;
        access::field(d(), "ids") = mode * ids_one * m;
        access::field(d(), "mode") = mode;
    }
    void evaluate() {
        d().init_noise();
        d().evaluate_noise(ac, voltaic::devices::device_input());
    }

    circuit c;
    voltaic::solver::results ac{1, 2};
};

// White sources against 4kT·g, each with its transfer: X(d) = 0.5, X(d') = 1, X(s') = 0.25j,
// X(s) = 0 (ground); rd sees |1 - 0.5|², rs |0.25j|², the channel |1 - 0.25j|².
TEST(mos1_noise, thermal_sources_of_m_units) {
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        stage s({{"kp", 2e-5}}, {{"m", m}});
        s.transfer(mos1::csD, 0.5);
        s.transfer(mos1::csDi, 1.0);
        s.transfer(mos1::csSi, cplx(0.0, 0.25));
        s.bias(2e-4, 1e-4, m);
        s.evaluate();
        mos1& d = s.d();
        voltaic::solver::results const& r = s.ac;
        double const rd = m * csFourK * csKelvin / 100.0;
        double const rs = m * csFourK * csKelvin / 50.0;
        double const sh = m * (2.0 / 3.0) * csFourK * csKelvin * 2e-4;
        EXPECT_LT(relative(mos1::noise::get_rd_i(d, r), rd), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_rs_i(d, r), rs), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_sh_i(d, r), sh), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_rd_v(d, r), rd * 0.25), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_rs_v(d, r), rs * 0.0625), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_sh_v(d, r), sh * (1.0 + 0.0625)), 1e-12);
        EXPECT_EQ(mos1::noise::get_fn_i(d, r), 0.0) << "kf = 0";
        double const sum = mos1::noise::get_rd_v(d, r) + mos1::noise::get_rs_v(d, r) +
                           mos1::noise::get_sh_v(d, r) + mos1::noise::get_fn_v(d, r);
        EXPECT_LT(relative(mos1::noise::get_total(d, r), sum), 1e-12);
        EXPECT_LT(relative(d.mos_shot_noise(), m * 2e-4), 1e-12);
    }
}

// The flicker laws by nlev, each of m units carrying 1/m of the current:
//   nlev 0: m·kf·|id/m|^af / (leff²·cox·f)
//   nlev 1: m·kf·|id/m|^af / (leff·w·cox·f)
//   nlev 2: m·kf·(gm/m)² / (leff·w·cox·f^af)   (also with vto = 0)
// with cox = eps_ox/tox, or 3.45314379969e-4 F/m² for a card without tox.
TEST(mos1_noise, flicker_laws) {
    double const kf = 1e-24;
    double const af = 1.3;
    double const cox_tox = 3.45314379969e-11 / 2e-8;
    double const cox_default = 3.45314379969e-4;
    double const id = 1e-4;
    double const gm = 2e-4;
    struct row {
        char const* what;
        params card;
        double m;
        double cox;
        int law;
    } const rows[] = {
        {"nlev 0", {{"nlev", 0.0}, {"tox", 2e-8}}, 1.0, cox_tox, 0},
        {"nlev 0, m 3", {{"nlev", 0.0}, {"tox", 2e-8}}, 3.0, cox_tox, 0},
        {"nlev 1", {{"nlev", 1.0}, {"tox", 2e-8}}, 2.0, cox_tox, 1},
        {"nlev 2", {{"tox", 2e-8}}, 2.0, cox_tox, 2},
        {"nlev 2, vto 0 given", {{"tox", 2e-8}, {"vto", 0.0}}, 1.0, cox_tox, 2},
        {"nlev 1 without tox", {{"nlev", 1.0}}, 1.0, cox_default, 1},
        {"nlev 2 with tox 0", {{"tox", 0.0}}, 1.0, cox_default, 2},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        params card = r.card;
        card.insert(card.end(), {{"kf", kf}, {"af", af}});
        stage s(card, {{"m", r.m}});
        s.transfer(mos1::csDi, cplx(0.0, 2.0));
        s.bias(gm, id, r.m);
        s.evaluate();
        double want = 0.0;
        switch (r.law) {
        case 0:
            want = r.m * kf * std::pow(id, af) / (csL * csL * r.cox * csFrequency);
            break;
        case 1:
            want = r.m * kf * std::pow(id, af) / (csL * csW * r.cox * csFrequency);
            break;
        default:
            want = r.m * kf * gm * gm / (csL * csW * r.cox * std::pow(csFrequency, af));
            break;
        }
        EXPECT_LT(relative(mos1::noise::get_fn_i(s.d(), s.ac), want), 1e-12);
        EXPECT_LT(relative(mos1::noise::get_fn_v(s.d(), s.ac), 4.0 * want), 1e-12);
    }
}

// nlev 3: g = m·kp'·W/leff·vgst·gdsnoi, in the linear region times (a² + a + 1)/(a + 1) with
// a = 1 - |vds|/vdsat (1.5 at vds = 0); drain and source exchanged give the same noise; a
// negative vgst (cut-off) none. Below nlev 3 an exchanged device takes |gm|.
TEST(mos1_noise, channel_noise_conductance_by_region_and_mode) {
    double const gdsnoi = 0.8;
    struct row {
        char const* what;
        double nlev;
        std::int32_t region;
        double vgst, vdsat, vgs, vgd, mode;
        double factor; // of m·kp'·W/leff·vgst·gdsnoi (nlev 3) or of m·gm
    } const rows[] = {
        {"nlev 3 saturation", 3.0, 2, 0.5, 0.5, 1.2, 0.0, 1.0, 1.0},
        {"nlev 3 linear, vds 0", 3.0, 1, 0.5, 0.5, 1.2, 1.2, 1.0, 1.5},
        {"nlev 3 linear, vds vdsat/2", 3.0, 1, 0.5, 0.5, 1.2, 0.95, 1.0, 1.75 / 1.5},
        {"nlev 3 linear, inverse", 3.0, 1, 0.5, 0.5, 0.95, 1.2, -1.0, 1.75 / 1.5},
        {"nlev 3 cut-off", 3.0, 0, -0.2, 0.0, 0.5, 0.5, 1.0, 1.0},
        {"nlev 3 linear, vdsat 0 (no factor)", 3.0, 1, 0.5, 0.0, 1.2, 1.0, 1.0, 1.0},
        {"nlev 2 normal", 2.0, 2, 0.5, 0.5, 1.2, 0.0, 1.0, 1.0},
        {"nlev 2 inverse", 2.0, 2, 0.5, 0.5, 0.0, 1.2, -1.0, 1.0},
    };
    for (double m : {1.0, 2.0}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", m " + std::to_string(m));
            stage s({{"nlev", r.nlev}, {"gdsnoi", gdsnoi}, {"kp", 3e-5}}, {{"m", m}});
            mos1& d = s.d();
            s.bias(2e-4, 1e-4, m, r.mode);
            access::field(d, "vgst") = r.vgst;
            access::field(d, "vdsat") = r.vdsat;
            access::field(d, "vgs_last") = r.vgs;
            access::field(d, "vgd_last") = r.vgd;
            access::region(d) = r.region;
            double const kp_t = access::field(d, "tkp");
            EXPECT_NEAR(kp_t, 3e-5, 1e-15) << "at tnom";
            double const g = r.nlev == 3.0 ? m * kp_t * csW / csL * r.vgst * gdsnoi * r.factor
                                           : m * 2e-4 * r.factor;
            EXPECT_LT(relative(d.mos_shot_noise(), g), 1e-12);
            s.transfer(mos1::csDi, 1.0);
            s.evaluate();
            double const density = g > 0.0 ? (2.0 / 3.0) * csFourK * csKelvin * g : 0.0;
            EXPECT_LT(relative(mos1::noise::get_sh_i(d, s.ac), density), 1e-12);
        }
    }
}

// A switched-off device and a resistance that counts as zero add nothing; readers without
// noise data give 0.
TEST(mos1_noise, silent_sources) {
    {
        stage s({}, {{"noise", 0.0}});
        mos1& d = s.d();
        EXPECT_EQ(mos1::noise::get_total(d, s.ac), 0.0) << "no noise data";
        s.transfer(mos1::csDi, 1.0);
        s.bias(2e-4, 1e-4, 1.0);
        s.evaluate();
        EXPECT_EQ(mos1::noise::get_sh_i(d, s.ac), 0.0);
        EXPECT_EQ(mos1::noise::get_rd_i(d, s.ac), 0.0);
        EXPECT_EQ(mos1::noise::get_total(d, s.ac), 0.0);
    }
    {
        // rd = 1e-9 is below rmin: no node d', so no drain resistor to make noise (its slot
        // still holds 1e9 S).
        circuit c;
        ASSERT_TRUE(c.model("n", gc::model::evNType, {{"rd", 1e-9}}));
        c.add_mos("m1", {"d", "g", "0", "0"}, "n", {{"w", csW}, {"l", csL}});
        c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
        c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
        ASSERT_TRUE(c.set_up());
        mos1& d = c.get("m1");
        EXPECT_NE(d.state_bits() & mos1::evNoRd, 0U);
        voltaic::solver::results ac(1, 2);
        ac.size = c.c.num_nodes();
        ac.allocate_solution_mem();
        ac.frequency = csFrequency;
        ac.solutions[0][2 * d.node(mos1::csD)] = 1.0;
        d.init_noise();
        d.evaluate_noise(ac, voltaic::devices::device_input());
        EXPECT_EQ(mos1::noise::get_rd_i(d, ac), 0.0);
        EXPECT_EQ(mos1::noise::get_rs_i(d, ac), 0.0) << "rs = 0";
        EXPECT_EQ(mos1::noise::get_sh_i(d, ac), 0.0) << "cut off: gm = 0";
    }
}

// Transient noise: four noise pairs between d'-d, s'-s, d'-s' (twice), random samples in the
// densities' places, and no contributions or total to read.
TEST(mos1_noise, transient_record) {
    stage s({{"kf", 1e-24}});
    mos1& d = s.d();
    voltaic::solver::stamps store;
    d.init_noise(store);
    // The record type's class `noise` (the readers) hides the base's accessor.
    voltaic::devices::noise_data const* n = static_cast<voltaic::devices::device&>(d).noise();
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->tran_mode);
    EXPECT_EQ(n->n_white, 3U);
    EXPECT_EQ(n->n_flicker, 1U);
    EXPECT_EQ(n->pairs.size(), 4U);
    s.bias(2e-4, 1e-4, 1.0);
    voltaic::devices::device_input in;
    in.print_step = 1e-9;
    d.evaluate_noise(s.ac, in);
    EXPECT_NE(mos1::noise::get_rd_i(d, s.ac), 0.0);
    EXPECT_NE(mos1::noise::get_sh_i(d, s.ac), 0.0);
    EXPECT_NE(mos1::noise::get_fn_i(d, s.ac), 0.0);
    EXPECT_EQ(mos1::noise::get_rd_v(d, s.ac), 0.0);
    EXPECT_EQ(mos1::noise::get_fn_v(d, s.ac), 0.0);
    EXPECT_EQ(mos1::noise::get_total(d, s.ac), 0.0);
}

} // namespace
} // namespace mos1_noise_test

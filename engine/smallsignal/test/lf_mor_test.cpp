// The loop finder's numerical core on the series RLC (10 ohm, 1 mH, 1 uF) driven by a
// voltage source, written as its modified nodal stores: the reduced-order search and the
// dense eigen path find the same pole -5000 + j31224.99 rad/s, and the residues at the
// capacitor's node give the closed-form impedance there. The start vectors' generator, the
// pole matching and the trim to the band.
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/smallsignal/crt_random.h"
#include "voltaic/smallsignal/lf_loops.h"
#include "voltaic/smallsignal/lf_mor.h"

#include "ija_fixture.h"
#include "voltaic_test/option_guard.h"

#include "osprey/exception/signal_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using cplx = std::complex<double>;
using newton_test::make_ija;
using voltaic::analysis::crt_random;
using voltaic::analysis::lf_mor;
using voltaic::analysis::lf_pencil;

constexpr double R = 10.0, L = 1e-3, C = 1e-6;

// A circuit's modified nodal stores from its static and dynamic entries (equations 1 .. eqs),
// with the pattern and the complex set-up the solver circuit would give them.
struct pencil_stores {
    pencil_stores(int eqs, std::vector<newton_test::entry> const& g,
                  std::vector<newton_test::entry> const& c)
        : equations(eqs) {
        g_linear = make_ija(eqs, summed(g));
        c_linear = make_ija(eqs, summed(c));
        g_nonlinear = make_ija(eqs, {});
        c_nonlinear = make_ija(eqs, {});
        g_freq = make_ija(eqs, {});
        c_freq = make_ija(eqs, {});
        for (auto* s : {g_linear.get(), c_linear.get()})
            for (int r = 1; r <= s->rows; ++r)
                for (int k = s->row_starts[r - 1]; k < s->row_starts[r]; ++k)
                    pattern.insert_element(r, s->col_index[k], 0.0);
        for (int r = 1; r <= eqs; ++r)
            pattern.insert_element(r, r, 0.0);
        pattern.assemble();
        pattern.preorder();
    }

    // Stamps of one position add up, as the devices' loads do.
    static std::vector<newton_test::entry> summed(std::vector<newton_test::entry> const& in) {
        std::map<std::pair<int, int>, double> sum;
        for (auto const& e : in)
            sum[{e.row, e.col}] += e.value;
        std::vector<newton_test::entry> out;
        for (auto const& [at, v] : sum)
            out.push_back({at.first, at.second, v});
        return out;
    }

    lf_pencil pencil() {
        lf_pencil p;
        p.n = static_cast<std::uint64_t>(equations) + 1;
        p.g_linear = g_linear.get();
        p.g_nonlinear = g_nonlinear.get();
        p.g_freq = g_freq.get();
        p.c_linear = c_linear.get();
        p.c_nonlinear = c_nonlinear.get();
        p.c_freq = c_freq.get();
        p.pattern = &pattern;
        // As the solver circuit sets up its complex matrix: statics on the real parts, the
        // dynamics on the imaginary parts, ordered, mapped again.
        p.setup_complex = [this](voltaic::matrix::bsmp& m) {
            spSetComplex(m.get_frame());
            m.clear();
            m.strip_fills();
            for (auto* s : {g_linear.get(), g_nonlinear.get(), g_freq.get()}) {
                s->map(m);
                s->load();
            }
            for (auto* s : {c_linear.get(), c_nonlinear.get(), c_freq.get()}) {
                s->map_img(m);
                s->load(1e4);
            }
            bool const ok = m.order_and_factorize() == 0;
            for (auto* s : {g_linear.get(), g_nonlinear.get(), g_freq.get()})
                s->map(m);
            for (auto* s : {c_linear.get(), c_nonlinear.get(), c_freq.get()})
                s->map_img(m);
            return ok;
        };
        return p;
    }

    int equations;
    std::unique_ptr<voltaic::matrix::ija> g_linear, g_nonlinear, g_freq, c_linear, c_nonlinear,
        c_freq;
    voltaic::matrix::bsmp pattern{true};
};

// Nodes: 1 in, 2 a, 3 b, 4 the source's branch, 5 the inductor's branch (ground 0).
struct rlc_stores : pencil_stores {
    rlc_stores()
        : pencil_stores(5,
                        {{1, 1, 1.0 / R},
                         {1, 2, -1.0 / R},
                         {2, 1, -1.0 / R},
                         {2, 2, 1.0 / R},
                         {1, 4, 1.0},
                         {4, 1, 1.0},
                         {2, 5, 1.0},
                         {3, 5, -1.0},
                         {5, 2, 1.0},
                         {5, 3, -1.0}},
                        {{3, 3, C}, {5, 5, -L}}) {}
};

cplx const csPole(-R / (2 * L), std::sqrt(1.0 / (L * C) - R * R / (4 * L * L)));
double const csOmega0 = 1.0 / std::sqrt(L * C);
// |Z| at the capacitor's node at the natural frequency: (R + j w L) || 1/(j w C).
double const csZb = std::sqrt(R * R + csOmega0 * csOmega0 * L * L) / (csOmega0 * R * C);

class lf_core : public ::testing::Test {
protected:
    voltaic_test::option_guard options;
    rlc_stores stores;
    crt_random random{123};
};

TEST_F(lf_core, the_reduced_order_search_finds_the_rlc_pole_and_its_residue_at_the_capacitor) {
    lf_pencil const p = stores.pencil();
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    ASSERT_EQ(m.poles.size(), 1U);
    EXPECT_NEAR(m.poles[0].real(), csPole.real(), 1e-6 * std::abs(csPole));
    EXPECT_NEAR(m.poles[0].imag(), csPole.imag(), 1e-6 * std::abs(csPole));
    EXPECT_NEAR(m.poles[0].imag(), 31224.99, 0.005);
    // The whole band subdivides; the boxes far from the pole end after their budget.
    EXPECT_GT(m.boxes_searched, 9U);

    std::vector<std::int32_t> const nodes{1, 2, 3};
    ASSERT_TRUE(m.mor_residue_computation(p, nodes));
    EXPECT_TRUE(m.shifted_matrices.empty());
    EXPECT_EQ(m.reference_matrix, nullptr);
    ASSERT_EQ(m.residues.rows, 2);
    ASSERT_EQ(m.residues.cols, 3);
    cplx const at_b = cplx(m.residues.get(0, 2), m.residues.get(1, 2)) * m.poles[0];
    EXPECT_NEAR(voltaic::analysis::pole_pair_impedance(m.poles[0], at_b, csOmega0), csZb,
                1e-6 * csZb);
    // The source shorts the node "in": no resonance reaches it.
    cplx const at_in = cplx(m.residues.get(0, 0), m.residues.get(1, 0)) * m.poles[0];
    EXPECT_LT(std::abs(at_in), 1e-9 * std::abs(at_b));
}

TEST_F(lf_core, the_dense_path_and_the_reduced_order_path_agree_on_pole_and_impedance) {
    lf_pencil const p = stores.pencil();
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    ASSERT_EQ(m.poles.size(), 1U);
    std::vector<std::int32_t> const nodes{1, 2, 3};
    m.mor_residue_computation(p, nodes);

    voltaic::matrix::bsmp real_matrix(stores.pattern);
    voltaic::solver::linsys ls;
    ls.jacobian = &real_matrix;
    ls.qr_val_mat(*stores.g_linear, *stores.g_nonlinear, *stores.c_linear, *stores.c_nonlinear);
    ls.extract_complex_poles(0.7, 1e10);
    ASSERT_EQ(ls.poles.size(), 1U);
    // The dense path keeps the negated pole.
    cplx const dense(ls.poles[0]->re, ls.poles[0]->im);
    EXPECT_NEAR(std::abs(dense), std::abs(m.poles[0]), 1e-6 * std::abs(m.poles[0]));
    EXPECT_NEAR(std::fabs(dense.real()), -m.poles[0].real(), 1e-6 * std::abs(m.poles[0]));
    EXPECT_NEAR(std::fabs(dense.imag()), m.poles[0].imag(), 1e-6 * std::abs(m.poles[0]));

    ls.compute_residues(*stores.g_linear, *stores.g_nonlinear, nodes);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        cplx const cd =
            cplx(ls.residues.get(0, static_cast<int>(k)), ls.residues.get(1, static_cast<int>(k))) *
            dense;
        cplx const cr =
            cplx(m.residues.get(0, static_cast<int>(k)), m.residues.get(1, static_cast<int>(k))) *
            m.poles[0];
        double const wd = voltaic::analysis::pole_pair_impedance(dense, cd, csOmega0);
        double const wr = voltaic::analysis::pole_pair_impedance(m.poles[0], cr, csOmega0);
        EXPECT_NEAR(wd, wr, 1e-6 * csZb) << "node " << nodes[k];
    }
}

// Two copies of the RLC, unconnected: their poles coincide exactly, so G + s C has two null
// vectors there and the residue at a node is no longer a product of one pair. The search
// finds the pole once (about 6e-5 off: the double pole converges more slowly); each capacitor
// node gets its own copy's closed-form residue (R + s L) / (L C (s - conj s)) all the same,
// each source node none.
TEST(lf_coinciding, two_equal_resonators_get_each_its_own_residue) {
    voltaic_test::option_guard options;
    std::vector<newton_test::entry> g, c;
    for (int copy = 0; copy < 2; ++copy) {
        int const o = 5 * copy;
        for (auto const& e : std::vector<newton_test::entry>{{1, 1, 1.0 / R},
                                                             {1, 2, -1.0 / R},
                                                             {2, 1, -1.0 / R},
                                                             {2, 2, 1.0 / R},
                                                             {1, 4, 1.0},
                                                             {4, 1, 1.0},
                                                             {2, 5, 1.0},
                                                             {3, 5, -1.0},
                                                             {5, 2, 1.0},
                                                             {5, 3, -1.0}})
            g.push_back({e.row + o, e.col + o, e.value});
        c.push_back({3 + o, 3 + o, C});
        c.push_back({5 + o, 5 + o, -L});
    }
    pencil_stores stores(10, g, c);
    lf_pencil const p = stores.pencil();
    crt_random random(123);
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    ASSERT_EQ(m.poles.size(), 1U);
    EXPECT_LT(std::abs(m.poles[0] - csPole), 1e-4 * std::abs(csPole));
    cplx const exact = (R + csPole * L) / (L * C * (csPole - std::conj(csPole)));
    std::vector<std::int32_t> const nodes{1, 3, 6, 8};
    ASSERT_TRUE(m.mor_residue_computation(p, nodes));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(nodes[static_cast<std::size_t>(k)]);
        cplx const r = cplx(m.residues.get(0, k), m.residues.get(1, k)) * m.poles[0];
        if (k % 2 == 1)
            EXPECT_LT(std::abs(r - exact), 1e-6 * std::abs(exact)) << r << " " << exact;
        else
            EXPECT_LT(std::abs(r), 1e-9 * std::abs(exact)) << "the source shorts it";
    }
}

TEST_F(lf_core, the_report_of_the_rlc_lists_one_loop_through_the_capacitor_node) {
    lf_pencil const p = stores.pencil();
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    std::vector<std::int32_t> const nodes{1, 2, 3};
    m.mor_residue_computation(p, nodes);
    voltaic::analysis::lf_report_input in;
    in.poles = m.poles;
    in.residues = &m.residues;
    in.nodes = &nodes;
    in.node_name = [](std::uint64_t i) { return std::string(i == 1 ? "in" : i == 2 ? "a" : "b"); };
    std::ostringstream file, stats;
    EXPECT_EQ(voltaic::analysis::write_loops_report(in, &file, &stats), 1U);
    std::string const text = file.str();
    EXPECT_NE(text.find("\nImportant complex poles - natural frequency and damping factor\n\n"
                        "        0.00503292 MHz     0.158114\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Natural frequencies:       0.00503292M\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nb                             104.8809\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find(
            "\n************** Loop #1 **************\n\n Natural Frequency = 0.005032921 MHz\n"
            " Damping Factor = 0.1581139\n\n Node Name             Impendence @ wn \n\n"
            " b                             104.8809\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nin "), std::string::npos) << "the shorted node has no row";
    EXPECT_EQ(stats.str(), "\nImportant complex poles - natural frequency and damping factor\n\n"
                           "        0.00503292 MHz     0.158114\n");
}

// An RLC ladder of `sections`: from the source node each section has R in series with L to
// its node, which has C and the conductance Gp = C R / L to ground; the last node is open.
// Series impedance L (s + a) and shunt admittance C (s + a) with a = R / L move the lossless
// ladder's modes by -a: s = -a +- j w_k, w_k = (2 / sqrt(LC)) sin((2k - 1) pi / (2 (2N + 1))).
// Equations: 1 the source node, 2 the source's branch, then per section k its mid node
// 3k, its node 3k + 1 and the inductor's branch 3k + 2.
struct ladder_stores : pencil_stores {
    static constexpr double csR = 0.1, csL = 1e-3, csC = 1e-6;
    explicit ladder_stores(int sections)
        : pencil_stores(3 * sections + 2, statics(sections), dynamics(sections)) {}

    static std::vector<newton_test::entry> statics(int sections) {
        std::vector<newton_test::entry> g{{1, 2, 1.0}, {2, 1, 1.0}};
        for (int k = 1; k <= sections; ++k) {
            int const from = k == 1 ? 1 : 3 * (k - 1) + 1, mid = 3 * k, node = 3 * k + 1,
                      branch = 3 * k + 2;
            for (auto const& e : std::vector<newton_test::entry>{{from, from, 1 / csR},
                                                                 {from, mid, -1 / csR},
                                                                 {mid, from, -1 / csR},
                                                                 {mid, mid, 1 / csR},
                                                                 {mid, branch, 1.0},
                                                                 {node, branch, -1.0},
                                                                 {branch, mid, 1.0},
                                                                 {branch, node, -1.0},
                                                                 {node, node, csC * csR / csL}})
                g.push_back(e);
        }
        return g;
    }
    static std::vector<newton_test::entry> dynamics(int sections) {
        std::vector<newton_test::entry> c;
        for (int k = 1; k <= sections; ++k) {
            c.push_back({3 * k + 1, 3 * k + 1, csC});
            c.push_back({3 * k + 2, 3 * k + 2, -csL});
        }
        return c;
    }
    // Mode k (from 1) of the ladder, Im s > 0.
    static cplx pole(int sections, int k) {
        double const w =
            2.0 / std::sqrt(csL * csC) * std::sin((2 * k - 1) * M_PI / (2.0 * (2 * sections + 1)));
        return {-csR / csL, w};
    }
};

// The 150-section ladder limited to 500 Hz holds its five lowest modes (|s| up to 2971 rad/s,
// the sixth at 3629): both paths find exactly those, each within 1e-6 of the closed form and
// of each other; the search stays within its box budget.
TEST(lf_ladder, the_reduced_order_and_the_dense_path_find_the_closed_form_modes_of_a_long_ladder) {
    voltaic_test::option_guard options;
    constexpr int csSections = 150;
    ladder_stores stores(csSections);
    lf_pencil const p = stores.pencil();
    crt_random random(123);
    lf_mor m(random);
    m.freqmax = 500.0;
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    EXPECT_FALSE(m.interrupted);
    EXPECT_EQ(m.boxes_skipped, 0U);
    std::sort(m.poles.begin(), m.poles.end(), voltaic::analysis::sort_compare_func);

    voltaic::matrix::bsmp real_matrix(stores.pattern);
    voltaic::solver::linsys ls;
    ls.jacobian = &real_matrix;
    ls.qr_val_mat(*stores.g_linear, *stores.g_nonlinear, *stores.c_linear, *stores.c_nonlinear);
    ls.extract_complex_poles(0.7, 500.0);
    std::vector<cplx> dense;
    for (auto const& q : ls.poles)
        dense.emplace_back(-q->re, std::fabs(q->im)); // stored negated
    std::sort(dense.begin(), dense.end(), voltaic::analysis::sort_compare_func);

    ASSERT_EQ(m.poles.size(), 5U);
    ASSERT_EQ(dense.size(), 5U);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        cplx const exact = ladder_stores::pole(csSections, k);
        auto const i = static_cast<std::size_t>(k - 1);
        EXPECT_LT(std::abs(m.poles[i] - exact), 1e-6 * std::abs(exact))
            << m.poles[i] << " " << exact;
        EXPECT_LT(std::abs(dense[i] - exact), 1e-6 * std::abs(exact)) << dense[i] << " " << exact;
        EXPECT_LT(std::abs(m.poles[i] - dense[i]), 1e-6 * std::abs(exact));
    }
}

// Over the default band (to 1e10 Hz) the far boxes met Ritz values that are no eigenvalue of
// the circuit (a vector W H y that cancels to rounding) and took them for poles their
// sub-boxes did not confirm: the search subdivided towards the depth limit (millions of
// boxes, hours on this ladder). Passed by, they leave a search of a few dozen boxes. The
// budget bounds whatever still subdivides: the whole band always does, so a budget of 5
// searches it and 4 of its sub-boxes and counts the rest as skipped.
TEST(lf_ladder, the_search_over_the_whole_band_ends_and_stops_at_its_box_budget) {
    voltaic_test::option_guard options;
    ladder_stores stores(20);
    lf_pencil const p = stores.pencil();
    crt_random random(123);
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    (void)m.mor_pole_finder(p);
    EXPECT_FALSE(m.interrupted);
    // One corner box per factor 8 from 2 pi 1e10 down to 2 pi 0.01 rad/s.
    EXPECT_EQ(m.corners_searched, 14);
    auto const corners = static_cast<std::uint64_t>(m.corners_searched);
    EXPECT_LT(m.boxes_searched, 200U * corners);
    EXPECT_EQ(m.boxes_skipped, 0U);
    for (auto const& q : m.poles)
        EXPECT_LT(std::abs(q), 1e5) << "no pole of this ladder lies beyond 6.3e4 rad/s";

    m.max_boxes = 5;
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    (void)m.mor_pole_finder(p);
    EXPECT_EQ(m.boxes_searched, 5U * corners) << "each corner searches its box and 4 sub-boxes";
    EXPECT_GT(m.boxes_skipped, 0U);
}

// Over the default band (to 1e10 Hz) a shift at the centre of the band's box lies some 1e9
// rad/s from every mode of the 150-section ladder (all below 6.33e4 rad/s): the band's box
// alone finds none of them. The corner boxes find them all: every mode lies within freqtol
// (1e-3) of a found pole (the highest crowd closer than that and count as one), every found
// pole within 1e-5 of a mode, and the residues at every node agree with the dense path's.
TEST(lf_ladder,
     the_search_over_the_default_band_finds_every_mode_of_a_long_ladder_and_its_residues) {
    voltaic_test::option_guard options;
    constexpr int csSections = 150;
    ladder_stores stores(csSections);
    lf_pencil const p = stores.pencil();
    crt_random random(123);
    lf_mor m(random);
    m.corner_ratio = 1.0; // the band's box alone
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    EXPECT_FALSE(m.mor_pole_finder(p)) << m.poles.size();

    m.corner_ratio = 8.0;
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    EXPECT_EQ(m.boxes_skipped, 0U);
    std::sort(m.poles.begin(), m.poles.end(), voltaic::analysis::sort_compare_func);
    for (int k = 1; k <= csSections; ++k) {
        cplx const exact = ladder_stores::pole(csSections, k);
        double best = 1e300;
        for (auto const& q : m.poles)
            best = std::min(best, std::abs(q - exact) / std::abs(exact));
        EXPECT_LT(best, 1e-3) << "mode " << k << " " << exact;
    }
    for (auto const& q : m.poles) {
        double best = 1e300;
        for (int k = 1; k <= csSections; ++k)
            best = std::min(best, std::abs(q - ladder_stores::pole(csSections, k)) / std::abs(q));
        EXPECT_LT(best, 1e-5) << q;
    }

    std::vector<std::int32_t> nodes;
    for (int i = 1; i <= stores.equations; ++i)
        nodes.push_back(i);
    ASSERT_TRUE(m.mor_residue_computation(p, nodes));

    voltaic::matrix::bsmp real_matrix(stores.pattern);
    voltaic::solver::linsys ls;
    ls.jacobian = &real_matrix;
    ls.qr_val_mat(*stores.g_linear, *stores.g_nonlinear, *stores.c_linear, *stores.c_nonlinear);
    ls.extract_complex_poles(0.7, 1e10);
    ls.compute_residues(*stores.g_linear, *stores.g_nonlinear, nodes);
    // The residue R p at every node (p the pole as each path keeps it), against the dense
    // path's for the same mode, within 1e-4 of the mode's largest (the two paths differ by
    // about 1e-6 on the worst conditioned modes with OpenBLAS's AVX2 kernels and by up to
    // 3.5e-5 with its AVX-512 ones, whose rounding the dense eigensolution carries; a wrong
    // residue is off by its own size); the modes closer than 1e-2 to
    // a neighbour (the top of the band) are left out, their residues being those of nearly
    // coinciding eigenvalues. The impedance at resonance is no test of the residue: it goes
    // with 1 / Re s, which carries the pole's own error 1e4 times magnified.
    int compared = 0;
    for (std::size_t q = 0; q < m.poles.size(); ++q) {
        cplx const s = m.poles[q];
        if (s.imag() > 5e4)
            continue;
        int d = -1;
        for (std::size_t i = 0; i < ls.poles.size(); ++i) {
            cplx const negated(-ls.poles[i]->re, std::fabs(ls.poles[i]->im));
            if (std::abs(negated - s) < 1e-5 * std::abs(s))
                d = static_cast<int>(i);
        }
        ASSERT_GE(d, 0) << s;
        cplx const dense(ls.poles[static_cast<std::size_t>(d)]->re,
                         ls.poles[static_cast<std::size_t>(d)]->im);
        auto const row = static_cast<int>(2 * q);
        std::vector<cplx> cr, cd;
        double largest = 0.0;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            int const col = static_cast<int>(k);
            cr.push_back(cplx(m.residues.get(row, col), m.residues.get(row + 1, col)) * s);
            cd.push_back(cplx(ls.residues.get(2 * d, col), ls.residues.get(2 * d + 1, col)) *
                         dense);
            largest = std::max(largest, std::abs(cd.back()));
        }
        ASSERT_GT(largest, 0.0);
        for (std::size_t k = 0; k < nodes.size(); ++k)
            EXPECT_LT(std::abs(cr[k] - cd[k]), 1e-4 * largest)
                << "pole " << s << " node " << nodes[k];
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

// An interrupt raised during the third pass of the whole band's box ends the search there:
// no sub-box is searched and the search says it was interrupted.
TEST(lf_ladder, an_interrupt_during_a_pass_ends_the_search) {
    voltaic_test::option_guard options;
    ladder_stores stores(20);
    lf_pencil const p = stores.pencil();
    crt_random random(123);
    lf_mor m(random);
    std::uint64_t passes = 0;
    m.pass_hook = [&](std::uint64_t box, std::uint64_t pass) {
        ++passes;
        if (box == 1 && pass == 3)
            std::raise(SIGINT);
    };
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    osprey::exception::nsSignalStack.push().set_watch({2, 15, 5901, 5902});
    bool const found = m.mor_pole_finder(p);
    bool const seen = osprey::exception::seen_signals({2});
    osprey::exception::nsSignalStack.pop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m.interrupted);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.boxes_searched, 1U);
    EXPECT_EQ(passes, 3U);
}

// The residue step stops before its next node: with the interrupt already seen, the RLC's
// pole gets no residue at any node and the shifted matrices are released all the same.
TEST_F(lf_core, an_interrupt_before_the_residues_leaves_them_uncomputed) {
    lf_pencil const p = stores.pencil();
    lf_mor m(random);
    m.reference_matrix = std::make_unique<voltaic::matrix::bsmp>(stores.pattern);
    ASSERT_TRUE(m.mor_pole_finder(p));
    std::vector<std::int32_t> const nodes{1, 2, 3};
    osprey::exception::nsSignalStack.push().set_watch({2, 15, 5901, 5902});
    std::raise(SIGTERM);
    (void)m.mor_residue_computation(p, nodes);
    osprey::exception::nsSignalStack.pop();
    EXPECT_TRUE(m.interrupted);
    EXPECT_TRUE(m.shifted_matrices.empty());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m.residues.get(0, k), 0.0) << k;
}

TEST(lf_report,
     coinciding_poles_form_one_loop_carrying_the_larger_impedance_and_small_ones_are_na) {
    // Two pole pairs 1e-4 apart (one loop within freqtol 1e-3) and a third far away. Node 1
    // sees the first two (residue 1 and 2 times the pole), node 2 only a weak third pole
    // (below zmin at DC), so node 2 gets no row.
    std::vector<cplx> const poles{{-100.0, 1e4}, {-100.01, 1.0001e4}, {-1e3, 1e6}};
    voltaic::matrix::dmp_matrix residues(6, 2);
    residues.set(0, 0, 1.0);
    residues.set(2, 0, 2.0);
    residues.set(4, 1, 1e-9);
    std::vector<std::int32_t> const nodes{1, 2};
    voltaic::analysis::lf_report_input in;
    in.poles = poles;
    in.residues = &residues;
    in.nodes = &nodes;
    in.node_name = [](std::uint64_t i) { return "n" + std::to_string(i); };
    std::ostringstream file;
    EXPECT_EQ(voltaic::analysis::write_loops_report(in, &file, nullptr), 2U);
    std::string const text = file.str();
    EXPECT_NE(text.find("Loop #2"), std::string::npos);
    EXPECT_EQ(text.find("Loop #3"), std::string::npos);
    // The first loop's column takes the second pole's larger value; the far pole is n/a at n1,
    // and the upper-case exponents start with the first row.
    double const w1 =
        voltaic::analysis::pole_pair_impedance(poles[0], poles[0], std::abs(poles[0]));
    double const w2 =
        voltaic::analysis::pole_pair_impedance(poles[1], 2.0 * poles[1], std::abs(poles[1]));
    ASSERT_GT(w2, w1);
    std::ostringstream row;
    row << std::uppercase << std::left << std::setw(24) << "n1" << std::right << std::setw(14)
        << std::setprecision(7) << w2 << "           n/a\n";
    EXPECT_NE(text.find(row.str()), std::string::npos) << text << "\n" << row.str();
    EXPECT_EQ(text.find("n2 "), std::string::npos) << text;
}

TEST(lf_search, pole_matching_and_the_trim_keep_the_bounds) {
    crt_random r;
    lf_mor m(r);
    m.freqtol = 1e-3;
    std::vector<cplx> const list{{-1.0, 100.0}, {-2.0, 200.0}};
    EXPECT_EQ(m.mor_find_pole_index(list, {-2.0, 200.1}), 1);
    EXPECT_EQ(m.mor_find_pole_index(list, {-1.0, 100.2}), -1) << "strictly below freqtol";
    EXPECT_EQ(m.mor_find_pole_index({}, {-1.0, 100.0}), -1);

    constexpr double two_pi = 6.283185307179586;
    m.freqmin = 1.0;
    m.freqmax = 1e3;
    m.dampmax = 0.6;
    m.poles = {
        {0.0, two_pi * 1.0},      // on the lower bound: kept
        {0.0, two_pi * 1e3},      // on the upper bound: kept
        {0.0, two_pi * 0.5},      // below the band
        {0.0, two_pi * 2e3},      // above it
        {-0.6 * 100.0, 80.0},     // damping exactly 0.6: kept
        {-0.7 * 100.0, 71.41428}, // damping 0.7
    };
    m.mor_trim_pole_list_to_region();
    ASSERT_EQ(m.poles.size(), 3U);
    EXPECT_DOUBLE_EQ(m.poles[0].imag(), two_pi);
    EXPECT_DOUBLE_EQ(m.poles[1].imag(), two_pi * 1e3);
    EXPECT_DOUBLE_EQ(m.poles[2].imag(), 80.0);
}

TEST(crt_random, the_seeded_sequence_is_the_c_runtime_generators_whatever_else_draws) {
    // The runtime generator's first values after srand(1), and after srand(123).
    crt_random a(1);
    std::srand(7);
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}) {
        (void)std::rand(); // another user of the process-wide generator changes nothing here
        EXPECT_EQ(a.next(), expected);
    }
    // Seeding again starts the sequence again.
    crt_random b(5);
    int const first = b.next();
    b.seed(5);
    EXPECT_EQ(b.next(), first);
    for (int i = 0; i < 10000; ++i) {
        int const v = b.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, crt_random::csMax);
    }
}

TEST(crt_random, the_start_vector_is_a_unit_vector_drawn_by_the_polar_method) {
    crt_random r(1);
    lf_mor m(r);
    m.node_count = 5;
    m.mor_setup_starting_vector();
    ASSERT_EQ(m.start_vector.size, 5);
    // The first pair (41, 18467) lies outside the unit circle and is drawn again; the second,
    // u = 6334 (2/32767) - 1, v = 26500 (2/32767) - 1, gives the first entries v f and u f.
    double const u0 = 41 * (2.0 / 32767) - 1, v0 = 18467 * (2.0 / 32767) - 1;
    ASSERT_GE(u0 * u0 + v0 * v0, 1.0);
    double const u = 6334 * (2.0 / 32767) - 1, v = 26500 * (2.0 / 32767) - 1;
    ASSERT_LT(u * u + v * v, 1.0);
    EXPECT_NEAR(m.start_vector.data[0] / m.start_vector.data[1], v / u, 1e-12);
    EXPECT_NEAR(m.start_vector.norm2(), 1.0, 1e-14);
}

} // namespace

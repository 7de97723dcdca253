// The pole-zero analysis' own rules on hand-made inputs: the order and equality of roots, the
// cancellation of coinciding poles and zeros, the result record, the printed report, the
// pole-zero product and the whole-pencil solver on small sparse pencils.
#include "voltaic/smallsignal/analysis_pz.h"

#include "analysis_fixtures.h"

#include "voltaic/matrix/sparse.h"
#include "voltaic/smallsignal/pz_results.h"

#include "osprey/event/transmitter.h"
#include "osprey/mem_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace {

using cplx = std::complex<double>;
using voltaic::analysis::analysis_pz;

// Every text sent to "vlt/stdout_string", joined.
class stdout_text {
public:
    stdout_text()
        : connection_(osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
              text += boost::any_cast<std::string>(a);
          })) {}
    ~stdout_text() { connection_.disconnect(); }
    stdout_text(stdout_text const&) = delete;
    stdout_text& operator=(stdout_text const&) = delete;
    std::string text;

private:
    boost::signals2::connection connection_;
};

// An analysis built from a statement with the given texts and integers (the tolerances given,
// so no global option is read); the task has no circuit.
class pz : public ::testing::Test {
protected:
    std::unique_ptr<analysis_pz>
    make(std::vector<std::pair<std::string, std::string>> const& texts = {},
         std::vector<std::pair<std::string, int>> const& ints = {}) {
        statement = granite::scope();
        statement.set_param("reltol", 1e-6, false);
        statement.set_param("vabstol", 1e-6, false);
        statement.set_param("iabstol", 1e-12, false);
        for (auto const& [n, v] : texts)
            statement.set_param(n, v, false);
        for (auto const& [n, v] : ints)
            statement.set_param(n, v, false);
        voltaic::analysis::statement_view const view{&statement, "pz", "pz0", "pz0", 5};
        return std::make_unique<analysis_pz>(view, task);
    }
    granite::scope statement;
    analyses_test::fixture_task task;
};

TEST_F(pz, parameters_default_as_the_table_declares_and_the_rom_size_has_its_printed_name) {
    auto a = make();
    EXPECT_EQ(a->parameters.get_str(analysis_pz::evInp), "0");
    EXPECT_EQ(a->parameters.get_str(analysis_pz::evType), "vol");
    EXPECT_EQ(a->parameters.get_str(analysis_pz::evPzout), "both");
    EXPECT_EQ(a->parameters.get_str(analysis_pz::evMethod), "qz");
    EXPECT_EQ(a->parameters.get_str(analysis_pz::evInitError), "warn");
    EXPECT_EQ(a->parameters.get_int(analysis_pz::evPzromsize), 500);
    EXPECT_EQ(a->parameters.get_int(analysis_pz::evPzsort), 2);
    EXPECT_EQ(a->scale_mantissa, 1.0);
    EXPECT_EQ(a->scale_exponent, 0);
    EXPECT_EQ(a->pole_limit, 1e12);
    EXPECT_TRUE(a->is_small_signal());
    auto b = make({}, {{"pz_rom_size", 7}});
    EXPECT_EQ(b->parameters.get_int(analysis_pz::evPzromsize), 7);
}

TEST(pz_roots, equality_is_relative_and_zeros_are_not_equal_under_it) {
    EXPECT_TRUE(analysis_pz::equal_real(1.0, 1.0 + 1e-10));
    EXPECT_FALSE(analysis_pz::equal_real(1.0, 1.0 + 1e-8));
    EXPECT_FALSE(analysis_pz::equal_real(0.0, 0.0)); // |a + b| 5e-10 > 0 fails
    EXPECT_TRUE(analysis_pz::approximate_equal(0.0, 0.0, 1e-6));
    // Relative to the first value: 1000 and 1001 pass at 1e-3, 1 and 1.002 do not.
    EXPECT_TRUE(analysis_pz::approximate_equal(1000.0, 1001.0, 1e-3));
    EXPECT_FALSE(analysis_pz::approximate_equal(1.0, 1.002, 1e-3));
}

TEST(pz_roots, roots_sort_by_real_part_then_imaginary_part_keeping_near_equal_ones_in_order) {
    std::vector<cplx> roots = {{-1.0, 2.0}, {-5.0, 0.0}, {-1.0, -2.0}, {-3.0, 1.0}};
    std::stable_sort(roots.begin(), roots.end(), analysis_pz::compare);
    EXPECT_EQ(roots, (std::vector<cplx>{{-5.0, 0.0}, {-3.0, 1.0}, {-1.0, -2.0}, {-1.0, 2.0}}));
    // Two roots within 5e-10 in both parts keep their input order.
    std::vector<cplx> near = {{-2.0, 1.0 + 1e-12}, {-2.0, 1.0}};
    std::stable_sort(near.begin(), near.end(), analysis_pz::compare);
    EXPECT_EQ(near[0], cplx(-2.0, 1.0 + 1e-12));
}

TEST(pz_roots, the_record_numbers_each_list_after_its_base_and_gives_every_root_its_q) {
    voltaic::output::pz_results r;
    r.pole_id.serial = 7;
    r.add_poles({{-1000.0, 0.0}, {-5000.0, 31224.99}});
    ASSERT_EQ(r.poles.size(), 2U);
    EXPECT_EQ(r.poles[0].first, voltaic::output::result_id(7, 1));
    EXPECT_EQ(r.poles[1].first, voltaic::output::result_id(7, 2));
    EXPECT_DOUBLE_EQ(r.poles[0].second.second, 0.5);
    EXPECT_NEAR(r.poles[1].second.second, 3.16228, 1e-5);
    EXPECT_EQ(voltaic::output::pz_results::quality({0.0, 5.0}), 0.0);
    r.clear_roots();
    EXPECT_TRUE(r.poles.empty());
    r.add_poles({{-1.0, 0.0}});
    EXPECT_EQ(r.poles[0].first, voltaic::output::result_id(7, 1)) << "numbering starts again";
}

TEST_F(pz, cancellation_matches_poles_and_zeros_within_the_digits_of_pzsort) {
    struct row {
        int pzsort;
        std::vector<cplx> poles, zeros;
        std::vector<cplx> left_poles, left_zeros, cancelled;
    };
    std::vector<row> const rows = {
        // 0.1 % apart in both parts: cancelled at 3 digits, not at 4.
        {3, {{-1000.0, 500.0}}, {{-1000.9, 500.4}}, {}, {}, {{-1000.0, 500.0}}},
        {4, {{-1000.0, 500.0}}, {{-1000.9, 500.4}}, {{-1000.0, 500.0}}, {{-1000.9, 500.4}}, {}},
        // Outside 1..5 the tolerance is 1e-6.
        {0, {{-1000.0, 0.0}}, {{-1000.0005, 0.0}}, {}, {}, {{-1000.0, 0.0}}},
        {7, {{-1000.0, 0.0}}, {{-1000.01, 0.0}}, {{-1000.0, 0.0}}, {{-1000.01, 0.0}}, {}},
        // Only p1 cancels: the last pole takes its place.
        {2,
         {{-4.0, 0.0}, {-3.0, 0.0}, {-2.0, 0.0}, {-1.0, 0.0}},
         {{-3.0, 0.0}},
         {{-4.0, 0.0}, {-1.0, 0.0}, {-2.0, 0.0}},
         {},
         {{-3.0, 0.0}}},
        // One zero cancels one pole only.
        {2, {{-3.0, 0.0}, {-3.0, 0.0}}, {{-3.0, 0.0}}, {{-3.0, 0.0}}, {}, {{-3.0, 0.0}}},
    };
    for (auto const& r : rows) {
        auto a = make({}, {{"pzsort", r.pzsort}});
        a->poles = r.poles;
        a->zeros = r.zeros;
        a->num_poles = r.poles.size();
        a->num_zeros = r.zeros.size();
        a->cancel_same_pz();
        EXPECT_EQ(a->poles, r.left_poles) << r.pzsort;
        EXPECT_EQ(a->zeros, r.left_zeros) << r.pzsort;
        EXPECT_EQ(a->cancelled_poles, r.cancelled) << r.pzsort;
        EXPECT_EQ(a->num_poles, a->poles.size());
        EXPECT_EQ(a->cancelled_zeros.size(), r.cancelled.size());
    }
}

TEST_F(pz, the_report_prints_ports_function_tables_and_scale_factor_in_its_fixed_layout) {
    auto a = make({{"inp", "in"}, {"outp", "out"}});
    a->poles = {{-1000.0, 0.0}};
    a->scale_mantissa = 1.0;
    a->scale_exponent = 3;
    stdout_text out;
    a->print_result();
    std::string const& t = out.text;
    EXPECT_NE(t.find("\n\n **** INPUT PORT:\n\n        in                                0         "
                     "                      \n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(" **** FUNCTION:\n\n            VOLTAGE GAIN\n"), std::string::npos);
    EXPECT_NE(
        t.find("\n **** SIGNIFICANT POLES\n                 RAD/SEC                   HERTZ\n"),
        std::string::npos);
    EXPECT_NE(t.find("\n    1: -1.00000E+03  0.00000E+00 -1.59155E+02  0.00000E+00  5.00000e-01\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("\n\n **** NO SIGNIFICANT ZEROS ***\n"), std::string::npos);
    EXPECT_NE(t.find("\n\n **** NO CANCELLED POLES FOUND ***\n"), std::string::npos);
    EXPECT_NE(t.find("\n\n **** NO CANCELLED ZEROS FOUND ***\n"), std::string::npos);
    EXPECT_NE(t.find("\n\n *** SCALE FACTOR:\n\n             1.00000e+03\n\n\n"), std::string::npos)
        << t;
}

TEST_F(pz, a_root_on_the_axis_has_no_q_and_large_exponents_print_apart) {
    auto a = make({{"type", "cur"}});
    a->zeros = {{0.0, 1000.0}};
    a->scale_mantissa = 2.5;
    a->scale_exponent = 300;
    stdout_text out;
    a->print_result();
    EXPECT_NE(out.text.find(" UNDEFINED\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("  2.50000e+00 * 10 ** 300\n\n\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("            IMPEDENCE\n"), std::string::npos)
        << "a current input is an impedance";
    // Only the first three characters of the type count: "voltage" is a voltage gain.
    auto b = make({{"type", "voltage"}});
    b->scale_mantissa = 2.5;
    b->scale_exponent = 254;
    stdout_text out2;
    b->print_result();
    EXPECT_NE(out2.text.find("  2.50000e+254\n\n\n"), std::string::npos) << out2.text;
    EXPECT_NE(out2.text.find("            VOLTAGE GAIN\n"), std::string::npos) << out2.text;
}

TEST_F(pz, names_past_32_characters_continue_on_lines_of_their_own) {
    std::string const forty = "abcdefghijklmnopqrstuvwxyzABCDEF01234567"; // 40 characters
    std::string const thirty_two = forty.substr(0, 32);
    auto a = make({{"inp", forty}, {"inn", thirty_two}});
    stdout_text out;
    a->print_result();
    // The port line holds the first 32 characters; the other 8 follow after eight spaces, the
    // second column (exactly 32 characters) needing none.
    std::string const expected = "        " + thirty_two + "  " + thirty_two + "\n" + "        " +
                                 "01234567" + std::string(24, ' ') + " " + std::string(34, ' ') +
                                 "\n";
    EXPECT_NE(out.text.find(expected), std::string::npos) << out.text;
}

TEST_F(pz, the_product_of_poles_and_zeros_is_its_closed_form_times_the_exponent) {
    auto a = make();
    a->poles = {{-1000.0, 0.0}, {-5000.0, 31224.99}, {-5000.0, -31224.99}};
    a->zeros = {{-200.0, 0.0}};
    for (double f : {1.0, 150.0, 1e5}) {
        cplx const s(0.0, 2.0 * M_PI * f);
        cplx expected = s - a->zeros[0];
        for (auto const& p : a->poles)
            expected /= s - p;
        double re = 0.0;
        double im = 0.0;
        int e = 0;
        a->qz_tran_func(f, re, im, e);
        cplx const got = cplx(re, im) * std::pow(10.0, e);
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-12 * std::abs(expected)) << f;
        // The mantissa is kept near 1 (the last rescaling step leaves it below 10 in square).
        EXPECT_LT(std::norm(cplx(re, im)), 10.0);
        EXPECT_GE(std::norm(cplx(re, im)), 0.1);
    }
    // A product that lands on a root is zero: it is left as it is rather than rescaled for ever.
    a->poles.clear();
    a->zeros = {{0.0, 2.0 * M_PI}, {-1.0, 0.0}};
    double re = 1.0;
    double im = 1.0;
    int e = 0;
    a->qz_tran_func(1.0, re, im, e);
    EXPECT_EQ(std::norm(cplx(re, im)), 0.0);
}

// A complex frame of the pencil G + sC given densely as (g, c) pairs, in rows from 1.
struct frame_deleter {
    void operator()(MatrixFrame* f) const { spDestroy(f); }
};
using frame_ptr = std::unique_ptr<MatrixFrame, frame_deleter>;

frame_ptr pencil(int n, std::vector<cplx> const& a) {
    int error = 0;
    frame_ptr f(spCreate(n, 1, &error, 1));
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            cplx const v = a[static_cast<std::size_t>((r - 1) * n + (c - 1))];
            if (v == 0.0)
                continue;
            MatrixElement* e = spGetElement(f.get(), r, c);
            e->Real = v.real();
            e->Imag = v.imag();
        }
    return f;
}

TEST_F(pz, a_triangular_pencil_has_no_core_and_its_pole_comes_from_the_diagonal) {
    // One node: 1 mS and 1 uF to ground, s = -G/C = -1000.
    auto a = make();
    frame_ptr f = pencil(1, {{1e-3, 1e-6}});
    std::vector<cplx> roots;
    ASSERT_TRUE(a->qz_eigen_solver(f.get(), roots));
    ASSERT_EQ(roots.size(), 1U);
    EXPECT_NEAR(roots[0].real(), -1000.0, 1e-9);
    EXPECT_EQ(roots[0].imag(), 0.0);
    // A pole at or beyond 1e12 rad/s is not reported, nor one of a diagonal without C.
    frame_ptr fast = pencil(2, {{1.0, 1e-12}, 0.0, 0.0, {1.0, 0.0}});
    roots.clear();
    ASSERT_TRUE(a->qz_eigen_solver(fast.get(), roots));
    EXPECT_TRUE(roots.empty());
}

// The series RLC driven by a voltage source, unknowns in, a, out, the source's and the
// inductor's branch currents: the poles are -5000 +- j31224.99 rad/s by every method.
std::vector<cplx> series_rlc() {
    double const g = 1.0 / 10.0;
    double const l = 1e-3;
    double const c = 1e-6;
    // rows: in, a, out, i_v, i_l
    return {
        {g, 0},  {-g, 0}, {0, 0},  {1, 0}, {0, 0},  // in: resistor, source current
        {-g, 0}, {g, 0},  {0, 0},  {0, 0}, {1, 0},  // a: resistor, inductor current out
        {0, 0},  {0, 0},  {0, c},  {0, 0}, {-1, 0}, // out: capacitor, inductor current in
        {1, 0},  {0, 0},  {0, 0},  {0, 0}, {0, 0},  // source: V(in) = 0
        {0, 0},  {1, 0},  {-1, 0}, {0, 0}, {0, -l}, // inductor: V(a) - V(out) - sL i = 0
    };
}

TEST_F(pz, the_dense_core_of_the_series_rlc_gives_its_complex_pair_by_every_method) {
    double const im = std::sqrt(1e9 - 2.5e7);
    for (char const* method : {"qz", "qr", "q2"}) {
        auto a = make({{"method", method}});
        frame_ptr f = pencil(5, series_rlc());
        std::vector<cplx> roots;
        ASSERT_TRUE(a->qz_eigen_solver(f.get(), roots)) << method;
        std::stable_sort(roots.begin(), roots.end(), analysis_pz::compare);
        ASSERT_EQ(roots.size(), 2U) << method;
        EXPECT_NEAR(roots[0].real(), -5000.0, 1e-6 * 5000.0) << method;
        EXPECT_NEAR(roots[0].imag(), -im, 1e-6 * im) << method;
        EXPECT_NEAR(roots[1].imag(), im, 1e-6 * im) << method;
    }
    auto none = make({{"method", "muller"}});
    frame_ptr f = pencil(5, series_rlc());
    std::vector<cplx> roots;
    EXPECT_TRUE(none->qz_eigen_solver(f.get(), roots));
    EXPECT_TRUE(roots.empty()) << "an unknown method computes no eigenvalues of the core";
}

TEST(pz_dense, the_dense_work_is_sized_and_refused_above_half_the_memory) {
    EXPECT_EQ(analysis_pz::dense_bytes(0), 0U);
    EXPECT_EQ(analysis_pz::dense_bytes(1000), 4U * 1000U * 1000U * sizeof(double));
    EXPECT_TRUE(analysis_pz::dense_allowed(1000));
    std::uint64_t const physical = osprey::mem_info::physical_memory();
    ASSERT_GT(physical, 0U);
    // The largest core that fits in half the memory, and one that does not.
    auto const n = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(physical / 2) / 32.0));
    EXPECT_TRUE(analysis_pz::dense_allowed(n - 1));
    EXPECT_FALSE(analysis_pz::dense_allowed(2 * n));
    EXPECT_FALSE(analysis_pz::dense_allowed(std::uint64_t{1} << 40))
        << "no overflow for absurd sizes";
}

} // namespace

// The pole-zero analysis end to end: small circuits whose poles, zeros and gain constant have
// closed forms, through the native dialect's .PZ statement, and its refusals.
#include "small_signal_run.h"

#include "voltaic/smallsignal/pz_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

using small_signal_test::job;
namespace ev = voltaic::output::events;

// What the pole-zero events carried: one copy of the record per event.
class pz_record {
public:
    // Connects for the lifetime of the object, so it has to be constructed before the job runs.
    // The record is copied because the tests read it after the run has ended. The list is declared
    // before the connection and therefore exists before the slot can be called.
    pz_record()
        : connection_(ev::nsPoleZeroResults.connect(
              [this](osprey::id, voltaic::output::output_id, voltaic::output::pz_results const* r) {
                  records.push_back(*r);
              })) {}
    // The slot holds this object's address and both copies would share one connection, so
    // destroying a copy would silence the original.
    pz_record(pz_record const&) = delete;
    pz_record& operator=(pz_record const&) = delete;
    // The signal outlives the recorder; left connected, a later run would write into a destroyed
    // object.
    ~pz_record() { connection_.disconnect(); }
    std::vector<voltaic::output::pz_results> records;

private:
    // A plain boost connection does not disconnect when it is destroyed, hence the explicit call
    // in the destructor.
    boost::signals2::connection connection_;
};

// 1 kOhm and 1 uF: one pole at -1/RC = -1000 rad/s and H(s) = 1000 / (s + 1000).
std::string const csRc = "rc\nv1 in 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n";
// 10 Ohm, 1 mH, 1 uF, output across C: H(s) = (1/LC) / (s^2 + (R/L) s + 1/LC), poles
// -R/2L +- j sqrt(1/LC - (R/2L)^2) = -5000 +- j31224.99 rad/s, Q = sqrt(L/C)/R = 3.16228.
std::string const csRlc = "rlc\nv1 in 0 ac 1\nr1 in a 10\nl1 a out 1m\nc1 out 0 1u\n";

TEST(pz_run, the_rc_low_pass_has_one_pole_at_minus_one_over_rc_and_gain_constant_1000) {
    job j;
    pz_record pz;
    // The circuit text ends in a newline, so the statement can be appended directly. A failed run
    // stops the test here, before the record is indexed.
    ASSERT_EQ(j.run(csRc + ".pz in 0 out 0 vol\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    std::string const printed = j.printed();
    // The columns are real and imaginary part in rad/s, the same in hertz, then Q: -1000 / (2 pi)
    // = -159.155, and a real pole has Q 0.5.
    EXPECT_NE(
        printed.find("\n    1: -1.00000E+03  0.00000E+00 -1.59155E+02  0.00000E+00  5.00000e-01\n"),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find("NO SIGNIFICANT ZEROS"), std::string::npos);
    EXPECT_NE(printed.find("NO CANCELLED POLES FOUND"), std::string::npos);
    EXPECT_NE(printed.find("\n\n *** SCALE FACTOR:\n\n             1.00000e+03\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("**       PZ simulation completed       **\n"), std::string::npos);
    ASSERT_EQ(pz.records.size(), 1U);
    auto const& r = pz.records[0];
    ASSERT_EQ(r.poles.size(), 1U);
    // In a root's entry, second.first is the complex value and second.second its Q. The tolerance
    // is relative: 1e-9 of 1000 allows 1e-6 rad/s.
    EXPECT_NEAR(r.poles[0].second.first.real(), -1000.0, 1e-9 * 1000.0);
    EXPECT_NEAR(r.poles[0].second.first.imag(), 0.0, 1e-9);
    EXPECT_TRUE(r.zeros.empty());
    EXPECT_NEAR(r.scale_factor, 1000.0, 1e-9 * 1000.0);
    EXPECT_EQ(r.function_type, 1);
    EXPECT_EQ(r.input_pos, "in");
    EXPECT_EQ(r.output_pos, "out");
    EXPECT_EQ(j.record.analysis_begins, 1U);
    EXPECT_EQ(j.record.analysis_ends, 1U);
}

TEST(pz_run, the_series_rlc_has_its_complex_pair_its_q_and_gain_constant_one_over_lc) {
    job j;
    pz_record pz;
    ASSERT_EQ(j.run(csRlc + ".pz in 0 out 0 vol\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    ASSERT_EQ(pz.records.size(), 1U);
    auto const& r = pz.records[0];
    ASSERT_EQ(r.poles.size(), 2U);
    // 1/LC = 1 / (1e-3 * 1e-6) = 1e9 and (R/2L)^2 = 5000^2 = 2.5e7.
    double const im = std::sqrt(1e9 - 2.5e7); // 31224.99 rad/s
    EXPECT_NEAR(r.poles[0].second.first.real(), -5000.0, 1e-9 * 5000.0);
    // Both poles have the real part -5000, so the imaginary part decides the order and the
    // negative one comes first.
    EXPECT_NEAR(r.poles[0].second.first.imag(), -im, 1e-9 * im) << "sorted by imaginary part";
    EXPECT_NEAR(r.poles[1].second.first.imag(), im, 1e-9 * im);
    EXPECT_NEAR(r.poles[1].second.second, std::sqrt(1e-3 / 1e-6) / 10.0, 1e-9);
    EXPECT_NEAR(r.scale_factor, 1e9, 1e-9 * 1e9);
    EXPECT_TRUE(r.zeros.empty());
    std::string const printed = j.printed();
    // The first pole of the pair in hertz: -5000 / (2 pi) = -795.775 and -31224.99 / (2 pi) =
    // -4969.61.
    EXPECT_NE(printed.find(" -5.00000E+03 -3.12250E+04 -7.95775E+02 -4.96961E+03  3.16228e+00\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("             1.00000e+09\n"), std::string::npos) << printed;
}

TEST(pz_run, a_zero_of_the_transfer_function_is_found_and_a_current_input_gives_an_impedance) {
    // A unit current into in, the response V(in) across R2 in parallel with R1 + C1 in series.
    job j;
    pz_record pz;
    // The input and output port are the same node pair, so the function is the impedance seen at
    // in. No voltage source is needed for a current input.
    ASSERT_EQ(j.run("zero\ni1 0 in ac 1\nr1 in mid 1k\nc1 mid 0 1u\nr2 in 0 1meg\n.pz in 0 in 0 "
                    "cur\n.end\n"),
              0)
        << testing::PrintToString(j.messages.lines());
    ASSERT_EQ(pz.records.size(), 1U);
    auto const& r = pz.records[0];
    EXPECT_EQ(r.function_type, 2);
    // Z(s) = (R2 (R1 + 1/sC)) / (R1 + R2 + 1/sC): zero at -1/(R1 C), pole at -1/((R1 + R2) C).
    ASSERT_EQ(r.zeros.size(), 1U);
    EXPECT_NEAR(r.zeros[0].second.first.real(), -1000.0, 1e-9 * 1000.0);
    ASSERT_EQ(r.poles.size(), 1U);
    // (1e3 + 1e6) * 1e-6 = 1.001 s, which puts the pole near -0.999 rad/s, three decades below the
    // zero.
    double const pole = -1.0 / ((1e3 + 1e6) * 1e-6);
    EXPECT_NEAR(r.poles[0].second.first.real(), pole, 1e-9 * std::fabs(pole));
    // K = R1 R2 / (R1 + R2).
    EXPECT_NEAR(r.scale_factor, 1e3 * 1e6 / (1e3 + 1e6), 1e-9 * 1e3);
    EXPECT_NE(j.printed().find("            IMPEDENCE\n"), std::string::npos);
}

TEST(pz_run, the_reduced_order_path_finds_the_rc_pole_and_without_steps_no_pole) {
    {
        job j;
        pz_record pz;
        // A size of 2 is enough to send even this small circuit down the reduction path, which the
        // printed message confirms. The tolerances below are 1e-6 instead of the 1e-9 used for the
        // whole pencil.
        ASSERT_EQ(j.run(csRc + ".pz in 0 out 0 vol pz_rom_size=2\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        EXPECT_NE(j.printed().find("Large circuit size, model order reduction routine is used.\n"),
                  std::string::npos);
        ASSERT_EQ(pz.records.size(), 1U);
        ASSERT_EQ(pz.records[0].poles.size(), 1U);
        EXPECT_NEAR(pz.records[0].poles[0].second.first.real(), -1000.0, 1e-6 * 1000.0);
        EXPECT_NEAR(pz.records[0].scale_factor, 1000.0, 1e-6 * 1000.0);
    }
    {
        job j;
        pz_record pz;
        // Zero steps is not an error: the run succeeds and still sends one record, with both lists
        // empty.
        ASSERT_EQ(j.run(csRc + ".pz in 0 out 0 vol pz_rom_size=0\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        ASSERT_EQ(pz.records.size(), 1U);
        EXPECT_TRUE(pz.records[0].poles.empty());
        EXPECT_TRUE(pz.records[0].zeros.empty());
        EXPECT_NE(j.printed().find("NO SIGNIFICANT POLES"), std::string::npos);
    }
}

TEST(pz_run, the_reduced_order_path_agrees_with_the_whole_pencil_on_the_rlc) {
    // Index 0 takes the poles of the whole pencil, index 1 those of the reduced one.
    std::vector<std::complex<double>> poles[2];
    int k = 0;
    // Two Krylov steps span the RLC's two states exactly.
    for (char const* size : {"500", "2"}) {
        // A new job and recorder for each size keep the record count at one per run.
        job j;
        pz_record pz;
        ASSERT_EQ(j.run(csRlc + ".pz in 0 out 0 vol pz_rom_size=" + size + "\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        ASSERT_EQ(pz.records.size(), 1U);
        for (auto const& p : pz.records[0].poles)
            poles[k].push_back(p.second.first);
        ++k;
    }
    ASSERT_EQ(poles[0].size(), 2U);
    ASSERT_EQ(poles[1].size(), 2U);
    // Matching by index relies on both runs reporting the poles in the same order. The magnitude
    // of the complex difference covers both parts at once: |p| = sqrt(1/LC) = 31622.8, so about
    // 0.03 rad/s is allowed.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(std::abs(poles[0][i] - poles[1][i]), 0.0, 1e-6 * std::abs(poles[0][i]));
}

// RC ladders longer than the Krylov basis: N sections of 1 kOhm and 1 nF from the source,
// open at the far end, have the poles -(2 / RC) (1 - cos((2j - 1) pi / (2N + 1))). The
// lowest ones converge within a few dozen steps and must keep their digits however long the
// basis grows (balanced QZ on the projected pencil put the lowest of 800 sections 10 % off at
// the default 500 steps and 6e-7 off at 150).
TEST(pz_run, the_reduced_order_path_keeps_the_lowest_poles_of_a_long_ladder) {
    struct row {
        int sections;
        // Appended to the statement unchanged, so a text that is not empty starts with its own
        // space; the empty one leaves the default size in force.
        char const* size;
        char const* why;
    };
    row const rows[] = {
        {800, "", "the default basis of 500 steps"},
        {800, " pz_rom_size=150", "a basis past the lowest poles' convergence"},
        {800, " pz_rom_size=150 method=q2", "the reversed pencil"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        // Section k puts its resistor between n(k-1) and n(k) and its capacitor from n(k) to
        // ground; k = 1 gives "r1 n0 n1 1k" and "c1 n1 0 1n".
        std::string net = "ladder\nv1 n0 0 ac 1\n";
        for (int k = 1; k <= w.sections; ++k)
            net += "r" + std::to_string(k) + " n" + std::to_string(k - 1) + " n" +
                   std::to_string(k) + " 1k\nc" + std::to_string(k) + " n" + std::to_string(k) +
                   " 0 1n\n";
        net += ".pz n0 0 n" + std::to_string(w.sections) + " 0 vol poles" + w.size + "\n.end\n";
        job j;
        pz_record pz;
        ASSERT_EQ(j.run(net), 0) << testing::PrintToString(j.messages.lines());
        EXPECT_NE(j.printed().find("model order reduction routine is used"), std::string::npos);
        ASSERT_EQ(pz.records.size(), 1U);
        std::vector<double> found;
        for (auto const& p : pz.records[0].poles)
            found.push_back(p.second.first.real());
        // Sorted by magnitude, the slowest poles come first, as the formula numbers them;
        // ascending real parts would put them last.
        std::sort(found.begin(), found.end(),
                  [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        ASSERT_GE(found.size(), 5U);
        for (int k = 1; k <= 5; ++k) {
            // RC = 1e-6 s, so for 800 sections and k = 1 this is -2e6 * (1 - cos(pi / 1601)),
            // about -3.85 rad/s. The subtraction from 1 costs digits, but the error of roughly
            // 6e-11 stays far below the 1e-8 allowed.
            double const exact =
                -(2.0 / (1e3 * 1e-9)) *
                (1.0 - std::cos((2.0 * k - 1.0) * std::numbers::pi / (2.0 * w.sections + 1.0)));
            EXPECT_NEAR(found[static_cast<std::size_t>(k - 1)], exact, 1e-8 * std::fabs(exact))
                << "pole " << k;
        }
    }
}

TEST(pz_run, bad_ports_are_refused_before_any_output_is_opened) {
    struct row {
        // Each statement is added to the RC circuit, whose only voltage source lies between in and
        // ground; that is why a voltage input at out is refused.
        std::string statement;
        std::string id;
        std::string why;
    };
    std::vector<row> const rows = {
        {".pz out 0 in 0 vol", "PZ-1", "no voltage source between out and ground"},
        {".pz in in out 0 cur", "PZ-2", "the input port is one node"},
        {".pz in 0 out out vol", "PZ-3", "the output port is one node"},
        {".pz in 0 nosuch 0 vol", "PZ-4", "an unknown node is named"},
        {".pz nosuch 0 out 0 cur", "PZ-4", "an unknown input node is named"},
    };
    for (auto const& r : rows) {
        job j;
        pz_record pz;
        EXPECT_EQ(j.run(csRc + r.statement + "\n.end\n"), 24) << r.why;
        bool seen = false;
        // The whole message list is searched, so other messages before or after the expected one
        // do not matter.
        for (auto const& m : j.messages.seen)
            seen = seen || m.id == r.id;
        EXPECT_TRUE(seen) << r.why << ": " << testing::PrintToString(j.messages.lines());
        EXPECT_TRUE(pz.records.empty()) << r.why;
        // No analysis may have begun: the refusal has to come before the begin event as well as
        // before any result.
        EXPECT_EQ(j.record.analysis_begins, 0U) << r.why;
    }
    job j;
    // The table checks only the message id; this extra run checks that its text carries the
    // offending node name.
    EXPECT_EQ(j.run(csRc + ".pz in 0 nosuch 0 vol\n.end\n"), 24);
    EXPECT_NE(testing::PrintToString(j.messages.lines()).find("nosuch"), std::string::npos)
        << "the node is named";
}

TEST(pz_run, pzout_chooses_what_is_computed_and_an_unknown_choice_still_reports) {
    {
        job j;
        pz_record pz;
        ASSERT_EQ(j.run(csRlc + ".pz in 0 out 0 vol poles\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        ASSERT_EQ(pz.records.size(), 1U);
        EXPECT_EQ(pz.records[0].poles.size(), 2U);
        // Compared exactly because 1.0 is the untouched starting value and not a computed one; the
        // full run on this circuit gives 1e9.
        EXPECT_EQ(pz.records[0].scale_factor, 1.0) << "no scale factor without both lists";
        std::string const printed = j.printed();
        // The report keeps its zeros section and says none were found, even though only poles were
        // asked for.
        EXPECT_NE(printed.find("\n\n **** NO SIGNIFICANT ZEROS ***\n"), std::string::npos);
        EXPECT_NE(printed.find("             1.00000e+00\n"), std::string::npos) << printed;
    }
    {
        job j;
        pz_record pz;
        // An unknown choice computes neither list, yet the run returns 0 and still sends its
        // record and prints its report.
        ASSERT_EQ(j.run(csRlc + ".pz in 0 out 0 vol pzout=xyz\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        ASSERT_EQ(pz.records.size(), 1U);
        EXPECT_TRUE(pz.records[0].poles.empty());
        EXPECT_TRUE(pz.records[0].zeros.empty());
        EXPECT_NE(j.printed().find("NO SIGNIFICANT POLES"), std::string::npos);
    }
}

TEST(pz_run, without_an_ac_source_the_analysis_stops_with_ac_3) {
    job j;
    // The source has only a DC value of 1. Circuit and ports otherwise match the first RC test, so
    // the missing ac value alone causes the refusal.
    EXPECT_EQ(j.run("rc\nv1 in 0 1\nr1 in out 1k\nc1 out 0 1u\n.pz in 0 out 0 vol\n.end\n"), 24);
    bool seen = false;
    for (auto const& m : j.messages.seen)
        seen = seen || m.id == "AC-3";
    EXPECT_TRUE(seen) << testing::PrintToString(j.messages.lines());
}

} // namespace

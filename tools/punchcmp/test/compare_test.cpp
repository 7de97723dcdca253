// The comparison: the tolerance test and its markers, pairing, reruns and modifies, named
// values, .FORCE blocks, pole-zero results and the four waveform methods.
#include "compare.h"
#include "run.h"
#include "test_support.h"

#include <cmath>
#include <sstream>

namespace {

using punchcmp_test::comparer;
using punchcmp_test::header;

// Runs whole comparisons on short punch texts built in memory and checks two results of each: the
// finding bits returned and the text printed. A test joins header() with value or waveform
// builders, and compare() reads both texts and hands them to dp_rerun. It also moves from_, so
// report() and lines_with() see only what the latest compare() printed. Three tests bypass that
// path and call compare_signals, grade_of or intline directly, because they need exact markers,
// grades or areas. Settings on cx last for a whole test, so a test that changes one between cases
// sets it again itself.
class comparison : public comparer {
protected:
    void SetUp() override {
        comparer::SetUp();
        // Set after the base setup, which has to provide cx first. Tests then run with default
        // checking unless they change the mode, as tolerance_table does for each row.
        cx->glDefaultChecking = 1;
    }
    // Both texts read as the reference and the comparison file and compared; the finding bits.
    int compare(std::string const& ref, std::string const& com) {
        punchcmp::PF* r = read(ref, nullptr, "ref.pun");
        punchcmp::PF* c = read(com, nullptr, "com.pun");
        // Taken after both reads, so that anything the reader prints stays out of report() and
        // cannot satisfy or spoil a search in it.
        from_ = output().size();
        return punchcmp::dp_rerun(*cx, r, c);
    }
    // What the comparison printed.
    std::string report() { return output().substr(from_); }
    // The lines of the report that hold the text.
    std::size_t lines_with(std::string const& text) {
        std::istringstream in(report());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            // A line counts once however often it holds the text, so the result is a number of
            // lines and not of occurrences.
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::size_t from_ = 0;
};

// One header followed by all values, so the values belong to the same operating-point section. The
// header's defaults are rerun 1, modify 0 and temperature 27, as the report of identical files
// shows.
std::string op(std::string const& values) {
    return header("OP") + values;
}
std::string value(char const* name, double v, char const* units = "VOLTS") {
    std::ostringstream s;
    // 17 significant digits carry a double through text and back unchanged, so the reader gets the
    // very number the test names and the expected errors can be computed from it.
    s.precision(17);
    s << name << "  YUNITS = " << units << "\n+ 0 " << v << "\n";
    return s.str();
}
// A waveform of a sweep section with the given points.
std::string sweep_wave(char const* name, std::vector<std::pair<double, double>> const& points,
                       char const* units = "VOLTS") {
    std::ostringstream s;
    s.precision(17);
    s << name << "  YUNITS = " << units << "\n";
    for (auto const& [x, y] : points) {
        s << "+ " << x << " " << y << "\n";
    }
    return s.str();
}
// Transient counterpart of sweep_wave: the name line also carries two nodes and a PWL DELAY field,
// and the units are fixed to VOLTS.
std::string tr_wave(char const* name, std::vector<std::pair<double, double>> const& points) {
    std::ostringstream s;
    s.precision(17);
    s << name << " n1 n2  PWL DELAY=  0.0E+00  YUNITS = VOLTS\n";
    for (auto const& [x, y] : points) {
        s << "+ " << x << " " << y << "\n";
    }
    return s.str();
}

// The tolerance test on single values: the level is the smaller magnitude, default checking
// chooses the mode from it, and a failure's marker grades abs*rel against the tolerances.
TEST_F(comparison, tolerance_table) {
    // The expected markers follow from a = |ref - com|, r = a / level and p = a·r. For 1e-13
    // against 2e-13, a is 1e-13 and the level 1e-13, so r = 1 and p = 1e-13, ten times the
    // tolerances' product of 1e-14: one '!'. For 1 against 3, a = 2, r = 2 and p = 4, which gives
    // seven.
    struct row {
        double ref, com;
        int mode;           // 0 default, else the flag set
        char const* marker; // nullptr: passes
        char const* why;
    } const rows[] = {
        {1.0, 1.005, 0, nullptr, "level 1 is above abstol: R-only, r = 0.005 passes"},
        {-1.0, -1.005, 0, nullptr, "a negative value is judged by its magnitude as well"},
        {0.0, 1.0, 0, " <=A=R= ! ! ! ! ! ! !", "level 0: A-only, both errors far over"},
        {0.0, 0.0, 0, nullptr, "no difference"},
        {1e-13, 2e-13, 'o', nullptr, "-AorR: a within abstol passes although r = 1"},
        {1e-13, 2e-13, 'R', " <===R= !", "-Ronly: r = 1 fails, p just over the tolerances"},
        {1.0, 1.0 + 2e-12, 'A', " <=A", "-Aonly: p = 4e-24 is not over the tolerances' 1e-14"},
        {1.0, 3.0, 'a', " <=A=R= ! ! ! ! ! ! !", "-AandR: both over"},
        {1.0, 1.001, 'a', nullptr, "-AandR: the relative error alone is not over"},
        {1.0, NAN, 0, " <=nan= ! ! ! ! ! ! ! !", "not a number"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Mode 0 turns default checking on and leaves the four flags off; a letter does the
        // reverse and sets its own flag. All five are assigned in every row, so no row inherits
        // the mode of the one before.
        cx->glDefaultChecking = r.mode == 0 ? 1 : 0;
        cx->glAonly = r.mode == 'A';
        cx->glRonly = r.mode == 'R';
        cx->glAorR = r.mode == 'o';
        cx->glAandR = r.mode == 'a';
        int failing = 0;
        punchcmp::Isoln ref{};
        punchcmp::Isoln com{};
        char name[] = "V(X)";
        // Both values point to the same local array, so they agree in name, and they are given the
        // same kind as well. The remaining fields are zero from the initialisation.
        ref.name = com.name = name;
        ref.kind = com.kind = punchcmp::et_node;
        ref.value = r.ref;
        com.value = r.com;
        // Clears the record of printed headers, so each row starts as a first comparison would.
        // Since a header may then precede the failing line, the marker is checked at the end of
        // the text only.
        cx->headerPrinted.fill(0);
        std::size_t const before = output().size();
        int const bits = punchcmp::compare_signals(*cx, &ref, &com, punchcmp::et_op, failing);
        std::string const text = output().substr(before);
        if (r.marker == nullptr) {
            EXPECT_EQ(bits, 0);
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(bits, punchcmp::et_failed);
            EXPECT_EQ(failing, 1);
            // The newline is part of the expected tail and the marker begins with its own " <=",
            // so one '!' too many or too few fails the check.
            std::string const tail = std::string(r.marker) + "\n";
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        }
    }
    // Nothing in the loop clears this flag, so the NAN row's mark is still there after it.
    EXPECT_EQ(cx->glNANflag, 1);
}

TEST_F(comparison, grades_of_final_statuses) {
    // The grade depends on the combination of bits and not on the highest one: 2 alone grades 5
    // but 2 + 32 grades 1, and 8 alone grades 4 but 8 + 1 grades 3.
    struct row {
        int status;
        int grade;
    } const rows[] = {{0, 0},  {2 + 32, 1},  {1 + 4, 2}, {8 + 1, 3}, {8, 4},
                      {16, 4}, {256 + 1, 5}, {2, 5},     {128, 5},   {64 + 4, 1}};
    for (auto const& r : rows) {
        EXPECT_EQ(punchcmp::grade_of(r.status), r.grade) << r.status;
    }
}

TEST_F(comparison, identical_files_report_no_findings) {
    std::string const text = op(value("V(A)", 1.0) + value("V(B)", -2.0));
    // The run heading and the temperature are printed even when nothing differs; only the "Found"
    // summaries stay away.
    EXPECT_EQ(compare(text, text), 0);
    EXPECT_NE(report().find("** COMPARING RERUN 1 MODIFY 0 DATA **"), std::string::npos);
    EXPECT_NE(report().find("Temperature: 27\n"), std::string::npos);
    EXPECT_EQ(report().find("Found"), std::string::npos) << report();
}

// Values pair by name and kind, the first unmatched in list order (operating-point values are
// listed newest first); a name twice in the comparison leaves the other without counterpart;
// units are compared for every pair.
TEST_F(comparison, named_values_pair_by_name_and_kind) {
    // With the newest value first, the comparison list is V(A) in AMPS, V(A) in VOLTS, v(b). The
    // reference V(A) takes the AMPS one, hence the units finding, and the VOLTS one is left over.
    // Case counts in names, so V(B) and v(b) do not pair. That makes the three signals without
    // counterpart.
    int const bits =
        compare(op(value("V(A)", 1.0) + value("V(B)", 1.0)),
                op(value("v(b)", 1.0) + value("V(A)", 1.0) + value("V(A)", 1.0, "AMPS")));
    EXPECT_EQ(bits, punchcmp::et_missing_signal | punchcmp::et_units);
    EXPECT_NE(report().find("\nYUNITS for signal V(A) is different.\n  Reference file : VOLTS,  "
                            "Comparison file: AMPS\n\n"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find("Warning : signal V(B)  is not present in the comparison file.\n"),
              std::string::npos);
    EXPECT_NE(report().find("Warning : signal V(A)  is not present in the reference file.\n"),
              std::string::npos);
    EXPECT_NE(report().find("\nFound 3 OP signal(s) without counterpart(s) in the compared "
                            "files.\n"),
              std::string::npos)
        << report();
}

TEST_F(comparison, a_failing_value_prints_its_line_under_the_header) {
    // The width of the name column, here exactly the four characters of V(A), which fixes the
    // spacing of the expected line.
    cx->glMaxSigLen = 4;
    // 1.0 against 1.02 gives a = 0.02, r = 0.02 / 1.0 = 0.02 and p = 0.0004, the three numbers of
    // the expected line in that order.
    int const bits = compare(op(value("V(A)", 1.0)), op(value("V(A)", 1.02)));
    EXPECT_EQ(bits, punchcmp::et_failed);
    EXPECT_NE(report().find("OP comparison by signal name :\n===signal_name=abs========rel="
                            "=======abs*rel===\n V(A)    2.000e-02 (2.000e-02) [4.000e-04]  <="
                            "A=R= ! ! ! ! ! !\n"),
              std::string::npos)
        << report();
    EXPECT_EQ(lines_with("V(A)  "), 1u);
}

TEST_F(comparison, reruns_modifies_titles_and_temperatures) {
    // Both files hold rerun 1 modify 0, with different titles. Beyond that the reference has
    // modify 1 of rerun 1 and the comparison file has rerun 2, so each side lacks one run.
    std::string const ref = header("OP", 1, 0, "-999") + "* TITLE =\n* first\n" +
                            value("V(A)", 1.0) + header("OP", 1, 1) + value("V(A)", 1.0);
    std::string const com = header("OP", 1, 0, "-999") + "* TITLE =\n* other\n" +
                            value("V(A)", 1.0) + header("OP", 2, 0) + value("V(A)", 1.0);
    int const bits = compare(ref, com);
    // The differing titles are printed but add no bit; only the missing runs count as a finding.
    // The temperature -999 is shown as UNKNOWN.
    EXPECT_EQ(bits, punchcmp::et_missing_run);
    for (char const* line :
         {"Run titles for rerun 1 are different\nReference file title:\nfirst\nComparison file "
          "title:\nother\n",
          "Temperature: UNKNOWN\n",
          "Warning : modify number 1 is not present in comparison file.\n",
          "Warning : rerun number 2 is not present in reference file.\n"}) {
        EXPECT_NE(report().find(line), std::string::npos) << line << report();
    }
}

TEST_F(comparison, force_blocks_pair_by_time) {
    auto block = [](char const* time, double v) {
        return ".FORCE\n* PUNCHED NODE VOLTAGES AT TIME=  " + std::string(time) + "\n+ NODE OUT " +
               std::to_string(v) + "\n";
    };
    std::string const ref = header("TR") + block("1.0E-03", 0.5) + block("2.0E-03", 0.5);
    std::string const com = header("TR") + block("1.0E-03", 0.5) + block("1.0E-03", 0.9);
    // The failing pair is 0.5 against 0.9 at 1 ms: a = 0.4 and r = 0.4 / 0.5 = 0.8. The first pair
    // at that time is equal and prints no line, which is why OUT appears on one line only.
    int const bits = compare(ref, com);
    // The second comparison block of the same time is compared with the reference block too
    // (and fails); the reference block at 2 ms has no counterpart.
    EXPECT_EQ(bits, punchcmp::et_failed | punchcmp::et_missing_signal);
    EXPECT_EQ(lines_with(" OUT "), 1u) << report();
    EXPECT_NE(report().find("Warning : TR .FORCE statement at time 2.000000E-03 is not present "
                            "in the comparison file.\n"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find(".FORCE at time = 0.001:\n"), std::string::npos) << report();
}

// The same name under another kind (a node voltage and an inductor current) is no counterpart.
TEST_F(comparison, values_of_other_kinds_are_no_counterparts) {
    auto block = [](char const* kind) {
        return header("TR") + ".FORCE\n* PUNCHED NODE VOLTAGES AT TIME=  1.0E-03\n+ " + kind +
               " L1 1.0\n";
    };
    // Name, time and value are the same and only the kind differs. The two values are therefore
    // never compared, so et_failed is not set, and each is reported as missing from the other
    // file.
    EXPECT_EQ(compare(block("NODE"), block("IND")), punchcmp::et_missing_signal);
    EXPECT_NE(report().find("Warning : signal L1  is not present in the comparison file.\n"),
              std::string::npos);
    EXPECT_NE(report().find("Warning : signal L1  is not present in the reference file.\n"),
              std::string::npos);
}

TEST_F(comparison, dc_end_points_without_first_point_values) {
    // The first .IN DC line has no values and the second has A = 1. Lacking the first-point values
    // in both files is reported with a line but is no finding.
    std::string const text = header("DC") + ".IN DC NODE\n.IN DC NODE A 1\n";
    EXPECT_EQ(compare(text, text), 0);
    EXPECT_NE(report().find("No INDC signals in either file.\n"), std::string::npos) << report();
}

TEST_F(comparison, pole_zero_roots) {
    // Only the poles vary between the two files; the other three root lists are declared empty, so
    // every finding comes from the poles.
    auto result = [](std::string const& poles) {
        return header("PZ") + "IN 0\nOUT 0\nV\n+ 1.0\n**** SIGNIFICANT POLES \n" + poles +
               "**** NO SIGNIFICANT ZEROS \n**** NO CANCELLED POLES \n**** NO CANCELLED ZEROS \n"
               "**** END OF PZ PUNCH OUTPUT \n";
    };
    // -1e-13 against 1e-13 passes the test but crosses the axis; a pole only in the reference
    // is missing.
    int const bits = compare(result("+ -1e-13 0 0\n+ -5 0 0\n"), result("+ 1e-13 0 0\n"));
    EXPECT_EQ(bits, punchcmp::et_failed | punchcmp::et_missing_signal);
    // a = 2e-13, the smaller magnitude is 1e-13, so r = 2 and p = 4e-13. LHP and RHP name the half
    // planes of the reference and the comparison pole; that change of side is what sets et_failed.
    EXPECT_NE(report().find("pole 1 LHP     RHP     2.000e-13  (2.000e+00)  [4.000e-13]  \n"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find("pole 2              missing in comparison file\n"), std::string::npos);
}

// Sweep method: phases wrap, counts print in fields of the compared count's last digit + 1.
TEST_F(comparison, sweep_waveforms) {
    std::vector<std::pair<double, double>> ref_points;
    std::vector<std::pair<double, double>> com_points;
    for (int i = 0; i < 12; ++i) {
        ref_points.emplace_back(i, 1.0);
        // The first three of twelve points are 2 against 1, so a = 1 and r = 1 there and the count
        // is 3/12.
        com_points.emplace_back(i, i < 3 ? 2.0 : 1.0);
    }
    int const bits = compare(header("AC") + sweep_wave("VP(OUT)", {{1, 179}}, "DEGREES") +
                                 sweep_wave("VM(OUT)", ref_points),
                             header("AC") + sweep_wave("VP(OUT)", {{1, -179}}, "DEGREES") +
                                 sweep_wave("VM(OUT)", com_points));
    EXPECT_EQ(bits, punchcmp::et_failed);
    // 179 and -179 degrees lie 2 degrees apart across the wrap, not 358, and r = 2 / 179 =
    // 0.01117. That is still over the tolerance, so the phase is one of the two failing signals.
    EXPECT_NE(report().find("VP(OUT)         1/1     2.000e+00  (1.117e-02)"), std::string::npos)
        << report();
    // The count 12 ends in 2, so the field is 2 + 1 = 3 wide and the 3 is printed behind two
    // blanks.
    EXPECT_NE(report().find("  3/12     1.000e+00  (1.000e+00)"), std::string::npos) << report();
    EXPECT_NE(report().find("\nFound 2 AC signal(s) with absolute and relative errors over the "
                            "thresholds.\n"),
              std::string::npos);
}

TEST_F(comparison, dc_waveform_one_point_short) {
    // The point both files have is equal, so the failure comes from the missing point alone.
    int const bits = compare(header("DC") + sweep_wave("V(X)", {{0, 1}, {1, 2}}),
                             header("DC") + sweep_wave("V(X)", {{0, 1}}));
    EXPECT_EQ(bits, punchcmp::et_failed);
    EXPECT_NE(report().find("1 points missing for signal V(X) in comparison file.\n"),
              std::string::npos)
        << report();
}

// Area method: at most 1000 divisions from x = 0; curves sampled differently but alike pass;
// too few points or x values without a bin fail with a line, never outside the bins.
TEST_F(comparison, transient_waveforms_by_area) {
    // n evenly spaced points on the line from (0, 0) to (1e-3, 1), the same curve for any n. n
    // must be at least 2, since the spacing divides by n - 1.
    auto ramp = [](int n) {
        std::vector<std::pair<double, double>> p;
        for (int i = 0; i < n; ++i) {
            double const x = 1e-3 * i / (n - 1);
            p.emplace_back(x, 1e3 * x);
        }
        return p;
    };
    cx->debug = 8;
    std::string const head = header("TR") + "* TITLE =\n* t\n";
    int bits = compare(head + tr_wave("V(R)", ramp(5000)), head + tr_wave("V(R)", ramp(20000)));
    EXPECT_EQ(bits, 0) << report().substr(report().size() - 2000);
    // maxpts is the larger of the two point counts, while the number of divisions stops at 1000.
    // The debug setting is in force for this comparison only and goes back to 0 before the rows.
    EXPECT_NE(report().find("maxpts = 20000  ndiv = 1000\n"), std::string::npos);
    cx->debug = 0;

    // The same line is expected from every row whatever its points are: 1 for all three errors,
    // not values computed from the curves.
    std::string const fixed = "1.000e+00 (1.000e+00) [1.000e+00]  <=A=R= ! ! ! ! ! ! !\n";
    struct row {
        std::vector<std::pair<double, double>> com;
        char const* why;
    } const rows[] = {
        {{{0.0, 0.0}}, "one point against many"},
        {{{-5e-3, 0.0}, {1e-3, 1.0}}, "a point far before 0"},
        {{{0.0, 0.0}, {NAN, 1.0}}, "an x that is not a number"},
        {{{-2e-3, 0.0}, {-1e-3, 1.0}}, "no positive end"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        bits = compare(head + tr_wave("V(R)", ramp(3)), head + tr_wave("V(R)", r.com));
        EXPECT_EQ(bits, punchcmp::et_failed);
        EXPECT_NE(report().find(fixed), std::string::npos) << report();
    }
    // A curve 5 % higher everywhere fails on its area.
    auto higher = ramp(50);
    for (auto& p : higher) {
        // Scaling every y scales the area of each division by the same factor, so the relative
        // error is 0.05 wherever it is taken.
        p.second *= 1.05;
    }
    bits = compare(head + tr_wave("V(R)", ramp(50)), head + tr_wave("V(R)", higher));
    EXPECT_EQ(bits, punchcmp::et_failed);
    EXPECT_NE(report().find("(5.000e-02)"), std::string::npos) << report();
}

// The area of each division, against hand computation: y = 1 for x in [0, 1], 2 after, over
// four divisions of 0.5 from points at 0, 0.75 (a crossing) and 2.
TEST_F(comparison, area_bins) {
    punchcmp::PT points[] = {{0.0, 1.0}, {0.75, 1.0}, {2.0, 1.0}};
    punchcmp::Wform w{};
    w.points = points;
    w.numpts = 3;
    // Divisions 1 to 4 fill the elements of the same number, and the array has one element more at
    // each end. Element 5 must stay 0, which shows that the last point, exactly on the end at 2,
    // spills nothing over.
    double bins[6] = {};
    ASSERT_TRUE(punchcmp::intline(*cx, &w, bins, 0.5, 4));
    EXPECT_DOUBLE_EQ(bins[1], 0.5);
    // This division runs from 0.5 to 1 and has the point 0.75 inside, so its area is put together
    // from two segments: 0.25 + 0.25.
    EXPECT_DOUBLE_EQ(bins[2], 0.5);
    EXPECT_DOUBLE_EQ(bins[3], 0.5);
    EXPECT_DOUBLE_EQ(bins[4], 0.5);
    EXPECT_DOUBLE_EQ(bins[5], 0.0);
    punchcmp::PT back[] = {{0.0, 1.0}, {0.6, 1.0}, {0.4, 1.0}, {1.0, 1.0}};
    w.points = back;
    w.numpts = 4;
    // Cleared so that no area of the first curve enters the sum below.
    std::fill(std::begin(bins), std::end(bins), 0.0);
    ASSERT_TRUE(punchcmp::intline(*cx, &w, bins, 0.5, 4));
    // The step back across 0.5 is passed over; the curve goes on from 0.6.
    EXPECT_DOUBLE_EQ(bins[1] + bins[2] + bins[3], 1.0);
}

TEST_F(comparison, fourier_phases_wrap) {
    auto four = [](double phase, double magnitude) {
        return header("TR") + "* XUNITS = HERTZ\n" +
               sweep_wave("V(OUT).PHASE.FOURIER", {{1e3, phase}}) +
               sweep_wave("V(OUT).FOURIER", {{1e3, magnitude}});
    };
    // The phases differ by 2 degrees once wrapped, which is still over the tolerance; the
    // magnitudes are equal.
    int const bits = compare(four(179.0, 1.0), four(-179.0, 1.0));
    EXPECT_EQ(bits, punchcmp::et_failed);
    EXPECT_NE(report().find("V(OUT).PHASE.FOURIER     1   1.000e+03  2.000e+00"), std::string::npos)
        << report();
    // The phase's name has .PHASE between V(OUT) and .FOURIER, so this text can match only a line
    // of the magnitude, which passed and must print none.
    EXPECT_EQ(lines_with("V(OUT).FOURIER  "), 0u);
}

} // namespace

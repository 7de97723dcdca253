// The compiler as users run it: bin/polefit with its command line, outputs and exit codes.
#include "fixtures.h"

#include "polefit/s_parameter_data.h"

#include <osprey/testing/launcher_run.h>
#include <prfapi/fitting_results.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using namespace polefit::testing;
using osprey::testing::run_in;

std::string const program = std::string(OSPREY_BUILD_ROOT) + "/bin/polefit";

// Gives a test its own directory with the pi network in a.s2p. A second call with the same name in
// one test would delete the files of the first.
std::filesystem::path pi_dir(std::string const& name) {
    auto const dir = scratch_dir(name);
    write_text(dir / "a.s2p", touchstone_text(2, log_grid(1e6, 50, 201), pi_network));
    return dir;
}

prfapi::fitting_results read_prf(std::filesystem::path const& p) {
    prfapi::fitting_results r;
    // A function that returns a value cannot use the ASSERT macros, so a failed read is recorded
    // here and the test goes on with whatever the record then holds.
    EXPECT_TRUE(r.read_result_file(p.string())) << p;
    return r;
}

bool temp_dir_empty(std::filesystem::path const& dir) {
    return std::filesystem::is_empty(dir / "tmp");
}

TEST(PolefitProgram, FitsAFileAndWritesTheDefaultNames) {
    auto const dir = pi_dir("program_defaults");
    // One-letter format words are accepted, and several outputs can be asked for in one run. All
    // of them pass with exit code 0, although no .wavx file is expected below.
    auto const r = run_in(dir, program,
                          "--input a.s2p --poles 3 --lvlpsv -1 --output prf --output t "
                          "--output s --output w --output p");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("Full compile for single pole:\n  Fitting error with 3 poles = "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("% (with 3 poles)\n"), std::string::npos);
    // A fixed number of poles needs no search, so the heading of the search must not appear.
    EXPECT_EQ(r.out.find("Exploring"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.s2p_Fit.spi3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.s2p_Fit.sp.s2p"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.s2p_Fit.wavx"));
    // There is one .pch file for each element of the upper triangle, three for two ports.
    for (int e = 0; e < 3; ++e)
        EXPECT_TRUE(
            std::filesystem::exists(dir / ("a.s2p_Fit_Poles3_Y" + std::to_string(e) + ".pch")));
    auto const prf = read_prf(dir / "a.s2p_Fit.prf");
    EXPECT_EQ(prf.num_ports, 2u);
    EXPECT_EQ(prf.num_poles, 3u);
    EXPECT_EQ(prf.input_kind, 1u);
    EXPECT_EQ(prf.program_name, "polefit");
    EXPECT_EQ(prf.program_version, "4.3.0b3");
    // 0.023663 is the RMS of the exact data, the same value the fitting test checks, so the limit
    // is relative to the size of the data.
    EXPECT_LT(prf.rms_error, 1e-8 * 0.023663);
    EXPECT_EQ(prf.residues.size(), 4u);
    // The record stores the full 2 x 2 matrix row by row, so index 1 is Y12 and index 2 is Y21.
    // Both come from one fitted element and must be identical.
    EXPECT_EQ(prf.residues.at(1), prf.residues.at(2)); // Y21 is Y12
    // The polynomial ratio of Y11: degree 3 over 3.
    EXPECT_EQ(prf.denominators.size(), 4u);
    // Coefficients run from the constant term upwards, so the last one belongs to s^3 and the
    // ratio is scaled to make it 1.
    EXPECT_EQ(prf.denominators.back(), 1.0);
    EXPECT_TRUE(temp_dir_empty(dir));

    // The model's Touchstone file, read back: S of the exact network within 5e-6.
    polefit::s_parameter_data back;
    back.file_name = (dir / "a.s2p_Fit.sp.s2p").string();
    ASSERT_TRUE(back.read_file());
    EXPECT_EQ(back.num_freqs, 201); // its first point is the DC data and point 0
    // The file's frequencies have six digits too: the exact network at the grid's own.
    std::vector<double> const grid = log_grid(1e6, 50, 201);
    for (int k = 0; k < back.num_freqs; ++k) {
        // Rounding to six significant digits changes a number by at most 5e-6 of its value, the
        // worst case being a number that starts with 1.0.
        EXPECT_NEAR(back.freqs.data[k], csTwoPi * grid[static_cast<std::size_t>(k)],
                    5e-6 * back.freqs.data[k]);
        cmatrix const s =
            s_from_y(pi_network(cplx(0.0, csTwoPi * grid[static_cast<std::size_t>(k)])), 50.0);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // Six significant digits per number.
                cplx const want = s[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                // The points lie side by side in one wide matrix: point k takes columns 2k and 2k
                // + 1. The extra 1e-12 keeps the tolerance above zero for values close to zero.
                EXPECT_NEAR(back.s_real.get(i, j + 2 * k), want.real(),
                            5e-6 * std::fabs(want.real()) + 1e-12);
                EXPECT_NEAR(back.s_imag.get(i, j + 2 * k), want.imag(),
                            5e-6 * std::fabs(want.imag()) + 1e-12);
            }
    }
}

TEST(PolefitProgram, ExpressionOutputPathsAndFormatWords) {
    auto const dir = scratch_dir("program_paths");
    std::filesystem::create_directories(dir / "out");
    // Covers a longer abbreviation of a format word, a path given after the word, the same format
    // asked for twice, and the word none next to real outputs. In the second prf output the text
    // after the next :// is dropped, which leaves first.prf.
    auto const r = run_in(dir, program,
                          "--expression '0.03 - 4e5/(s + 2e7)' --poles 1 --output prf "
                          "--output touch://out/x --output prf://first.prf://ignored "
                          "--output none");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_TRUE(std::filesystem::exists(dir / "first.prf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Fit.prf")); // the later prf path wins
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "x.s1p"));
    auto const prf = read_prf(dir / "first.prf");
    // The record tells the two kinds of input apart: 2 for an expression, whose text becomes the
    // input name, and 1 for a file.
    EXPECT_EQ(prf.input_kind, 2u);
    EXPECT_EQ(prf.input_name, "0.03 - 4e5/(s + 2e7)");
    ASSERT_EQ(prf.poles.size(), 1u);
    EXPECT_NEAR(prf.poles[0].real(), -2e7, 2e7 * 1e-8);
    EXPECT_NEAR(prf.dconsts[0], 0.03, 1e-10);

    // A parameter without an equals sign and one with two are each reported once, but the run goes
    // on and succeeds. A value that is not a number ends the run instead, as a row of the bad
    // input test shows.
    auto const second = run_in(dir, program,
                               "--expression '1/(s+a) + b' --parameter a=1e3 --parameter b=2 "
                               "--parameter c --parameter d=1=2 --poles 1 --output prf");
    ASSERT_EQ(second.code, 0) << second.all();
    EXPECT_EQ(second.err, "Incorrect syntax of parameter value\nIncorrect syntax of parameter "
                          "value\n");
    // With an expression there is no file name to build on, so the default name is plain Fit.prf.
    // The first run must not have left this file, which was checked above.
    auto const fit = read_prf(dir / "Fit.prf");
    // With a = 1e3 and b = 2 the expression has its pole at -1000 and the constant 2, which shows
    // that both good parameters were used.
    EXPECT_NEAR(fit.poles[0].real(), -1e3, 1e-5);
    EXPECT_NEAR(fit.dconsts[0], 2.0, 1e-9);
}

TEST(PolefitProgram, BadInputRows) {
    auto const dir = pi_dir("program_bad");
    // The option line asks for a lower-case s as its parameter, which must be refused although the
    // data lines below it are complete.
    write_text(dir / "lower.s2p", "# GHz s RI R 50\n1 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n");
    write_text(dir / "v2.s2p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n");
    // Each row is one command line with its exit code and a piece of the expected error text. Code
    // 20 stands for errors in the arguments, 21 for an input that cannot be opened, 22 for one
    // that cannot be parsed and 25 for an output that cannot be written.
    struct row {
        std::string args;
        int code;
        std::string message;
        char const* why;
    } const rows[] = {
        {"--input missing.s1p --poles 2 --output prf", 21, "Could not open file: missing.s1p",
         "missing file"},
        {"--input lower.s2p --poles 2 --output prf", 22, "Error in S parameter file",
         "parameter s"},
        {"--input v2.s2p --poles 2 --output prf", 22,
         "line 1: keyword [Version]: Touchstone version 2 files are not read", "version 2"},
        {"--input a.s2p --poles 2 --output prfx", 20, "ERROR: Unrecognized output format: prfx",
         "longer than the name"},
        {"--input a.s2p --poles 2 --output punch", 20, "ERROR: Unrecognized output format: punch",
         "not a prefix"},
        {"--input a.s2p --poles 2 --output PRF", 20, "ERROR: Unrecognized output format: PRF",
         "case-sensitive"},
        {"--input a.s2p --poles 3 --minpoles 2 --output prf", 20,
         "ERROR: You must specify either --poles or --minpoles and --maxpoles.", "both"},
        {"--input a.s2p --minpoles 2 --output prf", 20,
         "ERROR: You must specify either --poles or --minpoles and --maxpoles.", "one bound"},
        {"--input a.s2p --minpoles 5 --maxpoles 2 --output prf", 20,
         "ERROR: --minpoles 5 is greater than --maxpoles 2.", "range upside down"},
        {"--input a.s2p --poles 2", 20,
         "ERROR: You must specify either --input or --expression, and --output.", "no output"},
        {"--input a.s2p --poles 2 --output prf://", 20, "names no file", "empty path"},
        {"--expression 's' --parameter a=x --poles 1 --output prf", 20,
         "ERROR: The parameter value a=x is not a number.", "parameter value"},
        {"--input a.s2p --poles 2 --output prf:///nonexistent/x.prf", 25,
         "Error writing output file: /nonexistent/x.prf", "unwritable prf"},
        {"--input a.s2p --poles 2 --output touchstone:///nonexistent/x", 25,
         "Error writing output file: /nonexistent/x.s2p", "unwritable Touchstone"},
    };
    for (row const& c : rows) {
        SCOPED_TRACE(c.why);
        auto const r = run_in(dir, program, c.args);
        EXPECT_EQ(r.code, c.code) << r.all();
        // Only a part of the error output has to match, so other text around the message does not
        // matter.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A run that fails must also leave nothing behind in the temporary directory.
        EXPECT_TRUE(temp_dir_empty(dir));
    }
    // The printed list has to agree with the codes that the rows above expect.
    auto const codes = run_in(dir, program, "--exitcodes");
    EXPECT_NE(codes.out.find("25  Error writing output file."), std::string::npos) << codes.out;
    EXPECT_NE(codes.out.find("22  Error parsing s-parameter file."), std::string::npos);
}

TEST(PolefitProgram, PoleCountSearchIsOrderedAndThreadIndependent) {
    auto const dir = pi_dir("program_search");
    std::string outputs[2];
    int i = 0;
    // The same search runs with one and with four processors. The outputs are compared as whole
    // texts, so neither the order of the lines nor a printed digit may depend on which candidate
    // finishes first.
    for (char const* cpus : {"1", "4"}) {
        auto const r = run_in(dir, program,
                              std::string("--input a.s2p --minpoles 2 --maxpoles 5 --lvlpsv -1 "
                                          "--output none --numcpus ") +
                                  cpus);
        ASSERT_EQ(r.code, 0) << r.all();
        outputs[i++] = r.out;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    std::string const& out = outputs[0];
    // The first group is the number of poles, the second the error without its percent sign.
    std::regex const line("  Fitting error with ([0-9]+) poles = ([^%]+)%\n");
    std::vector<std::pair<int, double>> errors;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        errors.emplace_back(std::stoi((*it)[1]), std::stod((*it)[2]));
    // This has to be an assertion: the checks below use the indices 0 to 4 directly.
    ASSERT_EQ(errors.size(), 5u) << out; // four candidates and the full compile
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(errors[static_cast<std::size_t>(k)].first, 2 + k);
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // output begins.
    EXPECT_EQ(out.rfind("Exploring multiple poles with partial compile:\n", 0), 0u);
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (errors[static_cast<std::size_t>(k)].second <
            errors[static_cast<std::size_t>(best)].second)
            best = k;
    // Candidate 0 has two poles, so the full compile must use 2 + best. If the third candidate had
    // the smallest error, best would be 2 and the count 4.
    EXPECT_EQ(errors[4].first, 2 + best);
    EXPECT_NE(out.find("\n\nFull compile for single pole:\n"), std::string::npos);
    EXPECT_NE(out.find("(with " + std::to_string(2 + best) + " poles)\n"), std::string::npos);

    // Skipping the fit takes precedence over the pole range: nothing is searched, and the record
    // has no poles or polynomials. The measured data is still written, one entry for each of the
    // four matrix positions.
    auto const skip = run_in(dir, program,
                             "--input a.s2p --minpoles 2 --maxpoles 5 --skip_fitting 1 "
                             "--output prf://skip.prf");
    ASSERT_EQ(skip.code, 0) << skip.all();
    EXPECT_EQ(skip.out, "Skipping fitting process\n");
    auto const prf = read_prf(dir / "skip.prf");
    EXPECT_EQ(prf.num_poles, 0u);
    EXPECT_TRUE(prf.numerators.empty());
    EXPECT_EQ(prf.measured_y.size(), 4u);
}

// scikit-rf, when the system interpreter has it, reads the model's Touchstone file.
TEST(PolefitProgram, TouchstoneOutputReadByScikitRf) {
    // The shell returns a nonzero status both when the interpreter is missing and when the import
    // fails, and either way the test is skipped rather than failed.
    if (std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 has no skrf (python3-scikit-rf)";
    auto const dir = pi_dir("program_skrf");
    auto const r =
        run_in(dir, program, "--input a.s2p --poles 3 --lvlpsv -1 --output touchstone://fit");
    ASSERT_EQ(r.code, 0) << r.all();
    // The same file is read by the program's own reader and by the library, so the comparison
    // covers how each of them places S12 and S21 in a two-port file.
    polefit::s_parameter_data own;
    own.file_name = (dir / "fit.s2p").string();
    ASSERT_TRUE(own.read_file());
    // The script prints one line per matrix entry, in the order of frequency, row and column. The
    // loops at the end must keep this order, because the numbers are matched by position alone.
    // The leading S marks the lines to be kept.
    std::string script = "import skrf\nn = skrf.Network('" + (dir / "fit.s2p").string() +
                         "')\nfor k in range(len(n.f)):\n  for i in range(2):\n"
                         "    for j in range(2):\n      print('S', repr(n.s[k, i, j].real), "
                         "repr(n.s[k, i, j].imag))\n";
    write_text(dir / "read.py", script);
    auto const py = run_in(dir, "/usr/bin/python3", "read.py");
    ASSERT_EQ(py.code, 0) << py.all();
    // Only the lines of the script: the library may print notes of its own.
    std::istringstream all(py.out);
    std::string values, text;
    while (std::getline(all, text))
        if (text.rfind("S ", 0) == 0)
            values += text.substr(2) + "\n";
    std::istringstream in(values);
    for (int k = 0; k < own.num_freqs; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double re = 0.0, im = 0.0;
                // If the script printed too few numbers, the test stops here instead of comparing
                // zeros with the data.
                ASSERT_TRUE(in >> re >> im);
                // Both readers parse the same digits, so only a difference in the last places of a
                // double is allowed, not the rounding of the file.
                EXPECT_NEAR(re, own.s_real.get(i, j + 2 * k), 1e-15);
                EXPECT_NEAR(im, own.s_imag.get(i, j + 2 * k), 1e-15);
            }
}

} // namespace

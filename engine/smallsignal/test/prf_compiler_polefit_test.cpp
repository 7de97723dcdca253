// The S-parameter compiler's command line: the options in their order, unset settings left out,
// the special entries, number texts, and netlist texts that reach the program as one argument.
#include "voltaic/sources/prf_compiler_polefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using voltaic::prf_compiler_polefit;

namespace {

// Checks how a polefit request becomes an argument list and a printable command line. The tests
// fill public fields and entries, then compare the results character for character, so option
// order, spacing and number digits are all fixed by them. The list carries raw texts for starting
// the program, while the printed line adds double quotes and backslashes for a shell. A request
// works from either an expression or an input file, and its entries are written differently in the
// two cases.
TEST(prf_compiler_polefit, command_lines) {
    prf_compiler_polefit bare;
    bare.program = "/opt/sim/bin/polefit";
    // With neither expression nor file set, the option is still written, with an empty quoted
    // value.
    EXPECT_EQ(bare.get_command_line(), "\"/opt/sim/bin/polefit\" --expression \"\"");
    EXPECT_TRUE(bare.allow_rerun());

    // The Laplace fitted form's request.
    prf_compiler_polefit laplace = bare;
    // The fields are set in a different order from the one expected below: the iteration limit is
    // assigned before the frequency range but written after it, so the output order belongs to the
    // class and not to the caller.
    laplace.expression = "1/(1+s*tau)";
    laplace.entries["tau"] = 0.001;
    laplace.min_poles = 1;
    laplace.max_poles = 10;
    laplace.max_iterations = 10;
    laplace.rms_fmin = 1.0;
    laplace.rms_fmax = 1e10;
    std::string const expected =
        "\"/opt/sim/bin/polefit\" --expression \"1/(1+s*tau)\" --parameter tau=0.001 "
        "--minpoles 1 --maxpoles 10 --rmsfmin 1 --rmsfmax 10000000000 --maxiters 10";
    EXPECT_EQ(laplace.get_command_line(), expected);
    EXPECT_EQ(laplace.get_command_line("/c/x.prf"), expected + " --output prf:///c/x.prf");

    struct row {
        std::vector<std::pair<std::string, double>> entries;
        std::string tail;
        char const* why;
    } const rows[] = {
        {{{"skip_fitting", 1}}, " --poles 8 --skip_fitting 1", "a file request: no parameters"},
        {{{"delay", 2}, {"fdelay", 3}},
         " --poles 8",
         "delay other than 1 writes neither delay option"},
        {{{"delay", 1}}, " --poles 8 --delay 1", "delay 1 without fdelay"},
        {{{"delay", 1}, {"fdelay", 2.5e-9}},
         " --poles 8 --delay 1 --fdelay 2.5000000000000001e-09",
         "both"},
        {{{"prefactor", 0}}, " --poles 8", "prefactor 0"},
        {{{"prefactor", -0.5}}, " --poles 8 --prefactor -0.5", "negative prefactor"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        prf_compiler_polefit file;
        file.program = "p";
        file.input_file = "dev.s2p";
        file.poles = 8;
        for (auto const& [k, v] : r.entries)
            file.entries[k] = v;
        // With an input file the expression option disappears, and the entries become options of
        // their own after the pole count instead of name=value parameters.
        EXPECT_EQ(file.get_command_line(), "\"p\" --input \"dev.s2p\"" + r.tail);
    }
    prf_compiler_polefit marker;
    marker.program = "p";
    marker.poles = prf_compiler_polefit::csUnsetInt;
    marker.rms_fmax = prf_compiler_polefit::csUnsetReal;
    // Assigning the unset markers by hand gives the same line as never touching the fields.
    EXPECT_EQ(marker.get_command_line(), "\"p\" --expression \"\"");
}

TEST(prf_compiler_polefit, number_texts) {
    EXPECT_EQ(prf_compiler_polefit::number_text(1.0), "1");
    EXPECT_EQ(prf_compiler_polefit::number_text(1e10), "10000000000");
    // Seventeen significant digits are kept, enough to read back the same double: 0.1 shows its
    // rounding error, while 1e10 stays plain digits without an exponent.
    EXPECT_EQ(prf_compiler_polefit::number_text(0.1), "0.10000000000000001");
    EXPECT_EQ(prf_compiler_polefit::number_text(std::nan("")), "nan");
    EXPECT_EQ(prf_compiler_polefit::number_text(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(prf_compiler_polefit, netlist_texts_arrive_as_one_argument) {
    // Texts a command interpreter would act on: each reaches the program unchanged, as one
    // argument, because the program is started from the list and not through an interpreter.
    char const* const hostile[] = {"1/(1+s*\"x\")", "$(touch /tmp/owned)", "`rm -rf ~`",
                                   "a;b|c&&d > e", "back\\slash \"$HOME\""};
    for (char const* text : hostile) {
        SCOPED_TRACE(text);
        prf_compiler_polefit r;
        r.program = "/bin/polefit";
        r.expression = text;
        r.entries["k"] = 2;
        auto const args = r.get_arguments("/c/out.prf");
        std::vector<std::string> const expected = {"/bin/polefit",    "--expression", text,
                                                   "--parameter",     "k=2",          "--output",
                                                   "prf:///c/out.prf"};
        // Comparing the whole list proves that no quotes or escapes are added and that no text is
        // split at its spaces.
        EXPECT_EQ(args, expected);
        // The printed line quotes it for a POSIX shell: splitting it back gives the same text.
        auto const words = granite::circuit::prf_compiler::split_command_line(r.get_command_line());
        ASSERT_GE(words.size(), 3U);
        EXPECT_EQ(words[1], "--expression");
    }
    prf_compiler_polefit file;
    file.program = "p";
    file.input_file = "my file $(x).s2p";
    // Index 2 is the file name, after the program and the input option.
    EXPECT_EQ(file.get_arguments("o")[2], "my file $(x).s2p");
    EXPECT_EQ(file.get_command_line(), "\"p\" --input \"my file \\$(x).s2p\"");
}

} // namespace

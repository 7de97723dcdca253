// Spectre netlists as users run them: a Spectre subcircuit included from a native netlist, a
// Spectre netlist carrying its analysis in a native block (as a .scs file and as
// "spectre://"), their operating points against the divider's closed form, and the exit code
// of the netlists that must fail.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class spectre_netlist : public program {
protected:
    void write(std::string const& name, std::string const& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // V(mid) of the operating point that the run of `netlist` wrote with "-o ascii".
    double mid(std::string const& netlist) const {
        point op;
        (void)result_files::read_ascii_and_op(dir / (netlist + ".ascii.op"), op);
        return result_files::value(op, "mid");
    }
};

std::string const divider = "subckt rdiv (a b m)\nR1 (a m) resistor r=1k\nR2 (m b) resistor "
                            "r=3k\nends rdiv\n";

// 10 V over 1k and 3k: V(mid) = 10 * 3k / (1k + 3k) = 7.5 V.
TEST_F(spectre_netlist, a_spectre_subcircuit_gives_the_divider) {
    write("rdiv.scs", divider);
    write("top.vlt", "top\nV1 in 0 dc 10\nX1 in 0 mid rdiv\n.INCLUDE \"rdiv.scs\"\n.OP\n.END\n");
    auto const included = run("top.vlt -o ascii");
    ASSERT_EQ(included.code, 0) << included.all();
    EXPECT_NEAR(mid("top.vlt"), 7.5, 1e-9);

    std::string const spectre_top = "top\n" + divider +
                                    "simulator lang=spice\nV1 in 0 dc 10\nX1 in 0 mid rdiv\n"
                                    ".OP\nsimulator lang=spectre\n";
    write("top.scs", spectre_top);
    auto const by_extension = run("top.scs -o ascii");
    ASSERT_EQ(by_extension.code, 0) << by_extension.all();
    EXPECT_NEAR(mid("top.scs"), 7.5, 1e-9);

    write("top.net", spectre_top);
    auto const by_prefix = run("spectre://top.net -o ascii");
    ASSERT_EQ(by_prefix.code, 0) << by_prefix.all();
    EXPECT_NEAR(mid("top.net"), 7.5, 1e-9);
}

// Netlists that cannot be read end with the parser's exit code and their message, never with
// the scanner ending the process.
TEST_F(spectre_netlist, bad_input_ends_with_21) {
    struct row {
        std::string text;
        char const* message;
        char const* why;
    } const rows[] = {
        {"t\nR1 (a b resistor\n", "(PARSER-2)", "an unclosed pin list"},
        {"t\n]\n", "(PARSER-2)", "a stray closing bracket"},
        {"t\ninclude \"missing.scs\"\n", ".include path is invalid: ", "a missing include"},
        {"t\nR1 (a b) resistor r=" + std::string(2 << 20, 'x') + "\n", "(PARSER-30)",
         "a line of 2 MiB"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        write("bad.scs", row.text);
        auto const r = run("bad.scs -o none");
        EXPECT_EQ(r.code, 21) << r.all();
        EXPECT_NE(r.all().find(row.message), std::string::npos) << r.all();
    }
}

} // namespace

// Transient runs that cannot go on, as users meet them: the message names the step that
// failed and the time it started from, and the run ends with its exit code.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "program_run.h"

using namespace program_run;

namespace {

class step_failure_netlist : public program {};

// A half-wave rectifier at constant steps of 10 us: junction limiting is off in transient
// (unless "tran_limiting"), so the first steep step of the junction diverges, and a
// constant-step run has no client that offers a smaller step to retry it. The message quotes
// the failed 1e-05 s step and a start time on the step grid, never the "no proposal" value
// of 1.79769e+308 s. With a backup ("const_backup") the same circuit runs through.
TEST_F(step_failure_netlist, constant_steps_without_backup_quote_the_failed_step) {
    std::string const circuit =
        "V1 in 0 SIN(0 10 1k)\nD1 in out dmod\nR1 out 0 1k\n.MODEL dmod D (is=1e-14 tnom=27)\n"
        ".PUNCH TRAN V(out)\n";
    std::ofstream(dir / "const.vlt") << "rectifier\n"
                                     << circuit << ".TRAN 10u 2m stepctrl=const\n.END\n";
    result const r = run("const.vlt -o none");
    EXPECT_EQ(r.code, 24) << r.all();
    EXPECT_EQ(r.all().find("1.79769e+308"), std::string::npos) << r.all();
    EXPECT_EQ(r.all().find("(TRAN-19)"), std::string::npos) << r.all();
    std::smatch m;
    std::string const all = r.all();
    ASSERT_TRUE(std::regex_search(
        all, m,
        std::regex(
            "The time step ([0-9.e+-]+) s from time ([0-9.e+-]+) s failed[^\n]*\\(TRAN-52\\)")))
        << all;
    EXPECT_DOUBLE_EQ(std::stod(m[1].str()), 1e-5);
    double const from = std::stod(m[2].str());
    EXPECT_GE(from, 0.0);
    EXPECT_LT(from, 2e-3);
    EXPECT_NEAR(from / 1e-5, std::round(from / 1e-5), 1e-6) << from; // a point of the grid
    EXPECT_EQ(count(all, "(TRAN-52)"), 1u) << all;

    std::ofstream(dir / "backup.vlt") << "rectifier\n"
                                      << circuit << ".TRAN 10u 2m stepctrl=const_backup\n.END\n";
    result const b = run("backup.vlt -o none");
    EXPECT_EQ(b.code, 0) << b.all();
    EXPECT_EQ(b.all().find("(TRAN-52)"), std::string::npos) << b.all();
}

} // namespace

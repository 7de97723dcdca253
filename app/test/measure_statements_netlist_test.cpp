// Measure statements and expression outputs of a netlist as users run them: the RC low-pass of
// examples/rc_pulse.vlt (R 1 kOhm, C 1 uF, tau 1 ms) under a 2.5 ms pulse, its expression
// columns checked against the charge curve and its set-up errors against their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

constexpr double csTau = 1e-3; // s

// The pulse rises in 1 ns at 0 and falls in 1 ns at 2.5 ms; the steps are at most 1 us.
char const* const csRc = "V1 in 0 PULSE(0 1 0 1n 1n 2.5m 10m)\nR1 in out 1k\nC1 out 0 1u\n"
                         ".TRAN 10u 6m 0 1u\n";

class measure_statements : public program {
protected:
    result run_netlist(std::string const& body, std::string const& format = "csdf") {
        std::ofstream(dir / "t.vlt") << "rc measures\n" << csRc << body << ".END\n";
        return run("t.vlt -o " + format);
    }
};

} // namespace

// An expression of a punch statement is a column of its own, evaluated at every point: twice
// v(out) equals 2(1 - e^-1) = 1.264241 at 1 ms and twice the node's own column everywhere.
TEST_F(measure_statements, an_expression_output_is_a_column_at_every_point) {
    // The CSDF writer marks an expression's column "MATH".
    std::string const column = "mathv(out)*2";
    auto r = run_netlist(".PUNCH TRAN V(out) 'v(out)*2'\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_GT(points.size(), 1000U) << "steps of at most 1 us over 6 ms";
    std::size_t checked = 0;
    point const* near_1ms = &points.front();
    for (point const& p : points) {
        double const out = value(p, "out");
        ASSERT_TRUE(p.values.count(column)) << "at " << p.x;
        EXPECT_NEAR(p.values.at(column), 2 * out, 1e-12 * (1 + std::abs(out))) << p.x;
        ++checked;
        if (std::abs(p.x - 1e-3) < std::abs(near_1ms->x - 1e-3))
            near_1ms = &p;
    }
    EXPECT_EQ(checked, points.size());
    ASSERT_LT(std::abs(near_1ms->x - 1e-3), 1e-6);
    double const expected = 2 * (1 - std::exp(-near_1ms->x / csTau));
    EXPECT_NEAR(near_1ms->values.at(column), expected, 1e-3 * expected);
}

// A measure statement reaches the factory (no "not supported" warning any more); statements
// that make no measure end the run with exit 37, each with its message.
TEST_F(measure_statements, statements_that_make_no_measure_fail_the_run) {
    struct row {
        char const* statement;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE vmax function=maxx args={sig=v(out)}\n", "MEASUREMENT-10"},
             row{".MEASURE vmax args={sig=v(out)}\n", "MEASUREMENT-19"},
             row{".MEASURE vmax function=fourier args={sig=v(out)}\n", "MEASUREMENT-20"},
         }) {
        SCOPED_TRACE(w.statement);
        auto r = run_netlist(std::string(".PUNCH TRAN V(out)\n") + w.statement);
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.message), std::string::npos) << r.all();
        EXPECT_EQ(r.all().find("PARSER-1005"), std::string::npos) << r.all();
    }
}

// An analysis name the job does not have is warned about and the run goes on.
TEST_F(measure_statements, an_unknown_analysis_name_is_a_warning) {
    auto r = run_netlist(".PUNCH TRAN V(out)\n.MEASURE vmax function=maxx analysis=[tran]\n");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.all().find("MEASUREMENT-21"), std::string::npos) << r.all();
    EXPECT_NE(r.all().find("tran"), std::string::npos);
}

// The RC low-pass drawn from a design file, its design model netlisted by the generator and the
// top-level netlist run by the simulator: the drawn circuit must simulate as the closed form.
#include "sch_design_fixture.h"

#include <lumenta/netlist/netlist_generator.h>
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

using namespace sch_design_test;

class SchDesignRun : public drawing_test {};

// The ascii transient table's points after the operating point: time to V(out).
std::map<double, double> vout_points(fs::path const& file) {
    std::map<double, double> points;
    std::ifstream in(file);
    std::string line;
    double time = NAN;
    while (std::getline(in, line)) {
        if (line.rfind("Xvalue = ", 0) == 0) {
            time = std::strtod(line.c_str() + 9, nullptr);
        }
        std::size_t const v = line.find("Vout = ");
        if (v != std::string::npos && !std::isnan(time)) {
            points[time] = std::strtod(line.c_str() + v + 7, nullptr);
        }
    }
    return points;
}

// V(out) at the time, linear between the two points around it.
double vout_at(std::map<double, double> const& points, double time) {
    auto after = points.lower_bound(time);
    if (after == points.end() || after == points.begin()) {
        return NAN;
    }
    auto before = std::prev(after);
    double const f = (time - before->first) / (after->first - before->first);
    return before->second + f * (after->second - before->second);
}

// Would catch: a drawn net joined wrongly or a value lost on the way from the drawing to the
// netlist, which the simulator would run to another curve or refuse.
TEST_F(SchDesignRun, TheDrawnRcSimulatesAsTheClosedForm) {
    auto p = std::make_shared<project>();
    p->path = (dir / "rc.PrjPcb").string();
    p->output_path = (dir / "out").string();
    p->design = draw(csRcDesign);
    lumenta::TXSpiceNetlistSettings settings;
    // A largest step of 10 us, so that 1 ms lies between points close enough to read linearly.
    settings.Import_FromParameters(
        "Record=XSpiceNetlistView|TRAN_StopTime=0.005|TRAN_MaxStepTime=1e-5|Variable0=OUT");
    settings.SimIncludeLibs.clear();
    lumenta::TXSpiceNetlistGenerator generator(settings, p);
    generator.Generate();
    ASSERT_TRUE(generator.OutputStatus) << ::testing::PrintToString(client_->message_boxes->shown);

    fs::path const out = dir / "out";
    std::string const log = (out / "run.log").string();
    std::string const command = "cd '" + out.string() +
                                "' && '" OSPREY_BUILD_ROOT
                                "/bin/osprey' --plugin voltaic rc.vlt -o ascii://rc >'" +
                                log + "' 2>&1";
    int const status = std::system(command.c_str());
    std::string const run = read_file(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << run << read_file(out / "rc.vlt") << read_file(out / "rc.nti");
    EXPECT_NE(run.find("\nSimulation: PASS\n"), std::string::npos) << run;
    // The capacitor charges through 1 ms after the 1 us ramp: 5 (1 - 1000 (e^0.001 - 1) e^-t/1ms).
    std::map<double, double> const points = vout_points(out / "rc.transient");
    double const expected = 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-1.0));
    EXPECT_NEAR(expected, 3.159683, 1e-6);
    EXPECT_NEAR(vout_at(points, 1e-3), expected, 2e-3);
}

} // namespace

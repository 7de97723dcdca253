// The netlist pair the generator writes for the RC low-pass, run by the simulator on the
// top-level netlist as the connector runs it: the native dialect must read the generated file
// and the circuit netlist it includes, and the capacitor voltage must follow the closed form.
#include <lumenta/netlist/netlist_build.h>
#include <lumenta/netlist/netlist_generator.h>

#include "fake_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace lumenta_netlist_test;

struct run_result {
    int code = -1;
    std::string out;
};

run_result run_osprey(fs::path const& dir, std::string const& arguments) {
    std::string const log = (dir / "run.log").string();
    std::string const command = "cd '" + dir.string() +
                                "' && '" OSPREY_BUILD_ROOT "/bin/osprey' --plugin voltaic " +
                                arguments + " >'" + log + "' 2>&1";
    int const status = std::system(command.c_str());
    run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(log);
    return r;
}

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
        if (v != std::string::npos && !std::isnan(time)) { // not the operating point's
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

// The RC pair generated in the full or the earlier build, run and checked against the closed
// form.
void run_rc(bool earlier) {
    struct build_guard {
        explicit build_guard(bool earlier) { lumenta::glNetlistBuild.Earlier = earlier; }
        ~build_guard() { lumenta::glNetlistBuild.Earlier = false; }
        build_guard(build_guard const&) = delete;
        build_guard& operator=(build_guard const&) = delete;
    } const guard(earlier);
    fs::path const dir = fs::temp_directory_path() /
                         (earlier ? "lumenta_generator_run_earlier" : "lumenta_generator_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    workspace_host host;
    auto project = std::make_shared<fake_project>();
    project->path = (dir / "rc.PrjPcb").string();
    project->output_path = (dir / "out").string();
    add_rc(*project->document);
    lumenta::TXSpiceNetlistSettings settings;
    // A largest step of 10 us, so that 1 ms lies between points close enough to read it linearly.
    settings.Import_FromParameters(
        "Record=XSpiceNetlistView|TRAN_StopTime=0.005|TRAN_MaxStepTime=1e-5|Variable0=OUT");
    settings.SimIncludeLibs.clear();
    lumenta::TXSpiceNetlistGenerator generator(settings, project);
    generator.Generate();
    ASSERT_TRUE(generator.OutputStatus) << ::testing::PrintToString(host.messages());

    run_result const r = run_osprey(dir / "out", "rc.vlt -o ascii://rc");
    std::string const netlists =
        read_file(dir / "out" / "rc.vlt") + read_file(dir / "out" / "rc.nti");
    ASSERT_EQ(r.code, 0) << r.out << netlists;
    EXPECT_EQ(netlists.find("\r\n+ TRAN_LIMITING=TRUE\r\n") != std::string::npos, earlier)
        << netlists;
    EXPECT_NE(r.out.find("\nSimulation: PASS\n"), std::string::npos) << r.out;
    std::map<double, double> const points = vout_points(dir / "out" / "rc.transient");
    // The capacitor charges through 1 ms after the 1 us ramp: 5 (1 - 1000 (e^0.001 - 1) e^-t/1ms).
    auto expected = [](double t) {
        return 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-t / 1e-3));
    };
    EXPECT_NEAR(expected(1e-3), 3.159683, 1e-6);
    EXPECT_NEAR(expected(5e-3), 4.966293, 1e-6);
    EXPECT_NEAR(vout_at(points, 1e-3), expected(1e-3), 2e-3) << "RELTOL=0.01 bounds the step error";
    EXPECT_NEAR(vout_at(points, 5e-3), expected(5e-3), 2e-3);
    fs::remove_all(dir);
}

// Would catch: a generated line or block the native dialect refuses (the include's dialect
// prefix, ".PUNCH", the options and analyses), a circuit netlist the included dialect cannot
// read (the ground not written as 0), a stop time or tolerance written wrongly.
TEST(generator_run, the_simulator_runs_the_generated_rc_netlist) {
    run_rc(false);
}

// Would catch: the earlier build's statement (every value written, the step first) or its
// transient options block refused, or its "pspice://" include not followed.
TEST(generator_run, the_simulator_runs_the_earlier_builds_rc_netlist) {
    run_rc(true);
}

} // namespace

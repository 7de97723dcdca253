// The installed tree as a developer outside this tree uses it: `cmake --install` of the build
// into a scratch prefix, a device plug-in and an output plug-in (data/outside_plugins) built
// against the installed headers and libraries alone (find_package(osprey)), and a netlist that
// uses both run by the installed program. It fails when a header the plug-ins include is not
// installed, when a function, vtable or type they need is not exported, when the package does
// not find the libraries, or when a plug-in built outside cannot register or subscribe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs a shell command, its output into the log; the exit status.
int run(std::string const& command, fs::path const& log) {
    return std::system((command + " > '" + log.string() + "' 2>&1").c_str());
}

std::string read_file(fs::path const& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class installed_tree : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("osprey_installed_tree_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "run");
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(dir);
    }
    // Runs the command; on failure reports it with its log (the scratch directory is kept).
    void step(std::string const& what, std::string const& command) {
        fs::path const log = dir / (what + ".log");
        int const status = run(command, log);
        ASSERT_EQ(status, 0) << command << "\n" << read_file(log);
    }
    fs::path dir;
};

TEST_F(installed_tree, plug_ins_built_outside_run_against_the_installation) {
    fs::path const prefix = dir / "prefix";
    fs::path const build = dir / "build";
    std::string const cmake = OSPREY_CMAKE_COMMAND;
    ASSERT_NO_FATAL_FAILURE(step("install", "'" + cmake +
                                                "' --install '" OSPREY_BUILD_ROOT "' --prefix '" +
                                                prefix.string() + "'"));
    ASSERT_NO_FATAL_FAILURE(step(
        "configure", "'" + cmake + "' -S '" OSPREY_TEST_SOURCE_DIR "/data/outside_plugins' -B '" +
                         build.string() + "' -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH='" +
                         prefix.string() + "'"));
    ASSERT_NO_FATAL_FAILURE(step("build", "'" + cmake + "' --build '" + build.string() + "'"));

    // 10 V over 1 kOhm (the simulator's resistor) and 3 kOhm of the outside kind, named as the
    // instance's master: V(out) = 10 * 3 / 4 = 7.5 V.
    std::ofstream(dir / "run" / "outside.vlt") << "outside plug-ins\n"
                                                  "V1 in 0 DC 10\n"
                                                  "R1 in out 1k\n"
                                                  "X2 out 0 outside_resistor r=3k\n"
                                                  ".OP\n"
                                                  ".END\n";
    ASSERT_NO_FATAL_FAILURE(
        step("run", "cd '" + (dir / "run").string() + "' && TMP='" + (dir / "run").string() +
                        "' '" + (prefix / "bin" / "osprey").string() +
                        "' --plugin voltaic --plugin_path '" + build.string() +
                        "' --plugin devpack_outside --plugin outside_output outside.vlt"));

    std::map<std::string, double> voltages;
    std::istringstream lines(read_file(dir / "run" / "outside_output.txt"));
    for (std::string name; lines >> name;)
        lines >> voltages[name];
    ASSERT_EQ(voltages.count("in"), 1U) << read_file(dir / "run" / "outside_output.txt");
    ASSERT_EQ(voltages.count("out"), 1U) << read_file(dir / "run" / "outside_output.txt");
    EXPECT_NEAR(voltages["in"], 10.0, 1e-9);
    EXPECT_NEAR(voltages["out"], 7.5, 1e-9);
}

} // namespace

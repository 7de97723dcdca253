// The netlist tool as users run it, for the program tests: "osprey --plugin granite_netlist
// ..." in a scratch directory holding the example divider and the netlists of data/, with its
// exit code and transcript.
#pragma once

#include <osprey/testing/launcher_run.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace netlist_testing {

namespace fs = std::filesystem;

using result = osprey::testing::run_result;

inline std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class tool_program : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("granite_netlist_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "divider.vlt",
                      dir / "divider.vlt");
        for (auto const& entry :
             fs::directory_iterator(fs::path(OSPREY_TEST_SOURCE_DIR) / "data")) {
            fs::copy_file(entry.path(), dir / entry.path().filename());
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the launcher in the scratch directory; arguments are already quoted for the shell.
    // `before` names plug-ins loaded ahead of the tool.
    result run(std::string const& args, std::string const& before = "") {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/osprey",
                                       before + " --plugin granite_netlist " + args);
    }
    [[nodiscard]] std::string file(std::string const& name) const {
        return osprey::testing::read_file(dir / name);
    }
};

} // namespace netlist_testing

// The statement blocks the settings write, run by the simulator as a native netlist: the
// decisive check that the native dialect reads what the generator writes.
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    r.out = text.str();
    return r;
}

// The RC low-pass of the deck, driven by a 5 V step at 0 (1 us rise).
std::string deck(std::string const& blocks) {
    return "RC low-pass\r\nV1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n" +
           blocks + ".END\r\n";
}

// V(out) at the last point of the ascii transient table.
double last_vout(fs::path const& file) {
    std::ifstream in(file);
    std::string line;
    double value = NAN;
    while (std::getline(in, line)) {
        std::size_t const at = line.find("Vout = ");
        if (at != std::string::npos) {
            value = std::strtod(line.c_str() + at + 7, nullptr);
        }
    }
    return value;
}

struct statements_run : ::testing::Test {
    statements_run() { fs::create_directories(dir); }
    ~statements_run() override { fs::remove_all(dir); }
    statements_run(statements_run const&) = delete;
    statements_run& operator=(statements_run const&) = delete;

    std::string blocks() {
        lumenta::TXSpiceNetlistSettings settings;
        settings.Import_FromParameters(
            "Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT");
        return settings.GetState_StatementBlocks(settings.GetState_SignalsText());
    }

    fs::path dir = fs::temp_directory_path() /
                   ("lumenta_statements_" + std::to_string(::getpid()) + "_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

// Would catch: a block the dialect does not read (".pch", a continuation it refuses), options
// or tolerances that change the run, a stop time written wrongly.
TEST_F(statements_run, the_native_dialect_runs_the_generated_blocks) {
    std::ofstream(dir / "rc.vlt", std::ios::binary) << deck(blocks());
    run_result const r = run_osprey(dir, "rc.vlt -o ascii://rc");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\nSimulation: PASS\n"), std::string::npos) << r.out;
    // The capacitor charged for 5 ms after the 1 us ramp: 5 (1 - 1000 (e^0.001 - 1) e^-5) V.
    double const expected = 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-5.0));
    double const value = last_vout(dir / "rc.transient");
    EXPECT_NEAR(value, expected, 2e-3 * expected) << "RELTOL=0.01 bounds the step error";
}

// The earlier signal keyword is refused by the dialect: the reason the blocks write ".PUNCH".
TEST_F(statements_run, the_earlier_signal_keyword_is_refused) {
    std::string text = blocks();
    for (std::size_t at = text.find(".PUNCH"); at != std::string::npos;
         at = text.find(".PUNCH", at)) {
        text.replace(at, 6, ".pch");
    }
    std::ofstream(dir / "rc.vlt", std::ios::binary) << deck(text);
    run_result const r = run_osprey(dir, "rc.vlt -o none");
    EXPECT_EQ(r.code, 21) << r.out;
    EXPECT_NE(r.out.find("Unsupported control statement: .pch (PARSER-4)"), std::string::npos)
        << r.out;
}

} // namespace

// The simulator's command line as declared by its init, and its copy into the run settings:
// inputs and implicit values, run names and paths, the plain copies and their defaults, the
// change and Monte Carlo lists, the job-farm directories, desert mode.
#include "command_line_copy.h"
#include "simulator_options.h"

#include <voltaic/simulation/option_table.h>
#include <voltaic/simulation/simulation.h>

#include <osprey/alf.h>
#include <osprey/command_line.h>
#include <osprey/event/transmitter.h>
#include <osprey/options.h>
#include <osprey/os/os.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Feeds argument vectors to the process-wide osprey::command_line and checks what the copy leaves
// in the fixture's own option registry and in a voltaic::simulation. SetUp declares the command
// line and registers the options before a test parses anything; copy() then parses and runs both
// copy parts in order. Where a second run must start from the registry's defaults, the test clears
// and re-registers it first.
class command_line_copy : public ::testing::Test {
protected:
    osprey::options reg;
    void SetUp() override {
        // The command line outlives a single test, so it is shut down before the declarations are
        // made anew; reg is a member and starts fresh with each fixture.
        osprey::command_line::shutdown();
        voltaic::declare_command_line();
        voltaic::register_options(reg);
    }
    void TearDown() override { osprey::command_line::shutdown(); }

    // Takes the arguments by value because it puts the program name in front, the place argv[0]
    // has. The result refers to the shared instance, not to a snapshot of this parse.
    osprey::command_line& parse(std::vector<std::string> args) {
        args.insert(args.begin(), "osprey");
        auto& cl = osprey::command_line::instance();
        cl.parse(args);
        return cl;
    }
    // A command line without inputs gives an empty list; the presence check comes first so that an
    // absent option is not read.
    std::vector<std::string> inputs(osprey::command_line const& cl) {
        return cl.has_option("input") ? cl.get_option_as<std::vector<std::string>>("input")
                                      : std::vector<std::string>{};
    }
    // Both parts of the copy, as the main routine runs them; returns the output requests.
    std::vector<std::string> copy(voltaic::simulation& sim, std::vector<std::string> const& args) {
        auto& cl = parse(args);
        auto requests = voltaic::copy_command_line_first(cl, reg, sim, inputs(cl));
        // The base path is read from the registry only now, after the first part has run, so the
        // second part works with the names of this run.
        voltaic::copy_command_line_second(cl, reg, sim,
                                          reg.get_option_as<std::string>("cml::id_basepath"));
        return requests;
    }
    std::string text(char const* name) { return reg.get_option_as<std::string>(name); }
};

// A directory for one test, named by process id and test name so that parallel runs do not meet.
// It needs a running test, since current_test_info() is null outside one, and the destructor
// removes the directory even when an assertion returns early.
struct scratch {
    fs::path dir = fs::temp_directory_path() /
                   ("voltaic_cl_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

} // namespace

TEST_F(command_line_copy, inputs_outputs_and_implicit_values) {
    auto& cl = parse(
        {"-i", "a.vlt", "b.vlt", "c.vlt", "-o", "csdf", "-o", "ascii://x", "--debug", "--memory"});
    // One -i takes all the values up to the next switch, while a repeated -o adds to its list.
    EXPECT_EQ(inputs(cl), (std::vector<std::string>{"a.vlt", "b.vlt", "c.vlt"}));
    EXPECT_EQ(cl.get_option_as<std::vector<std::string>>("output"),
              (std::vector<std::string>{"csdf", "ascii://x"}));
    // A bare switch takes its implicit value, 1 for debug and 2 for memory; --debug=3 below
    // replaces it.
    EXPECT_EQ(cl.get_option_as<int>("debug"), 1);
    EXPECT_EQ(cl.get_option_as<int>("memory"), 2);
    EXPECT_FALSE(cl.has_option("verbose")) << "a switch is present only when given";
    // Not given above, so this is the declared default.
    EXPECT_EQ(cl.get_option_as<std::string>("digsim"), "irun");
    auto& again = parse({"a.vlt", "--debug=3", "--noturbo"}); // a debug option is still accepted
    EXPECT_EQ(again.get_option_as<int>("debug"), 3);
    EXPECT_TRUE(again.has_option("noturbo"));
}

TEST_F(command_line_copy, run_names_from_the_first_input) {
    scratch s;
    fs::create_directories(s.dir / "dir");
    // The input is a relative path, so the working directory decides the absolute names expected
    // below.
    fs::current_path(s.dir);
    voltaic::simulation sim;
    auto requests = copy(sim, {"pspice://dir/amp.cir", "other.vlt"});
    // No -o was given, yet the first part still returns these three requests.
    EXPECT_EQ(requests, (std::vector<std::string>{"loops", "misc_dir", "wavxmc"}));
    std::string const base = (s.dir / "dir" / "amp.cir").generic_string();
    EXPECT_EQ(text("cml::input_base"), "amp.cir");
    EXPECT_EQ(text("cml::id"), "amp.cir");
    EXPECT_EQ(text("cml::input"), base);
    EXPECT_EQ(text("cml::input_dir"), (s.dir / "dir").generic_string());
    EXPECT_EQ(text("cml::id_basepath"), base);
    // Suffixes are appended to the whole name, not put in place of its extension: amp.cir gives
    // amp.cir.shm.
    EXPECT_EQ(text("cml::shm_path"), base + ".shm");
    EXPECT_EQ(text("cml::vcd_path"), base + ".vcd");
    EXPECT_EQ(text("cml::sqlite_path"), base + ".sqlite");
    EXPECT_EQ(text("cml::init_dir"), base + ".init");
    EXPECT_FALSE(sim.verbose);
    // Leaves the scratch directory before its destructor deletes it, as the working directory
    // belongs to the whole process and later tests would inherit a deleted one.
    fs::current_path(fs::temp_directory_path());
}

TEST_F(command_line_copy, id_and_initdir) {
    voltaic::simulation sim;
    (void)copy(sim, {"/w/amp.cir", "--id", "run7", "--verbose"});
    // --id replaces just the last component of the base path, /w/amp.cir becoming /w/run7, and the
    // init directory follows it; input_base keeps the input's own name.
    EXPECT_EQ(text("cml::id_basepath"), "/w/run7");
    EXPECT_EQ(text("cml::init_dir"), "/w/run7.init");
    EXPECT_EQ(text("cml::input_base"), "amp.cir");
    EXPECT_TRUE(sim.verbose);
    EXPECT_TRUE(reg.get_option_as<bool>("cml::verbose"));
    reg.clear();
    voltaic::register_options(reg);
    (void)copy(sim, {"/w/amp.cir", "--initdir", "/cache"});
    // A given --initdir is used as it stands, without the ".init" suffix.
    EXPECT_EQ(text("cml::init_dir"), "/cache");
}

TEST_F(command_line_copy, plain_copies_and_defaults) {
    voltaic::simulation sim;
    (void)copy(sim, {"/w/a.vlt"});
    EXPECT_TRUE(reg.get_option_as<bool>("cml::remove_short"));
    EXPECT_FALSE(reg.get_option_as<bool>("cml::reduction"));
    EXPECT_FALSE(reg.get_option_as<bool>("cml::opmat"));
    EXPECT_EQ(reg.get_option_as<int>("cml::rseed"), 123);
    // Without the switch the value is -1, which differs from the implicit 2 of a bare --memory.
    EXPECT_EQ(reg.get_option_as<int>("cml::memory"), -1);
    // The number of parts falls back to the machine's CPU count, so the expected value is asked
    // for rather than written down.
    EXPECT_EQ(reg.get_option_as<std::uint64_t>("cml::num_parts"), osprey::os::get_num_cpus());
    EXPECT_TRUE(sim.selected_changes.empty());

    reg.clear();
    voltaic::register_options(reg);
    (void)copy(sim, {"/w/a.vlt",
                     "--num_parts",
                     "4",
                     "--remove_short",
                     "0",
                     "--reduction",
                     "1",
                     "--rseed",
                     "7",
                     "--opmat",
                     "true",
                     "--pms",
                     "on",
                     "--stats",
                     "--testmode",
                     "5",
                     "--print_fourier",
                     "0",
                     "--ctrl_node",
                     "3",
                     "--debug",
                     "2",
                     "--restart",
                     "r.dat"});
    EXPECT_EQ(reg.get_option_as<std::uint64_t>("cml::num_parts"), 4u);
    // This default was true, so the "0" shows that the given value is copied, not the mere
    // presence of the switch. Both "1" and "true" read as true below.
    EXPECT_FALSE(reg.get_option_as<bool>("cml::remove_short"));
    EXPECT_TRUE(reg.get_option_as<bool>("cml::reduction"));
    EXPECT_TRUE(reg.get_option_as<bool>("cml::opmat"));
    EXPECT_EQ(reg.get_option_as<int>("cml::rseed"), 7);
    EXPECT_EQ(text("cml::pms"), "on");
    EXPECT_TRUE(reg.get_option_as<bool>("cml::stats"));
    EXPECT_EQ(reg.get_option_as<int>("cml::testmode"), 5);
    EXPECT_FALSE(reg.get_option_as<bool>("cml::print_fourier"));
    EXPECT_EQ(reg.get_option_as<int>("cml::ctrl_node"), 3);
    EXPECT_EQ(reg.get_option_as<int>("cml::debug"), 2);
    EXPECT_EQ(text("cml::restart"), "r.dat");
    EXPECT_FALSE(reg.get_option_as<bool>("cml::ef")) << "no option group declares it";
}

TEST_F(command_line_copy, change_and_monte_carlo_lists) {
    voltaic::simulation sim;
    (void)copy(sim, {"/w/a.vlt", "--changes", "1,3-5", "--mcruns", "1-3"});
    // Ranges include both ends: "1,3-5" gives 1, 3, 4 and 5. The Monte Carlo list, in contrast,
    // stays text in the registry.
    EXPECT_EQ(sim.selected_changes, (std::set<std::uint64_t>{1, 3, 4, 5}));
    EXPECT_EQ(text("cml::mcruns"), "1-3");
    EXPECT_TRUE(reg.get_option_as<bool>("cml::resdb_skip_convert"));
    auto const& entries = osprey::alf::instance("__MAIN__").entries;
    // The entries record just that a list was given, as "y", not its contents.
    EXPECT_EQ(entries.at("changes"), "y");
    EXPECT_EQ(entries.at("mcruns"), "y");

    // A new simulation, because the first one already holds four selected changes.
    voltaic::simulation empty;
    (void)copy(empty, {"/w/a.vlt", "--changes", ""});
    EXPECT_TRUE(empty.selected_changes.empty());
}

TEST_F(command_line_copy, job_farm_with_a_shared_repository) {
    scratch s;
    voltaic::simulation sim;
    (void)copy(sim,
               {(s.dir / "a.vlt").string(), "--rjf", "--rjfcfg", "c", "--shared_resdb", "/s/db"});
    fs::path const job = s.dir / "a.vlt.rjf";
    EXPECT_TRUE(fs::is_directory(job / "logs"));
    // With a shared repository the job directory gets its logs but no resdb of its own, and the
    // removal flag stays false; the second run below has its own resdb and sets the flag.
    EXPECT_FALSE(fs::exists(job / "resdb"));
    EXPECT_EQ(text("cml::rjf_dir"), job.generic_string());
    EXPECT_EQ(text("cml::rjf_logs"), (job / "logs").generic_string());
    EXPECT_EQ(text("cml::rjf_resdb"), "/s/db");
    EXPECT_FALSE(reg.get_option_as<bool>("cml::rjf_resdb_remove"));
    EXPECT_EQ(text("cml::shared_resdb"), "/s/db");
    EXPECT_EQ(text("cml::rjfcfg"), "c");

    // Drops the shared repository of the first run, which would otherwise still be registered for
    // the second.
    reg.clear();
    voltaic::register_options(reg);
    (void)copy(sim, {(s.dir / "b.vlt").string(), "--rjf", "--rjfcfg", "c"});
    EXPECT_TRUE(fs::is_directory(s.dir / "b.vlt.rjf" / "resdb"));
    EXPECT_TRUE(reg.get_option_as<bool>("cml::rjf_resdb_remove"));
}

TEST_F(command_line_copy, desert_mode_from_the_environment) {
    std::vector<std::string> said;
    // Connected before the first copy, so the single message counted at the end also shows that
    // the run without the variable printed nothing.
    auto c = osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        said.push_back(boost::any_cast<std::string>(a));
    });
    voltaic::simulation sim;
    (void)copy(sim, {"/w/a.vlt"});
    EXPECT_FALSE(reg.get_option_as<bool>("cml::desert"));
    ::setenv("VOLTAIC4_DESERT_MODE", "", 1);
    (void)copy(sim, {"/w/a.vlt"});
    ::unsetenv("VOLTAIC4_DESERT_MODE");
    // The handler holds a reference to the local list, so it is disconnected before that list goes
    // away.
    c.disconnect();
    // The variable was set after SetUp and the first copy, so the environment is read at each
    // copy.
    EXPECT_TRUE(reg.get_option_as<bool>("cml::desert"));
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Turning on desert mode. (spice3 output compatibility)\n\n");
}

// The README's commands as a newcomer types them: every command shown in its sections "Two
// commands" and "Running the simulator" (the indented command lines and the run column of the
// examples table), read from the README itself, so that a command the README shows and the
// program no longer takes, or a result file it names that a run no longer writes, fails here.
//
// The commands through scripts/run.sh are run against the built launcher, which run.sh hands
// its arguments to after installing and building (what it does before that is the build's
// business, not this test's); scripts/test.sh, which builds and runs this very suite, is
// checked as a script. Each run goes in a scratch copy of the repository's top directory with
// its examples, so that the source tree stays clean.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(fs::path const& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One command the README shows, with the result files it names for it.
struct shown_command {
    std::string section;
    std::string text;
    std::vector<std::string> files; // as written: with a '/' from the top, else beside the netlist
};

// A synopsis (brackets, placeholders, an ellipsis), not a command to type.
bool is_synopsis(std::string const& text) {
    return text.find_first_of("[<") != std::string::npos || text.find("...") != std::string::npos;
}

// The backticked names of result files in a text.
std::vector<std::string> named_files(std::string const& text) {
    std::vector<std::string> files;
    std::regex const name(R"(`([\w./-]+\.(csd|op|dc|transient|rpt|pch))`)");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        files.push_back((*it)[1]);
    return files;
}

// The commands of the two sections: indented lines (with the files the paragraph after names)
// and the run cells of the tables (with the files of the row's result cell).
std::vector<shown_command> commands_in(std::string const& readme) {
    std::istringstream in(readme);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<shown_command> commands;
    std::string section;
    std::regex const run_cell(R"(^\|[^|]*\| `([^`]+)` \|(.*)\|\s*$)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string const& line = lines[i];
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            continue;
        }
        if (section != "Two commands" && section != "Running the simulator")
            continue;
        std::smatch m;
        if (line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos) {
            shown_command c{section, line.substr(line.find_first_not_of(' ')), {}};
            // The paragraph after the command says where its results go.
            std::string after;
            std::size_t k = i + 1;
            while (k < lines.size() && lines[k].empty())
                ++k;
            for (; k < lines.size() && !lines[k].empty() && lines[k].rfind("    ", 0) != 0; ++k)
                after += lines[k] + "\n";
            c.files = named_files(after);
            commands.push_back(c);
        } else if (std::regex_match(line, m, run_cell)) {
            commands.push_back({section, m[1], named_files(m[2])});
        }
    }
    return commands;
}

std::vector<std::string> words(std::string const& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

class readme_commands : public ::testing::Test {
protected:
    void SetUp() override {
        top = fs::temp_directory_path() /
              ("readme_commands_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(top / "tmp");
    }
    void TearDown() override { fs::remove_all(top); }

    // A fresh copy of the top directory's examples, so that no run sees another's files.
    void fresh_examples() const {
        fs::remove_all(top / "examples");
        fs::copy(fs::path(OSPREY_SOURCE_ROOT) / "examples", top / "examples",
                 fs::copy_options::recursive);
    }

    // The launcher with the command's arguments, from the scratch top directory: exit status
    // and transcript.
    std::pair<int, std::string> launch(std::vector<std::string> const& args) const {
        std::string cmd = "cd '" + top.string() + "' && TMP='" + (top / "tmp").string() +
                          "' " OSPREY_BUILD_ROOT "/bin/osprey";
        for (std::string const& a : args)
            cmd += " '" + a + "'";
        cmd += " >run.log 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        return {status, read_file(top / "run.log")};
    }

    fs::path top;
};

// The script a command names, as a newcomer would find it: there, executable, and read whole
// by the shell.
void expect_runnable_script(fs::path const& script) {
    ASSERT_TRUE(fs::is_regular_file(script)) << script;
    EXPECT_EQ(::access(script.c_str(), X_OK), 0) << script << " is not executable";
    std::string const check = "bash -n '" + script.string() + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << script << " does not parse";
}

} // namespace

// Would catch: a README command with an option or plug-in the program no longer takes, a
// netlist the examples no longer have, a result file it names that the run does not write (a
// renamed file or a changed default place), a script renamed or no longer handing its
// arguments to the launcher, and a section left without any command (its layout changed so
// that this test reads nothing).
TEST_F(readme_commands, every_shown_command_runs_as_written) {
    std::vector<shown_command> const commands =
        commands_in(read_file(fs::path(OSPREY_SOURCE_ROOT) / "README.md"));
    std::size_t ran = 0;
    std::size_t per_section[2] = {0, 0};
    for (shown_command const& c : commands) {
        if (is_synopsis(c.text))
            continue;
        SCOPED_TRACE(c.section + ": " + c.text);
        ++per_section[c.section == "Two commands" ? 0 : 1];
        std::vector<std::string> args = words(c.text);
        ASSERT_FALSE(args.empty());
        std::string const program = args.front();
        args.erase(args.begin());
        if (program == "scripts/test.sh" || program == "scripts/install-deps.sh") {
            // It builds and runs this suite: checked as a script only.
            expect_runnable_script(fs::path(OSPREY_SOURCE_ROOT) / program);
            EXPECT_TRUE(args.empty());
            continue;
        }
        if (program == "scripts/run.sh") {
            fs::path const script = fs::path(OSPREY_SOURCE_ROOT) / program;
            expect_runnable_script(script);
            // It runs from the top directory and ends by handing every argument to the
            // launcher it built: running that launcher with them is running the command.
            std::string const text = read_file(script);
            EXPECT_NE(text.find("\ncd \"$here\"\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\nexec build/bin/osprey \"$@\"\n"), std::string::npos) << text;
        } else {
            ASSERT_EQ(program, "osprey") << "a command of another program";
        }
        fresh_examples();
        auto const [status, transcript] = launch(args);
        ++ran;
        ASSERT_TRUE(WIFEXITED(status)) << transcript;
        EXPECT_EQ(WEXITSTATUS(status), 0) << transcript;
        bool const simulator = args.size() >= 2 && args[0] == "--plugin" && args[1] == "voltaic";
        if (simulator) {
            EXPECT_NE(transcript.find("\nSimulation: PASS\n"), std::string::npos) << transcript;
        }
        // The netlist's directory: where a file named without a directory lands.
        fs::path beside = top;
        for (std::string const& a : args)
            if (a.ends_with(".vlt") || a.ends_with(".pspice") || a.ends_with(".isspice") ||
                a.ends_with(".scs"))
                beside = (top / a).parent_path();
        for (std::string const& f : c.files) {
            fs::path const where = f.find('/') != std::string::npos ? top / f : beside / f;
            EXPECT_TRUE(fs::is_regular_file(where) && fs::file_size(where) > 0)
                << "the README names " << f << ", not written at " << where << "\n"
                << transcript;
        }
    }
    EXPECT_GE(per_section[0], 2u) << "the run and the test command of \"Two commands\"";
    EXPECT_GE(per_section[1], 5u) << "the examples table of \"Running the simulator\"";
    EXPECT_GE(ran, 6u);
}

// The reader itself, on the README's shapes. Would catch: a reader that drops the table's run
// cells or the files the paragraph after a command names, reads commands of other sections, or
// takes a synopsis for a command.
TEST(readme_reader, finds_the_commands_and_their_files) {
    std::string const readme = "# Title\n\n## Two commands\n\nSimulate:\n\n"
                               "    scripts/run.sh --plugin voltaic examples/a.vlt -o csdf\n\n"
                               "The waveform goes to `examples/a.vlt.csd`, beside it.\n\n"
                               "    scripts/test.sh\n\n"
                               "## Format\n\n    scripts/format.sh\n\n"
                               "## Running the simulator\n\n"
                               "    osprey --plugin voltaic [--input|-i] NETLIST\n\n"
                               "| netlist | run | result |\n|---|---|---|\n"
                               "| `a.vlt` | `osprey --plugin voltaic examples/a.vlt -o ascii` | "
                               "V(out) in `a.vlt.ascii.op` and `a.vlt.csd` |\n";
    std::vector<shown_command> const commands = commands_in(readme);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].text, "scripts/run.sh --plugin voltaic examples/a.vlt -o csdf");
    EXPECT_EQ(commands[0].files, std::vector<std::string>{"examples/a.vlt.csd"});
    EXPECT_EQ(commands[1].text, "scripts/test.sh");
    EXPECT_TRUE(commands[1].files.empty());
    EXPECT_TRUE(is_synopsis(commands[2].text));
    EXPECT_EQ(commands[3].section, "Running the simulator");
    EXPECT_EQ(commands[3].text, "osprey --plugin voltaic examples/a.vlt -o ascii");
    EXPECT_EQ(commands[3].files, (std::vector<std::string>{"a.vlt.ascii.op", "a.vlt.csd"}));
    EXPECT_TRUE(is_synopsis("scripts/run.sh --plugin voltaic ..."));
    EXPECT_FALSE(is_synopsis("scripts/test.sh"));
}

// The run-information plug-in as the launcher's main routine: its labels in order, this
// platform's facts, the path and touch lines, and the statistics summaries of its timed steps
// (lower bounds only: the steps sleep, and a loaded machine only makes them longer).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Result of one launcher run. `rc` keeps -1 when no pipe could be opened or the command did not
// exit normally, so a check for 0 fails in both cases.
struct outcome {
    int rc = -1;
    std::string out;
};

// `env` goes in front of the command as shell text, so it may be an assignment
// ("LD_ASSUME_KERNEL=2.6") or a wrapping command ("env -u LD_ASSUME_KERNEL"). Standard error is
// merged into `out`, so failure messages show both streams.
outcome run_plugin(std::string const& env = "") {
    std::string const command =
        env + " " OSPREY_BUILD_ROOT "/bin/osprey --plugin osprey_os_test 2>&1";
    outcome o;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return o;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads to the end of the output before `pclose` waits for the exit status; closing earlier
    // could cut the plug-in off while it still writes.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        o.out.append(buffer.data(), n);
    }
    int const status = ::pclose(pipe);
    o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// A final line feed adds no empty line, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". The label offsets below count on those blanks.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The wall seconds of a summary line "<name>  cpu(hhh:mm:ss.sss) wall(hhh:mm:ss.sss)".
double wall_seconds(std::string const& line) {
    std::smatch m;
    static std::regex const wall(R"(wall\((\d+):(\d+):(\d+(\.\d+)?)\))");
    if (!std::regex_search(line, m, wall)) {
        // Negative, so a line without a wall time fails every lower bound.
        return -1.0;
    }
    // For example, "wall(000:01:02.500)" gives 0 + 60 + 2.5 = 62.5.
    return std::stod(m[1]) * 3600.0 + std::stod(m[2]) * 60.0 + std::stod(m[3]);
}

// A symbolic link planted at the touch path: refused, its target not created. Run before the
// plain run in the same test, as both use the one fixed path.
void check_planted_link() {
    std::string const path = "/tmp/osprey_os_touch_file";
    std::error_code ec;
    // Asked separately because `exists` follows links: a link whose target is missing counts as
    // not existing, and one with a target must not be taken for a regular file.
    bool const was_link = std::filesystem::is_symlink(path, ec);
    if (std::filesystem::exists(path, ec) && !was_link) {
        return; // a file of another run stands at the touch path
    }
    std::string const target = testing::TempDir() + "touch_target_" + std::to_string(getpid());
    std::filesystem::remove(path, ec);
    // A failed assertion leaves only this helper; the calling test still goes on to its plain run.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << "cannot plant the link";
    outcome const o = run_plugin("LD_ASSUME_KERNEL=2.6");
    // Removes the link itself, not its target. The plain run needs the path free of links, or its
    // touch would report 0 instead of 1.
    std::filesystem::remove(path, ec);
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_NE(o.out.find("call touch_file: /tmp/osprey_os_touch_file -> 0\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("  LD_ASSUME_KERNEL = 2.6\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
}

TEST(osprey_os_test, prints_the_facts_and_the_timed_steps) {
    check_planted_link();

    // Drops any inherited value, so the variable's line must end right after its label.
    outcome const o = run_plugin("env -u LD_ASSUME_KERNEL");
    ASSERT_EQ(o.rc, 0) << o.out;
    std::vector<std::string> const lines = lines_of(o.out);
    // A label's index is its line's offset from "Info Settings:", and the numbers passed to
    // `value` below are these indices, so adding or moving a label shifts them. Empty labels keep
    // the place of blank lines.
    char const* const labels[] = {"Info Settings:",
                                  "  Run Date:  ",
                                  "  Run Dir:  ",
                                  "  Temp Dir:  ",
                                  "",
                                  "OS Settings:",
                                  "  Hostname:     ",
                                  "  IP Addr:      ",
                                  "  NumCpus:      ",
                                  "  NumCpusInfo:  ",
                                  "  Platform:     ",
                                  "  PID:          ",
                                  "  PPID:         ",
                                  "  UID:          ",
                                  "  EUID:         ",
                                  "  GID:          ",
                                  "  EGID:         ",
                                  "  User:         ",
                                  "  Group:        ",
                                  "  Real:         ",
                                  "  OS Name:      ",
                                  "  OS Ver:       ",
                                  "  OS Rel:       ",
                                  "  ProcName:     ",
                                  "  PlatDesc:     ",
                                  "  LD_ASSUME_KERNEL = ",
                                  "Realpath",
                                  "==============",
                                  "foo/bar -> ",
                                  "/tmp/./foo/../bar -> ",
                                  "../foo/bar -> ",
                                  "",
                                  "call touch_file: /tmp/osprey_os_touch_file -> "};
    std::size_t at = 0;
    // Skips whatever the launcher prints ahead of the plug-in's block.
    while (at < lines.size() && lines[at] != "Info Settings:") {
        ++at;
    }
    // Stops the test before any indexing past the end; if the heading was not found, `at` equals
    // the line count and this fails too.
    ASSERT_LT(at + std::size(labels), lines.size()) << o.out;
    for (std::size_t k = 0; k < std::size(labels); ++k) {
        EXPECT_EQ(lines[at + k].substr(0, std::string(labels[k]).size()), labels[k]) << k;
    }
    auto value = [&](std::size_t k) { return lines[at + k].substr(std::string(labels[k]).size()); };
    EXPECT_EQ(value(10), "l64");
    EXPECT_EQ(value(23), "l64");
    // The launcher is a child of this process and inherits its user, group and working directory,
    // so the values asked for here are the ones it should print.
    EXPECT_EQ(value(13), std::to_string(::getuid()));
    EXPECT_EQ(value(15), std::to_string(::getgid()));
    EXPECT_EQ(value(18), "unknown");
    EXPECT_EQ(value(20), "Linux");
    EXPECT_EQ(lines[at + 25], "  LD_ASSUME_KERNEL = ");
    std::string const cwd = std::filesystem::current_path().generic_string();
    EXPECT_EQ(value(28), cwd + "/foo/bar");
    // "." is dropped and "foo/.." cancels out, leaving /tmp/bar.
    EXPECT_EQ(value(29), "/tmp/bar");
    EXPECT_EQ(value(24).rfind("Linux ", 0), 0U) << value(24);
    EXPECT_EQ(value(32), "1");
    EXPECT_TRUE(std::filesystem::is_regular_file("/tmp/osprey_os_touch_file"));

    // The summaries: after the ten passes, then one per timed step of the three later passes.
    std::vector<std::string> step1, step2, g1, g2;
    // Sorts by the name at the line's start. A group's step is printed with its group in front, so
    // "group1::step" never mixes with the root's "step1".
    for (std::string const& line : lines) {
        if (line.rfind("step1 ", 0) == 0) {
            step1.push_back(line);
        } else if (line.rfind("step2 ", 0) == 0) {
            step2.push_back(line);
        } else if (line.rfind("group1::step ", 0) == 0) {
            g1.push_back(line);
        } else if (line.rfind("group2::step ", 0) == 0) {
            g2.push_back(line);
        }
    }
    // One summary after the ten passes and one from each of the three later passes make four; the
    // groups are timed only in the ten passes and summarized once.
    ASSERT_EQ(step1.size(), 4U) << o.out;
    ASSERT_EQ(step2.size(), 4U) << o.out;
    ASSERT_EQ(g1.size(), 1U) << o.out;
    ASSERT_EQ(g2.size(), 1U) << o.out;
    // Ten sleeps of 100 ms add up to at least 1.0 s, and ten of 200 ms to 2.0 s. Each group's step
    // spans the same sleep as the matching root step, hence the same bounds.
    EXPECT_GE(wall_seconds(step1[0]), 1.0) << step1[0];
    EXPECT_GE(wall_seconds(g1[0]), 1.0) << g1[0];
    EXPECT_GE(wall_seconds(step2[0]), 2.0) << step2[0];
    EXPECT_GE(wall_seconds(g2[0]), 2.0) << g2[0];
    // Entries 1 to 3 come after the timers were reset, each covering a single sleep of 100 or 200
    // ms.
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_GE(wall_seconds(step1[k]), 0.1) << step1[k];
        EXPECT_GE(wall_seconds(step2[k]), 0.2) << step2[k];
    }
}

} // namespace

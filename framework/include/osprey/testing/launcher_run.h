// Test helper: a program run as users run it, a shell command in a scratch directory with TMP
// there and nothing on standard input, with its exit code and what it wrote on standard output
// and error (kept in out.txt and err.txt of the directory). Header-only, like
// message_recorder.h: the program tests of every component use it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace osprey::testing {

struct run_result {
    int code = -1; // -1: the program did not exit normally
    std::string out, err;
    [[nodiscard]] std::string all() const { return out + err; }
};

// Whether a transcript prints a NaN: "nan" as a word of its own, so that a scratch directory's
// random name holding those letters (or a word such as "nanoseconds") does not count.
inline bool prints_nan(std::string const& text) {
    static std::regex const nan_word(R"((^|[^A-Za-z0-9_])nan([^A-Za-z0-9_]|$))");
    return std::regex_search(text, nan_word);
}

inline std::string read_file(std::filesystem::path const& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs "<program> <args>" in dir; the arguments are already quoted for the shell, env is a
// prefix of "NAME=value" assignments.
inline run_result run_in(std::filesystem::path const& dir, std::string const& program,
                         std::string const& args, std::string const& env = "") {
    std::string const cmd = "cd '" + dir.string() + "' && env TMP='" + (dir / "tmp").string() +
                            "' " + env + " " + program + " " + args + " >'" +
                            (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() +
                            "' </dev/null";
    int const status = std::system(cmd.c_str());
    run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir / "out.txt");
    r.err = read_file(dir / "err.txt");
    return r;
}

} // namespace osprey::testing

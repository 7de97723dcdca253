// The punch comparer as a program: the environment, the command line, then either the
// comparison of two punch files or the index mode, and the exit grade from the finding bits
// and the exit masks. Everything goes to the context's stream.
#pragma once

namespace punchcmp {

class context;

inline constexpr char const* csVersion = "3.94";

// Runs the program and returns its exit code: the grade 0 (PASS) to 5 (FAIL_SV), or 0 after
// help texts and a successful index run.
int run(context& cx, int argc, char const* const* argv);

// The grade of a final status (after the masks): 0 for none, else 1 to 5.
int grade_of(int status);

// The explanatory texts.
void printExitCode(context& cx, int status);
void printExitCodes(context& cx);
void printExitMaskUsage(context& cx);
void printHelp(context& cx, char const* program);

} // namespace punchcmp

// A request to the S-parameter compiler ("polefit" under "bin" of the installation root): fit
// a rational pole-residue model to an S-parameter file or to a Laplace expression. The fitting
// cache takes the command text as the identity of the result and starts the program with the
// argument list, never through a command interpreter: a file name or an expression reaches the
// program unchanged as one argument, whatever characters it holds.
//
//   voltaic::prf_compiler_polefit r;
//   r.program = ".../bin/polefit"; r.expression = "1/(1+s*tau)"; r.entries["tau"] = 1e-3;
//   r.min_poles = 1; r.max_poles = 10;                 // unset settings keep their marker
//   circuit.get_prf_files().get_prffile(r);            // cached or run, then read
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/prf_compiler.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voltaic {

class VOLTAIC_SOLVER_API prf_compiler_polefit : public granite::circuit::prf_compiler {
public:
    // The markers of a setting that is not written.
    static constexpr std::int32_t csUnsetInt = -991234;
    static constexpr double csUnsetReal = -9.91234e-15;

    [[nodiscard]] bool allow_rerun() const override { return true; }
    // The quoted program, "--input" file or "--expression" with its "--parameter" entries, then
    // the settings that are set and the "delay", "fdelay", "skip_fitting", "prefactor" options.
    [[nodiscard]] std::string get_command_line() const override;
    // The same followed by " --output prf://" and the output path.
    [[nodiscard]] std::string get_command_line(std::string const& output) const override;
    // The program and its arguments for that output, one argument per option value.
    [[nodiscard]] std::vector<std::string> get_arguments(std::string const& output) const override;

    // "%.17g", with "nan", "inf" and "-inf".
    [[nodiscard]] static std::string number_text(double v);
    // The text in double quotes with the characters a POSIX shell treats specially inside them
    // ($, `, ", \) escaped: how the argument would be written for that shell.
    [[nodiscard]] static std::string quoted(std::string const& text);

    std::string program;
    std::string input_file;
    std::string expression;
    std::map<std::string, double> entries;
    std::int32_t poles = csUnsetInt;
    std::int32_t max_poles = csUnsetInt;
    std::int32_t min_poles = csUnsetInt;
    std::int32_t max_iterations = csUnsetInt;
    std::int32_t passivity_level = csUnsetInt;
    double rms_fmin = csUnsetReal;
    double rms_fmax = csUnsetReal;

private:
    // The options after the program as (option, value) pairs, in command-line order.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> options() const;
};

} // namespace voltaic

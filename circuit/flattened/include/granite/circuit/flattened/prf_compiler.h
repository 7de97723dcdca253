// A request to the S-parameter compiler: the command line that identifies it and the argument
// list the fitting cache starts the compiler with (no command interpreter is involved).
#pragma once

#include "granite/circuit/flattened/export.h"

#include <string>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API prf_compiler {
public:
    prf_compiler() = default;
    prf_compiler(prf_compiler const&) = default;
    prf_compiler& operator=(prf_compiler const&) = default;
    virtual ~prf_compiler();

    // Whether the compiler may be run once more when its results file does not read.
    [[nodiscard]] virtual bool allow_rerun() const { return false; }
    // The complete command line without its output part; it identifies the request.
    [[nodiscard]] virtual std::string get_command_line() const = 0;
    // The complete command line that makes the compiler write its results to `output`.
    [[nodiscard]] virtual std::string get_command_line(std::string const& output) const = 0;
    // The program (first) and its arguments that make the compiler write `output`, exactly as
    // they are handed to the new process. The base splits get_command_line(output) with
    // split_command_line; a request whose texts hold double quotes gives its own list.
    [[nodiscard]] virtual std::vector<std::string> get_arguments(std::string const& output) const;

    // Splits a command line into words at blanks and tabs; a double-quoted stretch belongs to
    // the word it is in, blanks included, and loses its quotes ("" alone is an empty word).
    // There are no escapes: a backslash is an ordinary character. A quote left open runs to
    // the end of the text. Nothing is expanded or interpreted (";", "$", "*" are characters).
    [[nodiscard]] static std::vector<std::string> split_command_line(std::string const& text);
};

} // namespace granite::circuit

// The library fixtures of the dialect tests: a file read whole, byte for byte, and a text with
// its line ends written as CR LF, to show that a library reads the same either way.
#pragma once

#include <string>

namespace dialect_testing {

// The file's bytes (empty when it cannot be read).
[[nodiscard]] std::string read_file(std::string const& path);
// The text with every "\n" written as "\r\n".
[[nodiscard]] std::string with_crlf(std::string const& text);

} // namespace dialect_testing

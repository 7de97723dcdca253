// Token dumps of the native scanner: "name" or "name text" per token, the name as the grammar
// writes it (quotes removed), until the end of the input.
#pragma once

#include <string>
#include <vector>

namespace voltaic3_testing {

struct scan_options {
    bool title = false;      // start with a title line (a main netlist) instead of a file start
    bool after_pins = false; // element keywords count
    bool locations = false;  // append " @line.column-line.column" to each token
};

[[nodiscard]] std::vector<std::string> token_dump(std::string const& text,
                                                  scan_options options = {});

// The same, joined by "; " for compact expectations.
[[nodiscard]] std::string tokens(std::string const& text, scan_options options = {});

} // namespace voltaic3_testing

// The net-assertion rules' Perl patterns are matched by PCRE in a companion library
// (net_patterns_companion.cpp), opened from beside libvoltaic_solver at the first pattern
// compiled, for the rest of the process: runs without net-assertion rules never map PCRE.
#pragma once

#include <string>

namespace voltaic::output::net_patterns {

// A pattern compiled by the companion; read only once made, so nets on several threads may
// search it at once.
struct compiled;

// The table of calls the companion gives.
struct calls {
    // Compiles the pattern to be searched regardless of letter case; a pattern PCRE refuses
    // throws std::invalid_argument naming it, the offset and PCRE's reason.
    compiled* (*compile)(std::string const& pattern);
    // Whether the compiled pattern is found anywhere in the text.
    bool (*found)(compiled const* pattern, std::string const& text);
    void (*release)(compiled* pattern);
};

// The name of the companion's entry: a function without arguments returning the table.
inline constexpr char const* csCompanionEntry = "voltaic_net_patterns_calls";

} // namespace voltaic::output::net_patterns

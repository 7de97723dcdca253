// The net-assertion rules' Perl patterns are matched by PCRE in a companion library
// (net_patterns_companion.cpp), opened from beside libvoltaic_solver at the first match for the
// rest of the process: runs without net-assertion rules never map PCRE.
#pragma once

#include <string>

namespace voltaic::output::net_patterns {

// The table of calls the companion gives.
struct calls {
    // Whether the pattern is found anywhere in the text, regardless of letter case; a pattern
    // PCRE refuses throws std::invalid_argument naming it, the offset and PCRE's reason.
    bool (*found)(std::string const& pattern, std::string const& text);
};

// The name of the companion's entry: a function without arguments returning the table.
inline constexpr char const* csCompanionEntry = "voltaic_net_patterns_calls";

} // namespace voltaic::output::net_patterns

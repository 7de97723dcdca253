// A name selector of scale statements: an exact name, a prefix, a suffix, a wildcard or a
// POSIX regular expression (basic or extended), searched for in a name.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <osprey/regex.h>

#include <cstdint>
#include <memory>
#include <string>

namespace granite {

class GRANITE_CIRCUIT_HIERARCHICAL_API selector {
public:
    enum et_kind : std::int32_t {
        evNone = 0,
        evExact = 1,
        evStartsWith = 2,
        evEndsWith = 3,
        evWildcard = 4,
        evRegexPosixBasic = 5,
        evRegexPosixExtended = 6,
    };

    selector() = default;
    selector(std::string selector_pattern, std::int32_t selector_kind);
    // Copies share the compiled expression.
    selector(selector const&) = default;
    selector& operator=(selector const&) = default;
    ~selector();

    // Compiles pattern for kinds 4 to 6 (a wildcard becomes "^" pattern "$" with "*" read as
    // ".*", in the POSIX basic grammar); other kinds leave the compiled expression as it is.
    // A pattern the library rejects throws its error (boost::regex_error).
    void update_regex();

    // Kind 1 equal, 2 prefix, 3 suffix (an empty pattern matches everything), 4 to 6 the
    // compiled expression found anywhere in the name; kind 0 and unknown kinds never.
    [[nodiscard]] bool matches(std::string const& name) const;

    osprey::regex::pattern expression; // shared between copies
    std::string pattern;
    std::int32_t kind = evNone;
};

} // namespace granite

// The companion library of the net-assertion rules: every call into PCRE (net_patterns.h).
#include "net_patterns.h"

#include <pcre.h>

#include <stdexcept>

namespace voltaic::output::net_patterns {

// Made by compile_pattern and given up through release_pattern, which frees both the PCRE code and
// this holder.
struct compiled {
    pcre* code = nullptr;
};

namespace {

compiled* compile_pattern(std::string const& pattern) {
    char const* error = nullptr;
    int offset = 0;
    // Plain parentheses need not capture, since only the fact of a match is asked for.
    pcre* code = pcre_compile(pattern.c_str(), PCRE_CASELESS | PCRE_NO_AUTO_CAPTURE, &error,
                              &offset, nullptr);
    if (code == nullptr) {
        throw std::invalid_argument("invalid pattern \"" + pattern + "\" at offset " +
                                    std::to_string(offset) + ": " +
                                    (error != nullptr ? error : ""));
    }
    return new compiled{code};
}

bool pattern_found(compiled const* pattern, std::string const& text) {
    // Three entries are the least that hold the bounds of the whole match, as PCRE keeps a third
    // of the vector for work space. Negative results, no match and errors alike, count as not
    // found.
    int vector[3];
    return pcre_exec(pattern->code, nullptr, text.data(), static_cast<int>(text.size()), 0, 0,
                     vector, 3) >= 0;
}

void release_pattern(compiled* pattern) {
    if (pattern != nullptr) {
        pcre_free(pattern->code);
        delete pattern;
    }
}

calls const csCalls = {compile_pattern, pattern_found, release_pattern};

} // namespace

} // namespace voltaic::output::net_patterns

// C linkage keeps the name unmangled, so that it can be looked up by csCompanionEntry.
extern "C" __attribute__((visibility("default"))) voltaic::output::net_patterns::calls const*
voltaic_net_patterns_calls() {
    return &voltaic::output::net_patterns::csCalls;
}

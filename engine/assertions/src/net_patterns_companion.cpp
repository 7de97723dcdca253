// The companion library of the net-assertion rules: every call into PCRE (net_patterns.h).
#include "net_patterns.h"

#include <pcre.h>

#include <memory>
#include <stdexcept>

namespace voltaic::output::net_patterns {

namespace {

bool pattern_found(std::string const& pattern, std::string const& text) {
    char const* error = nullptr;
    int offset = 0;
    std::unique_ptr<pcre, void (*)(void*)> compiled(
        pcre_compile(pattern.c_str(), PCRE_CASELESS | PCRE_NO_AUTO_CAPTURE, &error, &offset,
                     nullptr),
        pcre_free);
    if (!compiled) {
        throw std::invalid_argument("voltaic::output::net_assertions: invalid pattern \"" +
                                    pattern + "\" at offset " + std::to_string(offset) + ": " +
                                    (error != nullptr ? error : ""));
    }
    int vector[3];
    return pcre_exec(compiled.get(), nullptr, text.data(), static_cast<int>(text.size()), 0, 0,
                     vector, 3) >= 0;
}

calls const csCalls = {pattern_found};

} // namespace

} // namespace voltaic::output::net_patterns

extern "C" __attribute__((visibility("default"))) voltaic::output::net_patterns::calls const*
voltaic_net_patterns_calls() {
    return &voltaic::output::net_patterns::csCalls;
}

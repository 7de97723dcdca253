/*
 * Forwards pattern operations to a companion library through a table of functions that library()
 * fetches on first use and publishes in glLoaded. Constructing a pattern compiles its text there;
 * the other methods pass the compiled object back. A pattern without one matches nothing, and its
 * replace() and split() hand the text back whole.
 */
#include "osprey/regex.h"

#include "osprey/platform/dynamic_library.h"

#include <atomic>

#ifndef OSPREY_REGEX_COMPANION
#error "OSPREY_REGEX_COMPANION must name the regular-expression companion library's file"
#endif

namespace osprey::regex {

namespace {

// Set once the companion is loaded: before that no pattern, and so no error of one, exists.
std::atomic<calls const*> glLoaded{nullptr};

} // namespace

calls const& library() {
    // Patterns are searched from parallel loops: after the load, one read and no write.
    if (calls const* const loaded = glLoaded.load(std::memory_order_acquire))
        return *loaded;
    calls const& table = platform::companion_table<calls>(
        OSPREY_REGEX_COMPANION, csCompanionEntry, "Regular expressions need the companion library");
    // Release pairs with the acquire loads, so a thread that sees the pointer also sees the filled
    // table.
    glLoaded.store(&table, std::memory_order_release);
    return table;
}

pattern::pattern(std::string_view text, unsigned flags) {
    calls const& c = library();
    // The companion's own destroy is the deleter, so the library that allocated the object also
    // frees it.
    compiled_ = std::shared_ptr<compiled const>(c.compile(text, flags), c.destroy);
}

bool pattern::search(std::string_view text) const {
    return compiled_ != nullptr && library().search(*compiled_, text, nullptr);
}

bool pattern::search(std::string_view text, std::vector<std::string>& groups) const {
    return compiled_ != nullptr && library().search(*compiled_, text, &groups);
}

bool pattern::match(std::string_view text) const {
    return compiled_ != nullptr && library().match(*compiled_, text, nullptr);
}

bool pattern::match(std::string_view text, std::vector<std::string>& groups) const {
    return compiled_ != nullptr && library().match(*compiled_, text, &groups);
}

std::string pattern::replace(std::string_view text, std::string_view format,
                             bool first_only) const {
    if (compiled_ == nullptr)
        return std::string(text);
    return library().replace(*compiled_, text, format, first_only);
}

std::vector<std::string> pattern::split(std::string_view text) const {
    if (compiled_ == nullptr)
        return {std::string(text)};
    return library().split(*compiled_, text);
}

bool is_pattern_error(std::exception const& e) {
    // Reads the pointer directly instead of calling library(), so asking about an unrelated
    // exception never loads the companion.
    calls const* const c = glLoaded.load(std::memory_order_acquire);
    return c != nullptr && c->is_pattern_error(e);
}

} // namespace osprey::regex

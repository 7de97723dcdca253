// Regular expressions of Boost.Regex, served by the companion library libosprey_regex. libosprey
// loads it from beside itself when the first pattern is compiled: Boost.Regex brings ICU, whose
// libraries were a sixth of the loader's symbol look-ups at every start, and most runs compile no
// pattern at all.
//
//   osprey::regex::pattern const p("^x1\\.", osprey::regex::evPerl | osprey::regex::evIcase);
//   if (p.search(name)) ...
//
// A pattern Boost.Regex refuses throws its own error (boost::regex_error, a std::runtime_error)
// with its message; code that has to tell it from other errors without depending on Boost.Regex
// catches std::runtime_error and asks is_pattern_error.
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::regex {

// Grammar and options, as Boost.Regex's flags of the same names (perl is its default grammar).
enum et_flags : unsigned {
    evPerl = 0,
    evBasic = 1U << 0,    // POSIX basic
    evExtended = 1U << 1, // POSIX extended
    evIcase = 1U << 4,    // letter case ignored
    evNosubs = 1U << 5,   // no marked sub-expressions kept
};

struct compiled; // a boost::regex inside the companion

// A compiled pattern. Copies share the compiled form (it is never changed after compilation),
// as copies of boost::regex do. A default-constructed pattern is empty and matches nothing.
class OSPREY_API pattern {
public:
    pattern() = default;
    // Compiles text; throws boost::regex_error when Boost.Regex refuses it, and std::runtime_error
    // naming the library when the companion cannot be loaded.
    explicit pattern(std::string_view text, unsigned flags = evPerl);

    [[nodiscard]] bool empty() const { return compiled_ == nullptr; }
    // The compiled form, the same for copies; null when empty.
    [[nodiscard]] compiled const* get() const { return compiled_.get(); }
    // Whether the pattern is found somewhere in text (regex_search).
    [[nodiscard]] bool search(std::string_view text) const;
    // The same, with the whole match and every marked sub-expression in groups (an unmatched
    // sub-expression gives an empty text); groups is left as it was when nothing is found.
    [[nodiscard]] bool search(std::string_view text, std::vector<std::string>& groups) const;
    // Whether the pattern matches the whole text (regex_match), with or without the groups.
    [[nodiscard]] bool match(std::string_view text) const;
    [[nodiscard]] bool match(std::string_view text, std::vector<std::string>& groups) const;
    // regex_replace with format's Perl-style references ($1); every occurrence, or the first only.
    [[nodiscard]] std::string replace(std::string_view text, std::string_view format,
                                      bool first_only = false) const;
    // The pieces of text between the occurrences of the pattern (a token iterator with -1).
    [[nodiscard]] std::vector<std::string> split(std::string_view text) const;

private:
    std::shared_ptr<compiled const> compiled_;
};

// Whether e is Boost.Regex's error (a pattern refused); false when no pattern was ever compiled.
[[nodiscard]] OSPREY_API bool is_pattern_error(std::exception const& e);

// The companion's calls (what pattern uses). Throws on errors as the members above say.
struct OSPREY_API calls {
    compiled const* (*compile)(std::string_view text, unsigned flags);
    void (*destroy)(compiled const* c);
    bool (*search)(compiled const& c, std::string_view text, std::vector<std::string>* groups);
    bool (*match)(compiled const& c, std::string_view text, std::vector<std::string>* groups);
    std::string (*replace)(compiled const& c, std::string_view text, std::string_view format,
                           bool first_only);
    std::vector<std::string> (*split)(compiled const& c, std::string_view text);
    bool (*is_pattern_error)(std::exception const& e);
};

OSPREY_API inline constexpr char const* csCompanionEntry = "osprey_regex_companion_calls";

// The companion's calls, loaded on first use (thread safe); throws std::runtime_error naming the
// library when it cannot be loaded.
OSPREY_API calls const& library();

} // namespace osprey::regex

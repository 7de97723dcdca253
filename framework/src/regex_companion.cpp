// The companion library of libosprey's regular expressions: every call into Boost.Regex
// (osprey/regex.h).
#include "osprey/regex.h"

#include <boost/regex.hpp>

namespace osprey::regex {

// Wraps the Boost type so that regex.cpp can hold a compiled pattern without including Boost.
struct compiled {
    boost::regex expression;
};

namespace {

boost::regex::flag_type boost_flags(unsigned flags) {
    boost::regex::flag_type f = boost::regex::perl;
    // Grammars replace one another, options are added, so the grammar is settled first: evBasic |
    // evExtended | evIcase ends as extended with icase.
    if ((flags & evBasic) != 0)
        f = boost::regex::basic;
    if ((flags & evExtended) != 0)
        f = boost::regex::extended;
    if ((flags & evIcase) != 0)
        f |= boost::regex::icase;
    if ((flags & evNosubs) != 0)
        f |= boost::regex::nosubs;
    return f;
}

compiled const* compile(std::string_view text, unsigned flags) {
    // The text need not end in a zero byte. A malformed pattern throws boost::regex_error here,
    // which pattern_error() recognises.
    return new compiled{boost::regex(text.data(), text.data() + text.size(), boost_flags(flags))};
}

void destroy(compiled const* c) {
    delete c;
}

// Copies the groups, since m only points into the searched text. Entry 0 is the whole match, and a
// group that took no part is empty: (a)|(b) on "b" gives "b", "", "b".
void keep(boost::cmatch const& m, std::vector<std::string>& groups) {
    groups.clear();
    groups.reserve(m.size());
    for (auto const& g : m)
        groups.push_back(g.str());
}

bool search(compiled const& c, std::string_view text, std::vector<std::string>* groups) {
    char const* const b = text.data();
    char const* const e = b + text.size();
    if (groups == nullptr)
        return boost::regex_search(b, e, c.expression);
    boost::cmatch m;
    if (!boost::regex_search(b, e, m, c.expression))
        return false;
    keep(m, *groups);
    return true;
}

// Unlike search(), the whole text must fit: b+ accepts "bbb" but not "abbb".
bool match(compiled const& c, std::string_view text, std::vector<std::string>* groups) {
    char const* const b = text.data();
    char const* const e = b + text.size();
    if (groups == nullptr)
        return boost::regex_match(b, e, c.expression);
    boost::cmatch m;
    if (!boost::regex_match(b, e, m, c.expression))
        return false;
    keep(m, *groups);
    return true;
}

// Text outside the matches is copied through; with first_only, replacing "-" by "+" turns "a-b-c"
// into "a+b-c".
std::string replace(compiled const& c, std::string_view text, std::string_view format,
                    bool first_only) {
    std::string out;
    boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), c.expression,
                         std::string(format),
                         first_only ? boost::format_first_only : boost::format_default);
    return out;
}

std::vector<std::string> split(compiled const& c, std::string_view text) {
    std::vector<std::string> out;
    // Index -1 selects the stretches between matches: "a,b" split at "," gives "a" and "b".
    boost::cregex_token_iterator piece(text.data(), text.data() + text.size(), c.expression, -1);
    for (; piece != boost::cregex_token_iterator(); ++piece)
        out.push_back(piece->str());
    return out;
}

bool pattern_error(std::exception const& e) {
    return dynamic_cast<boost::regex_error const*>(&e) != nullptr;
}

// Filled by position, so the order must follow the members of calls.
calls const csCalls = {compile, destroy, search, match, replace, split, pattern_error};

} // namespace

} // namespace osprey::regex

// C linkage keeps the name unmangled, so that it can be looked up as plain text.
extern "C" __attribute__((visibility("default"))) osprey::regex::calls const*
osprey_regex_companion_calls() {
    return &osprey::regex::csCalls;
}

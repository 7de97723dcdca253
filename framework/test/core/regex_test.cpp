// The framework's regular expressions against Boost.Regex called directly: every kind of pattern
// the simulator compiles (grammar and flags), searched, matched, replaced and split the same way,
// and a refused pattern's error unchanged.
#include "osprey/regex.h"

#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace rx = osprey::regex;

struct row {
    char const* text;
    unsigned ours;
    boost::regex::flag_type theirs;
    char const* subject;
    char const* why;
};

row const csRows[] = {
    {"(?!(x1.out))out", rx::evPerl | rx::evNosubs | rx::evIcase,
     boost::regex::perl | boost::regex::nosubs | boost::regex::icase, "X2.OUT",
     "output selector: look-ahead, no groups, case ignored"},
    {"(?!(x1.out))out", rx::evPerl | rx::evNosubs, boost::regex::perl | boost::regex::nosubs,
     "X2.OUT", "the same, case kept"},
    {"^\\Qx1.a\\E\\.", rx::evPerl | rx::evIcase | rx::evNosubs,
     boost::regex::perl | boost::regex::icase | boost::regex::nosubs, "X1.A.n3",
     "sub-tolerance: quoted instance name"},
    {"^\\Qx1.a\\E\\.", rx::evPerl | rx::evIcase | rx::evNosubs,
     boost::regex::perl | boost::regex::icase | boost::regex::nosubs, "x1za.n3",
     "a quoted dot is no wildcard"},
    {"r\\{2\\}", rx::evBasic, boost::regex::basic, "xrr", "POSIX basic intervals"},
    {"r{2}", rx::evBasic, boost::regex::basic, "r{2}", "braces are literal in the basic grammar"},
    {"^a.*b$", rx::evBasic, boost::regex::basic, "axxb", "a wildcard made a basic expression"},
    {"[\\d]", rx::evBasic, boost::regex::basic, "\\", "backslash literal in a basic list"},
    {"^(m|q)[0-9]+$", rx::evExtended, boost::regex::extended, "q12", "POSIX extended alternation"},
    {"^(m|q)[0-9]+$", rx::evExtended, boost::regex::extended, "x12", "extended, no match"},
    {"^sub\\(x.*\\)$", rx::evPerl | rx::evNosubs, boost::regex::perl | boost::regex::nosubs,
     "sub(xamp)", "instances of a subcircuit"},
    {".*sub\\((.+)\\)mod\\((.+)\\)$", rx::evPerl, boost::regex::perl, "top.sub(amp)mod(nch)",
     "a model's real name, two groups"},
    {".*mod\\((.+)\\)$", rx::evPerl, boost::regex::perl, "sub(amp)", "no model marker"},
    {"^(\\d+)([smhd])$", rx::evPerl | rx::evIcase, boost::regex::perl | boost::regex::icase, "10M",
     "a wall-clock duration, case ignored"},
    {"(\\d?\\d):(\\d\\d)", rx::evPerl | rx::evIcase, boost::regex::perl | boost::regex::icase,
     "9:30am", "a clock time: found, yet not the whole token"},
    {"(a)|(b)", rx::evPerl, boost::regex::perl, "xb", "an unmatched group is empty"},
    {"[^\\(\\)]+\\(([^\\)]+)\\)", rx::evPerl, boost::regex::perl, "sub(x1)inst(r1)",
     "readable name segments"},
    {"\\.$", rx::evPerl, boost::regex::perl, "x1.r1.", "the last dot"},
    {"\\W", rx::evPerl, boost::regex::perl, "v-dd.1 8", "non-word characters"},
    {"\\s*,\\s*", rx::evPerl, boost::regex::perl, "a , b,c,", "macro parameter separators"},
    {"\\s*,\\s*", rx::evPerl, boost::regex::perl, "", "an empty parameter list"},
    {"`m\\(\\s*([^,]*?)\\s*,\\s*([^,]*?)\\s*\\)", rx::evPerl, boost::regex::perl,
     "y = `m( a ,b ) + 1", "a macro call with lazy groups"},
    {"", rx::evPerl, boost::regex::perl, "anything", "the empty pattern is found everywhere"},
};

std::vector<std::string> groups_of(boost::smatch const& m) {
    std::vector<std::string> out;
    for (auto const& g : m)
        out.push_back(g.str());
    return out;
}

TEST(regex, every_kind_of_pattern_answers_as_boost_regex_does) {
    for (auto const& r : csRows) {
        SCOPED_TRACE(std::string(r.why) + ": /" + r.text + "/ on \"" + r.subject + "\"");
        rx::pattern const ours(r.text, r.ours);
        boost::regex const theirs(r.text, r.theirs);
        std::string const subject = r.subject;
        ASSERT_FALSE(ours.empty());

        boost::smatch m;
        std::vector<std::string> groups{"left alone"};
        bool const found = boost::regex_search(subject, m, theirs);
        EXPECT_EQ(ours.search(subject), found);
        EXPECT_EQ(ours.search(subject, groups), found);
        EXPECT_EQ(groups, found ? groups_of(m) : std::vector<std::string>{"left alone"});

        groups = {"left alone"};
        bool const whole = boost::regex_match(subject, m, theirs);
        EXPECT_EQ(ours.match(subject), whole);
        EXPECT_EQ(ours.match(subject, groups), whole);
        EXPECT_EQ(groups, whole ? groups_of(m) : std::vector<std::string>{"left alone"});

        for (char const* format : {"$1.", "___", "[$&]", ""}) {
            EXPECT_EQ(ours.replace(subject, format), boost::regex_replace(subject, theirs, format))
                << format;
            EXPECT_EQ(ours.replace(subject, format, true),
                      boost::regex_replace(subject, theirs, format, boost::format_first_only))
                << format;
        }

        std::vector<std::string> pieces;
        for (boost::sregex_token_iterator p(subject.begin(), subject.end(), theirs, -1), end;
             p != end; ++p)
            pieces.push_back(p->str());
        EXPECT_EQ(ours.split(subject), pieces);
    }
}

// A name is searched only within the view given, not up to a terminating zero.
TEST(regex, a_view_is_searched_within_its_bounds) {
    std::string const text = "abcX";
    rx::pattern const p("X$");
    EXPECT_FALSE(p.search(std::string_view(text).substr(0, 3)));
    EXPECT_TRUE(p.search(text));
    EXPECT_TRUE(rx::pattern("^abc$").match(std::string_view(text).substr(0, 3)));
}

TEST(regex, copies_share_the_compiled_form_and_an_empty_pattern_finds_nothing) {
    rx::pattern const original("a+");
    rx::pattern const copy = original; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.get(), original.get());
    rx::pattern const none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.search(""));
    EXPECT_FALSE(none.match(""));
    EXPECT_EQ(none.replace("abc", "x"), "abc");
}

// Callers report a refused pattern with Boost.Regex's own text, and some tell it from other
// errors without naming its type.
TEST(regex, a_refused_pattern_throws_boost_regex_error_with_its_message) {
    struct bad {
        char const* text;
        unsigned ours;
        boost::regex::flag_type theirs;
    };
    bad const rows[] = {
        {"(", rx::evPerl, boost::regex::perl},
        {"([", rx::evPerl, boost::regex::perl},
        {"(a", rx::evExtended, boost::regex::extended},
        {"a\\{1", rx::evBasic, boost::regex::basic},
        {"*", rx::evPerl | rx::evIcase | rx::evNosubs,
         boost::regex::perl | boost::regex::icase | boost::regex::nosubs},
    };
    for (auto const& b : rows) {
        SCOPED_TRACE(b.text);
        std::string expected;
        try {
            boost::regex const theirs(b.text, b.theirs);
            ADD_FAILURE() << "Boost.Regex accepts it";
        } catch (boost::regex_error const& e) {
            expected = e.what();
        }
        try {
            rx::pattern const ours(b.text, b.ours);
            ADD_FAILURE() << "accepted";
        } catch (boost::regex_error const& e) {
            EXPECT_EQ(std::string(e.what()), expected);
            EXPECT_TRUE(rx::is_pattern_error(e));
        }
    }
    EXPECT_FALSE(rx::is_pattern_error(std::runtime_error("not a pattern")));
    EXPECT_FALSE(rx::is_pattern_error(std::logic_error("not a pattern")));
}

} // namespace

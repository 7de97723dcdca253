// Tables of scanner cases for a dialect's tests: each input's tokens (as the dialect's token
// dump joins them) against the expected text, with the case's reason in the failure.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace dialect_testing {

struct scan_case {
    char const* input;
    char const* expected;
    char const* why;
};

// Tokens: callable with the input text, giving the joined tokens.
template <class Tokens>
void check_scan_table(std::initializer_list<scan_case> cases, Tokens tokens) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(tokens(c.input), c.expected);
    }
}

} // namespace dialect_testing

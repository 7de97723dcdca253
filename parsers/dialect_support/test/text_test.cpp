// The text helpers of the dialect scanners and grammars: lower-casing and the token texts a
// thread reuses.
#include "granite/dialect_support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace granite_parser_implementation;

char lower_byte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tabs and carriage returns go, and each line feed that a "+" follows goes with the "+"; the
// texts without any of them come back as they were.
TEST(dialect_text, line_joins_tabs_and_returns_are_removed_and_the_rest_kept) {
    struct row {
        std::string input;
        std::string expected;
        char const* why;
    };
    row const rows[] = {
        {"v(out)-0.5", "v(out)-0.5", "nothing to remove"},
        {"", "", "empty"},
        {std::string("a\0b", 3), std::string("a\0b", 3), "a zero byte stays"},
        {"a\tb", "ab", "a tab"},
        {"a\r\n+b", "ab", "a carriage return and a joined line"},
        {"a\n+b\n+c", "abc", "two joined lines"},
        {"a\nb", "a\nb", "a line feed without a plus stays"},
        {"a\n", "a\n", "a line feed at the end stays"},
        {"a\n+", "a", "a plus at the end goes with its line feed"},
        {"a\n\n+b", "a\nb", "only the line feed before the plus goes"},
        {"+\t+", "++", "pluses without a line feed stay"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(remove_line_joins(r.input.data(), r.input.size()), r.expected);
    }
}

// Every byte value at every place of texts of several lengths: only the ASCII upper-case
// letters change, each to its lower-case letter.
TEST(dialect_text, lower_case_changes_exactly_the_ascii_capitals) {
    for (std::size_t length = 1; length <= 19; ++length) {
        for (std::size_t place = 0; place < length; ++place) {
            for (int value = 0; value < 256; ++value) {
                std::string text(length, 'Q');
                text[place] = static_cast<char>(value);
                std::string expected;
                for (char const c : text) {
                    expected += lower_byte(c);
                }
                lower_case_ascii(text);
                ASSERT_EQ(text, expected)
                    << "length " << length << ", byte " << value << " at " << place;
            }
        }
    }
    std::string empty;
    lower_case_ascii(empty);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(lower_copy("R12_Net.A/B@C[3]"), "r12_net.a/b@c[3]");
}

// A text given back is handed out again for a later token, holding exactly the new token's text,
// whether it held a shorter, a longer or no text before.
TEST(dialect_text, token_texts_come_back_holding_only_the_new_text) {
    std::string* first = make_token_text("resistor_name", 13);
    EXPECT_EQ(*first, "resistor_name");
    return_token_text(first);
    std::string* second = make_token_text("n1", 2);
    EXPECT_EQ(*second, "n1");
    std::string* third = make_token_text("a_longer_text_than_before", 25);
    EXPECT_EQ(*third, "a_longer_text_than_before");
    return_token_text(third);
    return_token_text(second);
    std::string* fourth = make_token_text("", 0);
    EXPECT_EQ(*fourth, "");
    std::string* fifth = make_token_text("x", 1);
    EXPECT_EQ(*fifth, "x");
    return_token_text(fourth);
    return_token_text(fifth);
    return_token_text(nullptr);
}

// Threads that read netlists each keep texts of their own: every thread gets back the texts it
// gave back, and a thread's kept texts go with it (the leak check of the sanitizer builds sees
// any that stay).
TEST(dialect_text, each_thread_keeps_its_own_texts_until_it_ends) {
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([t, &seen] {
            std::string const name = "net" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                std::string* a = make_token_text(name.data(), name.size());
                std::string* b = make_token_text("x", 1);
                return_token_text(b);
                seen[t] = *a;
                return_token_text(a);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < seen.size(); ++t) {
        EXPECT_EQ(seen[t], "net" + std::to_string(t));
    }
}

} // namespace

// The statement scanner and the binary value coders.
#include "pch_test_support.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using pch_test::punch_files;

class scanner : public punch_files {
protected:
    // Opens a file holding text and starts the scanner on it.
    std::FILE* start(std::string const& text) {
        spit(path("scan.txt"), text);
        f = std::fopen(path("scan.txt").c_str(), "rb");
        dp_BUFinit(f);
        return f;
    }
    void TearDown() override {
        if (f != nullptr) {
            std::fclose(f);
        }
        punch_files::TearDown();
    }
    std::FILE* f = nullptr;
};

// Index and blank continuation lines must never reach the statement reader.
TEST_F(scanner, read_line_skips_index_and_empty_continuation_lines) {
    start("*$@X X 0 1 V\n  +   \nV1 a b\n");
    EXPECT_STREQ(dp_BUF + dp_BUFindex, "V1 a b");
    EXPECT_EQ(dp_eofflag, 0);
}

TEST_F(scanner, field_reports_the_equals_sign_and_upper_cases) {
    start("DELAY= 1.0e-9\n");
    EXPECT_STREQ(dp_nxfield(f), "DELAY");
    EXPECT_EQ(dp_argflag, 1);
    EXPECT_STREQ(dp_nxfield(f), "1.0E-9");
    EXPECT_EQ(dp_argflag, 0);
}

TEST_F(scanner, statement_end_depends_on_the_continuation_mark) {
    struct row {
        char const* text;
        int eoln;
        char const* why;
    } const rows[] = {
        {"A\n+ B\n", 0, "a + line continues the statement"},
        {"A\nB\n", 1, "any other line ends it"},
        {"A\n* comment\n+ B\n", 0, "comment lines are skipped while looking"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        start(r.text);
        EXPECT_STREQ(dp_nxfield(f), "A");
        EXPECT_EQ(dp_eolnflag, r.eoln);
        std::fclose(f);
        f = nullptr;
    }
}

TEST_F(scanner, groups_become_one_field) {
    start("(a (b) c) next\n");
    EXPECT_STREQ(dp_nxfield(f), "#A(B)C");
    EXPECT_STREQ(dp_nxfield(f), "NEXT");
}

TEST_F(scanner, ampersand_joins_a_field_over_two_lines) {
    start("ABC&\n  DEF G\n");
    EXPECT_STREQ(dp_nxfield(f), "ABCDEF");
    EXPECT_STREQ(dp_nxfield(f), "G");
}

TEST_F(scanner, bus_tokens_expand_member_by_member) {
    struct row {
        char const* text;
        std::vector<std::string> tokens;
        std::vector<int> eoln;
        char const* why;
    } const rows[] = {
        {"A[0:2] B\nX\n",
         {"A[0]", "A[1]", "A[2]", "B"},
         {0, 0, 0, 1},
         "ascending bus, statement goes on"},
        {"D[7:5]\nX\n", {"D[7]", "D[6]", "D[5]"}, {0, 0, 1}, "descending bus ending the statement"},
        {"X[1:2:3] Y\n", {"X[1:2:3]", "Y"}, {0, 1}, "two colons: returned whole"},
        {"n(a:b) Y\n", {"n(a:b)", "Y"}, {0, 1}, "no digits around the colon"},
        {"Q[4:4] Y\n", {"Q[4]", "Y"}, {0, 1}, "equal indices give one member"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        start(r.text);
        for (std::size_t i = 0; i < r.tokens.size(); ++i) {
            EXPECT_EQ(dp_nxsignal(f), r.tokens[i]) << i;
            EXPECT_EQ(dp_eolnflag, r.eoln[i]) << i;
        }
        std::fclose(f);
        f = nullptr;
    }
}

TEST_F(scanner, string_follows_ampersand_joins_and_keeps_case) {
    start("LongName&\nRest  YUNITS = Volts\n");
    EXPECT_STREQ(dp_nxString(f), "LongNameRest");
    EXPECT_STREQ(dp_nxsignal(f), "YUNITS");
    EXPECT_STREQ(dp_nxfield(f), "VOLTS");
}

// Overlong lines and fields must be cut, never overrun the 4096-byte buffers.
TEST_F(scanner, overlong_lines_and_fields_are_cut) {
    std::string const huge(20000, 'a');
    start(huge + " tail\n");
    EXPECT_EQ(std::strlen(dp_BUF), static_cast<std::size_t>(DP_BUFSIZE - 1));
    EXPECT_EQ(std::strlen(dp_nxfield(f)), static_cast<std::size_t>(DP_BUFSIZE - 1));
    std::fclose(f);
    f = nullptr;
    // A field joined over many lines grows past the buffer too.
    std::string joined;
    for (int i = 0; i < 100; ++i) {
        joined += std::string(100, 'b') + "&\n";
    }
    start(joined + "end\n");
    EXPECT_EQ(std::strlen(dp_nxfield(f)), static_cast<std::size_t>(DP_BUFSIZE - 1));
}

// A file made only of annotation lines must end the scan, not rewind for ever.
TEST_F(scanner, file_of_annotations_ends_the_scan) {
    start("*$ one\n*$ two");
    EXPECT_STREQ(dp_BUF, "");
    dp_BUFreadLine(f);
    EXPECT_EQ(dp_eofflag, 1);
    EXPECT_EQ(dp_eolnflag, 1);
}

TEST_F(scanner, mark_and_restore_return_to_the_line) {
    start("FIRST A\nSECOND B\n");
    std::int64_t const at = dp_BUFmark(f);
    EXPECT_EQ(at, 0);
    EXPECT_STREQ(dp_nxfield(f), "FIRST");
    dp_nxfield(f);
    EXPECT_STREQ(dp_nxfield(f), "SECOND");
    dp_BUFrestore(f);
    EXPECT_STREQ(dp_nxfield(f), "FIRST");
}

// The mark is the offset where the current line begins, so that a restore reads that line
// again: counted from what the line took from the file, not from what the buffer kept of it.
TEST_F(scanner, mark_is_where_the_line_begins) {
    std::string const huge(5000, 'h');
    struct row {
        std::string text;
        int reads; // lines read after the first
        std::int64_t start;
        char const* field;
        char const* why;
    } const rows[] = {
        {"A\n" + huge + " X\nB C\n", 1, 2, nullptr, "a cut line starts where its bytes do"},
        {"A\n" + huge + " X\nB C\n", 2, 5005, "B", "the line after a cut line"},
        {"A\nB C", 1, 2, "B", "the last line without a line end (the file is rewound)"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        start(r.text);
        for (int i = 0; i < r.reads; ++i) {
            dp_BUFreadLine(f);
        }
        EXPECT_EQ(dp_BUFmark(f), r.start);
        if (r.field != nullptr) {
            dp_nxfield(f);
            dp_BUFrestore(f);
            EXPECT_STREQ(dp_nxfield(f), r.field);
        }
        std::fclose(f);
        f = nullptr;
    }
}

TEST(pch_strings, copies_and_joins) {
    char* a = dp_NEWstr("abc");
    EXPECT_STREQ(a, "abc");
    EXPECT_EQ(dp_NEWstr(nullptr), nullptr);
    char* b = dp_STRappend("abc", "def");
    EXPECT_STREQ(b, "abcdef");
    EXPECT_STREQ(dp_BUFsubName("x1", "m2"), "x1.m2");
    std::free(a);
    std::free(b);
}

TEST_F(punch_files, float_byte_order_follows_the_flag) {
    struct row {
        int reverse;
        unsigned char bytes[4];
    } const rows[] = {{1, {0x3F, 0x80, 0x00, 0x00}}, {0, {0x00, 0x00, 0x80, 0x3F}}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.reverse);
        reverse_bytes = r.reverse;
        std::FILE* f = std::fopen(path("v.bin").c_str(), "wb+");
        BINprFLT(1.0, f);
        BINprDBL(-2.5, f);
        BINprINT(7, f);
        std::fflush(f);
        std::string const bytes = slurp(path("v.bin"));
        ASSERT_EQ(bytes.size(), 16u);
        EXPECT_EQ(std::memcmp(bytes.data(), r.bytes, 4), 0);
        std::rewind(f);
        EXPECT_EQ(BINrdFLT(f), 1.0);
        EXPECT_EQ(dp_eolnflag, 0);
        EXPECT_EQ(BINrdDBL(f), -2.5);
        std::fclose(f);
    }
}

TEST_F(punch_files, all_ones_words_are_the_end_marker_in_both_orders) {
    spit(path("m.bin"), std::string(12, '\xFF'));
    for (int reverse : {1, 0}) {
        reverse_bytes = reverse;
        std::FILE* f = std::fopen(path("m.bin").c_str(), "rb");
        BINrdFLT(f);
        EXPECT_EQ(dp_eolnflag, 1);
        BINrdDBL(f);
        EXPECT_EQ(dp_eolnflag, 1);
        // A short read is an end too.
        BINrdDBL(f);
        EXPECT_EQ(dp_eolnflag, 1);
        EXPECT_EQ(dp_eofflag, 1);
        std::fclose(f);
    }
}

TEST(pch_values, float_conversion_clamps_and_flushes) {
    struct row {
        double in;
        float out;
        bool message;
        char const* why;
    } const rows[] = {
        {0.0, 0.0f, false, "zero"},
        {std::nan(""), 0.0f, false, "not a number"},
        {1e-39, 0.0f, false, "below the smallest normal float"},
        {-1e-39, 0.0f, false, "negative tiny"},
        {1e39, FLT_MAX, true, "above the largest float"},
        {-1e39, -FLT_MAX, true, "below the negative largest"},
        {1.5, 1.5f, false, "ordinary value"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        testing::internal::CaptureStdout();
        EXPECT_EQ(DBLtoFLT(r.in), r.out);
        std::string const out = testing::internal::GetCapturedStdout();
        // Overflows are counted, never printed per value (the writer reports them per signal).
        EXPECT_EQ(out, "") << r.message;
    }
}

} // namespace

// The RLGC and table file readers: lexical rules, optional matrices, and every fault a message.
#include "fixtures.h"
#include "rlgc_file.h"

#include <gtest/gtest.h>

namespace {

using namespace trlx_test;

// The outcome of one read. The message is a copy, and it is empty after a success whatever the
// data object holds.
struct Read {
    bool ok;
    std::string message;
    std::unique_ptr<TrlxData> data;
};

// n is the conductor count the caller expects; the first number in the text has to agree with it.
Read readText(std::string const& text, int n) {
    std::string const path = writeScratch("read.rlgc", text);
    auto data = std::make_unique<TrlxData>(n, 1.0, 3e-10);
    bool const ok = trlx::readRlgcFile(*data, path.c_str());
    // Braced initializers are evaluated left to right, so the message is copied out of data before
    // data is moved away. With the members in another order this would read through a null
    // pointer.
    return {ok, ok ? "" : data->message, std::move(data)};
}

TEST(RlgcFile, SeparatorsCommentsAndSigns) {
    struct Case {
        char const* text;
        double l10;
        double c11;
        char const* why;
    };
    // Every text spells the same numbers: count 2, L = 1, 2, 3 and C = 4, -1, 5 in packed
    // lower-triangular order. Only the separators, comments and signs differ, so one set of
    // expectations serves all rows.
    Case const cases[] = {
        {"2 {1,2;3} {4;-1;5}", 2, 5, "braces, commas and semicolons"},
        {"2 1 2 3 4 -1 5", 2, 5, "blanks only"},
        {"* head\n2 * count\n1 2 3 *L\n4 -1 5\n", 2, 5, "comments where a number may start"},
        {"2\r\n1 2 3\r\n* CRLF comment\r\n4 -1 5\r\n", 2, 5, "CRLF line ends"},
        {"2 [1]+2 (3) 4,-1,+5", 2, 5, "a plus after a separator reads positive"},
        {"2 1 2 3 4 -1 5\n*\n* two comments, the first empty\n", 2, 5, "empty comment"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        Read const r = readText(c.text, 2);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.data->L(1, 0), c.l10);
        // The file gives only the lower triangle; the reader has to fill in the mirror element.
        EXPECT_EQ(r.data->L(0, 1), c.l10);
        EXPECT_EQ(r.data->C(1, 1), c.c11);
        EXPECT_EQ(r.data->C(0, 1), -1.0);
        // The texts end after C, so the first optional matrix stays at zero.
        EXPECT_TRUE(trlx::allElementsEqual(r.data->Ro, 0.0));
    }
}

TEST(RlgcFile, OptionalMatricesStopAtTheirFirstMissingValue) {
    Read const ro = readText("1 1e-7 1e-10 5", 1);
    ASSERT_TRUE(ro.ok);
    EXPECT_EQ(ro.data->Ro(0, 0), 5.0);
    EXPECT_EQ(ro.data->Go(0, 0), 0.0);
    // Reading stops for good at the word: the numbers after it go neither to Go nor to Rs.
    Read const label = readText("1 1e-7 1e-10 5 Go: 1 2 3", 1);
    ASSERT_TRUE(label.ok); // a word where Go starts ends reading, no message
    EXPECT_EQ(label.data->Go(0, 0), 0.0);
    EXPECT_EQ(label.data->Rs(0, 0), 0.0);
    // After the count, the six values fill L, C, Ro, Go, Rs and Gd in that order, so the last one
    // proves the whole sequence.
    Read const all = readText("1 1 2 3 4 5 6", 1);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.data->Gd(0, 0), 6.0);
    // L takes 1, 0, 1 and C gets only 2, 0 before the text ends. The reader accepts this; a zero
    // on the diagonal of C is for checkRlgcMatrices to reject.
    Read const early = readText("2 1 0 1 2 0", 2); // end of file inside C: zeros, no message
    ASSERT_TRUE(early.ok);
    EXPECT_EQ(early.data->C(1, 1), 0.0);
}

TEST(RlgcFile, FaultsGiveTheirMessages) {
    // Written only to learn the path. readText uses the same name, so the expected messages can be
    // built from it.
    std::string const p = writeScratch("read.rlgc", "");
    struct Case {
        char const* text;
        int n;
        char const* message; // %s is the path
    };
    // A word is a fault inside a matrix but not at the start of an optional one: Ro = 5 followed
    // by R fails, where a word in place of the first Go value just ends the reading. In the last
    // row a minus sign standing alone is no number, so the second value of Gd fails.
    Case const cases[] = {
        {"", 1, "Error reading number of coupled conductors from file \"%s\"."},
        {"two", 1, "Error reading number of coupled conductors from file \"%s\"."},
        {"3 1 2 3", 2,
         "Number of coupled conductors, Nlines = 3, in file \"%s\" does not match number of "
         "terminals in element card, 6.  The number of terminals should be 2 * (Nlines + 1)."},
        {"2 1 x 3", 2,
         "Error reading L matrix from file \"%s\".  RLGC matrices should be in lower-triangular "
         "format."},
        {"1 1 = 3", 1,
         "Error reading C matrix from file \"%s\".  RLGC matrices should be in lower-triangular "
         "format."},
        {"2 1 0 1 2 0 2 5 R 5", 2,
         "Error reading Ro matrix from file \"%s\".  RLGC matrices should be in lower-triangular "
         "format."},
        {"2 1 0 1 2 0 2 5 0 5 1 0 1 0 0 0 1 - 1", 2,
         "Error reading Gd matrix from file \"%s\".  RLGC matrices should be in lower-triangular "
         "format."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Read const r = readText(c.text, c.n);
        EXPECT_FALSE(r.ok);
        char expected[600];
        // Each message serves as a format string with one %s for the path.
        std::snprintf(expected, sizeof expected, c.message, p.c_str());
        EXPECT_EQ(r.message, expected);
    }
    TrlxData data(1, 1.0, 3e-10);
    EXPECT_FALSE(trlx::readRlgcFile(data, ""));
    EXPECT_STREQ(data.message, "Error opening file .");
}

struct TableRead {
    bool ok;
    std::string message;
    trlx::TableFileContents tables;
};

// The tables start empty and the buffer starts zeroed, so after a success the message compares
// equal to an empty string.
TableRead readTables(std::string const& text, int n) {
    std::string const path = writeScratch("read.tbl", text);
    TableRead r{false, "", {}};
    char message[512] = {};
    r.ok = trlx::readTableFile(n, path.c_str(), r.tables, message, sizeof message);
    r.message = message;
    return r;
}

TEST(TableFile, ReadsFourTablesInTheOrderRLGC) {
    std::string const path = fixture("coupled.tbl");
    trlx::TableFileContents tables;
    char message[512] = {};
    ASSERT_TRUE(trlx::readTableFile(2, path.c_str(), tables, message, sizeof message)) << message;
    EXPECT_EQ(tables.r.frequencies.size(), 3U);
    // Rows are packed lower triangles: index 1 is element (1, 0) and index 2 is (1, 1). This is
    // the second conductor's resistance at the third frequency.
    EXPECT_EQ(tables.r.rows[2][2], 15.0);
    EXPECT_EQ(tables.l.rows[1][1], 6e-8);
    EXPECT_EQ(tables.g.frequencies[1], 1e8);
    EXPECT_EQ(tables.c.rows[0][1], -2e-11);
}

TEST(TableFile, FaultsGiveTheirMessagesAndReleaseTheTables) {
    std::string const p = writeScratch("read.tbl", "");
    std::string const points = "Error reading number of frequency points from file \"%s\".";
    struct Case {
        std::string text;
        std::string message;
        char const* why;
    };
    // With one conductor a record is a frequency and one value, so the place where the text ends
    // picks the message: after 1e6 a matrix value is missing, but after the first full record a
    // frequency is. A NaN makes every ordered comparison false, so the increasing test has to
    // reject whatever is not proven greater.
    Case const cases[] = {
        {"1\n", points, "no point count"},
        {"1 -3 0 1", points, "negative point count"},
        {"1 0", points, "zero points"},
        {"1 2147483647 0 1", points, "more points than the file can hold"},
        {"1 2 0 1 1e6",
         "Error reading RLGC table from file.  RLGC matrices should be in "
         "lower-triangular format.",
         "end of file inside a record"},
        {"1 2 0 1", "Error reading frequency table from file.", "end of file before a record"},
        {"1 2 0 1 x 2", "Error reading frequency table from file.", "a word for a frequency"},
        {"1 2 1e6 1 1e5 2", "Error: Frequencies in table file \"%s\" are not increasing.",
         "falling frequencies"},
        {"1 2 1e6 1 1e6 2", "Error: Frequencies in table file \"%s\" are not increasing.",
         "a repeated frequency would divide by zero"},
        {"1 2 nan 1 1e6 2", "Error: Frequencies in table file \"%s\" are not increasing.",
         "a NaN frequency"},
        {"1 1 0 1 1 0 2", "Error reading number of frequency points from file \"%s\".",
         "the third table missing"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        TableRead const r = readTables(c.text, 1);
        EXPECT_FALSE(r.ok);
        char expected[600];
        // Some of these texts have no %s; snprintf then ignores the extra argument.
        std::snprintf(expected, sizeof expected, c.message.c_str(), p.c_str());
        EXPECT_EQ(r.message, expected);
        // In the last row R and L were read whole before the fault, so an empty table here means
        // that finished tables are dropped too, not just the one being read.
        EXPECT_TRUE(r.tables.r.frequencies.empty());
        EXPECT_TRUE(r.tables.r.rows.empty());
    }
}

} // namespace

// A main netlist read in parts on several threads against the same file read whole: the same
// tree (nodes, order, locations), the same result and the same messages; and where the text is
// cut, or why it is not.
#include "statement_cuts.h"
#include "voltaic3_driver.h"

#include <granite/ast/node.h>
#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using granite_parser_implementation::statement_cuts;
using granite_parser_implementation::voltaic3_driver;

// Checks that a netlist read in several parts gives the same outcome as when it is read whole.
// Each deck from decks() is written to a temporary file and goes through read_file(), first with
// one part as the reference, then with growing part counts, and the readings are compared field by
// field. The other two tests call statement_cuts() directly on text in memory, checking where cuts
// lie and which texts yield none. elements() supplies the filler lines between which a cut is
// possible.
struct reading {
    bool ok = false;
    std::string tree;
    std::vector<std::string> messages;
};

// The tree and messages are taken whether or not the parse succeeded, so decks with faulty lines
// are compared as closely as good ones.
reading read_file(std::string const& path, std::size_t parts) {
    reading result;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    voltaic3_driver driver(&root, nullptr);
    driver.set_parts(parts);
    // The capture has to exist before parse_file() runs, since its lines are the messages compared
    // later.
    dialect_testing::message_capture capture;
    result.ok = driver.parse_file(path);
    result.tree = dialect_testing::dump_tree(root);
    result.messages = capture.lines();
    return result;
}

// Many plain element lines, so that every deck has places to cut.
std::string elements(int first, int count) {
    std::string text;
    // Each number gives two lines: elements(10, 2) yields R10, C10, R11 and C11. decks() passes
    // separate ranges within a deck, so these names do not repeat there.
    for (int i = first; i < first + count; ++i) {
        std::string const n = std::to_string(i);
        text += "R" + n + " a" + n + " 0 1k\nC" + n + " a" + n + " 0 1u\n";
    }
    return text;
}

struct deck {
    char const* why;
    std::string text;
};

// No deck states an expected result: it only has to read the same way in parts as whole, even
// where that reading fails.
std::vector<deck> decks() {
    return {
        {"plain elements and a model", "bank\nV1 s 0 SIN(0 10 1k)\n" + elements(0, 20) +
                                           ".model dm D (is=1e-14)\nD1 s a1 dm\n" +
                                           elements(20, 20) + ".tran 1u 1m\n.end\n"},
        {"continued lines and comments",
         "title\n" + elements(0, 10) + "R100 x 0\n+ 1k\n* a comment\nR101 x y 2k\n\n" +
             elements(10, 10) + "V2 x 0 PULSE(0 1\n+ 1n 1n 1n 1u 2u)\n" + elements(20, 10) +
             ".end\n"},
        {"a subcircuit", "title\n" + elements(0, 10) + ".subckt cell a b\n" + elements(40, 10) +
                             ".ends cell\n" + elements(10, 10) + "X1 p q cell\n" +
                             elements(20, 10) + ".end\n"},
        {"a faulty line in the middle",
         "title\n" + elements(0, 15) + "R9000 a\n" + elements(15, 15) + ".end\n"},
        {"a faulty line near the end",
         "title\n" + elements(0, 25) + "Q1 1 2\n" + elements(25, 3) + ".end\n"},
        {"warnings only, in two parts", "title\n" + elements(0, 10) + "R700 a b 1k 1m\n" +
                                            elements(10, 15) + "R701 a b 1k 1m 2u\n" +
                                            elements(25, 5) + ".end\n"},
        {"a dot statement the cut does not know",
         "title\n" + elements(0, 10) + ".default r 1\n" + elements(10, 10) + ".end\n"},
        {"a bracket open over lines", "title\n" + elements(0, 10) + "R1 a (b\n" + elements(10, 2) +
                                          "R3 e) f 1\n" + elements(12, 10) + ".end\n"},
        {"an include keeps the file whole",
         "title\n" + elements(0, 10) + ".include \"nowhere.vlt\"\n" + elements(10, 10) + ".end\n"},
        {"a block of another language keeps the file whole",
         "title\n" + elements(0, 10) + ".hdl \"model.va\"\n" + elements(10, 10) + ".end\n"},
        {"a model statement whose name is left pending over lines",
         "title\n" + elements(0, 10) + ".model\n" + elements(10, 10) + ".end\n"},
        {"statements after the end", "title\n" + elements(0, 20) + ".end\n.rerun\n.end\n"},
        {"no end", "title\n" + elements(0, 20)},
    };
}

TEST(PartsReading, GivesTheTreeAndMessagesOfTheWholeFile) {
    auto const path = std::filesystem::temp_directory_path() / "voltaic3_parts_test.vlt";
    for (deck const& d : decks()) {
        SCOPED_TRACE(d.why);
        {
            // The inner block destroys the stream, which flushes and closes the file before
            // read_file() opens it. Binary mode keeps the line ends as written.
            std::ofstream out(path, std::ios::binary);
            out << d.text;
        }
        reading const whole = read_file(path.string(), 1);
        // The counts go up to 40, nearly one part per line for the shortest deck, the one with no
        // end: a title and elements(0, 20) make 41 lines.
        for (std::size_t parts : {2u, 3u, 5u, 8u, 40u}) {
            SCOPED_TRACE(parts);
            reading const in_parts = read_file(path.string(), parts);
            EXPECT_EQ(in_parts.ok, whole.ok);
            EXPECT_EQ(in_parts.tree, whole.tree);
            EXPECT_EQ(in_parts.messages, whole.messages);
        }
    }
    std::filesystem::remove(path);
}

TEST(PartsReading, CutsOnlyBetweenPlainStatementsOutsideBlocks) {
    std::string const text = "title\n" + elements(0, 4) + "R50 a 0\n+ 1k\n* note\n" +
                             elements(4, 4) + ".subckt s a\n" + elements(10, 4) + ".ends\n" +
                             elements(14, 4) + ".end\n" + elements(20, 4);
    auto const cuts = statement_cuts(text, 100);
    ASSERT_GT(cuts.size(), 10u);
    // The newline in the pattern matters: without it the search would stop at ".ends", which comes
    // earlier.
    std::size_t const end = text.find(".end\n");
    std::size_t const open = text.find(".subckt");
    std::size_t const close = text.find(".ends");
    for (auto const& [cut, line] : cuts) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line, 1 + std::count(text.begin(), text.begin() + static_cast<long>(cut), '\n'))
            << "the line number of the cut";
        ASSERT_GT(cut, 0u);
        EXPECT_EQ(text[cut - 1], '\n') << "at a line start";
        EXPECT_TRUE(text[cut] == 'R' || text[cut] == 'C') << "before an element";
        EXPECT_LT(cut, end) << "before the end";
        // A cut exactly at the .ends line still lies inside the block, hence the inclusive upper
        // bound.
        EXPECT_FALSE(cut > open && cut <= close) << "outside the subcircuit";
        // The character at cut - 1 is the newline ending the previous line, so the search starts
        // one before it. If no newline is found, npos + 1 wraps to 0, the start of the text.
        std::size_t const previous = text.rfind('\n', cut - 2) + 1;
        EXPECT_TRUE(text[previous] == 'R' || text[previous] == 'C')
            << "after an element line, never after a comment or a continuation";
        EXPECT_NE(text.compare(previous, 4, "R50 "), 0) << "never after a continued line's head";
    }
}

TEST(PartsReading, KeepsWholeWhatTheCutCannotProveSafe) {
    std::string const body = elements(0, 10);
    struct row {
        std::string text;
        char const* why;
    };
    // Each row sets one obstacle in otherwise plain text. The row with the NUL passes a length,
    // because building a string from a bare char pointer would stop at the NUL.
    std::vector<row> const rows = {
        {"title\n" + body + ".inc \"x.vlt\"\n" + body + ".end\n", "an include"},
        {"title\n" + body + ".lib \"x.lib\" tt\n" + body + ".end\n", "a library"},
        {"title\n" + body + ".if (a)\n" + body + ".endif\n" + body + ".end\n", "a conditional"},
        {"title\n" + body + "F1 a b V1 2\n" + body + ".end\n", "a current-controlled source"},
        {"title\n" + body + "R1 a b &\n1k\n" + body + ".end\n", "an & continuation"},
        {"title\r\n" + body + ".end\r\n", "carriage returns"},
        {"title\n" + body + "R1 a b 1\r\n" + body + ".end\n", "a carriage return in the body"},
        {"title\n" + body + "* note\r\n" + body + ".end\n", "a carriage return in a comment"},
        {"title\n" + body + std::string("R1 a\0b 1\n", 10) + body + ".end\n", "a NUL"},
        {"title\n" + body, "no end"},
        {" title\n" + body + ".end\n", "a title after blanks"},
        {"title\n" + body + ".subckt s\n" + body + ".end\n", "an open subcircuit"},
        {"title\n" + body + ".section a\n" + body + ".endsection\n.end\n", "a section"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_TRUE(statement_cuts(r.text, 4).empty());
    }
    // The control case: the same body without an obstacle does get cuts, so the empty lists above
    // come from the obstacles and not from a text too short to cut.
    EXPECT_FALSE(statement_cuts("title\n" + body + ".end\n", 4).empty()) << "the plain body";
    EXPECT_TRUE(statement_cuts("title\n" + body + ".end\n", 1).empty()) << "one part";
}

} // namespace

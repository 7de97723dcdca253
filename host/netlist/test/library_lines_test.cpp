// Finding model and subcircuit definitions in library lines, and the word and comment helpers.
#include <lumenta/netlist/library_lines.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumenta::XSpice_Util;

// The positions count: the expected values below are indices into this list. DX is defined twice,
// at 4 inside OPAMP and at 6 after its .ends, so the index returned tells which definition was
// taken.
std::vector<std::string> const library = {
    "* a comment .model CMT D",
    " .model INDENTED D",
    ".model 2N2222 NPN(BF=200)",
    ".SUBCKT OPAMP 1 2 3",
    ".MODEL DX D(IS=1e-14)",
    ".ends OPAMP",
    ".model dx D",
    ".Subckt STAGE(1 2)",
    ".ENDS",
};

// Each name is looked up both in the list of lines and in a stream of the same text, and the two
// searches must agree.
TEST(LibraryLines, FindsDefinitionsOutsideSubcircuitsOnly) {
    struct row {
        char const* name;
        int expected;
        char const* why;
    };
    row const rows[] = {
        {"2N2222", 2, "a model"},
        {"2n2222", 2, "in any case"},
        {"SIMETRIX_2N2222", 2, "a prefixed name finds the plain definition"},
        {"SIMPLIS_2N2222", 2, "the other prefix"},
        {"OPAMP", 3, "a subcircuit"},
        {"DX", 6, "the definition inside OPAMP is skipped, the one after .ENDS found"},
        {"STAGE", 7, "a name ends at a parenthesis"},
        {"CMT", -1, "a comment line"},
        {"INDENTED", -1, "a line beginning with a blank"},
        {"", -1, "an empty name"},
        {"2N", -1, "the whole name must match"},
    };
    // The stream's lines end in CR LF while the list's have no ends, so the comparison below also
    // requires the search to return its line without the CR.
    std::string text;
    for (auto const& line : library) {
        text += line + "\r\n";
    }
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(FindModelDefinitionIndex(library, r.name), r.expected) << r.name;
        std::istringstream file(text);
        std::string discard;
        std::getline(file, discard); // the search reads from the start wherever the file stands
        // A name that is not found gives -1 from the list and an empty string from the stream.
        EXPECT_EQ(FindModelDefinitionLine(file, r.name),
                  r.expected < 0 ? "" : library[static_cast<std::size_t>(r.expected)]);
    }
}

// Lines are added after those already in the vector, both kinds of line end are removed, and a
// last line without an end still counts.
TEST(LibraryLines, ReadsLinesWithoutTheirEnds) {
    std::istringstream file("a\r\nb\nc");
    std::vector<std::string> lines{"kept"};
    ReadTextFileLines(file, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a", "b", "c"}));
}

TEST(LibraryLines, WordsAndComments) {
    std::string text = "(R1, 10k)=x";
    // With true the delimiters after the word go too, leaving "10k)=x"; with false the cut is made
    // right behind the word, leaving ", 10k)=x". Delimiters before the word are skipped in both
    // cases.
    EXPECT_EQ(ExtractWord(text, true), "R1");
    EXPECT_EQ(text, "10k)=x");
    text = "(R1, 10k)=x";
    EXPECT_EQ(ExtractWord(text, false), "R1");
    EXPECT_EQ(text, ", 10k)=x");
    text = "\t last";
    EXPECT_EQ(ExtractWord(text, true), "last");
    EXPECT_EQ(text, "");
    text = " = ";
    EXPECT_EQ(ExtractWord(text, false), "") << "only delimiters";

    // The cut is made at the semicolon itself, so the blank before it stays in the line.
    std::string line = "R1 1 2 10k ; load";
    StripComment(line);
    EXPECT_EQ(line, "R1 1 2 10k ");
    line = "R1 1 2 10k";
    StripComment(line);
    EXPECT_EQ(line, "R1 1 2 10k");
}

} // namespace

// The index table: its lines folded at 74 characters, header blocks per analysis context, the
// default units, and where a new table goes.
#include "index_table.h"
#include "test_support.h"

#include <sstream>
#include <vector>

namespace {

using punchcmp_test::comparer;
using punchcmp_test::header;

using index_table = comparer;

// Checks the index table both through its single functions and as a whole table appended to a
// punch file. The folding, unit and trailer tests call one function each on a scratch stream, a
// name or a small file. The header-block test lets read() append a table to its file and then
// examines the text after the original bytes. lines_of serves the tests that look at lines: it
// drops the newlines and keeps empty lines as empty strings.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST_F(index_table, long_lines_are_folded_and_overlong_ones_cut) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // "*$:" with 191 letters, a comma and five digits makes 200 characters. The letters spread as
    // 71 + 71 + 49 over the three lines, each having three characters of prefix.
    std::string const name(191, 'n');
    punchcmp::vprintIndexString(*cx, f, "*$:%s,%d", name.c_str(), 12345);
    std::string const huge(5000, 'h');
    punchcmp::vprintIndexString(*cx, f, "*$:%s", huge.c_str());
    // Moves back to the start; a stream open for update also needs such a repositioning between
    // writing and reading.
    std::rewind(f);
    std::string text;
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        text += static_cast<char>(c);
    }
    std::fclose(f);
    auto const lines = lines_of(text);
    ASSERT_GE(lines.size(), 3u);
    // 200 characters: 74, then 3 + 71, then 3 + 55.
    EXPECT_EQ(lines[0].size(), 74u);
    EXPECT_EQ(lines[1].substr(0, 3), "*$-");
    EXPECT_EQ(lines[1].size(), 74u);
    EXPECT_EQ(lines[2], "*$-" + std::string(49, 'n') + ",12345");
    std::string rest;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 74u);
        rest += lines[i].substr(i == 3 ? 0 : 3);
    }
    // The cut leaves 4095 characters including "*$:", hence 4092 letters of the 5000.
    EXPECT_EQ(rest, "*$:" + std::string(4092, 'h'));
    EXPECT_NE(output().find(" WARNING : Index line of more than 4095 characters cut"),
              std::string::npos);
}

TEST_F(index_table, default_y_units) {
    // The units depend on the name and the analysis together: VP(OUT) is in DEGREES under et_ac
    // but in VOLTS under et_dc.
    struct row {
        char const* name;
        int code;
        char const* units;
    } const rows[] = {
        {"CMP", punchcmp::et_tr, "FARADS"},
        {"VDB(OUT)", punchcmp::et_ac, "DB"},
        {"VP(OUT)", punchcmp::et_ac, "DEGREES"},
        {"VP(OUT)", punchcmp::et_dc, "VOLTS"},
        {"I(R1)", punchcmp::et_dc, "AMPS"},
        {"Q1", punchcmp::et_pac, "COLOUMBS"},
        {"X", punchcmp::et_pz, ""},
        {"X", punchcmp::et_mr, "MEASURE"},
        {"V(OUT)", punchcmp::et_stb, "VOLTS"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.code));
        // EXPECT_STREQ tells an empty text from null, so the et_pz row requires a real empty
        // string. Null is the answer to a null name only, checked below.
        EXPECT_STREQ(punchcmp::getYunits(*cx, r.name, r.code), r.units);
    }
    EXPECT_NE(output().find("getYunits: unknown analysis type (21)\n"), std::string::npos);
    EXPECT_EQ(punchcmp::getYunits(*cx, nullptr, punchcmp::et_tr), nullptr);
    EXPECT_NE(output().find("getYunits: signal name is NULL!\n"), std::string::npos);
}

// Waveforms of one context share a header block; another modify, an AC waveform named IDPZ
// and another analysis start new ones, with their default x units and functions.
TEST_F(index_table, header_blocks_follow_the_analysis_context) {
    // Six waveforms give five blocks: V(A) and V(B) share one, V(C) starts another through modify
    // 1, each IDPZ has its own although the two share a context, and V(D) follows under DC.
    std::string const body = header("TR") + "* TITLE =\n* rc\n" + "V(A)\n+ 0 1 1 2\n" +
                             "V(B)\n+ 0 1 1 2\n" + header("TR", 1, 1) + "V(C)\n+ 0 1\n" +
                             header("AC", 2) + "IDPZ\n+ 1 1\n" + "IDPZ\n+ 1 1\n" + header("DC", 3) +
                             "V(D)\n+ 0 1\n";
    // Makes read() append the index table to the file; result must come back as 0.
    cx->pch_index = 1;
    int result = 1;
    read(body, &result, "x.pun");
    ASSERT_EQ(result, 0);
    std::string const file = slurp(path("x.pun"));
    // The original text has to stay unchanged in front of the table, because the offsets in the
    // table count from the start of the file.
    ASSERT_EQ(file.substr(0, body.size()), body);
    std::string const table = file.substr(body.size());
    std::string const start = "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n";
    EXPECT_EQ(table.substr(0, start.size()), start);
    auto const lines = lines_of(table);
    std::vector<std::string> blocks;
    std::vector<std::string> axes;
    for (auto const& line : lines) {
        if (line.rfind("*$;ANTYPE", 0) == 0) {
            // The type begins after the 12 characters of "*$;ANTYPE = " and ends before the first
            // comma. The x units below begin after the 13 of "*$;X_UNITS = ".
            blocks.push_back(line.substr(12, line.find(',') - 12));
        }
        if (line.rfind("*$;X_UNITS", 0) == 0) {
            axes.push_back(line.substr(13));
        }
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"TR", "TR", "AC", "AC", "DC"}));
    EXPECT_EQ(axes, (std::vector<std::string>{"SECONDS, X_FUNC = NULL", "SECONDS, X_FUNC = NULL",
                                              "frequency(Hz), X_FUNC = LINEAR",
                                              "frequency(Hz), X_FUNC = LINEAR",
                                              "NULL, X_FUNC = LINEAR"}));
    std::size_t responses = 0;
    for (auto const& line : lines) {
        responses += line == "*$$ FREQUENCY RESPONSE FROM POLES AND ZEROS" ? 1 : 0;
    }
    EXPECT_EQ(responses, 2u);
    EXPECT_NE(table.find("*$~rc\n*$:V(A),"), std::string::npos) << table;
    // An entry gives the name, the byte offset of the waveform's name line, the number of points
    // and the units. V(D) has one point, and its units are the default because the text states
    // none.
    EXPECT_NE(table.find("*$:V(D)," + std::to_string(body.rfind("V(D)")) + ",1,VOLTS\n"),
              std::string::npos)
        << table;
    EXPECT_EQ(table.substr(table.size() - 2), "\n\n");
    // The trailer holds the byte offset at which the table starts, here the length of the original
    // text.
    EXPECT_NE(table.find("*$!" + std::to_string(body.size()) + "\n\n"), std::string::npos);
}

// A ',' near the end that is not a table's trailer (an outside index's entry) leaves the file
// as it is: the new table goes after it.
TEST_F(index_table, a_comma_that_is_no_trailer) {
    std::string const body = header("DC") + "V(A)\n+ 0 1\n*$:OUTSIDE,0,1,VOLTS\n";
    write("x.pun", body);
    std::FILE* f = std::fopen(path("x.pun").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The returned offset is the file's full length, so the existing entry line counts as ordinary
    // content and is kept.
    EXPECT_EQ(punchcmp::find_existing_index(f), static_cast<std::int64_t>(body.size()));
    std::fclose(f);
}

} // namespace

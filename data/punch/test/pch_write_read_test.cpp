// Writing punch files and reading them back: layouts, round trips, appending and sessions.
#include "pch_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <regex>
#include <thread>

namespace {

using pch_test::punch_files;
using pch_test::test_info;
using pch_test::test_wave;

// The format must take exactly one double, and the result is cut at 63 characters. With " %16.9E"
// a value gives 17 characters: a blank, then a field wide enough for "-1.000000000E+00", so a
// minus sign does not shift the columns.
std::string format(char const* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The search resumes one character after each hit, so overlapping hits count as well: "aa" occurs
// twice in "aaa". The callers compare the result with an exact number, which catches a second
// index table or an analysis header left behind as well as a missing one.
std::size_t count_of(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The file banner and the analysis banner share these two lines.
std::regex const csBannerLines(
    R"(\*       ORVANEX INC\n\*   PUNCH FILE API version 4\.0\.0 - \d\d/\d\d/\d{4} - \d\d:\d\d:\d\d\n)");

// With no header written, the file is just the banner followed by the table heading and the
// trailer. The trailer's number must then equal the length of the banner.
TEST_F(punch_files, empty_file_has_banner_heading_and_trailer) {
    int const id = pchOpenFile(path("empty.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    ASSERT_GE(id, 1);
    ASSERT_EQ(pchCloseFile(id), 0);
    std::string const text = slurp(path("empty.pun"));
    // The match holds iterators into the searched string, so that string must stay alive and
    // unchanged while the match is in use.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, csBannerLines, std::regex_constants::match_continuous))
        << text;
    // match_continuous ties the match to the first character, so its length is also the offset at
    // which the table begins.
    std::size_t const table = static_cast<std::size_t>(m.length(0));
    EXPECT_EQ(text.substr(table),
              "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n*$$\n*$!" + std::to_string(table));
    // Closing leaves no file of this name beside the punch file; the index has become the table at
    // its end.
    EXPECT_FALSE(std::filesystem::exists(path("empty.pun._index_")));
    // A file without analyses reads as "no data".
    EXPECT_EQ(pchOpenFile(path("empty.pun").c_str(), PCHAPI_READ), -3);
    // Fetching the text also releases the library's copy, and it has to happen before another
    // failing call can replace the message.
    EXPECT_EQ(error_text(), "No data in punch file");
}

// The exact lines of an analysis header, a text signal block and their index entries.
TEST_F(punch_files, text_analysis_layout_is_exact) {
    int const id = pchOpenFile(path("ac.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    ASSERT_GE(id, 1);
    // Date, time and title are fixed here so that the whole header can be compared as text; only
    // the two banners, which carry the current time, go through the regular expression. The
    // strings are malloc'd because test_info frees them.
    test_info info(PCHAPI_AC, 1, 0, "t");
    info.i.runDate = strdup("01/02/2024");
    info.i.runTime = strdup("10:11:12");
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    // The negative value and the one with exponent -20 show that sign and exponent stay within the
    // fixed column width. Three points also leave the second data line half full.
    test_wave w("VOUT", PCHAPI_AC, {1, 2, 3}, {-1, 0.5, 1e-20});
    ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
    ASSERT_EQ(pchCloseFile(id), 0);

    std::string const text = slurp(path("ac.pun"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, csBannerLines, std::regex_constants::match_continuous));
    std::string rest = text.substr(static_cast<std::size_t>(m.length(0)));
    ASSERT_TRUE(std::regex_search(rest, m, csBannerLines, std::regex_constants::match_continuous));
    // This is the offset of the signal's own line in the file: the first banner (text.size() -
    // rest.size()), the second banner (the match length) and the four header lines. It must be
    // worked out before rest is cut below, because the match still refers to the old contents of
    // rest.
    std::size_t const signal_at =
        text.size() - rest.size() + static_cast<std::size_t>(m.length(0)) +
        std::string("* ANALYSIS = AC, RUN_NUMBER = 1, DATE = 01/02/2024, TIME = 10:11:12\n"
                    "* RERUN_NUMBER = 1, TEMPERATURE =   27.000, MODIFY = 0\n"
                    "* TITLE =\n* t\n")
            .size();
    rest = rest.substr(static_cast<std::size_t>(m.length(0)));
    // Ten significant digits, as passed to pchWriteSignal, mean nine decimals, since one digit
    // stands before the point.
    auto e = [](double v) { return format(" %16.9E", v); };
    // A text block puts two points on a line as x y x y, each line opened by a plus sign. Three
    // points therefore give one line with 1, -1, 2, 0.5 and one with 3, 1e-20.
    std::string const body = "* ANALYSIS = AC, RUN_NUMBER = 1, DATE = 01/02/2024, TIME = 10:11:12\n"
                             "* RERUN_NUMBER = 1, TEMPERATURE =   27.000, MODIFY = 0\n"
                             "* TITLE =\n* t\n"
                             "VOUT  YUNITS = VOLTS\n"
                             "+" +
                             e(1) + e(-1) + e(2) + e(0.5) + "\n+" + e(3) + e(1e-20) + "\n";
    // The signal entry holds name, alias, offset of the signal line, point count and units. An
    // alias left out repeats the name, and absent x units and function are spelled NULL. The
    // temperature has one blank less in front of it than in the header, so the two formats are not
    // interchangeable.
    std::string const table =
        "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n*$$\n"
        "*$;ANTYPE = AC, RRN# = 1, MDF# = 0, ANTEMP =  27.000, FORMAT = TEXT\n"
        "*$;RUNDATE = 01/02/2024, RUNTIME = 10:11:12\n"
        "*$;X_UNITS = NULL, X_FUNC = NULL\n"
        "*$~t\n"
        "*$@VOUT VOUT " +
        std::to_string(signal_at) + " 3 VOLTS\n";
    EXPECT_EQ(rest.substr(0, body.size()), body);
    // The trailer counts from the start of the file, not from the second banner, so the length
    // already cut off rest is added back.
    std::size_t const table_at = text.size() - rest.size() + body.size();
    EXPECT_EQ(rest.substr(body.size()), table + "*$!" + std::to_string(table_at));
    // The writer completed the caller's record.
    EXPECT_STREQ(w.w.alias, "VOUT");
    EXPECT_STREQ(w.w.Yunits, "VOLTS");
}

// Each row walks the data block byte by byte: the full lines, then the end line made of the
// left-over points, the marker, blanks and the closing X. For three floats that is 24 + 4 + 48 + 5
// = 81 bytes, the same as a full line of 80 with its newline.
TEST_F(punch_files, binary_blocks_fill_lines_of_ten_points) {
    struct row {
        int encoding;
        int points;
        // Bytes of a full line without its newline: 10 points of 2 values are 80 bytes for floats
        // and 160 for doubles.
        std::size_t line;
        char const* why;
    } const rows[] = {
        {PCHAPI_BINARY, 10, 80, "ten floats: one full line, then the end line"},
        {PCHAPI_BINARY_DBL, 0, 160, "no doubles: the end line alone"},
        {PCHAPI_BINARY, 3, 80, "three floats share the end line"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        int const id = pchOpenFile(path("b.pun").c_str(), PCHAPI_WRITE, r.encoding);
        test_info info(PCHAPI_AC);
        ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
        std::vector<double> xs(static_cast<std::size_t>(r.points), 1.0);
        test_wave w("V1", PCHAPI_AC, xs, xs);
        double none = 0.0;
        w.w.x = w.w.x ? w.w.x : &none; // an empty waveform still has its arrays
        w.w.y = w.w.y ? w.w.y : &none;
        ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
        ASSERT_EQ(pchCloseFile(id), 0);
        std::string const text = slurp(path("b.pun"));
        bool const dbl = r.encoding == PCHAPI_BINARY_DBL;
        std::string const data_line = dbl ? "+ DATA = BINARY_DBL\n" : "+ DATA = BINARY\n";
        std::size_t const at = text.find(data_line);
        ASSERT_NE(at, std::string::npos);
        std::size_t pos = at + data_line.size();
        std::size_t const value = dbl ? 8 : 4;
        // Ten points make one full line and leave none over, so the end line then begins directly
        // with the marker. Nought points make no full line at all.
        int const full_lines = r.points / 10;
        for (int l = 0; l < full_lines; ++l) {
            // The values are skipped rather than compared; only the newline after them is checked.
            // A newline byte inside the binary values would not matter, because its position is
            // computed and not searched for.
            pos += r.line;
            EXPECT_EQ(text[pos], '\n');
            ++pos;
        }
        std::size_t const r10 = static_cast<std::size_t>(r.points % 10);
        pos += r10 * 2 * value;
        // The marker is one value wide with all bits set. In IEEE format that is a NaN, so it
        // cannot be mistaken for a finite sample.
        EXPECT_EQ(text.substr(pos, value), std::string(value, '\xFF'));
        pos += value;
        // Marker and X together take the room of one point, which is why nine and not ten is the
        // base here. With no points left over, 9 * 2 * 4 = 72 blanks follow a float marker.
        EXPECT_EQ(text.substr(pos, (9 - r10) * 2 * value), std::string((9 - r10) * 2 * value, ' '));
        pos += (9 - r10) * 2 * value;
        EXPECT_EQ(text.substr(pos, value + 1), std::string(dbl ? "       X\n" : "   X\n"));
    }
}

TEST_F(punch_files, float_bytes_follow_the_byte_order_in_the_file) {
    for (int reverse : {1, 0}) {
        SCOPED_TRACE(reverse);
        // This is a global of the library, not a property of the open file, so it has to be set
        // before the write. TearDown puts it back to 1 for the next test.
        reverse_bytes = reverse;
        int const id = pchOpenFile(path("f.pun").c_str(), PCHAPI_WRITE, PCHAPI_BINARY);
        test_info info(PCHAPI_AC);
        ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
        test_wave w("V1", PCHAPI_AC, {1.0}, {1.0});
        ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
        ASSERT_EQ(pchCloseFile(id), 0);
        std::string const text = slurp(path("f.pun"));
        // The heading "+ DATA = BINARY" with its newline is 16 characters long, so this is the
        // first byte of the first x value.
        std::size_t const at = text.find("+ DATA = BINARY\n") + 16;
        // 1.0 as a float is 0x3F800000. The length is given explicitly because the bytes contain
        // zeros, at which a plain C string would end.
        EXPECT_EQ(text.substr(at, 4), reverse ? std::string("\x3F\x80\x00\x00", 4)
                                              : std::string("\x00\x00\x80\x3F", 4));
    }
}

// Every encoding in both byte orders: headers and values come back.
TEST_F(punch_files, round_trip_in_every_encoding_and_byte_order) {
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY, PCHAPI_BINARY_DBL}) {
        for (int reverse : {1, 0}) {
            SCOPED_TRACE(std::to_string(encoding) + "/" + std::to_string(reverse));
            // The same order applies to the write and to the read back below. Both sides take it
            // from the global.
            reverse_bytes = reverse;
            std::vector<double> xs, ys, zs;
            // 25 points give two full binary lines and five points on the end line, so both forms
            // of line take part in the round trip.
            for (int i = 0; i < 25; ++i) {
                xs.push_back(1e3 * (i + 1));
                ys.push_back(std::sin(0.1 * i));
                zs.push_back(-1e-6 * i * i);
            }
            int const id = pchOpenFile(path("rt.pun").c_str(), PCHAPI_WRITE, encoding);
            ASSERT_GE(id, 1);
            test_info ac(PCHAPI_AC, 1, 0, "an ac sweep");
            ac.i.xUnits = strdup("HERTZ");
            ac.i.xFunction = strdup("DEC");
            ASSERT_EQ(pchWriteHeader(id, &ac.i), 0);
            test_wave v("VOUT", PCHAPI_AC, xs, ys);
            test_wave i("I(R1)", PCHAPI_AC, xs, zs);
            i.w.alias = strdup("ir1");
            // The list has no count; the null pointer ends it.
            sWaveform* list[] = {&v.w, &i.w, nullptr};
            ASSERT_EQ(pchWriteSignals(id, list, 16), 0);
            // Signals belong to the header written last, so this second header has to come before
            // VSRC. It sets neither units nor function, which come back as SECONDS and LINEAR for
            // a transient.
            test_info tr(PCHAPI_TR, 1, 0, nullptr);
            ASSERT_EQ(pchWriteHeader(id, &tr.i), 0);
            test_wave src("VSRC", PCHAPI_TR, {0, 1e-9, 2e-9}, {0, 1, 0});
            src.w.node1 = strdup("in");
            src.w.node2 = strdup("0");
            src.w.tshift = 5e-10;
            ASSERT_EQ(pchWriteSignal(id, &src.w, 16), 0);
            ASSERT_EQ(pchCloseFile(id), 0);

            int const rid = pchOpenFile(path("rt.pun").c_str(), PCHAPI_READ);
            ASSERT_GE(rid, 1) << error_text();
            // The analysis codes form an open argument list that must end with PCHAPI_END. With no
            // code in front of it, every analysis in the file is returned, in the order written
            // and with a null pointer after the last.
            sPunchInfo** infos = pchGetInfo(rid, PCHAPI_END);
            ASSERT_NE(infos, nullptr);
            ASSERT_NE(infos[0], nullptr);
            ASSERT_NE(infos[1], nullptr);
            EXPECT_EQ(infos[2], nullptr);
            EXPECT_EQ(infos[0]->analysis, PCHAPI_AC);
            EXPECT_EQ(infos[0]->numSigs, 2);
            EXPECT_STREQ(infos[0]->sigNames[1], "I(R1)");
            EXPECT_STREQ(infos[0]->sigAliases[1], "ir1");
            // No units were set on this signal; AMPS comes from the default for its name, as
            // tested in default_units_by_name_and_code.
            EXPECT_STREQ(infos[0]->sigYunits[1], "AMPS");
            EXPECT_STREQ(infos[0]->title, "an ac sweep");
            EXPECT_STREQ(infos[0]->xUnits, "HERTZ");
            EXPECT_STREQ(infos[0]->xFunction, "DEC");
            EXPECT_DOUBLE_EQ(infos[0]->temp, 27.0);
            EXPECT_EQ(infos[1]->analysis, PCHAPI_TR);
            EXPECT_STREQ(infos[1]->xUnits, "SECONDS");
            EXPECT_STREQ(infos[1]->xFunction, "LINEAR");
            EXPECT_STREQ(infos[1]->title, " "); // an absent title is written as one blank
            pchFreePunchInfoList(infos);

            // A null name asks for all signals and the 0 asks for their data too. The AC code
            // keeps VSRC out, which is why the third entry must be null.
            sWaveform** waves = pchGetSignals(rid, nullptr, 0, PCHAPI_AC, PCHAPI_END);
            ASSERT_NE(waves, nullptr);
            ASSERT_NE(waves[0], nullptr);
            ASSERT_NE(waves[1], nullptr);
            EXPECT_EQ(waves[2], nullptr);
            for (int k = 0; k < 2; ++k) {
                std::vector<double> const& want = k == 0 ? ys : zs;
                ASSERT_EQ(waves[k]->numPts, 25);
                for (int p = 0; p < 25; ++p) {
                    // A float is off by at most about 6e-8 of its value, hence 1e-7 for BINARY.
                    // BINARY_DBL is exact, and 16 digits in TEXT stay within 1e-15. The x values
                    // use the wider limit in every encoding.
                    double const tol = encoding == PCHAPI_BINARY
                                           ? 1e-7 * (std::fabs(want[p]) + 1e-30)
                                           : 1e-15 * (std::fabs(want[p]) + 1e-300);
                    EXPECT_NEAR(waves[k]->y[p], want[p], tol) << k << " " << p;
                    EXPECT_NEAR(waves[k]->x[p], xs[p], 1e-7 * xs[p]);
                }
            }
            EXPECT_STREQ(waves[0]->name, "VOUT");
            EXPECT_STREQ(waves[1]->alias, "ir1");
            pchFreeWaveformList(waves);

            // The lower case name finds VSRC, so names are matched without regard to case.
            waves = pchGetSignals(rid, "vsrc", 0, PCHAPI_END);
            ASSERT_NE(waves, nullptr);
            ASSERT_NE(waves[0], nullptr);
            EXPECT_STREQ(waves[0]->node1, "in");
            EXPECT_STREQ(waves[0]->node2, "0");
            // The delay stands in the signal's text line even when the data are binary. The limit
            // is therefore far tighter than a float could meet: 1e-24 for a value of 5e-10.
            EXPECT_NEAR(waves[0]->tshift, 5e-10, 1e-24);
            EXPECT_STREQ(waves[0]->Yunits, "VOLTS");
            EXPECT_NEAR(waves[0]->x[1], 1e-9, 1e-16);
            EXPECT_EQ(waves[0]->y[1], 1.0);
            pchFreeWaveformList(waves);
            EXPECT_EQ(pchCloseFile(rid), 0);
        }
    }
}

// Units holding blanks (the parts of a complex value) come back whole with the values after
// them, from the signal lines and from the index, in every encoding; a signal after them and a
// transient source with such units read on as well.
TEST_F(punch_files, units_with_blanks_read_back_with_their_values) {
    // Longer than the index line width: its index entry goes on over a continuation line.
    std::string const long_units =
        "REAL V PER SQUARE ROOT OF HERTZ AT THE OUTPUT NODE OF THE FIRST AMPLIFIER STAGE";
    struct signal {
        char const* name;
        int code;
        std::string units;
        std::vector<double> y;
    };
    // The order matters: the checks below take the first four entries as the AC analysis and the
    // fifth as the transient one. VOUT has plain units and comes after the long ones, so it shows
    // that reading a continued index entry stops at the right place.
    std::vector<signal> const signals = {
        {"RGAIN", PCHAPI_AC, "REAL V", {0.5, -1.5, 2.5}},
        {"IGAIN", PCHAPI_AC, "IMAG V", {3.0, 4.0, -5.0}},
        {"RNOISE", PCHAPI_AC, long_units, {1e-9, 2e-9, 3e-9}},
        {"VOUT", PCHAPI_AC, "VOLTS", {7.0, 8.0, 9.0}},
        {"VSRC", PCHAPI_TR, "REAL V", {0.0, 1.0, 0.25}},
    };
    std::vector<double> const xs = {1e3, 1e4, 1e5};
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY, PCHAPI_BINARY_DBL}) {
        SCOPED_TRACE(encoding);
        int const id = pchOpenFile(path("u.pun").c_str(), PCHAPI_WRITE, encoding);
        ASSERT_GE(id, 1);
        test_info ac(PCHAPI_AC);
        ASSERT_EQ(pchWriteHeader(id, &ac.i), 0);
        // A test_wave points into its own name and vectors and cannot be copied, so each one lives
        // at a fixed address behind a pointer.
        std::vector<std::unique_ptr<test_wave>> waves;
        for (auto const& s : signals) {
            // A new header opens the transient analysis; without it VSRC would be filed as a fifth
            // signal of the AC analysis.
            if (s.code == PCHAPI_TR) {
                test_info tr(PCHAPI_TR);
                ASSERT_EQ(pchWriteHeader(id, &tr.i), 0);
            }
            waves.push_back(std::make_unique<test_wave>(s.name, s.code, xs, s.y));
            // Set before the write, so the writer does not fill in its default. It must be
            // malloc'd, since the test_wave frees it.
            waves.back()->w.Yunits = strdup(s.units.c_str());
            if (s.code == PCHAPI_TR) {
                waves.back()->w.tshift = 2e-9;
            }
            ASSERT_EQ(pchWriteSignal(id, &waves.back()->w, 10), 0);
        }
        ASSERT_EQ(pchCloseFile(id), 0);
        std::string const text = slurp(path("u.pun"));
        ASSERT_NE(text.find("\nRGAIN  YUNITS = REAL V\n"), std::string::npos) << text;

        int const rid = pchOpenFile(path("u.pun").c_str(), PCHAPI_READ);
        ASSERT_GE(rid, 1) << error_text();
        sPunchInfo** infos = pchGetInfo(rid, PCHAPI_END);
        ASSERT_NE(infos, nullptr);
        ASSERT_NE(infos[0], nullptr);
        ASSERT_NE(infos[1], nullptr);
        ASSERT_EQ(infos[0]->numSigs, 4);
        ASSERT_EQ(infos[1]->numSigs, 1);
        for (std::size_t k = 0; k < signals.size(); ++k) {
            // Maps the running number to an analysis and a place in it: 0 to 3 are the AC signals,
            // and 4 is signal 0 of the second analysis.
            sPunchInfo const* info = k < 4 ? infos[0] : infos[1];
            std::size_t const at = k < 4 ? k : 0;
            ASSERT_NE(info->sigYunits[at], nullptr) << k;
            EXPECT_EQ(std::string(info->sigYunits[at]), signals[k].units) << "index of " << k;
        }
        pchFreePunchInfoList(infos);

        // Without an analysis code the signals of both analyses come in one list, so back[k] pairs
        // with signals[k], and back[4] is the transient source.
        sWaveform** back = pchGetSignals(rid, nullptr, 0, PCHAPI_END);
        ASSERT_NE(back, nullptr);
        for (std::size_t k = 0; k < signals.size(); ++k) {
            SCOPED_TRACE(signals[k].name);
            ASSERT_NE(back[k], nullptr);
            EXPECT_STREQ(back[k]->name, signals[k].name);
            ASSERT_NE(back[k]->Yunits, nullptr);
            EXPECT_EQ(std::string(back[k]->Yunits), signals[k].units);
            ASSERT_EQ(back[k]->numPts, 3);
            for (std::size_t p = 0; p < 3; ++p) {
                // Single precision in BINARY, ten significant digits in TEXT.
                EXPECT_NEAR(back[k]->x[p], xs[p], 1e-7 * xs[p]) << p;
                // The tolerance is relative, so the sample that is 0.0 has to come back as exactly
                // zero.
                EXPECT_NEAR(back[k]->y[p], signals[k].y[p], 1e-7 * std::fabs(signals[k].y[p])) << p;
            }
        }
        EXPECT_EQ(back[signals.size()], nullptr);
        EXPECT_NEAR(back[4]->tshift, 2e-9, 1e-18);
        pchFreeWaveformList(back);
        EXPECT_EQ(pchCloseFile(rid), 0);
    }
}

// Units in a hand-made text block end before the values when those share their line, with
// either analysis form of the signal line.
TEST_F(punch_files, units_end_before_values_on_their_line) {
    // The units run up to the first word that reads as a number: "REAL V 1.0" splits after V, and
    // "-1E0" counts as a number although it starts with a sign. Lower case units come back in
    // upper case.
    struct row {
        char const* analysis;
        char const* line;
        char const* units;
    } const rows[] = {
        {"AC", "V1  YUNITS = REAL V 1.0 2.0 3.0 4.0\n", "REAL V"},
        {"AC", "V1  YUNITS = volts 1.0 2.0\n+ 3.0 4.0\n", "VOLTS"},
        {"AC", "V1  YUNITS = IMAG V\n+ 1.0 2.0 3.0 4.0\n", "IMAG V"},
        {"TR", "V1 a b  PWL DELAY= 0.0  YUNITS = REAL V -1E0 2.0\n+ 3.0 4.0\n", "REAL V"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.line);
        std::string const banner =
            "*       ORVANEX INC\n*   PUNCH FILE API version 4.0.0 - 01/01/2024 - 00:00:00\n";
        // The signal line follows the banner at once, so the banner's length is the offset its
        // index entry has to give.
        std::string const body = banner + r.line;
        // The entry says VOLTS in every row while most signal lines name other units. The check on
        // Yunits below thus proves that a waveform takes its units from the signal line and not
        // from the index.
        std::string const index = std::string("*$;ANTYPE = ") + r.analysis +
                                  ", RRN# = 1, MDF# = 0, ANTEMP =  27.000, FORMAT = TEXT\n"
                                  "*$;RUNDATE = 01/01/2024, RUNTIME = 00:00:00\n"
                                  "*$;X_UNITS = NULL, X_FUNC = NULL\n*$~T\n*$@V1 V1 " +
                                  std::to_string(banner.size()) + " 2 VOLTS\n";
        spit(path("h.pun"), pch_test::with_index(body, index));
        int const id = pchOpenFile(path("h.pun").c_str(), PCHAPI_READ);
        ASSERT_GE(id, 1) << error_text();
        sWaveform** waves = pchGetSignals(id, "V1", 0, PCHAPI_END);
        ASSERT_NE(waves, nullptr);
        ASSERT_NE(waves[0], nullptr);
        EXPECT_STREQ(waves[0]->Yunits, r.units);
        ASSERT_EQ(waves[0]->numPts, 2);
        // Only the TR row starts with -1E0; reading it as part of the units would shift all later
        // values by one place.
        EXPECT_EQ(waves[0]->x[0], std::string(r.analysis) == "TR" ? -1.0 : 1.0);
        EXPECT_EQ(waves[0]->y[0], 2.0);
        EXPECT_EQ(waves[0]->x[1], 3.0);
        EXPECT_EQ(waves[0]->y[1], 4.0);
        pchFreeWaveformList(waves);
        pchCloseFile(id);
    }
}

// Each kind of line has its own width and its own sign for going on: the header cuts the title
// after 77 characters, the index after 68 with "*$-" on the next line, and a signal name after 71
// with "&" at the end of the line.
TEST_F(punch_files, long_titles_and_names_wrap) {
    std::string const title(100, 'T');
    std::string const name(80, 'N');
    int const id = pchOpenFile(path("w.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC, 1, 0, title.c_str());
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    test_wave w(name, PCHAPI_AC, {1}, {2});
    ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
    ASSERT_EQ(pchCloseFile(id), 0);
    std::string const text = slurp(path("w.pun"));
    EXPECT_NE(text.find("* TITLE =\n* " + title.substr(0, 77) + "\n"), std::string::npos);
    // 100 characters split into 68 and 32. Each index line has a prefix of three characters, so
    // the first comes to 71.
    EXPECT_NE(text.find("\n*$~" + title.substr(0, 68) + "\n*$-" + title.substr(68) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n" + name.substr(0, 71) + "&\n" + name.substr(71) + "  YUNITS = VOLTS\n"),
              std::string::npos);

    int const rid = pchOpenFile(path("w.pun").c_str(), PCHAPI_READ);
    ASSERT_GE(rid, 1);
    // The title has to come back whole, the 32 characters on the continuation line included. The
    // caller owns the returned string.
    char* back = pchGetTitle(rid, 1, 0);
    EXPECT_EQ(back, title);
    std::free(back);
    sWaveform** waves = pchGetSignals(rid, name.c_str(), 0, PCHAPI_END);
    ASSERT_NE(waves[0], nullptr);
    EXPECT_EQ(std::string(waves[0]->name), name);
    EXPECT_EQ(waves[0]->y[0], 2.0);
    pchFreeWaveformList(waves);
    pchCloseFile(rid);
}

TEST_F(punch_files, header_lines_follow_the_analysis_code) {
    struct row {
        int code;
        char const* x_units;
        char const* x_function;
        // Both lists are searched in the whole file, index table included. The table spells its
        // fields X_UNITS and X_FUNC, so the absent texts XUNITS and X_FUNCTION can match header
        // lines only.
        std::vector<std::string> present;
        std::vector<std::string> absent;
        char const* why;
    } const rows[] = {
        {PCHAPI_DC,
         nullptr,
         nullptr,
         {"* ANALYSIS = DC,", "* XUNITS = ???\n"},
         {"X_FUNCTION"},
         "DC without x units"},
        {PCHAPI_FOURIER,
         "SECONDS",
         nullptr,
         {"* ANALYSIS = TR,", "* XUNITS = HERTZ\n"},
         {"XUNITS = SECONDS"},
         "Fourier is written as TR in hertz"},
        {PCHAPI_NOISE,
         "HERTZ",
         "OCT",
         {"* XUNITS = HERTZ\n", "* X_FUNCTION = OCT\n"},
         {},
         "noise keeps its function"},
        {PCHAPI_TR,
         "SECONDS",
         "LIN",
         {"* XUNITS = SECONDS\n"},
         {"X_FUNCTION"},
         "transient writes no function"},
        {PCHAPI_OP, nullptr, nullptr, {"* ANALYSIS = OP,"}, {"XUNITS"}, "absent units, no line"},
        {42, nullptr, nullptr, {"* ANALYSIS = UNKNOWN,", "ANTYPE = UNKNOWN"}, {}, "unknown code"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        int const id = pchOpenFile(path("h.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
        test_info info(r.code);
        // These are malloc'd copies because test_info frees its texts when it goes out of scope.
        info.i.xUnits = r.x_units ? strdup(r.x_units) : nullptr;
        info.i.xFunction = r.x_function ? strdup(r.x_function) : nullptr;
        // A date with blanks is changed in the caller's record as well as in the file: "1 2 3"
        // becomes "1-2-3". Since a date is given but no time, the time becomes 00:00:00 and not
        // the current one.
        info.i.runDate = strdup("1 2 3");
        info.i.analysisComment = strdup("a comment");
        ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
        EXPECT_STREQ(info.i.runDate, "1-2-3");
        EXPECT_STREQ(info.i.runTime, "00:00:00");
        ASSERT_EQ(pchCloseFile(id), 0);
        std::string const text = slurp(path("h.pun"));
        for (auto const& p : r.present) {
            EXPECT_NE(text.find(p), std::string::npos) << p;
        }
        for (auto const& a : r.absent) {
            EXPECT_EQ(text.find(a), std::string::npos) << a;
        }
        EXPECT_NE(text.find("\n*$ a comment\n"), std::string::npos);
        EXPECT_NE(text.find("DATE = 1-2-3, TIME = 00:00:00"), std::string::npos);
    }
}

TEST_F(punch_files, absent_run_date_takes_the_open_date_and_time) {
    int const id = pchOpenFile(path("d.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    ASSERT_NE(info.i.runDate, nullptr);
    ASSERT_NE(info.i.runTime, nullptr);
    pchCloseFile(id);
    std::string const text = slurp(path("d.pun"));
    // The date and time put into the record must be the very ones in a banner line, which ends in
    // " - date - time". They are compared with the file and not with the clock, so the test does
    // not depend on when it runs.
    EXPECT_NE(text.find(std::string(" - ") + info.i.runDate + " - " + info.i.runTime + "\n"),
              std::string::npos);
}

// Absent nodes are written as n1 and n2, but the caller's record keeps its null pointers. Alias
// and units behave differently: those the writer does fill in.
TEST_F(punch_files, source_waveforms_default_their_nodes) {
    int const id = pchOpenFile(path("s.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_TR);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    test_wave w("V1", PCHAPI_TR, {0, 1}, {0, 1});
    w.w.tshift = 1e-9;
    ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
    EXPECT_EQ(w.w.node1, nullptr);
    EXPECT_EQ(w.w.node2, nullptr);
    pchCloseFile(id);
    std::string const text = slurp(path("s.pun"));
    EXPECT_NE(text.find("\nV1 n1 n2  PWL DELAY= " + format("%16.9E", 1e-9) + "  YUNITS = VOLTS\n"),
              std::string::npos);

    // Header-only reading gives nodes, delay and units but no data.
    int const rid = pchOpenFile(path("s.pun").c_str(), PCHAPI_READ);
    // The third argument 1 asks for the header only. The point count is still filled in while both
    // arrays stay null, so numPts alone does not tell whether there are values to read.
    sWaveform** waves = pchGetSignals(rid, "V1", 1, PCHAPI_END);
    ASSERT_NE(waves[0], nullptr);
    EXPECT_STREQ(waves[0]->node1, "n1");
    EXPECT_STREQ(waves[0]->node2, "n2");
    EXPECT_NEAR(waves[0]->tshift, 1e-9, 1e-18);
    EXPECT_STREQ(waves[0]->Yunits, "VOLTS");
    EXPECT_EQ(waves[0]->x, nullptr);
    EXPECT_EQ(waves[0]->y, nullptr);
    EXPECT_EQ(waves[0]->numPts, 2);
    pchFreeWaveformList(waves);
    pchCloseFile(rid);
}

// Other text blocks put two points on a line; Fourier data has one. Four digits give three
// decimals, as in "1.000E+00".
TEST_F(punch_files, fourier_text_data_has_one_point_per_line) {
    int const id = pchOpenFile(path("four.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_FOURIER);
    info.i.xUnits = strdup("HERTZ");
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    test_wave w("V1", PCHAPI_FOURIER, {1, 2, 3}, {4, 5, 6});
    ASSERT_EQ(pchWriteSignal(id, &w.w, 4), 0);
    pchCloseFile(id);
    std::string const text = slurp(path("four.pun"));
    EXPECT_NE(
        text.find("+  1.000E+00  4.000E+00\n+  2.000E+00  5.000E+00\n+  3.000E+00  6.000E+00\n"),
        std::string::npos);
    int const rid = pchOpenFile(path("four.pun").c_str(), PCHAPI_READ);
    // The header of a Fourier analysis says TR with x units of HERTZ, yet the analysis is found
    // under the Fourier code and carries it after reading.
    sPunchInfo** infos = pchGetInfo(rid, PCHAPI_FOURIER, PCHAPI_END);
    ASSERT_NE(infos[0], nullptr);
    EXPECT_EQ(infos[0]->analysis, PCHAPI_FOURIER);
    pchFreePunchInfoList(infos);
    pchCloseFile(rid);
}

TEST_F(punch_files, refused_writes_change_nothing) {
    int const id = pchOpenFile(path("r.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    std::fflush(nullptr);
    test_wave w("V1", PCHAPI_AC, {1}, {1});
    // Only the pointer in the record is cleared. The vector still owns the values, so nothing
    // leaks.
    w.w.x = nullptr;
    // A null array gives its own message, while a null list gives the general one. Each text is
    // fetched before another call can replace it.
    EXPECT_EQ(pchWriteSignal(id, &w.w, 10), -1);
    EXPECT_EQ(error_text(), "bad waveform argument");
    EXPECT_EQ(pchWriteSignal(id, nullptr, 10), -1);
    EXPECT_EQ(pchWriteSignals(id, nullptr, 10), -1);
    EXPECT_EQ(error_text(), "bad argument to function");
    // A refused write leaves the id open and usable, so the close still succeeds and completes the
    // file with its index.
    ASSERT_EQ(pchCloseFile(id), 0);
    EXPECT_EQ(slurp(path("r.pun")).find("V1"), std::string::npos);

    // The header alone is an analysis without signals.
    int const rid = pchOpenFile(path("r.pun").c_str(), PCHAPI_READ);
    ASSERT_GE(rid, 1);
    // A header without signals is a valid analysis and the file opens. It differs from a file with
    // no analysis at all, which is refused with -3.
    EXPECT_EQ(pchGetTotalNumSigs(rid), 0);
    pchCloseFile(rid);
}

TEST_F(punch_files, writing_to_a_read_id_is_refused) {
    int const id = pchOpenFile(path("x.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC);
    pchWriteHeader(id, &info.i);
    test_wave w("V1", PCHAPI_AC, {1}, {1});
    pchWriteSignal(id, &w.w, 10);
    pchCloseFile(id);
    int const rid = pchOpenFile(path("x.pun").c_str(), PCHAPI_READ);
    ASSERT_GE(rid, 1);
    // SetUp turned messages off; they must be on for the texts on stderr to be seen. The error
    // string is set either way.
    pchResetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchWriteHeader(rid, &info.i), -1);
    // An id open for reading is reported without its number, while the negative id below is
    // reported with it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Invalid Id\n");
    EXPECT_EQ(error_text(), "bad id argument");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchWriteSignal(-3, &w.w, 10), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Invalid Id (-3)\n");
    pchCloseFile(rid);
}

// No header is written beforehand: pchWritePz writes it from pz.info and puts the block straight
// after the title.
TEST_F(punch_files, pole_zero_block_layout) {
    int const id = pchOpenFile(path("pz.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_PZ);
    double re[] = {-1.0, -2.0};
    double im[] = {0.5, -0.5};
    double q[] = {3.0, 4.0};
    // Zeros are given with a count of 0, while poles and cancelled zeros stay null. Both ways lead
    // to a "NO ..." line and not to an error.
    sPzRoot zeros{0, nullptr, nullptr, nullptr};
    sPzRoot cancelled{2, re, im, q};
    sPzData pz{};
    pz.info = &info.i;
    pz.inputNodes = strdup("in 0");
    pz.functionType = strdup("VOL");
    pz.scaleFactor = 2.5;
    pz.auxCount = 3;
    pz.sigFigs = 6;
    pz.tpunchFlag = 1;
    // 2e-9 seconds appear in the file as 2NS; the line stands in front of the input nodes.
    pz.tpunchTime = 2e-9;
    pz.zeros = &zeros;
    pz.cancelledPoles = &cancelled;
    ASSERT_EQ(pchWritePz(id, &pz, 8), 0);
    ASSERT_EQ(pchCloseFile(id), 0);
    // pz is a plain record without a destructor, so its two strings are released here. The roots
    // are arrays on the stack and must not be freed.
    std::free(pz.inputNodes);
    std::free(pz.functionType);
    std::string const text = slurp(path("pz.pun"));
    std::string const block =
        "*$ TRANSIENT TPUNCH TIME = 2NS\n"
        "in 0\n\nVOL\n"
        "+  2.500000E+00     3\n"
        "**** NO SIGNIFICANT POLES \n"
        "**** NO SIGNIFICANT ZEROS \n"
        "**** FOLLOWING POLES ARE CANCELLED BY ZEROS ( 6 SIGNIFICANT FIGS.) \n"
        "+ -1.00000E+00   5.00000E-01   3.00000E+00\n"
        "+ -2.00000E+00  -5.00000E-01   4.00000E+00\n"
        "**** NO CANCELLED ZEROS \n"
        "**** END OF PZ PUNCH OUTPUT \n";
    EXPECT_NE(text.find("* TITLE =\n* test title\n" + block + "*$$\n"), std::string::npos) << text;
}

// The units depend on name and code together: VDB(OUT) is DB in an AC analysis but VOLTS in a
// transient one. For names without a rule the code alone decides, and an unknown code gives VOLTS.
TEST(pch_units, default_units_by_name_and_code) {
    struct row {
        char const* name;
        int code;
        char const* units;
    } const rows[] = {
        {"VDB(OUT)", PCHAPI_AC, "DB"},
        {"VDB(OUT)", PCHAPI_TR, "VOLTS"},
        {"VP(OUT)", PCHAPI_NOISE, "DEGREES"},
        {"EX", PCHAPI_PXF, "VOLTS"},
        {"I(R1)", PCHAPI_DC, "AMPS"},
        {"c1", PCHAPI_AC, "VOLTS"},
        {"C1", PCHAPI_OP, "FARADS"},
        {"J1", PCHAPI_STB, "AMP/M^2"},
        {"P1", PCHAPI_PSS, "WATTS"},
        {"Q1", PCHAPI_AC, "COLOUMBS"},
        {"X", PCHAPI_PZ, ""},
        {"X", PCHAPI_MEASURE, "UNITS"},
        {"X", 99, "VOLTS"},
    };
    // This test has no fixture to set the flag, so it sets it here and must clear it at the end.
    pchSetConfigurationFlag(PCHAPI_QUIET);
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.name) + "/" + std::to_string(r.code));
        char* u = pchGetYunits(r.name, r.code);
        // Pole-zero data has no units, which is an empty string and not a null pointer. Null is
        // the answer to a missing name only.
        EXPECT_STREQ(u, r.units);
        std::free(u);
    }
    EXPECT_EQ(pchGetYunits(nullptr, 1), nullptr);
    pchResetConfigurationFlag(PCHAPI_QUIET);
}

TEST_F(punch_files, ids_are_reused_and_modes_checked) {
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(
            pchOpenFile(path("f" + std::to_string(i)).c_str(), PCHAPI_WRITE, PCHAPI_TEXT));
    }
    // Ids start at 1 and the lowest free one is taken. Closing 2 while 3 to 6 stay open makes the
    // next open return 2. The exact numbers hold only if no earlier test left a file open, which
    // TearDown sees to.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pchCloseFile(2), 0);
    // An unknown encoding is not refused; the file is opened for text, as the missing word BINARY
    // shows below.
    EXPECT_EQ(pchOpenFile(path("again").c_str(), PCHAPI_WRITE, 9), 2);
    for (int id : {1, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(pchCloseFile(id), 0);
    }
    EXPECT_EQ(slurp(path("again")).find("BINARY"), std::string::npos);

    testing::internal::CaptureStderr();
    // An unknown mode has its own code, -5, while a file that cannot be opened gives -1. With
    // messages off, only the error string tells the reason.
    EXPECT_EQ(pchOpenFile(path("m").c_str(), 7), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error_text(), "unknown file open mode");

    pchResetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    // Id 0 is refused without a message even with messages on, whereas an id that was closed
    // before is reported on stderr.
    EXPECT_EQ(pchCloseFile(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchCloseFile(2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Invalid Id\n");
    EXPECT_EQ(error_text(), "bad argument to function");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchOpenFile(path("missing").c_str(), PCHAPI_READ), -1);
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Cannot open file \"" + path("missing") +
                       "\" for read.\nfopen64: No such file or directory\n"),
              std::string::npos);
    EXPECT_EQ(error_text(), "No such file or directory");
}

TEST_F(punch_files, version_queries) {
    char* v = pchGetAPIversion();
    EXPECT_STREQ(v, "4.0.0");
    std::free(v);
    testing::internal::CaptureStdout();
    pchPrintAPIversion();
    // rfind from position 0 tests for a prefix. What follows the opening bracket is left
    // unchecked.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("VOLTAIC punch API version 4.0.0 (", 0),
              0u);
}

TEST_F(punch_files, index_file_named_by_the_environment_stays) {
    ::setenv("VOLTAIC3_INDEX_FILENAME", path("named.idx").c_str(), 1);
    int const id = pchOpenFile(path("e.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC);
    pchWriteHeader(id, &info.i);
    test_wave w("V1", PCHAPI_AC, {1}, {1});
    pchWriteSignal(id, &w.w, 10);
    ASSERT_EQ(pchCloseFile(id), 0);
    ::unsetenv("VOLTAIC3_INDEX_FILENAME");
    std::string const idx = slurp(path("named.idx"));
    // A separate index file begins directly with the first analysis entry. The BEGIN heading
    // belongs to the table inside a punch file, and so does the trailer.
    EXPECT_EQ(idx.rfind("*$$\n*$;ANTYPE = AC", 0), 0u);
    EXPECT_EQ(slurp(path("e.pun")).find("BEGIN PUNCH FILE INDEX"), std::string::npos);
    // Without a table at its end the punch file cannot be opened for reading by itself. The code
    // is -2, distinct from the -3 of a file whose table is empty.
    EXPECT_EQ(pchOpenFile(path("e.pun").c_str(), PCHAPI_READ), -2);
}

// Writes one AC analysis per rerun, with one signal whose values tell the rerun.
void write_reruns(std::string const& p, std::vector<int> const& reruns, int mode_id = 0) {
    // With mode_id 0 the file is written anew; otherwise the id of a file already opened for
    // appending is used and p is ignored. The id is closed here in both cases, so a caller must
    // not use it again. A negative id from a failed open stops at the check below.
    int const id = mode_id != 0 ? mode_id : pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    ASSERT_GE(id, 1);
    for (int r : reruns) {
        test_info info(PCHAPI_AC, r, 0);
        ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
        // Rerun 3 gets the values 3 and 30, so the first y value tells which write a waveform came
        // from, even if its rerun number were wrong.
        test_wave w("V1", PCHAPI_AC, {1, 2}, {double(r), double(r) * 10});
        ASSERT_EQ(pchWriteSignal(id, &w.w, 10), 0);
    }
    ASSERT_EQ(pchCloseFile(id), 0);
}

// Gives the rerun and the first y value of every V1 in file order. A file that cannot be opened
// gives an empty list, which the callers see as a failed comparison.
std::vector<std::pair<int, double>> reruns_and_values(std::string const& p) {
    std::vector<std::pair<int, double>> out;
    int const id = pchOpenFile(p.c_str(), PCHAPI_READ);
    if (id < 1) {
        return out;
    }
    sWaveform** waves = pchGetSignals(id, "V1", 0, PCHAPI_END);
    for (sWaveform** w = waves; w && *w; ++w) {
        out.emplace_back((*w)->rerun, (*w)->y[0]);
    }
    pchFreeWaveformList(waves);
    pchCloseFile(id);
    return out;
}

TEST_F(punch_files, append_mode_adds_analyses_behind_the_old_table) {
    write_reruns(path("a.pun"), {1});
    int const id = pchOpenFile(path("a.pun").c_str(), PCHAPI_APPEND, PCHAPI_TEXT);
    ASSERT_GE(id, 1);
    write_reruns(path("a.pun"), {2}, id);
    std::string const text = slurp(path("a.pun"));
    // The old table must go when analyses are appended. The new one at the end lists old and new
    // analyses together, so the heading occurs just once.
    EXPECT_EQ(count_of(text, "BEGIN PUNCH FILE INDEX TABLE"), 1u);
    EXPECT_EQ(count_of(text, "\n*$$\n*$;ANTYPE = AC, RRN# = 2"), 1u);
    EXPECT_EQ(reruns_and_values(path("a.pun")),
              (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 2.0}}));
}

TEST_F(punch_files, open_for_append_replaces_later_reruns) {
    write_reruns(path("r.pun"), {1, 2, 3});
    // Opening at rerun 2 keeps rerun 1 and drops 2 and 3. Writing 2 and 4 then leaves 1, 2 and 4.
    int const id = pchOpenForAppend(path("r.pun").c_str(), 2, PCHAPI_TEXT);
    ASSERT_GE(id, 1) << error_text();
    write_reruns(path("r.pun"), {2, 4}, id);
    // Only the kept analysis of rerun 1 and the new ones remain, each once.
    std::string const text = slurp(path("r.pun"));
    // The header lines are counted in the raw file because a dropped analysis could be missing
    // from the index while its text was still there.
    EXPECT_EQ(count_of(text, "* RERUN_NUMBER = "), 3u);
    EXPECT_EQ(count_of(text, "BEGIN PUNCH FILE INDEX TABLE"), 1u);
    EXPECT_EQ(reruns_and_values(path("r.pun")),
              (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 2.0}, {4, 4.0}}));

    // A rerun beyond all appends; rerun 1 starts the file again.
    int const more = pchOpenForAppend(path("r.pun").c_str(), 9, PCHAPI_BINARY);
    write_reruns(path("r.pun"), {9}, more);
    // No rerun reaches 9, so the three analyses stay and the new one makes four. It is binary
    // among text analyses, so one file may mix encodings.
    EXPECT_EQ(reruns_and_values(path("r.pun")).size(), 4u);
    int const fresh = pchOpenForAppend(path("r.pun").c_str(), 1, PCHAPI_TEXT);
    write_reruns(path("r.pun"), {1}, fresh);
    // Every rerun is at least 1, so opening at 1 drops all four analyses.
    EXPECT_EQ(reruns_and_values(path("r.pun")), (std::vector<std::pair<int, double>>{{1, 1.0}}));
}

TEST_F(punch_files, open_for_append_arguments_and_new_files) {
    // Reruns count from 1. Nought is refused with -5 before the valid call creates the file.
    EXPECT_EQ(pchOpenForAppend(path("n.pun").c_str(), 0, PCHAPI_TEXT), -5);
    EXPECT_EQ(error_text(), "bad argument to function");
    int const id = pchOpenForAppend(path("n.pun").c_str(), 1, PCHAPI_BINARY_DBL);
    ASSERT_GE(id, 1);
    write_reruns(path("n.pun"), {1}, id);
    EXPECT_NE(slurp(path("n.pun")).find("FORMAT = BINARY_DBL"), std::string::npos);
    EXPECT_EQ(reruns_and_values(path("n.pun")).size(), 1u);
}

// A full device fails a signal at once in every encoding: binary values go through the
// device's own stream, not in whole pieces held back as for a regular file, so a signal of a
// third of a piece fails at that signal too.
TEST_F(punch_files, unwritable_targets_give_negative_codes) {
    // A directory cannot be opened for appending.
    EXPECT_EQ(pchOpenFile(dir.c_str(), PCHAPI_APPEND, PCHAPI_TEXT), -1);
    // These checks come before the skip, so they also run on systems that have no /dev/full.
    EXPECT_LT(pchOpenForAppend(dir.c_str(), 1, PCHAPI_TEXT), 0);
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct row {
        int encoding;
        int analysis;
    };
    for (row const r : {row{PCHAPI_TEXT, PCHAPI_AC}, row{PCHAPI_BINARY_DBL, PCHAPI_TR},
                        row{PCHAPI_BINARY, PCHAPI_TR}}) {
        SCOPED_TRACE(r.encoding);
        ::setenv("VOLTAIC3_INDEX_FILENAME", path("full.idx").c_str(), 1);
        // The index name is set so that the index file goes to the temporary directory and not
        // beside the device in /dev.
        int const id = pchOpenFile("/dev/full", PCHAPI_WRITE, r.encoding);
        ::unsetenv("VOLTAIC3_INDEX_FILENAME");
        ASSERT_GE(id, 1);
        test_info info(r.analysis);
        pchWriteHeader(id, &info.i);
        std::vector<double> xs(5000, 1.0);
        test_wave w("V1", r.analysis, xs, xs);
        // The failing write returns the value of errno itself, ENOSPC, and not -1. The message is
        // fetched at once because the next call replaces it.
        EXPECT_EQ(pchWriteSignal(id, &w.w, 10), ENOSPC);
        EXPECT_EQ(error_text(), std::strerror(ENOSPC));
        // A failed write also takes away the index begun for the file and gives up the id. The
        // second write and the close thus find no open file.
        EXPECT_FALSE(std::filesystem::exists(path("full.idx")));
        EXPECT_EQ(pchWriteSignal(id, &w.w, 10), -1);
        EXPECT_EQ(error_text(), "bad id argument");
        EXPECT_NE(pchCloseFile(id), 0);
    }
}

TEST_F(punch_files, time_window_cuts_and_moves_transients) {
    int const id = pchOpenFile(path("tw.pun").c_str(), PCHAPI_WRITE, PCHAPI_BINARY_DBL);
    test_info info(PCHAPI_TR);
    pchWriteHeader(id, &info.i);
    test_wave w("V1", PCHAPI_TR, {0, 1, 2, 3}, {0, 10, 20, 30});
    pchWriteSignal(id, &w.w, 10);
    pchCloseFile(id);
    int const rid = pchOpenFile(path("tw.pun").c_str(), PCHAPI_READ);
    ASSERT_GE(rid, 1);
    struct row {
        // The window is cut first and then moved by new_start - start. For 0.5 to 2.5 with a new
        // start of 0, the ends are interpolated to 5 and 25 and every x moves by -0.5, giving 0,
        // 0.5, 1.5 and 2.
        double start, end, new_start;
        std::vector<double> x, y;
        char const* why;
    } const rows[] = {
        {0.5, 2.5, 0, {0, 0.5, 1.5, 2}, {5, 10, 20, 25}, "both ends interpolated"},
        {-1,
         10,
         0,
         {1, 2, 3, 4},
         {0, 10, 20, 30},
         "window around the wave: all points, moved by 1"},
        {1, 2, 10, {10, 11}, {10, 20}, "ends on points"},
        {3, 3, 0, {0}, {30}, "start at the last point: it alone remains"},
        {0, 0, 5, {5}, {0}, "window of the first point"},
        {5, 6, 0, {}, {}, "window after the wave: left out"},
        {-3, -1, 0, {}, {}, "window before the wave: left out"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        sWaveform** waves = pchGetTimeWindow(rid, "V1", r.start, r.end, r.new_start, PCHAPI_END);
        ASSERT_NE(waves, nullptr);
        // An empty expectation means the wave is left out. The list itself is still returned, with
        // a null first entry, and has to be freed like any other.
        if (r.x.empty()) {
            EXPECT_EQ(waves[0], nullptr);
            EXPECT_EQ(error_text(), "bad argument to function");
        } else {
            ASSERT_NE(waves[0], nullptr);
            ASSERT_EQ(waves[0]->numPts, static_cast<int>(r.x.size()));
            for (std::size_t i = 0; i < r.x.size(); ++i) {
                EXPECT_NEAR(waves[0]->x[i], r.x[i], 1e-12) << i;
                EXPECT_NEAR(waves[0]->y[i], r.y[i], 1e-12) << i;
            }
            EXPECT_EQ(waves[0]->tshift, 0.0);
        }
        pchFreeWaveformList(waves);
    }
    // Only transient analyses are windowed.
    sWaveform** none = pchGetTimeWindow(rid, "V1", 0, 1, 0, 7, PCHAPI_END);
    // Leaving out every analysis also gives an empty list and not a null pointer.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    pchFreeWaveformList(none);
    pchCloseFile(rid);
}

TEST_F(punch_files, noise_units_change_the_analysis_of_a_signal) {
    int const id = pchOpenFile(path("n.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_AC);
    pchWriteHeader(id, &info.i);
    test_wave w("ONOISE", PCHAPI_AC, {1}, {1});
    // The units decide the analysis when a signal is read: INOISE under an AC header comes back as
    // noise, HD2 as distortion. They are recognised in lower case and returned in upper case.
    w.w.Yunits = strdup("inoise");
    test_wave h("HD2", PCHAPI_AC, {1}, {1});
    h.w.Yunits = strdup("HD2");
    pchWriteSignal(id, &w.w, 10);
    pchWriteSignal(id, &h.w, 10);
    pchCloseFile(id);
    int const rid = pchOpenFile(path("n.pun").c_str(), PCHAPI_READ);
    sWaveform** waves = pchGetSignals(rid, nullptr, 0, PCHAPI_END);
    // The list ends at its first null pointer, so a second entry implies a first one.
    ASSERT_NE(waves[1], nullptr);
    EXPECT_EQ(waves[0]->analysis, PCHAPI_NOISE);
    EXPECT_STREQ(waves[0]->Yunits, "INOISE");
    EXPECT_EQ(waves[1]->analysis, PCHAPI_DISTO);
    pchFreeWaveformList(waves);
    pchCloseFile(rid);
}

TEST_F(punch_files, glimmer_listing_titles_each_run_once) {
    char* names[] = {strdup("V1"), nullptr};
    char* aliases[] = {strdup("v1"), nullptr};
    sPunchInfo a{};
    a.sigNames = names;
    a.sigAliases = aliases;
    a.numSigs = 1;
    a.analysis = PCHAPI_TR;
    a.rerun = 1;
    a.title = strdup("T");
    // The copies share the name lists and the title with a, so each string is freed once, through
    // a or the arrays, and not again for b and c.
    sPunchInfo b = a;
    b.analysis = PCHAPI_FOURIER;
    sPunchInfo c = a;
    c.rerun = 2;
    sPunchInfo* list[] = {&a, &b, &c, nullptr};
    testing::internal::CaptureStdout();
    // A title line appears when rerun or modify changes. The second record has the same R1_M0 as
    // the first and gets none, while rerun 2 starts a new one. Signal lines carry the alias v1,
    // not the name V1.
    EXPECT_EQ(print_info_for_cds_glimmer(list), 0);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "TITLE:R1_M0:T:\nSIG:TR_R1_M0/v1\nSIG:FOURIER_R1_M0/v1\nTITLE:R2_M0:T:\nSIG:TR_R2_M0/v1\n");
    sPunchInfo* empty[] = {nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_info_for_cds_glimmer(empty), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n* * * NO DATA * * *\n\n");
    std::free(names[0]);
    std::free(aliases[0]);
    std::free(a.title);
}

TEST_F(punch_files, print_functions_refuse_absent_records) {
    EXPECT_EQ(printPunchInfo(nullptr), -1);
    EXPECT_EQ(printWaveform(nullptr, 10), -1);
    // Freeing nothing counts as success and returns 0, but it still sets the error text.
    EXPECT_EQ(pchFreeWaveform(nullptr), 0);
    EXPECT_EQ(error_text(), "bad argument to function");
    test_wave w("V1", PCHAPI_AC, {1, 2, 3}, {4, 5, 6});
    testing::internal::CaptureStderr();
    // The listing goes to stderr. Unlike the writer, it leaves an absent alias alone and prints
    // NULL for it.
    EXPECT_EQ(printWaveform(&w.w, 4), 0);
    std::string const out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Waveform  :V1\nalias name:NULL\n"), std::string::npos);
    EXPECT_NE(out.find("tshift    :0.000E+00 \n"), std::string::npos);
    EXPECT_NE(
        out.find(
            "  1.000E+00  4.000E+00  2.000E+00  5.000E+00\n  3.000E+00  6.000E+00\n--------\n\n"),
        std::string::npos);
}

// The library lock serialises callers that read punch files from parallel threads.
TEST_F(punch_files, parallel_readers_get_their_own_waveforms) {
    std::vector<double> xs, ys;
    for (int i = 0; i < 500; ++i) {
        xs.push_back(i);
        ys.push_back(0.5 * i);
    }
    int const id = pchOpenFile(path("p.pun").c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
    test_info info(PCHAPI_TR);
    pchWriteHeader(id, &info.i);
    test_wave a("VA", PCHAPI_TR, xs, ys);
    test_wave b("VB", PCHAPI_TR, xs, xs);
    pchWriteSignal(id, &a.w, 12);
    pchWriteSignal(id, &b.w, 12);
    pchCloseFile(id);
    // The threads count failures here, and the test checks the total after joining them. An ASSERT
    // inside a thread would return from its lambda only.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            char const* name = t % 2 ? "VA" : "VB";
            for (int k = 0; k < 10; ++k) {
                int const rid = pchOpenFile(path("p.pun").c_str(), PCHAPI_READ);
                sWaveform** w = pchGetSignals(rid, name, 0, PCHAPI_END);
                // The last point tells the two signals apart: VA ends in 0.5 * 499 = 249.5 and VB
                // in 499. A waveform mixed up between threads would show up here.
                if (w == nullptr || w[0] == nullptr || w[0]->numPts != 500 ||
                    w[0]->y[499] != (t % 2 ? 249.5 : 499.0)) {
                    ++bad;
                }
                pchFreeWaveformList(w);
                pchCloseFile(rid);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

} // namespace

namespace {

// Bytes the file system holds for a file (st_blocks), and its size.
struct held {
    std::uint64_t size = 0;
    std::uint64_t blocks = 0;
};
held held_by(std::string const& p) {
    // A file that does not exist counts as nothing held. st_blocks is in units of 512 bytes
    // whatever the file system's own block size, so the factor is fixed. Blocks reserved past the
    // end raise this number but not the size.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks) * 512};
}

// The signal values of the large files below: exact in doubles and floats.
double large_value(int signal, int point) {
    // Every point of every signal has its own value as long as a signal has fewer than 100000
    // points. The largest in use is (2300000 + 11999) * 0.25 = 577999.75; the integer before
    // scaling is below 2^24, so a float holds it exactly.
    return static_cast<double>(signal * 100000 + point) * 0.25;
}

void write_large(std::string const& p, int encoding, int first, int count, int points,
                 std::vector<held>* during = nullptr) {
    int const id = pchOpenFile(p.c_str(), PCHAPI_WRITE, encoding);
    ASSERT_GE(id, 1);
    test_info info(PCHAPI_TR);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    for (int s = first; s < first + count; ++s) {
        std::vector<double> xs, ys;
        for (int k = 0; k < points; ++k) {
            xs.push_back(k * 0.5);
            ys.push_back(large_value(s, k));
        }
        test_wave w("V(N" + std::to_string(s) + ")", PCHAPI_TR, xs, ys);
        // Eight digits are just enough in TEXT: the largest value there, (2300000 + 5999) * 0.25 =
        // 576499.75, has exactly eight. More signals or points could need more digits for the
        // exact comparison after reading.
        ASSERT_EQ(pchWriteSignal(id, &w.w, 8), 0);
        if (during != nullptr) {
            // Measured through the path while the writer still has the file open, so data waiting
            // in the writer's stream is not counted, but blocks reserved ahead are.
            during->push_back(held_by(p));
        }
    }
    ASSERT_EQ(pchCloseFile(id), 0);
}

// The offset of the table a punch file's trailer names.
std::size_t table_offset(std::string const& text) {
    // The search runs from the end because the trailer is the last thing in the file, and binary
    // data before it might hold the same three characters. "*$!1234" gives 1234; a text without a
    // trailer gives 0.
    std::size_t const at = text.rfind("*$!");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 3));
}

// Files written in different seconds differ in their banners and run times. Both sides of a
// comparison must go through this, as the length of the text changes.
std::string unstamped(std::string text) {
    text = std::regex_replace(text, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}"), "D");
    return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "T");
}

} // namespace

// A file written past 1 MiB has its blocks reserved ahead of the signals, and the close gives
// back what lies past its end. Its data are byte for byte those of the same signals written
// one to a file (small files reserve nothing), and read back exactly, in every encoding.
TEST_F(punch_files, large_files_reserve_their_blocks_ahead_and_give_back_the_rest) {
    // Not every file system can reserve blocks past the end of a file. Where it cannot, only the
    // check for a reservation is left out; contents and final size are tested all the same.
    bool const reserving = pch_test::reserves_blocks(dir.string());
    int const signals = 24;
    for (int encoding : {PCHAPI_BINARY_DBL, PCHAPI_BINARY, PCHAPI_TEXT}) {
        SCOPED_TRACE(encoding);
        // A text point of eight digits takes about 30 bytes, a pair of floats 8. These counts
        // bring each file of 24 signals over 2 MiB, about 2.3 million bytes for BINARY, while a
        // file with one signal stays below 1 MiB.
        int const points = encoding == PCHAPI_TEXT ? 6000 : 12000;
        std::string const big = path("big.pun");
        std::vector<held> during;
        write_large(big, encoding, 0, signals, points, &during);
        std::string const text = slurp(big);
        held const after = held_by(big);
        ASSERT_GT(after.size, std::uint64_t{2} << 20);
        EXPECT_EQ(after.size, text.size());
        // Blocks of 4 KiB at most past the end, and an extent block or two.
        EXPECT_LE(after.blocks, (after.size + 4095) / 4096 * 4096 + 65536);
        std::uint64_t most_ahead = 0;
        for (held const& h : during) {
            // The sizes are unsigned, so the subtraction is done only when more is held than
            // written; otherwise it would wrap round to a huge number.
            most_ahead = std::max(most_ahead, h.blocks > h.size ? h.blocks - h.size : 0);
        }
        if (reserving) {
            EXPECT_GE(most_ahead, std::uint64_t{1} << 20) << "nothing was reserved ahead";
        }

        // The same signals one to a file: the big file's body is the first file's body and then
        // each other file's signal.
        std::string want;
        for (int s = 0; s < signals; ++s) {
            std::string const one = path("one.pun");
            write_large(one, encoding, s, 1, points);
            std::string const part = slurp(one);
            // Guards the comparison itself: the single files must stay below the size at which
            // blocks are reserved, or they would no longer show the plain way of writing.
            EXPECT_LT(held_by(one).size, std::uint64_t{1} << 20);
            std::size_t const body = part.find("V(N" + std::to_string(s) + ")");
            ASSERT_NE(body, std::string::npos);
            // The first file gives banner, header and signal up to its table. From each later one
            // only the part between the signal's name and the table is taken, since the big file
            // has one header for all signals.
            want += s == 0 ? part.substr(0, table_offset(part))
                           : part.substr(body, table_offset(part) - body);
        }
        // Compared inside EXPECT_TRUE so that a difference does not print megabytes of binary
        // text.
        EXPECT_TRUE(unstamped(text.substr(0, table_offset(text))) == unstamped(want));

        int const rid = pchOpenFile(big.c_str(), PCHAPI_READ);
        ASSERT_GE(rid, 1) << error_text();
        sWaveform** waves = pchGetSignals(rid, nullptr, 0, PCHAPI_END);
        ASSERT_NE(waves, nullptr);
        int n = 0;
        for (; waves[n] != nullptr; ++n) {
            ASSERT_EQ(waves[n]->numPts, points);
            for (int k = 0; k < points; ++k) {
                ASSERT_EQ(waves[n]->x[k], k * 0.5);
                ASSERT_EQ(waves[n]->y[k], large_value(n, k)) << n << " " << k;
            }
        }
        EXPECT_EQ(n, signals);
        pchFreeWaveformList(waves);
        EXPECT_EQ(pchCloseFile(rid), 0);
    }
}

// A file written anew reaches the kernel in whole pieces of 256 KiB at offsets that are
// multiples of a piece (what the page cache takes in large folios): between signals its size is
// a multiple of a piece, and less than a piece of what was written waits in the stream. The
// signals' sizes are multiples of neither a piece nor a page.
TEST_F(punch_files, files_written_anew_grow_in_whole_pieces) {
    constexpr std::uint64_t piece = std::uint64_t{1} << 18;
    for (int encoding : {PCHAPI_BINARY_DBL, PCHAPI_BINARY, PCHAPI_TEXT}) {
        SCOPED_TRACE(encoding);
        std::string const p = path("pieces.pun");
        std::vector<held> during;
        // With 7001 double points a signal takes a little over 112000 bytes, so the first two fit
        // in the stream and the file may still have size 0 after them, which is also a multiple of
        // a piece.
        write_large(p, encoding, 0, 24, encoding == PCHAPI_TEXT ? 3001 : 7001, &during);
        std::string const text = slurp(p);
        std::uint64_t const body = table_offset(text);
        // The body has to span more than four pieces, or the sizes below would show little growth.
        ASSERT_GT(body, 4 * piece);
        ASSERT_EQ(during.size(), 24u);
        std::uint64_t last = 0;
        for (held const& h : during) {
            EXPECT_EQ(h.size % piece, 0u) << h.size;
            EXPECT_GE(h.size, last);
            last = h.size;
        }
        // After the last signal all but the stream's last piece is in the file.
        EXPECT_GT(last + piece, body);
        EXPECT_LE(last, body);
    }
}

// A signal of many times the writer's 256 KiB pieces, in both binary encodings and byte orders:
// its block is byte for byte the layout built here (ten pairs to a line, each value's bytes in
// the file's order, the end marker padded to a full line), across every piece boundary; also
// for counts about the first and the last line (whole lines go apart from the others).
TEST_F(punch_files, long_binary_signals_keep_their_layout_across_pieces) {
    // The counts cover each form of the last line: 70000, 20 and 30 leave the marker alone on it,
    // 19 leaves nine points and so no padding, and 11, 21 and 31 leave one.
    for (int const points : {70003, 70000, 11, 19, 20, 21, 30, 31}) {
        SCOPED_TRACE(points);
        std::vector<double> xs, ys;
        for (int k = 0; k < points; ++k) {
            xs.push_back(k * 0.5);
            // Multiples of 0.25 between -241 and 3, exact as floats too, so the conversion for
            // BINARY rounds nothing.
            ys.push_back((k % 977) * -0.25 + 3.0);
        }
        for (int encoding : {PCHAPI_BINARY_DBL, PCHAPI_BINARY}) {
            for (int reverse : {1, 0}) {
                SCOPED_TRACE(std::to_string(encoding) + "/" + std::to_string(reverse));
                reverse_bytes = reverse;
                bool const dbl = encoding == PCHAPI_BINARY_DBL;
                std::size_t const size = dbl ? 8 : 4;
                auto const put = [&](std::string& out, double v) {
                    unsigned char b[8];
                    if (dbl) {
                        std::memcpy(b, &v, 8);
                    } else {
                        auto const f = static_cast<float>(v);
                        std::memcpy(b, &f, 4);
                    }
                    // Little-endian host: reverse puts the most significant byte first.
                    for (std::size_t i = 0; i < size; ++i) {
                        out += static_cast<char>(reverse != 0 ? b[size - 1 - i] : b[i]);
                    }
                };
                std::string want = dbl ? "+ DATA = BINARY_DBL\n" : "+ DATA = BINARY\n";
                for (int k = 0; k < points; ++k) {
                    // The newline goes in front of the eleventh, twenty-first and later
                    // tenth-following points, so a last line that is exactly full has none yet;
                    // the step after the loop adds it. With 20 points, one newline comes from here
                    // and one from there.
                    if (k > 0 && k % 10 == 0) {
                        want += '\n';
                    }
                    put(want, xs[k]);
                    put(want, ys[k]);
                }
                if (points % 10 == 0) {
                    want += '\n';
                }
                want += std::string(size, '\xFF');
                // With 19 points nothing is padded, since 9 - 9 = 0. With 20 points of doubles
                // there are 9 * 2 * 8 = 144 blanks.
                want += std::string((9 - points % 10) * 2 * size, ' ');
                want += dbl ? "       X\n" : "   X\n";

                int const id = pchOpenFile(path("long.pun").c_str(), PCHAPI_WRITE, encoding);
                ASSERT_GE(id, 1);
                test_info info(PCHAPI_TR);
                ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
                test_wave w("V(LONG)", PCHAPI_TR, xs, ys);
                ASSERT_EQ(pchWriteSignal(id, &w.w, 16), 0);
                ASSERT_EQ(pchCloseFile(id), 0);
                std::string const text = slurp(path("long.pun"));
                std::size_t const at =
                    text.find(dbl ? "+ DATA = BINARY_DBL\n" : "+ DATA = BINARY\n");
                ASSERT_NE(at, std::string::npos);
                if (points > 60000) {
                    // 70000 float points take 560000 bytes before newlines, more than two pieces
                    // of 262144, so even the smaller encoding crosses a piece boundary twice.
                    ASSERT_GT(want.size(), std::size_t{2} << 18);
                }
                EXPECT_TRUE(text.compare(at, want.size(), want) == 0);
                EXPECT_EQ(text.compare(at + want.size(), 3, "*$$"), 0) << "the table follows";
            }
        }
    }
}

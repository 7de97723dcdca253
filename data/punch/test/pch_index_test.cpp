// Index tables read from small hand-made files: queries, merging rules, legacy entries, and
// damaged files that must fail cleanly.
#include "pch_test_support.h"

namespace {

using pch_test::punch_files;
using pch_test::test_info;
using pch_test::test_wave;
using pch_test::with_index;

std::string const csBody =
    "*       ORVANEX INC\n*   PUNCH FILE API version 4.0.0 - 01/01/2024 - 00:00:00\n";

std::string header(char const* keyword, int rerun, int modify, char const* format = "TEXT",
                   char const* x_units = "NULL", char const* title = "T") {
    return std::string("*$;ANTYPE = ") + keyword + ", RRN# = " + std::to_string(rerun) +
           ", MDF# = " + std::to_string(modify) + ", ANTEMP =  27.000, FORMAT = " + format +
           "\n*$;RUNDATE = 01/01/2024, RUNTIME = 00:00:00\n*$;X_UNITS = " + x_units +
           ", X_FUNC = NULL\n*$~" + title + "\n";
}

std::string entry(std::string const& name, std::size_t offset, int points,
                  char const* units = "VOLTS") {
    return "*$@" + name + " " + name + " " + std::to_string(offset) + " " + std::to_string(points) +
           " " + units + "\n";
}

class index_files : public punch_files {
protected:
    // Writes a file and opens it for reading.
    int open(std::string const& text) {
        spit(path("hand.pun"), text);
        return pchOpenFile(path("hand.pun").c_str(), PCHAPI_READ);
    }
    // A body with one text signal block V1 of two points.
    std::string body_with_signal(std::size_t& offset) const {
        offset = csBody.size();
        return csBody + "V1  YUNITS = VOLTS\n+ 1 2 3 4\n";
    }
};

TEST_F(index_files, rerun_and_modify_counts) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    std::string idx;
    int const reruns[] = {0, 1, 1, 2};
    int const modifies[] = {1, 2, -1, 3};
    for (int i = 0; i < 4; ++i) {
        idx += header("DC", reruns[i], modifies[i]) + entry("V1", off, 2);
    }
    int const id = open(with_index(body, idx));
    ASSERT_GE(id, 1);
    EXPECT_EQ(pchGetNumReruns(id), 2);
    EXPECT_EQ(pchGetNumModifies(id), 3);
    EXPECT_EQ(pchGetTotalNumSigs(id), 4);
    EXPECT_DOUBLE_EQ(pchGetTemp(id, 1, 2), 27.0);
    EXPECT_EQ(pchGetTemp(id, 5, 5), -999.0);
    EXPECT_EQ(error_text(), "temperature not found");
    char* title = pchGetTitle(id, 2, 3);
    EXPECT_STREQ(title, "T");
    std::free(title);
    EXPECT_EQ(pchGetTitle(id, 9, 9), nullptr);
    EXPECT_EQ(error_text(), "title not found");
    pchCloseFile(id);
    EXPECT_EQ(pchGetTemp(id, 1, 2), -1.0);
    EXPECT_EQ(pchGetNumReruns(id), -1);
    EXPECT_EQ(error_text(), "bad argument to function");
}

TEST_F(index_files, headers_merge_and_default_their_units) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    struct row {
        std::string index;
        std::vector<int> codes;
        std::vector<int> counts;
        char const* why;
    } const rows[] = {
        {header("AC", 1, 0) + entry("A", off, 2) + header("AC", 1, 0) + entry("B", off, 2),
         {1},
         {2},
         "two consecutive headers of one run give one analysis"},
        {header("TR", 1, 0) + entry("A", off, 2) + header("FOUR", 1, 0) + entry("F", off, 2) +
             header("TR", 1, 0) + entry("B", off, 2) + header("FOUR", 1, 0) + entry("G", off, 2),
         {6, 7},
         {2, 2},
         "alternating transient and Fourier headers give two analyses"},
        {header("TR", 1, 0, "TEXT", "HERTZ") + entry("A", off, 2),
         {7},
         {1},
         "transient in hertz is Fourier"},
        {header("AC", 1, 0) + entry("A", off, 2) + header("AC", 2, 0) + entry("B", off, 2),
         {1, 1},
         {1, 1},
         "different reruns stay apart"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        int const id = open(with_index(body, r.index));
        ASSERT_GE(id, 1);
        sPunchInfo** infos = pchGetInfo(id, PCHAPI_END);
        std::size_t n = 0;
        for (; infos[n] != nullptr; ++n) {
            ASSERT_LT(n, r.codes.size());
            EXPECT_EQ(infos[n]->analysis, r.codes[n]);
            EXPECT_EQ(infos[n]->numSigs, r.counts[n]);
        }
        EXPECT_EQ(n, r.codes.size());
        pchFreePunchInfoList(infos);
        pchCloseFile(id);
    }
}

TEST_F(index_files, x_units_take_defaults_by_code) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    struct row {
        char const* keyword;
        char const* units;
        char const* expected;
    } const rows[] = {{"AC", "NULL", "HERTZ"},   {"OP", "NULL", nullptr},
                      {"TR", "NULL", "SECONDS"}, {"MR", "NULL", "MODIFY #"},
                      {"DC", "FREQ", "HERTZ"},   {"NOISE", "freq", "HERTZ"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.keyword);
        int const id =
            open(with_index(body, header(r.keyword, 1, 0, "TEXT", r.units) + entry("V1", off, 2)));
        ASSERT_GE(id, 1);
        sPunchInfo** infos = pchGetInfo(id, PCHAPI_END);
        ASSERT_NE(infos[0], nullptr);
        if (r.expected == nullptr) {
            EXPECT_EQ(infos[0]->xUnits, nullptr);
        } else {
            EXPECT_STREQ(infos[0]->xUnits, r.expected);
        }
        EXPECT_STREQ(infos[0]->xFunction, "LINEAR");
        pchFreePunchInfoList(infos);
        pchCloseFile(id);
    }
}

TEST_F(index_files, info_filters) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    std::string const idx = header("TR", 1, 0) + entry("V1", off, 2) + header("AC", 1, 0) +
                            entry("V1", off, 2) + header("TR", 1, 1) + entry("V1", off, 2) +
                            header("TR", 2, 0) + entry("V1", off, 2);
    int const id = open(with_index(body, idx));
    ASSERT_GE(id, 1);
    struct row {
        std::vector<int> filters;
        std::size_t count;
        char const* why;
    } const rows[] = {
        {{PCHAPI_END}, 4, "no filter"},
        {{6, PCHAPI_END}, 3, "every transient"},
        {{6, 1, PCHAPI_END}, 2, "transients of rerun 1"},
        {{6, 1, 0, PCHAPI_END}, 1, "one fixed analysis"},
        {{PCHAPI_ALL, 1, PCHAPI_ALL, PCHAPI_END}, 3, "wildcards"},
        {{PCHAPI_ALL, PCHAPI_ALL, 0, PCHAPI_END}, 3, "modify 0 only"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const& f = r.filters;
        sPunchInfo** infos = f.size() == 1   ? pchGetInfo(id, f[0])
                             : f.size() == 2 ? pchGetInfo(id, f[0], f[1])
                             : f.size() == 3 ? pchGetInfo(id, f[0], f[1], f[2])
                                             : pchGetInfo(id, f[0], f[1], f[2], f[3]);
        std::size_t n = 0;
        while (infos[n] != nullptr) {
            ++n;
        }
        EXPECT_EQ(n, r.count);
        pchFreePunchInfoList(infos);
    }
    sWaveform** waves = pchGetSignals(id, "v1", 0, 6, 1, PCHAPI_END);
    ASSERT_NE(waves[1], nullptr);
    EXPECT_EQ(waves[2], nullptr);
    EXPECT_EQ(waves[1]->modify, 1);
    EXPECT_EQ(waves[0]->x[1], 3.0);
    EXPECT_EQ(waves[0]->y[1], 4.0);
    pchFreeWaveformList(waves);
    pchCloseFile(id);
}

TEST_F(index_files, signal_lists_and_name_lookup) {
    std::size_t const off = csBody.size();
    std::string const body = csBody + "vOut  YUNITS = VOLTS\n+ 1 2\nAB,C\n+ 7 8\n";
    std::size_t const legacy = off + std::string("vOut  YUNITS = VOLTS\n+ 1 2\n").size();
    std::string const idx = header("AC", 1, 0) + "*$@vOut alias1 " + std::to_string(off) +
                            " 1 VOLTS\n" + "*$:AB,C," + std::to_string(legacy) + ",1,AMPS\n" +
                            "*$,X,Y," + std::to_string(legacy) + ",1\n";
    int const id = open(with_index(body, idx));
    ASSERT_GE(id, 1);
    char** names = pchGetSigList(id, 1, 1, 0);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "VOUT");
    EXPECT_STREQ(names[1], "AB,C");
    EXPECT_STREQ(names[2], "X,Y");
    EXPECT_EQ(names[3], nullptr);
    pchFreeSigList(names);
    char** aliases = pchGetSigList2(id, 1, 1, 0);
    EXPECT_STREQ(aliases[0], "alias1");
    EXPECT_STREQ(aliases[1], "AB,C"); // legacy entries have no alias: the name stands in
    pchFreeSigList(aliases);
    EXPECT_EQ(pchGetSigList(id, 5, 1, 0), nullptr);
    EXPECT_EQ(error_text(), "no signals found matching specifications");

    pchResetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchGetSigList(id, 1, PCHAPI_ALL, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pchGetSigList: PCHAPI_ALL argument not allowed.  Must specify explicit\n"
              "               analysisType, rerun, and modify numbers.\n");
    pchSetConfigurationFlag(PCHAPI_QUIET);

    for (char const* spelling : {"vout", "VOUT", "VoUt"}) {
        sWaveform** w = pchGetSignals(id, spelling, 0, PCHAPI_END);
        ASSERT_NE(w[0], nullptr) << spelling;
        EXPECT_STREQ(w[0]->name, "vOut");
        EXPECT_EQ(w[0]->y[0], 2.0);
        pchFreeWaveformList(w);
    }
    sWaveform** w = pchGetSignals(id, "ab,c", 0, PCHAPI_END);
    ASSERT_NE(w[0], nullptr);
    EXPECT_STREQ(w[0]->Yunits, "AMPS");
    EXPECT_EQ(w[0]->y[0], 8.0);
    pchFreeWaveformList(w);
    w = pchGetSignals(id, "nothing", 0, PCHAPI_END);
    EXPECT_EQ(w[0], nullptr);
    EXPECT_EQ(error_text(), "no signals found matching specifications");
    pchFreeWaveformList(w);
    pchCloseFile(id);
}

TEST_F(index_files, format_of_a_modify_minus_one_header_is_ignored) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    spit(path("hand.pun"),
         with_index(body, header("AC", 1, 0, "TEXT") + entry("V1", off, 2) +
                              header("AC", 1, -1, "BINARY") + entry("V1", off, 2)));
    int const id = pchOpenForAppend(path("hand.pun").c_str(), 5, PCHAPI_BINARY_DBL);
    ASSERT_GE(id, 1) << error_text();
    test_info info(PCHAPI_AC, 5);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    ASSERT_EQ(pchCloseFile(id), 0);
    EXPECT_NE(slurp(path("hand.pun")).find("RRN# = 5, MDF# = 0, ANTEMP =  27.000, FORMAT = TEXT"),
              std::string::npos);
}

// Damaged tables: each gives its code and leaves no entry open.
TEST_F(index_files, damaged_tables_fail_with_their_codes) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    std::string const good = header("AC", 1, 0) + entry("V1", off, 2);
    std::string const table = "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n*$$\n";
    struct row {
        std::string text;
        int code;
        char const* why;
    } const rows[] = {
        {body + table + good, -2, "no trailer"},
        {body + table + good + "*$," + std::to_string(body.size()), -4, "obsolete trailer"},
        {body + table + good + "*$!" + std::to_string(body.size() + 4), -4,
         "trailer one line too far"},
        {body + table + good + "*$!99999999", -4, "trailer beyond the file"},
        {body + table + good + "*$!x", -4, "trailer without a number"},
        {with_index(body, entry("V1", off, 2) + good), -4, "entry before the first header"},
        {with_index(body, good + "*$?what\n"), -4, "unrecognised line"},
        {with_index(body, good + "garbage\n"), -4, "line that is not an index line"},
        {with_index(body, "*$;ANTYPE = AC, RRN# = 1, MDF# = 0\n*$~T\n"), -4,
         "header without FORMAT"},
        {with_index(body, "*$;ANTYPE = AC, RRN# = 1, MDF# = 0, ANTEMP = 1, FORMAT = TEXT\n"), -4,
         "header without title"},
        {with_index(body, header("DISTO", 1, 0) + entry("V1", off, 2)), -4, "DISTO is not read"},
        {with_index(body, header("BOGUS", 1, 0) + entry("V1", off, 2)), -4, "unknown keyword"},
        {with_index(body, "*$;ANTYPE = AC, RRN# = 1"), -4, "header cut by the trailer"},
        {with_index(body, ""), -3, "table without analyses"},
        {"", -2, "empty file"},
        {"*$!0", -4, "trailer alone"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        testing::internal::CaptureStderr();
        EXPECT_EQ(open(r.text), r.code);
        testing::internal::GetCapturedStderr();
    }
    // Every failed open released its entry: the next open gets id 1.
    int const id = open(with_index(body, good));
    EXPECT_EQ(id, 1);
    pchCloseFile(id);
}

TEST_F(index_files, missing_and_corrupted_table_messages) {
    std::size_t off = 0;
    std::string const body = body_with_signal(off);
    pchResetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(body), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Specified punch file does not contain a punch index table.\n"
              "       Run add_punchindex command on this punch file and try again.\n");
    EXPECT_EQ(error_text(), "bad index table");
    ::setenv("PUNCHAPI_CALLEDFROM_RDINP", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(body), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ::setenv("PUNCHAPI_CALLEDFROM_RDINP", "0", 1);
    // The corrupted-table message is printed even when quiet.
    pchSetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(body + "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n*$!" +
                   std::to_string(body.size() + 4)),
              -4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Specified punch file contains corrupted punch index table.\n");
    ::unsetenv("PUNCHAPI_CALLEDFROM_RDINP");
}

// Signals whose entries are wrong are left out; the others are still read.
TEST_F(index_files, damaged_entries_leave_only_their_signal_out) {
    std::string body = csBody;
    std::size_t const good_at = body.size();
    body += "V1  YUNITS = VOLTS\n+ 1 2 3 4\n";
    std::size_t const bin_at = body.size();
    body += "VB  YUNITS = VOLTS\n+ DATA = BINARY\n";
    body += std::string("\x3F\x80\x00\x00\x40\x00\x00\x00", 8) + std::string(4, '\xFF') +
            std::string(64, ' ') + "   X\n";
    std::size_t const short_at = body.size();
    body += "VS  YUNITS = VOLTS\n+ 1 2\nNEXT  YUNITS = VOLTS\n+ 9 9\n";
    std::size_t const big_at = body.size();
    body += "VBIG  YUNITS = VOLTS\n+ 1 2\n";
    std::size_t const neg_at = body.size();
    body += "VNEG  YUNITS = VOLTS\n+ 1 2\n";
    std::string const idx = header("AC", 1, 0) + entry("V1", good_at, 2) +
                            entry("VWRONG", good_at, 2) + entry("VBIG", big_at, 2000000000) +
                            entry("VNEG", neg_at, -5) + entry("VFAR", body.size() + 100000, 2) +
                            entry("VB", bin_at, 4) + entry("VS", short_at, 3) + "*$@VJUNK VJUNK " +
                            std::to_string(good_at) + " 2 VOLTS extra fields here\n";
    std::string const text = with_index(body, idx);
    pchResetConfigurationFlag(PCHAPI_QUIET);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int const id = open(text);
    ASSERT_GE(id, 1);
    sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END);
    std::string const out = testing::internal::GetCapturedStdout();
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Bad file position pointer. (" + std::to_string(good_at) + ")\n"),
              std::string::npos);
    EXPECT_NE(err.find("exceeds what the punch file holds"), std::string::npos);
    std::vector<std::string> names;
    for (sWaveform** w = waves; *w != nullptr; ++w) {
        names.emplace_back((*w)->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "VB", "VS"}));
    // The binary block ended early at its marker: the rest stays zero.
    EXPECT_EQ(waves[1]->numPts, 4);
    EXPECT_EQ(waves[1]->x[0], 1.0);
    EXPECT_EQ(waves[1]->y[0], 2.0);
    EXPECT_EQ(waves[1]->x[1], 0.0);
    // Text data stops where its statement ends.
    EXPECT_EQ(waves[2]->numPts, 3);
    EXPECT_EQ(waves[2]->y[0], 2.0);
    EXPECT_EQ(waves[2]->x[1], 0.0);
    pchFreeWaveformList(waves);
    pchSetConfigurationFlag(PCHAPI_QUIET);
    pchCloseFile(id);
}

// A library-written file cut at every byte: every open fails cleanly or reads what is there.
TEST_F(index_files, truncation_at_every_byte_fails_cleanly) {
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY}) {
        int const id = pchOpenFile(path("full.pun").c_str(), PCHAPI_WRITE, encoding);
        test_info info(PCHAPI_TR);
        pchWriteHeader(id, &info.i);
        test_wave a("V1", PCHAPI_TR, {0, 1, 2}, {3, 4, 5});
        test_wave b("V2", PCHAPI_TR, {0, 1}, {6, 7});
        pchWriteSignal(id, &a.w, 6);
        pchWriteSignal(id, &b.w, 6);
        pchCloseFile(id);
        std::string const full = slurp(path("full.pun"));
        int opened = 0;
        for (std::size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE(cut);
            testing::internal::CaptureStderr();
            int const rid = open(full.substr(0, cut));
            if (rid >= 1) {
                ++opened;
                pchFreeWaveformList(pchGetSignals(rid, nullptr, 0, PCHAPI_END));
                pchFreeWaveformList(pchGetTimeWindow(rid, "V1", 0.5, 1.5, 0, PCHAPI_END));
                EXPECT_EQ(pchCloseFile(rid), 0);
            } else {
                EXPECT_GE(rid, -4);
            }
            testing::internal::GetCapturedStderr();
        }
        // Cuts inside the trailer's digits may still point at the table; most cuts fail.
        EXPECT_LT(opened, 4);
        int const whole = open(full);
        ASSERT_GE(whole, 1);
        pchCloseFile(whole);
    }
}

} // namespace

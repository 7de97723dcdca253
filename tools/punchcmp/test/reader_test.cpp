// Reading punch files into records: the data end, headers and sections, values, .IN and
// .FORCE statements, text and binary waveforms, pole-zero results, and damaged files.
#include "fatal.h"
#include "test_support.h"

#include "pch/dp_buffer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using punchcmp::fatal_exit;
using punchcmp::Isoln;
using punchcmp::PF;
using punchcmp::Wform;
using punchcmp_test::big_endian;
using punchcmp_test::comparer;
using punchcmp_test::header;

using reader = comparer;

// The title's text stands on the line after TITLE, behind a star of its own, and is read as "rc
// circuit". SECONDS keeps the section a transient one; HERTZ there would turn its waveforms into
// Fourier results.
std::string const csTitle = "* XUNITS = SECONDS\n* TITLE =\n* rc circuit\n";

// A text transient waveform as the simulator writes it.
std::string tr_wave(char const* name, char const* data = "+ 0 0 1 1\n") {
    // The default data is two points, (0, 0) and (1, 1). A binary waveform passes a DATA line
    // instead, and the caller appends the raw bytes, the end marker and the rest of its line right
    // behind it.
    return std::string(name) + " n1 n2  PWL DELAY=  0.0E+00  YUNITS = VOLTS\n" + data;
}

// Looks only at the first modify of the first rerun, and gives null when no header made a rerun.
// Results of later sections with other numbers have to be reached through next.
Wform* first_wave(PF* pf) {
    return pf->reruns != nullptr ? pf->reruns->modifies->waveforms : nullptr;
}

// Follows the list as it is linked, so a comparison with the result checks order as well as
// content; a null list gives an empty vector.
std::vector<std::string> names(Wform* w) {
    std::vector<std::string> out;
    for (; w != nullptr; w = w->next) {
        out.emplace_back(w->name);
    }
    return out;
}

// The data end at the index table's first line: a waveform after it is not read, and the
// waveform before it keeps the offset of its first line.
TEST_F(reader, data_end_at_the_index_table) {
    // Kept apart from the waveform because its length in bytes is the offset at which the line of
    // V(OUT) begins.
    std::string const body = header("TR") + csTitle;
    // V(AFTER) is a well-formed waveform, so it would show up in the list of names if reading went
    // on past the index line.
    std::string const text = body + tr_wave("V(OUT)") +
                             "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n" +
                             tr_wave("V(AFTER)");
    // Starts at a value that is not expected, so the 0 checked below has to come from read.
    int result = 1;
    PF* pf = read(text, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(names(first_wave(pf)), std::vector<std::string>{"V(OUT)"});
    EXPECT_EQ(first_wave(pf)->offset, static_cast<std::int64_t>(body.size()));
    EXPECT_STREQ(pf->reruns->title, "rc circuit");
    EXPECT_EQ(pf->format, punchcmp::et_text);
}

// The points of a text waveform over continuation lines, the delay, units and extremes.
TEST_F(reader, text_waveform_points) {
    // The numbers are x, y pairs that run on across "+" lines: (0, -1), (1e-3, 2) and (2e-3, 0.5)
    // make three points. The lowest y is therefore -1 and the largest x is 2e-3. The y units come
    // from the waveform's own line, the x units from the section's XUNITS line.
    PF* pf = read(header("TR") + csTitle +
                  "V(OUT) n1 n2  PWL DELAY=  2.5E-09  YUNITS = VOLTS\n+ 0 -1 1e-3 2\n+ 2e-3 0.5\n");
    Wform* w = first_wave(pf);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->numpts, 3);
    EXPECT_DOUBLE_EQ(w->tshift, 2.5e-9);
    EXPECT_STREQ(w->yunits, "VOLTS");
    EXPECT_STREQ(w->xunits, "SECONDS");
    EXPECT_DOUBLE_EQ(w->points[2].x, 2e-3);
    EXPECT_DOUBLE_EQ(w->points[2].y, 0.5);
    EXPECT_DOUBLE_EQ(w->ymin, -1.0);
    EXPECT_DOUBLE_EQ(w->xmax, 2e-3);
}

// Each value goes to the head of the list, so I(R1), read last, is the first entry; waveforms, by
// contrast, keep their file order. Of the two numbers after a name the second is the value: "+ 0
// 3" gives 3.
TEST_F(reader, operating_point_values_come_newest_first) {
    PF* pf = read(header("OP") + "V(A)  YUNITS = VOLTS\n+ 0 1\nV(B)  YUNITS = VOLTS\n+ 0 2\n"
                                 "I(R1)  YUNITS = AMPS\n+ 0 3\n");
    std::vector<std::string> got;
    for (Isoln* v = pf->reruns->modifies->op; v != nullptr; v = v->next) {
        got.emplace_back(v->name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"I(R1)", "V(B)", "V(A)"}));
    EXPECT_STREQ(pf->reruns->modifies->op->yunits, "AMPS");
    EXPECT_DOUBLE_EQ(pf->reruns->modifies->op->value, 3.0);
    // This file has a single section, and its totals are asked for here. Where another header
    // follows, as in the Fourier and noise tests, the totals of the earlier section are in the
    // output after read alone.
    punchcmp::print_signal_totals(*cx);
    EXPECT_NE(output().find("    Found 3 OP signal(s)\n"), std::string::npos) << output();
}

// A transient section whose x units are frequencies holds Fourier results; the next header
// starts afresh.
TEST_F(reader, hertz_in_a_transient_section_means_fourier) {
    // The DC header carries modify 1, so its waveform lands in a second modify record. Its type
    // shows that the Fourier reading of the first section did not carry over.
    PF* pf = read(header("TR") + "* XUNITS = HERTZ\n" + tr_wave("V(OUT)") + header("DC", 1, 1) +
                  "V(OUT)  YUNITS = VOLTS\n+ 0 1 1 2\n");
    Wform* w = first_wave(pf);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, punchcmp::et_four);
    ASSERT_NE(pf->reruns->modifies->next, nullptr);
    EXPECT_EQ(pf->reruns->modifies->next->waveforms->type, punchcmp::et_dc);
    EXPECT_NE(output().find("    Found 1 Fourier signal(s)\n"), std::string::npos) << output();
}

TEST_F(reader, ac_units_decide_noise_and_distortion) {
    // Within an AC section V/SQRT(HZ) makes a signal noise, HD3 makes it distortion, and VOLTS
    // leaves it AC. The last waveform has HD3 too but stands in a PAC section and stays PAC: the
    // units decide only under AC.
    PF* pf = read(header("AC") +
                  "VM(OUT)  YUNITS = V/SQRT(HZ)\n+ 1 2\nVM(A)  YUNITS = HD3\n+ 1 2\n"
                  "VM(B)  YUNITS = VOLTS\n+ 1 2\n" +
                  header("PAC", 1, 1) + "VM(C)  YUNITS = HD3\n+ 1 2\n");
    std::vector<int> types;
    for (auto* m = pf->reruns->modifies; m != nullptr; m = m->next) {
        for (Wform* w = m->waveforms; w != nullptr; w = w->next) {
            types.push_back(w->type);
        }
    }
    EXPECT_EQ(types, (std::vector<int>{punchcmp::et_noise, punchcmp::et_disto, punchcmp::et_ac,
                                       punchcmp::et_pac}));
    std::string const text = output();
    EXPECT_NE(text.find("    Found 1 AC signal(s)\n    Found 1 NOISE signal(s)\n    Found 1 "
                        "DISTORTION signal(s)\n"),
              std::string::npos)
        << text;
}

// Headers with the numbers of the current modify feed it; going back to an earlier number
// makes a record of its own.
TEST_F(reader, headers_match_only_the_current_rerun_and_modify) {
    // The second header repeats rerun 1, modify 0, so V(B) joins V(A) and the temperature goes
    // from 27 to 50. Modify 1 then opens a second record. When modify 0 returns, the current
    // number is 1, so V(D) gets a third record and is not added to the first; the numbers read 0,
    // 1, 0.
    PF* pf = read(header("DC", 1, 0, "27.000") + "V(A)\n+ 0 1\n" + header("DC", 1, 0, "50.000") +
                  "V(B)\n+ 0 1\n" + header("DC", 1, 1) + "V(C)\n+ 0 1\n" + header("DC", 1, 0) +
                  "V(D)\n+ 0 1\n");
    std::vector<int> numbers;
    for (auto* m = pf->reruns->modifies; m != nullptr; m = m->next) {
        numbers.push_back(m->number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 0}));
    EXPECT_DOUBLE_EQ(pf->reruns->modifies->temperature, 50.0);
    EXPECT_EQ(names(pf->reruns->modifies->waveforms), (std::vector<std::string>{"V(A)", "V(B)"}));
}

// One .IN line can hold several kinds of value: NODE takes one name, INTERNAL takes two, which are
// joined with a comma as "Q1,B". The second .IN DC statement does not extend the first list but is
// kept under second, with a type of its own. In the .FORCE block the starred line is not a mere
// remark, since the time 1e-3 is taken from it.
TEST_F(reader, in_statements_and_force_blocks) {
    std::string const text =
        header("TR") + ".IN OP NODE V1 1.5 INTERNAL Q1 B 0.7\n" +
        ".IN DC NODE A 1\n* last point\n.IN DC NODE A 2\n" +
        ".FORCE\n* PUNCHED NODE VOLTAGES AT TIME=  1.0E-03\n+ NODE OUT 0.5 NODE 0.25 IND L1 1e-3\n";
    PF* pf = read(text);
    auto* m = pf->reruns->modifies;
    ASSERT_NE(m->inop, nullptr);
    EXPECT_STREQ(m->inop->name, "V1");
    ASSERT_NE(m->inop->next, nullptr);
    EXPECT_STREQ(m->inop->next->name, "Q1,B");
    EXPECT_EQ(m->inop->next->kind, punchcmp::et_internal);
    EXPECT_EQ(m->inop->next->type, punchcmp::et_inop);
    ASSERT_NE(m->indc, nullptr);
    ASSERT_NE(m->indc->second, nullptr);
    EXPECT_DOUBLE_EQ(m->indc->second->value, 2.0);
    EXPECT_EQ(m->indc->second->type, punchcmp::et_indc2);
    ASSERT_NE(m->tr_force, nullptr);
    EXPECT_DOUBLE_EQ(m->tr_force->time, 1e-3);
    EXPECT_EQ(m->tr_force->type, punchcmp::et_tr_force);
    // Name and kind are checked together, because the kind is what shows where one group ends: IND
    // after the NODE values switches it from 1 to 3. Unlike operating point values, these stay in
    // file order.
    std::vector<std::string> got;
    for (Isoln* v = m->tr_force->values; v != nullptr; v = v->next) {
        got.push_back(std::string(v->name) + ":" + std::to_string(v->kind));
    }
    // The second NODE while NODE values are read is a value's name.
    EXPECT_EQ(got, (std::vector<std::string>{"OUT:1", "NODE:1", "L1:3"}));
    punchcmp::print_signal_totals(*cx);
    EXPECT_NE(output().find("    Found 1 TR .FORCE statement(s) with 3 signal(s)\n"),
              std::string::npos)
        << output();
}

TEST_F(reader, numbers_and_their_messages) {
    // A number followed by other characters gives its leading part without a message, so "1.5x" is
    // 1.5. Overflow gives infinity and text without a number gives 0, each with a message.
    struct row {
        char const* text;
        double value;
        char const* message;
    } const rows[] = {
        {"1.5x", 1.5, ""},
        {"1e999", std::numeric_limits<double>::infinity(),
         "*ERROR* Number (1e999) out of range: too big or too small\n"},
        {"abc", 0.0, "*ERROR* Invalid number (abc)\n"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        // The output grows from row to row; its length before the call marks where this row's
        // message starts, so that an empty message can be checked as well.
        std::size_t const before = output().size();
        EXPECT_EQ(punchcmp::dp_atof(*cx, r.text), r.value);
        EXPECT_EQ(output().substr(before), r.message);
    }
}

// The name is changed in place, which works because its length stays the same. Only a ".p" at the
// very end becomes "_P": "v.px" keeps its dot, and "p" alone, shorter than the ending, is just put
// in upper case.
TEST_F(reader, desert_names) {
    struct row {
        char const* in;
        char const* out;
    } const rows[] = {
        {"v(out).p", "V(OUT)_P"}, {"i(r1)", "I(R1)"}, {"p", "P"}, {".p", "_P"}, {"v.px", "V.PX"}};
    for (auto const& r : rows) {
        std::string s = r.in;
        punchcmp::convert_toupper(s.data());
        EXPECT_EQ(s, r.out) << r.in;
    }
}

// Binary values: big-endian by default, little-endian with reverse_bytes 0; an end marker in
// the place of x ends the waveform, in the place of y it is stored and ends it; a byte follows
// every tenth point; the line after the data is read.
TEST_F(reader, binary_waveforms) {
    // Four FF bytes form a float that is not a number and read the same in either byte order, so
    // one marker serves both settings of reverse_bytes.
    std::string const end4(4, '\xff');
    // Point i is (i, 2i). The loop puts the extra byte before points 10, 20 and so on, and the
    // line after it covers a count that ends on a full ten: 10 points end with the byte, 12 points
    // have it after the tenth and two more pairs behind it.
    auto points = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && i % 10 == 0) {
                s += '\n';
            }
            s += big_endian(static_cast<float>(i)) + big_endian(static_cast<float>(2 * i));
        }
        if (n > 0 && n % 10 == 0) {
            s += '\n';
        }
        return s;
    };
    std::string const head = header("TR") + csTitle;
    // Each of the first three waveforms is followed by another, so a reader that stopped at the
    // wrong byte after a marker would lose the next name. V(NONE) has the marker in place of its
    // first x and gets no points; V(LASTY) has it in place of y and keeps one point.
    std::string const text = head + tr_wave("V(TEN)", "+ DATA = BINARY\n") + points(10) + end4 +
                             "   X\n" + tr_wave("V(NONE)", "+ DATA = BINARY\n") + end4 + "   X\n" +
                             tr_wave("V(LASTY)", "+ DATA = BINARY\n") + big_endian(1.0f) + end4 +
                             "   X\n" + tr_wave("V(TWELVE)", "+ DATA = BINARY\n") + points(12) +
                             end4 + "   X\n";
    PF* pf = read(text);
    Wform* w = first_wave(pf);
    ASSERT_EQ(names(w), (std::vector<std::string>{"V(TEN)", "V(NONE)", "V(LASTY)", "V(TWELVE)"}));
    EXPECT_EQ(w->numpts, 10);
    EXPECT_EQ(w->points[9].y, 18.0);
    EXPECT_EQ(w->format, punchcmp::et_binary);
    EXPECT_EQ(w->next->numpts, 0);
    ASSERT_EQ(w->next->next->numpts, 1);
    // The stored marker is not a number and would compare unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(w->next->next->points[0].y));
    ASSERT_EQ(w->next->next->next->numpts, 12);
    // This point lies behind the extra byte; were that byte not skipped, the values after the
    // tenth point would be read one byte off.
    EXPECT_EQ(w->next->next->next->points[11].x, 11.0);
    EXPECT_EQ(pf->format, punchcmp::et_binary);

    // 3F 80 00 00 is 1.0 most significant byte first; 00 00 80 3F with reverse_bytes 0.
    std::string const one_le("\x00\x00\x80\x3f", 4);
    struct row {
        int reverse;
        // The strings are built with an explicit length because they contain zero bytes, at which
        // a plain C string would end.
        std::string bytes;
    } const rows[] = {{1, std::string("\x3f\x80\x00\x00", 4)}, {0, one_le}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.reverse);
        // The setting does not belong to one comparer object, so it has to be set again before
        // each read.
        pch_comparer::reverse_bytes = r.reverse;
        PF* one =
            read(head + tr_wave("V(1)", "+ DATA = BINARY\n") + r.bytes + r.bytes + end4 + "   X\n");
        ASSERT_EQ(first_wave(one)->numpts, 1);
        EXPECT_EQ(first_wave(one)->points[0].y, 1.0);
    }
}

TEST_F(reader, double_data_and_binary_operating_points) {
    std::string const end8(8, '\xff');
    PF* pf = read(header("DC") + "V(A)  YUNITS = VOLTS\n+ DATA = BINARY_DBL\n" + big_endian(0.0) +
                  big_endian(0.1) + end8 + "       X\n" + header("OP", 1, 1) +
                  "V(B)  YUNITS = VOLTS\n+ DATA = BINARY_DBL\n" + big_endian(0.0) +
                  big_endian(7.5) + end8 + "       X\n");
    Wform* w = first_wave(pf);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->numpts, 1);
    // Compared exactly on purpose: 0.1 passed through a 4-byte float would come back as about
    // 0.1000000015.
    EXPECT_EQ(w->points[0].y, 0.1);
    EXPECT_EQ(pf->format, punchcmp::et_binary_dbl);
    Isoln* op = pf->reruns->modifies->next->op;
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->value, 7.5);
    // The end marker closes the operating point's data and must not turn into a second value.
    EXPECT_EQ(op->next, nullptr);
}

// A file's format: text beside 4-byte binary data is binary, 8-byte data beside any other
// format is inconsistent, and each file is judged alone.
TEST_F(reader, data_formats_of_a_file) {
    std::string const end4(4, '\xff');
    std::string const end8(8, '\xff');
    std::string const text_wave = "V(T)  YUNITS = VOLTS\n+ 0 1\n";
    std::string const bin_wave = "V(B)  YUNITS = VOLTS\n+ DATA = BINARY\n" + big_endian(0.0f) +
                                 big_endian(1.0f) + end4 + "   X\n";
    std::string const dbl_wave = "V(D)  YUNITS = VOLTS\n+ DATA = BINARY_DBL\n" + big_endian(0.0) +
                                 big_endian(1.0) + end8 + "       X\n";
    // Mixed pairs appear in both orders because the result must not depend on which format comes
    // first. Two double waveforms show that a repeated format is no conflict, and the last row
    // that operating point values alone set no format.
    struct row {
        std::string body;
        int format;
        char const* why;
    } const rows[] = {
        {header("DC") + text_wave, punchcmp::et_text, "text only"},
        {header("DC") + dbl_wave + dbl_wave, punchcmp::et_binary_dbl, "doubles only"},
        {header("DC") + text_wave + bin_wave, punchcmp::et_binary, "text, then binary"},
        {header("DC") + bin_wave + text_wave, punchcmp::et_binary, "binary, then text"},
        {header("DC") + text_wave + dbl_wave, punchcmp::et_mixed_formats, "text and doubles"},
        {header("DC") + dbl_wave + text_wave, punchcmp::et_mixed_formats, "doubles and text"},
        {header("DC") + bin_wave + dbl_wave, punchcmp::et_mixed_formats, "binary and doubles"},
        {header("OP") + "V(A)\n+ 0 1\n", punchcmp::et_no_format, "no waveform"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(read(r.body)->format, r.format);
    }
}

TEST_F(reader, pole_zero_results) {
    // Each "****" line opens a list or, with NO, leaves it empty, which is why sig_zeros is null.
    // The rows keep their order, and their first two numbers go to magnitude and phase: the second
    // pole has phase 1e5.
    std::string const result =
        "IN 0\nOUT 0\nV\n+  1.0E+00\n**** SIGNIFICANT POLES \n"
        "+ -1.0E+03 0.0 0.5\n+ -2.0E+06 1.0E+05 0.7\n"
        "**** NO SIGNIFICANT ZEROS \n"
        "**** FOLLOWING POLES ARE CANCELLED BY ZEROS ( 5 SIGNIFICANT FIGS.) \n"
        "+ -3.0 0.0 0.0\n**** NO CANCELLED ZEROS \n"
        "**** END OF PZ PUNCH OUTPUT \n";
    // A result of another shape is skipped up to the next section header, which is read.
    std::string const bad = "IN 0\nOUT 0\nVOLTAGE GAIN\n+ 1.0\n**** SIGNIFICANT POLES\n+ 1 2 3\n";
    // Three reruns: a good result, one of another shape, and a DC section. The second rerun stays
    // in the list with a null pz, and V(A) in the third proves that reading resumed at its header.
    PF* pf =
        read(header("PZ") + result + header("PZ", 2) + bad + header("DC", 3) + "V(A)\n+ 0 1\n");
    auto* m = pf->reruns->modifies;
    ASSERT_NE(m->pz, nullptr);
    EXPECT_STREQ(m->pz->iport, "IN 0");
    EXPECT_EQ(m->pz->pztype, 1);
    ASSERT_NE(m->pz->sig_poles, nullptr);
    ASSERT_NE(m->pz->sig_poles->next, nullptr);
    EXPECT_EQ(m->pz->sig_poles->next->phase, 1e5);
    EXPECT_EQ(m->pz->sig_zeros, nullptr);
    ASSERT_NE(m->pz->canc_poles, nullptr);
    EXPECT_EQ(m->pz->canc_poles->magnitude, -3.0);
    EXPECT_NE(output().find("WARNING : nonstandard punch file syntax in pole-zero results - "
                            "skipping\n"),
              std::string::npos);
    ASSERT_NE(pf->reruns->next, nullptr);
    EXPECT_EQ(pf->reruns->next->modifies->pz, nullptr);
    ASSERT_NE(pf->reruns->next->next, nullptr);
    EXPECT_EQ(names(pf->reruns->next->next->modifies->waveforms), std::vector<std::string>{"V(A)"});
}

// Damaged and odd files: a message, a defined result, never a crash or a hang.
TEST_F(reader, damaged_files) {
    std::string const head = header("TR") + csTitle;
    // 5,242,880 characters, far beyond the 4095 at which the reader warns; the waveform after it
    // must still be reached.
    std::string const long_line(5 << 20, 'x');
    // Result 0 means that reading went on to the end despite the trouble, -1 that it was given up.
    // Rows with an empty message check only the result and that the calls return.
    struct row {
        std::string text;
        int result;
        char const* message;
        char const* why;
    } const rows[] = {
        {"", 0, "  WARNING : No signals found in file...\n", "an empty file"},
        {"* TITLE =\n* early\n" + head + tr_wave("V(A)"), 0,
         " WARNING : Title before the first analysis header", "a title before any header"},
        {"* ANALYSIS = XYZ, RUN_NUMBER = 1\n", -1,
         "ERROR : unknown analysis type in punch file (XYZ)\n", "an unknown analysis"},
        {"* ANALYSIS = TR, RUN_NUMBER = 1, DATE = D, TIME = T\n* RERUN_NUMBER = 1\n", -1,
         "ERROR : nonstandard punch file syntax\n", "an incomplete header"},
        {"V(A) 1 2\n", -1,
         "ERROR : illegal punch file format - unrecognized analysis type\n        or "
         "missing/incomplete punch file header.\n",
         "data before any header"},
        {head + ".PRINT V(A)\n" + tr_wave("V(A)"), 0,
         " WARNING : Unknown control statement in punch file (", "an unknown statement"},
        {head + long_line + "\n" + tr_wave("V(A)"), 0,
         " WARNING : Line of more than 4095 characters in punch file (", "a 5 MB line"},
        {head + tr_wave("V(A)", "+ DATA = BINARY\n") + "\x3f\x80", 0, "", "cut in a value"},
        {head + tr_wave("V(A)", "+ NAN 1 2 3\n"), 0, "", "an abscissa that is not a number"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::size_t const before = output().size();
        int result = 1;
        read(r.text, &result);
        punchcmp::print_signal_totals(*cx);
        EXPECT_EQ(result, r.result);
        // Searching from before keeps a message of an earlier row from counting. An empty message
        // is found at that very position, so it passes.
        EXPECT_NE(output().find(r.message, before), std::string::npos) << output().substr(before);
    }
}

// Unlike an unknown analysis, which gives -1, an unknown data format leaves read by an exception.
// The message is written before the throw and can still be checked afterwards.
TEST_F(reader, unknown_data_format_ends_the_run) {
    std::string const text = header("TR") + tr_wave("V(A)", "+ DATA = PACKED\n");
    EXPECT_THROW(read(text), fatal_exit);
    EXPECT_NE(output().find("ERROR : nonstandard punch file syntax - unknown data format "
                            "(PACKED)\n"),
              std::string::npos);
}

// Calls readfile directly, since the files here are given by path and not by their text. The two
// causes differ only in the result, -2 or -3; the message is the same but for the path, which also
// keeps the rows' messages apart in the shared output.
TEST_F(reader, files_that_cannot_be_read) {
    std::filesystem::create_directories(dir / "a_directory");
    struct row {
        std::string path;
        int result;
        char const* why;
    } const rows[] = {{path("missing.pun"), -2, "missing"},
                      {path("a_directory"), -3, "not a regular file"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        PF* pf = punchcmp::dp_PF_alloc(*cx, r.path.c_str());
        EXPECT_EQ(punchcmp::readfile(*cx, pf), r.result);
        EXPECT_NE(output().find("  ERROR : Cannot open file " + r.path + "\n"), std::string::npos);
    }
}

} // namespace

// punchcmp as users run it, on files written by the punch library: the command line, exit
// grades and masks, whole comparisons, and index tables that the library then reads.
#include "program_support.h"

#include "pch/dp_buffer.h"

#include <cmath>

namespace {

using namespace punchcmp_program;

constexpr char const* csPass = "\n Comparison result:  PASS\n\n";

// Three transient signals of an RC charge.
std::vector<wave> rc_waves(double factor = 1.0) {
    return {curve(
                "V(OUT)", 101, 5e-3, [&](double t) { return factor * (1.0 - std::exp(-t / 1e-3)); },
                "VOLTS"),
            curve(
                "V(IN)", 101, 5e-3, [](double) { return 1.0; }, "VOLTS"),
            curve(
                "I(R1)", 101, 5e-3, [](double t) { return 1e-3 * std::exp(-t / 1e-3); }, "AMPS")};
}

class punchcmp_program : public program {
protected:
    // A transient file of the RC waves, one of its values changed or a signal left out.
    std::string rc_file(std::string const& name, int encoding, int change = -1,
                        char const* drop = nullptr) {
        auto waves = rc_waves();
        if (change >= 0) {
            waves[1].y[static_cast<std::size_t>(change)] *= 1.02;
        }
        if (drop != nullptr) {
            std::erase_if(waves, [&](wave const& w) { return w.name == drop; });
        }
        write_punch(path(name), encoding, {{PCHAPI_TR, 1, 0, waves}});
        return name;
    }
};

TEST_F(punchcmp_program, no_arguments) {
    result const r = punchcmp("");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\n***** punchcmp, version 3.94 *****\n\nMissing both punch files\n\nUsage: "
                     "punchcmp punch_file1 punch_file2\n\n Comparison result:  FAIL_SV  (exit "
                     "status = 2)\n\n");
}

TEST_F(punchcmp_program, command_lines) {
    rc_file("a.pun", PCHAPI_TEXT);
    struct row {
        std::string args;
        std::string env;
        int code;
        std::string text; // in the transcript
        char const* why;
    } const rows[] = {
        {"-Aonly -AandR a.pun a.pun", "", 5,
         "\nToo many tolerance control options specified.\nOnly one of the following is "
         "allowed: -Aonly, -Ronly, -AorR, -AandR\n\n\n Comparison result:  FAIL_SV  (exit status "
         "= 128)\n",
         "contradictory modes: nothing is read"},
        {"a.pun a.pun x", "", 0, "Unknown option: \"x\" - ignored.\n", "a third file argument"},
        {"a.pun a.pun -pem", "", 5, "(exit status = 128)", "a value option without its value"},
        {"a.pun a.pun -a", "", 5, "(exit status = 128)", "-a without its value"},
        {"a.pun -q a.pun", "", 0, "Unknown option: \"-q\" - ignored.\n", "an unknown option"},
        {"-exitcode 300", "", 0,
         "\nInterpretation of exit status code: 300\n     One or more signals contain undefined "
         "numeric values (nan).\n     Missing and/or additional signals found.\n     Missing "
         "and/or additional reruns/modifies found.\n     One or more signals have different "
         "X-unit, Y-unit, or temperature values.\n\n",
         "the meaning of a status"},
        {"-exitcode", "", 0, " === EXIT STATUS CODES ===", "the whole table"},
        {"-nem", "", 0, " === Using Exit Masks ===", "the mask explanation"},
        {"-help", "", 0, "  -AorR                Fail if absolute tolerance is exceeded",
         "the usage text says what -AorR does"},
        {"a.pun a.pun", "PUNCHCMP_DEBUG=4", 0,
         " exit status before masks = 0\n    pem = 65535, nem = 0\n", "masks traced"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        result const got = punchcmp(r.args, r.env);
        EXPECT_EQ(got.code, r.code) << got.err;
        EXPECT_NE(got.err.find(r.text), std::string::npos) << got.err;
        EXPECT_EQ(got.out, "");
    }
    EXPECT_EQ(punchcmp("a.pun a.pun -d 0", "PUNCHCMP_DEBUG=4").err.find("before masks"),
              std::string::npos);
    EXPECT_EQ(punchcmp("-Aonly -AandR a.pun a.pun").err.find("Reading"), std::string::npos);
}

// Letter case: -aonly is the absolute-only mode; -ronly is a relative tolerance with a value.
TEST_F(punchcmp_program, mode_options) {
    write_punch(path("r.pun"), PCHAPI_TEXT, {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.0}}}}});
    write_punch(path("c.pun"), PCHAPI_TEXT, {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.005}}}}});
    EXPECT_EQ(punchcmp("r.pun c.pun").code, 0);
    EXPECT_EQ(punchcmp("-aonly r.pun c.pun").code, 3);
    EXPECT_EQ(punchcmp("-ronly 0.001 r.pun c.pun").code, 3);
}

// A whole comparison: the same results pass, one value 2 % off fails with one line (FAIL_V),
// one signal missing is a possible violation (FAIL_PV); text and binary alike.
TEST_F(punchcmp_program, whole_files) {
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY, PCHAPI_BINARY_DBL}) {
        SCOPED_TRACE(encoding);
        rc_file("ref.pun", encoding);
        rc_file("same.pun", encoding);
        rc_file("changed.pun", encoding, 50);
        rc_file("fewer.pun", encoding, -1, "I(R1)");
        result r = punchcmp("ref.pun same.pun");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err.substr(r.err.size() - std::strlen(csPass)), csPass);
        r = punchcmp("ref.pun changed.pun");
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_EQ(count(r.err, "\nV(IN) "), 1u) << r.err;
        EXPECT_EQ(count(r.err, " <=A"), 1u) << r.err;
        EXPECT_NE(r.err.find("\n Comparison result:  FAIL_V  (exit status = 1)\n\n"),
                  std::string::npos);
        r = punchcmp("ref.pun fewer.pun");
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("Warning : signal I(R1)  is not present in the comparison file.\n"),
                  std::string::npos)
            << r.err;
    }
}

// Units of more than one word, as the complex parts of an AC result are written ("REAL V",
// "IMAG V"): read whole, so the values after them are the signal's. Would catch: the second
// word taken as the first value, which shifts or zeroes the data so that a changed value
// passes.
TEST_F(punchcmp_program, units_of_several_words_keep_their_values) {
    auto waves = [](double factor) {
        return std::vector<wave>{
            curve(
                "VR(OUT)", 51, 5e-3, [&](double t) { return factor * (1.0 - std::exp(-t / 1e-3)); },
                "REAL V"),
            curve(
                "VI(OUT)", 51, 5e-3, [](double t) { return -std::exp(-t / 1e-3); }, "IMAG V")};
    };
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY, PCHAPI_BINARY_DBL}) {
        SCOPED_TRACE(encoding);
        write_punch(path("ref.pun"), encoding, {{PCHAPI_TR, 1, 0, waves(1.0)}});
        write_punch(path("same.pun"), encoding, {{PCHAPI_TR, 1, 0, waves(1.0)}});
        write_punch(path("changed.pun"), encoding, {{PCHAPI_TR, 1, 0, waves(1.02)}});
        write_punch(path("op.pun"), encoding,
                    {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.0}, "REAL V"}}}});
        write_punch(path("op_changed.pun"), encoding,
                    {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.02}, "REAL V"}}}});
        result r = punchcmp("ref.pun same.pun");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("units"), std::string::npos) << r.err;
        r = punchcmp("ref.pun changed.pun");
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("\nVR(OUT) "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\nVI(OUT) "), std::string::npos) << r.err;
        EXPECT_EQ(punchcmp("op.pun op.pun").code, 0);
        EXPECT_EQ(punchcmp("op.pun op_changed.pun").code, 3);
    }
}

// A text file against a binary one differs in format (64); the masks decide what is graded.
// And small statuses: a value off and a signal missing (1 + 4) kept to bit 1 by -pem 1 is a
// violation; a signal missing and other units (4 + 32) removed by -nem 36 pass.
TEST_F(punchcmp_program, exit_masks) {
    // Reference: an operating point and two waveforms in rerun 1, a rerun 2. Comparison: one
    // waveform with other units, binary. That is 4 + 8 + 16 + 32 + 64 = 124; with a value off, 125.
    auto ref_waves = rc_waves();
    write_punch(path("ref.pun"), PCHAPI_TEXT,
                {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.0}}}},
                 {PCHAPI_TR, 1, 0, {ref_waves[0], ref_waves[1]}},
                 {PCHAPI_TR, 2, 0, {ref_waves[0]}}});
    auto com_waves = rc_waves();
    com_waves[0].units = "AMPS";
    write_punch(path("com.pun"), PCHAPI_BINARY_DBL, {{PCHAPI_TR, 1, 0, {com_waves[0]}}});
    com_waves[0].y[10] += 0.1;
    write_punch(path("off.pun"), PCHAPI_BINARY_DBL, {{PCHAPI_TR, 1, 0, {com_waves[0]}}});
    rc_file("rc.pun", PCHAPI_TEXT);
    rc_file("five.pun", PCHAPI_TEXT, 50, "I(R1)");
    auto waves = rc_waves();
    waves.pop_back(); // I(R1)
    waves[0].units = "AMPS";
    write_punch(path("units.pun"), PCHAPI_TEXT, {{PCHAPI_TR, 1, 0, waves}});
    struct row {
        std::string args;
        int code;
        char const* status;
    } const rows[] = {
        {"ref.pun com.pun", 1, "(exit status = 124)"},
        {"-desert ref.pun com.pun", 0, ""},
        {"-desert ref.pun off.pun", 3, "(exit status = 1)"},
        {"-pem 1 ref.pun off.pun", 3, "(exit status = 1)"},
        {"-nem 124 ref.pun com.pun", 0, ""},
        {"-nem 96 ref.pun com.pun", 2, "(exit status = 28)"},
        {"rc.pun five.pun", 2, "\n Comparison result:  FAIL_PV  (exit status = 5)\n\n"},
        {"-pem 1 rc.pun five.pun", 3, "\n Comparison result:  FAIL_V  (exit status = 1)\n\n"},
        {"rc.pun units.pun", 1, "\n Comparison result:  FAIL_I  (exit status = 36)\n\n"},
        {"-nem 36 rc.pun units.pun", 0, csPass},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.args);
        result const got = punchcmp(r.args);
        EXPECT_EQ(got.code, r.code) << got.err;
        EXPECT_NE(got.err.find(r.status), std::string::npos) << got.err;
    }
}

// A reference file whose waveforms mix text and 8-byte binary data is inconsistent: a severe
// violation even against itself.
TEST_F(punchcmp_program, inconsistent_data_formats) {
    rc_file("t.pun", PCHAPI_TEXT);
    rc_file("d.pun", PCHAPI_BINARY_DBL);
    auto body = [](std::string const& text) { return text.substr(0, text.find("*$$")); };
    std::ofstream(path("mixed.pun"), std::ios::binary)
        << body(slurp(path("t.pun"))) << body(slurp(path("d.pun")));
    result const r = punchcmp("mixed.pun mixed.pun");
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("\nThe reference file DOES NOT use a consistent data format\n\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("\nThe comparison file DOES NOT use a consistent data format\n\n"),
              std::string::npos);
}

// A file read only in part, or not at all, is compared as far as it was read, and never passes.
TEST_F(punchcmp_program, files_read_in_part_never_pass) {
    rc_file("a.pun", PCHAPI_TEXT);
    std::string const text = slurp(path("a.pun"));
    std::ofstream(path("broken.pun"), std::ios::binary)
        << text.substr(0, text.find("I(R1)")) << "* ANALYSIS = SOMETHING, RUN_NUMBER = 1\n";
    fs::create_directories(dir / "not_a_file");
    // A data format the reader does not know ends the reading at once: still graded, severe.
    std::size_t const data = text.find('\n', text.find("V(OUT) ")) + 1;
    std::ofstream(path("packed.pun"), std::ios::binary)
        << text.substr(0, data) << "+ DATA = PACKED\n";
    struct row {
        std::string args;
        char const* message;
    } const rows[] = {
        {"broken.pun broken.pun", "ERROR : unknown analysis type in punch file (SOMETHING)\n"},
        {"not_a_file not_a_file", "  ERROR : Cannot open file not_a_file\n"},
        {"a.pun packed.pun",
         "ERROR : nonstandard punch file syntax - unknown data format (PACKED)\n"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.args);
        result const got = punchcmp(r.args);
        EXPECT_EQ(got.code, 5) << got.err;
        EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
        EXPECT_NE(got.err.find("(exit status = 2)"), std::string::npos) << got.err;
    }
}

TEST_F(punchcmp_program, byte_order_setting) {
    reverse_bytes = 0;
    rc_file("little.pun", PCHAPI_BINARY);
    reverse_bytes = 1;
    rc_file("text.pun", PCHAPI_TEXT);
    // Only the formats differ (masked) and the floats' rounding (within -a); read in the wrong
    // order the values do not match.
    EXPECT_EQ(punchcmp("-a 1e-6 -nem 64 text.pun little.pun", "VOLTAIC3_REVERSE_BYTES=0").code, 0);
    EXPECT_NE(punchcmp("-a 1e-6 -nem 64 text.pun little.pun").code, 0);
}

// The index table: punchcmp -i appends one the punch library finds every signal through;
// indexing again replaces it; the file still compares as before.
TEST_F(punchcmp_program, index_round_trip) {
    auto waves = rc_waves();
    write_punch(path("x.pun"), PCHAPI_BINARY,
                {{PCHAPI_TR, 1, 0, waves},
                 {PCHAPI_AC, 1, 0, {curve("VM(OUT)", 11, 1e3, [](double f) { return f; })}},
                 {PCHAPI_DC, 2, 0, {curve("V(OUT)", 11, 10, [](double v) { return 0.75 * v; })}}});
    std::ofstream(path("x.pun.pchindex")) << "mine";
    std::string const data = slurp(path("x.pun")).substr(0, slurp(path("x.pun")).find("*$$"));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        result const r = punchcmp("-i x.pun");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("\n  Adding punch index table\n\n"), std::string::npos);
        EXPECT_EQ(r.err.find("Comparison result"), std::string::npos);
        std::string const file = slurp(path("x.pun"));
        EXPECT_EQ(count(file, "*$$ --- BEGIN PUNCH FILE INDEX TABLE ---"), 1u);
        EXPECT_EQ(file.substr(0, data.size()), data);
        EXPECT_EQ(file.substr(file.size() - 2), "\n\n");
        EXPECT_NE(file.find("*$:V(OUT),"), std::string::npos);

        pchSetConfigurationFlag(PCHAPI_QUIET);
        int const id = pchOpenFile(path("x.pun").c_str(), PCHAPI_READ);
        ASSERT_GE(id, 1);
        EXPECT_EQ(pchGetTotalNumSigs(id), 5);
        sWaveform** got = pchGetSignals(id, "I(R1)", 0, PCHAPI_TR, 1, 0, PCHAPI_END);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(got[0], nullptr);
        ASSERT_EQ(got[0]->numPts, 101);
        EXPECT_FLOAT_EQ(static_cast<float>(got[0]->y[100]), static_cast<float>(waves[2].y[100]));
        pchFreeWaveformList(got);
        got = pchGetSignals(id, "V(OUT)", 0, PCHAPI_DC, 2, 0, PCHAPI_END);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(got[0], nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(got[0]->y[10]), 7.5f);
        pchFreeWaveformList(got);
        pchCloseFile(id);
    }
    // The user's file of the old fixed name is left alone, and no index file stays behind.
    EXPECT_EQ(slurp(path("x.pun.pchindex")), "mine");
    std::size_t files = 0;
    for (auto const& e : fs::directory_iterator(dir)) {
        files += e.path().filename().string().find("pchindex") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
    write_punch(path("y.pun"), PCHAPI_BINARY, {{PCHAPI_TR, 1, 0, waves}});
    EXPECT_EQ(punchcmp("x.pun y.pun").code, 2); // the AC and DC analyses are only in x
    result const same = punchcmp("x.pun x.pun");
    EXPECT_EQ(same.code, 0) << same.err;
}

TEST_F(punchcmp_program, index_modes_that_write_nothing) {
    write_punch(path("op.pun"), PCHAPI_TEXT, {{PCHAPI_OP, 1, 0, {{"V(A)", {0}, {1.0}}}}});
    rc_file("x.pun", PCHAPI_TEXT);
    std::string const op_before = slurp(path("op.pun"));
    std::string const x_before = slurp(path("x.pun"));
    result r = punchcmp("-i op.pun");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("  WARNING : File is empty. (index table not added)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(path("op.pun")), op_before);
    r = punchcmp("-indexvorla x.pun");
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("  ERROR : -indexvorla needs VORLA_PUNCH_ADDITIONS"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(exit status = 2)"), std::string::npos);
    EXPECT_EQ(slurp(path("x.pun")), x_before);
    r = punchcmp("-i missing.pun");
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("  ERROR : Cannot open file missing.pun\n"), std::string::npos);
    r = punchcmp("-index");
    EXPECT_NE(r.err.find("No punch file to index\nUsage: punchcmp -index punch_file\n"),
              std::string::npos);
}

// -indexvorla: entry lines for the sections an outside caller appended (from the given
// offset), added to its index file, with offsets from the start of the punch file.
TEST_F(punchcmp_program, index_for_an_outside_caller) {
    rc_file("first.pun", PCHAPI_TEXT);
    write_punch(path("second.pun"), PCHAPI_TEXT, {{PCHAPI_TR, 2, 0, rc_waves()}});
    std::string const first = slurp(path("first.pun"));
    std::string second = slurp(path("second.pun"));
    second = second.substr(0, second.find("*$$"));
    std::string const text = first + second;
    std::ofstream(path("x.pun"), std::ios::binary) << text;
    std::ofstream(path("outside.idx")) << "*$:EARLIER,0,1,VOLTS\n";
    result const r =
        punchcmp("-indexvorla x.pun", "VORLA_PUNCH_ADDITIONS=" + std::to_string(first.size()) +
                                          " VOLTAIC3_INDEX_FILENAME=outside.idx");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "\n");
    std::string expected = "*$:EARLIER,0,1,VOLTS\n";
    for (char const* name : {"V(OUT)", "V(IN)", "I(R1)"}) {
        std::size_t const at = text.find(std::string(name) + " n1", first.size());
        expected += std::string("*$:") + name + "," + std::to_string(at) + ",101," +
                    (name[0] == 'I' ? "AMPS" : "VOLTS") + "\n";
    }
    EXPECT_EQ(slurp(path("outside.idx")), expected);
    EXPECT_EQ(slurp(path("x.pun")), text);
}

} // namespace

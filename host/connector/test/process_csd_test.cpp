/*
 * Feeds CSD text to TProcessCsd and checks what reaches a recording simulator: analyses, signals,
 * points, progress and codes. Most tests hand the text to ProcessText directly, which needs no
 * file and no waiting. The two file tests start the reader with Resume, let it follow a path, and
 * end it with Terminate while they keep the main dispatcher running. A text goes from the "#H"
 * header through names "#N", units "#U" and points "#C" to the end mark "#;".
 */
#include "lumenta/process_csd.h"

#include "recording_simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using lumenta::TProcessCsd;
using lumenta_test::recording_simulator;

// Builds the "#H" block with the fields that the tests vary; the rest is fixed. xbegin and xend
// matter beyond the description, because progress is measured between them and points are drawn as
// it advances.
std::string header(std::string const& analysis, std::string const& complex, std::string const& mode,
                   std::string const& xbegin, std::string const& xend, int nodes) {
    return "#H\r\nSOURCE='voltaic' VERSION='4.3.0b3'\r\nTITLE='t'\r\nSUBTITLE='base'\r\n"
           "TIME='09:26' DATE='12-31-2026' TEMPERATURE='27'\r\nANALYSIS='" +
           analysis + "' SERIAL='01234567'\r\nALLVALUES='NO' COMPLEXVALUES='" + complex +
           "' NODES='" + std::to_string(nodes) + "'\r\nSWEEPVAR='x' SWEEPMODE='" + mode +
           "' DGTLDATA='NO'\r\nXBEGIN='" + xbegin + "' XEND='" + xend +
           "'\r\nFORMAT='0 VOLTSorAMPS;EFLOAT : NODEorBRANCH;NODE'\r\n";
}

struct reader_fixture : ::testing::Test {
    // The order of these members counts: sim uses main and reader uses sim, and members are
    // destroyed in reverse order. The reader is never resumed, so its path is not read.
    host::platform::main_dispatcher main;
    recording_simulator sim{main};
    TProcessCsd reader{sim, "/nonexistent/never-read.csd"};
};

TEST_F(reader_fixture, values_split_anywhere_across_reads_read_right) {
    std::string const text = header("transient", "NO", "VAR_STEP", "0", "2", 2) +
                             "#N\r\n'V(a)' \r\n'V(b)' \r\n#U\r\n'volts' \r\n'volts' \r\n"
                             "#C 0.000000e+00 2\r\n1.250000000000000e+00:1 -3.5e-01:2 \r\n"
                             "#C 2.000000e+00 2\r\n2.5e+00:1 7.0e-01:2 \r\n#;\r\n";
    // Every split position of the file, so that numbers, marks and line ends are all cut.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        recording_simulator s{main};
        TProcessCsd r{s, "/nonexistent.csd"};
        r.ProcessText(text.substr(0, cut));
        r.ProcessText(text.substr(cut));
        ASSERT_EQ(s.signals, (std::vector<std::string>{"V(a)", "V(b)"}));
        ASSERT_EQ(s.points.size(), 4u);
        // The number after the colon counts from 1 and wave() from 0, so "-3.5e-01:2" is found in
        // wave(1).
        EXPECT_DOUBLE_EQ(s.wave(0)[0].re, 1.25);
        EXPECT_DOUBLE_EQ(s.wave(1)[0].re, -0.35);
        EXPECT_DOUBLE_EQ(s.wave(0)[1].x, 2.0);
        EXPECT_DOUBLE_EQ(s.wave(1)[1].re, 0.7);
    }
}

TEST_F(reader_fixture, complex_values_take_the_imaginary_part_only_in_complex_analyses) {
    for (auto const& [flag, im] : {std::pair{"YES", -2.0}, std::pair{"NO", 0.0}}) {
        SCOPED_TRACE(flag);
        recording_simulator s{main};
        TProcessCsd r{s, "/nonexistent.csd"};
        // "1.5/-2:3" holds the real part, the imaginary part and an index. The index is 3 with a
        // single signal, and the point is still taken.
        r.ProcessText(header("ac", flag, "DECADE", "0.1", "1", 1) +
                      "#N\r\n'V(out)' \r\n#U\r\n'volts' \r\n#C 1 1\r\n1.5/-2:3 \r\n#;\r\n");
        ASSERT_EQ(s.points.size(), 1u);
        EXPECT_DOUBLE_EQ(s.points[0].re, 1.5);
        EXPECT_DOUBLE_EQ(s.points[0].im, im);
        EXPECT_EQ(s.complex, std::string(flag) == "YES");
        ASSERT_EQ(s.analyses.size(), 1u);
        EXPECT_EQ(s.analyses[0].Kind, 1);
        EXPECT_EQ(s.analyses[0].SweepMode, 1);
    }
}

TEST_F(reader_fixture, a_decade_sweep_reports_whole_percents_and_ends_its_progress) {
    reader.ProcessText(header("ac", "NO", "DECADE", "1", "1000", 1) +
                       "#N\r\n'V(out)' \r\n#U\r\n'volts' \r\n#C 1 1\r\n1:1 \r\n#C 10 1\r\n2:1 \r\n"
                       "#C 100 1\r\n3:1 \r\n#C 1000 1\r\n4:1 \r\n#;\r\n");
    // Each whole-percent gain is drawn with its progress; the last point also ends it (60).
    EXPECT_EQ(sim.progress, (std::vector<int>{33, 33, 34, 0}));
    EXPECT_EQ(sim.codes, (std::vector<int>{20, 30, 10, 50, 10, 50, 10, 50, 10, 50, 60}));
    ASSERT_EQ(sim.points.size(), 4u);
    EXPECT_EQ(sim.points.back().x, 1000);
}

// With both bounds at 5 the covered share would be (5 - 5) / (5 - 5), so no percentage can be
// formed and nothing triggers drawing.
TEST_F(reader_fixture, equal_sweep_bounds_give_no_progress) {
    reader.ProcessText(header("dc", "NO", "LINEAR", "5", "5", 1) +
                       "#N\r\n'V(out)' \r\n#U\r\n'volts' \r\n#C 5 1\r\n1:1 \r\n#;\r\n");
    EXPECT_EQ(sim.codes, (std::vector<int>{20, 30}));
    EXPECT_TRUE(sim.points.empty()) << "never drawn: the end mark discards the buffer";
}

TEST_F(reader_fixture, points_without_units_or_of_another_width_are_dropped) {
    // No "#U": the signals are never published, so no point finds its waveform.
    reader.ProcessText(header("transient", "NO", "VAR_STEP", "0", "1", 1) +
                       "#N\r\n'V(out)' \r\n#C 0 1\r\n1:1 \r\n#C 1 1\r\n2:1 \r\n#;\r\n");
    EXPECT_EQ(sim.codes, (std::vector<int>{20}));
    EXPECT_TRUE(sim.points.empty());
    // Two values for one signal.
    reader.ProcessText(header("transient", "NO", "VAR_STEP", "0", "1", 1) +
                       "#N\r\n'V(out)' \r\n#U\r\n'volts' \r\n#C 0 1\r\n1:1 2:2 \r\n"
                       "#C 1 1\r\n3:1 \r\n#;\r\n");
    // Only the point at 1 remains. The same reader took the incomplete text above, so a new header
    // also has to replace what that one left.
    ASSERT_EQ(sim.points.size(), 1u);
    EXPECT_EQ(sim.points[0].re, 3);
}

TEST_F(reader_fixture, each_analysis_of_a_file_gets_its_own_description_and_signals) {
    std::string const one = header("dc", "NO", "LINEAR", "0", "1", 1) +
                            "#N\r\n'V(a)' \r\n#U\r\n'volts' \r\n#C 0 1\r\n1:1 \r\n#C 1 1\r\n"
                            "2:1 \r\n#;\r\n";
    std::string const two = header("transient", "NO", "VAR_STEP", "0", "1e-3", 1) +
                            "#N\r\n'V(b)' \r\n#U\r\n'volts' \r\n#C 0 1\r\n5:1 \r\n#C 0.001 1\r\n"
                            "6:1 \r\n#;\r\n";
    // Both analyses arrive in one piece, so the reader has to go on after the first end mark
    // within the same call.
    reader.ProcessText(one + two);
    ASSERT_EQ(sim.analyses.size(), 2u);
    EXPECT_EQ(sim.analyses[0].Kind, 2);
    EXPECT_EQ(sim.analyses[1].Kind, 0);
    EXPECT_EQ(sim.analyses[1].XEnd, 1e-3);
    // The recording collects signals across analyses, so wave(1) below is V(b) of the second one.
    EXPECT_EQ(sim.signals, (std::vector<std::string>{"V(a)", "V(b)"}));
    EXPECT_EQ(sim.wave(1).size(), 2u);
}

// The whole text has to be a number. Blanks around it and a leading plus are accepted, but "1,5"
// and "12abc" give no value, not 1 or 12, and empty text gives none rather than 0.
TEST(ProcessCsd, NumbersReadWhateverTheProcessSeparator) {
    EXPECT_EQ(TProcessCsd::ReadNumber(" 4.966294287705488e+00 "), 4.966294287705488);
    EXPECT_EQ(TProcessCsd::ReadNumber("+1e-3"), 1e-3);
    EXPECT_FALSE(TProcessCsd::ReadNumber("1,5"));
    EXPECT_FALSE(TProcessCsd::ReadNumber("12abc"));
    EXPECT_FALSE(TProcessCsd::ReadNumber(""));
}

TEST(ProcessCsd, AFileFollowedWhileItGrowsEndsInOneFinalisation) {
    namespace fs = std::filesystem;
    fs::path const dir = fs::temp_directory_path() / ("lumenta_csd_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string const file = (dir / "grow.csd").string();
    host::platform::main_dispatcher main;
    recording_simulator sim{main};
    std::size_t const points = 3000;
    {
        // The inner scope ends the reader before the results are compared and the folder is
        // removed.
        TProcessCsd reader{sim, file};
        // Started before the file exists, as when the simulator has not opened it yet.
        reader.Resume();
        std::ofstream out(file, std::ios::binary);
        out << header("transient", "NO", "VAR_STEP", "0", "1", 1)
            << "#N\r\n'V(out)' \r\n#U\r\n'volts' \r\n"
            << std::flush;
        // x runs evenly from 0 to exactly 1, the XEND of the header, with about 30 points to each
        // percent. If it stopped short, the points after the last full percent would never be
        // drawn and the end mark would discard them.
        for (std::size_t i = 0; i < points; ++i) {
            out << "#C " << static_cast<double>(i) / (points - 1) << " 1\r\n"
                << static_cast<double>(i) << ":1 \r\n";
            // Flushing every 500 points lets the file grow in steps while the reader follows, and
            // run_pending handles what has been posted meanwhile.
            if (i % 500 == 0) {
                out << std::flush;
                main.run_pending();
            }
        }
        out << "#;\r\n" << std::flush;
        // Comes after the end mark is flushed, so the whole text is in the file; the reader still
        // has to read all that remains before it stops.
        reader.Terminate();
        // Work posted to the main dispatcher runs only while this thread serves it, so the test
        // keeps it running and joins only after the finalisation.
        while (sim.finalisations == 0) {
            main.run_for(std::chrono::milliseconds(10));
        }
        reader.Join();
    }
    EXPECT_EQ(sim.finalisations, 1);
    ASSERT_EQ(sim.points.size(), points);
    // Each value equals its index, so a lost, repeated or misplaced point shows up here.
    for (std::size_t i = 0; i < points; ++i) {
        ASSERT_EQ(sim.points[i].re, static_cast<double>(i));
    }
    EXPECT_EQ(sim.codes.back(), 40);
    // Drawn at each percent: the buffer never held more than one chunk.
    EXPECT_LE(sim.max_reserved, lumenta::TPointBuffer::csChunk);
    fs::remove_all(dir);
}

TEST(ProcessCsd, AReaderWhoseFileNeverAppearsStillFinalises) {
    host::platform::main_dispatcher main;
    recording_simulator sim{main};
    {
        // No Join follows in this test: the end of the scope destroys a reader that has been
        // started.
        TProcessCsd reader{sim, "/nonexistent/dir/never.csd"};
        reader.Resume();
        // The stop may come before the reader has first looked for its file; the finalisation must
        // arrive either way, and with no other code before it.
        reader.Terminate();
        while (sim.finalisations == 0) {
            main.run_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(sim.codes, (std::vector<int>{40}));
}

} // namespace

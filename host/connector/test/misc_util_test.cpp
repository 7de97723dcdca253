/*
 * Checks the text patterns and the MiscUtil helpers, mostly with tables that pair an input with
 * its expected result. The loops put each row's reason into SCOPED_TRACE, so a failure names the
 * case and not just the values. The processor test works through the LMSE_AUTO_NUMCPUS environment
 * variable and unsets it at the end. The file tests get a temporary directory that is created and
 * removed around each of them.
 */
#include "lumenta/misc_util.h"

#include "lumenta/errors.h"
#include "lumenta/text_patterns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace MiscUtil = lumenta::MiscUtil;

// The four patterns as the one engine reads them: what each matches and its groups.
TEST(TextPatterns, the_four_patterns_match_through_one_engine) {
    namespace tp = lumenta::TextPatterns;
    struct row {
        std::regex const& pattern;
        char const* text;
        std::vector<std::string> groups; // empty: no match
        char const* why;
    };
    row const rows[] = {
        {tp::Assignment(), "reltol = 1e-3 abstol=1", {"reltol", " = ", "1e-3"}, "blanks around ="},
        {tp::Assignment(), "a|b=c|d ", {"a|b", "=", "c|d"}, "the classes hold | literally"},
        {tp::Assignment(), "x=1", {}, "a value needs a blank after it"},
        {tp::Assignment(), " x=1 ", {}, "anchored at the start"},
        {tp::FlagWithText(), "uic more", {"uic", " more"}, "a flag before more text"},
        {tp::FlagWithText(), "uic =1", {}, "an = is no flag text"},
        {tp::FlagAtEnd(), "uic  ", {"uic", "  "}, "a flag at the end"},
        {tp::FlagAtEnd(), "ui-c", {}, "- is not in a name"},
        {tp::ExportToolVersion(),
         "Export Tool Version 2 E1.30-X1.55",
         {"1.30", "1.55"},
         "the current tool"},
        {tp::ExportToolVersion(),
         "(Export Tool Version E1.4-X1.6 2020)",
         {"1.4", "1.6 2020)"},
         "greedy groups: the second runs to the end"},
        {tp::ExportToolVersion(),
         "Export Tool Version E1-X-X2",
         {"1-X", "2"},
         "the first group runs to the last -X"},
        {tp::ExportToolVersion(), "Export Tool VersionE1-X2", {}, "a character before the E"},
        {tp::ExportToolVersion(), "export tool version 2 E1-X2", {}, "case matters"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        std::smatch m;
        // The match results keep iterators into the searched string, so the text is copied to a
        // named string that lives as long as m is read.
        std::string const text = r.text;
        bool const found = std::regex_search(text, m, r.pattern);
        ASSERT_EQ(found, !r.groups.empty());
        if (found) {
            // m[0] is the whole match, so a row with two groups needs a size of 3, and its group i
            // is m[i + 1].
            ASSERT_EQ(m.size(), r.groups.size() + 1);
            for (std::size_t i = 0; i < r.groups.size(); ++i) {
                EXPECT_EQ(m[i + 1].str(), r.groups[i]);
            }
        }
    }
}

// Texts far longer than any the patterns are meant for are searched in a window: no stack
// exhaustion, and "$" does not match at the cut.
TEST(TextPatterns, long_texts_are_searched_in_a_window) {
    namespace tp = lumenta::TextPatterns;
    std::smatch m;
    std::string const title = "Export Tool Version 2 E1.30-X1.55" + std::string(200000, ' ');
    ASSERT_TRUE(tp::Search(title, m, tp::ExportToolVersion()));
    EXPECT_EQ(m[1].str(), "1.30");
    // The second group starts after the 29 characters "Export Tool Version 2 E1.30-X" and greedily
    // takes all blanks up to the end of the window, hence the window size less 29.
    EXPECT_EQ(m[2].str().size(), tp::csSearchWindow - 29);
    std::string const flag = "uic" + std::string(200000, 'x');
    EXPECT_FALSE(tp::Search(flag, m, tp::FlagAtEnd()));
    // Only the returned flag is used: the string is a temporary, so m must not be read after this
    // statement.
    EXPECT_TRUE(tp::Search(std::string("uic  "), m, tp::FlagAtEnd()));

    // A long options text is checked piece by piece as a short one.
    std::string text = ".OPTIONS";
    // Each piece has 11 characters, so the text grows to about 11,000. The one bad word comes
    // last, and the error can name it only if the check gets through everything before it.
    for (int i = 0; i < 1000; ++i) {
        text += " GMIN=1e-12";
    }
    text += " bogus";
    std::string error;
    std::string normalized;
    EXPECT_FALSE(MiscUtil::CheckOptionsText(text, ".OPTIONS", error, normalized));
    EXPECT_EQ(error, "Invalid Option for .OPTIONS -> bogus");
    std::string tran = ".TRAN";
    // Repeating a flag is no error either: 1000 times UIC passes.
    for (int i = 0; i < 1000; ++i) {
        tran += " UIC";
    }
    EXPECT_TRUE(MiscUtil::CheckOptionsText(tran, ".TRAN", error, normalized));
}

// The processor number is an argument, so the rows hold on whatever machine runs the test. The
// explicit counts fit a cap of two and of one less than the processors: 4 requested gives 2 on
// four processors and 1 on two. A result of -1 appears only for a request of zero or below in
// automatic mode.
TEST(MiscUtil, ProcessorCountRule) {
    struct row {
        char const* env; // nullptr: unset
        int requested;
        int processors;
        int expected;
        char const* why;
    } const rows[] = {
        {nullptr, 1, 4, 1, "one is one"},
        {nullptr, 4, 4, 2, "never more than two"},
        {nullptr, 4, 2, 1, "one on a two-processor machine"},
        {nullptr, 2, 3, 2, "three processors already give two"},
        {nullptr, 0, 4, 2, "no automatic mode: the default count"},
        {nullptr, -1, 2, 1, "below zero is like zero"},
        {"yes", 0, 4, -1, "automatic mode lets the simulator choose"},
        {"Yes", -1, 4, -1, "in any case"},
        {"TRUE", 0, 2, -1, "TRUE"},
        {"1", 0, 2, -1, "1"},
        {"no", 0, 4, 2, "other values are not automatic"},
        {"yes", 3, 4, 2, "automatic mode leaves explicit counts alone"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The variable is set or removed for every row, because a value left by the row before, or
        // by the environment of the test run, would switch the mode.
        if (r.env) {
            setenv("LMSE_AUTO_NUMCPUS", r.env, 1);
        } else {
            unsetenv("LMSE_AUTO_NUMCPUS");
        }
        EXPECT_EQ(MiscUtil::GetSimulatorCpuCount(r.requested, r.processors), r.expected);
    }
    // The last row leaves "yes" behind, which later code in this process would read.
    unsetenv("LMSE_AUTO_NUMCPUS");
    EXPECT_EQ(MiscUtil::GetProcessorCount(), sysconf(_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__)
    // Checked only in x86-64 builds, which can run on nothing but a 64-bit processor.
    EXPECT_TRUE(MiscUtil::Is64BitProcessor());
#endif
}

// The keyword is taken in any case, as .ac and .Tran show, and a keyword without a list gives an
// empty result and no error.
TEST(MiscUtil, AllowedParameterNames) {
    struct row {
        char const* keyword;
        std::size_t count;
    } const rows[] = {{".DC", 17},   {".ac", 16},      {".OP", 7},
                      {".Tran", 34}, {".OPTIONS", 69}, {".NOISE", 0}};
    for (row const& r : rows) {
        SCOPED_TRACE(r.keyword);
        EXPECT_EQ(MiscUtil::GetAllowedParameterNames(r.keyword).size(), r.count);
    }
    // The counts alone would not notice a list that keeps its length but ends differently, so the
    // last names are compared too.
    auto const ac = MiscUtil::GetAllowedParameterNames(".AC");
    EXPECT_EQ(ac.back(), "GMIN"); // the DC list less WRFINAL
    EXPECT_EQ(MiscUtil::GetAllowedParameterNames(".OPTIONS").back(), "SKIP_TRANOP");
    EXPECT_EQ(MiscUtil::GetAllowedParameterNames(".TRAN").back(), "RESULTS_WALL");
}

// Each row checks the result, the normalized text and the error together. The normalized text ends
// in a blank, even for the keyword alone. The keyword takes the spelling of the argument while
// parameters keep their own: "  .tran tstep=1n" becomes ".TRAN tstep=1n ". When an item after the
// keyword is rejected, two blanks stand before it, as in ".TRAN  FOO=1 ".
TEST(MiscUtil, OptionsTextCheck) {
    // One row keeps a pointer from format.c_str(), so this string has to outlive the table and
    // stay unchanged.
    std::string const format = "Enter data in following format:\r\n.TRAN Param1=Value1 "
                               "Param2=Value2\r\n+ ParamFlag3 Param4=Value3";
    struct row {
        char const* text;
        char const* keyword;
        bool ok;
        char const* normalized;
        char const* error;
        char const* why;
    } const rows[] = {
        {".TRAN", ".TRAN", true, ".TRAN ", "", "the keyword alone"},
        {".TRAN TSTEP = 1n UIC", ".TRAN", true, ".TRAN TSTEP=1n UIC ", "", "blanks go"},
        {"  .tran tstep=1n", ".TRAN", true, ".TRAN tstep=1n ", "", "any case"},
        {".TRAN RELTOL=1e+3", ".TRAN", false, ".TRAN  RELTOL=1e+3 ", "Error at ->RELTOL=1e+3 ",
         "no + in a value"},
        {".TRAN FOO=1", ".TRAN", false, ".TRAN  FOO=1 ", "Invalid Parameter for .TRAN -> FOO",
         "unknown parameter"},
        {".OPTIONS FOO", ".OPTIONS", false, ".OPTIONS  FOO ", "Invalid Option for .OPTIONS -> FOO",
         "options say option"},
        {"TSTEP=1n", ".TRAN", false, "TSTEP=1n ", format.c_str(), "no keyword"},
        {".TRAN TSTEP=1n\r\n+ UIC", ".TRAN", true, ".TRAN TSTEP=1n\r\n+ UIC ", "",
         "a continuation line"},
        {".TRAN TSTEP=1n\r\n+UIC", ".TRAN", true, ".TRAN TSTEP=1n\r\n+ IC ", "",
         "without the blank the first letter goes: +UIC is IC"},
        {".TRAN + TSTEP=1n", ".TRAN", true, ".TRAN TSTEP=1n ", "",
         "a leading continuation mark is dropped"},
        {".FOUR A=1", ".FOUR", false, ".FOUR  A=1 ", "Invalid Parameter for .FOUR -> A",
         "another keyword allows nothing"},
        {".TRAN TSTEP=1|2 UIC", ".TRAN", true, ".TRAN TSTEP=1|2 UIC ", "",
         "a bar stands in values"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // New strings for each row: an output that the call leaves untouched then reads as empty
        // and not as the row before.
        std::string error;
        std::string normalized;
        EXPECT_EQ(MiscUtil::CheckOptionsText(r.text, r.keyword, error, normalized), r.ok);
        EXPECT_EQ(normalized, r.normalized);
        EXPECT_EQ(error, r.error);
    }
}

class MiscUtilFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("lumenta_misc_util_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(char const* name) const { return (dir_ / name).string(); }
    static std::string read(std::string const& p) {
        // Binary mode, because the tests compare the line ends byte for byte.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(std::string const& p, std::string const& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the code under test opens it.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
};

TEST_F(MiscUtilFiles, ClearAndAppendWriteCrLfLines) {
    std::string const log = path("run.log");
    write(log, "old contents\n");
    MiscUtil::ClearTextFile(log);
    EXPECT_EQ(read(log), "");
    MiscUtil::AppendLineToFile(log, "Simulation: PASS");
    MiscUtil::AppendLineToFile(log, "");
    // An empty line still writes its line end, which gives the second "\r\n".
    EXPECT_EQ(read(log), "Simulation: PASS\r\n\r\n");
    // Appending does not create a file: a missing one throws, and the next check makes sure that
    // none was left behind.
    EXPECT_THROW(MiscUtil::AppendLineToFile(path("missing.log"), "x"), lumenta::io_error);
    EXPECT_FALSE(std::filesystem::exists(path("missing.log")));
    EXPECT_THROW(MiscUtil::ClearTextFile(path("no/such/dir.log")), lumenta::io_error);
}

TEST_F(MiscUtilFiles, MoveReplacesTheDestinationOnlyWhenTheSourceExists) {
    std::string const source = path("new.status");
    std::string const destination = path("run.status");
    write(destination, "Simulation: FAIL");
    // A missing source is an ordinary outcome, reported as false and not as an exception.
    EXPECT_FALSE(MiscUtil::MoveFileReplacing(source, destination));
    EXPECT_EQ(read(destination), "Simulation: FAIL");

    write(source, "Simulation: PASS");
    EXPECT_TRUE(MiscUtil::MoveFileReplacing(source, destination));
    EXPECT_EQ(read(destination), "Simulation: PASS");
    EXPECT_FALSE(std::filesystem::exists(source));

    // A move that fails keeps the destination (it is never deleted first).
    write(source, "x");
    // A directory cannot be renamed onto a regular file, which forces the failure. The file named
    // source is the destination in this call.
    std::filesystem::create_directories(path("dir"));
    write(path("dir/keep"), "kept");
    EXPECT_THROW((void)MiscUtil::MoveFileReplacing(path("dir"), source), lumenta::io_error);
    EXPECT_EQ(read(source), "x");
}

} // namespace

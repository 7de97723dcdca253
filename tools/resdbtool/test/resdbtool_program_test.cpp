// resdbtool as users run it: the import into a new repository and the listing of one, the
// command-line errors, and the paths it must not touch.
#include <osprey/testing/launcher_run.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using osprey::testing::run_result;

// Two signals and one point keep the listing small enough to check by its text. The order of the
// signal list decides the ids: Vout becomes #1 and Vin #2.
char const* const csText = "Analysis          = transient\n"
                           "Simulator         = voltaic\n"
                           "Run_time          = 06:20 pm\n"
                           "Start_analysis  transient\n"
                           "Begin header information for analysis\n"
                           "Analysis_temp  = 27\n"
                           "Signal_list_begin \n"
                           "Vout  (result_id=(4.1))\n"
                           "Vin  (result_id=(4.2))\n"
                           "Signal_list_end \n"
                           "Begin analysis results\n"
                           "Xvalue = 0.000000000000000e+00\n"
                           "(4.1) Vout = 2.500000000000000e-01 (node voltage)\n"
                           "(4.2) Vin = 1.000000000000000e+00 (node voltage)\n"
                           "Analysis_end  transient\n";

// Runs the built program as a separate process inside a scratch directory, so the tests see what a
// user sees: the exit code, standard output and standard error.
class resdbtool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("resdbtool_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
        std::ofstream(dir / "rc.ascii") << csText;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The program starts in dir, so the arguments can use relative names such as "r" and the
    // messages repeat them unchanged, without a path that differs from run to run.
    run_result tool(std::string const& args) const {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/resdbtool", args);
    }
    fs::path dir;
};

TEST_F(resdbtool, import_then_list) {
    // The import ignores -i; it prints the new repository's listing.
    run_result const made = tool("--ascii rc.ascii --output r -i elsewhere");
    // The later checks compare against this output, so the test stops here if the import failed,
    // and shows what the program reported.
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(
        made.out.rfind("repository: path(r)\nset_container: start\n"
                       "    set: id(transient) name(transient) tool(voltaic) type(transient)\n",
                       0),
        0u)
        << made.out;
    // The value holds a blank and a colon and must reach the listing uncut.
    EXPECT_NE(made.out.find("property(run_time) = (06:20 pm)"), std::string::npos);
    // With both --ascii and --output given, the program returns from the import before it looks at
    // the input option, so this name is never opened.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));

    // Listed again, by -i and by a bare argument: the same text, every signal with its value.
    for (char const* args : {"-i r", "r"}) {
        SCOPED_TRACE(args);
        run_result const listed = tool(args);
        ASSERT_EQ(listed.code, 0) << listed.err;
        // The import lists the repository under the name it was given, "r", and so does a later
        // listing, which is why the two texts can be compared whole.
        EXPECT_EQ(listed.out, made.out);
    }
    EXPECT_NE(made.out.find("result: id(#1) name(Vout) structure(yvals)"), std::string::npos);
    EXPECT_NE(made.out.find("result: id(#2) name(Vin) structure(yvals)"), std::string::npos);
    // The value 2.500000000000000e-01 of the text is listed as 0.25.
    EXPECT_NE(made.out.find("    0    0    0    0.25    \n"), std::string::npos) << made.out;

    // An existing repository is replaced by the new import.
    std::ofstream(dir / "other.ascii") << "Analysis = dc\nStart_analysis dc\nSignal_list_begin\n"
                                          "Signal_list_end\n";
    // No limit is given here, so the option's default of 32 applies. The new text has a set of
    // another name and no signals, which lets the checks below tell replacing from merging.
    ASSERT_EQ(tool("--ascii other.ascii -o r").code, 0);
    run_result const replaced = tool("-i r");
    EXPECT_NE(replaced.out.find("set: id(dc)"), std::string::npos);
    EXPECT_EQ(replaced.out.find("set: id(transient)"), std::string::npos);
}

TEST_F(resdbtool, command_line_and_bad_input) {
    // Help is handled before the other options, so the import named on the same command line must
    // not run and r must not appear.
    run_result const help = tool("-h --ascii rc.ascii -o r");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("\nresdbtool - v0.1\n\nlibresdb - v1.0\n\nAllowed options:\n", 0), 0u)
        << help.out;
    EXPECT_FALSE(fs::exists(dir / "r"));
    run_result const version = tool("--version");
    EXPECT_EQ(version.out, "0.1\n");

    std::ofstream(dir / "stray.ascii") << "Analysis = tran\nStart_analysis tran\n"
                                          "Signal_list_begin\na\nSignal_list_end\nXvalue = 0\n"
                                          "foo = 1\n";
    // The usage flag says whether the usage text is expected on standard output. It is printed
    // when the program finds nothing to do, but not when an error is thrown.
    struct row {
        char const* args;
        char const* error; // the start of standard error
        bool usage;
        char const* why;
    };
    // An import needs both --ascii and --output; with one of them missing and no input, the
    // program falls through to the usage text. The limit is taken as text and checked digit by
    // digit, so "-1" is refused and shown as it was typed.
    row const table[] = {
        {"", "ERROR: You must specify a file to operate on.\n", true, "nothing to do"},
        {"--ascii rc.ascii", "ERROR: You must specify a file to operate on.\n", true,
         "an import without its output is no import"},
        {"-i typo", "ERROR: resdbapi::filesystem_error: no repository at typo", false,
         "a mistyped repository"},
        {"--ascii stray.ascii -o s",
         "ERROR: resdbapi::invalid_id: Invalid id lookup requested: foo\n", false,
         "a value of a signal the list lacks"},
        {"--ascii rc.ascii -o s --limit 0",
         "ERROR: --limit must be a whole number of at least 1: 0\n", false,
         "a limit that would divide by zero"},
        {"--ascii rc.ascii -o s --limit -1",
         "ERROR: --limit must be a whole number of at least 1: -1\n", false, "a negative limit"},
        {"--ascii missing.ascii -o s",
         "ERROR: Cannot read ASCII file missing.ascii: no such file\n", false, "a missing text"},
        {"--bogus", "ERROR: unrecognised option '--bogus'\n", false, "an unknown option"},
        {"a b", "ERROR: too many positional options have been specified on the command line\n",
         false, "two bare arguments"},
    };
    for (auto const& r : table) {
        SCOPED_TRACE(r.why);
        run_result const got = tool(r.args);
        // Both ways of failing end in 1: the plain return after the usage text and an exception
        // caught in main.
        EXPECT_EQ(got.code, 1);
        EXPECT_EQ(got.err.rfind(r.error, 0), 0u) << got.err;
        EXPECT_EQ(got.out.find("resdbtool - v0.1") != std::string::npos, r.usage) << got.out;
    }
    // Nothing was created by any of them.
    EXPECT_FALSE(fs::exists(dir / "typo"));
    // Several rows name s as their output, among them one that fails while reading values, so even
    // a late error must leave no directory there.
    EXPECT_FALSE(fs::exists(dir / "s"));
}

// An --output naming a directory that is not one of our repositories (a home directory, say)
// is refused, and everything in it stays.
TEST_F(resdbtool, output_that_is_not_a_repository) {
    fs::create_directories(dir / "home");
    std::ofstream(dir / "home" / "sentinel") << "mine";
    run_result const r = tool("--ascii rc.ascii --output home");
    EXPECT_EQ(r.code, 1);
    // The whole of standard error is compared, so a second message or a changed wording fails as
    // well.
    EXPECT_EQ(r.err, "ERROR: Refusing to replace home: it is not a results repository (no .resdb "
                     "file in it)\n");
    // Nothing on standard output means that neither a listing nor the usage text was printed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(osprey::testing::read_file(dir / "home" / "sentinel"), "mine");
    // One entry, the sentinel, shows that nothing was added to the directory either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "home"), fs::directory_iterator()), 1);
}

} // namespace

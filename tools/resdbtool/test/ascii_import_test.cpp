// The ASCII results import in process: the writer's full form and the plain form, what the set
// and its results carry, the points, and the texts it refuses; the directory form's handling of
// what stands at its path.
#include "ascii_to_resdb.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The writer's full form for a transient analysis: the first header, the operating point's
// header block, signal list and values (which are not the analysis's points), the analysis's
// own block, its points, and "Analysis_end".
char const* const csWriterText = R"(Analysis          = transient
Simulator         = voltaic
Simulator_version = 4.3.0b3
Analysis_name     = transient0
Run_date          = 12-31-2026
Run_time          = 06:20 pm
Sweep_name        = time
Sweep_units       = seconds
Start_analysis  transient
Begin header information for operating point
Analysis_temp  = 27
Reltol         = 0.001
Signal_list_begin 
Vin  (result_id=(1.1))
Vout  (result_id=(2.1))
r1,r  (result_id=(6.3))
Signal_list_end 
Begin header information for analysis
Analysis_temp  = 27
Reltol         = 0.001
Signal_list_begin 
Vout  (result_id=(4.1))
Ir1,p  (result_id=(4.2))
x1,gm  (result_id=(4.3))
Signal_list_end 
Begin operating point results
(1.1) Vin = 0.000000000000000e+00 (node voltage)
(2.1) Vout = 5.000000000000000e-01 (node voltage)
(6.3) r1,r = 1.000000000000000e+03 (device double parameter)
End operating point results
Begin analysis results
Xvalue = 0.000000000000000e+00
(4.1) Vout = 1.000000000000000e-01 (node voltage)
(4.2) Ir1,p = 2.000000000000000e-03 (device pin current)
(4.3) x1,gm = 3.000000000000000e+00 (device double parameter)
Xvalue = 1.000000000000000e-03
(4.1) Vout = 6.321205588285577e-01 (node voltage)
(4.2) Ir1,p = 3.678794411714423e-04 (device pin current)
Analysis_end  transient
)";

// Runs the import on a string, into a repository without a directory and with default options:
// limit 0 (the repository's default) and no "units" forced on results. The name "test.ascii" is
// what the messages expected in refused_texts start their position with, so the two must change
// together.
std::unique_ptr<resdbapi::repository> imported(std::string const& text) {
    auto repo = std::make_unique<resdbapi::repository>();
    std::istringstream in(text);
    resdbtool::read_ascii(in, "test.ascii", *repo, resdbtool::ascii_import_options{});
    return repo;
}

// The member's name picks the array: "sweep_point" is read from the x values, every other name
// from the y values. Only the first num_points entries are copied, so the tests compare the points
// that count and not the size of the array behind them.
std::vector<double> values_of(resdbapi::result const& r, char const* member) {
    auto const& d = r.get_data();
    auto const& a = std::string(member) == "sweep_point" ? d.get_x_values<double>(member)
                                                         : d.get_y_values<double>(member);
    return std::vector<double>(a.begin(), a.begin() + d.num_points);
}

std::string prop(resdbapi::property_container const& c, char const* name) {
    return c.get_property_as<std::string>(name);
}

// The text gives Vout twice, as 0.5 in the operating point and as 0.1 and 0.632 in the analysis,
// and lists Vin for the operating point only. Importing the wrong block would therefore show both
// in the signal ids and in the values.
TEST(ascii_import, writer_full_form) {
    auto repo = imported(csWriterText);
    ASSERT_EQ(repo->get_sets().size(), 1u);
    resdbapi::set const& s = repo->get_set("transient");
    EXPECT_EQ(s.type, "transient");
    EXPECT_EQ(s.tool, "voltaic");
    EXPECT_EQ(s.sweep_structure, "xvals");
    // Header names become the repository's property names; values keep their blanks.
    EXPECT_EQ(prop(s, "run_time"), "06:20 pm");
    // A value that merely starts like a number has to come back whole as text, while the 27 below
    // must be readable as a double.
    EXPECT_EQ(prop(s, "simulator_version"), "4.3.0b3");
    EXPECT_EQ(s.get_property_as<double>("analysis_temp"), 27.0);
    EXPECT_EQ(prop(s, "sweep_name"), "time");

    // The analysis's own signals only: the operating point's list is not the set's.
    ASSERT_EQ(s.get_result_ids().size(), 3u);
    EXPECT_EQ(s.get_result_ids().count("Vin"), 0u);
    resdbapi::result const& v = s.get_result("Vout");
    EXPECT_EQ(prop(v, "signal_type"), "Node_Voltage");
    EXPECT_EQ(prop(v, "signame_prefix"), "V");
    // The leading V of "Vout" is split off as the prefix, which leaves "out" as the name; the
    // result name joins the two again as V(out).
    EXPECT_EQ(prop(v, "name"), "out");
    EXPECT_EQ(prop(v, "result_name"), "V(out)");
    EXPECT_EQ(prop(v, "units"), "volts");
    EXPECT_EQ(prop(v, "value_type"), "double");
    EXPECT_EQ(values_of(v, "sweep_point"), (std::vector<double>{0.0, 1e-3}));
    // Doubles are compared exactly, so 6.321205588285577e-01 in the text must parse to the same
    // double as the literal here. An operating point value taken for a point would add a 0.5.
    EXPECT_EQ(values_of(v, "val_double"), (std::vector<double>{0.1, 0.6321205588285577}));

    // "Ir1,p" splits three ways: the prefix I, the device r1 before the comma and the name p after
    // it. The result name keeps device and name together, as I(r1,p).
    resdbapi::result const& i = s.get_result("Ir1,p");
    EXPECT_EQ(prop(i, "device"), "r1");
    EXPECT_EQ(prop(i, "name"), "p");
    EXPECT_EQ(prop(i, "result_name"), "I(r1,p)");
    EXPECT_EQ(prop(i, "units"), "amps");
    // A signal without a value line at a point has no entry there.
    resdbapi::result const& gm = s.get_result("x1,gm");
    EXPECT_EQ(prop(gm, "device"), "x1");
    // Just the first of the two points has a line for x1,gm, so this result holds one value where
    // Vout holds two. The position in a result's array is therefore not the number of the
    // analysis's point.
    EXPECT_EQ(values_of(gm, "val_double"), (std::vector<double>{3.0}));
}

TEST(ascii_import, plain_form_and_complex_values) {
    // One header per line and no annotations; a repeated value in a point replaces the first.
    auto repo =
        imported("Analysis = ac\nSimulator = sim\nStart_analysis ac\nSweep Variable = freq\n"
                 "Signal_list_begin\nVout\nVin\nSignal_list_end\n"
                 "Xvalue = 1\nVout = (1.5,-2)\nVin = 1\nVin = 2\n"
                 "Xvalue = 10\nVout = (0.5e-1,3)\nStop_analysis\nVout = 99\n");
    resdbapi::set const& s = repo->get_set("ac");
    // "Sweep Variable" ends up in the same property as the full form's "Sweep_name" header.
    EXPECT_EQ(prop(s, "sweep_name"), "freq");
    resdbapi::result const& out = s.get_result("Vout");
    EXPECT_EQ(prop(out, "value_type"), "complex");
    // A complex value is split over two arrays at the same index: (1.5,-2) and (0.5e-1,3) give the
    // real parts 1.5 and 0.05 and the imaginary parts -2 and 3. The 99 that follows
    // "Stop_analysis" must not turn up as a third point.
    EXPECT_EQ(values_of(out, "val_complex_real"), (std::vector<double>{1.5, 0.05}));
    EXPECT_EQ(values_of(out, "val_complex_imag"), (std::vector<double>{-2.0, 3.0}));
    resdbapi::result const& in = s.get_result("Vin");
    EXPECT_EQ(values_of(in, "val_double"), (std::vector<double>{2.0}));
    // Vin has no line at Xvalue 10, so its sweep points hold 1 alone: each result carries its own
    // abscissas.
    EXPECT_EQ(values_of(in, "sweep_point"), (std::vector<double>{1.0}));
}

// Neither text here reaches an end line: the first stops after its signal list, the second between
// two points. The set must be finished and found by name all the same.
TEST(ascii_import, ends_early_or_empty) {
    // No signals and no points: one set, its two structures, nothing else.
    auto repo = imported("Analysis = dc\nStart_analysis dc\nSignal_list_begin\nSignal_list_end\n");
    resdbapi::set const& s = repo->get_set("dc");
    EXPECT_EQ(s.get_structures().size(), 2u);
    EXPECT_TRUE(s.get_result_ids().empty());
    // A text cut off inside its points keeps what it read.
    std::string const text = csWriterText;
    // The search passes over "Xvalue = 0.0" and stops at the second point's "Xvalue = 1.0", so the
    // cut falls just before that line and one Vout value is left.
    auto cut = imported(text.substr(0, text.find("Xvalue = 1.0")));
    EXPECT_EQ(values_of(cut->get_set("transient").get_result("Vout"), "val_double"),
              (std::vector<double>{0.1}));
}

TEST(ascii_import, refused_texts) {
    // The error is the start of the expected message, not all of it; why labels the row in a
    // failure report.
    struct row {
        std::string text;
        std::string error;
        char const* why;
    };
    std::string const head = "Analysis = tran\nStart_analysis tran\nSignal_list_begin\na\n"
                             "Signal_list_end\n";
    // The messages begin with the exception's type, so the rows also fix which kind is raised:
    // invalid_id for the unlisted signal, ascii_error for the others. An empty text has no line to
    // name, so its message has no number. The zero bytes need the count-and-character constructor,
    // because a string built from a literal would end at the first one. The last text without line
    // ends is one byte over the limit, 1048577 bytes.
    row const table[] = {
        {head + "Xvalue = 0\nfoo = 1\n", "resdbapi::invalid_id: Invalid id lookup requested: foo",
         "a value of a signal not in the list"},
        {head + "a = 1\n",
         "resdbtool::ascii_error: test.ascii:6: a value before the first \"Xvalue\"",
         "a value before any point"},
        {head + "Xvalue = 0\na = one\n", "resdbtool::ascii_error: test.ascii:7: not a number: one",
         "a value that is no number"},
        {head + "Xvalue = zero\n",
         "resdbtool::ascii_error: test.ascii:6: an \"Xvalue\" line without a number",
         "an abscissa that is no number"},
        {head + "Xvalue = 0\na = (1,\n", "resdbtool::ascii_error: test.ascii:7: expected",
         "a complex value cut short"},
        {"Simulator = x\nAnalysis = tran\n",
         "resdbtool::ascii_error: test.ascii:1: \"Simulator\" before the \"Analysis\" line",
         "a header before the analysis names its set"},
        {"", "resdbtool::ascii_error: test.ascii: no \"Analysis\" line", "an empty text"},
        {std::string(5000, '\0'), "resdbtool::ascii_error: test.ascii:1: expected a header line",
         "binary bytes"},
        {std::string(resdbtool::csMaxLineBytes + 1, 'x'),
         "resdbtool::ascii_error: test.ascii:1: line longer than", "a text without line ends"},
        {"Analysis = a\nAnalysis = b\n", "resdbtool::ascii_error: test.ascii:2: a second",
         "two analyses in one header"},
        {head + "Xvalue = 0\na = 1 (node voltage)\nXvalue = 1\na = (1,2) (node voltage)\n",
         "resdbtool::ascii_error: test.ascii:9: the values of a change between real and complex",
         "a signal both real and complex"},
    };
    for (auto const& r : table) {
        SCOPED_TRACE(r.why);
        try {
            (void)imported(r.text);
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (std::exception const& e) {
            // With a start position of 0, rfind can match at the very beginning only, so a result
            // of 0 means that the message starts with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(r.error, 0), 0u) << e.what();
        }
    }
}

// The directory form works on real paths, so each test gets a scratch directory holding one text
// that imports and one that fails.
class directory_form : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directory.
        dir = fs::temp_directory_path() /
              ("ascii_import_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(dir / "good.ascii") << csWriterText;
        // The structure of this text is sound; it fails at its last line, where "foo" is not in
        // the list. By then the header and the signal list have been read, which makes it a late
        // failure.
        std::ofstream(dir / "bad.ascii") << "Analysis = tran\nStart_analysis tran\n"
                                            "Signal_list_begin\na\nSignal_list_end\nXvalue = 0\n"
                                            "foo = 1\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The import with its listing captured; the listing.
    std::string import(std::string const& ascii, std::string const& repo, std::uint64_t& limit) {
        ::testing::internal::CaptureStdout();
        // The capture has to be ended on the failing path too: googletest allows one stdout
        // capture at a time, so one left open would break the next import of the same test. The
        // exception then goes on to the caller's EXPECT_THROW.
        try {
            resdbtool::ascii_to_resdb((dir / ascii).string(), repo, limit);
        } catch (...) {
            (void)::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }
    fs::path dir;
};

// The steps share the path r and depend on their order: the first import creates it, the failing
// one must leave it alone, and the next replaces it.
TEST_F(directory_form, builds_replaces_and_refuses) {
    std::string const repo = (dir / "r").string();
    std::uint64_t limit = 100000;
    std::string const listing = import("good.ascii", repo, limit);
    // The limit is passed by reference, so the caller sees the cap that was applied: 100000 comes
    // back as 65536.
    EXPECT_EQ(limit, resdbtool::csMaxResultsPerDataFile);
    EXPECT_EQ(listing.rfind("repository: path(" + repo + ")\nset_container: start\n", 0), 0u);
    EXPECT_NE(listing.find("result: id(#1) name(Vout) structure(yvals)"), std::string::npos);
    EXPECT_TRUE(resdbtool::is_repository(repo));
    {
        // Opening the directory again shows that the values were written out and are not just held
        // by the importing object.
        resdbapi::repository back(repo, resdbapi::repository::et_access::read_only);
        auto const& s = back.get_set("transient");
        EXPECT_EQ(values_of(s.get_result("Vout"), "val_double"),
                  (std::vector<double>{0.1, 0.6321205588285577}));
        // The plain form gives every result its units, empty where the text has none.
        EXPECT_EQ(prop(s.get_result("x1,gm"), "units"), "");
        // An empty text alone does not say that the property exists, so its presence is checked
        // separately.
        EXPECT_TRUE(s.get_result("x1,gm").has_property("units"));
    }

    // A failed import leaves the repository it would have replaced as it was.
    limit = 1;
    // The bad text would have produced a set named "tran"; finding "transient" afterwards shows
    // that the first import is still in place.
    EXPECT_THROW(import("bad.ascii", repo, limit), resdbapi::invalid_id);
    EXPECT_TRUE(resdbapi::repository(repo, resdbapi::repository::et_access::read_only)
                    .get_sets()
                    .count("transient") == 1);
    // With one result per data file, each result has a data file of its own.
    import("good.ascii", repo, limit);
    {
        resdbapi::repository back(repo, resdbapi::repository::et_access::read_only);
        // Three signals at one result per file make three files.
        EXPECT_EQ(back.get_set("transient").get_data_files().size(), 3u);
    }
    // Nothing of the import is left beside it.
    std::vector<std::string> names;
    // Two successful imports and a failed one have run by now, so a build directory left behind by
    // either outcome would appear as an extra name.
    for (auto const& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.ascii", "good.ascii", "r"}));

    // A limit of 0 would divide by zero in the repository.
    limit = 0;
    EXPECT_THROW(import("good.ascii", (dir / "other").string(), limit), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(directory_form, never_replaces_what_is_not_a_repository) {
    fs::create_directories(dir / "home" / "docs");
    std::ofstream(dir / "home" / "docs" / "sentinel") << "mine";
    std::ofstream(dir / "file") << "mine";
    fs::create_directories(dir / "empty");
    std::uint64_t limit = 32;
    // The last path names the same directory as the first but ends in a dot, so the refusal must
    // also hold for a path whose final component is not a plain name.
    for (fs::path const& p : {dir / "home", dir / "file", dir / "empty", dir / "home" / "."}) {
        SCOPED_TRACE(p.string());
        try {
            import("good.ascii", p.string(), limit);
            ADD_FAILURE() << "replaced";
        } catch (std::runtime_error const& e) {
            // The path is quoted exactly as it was passed, so "home/." may not be shortened in the
            // message.
            EXPECT_EQ(std::string(e.what()).rfind("Refusing to replace " + p.string(), 0), 0u)
                << e.what();
        }
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "home" / "docs" / "sentinel"));
    EXPECT_TRUE(fs::is_regular_file(dir / "file"));
    EXPECT_TRUE(fs::is_directory(dir / "empty"));
    // A missing text is an error before anything is touched.
    fs::create_directories(dir / "r");
    // An empty marker file is enough to make r count as a repository, so the error below must come
    // from the missing text and not from a refused target.
    std::ofstream(dir / "r" / ".resdb").close();
    EXPECT_THROW(import("missing.ascii", (dir / "r").string(), limit), std::runtime_error);
    EXPECT_TRUE(fs::is_regular_file(dir / "r" / ".resdb"));
}

TEST(ascii_import, in_memory_form_from_a_file) {
    fs::path const p = fs::temp_directory_path() / ("ascii_mem_" + std::to_string(::getpid()));
    std::ofstream(p) << csWriterText;
    auto repo = resdbtool::ascii_to_resdb(p.string());
    // The file goes before the checks: the repository must hold everything in memory, and the same
    // path then serves as the missing file of the last check.
    fs::remove(p);
    ASSERT_TRUE(repo != nullptr);
    EXPECT_EQ(repo->path, "");
    // The text gives x1,gm no units. Here the property is absent, where the directory form adds it
    // with an empty value.
    EXPECT_FALSE(repo->get_set("transient").get_result("x1,gm").has_property("units"));
    EXPECT_THROW((void)resdbtool::ascii_to_resdb(p.string()), std::runtime_error);
}

} // namespace

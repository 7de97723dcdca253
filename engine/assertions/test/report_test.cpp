// Reports: the instance a record's number belongs to, the three modes (store, accumulate,
// plain), what print_report publishes, copies, and a store that refuses rows.
#include "voltaic/assertions/report.h"
#include "voltaic/output/events.h"
#include "voltaic/output/exceptions.h"

#include "voltaic_test/capture.h"

#include <agedbapi/file.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>
#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace vo = voltaic::output;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory for its data files. The tests of one process share the name,
// which works because each removes the directory before the next begins.
class report_test : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("assert_report_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    // Runs after the test body, so the reports a test opened on files in here should be gone by
    // then; the tests keep them in inner blocks.
    void TearDown() override { fs::remove_all(dir); }

    // Only joins the names and creates no file, so a test decides itself whether the file exists
    // before the report opens it.
    [[nodiscard]] std::string path(char const* name) const { return (dir / name).string(); }

    fs::path dir;
};

// A record as an integral assertion hands it to its report.
vo::assert_data record(std::string const& assert_name, std::int32_t kind,
                       std::string const& instance, double value,
                       std::set<std::string> const& targets = {}) {
    vo::assert_data r;
    r.assert_name = assert_name;
    r.subject_kind = kind;
    r.subject_name = instance;
    // add_data passes over a record without this mark, so every record made here counts unless a
    // test clears it.
    r.report_ready = true;
    r.report_value = value;
    // With an empty set the row goes under the instance itself; with names in it there is one row
    // for each name below the instance.
    r.integral_names = targets;
    return r;
}

// All values go in as text, which matters for "accumulate": the word "yes" turns the mode on, a
// number does not.
granite::scope scope_of(std::map<std::string, std::string> const& texts) {
    granite::scope s;
    for (auto const& [key, value] : texts)
        s.set_param(key, value, false);
    return s;
}

// What print_report publishes.
vo::report_data printed(vo::report& r) {
    vo::report_data seen;
    osprey::event::tracker t;
    t.track(vo::events::nsReportData.connect(
        [&](osprey::id const&, vo::output_id const&, vo::report_data* d) { seen = *d; }));
    // The handler runs inside this call and copies the record, so seen is filled when the call
    // returns. It stays empty if nothing is published.
    r.print_report(osprey::id("run"), vo::output_id());
    return seen;
}

} // namespace

TEST_F(report_test, the_instance_follows_the_measure_scope) {
    struct row {
        std::int32_t kind;
        char const* expected;
    };
    // Every row passes the same name "x1", so the global and the none kind show that they do not
    // use it.
    for (row const& r : std::vector<row>{{vo::evSubjectGlobal, "global"},
                                         {vo::evSubjectInstance, "x1"},
                                         {vo::evSubjectDevice, "x1"},
                                         {vo::evSubjectNet, "x1"},
                                         {vo::evSubjectNone, "n/a"}})
        EXPECT_EQ(vo::report::instance_of(record("a", r.kind, "x1", 1.0)), r.expected) << r.kind;
}

TEST_F(report_test, accumulate_sums_per_enclosing_instance_assertion_and_total) {
    vo::report r("r1", scope_of({{"accumulate", "yes"}, {"units", "Vs"}, {"show_asserts", "yes"}}));
    ASSERT_TRUE(r.accumulate);
    // The value is added to x1.x2.m1 and to each instance around it, x1.x2 and x1. The next record
    // adds 2 to x1.m3 and x1, which brings x1 to 3.
    EXPECT_TRUE(r.add_data(record("a1", vo::evSubjectDevice, "x1.x2.m1", 1.0)));
    EXPECT_TRUE(r.add_data(record("a2", vo::evSubjectDevice, "x1.m3", 2.0)));
    vo::assert_data not_ready = record("a1", vo::evSubjectDevice, "x9", 5.0);
    not_ready.report_ready = false;
    EXPECT_TRUE(r.add_data(not_ready)) << "a record not marked for the report is ignored";
    vo::report_data const d = printed(r);
    EXPECT_EQ(d.instance_values,
              (std::map<std::string, double>{
                  {"x1", 3.0}, {"x1.m3", 2.0}, {"x1.x2", 1.0}, {"x1.x2.m1", 1.0}}));
    // The total counts each record once, 1 + 2. Adding up the instance values would give 7, as
    // they hold the same records at several levels.
    EXPECT_EQ(d.total, 3.0);
    EXPECT_EQ(d.summary, "r1 = 3 Vs");
    EXPECT_EQ(d.assert_totals, (std::map<std::string, double>{{"a1", 1.0}, {"a2", 2.0}}));
    EXPECT_EQ(d.report_name, "r1");
    EXPECT_EQ(d.units, "Vs");
    EXPECT_EQ(d.file_name, ".r1.report") << "no base path registered in a unit test";
    EXPECT_EQ(d.text_params.at("accumulate"), "yes");
}

TEST_F(report_test, modes_are_read_exactly_and_plain_mode_keeps_the_first_value) {
    for (char const* word : {"YES", "true", "y"}) {
        vo::report r("r", scope_of({{"accumulate", word}, {"show_asserts", "yes"}}));
        EXPECT_FALSE(r.accumulate) << word;
        EXPECT_TRUE(r.add_data(record("a", vo::evSubjectInstance, "x1", 1.0)));
        // The second value for x1 is neither added nor put in place of the first, so 1 remains,
        // not 8 or 7.
        EXPECT_TRUE(r.add_data(record("a", vo::evSubjectInstance, "x1", 7.0)));
        // A global record has no subject name; it is filed under "global" and not under an empty
        // key.
        EXPECT_TRUE(r.add_data(record("b", vo::evSubjectGlobal, "", 2.0)));
        vo::report_data const d = printed(r);
        EXPECT_EQ(d.instance_values, (std::map<std::string, double>{{"global", 2.0}, {"x1", 1.0}}));
        EXPECT_TRUE(d.summary.empty());
        EXPECT_TRUE(d.assert_totals.empty()) << "assertion sums only when accumulating";
    }
    granite::scope numeric;
    numeric.set_param("accumulate", 1.0, false);
    numeric.set_param("gain", 2.5, false);
    // The expression could be worked out to 5 from gain, but the published parameters hold only
    // plain numbers and plain texts.
    numeric.set_param("scaled", granite::expression("gain*2"), false);
    vo::report r("r", numeric);
    EXPECT_FALSE(r.accumulate) << "a number is not the word";
    vo::report_data const d = printed(r);
    EXPECT_EQ(d.real_params, (std::map<std::string, double>{{"accumulate", 1.0}, {"gain", 2.5}}));
    EXPECT_TRUE(d.text_params.empty()) << "expressions are in neither map";
}

TEST_F(report_test, store_mode_writes_rows_and_copies_sum_on_their_own) {
    std::string const file = path("age.db");
    {
        // The block ends the life of both reports before the file is opened again for reading.
        vo::report r("stress", scope_of({{"age_file", file}}));
        ASSERT_TRUE(r.use_age_file);
        EXPECT_TRUE(r.add_data(record("hci", vo::evSubjectGlobal, "", 1.5)));
        // The two names give the rows x1.m1 and x1.m2. Each gets the full 2.5, not a share of it,
        // and x1 itself gets no row.
        EXPECT_TRUE(r.add_data(record("hci", vo::evSubjectInstance, "x1", 2.5, {"m1", "m2"})));
        vo::report copy(r);
        // The copy is never flushed by name, and its row must still be in the file once both
        // reports are gone.
        EXPECT_TRUE(copy.add_data(record("nbti", vo::evSubjectDevice, "m7", 4.0)));
        EXPECT_TRUE(r.flush());
        EXPECT_TRUE(printed(r).instance_values.empty()) << "stored rows are not in the record";
    }
    agedbapi::file back(file, agedbapi::file::em_read);
    EXPECT_EQ(back.get_value("global", "hci"), 1.5);
    EXPECT_EQ(back.get_value("x1.m1", "hci"), 2.5);
    EXPECT_EQ(back.get_value("x1.m2", "hci"), 2.5);
    EXPECT_FALSE(back.has_instance("x1"));
    EXPECT_EQ(back.get_value("m7", "nbti"), 4.0) << "the copy writes into the same file";

    voltaic_test::message_capture seen;
    // A file that cannot be opened is found in the constructor, so no report exists that would
    // drop its rows later.
    EXPECT_THROW(vo::report("bad", scope_of({{"age_file", dir.string()}})), vo::invalid_report)
        << "a directory is no data file";
}

// A row the store refuses is not lost in silence: one warning per report, every row counted,
// and add_data answers false so that the assertion fails its finalisation.
TEST_F(report_test, rows_the_store_refuses_are_reported_once_and_counted) {
    std::string const file = path("checked.db");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The table is made in advance with a limit on its values. The store then works with this
    // table, and SQLite itself refuses the rows with 500 and 600 while 1 passes.
    sqlite3_exec(db,
                 "CREATE TABLE age_data (instance TEXT, param TEXT, value double CHECK (value < "
                 "100))",
                 nullptr, nullptr, nullptr);
    // Closes this connection, so that the report is the only one to hold the file.
    sqlite3_close(db);
    // Declared outside the block, so that it also collects what a report sends while it is
    // destroyed.
    voltaic_test::message_capture seen;
    {
        vo::report r("stress", scope_of({{"age_file", file}}));
        EXPECT_TRUE(r.add_data(record("hci", vo::evSubjectGlobal, "", 1.0)));
        EXPECT_FALSE(r.add_data(record("hci", vo::evSubjectInstance, "x1", 500.0)));
        // The second refusal also returns false and raises the count, but adds no second
        // ASSERT-27.
        EXPECT_FALSE(r.add_data(record("hci", vo::evSubjectInstance, "x2", 600.0)));
        EXPECT_EQ(r.lost_rows, 2U);
    }
    std::vector<std::string> const lines = seen.lines();
    ASSERT_EQ(lines.size(), 2U);
    // rfind with position 0 tests for a prefix: the report and the file are compared, the text
    // after the last bar is left open.
    EXPECT_EQ(lines[0].rfind("vlt/warning ASSERT-27 stress|" + file + "|", 0), 0U) << lines[0];
    // The closing message gives the number of lost rows, so the one warning above does not hide
    // that there were two.
    EXPECT_EQ(lines[1], "vlt/warning ASSERT-28 stress|" + file + "|2");
}

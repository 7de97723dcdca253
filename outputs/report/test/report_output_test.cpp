// The report files byte for byte, the usage-record list of reports, the replacement of an
// earlier file and the refused names and paths.
#include "report_output.h"

#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>

#include "voltaic_test/capture.h"

#include <osprey/alf.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vo = voltaic::output;
using voltaic::plugin::output::report_output;

namespace {

// Publishes reports through nsReportData and checks the files, the messages and the usage list
// that a report_output leaves. report() prepares a report whose file lies in a directory of this
// process, and fire() sends it, so the writer has to be constructed, or its plug-in loaded,
// beforehand. The usage record "__MAIN__" is shared by the process, so it is emptied both before
// and after a test.
class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("outp_report_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        osprey::alf::instance("__MAIN__").entries.clear();
    }
    void TearDown() override {
        osprey::alf::instance("__MAIN__").entries.clear();
        std::filesystem::remove_all(dir_);
    }
    [[nodiscard]] vo::report_data report(std::string const& name) const {
        vo::report_data r;
        r.report_name = name;
        // The path is fixed from the name given here; changing report_name afterwards leaves it as
        // it is, which the test of refused names makes use of.
        r.file_name = (dir_ / ("run." + name + ".report")).string();
        r.units = "V";
        return r;
    }
    static std::string read(std::string const& path) {
        std::ifstream in(path);
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }
    static void fire(vo::report_data& r) {
        // The run and the output id are placeholders, since the writer's handler looks at the
        // report alone.
        vo::events::nsReportData.fire(osprey::id("outp_report_run"), vo::output_id(), &r);
    }

    std::filesystem::path dir_;
};

std::string const csRule(15, '=');

} // namespace

TEST_F(ReportOutput, a_report_with_both_tables_byte_for_byte) {
    report_output out;
    auto r = report("age");
    r.summary = "age = 3 V";
    // Given out of order on purpose: the map sorts by name, so "m0" is written before "x2.m1".
    r.instance_values = {{"x2.m1", 12345.0}, {"m0", 0.5}};
    r.assert_totals = {{"a1", -0.001}};
    fire(r);
    std::string const heading_i = "    Result         Units    Instance\n";
    std::string const heading_t = "     Total         Units    assert statement\n";
    std::string const dashes = "  --------  ------------    " + std::string(40, '-') + "\n\n";
    // 12345 fills the eight-wide column as 1.23e+04, and the shorter values are padded on the
    // left. Each table ends with two blank lines, and the file closes with two more.
    EXPECT_EQ(read(r.file_name), csRule + " age Report " + csRule + "\n\n" + "age = 3 V\n\n" +
                                     heading_i + dashes + "       0.5             V    m0\n" +
                                     "  1.23e+04             V    x2.m1\n" + "\n\n" + heading_t +
                                     dashes + "    -0.001             V    a1\n" + "\n\n" + "\n\n");
}

TEST_F(ReportOutput, a_report_without_values_has_no_table_and_counts_zero_entries) {
    report_output out;
    auto a = report("a");
    a.instance_values = {{"i1", 1}, {"i2", 2}, {"i3", 3}};
    fire(a);
    auto b = report("b");
    fire(b);
    // Without summary and tables only the title line and the closing blank lines are left.
    EXPECT_EQ(read(b.file_name), csRule + " b Report " + csRule + "\n\n" + "\n\n");
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.at("reports"), "[a=3entries;b=0entries]");

    auto totals_only = report("c");
    // A report with totals alone has to skip the instance table without losing the second one.
    totals_only.assert_totals = {{"s", 1}};
    fire(totals_only);
    auto const text = read(totals_only.file_name);
    EXPECT_EQ(text.find("Instance"), std::string::npos);
    EXPECT_NE(text.find("assert statement"), std::string::npos);
}

TEST_F(ReportOutput, the_usage_list_starts_anew_from_a_short_value) {
    auto& entries = osprey::alf::instance("__MAIN__").entries;
    report_output::modify_alf_string("reports", "x=1entries");
    EXPECT_EQ(entries.at("reports"), "[x=1entries]");
    // A value of one character is no list, so the next item replaces it instead of being appended.
    entries["reports"] = "7";
    report_output::modify_alf_string("reports", "y=2entries");
    EXPECT_EQ(entries.at("reports"), "[y=2entries]");
}

TEST_F(ReportOutput, a_second_report_on_one_path_replaces_the_first_with_a_notice) {
    report_output out;
    std::vector<std::string> said;
    osprey::event::tracker t;
    t.track(osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        said.push_back(boost::any_cast<std::string>(a));
    }));
    auto r = report("age");
    r.instance_values = {{"m1", 1}};
    fire(r);
    // The path stays the same and only the instance changes, so finding "m1" later would mean that
    // old text survived.
    r.instance_values = {{"m2", 2}};
    fire(r);
    auto const text = read(r.file_name);
    EXPECT_EQ(text.find("m1"), std::string::npos);
    EXPECT_NE(text.find("m2"), std::string::npos);
    // One notice for two reports: the first one found no file to remove.
    EXPECT_EQ(said,
              std::vector<std::string>{"Removing existing report file: " + r.file_name + "\n"});
}

TEST_F(ReportOutput, a_file_that_cannot_be_made_ends_the_run_with_code_25) {
    report_output out;
    voltaic_test::message_capture cap({"vlt/error"});
    auto r = report("age");
    // This makes the report's own path a directory with something in it. It is not a regular file,
    // so it is not removed, and opening it for writing fails.
    std::filesystem::create_directories(r.file_name + "/inner"); // a directory is never removed
    try {
        fire(r);
        FAIL() << "no exit";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 25);
    }
    EXPECT_TRUE(std::filesystem::is_directory(r.file_name + "/inner"));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error OUTPUT-20 " + r.file_name});
    // The writer still works for the next report.
    auto ok = report("other");
    fire(ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(ok.file_name));
}

TEST_F(ReportOutput, names_that_could_leave_the_directory_are_refused) {
    report_output out;
    voltaic_test::message_capture cap({"vlt/error"});
    // The three names cover the rule's parts: a slash alone, two dots alone, and both together.
    for (char const* name : {"../up", "a/b", ".."}) {
        auto r = report("x");
        r.report_name = name;
        fire(r);
        // The path itself could be written to, so a missing file shows that the name was the
        // reason.
        EXPECT_FALSE(std::filesystem::exists(r.file_name));
    }
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"vlt/error OUTPUT-21 ../up", "vlt/error OUTPUT-21 a/b",
                                        "vlt/error OUTPUT-21 .."}));
    // The refusal comes before the usage entry is written, so the list is never started.
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.count("reports"), 0u);
}

TEST_F(ReportOutput, the_plug_in_writes_while_it_is_loaded) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    // No local writer exists here; the file for "p" has to come from the one the plug-in holds.
    ASSERT_TRUE(manager.load_plugin("voltaic_report_output"));
    auto r = report("p");
    fire(r);
    EXPECT_TRUE(std::filesystem::is_regular_file(r.file_name));
    manager.unload_plugin("voltaic_report_output");
    auto s = report("q");
    // With the plug-in unloaded nobody handles the event, and "q" leaves no file.
    fire(s);
    EXPECT_FALSE(std::filesystem::exists(s.file_name));
}

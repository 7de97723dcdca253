// The assertion output: which message each kind of violation becomes, its arguments, the
// channel and usage-record counter of each level, the kept report data and the old database
// file.
#include "assert_output.h"

#include <voltaic/output/events.h>

#include "voltaic_test/capture.h"

#include <osprey/alf.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vo = voltaic::output;
using voltaic::plugin::output::assert_output;

namespace {

// The fixture sets "cml::sqlite_path" before a test builds its assert_output, because the
// constructor throws without it. The options and the "__MAIN__" entries are shared by the whole
// process, so they are cleared around each test; otherwise the counters of one test would show up
// in the next. The process id in the directory name keeps test processes running at the same time
// apart.
class AssertOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("outp_assert_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        osprey::options::instance().set_option_as<std::string>("cml::sqlite_path", db_path());
        osprey::alf::instance("__MAIN__").entries.clear();
    }
    void TearDown() override {
        osprey::options::instance().clear();
        osprey::alf::instance("__MAIN__").entries.clear();
        std::filesystem::remove_all(dir_);
    }
    [[nodiscard]] std::string db_path() const { return (dir_ / "run.sqlite").string(); }

    // The violation reaches the output through the global event, not through a call on the object,
    // so whichever assert_output is alive at that moment handles it. The event carries a pointer
    // to the caller's own record.
    static void fire(vo::assert_data& d) {
        vo::events::nsAssertData.fire(osprey::id("outp_assert_run"), vo::output_id(), &d);
    }

    std::filesystem::path dir_;
};

// A plain violation with a subject and one setting text but no results. The tests then change just
// the fields that select another message.
vo::assert_data violation(std::int32_t subject_kind, vo::et_assert_level level) {
    vo::assert_data d;
    d.assert_name = "a1";
    d.trigger_message = "too high";
    d.subject_kind = subject_kind;
    d.subject_name = "x1.m1";
    d.level = level;
    d.settings_text = "max=1";
    return d;
}

} // namespace

TEST_F(AssertOutput, each_kind_of_violation_becomes_its_message_with_its_arguments) {
    assert_output out;
    voltaic_test::message_capture cap({"vlt/fatal", "vlt/error", "vlt/warning", "vlt/message"});

    // Neither dynamic nor without a sweep value: this selects ASSERT-3, and 1.5 appears as an
    // argument of its own after the subject.
    auto point_value = violation(vo::evSubjectInstance, vo::evAssertError);
    point_value.sweep_value = 1.5;
    point_value.set_assert_result("t", 2e-9);
    fire(point_value);

    // Without a sweep value the message becomes ASSERT-9 and that argument disappears. The named
    // setting follows the settings text, giving "max=1, min=0.25", and the missing results leave
    // an empty last argument.
    auto point = violation(vo::evSubjectNet, vo::evAssertWarn);
    point.has_sweep_value = false;
    point.set_assert_setting("min", 0.25);
    fire(point);

    // A dynamic violation becomes ASSERT-4. Entry time and duration are arguments of their own and
    // come again among the results, which are listed by name, so duration precedes entry_time
    // although it was set last. A global subject prints "global" in place of x1.m1.
    auto interval = violation(vo::evSubjectGlobal, vo::evAssertFatal);
    interval.dynamic = true;
    interval.set_assert_result("entry_time", 1e-9);
    interval.set_assert_result("exit_time", 3e-9);
    interval.set_assert_result("duration", 2e-9);
    fire(interval);

    auto integral = violation(vo::evSubjectNone, vo::evAssertInfo);
    integral.dynamic = integral.integral = true;
    integral.integral_level = vo::evAssertError; // the integral's level decides
    integral.integral_message = "too much charge";
    integral.sweep_value = 7;
    // Given as q, then e, but expected as "e=2, q=1e-12": the integrals too are listed by name.
    // The integral message takes the place of the trigger message.
    integral.integrals = {{"q", "1e-12"}, {"e", "2"}};
    fire(integral);

    // With the two integrate texts set the same integral becomes ASSERT-6: the sweep value 7 drops
    // out and both texts join the settings. Kind 17 prints "subject|n/a", as evSubjectNone does.
    auto integral_final = integral;
    integral_final.integrate_final = "q>1p";
    integral_final.integrate_check = "q";
    integral_final.subject_kind = 17;
    fire(integral_final);

    std::vector<std::string> const want{
        "vlt/error ASSERT-3 a1|too high|instance|x1.m1|1.5|max=1|t=2e-09",
        "vlt/warning ASSERT-9 a1|too high|net|x1.m1|max=1, min=0.25|",
        "vlt/fatal ASSERT-4 a1|too high|subject|global|1e-09|2e-09|max=1|"
        "duration=2e-09, entry_time=1e-09, exit_time=3e-09",
        "vlt/error ASSERT-5 a1|too much charge|subject|n/a|7|max=1|e=2, q=1e-12|",
        "vlt/error ASSERT-6 a1|too much charge|subject|n/a|"
        "max=1, integrate_final=q>1p, integrate_check=q|e=2, q=1e-12|",
    };
    EXPECT_EQ(cap.lines(), want);
}

TEST_F(AssertOutput, levels_choose_the_channel_and_the_usage_record_counter) {
    assert_output out;
    voltaic_test::message_capture cap({"vlt/fatal", "vlt/error", "vlt/warning", "vlt/message"});
    // The levels are mixed and errors come twice, so a swapped channel or counter changes the
    // expected numbers.
    for (auto level : {vo::evAssertError, vo::evAssertWarn, vo::evAssertError, vo::evAssertExit,
                       vo::evAssertInfo, vo::evAssertFatal}) {
        auto d = violation(vo::evSubjectGlobal, level);
        fire(d);
    }
    auto const& entries = osprey::alf::instance("__MAIN__").entries;
    EXPECT_EQ(entries.at("assert_errors"), "2");
    EXPECT_EQ(entries.at("assert_warnings"), "1");
    EXPECT_EQ(entries.at("assert_infos"), "2"); // level 3 (exit) counts as information
    EXPECT_EQ(entries.at("assert_fatals"), "1");
    // Stops the test here on a wrong count, since the loop below indexes six entries.
    ASSERT_EQ(cap.seen.size(), 6u);
    char const* const channels[] = {"vlt/error",   "vlt/warning", "vlt/error",
                                    "vlt/message", "vlt/message", "vlt/fatal"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(cap.seen[i].channel, channels[i]);
}

TEST_F(AssertOutput, argument_texts) {
    vo::assert_data d;
    EXPECT_EQ(assert_output::get_settings_str(d), "");
    d.settings_text = "prefix";
    EXPECT_EQ(assert_output::get_settings_str(d), "prefix");
    EXPECT_EQ(assert_output::get_results_str(d), "");
    EXPECT_EQ(assert_output::get_integrals_str(d), "");
    // Set as b, then a, and expected as a, then b; the two integrate texts come last. Numbers keep
    // six significant digits, so 1234567 becomes 1.23457e+06.
    d.set_assert_setting("b", 1234567.0);
    d.set_assert_setting("a", 0.1);
    d.integrate_final = "F";
    d.integrate_check = "C";
    EXPECT_EQ(assert_output::get_settings_str(d),
              "prefix, a=0.1, b=1.23457e+06, integrate_final=F, integrate_check=C");
    // Six digits are the limit for plain notation: 100000 still fits, 1e6 needs the exponent.
    EXPECT_EQ(assert_output::get_double_str(100000), "100000");
    EXPECT_EQ(assert_output::get_double_str(1e6), "1e+06");
    // The index is the level. Level 3 has an empty text although its violations are counted as
    // information, and so has 5, past the last level.
    char const* const levels[] = {"INFO", "WARNING", "ERROR", "", "FATAL", ""};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(assert_output::get_level_string(i), levels[i]);
}

TEST_F(AssertOutput, report_data_keeps_the_first_copy_until_the_analysis_ends) {
    assert_output out;
    vo::report_data r;
    r.report_name = "age";
    r.total = 1;
    vo::events::nsReportData.fire(osprey::id("outp_assert_run"), vo::output_id(), &r);
    // The same report name fired again with another total must not replace the kept copy, so the
    // total stays 1.
    r.total = 2;
    vo::events::nsReportData.fire(osprey::id("outp_assert_run"), vo::output_id(), &r);
    ASSERT_EQ(out.get_reports().size(), 1u);
    EXPECT_EQ(out.get_reports().at("age").total, 1);
    osprey::mem_info report;
    vo::events::nsAssertMemUsage.fire(&report);
    // A lower bound only: the object itself plus the one report it holds.
    EXPECT_GE(report.get_size(), sizeof(assert_output) + r.get_mem_usage());
    vo::events::nsAnalysisEnd.fire(osprey::id("outp_assert_run"), vo::output_id());
    EXPECT_TRUE(out.get_reports().empty());
}

TEST_F(AssertOutput, an_old_database_file_is_announced_and_removed) {
    std::ofstream(db_path()) << "old";
    std::vector<std::string> said;
    // Declared after the vector its handler writes to, so the tracker is destroyed first.
    osprey::event::tracker t;
    t.track(osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        said.push_back(boost::any_cast<std::string>(a));
    }));
    {
        assert_output out;
        EXPECT_EQ(out.get_db_path(), db_path());
    }
    EXPECT_FALSE(std::filesystem::exists(db_path()));
    EXPECT_EQ(said, std::vector<std::string>{"Removing existing file: " + db_path() + "\n"});

    // Anything but a regular file is left alone.
    said.clear();
    // The inner directory makes the one at the database path non-empty, and its survival shows
    // that nothing below the path was touched.
    std::filesystem::create_directories(db_path() + "/inner");
    { assert_output out; }
    EXPECT_TRUE(std::filesystem::is_directory(db_path() + "/inner"));
    EXPECT_TRUE(said.empty());
}

TEST_F(AssertOutput, without_the_database_path_setting_nothing_is_made) {
    // Takes away the path that SetUp stored.
    osprey::options::instance().clear();
    EXPECT_THROW(assert_output(), osprey::invalid_option);
}

TEST_F(AssertOutput, the_plug_in_makes_one_instance_and_its_exit_drops_it) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    ASSERT_TRUE(manager.load_plugin("voltaic_assert_output"));
    voltaic_test::message_capture cap({"vlt/warning"});
    auto d = violation(vo::evSubjectGlobal, vo::evAssertWarn);
    fire(d);
    manager.unload_plugin("voltaic_assert_output");
    // After the unload the same violation must reach nobody: one captured message and a counter of
    // "1" prove that the instance is gone.
    fire(d);
    EXPECT_EQ(cap.seen.size(), 1u);
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.at("assert_warnings"), "1");
}

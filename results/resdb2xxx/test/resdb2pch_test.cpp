// The punch converter's frame: the output file's life, the analysis headers, the rerun and
// modify numbers of change sets and Monte Carlo runs, and the write errors.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fx = resdb2xxx_fixture;
namespace fs = std::filesystem;
using resdb2xxx_test::read_punch;
using resdb2xxx_test::to_punch;

namespace {

// Most tests build a repository through the fx helpers, run to_punch into a file under the scratch
// directory and compare what read_punch parses back. The sets a test builds itself are finished
// before to_punch walks them. The tests of init, finish and refused writes drive a resdb2pch
// object by hand instead, watching file_id, where -1 means that no file is open. Output paths that
// cannot be removed or opened must end in an exception with an exact message, and a failed run
// must not block the next one on the same path.
class resdb2pch_frame : public resdb2xxx_test::scratch {};

// An operating point of one node voltage in the task.
void add_op(resdbapi::set& task, std::uint64_t serial, fx::header const& h = {},
            std::string const& units = "V") {
    // The serial also goes into the name, so serial 3 gives "op3" and several operating points can
    // sit in one task without sharing a name.
    fx::analysis op(task, serial, "op", "op" + std::to_string(serial), h,
                    {{fx::et_signal::node_voltage, "double", "a", "", units}});
    op.add_point(0.0, {0.5});
    op.finish();
}

// The digits at the end of a set's name become its number: "change02" gives rerun 2, "mc_run007"
// gives modify 7 and "base.mc_run12" gives modify 12, so leading zeros and a prefix do not matter.
TEST_F(resdb2pch_frame, change_sets_and_monte_carlo_runs_number_what_they_hold) {
    resdbapi::repository repo;
    resdbapi::set& change = fx::add_task(repo, "1", "change02", "change");
    resdbapi::set& run = fx::add_task(change, "1", "mc_run007", "mc_run");
    add_op(run, 1);
    run.finish();
    resdbapi::set& run2 = fx::add_task(change, "2", "base.mc_run12", "mc_run");
    add_op(run2, 1);
    run2.finish();
    // This point hangs directly under the change set but follows both runs, so modify must drop
    // back to 0 while rerun stays 2.
    add_op(change, 3);
    change.finish();
    // A sibling of the change set, walked after it: both numbers must be 0 again, which would fail
    // if the rerun number outlived its set.
    resdbapi::set& after = fx::add_task(repo, "2", "base", "base");
    add_op(after, 1);
    after.finish();
    to_punch(repo, path("x.pch"));
    auto const c = read_punch(path("x.pch"));
    ASSERT_TRUE(c.opened);
    struct numbers {
        int rerun, modify;
        // Needed so that EXPECT_EQ can compare whole vectors of this local struct.
        bool operator==(numbers const&) const = default;
    };
    std::vector<numbers> headers, signals;
    // Headers and signals carry their own copies of the two numbers. Each operating point has one
    // signal, so both lists must hold the same four pairs in walk order.
    for (auto const& h : c.headers)
        headers.push_back({h.rerun, h.modify});
    for (auto const& s : c.signals)
        signals.push_back({s.rerun, s.modify});
    std::vector<numbers> const expected = {{2, 7}, {2, 12}, {2, 0}, {0, 0}};
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(signals, expected);
}

TEST_F(resdb2pch_frame, a_set_without_a_temperature_takes_the_one_before) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::header none;
    // With has_temp off the set carries no temperature at all, which is a different case from
    // carrying a temperature of 0.
    none.has_temp = false;
    fx::header warm;
    warm.temp = 27.0;
    add_op(task, 1, none);
    add_op(task, 2, warm);
    add_op(task, 3, none);
    task.finish();
    to_punch(repo, path("x.pch"));
    auto const c = read_punch(path("x.pch"));
    ASSERT_EQ(c.headers.size(), 3u);
    // Nothing came before the first set, so its temperature falls back to 0.
    EXPECT_EQ(c.headers[0].temp, 0.0);
    EXPECT_EQ(c.headers[1].temp, 27.0);
    // The third set has none of its own and repeats the 27 of the second.
    EXPECT_EQ(c.headers[2].temp, 27.0);
}

TEST_F(resdb2pch_frame, header_texts_and_x_units) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    // Adds a finished one-point analysis with a single sweep. The value has to match the declared
    // type, so ac, stb and xf get a complex number and the others a double.
    auto swept = [&](std::uint64_t serial, std::string const& analysis,
                     fx::sweep_variable const& sweep, std::string const& xunits = "") {
        fx::header h;
        h.sweeps = {sweep};
        bool const cplx = analysis == "ac" || analysis == "stb" || analysis == "xf";
        fx::analysis a(task, serial, analysis, "a" + std::to_string(serial), h,
                       {{fx::et_signal::node_voltage, cplx ? "complex" : "double", "o"}});
        // Set only on request, so that the other analyses show the text made from the sweep's name
        // and units.
        if (!xunits.empty())
            a.get_set().set_property(std::string(resdbapi::names::properties::xunits), xunits);
        a.add_point(1.0, {cplx ? fx::value(std::complex<double>(1.0, 1.0)) : fx::value(1.0)});
        a.finish();
    };
    // "Decade" here and "decade" further down must both come out as LOG10, so the case of the
    // sweep type does not matter.
    swept(1, "ac", {"frequency", "Decade", "Hz"});
    swept(2, "dc", {"vin", "octave", "V"});
    swept(3, "noise", {"frequency", "linear", "Hz"});
    swept(4, "xf", {"frequency", "decade", "Hz"}, "HZ");
    swept(5, "stb", {"frequency", "decade", "Hz"});
    {
        fx::analysis tr(task, 6, "transient", "tr", {},
                        {{fx::et_signal::node_voltage, "double", "o"}});
        tr.add_point(0.0, {1.0});
        tr.add_point(1.0, {0.0});
        tr.finish();
        // The Fourier set is a child of the transient set and gets a header of its own, so six
        // analyses lead to seven headers.
        fx::add_fourier(tr.get_set(), "v(o)", 0.1, 2.0, {1e3, 2e3}, {1.0, 0.5}, {0.0, 45.0}, 2);
    }
    task.finish();
    to_punch(repo, path("x.pch"));
    auto const c = read_punch(path("x.pch"));
    struct expected_header {
        int code;
        std::string x_units, x_function;
    };
    // In walk order. The x units are the sweep's name with its units in brackets, unless the
    // xunits property replaces them, as "HZ" does for xf. The stb header stays blank although its
    // analysis has a sweep.
    std::vector<expected_header> const expected = {
        {1, "frequency(Hz)", "LOG10"},
        {5, "vin(V)", "LOG2"},
        {3, "frequency(Hz)", "linear"},
        {14, "HZ", "LOG10"},
        {15, "", ""},
        {6, "", ""},
        {7, "HERTZ", ""},
    };
    ASSERT_EQ(c.headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.headers[i].analysis, expected[i].code);
        EXPECT_EQ(c.headers[i].x_units, expected[i].x_units);
        EXPECT_EQ(c.headers[i].x_function, expected[i].x_function);
        // The Fourier set carries no simulator version of its own.
        EXPECT_EQ(c.headers[i].comment,
                  i == 6 ? "Analysis Results from voltaic " : "Analysis Results from voltaic 1.0");
        EXPECT_EQ(c.headers[i].title, "rc.cir");
        EXPECT_EQ(c.headers[i].date, "12-30-2026");
        EXPECT_EQ(c.headers[i].time, "15:23");
    }
}

// The transient writes header 6, and m1 and m2, also of kind transient, go under it. m3 is of kind
// ac and needs a new header, code 1. That makes four signals under two headers.
TEST_F(resdb2pch_frame, measure_sets_write_a_header_only_for_a_new_analysis) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis tr(task, 1, "transient", "tr", {}, {{fx::et_signal::node_voltage, "double", "o"}});
    tr.add_point(0.0, {0.0});
    tr.add_point(1.0, {1.0});
    tr.finish();
    fx::add_measure(tr.get_set(), "m1", "transient", "measure_avg", "V", {1.0}, {0.5});
    fx::add_measure(tr.get_set(), "m2", "transient", "measure_avg", "V", {1.0}, {0.7});
    fx::add_measure(tr.get_set(), "m3", "ac", "measure_find", "V", {10.0}, {0.25});
    task.finish();
    to_punch(repo, path("x.pch"));
    auto const c = read_punch(path("x.pch"));
    ASSERT_EQ(c.headers.size(), 2u);
    EXPECT_EQ(c.headers[0].analysis, 6);
    EXPECT_EQ(c.headers[1].analysis, 1);
    // Signal 0 is the transient's own waveform, so the measures start at index 1.
    ASSERT_EQ(c.signals.size(), 4u);
    EXPECT_EQ(c.signals[1].name, "m1");
    EXPECT_EQ(c.signals[2].name, "m2");
    EXPECT_EQ(c.signals[3].name, "m3");
}

TEST_F(resdb2pch_frame, empty_units_are_written_as_unit) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    add_op(task, 1, {}, "");
    task.finish();
    to_punch(repo, path("x.pch"));
    auto const c = read_punch(path("x.pch"));
    ASSERT_EQ(c.signals.size(), 1u);
    EXPECT_EQ(c.signals[0].units, "unit");
}

TEST_F(resdb2pch_frame, an_empty_repository_gives_a_file_without_analyses) {
    resdbapi::repository repo;
    to_punch(repo, path("x.pch"));
    // Even with nothing to walk, the run opens and closes the output, so a regular file must
    // exist.
    EXPECT_TRUE(fs::is_regular_file(path("x.pch")));
    auto const c = read_punch(path("x.pch"));
    EXPECT_TRUE(c.headers.empty());
    EXPECT_TRUE(c.signals.empty());
}

TEST_F(resdb2pch_frame, init_twice_opens_once_and_finish_without_init_does_nothing) {
    resdb2xxx::resdb2pch p(path("x.pch"));
    // Finishing before init must leave the converter unopened and still usable for the init that
    // follows.
    p.finish();
    EXPECT_EQ(p.file_id, -1);
    p.init();
    int const id = p.file_id;
    EXPECT_GE(id, 0);
    p.init();
    // The same id shows that the second init kept the open file instead of opening it again and
    // losing the first id.
    EXPECT_EQ(p.file_id, id);
    p.finish();
    EXPECT_EQ(p.file_id, -1);
    // A repeated finish must not touch the file that the first one closed; the banner is checked
    // after it.
    p.finish();
    // A file of no analyses: the banner only.
    EXPECT_EQ(resdb2xxx_test::slurp(path("x.pch")).rfind("*", 0), 0u);
}

TEST_F(resdb2pch_frame, an_existing_file_is_removed_and_announced) {
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the conversion starts.
    std::ofstream(path("x.pch")) << "old contents";
    resdbapi::repository repo;
    ::testing::internal::CaptureStdout();
    to_punch(repo, path("x.pch"));
    std::string const out = ::testing::internal::GetCapturedStdout();
    // The whole of the captured output is compared, so the converter may print nothing besides
    // this one line.
    EXPECT_EQ(out, "Remove existing file: " + path("x.pch") + "\n");
    EXPECT_EQ(resdb2xxx_test::slurp(path("x.pch")).find("old contents"), std::string::npos);
}

TEST_F(resdb2pch_frame, the_old_file_is_gone_at_init_and_let_go_by_finish) {
    // The lambdas make the converter and check the file at two stages: first it is empty, with the
    // old contents gone, and later it starts with the banner.
    resdb2xxx_test::expect_old_file_let_go(
        dir, "x.pch",
        [](std::string const& p) { return std::make_unique<resdb2xxx::resdb2pch>(p); },
        [](std::string const& p) { EXPECT_EQ(resdb2xxx_test::slurp(p), ""); },
        [](std::string const& p) {
            // The banner of a file of no analyses.
            EXPECT_EQ(resdb2xxx_test::slurp(p).rfind("*", 0), 0u);
        });
    // procfs does not allow its entries to be unlinked, so the removal itself fails. That surfaces
    // as filesystem_error and not as write_error.
    resdb2xxx::resdb2pch p("/proc/self/status");
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(p.init(), fs::filesystem_error);
    (void)::testing::internal::GetCapturedStdout();
    // A failed init leaves the converter in the unopened state.
    EXPECT_EQ(p.file_id, -1);
}

TEST_F(resdb2pch_frame, dev_null_is_neither_removed_nor_announced) {
    resdbapi::repository repo;
    // A filled repository, so that headers and signals really are written to the device and not
    // just a banner.
    fx::build_rc(repo);
    ::testing::internal::CaptureStdout();
    to_punch(repo, "/dev/null");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(resdb2pch_frame, write_errors) {
    // The inner directory makes "dir" non-empty, and its survival is checked after the loop.
    fs::create_directories(path("dir/inner"));
    // The name is 304 characters long, above the 255 that common Linux file systems allow, so the
    // open fails although the parent directory exists.
    std::string const long_name = path(std::string(300, 'n') + ".pch");
    struct error_case {
        std::string path;
        std::string message;
    };
    std::vector<error_case> const cases = {
        {"/nonexistent/x.pch",
         "resdb2xxx::write_error: Unable to open punch file for write: /nonexistent/x.pch"},
        {path("dir"), "resdb2xxx::write_error: Unable to remove old punch file: " + path("dir") +
                          " is a directory"},
        {long_name, "resdb2xxx::write_error: Unable to open punch file for write: " + long_name},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        resdbapi::repository repo;
        fx::build_rc(repo);
        try {
            to_punch(repo, c.path);
            // Reached only if no exception came; without it a conversion that wrongly succeeds
            // would pass unnoticed.
            ADD_FAILURE() << "written";
        } catch (resdb2xxx::write_error const& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(fs::is_directory(path("dir/inner")));
}

TEST_F(resdb2pch_frame, a_failed_conversion_leaves_the_path_free_for_the_next) {
    // The second round starts with the file that the first failed run left behind and must behave
    // in the same way.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        resdbapi::repository repo;
        fx::build_rc(repo);
        // "changeX" has no number to parse, so the conversion throws. The set is added last, after
        // the signals of build_rc, which is why all 11 are already in the file.
        fx::add_task(repo, "9", "changeX", "change").finish();
        EXPECT_THROW(to_punch(repo, path("x.pch")), resdb2xxx::error);
        // What was written before the failure is a readable file.
        EXPECT_EQ(read_punch(path("x.pch")).signals.size(), 11u);
    }
    resdbapi::repository repo;
    fx::build_rc(repo);
    to_punch(repo, path("x.pch"));
    // Still 11 signals, not more: the new file replaces the partial one and does not append to it.
    EXPECT_EQ(read_punch(path("x.pch")).signals.size(), 11u);
}

TEST_F(resdb2pch_frame, a_signal_the_library_refuses_is_a_write_error) {
    resdb2xxx::resdb2pch p(path("x.pch"));
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    // No run drives this converter, so the current set is put in place by hand before the write
    // methods are called.
    p.current_set = &task;
    double x = 0.0, y = 1.0;
    // No file open: the library refuses the id.
    try {
        p.write_waveform(8, "a", "", "V", 1, &x, &y, 0.0);
        ADD_FAILURE() << "written";
    } catch (resdb2xxx::write_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "resdb2xxx::write_error: Unable to write signal to punch file: " + path("x.pch"));
    }
    try {
        p.write_analysis_header(8);
        ADD_FAILURE() << "written";
    } catch (resdb2xxx::write_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "resdb2xxx::write_error: Unable to write header to punch file: " + path("x.pch"));
    }
    try {
        // The handler is called directly with the set's pointer wrapped in boost::any, bypassing
        // the event dispatch.
        boost::any event(&task);
        p.resdbapi_data_voltaic_pz(event);
        ADD_FAILURE() << "written";
    } catch (resdb2xxx::write_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "resdb2xxx::write_error: Unable to write pole-zero block to punch file: " +
                      path("x.pch"));
    }
    // The caller's arrays survive the refused write.
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1.0);
}

} // namespace

// The repository output driven by result events fired as the engine fires them: the sets,
// results and points it writes, the subscriptions of its two modes, the measure, Monte Carlo
// and pole-zero sets, and the failures that end a run.
#include "event_script.h"

#include "voltaic/resdb/resdb_output.h"

#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>
#include <voltaic/simulation/actions/monte_carlo.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/smallsignal/pz_results.h>

#include <resdbapi/data.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <osprey/info.h>
#include <osprey/options.h>
#include <osprey/parameter_container.h>
#include <osprey/temp_files.h>
#include <osprey/testing/message_recorder.h>

#include <pch/punchAPI.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace writer_test;
using voltaic::plugin::output::resdb_output;

namespace {

class resdb_events : public ::testing::Test {
protected:
    void SetUp() override {
        auto& o = osprey::options::instance();
        voltaic::register_options(o);
        // The sets are the simulator's: the converters read those of its tool.
        osprey::info::instance().set_program_name("voltaic");
        dir = fs::temp_directory_path() /
              ("resdb_output_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        o.set_option_as<bool>("cml::resdb_monte_carlo_only", false);
        o.set_option_as<bool>("cml::punch", false);
        o.set_option_as<bool>("cml::resdb", false);
        // The repository of a job: a directory the test names, its task sets named as the tasks.
        o.set_option_as<std::string>("cml::shared_resdb", "");
        o.set_option_as<std::string>("cml::rjf_resdb", (dir / "repo").string());
        o.set_option_as<std::string>("cml::input_base", "rc.vlt");
        o.set_option_as<std::string>("cml::id", "rc.vlt");
        script_.run = osprey::id("base");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A run of the given analyses: sim_begin, the base task, each analysis, task end.
    void begin() {
        script_.sim_begin();
        script_.task("base");
    }

    resdbapi::set& task_set(resdb_output& out) { return out.get_repository().get_set("base"); }

    // An ASCII punch file "p.pch" of the run's own repository (no job repository, so it is
    // private), unfiltered: the header of real results it converts.
    voltaic::output::header private_ascii_punch() {
        auto& o = osprey::options::instance();
        o.set_option_as<bool>("cml::punch", true);
        o.set_option_as<std::string>("cml::punch_format", "ascii");
        o.set_option_as<std::string>("cml::punch_path", (dir / "p.pch").string());
        o.set_option_as<bool>("filter", false);
        o.set_option_as<std::string>("cml::rjf_resdb", "");
        voltaic::output::header h = rc_header();
        for (auto& r : h.results)
            r.value_type = voltaic::output::evReal;
        return h;
    }

    fs::path dir;
    script script_;
};

std::vector<double> y_of(resdbapi::result& r, std::string const& member) {
    auto& d = r.get_data();
    std::vector<double> v;
    auto const& a = d.get_y_values<double>(member);
    for (std::uint64_t i = 0; i < a.size(); ++i)
        v.push_back(a[i]);
    return v;
}

std::vector<double> x_of(resdbapi::result& r, std::string const& member) {
    auto& d = r.get_data();
    std::vector<double> v;
    auto const& a = d.get_x_values<double>(member);
    for (std::uint64_t i = 0; i < a.size(); ++i)
        v.push_back(a[i]);
    return v;
}

std::vector<int> int_y_of(resdbapi::result& r, std::string const& member) {
    auto& d = r.get_data();
    std::vector<int> v;
    auto const& a = d.get_y_values<int>(member);
    for (std::uint64_t i = 0; i < a.size(); ++i)
        v.push_back(a[i]);
    return v;
}

std::vector<int> int_x_of(resdbapi::result& r, std::string const& member) {
    auto& d = r.get_data();
    std::vector<int> v;
    auto const& a = d.get_x_values<int>(member);
    for (std::uint64_t i = 0; i < a.size(); ++i)
        v.push_back(a[i]);
    return v;
}

std::string prop(resdbapi::property_container const& p, std::string const& name) {
    return p.has_property(name) ? p.get_property_as<std::string>(name) : "<none>";
}

// The points of the punch file's signal of that name (in any case): x and y.
std::pair<std::vector<double>, std::vector<double>> punch_signal(fs::path const& file,
                                                                 std::string name) {
    std::pair<std::vector<double>, std::vector<double>> xy;
    pchSetConfigurationFlag(PCHAPI_QUIET);
    int const id = pchOpenFile(file.c_str(), PCHAPI_READ);
    if (id < 0)
        return xy;
    auto lower = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    if (sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END)) {
        for (sWaveform** w = waves; *w != nullptr; ++w) {
            if ((*w)->name != nullptr && lower((*w)->name) == lower(name)) {
                xy.first.assign((*w)->x, (*w)->x + (*w)->numPts);
                xy.second.assign((*w)->y, (*w)->y + (*w)->numPts);
            }
        }
        pchFreeWaveformList(waves);
    }
    pchCloseFile(id);
    return xy;
}

} // namespace

// Would catch: a partial output that leaves the punch file short of the points received so
// far, or unreadable between pauses; an integer measure that never reaches the punch file.
TEST_F(resdb_events, partial_output_rewrites_the_punch_file) {
    auto& o = osprey::options::instance();
    o.set_option_as<bool>("cml::punch", true);
    o.set_option_as<std::string>("cml::punch_format", "ascii");
    o.set_option_as<std::string>("cml::punch_path", (dir / "p.pch").string());
    o.set_option_as<bool>("filter", false);
    {
        resdb_output out;
        begin();
        voltaic::output::header h = rc_header();
        for (auto& r : h.results)
            r.value_type = voltaic::output::evReal;
        script_.analysis(output_id(1, "transient", "", 7), h);
        auto points = [&](int from, int to) {
            for (int k = from; k < to; ++k)
                script_.point(k * 1e-4, {{1, 1.0}, {2, 0.1 * k}});
        };
        points(0, 3);
        ev::nsPartialOutput.fire(script_.run, script_.oid);
        auto const first = punch_signal(dir / "p.pch", "vout");
        EXPECT_EQ(first.second, (std::vector<double>{0.0, 0.1, 0.2}));
        points(3, 60);
        ev::nsPartialOutput.fire(script_.run, script_.oid);
        auto const second = punch_signal(dir / "p.pch", "vout");
        ASSERT_EQ(second.second.size(), 60u);
        EXPECT_DOUBLE_EQ(second.second[59], 5.9);
        using mr = voltaic::output::measure_result;
        mr count("crossings", "measure_count");
        count.value_form = mr::evInteger;
        count.result_form = mr::evSingle;
        count.values = {7.0};
        mr* cp = &count;
        ev::nsMeasureResult.fire(script_.run, script_.oid, cp);
        script_.analysis_end();
        script_.task_end();
        script_.finish();
        EXPECT_EQ(punch_signal(dir / "p.pch", "vout").second.size(), 60u);
        EXPECT_EQ(punch_signal(dir / "p.pch", "crossings").second, (std::vector<double>{7.0}));
    }
    o.set_option_as<bool>("cml::punch", false);
    o.set_option_as<bool>("filter", true);
}

// Would catch: the run's own temporary repository committing every 50 points, a conversion
// that misses the points its sets still hold, a private repository left behind by a whole run
// or removed while its sets are open, or a repository another process may read (named, shared
// or copied after the run) taken as private.
TEST_F(resdb_events, a_private_repository_commits_before_each_conversion) {
    voltaic::output::header const h = private_ascii_punch();
    auto& o = osprey::options::instance();
    {
        // A whole run: once converted at its end, the repository is removed. Its points on
        // disk, as past the bound of those kept in memory: the directory is made then.
        resdb_output out;
        begin();
        out.get_repository().private_memory_bytes = 0;
        script_.analysis(output_id(1, "transient", "tran1", 7), h);
        for (int k = 0; k < 10; ++k)
            script_.point(k * 1e-5, {{1, 1.0}, {2, 0.01 * k}});
        script_.analysis_end();
        script_.task_end();
        std::string const repository = out.get_repository().path;
        ASSERT_TRUE(fs::is_regular_file(fs::path(repository) / resdb_output::csMarker));
        script_.finish();
        EXPECT_EQ(punch_signal(dir / "p.pch", "vout").second.size(), 10u);
        EXPECT_FALSE(fs::exists(repository));
    }
    {
        resdb_output out;
        begin();
        ASSERT_TRUE(out.private_repository());
        EXPECT_EQ(out.get_repository().private_commit_bytes, resdb_output::csPrivateCommitBytes);
        EXPECT_EQ(out.get_repository().private_memory_bytes, resdb_output::csPrivateMemoryBytes);
        // Its points on disk, as past the bound of those it keeps in memory.
        out.get_repository().private_memory_bytes = 0;
        script_.analysis(output_id(1, "transient", "tran1", 7), h);
        resdbapi::set& tran = task_set(out).get_set("1:transient:tran1");
        // The point count on disk of the data file of V(in) and V(out).
        auto committed = [&]() -> std::uint64_t {
            std::ifstream in(tran.get_data_files().at(0).get_path() + "/num_points",
                             std::ios::binary);
            std::uint64_t n = 0;
            in.read(reinterpret_cast<char*>(&n), sizeof n);
            return in ? n : 0;
        };
        auto points = [&](int from, int to) {
            for (int k = from; k < to; ++k)
                script_.point(k * 1e-5, {{1, 1.0}, {2, 0.01 * k}});
        };
        points(0, 120);
        EXPECT_EQ(committed(), 0u) << "no commit every 50 points";
        ev::nsPartialOutput.fire(script_.run, script_.oid);
        EXPECT_EQ(committed(), 120u);
        auto const partial = punch_signal(dir / "p.pch", "vout");
        ASSERT_EQ(partial.second.size(), 120u);
        EXPECT_DOUBLE_EQ(partial.second[119], 1.19);
        points(120, 130);
        EXPECT_EQ(committed(), 120u);
        // Converted before the analysis ends, as when the run is interrupted.
        script_.finish();
        EXPECT_EQ(committed(), 130u);
        EXPECT_EQ(punch_signal(dir / "p.pch", "vout").second.size(), 130u);
        points(130, 135);
        script_.analysis_end();
        EXPECT_EQ(committed(), 135u) << "the analysis' end commits";
        script_.task_end();
        EXPECT_TRUE(fs::is_directory(out.get_repository().path)) << "kept by a conversion "
                                                                    "before the sets' ends";
    }
    o.set_option_as<bool>("cml::punch", false);
    o.set_option_as<bool>("filter", true);
    struct row {
        char const* option;
        char const* text;
    };
    std::string const named = (dir / "named").string();
    for (auto const& [option, text] :
         {row{"cml::rjf_resdb", named.c_str()}, row{"cml::shared_resdb", named.c_str()},
          row{"cml::resdb", nullptr}, row{"cml::resdbperf", nullptr}}) {
        SCOPED_TRACE(option);
        if (text != nullptr)
            o.set_option_as<std::string>(option, text);
        else
            o.set_option_as<bool>(option, true);
        o.set_option_as<std::string>("cml::resdb_path", (dir / "copy").string());
        {
            resdb_output out;
            script_.sim_begin();
            EXPECT_FALSE(out.private_repository());
            EXPECT_EQ(out.get_repository().private_commit_bytes, 0u);
            EXPECT_EQ(out.get_repository().private_memory_bytes, 0u);
        }
        if (text != nullptr)
            o.set_option_as<std::string>(option, "");
        else
            o.set_option_as<bool>(option, false);
    }
    o.set_option_as<std::string>("cml::resdb_path", "");
}

// Would catch: a private repository whose points (or its directory) go to disk while they fit
// in memory, or a conversion of kept points (partial, before the sets' ends, at the end) that
// misses some.
TEST_F(resdb_events, a_private_repository_keeps_its_points_in_memory) {
    voltaic::output::header const h = private_ascii_punch();
    auto& o = osprey::options::instance();
    // A repository left by the tests before would be read back, and its points are on disk.
    fs::remove_all(osprey::temp_files::instance().get_unique_path("resdb"));
    {
        resdb_output out;
        begin();
        ASSERT_TRUE(out.get_repository().keeps_points_in_memory());
        script_.analysis(output_id(1, "transient", "tran1", 7), h);
        resdbapi::set& tran = task_set(out).get_set("1:transient:tran1");
        auto points = [&](int from, int to) {
            for (int k = from; k < to; ++k)
                script_.point(k * 1e-5, {{1, 1.0}, {2, 0.01 * k}});
        };
        points(0, 120);
        ev::nsPartialOutput.fire(script_.run, script_.oid);
        auto const partial = punch_signal(dir / "p.pch", "vout");
        ASSERT_EQ(partial.second.size(), 120u);
        EXPECT_DOUBLE_EQ(partial.second[119], 1.19);
        points(120, 130);
        script_.finish();
        auto const early = punch_signal(dir / "p.pch", "vout");
        ASSERT_EQ(early.second.size(), 130u);
        EXPECT_NEAR(early.first[129], 129e-5, 1e-12);
        points(130, 135);
        script_.analysis_end();
        script_.task_end();
        ASSERT_EQ(tran.get_data_files().size(), 1u);
        EXPECT_FALSE(fs::exists(tran.get_data_files()[0].get_path())) << "nothing on disk";
        EXPECT_FALSE(fs::exists(tran.get_filesystem_path()));
        EXPECT_FALSE(fs::exists(out.get_repository().path)) << "no directory while they fit";
        EXPECT_GT(out.get_repository().get_kept_bytes(), 135u * 16);
        script_.finish();
        EXPECT_EQ(punch_signal(dir / "p.pch", "vout").second.size(), 135u);
    }
    o.set_option_as<bool>("cml::punch", false);
    o.set_option_as<bool>("filter", true);
}

namespace {

// Every result of a set as read back: points, sweep, values, ints and strings.
struct set_values {
    std::map<std::string, std::uint64_t> points;
    std::map<std::string, std::vector<double>> sweep, reals;
    std::map<std::string, std::vector<int>> ints;
    std::map<std::string, std::vector<std::string>> texts;
};

set_values values_of(resdbapi::set& s) {
    set_values v;
    for (auto const& [name, rid] : s.get_result_ids()) {
        resdbapi::result& r = s.get_result(name);
        v.points[name] = r.get_data().num_points;
        v.sweep[name] = x_of(r, "sweep_point");
        v.reals[name] = y_of(r, "val_double");
        v.ints[name] = int_y_of(r, "val_int");
        auto const& t = r.get_data().get_y_values<std::string>("val_string");
        v.texts[name].assign(t.begin(), t.end());
    }
    return v;
}

} // namespace

// Would catch: a private run's points (kept as rows of slots) that differ from the same events
// stored as records in a job repository: node values of a changed or missing layout stamp (in
// the results' order, copied in one run, also from a run of the solution, or in another), a
// result without values at the first points, device currents, ints, strings set and cleared,
// a result never filled, an unannounced one, one the set gains during the run, a value not
// repeated at a point that lacks it. Each result's value type decides which of its numbers a
// row holds: all announced as reals (the ints beside the rows), then each by its kind (the
// int in the row, the reals beside it).
TEST_F(resdb_events, a_private_run_keeps_the_points_a_job_repository_stores) {
    auto& o = osprey::options::instance();
    for (bool const by_kind : {false, true}) {
        SCOPED_TRACE(by_kind ? "value types by kind" : "every value type real");
        o.set_option_as<std::string>("cml::rjf_resdb", (dir / "repo").string());
        fs::remove_all(dir / "repo");
        voltaic::output::header h = rc_header();
        h.results.push_back(entry(2, "state", "d1", "", 4));
        h.results.push_back(entry(2, "label", "d1", "", 5));
        h.results.push_back(entry(0, "never", "", "volts", 6));
        for (auto& r : h.results)
            r.value_type = voltaic::output::evReal;
        if (by_kind) {
            h.results[h.results.size() - 3].value_type = voltaic::output::evInteger;
            h.results[h.results.size() - 2].value_type = voltaic::output::evText;
        }
        auto events = [&](resdb_output& out) {
            script_.analysis(output_id(1, "transient", "tran1", 7), h);
            for (int k = 0; k < 12; ++k) {
                if (k == 6) // a result the set gains during the run, of no engine result
                    (void)task_set(out).get_set("1:transient:tran1").create_result("late", "yvals");
                voltaic::output::sweep_point p;
                p.values.push_back({"time", "seconds", "", k * 1e-5});
                voltaic::output::sweep_point const* pp = &p;
                ev::nsSweepPointBegin.fire(script_.run, script_.oid, pp);
                voltaic::output::node_results n;
                if (k >= 9)
                    n.voltages.emplace_back(result_id(2, 1), 0.5 * k);
                n.voltages.emplace_back(result_id(1, 1), 1.0 + k);
                if (k >= 3 && k < 9)
                    n.voltages.emplace_back(result_id(2, 1), 0.25 * k);
                if (k == 4)
                    n.voltages.emplace_back(result_id(99, 1), 9.0);
                n.layout = k < 6 ? 5 : k < 9 ? 0 : 7;
                // The values as one run of a solution, as the controller passes them when
                // they lie so there; the pairs then hold an earlier point's values (it skips
                // them while every listener reads the run).
                std::vector<double> in_solution;
                if (k >= 3 && k < 9 && k != 4) {
                    for (auto& [id, v] : n.voltages) {
                        in_solution.push_back(v);
                        v = -1.0 - k;
                    }
                    n.voltage_run = in_solution.data();
                }
                voltaic::output::node_results* np = &n;
                ev::nsNodeResults.fire(script_.run, script_.oid, np);
                voltaic::output::device_results d;
                d.has_values = true;
                if (k % 2 == 0)
                    d.values.real_currents[result_id(3, 1)] = 1e-3 * k;
                if (k >= 2)
                    d.values.int_values[result_id(4, 1)] = 3 * k - 7;
                if (k % 4 == 1)
                    d.values.string_values[result_id(5, 1)] = "s" + std::to_string(k);
                if (k == 9)
                    d.values.string_values[result_id(5, 1)] = "";
                voltaic::output::device_results* dp = &d;
                ev::nsDeviceResults.fire(script_.run, script_.oid, dp);
                ev::nsSweepPointEnd.fire(script_.run, script_.oid);
            }
            script_.analysis_end();
            script_.task_end();
        };
        set_values stored;
        std::size_t const readers = voltaic::output::node_results::run_reader::count();
        {
            resdb_output out;
            // It reads the node values through the run: the controller may skip the pairs.
            EXPECT_EQ(voltaic::output::node_results::run_reader::count(), readers + 1);
            begin();
            events(out);
            resdbapi::set& tran = task_set(out).get_set("1:transient:tran1");
            EXPECT_FALSE(tran.keeps_point_rows());
            stored = values_of(tran);
        }
        // The record path itself, by hand: V(out) has no value at the first three points and
        // repeats its last one where a point lacks it; the string stays until cleared.
        EXPECT_EQ(stored.points.at("V(out)"), 9u);
        EXPECT_EQ(stored.reals.at("V(out)")[0], 0.75);
        EXPECT_EQ(stored.reals.at("V(in)")[11], 12.0);
        EXPECT_EQ(stored.reals.at("I(c1,p)")[3], 2e-3);
        ASSERT_EQ(stored.ints.at("d1,state").size(), 10u);
        EXPECT_EQ(stored.ints.at("d1,state")[0], -1);
        EXPECT_EQ(stored.ints.at("d1,state")[9], 26);
        auto const& label = stored.texts.at("d1,label"); // from point 1 on
        ASSERT_EQ(label.size(), 11u);
        EXPECT_EQ(label[2], "s1");
        EXPECT_EQ(label[7], "s5");
        EXPECT_EQ(label[8], "");
        EXPECT_EQ(stored.points.at("V(never)"), 0u);
        EXPECT_EQ(stored.points.at("late"), 0u);

        (void)private_ascii_punch(); // its options: the run's own repository, converted
        fs::remove_all(osprey::temp_files::instance().get_unique_path("resdb"));
        {
            resdb_output out;
            begin();
            ASSERT_TRUE(out.get_repository().keeps_points_in_memory());
            events(out);
            resdbapi::set& tran = task_set(out).get_set("1:transient:tran1");
            EXPECT_TRUE(tran.keeps_point_rows());
            set_values const kept = values_of(tran);
            EXPECT_EQ(kept.points, stored.points);
            EXPECT_EQ(kept.ints, stored.ints);
            EXPECT_EQ(kept.texts, stored.texts);
            // Bit for bit: the doubles compared as their bytes.
            auto same = [](std::map<std::string, std::vector<double>> const& a,
                           std::map<std::string, std::vector<double>> const& b) {
                ASSERT_EQ(a.size(), b.size());
                for (auto const& [name, x] : a) {
                    SCOPED_TRACE(name);
                    ASSERT_EQ(x.size(), b.at(name).size());
                    // An empty vector may hold no storage at all: memcmp takes no null pointer.
                    if (!x.empty()) {
                        EXPECT_EQ(
                            std::memcmp(x.data(), b.at(name).data(), x.size() * sizeof(double)), 0);
                    }
                }
            };
            same(kept.sweep, stored.sweep);
            same(kept.reals, stored.reals);
            // The state's row holds its int alone when it is announced as one, else its real.
            std::uint64_t const state =
                tran.get_result_position(tran.get_result("d1,state").get_id());
            EXPECT_EQ(tran.get_row_slots(state), by_kind ? (std::vector<std::int64_t>{-1, 0, -1})
                                                         : (std::vector<std::int64_t>{0, -1, -1}));
            script_.finish();
        }
        o.set_option_as<bool>("cml::punch", false);
        o.set_option_as<bool>("filter", true);
    }
}

// Would catch: a Monte-Carlo-only run that still writes tasks (or creates a directory), or a
// normal run missing a handler, so measure or pole-zero results silently never arrive.
TEST_F(resdb_events, subscriptions_of_the_two_modes) {
    std::vector<std::string> const group_b = {
        "output::partial_output",           "output::finish_output",
        "output::monte_carlo_begin",        "output::monte_carlo_child_begin",
        "output::monte_carlo_end",          "output::monte_carlo_child_end",
        "output::monte_carlo_register_run", "output::monte_carlo_run_begin",
        "output::monte_carlo_run_end",      "output::monte_carlo_run_inputs",
        "output::monte_carlo_run_output",   "output::resdb_mem_usage"};
    std::vector<std::string> const group_a = {"output::sim_begin",
                                              "output::task_begin",
                                              "output::analysis_begin",
                                              "output::headers",
                                              "output::sweep_point_begin",
                                              "output::analysis_results",
                                              "output::pole_zero_results",
                                              "output::node_results",
                                              "output::device_results",
                                              "output::measure_results",
                                              "output::measure_final_results",
                                              "output::measure_result",
                                              "output::measure_fourier_results",
                                              "output::sweep_point_end",
                                              "output::analysis_end",
                                              "output::task_end"};
    auto& o = osprey::options::instance();
    o.set_option_as<bool>("cml::resdb_monte_carlo_only", true);
    {
        resdb_output out;
        EXPECT_TRUE(out.monte_carlo_only());
        EXPECT_EQ(out.subscribed_events(), group_b);
        EXPECT_EQ(out.connection_count(), 12u);
        begin();
        EXPECT_FALSE(fs::exists(dir / "repo"));
        EXPECT_TRUE(out.get_repository().get_sets().empty());
    }
    // "-o resdb" leaves the switch on but wants the whole repository.
    o.set_option_as<bool>("cml::resdb", true);
    {
        resdb_output out;
        EXPECT_FALSE(out.monte_carlo_only());
        std::vector<std::string> all = group_a;
        all.insert(all.end(), group_b.begin(), group_b.end());
        EXPECT_EQ(out.subscribed_events(), all);
        EXPECT_EQ(out.connection_count(), 28u);
    }
    o.set_option_as<bool>("cml::resdb", false);
}

// Would catch: a transient set the converters do not recognise (name, type, properties,
// structures), a signal without its kind or units, or points lost between the events and the
// repository.
TEST_F(resdb_events, a_transient_set_its_results_and_points) {
    resdb_output out;
    begin();
    voltaic::output::header h = rc_header();
    script_.analysis(output_id(3, "transient", "tran1", 7), h);
    for (int k = 0; k <= 4; ++k)
        script_.point(k * 1e-4, {{1, 1.0}, {2, 1.0 - std::exp(-k * 0.1)}}, {{3, 1e-3 * k}});
    script_.analysis_end();
    script_.task_end();
    EXPECT_TRUE(fs::is_regular_file(dir / "repo" / resdb_output::csMarker));

    resdbapi::set& task = task_set(out);
    EXPECT_EQ(task.type, "base");
    resdbapi::set& a = task.get_set("3:transient:tran1");
    EXPECT_EQ(a.type, "transient");
    EXPECT_EQ(a.sweep_structure, "xvals");
    EXPECT_EQ(prop(a, "simulator_name"), osprey::info::instance().get_program_name());
    EXPECT_EQ(prop(a, "sweep_name"), "time");
    EXPECT_EQ(prop(a, "sweep_units"), "seconds");
    EXPECT_EQ(prop(a, "sweep_type"), "<none>");
    EXPECT_EQ(a.get_property_as<double>("analysis_temp"), 27.0);
    EXPECT_EQ(prop(a, "machine"), "l64");
    EXPECT_EQ(prop(a, "netlist_path"), "rc.vlt");
    EXPECT_EQ(a.get_structure("xvals").size(), 1u);
    EXPECT_EQ(a.get_structure("yvals").get_member_name(0), "val_double");

    resdbapi::result& out_v = a.get_result("V(out)");
    EXPECT_EQ(prop(out_v, "signal_type"), "Node_Voltage");
    EXPECT_EQ(prop(out_v, "units"), "volts");
    EXPECT_EQ(prop(out_v, "name"), "out");
    auto const y = y_of(out_v, "val_double");
    auto const x = x_of(out_v, "sweep_point");
    ASSERT_EQ(y.size(), 5u);
    for (int k = 0; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(x[k], k * 1e-4);
        EXPECT_DOUBLE_EQ(y[k], 1.0 - std::exp(-k * 0.1));
    }
    resdbapi::result& ic = a.get_result("I(c1,p)");
    EXPECT_EQ(prop(ic, "device"), "c1");
    EXPECT_DOUBLE_EQ(y_of(ic, "val_double").back(), 4e-3);
}

// Would catch: node values of a stamped record landing on the results of an earlier layout.
TEST_F(resdb_events, stamped_node_records_land_on_their_results) {
    resdb_output out;
    begin();
    script_.analysis(output_id(1, "transient", "", 7), rc_header());
    script_.point(0.0, {{1, 1.0}, {2, 2.0}}, {}, {}, 5);
    script_.point(1e-4, {{1, 3.0}, {2, 4.0}}, {}, {}, 5);
    script_.point(2e-4, {{2, 6.0}, {1, 5.0}}, {}, {}, 6);
    script_.point(3e-4, {{2, 8.0}}, {}, {}, 0);
    script_.point(4e-4, {{1, 9.0}, {2, 10.0}}, {}, {}, 5);
    script_.analysis_end();
    resdbapi::set& a = task_set(out).get_set("1:transient:");
    // A result without a value at a point repeats its last one.
    EXPECT_EQ(y_of(a.get_result("V(in)"), "val_double"),
              (std::vector<double>{1.0, 3.0, 5.0, 5.0, 9.0}));
    EXPECT_EQ(y_of(a.get_result("V(out)"), "val_double"),
              (std::vector<double>{2.0, 4.0, 6.0, 8.0, 10.0}));
}

// Would catch: result names and properties that differ from what the punch and SDF converters
// look for, and a sweep level taken from the wrong variable.
TEST_F(resdb_events, result_names_and_sweep_levels) {
    resdb_output out;
    begin();
    voltaic::output::header h;
    h.results = {entry(17, "x1:p", "", "amps", 1), entry(4, "", "r1", "watts", 2),
                 entry(2, "gm", "m1", "", 3), entry(20, "gain", "", "", 4)};
    h.results[0].value_type = 1;
    script_.analysis(output_id(1, "op", "", 4), h);
    script_.analysis_end();
    resdbapi::set& op = task_set(out).get_set("1:op:");
    resdbapi::result& pin = op.get_result("I(x1,p)");
    EXPECT_EQ(prop(pin, "name"), "x1:p");
    EXPECT_EQ(prop(pin, "signame_prefix"), "I");
    EXPECT_EQ(prop(pin, "value_type"), "double");
    resdbapi::result& power = op.get_result("P(r1)");
    EXPECT_EQ(prop(power, "device"), "r1");
    EXPECT_EQ(prop(power, "name"), "<none>");
    EXPECT_EQ(prop(op.get_result("m1,gm"), "device"), "m1");
    EXPECT_EQ(prop(op.get_result("gain"), "signame_prefix"), "");

    struct row {
        std::vector<std::uint64_t> sizes;
        char const* levels;
        char const* level;
        char const* why;
    };
    row const rows[] = {
        {{1, 11}, "2", "1", "the outer variable has one point: the inner one is the sweep"},
        {{11, 1}, "2", "0", "the outer variable sweeps"},
        {{11}, "1", "0", "one variable"},
        {{}, "0", "0", "no variable: no sweep properties at all"},
    };
    std::uint64_t serial = 10;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic::output::header dc;
        for (std::size_t k = 0; k < r.sizes.size(); ++k) {
            dc.sweep_names.push_back("v" + std::to_string(k + 1));
            dc.sweep_types.push_back("linear");
            dc.sweep_units.push_back("volts");
            dc.sweep_sizes.push_back(r.sizes[k]);
        }
        dc.results = {entry(0, "out", "", "volts", 1)};
        script_.analysis(output_id(serial, "dc", "", 1), dc);
        script_.analysis_end();
        resdbapi::set& s = task_set(out).get_set(std::to_string(serial) + ":dc:");
        EXPECT_EQ(prop(s, "sweep_levels"), r.levels);
        EXPECT_EQ(prop(s, "sweep_variable_level"), r.level);
        if (r.sizes.empty()) {
            EXPECT_EQ(prop(s, "sweep_name"), "<none>");
        } else {
            EXPECT_EQ(prop(s, "sweep_name"),
                      "v" + std::string(r.level == std::string("1") ? "2" : "1"));
        }
        EXPECT_EQ(s.get_structure("xvals").size(), r.sizes.empty() ? 1u : r.sizes.size());
        ++serial;
    }
}

// Would catch: events in orders the engine does not promise (a point of an analysis that never
// began, a task that never began) crashing or writing into a set that is not there.
TEST_F(resdb_events, events_without_their_set_are_skipped) {
    resdb_output out;
    osprey::testing::message_recorder debug({resdb_output::csDebugChannel});
    script_.sim_begin();
    ev::nsTaskEnd.fire(osprey::id("nowhere"));
    script_.oid = output_id(5, "transient", "", 7);
    script_.point(0.0, {{1, 1.0}});
    ev::nsPartialOutput.fire(osprey::id("nowhere"), script_.oid);
    voltaic::output::measure_result m("late", "measure_avg");
    m.value_form = voltaic::output::measure_result::evReal;
    m.result_form = voltaic::output::measure_result::evSingle;
    m.values = {1.0};
    voltaic::output::measure_result* mp = &m;
    ev::nsMeasureResult.fire(osprey::id("nowhere"), script_.oid, mp);
    ev::nsMonteCarloRunEnd.fire(osprey::id("nowhere"));
    EXPECT_TRUE(out.get_repository().get_sets().empty());
    EXPECT_FALSE(debug.seen.empty());
}

// Would catch: a final measure result stored so that the converters cannot read it, an integer
// measure that kills the run, a text measure stored as garbage.
TEST_F(resdb_events, measure_sets) {
    resdb_output out;
    osprey::testing::message_recorder warnings({"vlt/warning"});
    begin();
    script_.analysis(output_id(2, "transient", "tran1", 7), rc_header());
    script_.point(0.0, {{1, 1.0}});
    using mr = voltaic::output::measure_result;
    auto fire = [&](mr m) {
        mr* p = &m;
        ev::nsMeasureResult.fire(script_.run, script_.oid, p);
    };
    mr list("avg", "measure_avg");
    list.value_form = mr::evReal;
    list.result_form = mr::evSingle;
    list.values = {0.25, 0.5, 0.75};
    fire(list);
    mr count("crossings", "measure_count");
    count.value_form = mr::evInteger;
    count.result_form = mr::evSingle;
    count.values = {7.0};
    fire(count);
    mr text("label", "measure_text");
    text.value_form = mr::evText;
    text.result_form = mr::evSingle;
    fire(text);
    fire(text);
    mr wave("vmax", "measure_max");
    wave.value_form = mr::evReal;
    wave.result_form = mr::evWaveform;
    voltaic::output::sweep_point p1;
    p1.values.push_back({"temp", "", "", 25.0});
    voltaic::output::sweep_point p2 = p1;
    p2.values.back().value = 50.0;
    wave.add_waveform_point(p1, 1.5);
    wave.add_waveform_point(p2, 2.5);
    fire(wave);

    resdbapi::set& a = task_set(out).get_set("2:transient:tran1");
    resdbapi::set& ms = a.get_set("avg.measure_result");
    EXPECT_EQ(ms.type, "measure");
    EXPECT_EQ(prop(ms, "result_type"), "list");
    resdbapi::result& r = ms.get_result("avg");
    EXPECT_EQ(prop(r, "xunits"), "measurement#");
    EXPECT_EQ(prop(r, "sweep_units"), "measurement#");
    EXPECT_EQ(prop(r, "yunits"), "units");
    EXPECT_EQ(y_of(r, "yval"), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(x_of(r, "xval"), (std::vector<double>{1.0, 1.0, 1.0}));

    resdbapi::result& c = a.get_set("crossings.measure_result").get_result("crossings");
    EXPECT_EQ(prop(c, "value_type"), "int");
    EXPECT_EQ(int_y_of(c, "yval"), (std::vector<int>{7}));

    EXPECT_EQ(a.get_sets().count("label.measure_result"), 0u);
    EXPECT_EQ(warnings.with_id("RESDB-5").size(), 1u);

    resdbapi::result& w = a.get_set("vmax.measure_result").get_result("vmax");
    EXPECT_EQ(prop(w, "xunits"), "temp");
    EXPECT_EQ(prop(w, "sweep_name"), "temp");
    EXPECT_EQ(prop(w, "sweep_units"), "<none>");
    EXPECT_EQ(x_of(w, "xval"), (std::vector<double>{25.0, 50.0}));
    EXPECT_EQ(y_of(w, "yval"), (std::vector<double>{1.5, 2.5}));

    // A Fourier record of five harmonics.
    voltaic::output::measure_results f;
    f.name = "four1";
    f.type_text = "fourier_results";
    f.values.real_values[result_id(1, 1)] = 0.1;
    f.values.real_values[result_id(1, 2)] = 2.5;
    for (std::uint64_t k = 0; k < 5; ++k) {
        std::vector<double> v;
        for (int h = 0; h < 5; ++h)
            v.push_back(1000.0 * (h + 1) + static_cast<double>(k));
        f.values.real_vectors[result_id(2, k + 1)] = v;
    }
    f.values.complex_vectors[result_id(3, 1)] =
        std::vector<std::complex<double>>(5, std::complex<double>(1.0, -1.0));
    voltaic::output::measure_results* fp = &f;
    ev::nsMeasureFourierResults.fire(script_.run, script_.oid, fp);
    resdbapi::set& fs_ = a.get_set("four1.fourier");
    resdbapi::result& comp = fs_.get_result("components");
    EXPECT_EQ(prop(comp, "num_coeffs"), "5");
    EXPECT_EQ(comp.get_property_as<double>("fund_freq"), 1000.0);
    EXPECT_EQ(int_x_of(comp, "number"), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(y_of(comp, "norm_mag")[1], 2002.0);
    EXPECT_EQ(y_of(comp, "phase")[4], 5003.0);
    script_.analysis_end();
}

// Would catch: run numbers written past the 32-bit member, runs not listed, drawn values filed
// under the wrong variable kind.
TEST_F(resdb_events, monte_carlo_sets) {
    resdb_output out;
    begin();
    osprey::id const mc("base#mc1");
    ev::nsMonteCarloBegin.fire(mc);
    for (std::uint64_t run : {1ull, 2ull, 3ull, 4294967297ull})
        ev::nsMonteCarloRegisterRun.fire(mc, run);
    osprey::id const run_task("base#mc1#run3");
    ev::nsMonteCarloRunBegin.fire(mc, run_task, std::uint64_t{4294967297ull});
    voltaic::actions::monte_carlo_run inputs;
    inputs.mismatch["m1"] = 0.5;
    inputs.user["u1"] = 2.0;
    voltaic::actions::monte_carlo_run const* ip = &inputs;
    ev::nsMonteCarloRunInputs.fire(run_task, std::uint64_t{4294967297ull}, ip);
    voltaic::output::measure_result m("delay", "measure_trig_targ");
    m.values = {1e-6};
    voltaic::output::measure_result* mp = &m;
    ev::nsMonteCarloRunOutput.fire(run_task, output_id(1, "transient", "tran1", 7), mp);
    ev::nsMonteCarloRunEnd.fire(run_task);
    ev::nsMonteCarloEnd.fire(mc);

    resdbapi::set& s = task_set(out).get_set("base#mc1");
    EXPECT_EQ(s.name, "Monte Carlo");
    EXPECT_EQ(s.type, "monte_carlo");
    resdbapi::result& names = s.get_result("set_name");
    EXPECT_EQ(int_x_of(names, "run_index"), (std::vector<int>{1, 2, 3, 1}));
    auto const& n = names.get_data().get_y_values<std::string>("set_name");
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0], "mcrun1");
    EXPECT_EQ(n[3], "mcrun4294967297");
    resdbapi::set& run = s.get_set("mcrun4294967297");
    EXPECT_EQ(run.type, "monte_carlo_run");
    EXPECT_EQ(prop(run.get_result("m1"), "input_type"), "mismatch");
    EXPECT_EQ(prop(run.get_result("u1"), "input_type"), "user");
    EXPECT_EQ(y_of(run.get_result("m1"), "input"), (std::vector<double>{0.5}));
    EXPECT_EQ(y_of(run.get_result("tran1: delay"), "output"), (std::vector<double>{1e-6}));
    EXPECT_EQ(int_x_of(run.get_result("u1"), "run_index"), (std::vector<int>{1}));
}

// Would catch: empty root lists written as sets, roots numbered from 0, the wrong function text.
TEST_F(resdb_events, pole_zero_sets) {
    resdb_output out;
    begin();
    voltaic::output::header h;
    script_.analysis(output_id(4, "pz", "pz1", 9), h);
    voltaic::output::pz_results r;
    r.function_type = 2;
    r.pzsort = -1;
    r.add_poles({{-1.0, 0.0}, {-2.0, 3.0}, {-2.0, -3.0}});
    voltaic::output::pz_results const* rp = &r;
    ev::nsPoleZeroResults.fire(script_.run, script_.oid, rp);
    script_.analysis_end();
    resdbapi::set& a = task_set(out).get_set("4:pz:pz1");
    EXPECT_EQ(prop(a, "function_type"), "Impedance");
    EXPECT_EQ(prop(a, "pzsort"), "-1");
    EXPECT_EQ(a.get_sets().size(), 1u);
    resdbapi::result& roots = a.get_set("poles").get_result("roots");
    EXPECT_EQ(int_x_of(roots, "index"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(y_of(roots, "imag"), (std::vector<double>{0.0, 3.0, -3.0}));
    EXPECT_EQ(prop(roots, "units"), "rad/sec");
}

// Would catch: a punch file that cannot be written passing as a finished run, and a punch
// path that became a directory overwriting it.
TEST_F(resdb_events, conversion_failures_and_directories) {
    auto& o = osprey::options::instance();
    o.set_option_as<bool>("cml::punch", true);
    o.set_option_as<std::string>("cml::punch_format", "ascii");
    {
        o.set_option_as<std::string>("cml::punch_path", "/nonexistent/x.pch");
        resdb_output out;
        osprey::testing::message_recorder errors({"vlt/error"});
        begin();
        script_.analysis(output_id(1, "transient", "", 7), rc_header());
        script_.point(0.0, {{1, 1.0}});
        script_.analysis_end();
        try {
            script_.finish();
            ADD_FAILURE() << "the conversion passed";
        } catch (voltaic::exit_exception const& e) {
            EXPECT_EQ(e.exit_code(), 25);
        }
        ASSERT_EQ(errors.with_id("OUTPUT-8").size(), 1u);
        EXPECT_NE(errors.with_id("OUTPUT-8")[0].args[0].find("Unable to open punch file for write"),
                  std::string::npos);
    }
    fs::remove_all(dir / "repo");
    {
        fs::create_directories(dir / "d");
        o.set_option_as<std::string>("cml::punch_path", (dir / "d").string());
        resdb_output out;
        osprey::testing::message_recorder warnings({"vlt/warning"});
        begin();
        script_.analysis(output_id(1, "transient", "", 7), rc_header());
        script_.point(0.0, {{1, 1.0}, {2, 0.0}});
        script_.point(1e-3, {{1, 1.0}, {2, 0.5}});
        script_.analysis_end();
        script_.finish();
        EXPECT_EQ(warnings.with_id("CMDLINE-4").size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(dir / "d" / "rc.vlt.pch"));
    }
    o.set_option_as<bool>("cml::punch", false);
}

// Would catch: the run's repository copy wiping a directory that is not a repository, or a
// shared path that is a file reaching the first commit.
TEST_F(resdb_events, repository_paths_that_are_refused) {
    auto& o = osprey::options::instance();
    std::ofstream(dir / "keep.txt") << "precious";
    struct row {
        char const* shared;
        char const* copy;
        char const* message;
    };
    std::string const file = (dir / "keep.txt").string();
    std::string const here = dir.string();
    for (auto const& [shared, copy, message] :
         {row{file.c_str(), "", "RESDB-2"}, row{"", here.c_str(), "RESDB-3"}}) {
        SCOPED_TRACE(message);
        o.set_option_as<std::string>("cml::shared_resdb", shared);
        o.set_option_as<bool>("cml::resdb", *copy != '\0');
        o.set_option_as<std::string>("cml::resdb_path", copy);
        resdb_output out;
        osprey::testing::message_recorder errors({"vlt/error"});
        try {
            script_.sim_begin();
            ADD_FAILURE() << "accepted";
        } catch (voltaic::exit_exception const& e) {
            EXPECT_EQ(e.exit_code(), 29);
        }
        EXPECT_EQ(errors.with_id(message).size(), 1u);
        std::ifstream in(dir / "keep.txt");
        std::string kept;
        in >> kept;
        EXPECT_EQ(kept, "precious");
    }
    o.set_option_as<bool>("cml::resdb", false);
    o.set_option_as<std::string>("cml::resdb_path", "");
    o.set_option_as<std::string>("cml::shared_resdb", "");
}

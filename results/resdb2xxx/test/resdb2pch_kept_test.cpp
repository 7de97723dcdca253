// The punch file of a repository that keeps its points in memory, written from the kept rows,
// against the same file written from the results' arrays (loaded by the walk) and from the same
// sets on disk: the same bytes, with thinning on and off.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/data_file.h>
#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace fx = resdb2xxx_fixture;
using resdb2xxx_test::read_punch;
using resdb2xxx_test::slurp;

std::string s(std::string_view v) {
    return std::string(v);
}

// A converter that reads the results' arrays: with it in a run the walk loads every data file.
class array_reader : public resdb2xxx::resdb2xxx_impl {
public:
    void init() override {}
    void finish() override {}
};

// A transient result with the plug-in's properties.
resdbapi::id add_signal(resdbapi::set& a, std::string const& name, std::string const& value_type) {
    resdbapi::result& r = a.create_result("V(" + name + ")", s(names::structures::yvals));
    r.set_property(s(props::signal_type), std::string("Node_Voltage"));
    r.set_property(s(props::value_type), value_type);
    r.set_property(s(props::signame_prefix), std::string("V"));
    r.set_property(s(props::name), name);
    r.set_property(s(props::units), std::string("V"));
    r.set_property(s(props::result_name), "V(" + name + ")");
    return r.get_id();
}

constexpr int csPoints = 400;
constexpr double csStep = 1e-5;
constexpr double csTau = 1e-3;

double charge(int k) {
    return 1.0 - std::exp(-k * csStep / csTau);
}

// A transient of two results to a data file: "a" the RC charge, "b" a sine with a step,
// "c" only at even points, "d" an int (k / 10), "e" created at point 200 (its data file has
// points without it), "f" never filled; point 150 holds only "a" (the other data files get no
// row). Then an AC sweep of two complex results and a measure of the transient.
void fill(resdbapi::repository& repo) {
    resdbapi::set& task = fx::add_task(repo, "1", "base", s(names::types::base_task));
    {
        fx::header h;
        fx::analysis tran(task, 1, s(names::types::transient), "tran1", h, {});
        resdbapi::set& a = tran.get_set();
        a.results_per_data_file = 2;
        std::vector<resdbapi::id> ids;
        for (char const* name : {"a", "b", "c"})
            ids.push_back(add_signal(a, name, "double"));
        ids.push_back(add_signal(a, "d", "int"));
        resdbapi::result_point p;
        p.sweep = a.create_structure_container(s(names::structures::xvals));
        resdbapi::structure const y = a.create_structure_container(s(names::structures::yvals));
        for (int k = 0; k < csPoints; ++k) {
            if (k == 200) {
                ids.push_back(add_signal(a, "e", "double"));
                (void)add_signal(a, "f", "double");
            }
            double const t = k * csStep;
            p.sweep.set_value<double>(0, t);
            p.values.clear();
            auto put = [&](std::size_t i, double v) {
                resdbapi::structure& r = p.values[ids[i]] = y;
                r.set_value<double>(s(names::members::val_double), v);
            };
            put(0, charge(k));
            if (k != 150) {
                put(1, std::sin(k * 0.05) + (k >= 300 ? 0.5 : 0.0));
                if (k % 2 == 0)
                    put(2, -charge(k));
                resdbapi::structure& r = p.values[ids[3]] = y;
                r.set_value<int>(s(names::members::val_int), k / 10);
                if (ids.size() > 4)
                    put(4, 2.0 * t);
            }
            a.add_result_point(p);
        }
        std::vector<double> mx{1e-4, 2e-4};
        std::vector<fx::value> my{0.25, 0.5};
        (void)fx::add_measure(a, "rise", s(names::types::transient), "trig_targ", "s", mx, my,
                              "list");
        tran.finish();
    }
    {
        fx::header h;
        h.sweeps = {{"frequency", "decade", "Hz"}};
        fx::analysis ac(task, 2, s(names::types::ac), "ac1", h,
                        {{fx::et_signal::node_voltage, "complex", "out", "", "V"},
                         {fx::et_signal::node_voltage, "complex", "mid", "", "V"}});
        for (int i = 0; i <= 30; ++i) {
            double const f = std::pow(10.0, i / 5.0);
            std::complex<double> const jw(0.0, 2.0 * std::numbers::pi * f * csTau);
            std::complex<double> const h1 = 1.0 / (1.0 + jw);
            ac.add_point(f, {h1, h1 * h1});
        }
        ac.finish();
    }
    task.finish();
}

// Two transients of many results, three to a data file: a charge that stops at a third of the
// points, or a sine in steps of 1/8 (both thinned), every third result only at the points not
// divisible by 3 (its own sweep), every fifth an int.
void fill_many(resdbapi::repository& repo, int results, int points) {
    resdbapi::set& task = fx::add_task(repo, "1", "base", s(names::types::base_task));
    for (int analysis = 1; analysis <= 2; ++analysis) {
        fx::header h;
        fx::analysis tran(task, analysis, s(names::types::transient),
                          "tran" + std::to_string(analysis), h, {});
        resdbapi::set& a = tran.get_set();
        a.results_per_data_file = 3;
        std::vector<resdbapi::id> ids;
        for (int i = 0; i < results; ++i)
            ids.push_back(add_signal(a, "n" + std::to_string(i), i % 5 == 4 ? "int" : "double"));
        resdbapi::result_point p;
        p.sweep = a.create_structure_container(s(names::structures::xvals));
        resdbapi::structure const y = a.create_structure_container(s(names::structures::yvals));
        for (int k = 0; k < points; ++k) {
            p.sweep.set_value<double>(0, k * csStep);
            p.values.clear();
            for (int i = 0; i < results; ++i) {
                if (i % 3 == 2 && k % 3 == 0)
                    continue;
                resdbapi::structure& r = p.values[ids[static_cast<std::size_t>(i)]] = y;
                if (i % 5 == 4)
                    r.set_value<int>(s(names::members::val_int), (k + i) / 7);
                else if (i % 2 == 0)
                    r.set_value<double>(s(names::members::val_double),
                                        k < points / 3 ? analysis * charge(k + i) : 0.5);
                else
                    r.set_value<double>(s(names::members::val_double),
                                        std::floor(8.0 * std::sin(0.01 * k * (i + 1))) / 8.0);
            }
            a.add_result_point(p);
        }
        tran.finish();
    }
    task.finish();
}

struct settings {
    bool filter = false;
    std::string alg = "deviation";
    double tol = 5e-8;
};

// Writes the punch file; `arrays`: with a converter that reads the results' arrays, so that the
// walk loads every data file. Records per transient or AC result whether its data file was
// loaded when its events began.
std::string convert(resdbapi::repository& repo, std::string const& path, settings const& with,
                    bool arrays, std::vector<bool>* loaded = nullptr) {
    osprey::event::tracker watch;
    if (loaded != nullptr)
        watch.track(osprey::event::connect(s(names::events::result), [&](boost::any& e) {
            auto const* r = boost::any_cast<resdbapi::result*>(e);
            resdbapi::set const* set = r->get_set();
            if (set != nullptr &&
                (set->type == names::types::transient || set->type == names::types::ac))
                loaded->push_back(set->get_data_files().at(r->get_data_file_index()).is_loaded());
        }));
    resdb2xxx::resdb2xxx base(&repo);
    base.filter = with.filter;
    base.filter_alg = with.alg;
    base.filter_tol = with.tol;
    base.add_converter(new resdb2xxx::resdb2pch(path, true));
    if (arrays)
        base.add_converter(new array_reader());
    base.run();
    return slurp(path);
}

class resdb2pch_kept : public resdb2xxx_test::scratch {};

// The file with the punch library's time stamps (the second it was written) blanked.
std::string without_time_stamps(std::string text) {
    std::string const mark = "PUNCH FILE API version";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        std::size_t const end = std::min(text.find('\n', at), text.size());
        for (std::size_t k = std::min(text.find(" - ", at), end); k < end; ++k)
            text[k] = ' ';
        at = end;
    }
    return text;
}

// The signals of a punch file by name, their points bit for bit.
void expect_same_signals(std::string const& got, std::string const& want) {
    resdb2xxx_test::punch_contents const a = read_punch(got);
    resdb2xxx_test::punch_contents const b = read_punch(want);
    ASSERT_EQ(a.signals.size(), b.signals.size());
    for (auto const& w : b.signals) {
        SCOPED_TRACE(w.name);
        auto const* g = a.find(w.name);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->x.size(), w.x.size());
        ASSERT_EQ(g->y.size(), w.y.size());
        for (std::size_t k = 0; k < w.x.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g->x[k]), std::bit_cast<std::uint64_t>(w.x[k]));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g->y[k]), std::bit_cast<std::uint64_t>(w.y[k]));
        }
    }
}

// Would catch: a signal written from the rows with another point's sweep, a result's missing
// points filled or shifted (partial points, a result added late, one never filled), an int
// written other than as its number, the complex parts swapped, thinning that keeps other
// points than from the arrays (any tolerance, either rule) or changes the shared sweep for the
// next result, signals out of order, or a data file loaded by the walk although the punch
// reads its rows.
TEST_F(resdb2pch_kept, rows_give_the_bytes_of_the_arrays) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill(kept);
    ASSERT_TRUE(kept.keeps_points_in_memory());
    {
        resdbapi::repository disk(path("disk"));
        fill(disk);
    }
    resdbapi::repository disk(path("disk"), resdbapi::repository::et_access::read_only);

    // One thread (an arena of one, as the simulator runs its conversions by default): the
    // data files are walked in order, and the files must match byte for byte.
    tbb::task_arena one(1);
    std::vector<settings> const cases = {{false, "deviation", 5e-8}, {true, "deviation", 5e-8},
                                         {true, "deviation", 1e-3},  {true, "deviation", 0.05},
                                         {true, "abstol", 5e-8},     {true, "none", 5e-8}};
    for (settings const& c : cases) {
        SCOPED_TRACE(std::string(c.filter ? "filter " : "no filter ") + c.alg + " " +
                     std::to_string(c.tol));
        std::vector<bool> from_rows;
        std::vector<bool> from_arrays;
        std::string rows;
        std::string arrays;
        std::string on_disk;
        one.execute([&] {
            rows = without_time_stamps(convert(kept, path("rows.pch"), c, false, &from_rows));
            arrays = without_time_stamps(convert(kept, path("arrays.pch"), c, true, &from_arrays));
            on_disk = without_time_stamps(convert(disk, path("disk.pch"), c, false));
        });
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows == arrays) << "from the rows and from the arrays differ";
        EXPECT_TRUE(rows == on_disk) << "from the rows and from disk differ";
        expect_same_signals(path("rows.pch"), path("arrays.pch"));
        expect_same_signals(path("rows.pch"), path("disk.pch"));
        // 6 transient results and 2 AC ones, in 3 + 1 data files.
        ASSERT_EQ(from_rows.size(), 8u);
        for (bool b : from_rows)
            EXPECT_FALSE(b) << "the walk loaded a data file held in memory";
        for (bool b : from_arrays)
            EXPECT_TRUE(b);
    }
}

// Would catch: columns of one data file mixed up with those of another read at the same time
// (the walk spreads data files over threads, so only the signals' order may differ).
TEST_F(resdb2pch_kept, data_files_read_at_once_keep_their_columns) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill(kept);
    tbb::global_control const four(tbb::global_control::max_allowed_parallelism, 4);
    for (int round = 0; round < 5; ++round) {
        (void)convert(kept, path("rows.pch"), settings{true, "deviation", 1e-3}, false);
        (void)convert(kept, path("arrays.pch"), settings{true, "deviation", 1e-3}, true);
        expect_same_signals(path("rows.pch"), path("arrays.pch"));
    }
}

// Would catch: signals in another order with several threads than with one (data files walked
// at once, or read ahead and written as they come), a data file read ahead with the columns of
// another or taken before it was read, thinned otherwise than where the walk writes it, or the
// walk leaving the calling thread.
TEST_F(resdb2pch_kept, several_threads_give_the_bytes_of_one) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill_many(kept, 60, 250);
    ASSERT_TRUE(kept.keeps_points_in_memory());
    for (settings const& c : {settings{true, "deviation", 1e-3}, settings{true, "deviation", 5e-8},
                              settings{true, "abstol", 5e-8}, settings{true, "none", 5e-8},
                              settings{false, "deviation", 1e-3}}) {
        SCOPED_TRACE(std::string(c.filter ? "filter " : "no filter ") + c.alg + " " +
                     std::to_string(c.tol));
        std::string one;
        {
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, 1);
            one = without_time_stamps(convert(kept, path("one.pch"), c, false));
        }
        ASSERT_GT(one.size(), c.filter && c.alg != "none" ? 40000u : 100000u);
        for (std::size_t threads : {2u, 4u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
            for (int round = 0; round < 3; ++round) {
                osprey::event::tracker watch;
                std::vector<std::thread::id> where;
                watch.track(osprey::event::connect(s(names::events::result), [&](boost::any&) {
                    where.push_back(std::this_thread::get_id());
                }));
                std::string const many =
                    without_time_stamps(convert(kept, path("many.pch"), c, false));
                EXPECT_TRUE(many == one) << "the files differ";
                ASSERT_EQ(where.size(), 120u);
                EXPECT_EQ(std::count(where.begin(), where.end(), std::this_thread::get_id()), 120);
            }
        }
    }
}

// Would catch: rows given back that the conversion still reads (other bytes, or a failed
// conversion), with one thread or while the next data files are read ahead on others, or rows
// read for the last time that stay (every data file must be read no more, so that a walk after
// the last one fails instead of writing nothing).
TEST_F(resdb2pch_kept, rows_read_for_the_last_time_are_given_back) {
    settings const c{true, "deviation", 1e-3};
    std::string want;
    {
        resdbapi::repository kept(path("kept0"));
        kept.private_memory_bytes = 1u << 30;
        fill_many(kept, 60, 250);
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, 1);
        want = without_time_stamps(convert(kept, path("want.pch"), c, false));
    }
    ASSERT_GT(want.size(), 40000u);
    int round = 0;
    for (std::size_t threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        resdbapi::repository kept(path("kept" + std::to_string(++round)));
        kept.private_memory_bytes = 1u << 30;
        fill_many(kept, 60, 250);
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
        kept.give_back_read_rows = true;
        EXPECT_TRUE(without_time_stamps(convert(kept, path("last.pch"), c, false)) == want)
            << "the files differ";
        std::size_t files = 0;
        for (auto const& [task_name, task] : kept.get_sets())
            for (auto const& [name, set] : task->get_sets())
                for (resdbapi::data_file const& f : set->get_data_files()) {
                    ++files;
                    EXPECT_GT(f.kept_count(resdbapi::data_file::csEveryPoint), 0u);
                    EXPECT_THROW(f.load(), resdbapi::invalid_data) << "rows of a data file stayed";
                }
        EXPECT_EQ(files, 40u); // 60 results, 3 to a data file, in each of two transients
        EXPECT_ANY_THROW((void)convert(kept, path("after.pch"), c, false));
    }
}

// Would catch: a walk in order (and rows read ahead) while the pool's limit leaves one thread,
// or with a converter that does not write in order beside the punch one.
TEST_F(resdb2pch_kept, the_walk_goes_in_order_only_with_several_threads) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill(kept);
    struct walk_case {
        std::size_t threads;
        bool with_arrays;
        bool in_order;
    };
    for (walk_case const& c : {walk_case{1, false, false}, walk_case{2, false, true},
                               walk_case{4, false, true}, walk_case{4, true, false}}) {
        SCOPED_TRACE(std::to_string(c.threads) + (c.with_arrays ? " threads, arrays" : " threads"));
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, c.threads);
        resdb2xxx::resdb2xxx base(&kept);
        base.add_converter(new resdb2xxx::resdb2pch(path("x.pch"), true));
        if (c.with_arrays)
            base.add_converter(new array_reader());
        base.run();
        EXPECT_EQ(base.walks_in_order, c.in_order);
    }
}

// The file size limit of the process, and the signal it raises, for one test.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
        handler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
    }
    file_size_limit(file_size_limit const&) = delete;
    file_size_limit& operator=(file_size_limit const&) = delete;
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
};

// Would catch: a write that fails part way with several threads reported otherwise than with
// one (another text, no error, a later signal), or other bytes before the failure.
TEST_F(resdb2pch_kept, a_write_failing_part_way_fails_as_with_one_thread) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill_many(kept, 30, 400);
    auto failure = [&](std::size_t threads, std::string& bytes) {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
        std::string text;
        {
            file_size_limit const small(100 * 1024);
            try {
                (void)convert(kept, path("x.pch"), settings{false, "none", 0.0}, false);
            } catch (resdb2xxx::write_error const& e) {
                text = e.what();
            }
        }
        bytes = without_time_stamps(slurp(path("x.pch")));
        return text;
    };
    std::string one;
    std::string many;
    EXPECT_EQ(failure(1, one),
              "resdb2xxx::write_error: Unable to write signal to punch file: " + path("x.pch"));
    EXPECT_EQ(one.size(), 100u * 1024u);
    for (std::size_t threads : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(failure(threads, many),
                  "resdb2xxx::write_error: Unable to write signal to punch file: " + path("x.pch"));
        EXPECT_TRUE(many == one) << "the bytes before the failure differ";
    }
}

// Would catch: values from the rows that differ from the points given (the closed forms of the
// charge, the int state and the result added late), or points dropped without thinning.
TEST_F(resdb2pch_kept, rows_hold_the_values_given) {
    resdbapi::repository kept(path("kept"));
    kept.private_memory_bytes = 1u << 30;
    fill(kept);
    (void)convert(kept, path("rows.pch"), settings{}, false);
    resdb2xxx_test::punch_contents const p = read_punch(path("rows.pch"));
    ASSERT_TRUE(p.opened);
    auto const* a = p.find("Va");
    auto const* c = p.find("Vc");
    auto const* d = p.find("Vd");
    auto const* e = p.find("Ve");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(p.find("Vf"), nullptr) << "a result without points gives no signal";
    ASSERT_EQ(a->x.size(), static_cast<std::size_t>(csPoints));
    for (int k = 0; k < csPoints; ++k) {
        EXPECT_EQ(a->x[k], k * csStep);
        EXPECT_EQ(a->y[k], charge(k));
    }
    ASSERT_EQ(c->x.size(), static_cast<std::size_t>(csPoints / 2) - 1) << "even points, not 150";
    EXPECT_EQ(c->x[76], 154 * csStep);
    EXPECT_EQ(c->y[76], -charge(154));
    ASSERT_EQ(d->x.size(), static_cast<std::size_t>(csPoints) - 1);
    EXPECT_EQ(d->y[149], 14.0);
    EXPECT_EQ(d->y[150], 15.0) << "point 151";
    ASSERT_EQ(e->x.size(), static_cast<std::size_t>(csPoints - 200));
    EXPECT_EQ(e->x[0], 200 * csStep);
    EXPECT_EQ(e->y[10], 2.0 * (210 * csStep));
}

} // namespace

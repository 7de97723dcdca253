// The converter base: complex expansion, the time lines of a run, the order of init, walk and
// finish, ownership, and how failures met during the walk reach the caller.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/os/stats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <set>

namespace fx = resdb2xxx_fixture;
namespace fs = std::filesystem;
using resdb2xxx_test::channel_recorder;

namespace {

// Checks the complex expansion against tables of worked values, then runs the converter base over
// small repositories and compares what comes out: log entries, time lines, punch files, loaded
// value counts or exceptions. Converters are handed to the base as plain pointers and deleted by
// it, so logs are declared outside its scope and results are read from a converter while the base
// still lives. The repositories are built in memory, or in the scratch directory where a test
// needs them reopened. In a table row, the inputs re and im have the same length as the expected
// mag, db and phase.
struct expand_case {
    char const* what;
    std::vector<double> re, im;
    double start;
    std::vector<double> mag, db, phase;
};

// The first phase is moved by whole turns into the 360 degrees above the start bound: 0 with bound
// 10 becomes 360, and -90 with bound -500 becomes -450. A zero magnitude is raised to 1e-20, which
// gives 20 * log10(1e-20) = -400 decibels instead of minus infinity.
TEST(resdb2xxx_expand_complex, magnitude_decibels_and_unwrapped_phase) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The divisor is the number of degrees in a radian, so these are points on the unit circle at
    // 170 and -200 degrees.
    double const r170 = std::cos(170.0 / 57.29577951308232);
    double const i170 = std::sin(170.0 / 57.29577951308232);
    double const rm200 = std::cos(-200.0 / 57.29577951308232);
    double const im200 = std::sin(-200.0 / 57.29577951308232);
    // Later phases follow their predecessor by the shorter way: 170 then -170 is a step of -340,
    // so 360 is added and the second becomes 190. The mirrored row goes from -170 to -190.
    std::vector<expand_case> const cases = {
        {"zero", {0.0}, {0.0}, -180.0, {1e-20}, {-400.0}, {0.0}},
        {"zero placed by the start bound", {0.0}, {0.0}, 10.0, {1e-20}, {-400.0}, {360.0}},
        {"not a number counts as zero", {nan}, {nan}, -180.0, {1e-20}, {-400.0}, {0.0}},
        {"j", {0.0}, {1.0}, -180.0, {1.0}, {0.0}, {90.0}},
        {"3+4j", {3.0}, {4.0}, -180.0, {5.0}, {20.0 * std::log10(5.0)}, {53.13010235415598}},
        // Taken as a first phase of -200 degrees: below the bound -180, so +360.
        {"first phase below the bound", {rm200}, {im200}, -180.0, {1.0}, {0.0}, {160.0}},
        {"first phase above the bound + 360", {0.0}, {-1.0}, -500.0, {1.0}, {0.0}, {-450.0}},
        {"170 then -170",
         {r170, r170},
         {i170, -i170},
         -180.0,
         {1.0, 1.0},
         {0.0, 0.0},
         {170.0, 190.0}},
        {"-170 then 170",
         {r170, r170},
         {-i170, i170},
         -180.0,
         {1.0, 1.0},
         {0.0, 0.0},
         {-170.0, -190.0}},
        // 90 to -90 is a jump of exactly 180: it is unwrapped to 270.
        {"a jump of exactly 180",
         {0.0, 0.0},
         {1.0, -1.0},
         -180.0,
         {1.0, 1.0},
         {0.0, 0.0},
         {90.0, 270.0}},
        {"the unwrapping carries on",
         {0.0, -1.0, 0.0, 1.0},
         {1.0, 0.0, -1.0, 0.0},
         -180.0,
         {1.0, 1.0, 1.0, 1.0},
         {0.0, 0.0, 0.0, 0.0},
         {90.0, 180.0, 270.0, 360.0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t const n = c.re.size();
        std::vector<double> mag(n), db(n), phase(n);
        resdb2xxx::expand_complex<double>(n, c.start, c.re.data(), c.im.data(), mag.data(),
                                          db.data(), phase.data());
        for (std::size_t i = 0; i < n; ++i) {
            // The tolerance scales with the expected magnitude. For 1e-20 it is about 1e-30, so
            // the floor itself is checked; a fixed 1e-12 would accept 0 there.
            EXPECT_NEAR(mag[i], c.mag[i], 1e-12 * c.mag[i] + 1e-30) << i;
            EXPECT_NEAR(db[i], c.db[i], 1e-9) << i;
            EXPECT_NEAR(phase[i], c.phase[i], 1e-9) << i;
        }
    }
}

// Bounds many turns away are still met exactly: phase 0 with bound 3600.5 needs eleven turns, as
// 10 * 360 = 3600 is still below it and 11 * 360 = 3960 is not. For -1e6 the test asks for the
// range alone. An infinite bound leaves the phase at 0.
TEST(resdb2xxx_expand_complex, far_off_start_bounds_need_no_loop) {
    double re = 1.0, im = 0.0, mag = 0, db = 0, phase = 0;
    resdb2xxx::expand_complex<double>(1, 3600.5, &re, &im, &mag, &db, &phase);
    EXPECT_DOUBLE_EQ(phase, 3960.0);
    resdb2xxx::expand_complex<double>(1, -1e6, &re, &im, &mag, &db, &phase);
    EXPECT_GE(phase, -1e6);
    EXPECT_LE(phase, -1e6 + 360.0);
    resdb2xxx::expand_complex<double>(1, std::numeric_limits<double>::infinity(), &re, &im, &mag,
                                      &db, &phase);
    EXPECT_DOUBLE_EQ(phase, 0.0);
}

// Counts its calls; records its destruction.
class probe : public resdb2xxx::resdb2xxx_impl {
public:
    // The log is held by reference and written to once more by the destructor, so it must outlive
    // the base that owns the probe. The tag tells several probes in one log apart.
    explicit probe(std::vector<std::string>& log, std::string tag = "probe")
        : log_(log), tag_(std::move(tag)) {}
    ~probe() override { log_.push_back(tag_ + ":deleted"); }
    void init() override { log_.push_back(tag_ + ":init"); }
    void finish() override { log_.push_back(tag_ + ":finish"); }

private:
    std::vector<std::string>& log_;
    std::string tag_;
};

// Matches both times of a line, for example "cpu(000:00:01.250) wall(000:00:02.000)". The digit
// counts are fixed, so a change in the format fails the tests.
std::regex const csTimes(R"(cpu\(\d{3}:\d{2}:\d{2}\.\d{3}\) wall\(\d{3}:\d{2}:\d{2}\.\d{3}\))");

// The lines without their times, which must be there in the framework's form.
std::vector<std::string> untimed(std::vector<std::string> const& lines) {
    std::vector<std::string> out;
    // A line without times is reported and still passed on unchanged, so the caller's comparison
    // shows it as well.
    for (auto const& l : lines) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(l, m, csTimes)) << l;
        out.push_back(std::regex_replace(l, csTimes, "T"));
    }
    return out;
}

// Gives these tests a suite name of their own, which scratch builds into the directory name.
class resdb2xxx_base : public resdb2xxx_test::scratch {};

TEST_F(resdb2xxx_base, time_lines_of_a_run_over_a_repository) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    // A set of no results of its own, with no display name: timed, but not listed.
    fx::add_task(repo, "2", "", std::string(resdbapi::names::types::base_task)).finish();
    std::vector<std::string> log;
    channel_recorder lines(resdb2xxx::resdb2xxx::csOutputChannel);
    {
        resdb2xxx::resdb2xxx base(&repo);
        base.add_converter(new probe(log));
        base.run();
        // Looked at while the base still lives: run has called init and finish once each and has
        // not deleted the converter. The deletion shows in the log after the scope ends.
        EXPECT_EQ(log, (std::vector<std::string>{"probe:init", "probe:finish"}));
    }
    EXPECT_EQ(log.back(), "probe:deleted");
    // The analysis sets have no display names: they are labelled by their ids.
    EXPECT_EQ(untimed(lines.lines), (std::vector<std::string>{
                                        "Time: Converting 1:transient:tran1: T",
                                        "Time: Converting 2:ac:ac1: T",
                                        "Time: Converting 3:op:op1: T",
                                        "Time: Converting RESDB: T",
                                    }));
    // The profile is found by the set's path in the repository, "/2". It exists because the set
    // was timed, and its report flag is off, which fits the missing line above. The assertion
    // stops the test before a null profile is dereferenced.
    auto& stats = osprey::os::stats::instance();
    ASSERT_NE(stats.find_profile("resdb2xxx:set:/2"), nullptr);
    EXPECT_FALSE(stats.find_profile("resdb2xxx:set:/2")->report);
}

TEST_F(resdb2xxx_base, a_named_set_is_labelled_by_its_name) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis op(task, 1, "op", "op1", {}, {{fx::et_signal::node_voltage, "double", "a"}});
    // The name replaces the id in the label; without it the line would follow the pattern of the
    // other tests, as in "3:op:op1".
    op.get_set().name = "Operating point";
    op.add_point(0.0, {1.0});
    op.finish();
    task.finish();
    channel_recorder lines(resdb2xxx::resdb2xxx::csOutputChannel);
    resdb2xxx::resdb2xxx base(&repo);
    base.run(); // no converters: the walk and the lines still happen
    EXPECT_EQ(untimed(lines.lines), (std::vector<std::string>{
                                        "Time: Converting Operating point: T",
                                        "Time: Converting RESDB: T",
                                    }));
}

TEST_F(resdb2xxx_base, a_path_is_opened_at_run_and_owned) {
    {
        // The inner scope destroys this repository before the base opens the same directory.
        resdbapi::repository repo(path("rc.resdb"));
        fx::build_rc(repo);
    }
    channel_recorder lines(resdb2xxx::resdb2xxx::csOutputChannel);
    resdb2xxx::resdb2xxx base(path("rc.resdb"));
    // Construction from a path just notes the ownership; the pointer stays null until run opens
    // the repository.
    EXPECT_TRUE(base.owns_repository);
    EXPECT_EQ(base.repository, nullptr);
    base.add_converter(new resdb2xxx::resdb2pch(path("rc.pch")));
    base.run();
    ASSERT_NE(base.repository, nullptr);
    auto const l = untimed(lines.lines);
    // One line for the headers, three for the analyses and one for the whole run. The assertion
    // comes first because front and back need a line to look at.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l.front(), "Time: Reading RESDB headers: T");
    EXPECT_EQ(l.back(), "Time: Converting RESDB: T");
    EXPECT_EQ(resdb2xxx_test::read_punch(path("rc.pch")).signals.size(), 2u + 5u + 3u + 1u);
    // A second run walks the same repository again.
    base.run();
    // The repository is already open, so the headers line does not come again: 5 lines from the
    // first run and 4 from the second make 9.
    EXPECT_EQ(lines.lines.size(), 9u);
}

// Without a run the log holds neither init nor finish, and the deletions follow the order of
// adding. The owner is set as soon as a converter is added.
TEST_F(resdb2xxx_base, a_base_that_never_ran_deletes_its_converters_only) {
    std::vector<std::string> log;
    {
        resdb2xxx::resdb2xxx base;
        base.add_converter(new probe(log, "a"));
        base.add_converter(new probe(log, "b"));
        EXPECT_EQ(base.converters.front()->owner, &base);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a:deleted", "b:deleted"}));
}

TEST_F(resdb2xxx_base, a_missing_repository_directory_is_created_empty) {
    channel_recorder lines(resdb2xxx::resdb2xxx::csOutputChannel);
    resdb2xxx::resdb2xxx base(path("new.resdb"));
    base.run();
    EXPECT_TRUE(fs::is_directory(path("new.resdb")));
    // With no sets to convert, what remains is the line for the headers and the one for the whole
    // run.
    EXPECT_EQ(lines.lines.size(), 2u);
}

TEST_F(resdb2xxx_base, a_file_where_the_repository_should_be_is_the_repositorys_error) {
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before run meets it.
    std::ofstream(path("plain")) << "x";
    resdb2xxx::resdb2xxx base(path("plain"));
    // The base is constructed outside the expectation: a bad path must show up when run opens it,
    // not earlier.
    EXPECT_THROW(base.run(), resdbapi::filesystem_error);
}

// What run throws for sets whose contents cannot be converted: the set is named, and the
// walk's own or the converters' errors pass unchanged.
TEST_F(resdb2xxx_base, failures_during_the_walk) {
    // Each row builds its own repository through build. The error text must begin with
    // expected_start and hold expected_part, which names the set at fault.
    struct failing_case {
        char const* what;
        std::function<void(resdbapi::repository&)> build;
        std::string expected_start;
        std::string expected_part;
    };
    std::vector<failing_case> const cases = {
        {"a change set that is not numbered",
         [](resdbapi::repository& repo) {
             resdbapi::set& t = fx::add_task(repo, "1", "changeX", "change");
             t.finish();
         },
         "resdb2xxx::error: ", "\"changeX\" /1"},
        {"a pole-zero sort that is no number",
         [](resdbapi::repository& repo) {
             resdbapi::set& t = fx::add_task(repo, "1", "base", "base");
             fx::pole_zero pz;
             pz.pzsort = "abc";
             pz.poles = {{{-1.0, 0.0}, 0.5}};
             fx::add_pole_zero(t, 1, "pz1", pz);
             t.finish();
         },
         "resdb2xxx::error: ", "/1/1:pz:pz1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        resdbapi::repository repo;
        c.build(repo);
        resdb2xxx::resdb2xxx base(&repo);
        base.add_converter(new resdb2xxx::resdb2pch(path("x.pch")));
        // A plain try is used instead of EXPECT_THROW because the text is examined too.
        // write_error has its own handler in front, so a failure to write the punch file is not
        // taken for the expected error.
        try {
            base.run();
            ADD_FAILURE() << "no error";
        } catch (resdb2xxx::write_error const& e) {
            ADD_FAILURE() << e.what();
        } catch (resdb2xxx::error const& e) {
            std::string const text = e.what();
            // With position 0, rfind can match at the very start alone, which makes this a prefix
            // test.
            EXPECT_EQ(text.rfind(c.expected_start, 0), 0u) << text;
            EXPECT_NE(text.find(c.expected_part), std::string::npos) << text;
            // This is the message of Boost's failed conversion: the cause must survive in the
            // error that names the set.
            EXPECT_NE(text.find("bad lexical cast"), std::string::npos) << text;
        }
    }
}

TEST_F(resdb2xxx_base, a_corrupt_data_file_is_the_repositorys_error) {
    {
        resdbapi::repository repo(path("rc.resdb"));
        fx::build_rc(repo);
    }
    // Cut every count file of the transient set's data: the walk loads it and finds it short.
    int cut = 0;
    for (auto const& e : fs::recursive_directory_iterator(path("rc.resdb"))) {
        std::string const p = e.path().string();
        // The search runs over the full path, which includes the scratch directory and with it
        // this test's name. That name must not contain "transient", or the count files of the
        // other sets would be cut too.
        if (e.path().filename() == "num_points" && p.find("transient") != std::string::npos) {
            fs::resize_file(e.path(), 3);
            ++cut;
        }
    }
    // If the files were named or laid out differently, nothing would be cut and the expectation
    // below would test an intact repository.
    ASSERT_GT(cut, 0);
    // A fresh repository object is opened on the damaged directory, so the data has to come from
    // the files and not from what the builder held in memory.
    resdbapi::repository repo(path("rc.resdb"), resdbapi::repository::et_access::read_only);
    resdb2xxx::resdb2xxx base(&repo);
    base.add_converter(new resdb2xxx::resdb2pch(path("rc.pch")));
    EXPECT_THROW(base.run(), resdbapi::corrupt_file);
}

// Names the members it reads (none: any) and notes, for each value member of the transient
// results the walk gives it, how many values were loaded.
class member_reader : public resdb2xxx::resdb2xxx_impl, public osprey::event::tracker {
public:
    // The callback captures this, so the object must stay at its address while connected; the base
    // holds it by pointer.
    explicit member_reader(std::set<std::string> names) : names_(std::move(names)) {
        track(osprey::event::connect(std::string(resdbapi::names::events::result),
                                     [this](boost::any& e) { note(e); }));
    }
    // Members are destroyed before the base classes are. Disconnecting here keeps a late event
    // from reaching loaded or the lock after they are gone.
    ~member_reader() override { disconnect_all(); }
    void init() override {}
    void finish() override {}
    // The empty set stands for no restriction and not for reading nothing, which the second row of
    // the test below depends on.
    [[nodiscard]] std::set<std::string> members_read() const override { return names_; }

    // Per member name, the values loaded in every transient result (-1: differing counts).
    std::map<std::string, long> loaded;

private:
    void note(boost::any& e) {
        // The event carries a pointer to the result; a different type inside would make the cast
        // throw.
        auto* r = boost::any_cast<resdbapi::result*>(e);
        if (r->get_set() == nullptr || r->get_set()->type != resdbapi::names::types::transient)
            return;
        resdbapi::data const& d = r->get_data();
        // The results share one map, so the lock covers both loops below and keeps an update whole
        // should events arrive on different threads.
        std::lock_guard guard(lock_);
        // The first result sets the count and later ones must agree: 501 then 501 stays 501, while
        // 501 then 0 becomes -1. Sizes are not negative, so a -1 stays for good.
        auto put = [&](std::string const& name, long n) {
            auto const [it, fresh] = loaded.emplace(name, n);
            if (!fresh && it->second != n)
                it->second = -1;
        };
        // The index map leads from a member's name to its array in x_values. The arrays differ in
        // element type, hence the visit; a member that was not loaded shows up with size 0.
        for (auto const& [name, i] : d.x_structure.get_member_index_map())
            put(name, static_cast<long>(
                          std::visit([](auto const& a) { return a.size(); }, d.x_values.at(i))));
        for (auto const& [name, i] : d.y_structure.get_member_index_map())
            put(name, static_cast<long>(
                          std::visit([](auto const& a) { return a.size(); }, d.y_values.at(i))));
    }

    std::set<std::string> names_;
    std::mutex lock_;
};

// The walk loads the union of what the converters name: {sweep_point, val_double} with
// {val_double} gives those two, and the rest stay at 0. One converter with an empty set lifts the
// restriction, so all four members have 501 values. The data is shared, so both converters see the
// same counts.
TEST_F(resdb2xxx_base, the_walk_loads_only_the_members_every_converter_names) {
    {
        resdbapi::repository repo(path("rc.resdb"));
        fx::build_rc(repo);
    }
    // Reopened from disk, so that no values left over from building count as loaded.
    resdbapi::repository repo(path("rc.resdb"), resdbapi::repository::et_access::read_only);
    std::set<std::string> const mine = {"sweep_point", "val_double"};
    struct row {
        char const* what;
        bool second_names_nothing;
        std::map<std::string, long> expected;
    };
    // The transient of the fixture has 501 points.
    for (row const& c :
         {row{"both name theirs",
              false,
              {{"sweep_point", 501}, {"val_double", 501}, {"val_int", 0}, {"val_string", 0}}},
          row{"one may read anything",
              true,
              {{"sweep_point", 501},
               {"val_double", 501},
               {"val_int", 501},
               {"val_string", 501}}}}) {
        SCOPED_TRACE(c.what);
        // A value that matches none of the members, so the check after the run can tell a restored
        // choice from one the run left behind.
        repo.loaded_members = {"kept"};
        // The base takes ownership below, but these pointers stay valid to the end of the loop
        // body, where the base is destroyed.
        auto* first = new member_reader(mine);
        auto* second = new member_reader(
            c.second_names_nothing ? std::set<std::string>{} : std::set<std::string>{"val_double"});
        resdb2xxx::resdb2xxx base(&repo);
        base.add_converter(first);
        base.add_converter(second);
        base.run();
        EXPECT_EQ(first->loaded, c.expected);
        EXPECT_EQ(second->loaded, c.expected);
        // The repository's own choice is back, and nothing loaded under the run's stays.
        EXPECT_EQ(repo.loaded_members, (std::set<std::string>{"kept"}));
        // The analysis sets are children of the top-level sets, so two levels are walked to reach
        // their data files. The next row reuses the same repository, and data still loaded there
        // would distort its counts.
        for (auto const& [name, s] : repo.get_sets())
            for (auto const& [child_name, child] : s->get_sets())
                for (auto const& f : child->get_data_files())
                    EXPECT_FALSE(f.is_loaded()) << child_name;
    }
}

} // namespace

// The walks: which events fire, in which order, on which objects, and how data files are
// loaded around their results.
#include "resdb_test_support.h"
#include "resdbapi/names.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Base names of the walk's events. The recorder subscribes to each one bare and, except for the
// two repository names, once more per suffix.
std::vector<std::string> const csFamilies = {"resdbapi:repository:begin",
                                             "resdbapi:repository:end",
                                             "resdbapi:set:begin",
                                             "resdbapi:set:end",
                                             "resdbapi:data:begin",
                                             "resdbapi:data:end",
                                             "resdbapi:result"};

// Records the names fired for the given sets (ids, tools, types), with their arguments.
class recorder : public osprey::event::tracker {
public:
    // With three suffixes this makes 2 + 5 * 4 = 22 subscriptions: the repository names stay bare,
    // and the five other families get one bare and three suffixed names each.
    explicit recorder(std::vector<std::string> const& suffixes) {
        std::vector<std::string> names;
        for (auto const& family : csFamilies) {
            names.push_back(family);
            if (family.find("repository") != std::string::npos)
                continue;
            for (auto const& s : suffixes)
                names.push_back(family + ":" + s);
        }
        // A name listed twice (a set whose id is its tool) is subscribed once per listing.
        for (auto const& name : names) {
            // The name is captured by value because the loop variable is gone when the event
            // fires. The handler also keeps `this`, so the recorder must stay where it was built
            // while subscribed.
            track(osprey::event::connect(name, [this, name](boost::any& a) {
                // The parallel walk may fire from several threads. One lock over both pushes keeps
                // fired[i] and arguments[i] belonging to the same event.
                std::lock_guard<std::mutex> hold(mutex);
                fired.push_back(name);
                arguments.push_back(a);
            }));
        }
    }
    std::mutex mutex;
    std::vector<std::string> fired;
    std::vector<boost::any> arguments;
};

// The exact sequence a serial walk fires for one set of tool "voltaic" and type "transient": four
// names per event, so 16 + 4 * results entries in all.
std::vector<std::string> set_events(std::string const& id, int results) {
    std::vector<std::string> out;
    auto group = [&](std::string const& family, bool begin) {
        std::vector<std::string> g = {family, family + ":" + id, family + ":voltaic",
                                      family + ":voltaic:transient"};
        // End events run from the most specific name to the bare one, mirroring begin, so a
        // begin/end pair nests like brackets.
        if (!begin)
            g = std::vector<std::string>(g.rbegin(), g.rend());
        out.insert(out.end(), g.begin(), g.end());
    };
    group("resdbapi:set:begin", true);
    // One data begin and one data end enclose all results of the set, however many data files hold
    // them.
    group("resdbapi:data:begin", true);
    for (int r = 0; r < results; ++r) {
        out.push_back("resdbapi:result");
        out.push_back("resdbapi:result:" + id);
        out.push_back("resdbapi:result:voltaic");
        out.push_back("resdbapi:result:voltaic:transient");
    }
    group("resdbapi:data:end", false);
    group("resdbapi:set:end", false);
    return out;
}

class resdb_walk : public resdb_test::scratch {
protected:
    // A set "tran" of `results` results, 32 per data file, written and read back.
    void write(int results, int points = 3) {
        // Tests reopen the same path "r" with a repository of their own, so they walk what was
        // read back and not the objects built here.
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("tran");
        resdbapi::result_point p = resdb_test::make_double_set(s, results);
        for (int k = 0; k < points; ++k) {
            // A value is the result's id plus the point's time, so results differ from each other
            // at the same point.
            resdb_test::fill_point(p, k, [](std::uint64_t id, double t) { return id + t; });
            s.add_result_point(p);
        }
        s.finish();
    }
};

} // namespace

TEST_F(resdb_walk, events_of_a_set_with_two_data_files) {
    int const results = 40;
    write(results);
    resdbapi::repository repo(path("r"));
    // All four walks use one repository, so a walk must leave it fit to be walked again. The
    // expected events are the same with and without the marker.
    for (bool parallel : {false, true}) {
        for (bool marker : {false, true}) {
            SCOPED_TRACE(std::string(parallel ? "parallel" : "serial") +
                         (marker ? ", marked" : ""));
            // Built anew in each pass: the lists start empty, and the subscriptions of the
            // previous pass are gone.
            recorder rec({"tran", "voltaic", "voltaic:transient"});
            parallel ? repo.walk_hierarchy_parallel(marker) : repo.walk_hierarchy(marker);
            std::vector<std::string> expected = {"resdbapi:repository:begin"};
            auto const set = set_events("tran", results);
            expected.insert(expected.end(), set.begin(), set.end());
            expected.push_back("resdbapi:repository:end");
            // Four groups of four names plus four names for each of the 40 results: 176, or 178
            // with the two repository events.
            EXPECT_EQ(set.size(), 16u + 4u * results);
            if (!parallel) {
                EXPECT_EQ(rec.fired, expected);
            } else {
                // Results of different data files may interleave; everything else is in order.
                std::multiset<std::string> const got(rec.fired.begin(), rec.fired.end());
                // The multiset ignores order but still counts repeats, so a lost or doubled result
                // event fails here.
                EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end()));
                // The first nine are repository begin, four set begin and four data begin names;
                // the last nine mirror them. Together they show that no result event falls outside
                // the data events, even in parallel.
                EXPECT_EQ(std::vector<std::string>(rec.fired.begin(), rec.fired.begin() + 9),
                          std::vector<std::string>(expected.begin(), expected.begin() + 9));
                EXPECT_EQ(std::vector<std::string>(rec.fired.end() - 9, rec.fired.end()),
                          std::vector<std::string>(expected.end() - 9, expected.end()));
            }
        }
    }
}

TEST_F(resdb_walk, results_in_data_file_order_with_their_values_loaded) {
    write(70, 5); // data files of 32, 32 and 6 results
    resdbapi::repository const repo(path("r"));
    resdbapi::set const& s = repo.get_set("tran");
    std::mutex mutex;
    std::map<std::uint64_t, std::vector<std::uint64_t>> order; // data file -> result ids as walked
    std::map<std::uint64_t, resdbapi::data const*> first_values;
    bool all_loaded = true;
    osprey::event::tracker t;
    t.track(osprey::event::connect("resdbapi:result", [&](boost::any& a) {
        // any_cast needs the exact pointer type. The repository is const here, so the walk passes
        // `result const*`; a cast to `result*` would throw.
        auto const* r = boost::any_cast<resdbapi::result const*>(a);
        std::uint64_t const f = r->get_data_file_index();
        // Data files may walk on different threads, and the flag and both maps are shared between
        // them.
        std::lock_guard<std::mutex> hold(mutex);
        all_loaded = all_loaded && r->has_data() && r->get_data().num_points == 5;
        order[f].push_back(r->get_id().get_number());
        // The first result of the data file keeps the same values while the file's results
        // walk: the file is loaded once for them.
        auto const& first = s.get_data_files().at(f).get_results().front();
        // Addresses are compared, not values: if the first result's data were released or replaced
        // while later results of the file walk, all_loaded would turn false.
        if (first_values.count(f) == 0)
            first_values[f] = &first->get_data();
        else
            all_loaded = all_loaded && first->has_data() && &first->get_data() == first_values[f];
    }));
    repo.walk_hierarchy_parallel(false);
    EXPECT_TRUE(all_loaded);
    ASSERT_EQ(order.size(), 3u);
    for (auto const& [f, ids] : order) {
        std::vector<std::uint64_t> expected;
        for (resdbapi::result const* r : s.get_data_files().at(f).get_results())
            expected.push_back(r->get_id().get_number());
        // Within a data file the stored order holds even in a parallel walk. The order between
        // data files is left unchecked.
        EXPECT_EQ(ids, expected) << "data file " << f;
    }
    // The walk releases what it loaded: afterwards no data file counts as loaded and no result
    // holds values.
    for (auto const& f : s.get_data_files()) {
        EXPECT_FALSE(f.is_loaded());
        for (resdbapi::result const* r : f.get_results())
            EXPECT_FALSE(r->has_data());
    }
}

// The outer set has no results of its own, yet its data end fires, and does so before the inner
// set begins. The outer set's end comes last, after everything nested in it.
TEST_F(resdb_walk, nested_sets_and_read_only_arguments) {
    resdbapi::repository repo;
    resdbapi::set& outer = repo.create_set("outer");
    outer.tool = "voltaic";
    outer.type = "monte_carlo";
    resdbapi::set& inner = outer.create_set("inner");
    inner.tool = "voltaic";
    inner.type = "transient";
    resdbapi::result_point p = resdb_test::make_double_set(inner, 1);
    inner.add_result_point(p);

    std::vector<std::string> fired;
    std::vector<bool> read_only;
    osprey::event::tracker t;
    for (std::string const name :
         {"resdbapi:set:begin", "resdbapi:data:end", "resdbapi:result:inner",
          "resdbapi:set:end:voltaic:monte_carlo", "resdbapi:set:begin:inner"}) {
        t.track(osprey::event::connect(name, [&, name](boost::any& a) {
            fired.push_back(name);
            // typeid keeps the constness of what a pointer points to, so `set*` and `set const*`
            // compare as different types.
            read_only.push_back(a.type() == typeid(resdbapi::set const*) ||
                                a.type() == typeid(resdbapi::result const*));
        }));
    }
    // The cast selects the const walk; called on `repo` directly, the modifiable overload would be
    // chosen.
    static_cast<resdbapi::repository const&>(repo).walk_hierarchy(false);
    EXPECT_EQ(fired, (std::vector<std::string>{"resdbapi:set:begin", "resdbapi:data:end",
                                               "resdbapi:set:begin", "resdbapi:set:begin:inner",
                                               "resdbapi:result:inner", "resdbapi:data:end",
                                               "resdbapi:set:end:voltaic:monte_carlo"}));
    EXPECT_EQ(read_only, std::vector<bool>(fired.size(), true));

    fired.clear();
    read_only.clear();
    repo.walk_hierarchy_parallel(false);
    EXPECT_EQ(read_only, std::vector<bool>(fired.size(), false))
        << "the modifiable walk passes modifiable pointers";
}

TEST_F(resdb_walk, an_empty_repository_and_a_set_named_as_its_tool) {
    resdbapi::repository repo;
    {
        // Without suffixes the recorder still listens to all seven bare names, so seeing just two
        // events shows that no set, data or result event fired.
        recorder rec({});
        repo.walk_hierarchy(false);
        EXPECT_EQ(rec.fired, (std::vector<std::string>{"resdbapi:repository:begin",
                                                       "resdbapi:repository:end"}));
    }
    resdbapi::set& s = repo.create_set("voltaic");
    s.tool = "voltaic";
    int calls = 0;
    osprey::event::tracker t;
    // The id and the tool yield the same event name, so this single subscription is called twice
    // for one set.
    t.track(osprey::event::connect("resdbapi:set:begin:voltaic", [&](boost::any&) { ++calls; }));
    repo.walk_hierarchy(false);
    EXPECT_EQ(calls, 2) << "once for the id, once for the tool";
}

TEST_F(resdb_walk, a_subscriber_error_ends_the_walk) {
    write(40);
    resdbapi::repository repo(path("r"));
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        // The two throwers fail at different depths: one before any result is reached, the other
        // at the first result.
        for (std::string const thrower : {"resdbapi:data:begin", "resdbapi:result"}) {
            std::atomic<int> results{0};
            std::atomic<bool> data_end{false};
            osprey::event::tracker t;
            t.track(osprey::event::connect(
                thrower, [](boost::any&) { throw std::runtime_error("subscriber"); }));
            t.track(
                osprey::event::connect("resdbapi:result:tran", [&](boost::any&) { ++results; }));
            t.track(
                osprey::event::connect("resdbapi:data:end", [&](boost::any&) { data_end = true; }));
            EXPECT_THROW(parallel ? repo.walk_hierarchy_parallel(false)
                                  : repo.walk_hierarchy(false),
                         std::runtime_error);
            // The bare result name fires before "resdbapi:result:tran", so a throw from it keeps
            // the suffixed subscriber from being called for that result.
            EXPECT_EQ(results.load(), 0) << thrower;
            // A failed walk fires no data end, so a subscriber cannot count on the end event to
            // clean up.
            EXPECT_FALSE(data_end.load());
            // Gives the next pass an unloaded repository to start from, whatever the interrupted
            // walk left in memory.
            repo.unload();
        }
    }
}

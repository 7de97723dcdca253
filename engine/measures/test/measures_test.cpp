// The measure base, the dependency tree and the measurement store, with fake measure kinds:
// orders and levels, cycles, duplicate names, per-point publication, retirement after the
// first point, finalisation and the gathered requirements.
#include "voltaic/circuit/save_restore.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"

#include "voltaic_test/capture.h"

#include <osprey/event/tracker.h>
#include <osprey/parameter_container.h>

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vo = voltaic::output;

namespace {

// A fake kind: uses the measures it names, records what the store asks of it, files one value.
class fake : public vo::measure {
public:
    fake(std::string n, std::vector<std::string> used = {})
        : measure(std::move(n)), uses(std::move(used)) {}
    // The names go into the tree while the measure is being saved, so an edge may name a measure
    // that is saved later or never. The tests use this to save a user before what it uses, and to
    // name a "ghost" that nobody holds.
    void resolve_storage(vo::measurements& store) override {
        if (fail_binding)
            throw vo::invalid("cannot bind " + name);
        for (auto const& u : uses)
            store.get_tree().add_measure_dependency(name, u);
    }
    // The switches act in a fixed order: the call is counted, then the retirement is marked, then
    // the throw or the returned status follows. A fake that throws still shows the call in
    // evaluations, which lets a test tell "called and failed" from "not called".
    granite::status evaluate(vo::sweep_point const&) override {
        ++evaluations;
        if (retire)
            evaluation_state = vo::evExprRetired;
        if (throw_on_evaluate)
            throw std::runtime_error("no value at this point");
        return result_status;
    }
    granite::status finalize(vo::sweep_point const&) override {
        ++finalisations;
        if (throw_on_finalize)
            throw std::runtime_error("no samples");
        return finalize_status;
    }
    // The value is filed under the measure's own result identifier, so fakes with different
    // identifiers don't overwrite each other. With files_value false the container stays empty,
    // which makes the store send no record for this measure.
    void get_values(vo::measure_values& v) override {
        if (files_value)
            v.set_value(result, value);
    }
    // The base runs first so that its own handling of the run is kept, and one column with the
    // measure's name is then appended. Because the append happens in call order, the position in
    // h.results shows the order in which the store asked.
    void get_headers(vo::header& h, osprey::id const& run) override {
        measure::get_headers(h, run);
        vo::result_header c;
        c.name = name;
        h.results.push_back(c);
    }
    vo::measure* copy() const override { return new fake(*this); }
    // The static request is returned whatever asks says, while the dynamic one below is replaced
    // by a default request when asks is false. This lets a test give a kind a static step that
    // must not turn up in the dynamic result.
    vo::measure_requirements get_static_measure_requirements() const override { return req; }
    vo::measure_requirements get_dynamic_measure_requirements() const override {
        return asks ? req : vo::measure_requirements();
    }
    bool asks_dynamic_steps() const override { return asks; }
    bool save_measure_data(voltaic::save_restore&) const override {
        ++saves;
        return save_ok;
    }

    std::vector<std::string> uses;
    bool files_value = true; // false: a kind that keeps its result to the end
    bool fail_binding = false;
    bool retire = false;
    bool save_ok = true;
    bool throw_on_evaluate = false;
    bool throw_on_finalize = false;
    granite::status result_status;
    granite::status finalize_status;
    double value = 1.0;
    vo::measure_requirements req;
    bool asks = true; // false: a kind that never asks for a dynamic step (req is static only)
    // Atomic because the store may evaluate measures in worker tasks, while the test reads the
    // count on its own thread.
    std::atomic<int> evaluations{0};
    int finalisations = 0;
    // Mutable because save_measure_data is const and still has to count its calls.
    mutable int saves = 0;

    // std::atomic can't be copied, so the class needs a written copy constructor for copy(). The
    // call counters are left out of the list and start again from 0, so a copy doesn't inherit the
    // calls made on its source.
    fake(fake const& o)
        : measure(o), uses(o.uses), fail_binding(o.fail_binding), retire(o.retire),
          save_ok(o.save_ok), throw_on_evaluate(o.throw_on_evaluate),
          throw_on_finalize(o.throw_on_finalize), result_status(o.result_status),
          finalize_status(o.finalize_status), value(o.value), req(o.req), asks(o.asks) {}
};

std::vector<std::string> names(std::vector<vo::measure*> const& ms) {
    std::vector<std::string> out;
    for (auto const* m : ms)
        out.push_back(m->get_name());
    return out;
}

// Keeps a level that holds no measures as an empty inner list instead of dropping it, so a
// comparison also checks the number of levels and the place of each one.
std::vector<std::vector<std::string>> names(vo::measure_tree::level_list const& levels) {
    std::vector<std::vector<std::string>> out;
    for (auto const& l : levels)
        out.push_back(names(l));
    return out;
}

// Records "output::measure_results" as texts; the events come from worker threads.
class result_listener {
public:
    using describe = std::function<std::string(vo::measure_results const&)>;
    // The describe function turns a record into text while the callback runs, so no pointer to the
    // record is kept after the event returns. By default the text is just the measure's name.
    explicit result_listener(describe how = [](vo::measure_results const& r) { return r.name; })
        : how_(std::move(how)) {
        tracker_.track(vo::events::nsMeasureResults.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_results* r) {
                // The lock covers both the call of how_ and the append, so a describe function
                // needs no locking of its own, but it must not call back into this listener, since
                // std::mutex isn't recursive.
                std::lock_guard g(lock_);
                heard_.push_back(how_(*r));
            }));
    }
    // Sorts a copy, because records of one level may arrive in a different order from run to run
    // when tasks send them. Tests that use this check which records came, not their sequence.
    std::vector<std::string> sorted() {
        std::lock_guard g(lock_);
        auto out = heard_;
        std::sort(out.begin(), out.end());
        return out;
    }
    void clear() {
        std::lock_guard g(lock_);
        heard_.clear();
    }

private:
    describe how_;
    std::mutex lock_;
    std::vector<std::string> heard_;
    // Declared last, so it is destroyed first: the connection ends before the mutex, the list and
    // the describe function that the callback uses are gone. Moving it above them would let a late
    // event reach dead members.
    osprey::event::tracker tracker_;
};

// Googletest builds a new fixture for each test, so every test starts with an empty store that has
// seen no point. This matters because the store drops retired measures only once, after its first
// point.
struct store_fixture : ::testing::Test {
    // The store only keeps its owner's address here.
    alignas(64) unsigned char owner_storage[64] = {};
    vo::measurements store{*static_cast<vo::measurement_owner*>(static_cast<void*>(owner_storage))};
    osprey::id run{"outp_measure_run"};
    vo::output_id oid{1, "transient", "", voltaic::anal_id::evTran};

    // The returned pointer is the object handed to the store, and the tests set switches and read
    // counters through it afterwards. If save_measure throws, nothing is returned, which is how
    // the duplicate test sees its exception.
    fake* add(std::string const& n, std::vector<std::string> used = {}) {
        auto* f = new fake(n, std::move(used));
        store.save_measure(f);
        return f;
    }
    // Builds a point with one sweep value, the time, in slot 0. The tests read it back through
    // values[0] to see which point a record belongs to.
    vo::sweep_point point(double t) const {
        vo::sweep_point p(oid, 1);
        p.values[0] = {"time", "seconds", "", t};
        return p;
    }
};

} // namespace

TEST(measure_base, defaults_succeed_and_numbering_starts_the_header_counter) {
    fake m("m1");
    EXPECT_EQ(m.type_text, "measure");
    EXPECT_TRUE(m.output_flag);
    EXPECT_EQ(m.result.serial, 0u);
    // The second number of the identifier becomes the starting header counter, here 3 from {7, 3}.
    m.set_result_id({7, 3});
    EXPECT_EQ(m.header_counter, 3u);
    // The qualified call goes past the override in fake and reaches the base, whose default is
    // what is checked here. A plain call would return the fake's req instead.
    vo::measure_requirements const r = m.measure::get_static_measure_requirements();
    EXPECT_FALSE(r.has_maxstep);
    EXPECT_EQ(r.start_anchor, vo::measure_requirements::evUnset);
    // "No limit" is held as the largest double, not 0, so taking the minimum over several requests
    // works without a special case. has_maxstep tells whether a real request was made.
    EXPECT_EQ(r.maxstep, std::numeric_limits<double>::max());
    EXPECT_FALSE(m.measure::asks_dynamic_steps());
    voltaic::save_restore restart;
    EXPECT_TRUE(m.measure::save_measure_data(restart));
    EXPECT_GE(m.get_mem_usage(), sizeof(vo::measure));
}

TEST(measure_records, values_replace_by_identifier_and_results_share_parameters) {
    vo::measure_values v;
    v.set_value({1, 1}, 1.0);
    // Same identifier as the line before, so 2.0 takes the place of 1.0, and two entries remain
    // after three calls.
    v.set_value({1, 1}, 2.0);
    v.set_value({1, 2}, 3.0);
    EXPECT_EQ(v.real_values.size(), 2u);
    EXPECT_EQ(v.real_values.at({1, 1}), 2.0);

    vo::measure_result a("m1", "measure_max");
    a.set_param("yunits", "V");
    // The copy shares the parameter container with a: sweep_name set through b is then found
    // through a. Code that copies a result and changes its parameters changes the source as well.
    vo::measure_result b(a);
    b.set_param("sweep_name", "time");
    EXPECT_TRUE(a.get_params()->has_param("sweep_name"));
    vo::sweep_point const p(vo::output_id(), 1);
    // Adding a point turns the result into a waveform of real values. The copy b was made earlier
    // and doesn't get the point, so a now reports more memory than b.
    a.add_waveform_point(p, 0.5);
    EXPECT_EQ(a.value_form, vo::measure_result::evReal);
    EXPECT_EQ(a.result_form, vo::measure_result::evWaveform);
    EXPECT_GT(a.get_mem_usage(), b.get_mem_usage());
}

// A measure's level is one more than the highest level among those it uses, and 0 if it uses none.
// In the diamond D is 0, B and C are 1, and A is 2. In the row with the unsaved X, the name still
// takes level 0 but has no measure to list, so level 0 is empty and A stands at level 1.
TEST(measure_tree, orders_and_levels) {
    struct row {
        char const* why;
        std::vector<std::pair<std::string, std::string>> uses; // user, used
        std::vector<std::string> saved;
        std::vector<std::string> order;
        std::vector<std::vector<std::string>> levels;
    } const rows[] = {
        {"empty", {}, {}, {}, {}},
        {"chain",
         {{"A", "B"}, {"B", "C"}},
         {"A", "B", "C"},
         {"C", "B", "A"},
         {{"C"}, {"B"}, {"A"}}},
        {"diamond",
         {{"A", "B"}, {"A", "C"}, {"B", "D"}, {"C", "D"}},
         {"A", "B", "C", "D"},
         {"D", "B", "C", "A"},
         {{"D"}, {"B", "C"}, {"A"}}},
        {"an unsaved name counts as level 0", {{"A", "X"}}, {"A"}, {"A"}, {{}, {"A"}}},
        {"a repeated dependency changes nothing",
         {{"A", "B"}, {"A", "B"}},
         {"A", "B"},
         {"B", "A"},
         {{"B"}, {"A"}}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        vo::measure_tree t;
        std::vector<std::unique_ptr<fake>> held;
        // Edges go in before the measures, as they may in the store, so the order must come from
        // the edges and not from the order of saving. The chain row saves A first and still
        // expects C first.
        for (auto const& [u, v] : r.uses)
            t.add_measure_dependency(u, v);
        for (auto const& n : r.saved) {
            // The tree's map holds plain pointers, so held has to own the fakes for as long as the
            // tree is asked for orders.
            held.push_back(std::make_unique<fake>(n));
            t.measures[n] = held.back().get();
            t.add_measure_to_graph(n);
        }
        EXPECT_EQ(names(t.get_evaluate_order()), r.order);
        EXPECT_EQ(names(t.get_parallel_evaluate_order()), r.levels);
    }
    vo::measure_tree t;
    // An empty name on either side and a measure that uses itself are ignored without making a
    // vertex. The proof is the last check: the next name added receives vertex number 0.
    t.add_measure_dependency("", "B");
    t.add_measure_dependency("A", "");
    t.add_measure_dependency("A", "A");
    EXPECT_TRUE(t.get_parallel_evaluate_order().empty());
    EXPECT_EQ(t.add_measure_to_graph("first"), 0u);
}

TEST(measure_tree, independent_measures_share_level_0_in_order_of_first_mention) {
    vo::measure_tree t;
    std::vector<std::unique_ptr<fake>> held;
    for (auto const* n : {"z", "a", "m"}) {
        held.push_back(std::make_unique<fake>(n));
        t.measures[n] = held.back().get();
        t.add_measure_to_graph(n);
    }
    // Within a level the order is that in which the names first reached the graph, not the
    // alphabetical one, so z comes before a.
    EXPECT_EQ(names(t.get_parallel_evaluate_order()),
              (std::vector<std::vector<std::string>>{{"z", "a", "m"}}));
}

TEST(measure_tree, a_cycle_is_reported_with_its_chain_and_empties_the_orders) {
    vo::measure_tree t;
    fake a("A"), b("B");
    t.add_measure_dependency("A", "B");
    t.add_measure_dependency("B", "A");
    // No add_measure_to_graph is needed here: naming A and B in a dependency has already made
    // their vertices, and the map only links the names to measures.
    t.measures = {{"A", &a}, {"B", &b}};
    voltaic_test::message_capture cap({"vlt/error"});
    // Both requests look for cycles themselves, so the same chain is reported twice, once for each
    // call.
    EXPECT_TRUE(t.get_parallel_evaluate_order().empty());
    EXPECT_TRUE(t.get_evaluate_order().empty());
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"vlt/error MEASUREMENTS-7 (A) -> (B) -> (A)",
                                        "vlt/error MEASUREMENTS-7 (A) -> (B) -> (A)"}));
}

TEST(measure_tree, a_removed_measure_keeps_its_vertex_and_lookups_name_it) {
    vo::measure_tree t;
    fake a("A"), b("B");
    t.add_measure_dependency("A", "B");
    t.measures = {{"A", &a}, {"B", &b}};
    EXPECT_EQ(names(t.get_dependencies("A")), std::vector<std::string>{"B"});
    // Only the entry in the map goes, and the edge from A to B stays. The evaluation order skips
    // the vertex that has no measure, but asking for A's dependencies has to return a measure for
    // B and throws.
    t.remove_measure_from_map(&b);
    EXPECT_EQ(names(t.get_evaluate_order()), std::vector<std::string>{"A"});
    // Written as try and catch because the text is checked too: the exception names the missing
    // measure B, not A, which was asked about. A name the tree has never seen gives an empty list
    // instead of an exception.
    try {
        (void)t.get_dependencies("A");
        FAIL();
    } catch (vo::invalid_measure const& e) {
        EXPECT_STREQ(e.what(),
                     "voltaic::output::invalid_measure: Invalid measure requested (measure=B)");
    }
    EXPECT_TRUE(t.get_dependencies("nobody").empty());
}

// The graph holds the cycle A, B, A and a side edge from A to ghost. The side edge must not be
// counted as a cycle, and ghost must be left as the one name that is used without a measure.
TEST(measure_tree, forgotten_edges_and_names_nobody_holds) {
    vo::measure_tree t;
    fake a("A"), b("B");
    t.add_measure_dependency("A", "B");
    t.add_measure_dependency("A", "ghost");
    t.add_measure_dependency("B", "A");
    t.measures = {{"A", &a}, {"B", &b}};
    EXPECT_EQ(names(t.get_dependencies(&b)), (std::vector<std::string>{"A"}));
    ASSERT_EQ(t.get_cycles().size(), 1u);
    EXPECT_EQ(names(t.get_shortest_path(t.get_cycles().front())),
              (std::vector<std::string>{"A", "B", "A"}));
    // Forgetting what B uses breaks the cycle; its vertex and its users stay.
    t.remove_measure_dependencies("B");
    EXPECT_TRUE(t.get_cycles().empty());
    // With B's edge to A gone, B uses nothing and falls to level 0. A still uses B, so it lands on
    // level 1.
    EXPECT_EQ(names(t.get_parallel_evaluate_order()),
              (std::vector<std::vector<std::string>>{{"B"}, {"A"}}));
    EXPECT_EQ(t.get_unknown_dependencies(), std::vector<std::string>{"ghost"});
    t.remove_measure_dependencies("nobody");
}

TEST_F(store_fixture, an_empty_store_evaluates_and_finalises_to_success) {
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    // Even with no measures, a point does its bookkeeping: the store becomes pruned and keeps the
    // point as the current one.
    auto const s = store.evaluate_measures(run, oid, point(1e-9));
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.code, 0);
    EXPECT_TRUE(store.is_pruned());
    EXPECT_EQ(store.get_current_point().values.at(0).value, 1e-9);
    EXPECT_EQ(store.finalize_measures(run).state, 0);
}

TEST_F(store_fixture, a_second_measure_of_one_name_is_refused) {
    auto* first = add("m1");
    voltaic_test::message_capture cap({"vlt/error"});
    EXPECT_THROW(add("m1"), vo::duplicate_measure);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-6 m1"});
    // The refusal must leave the first m1 registered and usable, so it is built and evaluated once
    // after the exception.
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    (void)store.evaluate_measures(run, oid, point(0));
    EXPECT_EQ(first->evaluations, 1);
}

// The name must not stay taken after resolve_storage throws. Otherwise the corrected measure of
// the same name would be refused as a duplicate.
TEST_F(store_fixture, a_failed_binding_frees_the_name) {
    auto* bad = new fake("m1");
    bad->fail_binding = true;
    EXPECT_THROW(store.save_measure(bad), vo::invalid);
    EXPECT_NO_THROW(add("m1"));
}

TEST_F(store_fixture, users_are_evaluated_after_what_they_use_and_values_are_published) {
    // Saved before the measure it uses. The level list still places it second, because levels
    // follow the edges.
    auto* user = add("user", {"used"});
    auto* used = add("used");
    user->set_result_id({2, 1});
    used->set_result_id({1, 1});
    user->value = 5;
    auto* quiet = add("quiet");
    // output_flag only stops publication: quiet is still evaluated and still gets a header column,
    // which is why three headers are expected but only two records.
    quiet->output_flag = false;
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    EXPECT_EQ(names(store.get_levels()),
              (std::vector<std::vector<std::string>>{{"used", "quiet"}, {"user"}}));
    result_listener heard([](vo::measure_results const& r) {
        return r.name + "=" + std::to_string(r.values.real_values.begin()->second) + "@" +
               std::to_string(r.point.values[0].value);
    });
    (void)store.evaluate_measures(run, oid, point(2));
    // std::to_string prints six decimals, hence 5.000000 for the value 5 and 2.000000 for the time
    // 2.
    EXPECT_EQ(heard.sorted(),
              (std::vector<std::string>{"used=1.000000@2.000000", "user=5.000000@2.000000"}));
    EXPECT_EQ(quiet->evaluations, 1);

    // The set-up stream (kind -1) publishes nothing.
    heard.clear();
    (void)store.evaluate_measures(run, vo::output_id(0, "setup_phase", "", -1), point(0));
    EXPECT_TRUE(heard.sorted().empty());

    vo::header h;
    store.get_headers(h, run);
    ASSERT_EQ(h.results.size(), 3u);
    // Headers come level by level: used and quiet from level 0, then user from level 1 at index 2.
    EXPECT_EQ(h.results[2].name, "user");
    EXPECT_EQ(user->run_id, run);
}

TEST_F(store_fixture, failures_merge_into_the_status_and_stop_publication) {
    auto* a = add("a");
    // State 2 with code 37 must come out of evaluate_measures unchanged. The fake still files a
    // value, so only the failed state can be what holds back its record.
    a->result_status = granite::status(2, 37);
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    int heard = 0;
    osprey::event::tracker t;
    t.track(vo::events::nsMeasureResults.connect(
        [&](osprey::id, vo::output_id const&, vo::measure_results*) { ++heard; }));
    auto const s = store.evaluate_measures(run, oid, point(0));
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.code, 37);
    EXPECT_EQ(heard, 0);
}

// A measure that files no value at a point sends no record there (nobody could use it); one
// that files a value sends one at every point, with its name, and none without subscribers.
TEST_F(store_fixture, only_records_with_values_are_sent) {
    auto* quiet = add("quiet");
    quiet->files_value = false;
    add("loud");
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    (void)store.evaluate_measures(run, oid, point(0)); // nobody listens: nothing is built
    std::vector<std::string> heard;
    {
        osprey::event::tracker t;
        t.track(vo::events::nsMeasureResults.connect(
            [&](osprey::id, vo::output_id const&, vo::measure_results* r) {
                heard.push_back(r->name);
                EXPECT_EQ(r->values.real_values.size(), 1U);
            }));
        (void)store.evaluate_measures(run, oid, point(1));
        (void)store.evaluate_measures(run, oid, point(2));
    }
    // Three points are evaluated, but the tracker is connected for the last two only, and quiet
    // files nothing, so two records of loud remain.
    EXPECT_EQ(heard, (std::vector<std::string>{"loud", "loud"}));
    EXPECT_EQ(quiet->evaluations, 3) << "evaluated at every point all the same";
}

// The records name the output by the identifier the caller evaluates with, the same object
// (the output's callbacks know it by its address), on this thread and in tasks, batched or not.
TEST(measure_record_output, every_record_names_the_callers_own_identifier) {
    // Both settings are static and shared by every store in the process, so the old values are
    // kept and put back for the tests that run later.
    std::size_t const kept = vo::measurements::csSerialLevelSize;
    bool const kept_batching = vo::measurements::csBatchLevels;
    vo::measurements::csSerialLevelSize = 4;
    for (bool const batching : {true, false}) {
        // With the limit set to 4, two measures stay on the calling thread and nine are split into
        // tasks. Together with the batching switch this gives four ways of sending the records.
        for (std::size_t const n : {2U, 9U}) {
            SCOPED_TRACE(testing::Message() << "batching " << batching << ", " << n << " measures");
            vo::measurements::csBatchLevels = batching;
            alignas(64) unsigned char owner_storage[64] = {};
            vo::measurements store{
                *static_cast<vo::measurement_owner*>(static_cast<void*>(owner_storage))};
            for (std::size_t i = 0; i < n; ++i)
                store.save_measure(new fake("m" + std::to_string(i)));
            ASSERT_FALSE(store.build_measure_dependencies().failed());
            osprey::id const run{"outp_measure_run"};
            vo::output_id const oid{1, "transient", "", voltaic::anal_id::evTran};
            std::mutex lock;
            std::size_t records = 0;
            std::size_t elsewhere = 0;
            osprey::event::tracker t;
            t.track(vo::events::nsMeasureResults.connect(
                [&](osprey::id, vo::output_id const& named, vo::measure_results*) {
                    // Records of the larger level may come from several tasks at once, so both
                    // counters are changed under the lock.
                    std::lock_guard g(lock);
                    ++records;
                    // Compares addresses, not contents: an equal copy of the identifier would be
                    // counted as elsewhere.
                    elsewhere += &named != &oid ? 1 : 0;
                }));
            for (int k = 0; k < 3; ++k) {
                vo::sweep_point p(oid, 1);
                p.values[0] = {"time", "seconds", "", 1e-3 * k};
                (void)store.evaluate_measures(run, oid, p);
            }
            EXPECT_EQ(records, 3 * n);
            EXPECT_EQ(elsewhere, 0U);
        }
    }
    vo::measurements::csBatchLevels = kept_batching;
    vo::measurements::csSerialLevelSize = kept;
}

// The store counts the record subscribers at every point: one connected or gone while the
// output runs is heard, or no longer heard, from the next point on, and with none left no
// record is built.
TEST_F(store_fixture, subscribers_that_come_and_go_during_an_output_are_seen_at_the_next_point) {
    add("loud");
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    std::vector<std::string> heard;
    // heard is shared by reference between all the listeners made here, while who is copied, so
    // each connection keeps its own label after listen has returned.
    auto listen = [&](char const* who) {
        return vo::events::nsMeasureResults.connect(
            [&heard, who](osprey::id, vo::output_id const&, vo::measure_results* r) {
                heard.push_back(std::string(who) + ":" + r->name +
                                std::to_string(static_cast<int>(r->point.values[0].value)));
            });
    };
    (void)store.evaluate_measures(run, oid, point(0)); // nobody yet
    osprey::event::tracker first;
    first.track(listen("a"));
    (void)store.evaluate_measures(run, oid, point(1));
    // Held by pointer so that the connection can be ended by destroying the tracker, while the
    // first one is ended with disconnect_all. The store must notice both ways.
    auto second = std::make_unique<osprey::event::tracker>();
    second->track(listen("b"));
    (void)store.evaluate_measures(run, oid, point(2));
    first.disconnect_all();
    (void)store.evaluate_measures(run, oid, point(3));
    second.reset();
    (void)store.evaluate_measures(run, oid, point(4));
    // Point 0 has no listener, point 1 has a, point 2 has a and b, point 3 has b, and point 4 has
    // none again. The digit at the end of each text is the time of the point.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:loud1", "a:loud2", "b:loud2", "b:loud3"}));
}

TEST_F(store_fixture, a_measure_retired_at_the_first_point_leaves_the_levels) {
    auto* once = add("once");
    once->retire = true;
    auto* always = add("always");
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    (void)store.evaluate_measures(run, oid, point(0));
    (void)store.evaluate_measures(run, oid, point(1));
    // Retirement is marked during the first evaluation, and the measure is removed after that
    // point, so it runs exactly once. It is then gone from the levels that finalize_measures
    // walks, so it isn't finalised either.
    EXPECT_EQ(once->evaluations, 1);
    EXPECT_EQ(always->evaluations, 2);
    EXPECT_EQ(store.finalize_measures(run).state, 0);
    EXPECT_EQ(once->finalisations, 0);
    EXPECT_EQ(always->finalisations, 1);
    // Retiring later changes nothing: pruning happens once.
    always->retire = true;
    (void)store.evaluate_measures(run, oid, point(2));
    (void)store.evaluate_measures(run, oid, point(3));
    // Two evaluations before the finalisation and two after it. The mark set at the third one no
    // longer removes the measure, so the fourth still happens.
    EXPECT_EQ(always->evaluations, 4);
}

TEST_F(store_fixture, finalising_before_any_point_finalises_nothing) {
    auto* a = add("a");
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    // The call succeeds but reaches no measure until a point has been evaluated. Tests that look
    // at finalisation must therefore evaluate one first.
    EXPECT_EQ(store.finalize_measures(run).state, 0);
    EXPECT_EQ(a->finalisations, 0);
}

TEST_F(store_fixture, requirements_are_gathered_in_level_and_index_order) {
    auto* a = add("a");
    auto* b = add("b");
    auto* c = add("c");
    a->req.has_maxstep = true;
    a->req.maxstep = 1e-9;
    c->req.has_maxstep = true;
    c->req.maxstep = 5e-10;
    (void)b;
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    // The list starts with one element to show that requests are appended and existing ones kept.
    // a and c follow at 1 and 2, while b asks for no step and adds nothing.
    std::vector<vo::measure_requirements> list(1);
    store.get_static_measure_requirements(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].maxstep, 1e-9);
    EXPECT_EQ(list[2].maxstep, 5e-10);
    auto const d = store.get_dynamic_measure_requirements();
    EXPECT_TRUE(d.has_maxstep);
    EXPECT_EQ(d.maxstep, 5e-10);
    // Only the step was requested, so merging must leave the start and the stop anchor at their
    // unset values.
    EXPECT_EQ(d.start, std::numeric_limits<double>::max());
    EXPECT_EQ(d.stop_anchor, vo::measure_requirements::evUnset);
}

// The dynamic step against a walk over every measure of the levels, for asking and silent kinds
// over three levels: the answers change between requests (a state), a silent kind's static
// request stays in the static list, and a measure that leaves the levels at the first point
// no longer counts.
TEST_F(store_fixture, the_dynamic_step_is_the_walk_over_every_measure_of_the_levels) {
    auto* a = add("a");
    auto* quiet = add("quiet");
    auto* gone = add("gone");
    auto* c = add("c", {"a", "quiet"});
    auto* later = add("later", {"c"});
    auto* still = add("still", {"c"});
    // The silent kinds get 1e-15, smaller than any step in the table. If one of them were counted
    // in the dynamic step, it would win every row and show at once.
    for (auto* f : {quiet, still}) {
        f->asks = false;
        f->req.has_maxstep = true;
        f->req.maxstep = 1e-15;
    }
    gone->retire = true;
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    ASSERT_EQ(store.get_levels().size(), 3U);
    // The slow reference answer. It reads get_levels again on each call because the first point
    // changes the levels, so a list taken once would still count the measure that has left.
    auto const every = [&] {
        vo::measure_requirements r;
        for (auto const& level : store.get_levels())
            for (auto const* m : level) {
                auto const one = m->get_dynamic_measure_requirements();
                if (one.has_maxstep) {
                    r.has_maxstep = true;
                    r.maxstep = std::min(r.maxstep, one.maxstep);
                }
            }
        return r;
    };
    struct row {
        char const* what;
        bool after_first_point;
        double a, gone, c, later; // 0: no step
        double least;             // 0: none
    };
    // Rows marked true must stay at the end: a point can't be taken back, so once it has been
    // evaluated, the rows after it run without the retired measure. In the row "it has left" gone
    // still asks for 1e-12, and the answer is 2e-9 from a.
    std::vector<row> const rows = {
        {"nothing asks", false, 0, 0, 0, 0, 0},
        {"the last level alone", false, 0, 0, 0, 3e-9, 3e-9},
        {"the first level beats the last", false, 1e-9, 0, 0, 3e-9, 1e-9},
        {"the middle level least", false, 2e-9, 0, 5e-10, 3e-9, 5e-10},
        {"the measure to leave least", false, 2e-9, 1e-12, 0, 0, 1e-12},
        {"it has left", true, 2e-9, 1e-12, 0, 0, 2e-9},
        {"it has left, the middle level least", true, 2e-9, 1e-12, 4e-10, 3e-9, 4e-10},
        {"nothing asks any more", true, 0, 1e-12, 0, 0, 0},
    };
    bool evaluated = false;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.after_first_point && !evaluated) {
            (void)store.evaluate_measures(run, oid, point(0));
            evaluated = true;
        }
        for (auto [f, step] : {std::pair{a, r.a}, {gone, r.gone}, {c, r.c}, {later, r.later}}) {
            // 0 in the table means no request, so the step goes back to the largest double along
            // with the flag. Leaving an old step behind would mix one row into the next.
            f->req.has_maxstep = step != 0;
            f->req.maxstep = step != 0 ? step : std::numeric_limits<double>::max();
        }
        auto const got = store.get_dynamic_measure_requirements();
        auto const walked = every();
        EXPECT_EQ(got.has_maxstep, walked.has_maxstep);
        EXPECT_EQ(got.maxstep, walked.maxstep);
        EXPECT_EQ(got.has_maxstep, r.least != 0);
        // The fixed number from the table is checked beside the walk, so a mistake that the walk
        // and the store had in common would still be seen.
        if (r.least != 0) {
            EXPECT_EQ(got.maxstep, r.least);
        }
    }
    std::vector<vo::measure_requirements> list;
    store.get_static_measure_requirements(list);
    // In the last row a, c and later ask for nothing and gone has left the levels, so only quiet
    // from the first level and still from the third remain.
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].maxstep, 1e-15);
    EXPECT_EQ(list[1].maxstep, 1e-15);
}

// A level is read on this thread below the task size and in tasks from it: either way every
// measure's requirement is gathered once, the static ones in index order, and the dynamic
// step is the least of them (the smallest one last, where a lost end of a range shows).
TEST(measure_requirements_levels, every_measure_counts_below_and_above_the_task_size) {
    std::size_t const kept = vo::measurements::csSerialLevelSize;
    vo::measurements::csSerialLevelSize = 4;
    // Sizes below the limit of 4, exactly on it, just above it and well above it, so both ways of
    // reading a level and the change between them are covered.
    for (std::size_t const n : {1U, 3U, 4U, 5U, 9U, 40U}) {
        SCOPED_TRACE(n);
        alignas(64) unsigned char owner_storage[64] = {};
        vo::measurements store{
            *static_cast<vo::measurement_owner*>(static_cast<void*>(owner_storage))};
        std::vector<double> expected;
        for (std::size_t i = 0; i < n; ++i) {
            auto* f = new fake("m" + std::to_string(i));
            // Every third measure is silent, except that the last one always asks. For n = 5 the
            // measures 0, 2, 3 and 4 ask, with 6e-9, 4e-9, 3e-9 and 2e-9. The last step is 2e-9
            // for any n, since n + 1 - (n - 1) is 2.
            f->req.has_maxstep = i % 3 != 1 || i + 1 == n;
            f->req.maxstep = 1e-9 * static_cast<double>(n + 1 - i);
            if (f->req.has_maxstep)
                expected.push_back(f->req.maxstep);
            store.save_measure(f);
        }
        ASSERT_FALSE(store.build_measure_dependencies().failed());
        std::vector<vo::measure_requirements> list;
        store.get_static_measure_requirements(list);
        std::vector<double> got;
        for (auto const& r : list)
            got.push_back(r.maxstep);
        EXPECT_EQ(got, expected);
        auto const d = store.get_dynamic_measure_requirements();
        EXPECT_TRUE(d.has_maxstep);
        EXPECT_EQ(d.maxstep, 1e-9 * 2.0);
    }
    vo::measurements::csSerialLevelSize = kept;
}

TEST_F(store_fixture, restart_data_of_every_measure_even_after_a_failure) {
    auto* a = add("a");
    auto* b = add("b");
    a->save_ok = false;
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    voltaic::save_restore restart;
    // a is asked first and fails, which makes the whole answer false, but b must still be asked so
    // that its data is written.
    EXPECT_FALSE(store.save_measure_data(restart));
    EXPECT_EQ(a->saves, 1);
    EXPECT_EQ(b->saves, 1);
}

TEST_F(store_fixture, analysis_results_and_hierarchical_outputs_are_recorded) {
    // Asking alone registers nothing. The name counts as needed only after its storage has been
    // requested.
    EXPECT_FALSE(store.needs_analysis_output("onoise"));
    store.get_analysis_storage("onoise");
    EXPECT_TRUE(store.needs_analysis_output("onoise"));
    granite::circuit::id const pin;
    store.add_hier_pin_current(pin, {3, 1});
    store.add_hier_pin_current(pin, {4, 1});
    // One summing measure under the pin's name; the later request renumbers it.
    auto const& held = store.get_tree().measures;
    ASSERT_EQ(held.count(granite::circuit::id::csBadName), 1U);
    EXPECT_EQ(held.at(granite::circuit::id::csBadName)->result.serial, 4u);
    EXPECT_GT(store.get_mem_usage(), sizeof(vo::measurements));
}

// Fault: a cycle printed MEASUREMENTS-7, evaluated nothing, and the analysis passed.
TEST_F(store_fixture, a_cycle_fails_the_output_and_nothing_is_evaluated) {
    auto* a = add("a", {"b"});
    auto* b = add("b", {"a"});
    voltaic_test::message_capture cap({"vlt/error", "vlt/warning"});
    auto const built = store.build_measure_dependencies();
    // The failure is told by the build alone: evaluate_measures afterwards returns state 0 with no
    // measure run. A caller that ignores the status of the build would take the output for a
    // success.
    EXPECT_EQ(built.state, 3);
    EXPECT_EQ(built.code, 37);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error MEASUREMENTS-7 (a) -> (b) -> (a)"});
    EXPECT_EQ(store.evaluate_measures(run, oid, point(0)).state, 0);
    EXPECT_EQ(a->evaluations + b->evaluations, 0);
}

// Fault: the edges of a measure whose binding failed stayed and made a cycle with its
// successor of the same name.
TEST_F(store_fixture, a_failed_registration_leaves_no_edge) {
    add("b", {"c"});
    auto* bad = new fake("c", {"b"});
    bad->fail_binding = true;
    EXPECT_THROW(store.save_measure(bad), vo::invalid);
    // The second c uses nothing, so it stands at level 0 and b, which uses it, at level 1. An edge
    // from c back to b would close a cycle and fail the build.
    add("c");
    EXPECT_FALSE(store.build_measure_dependencies().failed());
    EXPECT_EQ(names(store.get_levels()), (std::vector<std::vector<std::string>>{{"c"}, {"b"}}));
}

// Fault: MEAS() of a name no measure holds read 0 without a word.
TEST_F(store_fixture, a_used_name_without_measure_is_warned_about_once) {
    add("a", {"ghost"});
    add("b", {"ghost"});
    voltaic_test::message_capture cap({"vlt/error", "vlt/warning"});
    // A missing name is a warning, not a failure: the state stays 0. Two measures use ghost, but
    // the warning goes by the name and comes once.
    EXPECT_EQ(store.build_measure_dependencies().state, 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning MEASUREMENT-18 ghost"});
}

// Faults: one failing measure stopped the publication of the others its body evaluated later
// (so results depended on the thread count), and an exception out of one measure left the
// rest of its level and all later levels unevaluated.
TEST_F(store_fixture,
       each_measure_publishes_by_its_own_status_and_exceptions_stay_with_their_measure) {
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The limit holds as long as this object lives, that is for one turn of the loop. One
        // thread and eight must give the same records and status.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        vo::measurements s{*static_cast<vo::measurement_owner*>(static_cast<void*>(owner_storage))};
        std::vector<fake*> made;
        for (auto const* n : {"fails", "throws", "good1", "good2"}) {
            made.push_back(new fake(n));
            s.save_measure(made.back());
        }
        made[0]->result_status = granite::status(2, 0);
        made[1]->throw_on_evaluate = true;
        // Sits one level above the others, so its record shows that the failure and the exception
        // in level 0 didn't stop the next level.
        auto* later = new fake("later", {"good1"});
        s.save_measure(later);
        ASSERT_FALSE(s.build_measure_dependencies().failed());
        result_listener heard;
        voltaic_test::message_capture cap({"vlt/error"});
        auto const st = s.evaluate_measures(run, oid, point(0));
        EXPECT_EQ(heard.sorted(), (std::vector<std::string>{"good1", "good2", "later"}));
        EXPECT_EQ(st.state, 2);
        EXPECT_EQ(st.code, 37); // the failure without a code still gets the output failure's
        EXPECT_EQ(cap.lines(), std::vector<std::string>{
                                   "vlt/error MEASUREMENT-16 throws|no value at this point"});
        EXPECT_EQ(later->evaluations, 1);
    }
}

// A level of many measures is split among tasks, a small one runs on the calling thread: either
// way every measure is evaluated once per point and publishes by its own status.
TEST_F(store_fixture, a_large_level_is_evaluated_in_parallel_chunks_like_a_small_one) {
    for (int threads : {1, 8}) {
        for (int count : {3, 1000}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count));
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            vo::measurements s{
                *static_cast<vo::measurement_owner*>(static_cast<void*>(owner_storage))};
            std::vector<fake*> made;
            for (int i = 0; i < count; ++i) {
                made.push_back(new fake("m" + std::to_string(i)));
                s.save_measure(made.back());
            }
            // One failing measure in the level, so one record fewer than measures is expected: 2
            // of 3, or 999 of 1000. Its state must also survive the merging of the statuses from
            // the tasks.
            made[1]->result_status = granite::status(2, 37);
            ASSERT_FALSE(s.build_measure_dependencies().failed());
            result_listener heard;
            auto const st = s.evaluate_measures(run, oid, point(0));
            EXPECT_EQ(st.state, 2);
            EXPECT_EQ(heard.sorted().size(), static_cast<std::size_t>(count - 1));
            for (auto const* m : made)
                EXPECT_EQ(m->evaluations, 1) << m->get_name();
        }
    }
}

// Fault: a finalisation that failed with code 0 ended the run "FAIL" with exit code 0.
TEST_F(store_fixture, finalisation_failures_carry_code_37_and_exceptions_are_reported) {
    auto* quiet_failure = add("quiet_failure");
    quiet_failure->finalize_status = granite::status(2, 0);
    auto* thrower = add("thrower");
    thrower->throw_on_finalize = true;
    auto* fine = add("fine");
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    (void)store.evaluate_measures(run, oid, point(0));
    // Installed after the point has been evaluated, so it holds only messages from the
    // finalisation. quiet_failure returns a status and prints nothing, so the one line belongs to
    // thrower.
    voltaic_test::message_capture cap({"vlt/error"});
    auto const st = store.finalize_measures(run);
    EXPECT_EQ(st.state, 2);
    EXPECT_EQ(st.code, 37);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-17 thrower|no samples"});
    // fine is saved after both failing measures, so its count shows that neither the failed status
    // nor the exception ended the walk early.
    EXPECT_EQ(fine->finalisations, 1);
}

TEST_F(store_fixture, the_level_dump_names_groups_from_1) {
    add("used");
    add("user", {"used"});
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    voltaic_test::message_capture cap({"vlt/stdout_string"});
    vo::measurements::dump_measure_list(store.get_levels());
    std::string text;
    // Each captured line starts with the message kind, which is cut off here before the pieces are
    // joined. The texts carry their own line breaks, so they are joined without adding any.
    std::string const prefix = "vlt/stdout_string  ";
    for (auto const& l : cap.lines())
        text += l.substr(prefix.size());
    EXPECT_EQ(text,
              "\n==begin td_parallel_measure_list vector==\n   --GROUP 1--\n        measure: used\n"
              "   --GROUP 2--\n        measure: user\n==end td_parallel_measure_list vector==\n\n");
}

// The chain text is the breadth-first trail: a measure finished before the cycle closes is part
// of it even though it lies outside the cycle.
TEST(measure_tree, the_cycle_text_holds_what_the_search_finished_first) {
    vo::measure_tree t;
    fake a("A"), x("X"), c("C"), b("B");
    // The search starts at A and reaches X and C. X uses nothing and is finished at once, then C
    // leads to B, and B leads back to A, which closes the cycle. The real cycle is A, C, B, A, and
    // X appears only because it was visited on the way.
    t.add_measure_dependency("A", "X");
    t.add_measure_dependency("A", "C");
    t.add_measure_dependency("C", "B");
    t.add_measure_dependency("B", "A");
    t.measures = {{"A", &a}, {"X", &x}, {"C", &c}, {"B", &b}};
    voltaic_test::message_capture cap({"vlt/error"});
    EXPECT_TRUE(t.get_evaluate_order().empty());
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{"vlt/error MEASUREMENTS-7 (A) -> (X) -> (C) -> (B) -> (A)"});
}

#include "osprey/event/containers.h"
#include "osprey/event/tracker.h"
#include "osprey/event/transmitter.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using osprey::event::transmitter;

TEST(events, fire_reaches_only_handlers_of_the_same_argument_count_in_order) {
    transmitter t;
    std::vector<std::string> seen;
    t.connect("e", [&](boost::any& a) { seen.push_back("1a:" + boost::any_cast<std::string>(a)); });
    t.connect("e", [&](boost::any& a) { seen.push_back("1b:" + boost::any_cast<std::string>(a)); });
    t.connect("e", [&](boost::any&, boost::any& b) {
        seen.push_back("2:" + std::to_string(boost::any_cast<int>(b)));
    });
    t.connect("e", [&] { seen.push_back("0"); });
    t.fire("e", "x"); // a character string arrives as std::string
    t.fire("e", std::string("y"), 7);
    t.fire("e");
    t.fire("absent", 1); // nobody listens: nothing happens
    EXPECT_EQ(seen, (std::vector<std::string>{"1a:x", "1b:x", "2:7", "0"}));
}

TEST(events, arguments_are_copies_and_pointers_reach_the_callers_record) {
    transmitter t;
    int record = 1;
    t.connect("e", [](boost::any& v, boost::any& p) {
        boost::any_cast<int&>(v) = 99; // changes only the copy
        ++*boost::any_cast<int*>(p);   // records travel by pointer
    });
    int value = 5;
    t.fire("e", value, &record);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(record, 2);
}

// Counts its copies: an event nobody listens to must cost a look-up, never a copy.
struct copy_counter {
    explicit copy_counter(int& c) : copies(&c) {}
    copy_counter(copy_counter const& o) : copies(o.copies) { ++*copies; }
    copy_counter& operator=(copy_counter const&) = default;
    int* copies;
};

TEST(events, an_absent_name_or_another_argument_count_copies_no_argument) {
    transmitter t;
    int copies = 0;
    copy_counter const arg(copies);
    t.connect("e", [](boost::any&, boost::any&) {});
    t.fire("absent", arg, arg, arg);
    t.fire("e", arg, arg, arg); // "e" has no three-argument signal
    t.fire("e", arg);
    EXPECT_EQ(copies, 0);
    t.fire("e", arg, arg);
    EXPECT_GT(copies, 0);
}

TEST(events, handler_exceptions_reach_the_firing_code) {
    transmitter t;
    t.connect("e", [](boost::any&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(t.fire("e", 1), std::runtime_error);
}

TEST(events, five_arguments_and_has_event) {
    transmitter t;
    int sum = 0;
    auto c = t.connect(
        "e", [&](boost::any& a, boost::any& b, boost::any& c3, boost::any& d, boost::any& e) {
            sum = boost::any_cast<int>(a) + boost::any_cast<int>(b) + boost::any_cast<int>(c3) +
                  boost::any_cast<int>(d) + boost::any_cast<int>(e);
        });
    EXPECT_TRUE(t.has_event("e", 5));
    EXPECT_FALSE(t.has_event("e", 1));
    t.fire("e", 1, 2, 3, 4, 5);
    EXPECT_EQ(sum, 15);
    c.disconnect();
    EXPECT_FALSE(t.has_event("e", 5));
}

TEST(events, concurrent_fire_from_a_parallel_loop_counts_every_call) {
    transmitter t;
    std::atomic<long> total{0};
    t.connect("output::measure_results", [&](boost::any& a) { total += boost::any_cast<long>(a); });
    tbb::parallel_for(0L, 20000L, [&](long i) { t.fire("output::measure_results", i); });
    EXPECT_EQ(total.load(), 20000L * 19999L / 2);
}

TEST(events, clear_disconnects_everything) {
    transmitter t;
    int n = 0;
    t.connect("e", [&](boost::any&) { ++n; });
    t.clear();
    t.fire("e", 1);
    EXPECT_EQ(n, 0);
}

TEST(events, global_transmitter_and_free_functions) {
    int n = 0;
    auto c = osprey::event::connect("test::global",
                                    [&](boost::any& a) { n += boost::any_cast<int>(a); });
    osprey::event::fire("test::global", 3);
    c.disconnect();
    osprey::event::fire("test::global", 3);
    EXPECT_EQ(n, 3);
}

enum class et_item { device, node };

TEST(events, keyed_container_with_an_enumeration_key) {
    osprey::event::container_2arg<et_item> box;
    std::vector<int> seen;
    box.connect(et_item::device,
                [&](boost::any& a, boost::any&) { seen.push_back(boost::any_cast<int>(a)); });
    boost::any a = 4, b = 0;
    box.fire(et_item::device, a, b);
    box.fire(et_item::node, a, b); // unknown key: nothing
    EXPECT_TRUE(box.has(et_item::device));
    EXPECT_FALSE(box.has(et_item::node));
    box.clear();
    box.fire(et_item::device, a, b);
    EXPECT_EQ(seen, std::vector<int>{4});
}

TEST(events, tracker_drops_its_connections_when_destroyed_even_after_the_signal_is_gone) {
    int n = 0;
    auto t = std::make_unique<transmitter>();
    {
        osprey::event::tracker sub;
        sub.track(t->connect("e", [&](boost::any&) { ++n; }));
        t->fire("e", 1);
    }
    t->fire("e", 1);
    EXPECT_EQ(n, 1);
    auto sub = std::make_unique<osprey::event::tracker>();
    sub->track(t->connect("e", [&](boost::any&) { ++n; }));
    t.reset();   // the signal goes first
    sub.reset(); // must not touch it
    SUCCEED();
}

// A handle is the name looked up once: it must behave as firing the name at every moment of the
// signal's life, whatever was connected when the handle was made.
TEST(events, a_handle_follows_connections_disconnections_and_clears_of_its_name) {
    transmitter t;
    std::vector<std::string> seen;
    auto record = [&](char const* who) {
        return [&seen, who](boost::any& a) {
            seen.push_back(who + std::to_string(boost::any_cast<int>(a)));
        };
    };
    auto const early = t.get_handle<1>("e"); // before the name has a signal
    EXPECT_FALSE(early.has_handlers());
    early.fire(0);
    auto a = t.connect("e", record("a"));
    auto b = t.connect("e", record("b"));
    t.connect("e", [&](boost::any&, boost::any&) { seen.push_back("two"); }); // another count
    auto const late = t.get_handle<1>("e");
    EXPECT_EQ(early.handler_count(), 2U); // the handler of two arguments is another name's
    early.fire(1);
    late.fire(2);
    t.fire("e", 3);
    a.disconnect();
    EXPECT_EQ(late.handler_count(), 1U);
    early.fire(4);
    t.clear();
    EXPECT_FALSE(early.has_handlers());
    EXPECT_EQ(early.handler_count(), 0U);
    early.fire(5);
    t.connect("e", record("c")); // a signal made after the clear
    EXPECT_TRUE(late.has_handlers());
    early.fire(6);
    late.fire(7);
    transmitter::handle<1> const none;
    none.fire(8);
    EXPECT_FALSE(none.has_handlers());
    EXPECT_EQ(none.handler_count(), 0U);
    EXPECT_EQ(late.handler_count(), 1U);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3", "b4", "c6", "c7"}));
}

TEST(events, a_handle_copies_nothing_without_a_signal_and_passes_exceptions_on) {
    transmitter t;
    int copies = 0;
    copy_counter const arg(copies);
    auto const h = t.get_handle<2>("e");
    h.fire(arg, arg);
    t.connect("e", [](boost::any&, boost::any&) { throw std::runtime_error("boom"); });
    t.clear();
    h.fire(arg, arg); // cleared: no signal again
    EXPECT_EQ(copies, 0);
    t.connect("e", [](boost::any&, boost::any&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(h.fire(arg, arg), std::runtime_error);
    auto const zero = t.get_handle<0>("z");
    int n = 0;
    t.connect("z", [&] { ++n; });
    zero.fire();
    EXPECT_EQ(n, 1);
}

// Workers fire through one handle while the main thread connects and disconnects a second
// handler: the first, connected throughout, must hear every call exactly once.
TEST(events, many_threads_fire_through_a_handle_while_handlers_come_and_go) {
    transmitter t;
    std::atomic<long> total{0};
    std::atomic<long> churn{0};
    t.connect("output::device_results", [&](boost::any& a) { total += boost::any_cast<long>(a); });
    auto const h = t.get_handle<1>("output::device_results");
    std::atomic<bool> done{false};
    std::thread changer([&] {
        while (!done.load()) {
            auto c = t.connect("output::device_results", [&](boost::any&) { ++churn; });
            std::this_thread::yield();
            c.disconnect();
        }
    });
    tbb::parallel_for(0L, 200000L, [&](long i) { h.fire(i); });
    done = true;
    changer.join();
    EXPECT_EQ(total.load(), 200000L * 199999L / 2);
}

TEST(events, a_clear_while_threads_fire_through_handles_stops_the_calls_safely) {
    auto t = std::make_unique<transmitter>();
    std::atomic<long> calls{0};
    static thread_local bool heard = false; // slots run on the firing thread
    t->connect("e", [&](boost::any&) {
        ++calls;
        heard = true;
    });
    auto const h = t->get_handle<1>("e");
    std::atomic<bool> cleared{false};
    std::atomic<long> after{0};
    std::thread clearer([&] {
        while (calls.load() < 1000)
            std::this_thread::yield();
        t->clear();
        cleared = true;
    });
    tbb::parallel_for(0L, 100000L, [&](long i) {
        bool const was_cleared = cleared.load();
        heard = false;
        h.fire(i);
        if (was_cleared && heard)
            ++after;
    });
    clearer.join();
    EXPECT_GE(calls.load(), 1000);
    EXPECT_EQ(after.load(), 0); // a fire that began after the clear hears nothing
}

// Typed handlers: a handle firing their own types reaches them with the caller's objects; a fire
// by name, or a name that also has a handler of boxed values, goes through the boxed values.
TEST(events, a_typed_handler_gets_the_callers_objects_through_a_handle_and_copies_by_name) {
    transmitter t;
    int copies = 0;
    copy_counter const arg(copies);
    std::vector<std::string> seen;
    copy_counter const* got = nullptr;
    t.connect_typed<copy_counter, int>("e", [&](copy_counter const& c, int const& n) {
        got = &c;
        seen.push_back("typed:" + std::to_string(n));
    });
    auto const h = t.get_handle<2>("e");
    EXPECT_TRUE(h.has_handlers());
    h.fire(arg, 1);
    EXPECT_EQ(got, &arg);
    EXPECT_EQ(copies, 0);
    t.fire("e", arg, 2); // by name: boxed copies, cast back to the handler's types
    EXPECT_NE(got, &arg);
    EXPECT_GT(copies, 0);
    // A boxed handler after it: both hear each fire, in connection order, through the signal.
    t.connect("e", [&](boost::any&, boost::any& n) {
        seen.push_back("boxed:" + std::to_string(boost::any_cast<int>(n)));
    });
    h.fire(arg, 3);
    EXPECT_NE(got, &arg);
    // Another type of the same count is not the handler's: boxed, and the cast fails.
    EXPECT_THROW(h.fire(arg, 4L), boost::bad_any_cast);
    EXPECT_EQ(seen, (std::vector<std::string>{"typed:1", "typed:2", "typed:3", "boxed:3"}));
}

TEST(events, typed_handlers_are_called_in_connection_order_and_not_after_a_disconnection) {
    transmitter t;
    std::vector<int> seen;
    osprey::event::tracker second;
    auto first = t.connect_typed<int>("e", [&](int const& v) { seen.push_back(10 + v); });
    second.track(t.connect_typed<int>("e", [&](int const& v) { seen.push_back(20 + v); }));
    boost::signals2::connection third;
    // The third disconnects the first while it runs: later fires miss the first, not this one.
    third = t.connect_typed<int>("e", [&](int const& v) {
        seen.push_back(30 + v);
        first.disconnect();
    });
    auto const h = t.get_handle<1>("e");
    h.fire(1);
    h.fire(2);
    second.disconnect_all();
    h.fire(3);
    EXPECT_TRUE(h.has_handlers());
    third.disconnect();
    EXPECT_FALSE(h.has_handlers());
    h.fire(4);
    EXPECT_EQ(seen, (std::vector<int>{11, 21, 31, 22, 32, 33}));
    // A handler that disconnects itself runs once; one that disconnects a later one stops it
    // within the same fire, as the signal does.
    boost::signals2::connection once, later;
    once = t.connect_typed<int>("e", [&](int const& v) {
        seen.push_back(40 + v);
        once.disconnect();
        later.disconnect();
    });
    later = t.connect_typed<int>("e", [&](int const& v) { seen.push_back(50 + v); });
    h.fire(5);
    h.fire(6);
    EXPECT_EQ(seen.back(), 45);
    EXPECT_FALSE(h.has_handlers());
    t.connect_typed<int>("e", [&](int const& v) { seen.push_back(60 + v); });
    t.clear();
    EXPECT_FALSE(h.has_handlers());
    h.fire(7);
    EXPECT_EQ(seen.back(), 45);
}

// has_handlers follows connections, disconnections and clears of boxed handlers too.
TEST(events, a_handle_knows_whether_handlers_are_connected) {
    transmitter t;
    auto const h = t.get_handle<1>("e");
    EXPECT_FALSE(h.has_handlers());
    auto c = t.connect("e", [](boost::any&) {});
    EXPECT_TRUE(h.has_handlers());
    EXPECT_TRUE(t.has_event("e", 1));
    c.disconnect();
    EXPECT_FALSE(h.has_handlers());
    EXPECT_FALSE(t.has_event("e", 1));
    {
        osprey::event::tracker sub;
        sub.track(t.connect("e", [](boost::any&) {}));
        EXPECT_TRUE(h.has_handlers());
    }
    EXPECT_FALSE(h.has_handlers());
    t.connect("e", [](boost::any&) {});
    t.clear();
    EXPECT_FALSE(h.has_handlers());
    EXPECT_FALSE(transmitter::handle<1>().has_handlers());
}

// The typed calls under threads: workers fire while the main thread's second handler comes and
// goes; the first, connected throughout, hears every call exactly once.
TEST(events, many_threads_fire_typed_handlers_while_handlers_come_and_go) {
    transmitter t;
    std::atomic<long> total{0};
    std::atomic<long> churn{0};
    t.connect_typed<long>("e", [&](long const& v) { total += v; });
    auto const h = t.get_handle<1>("e");
    std::atomic<bool> done{false};
    std::thread changer([&] {
        bool boxed = false;
        while (!done.load()) {
            // Every other one boxed: the fires switch between the typed calls and the signal.
            auto c = boxed ? t.connect("e", [&](boost::any&) { ++churn; })
                           : t.connect_typed<long>("e", [&](long const&) { ++churn; });
            boxed = !boxed;
            std::this_thread::yield();
            c.disconnect();
        }
    });
    tbb::parallel_for(0L, 200000L, [&](long i) { h.fire(i); });
    done = true;
    changer.join();
    EXPECT_EQ(total.load(), 200000L * 199999L / 2);
}

TEST(events, a_clear_while_threads_fire_typed_handlers_stops_the_calls) {
    transmitter t;
    std::atomic<long> calls{0};
    static thread_local bool heard = false;
    t.connect_typed<long>("e", [&](long const&) {
        ++calls;
        heard = true;
    });
    auto const h = t.get_handle<1>("e");
    std::atomic<bool> cleared{false};
    std::atomic<long> after{0};
    std::thread clearer([&] {
        while (calls.load() < 1000)
            std::this_thread::yield();
        t.clear();
        cleared = true;
    });
    tbb::parallel_for(0L, 100000L, [&](long i) {
        bool const was_cleared = cleared.load();
        heard = false;
        h.fire(i);
        if (was_cleared && heard)
            ++after;
    });
    clearer.join();
    EXPECT_GE(calls.load(), 1000);
    EXPECT_EQ(after.load(), 0);
}

// The named event registries: creation on connect only, order of handlers, argument counts.
#include "wavxapi/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(wavx_events, firing_an_unconnected_name_creates_nothing) {
    // The registry is shared by the whole process, so the tests use names with their own prefix.
    // Firing without a listener must be harmless, and it must not leave a signal behind that the
    // check below would find.
    wavxapi::fire_event("wavx_test:nobody", std::any(1), std::any(2));
    wavxapi::fire_progress_event("nothing", 0.5);
    EXPECT_FALSE(wavxapi::has_event_signal("wavx_test:nobody", 2));
}

TEST(wavx_events, handlers_run_in_connection_order_with_copies) {
    std::vector<std::string> calls;
    // any_cast throws when the stored type differs, so the handler relies on the event being fired
    // with an int.
    auto first = wavxapi::connect_event("wavx_test:order", [&](std::any& a, std::any& b) {
        calls.push_back("first " + std::to_string(std::any_cast<int>(a)));
        b = std::string("changed"); // must not reach the caller's value
    });
    auto second = wavxapi::connect_event("wavx_test:order",
                                         [&](std::any&, std::any&) { calls.push_back("second"); });
    std::any const mine = std::string("kept");
    wavxapi::fire_event("wavx_test:order", std::any(7), mine);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "second"}));
    EXPECT_EQ(std::any_cast<std::string>(mine), "kept");
    first.disconnect();
    calls.clear();
    // Only the second handler is left. It does not look at its arguments, so an empty one is fine.
    wavxapi::fire_event("wavx_test:order", std::any(8), std::any());
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_TRUE(wavxapi::has_event_signal("wavx_test:order", 2)); // the signal stays
    second.disconnect();
}

TEST(wavx_events, one_and_three_argument_handlers_are_never_fired_by_two_argument_events) {
    int calls = 0;
    // The number of parameters of the handler selects the signal, so one name can have a separate
    // signal for each argument count. Connecting with one and with three creates no signal for
    // two.
    auto one = wavxapi::connect_event("wavx_test:counts", [&](std::any&) { ++calls; });
    auto three = wavxapi::connect_event("wavx_test:counts",
                                        [&](std::any&, std::any&, std::any&) { ++calls; });
    wavxapi::fire_event("wavx_test:counts", std::any(), std::any());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(wavxapi::has_event_signal("wavx_test:counts", 1));
    EXPECT_FALSE(wavxapi::has_event_signal("wavx_test:counts", 2));
    // The handlers refer to the local counter and must be disconnected before it goes out of
    // scope.
    one.disconnect();
    three.disconnect();
}

TEST(wavx_events, progress_carries_text_and_fraction) {
    std::string text;
    // Starting at -1 makes a handler that never ran distinguishable from one that received a
    // fraction.
    double fraction = -1.0;
    auto c = wavxapi::connect_progress_event([&](std::any& a, std::any& b) {
        // The text arrives as a std::string although the event is fired with a literal; a cast to
        // a character pointer would throw.
        text = std::any_cast<std::string>(a);
        fraction = std::any_cast<double>(b);
    });
    wavxapi::fire_progress_event("Generating Correlation Table", 0.25);
    EXPECT_EQ(text, "Generating Correlation Table");
    EXPECT_EQ(fraction, 0.25);
    c.disconnect();
}

} // namespace

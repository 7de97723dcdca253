// The engine's channel proxies: names, payloads, and that the global and the per-object
// proxies are indistinguishable to a subscriber.
#include "voltaic/base/global_objects.h"
#include "voltaic/simulation/transmitter.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

namespace {

// Checks that the output proxies, both the namespace-level globals and the members of a
// transmitter object, send on fixed channel names and deliver equal payloads. One test compares a
// table of proxy addresses with channel names, and the others connect a subscriber, fire through a
// proxy and look at what arrived. Handlers connected with osprey::event::connect hear the whole
// process and capture locals by reference, so they are disconnected before those locals go out of
// scope.
struct channel_row {
    osprey::output::proxy const* proxy;
    char const* channel;
};

} // namespace

TEST(channels, every_proxy_sends_on_its_own_channel_with_nothing_bound) {
    voltaic::output::transmitter t;
    channel_row const rows[] = {
        {&voltaic::glFatal, "vlt/fatal"},
        {&voltaic::glError, "vlt/error"},
        {&voltaic::glWarning, "vlt/warning"},
        {&voltaic::glMessage, "vlt/message"},
        {&voltaic::glStdoutStr, "vlt/stdout_string"},
        {&voltaic::glStdoutPkt, "vlt/stdout_packet"},
        {&voltaic::glStderrStr, "vlt/stderr_string"},
        {&voltaic::glStderrPkt, "vlt/stderr_packet"},
        {&voltaic::glSummary, "vlt/warn_summary"},
        {&t.error, "vlt/error"},
        {&t.warning, "vlt/warning"},
        {&t.message, "vlt/message"},
        {&t.stdout_string, "vlt/stdout_string"},
        {&t.stdout_packet, "vlt/stdout_packet"},
        {&t.stderr_string, "vlt/stderr_string"},
        {&t.stderr_packet, "vlt/stderr_packet"},
        {&t.warn_summary, "vlt/warn_summary"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.channel);
        EXPECT_EQ(r.proxy->get_channel(), r.channel);
        // A bound count of zero means the proxy adds no arguments of its own to what the caller
        // passes.
        EXPECT_EQ(r.proxy->get_bound_count(), 0);
    }
    EXPECT_TRUE(t.verbose);
}

TEST(channels, global_and_object_proxies_reach_the_same_subscriber_alike) {
    voltaic::output::transmitter t;
    voltaic_test::message_capture cap({"vlt/error"});
    voltaic::glError.do_named_packet("TEST-1", std::string("a"), 2);
    t.error.do_named_packet("TEST-1", std::string("a"), 2);
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(cap.seen.size(), 2u);
    EXPECT_EQ(cap.seen[0].str(), "vlt/error TEST-1 a|2");
    EXPECT_EQ(cap.seen[1].str(), cap.seen[0].str());
}

TEST(channels, object_proxies_fire_on_the_global_transmitter_not_on_the_object) {
    voltaic::output::transmitter t;
    int on_object = 0, on_global = 0;
    // Listens on the object itself, under the same channel name. It stays at 0 because t.warning
    // fires on the global transmitter.
    auto c1 = t.connect("vlt/warning", [&](boost::any&) { ++on_object; });
    auto c2 = osprey::event::connect("vlt/warning", [&](boost::any&) { ++on_global; });
    t.warning.do_named_packet("TEST-2");
    c2.disconnect();
    EXPECT_EQ(on_object, 0);
    EXPECT_EQ(on_global, 1);
}

TEST(channels, warning_summary_carries_no_arguments) {
    int bare = 0, with_payload = 0;
    auto c0 = osprey::event::connect("vlt/warn_summary", [&] { ++bare; });
    // This handler needs one argument, so it would run only if the summary carried a payload. Two
    // bare firings give bare == 2 and leave this count at 0.
    auto c1 = osprey::event::connect("vlt/warn_summary", [&](boost::any&) { ++with_payload; });
    voltaic::glSummary.output();
    voltaic::output::transmitter t;
    t.warn_summary.output();
    c0.disconnect();
    c1.disconnect();
    EXPECT_EQ(bare, 2);
    EXPECT_EQ(with_payload, 0);
}

TEST(channels, texts_arrive_as_strings_even_from_character_pointers) {
    std::vector<std::string> got;
    auto c = osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        // any_cast to std::string throws if the payload holds a char const*, so the pointer passed
        // below has to be converted to a string before it is fired.
        got.push_back(boost::any_cast<std::string>(a));
    });
    char const* line = "Running parser...\n";
    voltaic::glStdoutStr.output(line);
    voltaic::output::nsTransmitter.stdout_string.output(std::string("done\n"));
    c.disconnect();
    EXPECT_EQ(got, (std::vector<std::string>{"Running parser...\n", "done\n"}));
}

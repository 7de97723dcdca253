// The relay prints what the netlist libraries send, one line a message.
#include "granite_netlist_output.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>
#include <osprey/testing/stream_capture.h>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

using granite::granite_netlist_output;
using osprey::testing::stdout_capture;

void fire_packet(std::string const& event, osprey::output::packet const& p) {
    osprey::output::packet const* sent = &p;
    osprey::event::fire(event, sent);
}

// Would catch: a wrong prefix per channel, the text and identifier swapped or left out, or a
// packet without payload printing anything but the empty text.
TEST(relay, one_line_per_packet) {
    struct row {
        char const* event;
        bool payload;
        char const* expected;
    };
    row const rows[] = {
        {"granite/packet/error", true, "* ERROR * T (PARSER-1)\n"},
        {"granite/packet/warn", true, "* WARNING * T (PARSER-1)\n"},
        {"granite/packet/info", true, "* INFO * T (PARSER-1)\n"},
        {"granite/packet/error", false, "* ERROR *  (PARSER-1)\n"},
    };
    granite_netlist_output relay;
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.event) + (r.payload ? " with payload" : " without payload"));
        osprey::output::packet p =
            r.payload ? osprey::output::packet("%1%", std::string("T")) : osprey::output::packet();
        p.set_format_name("PARSER-1");
        stdout_capture out;
        fire_packet(r.event, p);
        EXPECT_EQ(out.text(), r.expected);
    }
}

// Would catch: texts of the flattened circuit's summary not printed, or printed after the relay
// is gone (a dangling subscription).
TEST(relay, texts_only_while_it_lives) {
    auto* relay = new granite_netlist_output();
    {
        stdout_capture out;
        osprey::event::fire("granite/stdout", std::string("Devices:"));
        EXPECT_EQ(out.text(), "Devices:\n");
    }
    delete relay;
    stdout_capture out;
    osprey::event::fire("granite/stdout", std::string("Devices:"));
    osprey::output::packet p("%1%", std::string("T"));
    fire_packet("granite/packet/error", p);
    EXPECT_EQ(out.text(), "");
}

// Would catch: a wrongly typed value printed as garbage instead of the internal contract's
// bad cast reaching the firing code.
TEST(relay, wrong_value_type_is_the_senders_fault) {
    boost::any number = 4;
    EXPECT_THROW(granite_netlist_output::on_stdout(number), boost::bad_any_cast);
    EXPECT_THROW(granite_netlist_output::on_packet_error(number), boost::bad_any_cast);
}

} // namespace

// Test helpers of the engine: recording the messages sent on the engine channels and the text
// written to standard output while a test runs.
#pragma once

#include "osprey/event/transmitter.h"
#include "osprey/output/packet.h"

#include <boost/any.hpp>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace voltaic_test {

// One message as a subscriber saw it.
struct message {
    std::string channel;
    std::string id;
    std::vector<std::string> args;

    // "channel id arg1|arg2" for compact comparisons.
    [[nodiscard]] std::string str() const {
        std::string s = channel + " " + id;
        for (std::size_t i = 0; i < args.size(); ++i) s += (i ? "|" : " ") + args[i];
        return s;
    }
};

// Records every packet fired on the given channels (by default the engine's three message
// channels) while it lives.
class message_capture {
public:
    explicit message_capture(std::vector<std::string> channels = {"vlt/error", "vlt/warning",
                                                                  "vlt/message"}) {
        for (auto const& ch : channels)
            connections_.push_back(osprey::event::connect(ch, [this, ch](boost::any& a) {
                auto const* p = boost::any_cast<osprey::output::packet const*>(a);
                message m{ch, p->get_format_name(), {}};
                if (auto const* pl = p->get_payload())
                    for (std::size_t i = 0; i < pl->get_arg_count(); ++i) m.args.push_back(pl->arg_text(i));
                seen.push_back(std::move(m));
            }));
    }
    message_capture(message_capture const&) = delete;
    message_capture& operator=(message_capture const&) = delete;
    ~message_capture() {
        for (auto& c : connections_) c.disconnect();
    }

    // Every message as str(), in order.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto const& m : seen) out.push_back(m.str());
        return out;
    }

    std::vector<message> seen;

private:
    std::vector<boost::signals2::connection> connections_;
};

// Redirects std::cout into a buffer while it lives.
class stdout_capture {
public:
    stdout_capture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    stdout_capture(stdout_capture const&) = delete;
    stdout_capture& operator=(stdout_capture const&) = delete;
    ~stdout_capture() { std::cout.rdbuf(old_); }
    [[nodiscard]] std::string text() const { return buf_.str(); }

private:
    std::ostringstream buf_;
    std::streambuf* old_;
};

} // namespace voltaic_test

// A message channel: a channel name, up to four bound leading arguments and the transmitter
// it fires on. Components keep one proxy per channel ("granite/parser/error") and send:
//
//   osprey::output::proxy err("granite/parser/error");
//   err.do_named_packet("PARSER-13", section, file);
//
// The event carries the bound arguments followed by a `osprey::output::packet const*` (or a
// std::string for output()); the packet is valid only during the call.
#pragma once

#include "osprey/event/transmitter.h"
#include "osprey/export.h"
#include "osprey/output/packet.h"

#include <boost/any.hpp>

#include <array>
#include <string>

namespace osprey::output {

class OSPREY_API proxy {
public:
    explicit proxy(std::string channel, event::transmitter* t = &event::nsTransmitter)
        : channel_(std::move(channel)), transmitter_(t) {}

    // Binds one more leading argument (at most four).
    void bind(boost::any const& value);
    [[nodiscard]] int get_bound_count() const { return bound_count_; }
    [[nodiscard]] std::string const& get_channel() const { return channel_; }
    void set_channel(std::string c) { channel_ = std::move(c); }

    // Fires the bound arguments and a pointer to p; the caller keeps p.
    void do_packet(packet const& p) const;
    // Builds the named packet of id with args, sends it and releases it.
    template <class... A> void do_named_packet(std::string const& id, A const&... args) const {
        named_packet p(id, args...);
        do_packet(p);
    }
    // Fires the bound arguments and the text unchanged.
    void output(std::string const& text) const;
    void output(char const* text) const { output(std::string(text ? text : "")); }
    // Fires the bound arguments alone: with nothing bound, an event without arguments (the
    // engine's "vlt/warn_summary").
    void output() const;

private:
    template <class V> void fire_with(V const& last) const;

    std::string channel_;
    event::transmitter* transmitter_;
    std::array<boost::any, 4> bound_{};
    int bound_count_ = 0;
};

} // namespace osprey::output

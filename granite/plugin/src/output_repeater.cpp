/*
 * Merges many component channels into three common ones, by severity. The constructor subscribes a
 * handler per channel and hands each connection to the tracker base; a handler only picks the
 * target channel and leaves the sending to one shared function. The component's name is not passed
 * along.
 */
#include "output_repeater.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <string>

namespace granite {

namespace {

// The middle part of the channel names: "hco" gives "granite/hco/info", "granite/hco/warn" and
// "granite/hco/error".
char const* const csComponents[] = {"parser",     "expander", "flattened",
                                    "expression", "hco",      "topology"};

// The packet of a channel event, as it travels: the repeater passes it on unchanged.
void repeat(boost::any& value, char const* channel) {
    // any_cast matches the exact type, so a pointer to a non-const packet would not be recognised.
    // Values of other types are dropped silently.
    if (auto const* const* packet = boost::any_cast<osprey::output::packet const*>(&value))
        osprey::event::fire(channel, *packet);
    else if (auto const* text = boost::any_cast<std::string>(&value))
        osprey::event::fire(channel, *text);
}

} // namespace

granite_output_repeater::granite_output_repeater() {
    for (char const* component : csComponents) {
        std::string const prefix = std::string("granite/") + component + "/";
        track(
            osprey::event::connect(prefix + "info", [this](boost::any& a) { on_packet_info(a); }));
        track(
            osprey::event::connect(prefix + "warn", [this](boost::any& a) { on_packet_warn(a); }));
        track(osprey::event::connect(prefix + "error",
                                     [this](boost::any& a) { on_packet_error(a); }));
    }
}

granite_output_repeater::~granite_output_repeater() = default;

void granite_output_repeater::on_packet_info(boost::any& packet) {
    repeat(packet, "granite/packet/info");
}

void granite_output_repeater::on_packet_warn(boost::any& packet) {
    repeat(packet, "granite/packet/warn");
}

void granite_output_repeater::on_packet_error(boost::any& packet) {
    repeat(packet, "granite/packet/error");
}

} // namespace granite

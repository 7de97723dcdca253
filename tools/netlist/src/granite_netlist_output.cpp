/*
 * Prints on standard output whatever is fired on four named events. The constructor connects one
 * static handler to each name and gives the connection to the tracker base, so the handlers use no
 * instance state. The three packet handlers differ only in their prefix and share one printing
 * function.
 */
#include "granite_netlist_output.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <iostream>
#include <string>

namespace granite {

namespace {

void print_packet(char const* prefix, boost::any& value) {
    // The cast matches the exact pointer type, so a value holding a pointer to a non-const packet
    // throws too.
    auto const* packet = boost::any_cast<osprey::output::packet const*>(value);
    std::cout << prefix << packet->to_string() << " (" << packet->get_format_name() << ")\n";
}

} // namespace

granite_netlist_output::granite_netlist_output() {
    track(osprey::event::connect("granite/stdout", &granite_netlist_output::on_stdout));
    track(osprey::event::connect("granite/packet/info", &granite_netlist_output::on_packet_info));
    track(osprey::event::connect("granite/packet/warn", &granite_netlist_output::on_packet_warn));
    track(osprey::event::connect("granite/packet/error", &granite_netlist_output::on_packet_error));
}

granite_netlist_output::~granite_netlist_output() = default;

void granite_netlist_output::on_stdout(boost::any& text) {
    std::cout << boost::any_cast<std::string const&>(text) << "\n";
}

void granite_netlist_output::on_packet_info(boost::any& packet) {
    print_packet("* INFO * ", packet);
}

void granite_netlist_output::on_packet_warn(boost::any& packet) {
    print_packet("* WARNING * ", packet);
}

void granite_netlist_output::on_packet_error(boost::any& packet) {
    print_packet("* ERROR * ", packet);
}

} // namespace granite

// The netlist tool's printer: the tool loads no output plug-in, so this relay prints on standard
// output what the netlist libraries send. The granite plug-in re-fires every component's
// message packets on "granite/packet/info", "granite/packet/warn" and "granite/packet/error";
// texts fired on "granite/stdout" are printed as they are. It keeps no counts and prints no
// summary; one instance per process, made by the tool's init and deleted by its exit.
#pragma once

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

namespace granite {

class granite_netlist_output : public osprey::event::tracker {
public:
    // Subscribes to the four events; the destructor drops the subscriptions.
    granite_netlist_output();
    ~granite_netlist_output() override;

    // The value must hold a std::string: printed with a line end.
    static void on_stdout(boost::any& text);
    // The value must hold an osprey::output::packet const*: one line of the prefix
    // ("* INFO * ", "* WARNING * ", "* ERROR * "), the packet's text (empty without a payload)
    // and its identifier in parentheses. A value of another type throws boost::bad_any_cast
    // back into the firing code.
    static void on_packet_info(boost::any& packet);
    static void on_packet_warn(boost::any& packet);
    static void on_packet_error(boost::any& packet);
};

} // namespace granite

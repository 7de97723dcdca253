// The output repeater of the granite plug-in: forwards every message of the circuit framework's
// components (parser, expander, flattened circuit, expressions, hierarchy, topology) from their
// info, warn and error channels to the three common channels "granite/packet/info",
// "granite/packet/warn" and "granite/packet/error", where the output plug-ins print them.
#pragma once

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

namespace granite {

class granite_output_repeater : public osprey::event::tracker {
public:
    // Connects to the 18 component channels (per component: info, warn, error).
    granite_output_repeater();
    ~granite_output_repeater() override;

    // Each fires the event's packet unchanged on its common channel.
    void on_packet_info(boost::any& packet);
    void on_packet_warn(boost::any& packet);
    void on_packet_error(boost::any& packet);
};

// The repeater while the plug-in is loaded, else null.
extern granite_output_repeater* glGraniteOutputRepeater;

// The plug-in's init (returns 1) and exit.
int osprey_plugin_init_granite();
void osprey_plugin_exit_granite();

} // namespace granite

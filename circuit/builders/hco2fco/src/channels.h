// The channel the expansion walker reports on, and the guard that keeps a handler's failures
// inside the event.
#pragma once

#include <osprey/output/proxy.h>

#include <granite/util/status.h>

#include <boost/any.hpp>

#include <exception>
#include <string>

namespace granite::circuit::hco2fco {

namespace channels {
osprey::output::proxy const& error(); // "granite/expander/error"
} // namespace channels

// The status an event carries as its first value.
inline granite::status& event_status_of(boost::any& value) {
    return *boost::any_cast<granite::status*>(value);
}

// Fails the event: state 2 unless it is 3.
inline void fail(granite::status& event_status) {
    event_status.raise(granite::status::evError);
}

// Runs the handler's work. Whatever it throws is reported as "EXPANDER-64" (the item's name,
// the reason) and fails the event, so that nothing a netlist holds ends the expander's walk.
template <class Work>
void guarded(granite::status& event_status, std::string const& name, Work&& work) {
    try {
        work();
    } catch (std::exception const& e) {
        channels::error().do_named_packet("EXPANDER-64", name, std::string(e.what()));
        fail(event_status);
    } catch (...) {
        channels::error().do_named_packet("EXPANDER-64", name, std::string("unknown exception"));
        fail(event_status);
    }
}

} // namespace granite::circuit::hco2fco

// Named walk and progress events of the visualisation file library. A program connects
// handlers by name; the library's walks fire "context", "context:begin", "data:begin", "prop"
// and the others with two arguments: a pointer to the object concerned and a copy of the
// walk's argument. Long computations fire "wavx:progress" with a text and the fraction done.
// A name's signal exists once a handler was connected to it and lives as long as the process;
// firing a name nobody connected to costs one look-up. Connecting and firing may happen from
// several threads.
#pragma once

#include "wavxapi/export.h"

#include <boost/signals2/connection.hpp>

#include <any>
#include <functional>
#include <string>

namespace wavxapi {

using event_handler1 = std::function<void(std::any&)>;
using event_handler2 = std::function<void(std::any&, std::any&)>;
using event_handler3 = std::function<void(std::any&, std::any&, std::any&)>;

// Connects the handler to the name's signal of its argument count (creating the signal), after
// the handlers connected before. The library fires only two-argument events.
WAVX_API boost::signals2::connection connect_event(std::string const& name, event_handler1 handler);
WAVX_API boost::signals2::connection connect_event(std::string const& name, event_handler2 handler);
WAVX_API boost::signals2::connection connect_event(std::string const& name, event_handler3 handler);
// connect_event("wavx:progress", handler).
WAVX_API boost::signals2::connection connect_progress_event(event_handler2 handler);

// Calls the two-argument handlers of the name with copies of the values; nothing when none
// was ever connected (and no signal is created).
WAVX_API void fire_event(std::string const& name, std::any first, std::any second);
// fire_event("wavx:progress", text, fraction).
WAVX_API void fire_progress_event(std::string const& text, double fraction);

// Whether a signal exists for the name among the events of that argument count (1 to 3).
WAVX_API bool has_event_signal(std::string const& name, int arguments);

} // namespace wavxapi

// The output transmitter: the eight engine message channels as members, so that an object
// (the simulation, and through it the netlist walkers) carries its own set of proxies.
//
// The proxies fire on the framework's global transmitter, never on this object's own event
// maps, so what they send reaches the same subscribers as the global proxies of
// voltaic/base/global_objects.h. No result event goes through this class.
#pragma once

#include "osprey/event/transmitter.h"
#include "osprey/output/proxy.h"
#include "voltaic/base/export.h"

namespace voltaic::output {

class VOLTAIC_SOLVER_API transmitter : public osprey::event::transmitter {
public:
    transmitter();
    ~transmitter() override;

    osprey::output::proxy error;         // "vlt/error"
    osprey::output::proxy warning;       // "vlt/warning"
    osprey::output::proxy message;       // "vlt/message"
    osprey::output::proxy stdout_string; // "vlt/stdout_string"
    osprey::output::proxy stdout_packet; // "vlt/stdout_packet"
    osprey::output::proxy stderr_string; // "vlt/stderr_string"
    osprey::output::proxy stderr_packet; // "vlt/stderr_packet"
    osprey::output::proxy warn_summary;  // "vlt/warn_summary"
    // Progress lines are printed when set.
    bool verbose = true;
};

// The library's own instance, alive while the library is loaded.
VOLTAIC_SOLVER_API extern transmitter nsTransmitter;

} // namespace voltaic::output

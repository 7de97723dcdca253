// The engine's message channels as global proxies, usable from any engine code and from every
// device and output plug-in:
//
//   voltaic::glError.do_named_packet("INTERNAL-5", kind);   // a catalogue message on "vlt/error"
//   voltaic::glStdoutStr.output("Running parser...\n");      // a text on "vlt/stdout_string"
//
// Every proxy fires on the framework's global transmitter with no bound arguments, so a
// subscriber of a channel hears the same event whichever proxy (these or the ones of a
// voltaic::output::transmitter) sent it.
#pragma once

#include "osprey/output/proxy.h"
#include "voltaic/base/export.h"

namespace voltaic {

// Created during the library's static initialisation in this order, destroyed in reverse.
VOLTAIC_SOLVER_API extern osprey::output::proxy glFatal;     // "vlt/fatal": packets (plug-ins only)
VOLTAIC_SOLVER_API extern osprey::output::proxy glError;     // "vlt/error": packets
VOLTAIC_SOLVER_API extern osprey::output::proxy glWarning;   // "vlt/warning": packets
VOLTAIC_SOLVER_API extern osprey::output::proxy glMessage;   // "vlt/message": packets
VOLTAIC_SOLVER_API extern osprey::output::proxy glStdoutStr; // "vlt/stdout_string": texts
VOLTAIC_SOLVER_API extern osprey::output::proxy glStdoutPkt; // "vlt/stdout_packet": packets
VOLTAIC_SOLVER_API extern osprey::output::proxy glStderrStr; // "vlt/stderr_string": texts
VOLTAIC_SOLVER_API extern osprey::output::proxy glStderrPkt; // "vlt/stderr_packet": packets
VOLTAIC_SOLVER_API extern osprey::output::proxy
    glSummary; // "vlt/warn_summary": no payload (output())

} // namespace voltaic

/*
 * Binds the transmitter's channels to their vlt/ names and defines the namespace-scope object
 * nsTransmitter, which is constructed during static initialization.
 */
#include "voltaic/simulation/transmitter.h"

namespace voltaic::output {

transmitter::transmitter()
    : error("vlt/error"), warning("vlt/warning"), message("vlt/message"),
      stdout_string("vlt/stdout_string"), stdout_packet("vlt/stdout_packet"),
      stderr_string("vlt/stderr_string"), stderr_packet("vlt/stderr_packet"),
      warn_summary("vlt/warn_summary") {}

transmitter::~transmitter() = default;

transmitter nsTransmitter;

} // namespace voltaic::output

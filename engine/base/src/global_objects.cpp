#include "voltaic/base/global_objects.h"

namespace voltaic {

// One translation unit defines them all, so their construction order is the order below.
osprey::output::proxy glFatal("vlt/fatal");
osprey::output::proxy glError("vlt/error");
osprey::output::proxy glWarning("vlt/warning");
osprey::output::proxy glMessage("vlt/message");
osprey::output::proxy glStdoutStr("vlt/stdout_string");
osprey::output::proxy glStdoutPkt("vlt/stdout_packet");
osprey::output::proxy glStderrStr("vlt/stderr_string");
osprey::output::proxy glStderrPkt("vlt/stderr_packet");
osprey::output::proxy glSummary("vlt/warn_summary");

} // namespace voltaic

/*
 * Builds the run's state, prints its messages and names analysis codes.
 */
#include "context.h"

#include <cstdarg>

namespace punchcmp {

// The arena is handed the context itself; as the last member declared, it is constructed after all
// the others.
context::context(std::FILE* stream) : out(stream), mem(*this) {}

void context::print(char const* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

// Labels are picked by position, so their order must follow the numeric codes.
char const* analysis_label(int code) {
    static char const* const labels[csAnalysisCount] = {
        "INOP",  "INTR",  "INPSS", "INDC1",  "INDC2", "TR FORCE", "PSS FORCE", "AC",
        "DISTO", "NOISE", "PZ",    "DC",     "TR",    "FOUR",     "OP",        "MR",
        "PSS",   "PAC",   "PXF",   "PNOISE", "XF",    "STB"};
    return code >= 0 && code < csAnalysisCount ? labels[code] : "UNKNOWN";
}

} // namespace punchcmp

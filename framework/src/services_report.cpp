/*
 * Passes error text to output::fire, sparing callers the output header.
 */
#include "services_report.h"

#include "osprey/output/fire.h"

namespace osprey::detail {

void report_error(std::string const& text) {
    output::fire("osprey/error", text);
}

} // namespace osprey::detail

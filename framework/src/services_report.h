// Private: how the services report their own failures.
#pragma once

#include <string>

namespace osprey::detail {

// Fires the text on "osprey/error".
void report_error(std::string const& text);

} // namespace osprey::detail

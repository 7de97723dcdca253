// The pin functions of IBIS buffer kinds, in pin position order.
#pragma once

#include "granite/parser/export.h"

#include <string>
#include <vector>

namespace granite::parser {

// The pin functions of a buffer kind given by name ("three_state") or number ("4"); an empty
// list for any other kind (the comparison is exact: the grammar passes lower case). The lists
// live until the program ends.
[[nodiscard]] GRANITE_PARSER_API std::vector<std::string> const&
get_ibis_buffer_pins(std::string const& kind);

} // namespace granite::parser

// Two-way maps of the XML Jacobian dumps: reference (spice3) index to the simulator's
// external index, and reference index to node name. Both sides ordered and unique.
#pragma once

#include <boost/bimap.hpp>

#include <cstdint>
#include <string>

namespace voltaic::matrix {

using index_map = boost::bimap<std::uint64_t, std::uint64_t>;
using node_name_map = boost::bimap<std::uint64_t, std::string>;

} // namespace voltaic::matrix

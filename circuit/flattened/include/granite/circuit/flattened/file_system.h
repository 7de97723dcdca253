// The path and file queries of the circuit libraries (IBIS file keys and status, the ageing
// data file, the copies of digital modules), done by Boost.Filesystem. Boost.Filesystem is
// loaded with its companion library, opened from beside this library at the first query for
// the rest of the process: a run that reads none of these files never maps it. When the
// companion cannot be loaded, every query throws std::runtime_error naming its path and the
// loader's reason.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <string>

namespace granite::circuit::file_system {

// The key of a file: the path made absolute, then weakly canonical (links, "." and ".."
// resolved as far as the path exists); when that fails (an unreadable directory on the way),
// the absolute path's lexical normal form. In generic form (forward slashes).
GRANITE_CIRCUIT_FLATTENED_API std::string canonical_key(std::string const& path);

// Whether anything exists under the path: its status is neither the error nor the not-found
// one. A status query that fails otherwise throws boost::filesystem::filesystem_error.
GRANITE_CIRCUIT_FLATTENED_API bool exists_or_throw(std::string const& path);

// Whether the status query succeeds and finds anything under the path.
GRANITE_CIRCUIT_FLATTENED_API bool status_found(std::string const& path);

// Whether the path exists; false when the query fails.
GRANITE_CIRCUIT_FLATTENED_API bool exists(std::string const& path);

// The extension of the path's last component, its dot included ("" when it has none).
GRANITE_CIRCUIT_FLATTENED_API std::string extension(std::string const& path);

// The directory and the name joined by one separator, in generic form.
GRANITE_CIRCUIT_FLATTENED_API std::string joined(std::string const& directory,
                                                 std::string const& name);

} // namespace granite::circuit::file_system

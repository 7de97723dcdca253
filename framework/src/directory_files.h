// Private helper: the files of some directories that carry one extension.
#pragma once

#include <string>
#include <vector>

namespace osprey::detail {

// The regular files ending in extension (e.g. ".msg") of each directory, each directory's in
// name order; directories that do not exist are skipped.
std::vector<std::string> files_with_extension(std::vector<std::string> const& dirs,
                                              std::string const& extension);

} // namespace osprey::detail

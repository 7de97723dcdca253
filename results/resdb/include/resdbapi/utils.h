// Names and paths of the repository's directory tree:
//
//   <repository>/lock, <repository>/sets/<E(id)>/{lock, info, data_files/, sets/}
//   <set>/data_files/<n mod 100>/<n mod 1000>/<n>/{lock, info, results, num_points}
//
// where E is escape_filename of the set's id. None of these functions fails or touches the disk.
#pragma once

#include "resdbapi/export.h"

#include <cstdint>
#include <string>

namespace resdbapi::utils {

// The file name of a set name: each of _ # blank & * : ; \ / < > ' " becomes a token
// ("_uscr_", "_pnd_", "_spc_", "_amp_", "_ast_", "_col_", "_scol_", "_bksl_", "_fwsl_", "_lt_",
// "_gt_", "_apos_", "_quot_"); every other byte passes unchanged. Three names no directory can
// carry get tokens of their own: the empty name is "_empty_", a NUL byte is "_nul_", and the
// names "." and ".." have each dot as "_dot_", so no set name can step out of "sets".
[[nodiscard]] RESDB_API std::string escape_filename(std::string const& name);

// The set name of a file name; unescape_filename(escape_filename(s)) == s for every s. An
// underscore group that is not a token is dropped, and its closing underscore repeats the
// character of the last token seen before it (nothing when there was none).
[[nodiscard]] RESDB_API std::string unescape_filename(std::string const& file_name);

// Whether escape_filename gives this file name for some set name (so reading it back loses
// nothing): "my_set" and "_foo_" are not such names.
[[nodiscard]] RESDB_API bool is_escaped_filename(std::string const& file_name);

// left + "/" + right, with no separator doubled and nothing added to an empty left part.
[[nodiscard]] RESDB_API std::string join_path(std::string const& left, std::string const& right);

// The lock file of a directory: "runs/r1" and "runs/r1/" both give "runs/r1/lock".
[[nodiscard]] RESDB_API std::string build_lock_file_path_for_dir(std::string const& dir);
// The path with ".lock" appended ("a/info" gives "a/info.lock"); the repository itself uses
// directory locks only.
[[nodiscard]] RESDB_API std::string build_lock_file_path_for_file(std::string const& file);

// The directory of data file n below a set directory: "<set>/data_files/<n%100>/<n%1000>/<n>".
[[nodiscard]] RESDB_API std::string build_data_file_path(std::string const& set_dir,
                                                         std::uint64_t n);

} // namespace resdbapi::utils

// Clearing the way for a converter's output file.
#pragma once

#include <string>

namespace resdb2xxx::detail {

// When something stands at the path (other than "/dev/null"): a directory is refused with
// write_error "<what> <path> is a directory" and left alone; anything else is announced with
// "Remove existing file: <path>" on standard output and removed (write_error "<what> <path>"
// when nothing was removed; a failing removal raises the file-system error).
void remove_old_output(std::string const& path, std::string const& what);

// Whether the file can be created for writing now (a test open that leaves an empty file).
bool can_create(std::string const& path);

// Removes the empty regular file that can_create left at the path, if it is still empty.
void remove_empty_probe(std::string const& path) noexcept;

} // namespace resdb2xxx::detail

// Clearing the way for a converter's output file.
#pragma once

#include <future>
#include <string>

namespace resdb2xxx::detail {

// When something stands at the path (other than "/dev/null"): a directory is refused with
// write_error "<what> <path> is a directory" and left alone; anything else is announced with
// "Remove existing file: <path>" on standard output and removed (write_error "<what> <path>"
// when nothing was removed; a failing removal raises the file-system error).
void remove_old_output(std::string const& path, std::string const& what);

// As remove_old_output, but a regular file is held open across its removal and let go on a
// thread of its own: the name is gone on return, and the last close, which gives the file's
// blocks and cached pages back (milliseconds for a large file on a file system that discards
// freed blocks), runs while the caller writes the new file. The future is ready once the file
// is let go (its destructor waits for that); it is empty when nothing was held.
[[nodiscard]] std::future<void> remove_old_output_held(std::string const& path,
                                                       std::string const& what);

// Whether the file can be created for writing now (a test open that leaves an empty file).
bool can_create(std::string const& path);

// Removes the empty regular file that can_create left at the path, if it is still empty.
void remove_empty_probe(std::string const& path) noexcept;

} // namespace resdb2xxx::detail

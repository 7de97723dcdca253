// Result files that are never left cut short without the writer knowing, nor written through a
// link planted at their name.
//
// file_replacement: a temporary file beside the final name that someone writes by path (a
// library with a stream of its own) and that is renamed over the name only when complete. A
// name that holds a device or a FIFO (/dev/null, /dev/full, a pipe) is written directly: it is
// never replaced.
//
// output_file: an output stream on a file descriptor that checks every write, the flush and
// the close and keeps the first failure's errno. Two modes:
//   et_replace  - written under a file_replacement, renamed by commit(); a run that fails leaves
//                 the earlier file untouched.
//   et_in_place - written at the name itself for readers that follow the file as it grows: a
//                 link there is removed (never followed), the file is held under an exclusive
//                 advisory lock (flock) while open, and a second writer that finds it locked is
//                 refused before it truncates anything.
//
//   osprey::platform::output_file out;
//   if (!out.open(path, output_file::et_replace)) report(out.error());
//   out << ...;
//   if (!out.commit()) report(out.error());
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

namespace osprey::platform {

class OSPREY_API file_replacement {
public:
    file_replacement() = default;
    file_replacement(file_replacement const&) = delete;
    file_replacement& operator=(file_replacement const&) = delete;
    // Removes a temporary not committed.
    ~file_replacement();

    // Creates an empty temporary beside path (exclusively, so nothing at its name is followed),
    // with the mode of the file it replaces. False with error() set when it cannot.
    bool create(std::string const& path);
    // The name to write to: the temporary, or path itself when that is a device or FIFO.
    [[nodiscard]] std::string const& write_path() const { return write_path_; }
    [[nodiscard]] std::string const& path() const { return path_; }
    // Renames the temporary over path; false with error() set (the temporary removed).
    bool commit();
    // Removes the temporary; the file at path stays as it was.
    void abandon();
    [[nodiscard]] std::error_code error() const { return error_; }
    [[nodiscard]] bool active() const { return active_; }

    // Removes every temporary of this process not yet committed (the program's shutdown calls
    // it, so that no way out of a run leaves one behind).
    static void remove_pending();

private:
    std::string path_;
    std::string write_path_;
    std::error_code error_;
    bool active_ = false;
    bool direct_ = false;
};

class OSPREY_API output_file : public std::ostream {
public:
    enum et_mode { et_replace, et_in_place };

    output_file();
    output_file(output_file const&) = delete;
    output_file& operator=(output_file const&) = delete;
    // An open file is abandoned (see abandon()).
    ~output_file() override;

    // Opens path for writing in the given mode; false with error() set (and busy() for a file
    // another writer holds) when it cannot. The stream's state is cleared.
    bool open(std::string const& path, et_mode mode);
    [[nodiscard]] bool is_open() const;
    // True when the open failed because another process holds the file's lock.
    [[nodiscard]] bool busy() const { return busy_; }
    // Writes out what is buffered; false when this or any earlier write failed.
    bool flush_checked();
    // Flushes, closes and, in et_replace, renames the file over its name; false when a write,
    // the flush, the close or the rename failed (the temporary is then removed).
    bool commit();
    // Closes without completing: in et_replace the temporary is removed and the earlier file
    // stays; in et_in_place the file stays as far as it was written.
    void abandon();
    // The first failure of the open, a write, the flush, the close or the rename.
    [[nodiscard]] std::error_code error() const;
    [[nodiscard]] bool failed() const { return static_cast<bool>(error()); }
    [[nodiscard]] std::string const& path() const { return path_; }
    // Bytes handed to the stream since the open (written or buffered).
    [[nodiscard]] std::uint64_t written() const;

private:
    class descriptor_buffer;
    bool close_descriptor();

    std::unique_ptr<descriptor_buffer> buffer_;
    file_replacement replacement_;
    std::string path_;
    std::error_code open_error_;
    et_mode mode_ = et_replace;
    bool busy_ = false;
};

} // namespace osprey::platform

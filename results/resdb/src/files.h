// The repository's disk operations. Every failure raises filesystem_error naming the path;
// files are replaced through a temporary name and a rename, so a reader that takes no lock
// sees either the old or the new file, never a torn one.
#pragma once

#include "encoding.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace resdbapi::detail {

enum class et_path_kind { missing, directory, other };

// What stands at the path (links followed); a failing query raises filesystem_error.
[[nodiscard]] et_path_kind path_kind(std::string const& path);

// Creates the directory and its missing parents; an existing directory is no error, anything
// else at the path, or a failure, raises filesystem_error.
void make_directories(std::string const& path);

// What tells one version of a file from another: a file replaced by another writer differs in
// one of them. All zero for a missing file.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(file_identity const&, file_identity const&) = default;
};
[[nodiscard]] file_identity identity_of(std::string const& path);

// Replaces the file's content with the bytes: written to "<path>.tmp", then renamed over it.
// Returns the identity of the new file.
file_identity write_file_replacing(std::string const& path, std::string_view bytes);
// The same through the given temporary name (in the same directory).
file_identity write_file_replacing(std::string const& path, std::string const& temp,
                                   std::string_view bytes);

// The same for a file replaced often, such as a data file's counts: the new version is written
// over the temporary file, which is then exchanged atomically with the file, so that the temporary
// name keeps the replaced version for the next call to overwrite. No version is ever deleted:
// a deleted file frees its blocks, and on a file system mounted with "discard" that waits for
// the device, milliseconds each time. Where the file does not exist yet, or the file system
// cannot exchange, the temporary file is renamed over it as above.
file_identity write_file_exchanging(std::string const& path, std::string const& temp,
                                    std::string_view bytes);

// Appends the bytes (creating the file); returns the size the file had before.
std::uint64_t append_file(std::string const& path, std::string_view bytes);

// Cuts the file back to `size` bytes (undoing a part of an append); failures are ignored, as
// this only runs while another failure is being reported.
void cut_file(std::string const& path, std::uint64_t size) noexcept;

// A file opened for reading, as it was when opened: its size is fixed then, so bytes that a
// writer appends later are not read. Read through a buffer of its own.
class input_file {
public:
    // Null when nothing is at the path; a path that is not a regular file is corrupt_file, a
    // file that cannot be opened filesystem_error.
    [[nodiscard]] static std::unique_ptr<input_file> open(std::string const& path);

    input_file(input_file const&) = delete;
    input_file& operator=(input_file const&) = delete;
    ~input_file();

    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] std::string const& path() const { return path_; }
    // A reader of the whole file.
    [[nodiscard]] reader make_reader() { return reader(stream_, path_, size_); }
    // A block reader of the whole file, for files read once from start to end.
    [[nodiscard]] block_reader make_block_reader() { return block_reader(source_, path_, size_); }

private:
    class source : public std::streambuf {
    public:
        source(int fd, std::string const& path, std::uint64_t size);
        ~source() override;
        source(source const&) = delete;
        source& operator=(source const&) = delete;

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                         std::ios_base::openmode which) override;

    private:
        int fd_;
        std::string const& path_;
        std::uint64_t unread_;
        std::uint64_t offset_ = 0; // file offset of the buffer's end
        std::vector<char> buffer_;
    };

    input_file(int fd, std::string path, std::uint64_t size);

    std::string path_;
    std::uint64_t size_;
    source source_;
    std::istream stream_;
};

} // namespace resdbapi::detail

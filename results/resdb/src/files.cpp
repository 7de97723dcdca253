/*
 * Writes files by filling a temporary one and renaming it into place, appends to files with a cut
 * back to the old size on failure, and reads files through a buffered stream. System errors mostly
 * become filesystem_error, with errno saved before any clean-up call can overwrite it. Both
 * replacing writers return the identity of the file they wrote, in the form identity_of gives for
 * a path, so the two can be compared. An input_file is limited to the size its file had when
 * opened.
 */
#include "files.h"

#include "resdbapi/exceptions.h"

#include <osprey/os/os.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace resdbapi::detail {

namespace {

[[noreturn]] void fail(std::string const& action, std::string const& path, int code) {
    throw filesystem_error("cannot " + action + " " + path + ": " +
                           osprey::os::system_error_text(code));
}

// Writes all bytes, resuming after interruptions and partial writes.
bool write_all(int fd, std::string_view bytes) {
    char const* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t const n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno still holds the error of write here, and callers read it before they close or
            // unlink anything.
            return false;
        }
        // A partial write moves on by what was taken: 4 of 10 bytes written leaves 6 for the next
        // round.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The read chunk of input files: large enough for few system calls on a results file, and
// never more than the file holds, so a small file costs a small buffer.
constexpr std::uint64_t csChunk = 1 << 18;
// Bytes kept before the read position when the buffer is refilled, so a reader can step back
// over a string's length.
constexpr std::size_t csKeep = 8;

} // namespace

et_path_kind path_kind(std::string const& path) {
    std::error_code ec;
    auto const st = fs::status(path, ec);
    // A missing file, or a path that runs through something other than a directory, is an answer
    // and not an error.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw filesystem_error("cannot query " + path + ": " + ec.message());
    if (!fs::exists(st))
        return et_path_kind::missing;
    return fs::is_directory(st) ? et_path_kind::directory : et_path_kind::other;
}

void make_directories(std::string const& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Another process may make it at the same moment: what counts is that it is there now.
    if (path_kind(path) == et_path_kind::directory)
        return;
    // ec may be clear, for instance when the directory vanished again after it was made; the
    // message then carries no reason.
    throw filesystem_error("ERROR: could not make dir: " + path +
                           (ec ? ": " + ec.message() : std::string()));
}

namespace {

// The modification time is folded into one count of nanoseconds: 2 s and 5 ns become 2000000005.
file_identity identity(struct stat const& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// Any failure of stat, not just a missing file, gives the default identity instead of an
// exception.
file_identity identity_of(std::string const& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return identity(st);
}

// The temporary file lies beside the target, which keeps the rename within one directory.
file_identity write_file_replacing(std::string const& path, std::string_view bytes) {
    return write_file_replacing(path, path + ".tmp", bytes);
}

// Until the rename, `path` keeps its old contents, and a failure before it removes only `temp`.
// Both paths must be on one file system, since rename cannot cross to another.
file_identity write_file_replacing(std::string const& path, std::string const& temp,
                                   std::string_view bytes) {
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("create", temp, errno);
    if (!write_all(fd, bytes)) {
        int const code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail("write", temp, code);
    }
    struct stat st {};
    // Taken from the descriptor, the identity is that of the file written here even if `path` is
    // replaced again right after the rename. A failed fstat does not fail the write; it yields the
    // default identity.
    bool const known = ::fstat(fd, &st) == 0;
    // Some file systems report a write error only at close, so it is checked before the old file
    // is given up.
    if (::close(fd) != 0) {
        int const code = errno;
        ::unlink(temp.c_str());
        fail("close", temp, code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int const code = errno;
        ::unlink(temp.c_str());
        fail("replace", path, code);
    }
    return known ? identity(st) : file_identity{};
}

// Overwrites the spare file `temp` in place and swaps the two names, so the previous contents of
// `path` become the spare for the next call.
file_identity write_file_exchanging(std::string const& path, std::string const& temp,
                                    std::string_view bytes) {
    // No O_TRUNC: cutting the spare's blocks would free them just as a deletion does.
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("create", temp, errno);
    struct stat st {};
    bool known = ::fstat(fd, &st) == 0;
    // A longer spare keeps its tail after the overwrite: 60 bytes written over 100 leave 40 old
    // ones, which ftruncate removes.
    bool const longer =
        known && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > bytes.size();
    if (!write_all(fd, bytes) ||
        (longer && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)) {
        int const code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail("write", temp, code);
    }
    // Asked again because the write changed the size and modification time seen by the first
    // fstat.
    known = ::fstat(fd, &st) == 0;
    if (::close(fd) != 0) {
        int const code = errno;
        ::unlink(temp.c_str());
        fail("close", temp, code);
    }
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
        return known ? identity(st) : file_identity{};
    // The first version has nothing to exchange with; some file systems cannot exchange.
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        int const code = errno;
        ::unlink(temp.c_str());
        fail("replace", path, code);
    }
#endif
    // A plain rename uses up the spare, so the next call creates `temp` anew.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int const code = errno;
        ::unlink(temp.c_str());
        fail("replace", path, code);
    }
    return known ? identity(st) : file_identity{};
}

// Returns the offset at which the bytes start: 30 bytes added to a file of 120 return 120. Callers
// must serialise appends to one file, because both this offset and the cut after a failure rely on
// the size read before the write.
std::uint64_t append_file(std::string const& path, std::string_view bytes) {
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int const code = errno;
        ::close(fd);
        fail("query", path, code);
    }
    auto const before = static_cast<std::uint64_t>(st.st_size);
    if (!write_all(fd, bytes)) {
        int const code = errno;
        ::close(fd);
        cut_file(path, before);
        fail("write", path, code);
    }
    if (::close(fd) != 0) {
        int const code = errno;
        cut_file(path, before);
        fail("close", path, code);
    }
    return before;
}

// Failure is ignored, as append_file calls this while already reporting another error. A size
// above the current one would lengthen the file with zero bytes.
void cut_file(std::string const& path, std::uint64_t size) noexcept {
    (void)::truncate(path.c_str(), static_cast<off_t>(size));
}

// A missing file gives null, while other failures throw. From the return on, the descriptor
// belongs to the input_file, whose source closes it.
std::unique_ptr<input_file> input_file::open(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return nullptr;
        fail("open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int const code = errno;
        ::close(fd);
        fail("query", path, code);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw corrupt_file(path, "not a regular file");
    }
    return std::unique_ptr<input_file>(
        new input_file(fd, path, static_cast<std::uint64_t>(st.st_size)));
}

input_file::input_file(int fd, std::string path, std::uint64_t size)
    : path_(std::move(path)), size_(size), source_(fd, path_, size), stream_(&source_) {}

input_file::~input_file() = default;

input_file::source::source(int fd, std::string const& path, std::uint64_t size)
    : fd_(fd), path_(path), unread_(size),
      buffer_(csKeep + static_cast<std::size_t>(std::min(size, csChunk))) {
    // An empty get area makes the first read call underflow.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

input_file::source::~source() {
    ::close(fd_);
}

input_file::source::int_type input_file::source::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (unread_ == 0)
        return traits_type::eof();
    // All buffered bytes are consumed here, so the kept ones are the last 8 before the read
    // position, or none on the first fill.
    std::size_t const keep =
        std::min<std::size_t>(csKeep, static_cast<std::size_t>(gptr() - eback()));
    std::memmove(buffer_.data(), gptr() - keep, keep);
    std::size_t const room = buffer_.size() - keep;
    std::size_t got = 0;
    // For a file of 300000 bytes the buffer has 262152: the first fill takes them all, the second
    // keeps 8 and reads the remaining 37848.
    std::size_t const want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, room));
    while (got < want) {
        ssize_t const n = ::read(fd_, buffer_.data() + keep + got, want - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path_, errno);
        }
        if (n == 0) {
            // The subtraction below then leaves 0, so later calls report the end without reading
            // again.
            unread_ = got; // the file shrank: what is gone is not there to read
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    unread_ -= got;
    offset_ += got;
    // The get area starts at the kept bytes, which is what lets seekoff step back over them.
    setg(buffer_.data(), buffer_.data() + keep, buffer_.data() + keep + got);
    if (got == 0)
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

// Seeking to the end fails, so a `reader` left to measure this stream itself would take its length
// as unbounded; it needs the byte count passed in.
input_file::source::pos_type input_file::source::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
    // Only steps within the buffer, and position queries, are supported.
    if (dir != std::ios_base::cur || (which & std::ios_base::in) == 0)
        return pos_type(off_type(-1));
    char* const target = gptr() + off;
    if (target < eback() || target > egptr())
        return pos_type(off_type(-1));
    setg(eback(), target, egptr());
    // offset_ counts the bytes fetched from the file, so those still unread are taken off: 100
    // fetched with 30 unread is position 70.
    return pos_type(static_cast<off_type>(offset_) - (egptr() - gptr()));
}

} // namespace resdbapi::detail

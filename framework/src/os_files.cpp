/*
 * Reads, tests, creates, copies, removes and shortens files and directories, with C entry points
 * at the end that turn a null path into 0. Most failures come back as a return value, but make_dir
 * and the opening of the source in copy_dir can throw filesystem_error. Path comparisons rest on
 * normalised_absolute, which works on the text of the path and does not resolve symbolic links.
 */
#include "osprey/os/os.h"
#include "osprey/os/os_c.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace osprey::os {

namespace {

// An empty path means the current directory. "/a/b/../c/" becomes "/a/c/" and then loses its last
// slash; the root has no relative part and stays "/".
fs::path normalised_absolute(std::string const& path) {
    fs::path p = path.empty() ? fs::current_path() : fs::absolute(fs::path(path));
    p = p.lexically_normal();
    // "a/b/" normalises to "a/b/" (an empty last component); callers compare plain paths.
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// Whether `inner` is `outer` or lies below it, comparing normalised absolute paths.
bool is_within(fs::path const& inner, fs::path const& outer) {
    // Compares whole components, so "/a/bc" is not within "/a/b", as a plain prefix test on the
    // strings would claim.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

void print_truncate_error(std::string const& path, std::string const& why) {
    std::string line = "ERROR: osprey::os::truncate_file: " + path + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
}

char const* kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a directory";
    return "not a regular file";
}

} // namespace

// Any failure to open, a permission error included, gives evReadMissing, with the cause in why.
// Unless the result is evReadDone, content ends up empty. As content is cleared before the open,
// path must not be the same string.
et_read_status read_regular_file(std::string const& path, std::string& content, std::string* why) {
    content.clear();
    auto tell = [why](std::string const& text) {
        if (why != nullptr)
            *why = text;
    };
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its type could
    // be checked. The type is then taken from the open descriptor, so it describes the very file
    // that is read.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        tell(system_error_text(errno));
        return evReadMissing;
    }
    // Closes the descriptor on each return below, and also when resizing content throws.
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } const guard{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        tell(system_error_text(errno));
        return evReadFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        tell(kind_of(st.st_mode));
        return evReadNotRegular;
    }
    auto const size = static_cast<std::size_t>(st.st_size);
    content.resize(size);
    std::size_t have = 0;
    while (have < size) {
        // One read may deliver less than asked, so the loop goes on from have. Bytes appended
        // after the fstat are not read.
        ssize_t const n = ::read(fd, content.data() + have, size - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            tell(system_error_text(errno));
            content.clear();
            return evReadFailed;
        }
        if (n == 0)
            break; // cut while it was read: what is there is the content
        have += static_cast<std::size_t>(n);
    }
    content.resize(have);
    return evReadDone;
}

// Unlike the C function of this name, it follows no links and does not need the path to exist.
std::string realpath(std::string const& path) {
    return normalised_absolute(path).generic_string();
}

bool is_readable(std::string const& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool is_writable(std::string const& path) {
    if (path.empty())
        return false;
    // access checks against the real user and group IDs, not the effective ones.
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    // Not there: writable when its directory lets us create it.
    fs::path dir = normalised_absolute(path).parent_path();
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool is_executable(std::string const& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// False means that nothing was created, as when the directory already exists; an error throws.
bool make_dir(std::string const& path) {
    return fs::create_directories(fs::path(path));
}

bool remove_dir(std::string const& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    fs::remove_all(fs::path(path), ec);
    // The result depends on what is at the path now, so a path that never existed counts as
    // removed. symlink_status does not follow links, so a dangling link still counts as there.
    return !fs::exists(fs::symlink_status(fs::path(path), ec));
}

bool copy_dir(std::string const& from, std::string const& to) {
    fs::path src(from);
    // Opening the source first makes an unreadable source raise before anything is touched.
    fs::directory_iterator probe(src);
    (void)probe;
    // Must come before the removal: with from "/a" and to "/a/b", clearing the target would delete
    // part of the source.
    if (is_within(normalised_absolute(to), normalised_absolute(from)))
        return false;
    std::error_code ec;
    fs::remove_all(fs::path(to), ec);
    if (ec)
        return false;
    fs::create_directories(fs::path(to), ec);
    if (ec)
        return false;
    // Links are copied as links, not followed. A failure here leaves a partial copy behind.
    fs::copy(src, fs::path(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

bool touch_file(std::string const& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Only shortens: a 100-byte file with length 40 is cut to 40, and with length 200 it is left alone
// and the result is true.
bool truncate_file(std::string const& path, std::int64_t length) {
    if (length < 0) {
        print_truncate_error(path, "negative length " + std::to_string(length));
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        print_truncate_error(path, system_error_text(errno));
        return false;
    }
    if (static_cast<std::int64_t>(st.st_size) <= length)
        return true; // never grows
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
        print_truncate_error(path, system_error_text(errno));
        return false;
    }
    return true;
}

} // namespace osprey::os

extern "C" {

int osprey_os_truncate_file(const char* path, int64_t length) {
    if (path == nullptr)
        return 0;
    return osprey::os::truncate_file(path, length) ? 1 : 0;
}

// The cast makes the shift 64 bits wide, so the high half is not lost: high 1 and low 2 give
// 4294967298.
uint64_t osprey_os_filetime_to_size_t(osprey_os_filetime time) {
    return (static_cast<uint64_t>(time.high) << 32) | time.low;
}

// The null test must come first, since a std::string cannot be built from a null pointer.
int osprey_os_is_readable(const char* path) {
    return path != nullptr && osprey::os::is_readable(path);
}

int osprey_os_is_writable(const char* path) {
    return path != nullptr && osprey::os::is_writable(path);
}

int osprey_os_is_executable(const char* path) {
    return path != nullptr && osprey::os::is_executable(path);
}

} // extern "C"

/*
 * Writes files so that a failure is noticed and, in replace mode, the old file stays until the new
 * one is complete. output_file is a stream over a descriptor buffer; in replace mode
 * file_replacement supplies a temporary beside the target, and commit renames it after a clean
 * close. In the other mode the target is locked, emptied and written in place. Output not
 * committed is abandoned by the destructor or the next open. A set shared by the process lists the
 * live temporaries, so remove_pending can delete them all.
 */
#include "osprey/platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osprey::platform {

namespace {

// An errno of 0 becomes EIO, so the result always tests as an error.
std::error_code last_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// The temporaries of this process not yet committed or removed.
std::mutex& pending_lock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& pending() {
    static auto* names = new std::set<std::string>; // outlives every static user
    return *names;
}
void add_pending(std::string const& name) {
    std::lock_guard guard(pending_lock());
    pending().insert(name);
}
void drop_pending(std::string const& name) {
    std::lock_guard guard(pending_lock());
    pending().erase(name);
}

// "a.txt" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string directory_of(std::string const& path) {
    auto const slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(std::string const& path) {
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A device, FIFO or socket: written directly, never replaced, locked or truncated.
bool is_special(struct stat const& st) {
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

} // namespace

file_replacement::~file_replacement() {
    abandon();
}

bool file_replacement::create(std::string const& path) {
    abandon();
    path_ = path;
    write_path_.clear();
    error_.clear();
    direct_ = false;
    mode_t mode = 0666;
    bool keep_mode = false;
    struct stat st {};
    // lstat looks at a link itself, so a link at the name is later replaced by the rename and its
    // target is left alone.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error_ = std::make_error_code(std::errc::is_a_directory);
            return false;
        }
        if (is_special(st)) {
            // The target itself is the write path, so commit and abandon have nothing to rename or
            // remove.
            write_path_ = path;
            direct_ = true;
            active_ = true;
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
            keep_mode = true;
        }
    }
    // The temporary shares the target's directory because rename cannot cross file systems. For
    // "/x/a.txt" in process 42 the first name is "/x/.a.txt.tmp42.0".
    std::string const stem =
        directory_of(path) + "/." + name_of(path) + ".tmp" + std::to_string(::getpid()) + ".";
    // Shared by all objects and atomic, so two threads replacing the same file get different
    // names.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string const name = stem + std::to_string(serial++);
        // O_EXCL refuses any existing name, links included. A file that takes over old permissions
        // starts as 0600, so it is not open to others before fchmod; a new one gets 0666 less the
        // umask.
        int const fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep_mode ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error_ = last_error();
            return false;
        }
        add_pending(name);
        if (keep_mode)
            static_cast<void>(::fchmod(fd, mode));
        // The descriptor served only to create the file; the writer opens it again through
        // write_path_.
        if (::close(fd) != 0) {
            error_ = last_error();
            ::unlink(name.c_str());
            drop_pending(name);
            return false;
        }
        write_path_ = name;
        active_ = true;
        return true;
    }
    error_ = std::make_error_code(std::errc::file_exists);
    return false;
}

bool file_replacement::commit() {
    // Repeating a successful commit gives true again, while an error left by create or rename
    // gives false.
    if (!active_)
        return !error_;
    active_ = false;
    if (direct_)
        return true;
    // rename swaps the name in one step, so a reader finds either the old file or the complete new
    // one.
    if (::rename(write_path_.c_str(), path_.c_str()) != 0) {
        error_ = last_error();
        ::unlink(write_path_.c_str());
        drop_pending(write_path_);
        return false;
    }
    drop_pending(write_path_);
    return true;
}

void file_replacement::abandon() {
    if (!active_)
        return;
    active_ = false;
    if (direct_)
        return;
    ::unlink(write_path_.c_str());
    drop_pending(write_path_);
}

// Covers the temporaries of every object in the process. An object still active afterwards fails
// in commit, because its file is gone.
void file_replacement::remove_pending() {
    std::lock_guard guard(pending_lock());
    for (std::string const& name : pending())
        ::unlink(name.c_str());
    pending().clear();
}

// A stream buffer on a descriptor that writes every byte or records why it could not.
class output_file::descriptor_buffer : public std::streambuf {
public:
    descriptor_buffer() : room_(std::size_t{64} << 10) { reset(-1); }

    void reset(int fd) {
        fd_ = fd;
        sent_ = 0;
        error_.store(0);
        setp(room_.data(), room_.data() + room_.size());
    }
    [[nodiscard]] int fd() const { return fd_; }
    // Counts buffered bytes too: 65536 sent and 10 waiting give 65546.
    [[nodiscard]] std::uint64_t written() const {
        return sent_ + static_cast<std::uint64_t>(pptr() - pbase());
    }
    [[nodiscard]] int error() const { return error_.load(); }
    // Only the first error is kept, since later ones are usually its consequences.
    void set_error(int e) {
        int expected = 0;
        error_.compare_exchange_strong(expected, e != 0 ? e : EIO);
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain())
            return traits_type::eof();
        // An eof argument asks only for the buffer to be emptied. Otherwise c always fits, because
        // drain has just reset the buffer.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        // not_eof keeps a successful call with an eof argument from looking like a failure.
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(char const* s, std::streamsize n) override {
        // With 100 bytes free, a piece of 200 first sends what is buffered and then goes out
        // itself, so the order is kept.
        if (n < epptr() - pptr()) {
            traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        // A large block goes out directly after what is buffered.
        if (!drain() || !write_all(s, static_cast<std::size_t>(n)))
            return 0;
        return n;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        std::size_t const n = static_cast<std::size_t>(pptr() - pbase());
        // Resetting the pointers leaves the bytes in room_, so they can still be written below.
        setp(room_.data(), room_.data() + room_.size());
        return write_all(room_.data(), n);
    }

    bool write_all(char const* p, std::size_t n) {
        // Once an error is recorded nothing more is written, so the file cannot continue after a
        // gap.
        if (error() != 0)
            return false;
        if (fd_ < 0) {
            set_error(EBADF);
            return false;
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        while (n > 0) {
            ssize_t const done = ::write(fd_, p, n);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                set_error(errno);
                return false;
            }
            if (done == 0) {
                set_error(EIO);
                return false;
            }
            p += done;
            n -= static_cast<std::size_t>(done);
            sent_ += static_cast<std::uint64_t>(done);
        }
        return true;
    }

    std::vector<char> room_;
    std::uint64_t sent_ = 0;
    int fd_ = -1;
    std::atomic<int> error_{0};
};

output_file::output_file() : std::ostream(nullptr), buffer_(std::make_unique<descriptor_buffer>()) {
    // The base is built before buffer_, so it starts with a null buffer and is given the real one
    // here. rdbuf also clears the state, so badbit must be set after it.
    rdbuf(buffer_.get());
    setstate(std::ios::badbit); // nothing open
}

output_file::~output_file() {
    abandon();
}

bool output_file::open(std::string const& path, et_mode mode) {
    abandon();
    path_ = path;
    mode_ = mode;
    busy_ = false;
    open_error_.clear();
    // Closing the previous file set badbit, which would make every insertion fail; so this follows
    // abandon.
    clear();
    auto const refuse = [this](std::error_code e) {
        open_error_ = e;
        setstate(std::ios::badbit);
        return false;
    };
    int fd = -1;
    if (mode == et_replace) {
        if (!replacement_.create(path))
            return refuse(replacement_.error());
        fd = ::open(replacement_.write_path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            auto const e = last_error();
            replacement_.abandon();
            return refuse(e);
        }
    } else {
        // A link at the name is replaced by a file of our own, never written through.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0) {
            return refuse(last_error());
        }
        // O_TRUNC is left out because another process may hold the lock; the file is emptied only
        // once the lock is ours.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == ELOOP) {
            // Planted again between the look and the open: removed once more, then created
            // exclusively.
            if (::unlink(path.c_str()) != 0)
                return refuse(last_error());
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        }
        if (fd < 0)
            return refuse(last_error());
        if (::fstat(fd, &st) != 0) {
            auto const e = last_error();
            ::close(fd);
            return refuse(e);
        }
        if (S_ISREG(st.st_mode)) {
            int locked = -1;
            do {
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            if (locked != 0) {
                auto const e = last_error();
                ::close(fd);
                // busy_ tells a file locked elsewhere from other failures.
                busy_ = e == std::errc::operation_would_block ||
                        e == std::errc::resource_unavailable_try_again;
                return refuse(e);
            }
            if (::ftruncate(fd, 0) != 0) {
                auto const e = last_error();
                ::close(fd);
                return refuse(e);
            }
        }
    }
    buffer_->reset(fd);
    return true;
}

bool output_file::is_open() const {
    return buffer_->fd() >= 0;
}

bool output_file::flush_checked() {
    if (!is_open())
        return false;
    if (buffer_->pubsync() != 0)
        setstate(std::ios::badbit);
    return buffer_->error() == 0;
}

bool output_file::close_descriptor() {
    int const fd = buffer_->fd();
    if (fd < 0)
        return false;
    bool ok = buffer_->pubsync() == 0;
    // The lock of a file written in place goes with its descriptor.
    if (::close(fd) != 0) {
        buffer_->set_error(errno);
        ok = false;
    }
    // Read before reset, which sets the buffer's error back to 0; open_error_ carries it from then
    // on.
    int const e = buffer_->error();
    buffer_->reset(-1);
    if (e != 0) {
        open_error_ = {e, std::generic_category()};
        ok = false;
    }
    setstate(std::ios::badbit);
    return ok;
}

bool output_file::commit() {
    if (!is_open())
        return false;
    // The close comes first, since a late write error may show only there and must prevent the
    // rename.
    bool ok = close_descriptor();
    if (mode_ == et_replace) {
        if (!ok) {
            replacement_.abandon();
        } else if (!replacement_.commit()) {
            open_error_ = replacement_.error();
            ok = false;
        }
    }
    return ok;
}

void output_file::abandon() {
    if (!is_open())
        return;
    // Closing still sends buffered bytes and may fail; for abandoned output that does not matter,
    // so the earlier error is put back.
    std::error_code const kept = open_error_;
    close_descriptor();
    open_error_ = kept;
    if (mode_ == et_replace)
        replacement_.abandon();
}

// Closing resets the count, so it has to be read before commit.
std::uint64_t output_file::written() const {
    return buffer_->written();
}

std::error_code output_file::error() const {
    if (open_error_)
        return open_error_;
    int const e = buffer_->error();
    return e != 0 ? std::error_code(e, std::generic_category()) : std::error_code();
}

} // namespace osprey::platform

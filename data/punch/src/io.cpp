// Open-file table, opening, appending and closing, error reporting and configuration.
#include "pch_state.h"

#include "pch/dp_buffer.h"

#include "os_c.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace pch {

std::recursive_mutex& lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

library_state& state() {
    static library_state s;
    return s;
}

void set_error(std::string text) {
    state().error_string = std::move(text);
}

void message(char const* format, ...) {
    if (state().quiet) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void print_system_error(char const* label, int err) {
    message("%s: %s\n", label, std::strerror(err));
}

double processor_seconds() {
    double user = 0.0;
    double sys = 0.0;
    osprey_os_capture_user_sys_times(&user, &sys);
    return user + sys;
}

char* new_string(char const* s) {
    return s == nullptr ? nullptr : strdup(s);
}
char* new_string(std::string const& s) {
    return strdup(s.c_str());
}
char* new_string(opt_text const& s) {
    return s ? strdup(s->c_str()) : nullptr;
}

void note_stream_error(std::FILE* f) {
    if (state().sys_errno == 0 && f != nullptr && std::ferror(f)) {
        state().sys_errno = errno != 0 ? errno : EIO;
    }
}

void wprintf(std::FILE* f, char const* format, ...) {
    va_list args;
    va_start(args, format);
    int const n = std::vfprintf(f, format, args);
    va_end(args);
    if (n < 0 && state().sys_errno == 0) {
        state().sys_errno = errno != 0 ? errno : EIO;
    }
}

void wwrite(std::FILE* f, void const* data, std::size_t bytes) {
    if (bytes > 0 && fwrite_unlocked(data, 1, bytes, f) != bytes && state().sys_errno == 0) {
        state().sys_errno = errno != 0 ? errno : EIO;
    }
}

void wputs(std::FILE* f, char const* text) {
    wwrite(f, text, std::strlen(text));
}

void put(punch_entry& entry, void const* data, std::size_t bytes) {
    if (!entry.piece) {
        wwrite(entry.fp, data, bytes);
        return;
    }
    auto const* from = static_cast<char const*>(data);
    while (bytes > 0) {
        std::size_t const n = std::min(bytes, csWritePiece - entry.piece_used);
        char* const end = std::copy_n(from, n, entry.piece.get() + entry.piece_used);
        entry.piece_used = static_cast<std::size_t>(spill_pieces(entry, end) - entry.piece.get());
        from += n;
        bytes -= n;
    }
}

void put_text(punch_entry& entry, char const* text) {
    put(entry, text, std::strlen(text));
}

void putf(punch_entry& entry, char const* format, ...) {
    if (!entry.piece) {
        va_list args;
        va_start(args, format);
        int const n = std::vfprintf(entry.fp, format, args);
        va_end(args);
        if (n < 0 && state().sys_errno == 0) {
            state().sys_errno = errno != 0 ? errno : EIO;
        }
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    bool const formatted = vappendf(text, format, args);
    va_end(args);
    if (!formatted) {
        if (state().sys_errno == 0) {
            state().sys_errno = errno != 0 ? errno : EIO;
        }
        return;
    }
    put(entry, text.data(), text.size());
}

bool vappendf(std::string& out, char const* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char small[256];
    int const n = std::vsnprintf(small, sizeof small, format, args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        std::size_t const at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    return n >= 0;
}

char* spill_pieces(punch_entry& entry, char* end) {
    char* const first = entry.piece.get();
    auto const held = static_cast<std::size_t>(end - first);
    if (held < csWritePiece) {
        return end;
    }
    std::size_t const whole = held / csWritePiece * csWritePiece;
    wwrite(entry.fp, first, whole);
    return std::copy(first + whole, end, first);
}

void flush_piece(punch_entry& entry) {
    if (entry.piece && entry.fp != nullptr && entry.piece_used > 0) {
        wwrite(entry.fp, entry.piece.get(), entry.piece_used);
    }
    entry.piece_used = 0;
}

off_t tell(punch_entry& entry) {
    off_t const at = ftello(entry.fp);
    return at < 0 ? at : at + static_cast<off_t>(entry.piece_used);
}

punch_entry* lookup(int id) {
    auto& s = state();
    if (id < 1) {
        message("ERROR: Invalid Id (%d)\n", id);
        return nullptr;
    }
    if (static_cast<std::size_t>(id) > s.table.size() || !s.table[id - 1].in_use) {
        message("ERROR: Invalid Id\n");
        return nullptr;
    }
    return &s.table[id - 1];
}

punch_entry* writable(int id) {
    punch_entry* entry = lookup(id);
    if (entry != nullptr && (entry->mode == PCHAPI_READ || entry->cleaned_up)) {
        message("ERROR: Invalid Id\n");
        entry = nullptr;
    }
    if (entry == nullptr) {
        set_error("bad id argument");
    }
    return entry;
}

void reserve_room(punch_entry& entry, std::uint64_t offset, std::uint64_t end) {
    constexpr std::uint64_t from_size = std::uint64_t{1} << 20;
    constexpr std::uint64_t largest_step = std::uint64_t{16} << 20;
    constexpr std::uint64_t align = std::uint64_t{1} << 16;
    if (entry.mode != PCHAPI_WRITE || entry.reserve_off || entry.fp == nullptr ||
        end <= entry.reserved_end || end < from_size) {
        return;
    }
    // The block holding the last bytes written is left to the page cache as it is.
    std::uint64_t const from = std::max(entry.reserved_end, (offset + align - 1) / align * align);
    std::uint64_t const step = std::clamp(from, from_size, largest_step);
    std::uint64_t const to = (std::max(end, from + step) + align - 1) / align * align;
    if (osprey_os_reserve_blocks(fileno(entry.fp), static_cast<std::int64_t>(from),
                                 static_cast<std::int64_t>(to - from)) != 0) {
        entry.reserve_off = true;
        return;
    }
    entry.reserved_end = to;
}

void give_back_room(punch_entry& entry) {
    if (entry.reserved_end == 0 || entry.fp == nullptr) {
        return;
    }
    entry.reserved_end = 0;
    if (std::fflush(entry.fp) != 0) {
        note_stream_error(entry.fp);
    }
    (void)osprey_os_release_blocks_past_end(fileno(entry.fp));
}

void release_entry(punch_entry& entry) {
    if (entry.fp != nullptr) {
        flush_piece(entry);
        give_back_room(entry);
        std::fclose(entry.fp);
    }
    if (entry.idx != nullptr) {
        std::fclose(entry.idx);
    }
    if (entry.lock_fd >= 0) {
        ::close(entry.lock_fd); // releases the writer lock
    }
    entry = punch_entry();
}

void roll_back(punch_entry& entry) {
    if (!entry.rollback) {
        return;
    }
    entry.rollback = false;
    if (entry.fp != nullptr) {
        std::fclose(entry.fp); // buffered bytes of the failed append go with it, or fail
        entry.fp = nullptr;
    }
    // Cutting first frees what the append took, so the kept table fits where it was.
    (void)osprey_os_truncate_file(entry.name.c_str(), static_cast<std::int64_t>(entry.cut_length));
    std::FILE* f = std::fopen(entry.name.c_str(), "rb+");
    if (f == nullptr) {
        return;
    }
    fseeko(f, 0, SEEK_END);
    std::fwrite(entry.kept_table.data(), 1, entry.kept_table.size(), f);
    std::fprintf(f, "*$!%llu", static_cast<unsigned long long>(entry.cut_length));
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
}

void read_environment() {
    auto& s = state();
    if (char const* v = std::getenv("PUNCHAPI_DEBUG")) {
        s.debug = std::atoi(v);
    }
    if (char const* v = std::getenv("PUNCHAPI_CALLEDFROM_RDINP")) {
        s.calledfrom_rdinp = std::atoi(v);
    }
    if (char const* v = std::getenv("PUNCHAPI_REVERSE_BYTES")) {
        reverse_bytes = std::atoi(v);
    }
}

std::string index_file_name(std::string const& punch_name, bool& from_env) {
    if (char const* v = std::getenv("VOLTAIC3_INDEX_FILENAME")) {
        from_env = true;
        return v;
    }
    from_env = false;
    if (punch_name == "/dev/null") {
        return punch_name;
    }
    return punch_name + "._index_";
}

bool create_index_file(punch_entry& entry) {
    entry.index_name = index_file_name(entry.name, entry.index_from_env);
    errno = 0;
    entry.idx = std::fopen(entry.index_name.c_str(), "wb+");
    if (entry.idx == nullptr) {
        int const err = errno != 0 ? errno : EIO;
        message("ERROR: Problem opening index file \"%s\".\n", entry.index_name.c_str());
        print_system_error("fopen64", err);
        set_error(std::strerror(err));
        return false;
    }
    if (entry.index_from_env) {
        std::fputs("*$$\n", entry.idx);
    } else {
        std::fprintf(entry.idx, "*$$\n%s\n*$$\n", csIndexHeading);
    }
    return true;
}

void remove_index_file(punch_entry& entry) {
    if (entry.idx != nullptr) {
        std::fclose(entry.idx);
        entry.idx = nullptr;
    }
    // The index file of /dev/null is /dev/null itself, which must never be removed.
    if (!entry.index_name.empty() && entry.index_name != "/dev/null") {
        std::remove(entry.index_name.c_str());
    }
}

namespace {

// System error of the last failed fopen of open_file (pchOpenForAppend tells a missing file
// from an unreadable one by it).
int glLastOpenErrno = 0;
// Whether the last read open that found no analysis found data before the table.
bool glLastEmptyHasBody = false;

enum class et_kind { missing, regular, fifo, other };

et_kind kind_of(char const* name) {
    struct stat st {};
    if (::stat(name, &st) != 0) {
        return et_kind::missing;
    }
    return S_ISREG(st.st_mode)    ? et_kind::regular
           : S_ISFIFO(st.st_mode) ? et_kind::fifo
                                  : et_kind::other;
}

void report_open_failure(char const* name, int mode, char const* why) {
    message("ERROR: Cannot open file \"%s\" for %s.\n", name,
            mode == PCHAPI_READ    ? "read"
            : mode == PCHAPI_WRITE ? "write"
                                   : "append");
    message("       %s\n", why);
}

// Takes the writer lock of a regular file (created when asked): 0 with the descriptor in fd
// (-1 for files that are not regular, such as /dev/null, which take no lock), -6 when another
// writer holds it, -1 when it cannot be opened.
int take_writer_lock(char const* name, int mode, bool create, int& fd) {
    fd = -1;
    et_kind const kind = kind_of(name);
    if (kind != et_kind::regular && !(kind == et_kind::missing && create)) {
        return 0;
    }
    fd = osprey_os_try_lock_file(name, create ? 1 : 0);
    if (fd == -2) {
        fd = -1;
        report_open_failure(name, mode, "Another writer has the file open.");
        set_error("punch file is open for writing elsewhere");
        return -6;
    }
    if (fd < 0) {
        int const err = errno != 0 ? errno : EIO;
        fd = -1;
        if (err == ENOENT) {
            return 0; // the open itself reports it
        }
        report_open_failure(name, mode, std::strerror(err));
        set_error(std::strerror(err));
        return -1;
    }
    return 0;
}

void release_lock(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

int normal_encoding(int encoding) {
    return (encoding == PCHAPI_BINARY || encoding == PCHAPI_BINARY_DBL) ? encoding : PCHAPI_TEXT;
}

char const* mode_word(int mode) {
    return mode == PCHAPI_READ ? "read" : mode == PCHAPI_WRITE ? "write" : "append";
}

// Index of a free table entry, doubling the table when every entry is in use.
std::size_t free_entry() {
    auto& table = state().table;
    if (table.empty()) {
        table.resize(5);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].in_use) {
            return i;
        }
    }
    std::size_t const first_new = table.size();
    table.resize(table.size() * 2);
    return first_new;
}

void stamp(punch_entry& entry) {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    char date[32];
    char time_text[32];
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(date, sizeof date, "%m/%d/%Y", &local) == 0) {
        std::strcpy(date, "00/00/0000");
    }
    if (std::strftime(time_text, sizeof time_text, "%T", &local) == 0) {
        std::strcpy(time_text, "00:00:00");
    }
    entry.open_date = date;
    entry.open_time = time_text;
}

std::uint64_t size_of(std::FILE* f) {
    off_t const here = ftello(f);
    fseeko(f, 0, SEEK_END);
    off_t const end = ftello(f);
    fseeko(f, here, SEEK_SET);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

bool starts_with(std::string const& s, char const* prefix) {
    return s.rfind(prefix, 0) == 0;
}

void close_streams(punch_entry& entry) {
    if (entry.fp != nullptr) {
        std::fclose(entry.fp);
        entry.fp = nullptr;
    }
}

// Cuts the punch file at length and reopens it for appending at its end. The index file holds
// the table of what is kept so far; a copy of it stays with the entry, so that a failed append
// can give the file back with that table (roll_back).
bool cut_and_reopen(punch_entry& entry, std::uint64_t length) {
    entry.kept_table.clear();
    if (entry.idx != nullptr && std::fflush(entry.idx) == 0) {
        off_t const end = ftello(entry.idx);
        if (end > 0 && fseeko(entry.idx, 0, SEEK_SET) == 0) {
            entry.kept_table.resize(static_cast<std::size_t>(end));
            entry.kept_table.resize(
                std::fread(entry.kept_table.data(), 1, entry.kept_table.size(), entry.idx));
        }
        fseeko(entry.idx, 0, SEEK_END);
    }
    close_streams(entry);
    // Where the cut fails the old table stays in the body of the file; readers reach data only
    // through the last trailer, so that is harmless.
    (void)osprey_os_truncate_file(entry.name.c_str(), static_cast<std::int64_t>(length));
    entry.cut_length = length;
    entry.rollback = true;
    errno = 0;
    entry.fp = std::fopen(entry.name.c_str(), "rb+");
    if (entry.fp == nullptr) {
        int const err = errno != 0 ? errno : EIO;
        message("ERROR: Cannot open file \"%s\" for %s.\n", entry.name.c_str(), "append");
        print_system_error("fopen64", err);
        set_error(std::strerror(err));
        roll_back(entry);
        return false;
    }
    fseeko(entry.fp, 0, SEEK_END);
    return true;
}

// Append mode: the old table goes into the new index file, then the file is cut before it.
int prepare_append(punch_entry& entry) {
    if (!create_index_file(entry)) {
        return -1;
    }
    std::string line;
    int const located = locate_index_table(entry, line);
    if (located != 0) {
        remove_index_file(entry);
        return located;
    }
    state().sys_errno = 0;
    do {
        if (starts_with(line, "*$!")) {
            break;
        }
        wputs(entry.idx, line.c_str());
        if (line.empty() || line.back() != '\n') {
            wputs(entry.idx, "\n");
        }
    } while (read_raw_line(entry.fp, line));
    note_stream_error(entry.idx);
    if (state().sys_errno != 0) {
        int const err = state().sys_errno;
        remove_index_file(entry);
        set_error(std::strerror(err));
        return -1;
    }
    if (!cut_and_reopen(entry, entry.table_offset)) {
        remove_index_file(entry);
        return -1;
    }
    wputs(entry.idx, "*$$\n");
    return 0;
}

// Opens a file; a writer lock taken by the caller (lock_fd >= 0) passes to the entry, and is
// released when the open fails.
int open_file(char const* name, int mode, int encoding, int lock_fd = -1) {
    auto& s = state();
    read_environment();
    if (mode != PCHAPI_READ && mode != PCHAPI_WRITE && mode != PCHAPI_APPEND) {
        release_lock(lock_fd);
        message("ERROR: Cannot open file \"%s\", unknown file mode (%d).\n", name ? name : "",
                mode);
        set_error("unknown file open mode");
        return -5;
    }
    if (name != nullptr) {
        // A FIFO would block the open (or the reads) forever; readers take regular files only.
        et_kind const kind = kind_of(name);
        if (kind == et_kind::fifo || (mode != PCHAPI_WRITE && kind == et_kind::other)) {
            release_lock(lock_fd);
            glLastOpenErrno = EINVAL;
            report_open_failure(name, mode, "Not a regular file.");
            set_error("not a regular file");
            return -1;
        }
        if (mode != PCHAPI_READ && lock_fd < 0) {
            int const locked = take_writer_lock(name, mode, mode == PCHAPI_WRITE, lock_fd);
            if (locked != 0) {
                return locked;
            }
        }
    }
    std::size_t const slot = free_entry();
    int const id = static_cast<int>(slot) + 1;
    punch_entry& entry = s.table[slot];
    entry = punch_entry();
    entry.lock_fd = lock_fd;
    if (mode == PCHAPI_WRITE && name != nullptr) {
        // The index file first: an existing punch file is emptied only when the open can succeed.
        entry.name = name;
        if (!create_index_file(entry)) {
            release_entry(entry);
            return -1;
        }
    }
    char const* how = mode == PCHAPI_READ ? "rb" : mode == PCHAPI_WRITE ? "wb" : "rb+";
    errno = 0;
    std::FILE* fp = name == nullptr        ? nullptr
                    : mode == PCHAPI_WRITE ? osprey_os_open_for_writing(name)
                                           : std::fopen(name, how);
    if (fp == nullptr) {
        int const err = name == nullptr ? EINVAL : (errno != 0 ? errno : EIO);
        glLastOpenErrno = err;
        message("ERROR: Cannot open file \"%s\" for %s.\n", name ? name : "", mode_word(mode));
        print_system_error("fopen64", err);
        set_error(std::strerror(err));
        remove_index_file(entry);
        release_entry(entry);
        return -1;
    }
    struct stat st {};
    if (mode == PCHAPI_WRITE && ::fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
        // Whole pieces at aligned offsets: the page cache takes them in large folios. A 4 KiB
        // stream buffer split each signal into a 4 KiB write and an unaligned rest, cached in
        // small folios at about a third more kernel time per byte. (A pipe or device keeps the
        // stream's own buffer, and its errors come as soon as before.)
        entry.piece = std::make_unique_for_overwrite<char[]>(csWritePiece + csPieceSlack);
        std::setvbuf(fp, nullptr, _IONBF, 0);
    }
    if (s.debug & 4) {
        ++s.open_files;
        std::fprintf(stderr,
                     "pchOpenFile(), punch array index = %d (ID=%d), punch array size = %d\n",
                     static_cast<int>(slot), id, static_cast<int>(s.table.size()));
        std::fprintf(stderr, "               number of open punch files: %d\n", s.open_files);
        std::fflush(stderr);
    }

    stamp(entry);
    entry.in_use = true;
    entry.mode = mode;
    entry.encoding = normal_encoding(encoding);
    entry.name = name;
    entry.fp = fp;

    if (mode == PCHAPI_READ) {
        entry.file_size = size_of(fp);
        int const result = read_index_table(id, entry);
        if (result != 0) {
            close_streams(entry);
            release_entry(entry);
            set_error("bad index table");
            return result;
        }
        if (entry.analyses.empty()) {
            // Anything between the file banner (two lines) and the table is data.
            std::string line;
            fseeko(fp, 0, SEEK_SET);
            read_raw_line(fp, line);
            read_raw_line(fp, line);
            off_t const banner_end = ftello(fp);
            glLastEmptyHasBody =
                banner_end >= 0 && entry.table_offset > static_cast<std::uint64_t>(banner_end);
            message("WARNING: No data in punch file \"%s\".\n", name);
            close_streams(entry);
            release_entry(entry);
            set_error("No data in punch file");
            return -3;
        }
        return id;
    }
    if (mode == PCHAPI_WRITE) {
        put_text(entry, csBanner);
        putf(entry, "*   PUNCH FILE API version %s - %s - %s\n", csVersion, entry.open_date.c_str(),
             entry.open_time.c_str());
        return id;
    }
    int const result = prepare_append(entry);
    if (result != 0) {
        close_streams(entry);
        release_entry(entry);
        return result;
    }
    return id;
}

// Copies the index file behind the data and writes the trailer.
void write_table(punch_entry& entry) {
    auto& s = state();
    if (entry.idx == nullptr) {
        return;
    }
    if (std::fflush(entry.idx) != 0) {
        note_stream_error(entry.idx);
    }
    if (entry.index_from_env) {
        std::fclose(entry.idx);
        entry.idx = nullptr;
        return;
    }
    std::fclose(entry.idx);
    entry.idx = nullptr;
    // A file written anew ends where the next byte goes; an append's stream is not at the end.
    if (!entry.piece) {
        fseeko(entry.fp, 0, SEEK_END);
    }
    off_t const offset = tell(entry);
    errno = 0;
    std::FILE* idx = std::fopen(entry.index_name.c_str(), "rb");
    if (idx == nullptr) {
        if (s.sys_errno == 0) {
            s.sys_errno = errno != 0 ? errno : EIO;
        }
        remove_index_file(entry);
        return;
    }
    char piece[4000];
    while (std::fgets(piece, sizeof piece, idx) != nullptr) {
        put_text(entry, piece);
    }
    std::fclose(idx);
    putf(entry, "*$!%llu", static_cast<unsigned long long>(offset < 0 ? 0 : offset));
    remove_index_file(entry);
}

} // namespace

} // namespace pch

using namespace pch;

extern "C" {

int pchOpenFile(const char* name, int mode, ...) {
    PCH_GUARD;
    int encoding = PCHAPI_TEXT;
    if (mode == PCHAPI_WRITE || mode == PCHAPI_APPEND) {
        va_list args;
        va_start(args, mode);
        encoding = va_arg(args, int);
        va_end(args);
    }
    return open_file(name, mode, encoding);
}

int pchCloseFile(int id) {
    PCH_GUARD;
    auto& s = state();
    if (id < 1) {
        set_error("bad argument to function");
        return -1;
    }
    if (static_cast<std::size_t>(id) > s.table.size() || !s.table[id - 1].in_use) {
        message("ERROR: Invalid Id\n");
        set_error("bad argument to function");
        return -1;
    }
    punch_entry& entry = s.table[id - 1];
    s.sys_errno = 0;
    bool const writing = entry.mode == PCHAPI_WRITE || entry.mode == PCHAPI_APPEND;
    if (writing) {
        if (!entry.cleaned_up) {
            write_table(entry);
        } else if (entry.idx != nullptr) {
            remove_index_file(entry);
        }
    }
    if (entry.fp != nullptr) {
        flush_piece(entry);
        note_stream_error(entry.fp);
        errno = 0;
        if (std::fflush(entry.fp) != 0 && s.sys_errno == 0) {
            s.sys_errno = errno != 0 ? errno : EIO;
        }
        give_back_room(entry);
        // An append gives up the table the file held: the new one must be on the disk first. A
        // file written anew holds no old table; its writes are checked by fflush and fclose,
        // and waiting until the device holds all of it would stop the run for as long as the
        // disk takes (a large result file, up to seconds on a busy disk).
        if (entry.mode == PCHAPI_APPEND && s.sys_errno == 0 && ::fsync(fileno(entry.fp)) != 0 &&
            errno != EINVAL && errno != EROFS) {
            s.sys_errno = errno;
        }
        errno = 0;
        if (std::fclose(entry.fp) != 0 && s.sys_errno == 0) {
            s.sys_errno = errno != 0 ? errno : EIO;
        }
        entry.fp = nullptr;
    }
    if (writing && s.sys_errno != 0) {
        roll_back(entry); // a failed append leaves the file as it was
    }
    if (s.sys_errno == 0) {
        s.sys_errno = entry.lost_error;
    }
    if (s.debug & 4) {
        --s.open_files;
        std::fprintf(stderr, "pchCloseFile(), closing ID = %d, number of open punch files: %d\n",
                     id, s.open_files);
        std::fflush(stderr);
    }
    release_entry(entry);
    int const result = s.sys_errno;
    if (result != 0) {
        set_error("bad argument to function");
    }
    return result;
}

int pchOpenForAppend(const char* name, int nextRerun, int encoding) {
    PCH_GUARD;
    auto& s = state();
    if (nextRerun < 1) {
        message(
            "ERROR: Next rerun specified to pchOpenForAppend() must be a positive number (%d)\n",
            nextRerun);
        set_error("bad argument to function");
        return -5;
    }
    // The writer lock is taken before the file is read, and held through every stage, so no
    // other writer can change the file between the reading and the writing.
    int lock = -1;
    if (name != nullptr) {
        if (int const locked = take_writer_lock(name, PCHAPI_APPEND, false, lock); locked != 0) {
            return locked;
        }
    }
    glLastOpenErrno = 0;
    glLastEmptyHasBody = false;
    int const id = open_file(name, PCHAPI_READ, PCHAPI_TEXT);
    if (id == -3 && glLastEmptyHasBody) {
        // Starting anew would throw away data the table does not list.
        release_lock(lock);
        message("ERROR: Punch file \"%s\" lists no analysis but holds data: not started anew.\n",
                name);
        set_error("No analysis in punch file index table");
        return -3;
    }
    if (id == -3 || (id == -1 && glLastOpenErrno == ENOENT)) {
        return open_file(name, PCHAPI_WRITE, encoding, lock);
    }
    if (id < 0) {
        // A file that exists but cannot be read is not started again: that would destroy it.
        release_lock(lock);
        return id;
    }
    if (static_cast<std::size_t>(id) > s.table.size() || !s.table[id - 1].in_use) {
        release_lock(lock);
        message("ERROR: Invalid Id\n");
        set_error("Internal error in libpch");
        return -1;
    }
    punch_entry& entry = s.table[id - 1];
    int const file_encoding = entry.encoding;
    std::size_t k = 0;
    while (k < entry.analyses.size() && entry.analyses[k].rerun < nextRerun) {
        ++k;
    }
    if (k == entry.analyses.size()) {
        pchCloseFile(id);
        return open_file(name, PCHAPI_APPEND, file_encoding, lock);
    }
    if (k == 0) {
        pchCloseFile(id);
        return open_file(name, PCHAPI_WRITE, file_encoding, lock);
    }

    // Keep analyses 1 to k: copy their index lines, then cut the data before analysis k + 1.
    entry.lock_fd = lock;
    auto fail = [&](int code) {
        remove_index_file(entry);
        pchCloseFile(id);
        return code;
    };
    std::string line;
    int const located = locate_index_table(entry, line);
    if (located != 0) {
        return fail(located);
    }
    if (!create_index_file(entry)) {
        return fail(-1);
    }
    s.sys_errno = 0;
    do {
        if (starts_with(line, "*$!")) {
            break;
        }
        if (starts_with(line, "*$;ANTYPE = ")) {
            std::size_t const comma = line.find(',');
            if (comma != std::string::npos && line.compare(comma + 1, 8, " RRN# = ") == 0 &&
                std::atoi(line.c_str() + comma + 9) >= nextRerun) {
                break;
            }
        }
        wputs(entry.idx, line.c_str());
        if (line.empty() || line.back() != '\n') {
            wputs(entry.idx, "\n");
        }
    } while (read_raw_line(entry.fp, line));
    note_stream_error(entry.idx);
    if (s.sys_errno != 0) {
        int const err = s.sys_errno;
        remove_index_file(entry);
        pchCloseFile(id);
        set_error(std::strerror(err));
        return -1;
    }

    // Search from the last signal block of the kept analyses (or from the start when they have
    // none) for the banner of the first analysis header whose rerun is to be replaced.
    std::uint64_t from = 0;
    for (std::size_t a = k; a-- > 0;) {
        if (!entry.analyses[a].offsets.empty()) {
            from = entry.analyses[a].offsets.back();
            break;
        }
    }
    std::uint64_t cut = 0;
    bool found = false;
    if (from < entry.file_size) {
        fseeko(entry.fp, static_cast<off_t>(from), SEEK_SET);
        std::uint64_t banner_at = 0;
        bool in_header = false;
        off_t line_start = ftello(entry.fp);
        while (read_raw_line(entry.fp, line)) {
            if (starts_with(line, "*       ORVANEX INC")) {
                banner_at = line_start > 0 ? static_cast<std::uint64_t>(line_start) : 0;
                in_header = true;
            } else if (in_header && starts_with(line, "* RERUN_NUMBER = ")) {
                if (std::atoi(line.c_str() + 17) >= nextRerun) {
                    cut = banner_at;
                    found = true;
                    break;
                }
                in_header = false;
            }
            line_start = ftello(entry.fp); // lines may be longer than what read_raw_line keeps
        }
    }
    if (!found) {
        message("ERROR: Cannot find the analysis to replace in punch file \"%s\".\n", name);
        set_error("bad or corrupted index table");
        return fail(-4);
    }
    if (!cut_and_reopen(entry, cut)) {
        return fail(-1);
    }
    entry.mode = PCHAPI_APPEND;
    entry.has_index = false;
    entry.analyses.clear();
    return id;
}

int pchSetConfigurationFlag(int flag) {
    PCH_GUARD;
    if (flag == PCHAPI_QUIET) {
        state().quiet = true;
    }
    return 0;
}

int pchResetConfigurationFlag(int flag) {
    PCH_GUARD;
    if (flag == PCHAPI_QUIET) {
        state().quiet = false;
    }
    return 0;
}

char* pchGetErrorString(void) {
    PCH_GUARD;
    return new_string(state().error_string);
}

char* pchGetAPIversion(void) {
    return strdup(csVersion);
}

void pchPrintAPIversion(void) {
    std::printf("VOLTAIC punch API version %s (%s - %s)\n", csVersion, __DATE__, __TIME__);
    std::fflush(stdout);
}

} // extern "C"

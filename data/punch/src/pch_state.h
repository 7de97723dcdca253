// Library-wide state of the punch library: the lock, the open-file table with each file's
// in-memory index, the error text, the flags and the message helpers shared by its modules.
#pragma once

#include "pch/punchAPI.h"

#include "line_reader.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

namespace pch {

using opt_text = std::optional<std::string>;

inline constexpr char const* csVersion = "4.0.0";
inline constexpr char const* csBanner = "*       ORVANEX INC\n";
inline constexpr char const* csIndexHeading = "*$$ --- BEGIN PUNCH FILE INDEX TABLE ---";
inline constexpr int csHashBuckets = 997;
// The pieces in which a file written anew goes to the kernel: the entry holds what it is given
// until a piece is full, so every write but the last is a whole piece at an offset that is a
// multiple of it (1 MiB pieces stalled now and then, 4 MiB ones often).
inline constexpr std::size_t csWritePiece = std::size_t{1} << 18;

// The one lock of the library; every entry point holds it (it is recursive because entry
// points call each other).
std::recursive_mutex& lock();
#define PCH_GUARD std::lock_guard<std::recursive_mutex> pch_guard_(::pch::lock())

// One analysis of a file's index table.
struct analysis_entry {
    std::vector<std::string> names; // upper-cased
    std::vector<opt_text> aliases;
    std::vector<std::uint64_t> offsets;
    std::vector<std::int32_t> points;
    std::vector<opt_text> yunits;
    std::int32_t code = 0;
    std::int32_t rerun = 0;
    std::int32_t modify = 0;
    double temp = 0.0;
    opt_text x_units, x_function, run_date, run_time, title;
    // Name hash table: per bucket the head of a chain of signal numbers, newest first, so that of
    // several equal names the last entered is found; chain[i] links signal i to the next one.
    // Only buckets in use are held: a full table per analysis would let an index of many tiny
    // analyses claim kilobytes for every few bytes of the file.
    std::unordered_map<std::int32_t, std::int32_t> heads;
    std::vector<std::int32_t> chain;

    std::int32_t num_sigs() const { return static_cast<std::int32_t>(names.size()); }
    void add_signal(std::string name, opt_text alias, std::uint64_t offset, std::int32_t npts,
                    opt_text units);
    // Signal number of an upper-cased name, or -1.
    std::int32_t find(std::string const& upper_name) const;
};

// Bucket of an upper-cased signal name in the 997-bucket table.
int name_bucket(std::string const& upper_name);

struct punch_entry {
    bool in_use = false;
    int mode = 0;
    std::FILE* fp = nullptr;
    std::FILE* idx = nullptr;
    std::uint64_t table_offset = 0;
    std::uint64_t file_size = 0; // read mode: size at open, bounds every offset and count
    std::string name;
    std::string index_name;
    bool index_from_env = false;
    bool cleaned_up = false; // a write failed: no further writes, no table at close
    int lost_error = 0;      // system error of the failed write; close reports it
    int lock_fd = -1;        // write and append modes: holds the file's writer lock until close
    // Append: where the old table (or the first replaced analysis) began, and the table of what
    // was kept. A failed append cuts the file back there and writes that table again, so the
    // file stays readable with the analyses it had.
    bool rollback = false;
    std::uint64_t cut_length = 0;
    std::string kept_table;
    std::string open_date, open_time;
    // Write mode: the file's blocks are reserved up to here ahead of the signals written (its
    // size kept); the close gives back what lies past the end. Off for good where the file or
    // its file system cannot reserve.
    std::uint64_t reserved_end = 0;
    bool reserve_off = false;
    // Write mode, a regular file: the bytes on their way to it (csWritePiece, and room for what
    // passes a piece before it is written). Its stream is unbuffered: every write is a whole
    // piece at an offset that is a multiple of it, and a signal's values are put straight into
    // the piece instead of being copied into the stream's buffer.
    std::unique_ptr<char[]> piece;
    std::size_t piece_used = 0;
    int encoding = PCHAPI_TEXT;
    bool has_index = false; // read mode: analyses hold the index table
    // Read mode: the signal block positions in increasing order, then the table's; a block ends
    // where the next begins, and no scan of a block reads past that.
    std::vector<std::uint64_t> block_starts;
    std::vector<analysis_entry> analyses;
};

struct library_state {
    std::vector<punch_entry> table;
    opt_text error_string;
    bool quiet = false;
    int calledfrom_rdinp = 0;
    int debug = 0; // trace flags of PUNCHAPI_DEBUG
    int open_files = 0;
    int sys_errno = 0; // first system error of the current write operation
};

library_state& state();

void set_error(std::string text);
// Message on standard error unless quiet.
void message(char const* format, ...) __attribute__((format(printf, 1, 2)));
// The platform's error-printing line for a label ("fopen64: No such file or directory").
void print_system_error(char const* label, int err);

// Entry of an id that is open, or nullptr with "ERROR: Invalid Id ..." printed (unless quiet).
punch_entry* lookup(int id);
// As lookup, and the entry must accept writes; failures set "bad id argument".
punch_entry* writable(int id);
// Write mode: has the file's blocks reserved up to end before bytes from offset on are written
// there, in chunks that grow with the file (up to 16 MiB); nothing is reserved below 1 MiB.
// Reserved blocks spare the file system its reservation for delayed allocation on every
// write into the page cache. A failure only stops the reserving.
void reserve_room(punch_entry& entry, std::uint64_t offset, std::uint64_t end);
// Gives back the blocks reserved past the end of the file (its stream flushed first); to be
// called before the stream is closed.
void give_back_room(punch_entry& entry);
// Closes the entry's streams and lock and clears it.
void release_entry(punch_entry& entry);
// Append entries after a failure: cuts the punch file back to its kept analyses and writes
// their table and trailer again.
void roll_back(punch_entry& entry);
// After a failed write: deletes the index file; the entry accepts no further writes and gets no
// table at close. 1 for a bad id, else 0.
int cleanup(int id);

// Reading of the environment variables that every pchOpenFile reads.
void read_environment();
std::string index_file_name(std::string const& punch_name, bool& from_env);
// Creates the index file of an entry and writes the table heading; false with messages,
// text and the entry's index stream closed on failure.
bool create_index_file(punch_entry& entry);
void remove_index_file(punch_entry& entry);

// Longest line the readers keep; the rest of a longer line is skipped, not held in memory.
inline constexpr std::size_t csMaxLine = 4095;
// Reads one physical line with its line end (cut to csMaxLine characters); false at the end of
// the file.
bool read_raw_line(std::FILE* f, std::string& line);

// Index table (index_reader.cpp). Both return 0, -2 or -4 and leave the text set.
// locate_index_table leaves the first content line of the table in line.
int locate_index_table(punch_entry& entry, std::string& line);
int read_index_table(int id, punch_entry& entry);

// Filters of queries; -1 means free.
struct filter {
    bool use_type = false, use_rerun = false, use_modify = false;
    int type = 0, rerun = 0, modify = 0;
    bool matches(analysis_entry const& a) const {
        return (!use_type || a.code == type) && (!use_rerun || a.rerun == rerun) &&
               (!use_modify || a.modify == modify);
    }
    bool all_fixed() const { return use_type && use_rerun && use_modify; }
};

// Values beyond the float range met by DBLtoFLT since the count was last taken; taking it
// clears it (dp_buffer.cpp).
std::uint64_t take_float_overflows();

// Frees one waveform record with its texts and arrays (release_print.cpp).
void free_waveform(sWaveform* w);

// Waveform reading (reader.cpp), shared by pchGetSignals and pchGetTimeWindow.
sWaveform** get_signals(int id, punch_entry& entry, char const* name, int header_only,
                        filter const& f);

// Analysis keyword written for a code, and the name used by the print functions.
char const* analysis_keyword(int code);
char const* analysis_print_name(int code);

// Write helpers that remember the first system error in state().sys_errno.
void wprintf(std::FILE* f, char const* format, ...) __attribute__((format(printf, 2, 3)));
void wwrite(std::FILE* f, void const* data, std::size_t bytes);
void wputs(std::FILE* f, char const* text);
void note_stream_error(std::FILE* f);

// The same for an entry's punch file: through its piece where it has one, else its stream.
void put(punch_entry& entry, void const* data, std::size_t bytes);
void put_text(punch_entry& entry, char const* text);
void putf(punch_entry& entry, char const* format, ...) __attribute__((format(printf, 2, 3)));
// Appends the formatted text to out; false (nothing appended) when the format fails.
bool vappendf(std::string& out, char const* format, va_list args)
    __attribute__((format(printf, 2, 0)));
// Bytes the piece may hold past csWritePiece before they are written: a line of values and a
// signal's end line, put before the next check.
inline constexpr std::size_t csPieceSlack = std::size_t{4} << 10;
// The entry's piece holds bytes up to end (at most csWritePiece + csPieceSlack): writes its
// whole pieces and moves the rest to its start; returns where that rest ends.
char* spill_pieces(punch_entry& entry, char* end);
// Writes what the piece holds (its stream then holds every byte put).
void flush_piece(punch_entry& entry);
// Offset of the next byte put to the entry's punch file (ftello's answer, or -1).
off_t tell(punch_entry& entry);

// C strings handed to callers (released with free).
char* new_string(char const* s);
char* new_string(std::string const& s);
char* new_string(opt_text const& s);

// Processor seconds (user + system) used so far, for the timing traces.
double processor_seconds();

} // namespace pch

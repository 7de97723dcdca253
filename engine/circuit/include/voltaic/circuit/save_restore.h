// The restart store: the state of a transient analysis as opaque byte records, named records
// (one per part of the engine, under a fixed name) and device records (one per device, by
// the device's circuit id), written to and read back from a restart file.
//
//   store.clear(); store.set_data("_analysis_tran_", bytes); ...; store.save(path);
//   later: store.restore(path, device_names) and each part takes its records back.
//
// A large record made of parts may be stored as its pieces (set_pieces): the file holds the
// pieces' bytes one after another as one record, so a record read back from a file is always
// whole, in data.
//
// File layout (counts and lengths unsigned 64-bit little-endian; a string is its length and
// its bytes): "VOLTAIC4_RESTART" as a string, the writing program's version string, the
// number of named records, each as name and value strings in name order, the number of
// device records, each as the device's full name and the value, and the closing record: the
// string "CHECKSUM" and a word holding the CRC-32 of every byte before that string.
//
// A restart file is outside input: it is read only when it is a regular file, its checksum is
// checked before any record is taken, and every length and count is bounded by the bytes the
// file still holds, so a damaged or truncated file fails with a message and never makes the
// store read past its end or reserve memory it would not fill. A file without the closing
// record (written before there was one) is read with a warning.
#pragma once

#include "granite/circuit/flattened/id.h"
#include "voltaic/base/export.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace granite::circuit {
class flattened;
class names;
} // namespace granite::circuit

namespace voltaic {

class VOLTAIC_SOLVER_API save_restore {
public:
    save_restore() = default;
    virtual ~save_restore();

    // Writes the store; false (with "FILE-1") when the file cannot be opened, or (with
    // "FILE-4") when it could not be written completely. The file is written beside its name
    // and renamed over it when complete, so a failed save keeps the earlier file and a link at
    // the name is replaced, never followed. For an optional file the two messages are
    // warnings: the caller goes on without it.
    bool save(std::string& file, bool optional = false) const;
    // Reads a restart file into the store, binding each device record to the device of that
    // full name in the device-name map of `names` (a name it lacks gives the empty id).
    // False with "FILE-1" (cannot open), "FILE-5" (not a regular file), "RESTART-6" (the
    // checksum does not match), "FILE-2" (not a restart file) or "FILE-3" (another program
    // version), the store unchanged; or with "RESTART-1" ("circuit") for repeated names, bytes
    // after the last record or a damaged file, the store then holding the records read before
    // the failure. A file without a checksum is read after the warning "RESTART-5".
    bool restore(std::string const& file, granite::circuit::names const& names);
    // The same against the device names of a flattened circuit; without a circuit no device
    // name is known, so more than one device record fails as repeated ids.
    bool restore(std::string const& file, granite::circuit::flattened const* circuit);
    // Empties the store: the records of both kinds and the restart time.
    void clear();
    // Adds a named record; false when the name is present (its value stays).
    bool set_data(std::string const& name, std::string const& value);
    // The same, taking the value's storage when it holds no more than the value: a record of
    // the solutions is as large as the restart file, and a copy would stand beside it at the
    // end of a run. A value with room to spare is copied at its size, as by the form above.
    bool set_data(std::string const& name, std::string&& value);
    // Adds a named record as its pieces in order, the record being their bytes one after
    // another; false when the name is present, whole or in pieces (the pieces then stay with
    // the caller). The pieces are written from where they stand: a record as large as the
    // Newton solver's is never joined in memory.
    bool set_pieces(std::string const& name, std::vector<std::string>&& pieces);
    // The bytes of a named record: the record itself when it is whole, else its pieces joined
    // into `joined`; null when absent.
    [[nodiscard]] std::string const* find_record(std::string const& name,
                                                 std::string& joined) const;
    // Bytes for the memory report of the transient analysis.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Reads a count and that many doubles: the count is stored first, then, when it is at
    // most `capacity` and the stream holds them all, the values fill dest. False otherwise
    // (no value stored when the count exceeds the capacity).
    static bool restore_dbl_vector(std::istream& in, double* dest, std::uint64_t& count,
                                   std::uint64_t capacity);

    // Record helpers of the engine's convention: 8-byte little-endian words.
    static void write_word(std::ostream& out, std::uint64_t value);
    static void write_double(std::ostream& out, double value);
    // The same words appended to a record built in place (sized once, no stream buffer).
    static void append_word(std::string& out, std::uint64_t value);
    static void append_double(std::string& out, double value);
    // append_double for each of count values, in one copy where the machine's doubles are
    // little-endian already.
    static void append_doubles(std::string& out, double const* values, std::size_t count);
    // The same for words.
    static void append_words(std::string& out, std::uint64_t const* values, std::size_t count);
    // False at the end of the stream (value untouched).
    static bool read_word(std::istream& in, std::uint64_t& value);
    static bool read_double(std::istream& in, double& value);

    std::map<std::string, std::string> data;                  // named records
    std::map<std::string, std::vector<std::string>> pieced;   // named records in pieces
    std::map<granite::circuit::id, std::string> circuit_data; // device records
    double restart_time = 0.0;                                // s
};

} // namespace voltaic

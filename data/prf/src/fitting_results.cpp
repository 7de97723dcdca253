/*
 * Copies, queries and serializes a fitted model record as a binary stream of 8-byte words, doubles
 * and counted texts. Matrix entries are keyed row * N + column, and blocks such as the measured
 * data and residues carry no count of their own. Their lengths come from the port, frequency and
 * pole counts, which therefore have to be read before the blocks that depend on them. The write
 * sequence and the read sequence mirror one another, so a change of order or width in one must be
 * made in the other. Readers check a count against the bytes left before they allocate for it.
 */
#include "prfapi/fitting_results.h"

#include "prf_stream_io.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>

namespace prfapi {

using namespace detail;

namespace {

// Keys are formed in 32-bit signed arithmetic by the users of the record, so N*N must stay
// below 2^31.
constexpr std::uint64_t csMaxPorts = 46340;

// Keeps a refused version apart from a stream that ends early, since read_result_stream reports
// them differently. A stream too short for even the version word counts as bad_version.
enum class et_read { ok, bad_version, truncated };

// The square wraps for n of 2^32 or more, so readers rely on it only once n has passed the
// csMaxPorts test.
std::uint64_t entries(std::uint64_t n) {
    return n * n;
}

void report_corrupt() {
    std::cerr << "ERROR: Truncated or corrupt fitting results stream" << std::endl;
}

} // namespace

// Starts as a record without ports, frequencies or poles that can be written and read back at
// once. rms_error begins at a huge 1e12, not at zero, so an unfitted record does not look like a
// perfect fit.
fitting_results::fitting_results()
    : version(csVersion), input_kind(0), num_ports(0), num_frequencies(0), num_poles(0),
      rms_error(1e12), reference_impedance(50.0) {}

// The initial values are placeholders: clone overwrites each of them from the other record.
fitting_results::fitting_results(fitting_results const& other)
    : version(0), input_kind(0), num_ports(0), num_frequencies(0), num_poles(0), rms_error(0.0),
      reference_impedance(0.0) {
    clone(other);
}

fitting_results::~fitting_results() = default;

// Empties the containers but keeps the counts, texts, rms_error and reference_impedance. Writing a
// cleared record therefore still produces blocks of the old size, filled with zeros.
void fitting_results::clear() {
    frequencies.clear();
    measured_y.clear();
    measured_s.clear();
    numerators.clear();
    denominators.clear();
    dc.clear();
    dconsts.clear();
    poles.clear();
    residues.clear();
    delay.clear();
    s_dc.clear();
}

void fitting_results::copy_map(entry_map const& source, entry_map& target) {
    target.clear();
    for (auto const& [key, values] : source) {
        target.emplace(key, values);
    }
}

void fitting_results::clone(fitting_results const& source) {
    // Without this test a self-copy would lose data, because copy_map clears its target before it
    // reads the source.
    if (&source == this) {
        return;
    }
    version = source.version;
    run_date = source.run_date;
    program_name = source.program_name;
    program_version = source.program_version;
    command_line = source.command_line;
    input_kind = source.input_kind;
    input_name = source.input_name;
    num_ports = source.num_ports;
    num_frequencies = source.num_frequencies;
    frequencies = source.frequencies;
    copy_map(source.measured_y, measured_y);
    copy_map(source.measured_s, measured_s);
    num_poles = source.num_poles;
    rms_error = source.rms_error;
    reference_impedance = source.reference_impedance;
    numerators = source.numerators;
    denominators = source.denominators;
    dc = source.dc;
    dconsts = source.dconsts;
    poles = source.poles;
    copy_map(source.residues, residues);
    delay = source.delay;
    s_dc = source.s_dc;
}

// Looks up the entry for row a, column b and answers an empty list when there is none, so callers
// need no null test. The reference points into the record's map or to a static empty vector.
fitting_results::complex_vector const& fitting_results::find_entry(entry_map const& source,
                                                                   std::int64_t a, std::int64_t b,
                                                                   char const* what) const {
    static complex_vector const csEmpty;
    auto const n = static_cast<std::int64_t>(num_ports);
    // The indices are checked before the key is formed, because a column out of range would hit a
    // different entry: with 2 ports, (0,2) gives 0 * 2 + 2 = 2, which is the key of (1,0).
    if (a >= 0 && b >= 0 && a < n && b < n) {
        auto const found = source.find(static_cast<std::uint64_t>(a * n + b));
        if (found != source.end())
            return found->second;
    }
    // A missing entry is told once per kind and indices, however often an evaluation asks.
    static std::mutex guard;
    // The set is shared by all records in the process, so a gap reported for one record stays
    // silent for another with the same kind and indices. The mutex guards both the set and the
    // output.
    static std::set<std::tuple<std::string, std::int64_t, std::int64_t>> told;
    std::lock_guard<std::mutex> const lock(guard);
    if (told.emplace(what, a, b).second)
        std::cout << "Requested " << what << " not found for (" << a << "," << b << ")"
                  << std::endl;
    return csEmpty;
}

fitting_results::complex_vector const& fitting_results::get_residues(std::int64_t a,
                                                                     std::int64_t b) const {
    return find_entry(residues, a, b, "residue");
}

fitting_results::complex_vector const& fitting_results::get_measured_s_data(std::int64_t a,
                                                                            std::int64_t b) const {
    return find_entry(measured_s, a, b, "measured S data");
}

fitting_results::complex_vector const& fitting_results::get_measured_y_data(std::int64_t a,
                                                                            std::int64_t b) const {
    return find_entry(measured_y, a, b, "measured Y data");
}

// Estimates the footprint from capacities rather than sizes, so reserved but unused space counts.
// The maps' own bookkeeping beyond the 8-byte key is not included.
std::uint64_t fitting_results::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    bytes += run_date.capacity() + program_name.capacity() + program_version.capacity() +
             command_line.capacity() + input_name.capacity();
    // A complex value takes two doubles, hence 16 bytes here and 8 in the loop below.
    bytes += 16 * poles.capacity();
    for (auto const* v : {&frequencies, &numerators, &denominators, &dc, &dconsts, &delay, &s_dc}) {
        bytes += 8 * v->capacity();
    }
    for (auto const* m : {&measured_y, &measured_s, &residues}) {
        for (auto const& entry : *m) {
            bytes += 8 + 16 * entry.second.capacity();
        }
    }
    return bytes;
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

et_read read_header_items(fitting_results& record, std::istream& in) {
    std::uint64_t word = 0;
    if (!read_word(in, word)) {
        return et_read::bad_version;
    }
    // Stored before the comparison, so after a refusal the caller can still see which version the
    // stream had. The other members are untouched at that point.
    record.version = word;
    if (record.version != fitting_results::csVersion) {
        return et_read::bad_version;
    }
    // The && chain stops at the first failure and leaves the later fields as they were; its order
    // is the stream order used by write_header.
    bool const ok = read_text(in, record.run_date) && read_text(in, record.program_name) &&
                    read_text(in, record.program_version) && read_text(in, record.command_line) &&
                    read_word(in, record.input_kind) && read_text(in, record.input_name);
    return ok ? et_read::ok : et_read::truncated;
}

} // namespace

bool fitting_results::read_header(std::istream& in) {
    return read_header_items(*this, in) == et_read::ok;
}

bool fitting_results::read_measured_frequencies(std::istream& in) {
    std::uint64_t count = 0;
    // The count is held against the bytes left before it reaches num_frequencies, so a refused
    // count does not change the record.
    if (!read_word(in, count) || !fits(in, count, 8)) {
        return false;
    }
    num_frequencies = count;
    return read_reals(in, count, frequencies);
}

// Reads N * N lists of num_frequencies complex values in key order. num_ports and num_frequencies
// must already hold the values of this stream, since the block has no header.
bool fitting_results::read_measured_block(std::istream& in, entry_map& target) {
    std::uint64_t const keys = entries(num_ports);
    // An overflowing list size comes back as csUnknownSize, which fits refuses for a nonzero key
    // count. With 2 ports and 3 frequencies the check asks for 4 * 48 = 192 bytes.
    if (num_ports > csMaxPorts || !fits(in, keys, checked_product(num_frequencies, 16))) {
        return false;
    }
    complex_vector scratch;
    for (std::uint64_t key = 0; key < keys; ++key) {
        if (!read_complexes(in, num_frequencies, scratch)) {
            return false;
        }
        target[key] = scratch;
    }
    return true;
}

bool fitting_results::read_measured_y_data(std::istream& in) {
    return read_measured_block(in, measured_y);
}

bool fitting_results::read_measured_s_data(std::istream& in) {
    return read_measured_block(in, measured_s);
}

namespace {

// Reads an n by n block of doubles into the front of target. Zero ports take nothing from the
// stream and succeed.
bool read_square(std::istream& in, std::uint64_t n, std::vector<double>& target) {
    if (n == 0) {
        return true;
    }
    if (n > csMaxPorts || !fits(in, entries(n), 8)) {
        return false;
    }
    // The vector is grown but not shrunk; the raw read below needs room for n * n values.
    if (target.size() < entries(n)) {
        target.resize(entries(n));
    }
    return read_reals(in, entries(n), target.data());
}

} // namespace

bool fitting_results::read_dc(std::istream& in) {
    return read_square(in, num_ports, dc);
}

bool fitting_results::read_s_dc(std::istream& in) {
    return read_square(in, num_ports, s_dc);
}

bool fitting_results::read_delay(std::istream& in) {
    return read_square(in, num_ports, delay);
}

// Sets num_poles, on which the length of the residue lists depends, so this has to run before
// read_residues_dconsts.
bool fitting_results::read_poles(std::istream& in) {
    std::uint64_t count = 0;
    if (!read_word(in, count) || !fits(in, count, 16)) {
        return false;
    }
    num_poles = count;
    return read_complexes(in, count, poles);
}

// The stream interleaves the two kinds: for each key come num_poles complex residues, then one
// real dconsts value.
bool fitting_results::read_residues_dconsts(std::istream& in) {
    std::uint64_t const keys = entries(num_ports);
    std::uint64_t const per_key = checked_product(num_poles, 16);
    // The overflow marker is tested by itself because adding 8 to it would wrap to 7 and let an
    // absurd count pass. Otherwise a key needs 16 bytes per pole plus 8, so 4 poles make 72.
    if (num_ports > csMaxPorts || per_key == csUnknownSize || !fits(in, keys, per_key + 8)) {
        return false;
    }
    if (dconsts.size() < keys) {
        dconsts.resize(keys);
    }
    complex_vector scratch;
    for (std::uint64_t key = 0; key < keys; ++key) {
        if (!read_complexes(in, num_poles, scratch)) {
            return false;
        }
        residues[key] = scratch;
        if (!read_real(in, dconsts[key])) {
            return false;
        }
    }
    return true;
}

namespace {

// Reads a count and that many doubles into a local vector first, so a short stream leaves target
// as it was.
bool read_counted(std::istream& in, std::vector<double>& target) {
    std::uint64_t count = 0;
    if (!read_word(in, count) || !fits(in, count, 8)) {
        return false;
    }
    std::vector<double> values;
    if (!read_reals(in, count, values)) {
        return false;
    }
    target.clear();
    target.insert(target.end(), values.begin(), values.end());
    return true;
}

} // namespace

bool fitting_results::read_numerators(std::istream& in) {
    return read_counted(in, numerators);
}

bool fitting_results::read_denominators(std::istream& in) {
    return read_counted(in, denominators);
}

// Reads a complete record and reports the kind of failure on stderr. A failure part way through
// leaves the items read up to then in the record, so the caller should not use it after a false
// result.
bool fitting_results::read_result_stream(std::istream& in) {
    switch (read_header_items(*this, in)) {
    case et_read::bad_version:
        std::cerr << "ERROR: Incorrect version of API" << std::endl;
        return false;
    case et_read::truncated:
        report_corrupt();
        return false;
    case et_read::ok:
        break;
    }

    std::uint64_t ports = 0;
    // Each key owes at least 32 bytes later on: one double each for dc, s_dc, delay and dconsts.
    // Testing this first bounds the four vectors allocated below by the real size of a seekable
    // stream.
    if (!read_word(in, ports) || ports > csMaxPorts || !fits(in, entries(ports), 32)) {
        report_corrupt();
        return false;
    }
    num_ports = ports;
    // Replaces old contents and sizes, so a record that held another model ends up with exactly N
    // * N values in these vectors.
    for (auto* v : {&dc, &dconsts, &delay, &s_dc}) {
        v->assign(entries(ports), 0.0);
    }

    // Frequencies come first because they set the list length of both measured blocks.
    bool ok = read_measured_frequencies(in) && read_measured_y_data(in) && read_measured_s_data(in);
    if (ok && num_ports > 0) {
        ok = read_dc(in) && read_s_dc(in) && read_delay(in);
    }
    ok = ok && read_poles(in) && read_residues_dconsts(in) && read_real(in, rms_error) &&
         read_real(in, reference_impedance) && read_numerators(in) && read_denominators(in);
    if (!ok) {
        report_corrupt();
    }
    return ok;
}

bool fitting_results::read_result_file(std::string const& path) {
    // A FIFO would block the open, a device (/dev/zero) deliver words without end.
    std::error_code ec;
    auto const status = std::filesystem::status(path, ec);
    // A path that does not exist passes this test. The open then fails, the version word cannot be
    // read, and read_result_stream reports the incorrect version message.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        std::cerr << "ERROR: Fitting results file is not a regular file: " << path << std::endl;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    return read_result_stream(in);
}

// ---- writing ----------------------------------------------------------------------------------

void fitting_results::write_header(std::ostream& out) const {
    // The stored version goes out as it is, so a record that holds a version other than csVersion
    // writes a stream that read_header_items refuses.
    write_word(out, version);
    write_text(out, run_date);
    write_text(out, program_name);
    write_text(out, program_version);
    write_text(out, command_line);
    write_word(out, input_kind);
    write_text(out, input_name);
}

void fitting_results::write_measured_frequencies(std::ostream& out) const {
    write_word(out, num_frequencies);
    write_reals(out, num_frequencies, frequencies.data(), frequencies.size());
}

void fitting_results::write_measured_block(std::ostream& out, entry_map const& source) const {
    // The state test in both loops ends the work early once the stream has failed, instead of
    // running through N * N entries.
    for (std::uint64_t r = 0; r < num_ports && out.good(); ++r) {
        for (std::uint64_t c = 0; c < num_ports && out.good(); ++c) {
            auto const found = source.find(r * num_ports + c);
            if (found == source.end()) {
                std::cout << "Requested measured Y data not found for (" << r << "," << c << ")"
                          << std::endl;
                // Zeros take the place of a missing entry. Leaving it out would shift everything
                // behind it, since the reader finds blocks by length alone.
                write_complexes(out, num_frequencies, nullptr, 0);
            } else {
                write_complexes(out, num_frequencies, found->second.data(), found->second.size());
            }
        }
    }
}

void fitting_results::write_measured_y_data(std::ostream& out) const {
    write_measured_block(out, measured_y);
}

void fitting_results::write_measured_s_data(std::ostream& out) const {
    write_measured_block(out, measured_s);
}

// Writes N * N values whatever dc holds: a short vector is filled up with zeros and surplus values
// are dropped.
void fitting_results::write_dc(std::ostream& out) const {
    write_reals(out, entries(num_ports), dc.data(), dc.size());
}

void fitting_results::write_s_dc(std::ostream& out) const {
    write_reals(out, entries(num_ports), s_dc.data(), s_dc.size());
}

void fitting_results::write_delay(std::ostream& out) const {
    write_reals(out, entries(num_ports), delay.data(), delay.size());
}

void fitting_results::write_poles(std::ostream& out) const {
    write_word(out, num_poles);
    write_complexes(out, num_poles, poles.data(), poles.size());
}

void fitting_results::write_residues_dconsts(std::ostream& out) const {
    for (std::uint64_t r = 0; r < num_ports && out.good(); ++r) {
        for (std::uint64_t c = 0; c < num_ports && out.good(); ++c) {
            std::uint64_t const key = r * num_ports + c;
            auto const found = residues.find(key);
            if (found == residues.end()) {
                std::cout << "Requested residue not found for (" << r << "," << c << ")"
                          << std::endl;
                write_complexes(out, num_poles, nullptr, 0);
            } else {
                write_complexes(out, num_poles, found->second.data(), found->second.size());
            }
            // Follows directly after the residues of the same key, as read_residues_dconsts
            // expects it.
            write_real(out, key < dconsts.size() ? dconsts[key] : 0.0);
        }
    }
}

// The count written is the vector's own size, independent of ports and poles, so no padding arises
// here.
void fitting_results::write_numerators(std::ostream& out) const {
    write_word(out, numerators.size());
    write_reals(out, numerators.size(), numerators.data(), numerators.size());
}

void fitting_results::write_denominators(std::ostream& out) const {
    write_word(out, denominators.size());
    write_reals(out, denominators.size(), denominators.data(), denominators.size());
}

// Writes the items in the order read_result_stream takes them. The single writers return nothing;
// their errors gather in the stream state, which is tested once at the end.
bool fitting_results::write_result_stream(std::ostream& out) const {
    write_header(out);
    write_word(out, num_ports);
    write_measured_frequencies(out);
    write_measured_y_data(out);
    write_measured_s_data(out);
    write_dc(out);
    write_s_dc(out);
    write_delay(out);
    write_poles(out);
    write_residues_dconsts(out);
    write_real(out, rms_error);
    write_real(out, reference_impedance);
    write_numerators(out);
    write_denominators(out);
    return !out.fail();
}

bool fitting_results::write_result_file(std::string const& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    bool ok = write_result_stream(out);
    // Small records may sit in the buffer until the close, so success is known only after it.
    out.close();
    return ok && !out.fail();
}

} // namespace prfapi

#include "voltaic/circuit/save_restore.h"

#include "voltaic/base/global_objects.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/names.h"
#include "granite/util/binfile.h"
#include "osprey/info.h"
#include "osprey/platform/output_file.h"
#include "voltaic/base/input_file.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voltaic {

namespace {

// A run of eight-byte values as the little-endian words append_word writes: one copy where the
// machine's order is already that.
template <class T>
void append_eight_byte_values(std::string& out, T const* values, std::size_t count) {
    static_assert(sizeof(T) == 8);
    if (count == 0)
        return;
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<char const*>(values), 8 * count);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            save_restore::append_word(out, std::bit_cast<std::uint64_t>(values[k]));
    }
}

// The CRC-32 of zip and PNG (reflected, polynomial 0x04C11DB7, all ones in and out), crc over
// the bytes before continued over these; 0 before any byte.
std::uint32_t crc_32(std::uint32_t crc, char const* bytes, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<Bytef const*>(bytes), n));
}

// Bytes of a checksum summed by one task: a restart file of a large circuit makes a few dozen,
// enough to share among the threads.
constexpr std::size_t csCrcStretch = std::size_t{1} << 17;

// The bytes of a file as pieces in order, without copying them: the strings it is given stay
// where they are, and the length words written before them are kept here.
class file_pieces {
public:
    // Room for about this many words, each followed by at most one string.
    explicit file_pieces(std::size_t words) {
        pieces_.reserve(2 * words);
        starts_.reserve(2 * words);
    }
    void add_word(std::uint64_t v) {
        // The pieces point into the words; a deque's elements stay where they are.
        auto& w = words_.emplace_back();
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = static_cast<char>((v >> (8 * i)) & 0xffU);
        add({w.data(), w.size()});
    }
    // Empty pieces are left out, so that each start belongs to one piece.
    void add(std::string_view piece) {
        if (piece.empty())
            return;
        starts_.push_back(starts_.empty() ? 0 : starts_.back() + pieces_.back().size());
        pieces_.push_back(piece);
    }
    [[nodiscard]] std::vector<std::string_view> const& get() const { return pieces_; }

    // The CRC-32 of all the bytes: stretches of csCrcStretch bytes are summed in parallel and
    // joined in order (crc32_combine), which is the checksum of the bytes in one pass.
    [[nodiscard]] std::uint32_t checksum() const {
        std::size_t const total = starts_.empty() ? 0 : starts_.back() + pieces_.back().size();
        std::size_t const stretches = (total + csCrcStretch - 1) / csCrcStretch;
        std::vector<std::uint32_t> sums(stretches);
        tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t k) {
            std::size_t at = k * csCrcStretch;
            std::size_t const end = std::min(total, at + csCrcStretch);
            // The last piece that starts at or before the stretch.
            auto i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                              starts_.begin() - 1);
            std::uint32_t crc = 0;
            for (; at < end; ++i) {
                std::string_view const piece = pieces_[i];
                std::size_t const from = at - starts_[i];
                std::size_t const n = std::min(piece.size() - from, end - at);
                crc = crc_32(crc, piece.data() + from, n);
                at += n;
            }
            sums[k] = crc;
        });
        std::uint32_t crc = 0;
        for (std::size_t k = 0; k < stretches; ++k) {
            auto const n = static_cast<z_off_t>(std::min(csCrcStretch, total - k * csCrcStretch));
            crc = static_cast<std::uint32_t>(crc32_combine(crc, sums[k], n));
        }
        return crc;
    }

private:
    std::deque<std::array<char, 8>> words_; // little-endian
    std::vector<std::string_view> pieces_;
    std::vector<std::size_t> starts_; // of each piece in the file
};

// Writes each piece as it comes and sums it on the way, while its bytes are at hand.
struct summing_writer {
    void add_word(std::uint64_t v) {
        std::array<char, 8> w{};
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = static_cast<char>((v >> (8 * i)) & 0xffU);
        add({w.data(), w.size()});
    }
    void add(std::string_view piece) {
        crc = crc_32(crc, piece.data(), piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }

    std::ostream& out;
    std::uint32_t crc = 0;
};

char const* const csMagic = "VOLTAIC4_RESTART";
// Names the closing record: the CRC-32 of every byte before it, as a word.
char const* const csChecksumTag = "CHECKSUM";

// Gives the file's bytes before the closing record to the sink in order: add_word(count) for
// each length and count, add(bytes) for each string's bytes.
template <class Sink> void lay_out(save_restore const& store, Sink& sink) {
    auto string = [&](std::string_view text) {
        sink.add_word(text.size());
        sink.add(text);
    };
    string(csMagic);
    string(osprey::info::instance().get_version());
    // Whole and pieced records in one name order (a name is in one map only).
    sink.add_word(store.data.size() + store.pieced.size());
    auto whole = store.data.begin();
    auto pieced = store.pieced.begin();
    while (whole != store.data.end() || pieced != store.pieced.end()) {
        if (pieced == store.pieced.end() ||
            (whole != store.data.end() && whole->first < pieced->first)) {
            string(whole->first);
            string(whole->second);
            ++whole;
            continue;
        }
        string(pieced->first);
        std::size_t length = 0;
        for (std::string const& piece : pieced->second)
            length += piece.size();
        sink.add_word(length);
        for (std::string const& piece : pieced->second)
            sink.add(piece);
        ++pieced;
    }
    sink.add_word(store.circuit_data.size());
    for (auto const& [id, value] : store.circuit_data) {
        string(id.get_name());
        string(value);
    }
}

// Bytes left in a stream from its current position; 0 for a failed stream.
std::uint64_t bytes_left(std::istream& in) {
    if (!in)
        return 0;
    auto here = in.tellg();
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    in.seekg(here);
    if (here < 0 || end < here)
        return 0;
    return static_cast<std::uint64_t>(end - here);
}

// A string whose length the stream can hold; false (stream failed) otherwise.
bool read_bounded_string(std::istream& in, std::string& out) {
    std::uint64_t len = 0;
    if (!save_restore::read_word(in, len) || len > bytes_left(in)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    out.resize(len);
    return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(len)));
}

} // namespace

save_restore::~save_restore() = default;

void save_restore::write_word(std::ostream& out, std::uint64_t v) {
    std::array<char, 8> b{};
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xffU);
    out.write(b.data(), 8);
}

void save_restore::write_double(std::ostream& out, double v) {
    write_word(out, std::bit_cast<std::uint64_t>(v));
}

void save_restore::append_word(std::string& out, std::uint64_t v) {
    std::array<char, 8> b{};
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xffU);
    out.append(b.data(), b.size());
}

void save_restore::append_double(std::string& out, double v) {
    append_word(out, std::bit_cast<std::uint64_t>(v));
}

void save_restore::append_doubles(std::string& out, double const* values, std::size_t count) {
    append_eight_byte_values(out, values, count);
}

void save_restore::append_words(std::string& out, std::uint64_t const* values, std::size_t count) {
    append_eight_byte_values(out, values, count);
}

bool save_restore::read_word(std::istream& in, std::uint64_t& v) {
    std::array<unsigned char, 8> b{};
    if (!in.read(reinterpret_cast<char*>(b.data()), 8))
        return false;
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < 8; ++i)
        r |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    v = r;
    return true;
}

bool save_restore::read_double(std::istream& in, double& v) {
    std::uint64_t w = 0;
    if (!read_word(in, w))
        return false;
    v = std::bit_cast<double>(w);
    return true;
}

bool save_restore::restore_dbl_vector(std::istream& in, double* dest, std::uint64_t& count,
                                      std::uint64_t capacity) {
    std::uint64_t n = 0;
    if (!read_word(in, n))
        return false;
    count = n;
    if (n > capacity || n > bytes_left(in) / 8)
        return false;
    for (std::uint64_t i = 0; i < n; ++i)
        if (!read_double(in, dest[i]))
            return false;
    return true;
}

void save_restore::clear() {
    data.clear();
    pieced.clear();
    circuit_data.clear();
    restart_time = 0.0;
}

bool save_restore::set_data(std::string const& name, std::string const& value) {
    if (pieced.count(name) != 0)
        return false;
    return data.emplace(name, value).second;
}

bool save_restore::set_data(std::string const& name, std::string&& value) {
    // The memory report counts the records' capacities: a value with room to spare (a
    // stream's text) is stored as the copy the other form makes, at its size.
    if (value.capacity() != value.size())
        return set_data(name, std::as_const(value));
    if (pieced.count(name) != 0)
        return false;
    // try_emplace leaves the value untouched when the name is present.
    return data.try_emplace(name, std::move(value)).second;
}

bool save_restore::set_pieces(std::string const& name, std::vector<std::string>&& pieces) {
    if (data.count(name) != 0)
        return false;
    return pieced.try_emplace(name, std::move(pieces)).second;
}

std::string const* save_restore::find_record(std::string const& name, std::string& joined) const {
    if (auto const it = data.find(name); it != data.end())
        return &it->second;
    auto const it = pieced.find(name);
    if (it == pieced.end())
        return nullptr;
    joined.clear();
    for (std::string const& piece : it->second)
        joined += piece;
    return &joined;
}

bool save_restore::save(std::string& file, bool optional) const {
    auto& channel = optional ? glWarning : glError;
    osprey::platform::output_file out;
    if (!out.open(file, osprey::platform::output_file::et_replace)) {
        channel.do_named_packet("FILE-1", file);
        return false;
    }
    // The file is written from the records where they stand: they are as large as the file,
    // and an image of it built first would stand beside them.
    std::uint32_t crc = 0;
    // The threads loops may use here: the process's limit or the arena's, the lower.
    std::size_t const threads =
        std::min(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                 static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
    if (threads <= 1) {
        summing_writer writer{out};
        lay_out(*this, writer);
        crc = writer.crc;
    } else {
        // The checksum is summed by other threads while this one writes.
        std::size_t words = 4 + 2 * (data.size() + circuit_data.size());
        for (auto const& [name, record] : pieced)
            words += 2 + record.size();
        file_pieces pieces(words);
        lay_out(*this, pieces);
        tbb::task_group sum;
        sum.run([&] { crc = pieces.checksum(); });
        for (std::string_view const piece : pieces.get())
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        sum.wait();
    }
    granite::binfile::write_string(out, csChecksumTag);
    write_word(out, crc);
    // A restart file cut short by a full disk would only fail when it is read back.
    if (!out.commit()) {
        channel.do_named_packet("FILE-4", file);
        return false;
    }
    return true;
}

bool save_restore::restore(std::string const& file, granite::circuit::flattened const* circuit) {
    if (circuit != nullptr)
        return restore(file, circuit->get_names());
    granite::circuit::names const none;
    return restore(file, none);
}

bool save_restore::restore(std::string const& file, granite::circuit::names const& names) {
    std::string content;
    if (!read_input_file(file, content, glError, "FILE-1", "FILE-5")) {
        return false;
    }
    // The checksum record closes the file; a file without one comes from before it was
    // written and is read unverified.
    std::size_t payload = content.size();
    std::string trailer;
    append_word(trailer, std::string_view(csChecksumTag).size());
    trailer += csChecksumTag;
    bool const checked =
        payload >= trailer.size() + 8 &&
        content.compare(payload - trailer.size() - 8, trailer.size(), trailer) == 0;
    if (checked) {
        payload -= trailer.size() + 8;
        std::istringstream tail(content.substr(payload + trailer.size()));
        std::uint64_t stored = 0;
        if (!read_word(tail, stored) || stored != crc_32(0, content.data(), payload)) {
            glError.do_named_packet("RESTART-6", file);
            return false;
        }
    }
    content.resize(payload);
    std::istringstream in(std::move(content));
    std::string magic;
    if (!read_bounded_string(in, magic) || magic != csMagic) {
        glError.do_named_packet("FILE-2", file, "restart");
        return false;
    }
    std::string version;
    auto const& running = osprey::info::instance().get_version();
    if (!read_bounded_string(in, version) || version != running) {
        glError.do_named_packet("FILE-3", file, version, running);
        return false;
    }
    if (!checked)
        glWarning.do_named_packet("RESTART-5", file);

    clear();
    auto damaged = [&] {
        glError.do_named_packet("RESTART-1", "circuit");
        return false;
    };

    std::uint64_t n = 0;
    if (!read_word(in, n))
        return damaged();
    bool repeated = false;
    for (std::uint64_t i = 0; i < n && !repeated; ++i) {
        std::string name, value;
        if (!read_bounded_string(in, name) || !read_bounded_string(in, value))
            return damaged();
        repeated = !data.emplace(std::move(name), std::move(value)).second;
    }
    std::uint64_t m = 0;
    bool have_m = read_word(in, m);
    if (repeated || !have_m)
        return damaged();

    auto const& devices = names.get_map(granite::circuit::id::evDevice);
    for (std::uint64_t i = 0; i < m; ++i) {
        std::string name, value;
        if (!read_bounded_string(in, name) || !read_bounded_string(in, value))
            return damaged();
        if (!circuit_data.emplace(devices.find(name), std::move(value)).second)
            return damaged();
    }
    if (circuit_data.size() != m)
        return damaged();
    // Bytes after the last record belong to no record: the file was damaged or pieced together.
    if (bytes_left(in) != 0)
        return damaged();
    return true;
}

std::uint64_t save_restore::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + 8;
    for (auto const& [name, value] : data)
        bytes += name.capacity() + value.capacity();
    // A record in pieces as the bytes it would hold whole: the pieces are made at their size.
    for (auto const& [name, record] : pieced) {
        bytes += name.capacity();
        for (std::string const& piece : record)
            bytes += piece.size();
    }
    for (auto const& [id, value] : circuit_data)
        bytes += sizeof(id) + value.capacity();
    return bytes;
}

} // namespace voltaic

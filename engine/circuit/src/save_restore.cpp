#include "voltaic/circuit/save_restore.h"

#include "voltaic/base/global_objects.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/names.h"
#include "granite/util/binfile.h"
#include "osprey/info.h"
#include "osprey/platform/output_file.h"
#include "voltaic/base/input_file.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace voltaic {

namespace {

// The CRC-32 of zip and PNG (reflected, polynomial 0x04C11DB7, all ones in and out), crc over
// the bytes before continued over these; 0 before any byte.
std::uint32_t crc_32(std::uint32_t crc, char const* bytes, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<Bytef const*>(bytes), n));
}

char const* const csMagic = "VOLTAIC4_RESTART";
// Names the closing record: the CRC-32 of every byte before it, as a word.
char const* const csChecksumTag = "CHECKSUM";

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
    if (count == 0)
        return;
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<char const*>(values), 8 * count);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            append_double(out, values[k]);
    }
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

bool save_restore::set_data(std::string const& name, std::string const& value) {
    return data.emplace(name, value).second;
}

bool save_restore::set_data(std::string const& name, std::string&& value) {
    // The memory report counts the records' capacities: a value with room to spare (a
    // stream's text) is stored as the copy the other form makes, at its size.
    if (value.capacity() != value.size())
        return set_data(name, std::as_const(value));
    // try_emplace leaves the value untouched when the name is present.
    return data.try_emplace(name, std::move(value)).second;
}

bool save_restore::save(std::string& file, bool optional) const {
    auto& channel = optional ? glWarning : glError;
    osprey::platform::output_file out;
    if (!out.open(file, osprey::platform::output_file::et_replace)) {
        channel.do_named_packet("FILE-1", file);
        return false;
    }
    // The checksum runs over every byte as it is written: the records are as large as the
    // file, and an image of it built first would stand beside them.
    std::uint32_t crc = 0;
    auto put = [&](char const* bytes, std::size_t n) {
        crc = crc_32(crc, bytes, n);
        out.write(bytes, static_cast<std::streamsize>(n));
    };
    auto put_word = [&](std::uint64_t v) {
        std::string w;
        append_word(w, v);
        put(w.data(), w.size());
    };
    auto put_string = [&](std::string_view text) {
        put_word(text.size());
        put(text.data(), text.size());
    };
    put_string(csMagic);
    put_string(osprey::info::instance().get_version());
    put_word(data.size());
    for (auto const& [name, value] : data) {
        put_string(name);
        put_string(value);
    }
    put_word(circuit_data.size());
    for (auto const& [id, value] : circuit_data) {
        put_string(id.get_name());
        put_string(value);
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

    data.clear();
    circuit_data.clear();
    restart_time = 0.0;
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
    for (auto const& [id, value] : circuit_data)
        bytes += sizeof(id) + value.capacity();
    return bytes;
}

} // namespace voltaic

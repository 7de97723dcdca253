/*
 * Reads and writes the building blocks of the file format: little-endian numbers, NUL-ended texts,
 * container headers and the inventory that heads each block. A container header is written once to
 * reserve its place and again in place when its length is known. The inventory works the same way
 * on a larger scale: write() reserves it, the set_section calls note offsets while the block
 * grows, and close_inventory() rewrites it. Section offsets count from base, the position of the
 * inventory's container, so they do not depend on where the block lies in the file.
 */
#include "psdatapi/sections.h"

#include "psdatapi/exceptions.h"
#include "psdatapi/helpers.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>

namespace psdatapi {

// ---- bitstream --------------------------------------------------------------------------------

std::string bitstream::read_string() {
    std::string text;
    // The result is ignored, so a text cut short by the end of the file comes back as far as it
    // was read.
    read_string(text, ~std::uint64_t{0});
    return text;
}

bool bitstream::read_string(std::string& text, std::uint64_t limit) {
    text.clear();
    std::streambuf* buf = rdbuf();
    // The limit counts the NUL as well, so the longest text accepted has csMaxText characters.
    limit = std::min(limit, csMaxText + 1);
    for (std::uint64_t n = 0; n < limit; ++n) {
        int const c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // sbumpc works on the buffer alone and leaves the stream's state untouched, so the end
            // of the file has to be marked by hand.
            setstate(std::ios::eofbit | std::ios::failbit);
            return false;
        }
        if (c == 0) {
            return true;
        }
        text += static_cast<char>(c);
    }
    // The limit ran out before a NUL. The stream's state stays good, so callers must look at the
    // result.
    return false;
}

// Clears the error state and puts the position back. The end is found by seeking, and a failed
// tellg gives -1, which becomes 0.
std::uint64_t bitstream::size() {
    clear();
    auto const here = tellg();
    seekg(0, std::ios::end);
    auto const last = tellg();
    seekg(here);
    return last > 0 ? static_cast<std::uint64_t>(last) : 0;
}

bool bitstream::writable() {
    if (good()) {
        return true;
    }
    // Keeps the first error, as later ones are often only its consequence. EIO stands in when
    // errno says nothing, since 0 would mean no failure.
    if (system_error == 0) {
        system_error = errno != 0 ? errno : EIO;
    }
    return false;
}

namespace {

template <typename T> bool read_le(bitstream& s, T& v) {
    unsigned char bytes[sizeof(T)];
    s.read(reinterpret_cast<char*>(bytes), sizeof(T));
    if (static_cast<std::size_t>(s.gcount()) != sizeof(T)) {
        // v is left as it was on a short read, so callers set it beforehand.
        return false;
    }
    T value = 0;
    // Runs from the last byte down to the first: 04 03 02 01 becomes 0x01020304.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>((value << 8) | bytes[i]);
    }
    v = value;
    return true;
}

template <typename T> void write_le(bitstream& s, T v) {
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    s.write(bytes, sizeof(T));
}

} // namespace

bool bitstream::read_u8(std::uint8_t& v) {
    return read_le(*this, v);
}
bool bitstream::read_u32(std::uint32_t& v) {
    return read_le(*this, v);
}
bool bitstream::read_u64(std::uint64_t& v) {
    return read_le(*this, v);
}

bool bitstream::read_f32(float& v) {
    std::uint32_t bits = 0;
    bool const ok = read_u32(bits);
    v = std::bit_cast<float>(bits);
    return ok;
}

bool bitstream::read_f64(double& v) {
    std::uint64_t bits = 0;
    bool const ok = read_u64(bits);
    v = std::bit_cast<double>(bits);
    return ok;
}

void bitstream::write_u8(std::uint8_t v) {
    write_le(*this, v);
}
void bitstream::write_u32(std::uint32_t v) {
    write_le(*this, v);
}
void bitstream::write_u64(std::uint64_t v) {
    write_le(*this, v);
}
void bitstream::write_f32(float v) {
    write_u32(std::bit_cast<std::uint32_t>(v));
}
void bitstream::write_f64(double v) {
    write_u64(std::bit_cast<std::uint64_t>(v));
}

void bitstream::write_zeros(std::uint64_t bytes) {
    static char const zeros[8192] = {};
    // Stops at the first failed write, so a full disk does not keep the loop running.
    while (bytes > 0 && good()) {
        std::uint64_t const n = bytes < sizeof zeros ? bytes : sizeof zeros;
        write(zeros, static_cast<std::streamsize>(n));
        bytes -= n;
    }
}

// ---- container --------------------------------------------------------------------------------

container::container() = default;
container::container(bitstream* s) : stream(s) {}

// Leaves the stream at the payload. The distance takes 8 bytes above version 8 and 4 bytes
// otherwise.
bool container::read(std::uint64_t version) {
    start = static_cast<std::uint64_t>(stream->tellg());
    std::uint8_t k = 0;
    bool ok = stream->read_u8(k);
    kind = static_cast<char>(k);
    if (version > 8) {
        ok = ok && stream->read_u64(next);
    } else {
        std::uint32_t n = 0;
        ok = ok && stream->read_u32(n);
        next = n;
    }
    std::uint32_t l = 0;
    ok = ok && stream->read_u32(l);
    length = l;
    if (!ok) {
        // A blank kind matches none that callers ask for, so a half-read header is not mistaken
        // for a container.
        kind = ' ';
    }
    return ok;
}

// A first write notes the start and leaves the stream behind the header. With in_place the header
// at that start is replaced and the stream returns to where it was. The distance is written in 8
// bytes, the layout that read() expects above version 8.
bool container::write(bool in_place) {
    auto const here = stream->tellp();
    if (in_place) {
        stream->seekp(static_cast<std::streamoff>(start));
    } else {
        start = static_cast<std::uint64_t>(here);
    }
    stream->write_u8(static_cast<std::uint8_t>(kind));
    stream->write_u64(next);
    stream->write_u32(static_cast<std::uint32_t>(length));
    if (in_place) {
        stream->seekp(here);
    }
    return true;
}

// ---- inventory --------------------------------------------------------------------------------

inventory::inventory() = default;
inventory::inventory(bitstream* s) : stream(s), container(s) {}

// Expects seven 0xFF bytes and a version byte, then the container with the entries. The stream
// must stand at the first marker byte.
bool inventory::read() {
    start = static_cast<std::uint64_t>(stream->tellg());
    for (int i = 0; i < 7; ++i) {
        std::uint8_t b = 0;
        if (!stream->read_u8(b) || b != 0xFF) {
            return false;
        }
    }
    std::uint8_t v = 0;
    if (!stream->read_u8(v)) {
        return false;
    }
    if (v == 0xF7 || v == 0xF8 || v == 0xF9) {
        // 0xF7 to 0xF9 give versions 7 to 9. Any other byte except 0xFA leaves the version as it
        // was.
        version = v - 0xF0u;
    } else if (v == 0xFA) {
        return false;
    }
    base = static_cast<std::uint64_t>(stream->tellg());
    if (!container.read(version) || container.kind != 'I') {
        return false;
    }
    // The length counts the header too: 223 in version 9 leaves 210 bytes, which is ten entries of
    // 21.
    auto remaining = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(container.length - (version > 8 ? 13 : 9)));
    while (remaining > 0) {
        std::string text;
        if (!stream->read_string(text, static_cast<std::uint64_t>(remaining) + 1)) {
            return false;
        }
        remaining -= static_cast<std::int32_t>(text.size() + 1);
        // An empty text has already used up its one byte above, so the count still goes down.
        if (text.empty()) {
            continue;
        }
        // The key is the first character and the number starts behind the '='.
        // "H=0x00000000000000DF" puts section H 223 bytes after base.
        positions[text.substr(0, 1)] = text.size() > 2 ? hexstr2size_t(text.substr(2)) : 0;
    }
    return true;
}

bool inventory::write() {
    start = static_cast<std::uint64_t>(stream->tellp());
    return write_values();
}

// Must produce the same number of bytes on each call, because the second call overwrites the first
// in place. The entries therefore have a fixed width: name, '=', "0x", 16 digits and a NUL make 21
// bytes.
bool inventory::write_values() {
    for (int i = 0; i < 7; ++i) {
        stream->write_u8(0xFF);
    }
    stream->write_u8(0xF9);
    base = static_cast<std::uint64_t>(stream->tellp());
    container.kind = 'I';
    container.write(false);
    for (char const* name : {"i", "H", "h", "N", "n", "S", "s", "A", "D", "M"}) {
        auto const found = positions.find(name);
        std::uint64_t const value = found != positions.end() ? found->second : 0;
        // Names not set so far are stored as 0, so looking them up after a write no longer throws.
        positions[name] = value;
        char entry[32];
        int const n = std::snprintf(entry, sizeof entry, "%s=0x%016llX", name,
                                    static_cast<unsigned long long>(value));
        stream->write(entry, n + 1); // with its NUL
    }
    container.length = static_cast<std::uint64_t>(stream->tellp()) - base;
    container.write(true);
    return true;
}

// The stream must stand at the end of the block. next has to be set before the rewrite, which
// carries it into the file; afterwards the stream is back at the end, where another block can
// follow.
void inventory::close_inventory() {
    auto const block_end = stream->tellp();
    container.next = static_cast<std::uint64_t>(block_end) - base;
    stream->seekp(static_cast<std::streamoff>(start));
    write_values();
    stream->seekp(block_end);
}

std::uint64_t inventory::get_section_offset(std::string const& name) const {
    auto const found = positions.find(name);
    if (found == positions.end()) {
        // Only a name without an entry throws; an offset of 0 is returned like any other.
        throw invalid_section(name);
    }
    return found->second;
}

std::uint64_t inventory::get_section_pos(std::string const& name) const {
    return get_section_offset(name) + base;
}

void inventory::set_section_offset(std::string const& name, std::uint64_t value) {
    positions[name] = value;
}

void inventory::set_section_pos(std::string const& name, std::uint64_t position) {
    // base must be set already, by read() or write(), and must not lie behind position, or the
    // difference wraps.
    positions[name] = position - base;
}

} // namespace psdatapi

/*
 * Reads the parts of one analysis block: headers, signal names, sweep values and signal values.
 * Every part starts from an offset in the inventory, which must have been read before, and a
 * container of the wrong kind there ends the read with false. The two value readers also follow
 * the chain of containers until they have n values. They fill memory of the caller, which must
 * have room for n doubles and may be partly filled when false comes back.
 */
#include "psdatapi/analysis.h"
#include "psdatapi/io.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace psdatapi {

namespace {

// Rows up to this size are read in blocks; wider rows are skipped by seeking.
constexpr std::uint64_t csBlockRowLimit = 256;
// Bytes per block read; rows of 24 bytes, for example, come 2730 at a time, since only whole rows
// are taken.
constexpr std::uint64_t csBlockBytes = 1 << 16;

// Bytes ahead of the payload: one for the kind, 8 or 4 for the distance to the next container, 4
// for the length.
std::uint64_t header_size(std::uint64_t version) {
    return version > 8 ? 13 : 9;
}

// Reads the container at position q of the given kind; false for another kind or a short read.
bool read_container(bitstream* s, std::uint64_t q, std::uint64_t version, char kind, container& c) {
    // A failbit from an earlier short read would keep seekg from moving.
    s->clear();
    s->seekg(static_cast<std::streamoff>(q));
    c.stream = s;
    return c.read(version) && c.kind == kind;
}

// Moves q to the next container of a chain; false when the chain ends, loops back or leaves the
// file, so that a corrupt or self-linked chain always ends.
bool follow(std::uint64_t& q, std::uint64_t next, std::uint64_t file_size) {
    // next counts from the start of the current container, so q = 100 and next = 50 lead to 150.
    // The second test catches a sum that wraps; as q only grows and stays below the file size, the
    // walk must end.
    if (next == 0 || q + next < q || q + next >= file_size) {
        return false;
    }
    q += next;
    return true;
}

// Builds the number from its bytes, lowest first, so the host's byte order does not matter: 00 00
// 80 3F becomes 0x3F800000, which is 1.0.
float le_float(unsigned char const* p) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = (bits << 8) | p[i];
    }
    return std::bit_cast<float>(bits);
}

double le_double(unsigned char const* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | p[i];
    }
    return std::bit_cast<double>(bits);
}

// Reads the NUL-ended texts of a header or name container; r is its length less 14 (or 10).
template <typename Each>
bool read_texts(bitstream* s, container const& c, std::uint64_t version, Each each) {
    // Signed, because the count may end below zero. In version 9 the payload "a=1" with its NUL
    // has a length of 17, so the count starts at 3; the text takes 4 and leaves -1, which ends the
    // loop. A container without payload starts at -1 and reads nothing.
    auto remaining =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(c.length - (version > 8 ? 14 : 10)));
    std::string text;
    while (remaining > 0) {
        // A text may not run past its container.
        if (!s->read_string(text, static_cast<std::uint64_t>(remaining) + 1)) {
            return false;
        }
        remaining -= static_cast<std::int32_t>(text.size() + 1);
        each(text);
    }
    return true;
}

} // namespace

reader::reader() = default;
reader::reader(bitstream* s) : stream(s), inventory(s) {}

bool reader::read_headers(analysis& a) {
    // An unknown section throws invalid_section. An offset of 0 leads to the inventory itself,
    // whose kind is 'I', so the kind check below returns false.
    std::uint64_t const q = inventory.get_section_pos("H");
    container c;
    if (!read_container(stream, q, inventory.version, 'H', c)) {
        return false;
    }
    return read_texts(stream, c, inventory.version, [&a](std::string const& t) {
        std::size_t const eq = t.find('=');
        if (eq == std::string::npos) {
            // A text without '=' is kept as both name and value.
            a.headers[t] = t;
        } else {
            // Only the first '=' divides: "a=b=c" gives the name "a" and the value "b=c". A name
            // that comes again replaces the earlier value.
            a.headers[t.substr(0, eq)] = t.substr(eq + 1);
        }
    });
}

bool reader::read_signals(analysis& a) {
    std::uint64_t const q = inventory.get_section_pos("N");
    container c;
    if (!read_container(stream, q, inventory.version, 'N', c)) {
        return false;
    }
    bool first = true;
    return read_texts(stream, c, inventory.version, [&](std::string const& t) {
        if (first) {
            first = false; // the sweep variable
            return;
        }
        if (a.signal_index.count(t) == 0) {
            a.signal_index[t] = a.signals.size();
            a.signals.emplace_back(t, a.signals.size());
            // Both links are needed later, when signal::read_values() loads the values on first
            // use.
            a.signals.back().owner = &a;
            a.signals.back().source = &a.reader;
        }
    });
}

bool reader::read_sweep_values(double* values, std::uint64_t n) {
    // Looked up before the test for n, so a block without this section throws even when no values
    // are wanted.
    std::uint64_t q = inventory.get_section_pos("S");
    if (n == 0) {
        return true;
    }
    std::uint64_t const file_size = stream->size();
    std::uint64_t const header_less = inventory.version >= 8 ? 12 : 8;
    std::vector<unsigned char> buffer;
    for (;;) {
        container c;
        if (!read_container(stream, q, inventory.version, 'S', c)) {
            return false;
        }
        // The stored length leaves out the kind byte. In version 9 a length of 8012 means (8012 -
        // 12) / 8 = 1000 values.
        std::uint64_t const capacity = c.length > header_less ? (c.length - header_less) / 8 : 0;
        std::uint64_t const take = std::min(capacity, n);
        buffer.resize(static_cast<std::size_t>(take * 8));
        stream->read(reinterpret_cast<char*>(buffer.data()),
                     static_cast<std::streamsize>(buffer.size()));
        if (static_cast<std::uint64_t>(stream->gcount()) != buffer.size()) {
            return false;
        }
        for (std::uint64_t i = 0; i < take; ++i) {
            values[i] = le_double(buffer.data() + 8 * i);
        }
        values += take;
        n -= take;
        if (n == 0) {
            return true;
        }
        // The chain ended, or left the file, before n values were found.
        if (!follow(q, c.next, file_size)) {
            return false;
        }
    }
}

// Picks one 4-byte float out of each row. A row holds columns values of value_size floats each,
// and part chooses the float within the value: signal asks for 0 as the real part and 1 as the
// imaginary one.
bool reader::read_y_values(double* values, std::uint64_t n, std::uint64_t columns,
                           std::uint64_t value_size, std::uint64_t column, std::uint64_t part) {
    std::uint64_t q = inventory.get_section_pos("A");
    if (n == 0) {
        return true;
    }
    // No row to compute, a row beyond any container, or a value outside its row.
    if (columns == 0 || value_size == 0 || columns > (1ull << 40) / value_size ||
        column * value_size + part >= columns * value_size) {
        return false;
    }
    // With 3 columns of 2 floats, a row is 24 bytes, and column 1, part 1 lies at 4 * (2 * 1 + 1)
    // = 12. The limit of 2^40 floats tested above keeps this product from overflowing.
    std::uint64_t const row = 4 * columns * value_size;
    std::uint64_t const offset = 4 * (value_size * column + part);
    std::uint64_t const file_size = stream->size();
    std::uint64_t const header_less = inventory.version >= 8 ? 12 : 8;
    std::vector<unsigned char> buffer;
    for (;;) {
        container c;
        if (!read_container(stream, q, inventory.version, 'A', c)) {
            return false;
        }
        // Counts whole rows only: for 3 columns of 2 floats, a version 9 length of 24012 gives
        // 24000 / 4 / 3 / 2 = 1000 rows.
        std::uint64_t const capacity =
            c.length > header_less ? (c.length - header_less) / 4 / columns / value_size : 0;
        std::uint64_t const take = std::min(capacity, n);
        std::uint64_t const payload = q + header_size(inventory.version);
        // Relies on the stream standing at the payload, where read_container() has left it.
        if (row <= csBlockRowLimit) {
            std::uint64_t const rows_per_block = std::max<std::uint64_t>(1, csBlockBytes / row);
            for (std::uint64_t done = 0; done < take;) {
                std::uint64_t const rows = std::min(rows_per_block, take - done);
                buffer.resize(static_cast<std::size_t>(rows * row));
                stream->read(reinterpret_cast<char*>(buffer.data()),
                             static_cast<std::streamsize>(buffer.size()));
                if (static_cast<std::uint64_t>(stream->gcount()) != buffer.size()) {
                    return false;
                }
                for (std::uint64_t r = 0; r < rows; ++r) {
                    values[done + r] = le_float(buffer.data() + r * row + offset);
                }
                done += rows;
            }
        } else {
            unsigned char bytes[4];
            for (std::uint64_t r = 0; r < take; ++r) {
                // Computed from the payload's start each time, so nothing depends on where the
                // last 4-byte read ended.
                stream->seekg(static_cast<std::streamoff>(payload + r * row + offset));
                stream->read(reinterpret_cast<char*>(bytes), 4);
                if (stream->gcount() != 4) {
                    return false;
                }
                values[r] = le_float(bytes);
            }
        }
        // Rows are numbered afresh in each container, so the output pointer moves on instead.
        values += take;
        n -= take;
        if (n == 0) {
            return true;
        }
        if (!follow(q, c.next, file_size)) {
            return false;
        }
    }
}

} // namespace psdatapi

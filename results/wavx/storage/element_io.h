// Element helpers the three block shapes share: byte reversal, text and binary value runs, and
// the debug tags of the element types.
#pragma once

#include "blocks_io.h"
#include "record_io.h"

#include "wavxapi/blocks.h"
#include "wavxapi/utils.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

namespace wavxapi::detail {

template <class T> constexpr bool csIsText = std::is_same_v<T, std::string>;

template <class T> void reverse_bytes(T* values, std::uint64_t n) {
    if constexpr (!csIsText<T>) {
        for (std::uint64_t i = 0; i < n; ++i) {
            auto* bytes = reinterpret_cast<unsigned char*>(values + i);
            std::reverse(bytes, bytes + sizeof(T));
        }
    }
}

// "d", "f", "l", "i" or "Ss" for the element type code.
char const* element_tag(int data_type);

// n values separated by single blanks, numbers in the text format of their type, strings
// length-prefixed; then the line feed. Written in pieces, whatever n.
template <class T> void write_text_values(std::ostream& out, T const* values, std::uint64_t n) {
    if constexpr (!csIsText<T>) {
        set_text_format_double(out);
    }
    bool const upper = (out.flags() & std::ios_base::uppercase) != 0;
    std::string piece;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i != 0) {
            piece += ' ';
        }
        if constexpr (csIsText<T>) {
            piece += std::to_string(values[i].size());
            piece += ' ';
            piece += values[i];
        } else if constexpr (std::is_floating_point_v<T>) {
            append_double(piece, static_cast<double>(values[i]), upper);
        } else {
            append_integer(piece, values[i]);
        }
        if (piece.size() >= (1u << 20)) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.clear();
        }
    }
    piece += '\n';
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if constexpr (!csIsText<T>) {
        set_text_format_normal(out);
    }
}

// Binary values: numbers as one block of raw bytes, strings one by one as length and buffer.
template <class T>
bool write_binary_values(std::ostream& out, T const* values, std::uint64_t n, bool compress) {
    if constexpr (csIsText<T>) {
        bool ok = true;
        for (std::uint64_t i = 0; i < n && ok; ++i) {
            std::string text = (i != 0 ? " " : "") + std::to_string(values[i].size()) + ' ';
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            ok = write_block_buffer(out, values[i].data(),
                                    static_cast<std::uint32_t>(values[i].size()), compress);
        }
        out.put('\n');
        return ok;
    } else {
        return write_block(out, reinterpret_cast<char const*>(values),
                           static_cast<std::uint32_t>(n * sizeof(T)), compress);
    }
}

// n values as text; n was checked against the bytes left.
template <class T> bool read_text_values(record_reader& in, T* values, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
        bool ok = false;
        if constexpr (csIsText<T>) {
            ok = in.counted_string(values[i]);
        } else {
            ok = in.number(values[i]);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Binary strings: per element its length, one separator and its buffer.
inline bool read_binary_strings(record_reader& in, std::string* values, std::uint64_t n,
                                bool compressed) {
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t length = 0;
        if (!in.length(length, std::min<std::uint64_t>(payload_room(in, compressed), UINT32_MAX)) ||
            !in.skip()) {
            return false;
        }
        values[i].resize(length);
        if (!read_block(in, values[i].data(), static_cast<std::uint32_t>(length), compressed)) {
            return false;
        }
    }
    return true;
}

// Whether n elements can be stored in what the reader has left (each takes at least one byte
// of text or, binary numbers, their width, possibly compressed).
template <class T>
bool fits(record_reader const& in, std::uint64_t n, bool binary, bool compressed) {
    auto const left = static_cast<std::uint64_t>(std::max<std::int64_t>(in.left(), 0));
    if (csIsText<T> || !binary) {
        return n <= left;
    }
    std::uint64_t const bytes = n * sizeof(T);
    return n <= UINT32_MAX && bytes <= UINT32_MAX && bytes <= payload_room(in, compressed);
}

} // namespace wavxapi::detail

// Reading pair lines ("name=value" repeated) in place, shared by the check record and the
// harness's golden-file loop. Private to the library.
#pragma once

#include <granite/util/string.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace voltaic::pair_line {

inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// What a caller reuses from line to line, so that a line costs no allocation once the buffers
// have grown to it.
struct scratch {
    std::string lowered;
    std::vector<std::string_view> fields;
};

// Per byte value: its lower-case form and whether it separates fields (a space or "="); one
// look-up each in the loops below instead of comparisons.
struct byte_table {
    std::array<char, 256> lower{};
    std::array<bool, 256> separator{};
    constexpr byte_table() {
        for (int c = 0; c < 256; ++c) {
            lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            separator[c] = c == ' ' || c == '=';
        }
    }
};
inline constexpr byte_table csBytes{};

inline bool is_separator(char c) {
    return csBytes.separator[static_cast<unsigned char>(c)];
}

// The fields of a line: lower-cased, trimmed, split at every space and "=" with a run of them
// counting once; a line starting or ending with one gives an empty first or last field, an
// empty line one empty field. The views point into `buffers.lowered`.
inline void split(std::string_view line, scratch& buffers) {
    std::string_view const kept = trimmed(line);
    // Trimming before lower-casing gives the same text: neither changes the other's characters.
    // Only the fields' characters are written, each field lower-cased as it is scanned.
    buffers.lowered.resize(kept.size());
    buffers.fields.clear();
    char* out = buffers.lowered.data();
    char const* in = kept.data();
    char const* const end = in + kept.size();
    while (true) {
        char* const start = out;
        while (in != end && !is_separator(*in)) {
            *out++ = csBytes.lower[static_cast<unsigned char>(*in++)];
        }
        buffers.fields.emplace_back(start, static_cast<std::size_t>(out - start));
        if (in == end) {
            return;
        }
        while (in != end && is_separator(*in)) {
            ++in;
        }
        if (in == end) {
            buffers.fields.emplace_back(out, 0);
            return;
        }
    }
}

// Calls store(name, value) per pair, the name a view valid for the call. The value of an odd
// last field is looked up with at(), so the earlier pairs are stored before std::out_of_range
// leaves; a value that is no number raises the framework's conversion error.
template <class F> void for_each_pair(std::string_view line, scratch& buffers, F store) {
    split(line, buffers);
    std::vector<std::string_view> const& fields = buffers.fields;
    for (std::size_t k = 0; 2 * k < fields.size(); ++k) {
        std::string_view const name = fields[2 * k];
        double const value = granite::util::string::to_double(fields.at(2 * k + 1));
        store(name, value);
    }
}

} // namespace voltaic::pair_line

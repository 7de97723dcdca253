// Reading pair lines ("name=value" repeated) in place, shared by the check record and the
// harness's golden-file loop. Private to the library.
#pragma once

#include <granite/util/string.h>

#include <algorithm>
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

// Per byte value: whether it separates fields (a space or "="), whether it is a capital, and
// its lower-case form; one look-up per byte in the loop below.
struct byte_table {
    static constexpr unsigned char csSeparator = 1;
    static constexpr unsigned char csCapital = 2;
    std::array<unsigned char, 256> kind{};
    std::array<char, 256> lower{};
    constexpr byte_table() {
        for (int c = 0; c < 256; ++c) {
            bool const capital = c >= 'A' && c <= 'Z';
            lower[c] = static_cast<char>(capital ? c - 'A' + 'a' : c);
            kind[c] = static_cast<unsigned char>((c == ' ' || c == '=' ? csSeparator : 0) |
                                                 (capital ? csCapital : 0));
        }
    }
};
inline constexpr byte_table csBytes{};

inline unsigned char kind_of(char c) {
    return csBytes.kind[static_cast<unsigned char>(c)];
}

inline bool is_separator(char c) {
    return (kind_of(c) & byte_table::csSeparator) != 0;
}

// The fields of a line: lower-cased, trimmed, split at every space and "=" with a run of them
// counting once; a line starting or ending with one gives an empty first or last field, an
// empty line one empty field. A field without capitals is a view into the line; one with
// capitals is lower-cased into `buffers.lowered`, at its own offset.
inline void split(std::string_view line, scratch& buffers) {
    std::string_view const kept = trimmed(line);
    // Trimming before lower-casing gives the same text: neither changes the other's characters.
    buffers.fields.clear();
    char const* in = kept.data();
    char const* const end = in + kept.size();
    while (true) {
        char const* const start = in;
        unsigned char seen = 0;
        while (in != end) {
            unsigned char const k = kind_of(*in);
            if ((k & byte_table::csSeparator) != 0) {
                break;
            }
            seen |= k;
            ++in;
        }
        auto const size = static_cast<std::size_t>(in - start);
        if ((seen & byte_table::csCapital) == 0) {
            buffers.fields.emplace_back(start, size);
        } else {
            // Grown at most once a line, at its first field with capitals, so the views of the
            // line's earlier lowered fields stay valid.
            buffers.lowered.resize(std::max(buffers.lowered.size(), kept.size()));
            char* const out = buffers.lowered.data() + (start - kept.data());
            for (std::size_t i = 0; i < size; ++i) {
                out[i] = csBytes.lower[static_cast<unsigned char>(start[i])];
            }
            buffers.fields.emplace_back(out, size);
        }
        if (in == end) {
            return;
        }
        while (in != end && is_separator(*in)) {
            ++in;
        }
        if (in == end) {
            buffers.fields.emplace_back(in, 0);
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

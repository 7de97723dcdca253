// Reading pair lines ("name=value" repeated) in place, shared by the check record and the
// harness's golden-file loop. Private to the library.
#pragma once

#include <granite/util/string.h>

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
    std::string value;
};

// The fields of a line: lower-cased, trimmed, split at every space and "=" with a run of them
// counting once; a line starting or ending with one gives an empty first or last field, an
// empty line one empty field. The views point into `buffers.lowered`.
inline void split(std::string_view line, scratch& buffers) {
    std::string_view const kept = trimmed(line);
    // Trimming before lower-casing gives the same text: neither changes the other's characters.
    buffers.lowered.resize(kept.size());
    char* const text = buffers.lowered.data();
    buffers.fields.clear();
    std::size_t start = 0;
    bool in_separators = false;
    for (std::size_t at = 0; at < kept.size(); ++at) {
        char const c = kept[at];
        text[at] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        bool const separator = c == ' ' || c == '=';
        if (separator && !in_separators) {
            buffers.fields.emplace_back(text + start, at - start);
        } else if (!separator && in_separators) {
            start = at;
        }
        in_separators = separator;
    }
    if (in_separators) {
        start = kept.size();
    }
    buffers.fields.emplace_back(text + start, kept.size() - start);
}

// Calls store(name, value) per pair, the name a view valid for the call. The value of an odd
// last field is looked up with at(), so the earlier pairs are stored before std::out_of_range
// leaves; a value that is no number raises the framework's conversion error.
template <class F> void for_each_pair(std::string_view line, scratch& buffers, F store) {
    split(line, buffers);
    std::vector<std::string_view> const& fields = buffers.fields;
    for (std::size_t k = 0; 2 * k < fields.size(); ++k) {
        std::string_view const name = fields[2 * k];
        buffers.value.assign(fields.at(2 * k + 1));
        double const value = granite::util::string::to_double(buffers.value);
        store(name, value);
    }
}

} // namespace voltaic::pair_line

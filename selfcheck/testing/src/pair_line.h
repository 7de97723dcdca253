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
    buffers.lowered.assign(line);
    for (char& c : buffers.lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string_view const text = trimmed(buffers.lowered);
    buffers.fields.clear();
    auto const is_separator = [](char c) { return c == ' ' || c == '='; };
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_separator(text[at])) {
            ++at;
            continue;
        }
        buffers.fields.push_back(text.substr(start, at - start));
        while (at < text.size() && is_separator(text[at])) {
            ++at;
        }
        start = at;
    }
    buffers.fields.push_back(text.substr(start));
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

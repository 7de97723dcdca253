#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace granite::ast::text_detail {

// Whether two texts are equal. The texts compared on the hot paths (a cached node text, the
// walk's directory and language names) are mostly up to 16 characters: those are compared by
// two overlapping loads of each, inline, where the string comparison called the library's
// memcmp every time.
[[gnu::always_inline]] inline bool same_text(std::string const& a, std::string const& b) {
    std::size_t const n = a.size();
    if (n != b.size()) {
        return false;
    }
    char const* const p = a.data();
    char const* const q = b.data();
    auto const load8 = [](char const* c) {
        std::uint64_t v;
        std::memcpy(&v, c, sizeof v);
        return v;
    };
    auto const load4 = [](char const* c) {
        std::uint32_t v;
        std::memcpy(&v, c, sizeof v);
        return v;
    };
    if (n >= 8) {
        if (n > 16) {
            return std::memcmp(p, q, n) == 0;
        }
        return ((load8(p) ^ load8(q)) | (load8(p + n - 8) ^ load8(q + n - 8))) == 0;
    }
    if (n >= 4) {
        return ((load4(p) ^ load4(q)) | (load4(p + n - 4) ^ load4(q + n - 4))) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) {
            return false;
        }
    }
    return true;
}

} // namespace granite::ast::text_detail

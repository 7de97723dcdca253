// The scanner's copying helpers and the binary value writers; the line reader itself is in
// line_reader.cpp.
#include "pch/dp_buffer.h"

#include "pch_state.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
int dp_error = 0;
}

namespace {

std::uint64_t glFloatOverflows = 0;

// n is at most 8, the size of ordered. With reverse_bytes set, the float 1.0 (3F 80 00 00) goes
// out in that order; with it clear, as 00 00 80 3F.
void write_bytes(unsigned char const* bytes, std::size_t n, std::FILE* f) {
    unsigned char ordered[8];
    for (std::size_t i = 0; i < n; ++i) {
        // bytes holds the value most significant byte first.
        ordered[i] = reverse_bytes ? bytes[i] : bytes[n - 1 - i];
    }
    pch::wwrite(f, ordered, n);
}

// Takes the low n bytes of v. For v = 0x3F800000 and n = 4, i = 0 puts 00 into bytes[3] and i = 3
// puts 3F into bytes[0].
void split_big_endian(std::uint64_t v, unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        bytes[n - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

} // namespace

namespace pch {

// Reading also resets the count, so each call returns the overflows since the call before.
std::uint64_t take_float_overflows() {
    std::uint64_t const n = glFloatOverflows;
    glFloatOverflows = 0;
    return n;
}

} // namespace pch

extern "C" {

char* dp_BUFcpStr(void) {
    PCH_GUARD;
    char* copy = strdup(dp_BUF);
    if (copy == nullptr) {
        dp_error = 1;
    }
    return copy;
}

char* dp_nxLine(FILE* f) {
    PCH_GUARD;
    // The copy must come before the read, which overwrites dp_BUF: the caller gets the line that
    // was current, and the scanner moves on to the next.
    char* copy = dp_BUFcpStr();
    dp_BUFreadLine(f);
    return copy;
}

char* dp_NEWstr(const char* s) {
    if (s == nullptr) {
        return nullptr;
    }
    char* copy = strdup(s);
    if (copy == nullptr) {
        // Only the shared dp_error needs the lock; the copy itself touches no scanner state.
        PCH_GUARD;
        dp_error = 1;
    }
    return copy;
}

// A null argument counts as an empty text, so two nulls still give a new, empty string.
char* dp_STRappend(const char* a, const char* b) {
    std::size_t const la = a ? std::strlen(a) : 0;
    std::size_t const lb = b ? std::strlen(b) : 0;
    char* joined = static_cast<char*>(std::malloc(la + lb + 1));
    if (joined == nullptr) {
        PCH_GUARD;
        dp_error = 1;
        return nullptr;
    }
    if (la > 0) {
        std::memcpy(joined, a, la);
    }
    if (lb > 0) {
        std::memcpy(joined + la, b, lb);
    }
    joined[la + lb] = '\0';
    return joined;
}

// The result is dp_BUF itself, so it lasts until the buffer is next overwritten, and neither
// argument may point into it.
char* dp_BUFsubName(const char* a, const char* b) {
    PCH_GUARD;
    std::snprintf(dp_BUF, sizeof dp_BUF, "%s.%s", a ? a : "", b ? b : "");
    return dp_BUF;
}

float DBLtoFLT(double value) {
    double const magnitude = std::fabs(value);
    // Negative zero also comes out as plain 0. The range tests must precede the cast, which is
    // undefined for values a float cannot hold; infinities are caught by them too and count as
    // overflows.
    if (value == 0.0 || std::isnan(value) || magnitude < 1.1754943508222875e-38) {
        return 0.0f;
    }
    // Counted, not printed: the writer reports the count once per signal.
    if (value > 3.4028234663852886e+38) {
        ++glFloatOverflows;
        return FLT_MAX;
    }
    if (value < -3.4028234663852886e+38) {
        ++glFloatOverflows;
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

void BINprFLT(double value, FILE* f) {
    PCH_GUARD;
    unsigned char bytes[4];
    split_big_endian(std::bit_cast<std::uint32_t>(DBLtoFLT(value)), bytes, 4);
    write_bytes(bytes, 4, f);
}

void BINprDBL(double value, FILE* f) {
    PCH_GUARD;
    unsigned char bytes[8];
    split_big_endian(std::bit_cast<std::uint64_t>(value), bytes, 8);
    write_bytes(bytes, 8, f);
}

void BINprINT(int32_t value, FILE* f) {
    PCH_GUARD;
    unsigned char bytes[4];
    split_big_endian(static_cast<std::uint32_t>(value), bytes, 4);
    write_bytes(bytes, 4, f);
}

// Writes the characters alone, with neither terminator nor length, and byte order plays no part.
void BINprSTR(const char* s, FILE* f) {
    if (s == nullptr) {
        return;
    }
    PCH_GUARD;
    pch::wwrite(f, s, std::strlen(s));
}

} // extern "C"

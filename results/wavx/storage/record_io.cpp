/*
 * Reads records from a stream's buffer within a fixed end, writes the number texts of text
 * records, and guards a stream's position during a read. The reader counts its own position beside
 * the buffer, so nothing else may move the stream while it is in use. Larger reads build on
 * smaller ones: counted_string uses length, which parses a word taken byte by byte. When the
 * buffer ends early, the end is pulled back to the current position, and later reads fail at once.
 */
#include "record_io.h"

#include <array>
#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>

namespace wavxapi::detail {

namespace {

// A fixed set that does not depend on the locale, unlike std::isspace.
bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// If the stream cannot be positioned, the buffer stays null and both bounds stay 0, so reads stop
// at the bounds check before they touch the buffer.
record_reader::record_reader(std::istream& in) {
    in.clear();
    std::streampos const here = in.tellg();
    if (here == std::streampos(-1)) {
        return;
    }
    in.seekg(0, std::ios_base::end);
    std::streampos const end = in.tellg();
    in.seekg(here);
    if (!in || end == std::streampos(-1)) {
        in.clear();
        return;
    }
    buffer_ = in.rdbuf();
    position_ = here;
    end_ = end;
}

record_reader::record_reader(std::istream& in, std::int64_t position, std::int64_t end)
    : buffer_(in.rdbuf()), position_(position), end_(end) {}

int record_reader::get() {
    if (position_ >= end_) {
        return -1;
    }
    int const c = buffer_->sbumpc();
    if (c == std::char_traits<char>::eof()) {
        end_ = position_; // the file is shorter than it claimed
        return -1;
    }
    ++position_;
    return c;
}

int record_reader::peek() {
    if (position_ >= end_) {
        return -1;
    }
    int const c = buffer_->sgetc();
    if (c == std::char_traits<char>::eof()) {
        end_ = position_;
        return -1;
    }
    return c;
}

void record_reader::skip_space() {
    for (int c = peek(); c >= 0 && is_space(c); c = peek()) {
        get();
    }
}

// A word of exactly limit bytes is accepted; one more byte makes it fail, with the first limit
// bytes already consumed.
bool record_reader::word(std::string& out, std::size_t limit) {
    out.clear();
    skip_space();
    for (int c = peek(); c >= 0 && !is_space(c); c = peek()) {
        if (out.size() == limit) {
            return false;
        }
        out += static_cast<char>(get());
    }
    return !out.empty();
}

bool record_reader::bytes(void* destination, std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(left())) {
        return false;
    }
    auto* to = static_cast<char*>(destination);
    while (n > 0) {
        // n is unsigned and 64 bits wide while streamsize is signed, so large reads go in steps of
        // at most 2^30 bytes.
        std::streamsize const step =
            static_cast<std::streamsize>(std::min<std::uint64_t>(n, 1u << 30));
        std::streamsize const got = buffer_->sgetn(to, step);
        position_ += got;
        if (got != step) {
            end_ = position_;
            return false;
        }
        to += got;
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool record_reader::expect(std::string const& expected) {
    if (expected.size() > static_cast<std::uint64_t>(left())) {
        return false;
    }
    for (char c : expected) {
        if (get() != static_cast<unsigned char>(c)) {
            return false;
        }
    }
    return true;
}

bool record_reader::length(std::uint64_t& out, std::uint64_t limit) {
    std::int64_t n = 0;
    // The sign is tested before the cast, as -1 would otherwise turn into a huge length.
    if (!number(n) || n < 0 || static_cast<std::uint64_t>(n) > limit) {
        return false;
    }
    out = static_cast<std::uint64_t>(n);
    return true;
}

bool record_reader::counted_string(std::string& out) {
    std::uint64_t n = 0;
    // The bound is checked again once the digits and separator are gone. For "5 abcd" 6 bytes are
    // left at first, so 5 passes, but only 4 remain after the separator and the read fails before
    // out is resized.
    if (!length(n, static_cast<std::uint64_t>(left())) || !skip() ||
        n > static_cast<std::uint64_t>(left())) {
        return false;
    }
    out.resize(n);
    return bytes(out.data(), n);
}

bool read_counted_string(std::istream& in, std::string& out) {
    record_reader reader(in);
    if (!reader.usable()) {
        return false;
    }
    return reader.counted_string(out);
}

// 1.5 becomes "1.5000000e+00", or "1.5000000E+00" in upper case.
void append_double(std::string& out, double value, bool upper_case) {
    std::array<char, 40> text{};
    auto const result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::scientific, 7);
    if (upper_case) {
        for (char* p = text.data(); p != result.ptr; ++p) {
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    out.append(text.data(), result.ptr);
}

void append_integer(std::string& out, std::int64_t value) {
    // The longest value, the smallest int64, takes 20 characters.
    std::array<char, 24> text{};
    auto const result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void put_double(std::ostream& out, double value) {
    std::string text;
    append_double(text, value, (out.flags() & std::ios_base::uppercase) != 0);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file stream has one position for reading and writing, so the one saved with tellp is also what
// the seekg calls here move.
position_guard::position_guard(std::iostream& stream) : stream_(stream) {
    stream_.clear();
    std::streampos const here = stream_.tellp();
    if (here == std::streampos(-1)) {
        stream_.clear();
        return;
    }
    saved_ = here;
    stream_.seekg(0, std::ios_base::end);
    std::streampos const end = stream_.tellg();
    if (end != std::streampos(-1)) {
        size_ = end;
    }
    stream_.clear();
}

position_guard::~position_guard() {
    // seekp does nothing on a failed stream, so the error state has to go first.
    stream_.clear();
    if (saved_ >= 0) {
        stream_.seekp(saved_);
    }
    stream_.clear();
}

bool position_guard::seek(std::int64_t position) {
    // When the size is unknown it is -1, and every position is refused.
    if (position < 0 || position >= size_) {
        return false;
    }
    stream_.seekg(position);
    return static_cast<bool>(stream_);
}

} // namespace wavxapi::detail

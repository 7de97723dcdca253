// The record layer under every reader and writer of the library: a reader that takes bytes,
// words, numbers and length-prefixed strings from a stream's buffer without ever reading past
// a given end (so a count or length read from a file is checked against the bytes that are
// left before anything is allocated for it), and the number texts of text records.
#pragma once

#include <charconv>
#include <cstdint>
#include <iosfwd>
#include <istream>
#include <string>
#include <type_traits>

namespace wavxapi::detail {

class record_reader {
public:
    // Reads from the stream's current position up to its end (found by seeking).
    explicit record_reader(std::istream& in);
    // Reads from position (where the stream's buffer stands) up to end.
    record_reader(std::istream& in, std::int64_t position, std::int64_t end);

    record_reader(record_reader const&) = delete;
    record_reader& operator=(record_reader const&) = delete;

    // False when the stream could not be positioned.
    [[nodiscard]] bool usable() const { return buffer_ != nullptr; }
    [[nodiscard]] std::int64_t left() const { return end_ - position_; }
    [[nodiscard]] std::int64_t position() const { return position_; }

    // The next byte, or -1 at the end.
    int get();
    int peek();
    // Skips one byte; false at the end.
    bool skip() { return get() >= 0; }
    // Skips blanks, tabs, line feeds and other white space.
    void skip_space();
    // White space skipped, then the bytes up to the next white space (at most limit of them).
    bool word(std::string& out, std::size_t limit);
    // Exactly n bytes.
    bool bytes(void* destination, std::uint64_t n);
    // Exactly the bytes of expected.
    bool expect(std::string const& expected);
    // A decimal number of T in one word ("nan", "inf" and "-inf" for floating point).
    template <class T> bool number(T& out);
    // A non-negative decimal length no larger than limit.
    bool length(std::uint64_t& out, std::uint64_t limit);
    // A decimal length, one separator character, then that many bytes (at most what is left).
    bool counted_string(std::string& out);

private:
    std::streambuf* buffer_ = nullptr;
    std::int64_t position_ = 0;
    std::int64_t end_ = 0;
};

// Parses a whole word as a number of T (integers must fit; floating point follows strtod).
template <class T> bool parse_number(std::string const& word, T& out) {
    char const* first = word.data();
    char const* last = word.data() + word.size();
    if (first == last) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        // strtod takes a leading plus; from_chars does not.
        if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') {
            ++first;
        }
        auto const result = std::from_chars(first, last, out);
        if (result.ec == std::errc::result_out_of_range) {
            out = static_cast<T>(std::strtod(word.c_str(), nullptr));
            return true;
        }
        return result.ec == std::errc() && result.ptr == last;
    } else {
        if (*first == '+' && last - first > 1) {
            ++first;
        }
        auto const result = std::from_chars(first, last, out);
        return result.ec == std::errc() && result.ptr == last;
    }
}

template <class T> bool record_reader::number(T& out) {
    std::string text;
    return word(text, 64) && parse_number(text, out);
}

// A length-prefixed string from the stream's current position, bounded by the stream's end.
bool read_counted_string(std::istream& in, std::string& out);

// Number texts of text records, as a stream set by set_text_format_double shows them:
// scientific with 7 digits after the point (upper case when the stream asks for it).
void append_double(std::string& out, double value, bool upper_case);
void append_integer(std::string& out, std::int64_t value);
void put_double(std::ostream& out, double value);

// The scoped position of a file stream that a lazy read moves: the stream's error state is
// cleared, its position kept, and both are restored when the guard ends, so that one failed
// read never silences later reads or writes of the same stream.
class position_guard {
public:
    explicit position_guard(std::iostream& stream);
    position_guard(position_guard const&) = delete;
    position_guard& operator=(position_guard const&) = delete;
    ~position_guard();

    // The stream's size in bytes, or -1 when it cannot be positioned.
    [[nodiscard]] std::int64_t size() const { return size_; }
    // Moves the stream to position; false when that is outside [0, size).
    bool seek(std::int64_t position);

private:
    std::iostream& stream_;
    std::int64_t saved_ = -1;
    std::int64_t size_ = -1;
};

} // namespace wavxapi::detail

#include "encoding.h"

#include "resdbapi/exceptions.h"

#include <granite/util/binfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace resdbapi::detail {

void byte_buffer::grow(std::size_t n) {
    bytes_.resize(std::max<std::size_t>({64, 2 * bytes_.size(), size_ + n}));
}

void writer::put_stream(void const* bytes, std::size_t n) {
    auto const count = static_cast<std::streamsize>(n);
    if (out_->rdbuf()->sputn(static_cast<char const*>(bytes), count) != count)
        out_->setstate(std::ios::badbit);
}

void writer::str_of(std::string_view value) {
    if (direct_ == nullptr) {
        granite::binfile::write_string(*out_, value);
        return;
    }
    // The base library's layout: the length as 8 bytes, then the bytes.
    u64(value.size());
    if (!value.empty())
        put(value.data(), value.size());
}

namespace {

// The bytes from the current position to the end, or the largest count when the stream
// cannot tell; the position is left where it was.
std::uint64_t bytes_to_end(std::streambuf& buf) {
    auto const here = buf.pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1))
        return std::numeric_limits<std::uint64_t>::max();
    auto const end = buf.pubseekoff(0, std::ios::end, std::ios::in);
    buf.pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(end - here);
}

} // namespace

reader::reader(std::istream& in, std::string name)
    : in_(in), buf_(*in.rdbuf()), name_(std::move(name)), left_(bytes_to_end(buf_)) {}

reader::reader(std::istream& in, std::string name, std::uint64_t left)
    : in_(in), buf_(*in.rdbuf()), name_(std::move(name)), left_(left) {}

void reader::fail(std::string const& what) const {
    throw corrupt_file(name_, what);
}

void reader::get(char* bytes, std::streamsize n, char const* what) {
    if (left_ < static_cast<std::uint64_t>(n) || buf_.sgetn(bytes, n) != n)
        fail(std::string("the file ends inside ") + what);
    left_ -= static_cast<std::uint64_t>(n);
}

std::uint64_t reader::u64(char const* what) {
    std::uint64_t value = 0;
    std::array<char, 8> bytes{};
    get(bytes.data(), 8, what);
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

std::int32_t reader::i32(char const* what) {
    // Only the low 32 bits count: a writer that stored the value unextended is read alike.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u64(what) & 0xffffffffU));
}

double reader::f64(char const* what) {
    double value = 0;
    std::array<char, 8> bytes{};
    get(bytes.data(), 8, what);
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

std::string reader::str(char const* what) {
    std::uint64_t const length = u64(what);
    if (length > left_)
        fail(std::string(what) + " claims " + std::to_string(length) + " bytes, " +
             std::to_string(left_) + " are left");
    // The bytes straight from the buffer (the base library's layout: the length, then the
    // bytes). Every value record of a data file holds a string, mostly empty: stepping back
    // to have the base library's reader read the length again cost more than the rest of it.
    // A stream of unknown size bounds no length: the string grows by pieces it has proved
    // to hold.
    constexpr std::uint64_t csPiece = 64 * 1024;
    std::string value;
    while (value.size() < length) {
        std::uint64_t const piece = std::min<std::uint64_t>(csPiece, length - value.size());
        std::size_t const old_size = value.size();
        value.resize(old_size + static_cast<std::size_t>(piece));
        get(value.data() + old_size, static_cast<std::streamsize>(piece), what);
    }
    return value;
}

std::uint64_t reader::count(char const* what, std::uint64_t least_bytes) {
    std::uint64_t const n = u64(what);
    if (least_bytes != 0 && n > left_ / least_bytes)
        fail(std::string(what) + " " + std::to_string(n) + " needs at least " +
             std::to_string(least_bytes) + " bytes each, " + std::to_string(left_) + " are left");
    return n;
}

void block_reader::fail(std::string const& what) const {
    throw corrupt_file(name_, what);
}

void block_reader::refill(std::size_t n, char const* what) {
    constexpr std::uint64_t csBlock = 256 * 1024;
    std::size_t const rest = end_ - pos_;
    if (unread_ < n - rest)
        fail(std::string("the file ends inside ") + what);
    // At least what is asked for, else a block or what the stream still holds.
    std::size_t const want = std::max<std::size_t>(
        n, static_cast<std::size_t>(std::min<std::uint64_t>(csBlock, rest + unread_)));
    if (block_.size() < want)
        block_.resize(want);
    if (rest > 0)
        std::memmove(block_.data(), block_.data() + pos_, rest);
    auto const more = static_cast<std::streamsize>(want - rest);
    if (buf_.sgetn(block_.data() + rest, more) != more)
        fail(std::string("the file ends inside ") + what);
    unread_ -= static_cast<std::uint64_t>(more);
    pos_ = 0;
    end_ = want;
}

std::string block_reader::str_of(std::uint64_t length, char const* what) {
    if (length > left())
        fail(std::string(what) + " claims " + std::to_string(length) + " bytes, " +
             std::to_string(left()) + " are left");
    constexpr std::uint64_t csPiece = 64 * 1024;
    std::string value;
    while (value.size() < length) {
        std::uint64_t const piece = std::min<std::uint64_t>(csPiece, length - value.size());
        std::size_t const old_size = value.size();
        value.resize(old_size + static_cast<std::size_t>(piece));
        get(value.data() + old_size, static_cast<std::size_t>(piece), what);
    }
    return value;
}

std::streamsize string_sink::xsputn(char const* s, std::streamsize n) {
    target_->append(s, static_cast<std::size_t>(n));
    return n;
}

string_sink::int_type string_sink::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        target_->push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

} // namespace resdbapi::detail

// The primitive encoding of every repository file (all little-endian, no header or padding):
// counts, lengths and ids as unsigned 64-bit integers, ints sign-extended to 64 bits, reals as
// IEEE 754 binary64, strings as a 64-bit length and the bytes.
//
// A reader knows how many bytes its stream still holds (a file's size when it was opened), so
// every length and count is checked against them before anything is read or allocated for it,
// and the first read that cannot be satisfied raises corrupt_file naming the stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the repository files are little-endian");

namespace resdbapi::detail {

// A growing byte buffer with an inline append: a data file's pending points are built in one,
// eight bytes at a time, which is most of the work of a point.
class byte_buffer {
public:
    byte_buffer() = default;
    byte_buffer(byte_buffer const&) = default;
    byte_buffer& operator=(byte_buffer const&) = default;
    byte_buffer(byte_buffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    byte_buffer& operator=(byte_buffer&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    void append(void const* bytes, std::size_t n) {
        if (bytes_.size() - size_ < n || bytes_.empty())
            grow(n);
        std::memcpy(bytes_.data() + size_, bytes, n);
        size_ += n;
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] char* data() { return bytes_.data(); }
    [[nodiscard]] std::string_view view() const { return {bytes_.data(), size_}; }
    // Drops the bytes from `size` on (not above the current size); the room stays for reuse.
    void truncate(std::size_t size) { size_ = size; }
    void clear() { size_ = 0; }
    // Frees the room of an empty buffer.
    void release() {
        if (size_ == 0)
            std::vector<char>().swap(bytes_);
    }

private:
    void grow(std::size_t n);

    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

class writer {
public:
    explicit writer(std::ostream& out) : out_(&out) {}
    // Straight into the buffer, without a stream: the writer of a data file's points.
    explicit writer(byte_buffer& direct) : direct_(&direct) {}

    void u64(std::uint64_t value) { put(&value, 8); }
    // The 32-bit value sign-extended to 64 bits.
    void i32(std::int32_t value) {
        u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void f64(double value) { put(&value, 8); }
    void str(std::string_view value) {
        // Inline for the empty string most value records hold (the length alone).
        if (direct_ != nullptr && value.empty())
            u64(0);
        else
            str_of(value);
    }

private:
    void str_of(std::string_view value);
    void put(void const* bytes, std::size_t n) {
        if (direct_ != nullptr)
            direct_->append(bytes, n);
        else
            put_stream(bytes, n);
    }
    void put_stream(void const* bytes, std::size_t n);

    std::ostream* out_ = nullptr;
    byte_buffer* direct_ = nullptr;
};

class reader {
public:
    // Reads `in` from its current position; `name` (a path, or "input stream") names it in
    // errors. The bytes left are those up to the stream's end when it can seek, else unbounded.
    reader(std::istream& in, std::string name);
    // The same with a known number of bytes left.
    reader(std::istream& in, std::string name, std::uint64_t left);

    // Each names what it reads, for the error text ("the property count").
    [[nodiscard]] std::uint64_t u64(char const* what);
    // The low 32 bits of an 8-byte integer, as a signed value.
    [[nodiscard]] std::int32_t i32(char const* what);
    [[nodiscard]] std::int64_t i64(char const* what) {
        return static_cast<std::int64_t>(u64(what));
    }
    [[nodiscard]] double f64(char const* what);
    [[nodiscard]] std::string str(char const* what);
    // A count of entries each of which takes at least `least_bytes` bytes in what follows:
    // a count the bytes left cannot hold is corrupt.
    [[nodiscard]] std::uint64_t count(char const* what, std::uint64_t least_bytes);

    [[nodiscard]] std::uint64_t left() const { return left_; }
    [[nodiscard]] std::string const& name() const { return name_; }
    // Raises corrupt_file(name, what).
    [[noreturn]] void fail(std::string const& what) const;

private:
    void get(char* bytes, std::streamsize n, char const* what);

    std::istream& in_;
    std::streambuf& buf_;
    std::string name_;
    std::uint64_t left_;
};

// A reader of the rest of a stream that takes it in blocks: a data file's points are read
// back eight bytes at a time, and a call into the stream per value cost more than the values.
// It reads ahead, so nothing else may read the stream after it; errors as `reader`'s.
class block_reader {
public:
    block_reader(std::streambuf& in, std::string name, std::uint64_t left)
        : buf_(in), name_(std::move(name)), unread_(left) {}

    [[nodiscard]] std::uint64_t u64(char const* what) {
        std::uint64_t value = 0;
        get(&value, 8, what);
        return value;
    }
    [[nodiscard]] std::int32_t i32(char const* what) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(u64(what) & 0xffffffffU));
    }
    [[nodiscard]] double f64(char const* what) {
        double value = 0;
        get(&value, 8, what);
        return value;
    }
    // Inline for the empty string most value records hold.
    [[nodiscard]] std::string str(char const* what) {
        std::uint64_t const length = u64(what);
        return length == 0 ? std::string() : str_of(length, what);
    }
    // Reads past a string.
    void skip_str(char const* what) {
        std::uint64_t const length = u64(what);
        if (length != 0)
            (void)str_of(length, what);
    }

    [[nodiscard]] std::uint64_t left() const { return unread_ + (end_ - pos_); }
    [[nodiscard]] std::string const& name() const { return name_; }
    [[noreturn]] void fail(std::string const& what) const;

private:
    void get(void* bytes, std::size_t n, char const* what) {
        if (end_ - pos_ < n)
            refill(n, what);
        std::memcpy(bytes, block_.data() + pos_, n);
        pos_ += n;
    }
    // Moves the unread rest to the front and reads on until at least n bytes are held.
    void refill(std::size_t n, char const* what);
    // The string of that length, whose length was read.
    std::string str_of(std::uint64_t length, char const* what);

    std::streambuf& buf_;
    std::string name_;
    std::uint64_t unread_; // in the stream, not yet in the block
    std::vector<char> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// A stream buffer that appends to a string: the record builders and the pending points of a
// data file write through it, so building a record never touches the disk.
class string_sink : public std::streambuf {
public:
    explicit string_sink(std::string& target) : target_(&target) {}
    void retarget(std::string& target) { target_ = &target; }

protected:
    std::streamsize xsputn(char const* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    std::string* target_;
};

// An output stream into a string, with its sink.
class string_out {
public:
    explicit string_out(std::string& target) : sink_(target), stream_(&sink_) {}
    string_out(string_out const&) = delete;
    string_out& operator=(string_out const&) = delete;
    std::ostream& stream() { return stream_; }
    void retarget(std::string& target) { sink_.retarget(target); }

private:
    string_sink sink_;
    std::ostream stream_;
};

} // namespace resdbapi::detail

/*
 * Moves words, doubles, texts and complex values between memory and a little-endian byte stream.
 * Readers first ask whether the announced count can still be in the stream, then fill their
 * target; vectors and texts grow in bounded chunks, because a stream that cannot seek gives no
 * size to check against. Writers pad with zeros up to the promised count, which keeps block
 * lengths fixed. Byte swapping is compiled in for big-endian hosts and goes away elsewhere.
 */
#include "prf_stream_io.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace prfapi::detail {

namespace {

static_assert(sizeof(double) == 8, "the prf stream stores IEEE 754 doubles");

// Values are read and grown in chunks, so that a stream that cannot tell its size still
// allocates no more than it delivers.
constexpr std::uint64_t csChunk = 8192;

// Reversing the bytes is its own inverse, so reading and writing share this function. On a
// big-endian host 1 becomes 0x0100000000000000; on a little-endian one it stays 1.
std::uint64_t swap_if_big(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = ((v & 0x00000000000000FFull) << 56) | ((v & 0x000000000000FF00ull) << 40) |
            ((v & 0x0000000000FF0000ull) << 24) | ((v & 0x00000000FF000000ull) << 8) |
            ((v & 0x000000FF00000000ull) >> 8) | ((v & 0x0000FF0000000000ull) >> 24) |
            ((v & 0x00FF000000000000ull) >> 40) | ((v & 0xFF00000000000000ull) >> 56);
    }
    return v;
}

// Success is judged by the number of bytes delivered, so a read that ends exactly at the end of
// the stream still counts.
bool read_raw(std::istream& in, char* data, std::uint64_t bytes) {
    in.read(data, static_cast<std::streamsize>(bytes));
    return static_cast<std::uint64_t>(in.gcount()) == bytes;
}

void fix_order(double* values, std::uint64_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i < count; ++i) {
            values[i] = std::bit_cast<double>(swap_if_big(std::bit_cast<std::uint64_t>(values[i])));
        }
    } else {
        (void)values;
        (void)count;
    }
}

} // namespace

std::uint64_t remaining_bytes(std::istream& in) {
    // A stream that has already failed or hit its end offers nothing, which makes fits refuse a
    // nonzero need.
    if (!in.good()) {
        return 0;
    }
    auto const here = in.tellg();
    if (here == std::istream::pos_type(-1)) {
        // The stream was good on entry, so clearing removes just the flags the position query may
        // have set, and the caller can go on reading.
        in.clear();
        return csUnknownSize;
    }
    // Finds the size by jumping to the end and back; the read position must be restored before the
    // caller reads on.
    in.seekg(0, std::ios::end);
    auto const end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in.good()) {
        in.clear();
        in.seekg(here);
        return csUnknownSize;
    }
    return end >= here ? static_cast<std::uint64_t>(end - here) : 0;
}

std::uint64_t checked_product(std::uint64_t count, std::uint64_t size) {
    // Dividing tests for overflow without causing it. For size 8 the limit is 2^61 - 1, so a count
    // of 2^61 gives csUnknownSize. The test for zero keeps the division defined.
    if (size != 0 && count > csUnknownSize / size) {
        return csUnknownSize;
    }
    return count * size;
}

// A count of zero needs nothing and passes. When the stream cannot tell its size the answer is
// also true, so a caller still has to handle a short read.
bool fits(std::istream& in, std::uint64_t count, std::uint64_t item_size) {
    std::uint64_t const need = checked_product(count, item_size);
    if (need == csUnknownSize && count != 0) {
        return false;
    }
    std::uint64_t const left = remaining_bytes(in);
    return left == csUnknownSize || need <= left;
}

// Assigns value on success alone; after a failure the caller's old value is intact.
bool read_word(std::istream& in, std::uint64_t& value) {
    std::uint64_t raw = 0;
    if (!read_raw(in, reinterpret_cast<char*>(&raw), 8)) {
        return false;
    }
    value = swap_if_big(raw);
    return true;
}

bool read_real(std::istream& in, double& value) {
    std::uint64_t bits = 0;
    if (!read_word(in, bits)) {
        return false;
    }
    value = std::bit_cast<double>(bits);
    return true;
}

bool read_text(std::istream& in, std::string& text) {
    std::uint64_t length = 0;
    if (!read_word(in, length) || !fits(in, length, 1)) {
        return false;
    }
    text.clear();
    while (length > 0) {
        // A chunk is 8192 * 8 = 65536 bytes, so a text of 70000 bytes is read as 65536 and then
        // 4464. A false length on an unseekable stream thus costs at most one chunk beyond the
        // data delivered.
        std::uint64_t const part = std::min(length, csChunk * 8);
        std::size_t const old = text.size();
        text.resize(old + part);
        if (!read_raw(in, text.data() + old, part)) {
            return false;
        }
        length -= part;
    }
    return true;
}

// The caller provides room for count doubles. fits has already refused a count whose byte size
// overflows, so count * 8 cannot wrap.
bool read_reals(std::istream& in, std::uint64_t count, double* values) {
    if (!fits(in, count, 8)) {
        return false;
    }
    if (count > 0 && !read_raw(in, reinterpret_cast<char*>(values), count * 8)) {
        return false;
    }
    fix_order(values, count);
    return true;
}

// Repeats the buffer version chunk by chunk: 20000 values arrive as 8192, 8192 and 3616. Old
// contents are dropped once the size check has passed, and a later failure can leave a partly
// filled vector.
bool read_reals(std::istream& in, std::uint64_t count, std::vector<double>& values) {
    if (!fits(in, count, 8)) {
        return false;
    }
    values.clear();
    while (count > 0) {
        std::uint64_t const part = std::min(count, csChunk);
        std::size_t const old = values.size();
        values.resize(old + part);
        if (!read_reals(in, part, values.data() + old)) {
            return false;
        }
        count -= part;
    }
    return true;
}

bool read_complexes(std::istream& in, std::uint64_t count,
                    std::vector<std::complex<double>>& values) {
    if (!fits(in, count, 16)) {
        return false;
    }
    values.clear();
    while (count > 0) {
        std::uint64_t const part = std::min(count, csChunk);
        std::size_t const old = values.size();
        values.resize(old + part);
        // std::complex<double> is laid out as two doubles, real part first.
        if (!read_reals(in, part * 2, reinterpret_cast<double*>(values.data() + old))) {
            return false;
        }
        count -= part;
    }
    return true;
}

void write_word(std::ostream& out, std::uint64_t value) {
    // Swapped in a copy, so the bytes written are little-endian on either kind of host.
    std::uint64_t const raw = swap_if_big(value);
    out.write(reinterpret_cast<char const*>(&raw), 8);
}

void write_real(std::ostream& out, double value) {
    write_word(out, std::bit_cast<std::uint64_t>(value));
}

void write_text(std::ostream& out, std::string const& text) {
    write_word(out, text.size());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_reals(std::ostream& out, std::uint64_t count, double const* values, std::uint64_t size) {
    std::uint64_t const stored = std::min(count, size);
    // On a little-endian host the memory image equals the stream format and goes out in one write;
    // otherwise the values are swapped one by one.
    if constexpr (std::endian::native == std::endian::little) {
        if (stored > 0) {
            out.write(reinterpret_cast<char const*>(values),
                      static_cast<std::streamsize>(stored * 8));
        }
    } else {
        for (std::uint64_t i = 0; i < stored; ++i) {
            write_real(out, values[i]);
        }
    }
    // With count 4 and size 1, one stored value is followed by three zeros. The state test stops a
    // long padding run once the stream has failed.
    for (std::uint64_t i = stored; i < count && out.good(); ++i) {
        write_real(out, 0.0);
    }
}

void write_complexes(std::ostream& out, std::uint64_t count, std::complex<double> const* values,
                     std::uint64_t size) {
    std::uint64_t const stored = std::min(count, size);
    // Real part before imaginary part, the order in which read_complexes fills its pairs.
    for (std::uint64_t i = 0; i < stored; ++i) {
        write_real(out, values[i].real());
        write_real(out, values[i].imag());
    }
    for (std::uint64_t i = stored; i < count && out.good(); ++i) {
        write_real(out, 0.0);
        write_real(out, 0.0);
    }
}

} // namespace prfapi::detail

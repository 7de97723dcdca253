// Raw and compressed value blocks: their exact layout, chunking at 64 MiB, equal bytes with
// several threads, and refusal of payloads that do not fit what they claim.
#include "wavxapi/blocks.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Restores the default compression settings after a test changed them.
struct compression_settings {
    // Doing this in a destructor means the settings are put back even when an ASSERT leaves the
    // test early, so a changed level or thread count cannot leak into the tests that follow.
    ~compression_settings() {
        wavxapi::set_compression_level(9);
        wavxapi::set_compression_threads(0);
    }
};

// Returns the whole record, marker included. A refused write is recorded as a failure but does not
// stop the test, so the caller still compares whatever reached the stream.
std::string block(std::string const& bytes, bool compress) {
    std::ostringstream out;
    EXPECT_TRUE(wavxapi::write_block(out, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                     compress));
    return out.str();
}

// Reads a payload written by write_block (its marker skipped).
bool read_back(std::string const& record, std::vector<char>& into, bool compressed) {
    // Dropping two characters removes the marker and its space, "1 16 xxx" becoming "16 xxx". The
    // record must have at least two characters, because substr throws when it starts past the end.
    std::istringstream in(record.substr(2));
    // The destination's size is the length read_block is told to expect, so the caller sizes the
    // vector first.
    return wavxapi::read_block(in, into.data(), static_cast<std::uint32_t>(into.size()),
                               compressed);
}

TEST(wavx_blocks, uncompressed_layout) {
    std::string const bytes(16, 'x');
    EXPECT_EQ(block(bytes, false), "1 16 " + bytes + "\n"); // 22 bytes
    EXPECT_EQ(block("", false), "1 0 \n");
}

TEST(wavx_blocks, empty_compressed_block_reads_only_as_empty) {
    std::string const record = block("", true);
    EXPECT_EQ(record, "1 0 \n");
    std::vector<char> none;
    // After the marker, a compressed record gives its number of chunks. With 0 chunks a
    // destination of no bytes is complete, while even one byte has nothing to come from.
    EXPECT_TRUE(read_back(record, none, true));
    std::vector<char> one(1);
    EXPECT_FALSE(read_back(record, one, true));
}

TEST(wavx_blocks, chunks_of_64_mib_and_the_same_bytes_with_threads) {
    compression_settings restore;
    wavxapi::set_compression_level(1); // the chunking does not depend on the level
    // One byte above the limit is the smallest input that needs a second chunk: 67108864 + 1.
    std::string data(wavxapi::csChunkBytes + 1u, '\0');
    // Scattered non-zero bytes make misplaced output visible, while the long runs of zeros keep 64
    // MiB quick to compress. At i = 4099 the product is 127069, which is stored as 93 modulo 256.
    for (std::size_t i = 0; i < data.size(); i += 4099) {
        data[i] = static_cast<char>(i * 31);
    }
    // Exactly the limit must still be one chunk, which pins the boundary from below.
    std::string const one_chunk = block(data.substr(0, wavxapi::csChunkBytes), true);
    // The prefix is "1 1 " (4 characters), the eight digits of 67108864 and one space.
    EXPECT_EQ(one_chunk.substr(0, 4 + 8 + 1), "1 1 67108864 ");
    wavxapi::set_compression_threads(1);
    std::string const serial = block(data, true);
    EXPECT_EQ(serial.substr(0, 4 + 8 + 1), "1 2 67108864 ");
    // The second chunk: length 1, after the first chunk's compressed bytes.
    std::istringstream in(serial.substr(4));
    std::uint64_t length = 0;
    std::uint64_t stored = 0;
    in >> length >> stored;
    // Extraction stops in front of the space after the stored size. That one character is skipped
    // by hand, and then the compressed bytes are skipped by count, since they can contain
    // whitespace or digits that >> would misread.
    in.ignore(1);
    in.ignore(static_cast<std::streamsize>(stored));
    in >> length;
    EXPECT_EQ(length, 1u);

    wavxapi::set_compression_threads(4);
    // Comparing whole records also catches chunks written in the order the threads finish.
    EXPECT_EQ(block(data, true), serial);

    std::vector<char> back(data.size());
    ASSERT_TRUE(read_back(serial, back, true));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

TEST(wavx_blocks, levels_differ_in_bytes_not_in_values) {
    compression_settings restore;
    std::string data;
    // 7 and 1000 share no factor, so the numbers run through 0 to 999 in a scrambled order and
    // repeat after 1000 entries. That is compressible enough for the levels to make different
    // choices.
    for (int i = 0; i < 20000; ++i) {
        data += std::to_string(i * 7 % 1000) + ",";
    }
    wavxapi::set_compression_level(1);
    std::string const fast = block(data, true);
    wavxapi::set_compression_level(9);
    std::string const small = block(data, true);
    EXPECT_NE(fast, small);
    for (auto const* record : {&fast, &small}) {
        std::vector<char> back(data.size());
        ASSERT_TRUE(read_back(*record, back, true));
        EXPECT_EQ(std::string(back.begin(), back.end()), data);
    }
    wavxapi::set_compression_level(12); // ignored
    // The getter still gives the last accepted level.
    EXPECT_EQ(wavxapi::get_compression_level(), 9);
}

std::string zlib_of(std::string const& bytes) {
    // compressBound gives the largest size the result can have. compress2 then overwrites room
    // with the real length, to which the string is cut.
    uLongf room = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(room, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &room,
              reinterpret_cast<Bytef const*>(bytes.data()), bytes.size(), 9);
    out.resize(room);
    return out;
}

TEST(wavx_blocks, payloads_that_do_not_fit_are_refused) {
    std::string const z = zlib_of("abcd");
    // Payloads are written without the marker. A raw one is a length and its bytes. A compressed
    // one is a chunk count and then, for each chunk, its plain length, its stored size and its
    // bytes.
    struct row {
        std::string payload;
        std::uint32_t n;
        bool compressed;
        char const* why;
    } const rows[] = {
        {"8 abcdefgh", 4, false, "a stored length above the destination"},
        {"2 ab", 4, false, "a stored length below the destination"},
        {"-4 abcd", 4, false, "a negative length"},
        {"4 ab", 4, false, "the stream ends inside the bytes"},
        {"1 4 " + std::to_string(z.size() + 100) + " " + z, 4, true,
         "a compressed length past the end"},
        {"1 4 " + std::to_string(z.size()) + " " + z, 3, true,
         "a chunk that would carry the total past n"},
        {"2 4 " + std::to_string(z.size()) + " " + z, 8, true, "a second chunk missing"},
        {"1 5 " + std::to_string(z.size()) + " " + z, 5, true,
         "a chunk that decompresses to another length"},
        {"1 4 4 wxyz", 4, true, "bytes that are no zlib stream"},
        {"0 ", 4, true, "no chunks for a non-empty payload"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Each row gets its own stream, so a failed state or unread bytes cannot carry over to the
        // next row.
        std::istringstream in(r.payload);
        std::vector<char> into(r.n);
        EXPECT_FALSE(wavxapi::read_block(in, into.data(), r.n, r.compressed));
    }
    // The same zlib bytes with matching numbers are accepted, so the refusals above come from the
    // altered numbers and not from z itself.
    std::istringstream good("1 4 " + std::to_string(z.size()) + " " + z);
    std::vector<char> into(4);
    EXPECT_TRUE(wavxapi::read_block(good, into.data(), 4, true));
    EXPECT_EQ(std::string(into.begin(), into.end()), "abcd");
}

} // namespace

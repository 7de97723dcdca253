/*
 * Tests string reading and writing in a binary format where an eight-byte length, least
 * significant byte first, precedes the raw bytes. In-memory streams show the layout, back-to-back
 * reads, and that truncated input and write errors both appear in the stream's state.
 */
#include "granite/util/binfile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Builds the expected prefix by shifting, so it does not depend on the host's byte order; 10
// becomes 0a followed by seven zero bytes.
std::string encode_length(std::uint64_t length) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>(length & 0xffU));
        length >>= 8;
    }
    return bytes;
}

TEST(binfile, round_trip_in_little_endian_layout) {
    // The explicit length of 10 keeps the embedded zero byte, where a plain literal would stop at
    // it.
    std::string const texts[] = {"", "a", std::string("nul\0inside", 10), std::string(200000, 'q')};
    for (auto const& text : texts) {
        SCOPED_TRACE(text.size());
        std::stringstream buffer;
        granite::binfile::write_string(buffer, text);
        std::string const raw = buffer.str();
        ASSERT_EQ(raw.size(), 8 + text.size()) << "no terminator";
        EXPECT_EQ(raw.substr(0, 8), encode_length(text.size()));
        EXPECT_EQ(granite::binfile::read_string(buffer), text);
        // Trying to read beyond the last byte would set eofbit and make good() false.
        EXPECT_TRUE(buffer.good());
    }
}

TEST(binfile, consecutive_strings_read_back_in_order) {
    std::stringstream buffer;
    granite::binfile::write_string(buffer, "one");
    granite::binfile::write_string(buffer, "two");
    EXPECT_EQ(granite::binfile::read_string(buffer), "one");
    EXPECT_EQ(granite::binfile::read_string(buffer), "two");
}

TEST(binfile, truncation_fails_the_stream_without_huge_allocation) {
    struct {
        std::string data;
        char const* why;
    } const cases[] = {
        {"", "no length at all"},
        {std::string("\x05\x00\x00", 3), "length cut short"},
        {encode_length(10) + "abc", "bytes cut short"},
        {encode_length(~std::uint64_t{0}) + "abc",
         "corrupt length of 2^64-1: must fail, not allocate"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        std::istringstream in(c.data);
        EXPECT_EQ(granite::binfile::read_string(in), "");
        EXPECT_TRUE(in.fail());
    }
}

TEST(binfile, write_error_stays_in_the_stream) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    granite::binfile::write_string(out, "x");
    EXPECT_TRUE(out.bad());
}

} // namespace

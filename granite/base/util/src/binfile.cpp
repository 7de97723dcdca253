/*
 * Stores strings behind an eight-byte length. Both directions build the length with shifts, so the
 * format does not depend on the machine's byte order.
 */
#include "granite/util/binfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

namespace granite::binfile {

namespace {

// Largest piece read (and allocated) at a time before the stream has proved it holds it.
constexpr std::uint64_t csChunkSize = 64 * 1024;

} // namespace

void write_string(std::ostream& out, std::string_view text) {
    std::uint64_t length = text.size();
    std::array<char, 8> bytes{};
    for (auto& byte : bytes) {
        byte = static_cast<char>(length & 0xffU);
        length >>= 8;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_string(std::istream& in) {
    std::array<char, 8> bytes{};
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        in.setstate(std::ios::failbit);
        return {};
    }
    std::uint64_t length = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        // Going from the last byte to the first, bytes 2, 1 and six zeros give 1 * 256 + 2 = 258.
        // Without the unsigned cast, a negative char would set all higher bits.
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    }

    std::string text;
    while (text.size() < length) {
        // A file that claims a huge length but holds ten bytes costs one 64 KiB chunk before the
        // short read ends the loop.
        std::uint64_t const piece = std::min<std::uint64_t>(csChunkSize, length - text.size());
        std::size_t const old_size = text.size();
        text.resize(old_size + static_cast<std::size_t>(piece));
        in.read(text.data() + old_size, static_cast<std::streamsize>(piece));
        if (static_cast<std::uint64_t>(in.gcount()) != piece) {
            in.setstate(std::ios::failbit);
            return {};
        }
    }
    return text;
}

} // namespace granite::binfile

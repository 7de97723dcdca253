// Byte-level pieces of a probe data file: the stream, the container header of each section and
// the inventory that locates the sections of an analysis block.
//
// All integers are little-endian. A block is seven 0xFF bytes, a version byte (0xF7 to 0xF9),
// then the "I" container whose entries give the section positions relative to the byte after
// the version byte (the base).
#pragma once

#include "psdatapi/export.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace psdatapi {

class PSDAT_API bitstream : public std::fstream {
public:
    // No text is longer: names and headers are short, and a corrupt container (or one whose
    // position points back into a huge file) must not make one text hold the file.
    static constexpr std::uint64_t csMaxText = std::uint64_t{1} << 20;

    // Bytes up to the next NUL, without it; ends at the end of the file or after csMaxText bytes.
    std::string read_string();
    // As read_string, reading at most limit bytes (the NUL included, and never more than
    // csMaxText + 1); false when no NUL came.
    bool read_string(std::string& text, std::uint64_t limit);
    // Size of the file in bytes; the read position is kept.
    std::uint64_t size();

    bool read_u8(std::uint8_t& v);
    bool read_u32(std::uint32_t& v);
    bool read_u64(std::uint64_t& v);
    bool read_f32(float& v);
    bool read_f64(double& v);
    void write_u8(std::uint8_t v);
    void write_u32(std::uint32_t v);
    void write_u64(std::uint64_t v);
    void write_f32(float v);
    void write_f64(double v);
    void write_zeros(std::uint64_t bytes);

    // Writing: false once the stream has failed (not open, a failed write or seek); the first
    // failure's system error number is kept in system_error (EIO when the system gave none).
    // Nothing is written through a failed stream, so no position is ever computed from it.
    bool writable();
    int system_error = 0;
    // The file's path, for messages.
    std::string path;
};

// The header of one section: kind letter, next field and length field.
class PSDAT_API container {
public:
    container();
    explicit container(bitstream* s);

    // Reads the header at the read position: the next field has 8 bytes from version 9 on, else 4.
    bool read(std::uint64_t version);
    // Writes the 13-byte header at start (in place, the write position kept) or at the write
    // position (which becomes start).
    bool write(bool in_place);

    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t next = 0;
    char kind = ' ';
    bitstream* stream = nullptr;
};

class PSDAT_API inventory {
public:
    inventory();
    explicit inventory(bitstream* s);

    // Reads the marker and the "I" container at the read position.
    bool read();
    // Writes marker and "I" container at the write position with the current positions.
    bool write();
    bool write_values();
    // Rewrites marker and "I" container in place with the final positions and the block size.
    void close_inventory();

    // Positions relative to the base; the getters throw invalid_section for an unknown name.
    std::uint64_t get_section_offset(std::string const& name) const;
    std::uint64_t get_section_pos(std::string const& name) const;
    void set_section_offset(std::string const& name, std::uint64_t value);
    void set_section_pos(std::string const& name, std::uint64_t position);

    bitstream* stream = nullptr;
    psdatapi::container container;
    std::map<std::string, std::uint64_t> positions;
    std::uint64_t version = 9;
    std::uint64_t start = 0;
    std::uint64_t base = 0;
};

} // namespace psdatapi

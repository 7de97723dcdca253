// The writer that lays out the sections of an analysis block, and the reader that finds them
// through the inventory.
//
// Writing, in order: write_headers, write_signals, create_new_data_containers, then per point
// write_sweep_value and C*Z write_value calls, then write_final_headers and close_analysis.
// Room is reserved for 1000 points per sweep and value container; further pairs are appended
// and linked as they fill. The current sweep container's values are kept in memory until the
// pair is full or the analysis is closed, so that the rows of values are written one after
// another without seeking. Once the stream fails (an unopenable path, a full disk) every call
// returns false and writes nothing more; the stream keeps the system error.
#pragma once

#include "psdatapi/export.h"
#include "psdatapi/sections.h"

#include <cstdint>
#include <vector>

namespace psdatapi {

class analysis;

class PSDAT_API writer {
public:
    static constexpr std::uint64_t csPointsPerContainer = 1000;
    // The 32-bit length field limits a value row to this many values.
    static constexpr std::uint64_t csMaxRowValues = 1073741;

    writer();
    explicit writer(bitstream* s);

    bool write_headers(analysis& a);
    bool write_signals(analysis& a);
    bool create_new_data_containers(std::uint64_t columns, std::uint64_t value_size);
    bool generate_new_sweep_container(bool link);
    bool generate_new_data_container(bool link);
    bool write_sweep_value(double x);
    // False when the analysis has no value columns.
    bool write_value(double y);
    // Rewrites the header container in place; false (nothing written) when it would be longer
    // than the first writing.
    bool write_final_headers(analysis& a);
    bool close_analysis();
    // False once the stream has failed: every write call then does nothing and answers false.
    [[nodiscard]] bool usable() const;

    // Length of the header container as first written, and as last asked to be rewritten.
    std::uint64_t first_header_length() const { return header_length; }
    std::uint64_t final_header_length() const { return final_length; }

    bitstream* stream = nullptr;
    psdatapi::inventory inventory;
    std::uint64_t columns = 0;
    std::uint64_t value_size = 0;
    std::uint64_t sweep_start = 0, sweep_next = 0, sweep_end = 0;
    std::uint64_t data_start = 0, data_next = 0, data_end = 0;

private:
    void flush_sweep_values();

    std::uint64_t header_length = 0;
    std::uint64_t final_length = 0;
    std::vector<unsigned char> sweep_buffer; // payload of the current sweep container
    bool at_data_next = false;               // the stream stands at data_next
};

class PSDAT_API reader {
public:
    reader();
    explicit reader(bitstream* s);

    // Each looks its section up in the inventory (throwing invalid_section when absent) and
    // returns false for a container of the wrong kind, a chain that ends early or text that
    // leaves its container.
    bool read_headers(analysis& a);
    bool read_signals(analysis& a);
    bool read_sweep_values(double* values, std::uint64_t n);
    bool read_y_values(double* values, std::uint64_t n, std::uint64_t columns,
                       std::uint64_t value_size, std::uint64_t column, std::uint64_t part);

    bitstream* stream = nullptr;
    psdatapi::inventory inventory;
};

} // namespace psdatapi

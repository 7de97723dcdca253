// Little-endian words, doubles and counted texts of the prf stream, read within what the
// stream still holds so that a corrupt count cannot force a huge allocation or a long read.
#pragma once

#include <complex>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace prfapi::detail {

inline constexpr std::uint64_t csUnknownSize = ~std::uint64_t{0};

// Bytes left between the read position and the end, or csUnknownSize for a stream that
// cannot seek.
std::uint64_t remaining_bytes(std::istream& in);

// count * size, or csUnknownSize when the product overflows.
std::uint64_t checked_product(std::uint64_t count, std::uint64_t size);

bool read_word(std::istream& in, std::uint64_t& value);
bool read_real(std::istream& in, double& value);
bool read_text(std::istream& in, std::string& text);
// Reads count doubles into values (a buffer of count, or a vector resized to count); false on a
// short stream.
bool read_reals(std::istream& in, std::uint64_t count, double* values);
bool read_reals(std::istream& in, std::uint64_t count, std::vector<double>& values);
bool read_complexes(std::istream& in, std::uint64_t count,
                    std::vector<std::complex<double>>& values);
// True when count items of item_size bytes can still be in the stream.
bool fits(std::istream& in, std::uint64_t count, std::uint64_t item_size);

void write_word(std::ostream& out, std::uint64_t value);
void write_real(std::ostream& out, double value);
void write_text(std::ostream& out, std::string const& text);
// Writes count doubles, taking values[i] while i < size and 0 after.
void write_reals(std::ostream& out, std::uint64_t count, double const* values, std::uint64_t size);
void write_complexes(std::ostream& out, std::uint64_t count, std::complex<double> const* values,
                     std::uint64_t size);

} // namespace prfapi::detail

// The parser benchmarks' generated model library: n .MODEL lines whose parenthesised
// parameter lists go on over "+" lines (with a comment line between two of them), in turn
// diode, bipolar and MOS models, and m .SUBCKT blocks with a default parameter and a body of
// three elements, in PSpice's syntax (which ngspice also reads) or the native dialect's; and
// the top netlists that read it (.LIB in PSpice, .INCLUDE in IsSpice, whose libraries are laid
// out alike, .include in the native dialect and for ngspice).
#pragma once

#include <cstdint>
#include <string>

namespace model_library {

[[nodiscard]] std::string pspice(std::int64_t models, std::int64_t subcircuits);
[[nodiscard]] std::string native(std::int64_t models, std::int64_t subcircuits);

// A title, the read of the library file and the end.
[[nodiscard]] std::string pspice_top(std::string const& library);
[[nodiscard]] std::string isspice_top(std::string const& library);
[[nodiscard]] std::string native_top(std::string const& library);
[[nodiscard]] std::string ngspice_top(std::string const& library);

} // namespace model_library

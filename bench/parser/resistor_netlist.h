// The parser benchmarks' generated netlists: a title, a parameter, n resistor lines in a chain
// with a mix of value forms, and the end statement, in the native dialect or in PSpice's. The
// two mixes have the same value forms (plain numbers, temperature coefficients, a keyword
// value, an expression of the parameter, a scale word) and nearly the same size.
#pragma once

#include <cstdint>
#include <string>

namespace resistor_netlist {

[[nodiscard]] std::string native(std::int64_t lines);
// Also what ngspice reads.
[[nodiscard]] std::string pspice(std::int64_t lines);

} // namespace resistor_netlist

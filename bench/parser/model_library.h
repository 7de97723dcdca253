// The parser benchmarks' generated model library: n .MODEL lines whose parenthesised
// parameter lists go on over "+" lines (with a comment line between two of them), in turn
// diode, bipolar and MOS models, and m .SUBCKT blocks with a default parameter and a body of
// three elements, in PSpice's syntax (which ngspice also reads) or the native dialect's; and
// the top netlists that read it (.LIB in PSpice, .INCLUDE in IsSpice, whose libraries are laid
// out alike, .include in the native dialect and for ngspice).
#pragma once

#include <granite/ast/node.h>

#include <cstddef>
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

// The nodes of the type anywhere in the tree that read a library (by index and an explicit
// stack: the check makes no child lists and no calls per node, so that it adds little to the
// reading it checks).
[[nodiscard]] std::size_t count_nodes(granite::ast::node const& root,
                                      granite::ast::et_node_type type);

} // namespace model_library

// The text macros of hardware-description files, defined from the netlist. An invocation is
// a backquote, the macro name and, for a macro with parameters, a parenthesised argument list:
//
//   hdl_macros m;
//   m.set_macro("WIDTH", "8");
//   m.set_macro("ADD(a,b)", "a+b");
//   std::string t = "`ADD( p , q ) * `WIDTH";
//   m.resolve_macros(t);                       // "p+q * 8"
//
// Substitution is textual and repeated until a pass changes nothing, so macros nest.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_macros {
public:
    // Passes of resolve_macros before it gives up on a text that keeps changing.
    static constexpr int csMaxPasses = 1000;

    // "NAME" defines a macro without parameters; "NAME(a, b)" one with the parameters a and b
    // (pieces between commas, blanks around them dropped; nothing after a trailing comma).
    // A redefinition replaces the body.
    void set_macro(std::string const& name, std::string const& body);
    // Removes the macro ("NAME" or "NAME(...)"); an unknown name is no error.
    void remove_macro(std::string const& name);
    // Replaces the invocations in text until a pass changes nothing. An invocation needs the
    // whole name (`A never rewrites `AB); longer names are tried first. An undefined name, or
    // an argument count that does not fit, stays as written. A text still changing after
    // csMaxPasses passes, or grown beyond all reason, is left as it stands with "HCO-30" (the
    // macros still invoked) on "granite/hco/error".
    void resolve_macros(std::string& text) const;
    // The parameters of a macro defined with a list; std::out_of_range for any other name.
    [[nodiscard]] std::vector<std::string> const& get_args(std::string const& name) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Name -> body and whether it was defined with a parameter list.
    std::unordered_map<std::string, std::pair<std::string, bool>> bodies;
    // Name -> formal parameters, for the macros defined with a list.
    std::unordered_map<std::string, std::vector<std::string>> arguments;
};

// "hdl_macros(" line end, "    NAME (a,b) = body" per macro, ")".
GRANITE_CIRCUIT_HIERARCHICAL_API std::ostream& operator<<(std::ostream& os,
                                                          hdl_macros const& macros);

} // namespace granite::circuit::hierarchy

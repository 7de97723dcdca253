// A user-defined function of a netlist as a plain value: its name, argument names and body
// text. Scopes and the circuit databases store and copy it; expressions that call it inline
// its body (granite::expression::set_function).
#pragma once

#include "granite/params/export.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace granite {

class GRANITE_PARAMS_API function {
public:
    // No arguments, empty name, body "0.0".
    function() = default;
    function(std::string const& function_name, std::vector<std::string> const& arg_names,
             std::string const& body_text)
        : args(arg_names), name(function_name), body(body_text) {}

    std::vector<std::string> args; // argument names, in call order
    std::string name;
    std::string body = "0.0";
};

// "name(a,b) = #body#".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, function const& f);

} // namespace granite

// Where something was written in the input: the abstract location that parse-tree nodes and
// circuit objects own. The concrete netlist location (file name, lines and columns) belongs to
// the parser framework, which derives it from this interface.
#pragma once

#include "granite/ast/export.h"

#include <string>

namespace granite::parser {

class GRANITE_AST_API info {
public:
    info() = default;
    info(info const&) = default;
    info& operator=(info const&) = default;
    virtual ~info();

    // The location as text, for messages.
    [[nodiscard]] virtual std::string format_info() const = 0;
    // A new location equal to this one, owned by the caller.
    [[nodiscard]] virtual info* copy() const = 0;
};

} // namespace granite::parser

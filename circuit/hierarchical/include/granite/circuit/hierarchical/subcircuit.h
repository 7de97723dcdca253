// A subcircuit definition: its formal pins and its body. The database's root subcircuit
// ("root()") stands for the top level of the netlist.
#pragma once

#include "granite/circuit/hierarchical/block.h"
#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/object.h"
#include "granite/circuit/hierarchical/pin.h"

#include <string>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API subcircuit : public object {
public:
    subcircuit() = default;
    explicit subcircuit(std::string subcircuit_name) : name(std::move(subcircuit_name)) {}
    subcircuit(subcircuit const&) = default;
    subcircuit& operator=(subcircuit const&) = default;
    ~subcircuit() override;

    // Bytes of the record, its pins and its body.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<pin> pins; // formal pins, in declaration order
    block body;            // its map name is the subcircuit's key
    std::string name;      // as written
    bool primitive = false;
};

} // namespace granite::circuit::hierarchy

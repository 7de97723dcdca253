// One node of the flattened circuit: a circuit id tied to a dense index (the engine's matrix
// row) and to 16 type flags that the engine and the device models set and read.
#pragma once

#include "granite/circuit/id.h"

#include <bitset>
#include <cstdint>

namespace granite::circuit {

class nodes;

class node {
public:
    // Flag numbers 0..15. The named ones have fixed meanings; the others are free for the
    // engine and the device models and are passed as plain numbers.
    enum et_type : std::uint32_t {
        evInternal = 0,        // an internal node a device model created
        evNonlinear = 1,       // has entries in a nonlinear matrix (set by the matrix marking)
        evDynamic = 2,         // has entries in a capacitance matrix (set by the matrix marking)
        evBranch = 3,          // the node's unknown is a branch current
        evDangling = 5,        // left dangling by the topology check
        evPlaceholder = 8,     // an internal node whose final name is not yet known
        evGroundedControl = 9, // side of a controlled voltage source facing a grounded pin
        evThermal = 13,        // a device's thermal node
        evLastType = 15,
    };

    node() = default;
    explicit node(circuit::id const& node_id) : id_(node_id) {}
    node(node const&) = default;
    node& operator=(node const&) = default;
    ~node() = default;

    [[nodiscard]] circuit::id const& get_id() const { return id_; }
    // Position in the node table; renumbered in place when nodes are removed.
    [[nodiscard]] std::uint64_t get_index() const { return index_; }

    // A flag above 15 throws std::out_of_range ("bitset::set" / "bitset::test" / ...): the
    // flags go through a bitset for its range checks and texts, and are kept in 16 bits.
    void set_type(et_type flag) { type_ = static_cast<std::uint16_t>(get_types().set(flag).to_ulong()); }
    void reset_type(et_type flag) { type_ = static_cast<std::uint16_t>(get_types().reset(flag).to_ulong()); }
    [[nodiscard]] bool is_type(et_type flag) const { return get_types().test(flag); }
    [[nodiscard]] std::bitset<16> get_types() const { return std::bitset<16>(type_); }

private:
    friend class nodes;

    // A large circuit holds a record per node and per placeholder it ever made: the index and
    // the flags fill what the id leaves of 24 bytes (the table keeps the index below 2^32).
    circuit::id id_;
    std::uint32_t index_ = 0;
    std::uint16_t type_ = 0;
};

} // namespace granite::circuit

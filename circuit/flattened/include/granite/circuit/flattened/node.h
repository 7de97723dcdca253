// One node of the flattened circuit: a circuit id tied to a dense index (the engine's matrix
// row) and to 16 type flags that the engine and the device models set and read.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <bitset>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace granite::circuit {

class nodes;

class GRANITE_CIRCUIT_FLATTENED_API node {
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
    explicit node(circuit::id const& node_id) {
        check_kind(node_id);
        set_id(node_id);
    }
    node(node const&) = default;
    node& operator=(node const&) = default;
    ~node() = default;

    // The id, made from the record's name and kind: a copy.
    [[nodiscard]] circuit::id get_id() const {
        return {name_, static_cast<circuit::id::et_type>(kind_)};
    }
    // Position in the node table; renumbered in place when nodes are removed.
    [[nodiscard]] std::uint64_t get_index() const { return index_; }

    // A flag above 15 throws std::out_of_range ("bitset::set" / "bitset::test" / ...): the
    // flags go through a bitset for its range checks and texts, and are kept in 16 bits.
    void set_type(et_type flag) {
        type_ = static_cast<std::uint16_t>(get_types().set(flag).to_ulong());
    }
    void reset_type(et_type flag) {
        type_ = static_cast<std::uint16_t>(get_types().reset(flag).to_ulong());
    }
    [[nodiscard]] bool is_type(et_type flag) const { return get_types().test(flag); }
    [[nodiscard]] std::bitset<16> get_types() const { return std::bitset<16>(type_); }

private:
    friend class nodes;

    // A record keeps an id's kind in 16 bits: a kind beyond them throws std::length_error.
    static void check_kind(circuit::id const& node_id) {
        auto const kind = static_cast<std::int32_t>(node_id.get_type());
        if (kind < std::numeric_limits<std::int16_t>::min() ||
            kind > std::numeric_limits<std::int16_t>::max()) {
            throw std::length_error("granite::circuit::node: an id kind beyond 16 bits");
        }
    }
    // The id of a checked kind.
    void set_id(circuit::id const& node_id) {
        name_ = node_id.get_name_ptr();
        kind_ = static_cast<std::int16_t>(node_id.get_type());
    }

    // A large circuit holds a record per node and per placeholder it ever made: the id is kept
    // as its name and its kind apart (an id pads its kind to eight bytes), so that the index
    // and the flags fill 16 bytes with them (the table keeps the index below 2^32).
    name_text const* name_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint16_t type_ = 0;
    std::int16_t kind_ = 0; // the id's kind
};
static_assert(sizeof(node) == 16, "a node record is two words");

} // namespace granite::circuit

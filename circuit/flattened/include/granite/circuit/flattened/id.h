// The circuit id: the name of every object of a flattened circuit, as a pointer to the one
// interned copy of its name text and a kind. Ids are made by the circuit's name maps
// (granite/circuit/flattened/names.h) and stay valid as long as the map that made them.
//
// Two orders, never to be mixed:
//   operator<              identity order: name address, then kind. Cheap; orders map keys;
//                          stable within a run but not alphabetical.
//   less_than_value_type   name order: by text (no name first), then kind. For everything a
//                          user sees and every result that must be reproducible.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/name_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API id {
public:
    enum et_type : std::int32_t {
        evNone = 0,       // the empty id
        evNet = 1,        // nets ("0" is ground) and internal nodes of devices
        evDevice = 2,     // device instances
        evModel = 3,      // models
        evSubcircuit = 4, // subcircuit instances; the root has the empty name
        evHdlFile = 5,    // hardware-description files
        evProjection = 6, // output projection nodes
        evPin = 7,        // hierarchical pins
    };

    // The empty id: no name, kind evNone.
    id() = default;
    // An id on a name text owned by someone who keeps it alive as long as the id is used.
    id(name_text const* name, et_type kind) : name_(name), kind_(kind) {}

    // The name text, or csBadName for an id without a name. Valid as long as the id.
    [[nodiscard]] std::string_view get_name() const {
        return name_ ? name_->view() : std::string_view(csBadName);
    }
    [[nodiscard]] name_text const* get_name_ptr() const { return name_; }
    [[nodiscard]] et_type get_type() const { return kind_; }
    [[nodiscard]] bool empty() const { return name_ == nullptr && kind_ == evNone; }

    // Identity text: the kind in decimal, "#", and the name address as a stream prints a
    // pointer ("0x..." in lower case, "0" for none): "0#0" for the empty id. Tells ids apart
    // within one run; it does not contain the name.
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(id const& a, id const& b) {
        return a.name_ == b.name_ && a.kind_ == b.kind_;
    }

    // Identity order: name addresses compared as unsigned numbers, then kinds (signed).
    friend bool operator<(id const& a, id const& b) {
        auto const pa = reinterpret_cast<std::uintptr_t>(a.name_);
        auto const pb = reinterpret_cast<std::uintptr_t>(b.name_);
        return pa != pb ? pa < pb : a.kind_ < b.kind_;
    }

    // Name order: an id without a name first (two such ids are equivalent), then the name
    // texts bytewise with the shorter first on a common prefix, then the kind.
    struct less_than_value_type {
        bool operator()(id const& a, id const& b) const;
    };

    // Hash on the identity, for hash maps keyed by ids.
    struct hash {
        std::size_t operator()(id const& value) const noexcept {
            return std::hash<name_text const*>()(value.name_) ^
                   (static_cast<std::size_t>(value.kind_) << 1U);
        }
    };

    // The name of an id without one: the empty text.
    static std::string const csBadName;

private:
    name_text const* name_ = nullptr;
    et_type kind_ = evNone;
};

} // namespace granite::circuit

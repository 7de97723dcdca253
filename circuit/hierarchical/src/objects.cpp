/*
 * Implements copying, clearing and memory accounting for the objects of the circuit hierarchy.
 * Assignment clears the target and then clones the source, and the copy constructors clone into a
 * fresh object, so clone may leave an optional owned part alone when the source has none. An
 * instance handles its own members and passes on to the object base for the language and the
 * parser info. Its kind is held as a bit among its flags.
 */
#include "granite/circuit/hierarchical/expand.h"
#include "granite/circuit/hierarchical/function.h"
#include "granite/circuit/hierarchical/instance.h"
#include "granite/circuit/hierarchical/model.h"
#include "granite/circuit/hierarchical/object.h"
#include "granite/circuit/hierarchical/paramset.h"
#include "granite/circuit/hierarchical/pin.h"
#include "granite/circuit/hierarchical/subcircuit.h"

namespace granite::circuit::hierarchy {

// ---- object -----------------------------------------------------------------------------------

object::object(object const& other) {
    clone(other);
}

object& object::operator=(object const& other) {
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

object::~object() = default;

void object::clear() {
    parser_info.reset();
}

// Takes a deep copy of the parser info through its own copy(). When the source has none, the
// present info stays, so a caller reusing an object must call clear() first, as operator= does.
void object::clone(object const& other) {
    if (this == &other) {
        return;
    }
    language = other.language;
    if (other.parser_info) {
        parser_info.reset(other.parser_info->copy());
    }
}

// Stores a copy, so the caller keeps its own info; null drops the stored one. The copy is made
// before reset frees the old info, so passing the object's own pointer works.
void object::set_parser_info_ptr(granite::parser::info const* info) {
    parser_info.reset(info != nullptr ? info->copy() : nullptr);
}

std::string object::get_parser_info() const {
    return parser_info ? parser_info->format_info() : std::string();
}

pin::~pin() = default;
function::~function() = default;

// ---- instance ---------------------------------------------------------------------------------

namespace {

std::uint32_t kind_bit(instance::et_type kind) {
    switch (kind) {
    case instance::evTypeModel:
        return instance::csFlagModel;
    case instance::evTypeHdl:
        return instance::csFlagHdl;
    case instance::evTypeDevice:
        return instance::csFlagDevice;
    default:
        return 0;
    }
}

bool is_kind(instance::et_type kind) {
    return kind >= instance::evTypeUnspecified && kind <= instance::evTypeDevice;
}

} // namespace

instance::instance(std::string const& instance_name, et_type const& kind)
    : name(instance_name), flags(kind_bit(kind)) {}

instance::instance(instance const& other) : object() {
    clone(other);
}

instance& instance::operator=(instance const& other) {
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

instance::~instance() = default;

// Replaces the kind bits and keeps the other flags. A kind outside the enum's range changes
// nothing, while evTypeUnspecified leaves no kind bit set.
void instance::set_instance_type(et_type kind) {
    if (is_kind(kind)) {
        flags = (flags & ~csKindMask) | kind_bit(kind);
    }
}

// Parameters, name, master and flags stay; in operator= the clone that follows overwrites them.
void instance::clear() {
    pins.clear();
    special_function.reset();
    object::clear();
}

void instance::clone(instance const& other) {
    if (this == &other) {
        return;
    }
    pins = other.pins;
    parameters = other.parameters;
    name = other.name;
    master = other.master;
    flags = other.flags;
    if (other.special_function) {
        special_function = std::make_unique<function>(*other.special_function);
    }
    object::clone(other);
}

// ---- models, parameter sets, expands, subcircuits ---------------------------------------------

model::~model() = default;
model_actual::~model_actual() = default;
model_select::~model_select() = default;
paramset::~paramset() = default;
expand::~expand() = default;
subcircuit::~subcircuit() = default;

std::uint64_t expand::get_mem_usage() const {
    std::uint64_t bytes =
        sizeof(*this) + inst.capacity() + master.capacity() + new_master.capacity();
    bytes += 4 * search_order.items.capacity();
    for (auto const* map : {&supply_map_high, &supply_map_low}) {
        for (auto const& [node, supply] : *map) {
            bytes += node.capacity() + supply.capacity() + 16;
        }
    }
    for (auto const* set : {&supplies_high, &supplies_low}) {
        for (auto const& supply : *set) {
            bytes += supply.capacity() + 8;
        }
    }
    return bytes;
}

// body lies inside sizeof(*this), so its size is taken off before the body's own figure is added.
std::uint64_t subcircuit::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) - sizeof(body) + name.capacity() +
                          pins.capacity() * sizeof(pin) + body.get_mem_usage();
    for (auto const& p : pins) {
        bytes += p.node.capacity() + p.name.capacity();
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy

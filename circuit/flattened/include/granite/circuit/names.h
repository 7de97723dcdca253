// The name maps of a flattened circuit: one map per id kind, each interning every name once
// and handing out the id of that name. No name is ever removed; the ids stay valid as long
// as the maps.
//
//   names n;
//   id const net = n.get_map(id::evNet).add_name("out");   // created on first use
//   id const same = n.lookup_id(id::evNet, "out");          // never creates a name
#pragma once

#include "granite/circuit/id.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace granite::circuit {

namespace names_impl {

// Interned names of one kind. The ids point at the map's own key texts, whose nodes never
// move, so the map can be neither copied nor moved.
class map {
public:
    explicit map(id::et_type kind);
    map(map const&) = delete;
    map& operator=(map const&) = delete;
    ~map();

    // The id of the name, adding the name when it is new. The reference lives as long as
    // the map.
    id const& add_name(std::string const& name);
    // The id of the name, or the map's empty id when the name was never added.
    [[nodiscard]] id const& find(std::string const& name) const;

    [[nodiscard]] std::size_t size() const { return table_.size(); }
    [[nodiscard]] id::et_type get_kind() const { return kind_; }
    // The map's own size and, per name, a hash node and the capacity of the key text.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::unordered_map<std::string, id> table_;
    id empty_;
    id::et_type kind_;
};

} // namespace names_impl

class names {
public:
    names() = default;
    names(names const&) = delete;
    names& operator=(names const&) = delete;
    ~names();

    // The map of that kind, created empty on first use (even through a const circuit).
    names_impl::map& get_map(id::et_type kind) const;
    // The id of the name in that kind's map, or its empty id; adds no name.
    [[nodiscard]] id const& lookup_id(id::et_type kind, std::string const& name) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    mutable std::map<id::et_type, names_impl::map> maps_;
};

} // namespace granite::circuit

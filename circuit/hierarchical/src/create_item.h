// The one creation step every kind of named item of the database goes through.
#pragma once

#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hierarchical.h"

#include "channels.h"
#include "item_keys.h"

#include <osprey/os/os.h>

namespace granite::circuit {

namespace create_item_detail {

inline constexpr char const* csAllowDuplicates = "GRANITE_ALLOW_DUPLICATES";

[[noreturn]] inline void throw_duplicate(hierarchy::subcircuit const*, std::string const& name) {
    throw hierarchy::duplicate_subcircuit(name);
}
[[noreturn]] inline void throw_duplicate(hierarchy::model const*, std::string const& name) {
    throw hierarchy::duplicate_model(name);
}
[[noreturn]] inline void throw_duplicate(hierarchy::paramset const*, std::string const& name) {
    throw hierarchy::duplicate_paramset(name);
}

inline void record_key(hierarchy::subcircuit& item, std::string const& key) {
    item.body.set_map_name(key);
}
template <class Item> void record_key(Item& item, std::string const& key) {
    item.key = key;
}

[[noreturn]] inline void throw_duplicate(hierarchy::hdl_module const*, std::string const& name) {
    throw hierarchy::duplicate_hdl_module(name);
}
[[noreturn]] inline void throw_duplicate(hierarchy::hdl_connect_rules const*,
                                         std::string const& name) {
    throw hierarchy::duplicate_hdl_connect_rules(name);
}

} // namespace create_item_detail

template <class Item, class Base>
Item& hierarchical::create_item(item_map<Base>& map, hierarchy::et_alias_kind alias_kind,
                                hierarchy::block* in, std::string const& prefix,
                                std::string const& name, bool lower_case_alias,
                                bool always_replace) {
    std::string const key =
        in != nullptr ? build_hco_name(*in, prefix, name) : build_hco_name(prefix, name);
    auto const existing = map.find(key);
    bool const replacing = existing != map.end();
    if (replacing) {
        if (!always_replace && !osprey::os::hasenv(create_item_detail::csAllowDuplicates)) {
            create_item_detail::throw_duplicate(static_cast<Item const*>(nullptr), name);
        }
        hierarchy::channels::warn().do_named_packet("HCO-22.1", name);
    }

    auto made = std::make_unique<Item>(name);
    create_item_detail::record_key(*made, key);
    Item& result = *made;
    map[key] = std::move(made); // a replaced item is deleted here
    if (in != nullptr) {
        in->set_nested_item_name(prefix, name, key);
    }
    if (!replacing && lower_case_alias) {
        std::string const lower = item_keys::to_lower(name);
        if (in != nullptr) {
            in->aliases.edit(alias_kind).insert_alias(lower, name);
        } else {
            auto& own = aliases[alias_kind];
            if (lower == name) {
                own.aliases.erase(lower);
            }
            own.insert_alias(lower, name);
        }
    }
    return result;
}

} // namespace granite::circuit

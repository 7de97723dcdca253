// Creation, lookup and removal of subcircuits, models, model selections and parameter sets;
// the roots; the expander's queries; the key utilities.
#include "granite/circuit/hierarchical/hierarchical.h"

#include "granite/circuit/hierarchical/errors.h"

#include "create_item.h"
#include "item_keys.h"

#include <osprey/utils/string.h>

#include <osprey/regex.h>

namespace granite::circuit {

using namespace hierarchy;

namespace {

// Both roots live in the subcircuits map beside the named items, which are keyed with prefixes
// such as sub, so neither key can clash with a name.
constexpr char const* csRootKey = "root()";
constexpr char const* csChangeRootKey = "changeroot()";

// The item of the key in the map of the first database of the chain that has it.
template <class Base>
Base const* find_in_chain(hierarchical const& db,
                          hierarchical::item_map<Base> const hierarchical::*map,
                          std::string const& key) {
    // The walk starts at the given database and goes towards the base, so an item in a change
    // hides the item with the same key in its parents. The key is compared as it stands, without
    // alias lookup.
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        auto const found = (d->*map).find(key);
        if (found != (d->*map).end()) {
            return found->second.get();
        }
    }
    return nullptr;
}

// Lookup by user name: each database resolves the caller's name through its own alias chain
// and looks its key up; key ends as the last key tried.
template <class Base>
Base const* find_by_name(hierarchical const& db,
                         hierarchical::item_map<Base> const hierarchical::*map, et_alias_kind kind,
                         char const* prefix, std::string const& name,
                         std::vector<std::string> const* path, std::string& key) {
    // The walk restarts from the caller's name at each level, so an alias known only to a change
    // has no effect on the search in its parent. If a change maps "a" to "b" and its parent has no
    // such alias, the keys tried for a model are mod(b) in the change and then mod(a) in the
    // parent.
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        std::string const& resolved = d->aliases[kind].lookup(name, true);
        // Only the item's own name goes through the aliases; the path elements are used as given.
        // The path {"a", "b"} and the model "n" give sub(a)sub(b)mod(n).
        key = path != nullptr ? hierarchical::build_hco_name(prefix, resolved, *path)
                              : hierarchical::build_hco_name(prefix, resolved);
        auto const found = (d->*map).find(key);
        if (found != (d->*map).end()) {
            return found->second.get();
        }
    }
    return nullptr;
}

} // namespace

// ---- creation -----------------------------------------------------------------------------------

subcircuit& hierarchical::create_subcircuit(std::string const& name, bool lower_case_alias) {
    return create_item<subcircuit>(subcircuits, evAliasSubcircuit, nullptr, "sub", name,
                                   lower_case_alias, false);
}

subcircuit& hierarchical::create_subcircuit(block& in, std::string const& name,
                                            bool lower_case_alias) {
    return create_item<subcircuit>(subcircuits, evAliasSubcircuit, &in, "sub", name,
                                   lower_case_alias, false);
}

// Models and model selections share the models map and one alias kind, so a name leads to either
// of them through the same lookup.
model_actual& hierarchical::create_model(std::string const& name, bool lower_case_alias) {
    return create_item<model_actual>(models, evAliasModel, nullptr, "mod", name, lower_case_alias,
                                     false);
}

model_actual& hierarchical::create_model(block& in, std::string const& name,
                                         bool lower_case_alias) {
    return create_item<model_actual>(models, evAliasModel, &in, "mod", name, lower_case_alias,
                                     false);
}

model_select& hierarchical::create_model_select(std::string const& name, bool lower_case_alias) {
    return create_item<model_select>(models, evAliasModel, nullptr, "mod", name, lower_case_alias,
                                     false);
}

model_select& hierarchical::create_model_select(block& in, std::string const& name,
                                                bool lower_case_alias) {
    return create_item<model_select>(models, evAliasModel, &in, "mod", name, lower_case_alias,
                                     false);
}

paramset& hierarchical::create_paramset(std::string const& name, bool lower_case_alias) {
    return create_item<paramset>(paramsets, evAliasParamset, nullptr, "ps", name, lower_case_alias,
                                 false);
}

paramset& hierarchical::create_paramset(block& in, std::string const& name, bool lower_case_alias) {
    return create_item<paramset>(paramsets, evAliasParamset, &in, "ps", name, lower_case_alias,
                                 false);
}

// ---- lookup -------------------------------------------------------------------------------------

subcircuit const& hierarchical::get_subcircuit(std::string const& name) const {
    std::string key;
    if (auto const* found = find_by_name(*this, &hierarchical::subcircuits, evAliasSubcircuit,
                                         "sub", name, nullptr, key)) {
        return *found;
    }
    // After a failed search key holds the key tried in the base database, so the exception reports
    // the name as the base's aliases resolve it, not necessarily as the caller wrote it.
    throw invalid_subcircuit(key);
}

// The result may be a model_actual or a model_select; a caller that needs one of them has to test
// the dynamic type.
model const& hierarchical::get_model(std::string const& name) const {
    std::string key;
    if (auto const* found =
            find_by_name(*this, &hierarchical::models, evAliasModel, "mod", name, nullptr, key)) {
        return *found;
    }
    throw invalid_model(key);
}

paramset const& hierarchical::get_paramset(std::string const& name) const {
    std::string key;
    if (auto const* found = find_by_name(*this, &hierarchical::paramsets, evAliasParamset, "ps",
                                         name, nullptr, key)) {
        return *found;
    }
    throw invalid_paramset(key);
}

// The key is needed only as an argument of find_by_name and is dropped, because a miss is an
// ordinary answer here and not an error.
bool hierarchical::is_subcircuit(std::string const& name) const {
    std::string key;
    return find_by_name(*this, &hierarchical::subcircuits, evAliasSubcircuit, "sub", name, nullptr,
                        key) != nullptr;
}

bool hierarchical::is_model(std::string const& name) const {
    std::string key;
    return find_by_name(*this, &hierarchical::models, evAliasModel, "mod", name, nullptr, key) !=
           nullptr;
}

bool hierarchical::is_paramset(std::string const& name) const {
    std::string key;
    return find_by_name(*this, &hierarchical::paramsets, evAliasParamset, "ps", name, nullptr,
                        key) != nullptr;
}

// The path lists the enclosing subcircuits from the outside in, and the item must sit exactly
// there. A subcircuit of the same name at the top level does not count, as its key lacks the
// leading sub(...) segments.
bool hierarchical::is_subcircuit(std::string const& name,
                                 std::vector<std::string> const& path) const {
    std::string key;
    return find_by_name(*this, &hierarchical::subcircuits, evAliasSubcircuit, "sub", name, &path,
                        key) != nullptr;
}

bool hierarchical::is_model(std::string const& name, std::vector<std::string> const& path) const {
    std::string key;
    return find_by_name(*this, &hierarchical::models, evAliasModel, "mod", name, &path, key) !=
           nullptr;
}

bool hierarchical::is_paramset(std::string const& name,
                               std::vector<std::string> const& path) const {
    std::string key;
    return find_by_name(*this, &hierarchical::paramsets, evAliasParamset, "ps", name, &path, key) !=
           nullptr;
}

// Takes a complete key, as the get_..._nested_name functions build it, and not a user name:
// aliases are not consulted and nothing is escaped. Passing a plain name therefore ends in the
// exception.
subcircuit const& hierarchical::get_nested_subcircuit(std::string const& key) const {
    if (auto const* found = find_in_chain(*this, &hierarchical::subcircuits, key)) {
        return *found;
    }
    throw invalid_subcircuit(key);
}

model const& hierarchical::get_nested_model(std::string const& key) const {
    if (auto const* found = find_in_chain(*this, &hierarchical::models, key)) {
        return *found;
    }
    throw invalid_model(key);
}

paramset const& hierarchical::get_nested_paramset(std::string const& key) const {
    if (auto const* found = find_in_chain(*this, &hierarchical::paramsets, key)) {
        return *found;
    }
    throw invalid_paramset(key);
}

// Unlike the lookup by name alone, this one looks in this database only and ignores aliases. The
// key begins with the map name of the block, so a model of the same name in another block is not
// found.
model const& hierarchical::get_model(block const& in, std::string const& name) const {
    std::string const key = build_hco_name(in, "mod", name);
    auto const found = models.find(key);
    if (found == models.end()) {
        throw invalid_model(key);
    }
    return *found->second;
}

// ---- roots --------------------------------------------------------------------------------------

subcircuit* hierarchical::find_own_subcircuit(std::string const& key) const {
    // Stays within this database, which lets callers tell an item of their own from an inherited
    // one. The map holds pointers, so even this const method can hand out a subcircuit that may be
    // modified.
    auto const found = subcircuits.find(key);
    return found == subcircuits.end() ? nullptr : found->second.get();
}

// Works from a change as well: changes cannot have a root of their own, so the walk ends at the
// one in the base database.
subcircuit const& hierarchical::get_root_subcircuit() const {
    if (auto const* found = find_in_chain(*this, &hierarchical::subcircuits, csRootKey)) {
        return *found;
    }
    throw invalid_subcircuit(csRootKey);
}

// In a change this is its own change root. A base database cannot hold one, so the call throws
// there.
subcircuit const& hierarchical::get_change_root_subcircuit() const {
    if (auto const* found = find_in_chain(*this, &hierarchical::subcircuits, csChangeRootKey)) {
        return *found;
    }
    throw invalid_subcircuit(csChangeRootKey);
}

// Searches this database alone, so a change cannot modify the root it shares with its parent
// through this call; it gets the exception instead.
subcircuit& hierarchical::get_writeable_root_subcircuit() {
    if (auto* found = find_own_subcircuit(csRootKey)) {
        return *found;
    }
    throw invalid_subcircuit(csRootKey);
}

// The counterpart for changes: it gives write access to the change root of this very database, not
// to that of a parent change.
subcircuit& hierarchical::get_writeable_change_root_subcircuit() {
    if (auto* found = find_own_subcircuit(csChangeRootKey)) {
        return *found;
    }
    throw invalid_subcircuit(csChangeRootKey);
}

namespace {

// The key becomes the map name of the body too, so build_hco_name for a block inside the base root
// yields keys such as root()mod(n).
subcircuit& create_root(hierarchical::item_map<subcircuit>& map, char const* key) {
    auto const [where, inserted] = map.try_emplace(key);
    // A second root is refused and the existing one stays untouched. This is why clear() has to
    // empty the map before it creates the root again.
    if (!inserted) {
        throw duplicate_subcircuit("");
    }
    try {
        where->second = std::make_unique<subcircuit>();
    } catch (...) {
        // The entry was inserted with a null pointer. Left in place it would make later lookups
        // dereference null and later creations fail as duplicates.
        map.erase(where);
        throw;
    }
    where->second->body.set_map_name(key);
    return *where->second;
}

} // namespace

// A database has either a root or a change root, decided by whether it has a parent. The
// constructors rely on this pair of checks, and clear() picks the matching call by the same
// condition.
subcircuit& hierarchical::create_root_subcircuit() {
    if (parent_ != nullptr) {
        throw illegal_change_root();
    }
    return create_root(subcircuits, csRootKey);
}

subcircuit& hierarchical::create_change_root_subcircuit() {
    if (parent_ == nullptr) {
        throw illegal_change_root();
    }
    return create_root(subcircuits, csChangeRootKey);
}

// ---- removal ------------------------------------------------------------------------------------

void hierarchical::remove_model(std::string const& name) {
    // The name is used literally, without aliases, and an unknown one is ignored. Only this
    // database is affected: a model with the same key in a parent stays and is what later lookups
    // find. References to the removed model become invalid.
    models.erase(build_hco_name("mod", name));
}

// Removes the model under the key that get_model for a block searches, so the same block and name
// must be given.
void hierarchical::remove_model(block const& in, std::string const& name) {
    models.erase(build_hco_name(in, "mod", name));
}

// ---- queries of the expander --------------------------------------------------------------------

namespace {

// Builds the key for a name without checking that such an item exists; a wrong name shows only
// when the key is looked up.
std::string nested_name(hierarchical const& db, et_alias_kind kind, char const* prefix,
                        std::string const& name) {
    // The loop has no end condition of its own, because the base database, which has no parent,
    // always returns.
    for (hierarchical const* d = &db;; d = d->get_parent()) {
        std::string const& resolved = d->aliases[kind].lookup(name, true);
        // A changed name means that an alias applied, and the nearest one wins. If "a" is an alias
        // of "b" the model key is mod(b); if no level knows "a", the walk reaches the base and
        // gives mod(a).
        if (resolved != name || d->get_parent() == nullptr) {
            return hierarchical::build_hco_name(prefix, resolved);
        }
    }
}

// The nearest database with a non-empty set decides alone; the sets are not merged. If a change
// lists only "vdd2" and its parent only "vdd", asking the change about "vdd" gives false. A change
// with an empty set inherits its parent's.
bool supply_pin(hierarchical const& db, std::unordered_set<std::string> const hierarchical::*set,
                std::string const& name) {
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        if (!(d->*set).empty()) {
            return (d->*set).count(name) != 0;
        }
    }
    return false;
}

} // namespace

std::string hierarchical::get_model_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasModel, "mod", name);
}

std::string hierarchical::get_paramset_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasParamset, "ps", name);
}

std::string hierarchical::get_subcircuit_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasSubcircuit, "sub", name);
}

// This and the following HDL queries differ only in alias kind and key prefix. The separate
// prefixes keep equal names of different kinds apart, for example a Verilog module and a Verilog-A
// module both called "m".
std::string hierarchical::get_hdl_v_module_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVModule, "hdlvmodule", name);
}

std::string hierarchical::get_hdl_va_module_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVaModule, "hdlvamodule", name);
}

std::string hierarchical::get_hdl_va_paramset_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVaParamset, "hdlvaparamset", name);
}

std::string hierarchical::get_hdl_vams_module_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVamsModule, "hdlvamsmodule", name);
}

std::string hierarchical::get_hdl_vams_paramset_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVamsParamset, "hdlvamsparamset", name);
}

std::string hierarchical::get_hdl_vams_connect_module_nested_name(std::string const& name) const {
    return nested_name(*this, evAliasHdlVamsConnectModule, "hdlvamsconnectmodule", name);
}

namespace {

// Nearer databases first; a name met again further up keeps the nearer entry.
template <class Item>
void gather(hierarchical const& db, hierarchical::item_map<Item> const hierarchical::*map,
            std::unordered_map<std::string, Item const*>& out) {
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        for (auto const& [key, item] : d->*map) {
            // Entries that the caller already had in out are kept as well, since nothing is
            // cleared or overwritten. The pointers are not owning: they stay valid only as long as
            // the databases of the chain keep the items.
            out.try_emplace(key, item.get());
        }
    }
}

} // namespace

void hierarchical::get_all_hdl_files(std::unordered_map<std::string, hdl_file const*>& out) const {
    gather(*this, &hierarchical::hdl_files, out);
}

void hierarchical::get_all_hdl_connect_rules(
    std::unordered_map<std::string, hierarchy::hdl_connect_rules const*>& out) const {
    gather(*this, &hierarchical::hdl_connect_rules, out);
}

void hierarchical::get_all_hdl_connect_modules(
    std::unordered_map<std::string, hdl_module const*>& out) const {
    gather(*this, &hierarchical::hdl_connect_modules, out);
}

// Instance names are matched literally, since they have no aliases here. The returned reference
// points into the database that holds the entry, which may be a parent.
std::string const& hierarchical::get_mismatch_suffix(std::string const& instance_name) const {
    for (hierarchical const* d = this; d != nullptr; d = d->get_parent()) {
        auto const found = d->mismatch_suffixes.find(instance_name);
        if (found != d->mismatch_suffixes.end()) {
            return found->second;
        }
    }
    throw invalid_instance(instance_name);
}

// Adds the names of the whole chain to what the set already contains; a name present at several
// levels appears once. Each name of the chain can be passed to get_mismatch_suffix without an
// exception.
void hierarchical::get_mismatch_instances(std::set<std::string>& names) const {
    for (hierarchical const* d = this; d != nullptr; d = d->get_parent()) {
        for (auto const& entry : d->mismatch_suffixes) {
            names.insert(entry.first);
        }
    }
}

// No walk up the chain is needed, because resolve_scopes copies the parent's scopes into this map.
// It has to run first: a scope added to mismatch_scopes afterwards is not visible here.
granite::scope const& hierarchical::get_global_mismatch_scope(std::string const& name) const {
    auto const found = global_mismatch_scopes.find(name);
    if (found == global_mismatch_scopes.end()) {
        throw invalid_instance(name);
    }
    return found->second;
}

// High and low supplies are decided independently, so a change may replace the high nets and still
// inherit the low ones.
bool hierarchical::is_global_supply_pin_high(std::string const& name) const {
    return supply_pin(*this, &hierarchical::high_global_supply_nets, name);
}

bool hierarchical::is_global_supply_pin_low(std::string const& name) const {
    return supply_pin(*this, &hierarchical::low_global_supply_nets, name);
}

// The nearest definition wins, and the name is not resolved through aliases. An unknown name
// throws rather than giving a default model.
age_model const& hierarchical::get_age_model(std::string const& name) const {
    for (hierarchical const* d = this; d != nullptr; d = d->get_parent()) {
        auto const found = d->age_models.find(name);
        if (found != d->age_models.end()) {
            return found->second;
        }
    }
    throw invalid_age_model(name);
}

// ---- keys ---------------------------------------------------------------------------------------

std::string hierarchical::build_hco_name(std::string const& prefix, std::string const& name) {
    // Names are escaped on the way into a key, and get_nested_hierarchy reverses that. Code that
    // compares or searches keys must therefore build them here and not by joining strings itself.
    return prefix + "(" + osprey::utils::string::escape_string(name) + ")";
}

std::string hierarchical::build_hco_name(std::string const& prefix, std::string const& name,
                                         std::vector<std::string> const& path) {
    // The path elements come first, outermost at the front, so the key of an item starts with the
    // key of the subcircuit that holds it. An empty path gives the same key as the form without a
    // path.
    std::string key;
    for (auto const& element : path) {
        key += build_hco_name("sub", element);
    }
    return key + build_hco_name(prefix, name);
}

std::string hierarchical::build_hco_name(block const& in, std::string const& prefix,
                                         std::string const& name) {
    // The map name is already a finished key and is put in front unescaped; only the new name is
    // escaped.
    return in.get_map_name() + build_hco_name(prefix, name);
}

std::string hierarchical::get_readable_hco_name(std::string const& key) {
    // A segment such as mod(n) becomes "n." and the second pattern then drops the final dot. A
    // segment with an empty name, like root(), does not match and stays as it is. Names remain in
    // their escaped form, so the result is for display and cannot be turned back into a key.
    static osprey::regex::pattern const fsSegment(R"([^\(\)]+\(([^\)]+)\))");
    static osprey::regex::pattern const fsLastDot(R"(\.$)");
    std::string const dotted = fsSegment.replace(key, "$1.");
    return fsLastDot.replace(dotted, "", true);
}

void hierarchical::get_nested_hierarchy(std::string const& key, std::vector<std::string>& path) {
    // A key is a run of kind(name) segments: the pieces between "(" and ")" alternate kind,
    // name. Pairing them keeps a subcircuit or model that is itself named "sub" in its place.
    std::vector<std::string> const pieces = item_keys::split_segments(key);
    // The key sub(a)sub(b)mod(n) splits into sub, a, sub, b, mod, n and appends "a" and "b" to
    // path, which is not cleared first. If the last segment is itself a subcircuit, its name is
    // appended too. The bound i + 1 skips a kind without a name.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        if (pieces[i] == "sub") {
            path.push_back(osprey::utils::string::unescape_string(pieces[i + 1]));
        }
    }
}

} // namespace granite::circuit

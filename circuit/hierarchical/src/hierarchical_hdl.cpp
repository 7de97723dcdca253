// The hardware-description registry of the database: files, modules, parameter sets,
// connect modules and connect rules, their lookups and the search map.
#include "granite/circuit/hierarchical/hierarchical.h"

#include "granite/circuit/hierarchical/errors.h"

#include "channels.h"
#include "create_item.h"
#include "item_keys.h"

#include <osprey/utils/string.h>

namespace granite::circuit {

using namespace hierarchy;

namespace {

// ---- the tables and how each kind reads them ----------------------------------------------------

template <class T>
T const* first_under(hierarchical::item_map<T> const& table, std::string const& key) {
    // An unknown key gives nullptr, not an exception, so the callers decide whether to go on to
    // the parent or to throw. The table keeps ownership; the pointer is good until the record is
    // removed or replaced.
    auto const found = table.find(key);
    return found == table.end() ? nullptr : found->second.get();
}

// This overload lets the generic lookups below read a table whose keys hold lists. The set added
// first answers for the key, and an empty list counts as not found.
hdl_paramset const* first_under(hierarchical::hdl_paramset_map const& table,
                                std::string const& key) {
    auto const found = table.find(key);
    return found == table.end() || found->second.empty() ? nullptr : found->second.front().get();
}

// An item_map holds one record per key, so the result is 0 or 1; a count above 1 can come only
// from the parameter-set overload below.
template <class T>
std::size_t count_under(hierarchical::item_map<T> const& table, std::string const& key) {
    return table.count(key);
}

// Counts the sets in the list under the key, so two sets created with the same prefix and name
// give 2.
std::size_t count_under(hierarchical::hdl_paramset_map const& table, std::string const& key) {
    auto const found = table.find(key);
    return found == table.end() ? 0 : found->second.size();
}

// One kind of the registry: its table, key prefix, alias map, the alias flag of its lookups,
// whether its path lookups go on in the parent, and the exception of a failed lookup.
template <class Table, class Invalid> struct hdl_kind {
    // A pointer to member, not a reference to one table, so that the same constant can be applied
    // to each database of the parent chain as d->*kind.table. Invalid is not stored at all: it is
    // carried as a template argument and named where a lookup throws.
    Table const hierarchical::*table;
    // Must equal the prefix the matching create function uses, since lookups rebuild the key from
    // it and would otherwise miss the record.
    char const* prefix;
    // Index into the aliases of whichever database is being searched.
    et_alias_kind alias;
    // Handed unchanged to the alias lookup; false for the two parameter-set kinds, true for the
    // others.
    bool duplicates_allowed;
    // Read only when a path is given. Lookups by plain name or by finished key walk the parents
    // whatever its value.
    bool path_asks_parent;
};

using module_kind = hdl_kind<hierarchical::item_map<hdl_module>, invalid_hdl_module>;
using paramset_kind = hdl_kind<hierarchical::hdl_paramset_map, invalid_hdl_paramset>;
using rules_kind = hdl_kind<hierarchical::item_map<hdl_connect_rules>, invalid_hdl_connect_rules>;

// The three kinds csVaModule, csVamsModule and csVModule share the table hdl_modules, so the
// prefix is what keeps equal names of different languages apart there.
constexpr module_kind csVaModule{&hierarchical::hdl_modules, "hdlvamodule", evAliasHdlVaModule,
                                 true, true};
constexpr module_kind csVamsModule{&hierarchical::hdl_modules, "hdlvamsmodule",
                                   evAliasHdlVamsModule, true, true};
constexpr module_kind csVModule{&hierarchical::hdl_modules, "hdlvmodule", evAliasHdlVModule, true,
                                true};
// Connect modules use the record type of the ordinary modules but live in a table of their own, so
// a module lookup does not meet them.
constexpr module_kind csConnectModule{&hierarchical::hdl_connect_modules, "hdlvamsconnectmodule",
                                      evAliasHdlVamsConnectModule, true, true};
// Both parameter-set kinds share one table too, and differ from the module kinds in both flags:
// false for the alias lookup and no parent search for path forms.
constexpr paramset_kind csVaParamset{&hierarchical::hdl_paramsets, "hdlvaparamset",
                                     evAliasHdlVaParamset, false, false};
constexpr paramset_kind csVamsParamset{&hierarchical::hdl_paramsets, "hdlvamsparamset",
                                       evAliasHdlVamsParamset, false, false};
constexpr rules_kind csConnectRules{&hierarchical::hdl_connect_rules, "hdlvamsconnectrules",
                                    evAliasHdlVamsConnectRules, true, true};

// Lookup by user name along the chain; key ends as the last key tried. The path forms of
// parameter sets stay in this database.
template <class Table, class Invalid>
auto find_by_name(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                  std::string const& name, std::vector<std::string> const* path, std::string& key) {
    // With no path this is true for every kind. With a path it is false for csVaParamset and
    // csVamsParamset, and the loop then ends after its first turn.
    bool const parent_too = path == nullptr || kind.path_asks_parent;
    // Searches from the nearest database outwards, so a record here hides one of the same name in
    // a parent.
    for (hierarchical const* d = &db; d != nullptr; d = parent_too ? d->get_parent() : nullptr) {
        // The original name is resolved afresh in every database. If this one maps "a" to "b", it
        // is searched for "b", while the parent is searched for whatever its own aliases make of
        // "a".
        std::string const& resolved = d->aliases[kind.alias].lookup(name, kind.duplicates_allowed);
        // Written on every turn, so that after a failed search the caller holds the key tried in
        // the last database, not the first.
        key = path != nullptr ? hierarchical::build_hco_name(kind.prefix, resolved, *path)
                              : hierarchical::build_hco_name(kind.prefix, resolved);
        if (auto const* found = first_under(d->*kind.table, key)) {
            return found;
        }
    }
    // A plain nullptr would deduce a different return type from the return above; the decltype,
    // which is not evaluated, gives the null the pointer type of first_under for this table.
    return decltype(first_under(db.*kind.table, key))(nullptr);
}

// Turns the null of find_by_name into the exception of the kind. It passes no path, so the whole
// parent chain is searched for parameter sets as well.
template <class Table, class Invalid>
auto const& get_by_name(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                        std::string const& name) {
    std::string key;
    if (auto const* found = find_by_name(db, kind, name, nullptr, key)) {
        return *found;
    }
    // The key is the one built in the outermost database, after its aliases, so it may contain
    // another name than the one asked for.
    throw Invalid(key);
}

// Without a path this runs the same search as get_by_name, so true means that get_by_name would
// return a record. The key is thrown away, and an exception from the alias lookup passes through
// to the caller.
template <class Table, class Invalid>
bool is_by_name(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                std::string const& name, std::vector<std::string> const* path = nullptr) {
    std::string key;
    return find_by_name(db, kind, name, path, key) != nullptr;
}

// Counts are taken per database and not added up: one set here and one in the parent gives false,
// two in either gives true. A single hit here does not end the search, so a pair in a parent is
// reported even when a lookup would return the record found here.
template <class Table, class Invalid>
bool is_duplicate_by_name(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                          std::string const& name) {
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        std::string const& resolved = d->aliases[kind.alias].lookup(name, kind.duplicates_allowed);
        if (count_under(d->*kind.table, hierarchical::build_hco_name(kind.prefix, resolved)) > 1) {
            return true;
        }
    }
    return false;
}

// The key is taken as finished: no alias is applied and no prefix added. The kind supplies just
// the table and the exception, so for kinds that share a table the language is not checked, and a
// key of one is found through the other.
template <class Table, class Invalid>
auto const& get_by_key(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                       std::string const& key) {
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        if (auto const* found = first_under(d->*kind.table, key)) {
            return *found;
        }
    }
    throw Invalid(key);
}

// Looks in this database alone, unlike is_duplicate_by_name and get_by_key, which go on to the
// parents.
template <class Table, class Invalid>
bool is_duplicate_by_key(hierarchical const& db, hdl_kind<Table, Invalid> const& kind,
                         std::string const& key) {
    return count_under(db.*kind.table, key) > 1;
}

} // namespace

// ---- creation -----------------------------------------------------------------------------------

hdl_module& hierarchical::create_hdl_va_module(std::string const& name) {
    // The alias kind and the prefix must be the pair held in csVaModule, because get_hdl_va_module
    // resolves and rebuilds the key with those. The same pairing holds for the other create
    // functions and their kinds.
    return create_item<hdl_module>(hdl_modules, evAliasHdlVaModule, nullptr, "hdlvamodule", name,
                                   false, true);
}

// The block form passes the block in place of nullptr; table, alias kind and prefix stay the same,
// so nested and top-level modules share one table.
hdl_module& hierarchical::create_hdl_va_module(block& in, std::string const& name) {
    return create_item<hdl_module>(hdl_modules, evAliasHdlVaModule, &in, "hdlvamodule", name, false,
                                   true);
}

hdl_module& hierarchical::create_hdl_vams_module(std::string const& name) {
    return create_item<hdl_module>(hdl_modules, evAliasHdlVamsModule, nullptr, "hdlvamsmodule",
                                   name, false, true);
}

hdl_module& hierarchical::create_hdl_vams_module(block& in, std::string const& name) {
    return create_item<hdl_module>(hdl_modules, evAliasHdlVamsModule, &in, "hdlvamsmodule", name,
                                   false, true);
}

hdl_module& hierarchical::create_hdl_v_module(std::string const& name) {
    return create_item<hdl_module>(hdl_modules, evAliasHdlVModule, nullptr, "hdlvmodule", name,
                                   false, true);
}

hdl_module& hierarchical::create_hdl_v_module(block& in, std::string const& name) {
    return create_item<hdl_module>(hdl_modules, evAliasHdlVModule, &in, "hdlvmodule", name, false,
                                   true);
}

hdl_module& hierarchical::create_hdl_vams_connect_module(std::string const& name) {
    // Goes into hdl_connect_modules, the table csConnectModule reads, and not into hdl_modules.
    return create_item<hdl_module>(hdl_connect_modules, evAliasHdlVamsConnectModule, nullptr,
                                   "hdlvamsconnectmodule", name, false, true);
}

hdl_module& hierarchical::create_hdl_vams_connect_module(block& in, std::string const& name) {
    return create_item<hdl_module>(hdl_connect_modules, evAliasHdlVamsConnectModule, &in,
                                   "hdlvamsconnectmodule", name, false, true);
}

hdl_connect_rules& hierarchical::create_hdl_vams_connect_rules(std::string const& name) {
    // Inside the class the bare name hdl_connect_rules means the table member, so the record type
    // has to be written with its namespace.
    return create_item<hierarchy::hdl_connect_rules>(hdl_connect_rules, evAliasHdlVamsConnectRules,
                                                     nullptr, "hdlvamsconnectrules", name, false,
                                                     true);
}

hdl_connect_rules& hierarchical::create_hdl_vams_connect_rules(block& in, std::string const& name) {
    return create_item<hierarchy::hdl_connect_rules>(hdl_connect_rules, evAliasHdlVamsConnectRules,
                                                     &in, "hdlvamsconnectrules", name, false, true);
}

namespace {

// Parameter sets are never replaced: a repeated name adds a second set under its key.
hdl_paramset& add_paramset(hierarchical::hdl_paramset_map& table, block* in, char const* prefix,
                           std::string const& name) {
    // Including the block in the key lets two blocks hold sets of the same name without sharing a
    // list.
    std::string const key = in != nullptr ? hierarchical::build_hco_name(*in, prefix, name)
                                          : hierarchical::build_hco_name(prefix, name);
    auto made = std::make_unique<hdl_paramset>(name);
    // The record carries its own key, so code that holds it can come back through the get_nested
    // and is_nested functions.
    made->key = key;
    // The subscript creates an empty list for a new key. The list owns its sets through unique
    // pointers, so references to earlier sets stay valid while it grows.
    auto& list = table[key];
    list.push_back(std::move(made));
    // The block is given the full key for this prefix and name. A repeated name hands over the
    // same key again, as both sets share it.
    if (in != nullptr) {
        in->set_nested_item_name(prefix, name, key);
    }
    // The caller gets the newest set, while lookups return the oldest. After two calls with "r",
    // the second set is the one returned here, get_hdl_va_paramset("r") gives the first, and
    // is_hdl_va_paramset_duplicate("r") is true, provided no alias redirects "r".
    return *list.back();
}

} // namespace

// No alias kind is passed here, unlike the module functions: the name goes into the key as given,
// and aliases come into play at lookup.
hdl_paramset& hierarchical::create_hdl_va_paramset(std::string const& name) {
    return add_paramset(hdl_paramsets, nullptr, "hdlvaparamset", name);
}

hdl_paramset& hierarchical::create_hdl_va_paramset(block& in, std::string const& name) {
    return add_paramset(hdl_paramsets, &in, "hdlvaparamset", name);
}

hdl_paramset& hierarchical::create_hdl_vams_paramset(std::string const& name) {
    return add_paramset(hdl_paramsets, nullptr, "hdlvamsparamset", name);
}

hdl_paramset& hierarchical::create_hdl_vams_paramset(block& in, std::string const& name) {
    return add_paramset(hdl_paramsets, &in, "hdlvamsparamset", name);
}

namespace {

// A second record under the same key replaces the first after a warning, so references a caller
// still holds to the earlier record must not be used afterwards.
hdl_file& add_file(hierarchical::item_map<hdl_file>& table, std::string const& key,
                   std::string const& path, hdl_macros const& macros) {
    if (auto const existing = table.find(key); existing != table.end()) {
        // get_parser_info is called only when the earlier record has parser information; otherwise
        // the message that carries nothing but the path is sent.
        if (existing->second->parser_info) {
            channels::warn().do_named_packet("HCO-22.2", path, existing->second->get_parser_info());
        } else {
            channels::warn().do_named_packet("HCO-22.1", path);
        }
    }
    auto made = std::make_unique<hdl_file>(path);
    made->key = key;
    // The record keeps a pointer, not a copy: all files of one database share its macro table, and
    // macros added later are seen through every record.
    made->macros = &macros;
    // Taken before the move, which leaves made empty. The record itself does not change its
    // address when the table takes it over.
    hdl_file& result = *made;
    table[key] = std::move(made); // an earlier record is deleted here
    return result;
}

} // namespace

hdl_file& hierarchical::create_hdl_file(std::string const& path) {
    return add_file(hdl_files, build_hco_name("hdlfile", path), path, hdl_text_macros);
}

// The key comes from get_hdl_file_map_name, so a caller can rebuild it later from the block and
// the path. The block itself is not told of the file.
hdl_file& hierarchical::create_hdl_file(block& in, std::string const& path) {
    return add_file(hdl_files, get_hdl_file_map_name(in, path), path, hdl_text_macros);
}

// ---- lookups ------------------------------------------------------------------------------------

hdl_module const& hierarchical::get_hdl_va_module(std::string const& name) const {
    // Throws invalid_hdl_module when neither this database nor a parent has the name; the other
    // get functions by name do the same with the exception of their kind.
    return get_by_name(*this, csVaModule, name);
}
hdl_module const& hierarchical::get_hdl_vams_module(std::string const& name) const {
    return get_by_name(*this, csVamsModule, name);
}
hdl_module const& hierarchical::get_hdl_v_module(std::string const& name) const {
    return get_by_name(*this, csVModule, name);
}
hdl_module const& hierarchical::get_hdl_vams_connect_module(std::string const& name) const {
    return get_by_name(*this, csConnectModule, name);
}
hdl_paramset const& hierarchical::get_hdl_va_paramset(std::string const& name) const {
    // When several sets share the name, the first one added in the nearest database that has any
    // is returned; is_hdl_va_paramset_duplicate tells whether there are more.
    return get_by_name(*this, csVaParamset, name);
}
hdl_paramset const& hierarchical::get_hdl_vams_paramset(std::string const& name) const {
    return get_by_name(*this, csVamsParamset, name);
}
hdl_connect_rules const& hierarchical::get_hdl_vams_connect_rules(std::string const& name) const {
    return get_by_name(*this, csConnectRules, name);
}

bool hierarchical::is_hdl_va_module(std::string const& name) const {
    return is_by_name(*this, csVaModule, name);
}
bool hierarchical::is_hdl_vams_module(std::string const& name) const {
    return is_by_name(*this, csVamsModule, name);
}
bool hierarchical::is_hdl_v_module(std::string const& name) const {
    return is_by_name(*this, csVModule, name);
}
bool hierarchical::is_hdl_vams_connect_module(std::string const& name) const {
    return is_by_name(*this, csConnectModule, name);
}
bool hierarchical::is_hdl_va_paramset(std::string const& name) const {
    return is_by_name(*this, csVaParamset, name);
}
bool hierarchical::is_hdl_vams_paramset(std::string const& name) const {
    return is_by_name(*this, csVamsParamset, name);
}
bool hierarchical::is_hdl_vams_connect_rules(std::string const& name) const {
    return is_by_name(*this, csConnectRules, name);
}

// The path goes into the key as given; aliases are applied to the name alone. Modules are searched
// for in the parents too.
bool hierarchical::is_hdl_va_module(std::string const& name,
                                    std::vector<std::string> const& path) const {
    return is_by_name(*this, csVaModule, name, &path);
}
bool hierarchical::is_hdl_vams_module(std::string const& name,
                                      std::vector<std::string> const& path) const {
    return is_by_name(*this, csVamsModule, name, &path);
}
bool hierarchical::is_hdl_v_module(std::string const& name,
                                   std::vector<std::string> const& path) const {
    return is_by_name(*this, csVModule, name, &path);
}
// False can also mean that the set sits in a parent, since the path forms of parameter sets do not
// look there.
bool hierarchical::is_hdl_va_paramset(std::string const& name,
                                      std::vector<std::string> const& path) const {
    return is_by_name(*this, csVaParamset, name, &path);
}
bool hierarchical::is_hdl_vams_paramset(std::string const& name,
                                        std::vector<std::string> const& path) const {
    return is_by_name(*this, csVamsParamset, name, &path);
}

bool hierarchical::is_hdl_va_module_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csVaModule, name);
}
bool hierarchical::is_hdl_vams_module_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csVamsModule, name);
}
bool hierarchical::is_hdl_v_module_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csVModule, name);
}
bool hierarchical::is_hdl_vams_connect_module_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csConnectModule, name);
}
bool hierarchical::is_hdl_va_paramset_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csVaParamset, name);
}
bool hierarchical::is_hdl_vams_paramset_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csVamsParamset, name);
}
bool hierarchical::is_hdl_vams_connect_rules_duplicate(std::string const& name) const {
    return is_duplicate_by_name(*this, csConnectRules, name);
}

// Takes the key stored in a record, not a user name. The parents are searched as well, and an
// unknown key throws.
hdl_module const& hierarchical::get_nested_hdl_va_module(std::string const& key) const {
    return get_by_key(*this, csVaModule, key);
}
hdl_module const& hierarchical::get_nested_hdl_vams_module(std::string const& key) const {
    return get_by_key(*this, csVamsModule, key);
}
hdl_module const& hierarchical::get_nested_hdl_v_module(std::string const& key) const {
    return get_by_key(*this, csVModule, key);
}
hdl_module const& hierarchical::get_nested_hdl_vams_connect_module(std::string const& key) const {
    return get_by_key(*this, csConnectModule, key);
}
hdl_paramset const& hierarchical::get_nested_hdl_va_paramset(std::string const& key) const {
    return get_by_key(*this, csVaParamset, key);
}
hdl_paramset const& hierarchical::get_nested_hdl_vams_paramset(std::string const& key) const {
    return get_by_key(*this, csVamsParamset, key);
}
hdl_connect_rules const&
hierarchical::get_nested_hdl_vams_connect_rules(std::string const& key) const {
    return get_by_key(*this, csConnectRules, key);
}

bool hierarchical::is_nested_hdl_va_module_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csVaModule, key);
}
bool hierarchical::is_nested_hdl_vams_module_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csVamsModule, key);
}
bool hierarchical::is_nested_hdl_v_module_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csVModule, key);
}
bool hierarchical::is_nested_hdl_vams_connect_module_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csConnectModule, key);
}
// True when this database has two or more sets under the key; sets of a parent are not counted.
bool hierarchical::is_nested_hdl_va_paramset_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csVaParamset, key);
}
bool hierarchical::is_nested_hdl_vams_paramset_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csVamsParamset, key);
}
bool hierarchical::is_nested_hdl_vams_connect_rules_duplicate(std::string const& key) const {
    return is_duplicate_by_key(*this, csConnectRules, key);
}

// The form for changing a record: it searches this database and leaves the parents out. Overload
// resolution picks it on a non-const database, so a file held by a parent throws there although
// the const form would find it.
hdl_file& hierarchical::get_nested_hdl_file(std::string const& key) {
    auto const found = hdl_files.find(key);
    if (found == hdl_files.end()) {
        throw invalid_hdl_file(key);
    }
    return *found->second;
}

// The read-only form goes up the chain, and the nearest record wins.
hdl_file const& hierarchical::get_nested_hdl_file(std::string const& key) const {
    for (hierarchical const* d = this; d != nullptr; d = d->get_parent()) {
        auto const found = d->hdl_files.find(key);
        if (found != d->hdl_files.end()) {
            return *found->second;
        }
    }
    throw invalid_hdl_file(key);
}

// The one formula for the key of a file in a block, used by create_hdl_file and by callers that
// want the record back through get_nested_hdl_file.
std::string hierarchical::get_hdl_file_map_name(block const& in, std::string const& path) {
    return build_hco_name(in, "hdlfile", path);
}

// Files of the parents count as well, and so do files nested in blocks, since both forms of
// create_hdl_file fill the same table. No files at all gives false.
bool hierarchical::has_any_digital_files() const {
    for (hierarchical const* d = this; d != nullptr; d = d->get_parent()) {
        for (auto const& entry : d->hdl_files) {
            if (entry.second->digital) {
                return true;
            }
        }
    }
    return false;
}

// ---- search map ---------------------------------------------------------------------------------

void hierarchical::apply_search_map(hdl_file::et_file_type type, std::string const& base,
                                    bool lower_case_alias) {
    // Collects the names first, since one base can have several entries for a file type.
    std::vector<std::string> names;
    if (auto const by_type = hdl_search.entries.find(type); by_type != hdl_search.entries.end()) {
        auto const [first, last] = by_type->second.equal_range(base);
        for (auto entry = first; entry != last; ++entry) {
            names.push_back(entry->second);
        }
    }
    // Without an entry the list holds just base, which the loop below skips, so the call then
    // changes nothing.
    if (names.empty()) {
        names.push_back(base);
    }

    for (std::string const& alias : names) {
        // The base is already registered under its own name; going on would make it an alias of
        // itself.
        if (alias == base) {
            continue;
        }
        std::string const lower = item_keys::to_lower(alias);
        // "AMP" asks for the extra alias "amp", while "amp" is its own lower case and needs none.
        bool const add_lower = lower_case_alias && lower != alias;

        // The module of the language, copied under the alias.
        module_kind const* modules = type == hdl_file::ftVerilogAms ? &csVamsModule
                                     : type == hdl_file::ftVerilog  ? &csVModule
                                     : type == hdl_file::ftVerilogA ? &csVaModule
                                                                    : nullptr;
        if (modules != nullptr) {
            // Modules and parameter sets have separate try blocks, so a base that is just a
            // parameter set fails here and is still handled below.
            try {
                // An alias that already names a module, here or in a parent, is left as it is,
                // which also makes a repeated call harmless for it.
                if (!is_by_name(*this, *modules, alias)) {
                    // Both lookups come before the first insert, so a failure leaves the aliases
                    // untouched. The base may be found in a parent, but its file record is sought
                    // in this database alone, and then the exception ends the step.
                    hdl_module const& original = get_by_name(*this, *modules, base);
                    hdl_file& record = get_nested_hdl_file(original.file_key);
                    record.module_aliases.insert_alias(alias, base);
                    if (add_lower) {
                        // The lower-case form leads to the alias, not to the base, because the
                        // copy is registered under the alias. With base "amp" and alias "Amp_X", a
                        // lookup of "amp_x" resolves to "Amp_X" and finds the copy.
                        record.module_aliases.insert_alias(lower, alias);
                        aliases[modules->alias].insert_alias(lower, alias);
                    }
                    hdl_module& copy = create_item<hdl_module>(hdl_modules, modules->alias, nullptr,
                                                               modules->prefix, alias, false, true);
                    copy.copy_data(original);
                    // The copy names the file of the base, so its file_key leads to the same file
                    // record, the one that now lists the alias.
                    copy.file = original.file;
                    copy.file_key = original.file_key;
                }
            } catch (std::exception const&) {
                // A base that is not registered, a file without a record: nothing more to do.
            }
        }

        // The parameter set of the language, copied under the alias.
        paramset_kind const* sets = type == hdl_file::ftVerilogA     ? &csVaParamset
                                    : type == hdl_file::ftVerilogAms ? &csVamsParamset
                                                                     : nullptr;
        // Plain Verilog has no parameter-set kind here, so sets is null for it and the step is
        // skipped.
        if (sets != nullptr) {
            try {
                // This test matters more than for modules: add_paramset appends, so without it a
                // second call would leave two sets under the alias and make it a duplicate.
                if (!is_by_name(*this, *sets, alias)) {
                    // If the base has several sets, the first one is copied and the rest get no
                    // alias copy.
                    hdl_paramset const& original = get_by_name(*this, *sets, base);
                    hdl_file& record = get_nested_hdl_file(original.file_key);
                    record.paramset_aliases.insert_alias(alias, base);
                    if (add_lower) {
                        record.paramset_aliases.insert_alias(lower, alias);
                        aliases[sets->alias].insert_alias(lower, alias);
                    }
                    // Adding the copy does not disturb original, because the table holds the sets
                    // by pointer.
                    hdl_paramset& copy = add_paramset(hdl_paramsets, nullptr, sets->prefix, alias);
                    copy.copy_data(original);
                    copy.file = original.file;
                    copy.file_key = original.file_key;
                }
            } catch (std::exception const&) {
                // An ambiguous alias, a base that is not registered: nothing more to do.
            }
        }
    }
}

} // namespace granite::circuit

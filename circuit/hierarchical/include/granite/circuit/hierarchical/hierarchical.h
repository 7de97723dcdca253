// granite::circuit::hierarchical: the hierarchical circuit database, a netlist as it was
// written, before expansion. It owns every subcircuit (with the root "root()" for the top
// level), model, model selection and parameter set, the change databases and the netlist's
// parameter scopes.
//
// Every item is filed under a key: a kind prefix, "(", the escaped name, ")", behind the map
// name of the block that declares it (sub(amp)mod(nch) is model nch inside subcircuit amp).
// Alias maps let lookups take other forms of a name (chiefly the lower-case form).
//
//   hierarchical db;
//   auto& amp = db.create_subcircuit("amp", false);
//   db.create_model(amp.body, "nch", false);            // key sub(amp)mod(nch)
//   auto& change = db.create_change();                   // a variant of the circuit
//   change.create_model("nch", false);                   // found first in the change
//   db.resolve_scopes(false);                            // global scopes, then each change's
//   db.get_nested_model("sub(amp)mod(nch)");
//
// A change database holds only what its change statement defines, under "changeroot()";
// every lookup that fails in it continues in its parent. Programming errors raise the
// hierarchy exceptions (errors.h); user problems are messages on "granite/hco/...".
#pragma once

#include "granite/circuit/hierarchical/age.h"
#include "granite/circuit/hierarchical/block.h"
#include "granite/circuit/hierarchical/expansion/type.h"
#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/hdl_file.h"
#include "granite/circuit/hierarchical/hdl_macros.h"
#include "granite/circuit/hierarchical/hdl_module.h"
#include "granite/circuit/hierarchical/hdl_records.h"
#include "granite/circuit/hierarchical/hdl_search_map.h"
#include "granite/circuit/hierarchical/instance.h"
#include "granite/circuit/hierarchical/model.h"
#include "granite/circuit/hierarchical/paramset.h"
#include "granite/circuit/hierarchical/scale.h"
#include "granite/circuit/hierarchical/subcircuit.h"

#include <granite/params/scope.h>
#include <granite/util/alias_map.h>
#include <granite/util/status.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::circuit {

class GRANITE_CIRCUIT_HIERARCHICAL_API hierarchical {
public:
    template <class T> using item_map = std::unordered_map<std::string, std::unique_ptr<T>>;
    // Several parameter sets may share a key; lookups by key give the first.
    using hdl_paramset_map =
        std::unordered_map<std::string, std::vector<std::unique_ptr<hierarchy::hdl_paramset>>>;
    // Several scales may share a name; they stay in creation order.
    using scale_map =
        std::unordered_map<std::string, std::vector<std::unique_ptr<hierarchy::scale>>>;
    using alias_maps = hierarchy::block::alias_maps;

    // ---- life cycle (construction, changes, scopes, memory) ---------------------------------

    // A base database with its root "root()".
    hierarchical();
    // A change database of parent with its change root "changeroot()"; the alias maps are
    // not chained here (create_change and create_temporary_change do that).
    explicit hierarchical(hierarchical const* parent_database);
    // Always throws hierarchy::illegal_operation ("copy constructor").
    hierarchical(hierarchical const& other);
    hierarchical& operator=(hierarchical const&) = delete;
    virtual ~hierarchical();

    // Deletes every item, scale and HDL record and every change; settings stay.
    void free_mem();
    // free_mem, then a new root ("root()", or "changeroot()" on a change database).
    void clear();

    // A change of this database, owned by it and numbered in creation order.
    hierarchical& create_change();
    // A change owned by the caller; get_change and resolve_scopes never see it.
    [[nodiscard]] std::unique_ptr<hierarchical> create_temporary_change() const;
    // The change at index; hierarchy::invalid_change when there is none.
    [[nodiscard]] hierarchical const& get_change(std::uint64_t index) const;
    [[nodiscard]] hierarchical& get_change(std::uint64_t index);
    [[nodiscard]] std::uint64_t get_change_count() const { return changes_.size(); }
    [[nodiscard]] bool is_change() const { return parent_ != nullptr; }
    [[nodiscard]] hierarchical const* get_parent() const { return parent_; }

    // Builds and resolves global_scope (mode 8 when snd_parameters, else 0), the global
    // instance-override scope and the global mismatch scopes, then those of every change in
    // order. At the first scope that does not resolve its leftovers are reported ("SCOPE-1")
    // and false is returned, leaving the rest unresolved.
    bool resolve_scopes(bool snd_parameters);

    // One instance's parameters on their own: out becomes a child of parent_scope holding the
    // master subcircuit's defaults (only for kind evSubcircuit) overridden by the instance's
    // values. False, out untouched, when the instance is not in the holder's body (filled with
    // parent_scope); invalid_subcircuit when no database of the chain holds holder_key.
    bool expand_partial_instance(granite::scope& out, granite::scope const& parent_scope,
                                 std::string const& holder_key, std::string const& instance_name,
                                 expansion::et_type kind, std::string const& master_key) const;
    bool expand_partial_instance_scope(granite::scope& out, granite::scope const& parent_scope,
                                       hierarchy::block const& holder,
                                       std::string const& instance_name, expansion::et_type kind,
                                       std::string const& master_key) const;
    // Fills out from the body of the subcircuit under key with parameters.
    void expand_partial_instance_block(hierarchy::block& out, granite::scope const& parameters,
                                       std::string const& key) const;

    // A free-standing instance "replace0", "replace1", ... owned by the database.
    hierarchy::instance& create_replace_instance(hierarchy::instance::et_type const& kind);

    // Adds this database and its changes to the report, in the members "scale",
    // "subcircuits", "models", "paramsets", "hdl", "scope" and "changes".
    void extract_mem_usage(osprey::mem_info& report) const;

    // ---- creation (the flag adds the lower-case form of the name as an alias) ----------------
    //
    // A key defined already throws duplicate_subcircuit / _model / _paramset with the name,
    // unless GRANITE_ALLOW_DUPLICATES exists: then "HCO-22.1" (name) goes to
    // "granite/hco/warn" and the new item replaces the old (no alias is added then). The block
    // forms file the item in this database under the block's map name and record the nested
    // name and the alias in the block.

    hierarchy::subcircuit& create_subcircuit(std::string const& name, bool lower_case_alias);
    hierarchy::subcircuit& create_subcircuit(hierarchy::block& in, std::string const& name,
                                             bool lower_case_alias);
    hierarchy::model_actual& create_model(std::string const& name, bool lower_case_alias);
    hierarchy::model_actual& create_model(hierarchy::block& in, std::string const& name,
                                          bool lower_case_alias);
    hierarchy::model_select& create_model_select(std::string const& name, bool lower_case_alias);
    hierarchy::model_select& create_model_select(hierarchy::block& in, std::string const& name,
                                                 bool lower_case_alias);
    hierarchy::paramset& create_paramset(std::string const& name, bool lower_case_alias);
    hierarchy::paramset& create_paramset(hierarchy::block& in, std::string const& name,
                                         bool lower_case_alias);

    // ---- lookup ------------------------------------------------------------------------------
    //
    // By user name: the name is resolved through the kind's alias chain, the key looked up
    // here and then in the parent chain (with the caller's name); failing everywhere throws
    // invalid_subcircuit / _model / _paramset with the key. The path forms put the enclosing
    // subcircuits (outermost first) in front of the key.

    [[nodiscard]] hierarchy::subcircuit const& get_subcircuit(std::string const& name) const;
    [[nodiscard]] hierarchy::model const& get_model(std::string const& name) const;
    [[nodiscard]] hierarchy::paramset const& get_paramset(std::string const& name) const;
    [[nodiscard]] bool is_subcircuit(std::string const& name) const;
    [[nodiscard]] bool is_model(std::string const& name) const;
    [[nodiscard]] bool is_paramset(std::string const& name) const;
    [[nodiscard]] bool is_subcircuit(std::string const& name,
                                     std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_model(std::string const& name,
                                std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_paramset(std::string const& name,
                                   std::vector<std::string> const& path) const;

    // By key: here, then in the parent chain.
    [[nodiscard]] hierarchy::subcircuit const& get_nested_subcircuit(std::string const& key) const;
    [[nodiscard]] hierarchy::model const& get_nested_model(std::string const& key) const;
    [[nodiscard]] hierarchy::paramset const& get_nested_paramset(std::string const& key) const;
    // The model declared in that block, in this database only, without aliases.
    [[nodiscard]] hierarchy::model const& get_model(hierarchy::block const& in,
                                                    std::string const& name) const;

    // "root()" of this database or of the nearest parent that has one.
    [[nodiscard]] hierarchy::subcircuit const& get_root_subcircuit() const;
    // "changeroot()" of this database or of the nearest parent that has one (invalid_subcircuit
    // on a base database).
    [[nodiscard]] hierarchy::subcircuit const& get_change_root_subcircuit() const;
    // This database's own root or change root; invalid_subcircuit when it has none.
    [[nodiscard]] hierarchy::subcircuit& get_writeable_root_subcircuit();
    [[nodiscard]] hierarchy::subcircuit& get_writeable_change_root_subcircuit();
    // Called by the constructors: illegal_change_root on the wrong kind of database,
    // duplicate_subcircuit ("") when the root exists.
    hierarchy::subcircuit& create_root_subcircuit();
    hierarchy::subcircuit& create_change_root_subcircuit();

    // Deletes the model filed under the creation key (no alias, no parent); aliases stay.
    void remove_model(std::string const& name);
    void remove_model(hierarchy::block const& in, std::string const& name);

    // ---- queries of the expander -------------------------------------------------------------

    // The key of a name: its alias-resolved form's top-level key; a name that resolves to
    // itself is asked of the parent when there is one. The maps are not consulted.
    [[nodiscard]] std::string get_model_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_paramset_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_subcircuit_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_hdl_v_module_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_hdl_va_module_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_hdl_va_paramset_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_hdl_vams_module_nested_name(std::string const& name) const;
    [[nodiscard]] std::string get_hdl_vams_paramset_nested_name(std::string const& name) const;
    [[nodiscard]] std::string
    get_hdl_vams_connect_module_nested_name(std::string const& name) const;
    // Every record of this database and of the parent chain by key, nearer databases first
    // (a key already in out stays as it is).
    void get_all_hdl_files(std::unordered_map<std::string, hierarchy::hdl_file const*>& out) const;
    void get_all_hdl_connect_rules(
        std::unordered_map<std::string, hierarchy::hdl_connect_rules const*>& out) const;
    void get_all_hdl_connect_modules(
        std::unordered_map<std::string, hierarchy::hdl_module const*>& out) const;
    // Here, then in the parent chain; invalid_instance when none has it.
    [[nodiscard]] std::string const& get_mismatch_suffix(std::string const& instance_name) const;
    // Adds the mismatch instance names of this database and every parent.
    void get_mismatch_instances(std::set<std::string>& names) const;
    // This database only; invalid_instance when missing.
    [[nodiscard]] granite::scope const& get_global_mismatch_scope(std::string const& name) const;
    // Decided by the nearest database of the chain whose set of that supply is not empty.
    [[nodiscard]] bool is_global_supply_pin_high(std::string const& name) const;
    [[nodiscard]] bool is_global_supply_pin_low(std::string const& name) const;
    // Here, then in the parent chain; invalid_age_model when none has it.
    [[nodiscard]] hierarchy::age_model const& get_age_model(std::string const& name) const;

    // ---- scales --------------------------------------------------------------------------------
    //
    // A database with any scale of its own answers every scale question itself; one without
    // any asks its parent. The merged scales multiply the factors of every scale of the name
    // that applies (a new value, owned by the caller).

    // A new, empty scale filed under name (repeated names add further scales).
    hierarchy::scale& create_instance_scale(std::string const& name);
    hierarchy::scale& create_instance_by_model_scale(std::string const& name);
    hierarchy::scale& create_model_scale(std::string const& name);
    // Whether this database holds any scale of the three kinds.
    [[nodiscard]] bool has_any_scales() const;
    [[nodiscard]] bool has_instance_scale(std::string const& name) const;
    [[nodiscard]] bool has_instance_by_model_scale(std::string const& name) const;
    [[nodiscard]] bool has_model_scale(std::string const& name) const;
    // The instance scales of name that apply to the instance and its master device.
    [[nodiscard]] hierarchy::scale get_instance_scale(std::string const& name,
                                                      std::string const& instance_name,
                                                      std::string const& master) const;
    // The instance-by-model scales of name that apply to the model (a scale with a master
    // never does).
    [[nodiscard]] hierarchy::scale get_instance_by_model_scale(std::string const& name,
                                                               std::string const& model_name) const;
    // The model scales of name that apply to the model, its master device and its type.
    [[nodiscard]] hierarchy::scale get_model_scale(std::string const& name,
                                                   std::string const& model_name,
                                                   std::string const& master,
                                                   std::string const& model_type) const;

    // ---- hardware-description registry ---------------------------------------------------------
    //
    // Keys: "hdlvamodule", "hdlvamsmodule", "hdlvmodule", "hdlvaparamset", "hdlvamsparamset",
    // "hdlvamsconnectmodule" and "hdlvamsconnectrules" with "(" escaped name ")", behind the
    // block's map name in the block forms; files "hdlfile(" escaped path ")". Modules,
    // connect modules and connect rules defined again replace the earlier one with "HCO-22.1"
    // (name) on "granite/hco/warn"; parameter sets are never replaced (a repeated name adds a
    // second one under the key). A file defined again is replaced with "HCO-22.2" (path,
    // earlier location) or, without a location, "HCO-22.1" (path).

    hierarchy::hdl_module& create_hdl_va_module(std::string const& name);
    hierarchy::hdl_module& create_hdl_va_module(hierarchy::block& in, std::string const& name);
    hierarchy::hdl_module& create_hdl_vams_module(std::string const& name);
    hierarchy::hdl_module& create_hdl_vams_module(hierarchy::block& in, std::string const& name);
    hierarchy::hdl_module& create_hdl_v_module(std::string const& name);
    hierarchy::hdl_module& create_hdl_v_module(hierarchy::block& in, std::string const& name);
    hierarchy::hdl_module& create_hdl_vams_connect_module(std::string const& name);
    hierarchy::hdl_module& create_hdl_vams_connect_module(hierarchy::block& in,
                                                          std::string const& name);
    hierarchy::hdl_paramset& create_hdl_va_paramset(std::string const& name);
    hierarchy::hdl_paramset& create_hdl_va_paramset(hierarchy::block& in, std::string const& name);
    hierarchy::hdl_paramset& create_hdl_vams_paramset(std::string const& name);
    hierarchy::hdl_paramset& create_hdl_vams_paramset(hierarchy::block& in,
                                                      std::string const& name);
    hierarchy::hdl_connect_rules& create_hdl_vams_connect_rules(std::string const& name);
    hierarchy::hdl_connect_rules& create_hdl_vams_connect_rules(hierarchy::block& in,
                                                                std::string const& name);
    // The new record refers to this database's macros.
    hierarchy::hdl_file& create_hdl_file(std::string const& path);
    hierarchy::hdl_file& create_hdl_file(hierarchy::block& in, std::string const& path);

    // By user name: the name through the kind's alias chain (for parameter sets an alias of
    // several names throws granite::duplicate_alias), the top-level key here and then in the
    // parent chain; the kind's invalid class with the key when none has it.
    [[nodiscard]] hierarchy::hdl_module const& get_hdl_va_module(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_module const& get_hdl_vams_module(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_module const& get_hdl_v_module(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_module const&
    get_hdl_vams_connect_module(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_paramset const& get_hdl_va_paramset(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_paramset const&
    get_hdl_vams_paramset(std::string const& name) const;
    [[nodiscard]] hierarchy::hdl_connect_rules const&
    get_hdl_vams_connect_rules(std::string const& name) const;

    [[nodiscard]] bool is_hdl_va_module(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_module(std::string const& name) const;
    [[nodiscard]] bool is_hdl_v_module(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_connect_module(std::string const& name) const;
    [[nodiscard]] bool is_hdl_va_paramset(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_paramset(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_connect_rules(std::string const& name) const;
    // With the enclosing subcircuits in front of the key; the parameter-set forms do not ask
    // the parent.
    [[nodiscard]] bool is_hdl_va_module(std::string const& name,
                                        std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_hdl_vams_module(std::string const& name,
                                          std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_hdl_v_module(std::string const& name,
                                       std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_hdl_va_paramset(std::string const& name,
                                          std::vector<std::string> const& path) const;
    [[nodiscard]] bool is_hdl_vams_paramset(std::string const& name,
                                            std::vector<std::string> const& path) const;

    // Whether the key of the name holds more than one item (only parameter sets can); the
    // parent answers when this database has not.
    [[nodiscard]] bool is_hdl_va_module_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_module_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_v_module_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_connect_module_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_va_paramset_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_paramset_duplicate(std::string const& name) const;
    [[nodiscard]] bool is_hdl_vams_connect_rules_duplicate(std::string const& name) const;

    // By key, here and then in the parent chain.
    [[nodiscard]] hierarchy::hdl_module const&
    get_nested_hdl_va_module(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_module const&
    get_nested_hdl_vams_module(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_module const&
    get_nested_hdl_v_module(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_module const&
    get_nested_hdl_vams_connect_module(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_paramset const&
    get_nested_hdl_va_paramset(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_paramset const&
    get_nested_hdl_vams_paramset(std::string const& key) const;
    [[nodiscard]] hierarchy::hdl_connect_rules const&
    get_nested_hdl_vams_connect_rules(std::string const& key) const;
    // Whether this database (not its parent) holds more than one item under the key.
    [[nodiscard]] bool is_nested_hdl_va_module_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_vams_module_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_v_module_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_vams_connect_module_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_va_paramset_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_vams_paramset_duplicate(std::string const& key) const;
    [[nodiscard]] bool is_nested_hdl_vams_connect_rules_duplicate(std::string const& key) const;

    // The file record under the key, to change: this database only (a change never edits its
    // parent's records); invalid_hdl_file with the key.
    [[nodiscard]] hierarchy::hdl_file& get_nested_hdl_file(std::string const& key);
    // The file record under the key to read: here, then in the parent chain, so that a change
    // sees the files its parent declared; invalid_hdl_file with the key.
    [[nodiscard]] hierarchy::hdl_file const& get_nested_hdl_file(std::string const& key) const;
    // The key the file has inside the block.
    [[nodiscard]] static std::string get_hdl_file_map_name(hierarchy::block const& in,
                                                           std::string const& path);
    // Whether any file record of this database, or else of the parent chain, is digital.
    [[nodiscard]] bool has_any_digital_files() const;

    // Registers the module or parameter set base of the file type (2 Verilog-A, 3
    // Verilog-AMS, 4 Verilog) under each alias the search map records for it: a copy filed
    // under the alias, the alias noted in the file's aliases and, when lower_case_alias is set
    // and the alias has capitals, its lower-case form too. An alias that names an item
    // already, or any failure, leaves that step silently.
    void apply_search_map(hierarchy::hdl_file::et_file_type type, std::string const& base,
                          bool lower_case_alias);

    // ---- keys --------------------------------------------------------------------------------

    // prefix "(" escaped name ")".
    [[nodiscard]] static std::string build_hco_name(std::string const& prefix,
                                                    std::string const& name);
    // "sub(" escaped p ")" for each p of path, then the top-level key.
    [[nodiscard]] static std::string build_hco_name(std::string const& prefix,
                                                    std::string const& name,
                                                    std::vector<std::string> const& path);
    // The block's map name, then the top-level key.
    [[nodiscard]] static std::string
    build_hco_name(hierarchy::block const& in, std::string const& prefix, std::string const& name);
    // Each kind(name) segment with a non-empty name becomes "name."; the last dot is dropped
    // (sub(x1)sub(x2)mod(nch) reads x1.x2.nch, "root()" stays). Names stay escaped.
    [[nodiscard]] static std::string get_readable_hco_name(std::string const& key);
    // Appends the unescaped names of the key's subcircuit segments, outermost first.
    static void get_nested_hierarchy(std::string const& key, std::vector<std::string>& path);

    // ---- data --------------------------------------------------------------------------------

    scale_map instance_scales;
    scale_map instance_by_model_scales;
    scale_map model_scales;
    item_map<hierarchy::subcircuit> subcircuits; // every subcircuit and the root
    item_map<hierarchy::model> models;           // model_actual and model_select
    item_map<hierarchy::paramset> paramsets;
    item_map<hierarchy::hdl_file> hdl_files;
    item_map<hierarchy::hdl_module> hdl_modules; // the three module kinds, told by key prefix
    hdl_paramset_map hdl_paramsets;
    item_map<hierarchy::hdl_module> hdl_connect_modules;
    item_map<hierarchy::hdl_connect_rules> hdl_connect_rules;
    std::list<hierarchy::hdl_control> hdl_controls;
    std::list<std::string> hdl_search_directories;
    std::list<std::string> hdl_include_directories;
    std::unordered_set<std::string> high_global_supply_nets;
    std::unordered_set<std::string> low_global_supply_nets;
    alias_maps aliases; // indexed by hierarchy::et_alias_kind
    std::unordered_map<std::string, std::unique_ptr<hierarchy::instance>> replace_instances;
    hierarchy::hdl_connect_module hdl_connect;
    hierarchy::hdl_search_map hdl_search;
    hierarchy::hdl_macros hdl_text_macros;
    // Parameter assignments written with a dotted instance path.
    granite::scope instance_override_scope;
    // Per-instance scopes (mismatch parameters; native dotted assignments too).
    std::unordered_map<std::string, granite::scope> mismatch_scopes;
    std::unordered_map<std::string, std::string> mismatch_suffixes;
    // Built by resolve_scopes; global_scope is the parent of the other two.
    granite::scope global_scope;
    granite::scope global_instance_override_scope;
    std::unordered_map<std::string, granite::scope> global_mismatch_scopes;
    std::unordered_map<std::string, hierarchy::age_model> age_models;
    hierarchy::age age_setting;
    // Builders raise its state to 2 after reporting an error (never lowering a 3).
    granite::status status;
    std::string title; // the netlist's title; for a change, its change statement's value
    std::string default_high_supply;
    std::string default_low_supply;
    std::string digital_wrapper;

private:
    // The one creation step of every kind (see the creation section above); always_replace
    // skips the duplicate test and replaces with "HCO-22.1".
    template <class Item, class Base>
    Item& create_item(item_map<Base>& map, hierarchy::et_alias_kind alias_kind,
                      hierarchy::block* in, std::string const& prefix, std::string const& name,
                      bool lower_case_alias, bool always_replace);
    void chain_aliases(hierarchical& change) const;
    [[nodiscard]] hierarchy::subcircuit* find_own_subcircuit(std::string const& key) const;

    std::vector<std::unique_ptr<hierarchical>> changes_;
    std::uint64_t replace_counter_ = 0;
    hierarchical const* parent_ = nullptr;
};

} // namespace granite::circuit

// Life cycle of a database: construction, changes, scope resolution, partial expansion of an
// instance, replacement instances and the memory report.
#include "granite/circuit/hierarchical/hierarchical.h"

#include "granite/circuit/hierarchical/errors.h"

#include <osprey/mem_info.h>

namespace granite::circuit {

using namespace hierarchy;

// The root exists from construction on, so callers can fill it through
// get_writeable_root_subcircuit without creating it.
hierarchical::hierarchical() {
    create_root_subcircuit();
}

// The parent is only pointed to, not owned, and must outlive this database. A null parent ends in
// illegal_change_root. The alias maps are not linked here; create_change and
// create_temporary_change do that, so prefer them to a direct call.
hierarchical::hierarchical(hierarchical const* parent_database) : parent_(parent_database) {
    create_change_root_subcircuit();
}

// Copying compiles but fails at run time. A copy would need new change objects whose parent
// pointers lead to the copy.
hierarchical::hierarchical(hierarchical const& /*other*/) {
    throw illegal_operation("copy constructor");
}

hierarchical::~hierarchical() {
    free_mem();
}

// Drops the items including the root, so the root getters throw until a root is created again.
// Aliases, scopes, supply nets and the replacement counter are not touched. References to items or
// changes handed out earlier become invalid.
void hierarchical::free_mem() {
    subcircuits.clear();
    paramsets.clear();
    models.clear();
    replace_instances.clear();
    instance_scales.clear();
    instance_by_model_scales.clear();
    model_scales.clear();
    hdl_files.clear();
    hdl_modules.clear();
    hdl_paramsets.clear();
    hdl_connect_modules.clear();
    hdl_connect_rules.clear();
    changes_.clear();
}

void hierarchical::clear() {
    free_mem();
    // A change keeps its place in the chain, so it gets its change root back.
    if (parent_ != nullptr) {
        create_change_root_subcircuit();
    } else {
        create_root_subcircuit();
    }
}

// ---- changes ------------------------------------------------------------------------------------

void hierarchical::chain_aliases(hierarchical& change) const {
    // Each alias kind is linked to the map of the same kind in this database. These are plain
    // pointers into this object, so it must stay at its address for as long as the change is used.
    for (std::size_t kind = 0; kind < aliases.size(); ++kind) {
        change.aliases[kind].parent = &aliases[kind];
    }
}

hierarchical& hierarchical::create_change() {
    auto change = std::make_unique<hierarchical>(this);
    chain_aliases(*change);
    // The list stores pointers, so references returned earlier stay valid when the vector grows.
    changes_.push_back(std::move(change));
    return *changes_.back();
}

// The caller owns the result and must destroy it before this database. It is not entered in
// changes_, so get_change does not reach it and resolve_scopes on this database does not resolve
// it.
std::unique_ptr<hierarchical> hierarchical::create_temporary_change() const {
    auto change = std::make_unique<hierarchical>(this);
    chain_aliases(*change);
    return change;
}

hierarchical const& hierarchical::get_change(std::uint64_t index) const {
    // The index counts the direct changes in order of creation; changes of changes need a further
    // call on the result.
    if (index >= changes_.size()) {
        throw invalid_change();
    }
    return *changes_[index];
}

hierarchical& hierarchical::get_change(std::uint64_t index) {
    if (index >= changes_.size()) {
        throw invalid_change();
    }
    return *changes_[index];
}

// ---- scopes -------------------------------------------------------------------------------------

bool hierarchical::resolve_scopes(bool snd_parameters) {
    // A change starts from its parent's global scopes, so the parent must be resolved first. The
    // recursion at the end keeps this order; a temporary change must be resolved by its owner
    // afterwards.
    if (parent_ != nullptr) {
        global_scope = parent_->global_scope;
        // Only the change root of this database is wanted, since the parent's additions are
        // already in the copied global scope.
        if (subcircuit const* change_root = find_own_subcircuit("changeroot()")) {
            global_scope.copy_from(change_root->body.parameters);
        }
        global_instance_override_scope = parent_->global_instance_override_scope;
        global_instance_override_scope.copy_from(instance_override_scope);
        global_mismatch_scopes = parent_->global_mismatch_scopes;
        for (auto const& [name, values] : mismatch_scopes) {
            global_mismatch_scopes[name].copy_from(values);
        }
    } else {
        // The base has nothing to inherit, so its scopes are plain copies and the originals keep
        // their unresolved input for the next run.
        global_scope = get_root_subcircuit().body.parameters;
        global_instance_override_scope = instance_override_scope;
        global_mismatch_scopes = mismatch_scopes;
    }

    // The override and mismatch scopes must read parameters from this database's global scope,
    // whatever parent a copied scope had.
    global_instance_override_scope.set_parent(&global_scope);
    for (auto& entry : global_mismatch_scopes) {
        entry.second.set_parent(&global_scope);
    }
    // Values taken from the parent may already be computed and would be stale. If the parent has w
    // = 1 and l = 2*w, and the change sets w = 3, then l must be computed again to give 6 and not
    // stay 2.
    global_scope.unresolve_expressions();
    global_instance_override_scope.unresolve_expressions();
    for (auto& entry : global_mismatch_scopes) {
        entry.second.unresolve_expressions();
    }

    // The global scope goes first because the others refer to it. The snd mode applies to this
    // scope alone.
    if (!global_scope.resolve_expressions(snd_parameters ? granite::scope::evModeSnd : 0)) {
        global_scope.report_unresolved_errors();
        return false;
    }
    if (!global_instance_override_scope.resolve_expressions(0)) {
        global_instance_override_scope.report_unresolved_errors();
        return false;
    }
    for (auto& entry : global_mismatch_scopes) {
        if (!entry.second.resolve_expressions(0)) {
            entry.second.report_unresolved_errors();
            return false;
        }
    }
    // Changes come last, as they copy the scopes finished above. The first failure ends the whole
    // run, leaving later changes unresolved.
    for (auto& change : changes_) {
        if (!change->resolve_scopes(snd_parameters)) {
            return false;
        }
    }
    return true;
}

// ---- partial expansion --------------------------------------------------------------------------

bool hierarchical::expand_partial_instance_scope(granite::scope& out,
                                                 granite::scope const& parent_scope,
                                                 block const& holder,
                                                 std::string const& instance_name,
                                                 expansion::et_type kind,
                                                 std::string const& master_key) const {
    // A missing instance is an ordinary result: out is left as it was.
    auto const found = holder.instances.find(instance_name);
    if (found == holder.instances.end()) {
        return false;
    }
    granite::scope const* master_defaults = nullptr;
    if (kind == expansion::evSubcircuit) {
        // Only subcircuits bring defaults from their master. An unknown key throws here, before
        // out is reset, so out keeps its content in that case.
        master_defaults = &get_nested_subcircuit(master_key).body.parameters;
    }
    // out is emptied before parent_scope is used, so the two must be different objects.
    // parent_scope must also outlive out, which keeps a pointer to it.
    out = granite::scope();
    out.set_parent(&parent_scope);
    if (master_defaults != nullptr) {
        out.copy_from(*master_defaults);
    }
    // Runs after the defaults so that the instance wins: with w = 1 in the master and w = 2 on the
    // instance, out has w = 2. Its expressions are given parent_scope as context, because they are
    // written in the holder's terms.
    out.override_from(found->second.parameters, &parent_scope, 0);
    (void)out.resolve_expressions(0);
    // True says that the instance was found, not that each expression could be resolved.
    return true;
}

bool hierarchical::expand_partial_instance(granite::scope& out, granite::scope const& parent_scope,
                                           std::string const& holder_key,
                                           std::string const& instance_name,
                                           expansion::et_type kind,
                                           std::string const& master_key) const {
    // The holder's body is expanded into a temporary block first, so that the instance is looked
    // up among the instances that exist for these parameters. An unknown holder key throws, while
    // an unknown instance returns false.
    block work;
    get_nested_subcircuit(holder_key).body.fill_block(work, parent_scope);
    return expand_partial_instance_scope(out, parent_scope, work, instance_name, kind, master_key);
}

void hierarchical::expand_partial_instance_block(block& out, granite::scope const& parameters,
                                                 std::string const& key) const {
    get_nested_subcircuit(key).body.fill_block(out, parameters);
}

instance& hierarchical::create_replace_instance(instance::et_type const& kind) {
    // The counter only rises and survives clear(), so a name is not used twice in the life of a
    // database.
    std::string const name = "replace" + std::to_string(replace_counter_);
    ++replace_counter_;
    auto& slot = replace_instances[name];
    slot = std::make_unique<instance>(name, kind);
    return *slot;
}

// ---- memory report ------------------------------------------------------------------------------

namespace {

std::uint64_t model_bytes(model const& m) {
    // sizeof covers the string objects but not their text, so capacities are added separately
    // throughout the report. This slightly overstates short strings stored inside the object.
    std::uint64_t bytes = m.name.capacity() + m.key.capacity();
    if (auto const* actual = dynamic_cast<model_actual const*>(&m)) {
        bytes += sizeof(*actual) + actual->parameters.get_mem_usage() + actual->level.capacity() +
                 actual->type.capacity() + actual->master.capacity();
    } else if (auto const* select = dynamic_cast<model_select const*>(&m)) {
        bytes += sizeof(*select) + select->candidates.capacity() * sizeof(std::string);
        for (auto const& candidate : select->candidates) {
            bytes += candidate.capacity();
        }
    } else {
        // Another kind of model is counted with the size of its base class only.
        bytes += sizeof(m);
    }
    return bytes;
}

std::uint64_t paramset_bytes(paramset const& p) {
    return sizeof(p) + p.parameters.get_mem_usage() + p.name.capacity() + p.key.capacity() +
           p.master.capacity();
}

std::uint64_t instance_bytes(instance const& inst) {
    // The pin vector is counted by capacity, including unused slots, and the text of the existing
    // pins is added below.
    std::uint64_t bytes = sizeof(inst) + inst.name.capacity() + inst.master.capacity() +
                          inst.pins.capacity() * sizeof(pin) + inst.parameters.get_mem_usage();
    for (auto const& p : inst.pins) {
        bytes += p.node.capacity() + p.name.capacity();
    }
    return bytes;
}

std::uint64_t string_list_bytes(std::list<std::string> const& list) {
    std::uint64_t bytes = 0;
    for (auto const& text : list) {
        bytes += text.capacity() + 24;
    }
    return bytes;
}

std::uint64_t string_set_bytes(std::unordered_set<std::string> const& set) {
    std::uint64_t bytes = 0;
    for (auto const& text : set) {
        bytes += text.capacity() + 8;
    }
    return bytes;
}

} // namespace

void hierarchical::extract_mem_usage(osprey::mem_info& report) const {
    // Figures are added to the report, not assigned, so it should start empty if it is to describe
    // this database alone.
    report.size += sizeof(*this) + title.capacity() + default_high_supply.capacity() +
                   default_low_supply.capacity() + digital_wrapper.capacity();
    for (auto const& [key, inst] : replace_instances) {
        report.size += key.capacity() + instance_bytes(*inst);
    }

    auto& scales = report.get_member("scale");
    for (auto const* map : {&instance_scales, &instance_by_model_scales, &model_scales}) {
        for (auto const& [key, list] : *map) {
            for (auto const& s : list) {
                scales.size += key.capacity() + s->get_mem_usage() + 8;
            }
        }
    }

    auto& subs = report.get_member("subcircuits");
    for (auto const& [key, sub] : subcircuits) {
        subs.size += key.capacity() + sub->get_mem_usage() + 8;
    }
    auto& mods = report.get_member("models");
    for (auto const& [key, m] : models) {
        mods.size += key.capacity() + model_bytes(*m) + 8;
    }
    auto& sets = report.get_member("paramsets");
    for (auto const& [key, p] : paramsets) {
        sets.size += key.capacity() + paramset_bytes(*p) + 8;
    }

    auto& hdl = report.get_member("hdl");
    // Supply nets and alias maps are booked under "hdl" too, although aliases also serve
    // subcircuits, models and parameter sets.
    hdl.size +=
        string_list_bytes(hdl_search_directories) + string_list_bytes(hdl_include_directories) +
        string_set_bytes(high_global_supply_nets) + string_set_bytes(low_global_supply_nets);
    for (auto const& map : aliases) {
        hdl.size += map.get_mem_usage();
    }

    auto& scopes = report.get_member("scope");
    scopes.size += instance_override_scope.get_mem_usage() + global_scope.get_mem_usage() +
                   global_instance_override_scope.get_mem_usage();

    auto& change_node = report.get_member("changes");
    // sizeof does not evaluate changes_[0], so an empty list is no problem here.
    change_node.size += changes_.capacity() * sizeof(changes_[0]);
    for (auto const& change : changes_) {
        // Each change reports into its own temporary tree, and only the resulting figure is added.
        // Otherwise its subcircuits and models would mix with those of this database.
        osprey::mem_info tmp("tmp");
        change->extract_mem_usage(tmp);
        change_node.size += tmp.get_size();
    }
}

} // namespace granite::circuit

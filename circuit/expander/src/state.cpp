/*
 * Represents one level of the walk through a circuit hierarchy, linked to the enclosing level
 * through next. An instance gets a state that inherits the scope above it; expanding a subcircuit
 * puts a second state below that one, which owns the resolved parameters. Scopes for instances,
 * functions and models are copied or taken from their statements, linked to a scope further up and
 * then resolved, so the link has to come before the resolution. The links are plain pointers: an
 * outer state must stay alive and in place while states below it are used.
 */
#include "granite/circuit/expander/state.h"

#include "channels.h"
#include "internal.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/expansion/records.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>
#include <osprey/mem_info.h>

#include <initializer_list>
#include <ostream>

namespace granite::circuit::expansion {

namespace {

// The first name holds the product accumulated down the hierarchy, the second the factor a single
// instance asks for; really_expand_subcircuit combines them.
constexpr char const* csMultiplicity = "granite::multiplicity";
constexpr char const* csInstMultiplicity = "granite::inst_multiplicity";

// Whether the scope holds the parameter itself (not through its parents).
bool holds(granite::scope const& s, std::string const& name) {
    return s.find_entry(name) != nullptr;
}

// Built once: every state starts from a copy.
search_list const& default_search_list() {
    static search_list const csDefault = [] {
        search_list list;
        list.add_item(search_list::itNative);
        list.add_item(search_list::itHdl);
        list.add_item(search_list::itDevice);
        return list;
    }();
    return csDefault;
}

// One set of counters per thread, so the increments below need no lock, and a thread reads only
// its own work.
thread_local work_counts tlWorkCounts;

} // namespace

work_counts& thread_work_counts() {
    return tlWorkCounts;
}

state::state() : search(default_search_list()) {}

// Skips the copy of the default search list, for callers that overwrite the list right away, as
// clone and expand_instance_into do.
state::state(empty_tag) {}

state state::make_empty() {
    return state(empty_tag{});
}

state::state(granite::scope const& root_scope, hierarchy::subcircuit const* root)
    : scope(root_scope), search(default_search_list()), subcircuit(root) {}

// Delegates to the empty constructor and then clones, so whatever clone leaves out starts as in an
// empty state. The owned block is not duplicated: the copy's block pointer refers to the same
// block as the source's, which must therefore outlive the copy's use of it.
state::state(state const& other) : state(empty_tag{}) {
    clone(other);
}

state::~state() = default;

void state::clear() {
    owned_block.reset();
}

// Takes over the pins, the scope and the position, but not the supply maps, the parameter set
// scope or the discovery results; clone adds those. The self test spares copying each container
// onto itself.
void state::copy_for_child_state(state const& from) {
    if (&from == this) {
        return;
    }
    pins = from.pins;
    hier_pins = from.hier_pins;
    tied_pins = from.tied_pins;
    scope = from.scope;
    copy_position(from);
}

// Also copies next, which makes the target a sibling of the source and not its child. Callers that
// open a new level must set next afterwards. The block and subcircuit pointers are borrowed, while
// the pattern cache is shared, so texts parsed at one level are reused at the others.
void state::copy_position(state const& from) {
    search = from.search;
    instparent = from.instparent;
    name = from.name;
    case_insensitive = from.case_insensitive;
    instmaster = from.instmaster;
    realmaster = from.realmaster;
    scalemaster = from.scalemaster;
    scalemodel = from.scalemodel;
    model = from.model;
    separator = from.separator;
    inherit_scope = from.inherit_scope;
    subcircuit = from.subcircuit;
    block = from.block;
    next = from.next;
    error = from.error;
    mismatch_first = from.mismatch_first;
    patterns = from.patterns;
}

// Supply pins, the discovered key, the found and aged flags and the owned block are not copied, so
// an existing target keeps its own values for them.
void state::clone(state const& from) {
    if (&from == this) {
        return;
    }
    copy_for_child_state(from);
    paramset_scope = from.paramset_scope;
    high_map = from.high_map;
    low_map = from.low_map;
    high_set = from.high_set;
    low_set = from.low_set;
    discovertype = from.discovertype;
    primary_discover_obj = from.primary_discover_obj;
    secondary_discover_obj = from.secondary_discover_obj;
}

// Makes a child state for a change of the circuit and switches this state to the block of the
// change's root subcircuit. The child copied the block pointer before the switch, so it still
// refers to the previous block. Returns null when the child's scope can't be resolved; this
// state's block is then untouched, because the switch comes after that check.
std::unique_ptr<state> state::create_change_state(hierarchical const& change) {
    auto created = std::make_unique<state>();
    created->copy_for_child_state(*this);
    created->next = this;
    created->scope.set_parent(&owning_scope());
    if (!created->scope.resolve_expressions(0)) {
        return nullptr;
    }
    created->inherit_scope = false;
    owned_block = std::make_unique<hierarchy::block>();
    block = owned_block.get();
    change.get_change_root_subcircuit().body.fill_block(*owned_block, owning_scope());
    return created;
}

state state::expand_instance(hierarchy::instance const& inst) {
    state child(empty_tag{});
    expand_instance_into(child, inst);
    return child;
}

void state::expand_instance_into(state& child, hierarchy::instance const& inst) {
    // The instance level inherits this level's scope and binds its own pins, so neither is
    // copied, nor the names and masters the instance sets itself (its model ones stay empty):
    // the walk makes one such state per device. The rest is this level's position. A reused
    // child first goes back to what an empty state holds; its containers keep their room.
    child.pins.clear();
    child.hier_pins.clear();
    child.tied_pins.clear();
    child.supply_pins.clear();
    // The clear of an empty hashed container still zeroes its bucket array.
    for (auto* map : {&child.high_map, &child.low_map}) {
        if (!map->empty()) {
            map->clear();
        }
    }
    for (auto* set : {&child.high_set, &child.low_set}) {
        if (!set->empty()) {
            set->clear();
        }
    }
    child.scope.clear();
    child.scope.set_parent(nullptr);
    child.paramset_scope.clear();
    child.paramset_scope.set_parent(nullptr);
    child.scalemodel.clear();
    child.model.clear();
    child.discovered_key.clear();
    child.high_supply.clear();
    child.low_supply.clear();
    child.mismatch_suffix.clear();
    child.model_suffix.clear();
    child.primary_discover_obj = boost::any();
    child.secondary_discover_obj = boost::any();
    child.discovertype = evUnknown;
    child.found = false;
    child.mismatch_found = false;
    child.aged = false;
    child.expand_conflict = false;
    child.unusable_master = false;
    child.owned_block.reset();
    child.function = nullptr;
    child.disposable_instance = nullptr;

    child.search = search;
    child.separator = separator;
    child.subcircuit = subcircuit;
    child.block = block;
    child.error = error;
    child.mismatch_first = mismatch_first;
    child.patterns = patterns;
    // This link and inherit_scope below must be set before the alias lookup, since
    // child.owning_scope() climbs through them to reach this level's scope.
    child.next = this;
    child.instparent = name;
    // With name x1, separator "." and an instance m1 the child is called x1.m1; at a level with an
    // empty name it is just m1.
    child.name = expand_name(name, inst.name);
    child.inherit_scope = true;
    auto const* language = granite::language::framework::instance().find_language(inst.language);
    // A language that isn't registered counts as case sensitive.
    child.case_insensitive = language != nullptr && language->lower_case_names;
    child.instmaster = inst.master;
    child.realmaster = inst.master;
    child.scalemaster = inst.master;
    // An alias instance names a string parameter instead of a master. If the owning scope holds
    // kind = "nch" and the instance's master is kind, all three master names become nch. If the
    // parameter is absent or not a string, the masters keep the parameter's name, the child is
    // marked as an error and a message is sent.
    if ((inst.flags & hierarchy::instance::csFlagAlias) != 0) {
        granite::scope const& owner = child.owning_scope();
        auto const* entry = owner.find_entry(inst.master);
        if (entry != nullptr && owner.is_string(inst.master)) {
            std::string const text = owner.get_string(inst.master);
            child.instmaster = text;
            child.realmaster = text;
            child.scalemaster = text;
        } else {
            child.error = true;
            channels::send_error(nullptr, "EXPANDER-14", inst.master, inst.get_parser_info());
        }
    }
}

// Runs on the state of the instance and returns the state for the inside of the subcircuit, one
// level further down. The instance's parameters come first, then the overrides, the multiplicity
// and the parameter set, and last the subcircuit's own parameters. Failure doesn't stop it: the
// result is still complete in form but has its error flag set.
state state::really_expand_subcircuit(hierarchy::subcircuit const& sub,
                                      hierarchy::instance const& inst,
                                      granite::scope const& path_overrides,
                                      granite::scope const& plain_overrides) {
    state result;
    result.copy_for_child_state(*this);
    result.next = this;
    ++tlWorkCounts.subcircuit_scope_copies;
    result.scope = inst.parameters;
    // The copy brings along the parent of the instance's parameters; it is dropped here and the
    // owning scope is linked only after the overrides and the multiplicity are in place.
    result.scope.set_parent(nullptr);
    if (!path_overrides.get_params().empty() || !plain_overrides.get_params().empty()) {
        // Only parameters the subcircuit declares can be overridden. For instance x1.x2, separator
        // "." and parameter w, the path overrides are searched for x1.x2.w and the plain ones for
        // w. The plain override is applied second, after the path one.
        for (auto const& [param, entry] : sub.body.parameters.get_params()) {
            std::string const path_key = result.name + separator + param;
            if (holds(path_overrides, path_key)) {
                result.scope.override_param_from(param, path_overrides, path_key);
            }
            if (holds(plain_overrides, param)) {
                result.scope.override_param_from(param, plain_overrides, param);
            }
        }
    }
    // The multiplicity multiplies down the hierarchy: an enclosing instance's value is taken
    // from the owning scope (the parent), never from this scope itself.
    granite::scope& owner = owning_scope();
    // An instance at the top has an empty instparent and so no enclosing instance to multiply
    // with, even if the owning scope holds the parameter.
    bool const parent_has = !instparent.empty() && holds(owner, csMultiplicity);
    // Each of these texts is parsed once a walk (a parse cost more than the rest of a
    // subcircuit instance's scope).
    if (!patterns) {
        patterns = std::make_shared<pattern_cache>();
    }
    // Four cases: neither value gives 1, one value alone is passed on, and both are multiplied. An
    // instance factor of 3 inside a parent with multiplicity 2 resolves to 6.
    if (!holds(inst.parameters, csInstMultiplicity)) {
        if (parent_has) {
            result.scope.set_param(csMultiplicity, patterns->expression(csMultiplicity), false);
        } else {
            result.scope.set_param(csMultiplicity, 1.0, false);
        }
    } else if (parent_has) {
        result.scope.set_param(
            csMultiplicity,
            patterns->expression(std::string(csMultiplicity) + "*" + csInstMultiplicity), false);
    } else {
        result.scope.set_param(csMultiplicity, patterns->expression(csInstMultiplicity), false);
    }
    result.scope.lock_params();
    result.scope.set_parent(&owner);
    bool ok = result.scope.resolve_expressions(2);
    // Each call stands before "&& ok", so it runs even after an earlier step failed. Swapping the
    // operands would skip the remaining steps and leave the scope without the subcircuit's
    // parameters.
    ok = result.scope.override_from(paramset_scope, &owner, 0) && ok;
    ok = result.scope.copy_from(sub.body.parameters) && ok;
    ok = result.scope.resolve_expressions(0) && ok;
    if (!ok) {
        result.error = true;
        channels::send_error(nullptr, "EXPANDER-10", name, inst.get_parser_info());
        result.scope.report_unresolved_errors();
    }
    // From here on the lookup of the owning scope stops at this state, so devices inside the
    // subcircuit see its parameters first.
    result.inherit_scope = false;
    result.subcircuit = &sub;
    return result;
}

// Callers may pass this state's own containers; the address tests skip the copy onto itself.
void state::set_expand_supplies(supply_map const& high, supply_map const& low,
                                supply_set const& high_names, supply_set const& low_names) {
    if (&high != &high_map) {
        high_map = high;
    }
    if (&low != &low_map) {
        low_map = low;
    }
    if (&high_names != &high_set) {
        high_set = high_names;
    }
    if (&low_names != &low_set) {
        low_set = low_names;
    }
}

// A second entry for the same pin replaces the first.
void state::add_supply_pin(std::string const& pin, bool exact, std::string const& net) {
    supply_pins[pin] = {exact, net};
}

std::string state::expand_name(std::string const& local) const {
    return expand_name(name, local);
}

std::string state::expand_name(std::string const& prefix, std::string const& local) const {
    if (prefix.empty()) {
        return local;
    }
    // Only real joins are counted; a name without a prefix is returned as it is.
    ++tlWorkCounts.names_joined;
    return prefix + separator + local;
}

// Climbs while a state inherits its scope and has a state above it. An instance state thus yields
// the subcircuit state around it, and the outermost state yields itself even if its inherit flag
// is set.
state const& state::owning_state() const {
    state const* s = this;
    while (s->inherit_scope && s->next != nullptr) {
        s = s->next;
    }
    return *s;
}

granite::scope const& state::owning_scope() const {
    return owning_state().scope;
}

// Reuses the const walk and casts the result back, so that callers can link a writable parent.
// Changes made through it are seen by every state that inherits this scope.
granite::scope& state::owning_scope() {
    return const_cast<state&>(owning_state()).scope;
}

state const& state::root_state() const {
    state const* s = this;
    while (s->next != nullptr) {
        s = s->next;
    }
    return *s;
}

// Works on a copy and leaves the instance's parameters intact, unlike take_instance_scope, which
// may move them out.
bool state::expand_instance_scope(granite::scope& out, hierarchy::instance const& inst) const {
    ++tlWorkCounts.instance_scope_copies;
    out = inst.parameters;
    return resolve_instance_scope(out);
}

bool state::resolve_instance_scope(granite::scope& out) const {
    out.lock_params();
    out.set_parent(&owning_scope());
    bool ok = out.resolve_expressions(7);
    // Without a parameter set there is nothing to copy, and a resolution that succeeded on
    // an unchanged scope would succeed again with nothing to add: most devices stop here.
    if (ok && paramset_scope.get_params().empty() && paramset_scope.get_functions().empty()) {
        return true;
    }
    // The second resolution is needed because parameters copied from the set may hold expressions
    // of their own, or supply names the first pass could not find.
    ok = out.copy_from(paramset_scope) && ok;
    ok = out.resolve_expressions(7) && ok;
    if (!ok) {
        out.report_unresolved_errors();
    }
    return ok;
}

// Moves the parameters out when the instance is the one marked as disposable and copies them
// otherwise. After a move the instance's parameters must not be read again. It uses instmaster, so
// it has to be called on the state made for this instance.
bool state::take_instance_scope(granite::scope& out, hierarchy::instance const& inst) {
    if (disposable_instance == nullptr || disposable_instance != &inst) {
        ++tlWorkCounts.instance_scope_copies;
        out = inst.parameters;
    } else {
        // Taken once: the record goes right after this instance is expanded.
        hierarchy::instance* const taken = disposable_instance;
        // Reset before the move, so a second call for the same instance falls back to the copy.
        disposable_instance = nullptr;
        ++tlWorkCounts.instance_scopes_taken;
        out = std::move(taken->parameters);
    }
    keep_text_instance_parameters_as_words(out, instmaster);
    return resolve_instance_scope(out);
}

bool state::expand_function_scope(granite::scope& out, hierarchy::function const& fn,
                                  std::unordered_map<std::string, std::string> const& pin_map,
                                  std::unordered_set<std::string> const& global_nets) const {
    out = fn.parameters;
    // Node names are rewritten before the resolution and on the copy, so the function's statement
    // can be expanded again for another instance.
    expand_function_nodes(out, pin_map, global_nets);
    out.lock_params();
    out.set_parent(&owning_scope());
    bool const ok = out.resolve_expressions(7);
    if (!ok) {
        out.report_unresolved_errors();
    }
    return ok;
}

bool state::expand_model_scope(granite::scope& out,
                               hierarchy::model_actual const& statement) const {
    out = statement.parameters;
    keep_text_parameters_as_words(out, statement);
    out.lock_params();
    out.set_parent(&owning_scope());
    return out.resolve_expressions(2);
}

// Builds a chain in which a name is looked up in the model scope, then in model_instance, then in
// the prepared instance scope, then in the owning scope. The links point at the caller's objects,
// so these must live as long as model_scope is used. Resolution runs from the outer scopes
// inwards, as inner expressions may refer to outer values.
bool state::expand_model_scope(granite::scope& model_scope,
                               hierarchy::model_actual const& statement,
                               granite::scope const& instance_scope, granite::scope& prepared,
                               granite::scope& model_instance) const {
    bool const prepared_ok = prepare_instance_scope(instance_scope, prepared);
    model_instance.set_parent(&prepared);
    model_scope = statement.parameters;
    keep_text_parameters_as_words(model_scope, statement);
    model_scope.lock_params();
    model_scope.set_parent(&model_instance);
    // Tested only after the model scope is filled and linked, so the caller finds the statement's
    // parameters there even on failure.
    if (!prepared_ok) {
        return false;
    }
    if (!model_instance.resolve_expressions(2)) {
        model_instance.report_unresolved_errors();
        channels::send_error(nullptr, "EXPANDER-46");
        return false;
    }
    if (!model_scope.resolve_expressions(2)) {
        model_scope.report_unresolved_errors();
        return false;
    }
    return true;
}

// Links to the outermost state's scope and not to the owning one, so parameters of the subcircuits
// in between are not visible to the model.
bool state::expand_top_level_model_scope(granite::scope& out,
                                         hierarchy::model_actual const& statement) const {
    out = statement.parameters;
    keep_text_parameters_as_words(out, statement);
    out.lock_params();
    out.set_parent(&root_state().scope);
    return out.resolve_expressions(0);
}

// Here the caller has already filled prepared, so it is only linked and resolved, not copied from
// an instance. All links are set first; then the scopes are resolved from the outside in, stopping
// at the first that fails.
bool state::expand_top_level_model_scope(granite::scope& model_scope,
                                         hierarchy::model_actual const& statement,
                                         granite::scope& prepared,
                                         granite::scope& model_instance) const {
    prepared.set_parent(&owning_scope());
    model_instance.set_parent(&prepared);
    model_scope = statement.parameters;
    keep_text_parameters_as_words(model_scope, statement);
    model_scope.lock_params();
    model_scope.set_parent(&model_instance);
    if (!prepared.resolve_expressions(2)) {
        prepared.report_unresolved_errors();
        channels::send_error(nullptr, "EXPANDER-45");
        return false;
    }
    if (!model_instance.resolve_expressions(2)) {
        model_instance.report_unresolved_errors();
        channels::send_error(nullptr, "EXPANDER-46");
        return false;
    }
    if (!model_scope.resolve_expressions(2)) {
        model_scope.report_unresolved_errors();
        return false;
    }
    return true;
}

bool state::prepare_instance_scope(granite::scope const& instance_scope,
                                   granite::scope& out) const {
    out.lock_params();
    out.copy_from(instance_scope);
    out.set_parent(&owning_scope());
    if (!out.resolve_expressions(2)) {
        out.report_unresolved_errors();
        channels::send_error(nullptr, "EXPANDER-45");
        return false;
    }
    return true;
}

void state::expand_function_nodes(granite::scope& s,
                                  std::unordered_map<std::string, std::string> const& pin_map,
                                  std::unordered_set<std::string> const& global_nets) const {
    // Without a dimension parameter ten inputs are tried, and those not present are skipped. A
    // dimension of 2.7 is cut to 2 and covers ctrl1p, ctrl1n, ctrl1, ctrl2p, ctrl2n and ctrl2;
    // zero or a negative value covers none.
    std::uint64_t count = 10;
    if (holds(s, "dimension")) {
        double const d = s.get_double("dimension");
        count = d > 0 ? static_cast<std::uint64_t>(d) : 0;
    }
    for (std::uint64_t i = 1; i <= count; ++i) {
        std::string const base = "ctrl" + std::to_string(i);
        expand_function_node(s, base + "p", pin_map, global_nets);
        expand_function_node(s, base + "n", pin_map, global_nets);
        expand_function_source(s, base);
    }
}

// Turns a local node name into the name of the net outside. A pin of the subcircuit becomes the
// net connected to it, a global net stays as it is, and any other node belongs to the enclosing
// instance: n1 below x1 becomes x1.n1 with separator ".". The pin map is asked first, so a pin
// hides a global net of the same name.
void state::expand_function_node(granite::scope& s, std::string const& param,
                                 std::unordered_map<std::string, std::string> const& pin_map,
                                 std::unordered_set<std::string> const& global_nets) const {
    if (!holds(s, param)) {
        return;
    }
    std::string const value = s.get_string(param);
    if (auto const mapped = pin_map.find(value); mapped != pin_map.end()) {
        s.set_param(param, mapped->second, false);
    } else if (global_nets.count(value) == 0) {
        s.set_param(param, expand_name(instparent, value), false);
    }
}

// The value names a source and not a node, so neither the pin map nor the global nets apply; it
// only gets the enclosing instance's name in front.
void state::expand_function_source(granite::scope& s, std::string const& param) const {
    if (!holds(s, param)) {
        return;
    }
    std::string const value = s.get_string(param);
    s.set_param(param, instparent.empty() ? value : instparent + separator + value, false);
}

// Kind and key must both match, so a device and a subcircuit with the same key don't count as a
// cycle. With skip_this the search starts one level up, which keeps a state that already carries
// the key from matching itself.
bool state::check_for_circular_instances(et_type kind, std::string const& key,
                                         bool skip_this) const {
    for (state const* s = skip_this ? next : this; s != nullptr; s = s->next) {
        if (s->discovertype == kind && s->discovered_key == key) {
            return true;
        }
    }
    return false;
}

// Starts at the state above, as this one describes the device itself; its instparent tells the
// next call which level has been dealt with.
void state::populate_hdl_device(device& d) const {
    if (next == nullptr) {
        return;
    }
    next->populate_hdl_device(d, instparent);
}

void state::populate_hdl_device(device& d, std::string const& below_parent) const {
    if (next == nullptr) {
        return;
    }
    // The instance state and the subcircuit state of one level have the same instparent, so only
    // the first one met, the subcircuit's, adds an entry. For x1.x2.m1 the walk starts with x1.x2,
    // adds x2 when instparent changes to x1, and adds x1 when it becomes empty. Contexts therefore
    // run from the innermost level outwards, and the outermost state adds none.
    if (instparent != below_parent) {
        context level;
        auto const dot = name.rfind('.');
        level.instance = dot == std::string::npos ? name : name.substr(dot + 1);
        level.master = instmaster;
        if (subcircuit != nullptr) {
            // Looping over the ports first puts the nets in the subcircuit's port order, whatever
            // the order of the pins. A port without a matching pin adds nothing, so the list can
            // be shorter than the port list.
            for (auto const& port : subcircuit->pins) {
                for (auto const& p : pins) {
                    if (p.name == port.node) {
                        level.nets.push_back(p.node);
                    }
                }
            }
        }
        d.contexts.push_back(std::move(level));
    }
    next->populate_hdl_device(d, instparent);
}

// Adds to the report instead of setting it, so several states can be summed into one. The states
// above are not followed, and a block counts only for the state that owns it.
void state::extract_mem_usage(osprey::mem_info& report) const {
    auto const text_bytes = [](auto const& list) {
        std::uint64_t b = 0;
        for (auto const& p : list) {
            b += sizeof(p) + p.node.capacity() + p.name.capacity();
        }
        return b;
    };
    report.size += sizeof(*this) + 32;
    for (auto const* text : {&instparent, &name, &instmaster, &realmaster, &scalemaster,
                             &scalemodel, &model, &separator, &discovered_key, &high_supply,
                             &low_supply, &mismatch_suffix, &model_suffix}) {
        report.size += text->capacity();
    }
    report.size += search.items.capacity() * sizeof(search_list::et_item);
    if (owned_block) {
        report.size += owned_block->get_mem_usage();
    }
    std::uint64_t tied = text_bytes(pins);
    for (auto const& p : hier_pins) {
        tied += sizeof(p) + p.upper.capacity() + p.lower.capacity();
    }
    for (auto const& [a, b] : tied_pins) {
        tied += 48 + a.capacity() + b.capacity();
    }
    // Plain pins, hierarchical pins and tied pins are summed under this one member.
    report.get_member("tied_pins").size += tied;
    std::uint64_t supplies = 0;
    for (auto const& [pin, entry] : supply_pins) {
        supplies += 48 + pin.capacity() + entry.second.capacity();
    }
    report.get_member("supply_pins").size += supplies;
    std::uint64_t maps = 0;
    for (auto const* map : {&high_map, &low_map}) {
        for (auto const& [a, b] : *map) {
            maps += 48 + a.capacity() + b.capacity();
        }
    }
    report.get_member("expand_supplies").size += maps;
    std::uint64_t sets = 0;
    for (auto const* set : {&high_set, &low_set}) {
        for (auto const& a : *set) {
            sets += 32 + a.capacity();
        }
    }
    report.get_member("expand_supplies_set").size += sets;
    report.get_member("scope").size += scope.get_mem_usage() + paramset_scope.get_mem_usage();
}

char const* type_name(et_type kind) {
    // Indexed by the enumerator's value, so the names must keep the order of et_type. A new last
    // enumerator needs an entry here and a change to the range test below, which returns an empty
    // text for values outside the table.
    static char const* const names[] = {"evUnknown",
                                        "evDevice",
                                        "evParamset",
                                        "evSubcircuit",
                                        "evModel",
                                        "evModelMismatch",
                                        "evHdlVerilogAModule",
                                        "evHdlVerilogAMSModule",
                                        "evHdlVerilogModule",
                                        "evHdlVerilogAParamset",
                                        "evHdlVerilogAMSParamset",
                                        "evHdlVerilogAMSConnectModule",
                                        "evHdlVerilogAMSConnectRules",
                                        "evIbisBuffer"};
    if (kind < 0 || kind > evIbisBuffer) {
        return "";
    }
    return names[kind];
}

namespace {

template <class Set> void print_set(std::ostream& os, Set const& set) {
    bool first = true;
    for (auto const& item : set) {
        os << (first ? "" : ",") << item;
        first = false;
    }
}

template <class Map> void print_map(std::ostream& os, Map const& map) {
    bool first = true;
    for (auto const& [key, value] : map) {
        os << (first ? "" : ",") << key << "=" << value;
        first = false;
    }
}

} // namespace

// Prints this state and then, through the recursion at the end, each state above it, separated by
// " - ", from the innermost to the outermost.
std::ostream& operator<<(std::ostream& os, state const& s) {
    os << "state{";
    if (s.error) {
        os << "*ERROR*,";
    }
    os << "instparent=" << s.instparent << ",name=" << s.name
       << ",discovertype=" << type_name(s.discovertype) << ",instmaster=" << s.instmaster
       << ",realmaster=" << s.realmaster << ",scalemaster=" << s.scalemaster
       << ",scalemodel=" << s.scalemodel << ",model=" << s.model << ",pins=[";
    bool first = true;
    for (auto const& p : s.pins) {
        os << (first ? "" : ",");
        first = false;
        // A pin with a name is written as .d(net1), one given by position just as net1.
        if (!p.name.empty()) {
            os << "." << p.name << "(" << p.node << ")";
        } else {
            os << p.node;
        }
    }
    // Shows the owning scope, so a state that inherits prints the parameters of the level it takes
    // them from, and the same scope can appear more than once along the chain.
    os << "],scope=[" << s.owning_scope() << "],paramset_scope=[" << s.paramset_scope
       << "],block=" << static_cast<void const*>(s.block) << ",expand_supplies=[high_set=[";
    print_set(os, s.high_set);
    os << "],low_set=[";
    print_set(os, s.low_set);
    os << "],high_map=[";
    print_map(os, s.high_map);
    os << "],low_map=[";
    print_map(os, s.low_map);
    os << "]]}";
    if (s.next != nullptr) {
        os << " - " << *s.next;
    }
    return os;
}

} // namespace granite::circuit::expansion

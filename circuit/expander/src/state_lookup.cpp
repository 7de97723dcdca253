// The master look-ups of an expansion state: in the blocks of the chain, at the database's top
// level, and through the expand statements that reorder the search and rename the master.
#include "granite/circuit/expander/state.h"

#include "channels.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/alias_map.h>

#include <osprey/regex.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace granite::circuit::expansion {

namespace {

using hierarchy::et_alias_kind;

// None when every character is a lower-case letter (the empty name too); else every letter
// lowered.
std::optional<std::string> lower_variant(std::string const& name) {
    // Only letters pass this test, so a digit or underscore counts as not lower: "nmos" gives
    // none, "NMos" gives "nmos", and "m1" gives "m1" again, which costs the callers a second
    // look-up of the same name but cannot change their answer.
    bool all_lower = true;
    for (char const c : name) {
        // The cast matters: islower and tolower are undefined for a negative value, which a plain
        // char outside ASCII can have.
        if (std::islower(static_cast<unsigned char>(c)) == 0) {
            all_lower = false;
            break;
        }
    }
    if (all_lower) {
        return std::nullopt;
    }
    std::string lowered = name;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lowered;
}

// Ties together what one non-model look-up needs: the prefix for the block's item names, the index
// of the kind's own map in the block's aliases, and the type reported on a hit.
struct block_kind {
    char const* prefix;
    et_alias_kind alias;
    et_type type;
};

// The block kinds other than models, the IBIS buffer and devices.
std::optional<block_kind> kind_of(search_list::et_item item) {
    // An item that ends in the default is skipped by the look-up without a message, so a new kind
    // needs a case here for nested blocks and one in top_kind_of for the database.
    switch (item) {
    case search_list::itParamset:
        return block_kind{"ps", hierarchy::evAliasParamset, evParamset};
    case search_list::itSubcircuit:
        return block_kind{"sub", hierarchy::evAliasSubcircuit, evSubcircuit};
    case search_list::itHdlVerilogAParamset:
        return block_kind{"hdlvaparamset", hierarchy::evAliasHdlVaParamset, evHdlVerilogAParamset};
    case search_list::itHdlVerilogAModule:
        return block_kind{"hdlvamodule", hierarchy::evAliasHdlVaModule, evHdlVerilogAModule};
    case search_list::itHdlVerilogAMSParamset:
        return block_kind{"hdlvamsparamset", hierarchy::evAliasHdlVamsParamset,
                          evHdlVerilogAMSParamset};
    case search_list::itHdlVerilogAMSModule:
        return block_kind{"hdlvamsmodule", hierarchy::evAliasHdlVamsModule, evHdlVerilogAMSModule};
    case search_list::itHdlVerilogAMSConnectModule:
        return block_kind{"hdlvamsconnectmodule", hierarchy::evAliasHdlVamsConnectModule,
                          evHdlVerilogAMSConnectModule};
    case search_list::itHdlVerilogModule:
        return block_kind{"hdlvmodule", hierarchy::evAliasHdlVModule, evHdlVerilogModule};
    default:
        return std::nullopt;
    }
}

// The database's test and key of a top-level definition of the item's kind.
struct top_kind {
    // Pointers to members of the database class, so that one loop can serve every kind here; is
    // must have said yes to a name before key is asked for it.
    bool (hierarchical::*is)(std::string const&) const;
    std::string (hierarchical::*key)(std::string const&) const;
    et_type type;
};

// Handles the same items as kind_of. Models and the IBIS buffer are absent because
// find_top_level_block treats them in branches of their own.
std::optional<top_kind> top_kind_of(search_list::et_item item) {
    switch (item) {
    case search_list::itParamset:
        return top_kind{&hierarchical::is_paramset, &hierarchical::get_paramset_nested_name,
                        evParamset};
    case search_list::itSubcircuit:
        return top_kind{&hierarchical::is_subcircuit, &hierarchical::get_subcircuit_nested_name,
                        evSubcircuit};
    case search_list::itHdlVerilogAParamset:
        return top_kind{&hierarchical::is_hdl_va_paramset,
                        &hierarchical::get_hdl_va_paramset_nested_name, evHdlVerilogAParamset};
    case search_list::itHdlVerilogAModule:
        return top_kind{&hierarchical::is_hdl_va_module,
                        &hierarchical::get_hdl_va_module_nested_name, evHdlVerilogAModule};
    case search_list::itHdlVerilogAMSParamset:
        return top_kind{&hierarchical::is_hdl_vams_paramset,
                        &hierarchical::get_hdl_vams_paramset_nested_name, evHdlVerilogAMSParamset};
    case search_list::itHdlVerilogAMSModule:
        return top_kind{&hierarchical::is_hdl_vams_module,
                        &hierarchical::get_hdl_vams_module_nested_name, evHdlVerilogAMSModule};
    case search_list::itHdlVerilogAMSConnectModule:
        return top_kind{&hierarchical::is_hdl_vams_connect_module,
                        &hierarchical::get_hdl_vams_connect_module_nested_name,
                        evHdlVerilogAMSConnectModule};
    case search_list::itHdlVerilogModule:
        return top_kind{&hierarchical::is_hdl_v_module, &hierarchical::get_hdl_v_module_nested_name,
                        evHdlVerilogModule};
    default:
        return std::nullopt;
    }
}

// Appended to a model's name in the first pass when mismatch_first is set: "nmos" is then sought
// as "nmos_mm" before it is sought as "nmos".
constexpr char const* csMismatchFirstSuffix = "_mm";

// Whether a look-up in the map returns the name asked for, whatever the name: neither the map
// nor any of its parents holds an alias (so none can be ambiguous either).
bool holds_no_alias(granite::alias_map const& map) {
    // The parents count too: an alias held by an outer map could still rename the name, and the
    // shortcut in defines_nothing would then miss a definition.
    for (granite::alias_map const* m = &map; m != nullptr; m = m->parent) {
        if (!m->aliases.empty()) {
            return false;
        }
    }
    return true;
}

// Whether the block defines nothing inside itself and renames nothing: every key looked up
// in it is then empty. Most subcircuit bodies are such blocks, and each instance inside them
// asks every level of its chain for every kind of its search list.
bool defines_nothing(hierarchy::block const& b) {
    if (!b.nested_item_names.empty()) {
        return false;
    }
    if (b.aliases.empty()) {
        return true;
    }
    for (std::size_t kind = 0; kind < b.aliases.size(); ++kind) {
        if (!holds_no_alias(b.aliases[kind])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Tries the items in the order of the list and returns the first hit as key, found flag and type;
// inside one item the exact spelling goes before the lowered one. Only this state's own block is
// asked, and find_nested_block does the walk along the chain.
state::block_result state::find_nested_block_at_this_level(std::string const& wanted,
                                                           search_list const& list,
                                                           std::string const& suffix) {
    if (block == nullptr) {
        return {"", false, evUnknown};
    }
    if (defines_nothing(*block)) {
        // The same walk without the look-ups: the model item still notes its suffix, and the
        // IBIS buffer needs no definition.
        for (auto const item : list.items) {
            // The suffix must be noted here as in the full loop below, or model_suffix would
            // depend on which of the two paths a block took. The order of the items counts as
            // well: an IBIS buffer listed before the model returns before anything is noted.
            if (item == search_list::itModel) {
                if (!suffix.empty()) {
                    model_suffix = suffix;
                }
            } else if (item == search_list::itIbisBuffer && wanted == "ibis_buffer") {
                return {"ibis_buffer", true, evIbisBuffer};
            }
        }
        return {"", false, evUnknown};
    }
    auto const variant = lower_variant(wanted);
    for (auto const item : list.items) {
        std::string key;
        et_type type = evUnknown;
        if (item == search_list::itModel) {
            // The suffix alone decides the type: with one, a hit is reported as evModelMismatch,
            // whichever spelling of the name was found.
            type = suffix.empty() ? evModel : evModelMismatch;
            // Noted before the look-up and whether or not it hits; an empty suffix leaves the
            // earlier value in place.
            if (!suffix.empty()) {
                model_suffix = suffix;
            }
            key = block->get_nested_model_name(wanted + suffix);
            // The name is lowered but the suffix is added as it stands: "NMOS" with "_mm" is tried
            // as "NMOS_mm" and then as "nmos_mm".
            if (key.empty() && variant) {
                key = block->get_nested_model_name(*variant + suffix);
            }
        } else if (item == search_list::itIbisBuffer) {
            if (wanted == "ibis_buffer") {
                key = "ibis_buffer";
                type = evIbisBuffer;
            }
        } else if (auto const kind = kind_of(item)) {
            type = kind->type;
            // Each kind renames through its own map, so an alias for a subcircuit has no effect on
            // a paramset of the same name. The suffix is left out here, since it belongs to models
            // alone.
            auto const& aliases = block->aliases[kind->alias];
            key = block->get_nested_item_name(kind->prefix, aliases.lookup(wanted, false));
            if (key.empty() && variant) {
                key = block->get_nested_item_name(kind->prefix, aliases.lookup(*variant, false));
            }
        }
        // An empty key means a miss and lets the next item try, so a name defined as two kinds in
        // one block goes to the kind listed first.
        if (!key.empty()) {
            return {key, true, type};
        }
    }
    return {"", false, evUnknown};
}

// Walks outward from this state and tries the whole list at one level before moving to the next. A
// nearer definition therefore wins over a farther one even if its kind stands later in the list:
// with the order model, subcircuit, an inner subcircuit "x" hides an outer model "x".
state::block_result state::find_nested_block(std::string const& wanted, search_list const& list,
                                             std::string const& suffix) {
    for (state* s = this; s != nullptr; s = s->next) {
        auto result = s->find_nested_block_at_this_level(wanted, list, suffix);
        if (std::get<1>(result)) {
            // The look-up noted the suffix in the state where the hit was made; it is copied so
            // that the state that asked holds it too.
            if (s != this) {
                model_suffix = s->model_suffix;
            }
            return result;
        }
    }
    return {"", false, evUnknown};
}

state::block_result state::find_nested_block(std::string const& wanted, search_list const& list) {
    // The suffixed pass covers the entire chain before the plain one begins, so an outer "nmos_mm"
    // is preferred to an inner "nmos". The other kinds ignore the suffix, so the first pass can
    // already end at one of them.
    if (mismatch_first) {
        auto result = find_nested_block(wanted, list, csMismatchFirstSuffix);
        if (std::get<1>(result)) {
            return result;
        }
        return find_nested_block(wanted, list, "");
    }
    return find_nested_block(wanted, list, mismatch_suffix);
}

// Works like the nested look-up but asks the database directly, with no chain and no alias maps.
// The first item of the list that knows the name wins, and the key returned belongs to the
// spelling that matched.
state::block_result state::find_top_level_block(hierarchical const& db, std::string const& wanted,
                                                search_list const& list,
                                                std::string const& suffix) {
    auto const variant = lower_variant(wanted);
    for (auto const item : list.items) {
        if (item == search_list::itModel) {
            et_type const type = suffix.empty() ? evModel : evModelMismatch;
            if (!suffix.empty()) {
                model_suffix = suffix;
            }
            if (db.is_model(wanted + suffix)) {
                return {db.get_model_nested_name(wanted + suffix), true, type};
            }
            // Here the lowered spelling is tried only with case_insensitive set; the nested
            // look-up tries it without asking for that flag.
            if (case_insensitive && variant && db.is_model(*variant + suffix)) {
                return {db.get_model_nested_name(*variant + suffix), true, type};
            }
        } else if (item == search_list::itIbisBuffer) {
            if (wanted == "ibis_buffer") {
                return {"ibis_buffer", true, evIbisBuffer};
            }
        } else if (auto const kind = top_kind_of(item)) {
            if ((db.*kind->is)(wanted)) {
                return {(db.*kind->key)(wanted), true, kind->type};
            }
            if (case_insensitive && variant && (db.*kind->is)(*variant)) {
                return {(db.*kind->key)(*variant), true, kind->type};
            }
        }
    }
    return {"", false, evUnknown};
}

state::block_result state::find_top_level_block(hierarchical const& db, std::string const& wanted,
                                                search_list const& list) {
    // The same two passes as for nested blocks: the plain names get their turn only if no item of
    // the list was found in the suffixed pass.
    if (mismatch_first) {
        auto result = find_top_level_block(db, wanted, list, csMismatchFirstSuffix);
        if (std::get<1>(result)) {
            return result;
        }
        return find_top_level_block(db, wanted, list, "");
    }
    return find_top_level_block(db, wanted, list, mismatch_suffix);
}

namespace {

// The characters the Perl grammar gives a meaning of their own outside a bracket expression.
bool is_special(char c) {
    // The string_view ends before the literal's terminating zero, so a zero character is not taken
    // for a special one; is_printable turns it away instead.
    return std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos;
}

// Printable and not a space: no line separator, nothing outside ASCII.
bool is_printable(char c) {
    return c > ' ' && c < '\x7f';
}

} // namespace

// The expression is compiled first in any case, so a malformed pattern throws here. The scan then
// looks for a plain text with optional anchors, which search can compare without the expression.
// For "^x1\.r$" it sets at_start_, collects "x1.r" with the escaped dot as a dot, and sets at_end_
// at the final dollar.
instance_pattern::instance_pattern(std::string const& text)
    : compiled_(text, osprey::regex::evPerl) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == '^') {
        at_start_ = true;
        i = 1;
    }
    for (; i < text.size(); ++i) {
        char const c = text[i];
        // Only an escaped special character stands for itself. In "\d", or with a backslash at the
        // very end, this test fails and the backslash falls through to the return, since it is
        // special too.
        if (c == '\\' && i + 1 < text.size() && is_special(text[i + 1])) {
            literal_.push_back(text[++i]);
        } else if (c == '$' && i + 1 == text.size()) {
            at_end_ = true;
        } else if (is_printable(c) && !is_special(c)) {
            literal_.push_back(c);
        } else {
            // literal_ and the anchors may be half filled at this point; that does no harm because
            // search looks at them only when plain_ is set, which happens after a complete scan.
            return; // an expression proper: search runs it
        }
    }
    // An empty pattern, "^" and "$" leave no text to compare and stay with the expression.
    plain_ = !literal_.empty();
}

bool instance_pattern::search(std::string_view name) const {
    // A text with a line separator goes to the expression: ^ and $ match beside one.
    if (!plain_ || !std::all_of(name.begin(), name.end(),
                                [](char c) { return c == ' ' || is_printable(c); })) {
        return compiled_.search(name);
    }
    // The four cases mirror the anchors: "^x1$" takes "x1" alone, "^x1" also "x12", "x1$" also
    // "ax1", and "x1" without anchors any name that contains it.
    if (at_start_ && at_end_) {
        return name == literal_;
    }
    if (at_start_) {
        return name.starts_with(literal_);
    }
    if (at_end_) {
        return name.ends_with(literal_);
    }
    return name.find(literal_) != std::string_view::npos;
}

// Compiles each pattern once and keeps ownership; callers get a plain pointer into the cache. Null
// means the pattern is malformed.
instance_pattern const* pattern_cache::get(std::string const& pattern,
                                           std::string const& location) {
    auto const found = compiled_.find(pattern);
    if (found != compiled_.end()) {
        return found->second.get();
    }
    std::unique_ptr<instance_pattern> compiled;
    try {
        compiled = std::make_unique<instance_pattern>(pattern);
    } catch (std::runtime_error const& e) {
        // Only a pattern error becomes a message. Any other runtime error leaves the method before
        // anything is stored, so a later call tries the same pattern again.
        if (!osprey::regex::is_pattern_error(e))
            throw; // not the pattern's fault
        channels::send_error(status, "EXPANDER-57", pattern, std::string(e.what()), location);
    }
    // A malformed pattern is stored as null, so the error is sent once, with the location of the
    // statement that used it first, and not again for each instance tested.
    return compiled_.emplace(pattern, std::move(compiled)).first->second.get();
}

// The expression is built from the text on the first request and reused afterwards; the reference
// points into the cache and must not outlive it.
granite::expression const& pattern_cache::expression(std::string const& text) {
    auto found = expressions_.find(text);
    if (found == expressions_.end()) {
        found = expressions_.emplace(text, granite::expression(text)).first;
    }
    return found->second;
}

bool state::expand_applies(hierarchy::expand const& e, std::string const& master,
                           std::string const& instance) const {
    // Both conditions of a statement must hold, and an empty one holds for everything. The master
    // is compared exactly, while the instance pattern is searched for, so without anchors it can
    // match in the middle of a name.
    if (!e.master.empty() && e.master != master) {
        return false;
    }
    if (e.inst.empty()) {
        return true;
    }
    if (!patterns) {
        patterns = std::make_shared<pattern_cache>();
    }
    instance_pattern const* pattern = patterns->get(e.inst, e.get_parser_info());
    // A malformed pattern makes the statement apply to no instance, rather than to all of them.
    return pattern != nullptr && pattern->search(instance);
}

// Applies the statements of one list by rank: an instance pattern beats a master, and a master
// beats a statement with neither. It returns false when two statements of the same rank apply. By
// then target, new_master and list may already hold changes from earlier statements, so the caller
// passes working copies of the last two.
bool state::process_expands(std::string const& master, std::string const& instance,
                            expand_list const& expands, state& target, std::string& new_master,
                            search_list& list, bool& matched) const {
    enum { pattern_kind = 0, master_kind = 1, global_kind = 2 };
    bool applied[3] = {false, false, false};
    for (auto const& e : expands) {
        if (!expand_applies(e, master, instance)) {
            continue;
        }
        // A smaller number is a higher rank. A statement with both an instance pattern and a
        // master ranks as a pattern.
        int const kind = !e.inst.empty()     ? pattern_kind
                         : !e.master.empty() ? master_kind
                                             : global_kind;
        if (applied[kind]) {
            return false;
        }
        bool higher = false;
        for (int k = 0; k < kind; ++k) {
            higher = higher || applied[k];
        }
        applied[kind] = true;
        matched = true;
        // The supplies are handed over before the rank is checked, so a statement that is
        // outranked still passes on its own.
        target.set_expand_supplies(e.supply_map_high, e.supply_map_low, e.supplies_high,
                                   e.supplies_low);
        // An outranked statement changes neither order nor name. If a pattern statement comes
        // first, a later global one stops here; in the opposite order both run, and the pattern's
        // new master overwrites the global one's.
        if (higher) {
            continue;
        }
        if (!e.search_order.empty()) {
            list.merge_order_from(e.search_order);
        }
        if (!e.new_master.empty()) {
            // A statement that names a master but no new one restores the original name: if a
            // global statement renamed "a" to "b", a later one for master "a" sets "a" again. With
            // neither name given, the earlier rename stays.
            new_master = e.new_master;
        } else if (!e.master.empty()) {
            new_master = e.master;
        }
    }
    return true;
}

// Goes outward from this state, and in each block takes first_expands before expands. The first
// list with a statement that applies decides alone; lists are never combined. If none applies, the
// master and list come back as they were given; the flag is false only for a conflict.
state::search_result state::find_search_list(std::string const& master, std::string const& instance,
                                             search_list const& list, state& target) const {
    for (state const* s = this; s != nullptr; s = s->next) {
        if (s->block == nullptr) {
            continue;
        }
        for (auto const* expands : {&s->block->first_expands, &s->block->expands}) {
            // Most instances meet no statement that applies: no working copy for them.
            if (std::none_of(expands->begin(), expands->end(), [&](hierarchy::expand const& e) {
                    return expand_applies(e, master, instance);
                })) {
                continue;
            }
            search_list working = list;
            std::string new_master = master;
            bool matched = false;
            if (!process_expands(master, instance, *expands, target, new_master, working,
                                 matched)) {
                return {false, "", list};
            }
            if (matched) {
                return {true, new_master, working};
            }
        }
    }
    return {true, master, list};
}

state::search_result state::find_search_list(std::string const& master, std::string const& instance,
                                             search_list const& list) {
    // The state is its own target here, so the supplies of the statements that apply are set on
    // it.
    return find_search_list(master, instance, list, *this);
}

state::block_result state::find_nested_block_from_search_list(std::string const& master,
                                                              std::string const& instance,
                                                              search_list const& list) {
    auto [ok, new_master, new_list] = find_search_list(master, instance, list, *this);
    // Set on each call, true or false, because the result alone cannot tell a conflict from a name
    // that was not found: both are the same empty triple.
    expand_conflict = !ok;
    if (!ok) {
        return {"", false, evUnknown};
    }
    // All three names take the new master before the look-up, so they keep it even when no block
    // is found.
    realmaster = new_master;
    instmaster = new_master;
    scalemaster = new_master;
    return find_nested_block(instmaster, new_list);
}

state::block_result state::find_nested_block_from_search_list(search_list const& list) {
    // Copies are needed: the overload called here assigns instmaster, and a reference to that
    // member would change along with it.
    std::string const master = instmaster;
    std::string const instance = name;
    return find_nested_block_from_search_list(master, instance, list);
}

state::block_result state::find_top_level_block_from_search_list(hierarchical const& db,
                                                                 std::string const& master,
                                                                 std::string const& instance,
                                                                 search_list const& list) {
    // The expand statements are resolved along the chain exactly as for nested blocks; only the
    // final look-up goes to the database instead.
    auto [ok, new_master, new_list] = find_search_list(master, instance, list, *this);
    expand_conflict = !ok;
    if (!ok) {
        return {"", false, evUnknown};
    }
    realmaster = new_master;
    instmaster = new_master;
    scalemaster = new_master;
    return find_top_level_block(db, instmaster, new_list);
}

state::block_result state::find_top_level_block_from_search_list(hierarchical const& db,
                                                                 search_list const& list) {
    // Starts from the current instmaster, so a rename made by an earlier look-up on this state is
    // what the expand statements see. The copy protects the argument from the assignment in the
    // overload.
    std::string const master = instmaster;
    std::string const instance = name;
    return find_top_level_block_from_search_list(db, master, instance, list);
}

} // namespace granite::circuit::expansion

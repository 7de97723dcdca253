// Parameter scopes: binding expressions against the chain, resolving a scope in repeated
// passes, reporting leftovers, and copying parameters between scopes.
#include "granite/params/scope.h"

#include "channels.h"

#include "osprey/output/proxy.h"

#include <boost/algorithm/string/predicate.hpp>

namespace granite {

namespace {

using entry_type = scope_impl::param;

// Each tolerance needs its own mode bit. The suffix test ignores case, so X_SND passes like x_snd.
bool tolerated(std::string const& name, expression::param const& p, int mode) {
    if ((mode & scope::evModeRuntime) != 0 && p.is_runtime()) {
        return true;
    }
    return (mode & scope::evModeSnd) != 0 && boost::algorithm::iends_with(name, "_snd");
}

} // namespace

// ---- binding one expression -----------------------------------------------------------------

int scope::resolve_expression(expression& e, int mode, std::string const& exclude) const {
    // The result is 2 when nothing more is needed, 1 when something was bound but more is missing,
    // and 0 when nothing changed and the expression is still incomplete. Values bound by a call
    // that returns 1 stay in the expression, so the next call goes on from there. An expression
    // with controls does not reach 2.
    bool complete = !e.has_controls();
    bool changed = false;

    // Functions first: a definition may bring in further function names, so repeat while
    // a pass defines something.
    for (bool defined = true; defined;) {
        defined = false;
        for (auto const& name : e.get_function_info(false)) {
            if (!is_function(name)) {
                complete = false;
                continue;
            }
            e.set_function(name, get_function(name));
            changed = true;
            defined = true;
        }
    }

    // The names still unbound, taken first: binding changes the parameters' records.
    std::vector<std::pair<std::string, expression::param const*>> unbound;
    for (auto const& [name, p] : e.get_params()) {
        if (!p.is_resolved()) {
            unbound.emplace_back(name, &p);
        }
    }
    for (auto const& [name, p_ptr] : unbound) {
        expression::param const& p = *p_ptr;
        auto const found = lookup_param(name, mode, exclude);
        if (!found.found()) {
            // A tolerated name stays unbound without holding the expression back: if it is the one
            // name missing, the result is still 2.
            if (!tolerated(name, p, mode)) {
                complete = false;
            }
            continue;
        }
        entry_type const& entry = *found.entry;
        scope const& holder = *found.holder;
        switch (entry.type) {
        case entry_type::evDouble:
            e.set_variable(name, holder.get_double(entry));
            changed = true;
            break;
        case entry_type::evString:
            e.set_variable(name, holder.get_string(entry));
            changed = true;
            break;
        // An unresolved text expression is taken as its own text just in literal mode; before that
        // it counts as missing, so that a later pass can supply its real value. The evExpression
        // case below has no such fallback.
        case entry_type::evStringExpression:
            if (entry.is_resolved()) {
                e.set_variable(name, *holder.get_expression(entry).eval(0));
                changed = true;
            } else if ((mode & evModeLiteral) != 0) {
                e.set_variable(name, holder.get_expression(entry).get_text());
                changed = true;
            } else {
                complete = false;
            }
            break;
        case entry_type::evExpression:
            if (entry.is_resolved()) {
                e.set_variable(name, *holder.get_expression(entry).eval(0));
                changed = true;
            } else {
                complete = false;
            }
            break;
        default:
            break;
        }
    }
    if (complete) {
        return 2;
    }
    return changed ? 1 : 0;
}

bool scope::resolve_expression(std::string const& name, int mode) {
    auto const found = params_.find(name);
    // False covers several cases: unknown here, not an expression, already resolved, or still
    // incomplete. To learn whether the parameter is usable, ask is_resolved afterwards.
    if (found == params_.end() || !found->second.is_expression() || found->second.is_resolved()) {
        return false;
    }
    expression& e = get_expression(found->second);
    // The parameter's own name is looked for outside: x = x + 1 takes the enclosing x.
    if (resolve_expression(e, mode, name) != 2) {
        return false;
    }
    // Evaluated before the flag is set, so if the evaluation throws, the parameter stays
    // unresolved. The exception leaves this method, whereas resolve_expressions turns an
    // invalid_expression into false.
    e.eval(0);
    found->second.set_resolved(true);
    return true;
}

// Repeats passes over the unresolved entries, because an expression can use another just after
// that one is resolved. With a = b+1, b = c*2 and c = 3, visited in that order, the first pass
// leaves a and resolves b to 6; the second resolves a to 7. True means that nothing is left for
// this method to bind; literal words and expressions left to the engine may still be unresolved
// then.
bool scope::resolve_expressions(int mode) {
    if (!rare_) {
        return true; // no expression was ever stored: reals and texts are resolved when set
    }
    unresolved_map pending;
    get_unresolved_expressions(pending);
    if (pending.empty()) {
        return true;
    }
    try {
        for (;;) {
            int progress = 0;
            int stuck = 0;
            bool left = false;
            for (auto it = pending.begin(); it != pending.end();) {
                param& entry = params_.at(it->first);
                expression& e = get_expression(entry);
                int const r = resolve_expression(e, mode, it->first);
                if (r == 2) {
                    if (e.is_result_ptr(0)) {
                        e.eval(0);
                    } else {
                        // Compile now, so that an expression that cannot compile (a recursive
                        // user function, say) fails the resolution instead of a later read.
                        e.init();
                    }
                    // Set at once, so that expressions visited later in this pass can already use
                    // the value.
                    entry.set_resolved(true);
                    ++progress;
                    it = pending.erase(it);
                    continue;
                }
                if (r == 0 && (mode & evModeLiteral) != 0 &&
                    entry.type == param::evStringExpression) {
                    // A word that stays literal.
                    ++stuck;
                    ++progress;
                } else if ((mode & evModeControlsLater) != 0 &&
                           e.has_only_controls((mode & evModeRuntime) != 0)) {
                    // Left to the engine, which supplies node voltages and currents.
                } else {
                    left = true;
                    if (r == 1) {
                        ++progress;
                    }
                }
                ++it;
            }
            if (!left) {
                return true;
            }
            if (progress > 0) {
                // With two literal words and one expression that cannot go on, progress and stuck
                // are both 2 and another pass would repeat this one. Had a further expression been
                // bound, progress would be 3 and a repeat could help.
                if (stuck == progress) {
                    return false;
                }
                continue;
            }
            if ((mode & evModeLiteral) != 0) {
                return false;
            }
            // Unless the caller asked for literal mode, it starts once the strict passes have
            // stalled, so a text expression that can be resolved gives its value before its bare
            // text is considered. mode is a local copy, so the caller's value is unaffected.
            mode |= evModeLiteral;
        }
    } catch (invalid_expression const&) {
        return false;
    }
}

// Undoes a resolution so that the scope can be resolved again, for example under another parent.
// Clearing the flag makes resolve_expressions take the entry up again, and the reset below deals
// with the variables bound before.
void scope::unresolve_expressions() {
    for (auto& [name, entry] : params_) {
        if (entry.is_expression()) {
            entry.set_resolved(false);
        }
    }
    if (!rare_) {
        return; // no stored expression
    }
    for (auto* store : {&rare_->expressions, &rare_->string_expressions}) {
        for (std::size_t i = 0; i < store->size(); ++i) {
            (*store)[i].reset_variables();
        }
    }
}

void scope::replace_expressions() {
    // The values are collected first, so that reading is finished before the first entry changes
    // its kind. A resolved x = 2*3 ends as the real 6, unlocked, in a new slot of doubles_.
    std::vector<std::pair<std::string, double>> values;
    for (auto const& [name, entry] : params_) {
        if (entry.is_expression() && entry.is_resolved()) {
            values.emplace_back(name, get_double(name));
        }
    }
    for (auto const& [name, v] : values) {
        set_param(name, v, false);
    }
}

// ---- what is left ---------------------------------------------------------------------------

scope::unresolved_map scope::get_unresolved_expressions() const {
    unresolved_map map;
    for (auto const& [name, entry] : params_) {
        if (entry.is_resolved() || !entry.is_expression()) {
            continue;
        }
        auto const unbound =
            get_expression(entry).get_param_names(false, expression::param::evNormal);
        // A text expression with a single unbound word stands for that word.
        if (entry.type == param::evStringExpression && unbound.size() == 1) {
            continue;
        }
        map.emplace(name, &entry);
    }
    return map;
}

void scope::get_unresolved_expressions(unresolved_map& map) const {
    for (auto const& [name, entry] : params_) {
        // Reals and texts carry the flag from the moment they are stored and so are passed over. A
        // name already in the map keeps its old pointer, since emplace does not replace.
        if (!entry.is_resolved()) {
            map.emplace(name, &entry);
        }
    }
}

std::set<std::string> scope::get_expression_variables() const {
    std::set<std::string> names;
    for (auto const& [name, entry] : params_) {
        if (entry.is_expression()) {
            for (auto const& n :
                 get_expression(entry).get_param_names(false, expression::param::evNormal)) {
                names.insert(n);
            }
        }
    }
    return names;
}

// Sends one packet per parameter: an unresolved x that lacks a and b is reported as x with the
// text "a, b". The text is empty when no name is unbound.
void scope::report_unresolved_errors() const {
    for (auto const& [name, entry] : get_unresolved_expressions()) {
        std::string missing;
        for (auto const& [unbound, runtime] :
             get_expression(*entry).get_param_info(false, expression::param::evNormal)) {
            if (!missing.empty()) {
                missing += ", ";
            }
            missing += unbound;
        }
        expression_impl::channels::packet_error().do_named_packet("SCOPE-1", name, missing);
    }
}

// ---- copying --------------------------------------------------------------------------------

void scope::append_value_of(scope const& other, param const& e, param::et_type kind) {
    // The caller must take slot_count(kind) for its entry's index before this append; afterwards
    // the count is one too high.
    switch (kind) {
    case param::evDouble:
        doubles_.push_back(other.doubles_.at(e.index));
        break;
    case param::evString:
        strings_.push_back(other.strings_.at(e.index));
        break;
    case param::evExpression:
        rare().expressions.push_back(other.held().expressions.at(e.index));
        break;
    case param::evStringExpression:
        rare().string_expressions.push_back(other.held().string_expressions.at(e.index));
        break;
    default:
        break;
    }
}

// Both entries must be of the same kind, because the switch looks at e.type and then applies
// mine.index to that same store.
void scope::overwrite_value_of(param const& mine, scope const& other, param const& e) {
    switch (e.type) {
    case param::evDouble:
        doubles_.at(mine.index) = other.doubles_.at(e.index);
        break;
    case param::evString:
        strings_.at(mine.index) = other.strings_.at(e.index);
        break;
    case param::evExpression:
        rare().expressions.at(mine.index) = other.held().expressions.at(e.index);
        break;
    case param::evStringExpression:
        rare().string_expressions.at(mine.index) = other.held().string_expressions.at(e.index);
        break;
    default:
        break;
    }
}

// Merges other into this scope: missing names are added, present ones overwritten unless locked,
// undefined ones skipped. The locks of other are not carried over; lock_them decides.
void scope::copy_entries_from(scope const& other, bool lock_them) {
    // When copying from itself, read a snapshot so that appending does not feed itself.
    scope const snapshot_holder = &other == this ? other : scope();
    scope const& source = &other == this ? snapshot_holder : other;
    for (auto const& [name, theirs] : source.params_) {
        param::et_type const kind = theirs.type;
        if (kind == param::evUndefined) {
            continue;
        }
        std::uint64_t const n = slot_count(kind);
        auto [it, added] = params_.try_emplace(name, 0U, kind, n);
        param& mine = it->second;
        bool const value_kind = kind == param::evDouble || kind == param::evString;
        if (!added && mine.is_locked()) {
            continue;
        }
        if (!added && mine.type == kind) {
            overwrite_value_of(mine, source, theirs);
        } else {
            mine.index = n;
            append_value_of(source, theirs, kind);
            mine.type = kind;
        }
        // Copied expressions count as unresolved even if they were resolved in the source, because
        // they now have to be bound against this scope and its chain.
        mine.set_resolved(value_kind);
        if (lock_them) {
            mine.set_locked(true);
        }
    }
    for (auto const& [name, f] : source.held().functions) {
        set_function(name, f);
    }
}

bool scope::copy_from(scope const& other) {
    copy_entries_from(other, false);
    return true;
}

// Copies results instead of expressions: a resolved expression arrives as a real or a text, so the
// copy no longer depends on the source's chain. A resolved x = 2*3 becomes the real 6.
bool scope::copy_values_from(scope const& other) {
    scope const snapshot_holder = &other == this ? other : scope();
    scope const& source = &other == this ? snapshot_holder : other;
    for (auto const& [name, theirs] : source.params_) {
        param::et_type kind = param::evUndefined;
        switch (theirs.type) {
        case param::evDouble:
            kind = param::evDouble;
            break;
        case param::evString:
            kind = param::evString;
            break;
        case param::evStringExpression:
            if (theirs.is_resolved()) {
                kind = source.get_expression(theirs).eval(0)->is_text() ? param::evString
                                                                        : param::evDouble;
            } else {
                kind = param::evString;
            }
            break;
        case param::evExpression:
            kind = source.get_expression(theirs).eval(0)->is_text() ? param::evString
                                                                    : param::evDouble;
            break;
        default:
            continue;
        }
        std::uint64_t const n = slot_count(kind);
        auto [it, added] = params_.try_emplace(name, 0U, kind, n);
        param& mine = it->second;
        if (!added && mine.is_locked()) {
            continue;
        }
        bool const same = !added && mine.type == kind;
        if (kind == param::evDouble) {
            double const v = source.get_double(theirs);
            if (same) {
                doubles_.at(mine.index) = v;
            } else {
                mine.index = n;
                doubles_.push_back(v);
            }
        } else {
            std::string v = source.get_string(theirs);
            if (same) {
                strings_.at(mine.index) = std::move(v);
            } else {
                mine.index = n;
                strings_.push_back(std::move(v));
            }
        }
        mine.type = kind;
        mine.set_resolved(true);
    }
    for (auto const& [name, f] : source.held().functions) {
        set_function(name, f);
    }
    return true;
}

bool scope::flatten_into(scope& target) const {
    // Outer scopes go first, so nearer ones overwrite them: with x = 1 in the parent and x = 2
    // here, target ends with 2. The exception is a parameter locked in target, which keeps its
    // value.
    if (parent_ != nullptr && !parent_->flatten_into(target)) {
        return false;
    }
    return target.copy_values_from(*this);
}

bool scope::override_from(scope const& other, scope const* parent, int mode) {
    // The parent comes first, since the resolution at the end binds against it, and since a
    // refused parent then throws before anything is copied. The copies are locked, so later plain
    // copies into this scope do not replace them.
    set_parent(parent);
    copy_entries_from(other, true);
    return resolve_expressions(mode);
}

bool scope::override_param_from(std::string const& name, scope const& other,
                                std::string const& source) {
    auto const found = other.params_.find(source);
    if (found == other.params_.end() || !found->second.is_resolved() ||
        found->second.type == param::evUndefined) {
        return false;
    }
    param const& theirs = found->second;
    // Read before anything changes here: other may be this scope.
    double number = 0.0;
    std::string text;
    param::et_type kind = theirs.type;
    switch (theirs.type) {
    case param::evDouble:
        number = other.doubles_.at(theirs.index);
        break;
    case param::evString:
        text = other.strings_.at(theirs.index);
        break;
    default: {
        expression_value const* v = other.get_expression(theirs).eval(0);
        if (v->is_text()) {
            kind = param::evString;
            text = v->get_string();
        } else {
            kind = param::evDouble;
            number = v->is_real() ? v->get_double() : 0.0;
        }
        break;
    }
    }
    std::uint64_t const n = theirs.type == param::evString ? strings_.size() : doubles_.size();
    auto [it, added] = params_.try_emplace(name, 0U, theirs.type, n);
    param& mine = it->second;
    // A slot is reused just when both sides hold the same plain kind. Otherwise the value is
    // appended: with two reals stored, the result of 2*3 goes to slot 2, and the entry is turned
    // to evDouble.
    bool const overwrite = !added && mine.type == theirs.type &&
                           (theirs.type == param::evDouble || theirs.type == param::evString);
    if (overwrite) {
        if (kind == param::evDouble) {
            doubles_.at(mine.index) = number;
        } else {
            strings_.at(mine.index) = text;
        }
    } else if (kind == param::evDouble) {
        mine.index = doubles_.size();
        doubles_.push_back(number);
    } else {
        mine.index = strings_.size();
        strings_.push_back(text);
    }
    mine.type = kind;
    mine.set_resolved(true);
    return true;
}

void scope::add_param_prefix(std::string const& prefix) {
    // Keys of a map cannot be changed in place, so the map is rebuilt; the entries keep their
    // indices and flags, and the stores are untouched. Expressions that mention the old names are
    // not rewritten, and pointers to the old entries no longer hold.
    param_map renamed;
    for (auto const& [name, entry] : params_) {
        renamed.emplace(prefix + name, entry);
    }
    params_ = std::move(renamed);
}

} // namespace granite

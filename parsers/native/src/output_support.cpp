/*
 * Builds the subtrees of output variables in plain container nodes: a group holds values, a value
 * holds entries, and an entry holds named attributes such as type, match and matchtype. Signals
 * are made first, then joined with a kind into a value, optionally regrouped by rewritten_group,
 * and finally turned into evOutput nodes by punch_outputs. The marker attributes changed_to_xi and
 * changed_to_xp, set in kind_with_signals, carry a guessed kind to these later steps, which undo,
 * keep or drop it. Raw pointers passed in are consumed, and the caller owns the node that comes
 * back.
 */
#include "output_support.h"

#include "voltaic3_driver.h"

#include <granite/ast/info.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

using node_ptr = std::unique_ptr<ast::node>;

// A separate list of the child pointers, empty for a childless node. The nodes still belong to n,
// so the pointers must not outlive it.
std::vector<ast::node*> children(ast::node const& n) {
    if (!n.has_children())
        return {};
    return {n.get_children().begin(), n.get_children().end()};
}

ast::node* attribute(std::string const& name, ast::et_node_type type, std::string const& value) {
    auto* a = new ast::node(ast::evNamedValue, name);
    a->add_child(type, value);
    return a;
}

// An attribute without children reads as an empty text, so comparisons with a kind simply fail
// instead of reaching for a missing child.
std::string first_value(ast::node const& attr) {
    return attr.has_children() ? attr[0]->get_value() : std::string();
}

// Decides in kind_with_signals whether a modifier is stored as diff. The match is exact, so kinds
// must arrive in lower case.
bool is_voltage(std::string const& kind) {
    for (char const* v : {"v", "vi", "vr", "vm", "vp", "vdb", "vgd"})
        if (kind == v)
            return true;
    return false;
}

// Moves the children of a node out of it, in order, as owned pointers.
std::vector<node_ptr> release_children(ast::node& n) {
    // The children pass through a temporary holder and are copied from it. The results are
    // therefore new objects: n ends up empty, and pointers taken to its children before the call
    // must not be used afterwards.
    ast::node holder;
    holder.take_children(n);
    std::vector<node_ptr> out;
    for (auto* child : children(holder))
        out.emplace_back(new ast::node(*child));
    return out;
}

} // namespace

ast::node* signal_of(ast::node* attr) {
    auto* s = new ast::node();
    s->add_child(attr);
    return s;
}

ast::node* add_modifier(ast::node* signal, std::string const& text) {
    signal->add_child(ast::evOutputModifier, text);
    return signal;
}

ast::node* pattern_signal(voltaic3_driver& driver, std::string* pattern,
                          std::string const& matchtype) {
    std::unique_ptr<std::string> owned(pattern);
    std::string text = *owned;
    driver.prepare_expression(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto* s = signal_of(attribute("match", ast::evStringValue, text));
    s->add_child(attribute("matchtype", ast::evStringValue, matchtype));
    return s;
}

// The type "x_base" is a placeholder that kind_with_signals later replaces, since the kind is not
// known here. The name may be null, the depth may not.
ast::node* topx_signal(std::string* name, std::string* depth) {
    std::unique_ptr<std::string> owned_name(name), owned_depth(depth);
    auto s = std::make_unique<ast::node>();
    s->add_child(attribute("type", ast::evStringValue, "x_base"));
    // Only the exact text "0" comes here; "00" goes on and is refused by the test for zero below.
    if (*owned_depth == "0") {
        s->add_child(attribute("matchtype", ast::evStringValue, "hier_start"));
        return s.release();
    }
    std::uint64_t n = 0;
    auto const* first = owned_depth->data();
    auto const* last = first + owned_depth->size();
    auto const r = std::from_chars(first, last, n);
    // The whole text must be a number that fits: "3a", "-1" and an overflowing value all throw.
    // Refusing zero also keeps n - 1 below from wrapping around to a huge depth. The owned texts
    // and the half-built signal are freed on the throw.
    if (r.ec != std::errc() || r.ptr != last || n == 0)
        throw std::out_of_range("hierarchy depth out of range: " + *owned_depth);
    if (owned_name) {
        std::string lowered = *owned_name;
        for (auto& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s->add_child(attribute("match", ast::evStringValue, lowered));
    }
    s->add_child(attribute("matchtype", ast::evStringValue, "top"));
    // Written depths count from 1 and stored ones from 0, so "3" becomes topn 2.
    s->add_child(attribute("topn", ast::evIntegerValue, std::to_string(n - 1)));
    return s.release();
}

// Makes one entry per signal in two passes over its attributes: the first notes which ones are
// present, the second copies them and decides what to leave out or add. Of the kind only its text
// is used.
ast::node* kind_with_signals(ast::node* kind, ast::node* signals) {
    node_ptr owned_kind(kind), owned_signals(signals);
    std::string const k = first_value(*owned_kind);
    auto value = std::make_unique<ast::node>();
    for (auto* s : children(*owned_signals)) {
        bool has_type = false, x_base = false, has_match = false, has_matchtype = false;
        std::string m;
        for (auto* c : children(*s)) {
            if (c->get_type() != ast::evNamedValue)
                continue;
            if (c->get_value() == "type") {
                has_type = true;
                x_base = x_base || first_value(*c) == "x_base";
            }
            // The first match decides the type; later ones are still copied but not examined.
            if (c->get_value() == "match" && !has_match) {
                has_match = true;
                m = first_value(*c);
            }
            if (c->get_value() == "matchtype")
                has_matchtype = true;
        }
        auto* e = value->add_child(new ast::node());
        auto modifiers = std::make_unique<ast::node>(ast::evNamedValue, "modifiers");
        for (auto* c : children(*s)) {
            if (c->get_type() == ast::evOutputModifier) {
                std::string const t = c->get_value();
                // The modifier "ta" becomes the flag timeavg for any kind. Other modifiers become
                // diff attributes for voltage kinds and are gathered under "modifiers" for the
                // rest, such as "i".
                if (t == "ta")
                    e->add_child(attribute("timeavg", ast::evIntegerValue, "1"));
                else if (is_voltage(k))
                    e->add_child(attribute("diff", ast::evStringValue, t));
                else
                    modifiers->add_child(ast::evStringValue, t);
                continue;
            }
            // For currents and powers "allx" is not a name to match but a request for the x kind,
            // so i with match "allx" ends as type xi without a match.
            if (c->get_value() == "match" && (k == "i" || k == "p") && m == "allx")
                continue;
            if (x_base && c->get_value() == "type")
                continue;
            e->add_child(*c);
        }
        // Without a type of its own the entry gets the kind, unless an i or p signal names an
        // instance whose last path part starts with x. For kind i, "x1.r3" has the tail "r3" and
        // stays i, while "r1.x2" has the tail "x2" and becomes xi. With a matchtype present the
        // text is a pattern, so its letters prove nothing and are not looked at.
        if (!has_type) {
            std::string n = k;
            if (has_match && (k == "i" || k == "p")) {
                std::string const x = k == "i" ? "xi" : "xp";
                if (m == "allx") {
                    n = x;
                } else if (!has_matchtype) {
                    auto const dot = m.rfind('.');
                    std::string const tail = dot == std::string::npos ? m : m.substr(dot + 1);
                    if (!tail.empty() && (tail[0] == 'x' || tail[0] == 'X')) {
                        n = x;
                        // The marker has to be added before the type, because rewritten_group
                        // walks the attributes in order and must have seen it when it reaches the
                        // type.
                        e->add_child(attribute("changed_to_" + x, ast::evIntegerValue, "1"));
                    }
                }
            }
            e->add_child(attribute("type", ast::evStringValue, n));
        }
        // Replaces the placeholder skipped above: i gives xi, p gives xp, and another kind such as
        // v is used as it is.
        if (x_base)
            e->add_child(attribute("type", ast::evStringValue,
                                   k == "i"   ? "xi"
                                   : k == "p" ? "xp"
                                              : k));
        if (modifiers->has_children())
            e->add_child(modifiers.release());
    }
    return value.release();
}

ast::node* kind_without_signals(ast::node* kind) {
    node_ptr owned(kind);
    auto value = std::make_unique<ast::node>();
    auto* e = value->add_child(new ast::node());
    // This kind is replaced by a fixed pair of attributes, and its node is freed; another kind
    // node moves into the entry unchanged.
    if (first_value(*owned) == "srcnoise") {
        e->add_child(attribute("type", ast::evStringValue, "dvnoise"));
        e->add_child(attribute("matchtype", ast::evStringValue, "hier_start"));
    } else {
        e->add_child(owned.release());
    }
    return value.release();
}

// Here the signals supply modifiers rather than names: the values inside their named attributes
// are read as modifier texts, and the attribute names play no part.
ast::node* kind_with_modifiers(ast::node* kind, ast::node* signals) {
    node_ptr owned_kind(kind), owned_signals(signals);
    auto value = std::make_unique<ast::node>();
    for (auto* s : children(*owned_signals)) {
        auto* e = value->add_child(new ast::node());
        auto modifiers = std::make_unique<ast::node>(ast::evNamedValue, "modifiers");
        for (auto* c : children(*s)) {
            if (c->get_type() != ast::evNamedValue)
                continue;
            for (auto* v : children(*c)) {
                if (v->get_value() == "ta")
                    e->add_child(attribute("timeavg", ast::evIntegerValue, "1"));
                else
                    modifiers->add_child(ast::evStringValue, v->get_value());
            }
        }
        // Passed by reference because the same kind is needed again for the next signal; releasing
        // the pointer would serve only one entry.
        e->add_child(*owned_kind);
        if (modifiers->has_children())
            e->add_child(modifiers.release());
    }
    return value.release();
}

// Folds two signals into one entry of type dvd. Numerator attributes keep their names, while those
// of the denominator are renamed to "dvd" so that the two cannot be confused: match "out" over
// match "in" gives match "out" and dvd "in". Modifiers go to diff for the numerator and to dvdmod
// for the denominator.
ast::node* derivative_value(ast::node* numerator, ast::node* denominator) {
    node_ptr a(numerator), b(denominator);
    auto value = std::make_unique<ast::node>();
    auto* e = value->add_child(new ast::node());
    e->add_child(attribute("type", ast::evStringValue, "dvd"));
    for (auto& c : release_children(*a)) {
        if (c->get_type() == ast::evOutputModifier)
            e->add_child(attribute("diff", ast::evStringValue, c->get_value()));
        else
            e->add_child(c.release());
    }
    auto dvdmod = std::make_unique<ast::node>(ast::evNamedValue, "dvdmod");
    for (auto* c : children(*b)) {
        if (c->get_type() == ast::evOutputModifier) {
            dvdmod->add_child(ast::evStringValue, c->get_value());
        } else {
            auto* copy = e->add_child(*c);
            copy->set_value("dvd");
        }
    }
    if (dvdmod->has_children())
        e->add_child(dvdmod.release());
    return value.release();
}

ast::node* expression_value(voltaic3_driver& driver, std::string* expression,
                            voltaic3_parser::location_type const& where) {
    std::unique_ptr<std::string> owned(expression);
    std::string text = *owned;
    driver.prepare_expression(text);
    auto value = std::make_unique<ast::node>();
    auto* e = value->add_child(new ast::node());
    auto* expr = e->add_child(ast::evNamedValue, "expr")->add_child(ast::evExpressionValue, text);
    expr->set_parser_info(voltaic3_driver::node_location(where));
    return value.release();
}

// Puts the lower-cased alias in front of the attributes of the inner value's first entry. An inner
// value without entries gives an entry with the alias alone.
ast::node* alias_value(std::string* alias, ast::node* inner) {
    std::unique_ptr<std::string> owned_alias(alias);
    node_ptr owned(inner);
    std::string name = *owned_alias;
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = std::make_unique<ast::node>();
    auto* e = value->add_child(new ast::node());
    e->add_child(attribute("alias", ast::evStringValue, name));
    if (owned->has_children())
        e->take_children(*(*owned)[0]);
    return value.release();
}

ast::node* bare_kind_value(ast::node* kind) {
    auto value = std::make_unique<ast::node>();
    value->add_child(new ast::node())->add_child(kind);
    return value.release();
}

// Gives each old entry a new value of its own and rewrites its type on the way. For an entry
// marked changed_to_xi, evAll and evExcept take the type back to i, while evAllx keeps xi. An
// entry marked changed_to_xp goes back to p only under evAll.
ast::node* rewritten_group(et_group_rewrite rewrite, ast::node* values) {
    node_ptr owned(values);
    auto group = std::make_unique<ast::node>();
    for (auto* item : children(*owned))
        for (auto* old_entry : children(*item)) {
            auto* entry = group->add_child(new ast::node())->add_child(new ast::node());
            std::string pending;
            bool has_matchtype = false;
            for (auto& a : release_children(*old_entry)) {
                std::string const name = a->get_value();
                bool const drops_xi =
                    name == "changed_to_xi" && rewrite != et_group_rewrite::evAllx;
                bool const drops_xp = name == "changed_to_xp" && rewrite == et_group_rewrite::evAll;
                if (drops_xi || drops_xp) {
                    // Remembers the original kind until the type attribute arrives, which relies
                    // on the marker standing before the type.
                    pending.assign(1, drops_xi ? 'i' : 'p');
                    continue;
                }
                if (name == "type" && a->has_children()) {
                    if (!pending.empty()) {
                        (*a)[0]->set_value(pending);
                        pending.clear();
                    } else if (rewrite == et_group_rewrite::evAllx) {
                        // An unmarked type is widened only for evAllx: i becomes xi and p becomes
                        // xp, while other kinds stay.
                        std::string const k = (*a)[0]->get_value();
                        if (k == "i")
                            (*a)[0]->set_value("xi");
                        if (k == "p")
                            (*a)[0]->set_value("xp");
                    }
                }
                if (name == "matchtype")
                    has_matchtype = true;
                entry->add_child(a.release());
            }
            if (!has_matchtype)
                entry->add_child(attribute("matchtype", ast::evStringValue, "hier_start"));
        }
    return group.release();
}

namespace {

// An entry without a type gives an empty text, so two such entries count as the same kind in
// punch_outputs.
std::string entry_kind(ast::node const& entry) {
    for (auto* a : children(entry))
        if (a->get_value() == "type")
            return first_value(*a);
    return {};
}

// Every entry of every value of every group, in order.
template <class F> void for_each_entry(ast::node const& list, F f) {
    // The list is const but the entries reach f as changeable nodes; punch_outputs relies on this
    // to empty them while walking.
    for (auto* group : children(list))
        for (auto* value : children(*group))
            for (auto* entry : children(*value))
                f(*entry);
}

} // namespace

// The exceptions may be null, the analysis name and the outputs may not. Exceptions are compared
// by kind alone, so one exception can be attached to several outputs.
ast::node* punch_outputs(voltaic3_driver& driver, std::string* analysis, ast::node* outputs,
                         ast::node* exceptions) {
    std::unique_ptr<std::string> owned_name(analysis);
    node_ptr owned_outputs(outputs), owned_exceptions(exceptions);
    std::string name = *owned_name;
    driver.prepare_analysis_type(name);
    auto statement = std::make_unique<ast::node>();
    for_each_entry(*owned_outputs, [&](ast::node& entry) {
        auto* output = statement->add_child(ast::evOutput, "");
        output->add_child(attribute("anal", ast::evStringValue, name));
        // Has to be read before release_children empties the entry, as the exceptions below are
        // compared with it.
        std::string const kind = entry_kind(entry);
        for (auto& a : release_children(entry)) {
            // The markers serve the rewriting steps and are left out of a plain output; they stay
            // when an exception list is given.
            bool const marker =
                a->get_value() == "changed_to_xi" || a->get_value() == "changed_to_xp";
            if (marker && !owned_exceptions)
                continue;
            output->add_child(a.release());
        }
        if (owned_exceptions)
            for_each_entry(*owned_exceptions, [&](ast::node& except) {
                if (entry_kind(except) != kind)
                    return;
                // Copied rather than moved, since a later output of the same kind needs the same
                // exception again.
                output->add_child(ast::evOutputExcept, "")->copy_children(except);
            });
    });
    return statement.release();
}

} // namespace granite_parser_implementation::grammar

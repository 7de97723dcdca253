/*
 * Collects the settings of one output statement while a syntax tree is walked, then builds
 * selectors from them. The constructor hooks two callbacks into the walker: named values fill the
 * fields, and each except clause is walked by a nested output_walker whose selector is kept as an
 * exception. After the walk, get_selector turns the match settings and exceptions into one
 * selector, and get_variable_selector turns the output type and modifiers into the choice of
 * quantities. Both return raw pointers that the caller owns.
 */
#include "voltaic/output/ast/output_walker.h"

#include "voltaic/output/selector.h"
#include "voltaic/output/selector_records.h"

#include <granite/ast/node.h>
#include <granite/ast/node_type.h>
#include <granite/ast/walker.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>

#include <memory>

namespace voltaic::ast {

// The callbacks capture this, so the object must stay at its address and outlive every walk that
// can still fire them.
output_walker::output_walker(granite::ast::walker& walker, output::transmitter& output_transmitter)
    : transmitter(output_transmitter) {
    walker.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    walker.register_event_callback(
        granite::ast::evOutputExcept,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_output_except(n, d, l); });
    walker.skip_set.insert(granite::ast::evNamedValue);
    walker.skip_set.insert(granite::ast::evOutputExcept);
    walker.skip_root = true;
}

output_walker::~output_walker() = default;

void output_walker::on_named_value(boost::any& node, boost::any& /*directory*/,
                                   boost::any& /*language*/) {
    auto* n = boost::any_cast<granite::ast::node*>(node);
    std::string const& name = n->get_value();
    // The setting is the text of the first child. A node without children yields an empty string,
    // which overwrites an earlier value.
    auto value = [n]() -> std::string {
        return n->has_children() ? (*n)[0]->get_value() : std::string();
    };
    if (name == "anal") {
        analysis = value();
    } else if (name == "type") {
        output_type = value();
    } else if (name == "name") {
        collection = value();
    } else if (name == "match") {
        match = value();
    } else if (name == "matchtype") {
        match_type = value();
    } else if (name == "modifiers") {
        if (n->has_children()) {
            for (granite::ast::node const* child : n->get_children()) {
                modifiers.insert(child->get_value());
            }
        }
    } else if (name == "topn") {
        try {
            depth = boost::lexical_cast<std::uint64_t>(value());
        } catch (boost::bad_lexical_cast const&) {
            // not a whole number: the depth stays
        }
    } else if (name == "diff") {
        diff = value();
    } else if (name == "alias") {
        alias = value();
    } else if (name == "expr") {
        // An expression also sets the output type, so whichever of "expr" and "type" is visited
        // later decides output_type.
        expression = value();
        output_type = "expr";
    } else if (name == "dvd") {
        dvd = value();
    } else if (name == "dvdmod") {
        dvdmod = value();
    } else if (name == "timeavg") {
        time_average = true;
    }
}

// The clause gets a walker and fields of its own, so its match settings cannot overwrite those of
// the outer statement. Clauses nested deeper are handled the same way, by recursion.
void output_walker::on_output_except(boost::any& node, boost::any& directory,
                                     boost::any& language) {
    auto* n = boost::any_cast<granite::ast::node*>(node);
    auto const& dir = boost::any_cast<std::string const&>(directory);
    auto const& lang = boost::any_cast<std::string const&>(language);
    granite::ast::walker nested;
    output_walker inner(nested, transmitter);
    // The constructor of inner has set skip_root and the callbacks on nested, so inner must exist
    // before this walk.
    nested.real_walk_hierarchy(n, dir, lang, nested.skip_root);
    if (output::selector* s = inner.get_selector(); s != nullptr) {
        exceptions.push_back(s);
    }
}

// Call this once, after the walk: the collected exceptions are handed over and the list is
// emptied, so a second call would build a selector without them.
output::selector* output_walker::get_selector() const {
    std::unique_ptr<output::selector> made;
    if (match_type.empty()) {
        made = std::make_unique<output::selector_match>(match);
    } else if (match_type == "hier_start") {
        if (match.empty()) {
            made = std::make_unique<output::selector_all>();
        } else {
            // The match may begin at the start of the name or after a dot: "x1" finds "x1.m1" and
            // "top.x1", but not "ax1".
            made = std::make_unique<output::selector_regex>("(^|\\.)" + match);
        }
    } else if (match_type == "regex") {
        made = std::make_unique<output::selector_regex>(match);
    } else if (match_type == "top") {
        if (match.empty()) {
            auto top = std::make_unique<output::selector_top>(depth);
            made = std::move(top);
        } else {
            made = std::make_unique<output::selector_top_from>(
                new output::selector_regex(match), depth, output::selector::evSelectDefault);
        }
    } else if (match_type == "wildcard") {
        // The pattern has to cover the whole name, and each star stands for any run of characters:
        // "x1*" becomes "^x1.*$".
        std::string pattern = "^" + match + "$";
        boost::replace_all(pattern, "*", ".*");
        made = std::make_unique<output::selector_regex>(pattern);
    }
    // An unknown match type makes no selector. The exceptions then have no one to pass to, so they
    // are deleted here.
    if (!made) {
        for (output::selector* e : exceptions) {
            delete e;
        }
        exceptions.clear();
        return nullptr;
    }
    for (output::selector* e : exceptions) {
        made->add_exception(e); // rebuilds the expression after each
    }
    exceptions.clear();
    return made.release();
}

// Modifiers name single quantities and their absence means all of them. Type "ir" with modifiers d
// and g fills pin_currents with those two; without modifiers it sets all_pin_currents. For power
// only the flag is set, and modifiers are ignored.
output::variable_selector* output_walker::get_variable_selector() const {
    auto v = std::make_unique<output::variable_selector>();
    bool const current = output_type == "i" || output_type == "ir" || output_type == "ii" ||
                         output_type == "ip" || output_type == "im" || output_type == "idb" ||
                         output_type == "xi";
    bool const power = output_type == "p" || output_type == "xp";
    if (power) {
        v->power = true;
    }
    if (!modifiers.empty()) {
        for (std::string const& m : modifiers) {
            if (current) {
                v->pin_currents.insert(m);
            } else if (output_type == "param") {
                v->parameters.insert(m);
            } else if (output_type == "dvnoise") {
                v->noise_voltages.insert(m);
            } else if (output_type == "dinoise") {
                v->noise_currents.insert(m);
            }
        }
    } else if (current) {
        v->all_pin_currents = true;
    } else if (output_type == "param") {
        v->all_parameters = true;
    } else if (output_type == "dvnoise") {
        v->all_noise_voltages = true;
    } else if (output_type == "dinoise") {
        v->all_noise_currents = true;
    }
    return v.release();
}

} // namespace voltaic::ast

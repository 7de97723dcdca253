/*
 * Reads the options of a measure statement and turns them into a parameter set, a list of analyses
 * and a device selector. Named values arrive through a callback during the walk: "analysis" sets
 * where the measure applies, four keys set device patterns, and the rest become factory
 * parameters. After the walk, create_selector builds the selector from the collected patterns, so
 * calling it earlier would miss some of them.
 */
#include "voltaic/simulation/ast/measure_walker.h"

#include "voltaic/measures/measure_selector.h"
#include "voltaic/output/selector.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"

#include <boost/algorithm/string/erase.hpp>

#include <memory>

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

measure_walker::measure_walker(granite::ast::walker& w, granite::status& walk_status,
                               voltaic::output::transmitter& t, std::string const& measure_name)
    : transmitter(t), factory(measure_name), status(walk_status) {
    // Sets the default before the walk starts: a statement without an "analysis" key keeps all
    // four analyses.
    turn_on_all_analyses();
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
    w.skip_root = true;
}

measure_walker::~measure_walker() = default;

void measure_walker::turn_on_all_analyses() {
    analyses.insert({"ac", "dc", "op", "transient"});
}

void measure_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::node& n = *v.node;
    std::string const& key = n.get_value();
    if (key == "analysis") {
        // Naming analyses replaces the default instead of adding to it, so "dc" alone leaves just
        // that one.
        analyses.clear();
        try {
            for (granite::ast::node const* child : n.get_children()) {
                if (child->get_value() == "all") {
                    turn_on_all_analyses();
                    // The names after "all" are not read. For "dc" followed by "all", analyses
                    // holds the full set while named_analyses holds only "dc", so the latter tells
                    // what was asked for by name before "all".
                    break;
                }
                analyses.insert(child->get_value());
                named_analyses.insert(child->get_value());
            }
        } catch (granite::ast::missing_children const&) {
            // "analysis" with no names: the measure runs in no analysis.
        }
        return;
    }
    // The device patterns; a key without a value leaves the walk (missing_children).
    if (key == "sub") {
        subcircuit_pattern = n[0]->get_value();
        // The anchors are dropped because the text goes into the selector's subckt_name: "^amp$"
        // becomes "amp". The model and instance patterns are kept as written.
        boost::erase_all(subcircuit_pattern, "^");
        boost::erase_all(subcircuit_pattern, "$");
        device_centric = true;
    } else if (key == "mod") {
        model_pattern = n[0]->get_value();
        device_centric = true;
    } else if (key == "inst") {
        instance_pattern = n[0]->get_value();
        device_centric = true;
    } else if (key == "primitive") {
        primitive = n[0]->get_value();
        device_centric = true;
    } else if (!granite::circuit::ast2hco::extract_named_value(&factory.parameters, v.node,
                                                               v.directory, v.language, true)) {
        status.raise(granite::status::evError);
    }
}

voltaic::output::measure_selector* measure_walker::create_selector() const {
    // Held by unique_ptr until the end, so nothing leaks if a later step throws. The caller owns
    // the pointer that is returned and has to delete it or pass it on.
    auto s = std::make_unique<voltaic::output::measure_selector>();
    // One object carries both patterns, so giving either is enough to create it; the other is then
    // passed as an empty string.
    if (!subcircuit_pattern.empty() || !instance_pattern.empty()) {
        auto instances = std::make_unique<voltaic::output::selector_subcircuit>();
        instances->subckt_name = subcircuit_pattern;
        instances->instance_pattern = instance_pattern;
        instances->delimiter = "\\.";
        s->instance = std::move(instances);
    }
    if (!model_pattern.empty()) {
        // The object is constructed with a placeholder expression and then given the real one.
        // build_regex has to come after the assignment, since setting the pattern member does not
        // recompile anything by itself.
        auto models = std::make_unique<voltaic::output::selector_regex>("^$");
        models->pattern = model_pattern;
        models->build_regex();
        s->model = std::move(models);
    }
    s->primitive = primitive;
    return s.release();
}

} // namespace voltaic::ast

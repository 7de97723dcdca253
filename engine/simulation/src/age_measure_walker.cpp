#include "voltaic/simulation/ast/age_measure_walker.h"

#include "voltaic/measures/measure_selector.h"
#include "voltaic/output/selector.h"
#include "voltaic/simulation/transmitter.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"

#include <boost/algorithm/string/erase.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

age_measure_walker::age_measure_walker(granite::ast::walker& w, granite::status& walk_status,
                                       voltaic::output::transmitter& t, std::string const& name,
                                       std::string const& where)
    : transmitter(t), factory(name), status(walk_status), location(where) {
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
    w.skip_root = true;
}

age_measure_walker::~age_measure_walker() = default;

std::set<std::string> const& age_measure_walker::valid_params() {
    static std::set<std::string> const names{"param", "expr", "integrate_final"};
    return names;
}

void age_measure_walker::on_named_value(boost::any& node, boost::any& directory,
                                        boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::node& n = *v.node;
    std::string const& key = n.get_value();
    if (key.compare(0, 10, "integrate[") == 0 &&
        factory.statement_scope.find_entry(key) != nullptr) {
        // Given again: the scope keeps the last value, the statement is refused when it is made.
        factory.repeated_integrands.insert(key);
    }
    // The placement keys; a key without a value leaves the walk (missing_children).
    if (key == "sub") {
        subcircuit_pattern = n[0]->get_value();
        boost::erase_all(subcircuit_pattern, "^");
        boost::erase_all(subcircuit_pattern, "$");
        selects_subcircuits = true;
    } else if (key == "mod") {
        model_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (key == "hdlmodule") {
        hdl_module_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (key == "inst") {
        instance_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (key == "primitive") {
        primitive = n[0]->get_value();
        selects_devices = true;
    } else if (key == "target") {
        for (std::size_t i = 0; i < n.child_count(); ++i) {
            factory.targets.insert(n.child(i)->get_value());
        }
    } else if (!granite::circuit::ast2hco::extract_named_value(&factory.statement_scope, v.node,
                                                               v.directory, v.language, true)) {
        status.raise(granite::status::evError);
    } else if (valid_params().count(key) == 0 && key.compare(0, 10, "integrate[") != 0) {
        // Kept: the statement runs without it.
        transmitter.warning.do_named_packet("ASSERT-15", key, location);
    }
}

voltaic::output::measure_selector* age_measure_walker::create_selector() const {
    auto s = std::make_unique<voltaic::output::measure_selector>();
    if (!subcircuit_pattern.empty() || !instance_pattern.empty()) {
        auto instances = std::make_unique<voltaic::output::selector_subcircuit>();
        instances->subckt_name = subcircuit_pattern;
        instances->instance_pattern = instance_pattern;
        instances->delimiter = "\\.";
        s->instance = std::move(instances);
    }
    if (!model_pattern.empty()) {
        // A plain model name selects that model alone; anything else is a pattern.
        bool const plain = std::all_of(model_pattern.begin(), model_pattern.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        });
        auto models = std::make_unique<voltaic::output::selector_regex>("^$");
        models->pattern = plain ? "^" + model_pattern + "$" : model_pattern;
        models->build_regex();
        s->model = std::move(models);
    }
    if (!hdl_module_pattern.empty()) {
        auto modules = std::make_unique<voltaic::output::selector_regex>("^$");
        modules->pattern = hdl_module_pattern;
        modules->build_regex();
        s->module = std::move(modules);
    }
    s->primitive = primitive;
    return s.release();
}

} // namespace voltaic::ast

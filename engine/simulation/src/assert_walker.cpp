#include "voltaic/simulation/ast/assert_walker.h"

#include "voltaic/assertions/assertions.h"
#include "voltaic/measures/measure_selector.h"
#include "voltaic/output/selector.h"
#include "voltaic/simulation/transmitter.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"
#include "granite/util/string.h"

#include <boost/algorithm/string/erase.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

namespace {

void raise_error(granite::status& status) {
    status.raise(granite::status::evError);
}

std::set<std::string> const& all_analyses() {
    static std::set<std::string> const names{"dc", "op", "transient"};
    return names;
}

// What a statement's key is to the walker: a key it takes itself, a value of the statement
// (valid_params), or neither.
enum et_key : std::uint8_t {
    evUnknownKey,
    evValueKey,
    evAnalysisKey,
    evAnalysisTypeKey,
    evSubKey,
    evModKey,
    evHdlModuleKey,
    evInstKey,
    evPrimitiveKey,
    evPhaseKey,
};

using key_table = std::unordered_map<std::string_view, et_key>;

// The keys the walker takes, then the statement's values (their texts stay where they are).
key_table make_key_table(std::set<std::string> const& values) {
    key_table t{{"analysis", evAnalysisKey},
                {"analysis_type", evAnalysisTypeKey},
                {"sub", evSubKey},
                {"mod", evModKey},
                {"hdlmodule", evHdlModuleKey},
                {"inst", evInstKey},
                {"primitive", evPrimitiveKey},
                {"phase", evPhaseKey}};
    for (std::string const& name : values) {
        t.try_emplace(name, evValueKey); // a key the walker takes keeps its own kind
    }
    return t;
}

} // namespace

assert_walker::assert_walker(granite::ast::walker& w, granite::status& walk_status,
                             voltaic::output::transmitter& t, std::string const& name,
                             granite::parser::info const* place)
    : transmitter(t), factory(name), status(walk_status), where(place) {
    turn_on_all_analyses();
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
    w.skip_root = true;
}

assert_walker::~assert_walker() = default;

void assert_walker::start(std::string const& name, granite::parser::info const* place) {
    // Most statements name no analysis and leave the default set as it is: kept, not rebuilt.
    if (analyses != all_analyses()) {
        analyses = all_analyses();
    }
    factory = voltaic::output::assert_factory(name);
    subcircuit_pattern.clear();
    model_pattern.clear();
    hdl_module_pattern.clear();
    instance_pattern.clear();
    primitive.clear();
    phase = "analysis";
    where = place;
    selects_devices = false;
    selects_subcircuits = false;
}

std::set<std::string> const& assert_walker::valid_params() {
    static std::set<std::string> const names{"param",
                                             "expr",
                                             "trigger_max",
                                             "trigger_min",
                                             "trigger_duration",
                                             "trigger_message",
                                             "trigger_level",
                                             "integrate_normalize",
                                             "integrate_final",
                                             "integrate_check",
                                             "integrate_message",
                                             "integrate_level",
                                             "report",
                                             "units"};
    return names;
}

std::string assert_walker::location() const {
    return granite::circuit::ast2hco::location_text(where);
}

void assert_walker::mark_failed() {
    raise_error(status);
}

void assert_walker::turn_on_all_analyses() {
    analyses.insert(all_analyses().begin(), all_analyses().end());
}

void assert_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::node& n = *v.node;
    std::string const& key = n.get_value();
    if (key.compare(0, 10, "integrate[") == 0 &&
        factory.statement_scope.find_entry(key) != nullptr) {
        // Given again: the scope keeps the last value, the statement is refused when it is made.
        factory.repeated_integrands.insert(key);
    }
    // One look-up per key: every assert statement comes through here.
    static key_table const keys = make_key_table(valid_params());
    auto const found = keys.find(key);
    et_key const kind = found == keys.end() ? evUnknownKey : found->second;
    if (kind == evAnalysisKey || kind == evAnalysisTypeKey) {
        if (kind == evAnalysisTypeKey) {
            transmitter.warning.do_named_packet("ASSERT-16", std::string("analysis_type"),
                                                std::string("analysis"), location());
        }
        analyses.clear();
        try {
            for (granite::ast::node const* child : n.get_children()) {
                if (child->get_value() == "all") {
                    turn_on_all_analyses();
                    break;
                }
                analyses.insert(child->get_value());
            }
        } catch (granite::ast::missing_children const&) {
            // "analysis" with no names: the assertion applies to no analysis.
        }
        return;
    }
    // The placement keys; a key without a value leaves the walk (missing_children).
    if (kind == evSubKey) {
        subcircuit_pattern = n[0]->get_value();
        boost::erase_all(subcircuit_pattern, "^");
        boost::erase_all(subcircuit_pattern, "$");
        selects_subcircuits = true;
    } else if (kind == evModKey) {
        model_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (kind == evHdlModuleKey) {
        hdl_module_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (kind == evInstKey) {
        instance_pattern = n[0]->get_value();
        selects_devices = true;
    } else if (kind == evPrimitiveKey) {
        primitive = n[0]->get_value();
        selects_devices = true;
    } else if (kind == evPhaseKey) {
        phase = n[0]->get_value();
    } else if (!granite::circuit::ast2hco::extract_named_value(
                   &factory.statement_scope, v.node, v.directory, v.language, true, true)) {
        mark_failed();
    } else if (kind == evUnknownKey && key.compare(0, 10, "integrate[") != 0) {
        transmitter.error.do_named_packet("ASSERT-15", key, location());
        mark_failed();
    }
}

voltaic::output::measure_selector* assert_walker::create_selector() const {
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

assertions_walker::assertions_walker(granite::ast::walker& w, granite::status& walk_status,
                                     voltaic::output::transmitter& t,
                                     voltaic::output::assertion& filled, std::string const& where)
    : record(filled), transmitter(t), status(walk_status), location(where) {
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
    w.skip_root = true;
}

assertions_walker::~assertions_walker() = default;

void assertions_walker::on_named_value(boost::any& node, boost::any& directory,
                                       boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::node& n = *v.node;
    std::string const& key = n.get_value();
    auto names = [&n](std::set<std::string>& into) {
        if (n.child_count() == 0) {
            return;
        }
        for (granite::ast::node const* child : n.get_children()) {
            into.insert(child->get_value());
        }
    };
    auto number = [&](double& into, bool& given) {
        std::string const text = n[0]->get_value();
        try {
            into = granite::util::string::to_double(text);
            given = true;
        } catch (std::runtime_error const&) {
            transmitter.error.do_named_packet("ASSERT-21", key, text, location);
            raise_error(status);
        }
    };
    if (key == "enable") {
        names(record.enable);
    } else if (key == "disable") {
        names(record.disable);
    } else if (key == "start") {
        number(record.start, record.has_start);
    } else if (key == "stop") {
        number(record.stop, record.has_stop);
    } else if (key == "trigger_level") {
        record.trigger_level = n[0]->get_value();
    } else if (key == "integrate_level") {
        record.integrate_level = n[0]->get_value();
    }
}

} // namespace voltaic::ast

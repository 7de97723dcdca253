// Read one assert statement and one assertions statement of a netlist.
//
// assert_walker: the statement's named values become the parameters of its assertion
// factory, except the walker's own keys: "analysis" (the analyses it applies to; "dc", "op"
// and "transient" by default), "phase" ("setup" places it in the set-up phase alone), and
// "sub", "mod", "hdlmodule", "inst" and "primitive", which restrict it to subcircuit
// instances or devices through the selector create_selector builds. A parameter no assertion
// reads is reported (ASSERT-15) and marks the walk's status.
//
// assertions_walker: fills an assertion record (the names to enable and disable, the level
// overrides, start and stop).
//
//   granite::ast::walker w;
//   assert_walker a(w, status, transmitter, statement->get_value(), statement->get_parser_info());
//   w.real_walk_hierarchy(statement, directory, language, w.skip_root);
//   for (auto const& name : a.analyses) ... a.factory ... a.selects_devices
//   a.start(next->get_value(), next->get_parser_info()); // the next statement, same walkers
//   w.real_walk_hierarchy(next, directory, language, w.skip_root);
#pragma once

#include "voltaic/assertions/assert_factory.h"
#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <set>
#include <string>

namespace granite {
class status;
}
namespace granite::ast {
class walker;
}
namespace granite::parser {
class info;
}
namespace voltaic::output {
class assertion;
class measure_selector;
class transmitter;
} // namespace voltaic::output

namespace voltaic::ast {

class VOLTAIC_SOLVER_API assert_walker {
public:
    // where: the statement's place in the netlist (null when it has none); it must outlive
    // the walk.
    assert_walker(granite::ast::walker& w, granite::status& status,
                  voltaic::output::transmitter& transmitter, std::string const& name,
                  granite::parser::info const* where);
    assert_walker(assert_walker const&) = delete;
    assert_walker& operator=(assert_walker const&) = delete;
    virtual ~assert_walker();

    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // Starts the next statement on the same tree walker: every field as the constructor
    // leaves it, with that name and location.
    void start(std::string const& name, granite::parser::info const* where);
    // "dc", "op" and "transient".
    void turn_on_all_analyses();
    // A new selector, owned by the caller, from the statement's patterns. A model or module
    // pattern that does not compile throws the pattern library's error.
    [[nodiscard]] voltaic::output::measure_selector* create_selector() const;
    // The statement's place as messages print it ("" without one). Formatted only when a
    // message needs it: most statements send none.
    [[nodiscard]] std::string location() const;

    voltaic::output::transmitter& transmitter;
    std::set<std::string> analyses;
    voltaic::output::assert_factory factory;
    granite::status& status;
    std::string subcircuit_pattern; // without "^" and "$"
    std::string model_pattern;
    std::string hdl_module_pattern;
    std::string instance_pattern;
    std::string primitive;
    std::string phase = "analysis";
    granite::parser::info const* where = nullptr;
    bool selects_devices = false;
    bool selects_subcircuits = false;

private:
    // The parameter names an assert statement may carry (and every "integrate[...]").
    static std::set<std::string> const& valid_params();
    // Marks the walk failed (2 unless it is 3).
    void mark_failed();
};

class VOLTAIC_SOLVER_API assertions_walker {
public:
    assertions_walker(granite::ast::walker& w, granite::status& status,
                      voltaic::output::transmitter& transmitter, voltaic::output::assertion& record,
                      std::string const& location);
    assertions_walker(assertions_walker const&) = delete;
    assertions_walker& operator=(assertions_walker const&) = delete;
    virtual ~assertions_walker();

    // "start" and "stop" take a number with an optional scale suffix ("1n"); any other text
    // is reported (ASSERT-21) and marks the walk failed.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

    voltaic::output::assertion& record;
    voltaic::output::transmitter& transmitter;
    granite::status& status;
    std::string location;
};

} // namespace voltaic::ast

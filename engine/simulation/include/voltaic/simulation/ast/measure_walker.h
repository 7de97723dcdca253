// Reads one measure statement: its named values become the parameters of a measure factory,
// except the walker's own keys: "analysis" (the analyses the measure runs in; all four by
// default), and "sub", "mod", "inst" and "primitive", which make the measure device-centric
// (created once per matching device through the selector create_selector builds).
//
//   granite::ast::walker w;
//   measure_walker m(w, status, transmitter, statement->get_value());
//   w.real_walk_hierarchy(statement, directory, language, w.skip_root);
//   for (auto const& a : m.analyses) ... m.factory ... m.is_device_centric()
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_factory.h"

#include <boost/any.hpp>

#include <set>
#include <string>

namespace granite {
class status;
}
namespace granite::ast {
class walker;
}
namespace voltaic::output {
class measure_selector;
class transmitter;
} // namespace voltaic::output

namespace voltaic::ast {

class VOLTAIC_SOLVER_API measure_walker {
public:
    // Registers on_named_value for the named values of the statement, which it does not
    // enter, and has the walk start below the statement node.
    measure_walker(granite::ast::walker& w, granite::status& status,
                   voltaic::output::transmitter& transmitter, std::string const& measure_name);
    measure_walker(measure_walker const&) = delete;
    measure_walker& operator=(measure_walker const&) = delete;
    virtual ~measure_walker();

    // One named value of the statement. A value the factory's scope cannot store has been
    // reported by the extraction and marks the status (2 unless 3).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // "ac", "dc", "op" and "transient".
    void turn_on_all_analyses();
    // A new selector, owned by the caller, from the statement's device patterns.
    [[nodiscard]] voltaic::output::measure_selector* create_selector() const;
    [[nodiscard]] bool is_device_centric() const { return device_centric; }

    voltaic::output::transmitter& transmitter;
    std::set<std::string> analyses;
    // The analysis names the statement itself wrote (not "all"), so that a name no analysis
    // of the job has can be reported once the whole job is read.
    std::set<std::string> named_analyses;
    voltaic::output::measure_factory factory;
    granite::status& status;
    std::string subcircuit_pattern; // without "^" and "$"
    std::string model_pattern;
    std::string instance_pattern;
    std::string primitive;
    bool device_centric = false;
};

} // namespace voltaic::ast

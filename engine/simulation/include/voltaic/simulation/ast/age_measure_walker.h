// Reads one ageing-measure statement of a netlist into its factory, and remembers how the
// statement selects its places: "sub" (subcircuit instances, without '^' and '$'), "mod",
// "hdlmodule", "inst" and "primitive" (devices). "target" names the targets the report stores
// the value under. Every other named value is a parameter of the factory; one that no ageing
// measure reads is reported (ASSERT-15 on "vlt/warning") and kept.
//
//   granite::ast::walker w;
//   age_measure_walker a(w, status, transmitter, statement->get_value(), location);
//   w.real_walk_hierarchy(statement, directory, language, w.skip_root);
//   ... a.factory ... a.selects_devices ... a.create_selector()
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
namespace voltaic::output {
class measure_selector;
class transmitter;
} // namespace voltaic::output

namespace voltaic::ast {

class VOLTAIC_SOLVER_API age_measure_walker {
public:
    age_measure_walker(granite::ast::walker& w, granite::status& status,
                       voltaic::output::transmitter& transmitter, std::string const& name,
                       std::string const& location);
    age_measure_walker(age_measure_walker const&) = delete;
    age_measure_walker& operator=(age_measure_walker const&) = delete;
    virtual ~age_measure_walker();

    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // A new selector, owned by the caller, from the statement's patterns. A model or module
    // pattern that does not compile throws the pattern library's error.
    [[nodiscard]] voltaic::output::measure_selector* create_selector() const;

    voltaic::output::transmitter& transmitter;
    voltaic::output::age_measure_factory factory;
    granite::status& status;
    std::string subcircuit_pattern; // without "^" and "$"
    std::string model_pattern;
    std::string hdl_module_pattern;
    std::string instance_pattern;
    std::string primitive;
    std::string location;
    bool selects_devices = false;
    bool selects_subcircuits = false;

private:
    // The names read without a warning (besides every "integrate[...]").
    static std::set<std::string> const& valid_params();
};

} // namespace voltaic::ast

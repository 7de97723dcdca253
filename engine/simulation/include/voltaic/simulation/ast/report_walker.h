// Reads one report statement of a netlist: its named values become the parameters of the
// report's scope ("accumulate", "show_asserts", "units", "age_file" and any other, which the
// report publishes with its data). The netlist walker then asks the output controller for the
// report of that name.
//
//   granite::scope parameters;
//   granite::ast::walker w;
//   report_walker r(w, status, transmitter, parameters);
//   w.real_walk_hierarchy(statement, directory, language, w.skip_root);
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

namespace granite {
class scope;
class status;
} // namespace granite
namespace granite::ast {
class walker;
}
namespace voltaic::output {
class transmitter;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API report_walker {
public:
    report_walker(granite::ast::walker& w, granite::status& status,
                  voltaic::output::transmitter& transmitter, granite::scope& parameters);
    report_walker(report_walker const&) = delete;
    report_walker& operator=(report_walker const&) = delete;
    virtual ~report_walker();

    // A value that cannot be stored marks the walk failed (2 unless it is 3).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

    voltaic::output::transmitter& transmitter;
    granite::status& status;
    granite::scope& scope;
};

} // namespace voltaic::ast

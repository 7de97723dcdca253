// The walkers of the Monte Carlo statement and of one statistical-variable statement. Each
// reads the statement's named values (key: the named value's text, value: its first child's
// text) into its target; the netlist walker walks the statement with it on a fresh tree
// walker. Keys are compared exactly; an unknown key is reported ("MC-1" for the statement,
// "MC-7" for a variable) and the walk goes on with status 2. A named value without a value
// throws granite::ast::missing_children, a malformed number the conversion's runtime error.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

namespace granite {
class status;
}
namespace granite::ast {
class walker;
}
namespace voltaic::output {
class transmitter;
}
namespace voltaic::actions {
class monte_carlo;
struct monte_carlo_var;
} // namespace voltaic::actions

namespace voltaic::ast {

class VOLTAIC_SOLVER_API monte_carlo_walker {
public:
    monte_carlo_walker(granite::ast::walker& w, granite::status& status,
                       voltaic::output::transmitter& transmitter,
                       voltaic::actions::monte_carlo& target);
    monte_carlo_walker(monte_carlo_walker const&) = delete;
    monte_carlo_walker& operator=(monte_carlo_walker const&) = delete;
    virtual ~monte_carlo_walker();

    // "num_runs" (a number, truncated; negative, not a number or above the action's limit:
    // "MC-10" and status 2, the count unchanged), "state", "derived_vars", "runs".
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::actions::monte_carlo& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

class VOLTAIC_SOLVER_API monte_carlo_var_walker {
public:
    monte_carlo_var_walker(granite::ast::walker& w, granite::status& status,
                           voltaic::output::transmitter& transmitter,
                           voltaic::actions::monte_carlo_var& target);
    monte_carlo_var_walker(monte_carlo_var_walker const&) = delete;
    monte_carlo_var_walker& operator=(monte_carlo_var_walker const&) = delete;
    virtual ~monte_carlo_var_walker();

    // "distribution" (a text), "mean", "sigma", "min", "max", "minadj", "maxadj" (numbers).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::actions::monte_carlo_var& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast

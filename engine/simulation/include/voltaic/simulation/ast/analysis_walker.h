// Reads one analysis statement into an analysis request: its named values become parameters
// of the request's scope, each sweep a sweep request appended in netlist order. The walker
// leaves out the statement node itself:
//
//   voltaic::simulation_impl::analysis record("dc");
//   granite::ast::walker w;
//   voltaic::ast::analysis_walker aw(w, status, transmitter, record);
//   w.walk_hierarchy(statement_node);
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
namespace voltaic::simulation_impl {
class analysis;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API analysis_walker {
public:
    analysis_walker(granite::ast::walker& w, granite::status& status,
                    voltaic::output::transmitter& transmitter,
                    voltaic::simulation_impl::analysis& record);
    analysis_walker(analysis_walker const&) = delete;
    analysis_walker& operator=(analysis_walker const&) = delete;
    virtual ~analysis_walker();

    // A named value into the record's scope; one that cannot be stored raises the status to 2
    // (the extraction reports why).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // A sweep, read by a sweep walker on a fresh tree walker, appended to the record's sweeps.
    void on_sweep(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::simulation_impl::analysis& record_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast

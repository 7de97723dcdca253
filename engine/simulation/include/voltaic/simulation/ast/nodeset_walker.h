// Reads one node-set statement into a node-set request (node values and the analysis name);
// its creator walks the statement with it.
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
namespace voltaic::solver {
struct nodeset;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API nodeset_walker {
public:
    nodeset_walker(granite::ast::walker& w, granite::status& status,
                   voltaic::output::transmitter& transmitter, voltaic::solver::nodeset& target);
    nodeset_walker(nodeset_walker const&) = delete;
    nodeset_walker& operator=(nodeset_walker const&) = delete;
    virtual ~nodeset_walker();

    // The analysis the node set is for.
    void on_nodeset_analysis(boost::any& node, boost::any& directory, boost::any& language);
    // Into the request's scope, as for sub-tolerances.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::solver::nodeset& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast

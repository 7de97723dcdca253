// Reads one sweep of an analysis statement into a sweep request: the swept name, the
// swept-item type and the settings as parameters of the request's scope. It registers its
// callbacks on the given tree walker and stays passive; its creator walks the sweep:
//
//   voltaic::simulation_impl::sweep s(sweep_node->get_value());
//   granite::ast::walker w;
//   voltaic::ast::sweep_walker sw(w, status, transmitter, s);
//   w.walk_hierarchy(sweep_node);     // the sweep node itself fires nothing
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
class sweep;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API sweep_walker {
public:
    // Also sets the tree walker's flag that leaves out the node a walk starts at.
    sweep_walker(granite::ast::walker& w, granite::status& status,
                 voltaic::output::transmitter& transmitter,
                 voltaic::simulation_impl::sweep& target);
    sweep_walker(sweep_walker const&) = delete;
    sweep_walker& operator=(sweep_walker const&) = delete;
    virtual ~sweep_walker();

    // Into the request's scope; a value that cannot be stored raises the status to 2.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // The swept name.
    void on_sweep_var(boost::any& node, boost::any& directory, boost::any& language);
    // "freq" and "temp" set the type and the name, "dev" and "param" the type; other words
    // (also in another case) change nothing.
    void on_sweep_var_type(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::simulation_impl::sweep& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast

// Three small walkers of the engine, one kind of statement each:
//  - hdl_walker stores the named values of a hardware-description options statement in the
//    parameter scope of the co-simulation client "tda" (nothing when there is none);
//  - initial_condition_walker stores initial-condition entries, voltages and currents apart, in
//    the scopes of an initial_conditions record: the outer walker reacts to the two statements
//    and walks each with an inner walker of the right kind;
//  - change_walker prepares a tree walker for a change block of a task: it registers nothing
//    and only keeps the walk out of the statements a change block does not read.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/simulation/initial_conditions.h"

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
class sim_interface_server;
class task;
} // namespace voltaic::simulation_impl

namespace voltaic::ast {

class VOLTAIC_SOLVER_API hdl_walker {
public:
    hdl_walker(granite::ast::walker& w, granite::status& status,
               voltaic::output::transmitter& transmitter,
               voltaic::simulation_impl::sim_interface_server& server);
    hdl_walker(hdl_walker const&) = delete;
    hdl_walker& operator=(hdl_walker const&) = delete;

    // Into the "tda" client's scope; a value the extraction refuses raises the status to 2.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    voltaic::simulation_impl::sim_interface_server& server_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

class VOLTAIC_SOLVER_API initial_condition_walker {
public:
    // The outer walker: reacts to the voltage and current statements.
    initial_condition_walker(granite::ast::walker& w, granite::status& status,
                             voltaic::output::transmitter& transmitter,
                             voltaic::solver::initial_conditions& target);
    // An inner walker: stores each named value in the scope of the kind.
    initial_condition_walker(granite::ast::walker& w, granite::status& status,
                             voltaic::output::transmitter& transmitter,
                             voltaic::solver::initial_conditions& target,
                             voltaic::solver::initial_conditions::et_type kind);
    initial_condition_walker(initial_condition_walker const&) = delete;
    initial_condition_walker& operator=(initial_condition_walker const&) = delete;

    void on_initial_condition_voltage(boost::any& node, boost::any& directory,
                                      boost::any& language);
    void on_initial_condition_current(boost::any& node, boost::any& directory,
                                      boost::any& language);
    // The extraction reports a value it refuses; the status is never changed here.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    void walk_inner(boost::any& node, boost::any& directory, boost::any& language,
                    voltaic::solver::initial_conditions::et_type kind);

    voltaic::solver::initial_conditions& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
    voltaic::solver::initial_conditions::et_type kind_ =
        voltaic::solver::initial_conditions::evVoltage;
};

class VOLTAIC_SOLVER_API change_walker {
public:
    change_walker(granite::ast::walker& w, granite::status& status,
                  voltaic::output::transmitter& transmitter, voltaic::simulation_impl::task& t);
    change_walker(change_walker const&) = delete;
    change_walker& operator=(change_walker const&) = delete;
    virtual ~change_walker();

private:
    voltaic::simulation_impl::task& task_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast

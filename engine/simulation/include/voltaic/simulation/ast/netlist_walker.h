// Turns the job statements of a parsed netlist (as opposed to its circuit) into the job of one
// simulation. The parse step walks the tree with the hierarchy builder and this walker on one
// tree walker, the builder constructed first so that its callbacks fire first:
//
//   granite::ast::walker w;
//   granite::circuit::ast2hco::netlist_walker builder(...);      // skips analyses, Monte Carlo
//   voltaic::ast::netlist_walker job(w, status, monte_carlo, server, outputs, assertions,
//                                    subtols, analyses, changes, transmitter);
//   w.walk_hierarchy(root);
//
// Each statement is read by its own statement walker on a fresh tree walker (assert statements
// share one pair) and the results
// are stored in the objects given, which outlive the walk; the walker owns nothing. No
// handler stops the walk: a bad statement sends its message and marks the status (2 unless
// 3). Statements inside subcircuits, conditional blocks and change blocks are not visited.
//
// Handled: analyses, output requests, sub-tolerance blocks, control statements, assertion
// groups, hardware-description options, change blocks, Monte Carlo statements and variables,
// measure statements (each filed with the analyses it names), assert statements (their
// factories filed likewise, their names in the assertion registry) and assertions
// statements (their records in the registry), report statements (a report of the output
// controller each) and ageing-measure statements (their factories filed with the transient).
// An output request goes to the output controller's request collection of its analysis and
// collection names; the records it makes there (selectors, expression measures) are kept by
// that output analysis.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite {
class status;
}
namespace granite::ast {
class node;
class walker;
} // namespace granite::ast
namespace voltaic::actions {
class analyses;
class monte_carlo;
struct changes;
} // namespace voltaic::actions
namespace voltaic::analysis {
class subtols;
}
namespace voltaic::output {
class assert_factory;
class assertions;
class controller;
class transmitter;
} // namespace voltaic::output
namespace voltaic::simulation_impl {
class sim_interface_server;
}

namespace voltaic::ast {

class assert_walker;
class measure_walker;

class VOLTAIC_SOLVER_API netlist_walker {
public:
    // monte_carlo is the task controller's Monte Carlo action, the only part of the controller
    // the walk fills. Registers the callbacks on the tree walker, then adds the statement and
    // circuit node types whose subtrees are not entered.
    netlist_walker(granite::ast::walker& w, granite::status& status,
                   voltaic::actions::monte_carlo& monte_carlo,
                   voltaic::simulation_impl::sim_interface_server& server,
                   voltaic::output::controller& outputs, voltaic::output::assertions& assertions,
                   voltaic::analysis::subtols& subtols, voltaic::actions::analyses& analyses,
                   voltaic::actions::changes& changes, voltaic::output::transmitter& transmitter);
    netlist_walker(netlist_walker const&) = delete;
    netlist_walker& operator=(netlist_walker const&) = delete;
    virtual ~netlist_walker();

    void on_control(boost::any& node, boost::any& directory, boost::any& language);
    void on_output(boost::any& node, boost::any& directory, boost::any& language);
    void on_assert(boost::any& node, boost::any& directory, boost::any& language);
    void on_assert_group(boost::any& node, boost::any& directory, boost::any& language);
    void on_assertions(boost::any& node, boost::any& directory, boost::any& language);
    void on_report(boost::any& node, boost::any& directory, boost::any& language);
    void on_analysis(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_options(boost::any& node, boost::any& directory, boost::any& language);
    void on_change(boost::any& node, boost::any& directory, boost::any& language);
    void on_measure(boost::any& node, boost::any& directory, boost::any& language);
    void on_subtol(boost::any& node, boost::any& directory, boost::any& language);
    void on_loop_monte_carlo(boost::any& node, boost::any& directory, boost::any& language);
    void on_loop_monte_carlo_var(boost::any& node, boost::any& directory, boost::any& language);
    void on_age_measure(boost::any& node, boost::any& directory, boost::any& language);
    // Files the measure with the request collection of the analysis name: its factory, or for
    // a device-centric measure a new selector (kept by the analysis' requests) with it.
    void add_measure_to_analysis(std::string const& analysis, measure_walker const& statement);
    // Files the statement's factory with the analysis: a copy as a device or subcircuit
    // assertion with the selector (kept by the output analysis), else at top level the one
    // factory every analysis of the statement shares (it does not change after the walk).
    void
    add_assert_to_analysis(std::string const& analysis, assert_walker const& statement,
                           std::shared_ptr<voltaic::output::assert_factory const> const& shared);
    // After the walk, when every analysis statement is known: one "MEASUREMENT-21" warning
    // (analysis, measure) for each name a measure statement wrote that no analysis of the job
    // has ("tran" where the job's analysis is "transient").
    void check_measure_analyses() const;

private:
    // "PARSER-1005" (name, location) on "vlt/warning", or "PARSER-1002" (name) for a node
    // without a location; the walk is not marked.
    void not_supported(granite::ast::node const& node, std::string const& name) const;
    void mark_failed();

    voltaic::actions::monte_carlo& monte_carlo_;
    voltaic::simulation_impl::sim_interface_server& server_;
    voltaic::output::controller& outputs_;
    voltaic::output::assertions& assertions_;
    voltaic::analysis::subtols& subtols_;
    voltaic::actions::analyses& analyses_;
    voltaic::actions::changes& changes_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
    std::vector<std::pair<std::string, std::string>> named_measure_analyses_; // (analysis, measure)
    // Every assert statement is read on these two, made at the first: a netlist may hold
    // thousands, and setting up a walker costs more than reading a short statement.
    std::unique_ptr<granite::ast::walker> assert_tree_walker_;
    std::unique_ptr<assert_walker> assert_statement_;
};

} // namespace voltaic::ast

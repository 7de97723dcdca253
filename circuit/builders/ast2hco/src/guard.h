// The guard under which every handler of the netlist and change walkers runs: a fault of one
// statement is reported, marks the database failed and ends only that statement.
#pragma once

#include "granite/circuit/ast2hco/builder_utils.h"

#include <osprey/exception/signal_stack.h>

#include <boost/any.hpp>

#include <exception>
#include <utility>

namespace granite::circuit::ast2hco::detail {

// Reports the exception in flight for the statement and marks the database failed.
void report_statement_fault(hierarchical& database, ast::node const* statement);

template <class Work>
void run_guarded(hierarchical& database, boost::any& node, boost::any& directory,
                 boost::any& language, Work&& work) {
    ast::node const* statement = nullptr;
    try {
        callback_values const v(node, directory, language);
        statement = v.node;
        std::forward<Work>(work)(v);
    } catch (osprey::exception::os_signal const&) {
        throw; // an interrupt ends the whole walk, not a statement
    } catch (...) {
        report_statement_fault(database, statement);
    }
}

} // namespace granite::circuit::ast2hco::detail

/*
 * Collects the named values of a report statement's syntax tree into a parameter scope. The
 * constructor hooks on_named_value into the walker; a value that cannot be extracted raises an
 * error on the shared walk status.
 */
#include "voltaic/simulation/ast/report_walker.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

report_walker::report_walker(granite::ast::walker& w, granite::status& walk_status,
                             voltaic::output::transmitter& t, granite::scope& parameters)
    : transmitter(t), status(walk_status), scope(parameters) {
    // The callback captures this object, so it must outlive the walk and stay at its address.
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
    w.skip_root = true;
}

report_walker::~report_walker() = default;

void report_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    if (!granite::circuit::ast2hco::extract_named_value(&scope, v.node, v.directory, v.language,
                                                        true)) {
        // Raising the status does not stop the walk, so the values after a bad one are still read.
        status.raise(granite::status::evError);
    }
}

} // namespace voltaic::ast

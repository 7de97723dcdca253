#include "voltaic/simulation/ast/analysis_walker.h"

#include "voltaic/simulation/ast/sweep_walker.h"
#include "voltaic/simulation/simulation_impl/analysis.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/util/status.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

analysis_walker::analysis_walker(granite::ast::walker& w, granite::status& status,
                                 voltaic::output::transmitter& transmitter,
                                 voltaic::simulation_impl::analysis& record)
    : record_(record), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    w.register_event_callback(
        evSweep, [this](boost::any& n, boost::any& d, boost::any& l) { on_sweep(n, d, l); });
    // The tree walker's main table fires after its pre-callback table for the same node.
    w.register_event_callback(evNamedValue, [this](boost::any& n, boost::any& d, boost::any& l) {
        on_named_value(n, d, l);
    });
    w.skip_set.insert(evSweep);
    w.skip_set.insert(evNamedValue);
    w.skip_root = true;
}

analysis_walker::~analysis_walker() = default;

void analysis_walker::on_named_value(boost::any& node, boost::any& directory,
                                     boost::any& language) {
    callback_values v(node, directory, language);
    if (!granite::circuit::ast2hco::extract_named_value(&record_.scope, v.node, v.directory,
                                                        v.language, true))
        status_.raise(granite::status::evError);
}

void analysis_walker::on_sweep(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    voltaic::simulation_impl::sweep s(v.node->get_value());
    granite::ast::walker w;
    sweep_walker sw(w, status_, transmitter_, s);
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);
    record_.sweeps.push_back(s);
}

} // namespace voltaic::ast

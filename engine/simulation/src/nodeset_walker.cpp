/*
 * Copies a nodeset statement into the nodeset object given by the caller. Two callbacks on the
 * tree walker do the work, one for the analysis name and one for the named values, and both write
 * straight into the target, which must therefore outlive the walk.
 */
#include "voltaic/simulation/ast/nodeset_walker.h"

#include "voltaic/simulation/nodeset.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

nodeset_walker::nodeset_walker(granite::ast::walker& w, granite::status& status,
                               voltaic::output::transmitter& transmitter,
                               voltaic::solver::nodeset& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    // Both callbacks capture this, so the walker object has to live as long as w may fire them.
    w.register_event_callback(
        evNodesetAnalysis,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_nodeset_analysis(n, d, l); });
    w.register_event_callback(evNamedValue, [this](boost::any& n, boost::any& d, boost::any& l) {
        on_named_value(n, d, l);
    });
    w.skip_set.insert(evNodesetAnalysis);
    w.skip_set.insert(evNamedValue);
}

nodeset_walker::~nodeset_walker() = default;

void nodeset_walker::on_nodeset_analysis(boost::any& node, boost::any& directory,
                                         boost::any& language) {
    callback_values v(node, directory, language);
    // A plain assignment: with several such nodes, the last one read decides.
    target_.analysis = v.node->get_value();
}

// Passes the target itself to extract_named_value, so there is no intermediate list to file later.
void nodeset_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    (void)granite::circuit::ast2hco::extract_named_value(&target_, v.node, v.directory, v.language,
                                                         true);
}

} // namespace voltaic::ast

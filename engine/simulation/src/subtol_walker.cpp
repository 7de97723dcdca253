/*
 * Copies the named values met on a syntax tree walk into the target parameter scope. The
 * constructor only hooks on_named_value into the walker; whoever owns the walker starts the walk.
 */
#include "voltaic/simulation/ast/subtol_walker.h"

#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/scope.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

subtol_walker::subtol_walker(granite::ast::walker& w, granite::status& status,
                             voltaic::output::transmitter& transmitter, granite::scope& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    // The captured pointer ties the walker to this object, which must neither move nor be
    // destroyed before the walk ends.
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
}

subtol_walker::~subtol_walker() = default;

void subtol_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    (void)granite::circuit::ast2hco::extract_named_value(&target_, v.node, v.directory, v.language,
                                                         true);
}

} // namespace voltaic::ast

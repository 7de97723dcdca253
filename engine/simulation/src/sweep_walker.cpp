/*
 * Fills a sweep from its part of the syntax tree. Named values become parameters in the sweep's
 * own scope, while two further callbacks set its variable name and type. The constructor only
 * registers the callbacks, so the sweep is filled during the walk and must outlive it, as must
 * this object.
 */
#include "voltaic/simulation/ast/sweep_walker.h"

#include "voltaic/simulation/simulation_impl/sweep.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/util/status.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

sweep_walker::sweep_walker(granite::ast::walker& w, granite::status& status,
                           voltaic::output::transmitter& transmitter,
                           voltaic::simulation_impl::sweep& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    w.register_event_callback(evNamedValue, [this](boost::any& n, boost::any& d, boost::any& l) {
        on_named_value(n, d, l);
    });
    w.register_event_callback(
        evSweepVar, [this](boost::any& n, boost::any& d, boost::any& l) { on_sweep_var(n, d, l); });
    w.register_event_callback(evSweepVarType, [this](boost::any& n, boost::any& d, boost::any& l) {
        on_sweep_var_type(n, d, l);
    });
    // Each callback takes what it needs from its node, so the walker is kept from descending into
    // these nodes.
    w.skip_set.insert(evNamedValue);
    w.skip_set.insert(evSweepVar);
    w.skip_set.insert(evSweepVarType);
    w.skip_root = true;
}

sweep_walker::~sweep_walker() = default;

void sweep_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    if (!granite::circuit::ast2hco::extract_named_value(&target_, v.node, v.directory, v.language,
                                                        true))
        status_.raise(granite::status::evError);
}

void sweep_walker::on_sweep_var(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    target_.var_name = v.node->get_value();
}

void sweep_walker::on_sweep_var_type(boost::any& node, boost::any& directory,
                                     boost::any& language) {
    using voltaic::simulation_impl::sweep;
    callback_values v(node, directory, language);
    // The words "freq" and "temp" also set the variable name, by which sweep::check_settings
    // chooses its bounds test. With "dev" and "param" the name is left to on_sweep_var. Another
    // word leaves the type as it was; if that is unset, the analysis judges the sweep by its name.
    std::string const& word = v.node->get_value();
    if (word == "freq") {
        target_.var_type = sweep::var_freq;
        target_.var_name = "freq";
    } else if (word == "temp") {
        target_.var_type = sweep::var_temp;
        target_.var_name = "temp";
    } else if (word == "dev") {
        target_.var_type = sweep::var_dev;
    } else if (word == "param") {
        target_.var_type = sweep::var_param;
    }
}

} // namespace voltaic::ast

/*
 * Connects syntax tree walks to the places that want their named values. Each class hooks itself
 * to a walker in its constructor, and the work then happens in callbacks while the tree is walked.
 * One passes named values to the parameters of a server client, one collects initial conditions
 * for voltages and currents, and one sets up which node types a walk is to skip. The walker
 * objects hold references to their targets, so those must live until the walk is over.
 */
#include "voltaic/simulation/ast/hdl_walker.h"

#include "voltaic/base/sim_interface_server.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/util/status.h"

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;
using granite::circuit::ast2hco::extract_named_value;

hdl_walker::hdl_walker(granite::ast::walker& w, granite::status& status,
                       voltaic::output::transmitter& transmitter,
                       voltaic::simulation_impl::sim_interface_server& server)
    : server_(server), transmitter_(transmitter), status_(status) {
    // The callback captures this, so the object has to stay alive and in place for as long as the
    // walker may call it.
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
}

void hdl_walker::on_named_value(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    // The values are meant for one particular client. If it is not registered, or its pointer is
    // null, the named value is passed over without an error; the pointer test also protects the
    // dereference below.
    auto it = server_.clients.find("tda");
    if (it == server_.clients.end() || !it->second)
        return;
    // A value that cannot be extracted marks the shared status, which is how the owner of the walk
    // learns of it.
    if (!extract_named_value(&it->second->parameters, v.node, v.directory, v.language, true))
        status_.raise(granite::status::evError);
}

// This constructor serves the outer walk, which looks for whole voltage or current blocks. It
// handles no named values itself; each block is passed to walk_inner, which uses the other
// constructor. kind_ is not set here, as only on_named_value reads it.
initial_condition_walker::initial_condition_walker(granite::ast::walker& w, granite::status& status,
                                                   voltaic::output::transmitter& transmitter,
                                                   voltaic::solver::initial_conditions& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    w.register_event_callback(evInitialConditionVoltage,
                              [this](boost::any& n, boost::any& d, boost::any& l) {
                                  on_initial_condition_voltage(n, d, l);
                              });
    w.register_event_callback(evInitialConditionCurrent,
                              [this](boost::any& n, boost::any& d, boost::any& l) {
                                  on_initial_condition_current(n, d, l);
                              });
    w.skip_set.insert(evInitialConditionVoltage);
    w.skip_set.insert(evInitialConditionCurrent);
}

// This constructor serves the inner walk over one block. The kind is fixed for the object's
// lifetime, because a named value does not itself say whether it stands in a voltage or a current
// block.
initial_condition_walker::initial_condition_walker(
    granite::ast::walker& w, granite::status& status, voltaic::output::transmitter& transmitter,
    voltaic::solver::initial_conditions& target, voltaic::solver::initial_conditions::et_type kind)
    : target_(target), transmitter_(transmitter), status_(status), kind_(kind) {
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
    w.skip_set.insert(granite::ast::evNamedValue);
}

void initial_condition_walker::walk_inner(boost::any& node, boost::any& directory,
                                          boost::any& language,
                                          voltaic::solver::initial_conditions::et_type kind) {
    callback_values v(node, directory, language);
    // A separate walker is needed because the outer one has callbacks for the blocks but none for
    // the named values inside them. The inner one starts with no settings from the outer walk.
    granite::ast::walker inner;
    // Never used by name afterwards, but its constructor registers the callback that does the
    // work. It must be declared after inner and live until the walk below returns. It writes to
    // the same target as the outer object.
    initial_condition_walker icw(inner, status_, transmitter_, target_, kind);
    inner.real_walk_hierarchy(v.node, v.directory, v.language, false);
}

void initial_condition_walker::on_initial_condition_voltage(boost::any& node, boost::any& directory,
                                                            boost::any& language) {
    // The voltage and current handlers differ only in the kind they pass on, which later selects
    // the entry of target_ that receives the values.
    walk_inner(node, directory, language, voltaic::solver::initial_conditions::evVoltage);
}

void initial_condition_walker::on_initial_condition_current(boost::any& node, boost::any& directory,
                                                            boost::any& language) {
    walk_inner(node, directory, language, voltaic::solver::initial_conditions::evCurrent);
}

void initial_condition_walker::on_named_value(boost::any& node, boost::any& directory,
                                              boost::any& language) {
    // kind_ picks the set to write to, so values of a voltage block and of a current block stay
    // apart even when their names are equal.
    callback_values v(node, directory, language);
    (void)extract_named_value(&target_[kind_], v.node, v.directory, v.language, true);
}

change_walker::change_walker(granite::ast::walker& w, granite::status& status,
                             voltaic::output::transmitter& transmitter,
                             voltaic::simulation_impl::task& t)
    : task_(t), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    // No callback is registered here; the constructor only fills the walker's skip set. Inserting
    // a type that is already present changes nothing, so the list can be combined with what others
    // have put there.
    for (et_node_type type :
         {evOutput,      evAssert,      evAssertGroup, evAssertions,          evReport,
          evOption,      evControl,     evNodeset,     evInitialCondition,    evHdlOptions,
          evInstance,    evConditional, evSubcircuit,  evPrimitiveSubcircuit, evModel,
          evModelSelect, evParamset,    evHdlFile,     evScaleInstance,       evScaleModel,
          evExpand,      evNamedValue})
        w.skip_set.insert(type);
}

change_walker::~change_walker() = default;

} // namespace voltaic::ast

/*
 * Turns the statements of a parsed netlist into records for the simulator. The constructor hooks
 * one handler per statement type onto a tree walker. A handler unpacks the node, its directory and
 * its language, usually walks the same node again with a walker for that statement, and files the
 * result with the output controller, the assertions, the analyses or another store it was given.
 * Errors go out through the transmitter and are raised on the shared status, which by itself does
 * not end a handler. check_measure_analyses belongs after the whole walk, because it compares
 * names gathered from measures with the analyses recorded by then.
 */
#include "voltaic/simulation/ast/netlist_walker.h"

#include "voltaic/analyses/subtol.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/measures/measure_expr.h"
#include "voltaic/measures/measure_selector.h"
#include "voltaic/output/ast/output_walker.h"
#include "voltaic/output/selector.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/actions/changes.h"
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/ast/age_measure_walker.h"
#include "voltaic/simulation/ast/analysis_walker.h"
#include "voltaic/simulation/ast/assert_walker.h"
#include "voltaic/simulation/ast/hdl_walker.h"
#include "voltaic/simulation/ast/measure_walker.h"
#include "voltaic/simulation/ast/monte_carlo_walker.h"
#include "voltaic/simulation/ast/report_walker.h"
#include "voltaic/simulation/ast/subtol_walker.h"
#include "voltaic/simulation/simulation_impl/analysis.h"
#include "voltaic/simulation/transmitter.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/params/expression.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"

#include <boost/algorithm/string/replace.hpp>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace voltaic::ast {

using granite::circuit::ast2hco::callback_values;

namespace {

std::string location_of(granite::ast::node const& n) {
    return granite::circuit::ast2hco::location_text(n.get_parser_info());
}

// Walks the statement with a statement walker made on a fresh tree walker; the statement
// walker's own start-node flag says whether the statement node itself fires.
template <class Walker, class... Args>
void walk_statement(callback_values const& v, Args&&... args) {
    granite::ast::walker w;
    // Both walkers die when this function returns, so results must leave through the reference
    // arguments. Handlers that read fields of the statement walker afterwards, such as on_output
    // and on_measure, spell out these steps themselves.
    Walker statement_walker(w, std::forward<Args>(args)...);
    // skip_root is read only now, after the constructor above has run, so a value set there takes
    // effect.
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);
}

} // namespace

// The callbacks capture this, so the object must stay at its address and outlive any walk made
// with w.
netlist_walker::netlist_walker(
    granite::ast::walker& w, granite::status& status, voltaic::actions::monte_carlo& monte_carlo,
    voltaic::simulation_impl::sim_interface_server& server, voltaic::output::controller& outputs,
    voltaic::output::assertions& assertions, voltaic::analysis::subtols& subtols,
    voltaic::actions::analyses& analyses, voltaic::actions::changes& changes,
    voltaic::output::transmitter& transmitter)
    : monte_carlo_(monte_carlo), server_(server), outputs_(outputs), assertions_(assertions),
      subtols_(subtols), analyses_(analyses), changes_(changes), transmitter_(transmitter),
      status_(status) {
    using namespace granite::ast;
    using handler = void (netlist_walker::*)(boost::any&, boost::any&, boost::any&);
    // Pairs a node type with the member function that handles it, so that one loop can register
    // them all.
    struct row {
        et_node_type type;
        handler callback;
    };
    // A new statement type needs a row here and, unless another builder on the same walker skips
    // it, an entry in the list further down. Types in that list without a row, such as evOption or
    // evInstance, get no callback from this class.
    static constexpr row rows[] = {
        {evControl, &netlist_walker::on_control},
        {evOutput, &netlist_walker::on_output},
        {evAssert, &netlist_walker::on_assert},
        {evAssertGroup, &netlist_walker::on_assert_group},
        {evAssertions, &netlist_walker::on_assertions},
        {evReport, &netlist_walker::on_report},
        {evAnalysis, &netlist_walker::on_analysis},
        {evHdlOptions, &netlist_walker::on_hdl_options},
        {evChangeContainer, &netlist_walker::on_change},
        {evMeasure, &netlist_walker::on_measure},
        {evSubtol, &netlist_walker::on_subtol},
        {evLoopMonteCarlo, &netlist_walker::on_loop_monte_carlo},
        {evLoopMonteCarloVar, &netlist_walker::on_loop_monte_carlo_var},
        {evAgeMeasure, &netlist_walker::on_age_measure},
    };
    // The member pointer is captured by value; this supplies the object when the event fires.
    for (auto const& r : rows)
        w.register_event_callback(r.type,
                                  [this, cb = r.callback](boost::any& n, boost::any& d,
                                                          boost::any& l) { (this->*cb)(n, d, l); });
    // Analyses and Monte Carlo statements are skipped by the hierarchy builder on the same
    // tree walker, so they are not listed here.
    for (et_node_type t : {evOutput,          evAssert,           evAssertGroup,
                           evAssertions,      evReport,           evControl,
                           evNodeset,         evInitialCondition, evHdlOptions,
                           evChangeContainer, evMeasure,          evSubtol,
                           evAgeMeasure,      evOption,           evInstance,
                           evConditional,     evSubcircuit,       evPrimitiveSubcircuit,
                           evModel,           evModelSelect,      evParamset,
                           evHdlFile,         evScaleInstance,    evScaleModel,
                           evExpand,          evNamedValue,       evAge,
                           evAgeModel})
        w.skip_set.insert(t);
}

// Defined in the source, where the types behind assert_tree_walker_ and assert_statement_ are
// complete and can be destroyed.
netlist_walker::~netlist_walker() = default;

// Only records the failure. The caller decides whether to return or go on: on_output carries on
// after the stability error, while a missing instance selector ends it.
void netlist_walker::mark_failed() {
    status_.raise(granite::status::evError);
}

// A warning, not an error, so the status is left alone. Nodes without parser information have no
// location to print and get the shorter message.
void netlist_walker::not_supported(granite::ast::node const& node, std::string const& name) const {
    if (node.get_parser_info() == nullptr)
        transmitter_.warning.do_named_packet("PARSER-1002", name);
    else
        transmitter_.warning.do_named_packet("PARSER-1005", name, location_of(node));
}

// An echo is accepted silently; any other control statement is reported as unsupported and
// otherwise ignored.
void netlist_walker::on_control(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    if (v.node->get_value() == "echo")
        return;
    not_supported(*v.node, v.node->get_value());
}

// Reads one output request into out, then lets its output_type pick the kind of record and the
// list of the collection it goes to. Records are handed to the analysis through keep(), which
// takes over the unique_ptr, and the collection receives the pointer that keep() returns.
void netlist_walker::on_output(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::walker w;
    output_walker out(w, transmitter_);
    // out stays alive to the end of the handler, because its fields are read in every step below.
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);

    if (out.analysis == "stb") {
        // Stability results have no output requests of their own; the request is still kept.
        transmitter_.error.do_named_packet("OUTPUT-10", out.analysis, location_of(*v.node));
        mark_failed();
    }
    voltaic::output::analysis* requests = outputs_.create_analysis(out.analysis);
    voltaic::output::collection* c = requests->create_collection(out.collection);

    // The raw pointer is owned from here on, so the branches that never release it (differences,
    // noise totals, expressions) free it on return. A null selector ends the handler before
    // anything is added to the collection, although the analysis and the collection have already
    // been requested.
    std::unique_ptr<voltaic::output::selector> instances(out.get_selector());
    if (!instances) {
        std::cout << "Error... no instance selector for an output statement (" << __FILE__ << ":"
                  << __LINE__ << ")\n";
        mark_failed();
        return;
    }
    std::string const& kind = out.output_type;
    // Called only by the pin, power and device branches, so the other kinds never ask for a
    // variable selector.
    auto const variables = [&]() {
        return requests->keep(
            std::unique_ptr<voltaic::output::variable_selector>(out.get_variable_selector()));
    };
    // A text the expression library refuses has been reported by it; the request is dropped.
    auto const add_expression = [&](std::string const& name, std::string const& text) {
        // Held by the unique_ptr until the text is accepted, so a refused text frees the measure
        // and leaves expression_measures unchanged.
        auto m = std::make_unique<voltaic::output::measure_expr>(name);
        try {
            m->expression.set_expstr(text);
        } catch (granite::invalid_expression const&) {
            mark_failed();
            return;
        }
        c->expression_measures.push_back(requests->keep(std::move(m)));
    };

    // Zero means that the kind is not a node quantity. All six voltage forms share csVoltage.
    std::uint32_t node_flags = 0;
    if (kind == "v" || kind == "vr" || kind == "vi" || kind == "vm" || kind == "vp" ||
        kind == "vdb")
        node_flags = voltaic::output::node_selector::csVoltage;
    else if (kind == "q")
        node_flags = voltaic::output::node_selector::csCharge;
    else if (kind == "proj")
        node_flags = voltaic::output::node_selector::csProjection;

    // One node becomes a node selector, two nodes become an expression. For kind vdb with match
    // out and diff in, the measure is named vdbout_in and its text is vdb(out,in).
    if (node_flags != 0 && out.diff.empty()) {
        // The key must be taken first: release() in the next statement leaves instances null.
        std::uint64_t const key = instances->order_key();
        auto record =
            std::make_unique<voltaic::output::node_selector>(instances.release(), node_flags);
        c->node_selectors.emplace(key, requests->keep(std::move(record)));
    } else if (node_flags != 0) {
        // Between two nodes: a measure of its own, named after both (v(out,in) is vout_in).
        add_expression(kind + out.match + "_" + out.diff,
                       kind + "(" + out.match + "," + out.diff + ")");
    } else if (kind == "assert" || kind == "measure") {
        // Both kinds use the same record type and differ only in the container that receives it.
        auto& selectors = kind == "assert" ? c->assert_debug_selectors : c->measure_debug_selectors;
        std::uint64_t const key = instances->order_key();
        auto record =
            std::make_unique<voltaic::output::measure_debug_selector>(instances.release());
        selectors.emplace(key, requests->keep(std::move(record)));
    } else if (kind == "xi") {
        std::uint64_t const key = instances->order_key();
        auto record =
            std::make_unique<voltaic::output::pin_selector>(instances.release(), variables());
        c->pin_selectors.emplace(key, requests->keep(std::move(record)));
    } else if (kind == "xp") {
        // Power requests go through add_power_selector and carry no order key, unlike the node and
        // pin records.
        auto record =
            std::make_unique<voltaic::output::power_selector>(instances.release(), variables());
        c->add_power_selector(requests->keep(std::move(record)));
    } else if (kind == "inoise" || kind == "onoise" || kind == "gain" || kind == "total_noise") {
        // Only the name of the quantity is stored, yet the statement must still have produced an
        // instance selector to get this far.
        c->analysis_output_requests.insert(kind);
    } else if (kind == "expr") {
        // Without an alias the name is made from the text with its commas replaced: max(a,b)
        // becomes MATHmax(a_b). The expression itself is passed on with its commas.
        std::string name = out.alias;
        if (name.empty())
            name = "MATH" + boost::replace_all_copy(out.expression, ",", "_");
        add_expression(name, out.expression);
    } else {
        // Every kind not matched above ends here as a device request, so no output type is
        // rejected in this handler. The selector is kept as an object of its own and the device
        // record is given the pointer to it.
        voltaic::output::selector* s = requests->keep(std::move(instances));
        auto record = std::make_unique<voltaic::output::device_selector>(s, variables());
        c->device_selectors.push_back(requests->keep(std::move(record)));
    }
}

// Walks one assert, registers its name, tests its patterns and files it under each analysis it
// lists. A single assert_walker and its tree walker serve all asserts, with start() called for
// each one after the first.
void netlist_walker::on_assert(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    std::string const& name = v.node->get_value();
    granite::parser::info const* const where = v.node->get_parser_info();
    if (assert_statement_ == nullptr) {
        // The tree walker must exist first, because the statement walker is constructed on it. The
        // pair is made at the first assert, so a netlist without asserts never builds it.
        assert_tree_walker_ = std::make_unique<granite::ast::walker>();
        assert_statement_ = std::make_unique<assert_walker>(*assert_tree_walker_, status_,
                                                            transmitter_, name, where);
    } else {
        assert_statement_->start(name, where);
    }
    granite::ast::walker& w = *assert_tree_walker_;
    assert_walker& statement = *assert_statement_;
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);
    // A repeated name marks the run as failed but does not stop the handler, so a bad pattern in
    // the same statement is reported too. on_assert_group later tests its names against this set.
    if (!assertions_.assert_names.insert(name).second) {
        transmitter_.error.do_named_packet("PARSER-1008", name, statement.location());
        mark_failed();
    }
    if (statement.selects_devices || statement.selects_subcircuits) {
        // The patterns compile here, once, so that a bad one is the netlist's error.
        try {
            // The probe is thrown away at once; add_assert_to_analysis creates a new selector for
            // each analysis. If creation throws, the assert is filed nowhere, though its name
            // stays registered.
            std::unique_ptr<voltaic::output::measure_selector> probe(statement.create_selector());
        } catch (std::runtime_error const& e) {
            transmitter_.error.do_named_packet("ASSERT-22", name, std::string(e.what()),
                                               statement.location());
            mark_failed();
            return;
        }
    }
    // An assert that selects nothing is moved into one constant factory shared by all its
    // analyses, after which statement.factory must not be read for it. With a selection, shared
    // stays null and the factory stays in the statement for add_assert_to_analysis.
    std::shared_ptr<voltaic::output::assert_factory const> shared;
    if (!statement.selects_devices && !statement.selects_subcircuits)
        shared =
            std::make_shared<voltaic::output::assert_factory const>(std::move(statement.factory));
    // A setup assert is filed once, under setup_phase; the analyses it lists are not looked at.
    if (statement.phase == "setup") {
        add_assert_to_analysis("setup_phase", statement, shared);
        return;
    }
    for (std::string const& analysis : statement.analyses)
        add_assert_to_analysis(analysis, statement, shared);
}

// Files one assert under one analysis. When neither selection flag is set, shared must not be
// null; on_assert ensures this by testing the same two flags before it fills the pointer.
void netlist_walker::add_assert_to_analysis(
    std::string const& analysis, assert_walker const& statement,
    std::shared_ptr<voltaic::output::assert_factory const> const& shared) {
    voltaic::output::analysis* requests = outputs_.create_analysis(analysis);
    voltaic::output::collection* c = requests->create_collection("");
    if (statement.selects_devices || statement.selects_subcircuits) {
        auto* s = requests->keep(
            std::unique_ptr<voltaic::output::measure_selector>(statement.create_selector()));
        // Devices are tested first, so they win if both flags are set.
        if (statement.selects_devices)
            c->add_assert_device_selector(s, statement.factory);
        else
            c->add_assert_subcircuit_selector(s, statement.factory);
    } else {
        c->assert_factories.push_back(shared);
    }
}

void netlist_walker::on_assert_group(boost::any& node, boost::any& directory,
                                     boost::any& language) {
    callback_values v(node, directory, language);
    std::string const& name = v.node->get_value();
    voltaic::output::assert_group members;
    // Members are the direct children that hold a string; other children are passed over and
    // nothing deeper is searched.
    for (std::size_t i = 0; i < v.node->child_count(); ++i)
        if (auto const* c = v.node->child(i); c->get_type() == granite::ast::evStringValue)
            members.insert(c->get_value());
    // A group that takes the name of an assert already read is reported and dropped whole.
    if (assertions_.assert_names.count(name) != 0) {
        transmitter_.error.do_named_packet("PARSER-1009", name, location_of(*v.node));
        mark_failed();
        return;
    }
    assertions_.groups.add_group(name, members);
}

void netlist_walker::on_assertions(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    // The text is worked out before the walk because assertions_walker takes it at construction.
    // It stays empty for a node without parser information.
    std::string const location =
        v.node->get_parser_info() != nullptr ? location_of(*v.node) : std::string();
    voltaic::output::assertion record;
    walk_statement<assertions_walker>(v, status_, transmitter_, record, location);
    assertions_.statements.push_back(record);
}

void netlist_walker::on_report(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    // Has to be complete before create_report, which takes the report's name and all its
    // parameters in one call.
    granite::scope parameters;
    walk_statement<report_walker>(v, status_, transmitter_, parameters);
    if (!outputs_.create_report(v.node->get_value(), parameters))
        mark_failed(); // the controller said why
}

// Builds the analysis record, lets analysis_walker work on it and then adds it to the list. A name
// that gives the kind evNone only earns a warning and is never added.
void netlist_walker::on_analysis(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    voltaic::simulation_impl::analysis record(v.node->get_value());
    // Set before the walk, so the language is already in the record when analysis_walker receives
    // it.
    record.language = v.language;
    if (record.kind == anal_id::evNone) {
        not_supported(*v.node, v.node->get_value());
        return;
    }
    walk_statement<analysis_walker>(v, status_, transmitter_, record);
    analyses_.add_analysis(record);
    // The test comes after add_analysis and runs for both names, so whichever of ac and noise is
    // read second finds the first already added. The language is looked up only for these two, so
    // other analyses cannot throw here.
    std::string const& name = v.node->get_value();
    // Throws invalid_language for a language the registry does not know; it leaves the walk.
    if ((name == "ac" || name == "noise") &&
        granite::circuit::ast2hco::get_language(v.language).noise_shares_ac_sweep)
        analyses_.connect_ac_and_noise();
}

void netlist_walker::on_hdl_options(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    // hdl_walker is given the server itself, so nothing is left to file after the walk.
    walk_statement<hdl_walker>(v, status_, transmitter_, server_);
}

void netlist_walker::on_change(boost::any& /*node*/, boost::any& /*directory*/,
                               boost::any& /*language*/) {
    // Only the number of change statements is kept here; their contents are not read.
    ++changes_.count;
}

// Files the measure at once under each entry of analyses. The entries of named_analyses are also
// noted with the measure's name for check_measure_analyses, since the analysis they mean may come
// later in the netlist.
void netlist_walker::on_measure(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    granite::ast::walker w;
    measure_walker statement(w, status_, transmitter_, v.node->get_value());
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);
    for (std::string const& analysis : statement.analyses)
        add_measure_to_analysis(analysis, statement);
    for (std::string const& analysis : statement.named_analyses)
        named_measure_analyses_.emplace_back(analysis, v.node->get_value());
}

// The statement is const here, so the same one can serve each analysis in turn. A device-centric
// measure gets a new selector per call, owned by that analysis.
void netlist_walker::add_measure_to_analysis(std::string const& analysis,
                                             measure_walker const& statement) {
    voltaic::output::analysis* requests = outputs_.create_analysis(analysis);
    voltaic::output::collection* c = requests->create_collection("");
    if (statement.is_device_centric()) {
        auto* s = requests->keep(
            std::unique_ptr<voltaic::output::measure_selector>(statement.create_selector()));
        c->add_measure_device_selector(s, statement.factory);
    } else {
        c->measure_factories.push_back(statement.factory);
    }
}

// Call it once the walk is over, or analyses further down would count as missing. If a measure m1
// names ac2 and the records hold only ac1, one warning names ac2 and m1. Analyses that on_analysis
// dropped as unsupported have no record and so count as unknown.
void netlist_walker::check_measure_analyses() const {
    for (auto const& [analysis, measure] : named_measure_analyses_) {
        bool known = false;
        for (auto const& record : analyses_.records)
            known = known || record.name == analysis;
        // The measure stays filed under the name; it just never runs.
        if (!known)
            transmitter_.warning.do_named_packet("MEASUREMENT-21", analysis, measure);
    }
}

void netlist_walker::on_subtol(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    // A new scope for each statement keeps the settings of one from leaking into the next; they
    // are stored in netlist order.
    granite::scope settings;
    walk_statement<subtol_walker>(v, status_, transmitter_, settings);
    subtols_.statements.push_back(settings);
}

void netlist_walker::on_loop_monte_carlo(boost::any& node, boost::any& directory,
                                         boost::any& language) {
    callback_values v(node, directory, language);
    // The walker works directly on the shared monte_carlo_, so a second such statement meets
    // whatever the first one left there.
    walk_statement<monte_carlo_walker>(v, status_, transmitter_, monte_carlo_);
}

void netlist_walker::on_loop_monte_carlo_var(boost::any& node, boost::any& directory,
                                             boost::any& language) {
    callback_values v(node, directory, language);
    // Name and location are filled in before the walk, and the variable enters the map only after
    // it, once monte_carlo_var_walker has finished with it.
    voltaic::actions::monte_carlo_var var(v.node->get_value());
    var.location = location_of(*v.node);
    walk_statement<monte_carlo_var_walker>(v, status_, transmitter_, var);
    // var is passed as an lvalue, so it is still whole for the warning. On a repeated name,
    // emplace leaves the map as it was and the iterator points at the first declaration, which
    // gives both locations. The status is not touched.
    auto const [it, inserted] = monte_carlo_.vars.emplace(var.name, var);
    // The first declaration wins; a later one is named beside it once.
    if (!inserted)
        transmitter_.warning.do_named_packet("MC-12", var.name, it->second.location, var.location);
}

// Files an ageing measure under the transient analysis, either as a plain factory or with a device
// or subcircuit selector. Both the statement walker and the pattern error below need the location,
// so it is computed once.
void netlist_walker::on_age_measure(boost::any& node, boost::any& directory, boost::any& language) {
    callback_values v(node, directory, language);
    std::string const& name = v.node->get_value();
    std::string const location =
        v.node->get_parser_info() != nullptr ? location_of(*v.node) : std::string();
    granite::ast::walker w;
    age_measure_walker statement(w, status_, transmitter_, name, location);
    w.real_walk_hierarchy(v.node, v.directory, v.language, w.skip_root);
    // Ageing measures run over the transient alone.
    voltaic::output::analysis* requests = outputs_.create_analysis("transient");
    voltaic::output::collection* c = requests->create_collection("");
    if (!statement.selects_devices && !statement.selects_subcircuits) {
        c->age_measure_factories.push_back(statement.factory);
        return;
    }
    // With a single analysis there is no need for a throwaway probe as in on_assert: the selector
    // that passes the test is the one that is kept.
    std::unique_ptr<voltaic::output::measure_selector> selector;
    try {
        // The patterns compile here, once, so that a bad one is the netlist's error.
        selector.reset(statement.create_selector());
    } catch (std::runtime_error const& e) {
        transmitter_.error.do_named_packet("ASSERT-22", name, std::string(e.what()), location);
        mark_failed();
        return;
    }
    auto* s = requests->keep(std::move(selector));
    // As for asserts, a device selection takes precedence over a subcircuit selection.
    if (statement.selects_devices)
        c->add_age_measure_device_selector(s, statement.factory);
    else
        c->add_age_measure_subcircuit_selector(s, statement.factory);
}

} // namespace voltaic::ast

// The netlists queued in the parser task become the job: one parse tree, walked into the
// hierarchical circuit, then the circuit's top scope prepared for expansion.
#include "voltaic/simulation/simulation.h"

#include "voltaic/simulation/ast/netlist_walker.h"
#include "voltaic/simulation/ast/options_walker.h"

#include "osprey/options.h"

#include <granite/ast/node.h>
#include <granite/ast/walker.h>
#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/ast2hco/netlist_walker.h>
#include <granite/circuit/hierarchical/errors.h>
#include <granite/circuit/hierarchical/expand.h>
#include <granite/language/exceptions.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>

#include <memory>

namespace voltaic {

granite::circuit::hierarchy::subcircuit& simulation::top_subcircuit() {
    if (hco.get_change_count() > 0) {
        try {
            return hco.get_writeable_change_root_subcircuit();
        } catch (granite::circuit::hierarchy::invalid_subcircuit const&) {
        }
    }
    return hco.get_writeable_root_subcircuit();
}

bool simulation::parse_netlists() {
    osprey::options& registry = osprey::options::instance();
    stdout_string.output("Parsing netlists\n");
    stdout_string.output("----------------\n");
    parser.set_init_dir(registry.get_option_as<std::string>("cml::init_dir"));
    std::unique_ptr<granite::ast::node> tree = parser.parse();
    stdout_string.output("done\n");
    stdout_string.output("\n");
    if (!tree) {
        error.do_named_packet("PARSER-1001");
        return false;
    }

    stdout_string.output("Walking AST\n");
    stdout_string.output("-----------\n");
    // Both walks share one status: an option error of the first still lets the second run,
    // and either stops the job below.
    granite::status walked;
    try {
        {
            granite::ast::walker walker;
            ast::options_walker options(walker, walked, registry, *this);
            walker.walk_hierarchy(tree.get());
        }
        granite::set_expression_logic_threshold(registry.get_option_as<double>("lthresh"),
                                                registry.get_option_as<double>("lone"),
                                                registry.get_option_as<double>("lzero"));
        granite::ast::walker walker;
        // Instances and node values are the bulk of a large netlist: each is deleted from the
        // tree once the builder has copied it, so the tree goes while the hierarchy grows (both
        // walkers stop at them; no callback keeps them). Not when a file's statements are
        // walked twice (an include read again refers to them).
        if (!parser.made_references()) {
            walker.release_set = {granite::ast::evInstance, granite::ast::evInitialCondition,
                                  granite::ast::evNodeset};
        }
        granite::circuit::ast2hco::netlist_walker circuit_builder(walker, hco);
        ast::netlist_walker job(walker, walked, controller.monte_carlo, sim_interface,
                                output_controller, assertions, subtols, analyses, changes, *this);
        walker.walk_hierarchy(tree.get());
        job.check_measure_analyses();
    } catch (granite::language::invalid_language const&) {
        // A statement in a language nobody registered: the job cannot be built from it.
        walked.raise(granite::status::evFatal);
    }
    if (walked.failed()) {
        error.do_named_packet("PARSER-1010");
        return false;
    }

    assertions.prepare_for_runtime();
    auto const tda = sim_interface.clients.find("tda");
    if (tda != sim_interface.clients.end() && tda->second)
        tda->second->set_hdl_macros(hco.hdl_text_macros);
    tree.reset();

    if (hco.status.state == 2 || hco.status.state == 3) {
        error.do_named_packet("PARSER-1011");
        return false;
    }

    // The base database keeps its change blocks in change databases of their own, so it has
    // no change root of its own: its root is the top the changes resolve against.
    granite::circuit::hierarchy::subcircuit& top = top_subcircuit();
    granite::set_default_global_parameters(top.body.parameters);
    top.body.parameters.set_param("gmin", registry.get_option_as<double>("gmin"), false);

    options_snapshot.clear();
    options_snapshot.clone(registry);

    if (registry.get_option_as<bool>("cml::devicelist")) {
        for (char const* listing : {"subckt", "list", "mod", "node"})
            registry.set_option_as<bool>(listing, true);
    }
    if (registry.get_option_as<bool>("tranac")) {
        warning.do_named_packet("OPTIONS-1", std::string("tranac"),
                                std::string("tpunch_small_signal"));
        registry.set_option_as<bool>("tpunch_small_signal", true);
    }

    // The mixed-signal wrapper instances the expander generates look their masters up among
    // the hardware-description modules.
    granite::circuit::hierarchy::expand wrappers;
    wrappers.inst = "^voltaicams_wrapper_instance$";
    wrappers.search_order.add_item(granite::circuit::search_list::itHdl);
    top.body.expands.push_back(wrappers);

    print_memory_report("After Parsing");
    stdout_string.output("done\n");
    stdout_string.output("\n");
    return true;
}

} // namespace voltaic

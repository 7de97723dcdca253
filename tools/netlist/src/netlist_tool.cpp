#include "netlist_tool.h"

#include "ast_profiler.h"
#include "granite_netlist_output.h"
#include "model_expansion_walker.h"
#include "reduction_devices.h"
#include "report_files.h"

#include <granite/ast/node.h>
#include <granite/ast/walker.h>
#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/expander/digital_uniquifier.h>
#include <granite/circuit/expander/expander.h>
#include <granite/circuit/expander/report.h>
#include <granite/circuit/fallback_device/fallback_device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/flattened/reducer/engine.h>
#include <granite/circuit/flattened/reducer/report.h>
#include <granite/circuit/hco2fco/expansion_walker.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/params/expression_impl/exceptions.h>
#include <granite/parser/framework.h>
#include <granite/parser/task.h>
#include <granite/util/status.h>

#include <osprey/command_line.h>
#include <osprey/exit_code.h>
#include <osprey/info.h>
#include <osprey/main.h>
#include <osprey/mem_info.h>
#include <osprey/os/os.h>
#include <osprey/os/stats.h>
#include <osprey/plugin_manager.h>

#include <boost/program_options.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite {

granite_netlist_output* glOutput = nullptr;

namespace {

namespace po = boost::program_options;
namespace gc = granite::circuit;

char const* const csParse = "File -> AST";
char const* const csConvert = "AST -> HCO";
char const* const csExpand = "HCO -> FCO";
char const* const csExpansionReport = "Expansion Report";

// Options have no defaults: an option is present only when the user wrote it.
po::typed_value<bool>* presence() {
    return po::value<bool>()->zero_tokens()->implicit_value(true, "");
}

void declare_options() {
    // Boost lays a group out at its default line length with the descriptions at half of it.
    unsigned const width = po::options_description::m_default_line_length;
    po::options_description group("Test Options", width, width / 2);
    // clang-format off
    group.add_options()
        ("input,i", po::value<std::vector<std::string>>()->composing(), "Input netlist.")
        ("output,o", po::value<std::string>(), "Expansion report.")
        ("incdir,I", po::value<std::vector<std::string>>()->composing(), "Include directories.")
        ("dumpreducergraph", po::value<std::string>(), "Dump reducer graph.")
        ("ast,a", po::value<std::string>(), "AST report.")
        ("partial", presence(), "Partial expansion.")
        ("stopafterparse", presence(), "Stop running after parsing is done.")
        ("stopafterhco", presence(), "Stop running after the HCO is built.")
        ("stopafterfco", presence(), "Stop running after the FCO is built.")
        ("simulator", po::value<std::string>(), "$SIMULATOR setting.")
        ("memory", po::value<int>()->implicit_value(1), "Show memory report for each stage")
        ("reduce", presence(), "Run reducer.");
    // clang-format on
    osprey::command_line::instance().add_group(group);
}

void set_exit_codes() {
    static std::pair<int, char const*> const codes[] = {
        {20, "Invalid command line args."},
        {21, "Error parsing netlist."},
        {22, "Error creating HCO."},
        {23, "Error with expander."},
    };
    auto& table = osprey::exit_code::instance();
    for (auto const& [code, meaning] : codes) {
        table.set_meaning(code, meaning);
    }
}

bool given(char const* option) {
    return osprey::command_line::instance().has_option(option);
}

template <class T> T value_of(char const* option) {
    return osprey::command_line::instance().get_option_as<T>(option);
}

[[noreturn]] void fail(std::string const& line, int code) {
    std::cout << line << "\n";
    osprey::main::exit(code);
}

bool failed(granite::status const& s) {
    return s.state == granite::status::evError || s.state == granite::status::evFatal;
}

void start(char const* stage) {
    osprey::os::stats::instance().start_stats(stage, false);
}

void finish(char const* stage) {
    auto& stats = osprey::os::stats::instance();
    stats.stop_stats(stage);
    stats.output_time_summary(stage);
}

// With "memory": the record to the depth asked for, between empty lines.
void print_memory(osprey::mem_info const& record) {
    if (!given("memory")) {
        return;
    }
    std::cout << "\n";
    record.generate_report(std::cout, value_of<int>("memory"));
    std::cout << "\n";
}

void write_tree(ast::node const& tree) {
    if (given("ast")) {
        write_report(value_of<std::string>("ast"), [&](std::ostream& os) { os << tree << "\n"; });
    }
}

// The tree's statistics on standard output.
void profile(ast::node& tree) {
    ast::walker walker;
    ast_profiler profiler(walker, std::cout);
    walker.walk_hierarchy(&tree);
    profiler.dump_report();
}

void write_expansion_report(std::ostream& os, gc::hierarchical const& hco, gc::flattened const* fco,
                            osprey::mem_info const& fco_memory, models const& seen) {
    print_header(os, "Top Level Parameter Scope");
    os << hco.global_scope << "\n\n";
    if (!hco.instance_override_scope.get_params().empty()) {
        print_header(os, "Top Level Instance Override Parameter Scope");
        os << hco.instance_override_scope << "\n\n";
    }
    if (fco != nullptr) {
        print_header(os, "Flattened Circuit Object Memory");
        fco_memory.generate_report(os, -1);
        print_header(os, "Flattened Circuit Object");
        fco->dump_report(os);
        os << "\n";
    }
    print_header(os, "Models");
    seen.dump_report(os);
    os << "\n";
}

// The reducer graph round trip: read back only what this run wrote, so that an old file
// another program left under the name never enters the circuit.
void dump_reducer_graph(gc::flattened& fco) {
    std::string const path = value_of<std::string>("dumpreducergraph");
    if (!fco.get_topology_graph().dump_reducer_graph(path)) {
        std::cout << "WARNING: Reducer graph file " << path
                  << " could not be written; it is not read back.\n";
        return;
    }
    fco.read_reducer_graph(path);
}

void reduce(gc::flattened& fco) {
    gc::reducer::config_mod const settings;
    gc::reducer::report changes;
    {
        gc::reducer::engine reducer(fco.get_topology_graph(), settings, changes);
        reducer.run_reducer();
    }
    fco.process_reducer_report(changes);
}

} // namespace

void print_header(std::ostream& os, std::string const& title) {
    std::string const rule = "+" + std::string(79, '-');
    os << rule << "\n| " << title << "\n" << rule << "\n";
}

int initialise_tool() {
    if (glOutput == nullptr) {
        glOutput = new granite_netlist_output();
    }
    auto& run_info = osprey::info::instance();
    run_info.set_program_name(csToolName);
    run_info.set_version(csToolVersion);
    declare_options();
    set_exit_codes();
    // Failures are reported by the manager; without the parsers every input is refused.
    (void)osprey::plugin_manager::instance().load_plugin("granite");
    gc::devices_impl::fallback_device::register_device();
    gc::devices_impl::fallback_model::register_model();
    gc::devices_impl::register_reduction_devices();
    return 1;
}

void run_tool() {
    // 1, 2. Inputs and the simulator the dialects are told about.
    if (!given("input")) {
        fail("ERROR: You must specify an input netlist.", 20);
    }
    (void)osprey::os::setenv("SIMULATOR",
                             given("simulator") ? value_of<std::string>("simulator") : "voltaic");
    auto const inputs = value_of<std::vector<std::string>>("input");
    report_guard guard;
    for (auto const& input : inputs) {
        guard.add_input(input);
    }
    guard.refuse_inputs_as_reports();

    // 3, 4. File -> AST.
    gc::hierarchical hco;
    start(csParse);
    std::unique_ptr<ast::node> tree;
    {
        std::unique_ptr<parser::task> task = parser::framework::instance().create_task();
        for (auto const& input : inputs) {
            if (!task->add_netlist(input)) {
                fail("ERROR:  Error with netlist: " + input, 20);
            }
        }
        if (given("incdir")) {
            for (auto const& dir : value_of<std::vector<std::string>>("incdir")) {
                task->add_include_dir(dir);
            }
        }
        tree = task->parse();
        // The files the netlists included are inputs as well.
        guard.add_files_read(*task);
    }
    finish(csParse);
    if (!tree) {
        fail("ERROR:  Error in parsing... bailing", 21);
    }
    guard.refuse_inputs_as_reports();

    // 5, 6.
    if (given("memory")) {
        osprey::mem_info record("granite::ast");
        tree->extract_mem_usage(record);
        print_memory(record);
    }
    if (given("stopafterparse")) {
        profile(*tree);
        write_tree(*tree);
        return;
    }

    // 7, 8. AST -> HCO; the tree is written first, so that it is whole even when the
    // conversion fails.
    start(csConvert);
    write_tree(*tree);
    ast::node* converted = tree.release();
    try {
        ast_to_hco(converted, hco);
    } catch (granite::invalid_expression const&) {
        // What the conversion recorded in the status decides.
    }
    delete converted; // null unless the conversion threw before it deleted the tree
    finish(csConvert);
    if (failed(hco.status)) {
        fail("ERROR:  Error in HCO... bailing", 22);
    }

    // 9, 10.
    if (given("memory")) {
        osprey::mem_info record("granite::circuit::hierarchical");
        hco.extract_mem_usage(record);
        print_memory(record);
    }
    if (given("stopafterhco")) {
        return;
    }

    // 11 to 14. HCO -> FCO. The tool's database is a base database: its root is the top level.
    start(csExpand);
    set_default_global_parameters(hco.get_writeable_root_subcircuit().body.parameters);
    (void)hco.resolve_scopes(false);
    std::unique_ptr<gc::flattened> fco;
    std::unique_ptr<models> seen;
    {
        gc::expander expander(hco);
        gc::hdl_ward ward;
        ward.hco = &hco;
        gc::hco2fco::expansion_walker walker(expander, ward);
        model_expansion_walker model_walker(expander);
        expander.partial_mode = given("partial");
        if (hco.has_any_digital_files()) {
            finish(csExpand);
            start(csExpansionReport);
            expander.event_mode = 1;
            gc::expansion::report found;
            (void)expander.expand_hierarchy(found);
            finish(csExpansionReport);
            start(csExpand);
            gc::expansion::digital_uniquifier().process_report(found, hco);
        }
        expander.event_mode = 0;
        // The walk is the database's last: its top-level records go as they are walked, so
        // that they do not add to the flattened circuit's peak.
        expander.release_root_records_as_walked(hco);
        (void)expander.expand_hierarchy();
        finish(csExpand);
        if (failed(expander.status) || failed(walker.status)) {
            fail("ERROR:  Error in expansion... bailing", 23);
        }

        // 15. The circuit and the models are the main routine's from here on.
        fco.reset(walker.fco);
        walker.released = true;
        seen = model_walker.get_models();
    }
    auto moved = fco->get_devices().optimize_devices();
    fco->get_topology_graph().update_device_mapping(moved);
    // The groups, as after every expansion: the circuit's walks and removals go through them.
    fco->get_devices().update_device_groups();

    // 16 to 19.
    osprey::mem_info fco_memory("granite::circuit::flattened");
    fco->extract_mem_usage(fco_memory);
    print_memory(fco_memory);
    if (given("dumpreducergraph")) {
        dump_reducer_graph(*fco);
    }
    if (given("reduce")) {
        reduce(*fco);
    }
    if (!given("stopafterfco") && given("output")) {
        write_report(value_of<std::string>("output"), [&](std::ostream& os) {
            write_expansion_report(os, hco, fco.get(), fco_memory, *seen);
        });
    }
}

void finish_tool() {
    osprey::plugin_manager::instance().unload_plugin("granite");
    delete glOutput;
    glOutput = nullptr;
}

} // namespace granite

/*
 * Computes the DC operating point and publishes it as an output stream with a single point. The
 * flow works directly on op_results, so the solution is there for output_point once the solve
 * returns. prepare_run has to come before run, as it sizes the result memory and fills the initial
 * values. When set_dc_op_result has supplied a finished solution, both skip the solving and run
 * only publishes it.
 */
#include "voltaic/analyses/analysis_op.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/header.h"
#include "voltaic/output/sweep_point.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <limits>
#include <map>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_op::csParamTable;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

char const* const nsBanner[] = {"\n", "********************************************\n",
                                "**  Operating Point simulation completed  **\n",
                                "********************************************\n", "\n"};

circuit_link& circuit_of(task_link& task) {
    circuit_link* c = task.get_solver_circuit();
    if (c == nullptr)
        throw std::logic_error("voltaic::analysis::analysis_op: the task holds no solver circuit");
    return *c;
}

} // namespace

// The table is shared by all operating point analyses and is filled once; a table that already has
// parameters is left as it is. In the chain, each pair of name and id opens a parameter, and the
// calls after it describe that one until the next pair.
void analysis_op::init_param_table() {
    if (!csParamTable.get_parameters().empty())
        return;
    double const largest = std::numeric_limits<double>::max();
    granite::circuit::parameter_table_easy_init(&csParamTable, "op")("reltol", evReltol)
        .def(1e-6)
        .range(0.0, largest)
        .description("relative tolerance")("vabstol", evVabstol)
        .def(1e-6)
        .range(0.0, largest)
        .unit("volt")
        .description("absolute voltage tolerance")("iabstol", evIabstol)
        .def(1e-12)
        .range(0.0, largest)
        .unit("ampere")
        .description("absolute current tolerance")("rdinit", evRdinit)
        .def(std::string())
        .description("file name for reading init values")("initerror", evInitError)
        .def(std::string("warn"))
        .description("warning flag for rdinit")("wrinit", evWrinit)
        .def(std::string())
        .description("file name for write init values")
        .finish();
}

analysis* analysis_op::create_analysis(statement_view const& statement, task_link& owner) {
    return new analysis_op(statement, owner);
}

analysis_op::analysis_op(statement_view const& statement, task_link& owner)
    : analysis(statement, owner) {
    // Without a circuit the flow stays null here, and prepare_run makes it later.
    if (auto* c = task.get_solver_circuit())
        flow = std::make_unique<dcflow>(op_results, *c, task.get_matrix());
    take_parameters(csParamTable, init_param_table);
}

analysis_op::~analysis_op() {
    // The flow holds a pointer to op_results and is released while that member still exists.
    flow.reset();
}

std::string analysis_op::get_initerror() const {
    return parameters.get_str(evInitError);
}

std::string analysis_op::get_wrinit() const {
    return parameters.get_str(evWrinit);
}

void analysis_op::set_dc_op_result(solver::results const& r) {
    // The flag makes prepare_run leave the results alone, since allocating their memory anew would
    // lose the solution taken here.
    op_results = r;
    dc_result_given = true;
}

// Makes up a file name for the initial values when the statement gives none. With the id "amp" and
// the kind name "op" the name is "amp.init.op", and without an id it starts with "spice". The
// extension step applies to given names as well.
void analysis_op::cleanup_parameters() {
    std::string wrinit = parameters.get_str(evWrinit);
    if (!parameters.is_given_str(evWrinit)) {
        wrinit = "spice";
        if (auto const* id = opts().find("cml::id"))
            wrinit = id->get_value_as<std::string>();
        wrinit += ".init." + kind_name;
    }
    add_change_extension(wrinit);
    parameters.set_str(evWrinit, wrinit, false);
}

bool analysis_op::prepare_run() {
    if (!dc_result_given) {
        circuit_link& c = circuit_of(task);
        // The size must be set before the memory is allocated. Freeing first lets the analysis be
        // prepared again for a circuit of another size.
        op_results.size = c.equation_count;
        op_results.free_solution_mem();
        op_results.allocate_solution_mem();
        if (flow == nullptr)
            flow = std::make_unique<dcflow>(op_results, c, task.get_matrix());
        (void)setup_netlist_nodesets(*flow, "");
        // Both kinds of nodesets must be in place before setup_ic_for_small_signal_op, which
        // builds the stamps of the nodesets together with those of the initial conditions.
        setup_device_nodesets(*flow);
        setup_ic_for_small_signal_op(*flow);
        // The constructor of dcflow turns the limit check on, so the option has to clear the flag
        // explicitly when it is off.
        if (opts().get_option_as<bool>("check_dcmax"))
            flow->flags |= dcflow::evCheckLimits;
        else
            flow->flags &= ~dcflow::evCheckLimits;
    }
    // The task gets the results before they are solved; run fills them later through the flow.
    task.set_dc_results(op_results);
    return true;
}

std::pair<bool, bool> analysis_op::run() {
    char const* const names[] = {"reltol", "vabstol", "iabstol"};
    // The index serves both as the parameter id and as the place in names, so names must keep the
    // order of those ids. A tolerance missing from the statement is taken from the global options,
    // which replaces the table's default.
    for (std::uint64_t i = 0; i < 3; ++i)
        if (!parameters.is_given_dbl(i))
            parameters.set_dbl(i, opts().get_option_as<double>(names[i]), false);

    output_header();
    output_open();
    // A stream that could not be opened is closed at once, and no solve is tried.
    if (failed()) {
        output_close();
        return {false, has_output};
    }
    bool solved = true;
    if (!dc_result_given) {
        circuit_link& c = circuit_of(task);
        flow->set_tols(parameters.get_dbl(evVabstol), parameters.get_dbl(evIabstol),
                       parameters.get_dbl(evReltol));
        // The Jacobian is mapped to the matrix before the solve, because the solver works on that
        // matrix.
        if (auto* m = task.get_matrix())
            c.map_jacobian(*m);
        // The time is set before update_sources, so that the sources are updated for time zero.
        // The first-step position makes the flow go through its Phase I.
        auto& input = c.get_device_input();
        input.analysis_kind = devices::device_input::evOp;
        input.phase = devices::device_input::evInitOp;
        input.step_position = devices::device_input::evFirstStep;
        input.time = 0.0;
        c.update_sources();
        // Passing true lets the flow start from an operating point saved by an earlier run and
        // save the new one.
        if (!flow->run_all(true)) {
            fail();
            exit_code = 31; // "Failed to get DC convergence."
            solved = false;
        }
    }
    if (solved)
        output_point(circuit_of(task));
    else
        output_close(); // the stream ends also when there is no point to publish
    output_footer();
    return {!failed(), has_output};
}

void analysis_op::output_header() {
    voltaic::output::analysis_header h("Operating Point");
    h.name_width = 14;
    h.value_width = 8;
    h.option("reltol", parameters.get_dbl(evReltol))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .print();
}

void analysis_op::output_open() {
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    // The status is taken after the start and again after the header, so that run sees a failure
    // of either through failed().
    if (!take_output_status(true))
        return;
    voltaic::output::header h;
    h.id = output;
    if (auto* c = task.get_solver_circuit())
        h.temperature = c->get_temperature() - 273.15;
    h.reltol = parameters.get_dbl(evReltol);
    h.abstol = parameters.get_dbl(evIabstol);
    h.vabstol = parameters.get_dbl(evVabstol);
    // A punch time of -1.0 means that there is no punch point, and the header then carries no such
    // attributes.
    if (tpunch_time != -1.0) {
        h.attributes["tpunch_point"] = tpunch_time;
        h.attributes["tpunch_point_str"] = tpunch_label;
    }
    out.send_header(get_task_id(), output, h);
    (void)take_output_status(true);
}

void analysis_op::output_point(circuit_link& c) {
    has_output = true;
    // An operating point has no sweep variable, yet the output works in sweep points. A
    // placeholder value named "none" fills the one slot.
    voltaic::output::sweep_point point(output, 1);
    point.values[0].name = "none";
    point.values[0].unit = "none";
    point.values[0].value = 0.0;
    auto& out = task.get_output();
    out.start_sweep_point(get_task_id(), output, point);
    out.send_init_results(get_task_id(), output, point, op_results, get_wrinit());
    out.send_results(get_task_id(), output, point, op_results);
    out.stop_sweep_point(get_task_id(), output);
    (void)take_output_status(false);

    if (opts().get_option_as<bool>("dcnode_resist") && flow != nullptr) {
        auto& resist = c.get_node_resist_map();
        // The keys are widened for the solver's call and narrowed again when the computed values
        // are written back over the same nodes of the circuit's map.
        std::map<std::uint64_t, double> nodes;
        for (auto const& [index, value] : resist)
            nodes.emplace(static_cast<std::uint64_t>(index), value);
        flow->newton.compute_node_resist(nodes);
        for (auto const& [index, value] : nodes)
            resist[static_cast<std::int32_t>(index)] = value;
        c.output_node_resist("OPERATING POINT");
    }
    // The capacitance table is left out at a punch point. A true return from the table output
    // means that it failed, and the analysis fails with it.
    if (opts().get_option_as<bool>("cap") && tpunch_time == -1.0) {
        if (c.output_cap_table("OPERATING POINT")) {
            exit_code = 37; // "Failure in processing output during analysis."
            fail();
        }
    }
    // The failures above do not return early, so the stream is closed on their paths too.
    output_close();
}

void analysis_op::output_close() {
    task.get_output().stop_analysis(get_task_id(), output);
    (void)take_output_status(true);
}

void analysis_op::output_footer() {
    for (char const* line : nsBanner)
        glStdoutStr.output(line);
}

void analysis_op::get_analysis_size(osprey::mem_info& report) const {
    analysis::get_analysis_size(report);
    if (flow != nullptr)
        flow->extract_mem_usage(report.get_member("dcflow"));
    report.add_size(sizeof(op_results) + sizeof(double) * op_results.get_buffer_size() +
                    5 * sizeof(double) * op_results.levels);
}

} // namespace voltaic::analysis

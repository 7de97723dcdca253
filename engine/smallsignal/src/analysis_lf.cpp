/*
 * Finds the poles of the circuit linearised at a DC solution, computes their residues at the
 * circuit nets and writes a report of the loops. prepare_run comes before run, which solves the DC
 * point unless set_dc_op_result supplied one. Then compute_poles, compute_residues and
 * compute_loops follow in that order, each using what the earlier ones left in mor or in
 * dc_flow->lin_sys. is_reduced_order picks between these two stores and is evaluated anew at each
 * step, so the romsize parameter and the equation count must stay the same during a run.
 */
#include "voltaic/smallsignal/analysis_lf.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/smallsignal/lf_loops.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <boost/format.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_lf::csParamTable;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

} // namespace

void analysis_lf::init_param_table() {
    // The table is static and shared by the instances, so it is filled once and later calls leave
    // it alone.
    if (!csParamTable.get_parameters().empty())
        return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "lf")("order", evOrder)
        .def(3)
        .description("Order of expansion around each pole value to generate residue information")(
            "sensitivity", evSensitivity)
        .def(5)
        .description("Sensitivity of pole discovery method (value can range between 1(aggressive) "
                     "to 5(conservative))")("romsize", evRomsize)
        .def(6000)
        .description("Minium problem size for MOR method")("zmin", evZmin)
        .def(0.1)
        .description("Mininum DC impedance")("dampmax", evDampmax)
        .def(0.7)
        .description("Maximum damping ration interested")("freqtol", evFreqtol)
        .def(0.001)
        .description("Relative frequency tolerance")("freqmax", evFreqmax)
        .def(1e10)
        .description("Maximum frequency of interest")("freqmin", evFreqmin)
        .def(0.01)
        .description("Minimum frequency of interest")("vabstol", evVabstol)
        .def(1e-6)
        .description("Absolute error tolerance for node voltage")("iabstol", evIabstol)
        .def(1e-12)
        .description("Absolute error tolerance for branch current")("reltol", evReltol)
        .def(1e-6)
        .description("Relative error tolerance")("initerror", evInitError)
        .def(std::string("warn"))
        .description("warning flag for rdinit")("rdinit", evRdinit)
        .def(std::string())
        .description("file name for reading init values")("wrinit", evWrinit)
        .def(std::string())
        .description("file name for write init values")
        .finish();
}

analysis* analysis_lf::create_analysis(statement_view const& statement, task_link& owner) {
    // Created with a plain new: the caller has to take ownership. The constructor can throw, in
    // which case no object is left behind.
    return new analysis_lf(statement, owner);
}

analysis_lf::analysis_lf(statement_view const& statement, task_link& owner)
    : analysis(statement, owner) {
    circuit_link* c = task.get_solver_circuit();
    // dcflow is given the dereferenced circuit below, so a null pointer has to be stopped here.
    if (c == nullptr)
        throw std::logic_error("voltaic::analysis::analysis_lf: the task holds no solver circuit");
    dc_flow = std::make_unique<dcflow>(dc_results, *c, task.get_matrix());
    header.id = output;
    // Must precede the sensitivity test below, which reads the loaded parameters.
    take_parameters(csParamTable, init_param_table);

    // The start vectors come from the analysis's own generator, so that its results do not
    // depend on what else drew random numbers in the process.
    if (auto const* seed = opts().find("cml::rseed"))
        random.seed(static_cast<std::uint32_t>(seed->get_value_as<int>()));
    if (parameters.get_int(evSensitivity) <= 0) {
        // A budget of 0 fails every sub-box down to the depth limit: the search would take
        // practically for ever.
        glWarning.do_named_packet("LF-2",
                                  static_cast<std::int64_t>(parameters.get_int(evSensitivity)));
        // A value of 0 or -3 becomes 1. The present given flag is passed along, so the correction
        // does not change whether the parameter counts as set by the user.
        parameters.set_int(evSensitivity, 1, parameters.is_given_int(evSensitivity));
    }
}

analysis_lf::~analysis_lf() {
    // Destroyed ahead of the other members, whatever their declaration order, because it was built
    // on dc_results.
    dc_flow.reset();
}

std::string analysis_lf::get_initerror() const {
    return parameters.get_str(evInitError);
}

std::string analysis_lf::get_wrinit() const {
    return parameters.get_str(evWrinit);
}

void analysis_lf::cleanup_parameters() {
    small_signal::complete_wrinit(*this, evWrinit);
}

// Stores a copy of an existing DC solution. The flag makes prepare_run skip the sizing and the
// nodesets, and run skip the DC solve, so the results must already fit this task's circuit.
void analysis_lf::set_dc_op_result(solver::results const& r) {
    dc_results = r;
    dc_result_given = true;
}

// Throws both for a missing circuit and for one of another type, so callers can use the reference
// without a test.
solver::circuit& analysis_lf::solver_circuit() const {
    auto* c = dynamic_cast<solver::circuit*>(task.get_solver_circuit());
    if (c == nullptr)
        throw std::logic_error(
            "voltaic::analysis::analysis_lf: the task's circuit is no solver circuit");
    return *c;
}

bool analysis_lf::prepare_run() {
    circuit_link& c = *task.get_solver_circuit();
    if (!dc_result_given) {
        // Without a flattened circuit the size is 0. The old buffers are freed before the new size
        // is allocated.
        dc_results.size = c.get_flattened() != nullptr ? c.equation_count : 0;
        dc_results.free_solution_mem();
        dc_results.allocate_solution_mem();
        (void)setup_netlist_nodesets(*dc_flow, "op");
        setup_device_nodesets(*dc_flow);
        setup_initial_value_stamps(*dc_flow);
        // The flag is cleared as well as set, so that a repeated preparation follows the current
        // option and not an earlier one.
        if (opts().get_option_as<bool>("check_dcmax"))
            dc_flow->flags |= dcflow::evCheckLimits;
        else
            dc_flow->flags &= ~dcflow::evCheckLimits;
    }
    // Done for supplied results too, so the task gets the DC solution either way.
    task.set_dc_results(dc_results);
    return true;
}

bool analysis_lf::is_reduced_order() const {
    auto const* c = task.get_solver_circuit();
    if (c == nullptr || c->get_flattened() == nullptr)
        return false;
    auto const romsize = parameters.get_int(evRomsize);
    // A negative romsize forces the reduced method. It is tested before the cast, which would turn
    // -1 into a huge limit and select the dense method instead. With romsize 6000, a circuit of
    // 6001 equations is reduced and one of 6000 is solved densely.
    return romsize < 0 || static_cast<std::uint64_t>(romsize) < c->equation_count;
}

// Estimates the bytes of the dense method for n equations, of which n - 1 enter the matrices. The
// sum is 64 m²: for n = 6000, m is 5999 and the result 2303232064 bytes, about 2.3 GB. The test
// for n = 0 keeps the unsigned subtraction from wrapping.
double analysis_lf::dense_bytes(std::uint64_t n) {
    // G^-1 C, its eigenvectors and the work copies of the eigen driver, then the complex
    // eigenvector matrix and the residue right-hand sides (one column per node at most).
    double const m = n > 0 ? static_cast<double>(n - 1) : 0.0;
    return 8.0 * m * m * 4.0 + 16.0 * m * m * 2.0;
}

// Carries out the whole analysis in order: memory check, DC solve if needed, initial output,
// poles, residues, loops and closing output. A failed DC solve returns early, before any output is
// opened; the memory check leaves by exception.
std::pair<bool, bool> analysis_lf::run() {
    output_header();
    circuit_link& c = *task.get_solver_circuit();
    if (!is_reduced_order()) {
        // Refused before any of it is allocated: a dense problem beyond half the machine would
        // only meet the out-of-memory killer.
        std::uint64_t const physical = osprey::mem_info::physical_memory();
        // A reported memory size of 0 switches the check off. With 16 GB the limit is 8 GB, which
        // 64 m² reaches near m = 11180.
        if (physical > 0 && dense_bytes(c.equation_count) > 0.5 * static_cast<double>(physical))
            throw std::bad_alloc();
    }
    if (!dc_result_given) {
        dc_flow->set_tols(parameters.get_dbl(evVabstol), parameters.get_dbl(evIabstol),
                          parameters.get_dbl(evReltol));
        if (auto* m = task.get_matrix())
            c.map_jacobian(*m);
        auto& input = c.get_device_input();
        // The kind, phase and step are set before the sources are updated and the DC flow starts,
        // so both work with the settings of a first operating-point step.
        input.analysis_kind = devices::device_input::evOp;
        input.phase = devices::device_input::evInitOp;
        input.step_position = devices::device_input::evFirstStep;
        c.update_sources();
        if (!dc_flow->run_all(true)) {
            // The DC flow reported why; the run must not end as a success.
            fail();
            exit_code = 31; // "Failed to get DC convergence."
            return {false, false};
        }
        // Loads the stamps at the converged solution, since the pole search reads the circuit's
        // matrix stores and not dc_results.
        c.load_stamps_jac();
    }
    // Opened before the initial results are sent, which go to the same output id.
    output_open();
    write_init_outputs();

    compute_poles();
    if (small_signal::stop_signal_seen()) {
        // An interrupted search leaves the poles incomplete: neither residues nor a loops file
        // are made from them, and the task ends the run with its interrupt code.
    } else if (pole_source().empty())
        glWarning.do_named_packet("LF-1");
    else {
        compute_residues();
        // Residues cut short by an interrupt would report wrong impedances.
        if (!small_signal::stop_signal_seen())
            compute_loops();
    }
    // The searches left the stores mapped onto their own matrices, released by now.
    if (auto* m = task.get_matrix())
        c.map_jacobian(*m);

    output_footer();
    task.get_output().stop_analysis(get_task_id(), output);
    (void)take_output_status(true);
    // Also reached when no poles were found or the search was interrupted; the DC failure above is
    // the one path that returns false.
    return {true, true};
}

void analysis_lf::output_header() {
    voltaic::output::analysis_header h("LF");
    h.name_width = 14;
    h.value_width = 8;
    h.option("order", static_cast<int>(parameters.get_int(evOrder)))
        .option("sensitivity", static_cast<int>(parameters.get_int(evSensitivity)))
        .option("zmin", parameters.get_dbl(evZmin))
        .option("dampmax", parameters.get_dbl(evDampmax))
        .option("freqtol", parameters.get_dbl(evFreqtol))
        .option("freqmax", parameters.get_dbl(evFreqmax))
        .option("freqmin", parameters.get_dbl(evFreqmin))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .option("reltol", parameters.get_dbl(evReltol))
        .option("romsize", static_cast<int>(parameters.get_int(evRomsize)))
        .print();
}

void analysis_lf::output_open() {
    // The value -1.0 stands for "no punch point". It is exactly representable, so the direct
    // comparison is reliable as long as that same value is assigned.
    if (tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = tpunch_time;
        header.attributes["tpunch_point_str"] = tpunch_label;
    }
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    // If the output did not start, the header is not sent; run carries on regardless.
    if (!take_output_status(true))
        return;
    // Set again after start_analysis, so the header agrees with output should that call have
    // changed it.
    header.id = output;
    out.send_init_header(get_task_id(), output, header);
    (void)take_output_status(true);
}

void analysis_lf::write_init_outputs() {
    has_output = true;
    voltaic::output::sweep_point point(output, 1);
    task.get_output().send_init_results(get_task_id(), output, point, dc_results, get_wrinit());
}

void analysis_lf::output_footer() {
    small_signal::print_footer("**       LF simulation completed       **\n", false);
}

// Gathers the matrices for the reduced-order search: static stores in the g_ members, dynamic ones
// in the c_ members. Nothing is copied. The pointers and the lambda refer to the circuit itself,
// so the pencil must not outlive it and sees later changes to the stores.
lf_pencil analysis_lf::pencil() const {
    solver::circuit& c = solver_circuit();
    lf_pencil p;
    p.n = c.num_nodes();
    p.g_linear = &c.ija_linear_static;
    p.g_nonlinear = &c.ija_nonlinear_static;
    p.g_freq = &c.ija_freq_static;
    p.c_linear = &c.ija_linear_dynamic;
    p.c_nonlinear = &c.ija_nonlinear_dynamic;
    p.c_freq = &c.ija_freq_dynamic;
    p.pattern = &c.system_matrix;
    p.setup_complex = [&c](matrix::bsmp& m) { return c.setup_complex_matrix(m); };
    return p;
}

void analysis_lf::compute_poles() {
    mor.freqmin = parameters.get_dbl(evFreqmin);
    mor.freqmax = parameters.get_dbl(evFreqmax);
    mor.dampmax = parameters.get_dbl(evDampmax);
    mor.freqtol = parameters.get_dbl(evFreqtol);
    mor.sensitivity = parameters.get_int(evSensitivity);
    mor.order = parameters.get_int(evOrder);
    solver::circuit& c = solver_circuit();
    if (is_reduced_order()) {
        // A frame left in complex mode is switched back to real first, because the reference
        // matrix is copied from it on the next step.
        if (c.system_matrix.get_frame()->IsComplex != 0)
            spSetReal(c.system_matrix.get_frame());
        mor.reference_matrix = std::make_unique<matrix::bsmp>(c.system_matrix);
        (void)mor.mor_pole_finder(pencil());
        // Sorted before compute_residues runs, so that the residues are computed for the poles in
        // their final order. Sorting later would separate the two.
        std::sort(mor.poles.begin(), mor.poles.end(), sort_compare_func);
        return;
    }
    auto& ls = dc_flow->lin_sys;
    ls.qr_val_mat(c.ija_linear_static, c.ija_nonlinear_static, c.ija_linear_dynamic,
                  c.ija_nonlinear_dynamic);
    // Of the limits copied into mor above, the dense search is given just the damping and the
    // upper frequency.
    ls.extract_complex_poles(parameters.get_dbl(evDampmax), parameters.get_dbl(evFreqmax));
}

// Lists the indices of the circuit nets in ascending order; other equations are left out. Index 0
// is skipped, so with 4 equations the candidates are 1, 2 and 3, and with 0 or 1 equations the
// list is empty.
std::vector<std::int32_t> analysis_lf::selected_nodes() const {
    auto const* c = task.get_solver_circuit();
    std::vector<std::int32_t> out;
    if (c == nullptr || c->get_flattened() == nullptr)
        return out;
    std::uint64_t const n = c->equation_count;
    out.reserve(n);
    for (std::uint64_t i = 1; i < n; ++i) {
        (void)c->get_node_name(i); // an index without a node record throws invalid_id
        if (c->is_circuit_net(i))
            out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

void analysis_lf::compute_residues() {
    // A list that already holds nodes is kept, so the selection is made once and not refreshed by
    // later runs.
    if (node_list.empty())
        node_list = selected_nodes();
    solver::circuit& c = solver_circuit();
    if (is_reduced_order()) {
        (void)mor.mor_residue_computation(pencil(), node_list);
        return;
    }
    dc_flow->lin_sys.compute_residues(c.ija_linear_static, c.ija_nonlinear_static, node_list);
    if (opts().get_option_as<bool>("cml::opmat"))
        print_node_map();
}

// Returns the poles as a copy in one common form, whichever method ran: the dense solver's
// separate re and im parts are joined into complex numbers here. Before compute_poles has run
// there is nothing useful to read.
std::vector<std::complex<double>> analysis_lf::pole_source() const {
    if (is_reduced_order())
        return mor.poles;
    std::vector<std::complex<double>> out;
    for (auto const& p : dc_flow->lin_sys.poles)
        out.emplace_back(p->re, p->im);
    return out;
}

std::string analysis_lf::loops_path() const {
    std::string path = opts().get_option_as<std::string>("cml::loops_path");
    // With a punch point the label goes in front of the ending, so that runs at different points
    // write different files: "a.loops" with the label "5n" becomes "a_tp5n.loops". A path without
    // that ending simply gets "_tp5n.loops" appended.
    if (tpunch_time != -1.0) {
        std::string const ending = ".loops";
        if (path.size() >= ending.size() &&
            path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            path.erase(path.size() - ending.size());
        path += "_tp" + tpunch_label + ending;
    }
    add_change_extension(path);
    return path;
}

void analysis_lf::compute_loops() {
    lf_report_input in;
    in.poles = pole_source();
    if (in.poles.empty()) {
        glStdoutStr.output("\n No risky return loops were found.\n");
        return;
    }
    // The residues and the node list are passed by pointer; both belong to members that outlive
    // the report call. They must come from the same method as the poles, hence the repeated test.
    in.residues = is_reduced_order() ? &mor.residues : &dc_flow->lin_sys.residues;
    in.nodes = &node_list;
    auto const* c = task.get_solver_circuit();
    in.node_name = [c](std::uint64_t i) { return c->get_node_name(i); };
    in.zmin = parameters.get_dbl(evZmin);
    in.freqtol = parameters.get_dbl(evFreqtol);

    std::ofstream file(loops_path(), std::ios::out | std::ios::trunc);
    bool const stats = opts().get_option_as<bool>("cml::stats");
    // If the file could not be opened, a null pointer is passed in its place and the loop count is
    // still printed.
    std::uint64_t const loops =
        write_loops_report(in, file.is_open() ? &file : nullptr, stats ? &std::cout : nullptr);
    file.close();
    if (loops <= 1)
        glStdoutStr.output("\n1 risky return loop has been found.\n\n");
    else
        glStdoutStr.output(
            (boost::format("\n%1% risky return loops have been found.\n\n") % loops).str());
}

// Writes a MATLAB function that returns the node names with their indices; a net "out" at index 3
// gives the row 'out', 3;. compute_residues calls it on the dense path when cml::opmat is set. A
// file that cannot be opened is passed over silently.
void analysis_lf::print_node_map() {
    std::ofstream file("vlt4_node_map.m", std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return;
    auto const* c = task.get_solver_circuit();
    file << "function nodes = vlt4_node_map()\n"
         << "nodes = { ";
    for (std::int32_t i : selected_nodes())
        file << "'" << c->get_node_name(static_cast<std::uint64_t>(i)) << "', " << i << ";\n";
    file << "};";
}

void analysis_lf::get_analysis_size(osprey::mem_info& report) const {
    analysis::get_analysis_size(report);
    dc_flow->extract_mem_usage(report.get_member("dcflow"));
    // Capacity is counted instead of size because selected_nodes reserves a slot for each
    // equation, while the list may hold fewer nets.
    report.add_size(sizeof(*this) + node_list.capacity() * sizeof(std::int32_t) +
                    sizeof(double) * dc_results.get_buffer_size() + header.get_mem_usage());
    mor.add_mem_usage(report);
}

} // namespace voltaic::analysis

// The pole-zero analysis: parameters, preparation, the operating point, the input source and
// the ports, the linearised pencil and the run.
#include "voltaic/smallsignal/analysis_pz.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/sparse.h"
#include "voltaic/smallsignal/acflow.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "granite/circuit/flattened/topology/graph.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <algorithm>
#include <set>

namespace voltaic::analysis {

// Static, so one table serves all pole-zero analyses; init_param_table fills it once and
// take_parameters reads the statement against it.
granite::circuit::parameter_table analysis_pz::csParamTable;

namespace {

constexpr double csTwoPi = 6.283185307179586;
// The frequency at which the pencil is loaded: 1 rad/s, so the imaginary parts are C itself.
constexpr double csUnitOmegaHz = 0.15915494309189535;

// solve_ac_system reports a solve as failed once one of these signals has been seen, which ends
// the frequency search in qz_const_factor instead of letting it try the next decade.
bool signal_seen() {
    return osprey::exception::seen_signals({2, 15, 5901, 5902});
}

} // namespace

void analysis_pz::init_param_table() {
    // A filled table means an earlier analysis has been here; defining the options again would add
    // them twice.
    if (!csParamTable.get_parameters().empty())
        return;
    // The chain reads as name and index, then default, then description; the next option's name
    // opens at the end of the previous description line. A new option therefore needs all three
    // parts in that order.
    granite::circuit::parameter_table_easy_init(&csParamTable, "pz")("inp", evInp)
        .def(std::string("0"))
        .description("Input p node")("inn", evInn)
        .def(std::string("0"))
        .description("Input n node")("outp", evOutp)
        .def(std::string("0"))
        .description("Output p node")("outn", evOutn)
        .def(std::string("0"))
        .description("Output n node")("type", evType)
        .def(std::string("vol"))
        .description("Type of transfer function")("pzout", evPzout)
        .def(std::string("both"))
        .description("output type of pole-zero analysis")("method", evMethod)
        .def(std::string("qz"))
        .description("Method of pole zero analysis")("rdinit", evRdinit)
        .def(std::string())
        .description("file name for reading init values")("initerror", evInitError)
        .def(std::string("warn"))
        .description("warning flag for rdinit")("wrinit", evWrinit)
        .def(std::string())
        .description("file name for write init values")("pzromsize", evPzromsize)
        .def(500)
        .description("Size of model reduction")("pzsort", evPzsort)
        .def(2)
        .description("Cancelling digit accuracy")("vabstol", evVabstol)
        .def(1e-6)
        .description("Absolute error tolerance for node voltage")("iabstol", evIabstol)
        .def(1e-12)
        .description("Absolute error tolerance for branch current")("reltol", evReltol)
        .def(1e-6)
        .description("Relative error tolerance")
        // The native dialect writes the model-order size as it is printed in the header.
        .alias("pz_rom_size", "pzromsize")
        .finish();
}

analysis* analysis_pz::create_analysis(statement_view const& statement, task_link& owner) {
    return new analysis_pz(statement, owner);
}

analysis_pz::analysis_pz(statement_view const& statement, task_link& owner)
    : analysis(statement, owner) {
    // The solver circuit may not exist yet, in which case this creates nothing and prepare_run
    // calls it again.
    make_flows();
    header.id = output;
    take_parameters(csParamTable, init_param_table);
    small_signal::set_tolerance(*this);
    pz_util = std::make_unique<matrix::pzutil>();
}

// The flows were built over ac_results and dc_results. Releasing them in the body makes sure they
// go while those members still exist, whatever the declaration order.
analysis_pz::~analysis_pz() {
    pz_util.reset();
    ac_flow.reset();
    dc_flow.reset();
}

// Null when the task has no circuit or one of another type. prepare_run tests for this; the
// methods that run after it dereference the result unchecked, so it has to succeed first.
solver::circuit* analysis_pz::engine_circuit() const {
    return dynamic_cast<solver::circuit*>(task.get_solver_circuit());
}

// Safe to repeat: a flow that exists is kept, so the second call from prepare_run only fills in
// what the constructor could not make. The DC flow needs just the circuit link, the AC flow the
// engine's own circuit type.
void analysis_pz::make_flows() {
    circuit_link* c = task.get_solver_circuit();
    if (c == nullptr)
        return;
    if (dc_flow == nullptr)
        dc_flow = std::make_unique<dcflow>(dc_results, *c, task.get_matrix());
    if (auto* ec = engine_circuit(); ec != nullptr && ac_flow == nullptr)
        ac_flow = std::make_unique<acflow>(ac_results, *ec);
}

// Options are compared by their first three characters, so "both" becomes "bot" and "poles"
// becomes "pol". The comparison is case-sensitive, and a shorter text is kept whole.
std::string analysis_pz::selector(et_text index) const {
    return parameters.get_str(index).substr(0, 3);
}

// Supplies an operating point from outside. The flag makes prepare_run leave the nodesets and the
// DC storage alone and makes start_run skip run_op.
void analysis_pz::set_dc_op_result(solver::results const& r) {
    dc_results = r;
    dc_result_given = true;
}

void analysis_pz::cleanup_parameters() {
    small_signal::complete_wrinit(*this, evWrinit);
}

bool analysis_pz::prepare_run() {
    make_flows();
    solver::circuit* c = engine_circuit();
    if (c == nullptr || dc_flow == nullptr || ac_flow == nullptr)
        return false;
    c->input.analysis_kind = devices::device_input::evPz;
    if (!dc_result_given) {
        (void)setup_netlist_nodesets(*dc_flow, "op");
        setup_device_nodesets(*dc_flow);
        setup_ic_for_small_signal_op(*dc_flow);
        // The flag is cleared as well as set because the flow outlives a run, and a later one must
        // follow the option's present value.
        if (osprey::options::instance().get_option_as<bool>("check_dcmax"))
            dc_flow->flags |= dcflow::evCheckLimits;
        else
            dc_flow->flags &= ~dcflow::evCheckLimits;
        // Only a computed operating point needs storage here; a given result brought its own, and
        // reallocating would lose it.
        dc_results.size = c->num_nodes();
        dc_results.free_solution_mem();
        dc_results.allocate_solution_mem();
    }
    task.set_dc_results(dc_results);
    ac_results.size = c->num_nodes();
    ac_results.free_solution_mem();
    ac_results.allocate_solution_mem();
    // Handed over once its storage exists: a client may keep the solution pointers.
    task.set_ac_results(ac_results);
    return true;
}

// The first value of the pair is full success, the second whether the solver itself went through:
// a run that solves but has failed() set returns {false, true}. When the start fails, only the
// header has been written; when the solver fails, the output is still closed and the footer
// written.
std::pair<bool, bool> analysis_pz::run() {
    output_header();
    if (!start_run()) {
        fail();
        return {false, false};
    }
    output_open();
    write_init_outputs();
    bool const ok = run_qz_anal();
    output_close();
    output_footer();
    if (!ok)
        fail();
    return {ok && !failed(), ok};
}

// Brings the circuit from the operating point to a loaded complex matrix, which run_qz_anal then
// copies as its pencil. The order matters: the bias must be solved before the linearisation, and
// the input and output indices must be known before any root is sought.
bool analysis_pz::start_run() {
    solver::circuit& c = *engine_circuit();
    c.input.phase = devices::device_input::evInitOp;
    bool const op = dc_result_given || run_op();
    // run_op switched the kind to evOp; it is put back before the result is tested, so a failed
    // operating point does not leave it changed.
    c.input.analysis_kind = devices::device_input::evPz;
    if (!op) {
        exit_code = 31; // "Failed to get DC convergence."
        return false;
    }
    if (!check_ac_source() || !find_source())
        return false;
    c.input.phase = devices::device_input::evRunning;
    c.update_bias_resistors();

    frequency = csUnitOmegaHz;
    c.input.frequency = frequency;
    c.evaluate_ac(ac_results.solutions[0]);
    // The complex matrix is set up first, then the stores are mapped onto it, then the values are
    // loaded; solve_ac_system keeps the same order.
    if (!c.setup_complex_matrix())
        return false;
    ac_results.frequency = frequency;
    ac_results.omega = csTwoPi * frequency;
    c.map_ac_jacobian(c.system_matrix);
    ac_flow->load_ac_matrix(dc_results, frequency);
    return true;
}

// Solves the bias point with this analysis's own tolerances. The caller restores the analysis kind
// afterwards.
bool analysis_pz::run_op() {
    solver::circuit& c = *engine_circuit();
    dc_flow->set_tols(parameters.get_dbl(evVabstol), parameters.get_dbl(evIabstol),
                      parameters.get_dbl(evReltol));
    if (auto* m = task.get_matrix())
        c.map_jacobian(*m);
    // Jacobian and nonlinear entries left by earlier work are removed so they cannot mix with
    // those of this bias point.
    dc_flow->lin_sys.clear_jac();
    c.ija_nonlinear_static.clear();
    c.ija_nonlinear_dynamic.clear();
    c.input.analysis_kind = devices::device_input::evOp;
    c.input.step_position = devices::device_input::evFirstStep;
    c.input.time = 0.0;
    c.update_sources();
    return dc_flow->run_all(true);
}

bool analysis_pz::check_ac_source() {
    return small_signal::check_ac_source(*engine_circuit());
}

namespace {

// The node index of a node name: false (and "PZ-4" naming it) when the circuit has none.
bool node_index(granite::circuit::flattened const& fc, std::string const& name,
                std::uint64_t& index) {
    // Ground is node 0 by definition and needs no lookup. It is also the default of all four node
    // options.
    if (name == "0") {
        index = 0;
        return true;
    }
    auto const found = small_signal::find_node_index(&fc, name);
    if (!found) {
        glError.do_named_packet("PZ-4", name);
        return false;
    }
    index = *found;
    return true;
}

// A device that may be the input's voltage source: its own name starts with "v".
bool is_voltage_source_name(std::string const& name) {
    // The last part of a hierarchical name decides: "x1.v2" gives 'v' and passes, "v1.r2" gives
    // 'r' and does not. An empty name or one ending in a dot gives '\0' and is refused.
    auto const dot = name.rfind('.');
    char const first = dot == std::string::npos ? (name.empty() ? '\0' : name[0])
                                                : (dot + 1 < name.size() ? name[dot + 1] : '\0');
    return first == 'v' || first == 'V';
}

} // namespace

// Sets in_pos, in_neg, out_pos and out_neg, on which both solvers and the AC response depend.
bool analysis_pz::find_source() {
    granite::circuit::flattened const* fc = engine_circuit()->get_flattened();
    if (fc == nullptr)
        return false;
    // For "vol" the input index is the source's branch equation; for other types the two input
    // nodes themselves are used. The solvers need no further distinction: the reduced-order one
    // puts 1 at in_pos and -1 at in_neg and clears entry 0.
    if (selector(evType) == "vol") {
        if (!find_voltage_source()) {
            if (!failed())
                glError.do_named_packet("PZ-1", parameters.get_str(evInp),
                                        parameters.get_str(evInn));
            return false;
        }
    } else {
        if (!node_index(*fc, parameters.get_str(evInp), in_pos))
            return false;
        if (!node_index(*fc, parameters.get_str(evInn), in_neg))
            return false;
    }
    if (!node_index(*fc, parameters.get_str(evOutp), out_pos))
        return false;
    if (!node_index(*fc, parameters.get_str(evOutn), out_neg))
        return false;
    // A voltage input always has in_neg at 0, so there this catches an in_pos that stayed 0, as it
    // does when inp is ground.
    if (in_pos == in_neg) {
        glError.do_named_packet("PZ-2", parameters.get_str(evInp), parameters.get_str(evInn));
        return false;
    }
    // With equal outputs the response would be the difference of a value with itself, zero at any
    // frequency.
    if (out_pos == out_neg) {
        glError.do_named_packet("PZ-3", parameters.get_str(evOutp), parameters.get_str(evOutn));
        return false;
    }
    return true;
}

// Looks for a device with a source-like name that touches both input nets, and takes its branch
// node as the input. The first match wins.
bool analysis_pz::find_voltage_source() {
    granite::circuit::flattened const* fc = engine_circuit()->get_flattened();
    if (fc == nullptr)
        return false;
    std::uint64_t pos = 0;
    std::uint64_t neg = 0;
    std::string const& inp = parameters.get_str(evInp);
    std::string const& inn = parameters.get_str(evInn);
    if (!node_index(*fc, inp, pos) || !node_index(*fc, inn, neg)) {
        fail(); // the unknown node is reported; no PZ-1 on top of it
        return false;
    }
    auto& names = fc->get_names();
    granite::circuit::id const& inp_net = names.lookup_id(granite::circuit::id::evNet, inp);
    granite::circuit::id const& inn_net = names.lookup_id(granite::circuit::id::evNet, inn);
    auto& graph = fc->get_topology_graph();
    if (inp_net.empty() || !graph.has_net(inp_net))
        return false;
    granite::circuit::topology::net at_inp = graph.find_net(inp_net);
    for (auto const& [pin, dev] : at_inp.get_devices(true)) {
        std::string const device_name(dev->get_id().get_name());
        if (!is_voltage_source_name(device_name))
            continue;
        if (inn_net.empty() || !graph.has_net(inn_net))
            continue;
        granite::circuit::topology::net at_inn = graph.find_net(inn_net);
        // The same full name on both nets identifies one device spanning them; a source from inp
        // to some other net is passed over.
        for (auto const& [other_pin, other] : at_inn.get_devices(true)) {
            if (other->get_id().get_name() != device_name)
                continue;
            // The source's branch current is its node "<name>.p" whichever pin meets inp: a
            // source written the other way round only flips the sign of the gain.
            in_pos = 0;
            if (pos != 0) {
                granite::circuit::id const& branch =
                    names.lookup_id(granite::circuit::id::evNet, device_name + ".p");
                granite::circuit::node const* b =
                    branch.empty() ? nullptr : fc->get_nodes().find_node(branch);
                // A matching source without a branch node ends the search; find_source then
                // reports PZ-1.
                if (b == nullptr)
                    return false;
                in_pos = b->get_index();
            }
            in_neg = 0;
            (void)pin;
            (void)other_pin;
            return true;
        }
    }
    return false;
}

// Finds the roots by the reduced or the whole pencil, then sorts, cancels and writes them. Both
// routes append to poles and zeros, so the steps after the branch are shared.
bool analysis_pz::run_qz_anal() {
    solver::circuit& c = *engine_circuit();
    std::uint64_t const n = c.num_nodes();
    std::string const out = selector(evPzout);
    bool ok = true;
    std::int32_t const rom = parameters.get_int(evPzromsize);
    // With the default of 500, a node count of 500 still takes the whole pencil and 501 the
    // reduced one. Both sides are signed so that a negative size counts as small; converted to
    // unsigned it would look huge and select the whole pencil.
    if (static_cast<std::int64_t>(rom) < static_cast<std::int64_t>(n)) {
        glStdoutStr.output("Large circuit size, model order reduction routine is used.\n");
        if (!mor_solver()) {
            glStdoutStr.output("QZ model order reduction solver failed\n");
            return false;
        }
    } else {
        MatrixFrame* frame = c.system_matrix.get_frame();
        if (out == "pol" || out == "bot") {
            // The solver permutes the matrix it is given, so it gets a copy. The original frame is
            // needed again for the zeros, for the row and column lookups and for the AC solves of
            // the scale factor.
            MatrixFrame* copy = pz_util->copy_qz(frame, 0);
            if (copy == nullptr) {
                glStdoutStr.output(
                    "----- Dense G matrix is too large. Memory allocation failure\n");
                return false;
            }
            bool const solved = qz_eigen_solver(copy, poles);
            // Released before the result is tested, so the failing path frees the copy too.
            spDestroy(copy);
            if (!solved)
                return false;
            num_poles = poles.size();
        }
        if (out == "zer" || out == "bot") {
            MatrixFrame* copy = pz_util->copy_qz(frame, 1);
            if (copy == nullptr) {
                glStdoutStr.output(
                    "----- Dense G matrix is too large. Memory allocation failure\n");
                return false;
            }
            (void)find_input_vec(in_row_pos, in_row_neg);
            find_output_vec(out_col_pos, out_col_neg);
            // The zeros are the eigenvalues of the pencil extended by the input and output
            // vectors. The positions are the matrix's internal rows and columns, not node indices,
            // with 0 for ground.
            pz_util->add_element_for_zero_analysis(copy, in_row_pos, in_row_neg, out_col_pos,
                                                   out_col_neg);
            bool const solved = qz_eigen_solver(copy, zeros);
            spDestroy(copy);
            if (!solved)
                return false;
            num_zeros = zeros.size();
        }
        // The scale factor compares the AC response with the product over poles and zeros, so it
        // needs both lists. A failure here does not stop the output: the roots are still written,
        // and the caller sees false. mor_solver computes the factor itself.
        if (out == "bot")
            ok = qz_const_factor();
    }
    // Ascending by real part, then by imaginary part, so -1-2j comes before -1+2j. Real parts that
    // differ only by rounding count as equal, which keeps such a pair in that order.
    std::stable_sort(poles.begin(), poles.end(), compare);
    std::stable_sort(zeros.begin(), zeros.end(), compare);
    cancel_same_pz();
    print_result();
    write_outputs();
    return ok;
}

// Solves at the member frequency, which the caller must set first. The matrix is set up and mapped
// anew on each call because the reduced-order solver switches the same frame to real and may
// reorder it.
bool analysis_pz::solve_ac_system() {
    solver::circuit& c = *engine_circuit();
    ac_results.frequency = frequency;
    ac_results.omega = csTwoPi * frequency;
    c.input.frequency = frequency;
    if (!c.setup_complex_matrix())
        return false;
    c.map_ac_jacobian(c.system_matrix);
    ac_flow->solve(dc_results, frequency);
    return !signal_seen();
}

// Output response at f for the input prepared by start_run, used to fix the scale factor. On
// failure re and im are zero, and the member frequency stays at f either way.
bool analysis_pz::get_ac_response(double f, double& re, double& im) {
    re = 0.0;
    im = 0.0;
    frequency = f;
    if (!solve_ac_system())
        return false;
    double const* x = ac_results.solutions[0];
    // Real and imaginary parts alternate, so an out_pos of 3 reads entries 6 and 7.
    re = x[2 * out_pos] - x[2 * out_neg];
    im = x[2 * out_pos + 1] - x[2 * out_neg + 1];
    return true;
}

void analysis_pz::get_analysis_size(osprey::mem_info& report) const {
    analysis::get_analysis_size(report);
    if (dc_flow != nullptr)
        dc_flow->extract_mem_usage(report.get_member("dcflow"));
    std::uint64_t bytes = sizeof(*this);
    bytes += sizeof(double) * (dc_results.get_buffer_size() + ac_results.get_buffer_size());
    if (ac_flow != nullptr)
        bytes += ac_flow->lin_sys.get_mem_usage();
    bytes += header.get_mem_usage();
    // Capacity rather than size, since cancelling or dropping roots shortens a vector without
    // returning its memory.
    bytes += sizeof(cplx) * (poles.capacity() + zeros.capacity() + cancelled_poles.capacity() +
                             cancelled_zeros.capacity());
    bytes += sizeof(output::pz_results::entry) *
             (results.poles.capacity() + results.zeros.capacity() +
              results.cancelled_poles.capacity() + results.cancelled_zeros.capacity());
    bytes += sizeof(projection) + sizeof(double) * static_cast<std::uint64_t>(projection.rows) *
                                      static_cast<std::uint64_t>(projection.cols);
    report.add_size(bytes);
}

} // namespace voltaic::analysis

#include "voltaic/analysis/analysis_ac_sweep.h"

#include "voltaic/devices/device_input.h"
#include "voltaic/analysis/small_signal.h"
#include "voltaic/global_objects.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"


namespace voltaic::analysis {

granite::circuit::parameter_table analysis_ac_sweep::csParamTable;

analysis_ac_sweep::analysis_ac_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                                     osprey::id const& reporting_task, output::output_id const& id,
                                     solver::results_cache& results_cache)
    : analysis_dc_sweep(owner, outer, inner, reporting_task, id, results_cache), real_matrix(task.get_matrix())
{
    parameters.resize_texts(3);
    if (solver::circuit* c = solver_circuit()) {
        ac_results.size = c->num_nodes();
        ac_results.allocate_solution_mem();
        ac_flow = std::make_unique<acflow>(ac_results, *c);
    }
}

analysis_ac_sweep::~analysis_ac_sweep() = default;

solver::circuit* analysis_ac_sweep::solver_circuit() const
{
    return dynamic_cast<solver::circuit*>(task.get_solver_circuit());
}

bool analysis_ac_sweep::prepare_run()
{
    bool const prepared = analysis_dc_sweep::prepare_run();
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr) return false;
    ac_results.size = c->num_nodes();
    ac_results.free_solution_mem();
    ac_results.allocate_solution_mem();
    task.set_ac_results(ac_results);
    if (!dc_op_given && dc_flow != nullptr) setup_ic_for_small_signal_op(*dc_flow);
    return prepared;
}

void analysis_ac_sweep::initialize_from_sweeps()
{
    op_varies = !outer_point.values.empty();
    if (inner_sweeps.points.empty()) return;
    for (auto const& v : inner_sweeps.points.at(point_index).values) {
        if (v.kind == sweep_value::evFrequency) frequency = v.value;
        else op_varies = true;
    }
}

bool analysis_ac_sweep::check_ac_source()
{
    solver::circuit* c = solver_circuit();
    return c != nullptr && small_signal::check_ac_source(*c);
}

bool analysis_ac_sweep::start_run()
{
    initialize_from_sweeps();
    if (!check_ac_source()) return false;
    if (!analysis_dc_sweep::start_run()) return false;
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr) return false;
    return small_signal::start_frequency_sweep(
        *c, op_varies, frequency, ac_results, real_matrix,
        [this] {
            if (solve_dc(true)) return true;
            exit_code = 31; // "Failed to get DC convergence."
            return false;
        },
        [this] { write_init_dc_outputs(); });
}

bool analysis_ac_sweep::solve_system()
{
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr) return false;
    if (!small_signal::begin_frequency_point(
            *c, op_varies, devices::device_input::evAc, frequency, ac_results,
            [this] { return analysis_dc_sweep::solve_system(); }, [this] { print_sweep_point(); }))
        return false;
    solve_ac_system();
    bool result = true;
    if (ac_flow->non_finite) {
        glWarning.do_named_packet("AC-6", frequency);
        result = false;
    }
    return small_signal::end_frequency_point(*c, op_varies, output.kind, real_matrix) && result;
}

void analysis_ac_sweep::solve_ac_system() { ac_flow->solve(solution, frequency); }

void analysis_ac_sweep::apply_sweep_values()
{
    analysis_dc_sweep::apply_sweep_values();
    if (inner_sweeps.points.empty()) return;
    for (auto const& v : inner_sweeps.points.at(point_index).values)
        if (v.kind == sweep_value::evFrequency) frequency = v.value;
}

void analysis_ac_sweep::write_init_dc_outputs()
{
    analysis_dc_sweep::write_init_dc_outputs();
    task.get_output().done_with_inits(task_id, output);
}

void analysis_ac_sweep::stop_run()
{
    if (dc_flow != nullptr) dc_flow->restore_matrix();
}

void analysis_ac_sweep::get_analysis_size(osprey::mem_info& report) const
{
    analysis_dc_sweep::get_analysis_size(report);
    std::uint64_t bytes = sizeof(double) * ac_results.get_buffer_size();
    if (ac_flow != nullptr) bytes += ac_flow->lin_sys.get_mem_usage();
    report.get_member("ac_sweep").add_size(bytes);
}

} // namespace voltaic::analysis

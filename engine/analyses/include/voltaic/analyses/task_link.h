// What an analysis uses of the task that owns it and of the simulation's output controller.
// The simulation driver's task implements task_link (and hands out the output controller
// through output_port); the analyses' tests use small implementations of their own.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include "granite/util/status.h"
#include "osprey/id.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite {
class scope;
}
namespace voltaic::matrix {
class matrix;
}
namespace voltaic {
class save_restore;
}
namespace voltaic::output {
class analysis_results;
class collection;
class controller;
class header;
class pz_results;
class stb_margin_results;
class sweep_point;
} // namespace voltaic::output
namespace voltaic::solver {
class results;
}

namespace voltaic::analysis {

class analysis;
class circuit_link;

// The output controller's operations the analyses call; after each call get_status tells
// whether its work met problems (state 2 or 3 fail the analysis with the status code).
class VOLTAIC_SOLVER_API output_port {
public:
    virtual ~output_port();

    // A new output stream: the next serial number, the kind name as its name, the title, the
    // kind; the analysis's result collection made with its parameter scope.
    virtual output::output_id register_analysis(osprey::id const& task,
                                                std::string const& kind_name,
                                                std::string const& title, std::int32_t kind,
                                                granite::scope const* scope) = 0;
    virtual void start_analysis(osprey::id const& task, output::output_id const& out) = 0;
    virtual void send_header(osprey::id const& task, output::output_id const& out,
                             output::header& h) = 0;
    // The same for an analysis that can end its start on an interrupt: a stop requested before
    // the operating-point header goes out sends neither header and answers false.
    virtual bool send_stoppable_header(osprey::id const& task, output::output_id const& out,
                                       output::header& h);
    // Only the header of the operating-point outputs ("output::op_point_headers"), for an
    // analysis that publishes nothing but its operating point.
    virtual void send_init_header(osprey::id const& task, output::output_id const& out,
                                  output::header& h) = 0;
    virtual void start_sweep_point(osprey::id const& task, output::output_id const& out,
                                   output::sweep_point const& point) = 0;
    virtual void stop_sweep_point(osprey::id const& task, output::output_id const& out) = 0;
    virtual void send_results(osprey::id const& task, output::output_id const& out,
                              output::sweep_point const& point, solver::results const& r) = 0;
    // An operating point for the output plug-ins that write it into the named file.
    virtual void send_init_results(osprey::id const& task, output::output_id const& out,
                                   output::sweep_point const& point, solver::results const& r,
                                   std::string const& file) = 0;
    virtual void send_final_results(osprey::id const& task, output::output_id const& out,
                                    output::sweep_point const& point, solver::results const& r,
                                    std::string const& file) = 0;
    virtual void send_analysis_results(osprey::id const& task, output::output_id const& out,
                                       output::analysis_results const& r) = 0;
    virtual void stop_analysis(osprey::id const& task, output::output_id const& out) = 0;
    [[nodiscard]] virtual granite::status const& get_status() const = 0;

    // The small-signal analyses' calls; an output without them ignores them (no collection).
    // "output::done_with_inits": the operating-point outputs before the first point are done.
    virtual void done_with_inits(osprey::id const& task, output::output_id const& out);
    // The analysis' result collection, where its named analysis results are declared.
    [[nodiscard]] virtual output::collection* get_collection(osprey::id const& task,
                                                             output::output_id const& out);
    virtual void send_stb_margin_results(osprey::id const& task, output::output_id const& out,
                                         output::stb_margin_results const& r);
    virtual void send_pole_zero_results(osprey::id const& task, output::output_id const& out,
                                        output::pz_results const& r);
    // What the transient analysis publishes beyond the points: the force and punch-point
    // operating points, the projection nodes, the output plug-ins' restart records, the
    // device extractors rebuilt after a punch point's small-signal analyses. A port without
    // output plug-ins (a test's) publishes none of them: its records save and restore as
    // empty.
    virtual void send_force_results(osprey::id const& task, output::output_id const& out,
                                    output::sweep_point const& point, solver::results const& r,
                                    std::string const& file);
    virtual void send_tpunch_results(osprey::id const& task, output::output_id const& out,
                                     output::sweep_point const& point, solver::results const& r);
    virtual void send_projection_results(osprey::id const& task, output::output_id const& out,
                                         output::sweep_point const& point,
                                         solver::results const& r);
    virtual bool save_output_restart(osprey::id const& task, output::output_id const& out,
                                     save_restore& store);
    virtual bool restore_output_restart(osprey::id const& task, output::output_id const& out,
                                        save_restore& store);
    virtual void cache_device_extractors(osprey::id const& task, output::output_id const& out);
    // The controller behind the port (null for a test's port): the transient's measures
    // client reads the measures of its collection through it.
    [[nodiscard]] virtual output::controller* get_controller();
};

// What a task's run gives back: its exit code (0 when it ran through) and whether its
// analyses wrote results.
struct VOLTAIC_SOLVER_API task_result {
    std::uint32_t exit_code = 0;
    bool has_output = false;
};

class VOLTAIC_SOLVER_API task_link {
public:
    // Task flags a task-level sweep gives its sweep-point tasks.
    enum et_flags : std::uint32_t {
        evRunAnalyses = 0x08,
        evApplyGlobalParameters = 0x10,
        evNoTimeSummary = 0x20,
    };

    virtual ~task_link();

    [[nodiscard]] virtual osprey::id const& get_id() const = 0;
    // The identifier the task's analyses report under (the parent's for a sweep-point task).
    [[nodiscard]] virtual osprey::id const& get_output_task_id() const = 0;
    // 0 a new task, 1 and 2 change runs, 3 a sweep-point task, 4 punch-point small signal.
    [[nodiscard]] virtual std::int32_t get_kind() const = 0;
    [[nodiscard]] virtual std::string const& get_name() const = 0;
    // The shared solver circuit and the task's matrix (null before set-up).
    [[nodiscard]] virtual circuit_link* get_solver_circuit() = 0;
    [[nodiscard]] virtual matrix::matrix* get_matrix() = 0;
    // The task's partitioned solver matrix, for the transient's parallel solve; null when the
    // task keeps none.
    [[nodiscard]] virtual matrix::matrix* get_partitioned_matrix();
    [[nodiscard]] virtual output_port& get_output() = 0;
    // Hands the DC results to the co-simulation clients (none in an ordinary run).
    virtual void set_dc_results(solver::results const& r) = 0;
    // Hands the small-signal results to the co-simulation clients (nothing by default).
    virtual void set_ac_results(solver::results const& r);

    // ---- Child tasks: the points of a task-level sweep, a transient's punch points ----
    // A child task on a temporary change of this task's circuit, sharing its flattened
    // circuit, solver circuit and matrices; kind 0, no flags.
    virtual std::unique_ptr<task_link> create_child_task() = 0;
    virtual void set_kind(std::int32_t kind) = 0;
    virtual void add_flags(std::uint32_t flags) = 0;
    virtual void set_output_task_id(osprey::id const& id) = 0;
    // Sets a global parameter in the writable change root (or root) of the task's circuit;
    // "granite::temp" also marks the temperature changed. False without a circuit.
    virtual bool set_global_parameter(std::string const& name, double value) = 0;
    virtual void add_full_analysis(std::string const& name, std::unique_ptr<analysis> a) = 0;
    // The task's analyses in run order.
    [[nodiscard]] virtual std::vector<analysis*> get_analyses() = 0;
    // Forgets, without deleting, every analysis whose is_small_signal is true: the caller has
    // handed them to another task, which owns them from then on.
    virtual void remove_small_signal_analyses() = 0;
    virtual void set_tpunch_point(double t) = 0;
    virtual void set_dc_op_result(solver::results const& r) = 0;
    virtual task_result run() = 0;
    virtual void print_memory_report(std::string const& title) = 0;
};

} // namespace voltaic::analysis

// The result events: every name the engine fires with its argument types in order, fixed here
// once for the engine and every subscriber. Events fire synchronously on the framework's
// global transmitter; records travel by pointer and are valid only during the call, so a
// subscriber copies what it keeps.
//
//   // a subscriber (an output plug-in derives from osprey::event::tracker):
//   track(events::nsAnalysisBegin.connect([this](osprey::id run, output_id const& oid) { ... }));
//   // the engine:
//   events::nsAnalysisBegin.fire(run, oid);
//
// A subscriber connected here is called with the arguments themselves when this event fires;
// fired by name, it casts each type-erased argument to its type in the table, and an argument
// of another type raises boost::bad_any_cast in the subscriber. Each event looks its name up once;
// one nobody subscribed to costs a test and copies nothing. Events marked "from workers" are
// fired from the task scheduler's threads concurrently, so their subscribers lock.
//
// The identifier arguments: the run identifier (the id of the task running the analysis, as
// the analyses pass it to the controller), a task or simulation id, and the output identifier
// of the stream.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/listing_records.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/types.h"

#include <osprey/event/transmitter.h>
#include <osprey/id.h>

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace osprey {
class mem_info;
}

namespace voltaic {
class save_restore;
namespace actions {
class monte_carlo_run;
}
} // namespace voltaic

namespace voltaic::output {

class analysis_results;
class assert_data;
class device_results;
class header;
class measure_result;
class measure_results;
class node_results;
class pz_results;
class report_data;
class stb_margin_results;
class sweep_point;
class vavo_results;

// One event: its name and the types of its arguments.
template <class... Args> class VOLTAIC_SOLVER_API event {
public:
    static constexpr std::size_t arity = sizeof...(Args);
    static_assert(arity >= 1 && arity <= 5, "result events carry one to five arguments");

    explicit event(char const* event_name) : name_(event_name) {}
    event(event const&) = delete;
    event& operator=(event const&) = delete;
    ~event() = default;

    [[nodiscard]] std::string const& name() const { return name_; }

    // Fires on the global transmitter; nothing is copied when nobody subscribed.
    void fire(Args const&... args) const { handle().fire(args...); }

    // Subscribes a handler taking the arguments (by value or by constant reference) on the
    // global transmitter; the caller keeps the connection (in its tracker).
    template <class F> boost::signals2::connection connect(F handler) const {
        return osprey::event::nsTransmitter.connect_typed<Args...>(
            name_, [h = std::move(handler)](Args const&... a) { h(a...); });
    }

    // Whether anybody subscribed.
    [[nodiscard]] bool has_subscribers() const { return handle().has_handlers(); }
    // How many subscribed.
    [[nodiscard]] std::size_t subscriber_count() const { return handle().handler_count(); }
    // The count subscriber_count reads, as it changes with every connection and disconnection:
    // a reader at every point keeps it and loads it, without the look-up of the handle.
    [[nodiscard]] std::atomic<std::size_t> const& subscriber_counter() const {
        return *handle().handler_counter();
    }

private:
    using handle_type = osprey::event::transmitter::handle<arity>;

    // The name is looked up at the first use (the transmitter may not exist yet when the event
    // is made) and never again: events fire at every point of an analysis.
    // A flag read first: std::call_once sets thread-local state at every call, which cost more
    // than the fire of an event nobody subscribed to.
    handle_type const& handle() const {
        if (!found_.load(std::memory_order_acquire)) {
            std::call_once(looked_up_, [this] {
                handle_ = osprey::event::nsTransmitter.get_handle<arity>(name_);
                found_.store(true, std::memory_order_release);
            });
        }
        return handle_;
    }

    std::string name_;
    mutable std::once_flag looked_up_;
    mutable std::atomic<bool> found_{false};
    mutable handle_type handle_;
};

// The events of one operating-point output kind ("init", "final", "force", "tpunch"):
// "output::<kind>_results_begin", "_node_results", "_device_results", "_results_end", and
// "_results_cut" in place of the end when an interrupt stopped the device values part way (the
// node values came whole): a writer then drops what it holds of that operating point, so that
// no file shows a cut one as whole.
class VOLTAIC_SOLVER_API op_point_events {
public:
    explicit op_point_events(char const* kind_text);
    op_point_events(op_point_events const&) = delete;
    op_point_events& operator=(op_point_events const&) = delete;

    // The events of a kind by its text; null for a text that is none of the four.
    [[nodiscard]] static op_point_events const* of_kind(std::string const& kind_text);

    std::string kind;
    // run, oid, the point, the file name ("/dev/null" for tpunch)
    event<osprey::id, output_id, sweep_point const*, std::string> results_begin;
    // run, oid, the point, the operating-point voltages
    event<osprey::id, output_id, sweep_point const*, node_results*> node_values;
    // run, oid, one device's operating-point values; from workers
    event<osprey::id, output_id, device_results*> device_values;
    // run, oid
    event<osprey::id, output_id> results_end;
    // run, oid
    event<osprey::id, output_id> results_cut;
};

namespace events {

// The simulation (simulation id).
VOLTAIC_SOLVER_API inline event<osprey::id> const nsSimBegin{"output::sim_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsSimEnd{"output::sim_end"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsFinishOutput{"output::finish_output"};

// Tasks: task id, task name ("base"), task kind (0 main), description ("Base level netlist").
VOLTAIC_SOLVER_API inline event<osprey::id, std::string, et_task_type, std::string> const
    nsTaskBegin{"output::task_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsTaskEnd{"output::task_end"};
// Task sweeps: nested task id, sweeping task id / nested task id.
VOLTAIC_SOLVER_API inline event<osprey::id, osprey::id> const nsNestedSweepBegin{
    "output::nested_sweep_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsNestedSweepEnd{"output::nested_sweep_end"};

// Monte Carlo: the Monte Carlo task id, run task ids and run numbers.
VOLTAIC_SOLVER_API inline event<osprey::id> const nsMonteCarloBegin{"output::monte_carlo_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id, std::uint64_t> const nsMonteCarloRegisterRun{
    "output::monte_carlo_register_run"};
VOLTAIC_SOLVER_API inline event<osprey::id, osprey::id, std::uint64_t> const nsMonteCarloRunBegin{
    "output::monte_carlo_run_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id, std::uint64_t, actions::monte_carlo_run const*> const
    nsMonteCarloRunInputs{"output::monte_carlo_run_inputs"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsMonteCarloRunEnd{"output::monte_carlo_run_end"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsMonteCarloChildBegin{
    "output::monte_carlo_child_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsMonteCarloChildEnd{
    "output::monte_carlo_child_end"};
VOLTAIC_SOLVER_API inline event<osprey::id> const nsMonteCarloEnd{"output::monte_carlo_end"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, measure_result*> const nsMonteCarloRunOutput{
    "output::monte_carlo_run_output"};

// One analysis (run, oid ...), in the order an analysis fires them.
VOLTAIC_SOLVER_API inline event<osprey::id, output_id> const nsAnalysisBegin{
    "output::analysis_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, header*> const nsOpPointHeaders{
    "output::op_point_headers"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, std::string, result_id> const
    nsAnalysisResult{"output::analysis_result"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, header*> const nsHeaders{"output::headers"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, sweep_point const*> const nsSweepPointBegin{
    "output::sweep_point_begin"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, analysis_results const*> const
    nsAnalysisResults{"output::analysis_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, node_results*> const nsNodeResults{
    "output::node_results"};
// From workers.
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, device_results*> const nsDeviceResults{
    "output::device_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id> const nsSweepPointEnd{
    "output::sweep_point_end"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, stb_margin_results const*> const
    nsStbMarginResults{"output::stb_margin_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, pz_results const*> const nsPoleZeroResults{
    "output::pole_zero_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id> const nsDoneWithInits{
    "output::done_with_inits"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id> const nsPartialOutput{
    "output::partial_output"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id> const nsAnalysisEnd{"output::analysis_end"};

// The operating-point outputs.
VOLTAIC_SOLVER_API inline op_point_events const nsInit{"init"};
VOLTAIC_SOLVER_API inline op_point_events const nsFinal{"final"};
VOLTAIC_SOLVER_API inline op_point_events const nsForce{"force"};
VOLTAIC_SOLVER_API inline op_point_events const nsTpunch{"tpunch"};

// Measures and assertions (some from workers).
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, measure_result*> const nsMeasureResult{
    "output::measure_result"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, measure_results*> const nsMeasureResults{
    "output::measure_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, measure_results*> const
    nsMeasureFourierResults{"output::measure_fourier_results"};
// No id argument.
VOLTAIC_SOLVER_API inline event<output_id, measure_results*> const nsMeasureFinalResults{
    "output::measure_final_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, vavo_results*> const nsVavoResults{
    "output::vavo_results"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, assert_data*> const nsAssertData{
    "output::assert_data"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, report_data*> const nsReportData{
    "output::report_data"};

// Restart data: a subscriber that fails sets the flag to false.
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, save_restore*, bool*> const nsSaveRestart{
    "output::save_restart"};
VOLTAIC_SOLVER_API inline event<osprey::id, output_id, save_restore*, bool*> const nsRestoreRestart{
    "output::restore_restart"};

// The solver circuit's listings: the table, whether the task's circuit is a change of the main
// circuit, and the change index.
VOLTAIC_SOLVER_API inline event<parameter_listing*, bool, std::uint64_t> const nsDeviceParameters{
    "output::device_parameters"};
VOLTAIC_SOLVER_API inline event<parameter_listing*, bool, std::uint64_t> const nsModelParameters{
    "output::model_parameters"};
VOLTAIC_SOLVER_API inline event<parameter_listing*, bool, std::uint64_t> const nsSubcktParameters{
    "output::subckt_parameters"};
VOLTAIC_SOLVER_API inline event<node_table_listing*, bool, std::uint64_t> const nsNodeTable{
    "output::node_table"};
// The capacitances, the table's label, the option "capmax".
VOLTAIC_SOLVER_API inline event<capacitance_listing*, std::string const*, double> const
    nsNodeCapacitance{"output::node_capacitance"};
VOLTAIC_SOLVER_API inline event<td_node_resist_struct*> const nsNodeResistance{
    "output::node_resistance"};

// Memory reports of the simulation, in this order, each filled by the plug-in of its name.
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsPunchMemUsage{"output::punch_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsResdbMemUsage{"output::resdb_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsReportMemUsage{
    "output::report_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsParamMemUsage{"output::param_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsAsciiMemUsage{"output::ascii_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsAssertMemUsage{
    "output::assert_mem_usage"};
VOLTAIC_SOLVER_API inline event<osprey::mem_info*> const nsVavoMemUsage{"output::vavo_mem_usage"};

} // namespace events

inline op_point_events::op_point_events(char const* kind_text)
    : kind(kind_text), results_begin(("output::" + kind + "_results_begin").c_str()),
      node_values(("output::" + kind + "_node_results").c_str()),
      device_values(("output::" + kind + "_device_results").c_str()),
      results_end(("output::" + kind + "_results_end").c_str()),
      results_cut(("output::" + kind + "_results_cut").c_str()) {}

} // namespace voltaic::output

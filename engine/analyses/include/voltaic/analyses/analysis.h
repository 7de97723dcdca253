// voltaic::analysis::analysis: the root of every analysis of the engine. The simulation
// driver makes one object per analysis statement of a task and drives it in this order:
//
//   check()                        once, while the task is checked (false fails the check)
//   process_interactions()         on every analysis of the task, before the first runs
//   prepare_run()                  false ends the task's analyses with exit code 24
//   get_alf_analysis_settings_string()   the usage record's text
//   run()                          (success, has_output); a failure in state 2 or 3 stops
//   end_analysis()                 the task with exit_code
//
// A concrete class's constructor calls a base constructor, sizes `parameters` from its class
// parameter table (filled once, on first construction), then init_memory(), which resolves
// the statement's scope and stores every table entry: the value the statement gave (marked)
// or the default, then the values given under an alias, then cleanup_parameters().
#pragma once

#include "voltaic/analyses/params.h"
#include "voltaic/analyses/task_link.h"
#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include "granite/params/scope.h"
#include "granite/util/status.h"
#include "osprey/id.h"

#include <cstdint>
#include <string>
#include <utility>

namespace granite::circuit {
class parameter;
class parameter_table;
} // namespace granite::circuit
namespace osprey {
class mem_info;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::analysis {

class dcflow;

// What the base takes of an analysis statement: its scope, kind name, name, label and kind.
struct VOLTAIC_SOLVER_API statement_view {
    granite::scope const* scope = nullptr;
    std::string kind_name;
    std::string name;
    std::string label;
    std::int32_t kind = -1;
};

class VOLTAIC_SOLVER_API analysis {
public:
    // Problem-handling modes of the initial-value sets, from get_initerror's word.
    enum et_initerror : std::int32_t { evIgnore = 0, evWarn = 1, evError = 2, evNoprint = 3 };

    // From a statement: copies its scope (keeping its parent link) and texts, registers an
    // output stream with the task's output controller under kind name, name and kind.
    analysis(statement_view const& statement, task_link& owner);
    // For an analysis inside another: names from the identifier, nothing registered.
    analysis(task_link& owner, output::output_id const& id);
    analysis(analysis const&) = delete;
    analysis& operator=(analysis const&) = delete;
    virtual ~analysis();

    [[nodiscard]] virtual std::string get_initerror() const;
    // Option "cml::id", ".init." and the kind name (invalid_option without "cml::id").
    [[nodiscard]] virtual std::string get_wrinit() const;
    virtual std::string get_alf_analysis_settings_string();
    virtual void set_dc_op_result(solver::results const& r);
    [[nodiscard]] virtual bool is_small_signal() const;
    // Serial, name, title and kind of the identifier into `output` (`kind` untouched).
    virtual void set_output_id(output::output_id const& id);
    virtual bool check();
    virtual bool prepare_run();
    // (success, has_output).
    virtual std::pair<bool, bool> run();
    virtual void end_analysis();
    virtual void process_interactions();
    [[nodiscard]] virtual osprey::id const& get_task_id() const;
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    virtual void get_analysis_size(osprey::mem_info& report) const;
    virtual void cleanup_parameters();
    virtual granite::circuit::parameter_table& get_parameter_table() = 0;

    // The mode word of get_initerror: "ignore" 0, "error" 2, "noprint" 3, anything else 1.
    [[nodiscard]] static std::int32_t initerror_mode(std::string const& word);

    // Turns the analysis into the carrier of the transient punch point at t (seconds): its
    // label, title and a new output stream.
    void set_tpunch_point(double t);
    // Appends "." and the task name for change tasks (kinds 1 and 2).
    void add_change_extension(std::string& file) const;
    [[nodiscard]] std::string add_change_extension(std::string const& file) const;

    // Initial-value sets of a DC flow: the netlist's node sets (for every analysis, this kind
    // and, when not empty, the extra name; false when applying read-in node sets failed),
    // the netlist's initial conditions, the devices' own, and the sets' Norton entries. The
    // initial conditions in front of a small-signal analysis keep only source kind 1.
    bool setup_netlist_nodesets(dcflow& flow, std::string extra_name);
    void setup_netlist_icvalues(dcflow& flow);
    void setup_device_nodesets(dcflow& flow);
    void setup_device_icvalues(dcflow& flow);
    void setup_ic_for_small_signal_op(dcflow& flow);
    void setup_initial_value_stamps(dcflow& flow);

    // After a call into the output controller: its state 3 makes this analysis fatal, its
    // state 2 an error, both with the controller's code as exit code ("ANAL-13" on
    // "vlt/error" when `report`). False in those two states.
    bool take_output_status(bool report);

    // Raises `status` to 2 unless it is 3.
    void fail() { status.raise(granite::status::evError); }
    [[nodiscard]] bool failed() const { return status.failed(); }

    params parameters;
    granite::scope scope;
    std::string kind_name;
    std::string name;
    std::string label;
    granite::status status;
    output::output_id output;
    std::int32_t kind = -1;
    task_link& task;
    std::uint32_t exit_code = 24; // "Error running analysis."
    bool has_output = false;
    double tpunch_time = -1.0;
    std::string tpunch_label = "0s";

protected:
    // Sizes `parameters` from the table's counts (all zero, no mark).
    void size_parameters(granite::circuit::parameter_table const& table);
    void init_memory();
    // What every analysis's constructor does around its own parameter table: fill fills the
    // table (once: it returns at once when the table is filled), then the parameters are
    // sized to it and given the statement's values or the defaults (init_memory).
    void take_parameters(granite::circuit::parameter_table const& table, void (*fill)());
    bool set_given_parameter(granite::circuit::parameter const& p);
    bool set_default_parameter(granite::circuit::parameter const& p);
    // A plain number, a text read as a number, a resolved expression; 0 otherwise.
    [[nodiscard]] double get_scope_value(std::string const& param_name) const;
};

} // namespace voltaic::analysis

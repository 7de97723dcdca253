// The Monte Carlo action: what the netlist asks of a Monte Carlo analysis (runs, state file,
// derived-variables file, selected runs, declared variables), the per-instance mismatch
// variables, the registry of distributions, and the drawn values of every run.
//
// The netlist walker fills the request through monte_carlo_walker and monte_carlo_var_walker;
// the set-up then, under its lock on the state file:
//   read_state_file()                 // values of earlier jobs, replacing those in memory
//   distribution_for(var, ...)        // per declared variable, in name order (MC-10 refused)
//   run.add_var(run.user, name, d)    // draws only what is missing
//   write_state_file()                // when anything was drawn
//   read_derived_vars_file()          // per-run values computed outside the simulator
//
// Messages go to "vlt/error", texts to "vlt/stdout_string" (the engine's channels, the same
// subscribers as the simulation's own proxies).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/simulation/actions/monte_carlo_impl/distributions.h"

#include "osprey/exceptions.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace granite {
class scope;
}
namespace osprey {
class mem_info;
}
namespace voltaic {
class simulation;
}
namespace voltaic::simulation_impl {
class task;
struct run_status;
} // namespace voltaic::simulation_impl

namespace voltaic::actions {

// A run number that has no run record.
class VOLTAIC_SOLVER_API invalid_run : public osprey::invalid {
public:
    explicit invalid_run(std::uint64_t run)
        : osprey::invalid("voltaic::actions::invalid_run: no Monte Carlo run " +
                          std::to_string(run)) {}
};

// One declared statistical variable.
struct VOLTAIC_SOLVER_API monte_carlo_var {
    std::string name;
    std::string distribution = "normal"; // "normal", "lognormal", "uniform", "loguniform"
    double mean = 0.0;
    double sigma = 1.0;
    double min = 0.0;
    double max = 1.0;
    double minadj = 0.0; // bounds relative to the nominal value (uniform kinds)
    double maxadj = 0.0;
    std::string location; // where it was declared, for the repeated-declaration warning

    monte_carlo_var() = default;
    explicit monte_carlo_var(std::string n) : name(std::move(n)) {}
    monte_carlo_var(monte_carlo_var const&) = default;
    monte_carlo_var& operator=(monte_carlo_var const&) = default;
    ~monte_carlo_var();
};

// The mismatch variables of one circuit instance.
struct VOLTAIC_SOLVER_API monte_carlo_inst {
    // Mismatch variable as the instance's model uses it -> "<instance path>.<name>".
    std::map<std::string, std::string> params;
    std::string suffix; // the model-name suffix the expander reported
};

// The values of all statistical variables of one run.
class VOLTAIC_SOLVER_API monte_carlo_run {
public:
    using values = std::map<std::string, double>;

    // Draws a value for the name from the distribution unless the map has one; true when drawn.
    static bool add_var(values& map, std::string const& name, monte_carlo_impl::distribution& d);

    // The binary form: per section a 64-bit count, then per entry the name's length, its bytes
    // and the value; sections mismatch, snd and user (the derived values are never written).
    void write_to_stream(std::ostream& os) const;
    // Reads the binary form of the format version (version 1 has no user section), entries
    // replacing values of the same names. False, with what was read kept, when the stream
    // ends early or a count or length exceeds the bytes left.
    [[nodiscard]] bool read_from_stream(std::istream& is, std::uint64_t version);

    values mismatch; // "<instance path>.<variable>" from the standard normal law
    values snd;      // standard-normal variables of the circuit
    values user;     // declared variables
    values derived;  // from the derived-variables file
};

// "monte_carlo_run(mismatch{a=1,...},snd{...},user{...})"; the derived values are left out.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, monte_carlo_run const& run);

class VOLTAIC_SOLVER_API monte_carlo {
public:
    // The format version the state file is written in; readers accept 1 and 2.
    static constexpr std::uint64_t csStateVersion = 2;
    // A netlist asking for more runs than this is refused ("MC-10"): each run keeps a record.
    static constexpr std::uint64_t csMaxRuns = 100000000;

    // Creates the standard normal distribution (identifier 0) used for mismatch and
    // standard-normal variables.
    monte_carlo();
    explicit monte_carlo(voltaic::simulation& sim);
    monte_carlo(monte_carlo const&) = delete;
    monte_carlo& operator=(monte_carlo const&) = delete;
    ~monte_carlo();

    // Empties runs, instances and variables, the three texts and the counts; the registry
    // stays, so identifier 0 still names the standard normal distribution.
    void clear();
    // Adds the action's own fixed size.
    void extract_mem_usage(osprey::mem_info& info) const;
    // Sends the text unchanged on "vlt/stdout_string".
    void output(std::string const& text) const;
    // The instance's record, created empty when missing.
    monte_carlo_inst& get_instance(std::string const& path);
    // The run's record; invalid_run when there is none.
    [[nodiscard]] monte_carlo_run const& get_run(std::uint64_t run) const;

    // The distribution of a declared variable: the nominal value is the global parameter of
    // its name (1 without one); "normal" and "lognormal" take mean and sigma, "uniform" and
    // "loguniform" min and max, or (1 + minadj) and (1 + maxadj) times the nominal value when
    // either adjustment is not 0; any other word the standard normal law. A request the laws
    // cannot draw from sends "MC-10" (variable, setting) and gives false.
    [[nodiscard]] bool distribution_for(monte_carlo_var const& var, granite::scope const* globals,
                                        std::uint64_t& id);

    // Writes runs 1 to total_runs in format version 2 when state_file is set (get_run throws
    // for a missing record); false when the file could not be written completely.
    bool write_state_file() const;
    // Reads the state file when state_file is set (true at once otherwise; a file that does
    // not exist yet reads as empty). A version above 2 gives "MC-8" (2, version) and false; a
    // damaged file false. total_runs becomes the file's run count.
    [[nodiscard]] bool read_state_file();
    // ---- set-up and runs (need the simulation) -------------------------------------------------
    // Before the first run: every statistical variable of the circuit (the expansion report's
    // mismatch and standard-normal variables, the declared ones) gets a value for every run
    // from 1 to the run count, values the state file holds kept and only the missing ones
    // drawn, the file rewritten when anything was drawn (under a lock across processes from
    // before the read until after the write), the derived values read and the mismatch scopes
    // given to the circuit. {41, false, stop} after "MC-9", "MC-10" or a derived-values
    // message; {0, false, false} otherwise.
    simulation_impl::run_status setup_runs();
    // Every instance's mismatch suffix and its scope binding the instance's mismatch variables
    // to its own Monte Carlo values ("<path>.<variable>", unlocked expressions).
    void populate_hco();
    // The run's values as unlocked real parameters of the circuit's root (or change root)
    // scope: mismatch, then snd, user and derived; the task is marked for a full run.
    void populate_task(simulation_impl::task& t, monte_carlo_run const& record);
    // populate_task with run 1 (invalid_run when it has no record).
    void populate_main_task(simulation_impl::task& t);
    // Every selected run as a child task of the given task, between the Monte Carlo events;
    // the option "cml::mcruns", when not empty, replaces run_list (child mode). A malformed
    // selection gives "MC-6" and {41, false, stop} after the begin event. The runs' codes
    // merge as the task controller merges tasks (40 for a second failure).
    simulation_impl::run_status run(simulation_impl::task& parent);
    // The same on a new task under the simulation's identifier.
    simulation_impl::run_status run();

    // Reads the derived-variables file when derived_vars_file is set: "MC-5" (file) when it
    // cannot be opened, "MC-2" (file) for a wrong field count, "MC-3" (file) for a run number
    // out of sequence, "MC-11" (file, line) for a field that is not a number, "MC-4" (lines
    // read, num_runs, file) for too few lines; each gives false, values read so far kept.
    [[nodiscard]] bool read_derived_vars_file();

    monte_carlo_impl::distributions distributions;
    std::uint64_t default_distribution = 0;
    std::map<std::uint64_t, monte_carlo_run> runs; // run numbers from 1
    std::map<std::string, monte_carlo_inst> instances;
    std::map<std::string, monte_carlo_var> vars;
    std::string state_file;
    std::string derived_vars_file;
    std::string run_list; // selected runs ("1,4,10-12"); empty for every run
    std::uint64_t num_runs = 0;
    std::uint64_t total_runs = 0;
    voltaic::simulation* simulation = nullptr; // not owned; the job this action belongs to
};

} // namespace voltaic::actions

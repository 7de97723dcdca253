// The results repository output: every task, analysis and result point of a run goes into a
// results repository, which is converted into the punch and SDF files the command line asked
// for at every partial output and at the end of the run.
//
//   resdb_output out;        // reads its options, subscribes to the result events
//   ... the engine fires "output::sim_begin" (the repository is placed and bound), the task
//   ... and analysis events (sets, results, points), "output::finish_output" (conversion,
//   ... copy of the repository when "-o resdb" asked for it)
//
// The repository is the run's temporary "resdb" directory unless "cml::shared_resdb" or
// "cml::rjf_resdb" names one. A temporary repository that is not copied afterwards is private:
// no other process reads it, so its sets commit only before each conversion, at their ends and
// when their buffered points reach `csPrivateCommitBytes`, not every 50 points; unless the
// temporary files are kept, its points stay in memory up to `csPrivateMemoryBytes`, and only
// past those go to disk (resdbapi::repository::private_memory_bytes). Every
// repository this program creates carries the empty marker file ".resdb" beside its "sets":
// only a directory with the marker is ever replaced or removed, so a repository path that
// names a user's directory can never wipe it.
//
// With only Monte Carlo results wanted (Monte-Carlo-only mode) the task and analysis events are
// not subscribed and the repository stays in memory.
//
// Handlers run on the thread that fires; "output::device_results" and the per-point measure
// values arrive from parallel loops and take `results_lock`. A failed write of the repository
// or of a result file is "OUTPUT-8" and ends the run with exit code 25; a repository path that
// cannot be used is refused before any analysis with exit code 29.
#pragma once

#include <voltaic/output/output_id.h>
#include <voltaic/output/result_records.h>

#include <resdbapi/id.h>
#include <resdbapi/repository.h>
#include <resdbapi/result_point.h>
#include <resdbapi/structure.h>

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace resdbapi {
class set;
}

namespace voltaic {
namespace actions {
class monte_carlo_run;
}
namespace output {
class analysis_results;
class device_results;
class header;
class measure_result;
class measure_results;
class node_results;
class pz_results;
class sweep_point;
} // namespace output
} // namespace voltaic

namespace voltaic::plugin::output {

class resdb_output : public osprey::event::tracker {
public:
    // The name of the marker file every repository this program writes carries.
    static constexpr char const* csMarker = ".resdb";
    // The text channel of the debug messages (an event nobody asked for is skipped with one).
    static constexpr char const* csDebugChannel = "voltaic_resdb/debug";
    // The bytes of buffered points at which a set of a private repository commits.
    static constexpr std::uint64_t csPrivateCommitBytes = 16u << 20;
    // The bytes of points a private repository keeps in memory before it writes them to disk.
    static constexpr std::uint64_t csPrivateMemoryBytes = 256u << 20;

    resdb_output();
    resdb_output(resdb_output const&) = delete;
    resdb_output& operator=(resdb_output const&) = delete;
    ~resdb_output() override;

    // Whether only Monte Carlo results are kept: "cml::resdb_monte_carlo_only" and no request
    // that needs the other results (a repository, a punch, SDF or full wavx file).
    [[nodiscard]] static bool monte_carlo_only_from_options();
    [[nodiscard]] bool monte_carlo_only() const { return monte_carlo_only_; }
    // The events subscribed, in subscription order.
    [[nodiscard]] std::vector<std::string> const& subscribed_events() const { return subscribed_; }
    [[nodiscard]] resdbapi::repository& get_repository() { return repository; }
    // Whether the repository is the run's own, read by nobody but its conversions.
    [[nodiscard]] bool private_repository() const { return private_; }

    // Group A: the tasks, analyses and their points.
    void sim_begin(osprey::id sim);
    void task_begin(osprey::id task, std::string const& name, std::int32_t kind,
                    std::string const& description);
    void task_end(osprey::id task);
    void analysis_begin(osprey::id task, voltaic::output::output_id const& oid);
    void write_headers(osprey::id task, voltaic::output::output_id const& oid,
                       voltaic::output::header const& h);
    void sweep_point_begin(osprey::id task, voltaic::output::output_id const& oid,
                           voltaic::output::sweep_point const& p);
    void analysis_results(osprey::id task, voltaic::output::output_id const& oid,
                          voltaic::output::analysis_results const& r);
    void node_results(osprey::id task, voltaic::output::output_id const& oid,
                      voltaic::output::node_results const& r);
    void device_results(osprey::id task, voltaic::output::output_id const& oid,
                        voltaic::output::device_results const& r);
    void sweep_point_end(osprey::id task, voltaic::output::output_id const& oid);
    void analysis_end(osprey::id task, voltaic::output::output_id const& oid);
    void measure_results(osprey::id task, voltaic::output::output_id const& oid,
                         voltaic::output::measure_results const& r);
    void measure_final_results(voltaic::output::output_id const& oid,
                               voltaic::output::measure_results const& r);
    void measure_independent_result(osprey::id task, voltaic::output::output_id const& oid,
                                    voltaic::output::measure_result const& r);
    void measure_fourier_results(osprey::id task, voltaic::output::output_id const& oid,
                                 voltaic::output::measure_results const& r);
    void pole_zero_results(osprey::id task, voltaic::output::output_id const& oid,
                           voltaic::output::pz_results const& r);

    // Group B: output control and Monte Carlo.
    void partial_output(osprey::id task, voltaic::output::output_id const& oid);
    void finish_output(osprey::id sim);
    void monte_carlo_begin(osprey::id mc);
    void monte_carlo_child_begin(osprey::id mc);
    void monte_carlo_end(osprey::id mc);
    void monte_carlo_child_end(osprey::id mc);
    void monte_carlo_register_run(osprey::id mc, std::uint64_t run);
    void monte_carlo_run_begin(osprey::id mc, osprey::id run_task, std::uint64_t run);
    void monte_carlo_run_end(osprey::id run_task);
    void monte_carlo_run_inputs(osprey::id run_task, std::uint64_t run,
                                voltaic::actions::monte_carlo_run const& inputs);
    void monte_carlo_run_output(osprey::id run_task, voltaic::output::output_id const& oid,
                                voltaic::output::measure_result const& r);
    void resdb_mem_usage(osprey::mem_info& report);

    // Converts the repository into the requested files (a private repository commits its open
    // sets first); OUTPUT-8 and exit code 25 on failure.
    void convert_resdb2xxx();

private:
    // What one running analysis keeps: its set, the repository result of each engine result,
    // the point being assembled and a record of the value structure to copy from.
    struct analysis_state {
        resdbapi::set* set = nullptr;
        std::map<voltaic::output::result_id, resdbapi::id> ids;
        resdbapi::result_point point;
        resdbapi::structure values;
        bool has_header = false;
        // Positions of the members of "yvals" (-1 when the analysis has none of that name).
        int val_double = -1;
        int val_int = -1;
        int val_string = -1;
        int val_complex_real = -1;
        int val_complex_imag = -1;
        // The point's record of each position of the last node record (voltages, charges,
        // complex values; null for a result the header did not announce), valid while node
        // records carry the layout stamp `node_layout`.
        std::uint64_t node_layout = 0;
        std::vector<resdbapi::structure*> node_slots;
        // A set that keeps point rows (set::keeps_point_rows) takes the point's values as the
        // slots of `row` instead of records in `point` (which then holds only the sweep): no
        // record per value. A result is held from its first value on, as its record would be.
        bool rows = false;
        resdbapi::point_row row;
        std::vector<std::uint64_t> offsets;
        std::map<voltaic::output::result_id, std::uint64_t> positions;
        // Per member of the value structure its type; a result's slots are the set's
        // (set::get_row_slots: only the numbers its value type uses).
        std::vector<resdbapi::structure::et_type> types;
        // The strings that are not empty and the numbers without a slot that are not 0, by
        // (result position + 1, member).
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> texts;
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> numbers;
        // As node_slots, per node value: the result's position (-1: not announced) and the row
        // slots of its first and second member (-1: none, the value goes through value_target).
        struct node_row_slot {
            std::int64_t position = -1;
            std::int64_t real = -1;
            std::int64_t imag = -1;
        };
        std::vector<node_row_slot> node_row_slots;
        // The first slot when value k of those records goes to slot k after it, every value
        // real (the usual layout: the results announced in the nodes' order): the values are
        // then copied in one run, without reading node_row_slots. -1 otherwise.
        std::int64_t node_row_run = -1;
    };

    // Where store puts the values of one engine result: its record, or its slots in the row.
    class value_target {
    public:
        explicit value_target(resdbapi::structure& record) : record_(&record) {}
        value_target(analysis_state& a, std::uint64_t position) : a_(&a), position_(position) {}
        // As structure::set_value, with its checks.
        void real(std::uint64_t member, double v) const;
        void integer(std::uint64_t member, int v) const;
        void text(std::uint64_t member, std::string const& v) const;

    private:
        // Puts a number's bits in its slot, or beside the row when it has none.
        void put(std::uint64_t member, resdbapi::structure::et_type type, std::uint64_t bits) const;

        resdbapi::structure* record_ = nullptr;
        analysis_state* a_ = nullptr;
        std::uint64_t position_ = 0;
    };

    template <class F> void guarded(F&& body);
    void subscribe(bool group_a);
    // The analysis of (task, oid), or null after one debug message naming the event.
    analysis_state* find_analysis(osprey::id task, voltaic::output::output_id const& oid,
                                  char const* event);
    void debug(std::string const& text);
    // One warning of the identifier per key, for the run.
    void warn_once(char const* message, std::string const& key, std::string const& argument);
    // Stores one value of the engine result in the point: in place when the point holds a record
    // of that result already, else as a copy of the value record; in a set of point rows into
    // the result's slots. `fill` takes a value_target.
    template <class Fill>
    void store(analysis_state& a, voltaic::output::result_id const& engine_id, Fill&& fill);
    // The point's record of the engine result, made from the value record when the point has
    // none yet; null for a result the header did not announce.
    resdbapi::structure* record_of(analysis_state& a, voltaic::output::result_id const& engine_id);
    // The same in a set of point rows: the result's position, now held; -1 when not announced.
    std::int64_t row_position_of(analysis_state& a, voltaic::output::result_id const& engine_id);
    // The point row's sweep and strings from the point's sweep record and the strings held.
    static void complete_row(analysis_state& a);
    void node_results_into_row(analysis_state& a, voltaic::output::node_results const& r,
                               std::size_t count, bool complex_parts);
    void store_measure_values(analysis_state& a, voltaic::output::measure_results const& r);

    // The repository placement and its checks.
    void check_repository_paths();
    void replace_repository_copy(std::string const& from, std::string const& to);
    // The target of the repository copy after the run, "" when none is asked for.
    [[nodiscard]] std::string copy_target() const;

    resdbapi::repository repository;
    std::map<osprey::id, resdbapi::set*> task_sets;
    std::map<osprey::id, resdbapi::set*> monte_carlo_sets;
    std::map<osprey::id, resdbapi::set*> monte_carlo_run_sets;
    std::map<osprey::id, resdbapi::result_point> monte_carlo_run_points;
    std::map<osprey::id, std::map<voltaic::output::output_id, analysis_state>> analyses;
    std::map<voltaic::output::output_id, osprey::id> analysis_tasks;
    bool monte_carlo_seen = false;
    std::mutex results_lock;

    bool monte_carlo_only_ = false;
    std::vector<std::string> subscribed_;
    // Held while subscribed to the node results: they are read through voltage() and charge().
    std::optional<voltaic::output::node_results::run_reader> run_reader_;
    // The repository directory this run bound, and whether the run created it.
    std::string bound_path_;
    bool rjf_created_ = false;
    bool shared_ = false;
    bool private_ = false;
    std::mutex warned_lock_;
    std::set<std::string> warned_;
};

} // namespace voltaic::plugin::output

// The job's list of requested analyses, in netlist order, and the table that makes an analysis
// object from a request by its kind.
//
//   analyses job;                                  // fills the constructor table once
//   job.add_analysis(record);                      // "ac0", "ac1", "transient0", ...
//   job.connect_ac_and_noise();                    // dialects where noise shares the AC sweep
//   auto* a = job.create_analysis(record, task, transmitter); // null after "ANAL-8"
//
// The table's rows are those of the kinds whose analyses exist (the operating point and the DC
// analysis so far); register_analysis_constructor also lets a test add a kind of its own.
// A factory's analysis keeps pointers to the sweeps of the record it was made from: records
// come from the action's own list, which outlives the tasks.
#pragma once

#include "voltaic/base/anal_id.h"
#include "voltaic/base/export.h"
#include "voltaic/simulation/simulation_impl/analysis.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace voltaic::analysis {
class analysis;
}
namespace voltaic::simulation_impl {
class task;
}
namespace voltaic::output {
class transmitter;
}

namespace voltaic::actions {

class VOLTAIC_SOLVER_API analyses {
public:
    // Returns a new analysis object owned by the caller, or null.
    using constructor = std::function<voltaic::analysis::analysis*(simulation_impl::analysis const&,
                                                                   simulation_impl::task&)>;
    // Kind -> factory; filled once per process, by the first constructor of the action.
    static std::map<anal_id::et_anal, constructor> csAnalConstructors;
    // Fills the table when it is empty; does nothing otherwise.
    static void init_analysis_constructor_table();
    // Sets the factory of a kind, replacing an earlier one (an empty function removes it). The
    // table is filled first, so that a kind registered early does not keep the others out.
    static void register_analysis_constructor(anal_id::et_anal kind, constructor factory);

    analyses();
    analyses(analyses const&) = delete;
    analyses& operator=(analyses const&) = delete;
    ~analyses();

    // Empties the records, identifiers and counters; the table stays.
    void clear();
    // Appends a copy; an empty label becomes the kind name and get_counter of the kind.
    void add_analysis(simulation_impl::analysis const& record);
    // The count of the kind before adding one to it (0 for a kind not counted yet).
    std::uint64_t get_counter(anal_id::et_anal kind);
    // Gives the last "noise" record, when it has no sweeps, copies of the last "ac" record's
    // sweeps; otherwise changes nothing.
    void connect_ac_and_noise();
    // A copy of the kind's factory, or an empty function.
    [[nodiscard]] static constructor find_analysis_constructor(anal_id::et_anal kind);
    // The factory's new object for the record, or null after sending "ANAL-8" (the record's
    // name) on the transmitter's "vlt/error" when the kind has no factory.
    [[nodiscard]] voltaic::analysis::analysis*
    create_analysis(simulation_impl::analysis const& record, simulation_impl::task& t,
                    output::transmitter& transmitter) const;
    // Bytes of the action, its lists, each record and identifier, and the counter entries.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<simulation_impl::analysis> records;
    std::vector<std::string> identifiers; // the label of each record, in the same order
    std::map<anal_id::et_anal, std::uint64_t> counters;

private:
    // The rows of the kinds built so far.
    static void fill_built_rows();
};

} // namespace voltaic::actions

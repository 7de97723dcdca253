// The breakpoints of one transient run: instants at which a source changes abruptly and on
// which the run must place a time point exactly.
//
//   list.add_breakpoint(b);          // sources, while the run starts (get_breakpoints)
//   list.merge_epsilons();           // once, after every source added its corners
//   list.get_next_breakpoint().time; // bounds the next step
//   list.advance_to(t);              // passes what lies at or before t; periodic entries
//                                    // come back one period later through their scheduler
//
// Times closer than the tolerance (tolerance()) are one breakpoint: later ones fold into the
// `merged` list of the earliest.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <map>
#include <vector>

namespace voltaic::analysis {

class breakpoints;
class breakpoint_scheduler;

class VOLTAIC_SOLVER_API breakpoint {
public:
    // Calls the scheduler (when set) with the list and this breakpoint, then every merged
    // breakpoint, recursively; true when any of them added a successor.
    bool reschedule(breakpoints& list);

    std::vector<breakpoint> merged;            // folded into this one; each carries this one's time
    granite::circuit::id source;               // the element that asked; empty for the run's own
    double time = 0.0;                         // s
    breakpoint_scheduler* scheduler = nullptr; // not owned; null for a one-time breakpoint
    // A periodic breakpoint's n-th return lies at origin + n * period, computed afresh and
    // not summed period by period: a run continued from a restart file, which reaches the
    // same return in one jump, then places it on the very same double. NaN: `time` is the
    // origin (a breakpoint not yet returned).
    double origin = std::numeric_limits<double>::quiet_NaN(); // s
    std::uint64_t cycles = 0;                                 // returns since the origin

    [[nodiscard]] double base() const { return origin == origin ? origin : time; }
};

// Decides whether a passed breakpoint comes back; the base never adds one.
class VOLTAIC_SOLVER_API breakpoint_scheduler {
public:
    breakpoint_scheduler() = default;
    breakpoint_scheduler(breakpoint_scheduler const&) = default;
    breakpoint_scheduler& operator=(breakpoint_scheduler const&) = default;
    virtual bool reschedule(breakpoints& list, breakpoint& passed);
    virtual ~breakpoint_scheduler();
};

// Adds the passed breakpoint again one period later (its origin plus a whole number of
// periods). A period of 0, below 0 or NaN never
// reschedules. A successor that would not lie beyond the passed time by more than the
// tolerance is dropped with "TRAN-40" (source, period) on "vlt/warning": such a period cannot
// be resolved in time and would make one advance pass the same corner without end. A
// breakpoint passed more than a period late (a corner long before the time the list advances
// to) comes back at its last period at or before that time, the periods between counted as
// passed: one at a time, a corner at -90 s of a 10 ns period took 9e9 turns of one advance.
class VOLTAIC_SOLVER_API breakpoint_scheduler_periodic : public breakpoint_scheduler {
public:
    breakpoint_scheduler_periodic() = default;
    explicit breakpoint_scheduler_periodic(double period_s) : period(period_s) {}
    bool reschedule(breakpoints& list, breakpoint& passed) override;

    double period = 0.0; // s

protected:
    // The successor's time as above, the skipped periods counted in the list; NaN when there
    // is none (the period not positive, or unresolved: TRAN-40).
    double successor_time(breakpoints& list, breakpoint const& passed) const;
    // Files the passed breakpoint's successor at that time, with this scheduler.
    void add_successor(breakpoints& list, breakpoint const& passed, double time);
};

class VOLTAIC_SOLVER_API breakpoints {
public:
    breakpoints();

    // The time tolerance at t, in seconds: one double epsilon, or the spacing of doubles near
    // |t| when that is wider, so corners late in a long run still merge and get passed.
    [[nodiscard]] static double tolerance(double t);

    // Files a copy under its time; a second breakpoint at exactly that time is appended to the
    // existing entry's merged list instead (with the entry's time).
    void add_breakpoint(breakpoint const& b);
    // The earliest entry, or `none` (time = largest double) when the list is empty.
    [[nodiscard]] breakpoint const& get_next_breakpoint() const;
    // Folds every entry lying within the tolerance of an earlier kept entry into that one.
    void merge_epsilons();
    // Passes (reschedules and removes) every entry at or before t plus the tolerance; returns
    // how many entries were passed and sets at_breakpoint when any was. An empty list returns
    // 0 and clears at_breakpoint.
    std::uint64_t advance_to(double t);
    // The object plus one key and one record per entry, in bytes (merged lists not counted).
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::map<double, breakpoint> entries;
    breakpoint none;
    // While advance_to runs: the time it advances to (-infinity otherwise) and the periods a
    // scheduler skipped on the way, which count as passed.
    double advancing_to = -std::numeric_limits<double>::infinity();
    std::uint64_t skipped = 0;
    bool at_breakpoint = false;
    bool source_error = false; // a waveform could not give valid breakpoints
    bool needs_merge = true;
};

VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, breakpoint const& b);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, breakpoints const& list);

} // namespace voltaic::analysis

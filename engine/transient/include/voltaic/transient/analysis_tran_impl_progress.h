// The progress trace of a transient run: one line per displayed point, under the column heads
// the output trace prints at the start. After every solve the analysis gathers a
// progress_point and calls
//
//   display_forward_point(p, statistics, trace_line_shown, node_line);   // accepted
//   display_backup_point(p, statistics, trace_line_shown, node_line);    // rejected
//
// A forward line shows the accepted count, time, the step summed since the last line, the
// iterations and rejections since then and the progress in percent; a backup line the
// rejected step. Statistics add the rejections by cause, debug output the state machines and
// the clients (and devices) behind the step. Lines go to "vlt/stdout_string"; the optional
// node line (the node of the largest truncation error) goes straight to standard output.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace voltaic::analysis::analysis_tran_impl {

class stats;
class timestep;

struct VOLTAIC_SOLVER_API progress_point {
    double current_time = 0.0;      // s
    double tstart = 0.0;            // s, the effective start of output
    double tstop = 0.0;             // s, the effective end
    timestep const* step = nullptr; // the step just tried
    std::string machines;           // the state machines' text, for debug output
    std::int32_t debug_level = 0;
    bool stats_enabled = false;
    // Whether this point gets a line (the sweep's display frequency over the accepted count).
    std::function<bool()> shown;
};

// The node with the largest truncation-error ratio and its values.
struct VOLTAIC_SOLVER_API node_report {
    std::string name;
    double ratio = 0.0;
    double current = 0.0;   // the solution at the node
    double predicted = 0.0; // the predicted solution
    double levels[4] = {0.0, 0.0, 0.0, 0.0};
};

// Prints the forward line (and the start-of-output banner at tstart); resets the statistics'
// since-last-line counts. `node_line`, when set, prints the node line before the line ends.
VOLTAIC_SOLVER_API void display_forward_point(progress_point const& p, stats& s,
                                              bool& trace_line_shown,
                                              std::function<void()> const& node_line);
// Prints the backup line, only after a line was shown since; resets the iterations count.
VOLTAIC_SOLVER_API void display_backup_point(progress_point const& p, stats& s,
                                             bool& trace_line_shown,
                                             std::function<void()> const& node_line);
// "\n<name> (<ratio / 27>): e= <current - predicted> x= <predicted> v= <levels>", the first
// two numbers with 3 significant digits, the rest with 6; the precision stays at 6.
VOLTAIC_SOLVER_API void print_node_line(std::ostream& os, node_report const& n);

} // namespace voltaic::analysis::analysis_tran_impl

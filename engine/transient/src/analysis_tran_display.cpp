// The progress trace of the run: after every solve, a forward line for an accepted point or a
// backup line for a rejected one, with the node of the largest truncation error when option
// "cml::ctrl_node" asks for it.
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/solver/circuit.h"
#include "voltaic/transient/analysis_tran_impl_progress.h"

#include <iostream>

namespace voltaic::analysis {

namespace {

analysis_tran_impl::progress_point progress_of(analysis_tran& a) {
    analysis_tran_impl::progress_point p;
    p.current_time = a.current_time;
    p.tstart = a.tstart;
    p.tstop = a.tstop;
    p.step = &a.current_step;
    if (a.debug_level > 0)
        p.machines = a.state_machine.to_string();
    p.debug_level = a.debug_level;
    p.stats_enabled = a.stats_enabled;
    p.shown = [&a] {
        return a.display_current_point(static_cast<std::uint32_t>(a.statistics.accep));
    };
    return p;
}

} // namespace

void analysis_tran::display_sweep_point() {
    if (point_result.backup) {
        analysis_tran_impl::display_backup_point(progress_of(*this), statistics, trace_line_shown,
                                                 node_line());
    } else {
        display_forward_point();
    }
}

void analysis_tran::display_forward_point() {
    // Most points show no line: asked before the progress record (a function object among its
    // members) is built. The start of the output is announced before that question, as the
    // record's own display does, so that case takes the whole path.
    if (!(current_time > 0.0 && current_time == tstart)) {
        if (!display_current_point(static_cast<std::uint32_t>(statistics.accep))) {
            trace_line_shown = false;
            return;
        }
        analysis_tran_impl::progress_point p = progress_of(*this);
        p.shown = [] { return true; }; // answered above: the question has side effects
        analysis_tran_impl::display_forward_point(p, statistics, trace_line_shown, node_line());
        return;
    }
    analysis_tran_impl::display_forward_point(progress_of(*this), statistics, trace_line_shown,
                                              node_line());
}

std::function<void()> analysis_tran::node_line() {
    if (control_node_count <= 0)
        return {};
    return [this] {
        std::uint64_t const i = newton.worst_lte_node;
        if (i == 0 || i >= results.size)
            return;
        analysis_tran_impl::node_report n;
        try {
            n.name = circuit().get_node_name(i);
        } catch (std::exception const&) {
            n.name = std::to_string(i);
        }
        n.ratio = newton.lte_ratio;
        n.current = results.solutions[0][i];
        n.predicted = results.prediction[i];
        for (std::uint64_t level = 0; level < 4 && level < results.levels; ++level)
            n.levels[level] = results.solutions[level][i];
        analysis_tran_impl::print_node_line(std::cout, n);
    };
}

} // namespace voltaic::analysis

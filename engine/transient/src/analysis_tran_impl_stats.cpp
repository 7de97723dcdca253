/*
 * Counts what happens at the points of a transient run and prints the totals as tables. The
 * extract methods each take one kind of result (a step, a point, a Newton solve) and raise two
 * sets of counters: those for the whole run and the sld ones, which the progress lines clear
 * through the reset methods. write_stats and write_integration_control_table turn the counters and
 * the maps by client, device or node into lists sorted by count.
 */
#include "voltaic/transient/analysis_tran_impl_stats.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/newton/newton_io.h"
#include "voltaic/newton/newton_status.h"
#include "voltaic/solver/circuit.h"

#include <boost/format.hpp>

#include <algorithm>
#include <ostream>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

char const* const csRule = "**************************************************\n";
char const* const csDash = "  ----------------------------------------------\n";
// The positions are swapped: argument 1 is the label and prints last, argument 2 the count in
// eight columns. In csPercentLine, 30 of 120 gives "30 ( 25.00%) : label" after the padding.
char const* const csCountLine = "%|2$8| : %1%";
char const* const csPercentLine = "%|2$8| (%|3$6.2f|%%) : %1%";
char const* const csHistoryLine = "%|2$8| : %1%, value = %|3$10.6e|";
// The headings in write_stats spell out the 20, so a change here needs one there.
std::uint64_t const csTopRows = 20;

void out(std::string const& text) {
    glStdoutStr.output(text);
}

void count_line(std::string const& label, std::uint64_t n) {
    out("    " + (boost::format(csCountLine) % label % n).str() + "\n");
}

std::string kind_text(std::int32_t kind) {
    switch (kind) {
    case 0:
        return "kcl";
    case 1:
        return "update";
    case 2:
        return "lte";
    case 3:
        return "Solution";
    case 4:
        return "round";
    default:
        return "unknown";
    }
}

// Each key becomes one row; keys that share a label are not added together.
template <class Map, class Label> stats::ranked rank(Map const& m, Label label) {
    stats::ranked r;
    for (auto const& [k, n] : m)
        r.emplace_back(label(k), n);
    return r;
}

} // namespace

stats::stats(solver::circuit const& c) : circuit(c) {}

// Runs for accepted and rejected steps alike, so steps is the total number of points. A step with
// several clients raises the count of each, and the percentages in the tables can therefore add up
// to more than 100.
void stats::extract_step(timestep const& s) {
    ++steps;
    ++sld_steps;
    for (auto const& id : s.source_ids)
        ++step_sources[id];
    for (auto const& id : s.device_ids)
        ++step_devices[id];
}

void stats::extract_forward_step(timestep const& s) {
    // Only accepted steps are added, so this is the time covered since the last forward progress
    // line, not the size of one step.
    sld_stpsz += s.step;
    extract_step(s);
    ++atmpt;
}

void stats::extract_backup_step(timestep const& s) {
    extract_step(s);
    ++atmpt;
}

void stats::extract_timepoint_result(timepoint_result const& r) {
    iters += r.iters;
    sld_iters += r.iters;
    if (r.backup) {
        ++back;
        ++sld_back;
        // A rejection with a converged Newton solve was asked for by a client and counts as
        // forced. The three cases exclude each other, so bkfrc, bklte and bknew add up to back.
        if (!r.newf) {
            ++bkfrc;
            ++sld_bkfrc;
        } else if (r.ltef) {
            ++bklte;
            ++sld_bklte;
        } else {
            ++bknew;
            ++sld_bknew;
        }
    } else {
        ++accep;
        ++sld_accep;
    }
    ++lte_active_nodes[r.mxlte];
    // Index 0 stands here for a step no node's error limited, and lte_node_label gives it its own
    // text. lte_active_nodes always takes the real mxlte, so the two tables can differ. Both count
    // rejected points too.
    ++lte_control_nodes[r.ltefree ? 0 : r.mxlte];
    if (r.lim)
        ++limusd;
}

// Takes one solve. A failure with several flags set is counted once, by the order of the list:
// with both nanf and kclf set, only "nan" goes up. A failure with none of the flags set leaves
// these counters alone.
void stats::extract_newton_result(newton::newton_result const& n) {
    if (n.fail) {
        struct kind {
            bool set;
            char const* name;
            std::uint64_t* counter;
        };
        // The first kind that applies is the one counted.
        for (kind const k : {kind{n.rndfa, "round", &nwtrnd}, kind{n.nanf, "nan", &nwtnan},
                             kind{n.ltef, "lte", &nwtlte}, kind{n.updf, "update", &nwtupd},
                             kind{n.kclf, "kcl", &nwtkcl}}) {
            if (!k.set)
                continue;
            ++*k.counter;
            ++newton_failures[k.name][n.falind];
            break;
        }
    }
    // Counted whether or not the solve failed.
    if (n.hmodt)
        ++tsmod;
}

// Replaces the old list by the solver's history in reverse, so that the end of that history comes
// first and write_stats can print from index 0.
void stats::extract_newton_failure_history(newton::newton_status const& s) {
    failure_history.clear();
    for (auto it = s.failure_history.rbegin(); it != s.failure_history.rend(); ++it)
        failure_history.emplace_back(kind_text(it->kind), it->node, it->value);
}

void stats::reset_write_ouputs() {
    atmpt = 0;
}

void stats::reset_sld_backup() {
    sld_iters = 0;
}

// Leaves the totals of the run alone; only the counts since the last forward line start again.
void stats::reset_sld_forward() {
    sld_iters = sld_back = sld_bklte = sld_bknew = sld_bkfrc = sld_accep = sld_steps = 0;
    sld_stpsz = 0.0;
}

double stats::to_percent(std::uint64_t part, std::uint64_t whole) const {
    // A report of a run without points says 0.00 rather than "-nan".
    if (whole == 0)
        return 0.0;
    return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// Larger counts come first, and equal counts are ordered by name so that the same run prints the
// same table. Equal pairs compare false both ways, as std::sort requires.
bool stats::compare_value_pair(std::pair<std::string, std::uint64_t> const& a,
                               std::pair<std::string, std::uint64_t> const& b) {
    if (a.second != b.second)
        return a.second > b.second;
    return a.first < b.first;
}

std::string stats::node_name(std::uint64_t index) const {
    return circuit.get_node_name(index);
}

std::string stats::lte_node_label(std::uint64_t index) const {
    return index == 0 ? std::string("--integration maxstep--") : node_name(index);
}

// lines is taken by value because it is sorted here. whole is only the base of the percentage; the
// rows need not add up to it.
void stats::print_percent_lines(ranked lines, std::uint64_t whole, std::string const& prefix,
                                std::uint64_t limit) const {
    std::sort(lines.begin(), lines.end(), compare_value_pair);
    std::uint64_t shown = 0;
    for (auto const& [label, n] : lines) {
        // The old value is compared, so a limit of 3 prints three rows and 0 prints none. The
        // largest value, which write_stats passes as all, is never reached in practice.
        if (shown++ == limit)
            break;
        out(prefix + (boost::format(csPercentLine) % label % n % to_percent(n, whole)).str() +
            "\n");
    }
}

void stats::write_stats() const {
    std::uint64_t const all = ~std::uint64_t{0};
    out(csRule);
    out("**                    Stats                     **\n");
    out(csRule);
    out("\n");

    out("  General Stats\n");
    out(csDash);
    count_line("#accept points", accep);
    count_line("#backup points", back);
    count_line("#total points", steps);
    out("\n");
    count_line("#iterations", iters);
    out("\n");
    count_line("#limiting used", limusd);
    count_line("#timestep modified", tsmod);
    out("\n");

    out("  Backups\n");
    out(csDash);
    print_percent_lines({{"#force", bkfrc}, {"#newton", bknew}, {"#lte", bklte}}, back, "    ",
                        all);
    out("\n");

    out("  Timestep Sources Over Total Points\n");
    out(csDash);
    print_percent_lines(
        rank(step_sources, [](timestep_client_id const& id) { return id.get_name(); }), steps,
        "    ", all);
    out("\n");

    out("  Timestep Devices Over Total Points\n");
    out(csDash);
    print_percent_lines(
        rank(step_devices, [](granite::circuit::id const& id) { return id.get_name(); }), steps,
        "    ", all);
    out("\n");

    out("  Top 20 LTE Control Nodes Over Total Points\n");
    out(csDash);
    print_percent_lines(
        rank(lte_control_nodes, [this](std::uint64_t i) { return lte_node_label(i); }), steps,
        "    ", csTopRows);
    out("\n");

    out("  Top 20 LTE Most Active Nodes Over Total Points\n");
    out(csDash);
    print_percent_lines(rank(lte_active_nodes, [this](std::uint64_t i) { return node_name(i); }),
                        steps, "    ", csTopRows);
    out("\n");

    out("  Newton Failures Over Total Points\n");
    out(csDash);
    print_percent_lines({{"lte", nwtlte},
                         {"kcl", nwtkcl},
                         {"update", nwtupd},
                         {"rounding", nwtrnd},
                         {"nan", nwtnan}},
                        steps, "    ", all);
    out("\n");

    out("  Top 20 Newton Failure Nodes\n");
    out(csDash);
    ranked failures;
    // Joins the counts by kind and node into one list, so a node that failed in two ways has two
    // rows that compete for the top places.
    for (auto const& [kind, nodes] : newton_failures)
        for (auto const& [node, n] : nodes)
            failures.emplace_back(kind + " - " + node_name(node), n);
    std::sort(failures.begin(), failures.end(), compare_value_pair);
    for (std::uint64_t i = 0; i < failures.size() && i < csTopRows; ++i)
        count_line(failures[i].first, failures[i].second);
    out("\n");

    out("  Last 20 Newton Failure Nodes\n");
    out(csDash);
    for (std::uint64_t i = 0; i < failure_history.size() && i < csTopRows; ++i) {
        auto const& [kind, node, value] = failure_history[i];
        out("    " +
            (boost::format(csHistoryLine) % (kind + " - " + node_name(node)) % i % value).str() +
            "\n");
    }
    out("\n");
    out(csRule);
}

void stats::write_integration_control_table(std::uint64_t n) const {
    // A request for no rows still prints the leading one.
    if (n == 0)
        n = 1;
    out(csRule);
    out((boost::format("**   Integration Controlling Nodes: Top %|1$-4d|   **\n") % n).str());
    out(csRule);
    print_percent_lines(
        rank(lte_control_nodes, [this](std::uint64_t i) { return lte_node_label(i); }), steps, "  ",
        n);
    out("\n");
}

// Writes the plain counters only; the maps by client, device and node are left to the tables.
std::ostream& operator<<(std::ostream& os, stats const& s) {
    os << "stats(iters=" << s.iters << ",back=" << s.back << ",bklte=" << s.bklte
       << ",bknew=" << s.bknew << ",bkfrc=" << s.bkfrc << ",accep=" << s.accep
       << ",atmpt=" << s.atmpt << ",steps=" << s.steps << ",limusd=" << s.limusd
       << ",tsmod=" << s.tsmod << ",nwtlte=" << s.nwtlte << ",nwtkcl=" << s.nwtkcl
       << ",nwtupd=" << s.nwtupd << ",nwtrnd=" << s.nwtrnd << ",nwtnan=" << s.nwtnan
       << ",sld_iters=" << s.sld_iters << ",sld_back=" << s.sld_back << ",sld_bklte=" << s.sld_bklte
       << ",sld_bknew=" << s.sld_bknew << ",sld_bkfrc=" << s.sld_bkfrc
       << ",sld_accep=" << s.sld_accep << ",sld_steps=" << s.sld_steps
       << ",sld_stpsz=" << s.sld_stpsz << ")";
    return os;
}

} // namespace voltaic::analysis::analysis_tran_impl

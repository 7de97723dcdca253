// The reports of a Newton run on standard output: status line, failing nodes, vectors, the
// largest residue, the failure and best-solution histories, timers and NaN findings.
#include "voltaic/newton/newton.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/internal_error.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"

#include "granite/util/vector.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

namespace voltaic::newton {

using solver::newton_circuit;

// One row of a failed-node table: the ratio of a node's test value to its tolerance.
struct NodeError {
    // An index into the solver's vectors, starting at 1, not a position in the table.
    std::int32_t node;
    // An absolute test value divided by its tolerance: an update of 3e-6 against 1e-6 gives 3.
    double error;
};

// Orders the rows by decreasing ratio.
struct node_error_cmp {
    // The strict comparison gives the sort a valid ordering, and rows with equal ratios stay in
    // index order under stable_sort.
    bool operator()(NodeError const& a, NodeError const& b) const { return a.error > b.error; }
};

namespace {

char const* kind_word(std::int32_t kind) {
    switch (kind) {
    case fail_kcl:
        return "kcl";
    case fail_update:
        return "update";
    case fail_lte:
        return "lte";
    case fail_solution:
        return "Solution";
    case fail_round:
        return "round";
    default:
        return "unknown";
    }
}

// Returns 0 when there is no checker or the index lies beyond its table. Callers rely on this: the
// ranked tables leave such entries out, and the unranked listing shows them as failed, because 0
// is never greater than a magnitude.
double tolerance_of(solver::node_checker const* c, std::uint64_t i) {
    return c != nullptr && i < c->tolerance.size() ? c->tolerance[i] : 0.0;
}

bool mat_cond() {
    return osprey::options::instance().get_option_as<bool>("cml::mat_cond");
}

// A line of asterisks: one "*" in the given width, filled with '*'.
void stars(std::ostream& os, int width) {
    // The width applies to one output only, but the fill character stays on the stream, so callers
    // must set it back to a space before printing padded columns.
    os << std::setw(width) << std::setfill('*') << "*";
}

} // namespace

// While limiting is on, the KCL and solution flags are reported as unchecked whatever their bits
// say, since these may stem from an earlier iteration. KCL is also unchecked when skip_kcl is set.
void newton::print_status() {
    bool const limiting = is_limiting();
    auto const on = [this](std::uint32_t bit) { return (status.flags & bit) != 0; };
    std::cout << "Update " << (on(newton_status::update_ok) ? "is okay" : "failed")
              << ", limiting is " << (limiting ? "on" : "off") << ", KCL "
              << (limiting || (control & skip_kcl) != 0 ? "unchecked"
                  : on(newton_status::kcl_ok)           ? "is okay"
                                                        : "failed")
              << ", solution is "
              << (limiting                           ? "unchecked"
                  : on(newton_status::solution_sane) ? "okay"
                                                     : "insane")
              << ", devices are "
              << (on(newton_status::devices_current) ? "up to date" : "out of date") << ", AMS "
              << (on(newton_status::ams_done) ? "is okay" : "failed") << ", par_gmin "
              << ((control & parallel_gmin) != 0 ? "is on" : "is off") << "\n"
              << "#evaluations = " << iterations << ", #solutions = " << solutions
              << ", #total eval = " << total_evaluations << ", #total sol= " << total_solutions
              << ", #total LUs = " << total_lus << std::endl;
}

// Prints one of two reports, both restricted to nonlinear entries. A count from 1 to one less than
// the number of unknowns gives two tables of the worst entries, ranked by update and by KCL. Any
// other count lists every entry that fails at least one of the two tests, in index order. With 100
// unknowns, 10 gives the ranked tables, while 0, -1 and 100 give the full listing.
void newton::print_failed_nodes(std::int64_t count) {
    print_status();
    auto& os = std::cout;
    bool const with_residue = mat_cond();
    stars(os, 19);
    os << " type ***** solution **** right-hand-side ** current sum **** delta ****";
    if (with_residue)
        os << "*** residue ***";
    os << std::endl << std::setprecision(8) << std::setfill(' ');

    std::uint64_t const length = vector_length();
    std::int64_t const m = static_cast<std::int64_t>(length) - 1;
    double const* x = solution();
    auto const* nodes = circuit->node_upd_checker;
    auto const* kcl = circuit->kcl_checker;
    auto const kind = [this](std::uint64_t i) {
        return (circuit->get_node_flags(i) & newton_circuit::node_branch) != 0 ? " cur" : " vol";
    };
    auto const nonlinear = [this](std::uint64_t i) {
        return (circuit->get_node_flags(i) & newton_circuit::node_nonlinear) != 0;
    };

    if (count > 0 && count < m) {
        // The ranking needs tolerances that fit the present vectors. This changes the checkers
        // themselves, so a lazy test run after this report works with the refreshed references.
        double const* xs = x;
        if (circuit->node_upd_checker != nullptr)
            circuit->node_upd_checker->update_reference(xs);
        if (circuit->branch_upd_checker != nullptr)
            circuit->branch_upd_checker->update_reference(xs);
        if (circuit->kcl_checker != nullptr)
            circuit->kcl_checker->update_reference(rhs_abs);
        // Serves both rankings. Each row shows the same solver vectors, and only the order and the
        // tolerance column depend on the checker and the tested vector passed in.
        auto const table = [&](solver::node_checker const* c, double const* tested) {
            std::vector<NodeError> rows;
            for (std::uint64_t i = 1; i < length; ++i) {
                double const tol = tolerance_of(c, i);
                // A positive tolerance is required because the ratio divides by it.
                if (nonlinear(i) && tol > 0.0)
                    rows.push_back({static_cast<std::int32_t>(i), std::fabs(tested[i]) / tol});
            }
            std::stable_sort(rows.begin(), rows.end(), node_error_cmp());
            // There may be fewer rows than requested, since linear entries and those without a
            // tolerance were left out.
            std::size_t const shown =
                std::min<std::size_t>(static_cast<std::size_t>(count), rows.size());
            for (std::size_t k = 0; k < shown; ++k) {
                auto const i = static_cast<std::uint64_t>(rows[k].node);
                os << std::setw(20) << circuit->get_node_name(i) << kind(i) << " --> "
                   << std::setw(15) << x[i] << std::setw(15) << rhs[i] << std::setw(15)
                   << rhs_abs[i] << std::setw(15) << dx[i] << std::setw(15) << tolerance_of(c, i);
                if (with_residue)
                    os << std::setw(15) << residue[i];
                os << std::endl;
            }
        };
        table(nodes, dx.data());
        os << "--------------------------- KCL ---------------------------" << std::endl;
        table(kcl, rhs);
    } else {
        for (std::uint64_t i = 1; i < length; ++i) {
            // The comparison is strict, so a value equal to its tolerance fails, in line with the
            // >= in check_update_worst. A NaN fails too, because every ordered comparison with it
            // is false.
            bool const kcl_pass = tolerance_of(kcl, i) > std::fabs(rhs[i]);
            bool const update_pass = tolerance_of(nodes, i) > std::fabs(dx[i]);
            if ((kcl_pass && update_pass) || !nonlinear(i))
                continue;
            os << std::setw(20) << circuit->get_node_name(i) << kind(i) << " --> " << std::setw(15)
               << x[i] << (kcl_pass ? " p " : " f ") << std::setw(15) << rhs[i] << std::setw(15)
               << rhs_abs[i] << (update_pass ? " p " : " f ") << std::setw(15) << dx[i];
            if (with_residue)
                os << std::setw(15) << residue[i];
            os << std::endl;
        }
    }
    // Precision and fill persist on std::cout, so both are returned to the stream defaults of 6
    // and a space for whatever prints next.
    os << std::setprecision(6);
    stars(os, 60);
    os << std::endl << std::setfill(' ');
}

// Unlike print_failed_nodes, this selects entries by a fixed limit on the update, without
// consulting the checkers, and includes linear ones.
void newton::print_vectors() {
    print_status();
    auto& os = std::cout;
    os << "printing nodes with abs(delta_x) > 1e-6 ..." << std::endl;
    stars(os, 20);
    os << " type ********* solution * right-hand-side ** current sum **** delta ***** residue ***"
       << std::endl;
    os << std::setfill(' ') << std::setprecision(8);
    double const* x = solution();
    // The bound is exclusive, so at most entries 1 to 239 are examined, however large the circuit
    // is.
    std::uint64_t const last = std::min<std::uint64_t>(vector_length(), 240);
    for (std::uint64_t i = 1; i < last; ++i) {
        // A NaN update is not greater than the limit and would be passed over, so it is tested for
        // separately to keep it in the report.
        if (!(std::fabs(dx[i]) > 1e-6) && !std::isnan(dx[i]))
            continue;
        std::uint32_t const flags = circuit->get_node_flags(i);
        os << std::setw(20) << circuit->get_node_name(i)
           << ((flags & newton_circuit::node_branch) != 0 ? " cur" : " vol")
           << ((flags & newton_circuit::node_nonlinear) != 0 ? " non" : " lin") << " -->"
           << std::setw(15) << x[i] << std::setw(15) << rhs[i] << std::setw(15) << rhs_abs[i]
           << std::setw(15) << dx[i] << std::setw(15) << residue[i] << std::endl;
    }
    os << std::setprecision(6);
    stars(os, 30);
    os << std::endl << std::setfill(' ');
}

// Replaces the stored residue with its magnitudes in place, so the sign is lost both in the
// printed value and for later readers of the vector.
void newton::print_residue_norm() {
    std::size_t const n = unknowns();
    granite::util::vector::abs(residue.data() + 1, n);
    // The result of max is used as a position counted from 0 within the range that starts at entry
    // 1. If the third unknown is the largest, max gives 2 and k becomes 3.
    std::uint64_t const k = 1 + granite::util::vector::max(residue.data() + 1, n);
    std::string const name = circuit->get_node_name(k);
    std::cout << "*** max res at node " << name << " (" << k << "): res = " << residue[k]
              << ", rhs = " << rhs[k] << ", dv = " << dx[k] << ", v = " << solution()[k]
              << std::endl;
}

void newton::print_failure_history() {
    auto const& h = status.failure_history;
    std::size_t const m = h.size();
    if (m == 0)
        return;
    auto& os = std::cout;
    // std::left stays set on the stream, unlike the width, so the flags are saved here and
    // restored at the end.
    std::ios_base::fmtflags const saved = os.flags();
    os << "The Last " << m << " Failed Nodes:" << std::endl;
    for (std::size_t i = 0; i < m; ++i) {
        // Walks the history from back to front: with three entries it reads 2, 1, 0. Entries with
        // node 0 name no unknown and are skipped, which leaves a gap in the printed numbering.
        fail_node const& e = h[m - 1 - i];
        if (e.node == 0)
            continue;
        os << i << ": " << std::left << std::setw(40) << circuit->get_node_name(e.node) << " "
           << kind_word(e.kind) << " failed"
           << " val=" << e.value << std::endl;
    }
    os.flags(saved);
}

// Prints the entries in stored order, since check_update_worst has already sorted them on
// insertion. The delta column is the magnitude of the update, and the reference column is the
// node's solution value at that iteration.
void newton::print_best_solution_history() const {
    auto const& h = status.best_history;
    if (h.empty())
        return;
    glStdoutStr.output(std::string("\n"));
    glStdoutStr.output(std::string("Top solutions by abstol\n"));
    glStdoutStr.output(std::string("   iter    delta       reference       node\n"));
    glStdoutStr.output(std::string("  ----------------------------------------------\n"));
    for (fail_node const& e : h)
        glStdoutStr.output((boost::format("%|1$6|  %|2$10.6e|  %|3$10.6e|   %4%") % e.iteration %
                            e.value % e.reference % circuit->get_node_name(e.node))
                               .str() +
                           "\n");
}

void newton::print_timer() {
    auto& st = osprey::os::stats::instance();
    // These strings identify the timers to the statistics object, so they must match the names
    // under which the times are recorded.
    for (char const* name :
         {"Solver: Load rhs", "Solver: Load jac", "Solver: Solve", "Solver: Check", "Solver: Eval"})
        st.output_time_summary(name);
    std::cout << "#solution = " << total_solutions << ", #lu = " << total_lus << std::endl;
}

// Prints nothing when no position is reported. The matrix is only inspected and the solver status
// stays as it is, so a caller cannot tell from the status whether anything was found.
void newton::check_jac_nan(matrix::ija& m, std::string const& label) {
    std::vector<std::pair<unsigned long long, unsigned long long>> positions;
    m.check_nan(positions);
    if (positions.empty())
        return;
    std::cout << "found nan in " << label << std::endl;
    for (auto const& [r, c] : positions) {
        // The lookup can yield null for a position without a stored element, in which case 0 is
        // printed instead of dereferencing it.
        double const* v = m.find_element(static_cast<int>(r), static_cast<int>(c));
        std::cout << "  " << label << "[" << r << "," << c << "]= " << (v != nullptr ? *v : 0.0)
                  << std::endl;
    }
}

// The negated comparison catches NaN as well as both infinities: a NaN makes any ordered
// comparison false, and an infinity exceeds the largest finite double. Findings are printed
// without changing the status.
void newton::check_rhs_nan() {
    std::uint64_t const m = vector_length();
    for (std::uint64_t i = 1; i < m; ++i)
        if (!(std::fabs(rhs[i]) <= std::numeric_limits<double>::max()))
            std::cout << "rhs[" << i << "]= " << rhs[i] << std::endl;
}

void newton::dump_bsmp_for_matrix_testing() {
    // The relative name places the file in the current working directory of the process.
    dump_bsmp_for_matrix_testing("bsmp_data.txt", false, false);
}

void newton::dump_bsmp_for_matrix_testing(std::string const& file, bool first, bool second) {
    // A dynamic_cast of a null pointer gives null, so a missing linear system, a missing Jacobian
    // and a matrix of another type all end in the same exception.
    auto* b = dynamic_cast<matrix::bsmp*>(linsys != nullptr ? linsys->jacobian : nullptr);
    if (b == nullptr)
        throw solver::internal_error("the matrix dump needs a Sparse-based solver matrix");
    b->dump_for_testing(file.c_str(), first, second, true);
    b->dump_for_testing(file.c_str(), true, second, false);
}

void newton::debug_device_currents(std::uint64_t node) const {
    circuit->check_pin_currents(node);
}

} // namespace voltaic::newton

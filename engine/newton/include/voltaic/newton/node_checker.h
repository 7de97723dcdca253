// voltaic::solver::node_checker: the per-node tolerances of one Newton convergence test and
// the list of nodes it walks. The solver circuit keeps four: "kcl_checker" (residuals),
// "node_upd_checker" and "branch_upd_checker" (updates of node voltages and branch
// currents) and "lte_checker" (truncation error).
#pragma once

// Recipe: node_checker c(n); c.nodes.resize(k); c.add_node(i) per listed equation;
// c.set_reference_mode("pointlocal"); c.set_tolerances(abstol, reltol);
// per test: c.update_reference(reference vector), then c.scan_rotating(test vector, 1.0).
//
// The per-node arrays (tolerance, abstol, reltol, history_max, mode) are made when the first
// node is listed or by own_values(); until then they are empty and the values the setters
// give every node wait in the checker. A linear circuit's update and KCL checkers list
// nothing and so cost nothing per node. Code that writes a node's entry directly calls
// own_values() first; a reader of an unlisted node's entry checks the array's size.
//
// The tolerance of node i is min(tolerance_cap, reltol[i] * r) + abstol[i], the reference r
// being |v[i]| of the reference vector ("pointlocal", mode 0), the largest |v[i]| seen so far
// ("alllocal", mode 1) or the largest magnitude over all listed nodes seen so far
// ("sigglobal", mode 2). A node fails unless |y[i]| < f * tolerance[i]: equality fails, and
// so does a NaN (a point that converges on its KCL check after an evaluation has no sanity
// scan of the currents after it).

#include "voltaic/base/export.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "voltaic/newton/position_map.h"

namespace voltaic::solver {

class VOLTAIC_SOLVER_API node_checker {
public:
    // Arrays of n + 1 entries (entry 0 is ground), zero-filled, made at the first listed node;
    // a node list of list_size entries, none added yet.
    explicit node_checker(std::uint64_t n);

    // Makes the per-node arrays, n + 1 entries each, with the values set so far (0 for entry
    // 0 and for the tolerances); nothing when they exist.
    void own_values() {
        if (tolerance.empty())
            make_values();
    }

    // Lists an equation index once (a repeated index changes nothing); std::out_of_range
    // when the list already holds nodes.size() nodes.
    void add_node(std::uint64_t index);
    // Sizes the node list for k nodes (list_size = k); the nodes added so far stay.
    void resize_list(std::uint64_t k);

    // "pointlocal", "alllocal" or "sigglobal" for every entry 1..n; any other word acts as
    // "pointlocal". The running references are kept.
    void set_reference_mode(std::string const& word);
    // abstol[1..n] and reltol[1..n].
    void set_tolerances(double abs, double rel);
    void set_reltol(double rel);

    // Recomputes the tolerance of every listed node from v.
    void update_reference(double const* v);
    // From two vectors (the present and the predicted or previous solution): the reference is
    // the largest of |a|, |b| and |a - b|. In the all-local and signal-global modes it is
    // update_reference(v).
    void update_reference(double const* v, double const* w);

    // Whether listed node i fails against y with the factor f.
    [[nodiscard]] bool fails(std::uint64_t i, double const* y, double f) const {
        return !(std::abs(y[i]) < f * tolerance[i]);
    }
    // The rotating scan: from the cursor to the end, then from the start to the cursor. At
    // the first failing node the cursor moves there, the node enters last_failed and is
    // returned; 0 when every node passes (the cursor stays).
    std::uint64_t scan_rotating(double const* y, double f);
    // The same from the first position to the end.
    std::uint64_t scan_plain(double const* y, double f);
    // One piece of a pass over rows in order that renews the point-local tolerances of the
    // nodes listed among its rows and tests them at once (the rotating scan's test, not yet
    // its choice): the list positions of the rows, and the first failing position at or past
    // the cursor and before it (the list's length for none). in_order is false when a listed
    // node of these positions is not among the rows or not past the one before it: the list
    // is not ascending, and the pieces do not give the scan.
    struct row_scan {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint64_t failed_from_cursor = 0;
        std::uint64_t failed_before_cursor = 0;
        bool in_order = true;
    };
    // Whether scan_rows may stand for update_reference: every node takes the point-local
    // reference.
    [[nodiscard]] bool point_local() const { return !(local_mode || global_mode || global_held); }
    // The piece of rows [first, last): tolerance[i] from |v[i]| as update_reference(v) makes
    // it, for the listed nodes i among the rows only, then the test of y with the factor f.
    // Pieces of distinct rows write distinct entries; a pass over all rows starts with
    // begin_renewal.
    row_scan scan_rows(double const* v, double const* y, double f, std::uint64_t first,
                       std::uint64_t last);
    // Two neighbouring pieces, the left one first, as one.
    [[nodiscard]] static row_scan join_rows(row_scan const& left, row_scan const& right);
    // The rotating scan's answer from the joined pieces of all rows (the failing node or 0,
    // the cursor and last failures as scan_rotating leaves them); false when the pieces did
    // not cover the list in order, and then nothing has changed but tolerances of listed nodes
    // that update_reference(v) would have given as well.
    bool finish_rows(row_scan const& all, std::uint64_t& failing);
    // The point-local tolerance of listed node i from v (and w), as update_reference(v) (or
    // update_reference(v, w)) makes it: for the passes that renew every listed node on their
    // way, each started with begin_renewal.
    double renew(std::uint64_t i, double const* v) {
        assert(kept_tolerance_at != et_kept::live && "a renewal begins with begin_renewal");
        return tolerance[i] = std::min(tolerance_cap, std::fabs(v[i]) * reltol[i]) + abstol[i];
    }
    double renew(std::uint64_t i, double const* v, double const* w) {
        assert(kept_tolerance_at != et_kept::live && "a renewal begins with begin_renewal");
        double const a = v[i];
        double const b = w[i];
        return tolerance[i] = capped(i, std::max({std::fabs(a), std::fabs(b), std::fabs(a - b)}));
    }
    // update_reference(v) (w null) or update_reference(v, w), then scan_rotating(y, f), in one
    // pass over the list: the same tolerances and answer. Only for point_local().
    std::uint64_t renew_and_scan_rotating(double const* v, double const* w, double const* y,
                                          double f);
    // renew_and_scan_rotating(v, w, y, 1.0) tried ahead in the pieces of a pass over rows, for
    // a test that may not come: the tolerances go to the spare vector, and nothing else changes
    // until take_trial. open_trial is false (and nothing is tried) unless point_local() and
    // the kept values are still the live ones with the spare paired to them; trial_rows is the
    // piece of rows [first, last), as scan_rows with the spare for the tolerances; close_trial
    // takes the pieces joined.
    bool open_trial(double const* v, double const* w, double const* y);
    row_scan trial_rows(std::uint64_t first, std::uint64_t last);
    void close_trial(row_scan const& all) { trial.all = all; }
    // One piece of a pass over rows that renews the point-local tolerances of the nodes listed
    // among its rows and finds the first list position of the largest positive ratio
    // |x[i] - p[i]| / tolerance[i] there (NaN ratios never count), with the largest error
    // |x[i] - p[i]| beside it (NaN errors never count); begin, end and in_order as in row_scan.
    struct row_worst {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        double ratio = 0.0;
        std::uint64_t worst = 0;
        double error = 0.0;
        bool found = false;
        bool in_order = true;
    };
    [[nodiscard]] static row_worst join_worst(row_worst const& left, row_worst const& right);
    // The same trial for a renewal (from v, and w when not null) followed by the worst ratio of
    // x against p over the list: open_worst_trial as open_trial, worst_trial_rows as
    // trial_rows, and take_worst_trial, for the same vectors, gives the renewal's tolerances and
    // the joined pieces when they cover the list in order (false, with nothing changed,
    // otherwise). drop_trial ends it too. With v null there is no renewal: the pieces read the
    // tolerances as they stand, which must not change before the take, and nothing is written.
    bool open_worst_trial(double const* v, double const* w, double const* x, double const* p);
    row_worst worst_trial_rows(std::uint64_t first, std::uint64_t last);
    void close_trial(row_worst const& all) { trial.worst = all; }
    bool take_worst_trial(double const* v, double const* w, double const* x, double const* p,
                          row_worst& worst);
    // renew_and_scan_rotating(v, w, y, 1.0) from the trial when it stands for that call (the
    // same vectors, cursor and kept state, the pieces covering the list in order): its
    // tolerances and answer; false, with nothing changed, otherwise. The trial ends either way.
    bool take_trial(double const* v, double const* w, double const* y, std::uint64_t& failing);
    void drop_trial() { trial = trial_renewal{}; }
    // The nodes listed: count, or fewer when the list was sized below it.
    [[nodiscard]] std::uint64_t listed_count() const;
    // Shifts i into last_failed (newest first).
    void note_failure(std::uint64_t i);
    // The failure found at list position p: the cursor moves there, the node enters
    // last_failed and is returned.
    std::uint64_t fail_at(std::uint64_t p);
    // The listed nodes, in checking order.
    [[nodiscard]] std::uint64_t listed(std::uint64_t position) const { return nodes[position]; }
    // What a test keeps from one point to the next, for a restart file: the tolerances (a
    // test skipped while devices limit judges with those of an earlier iteration), the running
    // references, the cursor and the last failures. restore_running_state changes nothing and
    // gives false when the bytes do not fit this checker.
    [[nodiscard]] std::string running_state() const;
    bool restore_running_state(std::string const& bytes);
    // The same state kept at an accepted point and put back by take_running when the run
    // returns there from a point it did not accept; take_running changes nothing before a
    // first keep_running. The vectors are not copied while they still hold the kept values:
    // begin_renewal swaps the tolerances into the kept vector, and history_max (which only
    // all-local nodes change) is copied before its first change.
    void keep_running();
    void take_running();
    // Before a pass that writes the tolerance of every listed node, as update_reference and
    // renew_and_scan_rotating do (they call it themselves), and before the first of the pieces
    // of such a pass through renew or scan_rows. Nothing when the kept values are safe.
    void begin_renewal() {
        if (kept_tolerance_at == et_kept::live)
            hand_over_tolerance();
    }
    // Copies the kept values into the kept vectors where they are still the live ones: before
    // a write that is not a whole renewal.
    void hold_kept();

    std::string name = "undefine";
    double global_reference = -1.7976931348623157e308;
    double global_ceiling = 100.0;
    std::uint64_t list_size = 10;
    std::uint64_t size;
    std::uint64_t count = 0;
    position_map positions; // ordered by index, as a map would be

    std::vector<double> tolerance;
    std::vector<double> abstol;
    std::vector<double> reltol;
    std::vector<double> history_max;
    std::vector<std::int32_t> mode; // 0 point-local, 1 all-local, 2 signal-global
    std::vector<std::uint64_t> nodes;
    std::array<std::uint64_t, 3> last_failed{0, 0, 0};
    bool global_mode = false;
    bool local_mode = false;
    std::uint64_t cursor = 0; // position in nodes
    double tolerance_cap = 1.7976931348623157e308;
    // The signal-global reference passed global_ceiling: it is held there and the nodes of
    // mode 2 keep being given tolerances from it.
    bool global_held = false;

private:
    // Where the values of a vector at the last keep_running are: none kept, still in the live
    // vector (nothing has written it since), or in the kept vector.
    enum class et_kept : std::uint8_t { none, live, held };
    struct running_copy {
        std::vector<double> tolerance;
        std::vector<double> history_max;
        double global_reference = 0.0;
        bool global_mode = false;
        bool global_held = false;
        std::uint64_t cursor = 0;
        std::array<std::uint64_t, 3> last_failed{0, 0, 0};
    };
    running_copy kept;
    struct trial_renewal {
        bool open = false;
        double const* v = nullptr;
        double const* w = nullptr;
        double const* y = nullptr;
        double const* p = nullptr; // the worst ratio's second vector, x being y
        std::uint64_t start = 0;
        row_scan all;
        row_worst worst;
    };
    trial_renewal trial;
    et_kept kept_tolerance_at = et_kept::none;
    et_kept kept_history_at = et_kept::none;
    // kept.tolerance is as long as tolerance and equal to it on the unlisted nodes, which no
    // renewal writes: a renewal may then write over it whole in place of a copy.
    bool kept_tolerance_pairs = false;

    // The kept tolerances become the kept vector, the old kept vector the one renewed.
    void hand_over_tolerance();
    // Whether a trial may run or be taken: the spare's listed entries are written before any use
    // of it (hand_over_tolerance).
    [[nodiscard]] bool spare_free() const {
        return point_local() && kept_tolerance_at == et_kept::live && kept_tolerance_pairs;
    }
    // Ends the trial; whether it was open for these vectors and the cursor where it started.
    bool close_for(double const* v, double const* w, double const* y, double const* p);
    // history_max is about to change.
    void hold_history() {
        if (kept_history_at == et_kept::live) {
            kept.history_max.assign(history_max.begin(), history_max.end());
            kept_history_at = et_kept::held;
        }
    }

    // What the setters gave entries 1..n while the arrays did not exist.
    double pending_abstol = 0.0;
    double pending_reltol = 0.0;
    std::int32_t pending_mode = 0;

    void make_values();
    [[nodiscard]] double capped(std::uint64_t i, double reference) const;
};

} // namespace voltaic::solver

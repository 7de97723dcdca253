#include "voltaic/newton/node_checker.h"

#include "parallel_scan.h"

#include "voltaic/circuit/save_restore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace voltaic::solver {

node_checker::node_checker(std::uint64_t n) : size(n), nodes(list_size, 0) {}

void node_checker::make_values() {
    // Nothing kept before fits the new vectors.
    kept_tolerance_at = kept_history_at = et_kept::none;
    kept_tolerance_pairs = false;
    tolerance.assign(size + 1, 0.0);
    history_max.assign(size + 1, 0.0);
    abstol.assign(size + 1, pending_abstol);
    reltol.assign(size + 1, pending_reltol);
    mode.assign(size + 1, pending_mode);
    abstol[0] = 0.0;
    reltol[0] = 0.0;
    mode[0] = 0;
}

void node_checker::add_node(std::uint64_t index) {
    if (positions.count(index) != 0)
        return;
    if (count >= nodes.size())
        static_cast<void>(nodes.at(count)); // full: the vector's range error
    own_values();
    // Sized once to the equations (a listed index is one of them): growing by steps would
    // leave the table up to twice their count.
    if (positions.empty())
        positions.reserve(size + 1);
    nodes[count] = index;
    positions.emplace(index, count);
    ++count;
}

void node_checker::resize_list(std::uint64_t k) {
    list_size = k;
    nodes.resize(std::max(k, count), 0);
}

std::uint64_t node_checker::listed_count() const {
    return std::min<std::uint64_t>(count, nodes.size());
}

void node_checker::set_reference_mode(std::string const& word) {
    std::int32_t m = 0;
    if (word == "alllocal")
        m = 1;
    else if (word == "sigglobal")
        m = 2;
    if (mode.empty())
        pending_mode = m;
    else
        std::fill(mode.begin() + 1, mode.end(), m);
    local_mode = m == 1;
    global_mode = m == 2;
    global_held = false;
}

void node_checker::set_tolerances(double abs, double rel) {
    if (abstol.empty()) {
        pending_abstol = abs;
        pending_reltol = rel;
        return;
    }
    std::fill(abstol.begin() + 1, abstol.end(), abs);
    std::fill(reltol.begin() + 1, reltol.end(), rel);
}

void node_checker::set_reltol(double rel) {
    if (reltol.empty())
        pending_reltol = rel;
    else
        std::fill(reltol.begin() + 1, reltol.end(), rel);
}

double node_checker::capped(std::uint64_t i, double reference) const {
    return std::min(tolerance_cap, reltol[i] * reference) + abstol[i];
}

void node_checker::update_reference(double const* v) {
    begin_renewal();
    std::uint64_t const n = listed_count();
    std::uint64_t const* listed = nodes.data();
    if (global_mode) {
        // The largest magnitude (a NaN never leads), in pieces on long lists.
        auto const largest = [v, listed](std::size_t begin, std::size_t end, double reference) {
            for (std::size_t p = begin; p < end; ++p) {
                double const a = std::fabs(v[listed[p]]);
                if (a > reference)
                    reference = a;
            }
            return reference;
        };
        global_reference = newton::scan_detail::reduce_pieces(
            n, global_reference, largest, [](double a, double b) { return b > a ? b : a; });
        if (global_reference > global_ceiling) {
            global_reference = global_ceiling;
            global_mode = false;
            global_held = true;
        }
    }
    // The listed nodes are distinct, so the pieces write distinct entries.
    bool const moded = local_mode || global_mode || global_held;
    if (moded)
        hold_history();
    newton::scan_detail::for_each_piece(
        n, [this, v, listed, moded](std::size_t begin, std::size_t end) {
            if (!moded) {
                // The plain reference on locals: a store to a tolerance could otherwise alias the
                // cap and the vectors' data, reloaded at every node.
                double* __restrict const t = tolerance.data();
                double const* __restrict const rel = reltol.data();
                double const* __restrict const abs = abstol.data();
                double const cap = tolerance_cap;
                for (std::size_t p = begin; p < end; ++p) {
                    auto const i = listed[p];
                    t[i] = std::min(cap, std::fabs(v[i]) * rel[i]) + abs[i];
                }
                return;
            }
            for (std::size_t p = begin; p < end; ++p) {
                auto const i = listed[p];
                tolerance[i] = std::min(tolerance_cap, std::fabs(v[i]) * reltol[i]) + abstol[i];
                if (mode[i] == 1) {
                    history_max[i] = std::max(history_max[i], std::fabs(v[i]));
                    tolerance[i] = capped(i, history_max[i]);
                } else if (mode[i] == 2) {
                    tolerance[i] = capped(i, global_reference);
                }
            }
        });
}

void node_checker::update_reference(double const* v, double const* w) {
    if (local_mode || global_mode || global_held) {
        update_reference(v);
        return;
    }
    begin_renewal();
    std::uint64_t const* listed = nodes.data();
    newton::scan_detail::for_each_piece(
        listed_count(), [this, v, w, listed](std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p) {
                auto const i = listed[p];
                double const a = v[i];
                double const b = w[i];
                double const reference = std::max({std::fabs(a), std::fabs(b), std::fabs(a - b)});
                tolerance[i] = capped(i, reference);
            }
        });
}

void node_checker::note_failure(std::uint64_t i) {
    last_failed[2] = last_failed[1];
    last_failed[1] = last_failed[0];
    last_failed[0] = i;
}

std::uint64_t node_checker::scan_rotating(double const* y, double f) {
    std::uint64_t const n = listed_count();
    std::uint64_t const start = cursor < n ? cursor : 0;
    auto const failing = [this, y, f](std::size_t p) { return fails(nodes[p], y, f); };
    if (std::uint64_t const p = newton::scan_detail::find_first(start, n, failing); p < n)
        return fail_at(p);
    std::uint64_t const p = newton::scan_detail::find_first(0, start, failing);
    return p < start ? fail_at(p) : 0;
}

namespace {

// The listed nodes among the rows [first, last) of one piece of a pass, in list order: visit(p,
// i) for each position p and node i. A listed node out of the rows or not past the one before
// it stops the walk (in_order false): only this piece's rows are final here, and only they are
// its to write. Piece is a record with begin, end and in_order.
template <class Piece, class Visit>
void walk_listed_rows(std::uint64_t const* listed, std::uint64_t n, std::uint64_t first,
                      std::uint64_t last, Piece& r, Visit const& visit) {
    r.begin = static_cast<std::uint64_t>(std::lower_bound(listed, listed + n, first) - listed);
    r.end =
        static_cast<std::uint64_t>(std::lower_bound(listed + r.begin, listed + n, last) - listed);
    std::uint64_t least = first; // the lowest row the next listed node may be
    for (std::uint64_t p = r.begin; p < r.end; ++p) {
        std::uint64_t const i = listed[p];
        if (i < least || i >= last) {
            r.in_order = false;
            return;
        }
        least = i + 1;
        visit(p, i);
    }
}

// walk_listed_rows where each node's renew_and_test(i) makes its tolerance and says whether it
// fails, the first failing position at or past the cursor's start and before it kept apart.
template <class Test>
node_checker::row_scan scan_listed_rows(std::uint64_t const* listed, std::uint64_t n,
                                        std::uint64_t start, std::uint64_t first,
                                        std::uint64_t last, Test const& renew_and_test) {
    node_checker::row_scan r;
    r.failed_from_cursor = n;
    r.failed_before_cursor = n;
    walk_listed_rows(
        listed, n, first, last, r, [&r, start, &renew_and_test](std::uint64_t p, std::uint64_t i) {
            if (renew_and_test(i)) {
                std::uint64_t& slot = p < start ? r.failed_before_cursor : r.failed_from_cursor;
                slot = std::min(slot, p);
            }
        });
    return r;
}

// renew's operations for a trial's tolerance of node i, from v (and w when not null): the
// reference times reltol, capped, plus abstol.
inline double trial_tolerance(std::uint64_t i, double const* v, double const* w,
                              double const* __restrict rel, double const* __restrict abs,
                              double cap) {
    if (w == nullptr)
        return std::min(cap, std::fabs(v[i]) * rel[i]) + abs[i];
    double const a = v[i];
    double const b = w[i];
    double const reference = std::max({std::fabs(a), std::fabs(b), std::fabs(a - b)});
    return std::min(cap, rel[i] * reference) + abs[i];
}

} // namespace

node_checker::row_scan node_checker::scan_rows(double const* v, double const* y, double f,
                                               std::uint64_t first, std::uint64_t last) {
    std::uint64_t const n = listed_count();
    assert(kept_tolerance_at != et_kept::live && "a pass over rows begins with begin_renewal");
    double* __restrict const t = tolerance.data();
    double const* __restrict const rel = reltol.data();
    double const* __restrict const abs = abstol.data();
    double const cap = tolerance_cap;
    return scan_listed_rows(nodes.data(), n, cursor < n ? cursor : 0, first, last,
                            [this, t, rel, abs, cap, v, y, f](std::uint64_t i) {
                                t[i] = std::min(cap, std::fabs(v[i]) * rel[i]) + abs[i];
                                return fails(i, y, f);
                            });
}

node_checker::row_scan node_checker::join_rows(row_scan const& left, row_scan const& right) {
    row_scan r;
    r.begin = left.begin;
    r.end = right.end;
    r.failed_from_cursor = std::min(left.failed_from_cursor, right.failed_from_cursor);
    r.failed_before_cursor = std::min(left.failed_before_cursor, right.failed_before_cursor);
    r.in_order = left.in_order && right.in_order && left.end == right.begin;
    return r;
}

bool node_checker::finish_rows(row_scan const& all, std::uint64_t& failing) {
    std::uint64_t const n = listed_count();
    if (!all.in_order || all.begin != 0 || all.end != n)
        return false;
    if (all.failed_from_cursor < n)
        failing = fail_at(all.failed_from_cursor);
    else if (all.failed_before_cursor < n)
        failing = fail_at(all.failed_before_cursor);
    else
        failing = 0;
    return true;
}

std::uint64_t node_checker::renew_and_scan_rotating(double const* v, double const* w,
                                                    double const* y, double f) {
    begin_renewal();
    std::uint64_t const n = listed_count();
    std::uint64_t const start = cursor < n ? cursor : 0;
    // The first failing position at or past the cursor and before it (n for none).
    struct found {
        std::uint64_t from_cursor;
        std::uint64_t before_cursor;
    };
    auto const piece = [this, v, w, y, f, start](std::size_t begin, std::size_t end, found r) {
        for (std::size_t p = begin; p < end; ++p) {
            std::uint64_t const i = nodes[p];
            double const t = w != nullptr ? renew(i, v, w) : renew(i, v);
            if (!(std::abs(y[i]) < f * t)) {
                std::uint64_t& slot = p < start ? r.before_cursor : r.from_cursor;
                slot = std::min<std::uint64_t>(slot, p);
            }
        }
        return r;
    };
    // The listed nodes are distinct, so the pieces write distinct entries.
    found const all =
        newton::scan_detail::reduce_pieces(n, found{n, n}, piece, [](found a, found b) {
            return found{std::min(a.from_cursor, b.from_cursor),
                         std::min(a.before_cursor, b.before_cursor)};
        });
    if (all.from_cursor < n)
        return fail_at(all.from_cursor);
    return all.before_cursor < n ? fail_at(all.before_cursor) : 0;
}

bool node_checker::open_trial(double const* v, double const* w, double const* y) {
    trial = trial_renewal{};
    if (!spare_free())
        return false;
    std::uint64_t const n = listed_count();
    trial = trial_renewal{true, v, w, y, nullptr, cursor < n ? cursor : 0, row_scan{}, row_worst{}};
    trial.all.in_order = false;
    trial.worst.in_order = false;
    return true;
}

bool node_checker::open_worst_trial(double const* v, double const* w, double const* x,
                                    double const* p) {
    if (v == nullptr) {
        // Only read: the tolerances as they stand.
        std::uint64_t const n = listed_count();
        trial = trial_renewal{true,       nullptr,    nullptr, x, p, cursor < n ? cursor : 0,
                              row_scan{}, row_worst{}};
        trial.worst.in_order = false;
        return true;
    }
    if (!open_trial(v, w, x))
        return false;
    trial.p = p;
    return true;
}

node_checker::row_scan node_checker::trial_rows(std::uint64_t first, std::uint64_t last) {
    double* __restrict const t = kept.tolerance.data();
    double const* __restrict const rel = reltol.data();
    double const* __restrict const abs = abstol.data();
    double const* const v = trial.v;
    double const* const w = trial.w;
    double const* const y = trial.y;
    double const cap = tolerance_cap;
    return scan_listed_rows(nodes.data(), listed_count(), trial.start, first, last,
                            [t, rel, abs, v, w, y, cap](std::uint64_t i) {
                                double const tol = trial_tolerance(i, v, w, rel, abs, cap);
                                t[i] = tol;
                                return !(std::abs(y[i]) < tol);
                            });
}

node_checker::row_worst node_checker::worst_trial_rows(std::uint64_t first, std::uint64_t last) {
    double* __restrict const t = kept.tolerance.data();
    double const* __restrict const rel = reltol.data();
    double const* __restrict const abs = abstol.data();
    double const* const v = trial.v;
    double const* const w = trial.w;
    double const* const x = trial.y;
    double const* const p = trial.p;
    double const cap = tolerance_cap;
    row_worst r;
    // The serial scan's maxima: the first largest ratio, NaNs skipped.
    auto const note = [&r, x, p](std::uint64_t k, std::uint64_t i, double tol) {
        double const error = std::fabs(x[i] - p[i]);
        double const ratio = error / tol;
        r.error = std::max(r.error, error);
        if (ratio > r.ratio) {
            r.ratio = ratio;
            r.worst = k;
            r.found = true;
        }
    };
    if (v == nullptr) {
        double const* __restrict const live = tolerance.data();
        walk_listed_rows(nodes.data(), listed_count(), first, last, r,
                         [&note, live](std::uint64_t k, std::uint64_t i) { note(k, i, live[i]); });
        return r;
    }
    walk_listed_rows(nodes.data(), listed_count(), first, last, r,
                     [&note, t, rel, abs, v, w, cap](std::uint64_t k, std::uint64_t i) {
                         double const tol = trial_tolerance(i, v, w, rel, abs, cap);
                         t[i] = tol;
                         note(k, i, tol);
                     });
    return r;
}

node_checker::row_worst node_checker::join_worst(row_worst const& left, row_worst const& right) {
    row_worst r = left;
    r.end = right.end;
    r.in_order = left.in_order && right.in_order && left.end == right.begin;
    r.error = std::max(left.error, right.error);
    // Equal ratios: the lower position, as the serial scan keeps the first.
    if (right.found && (!left.found || right.ratio > left.ratio ||
                        (right.ratio == left.ratio && right.worst < left.worst))) {
        r.ratio = right.ratio;
        r.worst = right.worst;
        r.found = true;
    }
    return r;
}

bool node_checker::close_for(double const* v, double const* w, double const* y, double const* p) {
    trial_renewal const t = trial;
    trial = trial_renewal{};
    std::uint64_t const n = listed_count();
    return t.open && t.v == v && t.w == w && t.y == y && t.p == p &&
           t.start == (cursor < n ? cursor : 0) && (v == nullptr || spare_free());
}

bool node_checker::take_trial(double const* v, double const* w, double const* y,
                              std::uint64_t& failing) {
    row_scan const all = trial.all;
    std::uint64_t const n = listed_count();
    if (!close_for(v, w, y, nullptr) || !all.in_order || all.begin != 0 || all.end != n)
        return false;
    hand_over_tolerance();
    static_cast<void>(finish_rows(all, failing));
    return true;
}

bool node_checker::take_worst_trial(double const* v, double const* w, double const* x,
                                    double const* p, row_worst& worst) {
    row_worst const all = trial.worst;
    std::uint64_t const n = listed_count();
    if (!close_for(v, w, x, p) || p == nullptr || !all.in_order || all.begin != 0 || all.end != n)
        return false;
    if (v != nullptr)
        hand_over_tolerance();
    worst = all;
    return true;
}

std::uint64_t node_checker::scan_plain(double const* y, double f) {
    std::uint64_t const n = listed_count();
    std::uint64_t const p = newton::scan_detail::find_first(
        0, n, [this, y, f](std::size_t k) { return fails(nodes[k], y, f); });
    return p < n ? fail_at(p) : 0;
}

std::uint64_t node_checker::fail_at(std::uint64_t p) {
    cursor = p;
    note_failure(nodes[p]);
    return nodes[p];
}

void node_checker::keep_running() {
    if (!kept_tolerance_pairs) {
        kept.tolerance.assign(tolerance.begin(), tolerance.end());
        kept_tolerance_pairs = true;
    }
    kept_tolerance_at = et_kept::live;
    kept_history_at = et_kept::live;
    kept.global_reference = global_reference;
    kept.global_mode = global_mode;
    kept.global_held = global_held;
    kept.cursor = cursor;
    kept.last_failed = last_failed;
}

void node_checker::take_running() {
    if (kept_tolerance_at == et_kept::none)
        return;
    if (kept_tolerance_at == et_kept::held) {
        // The renewed vector keeps its storage for the next renewal.
        tolerance.swap(kept.tolerance);
        kept_tolerance_at = et_kept::live;
    }
    if (kept_history_at == et_kept::held) {
        std::copy(kept.history_max.begin(), kept.history_max.end(), history_max.begin());
        kept_history_at = et_kept::live;
    }
    global_reference = kept.global_reference;
    global_mode = kept.global_mode;
    global_held = kept.global_held;
    cursor = kept.cursor;
    last_failed = kept.last_failed;
}

void node_checker::hand_over_tolerance() {
    // Every listed entry is written next, and the others are equal in both vectors.
    tolerance.swap(kept.tolerance);
    kept_tolerance_at = et_kept::held;
}

void node_checker::hold_kept() {
    if (kept_tolerance_at == et_kept::live) {
        kept.tolerance.assign(tolerance.begin(), tolerance.end());
        kept_tolerance_at = et_kept::held;
    }
    hold_history();
}

std::string node_checker::running_state() const {
    // Appended to a string sized at once: a stream's write for every word cost ten times the
    // word, at the end of every run of a large circuit.
    std::string out;
    out.reserve(8 * (1 + 2 * tolerance.size() + 3 + last_failed.size()));
    save_restore::append_word(out, tolerance.size());
    // history_max as long as tolerance, zeros past its end.
    for (std::vector<double> const* v : {&tolerance, &history_max}) {
        std::size_t const held = std::min(v->size(), tolerance.size());
        save_restore::append_doubles(out, v->data(), held);
        for (std::size_t i = held; i < tolerance.size(); ++i)
            save_restore::append_double(out, 0.0);
    }
    save_restore::append_double(out, global_reference);
    save_restore::append_word(out, (global_mode ? 1U : 0U) | (global_held ? 2U : 0U));
    save_restore::append_word(out, cursor);
    for (std::uint64_t f : last_failed)
        save_restore::append_word(out, f);
    return out;
}

bool node_checker::restore_running_state(std::string const& bytes) {
    std::istringstream in(bytes);
    std::uint64_t n = 0;
    // The count is checked against this checker before anything is read past it.
    if (!save_restore::read_word(in, n) || n != tolerance.size() ||
        bytes.size() != 8 * (1 + 2 * n + 6))
        return false;
    std::vector<double> values(2 * n);
    for (double& v : values)
        static_cast<void>(save_restore::read_double(in, v));
    double reference = 0.0;
    std::uint64_t modes = 0;
    std::uint64_t at = 0;
    std::array<std::uint64_t, 3> failed{};
    static_cast<void>(save_restore::read_double(in, reference));
    static_cast<void>(save_restore::read_word(in, modes));
    static_cast<void>(save_restore::read_word(in, at));
    for (std::uint64_t& f : failed)
        static_cast<void>(save_restore::read_word(in, f));
    // Every entry is written, the unlisted ones too.
    hold_kept();
    kept_tolerance_pairs = false;
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), tolerance.begin());
    if (history_max.size() == n)
        std::copy(values.begin() + static_cast<std::ptrdiff_t>(n), values.end(),
                  history_max.begin());
    global_reference = reference;
    global_mode = (modes & 1U) != 0;
    global_held = (modes & 2U) != 0;
    cursor = at;
    last_failed = failed;
    return true;
}

} // namespace voltaic::solver

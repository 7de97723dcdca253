#include "asmp_levels.h"

#include "asmp_rows.h"

#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace voltaic::matrix::asmp_detail {

namespace {

// A level of fewer rows is done by the calling thread: waking the others costs more.
constexpr std::size_t csWideLevel = 4096;
// Rows of one piece of a wide level (a row of a bank stage is a few tens of nanoseconds).
constexpr std::size_t csRowGrain = 1024;
// Vector passes (the permutations of a solve) in pieces of this length.
constexpr int csVectorGrain = 8192;

// piece(first, last) over the rows of level g (rows[begin] .. rows[end-1]), in parallel pieces
// when the level is wide. Inside a thread region (held) the pieces are the region's home
// ranges, which its waiting threads take without a start.
template <class Piece>
void for_level(bool held, const std::vector<int>& rows, std::size_t begin, std::size_t end,
               const Piece& piece) {
    const int* first = rows.data() + begin;
    if (end - begin < csWideLevel) {
        piece(first, first + (end - begin));
        return;
    }
    if (held) {
        osprey::for_each_slot_range(end - begin, [first, &piece](std::size_t from, std::size_t to) {
            piece(first + from, first + to);
        });
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, end - begin, csRowGrain),
                      [first, &piece](const tbb::blocked_range<std::size_t>& part) {
                          piece(first + part.begin(), first + part.end());
                      });
}

// piece(first, last) over part p's home range of each level g .. end - 1 in turn (levels
// given as rows and the start of each level), for a loop of `parts` home parts.
template <class Piece>
void part_of_levels(const int* rows, const std::size_t* starts, std::size_t g, std::size_t end,
                    std::size_t p, std::size_t parts, const Piece& piece) {
    for (std::size_t k = g; k < end; ++k) {
        const std::size_t n = starts[k + 1] - starts[k];
        const std::size_t from = osprey::slot_range_start(p, parts, n);
        const std::size_t to = osprey::slot_range_start(p + 1, parts, n);
        if (from < to)
            piece(rows + starts[k] + from, rows + starts[k] + to);
    }
}

// piece(first, last) over the forward levels g .. end - 1 of l inside a region: a run of
// joined levels (joined[k]: level k runs with level k - 1) in one loop of home parts, each
// part taking its home range of every level of the run in turn, the same ranges for_level
// gives each level alone.
template <class Levels, class Piece>
void for_joined_levels(const Levels& l, const std::vector<bool>& joined, std::size_t g,
                       std::size_t end, const Piece& piece) {
    while (g < end) {
        std::size_t last = g + 1;
        while (last < end && joined[last])
            ++last;
        if (last == g + 1) {
            for_level(true, l.rows, l.starts[g], l.starts[g + 1], piece);
            g = last;
            continue;
        }
        const std::size_t parts = osprey::slot_part_count();
        const int* rows = l.rows.data();
        const std::size_t* starts = l.starts.data();
        osprey::for_each_slot_part(parts, [=, &piece](std::size_t p) {
            part_of_levels(rows, starts, g, last, p, parts, piece);
        });
        g = last;
    }
}

// A piece of for_level that takes its rows one by one.
template <class Row> auto each_row(const Row& row) {
    return [&row](const int* from, const int* to) {
        for (; from != to; ++from)
            row(*from);
    };
}

template <class Body> void for_vector(bool held, int n, const Body& body) {
    if (n < csVectorGrain * 2) {
        body(1, n + 1);
        return;
    }
    if (held) {
        osprey::for_each_slot_range(static_cast<std::size_t>(n),
                                    [&body](std::size_t from, std::size_t to) {
                                        body(static_cast<int>(from) + 1, static_cast<int>(to) + 1);
                                    });
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<int>(1, n + 1, csVectorGrain),
        [&body](const tbb::blocked_range<int>& piece) { body(piece.begin(), piece.end()); });
}

// body(p, parts) for every part p of parts: the region's home parts when held, otherwise
// `pieces` parts (at least one) handed out by the scheduler.
template <class Body> void for_parts(bool held, std::size_t pieces, const Body& body) {
    if (held) {
        const std::size_t parts = osprey::slot_part_count();
        osprey::for_each_slot_part(parts, [&body, parts](std::size_t p) { body(p, parts); });
        return;
    }
    const std::size_t parts = std::max<std::size_t>(pieces, 1);
    tbb::parallel_for(std::size_t{0}, parts, [&body, parts](std::size_t p) { body(p, parts); });
}

} // namespace

// A bank of 10^4 stages (20,000 rows in wide levels) solved faster serially on eight threads
// than in levels on a busy machine, and no faster on a quiet one: a level waits for its
// slowest piece. At 10^5 stages the two are even.
std::size_t glParallelRows = 65536;
// Inside a region a level costs its pieces and a hand-over to threads that wait already, not a
// start of the scheduler's own.
std::size_t glRegionRows = 16384;

int worker_threads() {
    // The arena's own count ignores a global limit (the program's thread option sets one).
    const auto limit =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return std::min(tbb::this_task_arena::max_concurrency(),
                    static_cast<int>(std::min<std::size_t>(limit, 1024)));
}

level_schedule::levels level_schedule::group(const std::vector<int>& level_of, int n) {
    levels l;
    int highest = -1;
    for (int r = 1; r <= n; ++r)
        highest = std::max(highest, level_of[static_cast<std::size_t>(r)]);
    // Counting sort by level; rows stay ascending within a level.
    l.starts.assign(static_cast<std::size_t>(highest + 2), 0);
    for (int r = 1; r <= n; ++r)
        ++l.starts[static_cast<std::size_t>(level_of[static_cast<std::size_t>(r)] + 1)];
    for (std::size_t g = 1; g < l.starts.size(); ++g)
        l.starts[g] += l.starts[g - 1];
    l.rows.resize(static_cast<std::size_t>(n));
    std::vector<std::size_t> next(l.starts.begin(), l.starts.end() - 1);
    for (int r = 1; r <= n; ++r)
        l.rows[next[static_cast<std::size_t>(level_of[static_cast<std::size_t>(r)])]++] = r;
    return l;
}

level_schedule::level_schedule(const sASMPmatrix* m) : size(m->ASMPsize) {
    const int n = size;
    const int* head = m->ASMProwHead;
    const int* diag = m->ASMPdiagPtr;
    const int* target = m->ASMPtarget;
    const int* col = m->ASMPcolNumber;
    for (int r = 1; r <= n && complete; ++r)
        complete = head[r] != 0 && diag[r] != 0;
    if (!complete || n < 1)
        return;
    std::vector<int> level_of(static_cast<std::size_t>(n) + 1, 0);
    for (int r = 1; r <= n; ++r) {
        int l = 0;
        for (int k = head[r]; k < diag[r]; ++k)
            l = std::max(l, level_of[static_cast<std::size_t>(col[k])] + 1);
        level_of[static_cast<std::size_t>(r)] = l;
    }
    forward = group(level_of, n);
    wide = wide_rows(forward);
    const std::size_t least = std::min(glParallelRows, glRegionRows);
    if (wide >= least && 2 * wide >= static_cast<std::size_t>(n))
        count_work(m);
    // A pattern whose levels do not pay never runs them, whatever the threads: only the
    // verdict stays (a ladder has one level per row, two vectors of n entries each way).
    if (!pays(least)) {
        forward = levels{};
        return;
    }
    for (int r = n; r >= 1; --r) {
        int l = 0;
        for (int k = diag[r] + 1; k < target[r]; ++k)
            l = std::max(l, level_of[static_cast<std::size_t>(col[k])] + 1);
        level_of[static_cast<std::size_t>(r)] = l;
    }
    backward = group(level_of, n);
    for (std::size_t g = 0; g + 1 < backward.starts.size(); ++g)
        if (backward.starts[g + 1] - backward.starts[g] >= csWideLevel)
            last_wide_backward = g;
    if (last_wide_backward != csNoLevel) {
        backward_stage.assign(static_cast<std::size_t>(n) + 1, csMappedAfter);
        for (std::size_t g = 0; g <= last_wide_backward; ++g)
            for (std::size_t i = backward.starts[g]; i < backward.starts[g + 1]; ++i)
                backward_stage[static_cast<std::size_t>(backward.rows[i])] =
                    g < last_wide_backward ? csMappedBefore : csMappedWithin;
    }
    if (last_wide_backward != csNoLevel && last_wide_backward > 0) {
        std::vector<char> read(static_cast<std::size_t>(n) + 1, 0);
        for (int r = 1; r <= n; ++r)
            for (int k = head[r]; k < diag[r]; ++k)
                read[static_cast<std::size_t>(col[k])] = 1;
        finished_forward.assign(static_cast<std::size_t>(n) + 1, 0);
        for (std::size_t i = 0; i < backward.starts[1]; ++i) {
            const auto r = static_cast<std::size_t>(backward.rows[i]);
            if (read[r] != 0)
                first_backward_rest.push_back(backward.rows[i]);
            else
                finished_forward[r] = 1;
        }
    }
}

std::size_t level_schedule::finished_in_forward() const {
    return static_cast<std::size_t>(
        std::count(finished_forward.begin(), finished_forward.end(), 1));
}

std::size_t level_schedule::wide_rows(const levels& l) {
    std::size_t rows = 0;
    for (std::size_t g = 0; g + 1 < l.starts.size(); ++g)
        if (l.starts[g + 1] - l.starts[g] >= csWideLevel)
            rows += l.starts[g + 1] - l.starts[g];
    return rows;
}

void level_schedule::count_work(const sASMPmatrix* m) {
    const int* head = m->ASMProwHead;
    const int* diag = m->ASMPdiagPtr;
    const int* target = m->ASMPtarget;
    const int* col = m->ASMPcolNumber;
    work_total = work_wide = 0;
    for (std::size_t g = 0; g + 1 < forward.starts.size(); ++g) {
        const bool split = forward.starts[g + 1] - forward.starts[g] >= csWideLevel;
        for (std::size_t i = forward.starts[g]; i < forward.starts[g + 1]; ++i) {
            const int r = forward.rows[i];
            std::uint64_t w = static_cast<std::uint64_t>(target[r] - head[r]);
            for (int k = head[r]; k < diag[r]; ++k)
                w += static_cast<std::uint64_t>(target[col[k]] - diag[col[k]] - 1);
            work_total += w;
            if (split)
                work_wide += w;
        }
    }
}

bool level_schedule::pays(std::size_t rows) const {
    return complete && wide >= rows && 2 * wide >= static_cast<std::size_t>(size) &&
           2 * work_wide >= work_total;
}

bool level_schedule::worthwhile() const {
    if (worker_threads() < 2)
        return false;
    return pays(glParallelRows) || (osprey::slot_region::is_open_here() && pays(glRegionRows));
}

std::uint64_t level_schedule::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (const levels* l : {&forward, &backward})
        bytes += l->rows.capacity() * sizeof(int) + l->starts.capacity() * sizeof(std::size_t);
    bytes += backward_stage.capacity() + joined.capacity() / 8 + finished_forward.capacity() +
             (first_backward_rest.capacity() + fused_rows.capacity() + fused_tail.capacity()) *
                 sizeof(int) +
             fused_starts.capacity() * sizeof(std::size_t);
    for (const std::vector<double>& w : work)
        bytes += w.capacity() * sizeof(double);
    return bytes;
}

std::vector<bool> level_schedule::joined_levels(const sASMPmatrix* m, std::size_t parts) const {
    const std::size_t count = forward.starts.empty() ? 0 : forward.starts.size() - 1;
    std::vector<bool> out(count, false);
    const auto wide_level = [this](std::size_t g) {
        return forward.starts[g + 1] - forward.starts[g] >= csWideLevel;
    };
    // Each row of a wide level: its level and its home part in that level.
    std::vector<std::size_t> level_of(static_cast<std::size_t>(size) + 1, csNoLevel);
    std::vector<std::size_t> part_of(static_cast<std::size_t>(size) + 1, 0);
    for (std::size_t g = 0; g < count; ++g) {
        if (!wide_level(g))
            continue;
        const std::size_t n = forward.starts[g + 1] - forward.starts[g];
        for (std::size_t p = 0; p < parts; ++p)
            for (std::size_t i = osprey::slot_range_start(p, parts, n);
                 i < osprey::slot_range_start(p + 1, parts, n); ++i) {
                const auto r = static_cast<std::size_t>(forward.rows[forward.starts[g] + i]);
                level_of[r] = g;
                part_of[r] = p;
            }
    }
    // A level joins the run of levels before it when every row it reads in the run lies in
    // its own part; a narrow level ends the run (it runs on the calling thread between).
    const int* head = m->ASMProwHead;
    const int* diag = m->ASMPdiagPtr;
    const int* col = m->ASMPcolNumber;
    std::size_t run = 0;
    for (std::size_t g = 1; g < count; ++g) {
        bool joins = wide_level(g) && wide_level(g - 1);
        for (std::size_t i = forward.starts[g]; joins && i < forward.starts[g + 1]; ++i) {
            const int r = forward.rows[i];
            for (int k = head[r]; k < diag[r]; ++k) {
                const auto c = static_cast<std::size_t>(col[k]);
                if (level_of[c] != csNoLevel && level_of[c] >= run &&
                    part_of[c] != part_of[static_cast<std::size_t>(r)]) {
                    joins = false;
                    break;
                }
            }
        }
        out[g] = joins;
        if (!joins)
            run = g;
    }
    return out;
}

void level_schedule::plan_fused(const sASMPmatrix* m) {
    fused_rows.clear();
    fused_starts.clear();
    fused_tail.clear();
    const std::size_t count = forward.starts.empty() ? 0 : forward.starts.size() - 1;
    const std::size_t parts = joined_parts;
    if (last_wide_backward != 1 || count == 0 || parts < 2)
        return;
    // The last run of joined levels: one loop of home parts takes it.
    std::size_t from = count - 1;
    while (from > 0 && joined[from])
        --from;
    if (forward.starts[from + 1] - forward.starts[from] < csWideLevel)
        return;
    std::vector<std::size_t> part_of(static_cast<std::size_t>(size) + 1, csNoLevel);
    for (std::size_t g = from; g < count; ++g) {
        const std::size_t n = forward.starts[g + 1] - forward.starts[g];
        for (std::size_t p = 0; p < parts; ++p)
            for (std::size_t i = osprey::slot_range_start(p, parts, n);
                 i < osprey::slot_range_start(p + 1, parts, n); ++i)
                part_of[static_cast<std::size_t>(forward.rows[forward.starts[g] + i])] = p;
    }
    const int* diag = m->ASMPdiagPtr;
    const int* target = m->ASMPtarget;
    const int* col = m->ASMPcolNumber;
    const auto part = [&part_of](int r) { return part_of[static_cast<std::size_t>(r)]; };
    const auto within = [this](int r) {
        return backward_stage[static_cast<std::size_t>(r)] == csMappedWithin;
    };
    // Each row of backward level 1 in the loop, reading only rows its part finished there. The
    // forward steps that read such a row lie in later levels of the run, in its own part (the
    // run's levels join only so), and come before the part's backward steps.
    for (std::size_t i = backward.starts[1]; i < backward.starts[2]; ++i) {
        const int r = backward.rows[i];
        if (part(r) == csNoLevel)
            return;
        for (int k = diag[r] + 1; k < target[r]; ++k)
            if (finished_forward[static_cast<std::size_t>(col[k])] == 0 || part(col[k]) != part(r))
                return;
    }
    fused_starts.assign(parts + 1, 0);
    const auto taken = [&](int r) {
        return part(r) != csNoLevel &&
               (within(r) || finished_forward[static_cast<std::size_t>(r)] != 0);
    };
    for (int r = 1; r <= size; ++r)
        if (taken(r))
            ++fused_starts[part(r) + 1];
    for (std::size_t p = 1; p <= parts; ++p)
        fused_starts[p] += fused_starts[p - 1];
    fused_rows.resize(fused_starts[parts]);
    std::vector<std::size_t> next(fused_starts.begin(), fused_starts.end() - 1);
    for (int r = 1; r <= size; ++r)
        if (taken(r))
            fused_rows[next[part(r)]++] = r;
    for (std::size_t i = 0; i < backward.starts[1]; ++i)
        if (!taken(backward.rows[i]))
            fused_tail.push_back(backward.rows[i]);
    fused_from = from;
}

std::size_t level_schedule::backward_in_forward() const {
    if (fused_starts.empty())
        return 0;
    return static_cast<std::size_t>(
        std::count_if(fused_rows.begin(), fused_rows.end(), [this](int r) {
            return backward_stage[static_cast<std::size_t>(r)] == csMappedWithin;
        }));
}

void level_schedule::plan_parts(const sASMPmatrix* m) {
    const std::size_t parts = osprey::slot_part_count();
    if (joined_parts == parts)
        return;
    joined = joined_levels(m, parts);
    joined_parts = parts;
    plan_fused(m);
}

namespace {

// A piece of the factorisation: its rows refactored with the thread's work vector, floored set
// when a pivot was floored.
auto factor_piece(sASMPmatrix* m, double floor,
                  tbb::enumerable_thread_specific<std::vector<double>>& work,
                  std::atomic<bool>& floored) {
    const auto length = static_cast<std::size_t>(m->ASMPsize) + 2;
    return [m, floor, length, &work, &floored](const int* from, const int* to) {
        // One look-up of the thread's work vector a piece, not a row.
        std::vector<double>& w = work.local();
        if (w.size() < length)
            w.assign(length, 0.0);
        bool low = false;
        for (; from != to; ++from)
            low |= factor_row<false>(m, floor, m->ASMProwHead[*from], w.data(), nullptr);
        if (low)
            floored.store(true, std::memory_order_relaxed);
    };
}

} // namespace

bool level_schedule::factor(sASMPmatrix* m, double floor) {
    std::atomic<bool> floored(false);
    const bool held = osprey::slot_region::is_open_here();
    const auto piece = factor_piece(m, floor, work, floored);
    const std::size_t count = forward.starts.empty() ? 0 : forward.starts.size() - 1;
    if (held) {
        plan_parts(m);
        for_joined_levels(forward, joined, 0, count, piece);
        return floored.load();
    }
    for (std::size_t g = 0; g < count; ++g)
        for_level(held, forward.rows, forward.starts[g], forward.starts[g + 1], piece);
    return floored.load();
}

bool level_schedule::factor_and_solve(sASMPmatrix* m, double floor, const double* b, double* x,
                                      double bound, bool& floored, bool& within) {
    if (!osprey::slot_region::is_open_here() || x == b)
        return false;
    plan_parts(m);
    if (fused_starts.empty())
        return false;
    std::atomic<bool> low(false);
    within = solve_with(m, b, x, bound, &floor, &low);
    floored = low.load();
    return true;
}

bool level_schedule::solve(sASMPmatrix* m, const double* b, double* x, double bound) const {
    return solve_with(m, b, x, bound, nullptr, nullptr);
}

bool level_schedule::solve_with(sASMPmatrix* m, const double* b, double* x, double bound,
                                const double* floor, std::atomic<bool>* floored) const {
    const int n = size;
    double* v = m->ASMPtargetRow;
    const int* row_out = m->ASMProwMapOut;
    const int* col_in = m->ASMPcolMapIn;
    double* kept = m->ASMPvec;
    const bool held = osprey::slot_region::is_open_here();
    // Each row is permuted in by the piece that eliminates it, where a pass of its own over b
    // went first: a row reads only rows of levels before its own, in and done by then. The
    // rows of level 0 have nothing left of the diagonal: their empty sum (0) leaves every
    // value as it is. A row finished here (finished_forward) takes its backward step too: its
    // empty sum likewise, then its pivot.
    const int* diag = m->ASMPdiagPtr;
    const int* target = m->ASMPtarget;
    const double* val = m->ASMPvalue;
    const bool finish = !finished_forward.empty();
    const char* finished = finished_forward.data();
    // Written only by a row out of bound, so the parts share no line while all are within.
    std::atomic<bool> beyond(false);
    std::atomic<bool>* const out_of_bound = &beyond;
    const auto lower_row = [=](int r) {
        const double in = b[row_out[r]];
        if (!(std::fabs(in) <= bound))
            out_of_bound->store(true, std::memory_order_relaxed);
        kept[r] = in;
        const double y = in - lower_sum(m, r, v);
        v[r] = finish && finished[r] != 0 ? y * val[diag[r]] : y;
    };
    const auto forward_row = each_row(lower_row);
    const auto backward_row = [=](int r) {
        const int d = diag[r];
        v[r] = (v[r] - range_sum(m, d + 1, target[r], v)) * val[d];
    };
    const int* col_out = m->ASMPcolMapOut;
    const char* stage = backward_stage.data();
    const std::size_t level_count = backward.starts.size() - 1;
    const std::size_t forward_count = forward.starts.empty() ? 0 : forward.starts.size() - 1;
    const std::size_t home_parts = held ? osprey::slot_part_count() : 0;
    if (held && joined_parts == home_parts && !fused_starts.empty() && x != b) {
        // Backward level 1 in the forward pass's last loop (see asmp_levels.h); the rows
        // mapped out there are final, and no part reads b after another wrote x. With a floor
        // each part factors its rows first, as factor would in the same home parts.
        std::atomic<bool> unused(false);
        const auto factor = factor_piece(m, floor != nullptr ? *floor : 0.0, work,
                                         floored != nullptr ? *floored : unused);
        if (floor != nullptr)
            for_joined_levels(forward, joined, 0, fused_from, factor);
        for_joined_levels(forward, joined, 0, fused_from, forward_row);
        const int* rows = forward.rows.data();
        const std::size_t* starts = forward.starts.data();
        const int* out = fused_rows.data();
        const std::size_t* out_starts = fused_starts.data();
        const std::size_t from = fused_from;
        const auto run = [=](std::size_t p, const auto& piece) {
            part_of_levels(rows, starts, from, forward_count, p, home_parts, piece);
        };
        osprey::for_each_slot_part(
            home_parts, [=, &factor, &forward_row, &backward_row](std::size_t p) {
                if (floor != nullptr)
                    run(p, factor);
                run(p, forward_row);
                for (std::size_t i = out_starts[p]; i < out_starts[p + 1]; ++i) {
                    const int r = out[i];
                    if (stage[r] == csMappedWithin)
                        backward_row(r);
                    x[col_out[r]] = v[r];
                }
            });
        for (const int r : fused_tail) {
            if (finished[r] == 0)
                backward_row(r);
            x[col_out[r]] = v[r];
        }
        for (std::size_t g = 2; g < level_count; ++g)
            for (std::size_t i = backward.starts[g]; i < backward.starts[g + 1]; ++i) {
                const int r = backward.rows[i];
                backward_row(r);
                x[col_out[r]] = v[r];
            }
        return !beyond.load();
    }
    if (held && joined_parts == home_parts)
        for_joined_levels(forward, joined, 0, forward_count, forward_row);
    else
        for (std::size_t g = 0; g < forward_count; ++g)
            for_level(held, forward.rows, forward.starts[g], forward.starts[g + 1], forward_row);
    // The solution goes out to x in x's home ranges where it can (the column maps are a
    // permutation): the update's passes after the solve read x in the same ranges. Every row
    // of b is in by now, so x may be b.
    if (last_wide_backward == csNoLevel) {
        for (std::size_t g = 0; g < level_count; ++g)
            for_level(held, backward.rows, backward.starts[g], backward.starts[g + 1],
                      each_row(backward_row));
        for_vector(held, n, [=](int begin, int end) {
            for (int i = begin; i < end; ++i)
                x[i] = v[col_in[i]];
        });
        return !beyond.load();
    }
    const std::size_t w = last_wide_backward;
    // Level 0's rows not finished by the forward pass, then the levels up to the last wide one.
    for_level(held, first_backward_rest, 0, first_backward_rest.size(), each_row(backward_row));
    for (std::size_t g = 1; g < w; ++g)
        for_level(held, backward.rows, backward.starts[g], backward.starts[g + 1],
                  each_row(backward_row));
    // The last wide level and the gather in one parallel pass. Part p does an even share of
    // the level's rows (the rows of one level need nothing of each other; they may lie in a
    // few stretches of x, which would leave parts by x's ranges uneven), each mapped out as
    // soon as it is done, and gathers the rows of the levels before it (final already) into
    // its home range of x; those of the levels after it are not done yet.
    const int* rows = backward.rows.data() + backward.starts[w];
    const std::size_t wide_rows = backward.starts[w + 1] - backward.starts[w];
    const auto length = static_cast<std::size_t>(n);
    for_parts(held, (wide_rows + length) / csRowGrain, [=](std::size_t p, std::size_t parts) {
        for (std::size_t k = wide_rows * p / parts; k < wide_rows * (p + 1) / parts; ++k) {
            const int r = rows[k];
            backward_row(r);
            x[col_out[r]] = v[r];
        }
        const auto begin = static_cast<int>(osprey::slot_range_start(p, parts, length)) + 1;
        const auto end = static_cast<int>(osprey::slot_range_start(p + 1, parts, length)) + 1;
        for (int i = begin; i < end; ++i) {
            const int j = col_in[i];
            if (stage[j] == csMappedBefore)
                x[i] = v[j];
        }
    });
    // The narrow levels after it, each row mapped out when done.
    for (std::size_t g = w + 1; g < level_count; ++g)
        for (std::size_t i = backward.starts[g]; i < backward.starts[g + 1]; ++i) {
            const int r = backward.rows[i];
            backward_row(r);
            x[col_out[r]] = v[r];
        }
    return !beyond.load();
}

} // namespace voltaic::matrix::asmp_detail

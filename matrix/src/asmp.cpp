/*
 * Keeps a sparse matrix of fixed pattern in compressed rows and solves linear systems by factoring
 * it in place. Values are written through find_element or loaded by init. The lu variants
 * overwrite them with L and U, and the solve variants then run substitutions on those factors. The
 * steps share the core arrays and state: lu does nothing while state is Factorized. Callers number
 * rows and columns from 1 in their own order, while the core stores them permuted, so the maps are
 * applied at the boundary. Slot 0 means "no entry".
 */
#include "voltaic/matrix/asmp.h"

#include "asmp_levels.h"
#include "asmp_reuse.h"
#include "asmp_rows.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/debug.h"

#include <osprey/slot_parts.h>
#include <osprey/slot_region.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>

namespace voltaic::matrix {

using asmp_detail::factor_row;

namespace {
// Layout stamps of every matrix of the process come from one count: a core made where a
// freed one lay never takes the freed one's stamp.
std::atomic<std::uint64_t> glLayouts{0};
} // namespace

asmp::asmp() = default;

// Both sizes grow by one because rows and slots count from 1, leaving index 0 free to mean "none".
asmp::asmp(int rows, int nonzeros) : core(ASMPcreate(rows + 1, nonzeros + 1)), pivot_floor(1e-12) {
    new_layout();
}

void asmp::new_layout() {
    // fetch_add returns the old count, so the first stamp is 1 and no matrix is given 0 here.
    // Relaxed order suffices because only the uniqueness of the number matters.
    layout = glLayouts.fetch_add(1, std::memory_order_relaxed) + 1;
}

asmp::~asmp() {
    free_mem();
}

// Zero without a core, so loops from 1 to rows() simply do not run.
int asmp::rows() const {
    return core != nullptr ? core->ASMPsize : 0;
}

int asmp::nonzeros() const {
    return core != nullptr ? core->ASMPnonZero : 0;
}

// True when the caller's row i and column i share one internal number, so that their crossing lies
// on the diagonal the factorization pivots on.
bool asmp::is_diagonal(int i) const {
    if (core == nullptr || i < 1 || i > rows())
        return false;
    return core->ASMProwMapIn[i] == core->ASMPcolMapIn[i];
}

void asmp::allocate_mem(int rows, int nonzeros) {
    free_mem();
    ++version;
    core = ASMPcreate(rows + 1, nonzeros + 1);
    new_layout();
}

// The speedups go together with the core because the level schedule was built from its pattern. A
// call without a core is harmless.
void asmp::free_mem() {
    ++version;
    if (core != nullptr)
        ASMPfree(core);
    core = nullptr;
    new_layout();
    release_speedups();
}

// Returns null when the serial code should be used. A schedule that is not worthwhile is still
// kept, so the pattern is analysed once and not on each lu or solve, until release_speedups drops
// it.
asmp_detail::level_schedule* asmp::parallel_levels() {
    if (core == nullptr)
        return nullptr;
    if (!levels_built) {
        levels = std::make_unique<asmp_detail::level_schedule>(core);
        levels_built = true;
    }
    return levels->worthwhile() ? levels.get() : nullptr;
}

// Takes over an already factored bsmp, either by owning the core it hands over or by copying into
// a new one. The matrix ends as Factorized and can be solved without a call to lu.
void asmp::init(bsmp& b) {
    const int n = b.nonzeros();
    const int r = b.rows();
    free_mem();
    // An ordering that laid its result out as a core hands it over; it lacks the maps only.
    sASMPmatrix* made = b.take_laid_out_core();
    core = made != nullptr ? made : ASMPcreate(r + 1, n + 1);
    try {
        if (made != nullptr)
            b.setup_maps(core);
        else
            b.setup(core);
    } catch (...) {
        // A half-filled core must never be factored or solved.
        free_mem();
        state = Empty;
        throw;
    }
    ASMPinit(core);
    convert_bsmp_values();
    ++version;
    new_layout();
    // The slots of the partial mode belonged to the old pattern.
    partial_rows.clear();
    fixed_rows.clear();
    small_pivot = b.small_pivot;
    state = Factorized;
}

// Changes the scaling of the loaded factors, with the diagonal holding reciprocal pivots. The
// lower part becomes the multipliers of a unit L, and the upper part gets its pivot back. For a
// pivot of 4, stored as 0.25, a lower 8 becomes 8 * 0.25 = 2 and an upper 0.5 becomes 0.5 / 0.25 =
// 2; their product stays 4. Diagonals are only read, so the order of the rows does not matter.
void asmp::convert_bsmp_values() {
    if (core == nullptr)
        return;
    ++version;
    const int* col = core->ASMPcolNumber;
    const int* diag = core->ASMPdiagPtr;
    double* val = core->ASMPvalue;
    // A core laid out by the ordering holds its multipliers already: the lower part's reads
    // of the pivots are spread over the whole value array.
    const bool lower_done = core->ASMPlowerScaled != 0;
    // The mark holds for this one load, so it is cleared once it has been read.
    core->ASMPlowerScaled = 0;
    for (int i = 1; i <= rows(); ++i) {
        const int s = core->ASMProwHead[i];
        const int d = diag[i];
        const int t = core->ASMPtarget[i];
        if (s == 0 || d == 0)
            continue;
        if (!lower_done)
            for (int k = s; k < d; ++k)
                val[k] *= val[diag[col[k]]];
        for (int k = d + 1; k < t; ++k)
            val[k] /= val[d];
    }
}

void asmp::copyto(bsmp& b) {
    if (core == nullptr)
        return;
    // The core holds internal numbers; b's lookup takes the caller's.
    for (int i = 1; i <= rows(); ++i) {
        const int s = core->ASMProwHead[i];
        if (s == 0)
            continue;
        for (int k = s; k < core->ASMPtarget[i]; ++k) {
            double* p = b.find_element(core->ASMProwMapOut[core->ASMProwNumber[k]],
                                       core->ASMPcolMapOut[core->ASMPcolNumber[k]], false);
            // Entries for which b has no element are dropped.
            if (p != nullptr)
                *p = core->ASMPvalue[k];
        }
    }
}

void asmp::save(double* dst) const {
    if (core != nullptr)
        std::memcpy(dst, core->ASMPvalue, sizeof(double) * static_cast<std::size_t>(nonzeros()));
}

void asmp::restore(const double* src) {
    ++version;
    if (core != nullptr)
        std::memcpy(core->ASMPvalue, src, sizeof(double) * static_cast<std::size_t>(nonzeros()));
}

namespace {

// Each entry of starts is the first slot of a row, not a row number. Rows must come in increasing
// internal order, since eliminating a row reads the finished rows before it. A floored pivot is
// reported but does not stop the loop.
template <bool WithRhs>
bool factor_rows_of(sASMPmatrix* core, double floor, const int* starts, double* work, int count,
                    double* rhs) {
    bool floored = false;
    for (int i = 0; i < count; ++i)
        if (factor_row<WithRhs>(core, floor, starts[i], work, rhs))
            floored = true;
    return floored;
}

} // namespace

bool asmp::factorize(int* starts, double* work, int count) {
    return factorize(starts, work, count, nullptr);
}

// Returns true when some pivot was raised to the floor. It leaves state and small_pivot alone;
// factor_rows is the wrapper that sets them.
bool asmp::factorize(int* starts, double* work, int count, double* rhs) {
    ++version;
    return rhs != nullptr ? factor_rows_of<true>(core, pivot_floor, starts, work, count, rhs)
                          : factor_rows_of<false>(core, pivot_floor, starts, work, count, nullptr);
}

void asmp::factor_rows(int* starts, int count, double* rhs) {
    small_pivot = false;
    // ASMPtargetRow serves as the scratch row, so nothing the caller still needs may be in it.
    if (factorize(starts, core->ASMPtargetRow, count, rhs))
        small_pivot = true;
    state = Factorized;
}

// Switching either way drops the kept factors; full_lu creates the store again when it is next
// needed.
void asmp::set_factor_reuse(bool on) {
    if (on == reuse_enabled)
        return;
    reuse_enabled = on;
    reuse.reset();
}

void asmp::release_speedups() {
    levels.reset();
    // Without this reset parallel_levels would skip the rebuild and dereference an empty pointer.
    levels_built = false;
    reuse.reset();
}

std::uint64_t asmp::speedup_bytes() const {
    std::uint64_t bytes = 0;
    if (levels)
        bytes += levels->get_mem_usage();
    if (reuse)
        bytes += sizeof(*reuse) + reuse->get_mem_usage();
    return bytes;
}

// Null vectors make full_lu factor only, and the bound result is ignored.
void asmp::lu() {
    bool within = true;
    full_lu(nullptr, nullptr, 0.0, within);
}

// full_lu returns true only if it solved for x along the way. Otherwise the factors are in place,
// new or from before, and a separate solve follows.
bool asmp::lu_solve_from(const double* b, double* x, double bound) {
    bool within = true;
    if (full_lu(b, x, bound, within))
        return within;
    return solve_from(b, x, bound);
}

// Tries kept factors first, then the level schedule, then the serial row loop. The return value
// says whether x already holds the solution, not whether factoring worked; within is meaningful
// only when it is true.
bool asmp::full_lu(const double* b, double* x, double bound, bool& within) {
    if (state == Factorized || core == nullptr)
        return false;
    ++version;
    if (reuse_enabled && !reuse)
        reuse = std::make_unique<asmp_detail::factor_reuse>();
    auto* l = parallel_levels();
    // Values factored by a region's held threads are in their caches: the copies go through
    // the same home ranges, where this thread alone would fetch every line (as clear does).
    const bool spread = l != nullptr && osprey::slot_region::is_open_here();
    // This must come before any factoring, which overwrites the values the lookup needs. No solve
    // has been done here, hence the false.
    if (reuse && reuse->restore(core, pivot_floor, small_pivot, spread)) {
        state = Factorized;
        return false;
    }
    bool solved = false;
    if (l != nullptr) {
        bool floored = false;
        solved =
            x != nullptr && l->factor_and_solve(core, pivot_floor, b, x, bound, floored, within);
        // When factor_and_solve declines, the same core is factored here, so its false must mean
        // that the values are still unfactored.
        small_pivot = solved ? floored : l->factor(core, pivot_floor);
        state = Factorized;
    } else {
        factor_rows(core->ASMProwHead + 1, rows(), nullptr);
    }
    if (reuse)
        reuse->keep_factors(core, small_pivot, spread);
    return solved;
}

// Factors and carries b through the forward substitution in the same pass. On return b holds L^-1
// b in internal row order, the form the bordered lu expects for its column. If the matrix is
// already Factorized, b is not even permuted.
void asmp::lu(double* b) {
    if (state == Factorized || core == nullptr)
        return;
    ++version;
    const int n = rows();
    double* work = core->ASMPtargetRow;
    // The copy is needed because permuting in place would overwrite entries still to be read. It
    // has to be used up before factor_rows, which takes the same array as scratch.
    for (int i = 1; i <= n; ++i)
        work[i] = b[i];
    const bool trace = trace_enabled();
    for (int i = 1; i <= n; ++i) {
        b[i] = work[core->ASMProwMapOut[i]];
        if (trace)
            std::cout << i << ": " << b[i] << "\n";
    }
    factor_rows(core->ASMProwHead + 1, n, b);
}

// Factors the rows left by set_partial. The fixed ones are skipped, since decouple has already
// given them their final values.
void asmp::lu_partial() {
    if (state == Factorized || core == nullptr)
        return;
    ++version;
    factor_rows(partial_rows.data(), static_cast<int>(partial_rows.size()), nullptr);
}

// Turns internal row and column a into those of the identity, which removes the unknown from all
// other equations. Needs a core.
void asmp::decouple(int a) {
    ++version;
    double* val = core->ASMPvalue;
    const int s = core->ASMProwHead[a];
    if (s != 0)
        for (int k = s; k < core->ASMPtarget[a]; ++k)
            val[k] = 0.0;
    // Rows are stored contiguously but columns are not, so the column is walked through linked
    // slots, ending at 0.
    ASMPlinkColumns(core);
    for (int k = core->ASMPcolHead[a]; k != 0; k = core->ASMPcolNext[k])
        val[k] = 0.0;
    // Comes last because both sweeps zero the diagonal. As 1 is its own reciprocal, the row counts
    // as factored without a call to factor_row.
    if (core->ASMPdiagPtr[a] != 0)
        val[core->ASMPdiagPtr[a]] = 1.0;
}

// Walks the rows and the excluded list side by side, so the list must be in ascending internal
// order; duplicates do no harm. With 5 rows and {2, 4} excluded, the start slots of rows 1, 3 and
// 5 are kept.
void asmp::rebuild_partial_rows(const std::vector<int>& excluded) {
    partial_rows.clear();
    auto next = excluded.begin();
    for (int i = 1; i <= rows(); ++i) {
        while (next != excluded.end() && *next < i)
            ++next;
        if (next != excluded.end() && *next == i)
            continue;
        partial_rows.push_back(core->ASMProwHead[i]);
    }
}

// flags is read from 1 to rows() in the caller's numbering, while fixed_rows keeps internal
// numbers. Values are changed at once, so the matrix must be filled before this call and
// lu_partial made after it.
void asmp::set_partial(int* flags) {
    ++version;
    partial_rows.clear();
    fixed_rows.clear();
    if (core == nullptr)
        return;
    const int n = rows();
    for (int i = 1; i <= n; ++i)
        if (flags[i] != 0)
            fixed_rows.push_back(core->ASMProwMapIn[i]);
    std::sort(fixed_rows.begin(), fixed_rows.end());
    for (int a : fixed_rows)
        decouple(a);
    rebuild_partial_rows(fixed_rows);
}

// Does the work of set_partial and lu_partial in one call, ignoring numbers out of range and
// duplicates. It replaces partial_rows but not fixed_rows, so it pairs with the solve that takes
// the same list, not with solve_partial.
void asmp::lu(std::vector<int>& fixed) {
    if (state == Factorized || core == nullptr)
        return;
    ++version;
    const int n = rows();
    std::vector<int> internal;
    internal.reserve(fixed.size());
    for (int r : fixed)
        if (r >= 1 && r <= n)
            internal.push_back(core->ASMProwMapIn[r]);
    std::sort(internal.begin(), internal.end());
    internal.erase(std::unique(internal.begin(), internal.end()), internal.end());
    for (int a : internal)
        decouple(a);
    rebuild_partial_rows(internal);
    factor_rows(partial_rows.data(), static_cast<int>(partial_rows.size()), nullptr);
}

void asmp::solve(double* b) {
    if (core == nullptr)
        return;
    if (auto* l = parallel_levels()) {
        // The limit DBL_MAX stands for no bound, and the result is not used.
        l->solve(core, b, b, DBL_MAX);
        return;
    }
    ASMPsolve(core, b);
}

// Solves into x and keeps b. The result tells whether every |b[i]| was within bound; a NaN fails
// the comparison and gives false. The solve is completed either way.
bool asmp::solve_from(const double* b, double* x, double bound) {
    if (core == nullptr)
        return true;
    if (auto* l = parallel_levels())
        return l->solve(core, b, x, bound);
    const int n = rows();
    bool within = true;
    for (int i = 1; i <= n; ++i) {
        x[i] = b[i];
        within &= std::fabs(b[i]) <= bound;
    }
    ASMPsolve(core, x);
    return within;
}

void asmp::solve(double* b, std::vector<int>& fixed) {
    if (core == nullptr)
        return;
    const int n = rows();
    // Position r of b is what the solve reads for the fixed row's internal number.
    for (int r : fixed)
        if (r >= 1 && r <= n)
            b[r] = 0.0;
    // partial_rows must still be the set left by the lu call for these fixed rows.
    ASMPPartsolve(core, b, partial_rows.data(), static_cast<int>(partial_rows.size()));
}

void asmp::solve_partial(double* b) {
    if (core == nullptr)
        return;
    for (int a : fixed_rows)
        b[core->ASMProwMapOut[a]] = 0.0;
    ASMPPartsolve(core, b, partial_rows.data(), static_cast<int>(partial_rows.size()));
}

// Returns the place of an entry in the caller's numbering, or null if it is outside the pattern;
// nothing is ever inserted. The pointer leads into the core and dies with it.
double* asmp::find_element(int r, int c, bool /*imag*/) {
    if (core == nullptr || r < 1 || c < 1 || r > rows() || c > rows())
        return nullptr;
    const int i = core->ASMProwMapIn[r];
    const int j = core->ASMPcolMapIn[c];
    const int s = core->ASMProwHead[i];
    if (s == 0)
        return nullptr;
    const int* first = core->ASMPcolNumber + s;
    const int* last = core->ASMPcolNumber + core->ASMPtarget[i];
    // Each row is stored in increasing internal column order.
    const int* at = std::lower_bound(first, last, j);
    if (at == last || *at != j)
        return nullptr;
    // Column numbers and values share slot numbers, so the offset found in one array indexes the
    // other.
    return core->ASMPvalue + (at - core->ASMPcolNumber);
}

void asmp::clear() {
    ++version;
    if (core == nullptr)
        return;
    // Every Newton iteration clears the whole value array: on a large matrix in pieces.
    constexpr std::size_t csClearPiece = 1 << 16;
    double* val = core->ASMPvalue;
    // One more than the nonzeros, to take in the unused slot 0 as well as the last entry.
    const auto n = static_cast<std::size_t>(core->ASMPnonZero) + 1;
    // A matrix factored in levels by a region's held threads (asmp_levels.h) has its values
    // in their caches: they clear them in the same home ranges, where this thread alone would
    // fetch every line from them.
    if (osprey::slot_region::is_open_here() && levels && levels->worthwhile()) {
        osprey::for_each_slot_range(n, [val](std::size_t begin, std::size_t end) {
            std::fill(val + begin, val + end, 0.0);
        });
        return;
    }
    // Below 4 * 65536 = 262144 values, one thread clears the array.
    if (n < 4 * csClearPiece || asmp_detail::worker_threads() < 2) {
        std::fill(val, val + n, 0.0);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, csClearPiece),
                      [val](const tbb::blocked_range<std::size_t>& r) {
                          std::fill(val + r.begin(), val + r.end(), 0.0);
                      });
}

void asmp::clear_row(int r) {
    ++version;
    if (core == nullptr || r < 1 || r > rows())
        return;
    const int i = core->ASMProwMapIn[r];
    const int s = core->ASMProwHead[i];
    if (s == 0)
        return;
    std::fill(core->ASMPvalue + s, core->ASMPvalue + core->ASMPtarget[i], 0.0);
}

// Indexes x by internal column and y by internal row, with no map applied. The two must not
// overlap, since y is written while x is still being read.
void asmp::multiply_vector(double* x, double* y) {
    if (state == Factorized)
        std::cout << "ASMP matrix has been factorized. Multiply vector function is invalid."
                  << std::endl;
    if (core == nullptr)
        return;
    for (int i = 1; i <= rows(); ++i) {
        const int s = core->ASMProwHead[i];
        y[i] = s == 0 ? 0.0 : asmp_detail::range_sum(core, s, core->ASMPtarget[i], x);
    }
}

// Largest row sum of absolute values: a row with 3 and -4 counts as 7. Factoring overwrites the
// values, so the norm of the matrix itself must be taken before lu.
double asmp::norm_inf() {
    if (rows() < 1)
        return 0.0;
    double norm = 0.0;
    for (int i = 1; i <= rows(); ++i) {
        const int s = core->ASMProwHead[i];
        if (s == 0)
            continue;
        double sum = 0.0;
        for (int k = s; k < core->ASMPtarget[i]; ++k)
            sum += std::fabs(core->ASMPvalue[k]);
        norm = std::max(norm, sum);
    }
    return norm;
}

double asmp::get_pivot() {
    if (state == Factorized || core == nullptr)
        return 1.0;
    return ASMPgetPivot(core);
}

// Leaves out the level schedule and the kept factors, which speedup_bytes reports.
std::uint64_t asmp::get_mem_usage() const {
    std::uint64_t bytes =
        sizeof(*this) + (partial_rows.capacity() + fixed_rows.capacity()) * sizeof(int);
    if (core != nullptr)
        bytes += static_cast<std::uint64_t>(ASMPgetMemUsage(core));
    return bytes;
}

} // namespace voltaic::matrix

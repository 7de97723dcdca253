// The steps of the fast Markowitz ordering on a compact copy of the active matrix.
//
// Walking element lists costs a cache miss per element, and the right-looking elimination
// walks every column of the pivot row at every step. Here each active column is a run of
// (row, value) pairs in one pool and each active row a run of column numbers in another, so
// the same walks stream through memory. Rows and columns keep their original (entry)
// numbers in the pools; positions move by swapping entries of four maps instead of
// relabelling elements.
//
// The results equal those of the list form exactly: the searches see the same counts,
// products and values, and where they resolve ties in list order the pools keep that order:
// a column's list is its fill-ins, newest first, then its entries in their order at the
// start, eliminated rows left out.
#include "spMarkowitz.h"

#include "minimum_degree.h"
#include "spCompact.h"
#include "spPivot.h"

#include "voltaic/matrix/asmp_core.h"
#include "voltaic/matrix/mapped_allocator.h"

#include <immintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace voltaic::matrix::sparse_detail {

// A few hundred runs keep the look-ups by id and by place short.
std::size_t glRecordRunsKept = 256;
std::size_t glMappedBytes = std::size_t{1} << 16;
std::size_t glCoreBandSlots = std::size_t{1} << 16;
bool glCompactPools = true;
bool glTurnsIntoCore = true;
bool glFactorLog = true;
int glDenseTailFrom = 24;
int glDenseSharePercent = 40;
int glDenseLargeFrom = 1024;
int glDenseLargeSharePercent = 12;
int glDenseDelaySteps = 8;
bool glWideRuns = __builtin_cpu_supports("avx");

namespace {

// A core row's slots out of order (its pivot row's entries) are sorted in place up to this
// many, through sort keys above: an insertion sort grows with their square.
constexpr int csInsertionSortSlots = 32;

// The pools' vectors leave new elements unset (a plain vector zeroes them): the room behind a
// column's or a row's entries is never read before it is written, and the scatter slots are
// written before each use.
// When an ordering is laid out into another frame (the serial ordering of a transient start),
// the large arrays of the steps (the active matrix and the factor table) are pages of their
// own unless the caller keeps them on the heap (map_steps false), given back to the system
// when freed: the active matrix goes before the lay-out makes the records, and freed heap
// memory would stay resident beside them (the records need one block, which the holes the
// pools leave in the heap cannot hold), so that the lay-out would add to the ordering's peak.
// An ordering of a frame's own lists (an AC start, a repeated ordering) keeps them on the
// heap: fresh pages fault in at every ordering (some 5 700 at 100k rows), which made a
// repeated ordering two to three times as slow. The lay-out's own arrays always stay on the
// heap, whose free pages they reuse without faulting new ones in. The set-up's first ordering
// maps its steps too: on the heap, the factor table stayed whole beside the records at the
// set-up's peak.

template <typename T, bool Mappable = false> struct unset_allocator : std::allocator<T> {
    // Whether large blocks are mapped is the allocator's state: it moves and swaps with the
    // vector's storage, so that a block is always given back the way it was taken.
    using is_always_equal = std::bool_constant<!Mappable>;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    template <typename U> struct rebind { using other = unset_allocator<U, Mappable>; };
    unset_allocator() = default;
    explicit unset_allocator(bool map_large) noexcept : mapped(Mappable && map_large) {}
    template <typename U>
    unset_allocator(const unset_allocator<U, Mappable>& other) noexcept : mapped(other.mapped) {}
    T* allocate(std::size_t count) {
        if (!mapped || count * sizeof(T) < glMappedBytes)
            return std::allocator<T>::allocate(count);
        return static_cast<T*>(map_block(count * sizeof(T)));
    }
    void deallocate(T* p, std::size_t count) {
        if (!mapped || count * sizeof(T) < glMappedBytes)
            std::allocator<T>::deallocate(p, count);
        else
            unmap_block(p, count * sizeof(T));
    }
    friend bool operator==(const unset_allocator& a, const unset_allocator& b) noexcept {
        return a.mapped == b.mapped;
    }
    bool mapped = false; // large blocks mapped (only for a Mappable allocator)
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
template <typename T> using pool_vector = std::vector<T, unset_allocator<T>>;
template <typename T> using active_vector = std::vector<T, unset_allocator<T, true>>;

// The factor table's vector: entries left unset as it grows (as the pools'), and a mapped block
// grows by mremap, which moves its pages instead of copying them. A copy held the old table
// and the new one at once: on the 10^5 mesh's default ordering the last growth (80 -> 160 MB of
// room, 80 MB written) was the set-up's peak. Capacities grow as a vector's do; blocks below
// the mapped size, or not mapped, are copied as a vector copies them.
template <typename T> class remap_vector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using allocator_type = unset_allocator<T, true>;
    remap_vector() = default;
    explicit remap_vector(const allocator_type& a) : alloc(a) {}
    remap_vector(const remap_vector&) = delete;
    remap_vector& operator=(const remap_vector&) = delete;
    remap_vector(remap_vector&& other) noexcept { swap(other); }
    remap_vector& operator=(remap_vector&& other) noexcept {
        remap_vector(std::move(other)).swap(*this);
        return *this;
    }
    ~remap_vector() {
        if (first != nullptr)
            alloc.deallocate(first, room);
    }
    void swap(remap_vector& other) noexcept {
        std::swap(first, other.first);
        std::swap(used, other.used);
        std::swap(room, other.room);
        std::swap(alloc, other.alloc);
    }
    [[nodiscard]] size_t size() const noexcept { return used; }
    [[nodiscard]] size_t capacity() const noexcept { return room; }
    [[nodiscard]] T* data() noexcept { return first; }
    [[nodiscard]] const T* data() const noexcept { return first; }
    T& operator[](size_t i) noexcept { return first[i]; }
    const T& operator[](size_t i) const noexcept { return first[i]; }
    [[nodiscard]] const allocator_type& get_allocator() const noexcept { return alloc; }
    void reserve(size_t count) {
        if (count > room)
            grow_to(count);
    }
    void resize(size_t count) {
        if (count > room)
            grow_to(used + std::max(used, count - used));
        used = count;
    }

private:
    // Out of line, so that resize, which the log calls for each factor, stays a test and a store.
    [[gnu::noinline]] void grow_to(size_t count) {
        if (first != nullptr && alloc.mapped && room * sizeof(T) >= glMappedBytes) {
            void* p = mremap(first, room * sizeof(T), count * sizeof(T), MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            first = static_cast<T*>(p);
        } else {
            T* p = alloc.allocate(count);
            if (first != nullptr) {
                if (used != 0)
                    std::memcpy(static_cast<void*>(p), first, used * sizeof(T));
                alloc.deallocate(first, room);
            }
            first = p;
        }
        room = count;
    }

    T* first = nullptr;
    size_t used = 0, room = 0;
    allocator_type alloc;
};

// The entries on their way into a static-pattern core: each with its slot, column and value in
// the band of its slot (bands of consecutive slots from slot first on, each filled from its
// first place), so that the core's pages are written band by band, each band given back once
// written.
struct core_bands {
    struct entry {
        int slot, col;
        double val;
    };
    std::vector<entry, unset_allocator<entry, true>> entries;
    std::vector<size_t> filled; // each band's next place
    size_t band;
    int first;
    // The slots first to total (slots are numbered from 1).
    core_bands(size_t total, bool mapped, int first_slot = 1)
        : entries(unset_allocator<entry, true>(mapped)), band(std::max<size_t>(glCoreBandSlots, 1)),
          first(first_slot) {
        const size_t count_slots = total + 1 - static_cast<size_t>(first);
        entries.resize(count_slots);
        const size_t count = count_slots == 0 ? 0 : (count_slots - 1) / band + 1;
        filled.resize(count);
        for (size_t b = 0; b < count; ++b)
            filled[b] = b * band;
    }
    void put(int slot, int col, double val) {
        entries[filled[static_cast<size_t>(slot - first) / band]++] = entry{slot, col, val};
    }
};

// x[e] -= u * y[e] for the first count entries, two at a time in one vector operation (the
// compiler leaves this loop scalar): each entry's product and difference as the single update's.
inline void subtract_multiple(double* x, const double* y, double u, int count) {
    const __m128d times = _mm_set1_pd(u);
    int e = 0;
    for (; e + 1 < count; e += 2) {
        const __m128d product = _mm_mul_pd(times, _mm_loadu_pd(y + e));
        _mm_storeu_pd(x + e, _mm_sub_pd(_mm_loadu_pd(x + e), product));
    }
    if (e < count)
        x[e] -= u * y[e];
}

// subtract_multiple over each run r of count runs (x[first[r] + e] -= u * y[first[r] + e] for e
// below length[r]), four entries at a time in the wider registers (glWideRuns): the dense
// copy's updates are most of a grid's steps, and each entry's product and difference are those
// of two at a time or one.
[[gnu::target("avx")]] void subtract_runs_wide(double* x, const double* y, double u,
                                               const int* first, const int* length, int count) {
    const __m256d times = _mm256_set1_pd(u);
    for (int r = 0; r < count; ++r) {
        double* xr = x + first[r];
        const double* yr = y + first[r];
        const int len = length[r];
        int e = 0;
        for (; e + 3 < len; e += 4) {
            const __m256d product = _mm256_mul_pd(times, _mm256_loadu_pd(yr + e));
            _mm256_storeu_pd(xr + e, _mm256_sub_pd(_mm256_loadu_pd(xr + e), product));
        }
        for (; e < len; ++e)
            xr[e] -= u * yr[e];
    }
}

// The same on two columns x0, x1 with their multipliers u0, u1 at once, the loads of y shared.
[[gnu::target("avx")]] void subtract_runs_wide(double* x0, double* x1, const double* y, double u0,
                                               double u1, const int* first, const int* length,
                                               int count) {
    const __m256d times0 = _mm256_set1_pd(u0), times1 = _mm256_set1_pd(u1);
    for (int r = 0; r < count; ++r) {
        double* x0r = x0 + first[r];
        double* x1r = x1 + first[r];
        const double* yr = y + first[r];
        const int len = length[r];
        int e = 0;
        for (; e + 3 < len; e += 4) {
            const __m256d v = _mm256_loadu_pd(yr + e);
            _mm256_storeu_pd(x0r + e,
                             _mm256_sub_pd(_mm256_loadu_pd(x0r + e), _mm256_mul_pd(times0, v)));
            _mm256_storeu_pd(x1r + e,
                             _mm256_sub_pd(_mm256_loadu_pd(x1r + e), _mm256_mul_pd(times1, v)));
        }
        for (; e < len; ++e) {
            x0r[e] -= u0 * yr[e];
            x1r[e] -= u1 * yr[e];
        }
    }
}

// x[rows[i]] -= u * y[i] for the first count rows (each row once), two at a time: the two
// products in one vector operation and the two differences in another, each entry's product and
// difference as the single update's.
inline void subtract_multiple_at(double* x, const int* rows, const double* y, double u, int count) {
    const __m128d times = _mm_set1_pd(u);
    int i = 0;
    for (; i + 1 < count; i += 2) {
        double* first = x + rows[i];
        double* second = x + rows[i + 1];
        const __m128d product = _mm_mul_pd(times, _mm_loadu_pd(y + i));
        const __m128d difference = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(first), second), product);
        _mm_storel_pd(first, difference);
        _mm_storeh_pd(second, difference);
    }
    if (i < count)
        x[rows[i]] -= u * y[i];
}

// subtract_multiple on two columns x0, x1 with their multipliers u0, u1 at once: the loads of
// y are shared, each entry's product and difference as the single update's.
inline void subtract_multiples(double* x0, double* x1, const double* y, double u0, double u1,
                               int count) {
    const __m128d times0 = _mm_set1_pd(u0), times1 = _mm_set1_pd(u1);
    int e = 0;
    for (; e + 1 < count; e += 2) {
        const __m128d v = _mm_loadu_pd(y + e);
        _mm_storeu_pd(x0 + e, _mm_sub_pd(_mm_loadu_pd(x0 + e), _mm_mul_pd(times0, v)));
        _mm_storeu_pd(x1 + e, _mm_sub_pd(_mm_loadu_pd(x1 + e), _mm_mul_pd(times1, v)));
    }
    if (e < count) {
        x0[e] -= u0 * y[e];
        x1[e] -= u1 * y[e];
    }
}

// subtract_multiple_at on two columns at once: the rows and the values of y read once.
inline void subtract_multiples_at(double* x0, double* x1, const int* rows, const double* y,
                                  double u0, double u1, int count) {
    const __m128d times0 = _mm_set1_pd(u0), times1 = _mm_set1_pd(u1);
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const int r0 = rows[i], r1 = rows[i + 1];
        const __m128d v = _mm_loadu_pd(y + i);
        const __m128d d0 =
            _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(x0 + r0), x0 + r1), _mm_mul_pd(times0, v));
        const __m128d d1 =
            _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(x1 + r0), x1 + r1), _mm_mul_pd(times1, v));
        _mm_storel_pd(x0 + r0, d0);
        _mm_storeh_pd(x0 + r1, d0);
        _mm_storel_pd(x1 + r0, d1);
        _mm_storeh_pd(x1 + r1, d1);
    }
    if (i < count) {
        x0[rows[i]] -= u0 * y[i];
        x1[rows[i]] -= u1 * y[i];
    }
}

// The largest magnitude of the first count values (whole) and of those whose row is not row,
// two entries at a time: a lane's maximum takes the new magnitude only where it is larger, as
// the single test does (a NaN never), and the two lanes' maxima are the one of the whole walk.
// The entry of row counts as 0 among the others, at or below every largest so far.
inline double largest_other_real(const int* rows, const double* values, int count, int row,
                                 double& whole) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128i pivot_row = _mm_set1_epi32(row);
    __m128d all = _mm_setzero_pd(), others = _mm_setzero_pd();
    int k = 0;
    for (; k + 1 < count; k += 2) {
        const __m128d m = _mm_andnot_pd(sign, _mm_loadu_pd(values + k));
        all = _mm_max_pd(m, all);
        const __m128i same =
            _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + k)), pivot_row);
        others =
            _mm_max_pd(_mm_andnot_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(same, same)), m), others);
    }
    double w = std::max(_mm_cvtsd_f64(all), _mm_cvtsd_f64(_mm_unpackhi_pd(all, all)));
    double largest =
        std::max(_mm_cvtsd_f64(others), _mm_cvtsd_f64(_mm_unpackhi_pd(others, others)));
    if (k < count) {
        const double m = std::fabs(values[k]);
        if (m > w)
            w = m;
        if (rows[k] != row && m > largest)
            largest = m;
    }
    whole = w;
    return largest;
}

template <bool Complex> class engine {
    static constexpr size_t W = Complex ? 2 : 1;

public:
    engine(MatrixFrame* f, const MatrixFrame* lists, bool copied, double rel, double abs,
           element_moves* m, bool map_steps, sASMPmatrix** core)
        : frame(f), input(lists), into(lists != f), fresh(copied),
          records_first(into && !map_steps), n(f->Size), rel_threshold(rel), abs_threshold(abs),
          core_out(into && map_steps && !Complex ? core : nullptr), moves(m) {
        // The steps' large arrays mapped only when the lay-out goes into another frame.
        const unset_allocator<int, true> steps(into && map_steps);
        crow = active_vector<int>(steps);
        cid = active_vector<int>(steps);
        cval = active_vector<double>(steps);
        col_runs = active_vector<column_run>(steps);
        row_runs = active_vector<row_run>(steps);
        row_caps = active_vector<int>(steps);
        rcol = active_vector<int>(steps);
        places = active_vector<place>(steps);
        out = remap_vector<factor_entry>(unset_allocator<factor_entry, true>(steps));
        log_other = remap_vector<int>(unset_allocator<int, true>(steps));
        log_val = remap_vector<double>(unset_allocator<double, true>(steps));
        kept_row = active_vector<int>(steps);
        kept_val = active_vector<double>(steps);
        sval = active_vector<double>(steps);
        slot_row = active_vector<int>(steps);
        slot_at = active_vector<int>(steps);
        hit_offset = active_vector<int>(steps);
        hit_t = active_vector<int>(steps);
    }

    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;
    ~engine() {
        ordering_work& work = thread_ordering_work();
        work.searched += searched + index_visits();
        work.eliminated += eliminated;
        work.preset_steps += preset_steps;
        work.preset_waits += preset_waits;
        work.preset_given_up += preset_given_up ? 1 : 0;
        work.turns_into_core += turns_kept ? 1 : 0;
        work.pool_compactions += pool_compactions;
        work.row_compactions += row_compactions;
        work.dense_steps += dense_steps;
        ++work.orderings;
    }

    int run(double* rhs, int diag_pivoting, int fill_ratio);
    bool failed_on_values() const { return values_failed; }
    // Whether the walk got as far as the frame's counts: from there on an ordering, whatever
    // its end, leaves the frame's work vectors made.
    bool counts_made() const { return counted; }

private:
    // --- storage ---
    // An entry in the column pool: its original row, its id (record table) and W values.
    MatrixFrame* frame;
    // The lists the walks read: the frame's own, or another frame's, whose ordering is laid out
    // in new records of this one (into) and which is never written. fresh: the entries taken as
    // a copy of them takes them, without fill-in marks or the caller's data, and only from
    // lists in assembled form (rows increasing, each once).
    const MatrixFrame* const input;
    const bool into, fresh;
    // The records of the start taken before the steps (into another frame, steps on the heap).
    const bool records_first;
    const int n;
    const double rel_threshold;
    const double abs_threshold;
    // Where the result goes as a static-pattern core instead of records (into, real, steps
    // mapped), or null.
    sASMPmatrix** const core_out;
    int limit = 0;
    int step = 0;
    // Work of the searches and the eliminations (ordering_work); the indexes count their own
    // visits, taken over when they go.
    long long searched = 0, eliminated = 0, pool_compactions = 0, row_compactions = 0;
    long long index_visits() const {
        return (tree_store ? tree_store->nodes_visited() : 0) +
               (zero_products ? zero_products->words_visited() : 0) +
               (low_products ? low_products->words_visited() : 0) +
               (census != nullptr ? census->counts_visited() : 0) +
               (column_tree ? column_tree->nodes_visited() : 0);
    }

    active_vector<int> crow, cid;
    active_vector<double> cval;
    // Per original column: start, length, capacity, entries of the start (the first orig),
    // and dead entries. An entry leaves a column by becoming dead (row 0, value 0) in its
    // place, so that the others keep their order without moving; a column is compacted when
    // a quarter of its entries are dead (in the updates; the pivot pair's step waits for half),
    // and when it moves.
    // and dead entries, and its position. What a step reads of a column, a row or a position
    // sits in one record, so that a neighbour of the pivot costs one cache line, not one per
    // array: with a numbering that does not follow the elimination those are misses.
    struct column_run {
        int beg, len, cap, orig, dead, pos;
    };
    active_vector<column_run> col_runs; // written for every column by the first walk
    // Per original column, a bound at or above the magnitude of each of its entries (its
    // largest at the start, and again whenever a search reads the column whole): a step that
    // updates the column grows it by the largest change the step can make to an entry. A diagonal
    // above the relative threshold times the bound passes the threshold test without the walk over
    // its column, which reads the entries only when the bound is too high.
    std::vector<double> column_bound;
    // Per original column, the entries it ever held (those of the start and those appended):
    // each leaves as a factor of its column once, so these are the lay-out's column counts.
    pool_vector<int> column_entries;
    // Per original row: start and length of its column numbers (stale ones allowed) and its
    // position; the capacities apart, read only when a fill-in lands in the row, and the slots
    // in the pivot column's scatter too (slot_of).
    struct row_run {
        int beg, len, pos;
    };
    active_vector<row_run> row_runs;
    active_vector<int> row_caps;
    active_vector<int> rcol;
    // Each pool's lists in the order they were placed (start, column or row): a list goes to
    // the pool's end whenever it moves, so the entries whose start is still their list's are
    // the live lists in pool order, and a compaction slides them in that order without a
    // sort. A list placed without room is left out: it holds nothing to slide, and so a
    // list's places in the order have increasing starts, its present one the last.
    // Out of line: inlined at every place, they took the compiler past its growth limit and
    // the push_back of note_value went out of line (28 M instructions at 10^5 transistors).
    struct placed_list {
        int beg, list;
    };
    pool_vector<placed_list> column_order, row_order;
    [[gnu::noinline]] void note_placed_column(int c) {
        if (col_runs[c].cap > 0)
            column_order.push_back(placed_list{col_runs[c].beg, c});
    }
    [[gnu::noinline]] void note_placed_row(int r) {
        if (row_caps[r] > 0)
            row_order.push_back(placed_list{row_runs[r].beg, r});
    }
    // Per position: its original row and column, the offset of its diagonal in the column (-1:
    // none) and, with the product tree, the value last refreshed, whether it waits for the
    // tree and the step of its last refresh.
    struct place {
        int row, col, diag, value, pending, refreshed;
    };
    active_vector<place> places;
    // The positions of the original rows and columns once the steps are done (the lay-out's).
    pool_vector<int> row_position, col_position;
    // Record table: the frame's records of the start by id (ids 0 .. found-1, in the order the
    // first walk met them), taken by that walk (an ordering in place only: the records of
    // another frame's lists are never the result's); the lay-out adds the records made for the
    // new entries. A frame laid out by an ordering before holds its records in a few blocks in
    // list order, so they are kept as runs of consecutive records (record_runs: each run's
    // first id and record) while there are no more than glRecordRunsKept, else one by one
    // (start_records). What a record carries besides its value comes from the first walk as
    // well, for the few records that carry it: the ids of those marked a fill-in, and the
    // caller's data with their ids (any_info: some record has one). While the steps run, only
    // the kind of each new entry is kept (1 for a fill-in, 0 for an element made by an empty
    // step), by id - found.
    struct record_run {
        size_t id;
        MatrixElement* first;
    };
    std::vector<record_run> record_runs;
    pool_vector<MatrixElement*> start_records;
    bool records_one_by_one = false;
    // The record of the start of id (< found).
    MatrixElement* start_record(size_t id) const {
        if (records_one_by_one)
            return start_records[id];
        const auto run = std::upper_bound(record_runs.begin(), record_runs.end(), id,
                                          [](size_t v, const record_run& r) { return v < r.id; }) -
                         1;
        return run->first + (id - run->id);
    }
    // From runs to one by one, for the ids before id, in a table of room places.
    [[gnu::noinline]] void records_to_table(size_t id, size_t room);
    std::vector<int> start_fills;
    std::vector<std::pair<int, void*>> start_info;
    // The ids after the found ones are fill-ins but for the elements made (an empty step's
    // pivot, rare), whose ids are listed in increasing order: a mark per id took a byte for
    // each of the factors.
    size_t new_count = 0;
    std::vector<int> made_ids;
    bool any_info = false;
    size_t id_count() const { return found + new_count; }
    // The fill-in marks put on the factor entries, and the records by id made: one by one, into
    // by_address (the start's, then new ones); else the new ones into made. False (Error 5)
    // when a record cannot be made.
    [[gnu::noinline]] bool make_record_table(pool_vector<MatrixElement*>& by_address,
                                             pool_vector<MatrixElement*>& made);
    // The records in address order as runs of consecutive records: the j-th record is
    // first + (j - begin) of the run whose places begin .. end-1 hold j.
    struct address_run {
        MatrixElement* first;
        size_t begin, end;
    };
    // The records in address order, one after the other (next), and a few ahead of the next
    // to be asked for (ahead; null when there is none): from a table of them (with
    // csLookAhead null places past its end), a block, or runs.
    struct table_records {
        MatrixElement* const* at;
        MatrixElement* next() { return *at++; }
        MatrixElement* ahead() const { return at[csLookAhead]; }
    };
    // A block, or two: the one taken before the steps for the entries of the start, then the
    // one for the entries the steps added.
    struct block_records {
        MatrixElement* at;
        MatrixElement* first_end;
        MatrixElement* rest;
        MatrixElement* next() {
            if (at == first_end) [[unlikely]]
                at = rest;
            return at++;
        }
        static MatrixElement* ahead() { return nullptr; } // in order: the cache's own prefetch
    };
    struct run_records {
        const address_run* run;
        MatrixElement* at;
        MatrixElement* run_end;
        MatrixElement* next() {
            if (at == run_end) {
                ++run;
                at = run->first;
                run_end = at + (run->end - run->begin);
            }
            return at++;
        }
        static MatrixElement* ahead() { return nullptr; }
    };

    // Into another frame: the records of the entries of the start, taken before the steps'
    // arrays while the heap's large holes are whole. Made at the end, the block of records found
    // them split by the steps (the free room of the 10k ladder's set-up was 2 MB, none of it a
    // hole of the 1.7 MB the records need) and went onto the heap's top. Until the lay-out hands
    // it to the frame, the engine owns it.
    struct free_records {
        void operator()(MatrixElement* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<MatrixElement, free_records> early_records;
    size_t early_count = 0;
    // The caller's data by id, when some entry carries one.
    pool_vector<void*> info_of;
    // An entry of the column-major sequence: its final row and its factor entry.
    struct placed {
        int row, entry;
    };
    // How far ahead the lay-out asks for the entries it reads and the records it writes; the
    // sequence runs this far past its end (entry 0, no record), so that asking needs no test.
    static constexpr int csLookAhead = 8;
    int new_fillins = 0; // records to be made as fill-ins
    size_t found = 0;    // the records of the start: ids 0 .. found-1
    // The column and row lengths of the first walk (which also checks the values).
    bool values_failed = false;
    // Factors that left the active matrix, by id (every entry leaves exactly once): original
    // row and column, values. The room is left unset; every id is written before the lay-out.
    // The lay-out marks a fill-in by a negative row once it has placed the entries.
    struct factor_entry {
        int row, col;
        double val[W];
    };
    remap_vector<factor_entry> out;
    // The first factor made whose value is not finite (original row and column; row 0: none).
    int bad_row = 0, bad_col = 0;
    // Scatter of the pivot column.
    active_vector<double> sval;
    active_vector<int> slot_row;
    // Per slot, the offset of its entry in the column being updated, written by the walk for
    // every slot it meets (slot 0 takes the writes of the rows off the pivot column): the one of
    // u's slot is read.
    active_vector<int> slot_at;
    // Per original row, its slot in the scatter of the pivot column (0: none; row 0, the mark
    // of an entry gone, never has one), and while a step updates columns the pivot row's slot
    // one past the pivot column's, which marks u: apart from the rows' records, so that the walk
    // over a column being updated reads four bytes per entry.
    pool_vector<int> slot_of;
    // The slots of the pivot column met in the column being updated carry its stamp (slot 0
    // takes the writes of the rows not met).
    std::vector<unsigned> met;
    active_vector<int> hit_offset, hit_t; // the entries of the column being updated that meet it
    // The scatter holds the slots 1 .. len of a pivot column of len entries, the hits one place
    // for each entry of the column being updated: both grow with the longest such column.
    void fit_slots(int len) {
        if (slot_row.size() > static_cast<size_t>(len))
            return;
        const size_t size = static_cast<size_t>(len) + 1 + static_cast<size_t>(len) / 2;
        sval.resize(W * size);
        slot_row.resize(size);
        slot_at.resize(size);
    }
    void fit_hits(int len) {
        if (hit_offset.size() >= static_cast<size_t>(len))
            return;
        const size_t size = static_cast<size_t>(len) + static_cast<size_t>(len) / 2 + 1;
        hit_offset.resize(size);
        hit_t.resize(size);
    }
    unsigned stamp_counter = 0;
    unsigned next_stamp() {
        if (++stamp_counter == 0) {
            std::fill(met.begin(), met.end(), 0u);
            stamp_counter = 1;
        }
        return stamp_counter;
    }

    // Settings of the searches.
    const product_tree* tree = nullptr;
    // With the tree: the positions whose product is 0, and 0 or 1, as last refreshed. The
    // refreshed values reach the tree only when a search needs it (most steps find their
    // pivot among these), in the order they came, so that it is the tree an update at each
    // refresh would have made. The tree itself is made at the first search that needs it, from
    // the values the positions hold then (a tree's answers depend on its leaves alone): a
    // matrix whose pivots all come from the sets never makes one.
    bool indexed = false;
    std::unique_ptr<product_tree> tree_store;
    product_tree* tree_to_update = nullptr;
    std::unique_ptr<position_set> zero_products, low_products;
    std::vector<int> pending; // positions with a value not yet in the tree
    void note_value(int position, int value) {
        low_products->assign(position, value <= 1);
        zero_products->assign(position, value == 0);
        places[static_cast<size_t>(position)].value = value;
        if (tree_to_update != nullptr && places[static_cast<size_t>(position)].pending == 0) {
            places[static_cast<size_t>(position)].pending = 1;
            pending.push_back(position);
        }
    }
    void update_tree() {
        if (tree_to_update == nullptr) {
            tree_store = std::make_unique<product_tree>(n);
            std::vector<int> values(static_cast<size_t>(limit > 0 ? limit : 1), csLargestInt);
            for (int i = 1; i < limit; ++i)
                values[static_cast<size_t>(i)] = places[static_cast<size_t>(i)].value;
            tree_store->assign(values);
            tree = tree_to_update = tree_store.get();
            return;
        }
        for (int p : pending) {
            places[static_cast<size_t>(p)].pending = 0;
            tree_to_update->set(p, places[static_cast<size_t>(p)].value);
        }
        pending.clear();
    }
    bool fallback = false;
    int least_row_count = 0;

    // With a preset order (the minimum-degree order of the positions' symmetric pattern), the
    // original columns in the order their diagonals are tried as pivots; a step whose turn
    // fails the thresholds falls back to the search.
    bool want_preset = false;
    bool preset_made = false;
    std::vector<int> preset;
    long long preset_lower = 0; // the order's size hint for the lower factor
    size_t preset_at = 0;
    // Into a core, the turns keep their factors for it: each turn's column, its rows and values
    // as the turn made them, one column after another, so that the core reads them in its own
    // order instead of from the factor table by id (whose pages the turns then never touch).
    // The factor table keeps the entries the steps before the turns wrote, whose ids are noted
    // while keep_early holds.
    bool keep_early = false;
    std::vector<int> early_ids;
    bool turns_kept = false;
    active_vector<int> kept_row;
    active_vector<double> kept_val;
    std::vector<size_t> kept_start; // turn k's entries: kept_start[k] .. kept_start[k + 1] - 1
    std::vector<int> kept_col;      // turn k's column
    void make_preset();
    int preset_pivot();

    double* value_at(int col, int offset) {
        return &cval[W * static_cast<size_t>(col_runs[col].beg + offset)];
    }
    static double mag(const double* v) {
        return Complex ? std::fabs(v[0]) + std::fabs(v[1]) : std::fabs(v[0]);
    }
    static double mag2(double re, double im) { return std::fabs(re) + std::fabs(im); }
    // A bound at or above |x - u y| for any x of magnitude at most bound, u of u_mag and y of at
    // most y_mag (the magnitude, |re| + |im|, of a complex product is at most the product of the
    // magnitudes), the roundings of the products and the difference included: a few units of
    // the last place relative, and the smallest normal number for a result below the normal
    // range. A NaN bound passes no test, which then reads the column.
    static double grown_bound(double bound, double u_mag, double y_mag) {
        return (bound + u_mag * y_mag) * (1.0 + 0x1p-48) + std::numeric_limits<double>::min();
    }
    double* diagonal(int p) {
        return places[p].diag < 0 ? nullptr : value_at(places[p].col, places[p].diag);
    }
    int product(int p) const { return frame->MarkowitzProduct[p]; }
    void set_product(int p) {
        frame->MarkowitzProduct[p] = markowitz_product(frame->RowCount[p], frame->ColCount[p]);
    }
    int value_of_position(int p) {
        const double* d = diagonal(p);
        if (d == nullptr || mag(d) <= abs_threshold)
            return csLargestInt;
        return product(p);
    }

    // Visits the entries of original column c in list order: fill-ins newest first, then the
    // entries of the start. f(offset) returns false to stop.
    template <typename F> void in_list_order(int c, F&& f) {
        const int* rows = crow.data() + col_runs[c].beg;
        const int len = col_runs[c].len, orig = col_runs[c].orig;
        for (int k = len - 1; k >= orig; --k)
            if (rows[k] != 0 && !f(k))
                return;
        for (int k = 0; k < orig; ++k)
            if (rows[k] != 0 && !f(k))
                return;
    }

    int count(double* rhs);
    // The frame's counts and products, the only work vectors the steps use; the others (of the
    // factorisation and the solves) are made once the steps' arrays are gone, in the room they
    // leave, where before they took the free room the pools could have used. Sized as
    // spcCreateInternalVectors sizes them, which makes only those still missing.
    void make_counts() {
        counted = true;
        const long capacity = frame->Capacity;
        if (frame->RowCount == nullptr)
            frame->RowCount = allocate<int>(capacity + 1);
        if (frame->ColCount == nullptr)
            frame->ColCount = allocate<int>(capacity + 1);
        if (frame->MarkowitzProduct == nullptr)
            frame->MarkowitzProduct = allocate<int>(capacity + 2);
        if (frame->RowCount == nullptr || frame->ColCount == nullptr ||
            frame->MarkowitzProduct == nullptr)
            frame->Error = spNO_MEMORY;
    }
    bool counted = false;
    // Whether the lists from e (in column c) on are in assembled form.
    bool assembled_after(int c, const MatrixElement* e) const {
        for (int last = 0; c <= n; ++c, e = c <= n ? input->ColumnHead[c] : nullptr, last = 0)
            for (; e != nullptr; e = e->NextInCol) {
                if (e->Row <= last || e->Row > n)
                    return false;
                last = e->Row;
            }
        return true;
    }
    void build();
    // The offset of row in original column c, or -1; counted as search work by the searches.
    int find_in_column(int c, int row) const {
        const int* r = crow.data() + col_runs[c].beg;
        for (int k = 0, len = col_runs[c].len; k < len; ++k)
            if (r[k] == row)
                return k;
        return -1;
    }
    void find_diagonal(int p) { places[p].diag = find_in_column(places[p].col, places[p].row); }
    void compact_column(int c);
    void reserve_in_column(int c, int more);
    bool compact_pool(size_t more);
    bool compact_rows(size_t more);
    // A new entry at the column's end, and the fill-ins' way into the rows: inline here, in the
    // steps' loop over the fill-ins, where most find room; a full column or row moves.
    void append_to_column(int c, int row, int id, const double* v) {
        ensure_row(row); // before the entry is in the column: its row's list takes it after
        if (col_runs[c].len == col_runs[c].cap) [[unlikely]]
            reserve_in_column(c, 1);
        const size_t k = static_cast<size_t>(col_runs[c].beg + col_runs[c].len++);
        ++column_entries[static_cast<size_t>(c)];
        crow[k] = row;
        cid[k] = id;
        cval[W * k] = v[0];
        if (Complex)
            cval[W * k + 1] = v[1];
    }
    void append_to_row(int r, int c) {
        ensure_row(r);
        if (row_runs[r].len == row_caps[r]) [[unlikely]]
            move_row(r);
        rcol[static_cast<size_t>(row_runs[r].beg + row_runs[r].len++)] = c;
    }
    [[gnu::noinline]] void move_row(int r);
    // A row's list of columns is made when a step first reads or writes it (a step the quick
    // search took at once reads none); until then its run's start is -1 and its length the
    // count of the first walk.
    void ensure_row(int r) {
        if (row_runs[static_cast<size_t>(r)].beg < 0) [[unlikely]]
            make_row(r);
    }
    [[gnu::noinline]] void make_row(int r);
    // Every row's list at once, from the columns (the frame's rows are not linked).
    void make_rows();
    // One row's list from the columns.
    void row_from_columns(int r, int at);

    double largest_other_in_column(int p_col, int p_row);
    int product_one_test(const double* d, int p);
    bool accept(int p);
    int quick_diagonal_search();
    int indexed_quick_search();
    int diagonal_search();
    // The entire-matrix search: a pivot (original column, offset) or col -1; Error 5 never.
    bool entire_matrix_search(int& col, int& offset);
    bool empty_step_pivot();

    void relabel_rows(int s, int r);
    void relabel_cols(int s, int c);
    void move_pivot(int r, int c);
    // The pivot of step s replaced by its reciprocal; a zero or a reciprocal that is not finite
    // ends the ordering (the frame's error set, the report unfinished) with its code.
    int invert_pivot(double* pivot, int s, const progress& report);
    int eliminate(const progress& report, std::vector<int>* touched);
    // The quick search took its pivot at once by the test of a product of 1: the pivot's
    // column and row hold one other entry each, and the two face each other.
    bool taken_at_once = false;
    // What the test found: the other row of the pivot's column, the column of the pivot row's
    // other entry and that entry's place in it (moving the pivot moves no entry).
    int pair_row = 0, pair_column = 0, pair_u_at = 0;
    // Gives the other row's position after the step.
    int eliminate_facing_pair(const progress& report, int& other_position);
    // The steps from the one the minimum-degree order was made at to the end, as a
    // left-looking factorisation of the columns in the order's turns (see its definition);
    // false when it gives up, with nothing of the engine's state changed but entries of the
    // factor table the search's steps write again.
    bool factor_in_preset_order(progress& report, long& ratio);
    long long preset_steps = 0, preset_waits = 0;
    bool preset_given_up = false;
    // The steps from s to the end on a dense copy of the active matrix, once it is dense enough
    // (dense_ready): the same pivots by the quick search's rule and threshold test, the same
    // factors and fill-ins by the same operations on each entry, in a block whose rows and
    // columns move with the pivots so that each update is one loop over a column. Only the
    // engine's state after the last step is written; false when a step needs what the copy does
    // not follow (another search, a zero or non-finite pivot, the fill-in limit), with nothing of
    // the state changed: the steps go on from s as before.
    // Into the factor table by id the block must be full (a full block stays full, so that no
    // step makes a fill-in, whose id would follow the steps' order); into the log it may start
    // at glDenseSharePercent.
    bool dense_ready(int s) const;
    // The largest such block: its copy (9 bytes an entry) stays below the pools' own room for it.
    static constexpr int csDenseTailLargest = 2048;
    bool finish_dense(int s, progress& report, long ratio);
    // Gives back the pools' pages that hold no entry of the active matrix (the room eliminated
    // and moved columns and rows left, and the unused room behind the lists): nothing reads a
    // pool's room before writing it, and the copy then takes pages the ordering already held.
    void give_back_dead_room(int s);
    bool dense_tried = false;
    long long dense_steps = 0;
    // The census of the active rows' counts serves the entire-matrix search of large matrices
    // alone: it is taken at the first step that search runs (from the counts then) and kept up
    // to date from there on; null before.
    row_count_census* census = nullptr;
    std::optional<row_count_census> census_store;
    // The entire-matrix search of large matrices passes over the columns that cannot hold a
    // candidate by a tree over the positions, holding each column's product of its count with a
    // floor of its rows' counts (row_floor, per original column: at or below the count of every
    // row with an entry in it). Made with the census and kept from there on: a step lowers the
    // floors of the columns of each row whose count it lowered and of each column it filled,
    // and tells the tree about the positions whose count or floor it changed; a search that
    // reads a column whole raises its floor to the least count it met.
    std::unique_ptr<product_tree> column_tree;
    std::vector<int> row_floor;
    std::vector<int> floor_dirty;                // positions to tell the tree about
    std::vector<std::pair<int, int>> floor_rows; // rows of the pivot column, counts before
    int column_value(int p) const {
        return markowitz_product(row_floor[static_cast<size_t>(places[static_cast<size_t>(p)].col)],
                                 frame->ColCount[p]);
    }
    void make_column_tree();
    void update_column_tree();
    void census_change(int from, int to) {
        if (census != nullptr)
            census->change(from, to);
    }
    // Brings the tree's view of a position after the step up to date, once a step.
    void refresh(int position) {
        if (position <= step || position >= limit ||
            places[static_cast<size_t>(position)].refreshed == step)
            return;
        places[static_cast<size_t>(position)].refreshed = step;
        note_value(position, value_of_position(position));
    }
    // A new entry's id, kind 1 for a fill-in and 0 for an element made; the factor table grows
    // here, so that it always has room for every id (emit makes no call).
    int new_id(unsigned char kind) { return new_ids(1, kind); }
    // The first of count new ids in a row, all of one kind.
    int new_ids(int count, unsigned char kind) {
        const size_t id = id_count(), end = id + static_cast<size_t>(count);
        new_count += static_cast<size_t>(count);
        if (kind == 0)
            for (size_t made = id; made < end; ++made)
                made_ids.push_back(static_cast<int>(made));
        // Within the room reserved the table takes all of it at once (pages not written to are
        // never faulted in): grown by half past that room, it would be copied whole.
        if (end > out.size())
            out.resize(end <= out.capacity() ? out.capacity()
                                             : std::max(end, out.size() + out.size() / 2 + 16));
        return static_cast<int>(id);
    }
    // Into a core without the preset order, the factors go into a log instead of the table by
    // id (which is then never written): runs of entries sharing a column (or a row), each run's
    // shared number once and each entry's other number and value, 12 bytes an entry where the
    // table takes 16. A step's column and row, and a dense block's columns, are runs.
    bool logged = false;
    struct log_run {
        int fixed;      // the run's column, or minus its row
        unsigned first; // its first entry in the log
    };
    std::vector<log_run> log_runs;
    remap_vector<int> log_other;
    remap_vector<double> log_val;
    // An entry of the last run takes two stores; a run begins out of line, so that the call
    // for each factor stays a few instructions.
    void log_factor(int row, int col, double v) {
        const size_t at = log_other.size();
        const int fixed = log_runs.empty() ? 0 : log_runs.back().fixed;
        if (fixed == col || fixed == -row) [[likely]] {
            log_other.resize(at + 1);
            log_other[at] = fixed == col ? row : col;
        } else {
            log_run_from(row, col);
        }
        log_val.resize(at + 1);
        log_val[at] = v;
    }
    [[gnu::noinline]] void log_run_from(int row, int col) {
        const size_t at = log_other.size();
        if (!log_runs.empty() && log_runs.back().first + 1 == at && log_other[at - 1] == row) {
            // A run of one entry sharing its row: a row's run from it on.
            log_run& last = log_runs.back();
            log_other[at - 1] = last.fixed;
            last.fixed = -row;
            log_other.resize(at + 1);
            log_other[at] = col;
        } else {
            log_runs.push_back(log_run{col, static_cast<unsigned>(at)});
            log_other.resize(at + 1);
            log_other[at] = row;
        }
    }
    // The id is read only for the table: the log takes none, and u's id in a column being
    // updated is seldom in the cache.
    [[gnu::always_inline]] void emit(int row, int col, const int* id, const double* v) {
        if (logged) {
            log_factor(row, col, v[0]);
            note_finite(row, col, v);
            return;
        }
        factor_entry& f = out[static_cast<size_t>(*id)];
        f.row = row;
        f.col = col;
        f.val[0] = v[0];
        if (Complex)
            f.val[W - 1] = v[W - 1];
        if (keep_early) [[unlikely]]
            note_early(*id);
        note_finite(row, col, v);
    }
    // Out of line, as a run's start in the log: the push's growth held emit out of line too.
    [[gnu::noinline]] void note_early(int id) { early_ids.push_back(id); }
    void note_finite(int row, int col, const double* v) {
        if (non_finite(Complex ? (v[0] - v[0]) + (v[W - 1] - v[W - 1]) : v[0]) && bad_row == 0)
            [[unlikely]] {
            bad_row = row;
            bad_col = col;
        }
    }
    void release_active_matrix();
    [[gnu::noinline]] int lay_out();
    // Writes the j-th entry of the column-major sequence into the j-th of records and links
    // the lists. With Give, the factor table is a mapping of its own, and each of its pages
    // goes back to the system once the entries on it are written: the new block of records
    // grows as the table shrinks.
    template <bool Info, typename Records, bool Give = false>
    void write_records(const std::vector<int>& start, const pool_vector<placed>& order,
                       Records records);
    using core_ptr = std::unique_ptr<sASMPmatrix, void (*)(sASMPmatrix*)>;
    // A new core for total entries, each row's first slot set from its entries (next: the
    // count, then the first slot).
    core_ptr make_core(std::vector<int>& next, size_t total);
    // The bands into the core, the rows' numbers, and the core into *core_out. With
    // sort_rows, the bands held each row's entries in any order within the row's slots: each
    // row is put in column order, and the diagonals found, once the bands are in.
    void finish_core(core_ptr made, core_bands& bands, bool sort_rows = false);
    // Writes the factor table into a new static-pattern core as bsmp::setup writes the records
    // into one (all but the maps), into *core_out; the table is freed on the way. Give as for
    // write_records.
    template <bool Give> void write_core();
    // The same from the log.
    void write_core_from_log();
    // The same from the turns' kept columns and the entries of the steps before them.
    int write_core_from_turns();
    // The moves when the records of the start are runs (walk: the records by address, from the
    // first).
    void moves_from_runs(const pool_vector<placed>& order, run_records walk);
    // The old and new record of every entry that was in a record before the ordering: record(id)
    // gives the record by id, at(j) the j-th by address.
    template <typename ById, typename ByAddress>
    void record_moves(ById record, ByAddress at, const pool_vector<placed>& order);
    element_moves* const moves;
};

template <bool Complex> void engine<Complex>::records_to_table(size_t id, size_t room) {
    start_records.resize(room);
    for (size_t k = 0; k < record_runs.size(); ++k) {
        const size_t end = k + 1 < record_runs.size() ? record_runs[k + 1].id : id;
        for (size_t i = record_runs[k].id; i < end; ++i)
            start_records[i] = record_runs[k].first + (i - record_runs[k].id);
    }
    std::vector<record_run>().swap(record_runs);
    records_one_by_one = true;
}

template <bool Complex> int engine<Complex>::count(double* rhs) {
    // One walk of the column lists checks the values (the first value that is not finite, in
    // column order, is the one reported), copies every entry into the column pool (a column of
    // four entries or more followed by a quarter of room for fill-ins before it has to move; a
    // shorter one, such as a chain's, by none: those seldom take any, and one that does moves
    // to the pool's end at its first) and counts the rows, which
    // gives the Markowitz counts of the start without the row lists: a row holds the entries
    // whose row number it is. The frame's element count sizes the pools; they grow should it
    // fall short.
    const size_t hint = static_cast<size_t>(frame->Elements > 0 ? frame->Elements : n);
    // An ordering of the frame's own lists takes its largest array, the factor table (sized as
    // build sizes it, from the entries), first, while the heap's largest holes are whole: made
    // after the pools, it found none left and went onto the heap's top (1.1 MB of the 10k AC
    // ladder's complex ordering). Into another frame with the steps on the heap (the set-up's
    // first ordering) the copy's records of the start come first instead: the largest block of
    // that ordering. With mapped steps the order of the pools first leaves the lower peak.
    if (!into)
        out.reserve(hint + hint / 4);
    if (records_first) {
        // Without the block now the lay-out takes one of its own.
        early_records.reset(static_cast<MatrixElement*>(std::malloc(hint * sizeof(MatrixElement))));
        early_count = early_records ? hint : 0;
    }
    row_runs.assign(static_cast<size_t>(n) + 1, row_run{-1, 0, 0});
    column_order.clear();
    column_order.reserve(static_cast<size_t>(n));
    row_order.clear();
    col_runs.resize(static_cast<size_t>(n) + 1);
    col_runs[0] = column_run{0, 0, 0, 0, 0, 0};
    // Positions are the original numbers yet.
    places.assign(static_cast<size_t>(n) + 2, place{0, 0, -1, csLargestInt, 0, 0});
    size_t room = hint + hint / 4;
    crow.resize(room);
    cid.resize(room);
    cval.resize(room * W);
    // An ordering in place keeps the records it meets: the lay-out writes the result into them.
    // Ids never outrun the pool's places.
    record_runs.clear();
    records_one_by_one = false;
    MatrixElement* continued = nullptr; // the record that continues the last run
    column_entries.resize(static_cast<size_t>(n) + 1);
    column_entries[0] = 0;
    int* rows = crow.data();
    int* ids = cid.data();
    double* vals = cval.data();
    MatrixElement** records = nullptr; // the table, once records are kept one by one
    row_run* row_lengths = row_runs.data();
    size_t pool = 0, id = 0;
    // One walk for each kind of ordering (a copy's, into another frame, in place), so that the
    // entry's loop carries no test of the kind.
    const auto walk = [&]<bool Fresh, bool InPlace>() -> int {
        for (int c = 1; c <= n; ++c) {
            // The records of a system loaded in another order lie apart: the head of a column two
            // ahead is asked for while this one is walked.
            if (c + 2 <= n)
                __builtin_prefetch(input->ColumnHead[c + 2]);
            size_t k = pool;
            int diagonal_at = -1;
            int last_row = 0;
            for (const MatrixElement* e = input->ColumnHead[c]; e != nullptr;
                 e = e->NextInCol, ++k, ++id) {
                if constexpr (Fresh) {
                    if (e->Row <= last_row || e->Row > n)
                        return csUnassembledLists;
                    last_row = e->Row;
                }
                if (non_finite(Complex ? (e->Real - e->Real) + (e->Imag - e->Imag) : e->Real)) {
                    // A copy would have sorted the lists first, and met its first such value in
                    // that order.
                    if (Fresh && !assembled_after(c, e))
                        return csUnassembledLists;
                    values_failed = true;
                    fail_non_finite(frame, e->Row, c);
                    return spMANGLED;
                }
                if (k == room) {
                    room += room / 2 + 16;
                    crow.resize(room);
                    cid.resize(room);
                    cval.resize(room * W);
                    rows = crow.data();
                    ids = cid.data();
                    vals = cval.data();
                    if (records_one_by_one) {
                        start_records.resize(room);
                        records = start_records.data();
                    }
                }
                const int row = e->Row;
                ++row_lengths[row].len;
                if constexpr (InPlace) {
                    MatrixElement* record =
                        const_cast<MatrixElement*>(e); // the frame's own records
                    if (records != nullptr) {
                        records[id] = record;
                    } else if (record != continued) {
                        if (record_runs.size() < glRecordRunsKept) {
                            record_runs.push_back(record_run{id, record});
                        } else {
                            records_to_table(id, room);
                            records = start_records.data();
                            records[id] = record;
                        }
                    }
                    continued = record + 1;
                }
                // A copy's entries carry neither mark nor datum.
                if (!Fresh && (e->IsFillin != 0 || e->InitInfo != nullptr)) [[unlikely]] {
                    if (e->IsFillin != 0)
                        start_fills.push_back(static_cast<int>(id));
                    if (e->InitInfo != nullptr)
                        start_info.emplace_back(static_cast<int>(id), e->InitInfo);
                }
                rows[k] = row;
                ids[k] = static_cast<int>(id);
                vals[W * k] = e->Real;
                if (Complex)
                    vals[W * k + 1] = e->Imag;
                if (row == c && diagonal_at < 0)
                    diagonal_at = static_cast<int>(k - pool);
            }
            places[c].diag = diagonal_at;
            const int len = static_cast<int>(k - pool);
            // The room behind a column ends with the pool's, so that the next column starts within.
            const int cap =
                static_cast<int>(std::min(static_cast<size_t>(len + len / 4), room - pool));
            col_runs[c] = column_run{static_cast<int>(pool), len, cap, len, 0, c};
            note_placed_column(c);
            column_entries[c] = len;
            pool += static_cast<size_t>(cap);
        }
        return spOKAY;
    };
    const int walked = fresh  ? walk.template operator()<true, false>()
                       : into ? walk.template operator()<false, false>()
                              : walk.template operator()<false, true>();
    if (walked != spOKAY)
        return walked;
    crow.resize(pool);
    cid.resize(pool);
    cval.resize(pool * W);
    found = id;
    if (records_one_by_one)
        start_records.resize(found);
    any_info = !start_info.empty();
    // A copy holds the entries it took, and nothing else.
    if (fresh)
        frame->Elements = static_cast<int>(found);
    if (!frame->WorkVectorsReady)
        make_counts();
    if (frame->Error > spSMALL_PIVOT)
        return frame->Error;
    for (int i = 1; i <= n; ++i) {
        int row_entries = row_runs[i].len - 1;
        if (rhs != nullptr) {
            const int ext = frame->IntToExtRow[i];
            const bool nonzero =
                Complex ? (rhs[2 * ext] != 0.0 || rhs[2 * ext + 1] != 0.0) : rhs[ext] != 0.0;
            if (nonzero)
                ++row_entries;
        }
        frame->RowCount[i] = row_entries;
        frame->ColCount[i] = col_runs[i].len - 1;
        frame->MarkowitzProduct[i] = markowitz_product(row_entries, col_runs[i].len - 1);
    }
    frame->MaxLowerRowCount = -1;
    return spOKAY;
}

template <bool Complex> void engine<Complex>::build() {
    // Room for a quarter more entries than the start's, as the pools leave for fill-ins (half
    // more was 240 KB of the 10k ladder's set-up ordering and 360 KB of its complex one, unused
    // by a matrix without fill-ins, at each ordering's peak); more fill-ins grow the table.
    const size_t count = found;
    out.resize(count + count / 4);
    for (int i = 1; i <= n; ++i)
        places[i].row = places[i].col = row_runs[i].pos = i;
    // The bounds of the start: each column's largest magnitude.
    column_bound.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int c = 1; c <= n; ++c) {
        const double* v = cval.data() + W * static_cast<size_t>(col_runs[c].beg);
        double largest = 0.0;
        for (int k = 0, len = col_runs[c].len; k < len; ++k) {
            const double m = mag(v + W * static_cast<size_t>(k));
            largest = m > largest ? m : largest;
        }
        column_bound[static_cast<size_t>(c)] = largest;
        searched += col_runs[c].len;
    }
    met.assign(1, 0u); // grows with the longest pivot column: slots, not rows
    slot_of.assign(static_cast<size_t>(n) + 1, 0);
}

template <bool Complex> void engine<Complex>::make_row(int r) {
    // From the frame's row lists, when they are linked: they hold the columns of the row's
    // entries at the start in increasing column, the list that the columns would give less
    // the entries that have left since, and those left only with a column that was eliminated
    // (an entry leaves in the pivot column or as the pivot row's), which every reader passes
    // over. No fill-in has landed in the row yet: its list is made before the first does.
    if (!input->RowsLinked) {
        make_rows();
        return;
    }
    if (row_caps.empty())
        row_caps.resize(static_cast<size_t>(n) + 1);
    const int len = row_runs[static_cast<size_t>(r)].len; // the row's entries at the start
    const int cap = len + len / 4;
    const size_t at = rcol.size();
    rcol.resize(at + static_cast<size_t>(cap));
    int* cols = rcol.data() + at;
    int k = 0, last = 0;
    bool in_order = true;
    const MatrixElement* e = input->RowHead[r];
    for (; e != nullptr && k < len; e = e->NextInRow, ++k) {
        const int c = e->Col;
        in_order = in_order && c >= last && c <= n;
        cols[k] = last = c;
    }
    row_runs[static_cast<size_t>(r)].beg = static_cast<int>(at);
    row_runs[static_cast<size_t>(r)].len = len;
    row_caps[static_cast<size_t>(r)] = cap;
    note_placed_row(r);
    // Lists that do not hold the row's entries in increasing column: the row from the columns.
    if (e != nullptr || k != len || !in_order) [[unlikely]]
        row_from_columns(r, static_cast<int>(at));
}

template <bool Complex> void engine<Complex>::row_from_columns(int r, int at) {
    std::vector<int> cols;
    for (int c = 1; c <= n; ++c) {
        const int* rows = crow.data() + col_runs[c].beg;
        for (int k = 0, len = col_runs[c].len; k < len; ++k)
            if (rows[k] == r)
                cols.push_back(c);
    }
    const int len = static_cast<int>(cols.size());
    if (len > row_caps[static_cast<size_t>(r)]) {
        at = static_cast<int>(rcol.size());
        row_caps[static_cast<size_t>(r)] = len + len / 4;
        rcol.resize(rcol.size() + static_cast<size_t>(row_caps[static_cast<size_t>(r)]));
        std::copy(cols.begin(), cols.end(), rcol.begin() + at);
        row_runs[static_cast<size_t>(r)].beg = at;
        row_runs[static_cast<size_t>(r)].len = len;
        note_placed_row(r);
        return;
    }
    std::copy(cols.begin(), cols.end(), rcol.begin() + at);
    row_runs[static_cast<size_t>(r)].beg = at;
    row_runs[static_cast<size_t>(r)].len = len;
}

template <bool Complex> void engine<Complex>::make_rows() {
    // The rows' lists of columns, from the live entries of the active columns in column order:
    // until now no step has written to a row (no fill-in was made), so a row's list built at
    // the start would hold the same columns in the same order, and besides them only columns
    // eliminated since, which every reader passes over. The room of each row is reckoned from
    // its entries at the start (the first walk's count), which is no fewer, and a quarter more as
    // for the columns.
    int total = 0;
    row_caps.resize(static_cast<size_t>(n) + 1);
    row_caps[0] = 0;
    row_order.reserve(static_cast<size_t>(n));
    for (int r = 1; r <= n; ++r) {
        row_runs[r].beg = total;
        row_caps[r] = row_runs[r].len + row_runs[r].len / 4;
        total += row_caps[r];
        row_runs[r].len = 0;
        note_placed_row(r);
    }
    rcol.resize(static_cast<size_t>(total));
    for (int c = 1; c <= n; ++c) {
        const int* rows = crow.data() + col_runs[c].beg;
        for (int k = 0, len = col_runs[c].len; k < len; ++k) {
            const int r = rows[k];
            if (r != 0)
                rcol[static_cast<size_t>(row_runs[r].beg + row_runs[r].len++)] = c;
        }
    }
}

template <bool Complex> void engine<Complex>::compact_column(int c) {
    int* rows = crow.data() + col_runs[c].beg;
    int* ids = cid.data() + col_runs[c].beg;
    double* vals = cval.data() + W * static_cast<size_t>(col_runs[c].beg);
    int w = 0, orig = 0;
    for (int i = 0; i < col_runs[c].len; ++i) {
        if (rows[i] == 0)
            continue;
        if (i < col_runs[c].orig)
            ++orig;
        rows[w] = rows[i];
        ids[w] = ids[i];
        vals[W * static_cast<size_t>(w)] = vals[W * static_cast<size_t>(i)];
        if (Complex)
            vals[W * static_cast<size_t>(w) + 1] = vals[W * static_cast<size_t>(i) + 1];
        ++w;
    }
    col_runs[c].len = w;
    col_runs[c].orig = orig;
    col_runs[c].dead = 0;
    find_diagonal(col_runs[c].pos);
}

template <bool Complex> void engine<Complex>::reserve_in_column(int c, int more) {
    if (col_runs[c].len + more <= col_runs[c].cap)
        return;
    // A column that will move anyway leaves its dead entries behind on the way (one pass over
    // it instead of a compaction in place, a copy and a search for its diagonal); one that fits
    // once compacted, or holds no live entry, is compacted in place.
    const int live = col_runs[c].len - col_runs[c].dead;
    if (col_runs[c].dead > 0 && (live <= 0 || live + more <= col_runs[c].cap)) {
        compact_column(c);
        if (col_runs[c].len + more <= col_runs[c].cap)
            return;
    }
    // Move the column to the end of the pool with room to grow: an eighth and a few. More room
    // per column held the pool's pages at the end of the steps at half as much again as the
    // entries, beside the whole factor table (the set-up's peak).
    const int len = col_runs[c].dead > 0 ? live : col_runs[c].len;
    const int cap = len + more + (len + more) / 8 + 4;
    if (glCompactPools && crow.size() + static_cast<size_t>(cap) > crow.capacity())
        compact_pool(static_cast<size_t>(cap));
    const size_t at = crow.size();
    if (at + static_cast<size_t>(cap) > crow.capacity()) {
        // The pools grow by half: they were made to the entries' count and a quarter more.
        const size_t grown =
            std::max(at + static_cast<size_t>(cap), crow.capacity() + crow.capacity() / 2);
        crow.reserve(grown);
        cid.reserve(grown);
        cval.reserve(grown * W);
    }
    crow.resize(at + static_cast<size_t>(cap));
    cid.resize(at + static_cast<size_t>(cap));
    cval.resize((at + static_cast<size_t>(cap)) * W);
    const size_t from = static_cast<size_t>(col_runs[c].beg);
    if (col_runs[c].dead > 0) {
        // As compact_column, into the new place: the live entries in their order, the start's
        // counted, the diagonal's offset noted where it lands.
        const int* rows = crow.data() + from;
        const int* ids = cid.data() + from;
        const double* vals = cval.data() + W * from;
        int* to_rows = crow.data() + at;
        int* to_ids = cid.data() + at;
        double* to_vals = cval.data() + W * at;
        const int diag_row = places[col_runs[c].pos].row;
        int w = 0, orig = 0, diag = -1;
        for (int i = 0, old_len = col_runs[c].len; i < old_len; ++i) {
            const int row = rows[i];
            if (row == 0)
                continue;
            orig += i < col_runs[c].orig ? 1 : 0;
            diag = row == diag_row ? w : diag;
            to_rows[w] = row;
            to_ids[w] = ids[i];
            to_vals[W * static_cast<size_t>(w)] = vals[W * static_cast<size_t>(i)];
            if (Complex)
                to_vals[W * static_cast<size_t>(w) + 1] = vals[W * static_cast<size_t>(i) + 1];
            ++w;
        }
        col_runs[c].len = w;
        col_runs[c].orig = orig;
        col_runs[c].dead = 0;
        places[col_runs[c].pos].diag = diag;
    } else {
        std::copy(crow.begin() + static_cast<long>(from),
                  crow.begin() + static_cast<long>(from + len),
                  crow.begin() + static_cast<long>(at));
        std::copy(cid.begin() + static_cast<long>(from),
                  cid.begin() + static_cast<long>(from + len), cid.begin() + static_cast<long>(at));
        std::copy(cval.begin() + static_cast<long>(from * W),
                  cval.begin() + static_cast<long>((from + len) * W),
                  cval.begin() + static_cast<long>(at * W));
    }
    col_runs[c].beg = static_cast<int>(at);
    col_runs[c].cap = cap;
    note_placed_column(c);
}

template <bool Complex> bool engine<Complex>::compact_pool(size_t more) {
    // A column that moves to the pool's end, or is eliminated, leaves its room behind: before
    // the pool grows, the columns still holding entries slide to its front in pool order, each
    // with its entries as they are and its room, when that leaves the pool at most nine tenths
    // full (the pages a pool reaches stay its own until the steps end, so it grows only when it
    // must). Only where the columns sit changes, never what they hold.
    size_t room = more;
    for (int c = 1; c <= n; ++c)
        if (col_runs[c].len > 0)
            room += static_cast<size_t>(col_runs[c].cap);
    if (10 * room > 9 * crow.capacity())
        return false;
    // The pool order is the placing order of the entries still at their column's start (a
    // column's older places come before its present one, and are passed over).
    size_t w = 0, kept = 0;
    for (const placed_list at : column_order) {
        column_run& run = col_runs[at.list];
        if (run.beg != at.beg || run.len == 0)
            continue;
        const size_t from = static_cast<size_t>(run.beg);
        const size_t len = static_cast<size_t>(run.len);
        std::copy(crow.begin() + static_cast<long>(from),
                  crow.begin() + static_cast<long>(from + len),
                  crow.begin() + static_cast<long>(w));
        std::copy(cid.begin() + static_cast<long>(from),
                  cid.begin() + static_cast<long>(from + len), cid.begin() + static_cast<long>(w));
        std::copy(cval.begin() + static_cast<long>(from * W),
                  cval.begin() + static_cast<long>((from + len) * W),
                  cval.begin() + static_cast<long>(w * W));
        run.beg = static_cast<int>(w);
        column_order[kept++] = placed_list{run.beg, at.list};
        w += static_cast<size_t>(run.cap);
    }
    column_order.resize(kept);
    for (int c = 1; c <= n; ++c)
        if (col_runs[c].len == 0)
            col_runs[c].beg = col_runs[c].cap = 0;
    crow.resize(w);
    cid.resize(w);
    cval.resize(w * W);
    ++pool_compactions;
    return true;
}

template <bool Complex> bool engine<Complex>::compact_rows(size_t more) {
    // As the column pool (compact_pool): the rows' lists still to be read (those made, from the
    // step's pivot row on) slide to the front in pool order, as they are, each with its room.
    size_t room = more;
    for (int r = 1; r <= n; ++r)
        if (row_runs[r].beg >= 0 && row_runs[r].pos >= step)
            room += static_cast<size_t>(row_caps[r]);
    if (3 * room > 2 * rcol.capacity())
        return false;
    size_t w = 0, kept = 0;
    for (const placed_list at : row_order) {
        const int r = at.list;
        if (row_runs[r].beg != at.beg || row_runs[r].pos < step)
            continue;
        const auto from = rcol.begin() + row_runs[r].beg;
        std::copy(from, from + row_runs[r].len, rcol.begin() + static_cast<long>(w));
        row_runs[r].beg = static_cast<int>(w);
        row_order[kept++] = placed_list{row_runs[r].beg, r};
        w += static_cast<size_t>(row_caps[r]);
    }
    row_order.resize(kept);
    // The rows done, and those made without room (not in the order, and empty), start at the
    // front.
    for (int r = 1; r <= n; ++r) {
        if (row_runs[r].beg >= 0 && (row_runs[r].pos < step || row_caps[r] == 0)) {
            row_runs[r].beg = row_runs[r].len = 0;
            row_caps[r] = 0;
        }
    }
    rcol.resize(w);
    ++pool_compactions;
    ++row_compactions;
    return true;
}

template <bool Complex> void engine<Complex>::move_row(int r) {
    // Move the row to the end, dropping the columns that have left the active matrix.
    int kept = 0;
    const int b = row_runs[r].beg;
    for (int k = 0; k < row_runs[r].len; ++k) {
        const int j = rcol[static_cast<size_t>(b + k)];
        if (col_runs[j].pos >= step)
            rcol[static_cast<size_t>(b + kept++)] = j;
    }
    row_runs[r].len = kept;
    const int cap = kept + kept / 2 + 4;
    if (glCompactPools && rcol.size() + static_cast<size_t>(cap) > rcol.capacity())
        compact_rows(static_cast<size_t>(cap));
    const size_t at = rcol.size();
    const int from = row_runs[r].beg;
    rcol.resize(at + static_cast<size_t>(cap));
    std::copy(rcol.begin() + from, rcol.begin() + from + kept,
              rcol.begin() + static_cast<long>(at));
    row_runs[r].beg = static_cast<int>(at);
    row_runs[r].len = kept;
    row_caps[r] = cap;
    note_placed_row(r);
}

// --- pivot searches: the rules of the list form (spPivot.cpp), on positions ---

template <bool Complex> double engine<Complex>::largest_other_in_column(int p_col, int p_row) {
    const int c = places[p_col].col, row = places[p_row].row;
    const int* r = crow.data() + col_runs[c].beg;
    const double* v = cval.data() + W * static_cast<size_t>(col_runs[c].beg);
    double largest = 0.0, whole = 0.0;
    searched += col_runs[c].len;
    // Rows from the elimination limit on are never pivot rows, so they take no part in the
    // threshold test either: a border row larger than every pivot row of its column must not
    // make the column look singular.
    // Without border rows every row is one (an entry gone has row 0 and value 0, which never
    // counts), and the walk reads no row's record.
    const int len = col_runs[c].len;
    if (!Complex && limit > n)
        return largest_other_real(r, v, len, row, column_bound[static_cast<size_t>(c)]);
    if (limit > n) {
        for (int k = 0; k < len; ++k) {
            const double m = mag(v + W * static_cast<size_t>(k));
            if (m > whole)
                whole = m;
            if (r[k] != row && m > largest)
                largest = m;
        }
    } else {
        for (int k = 0; k < len; ++k) {
            const double m = mag(v + W * static_cast<size_t>(k));
            if (m > whole)
                whole = m;
            if (r[k] != row && row_runs[r[k]].pos < limit && m > largest)
                largest = m;
        }
    }
    column_bound[static_cast<size_t>(c)] = whole;
    return largest;
}

template <bool Complex> int engine<Complex>::product_one_test(const double* d, int p) {
    // The one other active element of column p, and of row p. With a product of 1 and the
    // diagonal present, row p holds at most one other active element (its count may include a
    // right-hand side entry instead), so the test, which needs the two to face each other, looks
    // for it only in the column that faces the column's element: where the list form's first
    // element of the row would have to be.
    const int row = places[p].row, col = places[p].col;
    const int* rows = crow.data() + col_runs[col].beg;
    int other = 0, in_col_at = -1;
    for (int k = 0, len = col_runs[col].len; k < len; ++k, ++searched)
        if (rows[k] != row && rows[k] != 0) {
            other = rows[k];
            in_col_at = k;
            break;
        }
    if (other == 0)
        return 0;
    const int facing = places[row_runs[other].pos].col;
    const int in_row_at = find_in_column(facing, row);
    searched += in_row_at < 0 ? col_runs[facing].len : in_row_at + 1;
    if (in_row_at < 0)
        return 0;
    const double a = mag(value_at(facing, in_row_at)), b = mag(value_at(col, in_col_at));
    if (!(mag(d) >= (a > b ? a : b)))
        return 0;
    taken_at_once = true;
    pair_row = other;
    pair_column = facing;
    pair_u_at = in_row_at;
    return 1;
}

template <bool Complex> bool engine<Complex>::accept(int p) {
    const double d = mag(diagonal(p));
    // The bound is at or above every magnitude of the column, the other entries' largest too.
    if (d > rel_threshold * column_bound[static_cast<size_t>(places[p].col)])
        return true;
    return d > rel_threshold * largest_other_in_column(p, p);
}

template <bool Complex> void engine<Complex>::make_preset() {
    // The active matrix of the step: position p (step .. limit-1) is node p - step; entry
    // (r, c) joins the positions of row r and column c.
    symmetric_pattern g;
    g.n = limit - step;
    g.start.assign(static_cast<size_t>(g.n) + 1, 0);
    auto each_edge = [&](auto&& visit) {
        for (int c = 1; c <= n; ++c) {
            const int pc = col_runs[c].pos;
            if (pc >= limit || pc < step)
                continue;
            const int* rows = crow.data() + col_runs[c].beg;
            for (int k = 0, len = col_runs[c].len; k < len; ++k) {
                if (rows[k] == 0)
                    continue;
                const int pr = row_runs[rows[k]].pos;
                if (pr < limit && pr >= step && pr != pc)
                    visit(pr - step, pc - step);
            }
        }
    };
    each_edge([&](int a, int b) {
        ++g.start[static_cast<size_t>(a) + 1];
        ++g.start[static_cast<size_t>(b) + 1];
    });
    for (int i = 0; i < g.n; ++i)
        g.start[static_cast<size_t>(i) + 1] += g.start[static_cast<size_t>(i)];
    g.adjacent.resize(static_cast<size_t>(g.start[static_cast<size_t>(g.n)]));
    {
        std::vector<int> at(g.start.begin(), g.start.end() - 1);
        each_edge([&](int a, int b) {
            g.adjacent[static_cast<size_t>(at[static_cast<size_t>(a)]++)] = b;
            g.adjacent[static_cast<size_t>(at[static_cast<size_t>(b)]++)] = a;
        });
    }
    minimum_degree_work work;
    const std::vector<int> order = minimum_degree_order(g, &work);
    searched += work.visited;
    preset_lower = work.lower_entries;
    preset.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        preset[k] = places[static_cast<size_t>(order[k] + step)].col;
    preset_at = 0;
    preset_made = true;
}

template <bool Complex> int engine<Complex>::preset_pivot() {
    // A diagonal whose row or column holds nothing else makes no fill wherever it is taken,
    // nor does one of product 1 whose two other entries face each other, and the symmetrised
    // pattern sees neither: the pair of a voltage source's row and the node it drives is one
    // edge from every node of that node's net, but its row holds the one entry. Such diagonals
    // go first, as the search takes them, and the order is made from the active matrix they
    // leave (a hub they held would otherwise order its net's nodes as though it were still
    // there; a ladder never needs the order at all).
    if (indexed) {
        ++searched;
        int p = value_of_position(step) == 0 ? step : 0;
        if (p == 0 && step + 1 < limit)
            p = zero_products->rightmost(step + 1, limit - 1);
        if (p != 0 && value_of_position(p) == 0 && accept(p))
            return p;
        p = value_of_position(step) == 1 ? step : 0;
        if (p == 0 && step + 1 < limit)
            p = low_products->rightmost(step + 1, limit - 1);
        if (p != 0 && value_of_position(p) == 1 && product_one_test(diagonal(p), p) == 1)
            return p;
    }
    if (!preset_made)
        make_preset();
    // Diagonal pivoting keeps each position's row and column together, so a column's
    // position names its diagonal; columns already eliminated are passed over. A turn whose
    // diagonal fails the thresholds is given up: the position stays for the searches of the
    // steps after the order is used up (or one that takes it earlier), and each turn is
    // looked at once, so one diagonal that never passes cannot send every later step to the
    // search.
    for (;;) {
        while (preset_at < preset.size() && col_runs[preset[preset_at]].pos < step)
            ++preset_at;
        if (preset_at == preset.size())
            return 0;
        ++searched;
        const int p = col_runs[preset[preset_at]].pos;
        const double* d = diagonal(p);
        if (d != nullptr && mag(d) > abs_threshold && accept(p))
            return p;
        ++preset_at;
    }
}

template <bool Complex> int engine<Complex>::indexed_quick_search() {
    int minimum = csLargestInt;
    int candidate = 0;
    ++searched;
    if (value_of_position(step) < minimum) {
        if (product(step) == 1 && product_one_test(diagonal(step), step) == 1)
            return step;
        candidate = step;
        minimum = product(step);
    }
    int hi = limit - 1;
    // The tree's walk from the right meets the rightmost position of product 0 or 1 as a new
    // minimum (every position right of it has more), and after a 1 only a 0 can follow.
    if (minimum > 1) {
        const int p = low_products->rightmost(step + 1, hi);
        if (p != 0) {
            if (product(p) == 1 && product_one_test(diagonal(p), p) == 1)
                return p;
            candidate = p;
            minimum = product(p);
            hi = p - 1;
        }
    }
    if (minimum == 1) {
        const int p = zero_products->rightmost(step + 1, hi);
        if (p != 0) {
            candidate = p;
            minimum = 0;
        }
    }
    if (minimum > 1) {
        // No position of product 0 or 1: the tree's rightmost position of the least product
        // below the minimum. The tree holds the product of every position after the step it
        // names (the steps refresh each position they change), so that this is where a walk
        // taking each new minimum as its bound ends, and no product there is 1.
        update_tree();
        const int least = tree->rightmost_least_below(step + 1, hi, minimum);
        if (least != 0) {
            ++searched;
            candidate = least;
        }
    }
    return candidate != 0 && accept(candidate) ? candidate : 0;
}

template <bool Complex> int engine<Complex>::quick_diagonal_search() {
    int* products = frame->MarkowitzProduct;
    products[limit] = products[step]; // position limit stands for step, so step is looked at first
    products[step - 1] = -1;          // sentinel that ends the walk
    if (indexed)
        return indexed_quick_search();

    int minimum = csLargestInt;
    int candidate = 0;
    int p = limit + 1;
    for (;;) {
        do {
            --p;
            ++searched;
        } while (products[p] >= minimum);
        if (p == step - 1)
            break;
        const int position = p == limit ? step : p;
        const double* d = diagonal(position);
        if (d == nullptr)
            continue;
        if (mag(d) <= abs_threshold)
            continue;
        if (products[p] == 1 && product_one_test(d, position) == 1)
            return position;
        candidate = position;
        minimum = products[p];
    }
    return candidate != 0 && accept(candidate) ? candidate : 0;
}

template <bool Complex> int engine<Complex>::diagonal_search() {
    int* products = frame->MarkowitzProduct;
    products[limit] = products[step];
    if (indexed)
        update_tree();
    int minimum = csLargestInt;
    long ties = 0;
    double best_ratio = 0.0;
    int choice = 0;
    // The positions limit (standing for step), then limit-1 down to step+1. With the product
    // tree only those whose product can pass are visited: the tree holds the product of every
    // position with a usable diagonal, so it passes over exactly the positions the walk skips.
    for (int p = limit; p > step; --p) {
        ++searched;
        if (indexed && p < limit && minimum < csLargestInt) {
            p = tree->rightmost_below(step + 1, p, minimum + 1);
            if (p == 0)
                break;
        }
        const int P = products[p];
        if (P > minimum)
            continue;
        const int position = p == limit ? step : p;
        const double* d = diagonal(position);
        if (d == nullptr)
            continue;
        const double d_mag = mag(d);
        if (d_mag <= abs_threshold)
            continue;
        const double largest = largest_other_in_column(position, position);
        if (!(d_mag > rel_threshold * largest))
            continue;
        const double ratio = largest / d_mag;
        if (P < minimum) {
            minimum = P;
            choice = position;
            best_ratio = ratio;
            ties = 0;
        } else {
            ++ties;
            if (ratio < best_ratio)
                choice = position;
            if (ties >= 5L * minimum)
                break;
            if (ratio < best_ratio)
                best_ratio = ratio;
        }
    }
    return choice;
}

template <bool Complex>
bool engine<Complex>::entire_matrix_search(int& pivot_col, int& pivot_offset) {
    const int* row_count = frame->RowCount;
    const int* col_count = frame->ColCount;
    int minimum = csLargestInt;
    long ties = 0;
    double best_ratio = 0.0;
    int choice_col = -1, choice_offset = -1;
    int largest_col = -1, largest_offset = -1;
    double largest_mag = 0.0;
    bool stop = false;

    for (int position = step; position < limit && !stop; ++position) {
        if (column_tree != nullptr && choice_col >= 0 && minimum < csLargestInt) {
            position = column_tree->leftmost_below(position, limit - 1, minimum + 1);
            if (position == 0)
                break;
        }
        ++searched;
        if (choice_col >= 0 && markowitz_product(least_row_count, col_count[position]) > minimum)
            continue;
        const int c = places[position].col;
        if (col_runs[c].len == 0)
            continue;
        // The threshold is relative to the rows that may be pivots (as in the diagonal searches).
        double column_max = 0.0;
        searched += col_runs[c].len;
        for (int k = 0; k < col_runs[c].len; ++k) {
            if (row_runs[crow[static_cast<size_t>(col_runs[c].beg + k)]].pos >= limit)
                continue;
            const double m = mag(value_at(c, k));
            if (m > column_max)
                column_max = m;
        }
        if (column_max == 0.0)
            continue;
        const double rel_bound = rel_threshold * column_max;
        const int cc = col_count[position];
        int least_count = csLargestInt; // of the rows met, for the column's floor
        in_list_order(c, [&](int k) {
            ++searched;
            const int rp = row_runs[crow[static_cast<size_t>(col_runs[c].beg + k)]].pos;
            least_count = row_count[rp] < least_count ? row_count[rp] : least_count;
            // Rows from the limit on belong to the border of a partitioned block and are never
            // pivoted on.
            if (rp >= limit)
                return true;
            const double m = mag(value_at(c, k));
            if (m > largest_mag) {
                largest_mag = m;
                largest_col = c;
                largest_offset = k;
            }
            const int P = markowitz_product(row_count[rp], cc);
            if (P <= minimum && m > rel_bound && m > abs_threshold) {
                const double ratio = column_max / m;
                if (P < minimum) {
                    minimum = P;
                    choice_col = c;
                    choice_offset = k;
                    best_ratio = ratio;
                    ties = 0;
                } else {
                    ++ties;
                    if (ratio < best_ratio) {
                        choice_col = c;
                        choice_offset = k;
                    }
                    if (ties >= 5L * minimum) {
                        stop = true;
                        return false;
                    }
                    if (ratio < best_ratio)
                        best_ratio = ratio;
                }
            }
            return true;
        });
        if (column_tree != nullptr && !stop) {
            // Every entry met: the least count is the column's floor.
            row_floor[static_cast<size_t>(c)] = least_count;
            column_tree->set(position, column_value(position));
        }
    }
    if (choice_col >= 0) {
        pivot_col = choice_col;
        pivot_offset = choice_offset;
        return true;
    }
    if (largest_col >= 0 && largest_mag > 0.0) {
        // Nothing passes the thresholds: the largest element is replaced by a tiny pivot.
        double* v = value_at(largest_col, largest_offset);
        v[0] = 1e-12;
        if (Complex)
            v[1] = 0.0;
        fallback = true;
        pivot_col = largest_col;
        pivot_offset = largest_offset;
        return true;
    }
    return false;
}

template <bool Complex> bool engine<Complex>::empty_step_pivot() {
    // The element (step, step) becomes 1e-12, made when missing (as a stamped element, which
    // the Markowitz counts do not see: it is eliminated at once).
    frame->Error = spOKAY;
    fallback = true;
    if (places[step].diag >= 0) {
        diagonal(step)[0] = 1e-12;
        return true;
    }
    const double v[2] = {1e-12, 0.0};
    column_bound[static_cast<size_t>(places[step].col)] =
        std::max(column_bound[static_cast<size_t>(places[step].col)], v[0]);
    const int id = new_id(0);
    ++frame->Elements;
    append_to_column(places[step].col, places[step].row, id, v);
    append_to_row(places[step].row, places[step].col);
    places[step].diag = col_runs[places[step].col].len - 1;
    return true;
}

template <bool Complex> void engine<Complex>::make_column_tree() {
    row_floor.assign(static_cast<size_t>(n) + 1, 0);
    std::vector<int> values(static_cast<size_t>(limit), csLargestInt);
    for (int p = step; p < limit; ++p) {
        const int c = places[static_cast<size_t>(p)].col;
        const int* rows = crow.data() + col_runs[c].beg;
        int least = csLargestInt;
        for (int k = 0, len = col_runs[c].len; k < len; ++k)
            if (rows[k] != 0) {
                const int count = frame->RowCount[row_runs[rows[k]].pos];
                least = count < least ? count : least;
            }
        searched += col_runs[c].len;
        // A column without entries is no candidate's: any floor does; 0 keeps its product low.
        row_floor[static_cast<size_t>(c)] = least == csLargestInt ? 0 : least;
        values[static_cast<size_t>(p)] = column_value(p);
    }
    column_tree = std::make_unique<product_tree>(n);
    column_tree->assign(values);
}

template <bool Complex> void engine<Complex>::update_column_tree() {
    // Counts fall only for the rows of the pivot column; those the step lowered, net of their
    // fill-ins, lower the floors of their columns.
    for (const auto& [row, before] : floor_rows) {
        const int now = frame->RowCount[row_runs[static_cast<size_t>(row)].pos];
        if (now >= before)
            continue;
        ensure_row(row);
        const int* cols = rcol.data() + row_runs[static_cast<size_t>(row)].beg;
        const int len = row_runs[static_cast<size_t>(row)].len;
        searched += len;
        for (int k = 0; k < len; ++k) {
            const int j = cols[k];
            const int p = col_runs[j].pos;
            if (p > step && p < limit && row_floor[static_cast<size_t>(j)] > now) {
                row_floor[static_cast<size_t>(j)] = now;
                floor_dirty.push_back(p);
            }
        }
    }
    floor_rows.clear();
    for (int p : floor_dirty)
        if (p > step && p < limit)
            column_tree->set(p, column_value(p));
    floor_dirty.clear();
}

// --- moving the pivot ---

template <bool Complex> void engine<Complex>::relabel_rows(int s, int r) {
    std::swap(places[s].row, places[r].row);
    row_runs[places[s].row].pos = s;
    row_runs[places[r].row].pos = r;
    std::swap(frame->RowCount[s], frame->RowCount[r]);
    std::swap(frame->IntToExtRow[s], frame->IntToExtRow[r]);
    if (frame->Translating) {
        frame->ExtToIntRow[frame->IntToExtRow[s]] = s;
        frame->ExtToIntRow[frame->IntToExtRow[r]] = r;
    }
}

template <bool Complex> void engine<Complex>::relabel_cols(int s, int c) {
    std::swap(places[s].col, places[c].col);
    col_runs[places[s].col].pos = s;
    col_runs[places[c].col].pos = c;
    std::swap(frame->ColCount[s], frame->ColCount[c]);
    std::swap(frame->IntToExtCol[s], frame->IntToExtCol[c]);
    if (frame->Translating) {
        frame->ExtToIntCol[frame->IntToExtCol[s]] = s;
        frame->ExtToIntCol[frame->IntToExtCol[c]] = c;
    }
}

template <bool Complex> void engine<Complex>::move_pivot(int r, int c) {
    const int s = step;
    int* products = frame->MarkowitzProduct;
    if (r == s && c == s)
        return;
    if (r == c) {
        // Symmetric exchange: the diagonal stays a diagonal.
        relabel_rows(s, r);
        relabel_cols(s, r);
        std::swap(products[s], products[r]);
        std::swap(places[s].diag, places[r].diag);
        return;
    }
    if (r != s) {
        relabel_rows(s, r);
        frame->OddInterchanges = !frame->OddInterchanges;
        set_product(r);
    }
    if (r != s && c == s) {
        find_diagonal(r);
    } else {
        relabel_cols(s, c);
        frame->OddInterchanges = !frame->OddInterchanges;
        set_product(c);
        find_diagonal(c);
        if (r != s)
            find_diagonal(r);
    }
    find_diagonal(s);
    set_product(s);
}

// --- elimination ---

template <bool Complex>
int engine<Complex>::invert_pivot(double* pivot, int s, const progress& report) {
    if (pivot[0] == 0.0 && (!Complex || pivot[1] == 0.0)) {
        frame->SingularRow = frame->IntToExtRow[s];
        frame->SingularCol = frame->IntToExtCol[s];
        frame->Error = spSINGULAR;
        report.not_finished();
        return spSINGULAR;
    }
    double pr, pi = 0.0;
    if (Complex)
        complex_reciprocal(pivot[0], pivot[1], pr, pi);
    else
        pr = 1.0 / pivot[0];
    if (non_finite(pr) || non_finite(pi)) {
        report.not_finished();
        return fail_non_finite(frame, s, s);
    }
    pivot[0] = pr;
    if (Complex)
        pivot[1] = pi;
    return spOKAY;
}

template <bool Complex>
int engine<Complex>::eliminate(const progress& report, std::vector<int>* touched) {
    const int s = step;
    const int pc = places[s].col, pr_row = places[s].row;
    ensure_row(pr_row);
    double* pivot = diagonal(s);
    if (const int code = invert_pivot(pivot, s, report); code != spOKAY)
        return code;
    const double pr = pivot[0], pi = Complex ? pivot[1] : 0.0;

    int* row_count = frame->RowCount;
    int* col_count = frame->ColCount;
    // The positions touched: at most one for each entry of the pivot column and of the pivot
    // row, so that the caller's list grows once and is written through a pointer.
    int* touched_at = nullptr;
    if (touched) {
        const size_t before = touched->size();
        touched->resize(before + static_cast<size_t>(col_runs[pc].len + row_runs[pr_row].len));
        touched_at = touched->data() + before;
    }

    // The pivot column: counts, scatter in list order, and out to the factors.
    // One loop over the list order (fill-ins newest first, then the entries of the start), so
    // that the body is inlined: the slots must follow the list order, which later decides the
    // order of the fill-ins.
    int k = 0;
    double pivot_column_bound = 0.0; // the largest magnitude of the slots
    fit_slots(col_runs[pc].len + 1); // and u's
    {
        const int* rows = crow.data() + col_runs[pc].beg;
        const double* vals = cval.data() + W * static_cast<size_t>(col_runs[pc].beg);
        const int len = col_runs[pc].len, newer = len - col_runs[pc].orig;
        eliminated += len;
        for (int i = 0; i < len; ++i) {
            const int at = i < newer ? len - 1 - i : i - newer;
            const int row = rows[at];
            if (row == 0)
                continue;
            const int rp = row_runs[row].pos;
            --row_count[rp];
            census_change(row_count[rp] + 1, row_count[rp]);
            if (rp <= s) {
                set_product(rp);
                continue;
            }
            // A slot: its row takes its product at the end of the step.
            if (column_tree)
                floor_rows.emplace_back(row, row_count[rp] + 1);
            if (touched)
                *touched_at++ = rp;
            ++k;
            const double* v = vals + W * static_cast<size_t>(at);
            const double m = mag(v);
            pivot_column_bound = m > pivot_column_bound ? m : pivot_column_bound;
            sval[W * static_cast<size_t>(k)] = v[0];
            if (Complex)
                sval[W * static_cast<size_t>(k) + 1] = v[1];
            slot_row[k] = row;
            slot_of[static_cast<size_t>(row)] = k;
        }
        const int* ids = cid.data() + col_runs[pc].beg;
        for (int at = 0; at < len; ++at)
            if (rows[at] != 0)
                emit(rows[at], pc, ids + at, vals + W * static_cast<size_t>(at));
    }
    col_runs[pc].len = col_runs[pc].orig = col_runs[pc].dead = 0;
    // The walks below meet u as a hit of the slot after the pivot column's, where a test of
    // each entry's row found it. Its scatter value is 0, so that its update leaves it as it is
    // (it leaves the column after the updates).
    const int u_slot = k + 1;
    if (met.size() <= static_cast<size_t>(u_slot))
        met.resize(static_cast<size_t>(u_slot) + 1, 0u);
    if (k > 0) {
        slot_of[static_cast<size_t>(pr_row)] = u_slot;
        sval[W * static_cast<size_t>(u_slot)] = 0.0;
        if (Complex)
            sval[W * static_cast<size_t>(u_slot) + 1] = 0.0;
    }

    // The pivot row: each of its columns is scaled, updated and filled.
    for (int q = 0; q < row_runs[pr_row].len; ++q) {
        const int j = rcol[static_cast<size_t>(row_runs[pr_row].beg + q)];
        const int cp = col_runs[j].pos;
        if (cp < s)
            continue; // a column eliminated earlier
        --col_count[cp];
        set_product(cp);
        if (cp == s)
            continue;
        if (touched)
            *touched_at++ = cp;
        if (column_tree)
            floor_dirty.push_back(cp);

        // One pass over the column finds u and the rows that meet the pivot column; the updates
        // follow once u is scaled, and the rows met are stamped only when some are not.
        int at_u = -1, matched = 0;
        eliminated += col_runs[j].len;
        if (k == 0) {
            at_u = find_in_column(j, pr_row);
        } else {
            // Without branches on the data: a row off the pivot column has slot 0 and writes its
            // hit into the place of the next one.
            fit_hits(col_runs[j].len);
            const int* rows = crow.data() + col_runs[j].beg;
            const int* slots = slot_of.data();
            int* hit = hit_offset.data();
            int* hit_slot = hit_t.data();
            int* at = slot_at.data();
            // The hits counted pointer-wide, the loop unrolled by two: two loads, three stores,
            // a compare and a subtract of its carry in this walk over every entry of the pivot
            // row's columns, where the steps spend the most.
            size_t hits = 0;
#pragma GCC unroll 2
            for (int i = 0, len = col_runs[j].len; i < len; ++i) {
                const int t = slots[rows[i]];
                hit[hits] = i;
                hit_slot[hits] = t;
                at[t] = i;
                hits += static_cast<size_t>(t != 0);
            }
            at_u = at[u_slot];
            matched = static_cast<int>(hits) - 1; // the pivot column's
        }
        if (q + 2 < row_runs[pr_row].len) {
            const int ahead = rcol[static_cast<size_t>(row_runs[pr_row].beg + q + 2)];
            __builtin_prefetch(crow.data() + col_runs[ahead].beg);
            __builtin_prefetch(cval.data() + W * static_cast<size_t>(col_runs[ahead].beg));
        }

        double* u = value_at(j, at_u);
        double ur, ui = 0.0;
        if (Complex) {
            ur = u[0] * pr - u[1] * pi;
            ui = u[0] * pi + u[1] * pr;
            u[1] = ui;
        } else {
            ur = u[0] * pr;
        }
        u[0] = ur;
        emit(pr_row, j, cid.data() + col_runs[j].beg + at_u, u);

        int* rows = crow.data() + col_runs[j].beg;
        int* ids = cid.data() + col_runs[j].beg;
        double* vals = cval.data() + W * static_cast<size_t>(col_runs[j].beg);
        {
            const double* y = sval.data();
            for (int m = 0, hits = k == 0 ? 0 : matched + 1; m < hits; ++m) {
                double* x = vals + W * static_cast<size_t>(hit_offset[static_cast<size_t>(m)]);
                const double* yt = y + W * static_cast<size_t>(hit_t[static_cast<size_t>(m)]);
                if (Complex) {
                    x[0] -= ur * yt[0] - ui * yt[1];
                    x[1] -= ur * yt[1] + ui * yt[0];
                } else {
                    x[0] -= ur * yt[0];
                }
            }
        }
        // The updated and the new entries are all within the grown bound.
        column_bound[static_cast<size_t>(j)] =
            grown_bound(column_bound[static_cast<size_t>(j)],
                        Complex ? mag2(ur, ui) : std::fabs(ur), pivot_column_bound);

        // u leaves the column.
        rows[at_u] = 0;
        vals[W * static_cast<size_t>(at_u)] = 0.0;
        if (Complex)
            vals[W * static_cast<size_t>(at_u) + 1] = 0.0;
        (void)ids;
        // Compacted once a quarter is gone: every walk of the column reads its dead entries.
        if (4 * ++col_runs[j].dead > col_runs[j].len)
            compact_column(j);
        if (k == 0)
            continue;
        if (matched == k)
            continue;

        // Rows of the pivot column not met above get a fill-in in this column.
        const unsigned stamp = next_stamp();
        {
            unsigned* marks = met.data();
            const int* hit_slot = hit_t.data();
            for (int m = 0; m <= matched; ++m)
                marks[hit_slot[m]] = stamp; // u's too, which no fill-in reads
        }
        eliminated += k;
        // Their room in the column and in the factor table is made once for all of them.
        const int fills = k - matched;
        reserve_in_column(j, fills);
        int id = new_ids(fills, 1);
        for (int t = 1; t <= k; ++t) {
            const int row = slot_row[t];
            if (met[static_cast<size_t>(t)] == stamp)
                continue;
            const double* yt = sval.data() + W * static_cast<size_t>(t);
            double v[2];
            if (Complex) {
                v[0] = -(ur * yt[0] - ui * yt[1]);
                v[1] = -(ur * yt[1] + ui * yt[0]);
            } else {
                v[0] = -ur * yt[0];
                v[1] = 0.0;
            }
            append_to_column(j, row, id++, v);
            append_to_row(row, j);
            const int rp = row_runs[row].pos;
            if (rp == cp)
                places[cp].diag = col_runs[j].len - 1;
            if (column_tree && row_floor[static_cast<size_t>(j)] > row_count[rp])
                row_floor[static_cast<size_t>(j)] = row_count[rp];
            ++row_count[rp];
            census_change(row_count[rp] - 1, row_count[rp]);
        }
        new_fillins += fills;
        frame->Fillins += fills;
        frame->Elements += fills;
        col_count[cp] += fills;
        set_product(cp);
    }
    // The slots' rows take their products once, from the counts their fill-ins left: nothing
    // in the step reads a product.
    for (int t = 1; t <= k; ++t) {
        slot_of[static_cast<size_t>(slot_row[t])] = 0;
        set_product(row_runs[slot_row[t]].pos);
    }
    slot_of[static_cast<size_t>(pr_row)] = 0;
    if (touched)
        touched->resize(static_cast<size_t>(touched_at - touched->data()));
    if (census != nullptr)
        census->remove(row_count[s]); // row s leaves the active part
    return spOKAY;
}

template <bool Complex>
int engine<Complex>::eliminate_facing_pair(const progress& report, int& other_position) {
    // The step eliminate takes for such a pivot, without its general walks: one slot (the other
    // row of the pivot column), one column updated (the one facing it, which holds the pivot
    // row's other entry), its diagonal updated or made. The counts, products, factors (in the
    // same order), pools and fill-ins come out as eliminate leaves them. The arrays are read
    // through local pointers: nothing here resizes them before the fill-in, if any.
    const int s = step;
    place* const at_place = places.data();
    column_run* const columns = col_runs.data();
    const int pc = at_place[s].col, pr_row = at_place[s].row;
    double* const pool_values = cval.data();
    int* const pool_rows = crow.data();
    const int* const pool_ids = cid.data();
    double* pivot = pool_values + W * static_cast<size_t>(columns[pc].beg + at_place[s].diag);
    if (const int code = invert_pivot(pivot, s, report); code != spOKAY)
        return code;
    const double pr = pivot[0], pi = Complex ? pivot[1] : 0.0;

    int* const row_count = frame->RowCount;
    int* const col_count = frame->ColCount;
    int* const products = frame->MarkowitzProduct;

    // The pivot column: both entries out to the factors in pool order, the other one's value
    // kept as the slot.
    const int other = pair_row;
    double y[2] = {0.0, 0.0};
    {
        const size_t beg = static_cast<size_t>(columns[pc].beg);
        const int* rows = pool_rows + beg;
        const int* ids = pool_ids + beg;
        const double* vals = pool_values + W * beg;
        eliminated += columns[pc].len;
        for (int at = 0, len = columns[pc].len; at < len; ++at) {
            const int row = rows[at];
            if (row == 0)
                continue;
            const double* v = vals + W * static_cast<size_t>(at);
            emit(row, pc, ids + at, v);
            if (row == other) {
                y[0] = v[0];
                if (Complex)
                    y[1] = v[1];
            }
        }
    }
    columns[pc].len = columns[pc].orig = columns[pc].dead = 0;
    // The two rows and the two columns lose their entry in the pivot's row or column: the pivot
    // row holds no other column than the facing one.
    const int q = row_runs[static_cast<size_t>(other)].pos;
    if (column_tree) {
        floor_rows.emplace_back(other, row_count[q]);
        floor_dirty.push_back(q);
    }
    --row_count[s];
    census_change(row_count[s] + 1, row_count[s]);
    --row_count[q];
    census_change(row_count[q] + 1, row_count[q]);
    --col_count[s];
    --col_count[q];
    products[s] = markowitz_product(row_count[s], col_count[s]);
    products[q] = markowitz_product(row_count[q], col_count[q]);

    const int j = pair_column;
    const int at_u = pair_u_at;
    const size_t beg = static_cast<size_t>(columns[j].beg);
    int* rows = pool_rows + beg;
    double* vals = pool_values + W * beg;
    const int at_x = at_place[q].diag; // the other row's entry there is the diagonal of q
    double* u = vals + W * static_cast<size_t>(at_u);
    double ur, ui = 0.0;
    if (Complex) {
        ur = u[0] * pr - u[1] * pi;
        ui = u[0] * pi + u[1] * pr;
        u[1] = ui;
    } else {
        ur = u[0] * pr;
    }
    u[0] = ur;
    emit(pr_row, j, pool_ids + beg + at_u, u);
    if (at_x >= 0) {
        double* x = vals + W * static_cast<size_t>(at_x);
        if (Complex) {
            x[0] -= ur * y[0] - ui * y[1];
            x[1] -= ur * y[1] + ui * y[0];
        } else {
            x[0] -= ur * y[0];
        }
    }
    column_bound[static_cast<size_t>(j)] = grown_bound(
        column_bound[static_cast<size_t>(j)], Complex ? mag2(ur, ui) : std::fabs(ur), mag(y));
    // u leaves the column.
    rows[at_u] = 0;
    vals[W * static_cast<size_t>(at_u)] = 0.0;
    if (Complex)
        vals[W * static_cast<size_t>(at_u) + 1] = 0.0;
    if (2 * ++columns[j].dead > columns[j].len)
        compact_column(j);
    if (at_x < 0) {
        // The other row meets no entry in this column: its diagonal is made as a fill-in.
        reserve_in_column(j, 1);
        double v[2];
        if (Complex) {
            v[0] = -(ur * y[0] - ui * y[1]);
            v[1] = -(ur * y[1] + ui * y[0]);
        } else {
            v[0] = -ur * y[0];
            v[1] = 0.0;
        }
        const int id = new_id(1);
        ++new_fillins;
        append_to_column(j, other, id, v);
        append_to_row(other, j);
        places[static_cast<size_t>(q)].diag = col_runs[static_cast<size_t>(j)].len - 1;
        if (column_tree && row_floor[static_cast<size_t>(j)] > row_count[q])
            row_floor[static_cast<size_t>(j)] = row_count[q];
        ++frame->Fillins;
        ++frame->Elements;
        ++row_count[q];
        census_change(row_count[q] - 1, row_count[q]);
        ++col_count[q];
        set_product(q);
    }
    if (census != nullptr)
        census->remove(row_count[s]); // row s leaves the active part
    other_position = q;
    return spOKAY;
}

// --- the minimum-degree order's steps, column by column ---

template <bool Complex>
bool engine<Complex>::factor_in_preset_order(progress& report, long& ratio) {
    // Diagonal pivoting in an order fixed up front needs no search and no active matrix: each
    // column in its turn is solved against the lower factor of the turns before it (the rows it
    // reaches through that factor are found by a depth-first walk, in an order that lets each
    // update follow the ones it depends on), and its diagonal is then held to the thresholds as
    // the search's turn would be. The arithmetic is a refactorisation's, where the steps'
    // right-looking updates walk the columns of every pivot row and grow the pools. A diagonal
    // that fails waits until the other turns are done and is tried once more; failing again,
    // the whole of this is given up for the steps' search from the step it began at, whose
    // state is left as it was: the engine's maps, counts and pools are written only once every
    // column has passed. The factor table is written on the way: the search's steps write
    // every entry of the active matrix again, and the ids of the new entries are handed back.
    const int s0 = step;
    std::vector<int> turns;
    turns.reserve(static_cast<size_t>(limit - s0));
    for (int c : preset)
        if (col_runs[c].pos >= s0)
            turns.push_back(c);
    if (static_cast<int>(turns.size()) != limit - s0)
        return false;
    const size_t ids_before = new_count;
    const int bad_row_before = bad_row, bad_col_before = bad_col;
    const bool keep = keep_early && !Complex;
    keep_early = false;
    if (!keep)
        std::vector<int>().swap(early_ids);
    const auto give_up = [&] {
        if (keep) {
            active_vector<int>(kept_row.get_allocator()).swap(kept_row);
            active_vector<double>(kept_val.get_allocator()).swap(kept_val);
            std::vector<size_t>().swap(kept_start);
            std::vector<int>().swap(early_ids);
        }
        new_count = ids_before;
        while (!made_ids.empty() && static_cast<size_t>(made_ids.back()) >= found + ids_before)
            made_ids.pop_back();
        bad_row = bad_row_before;
        bad_col = bad_col_before;
        preset_given_up = true;
        return false;
    };

    const size_t rows = static_cast<size_t>(n) + 1;
    // Of each row, side by side since the walk reads both of every row it meets: the turn it is
    // the pivot row of (-1 not yet) and the last column whose walk reached it. Outside a
    // column's work a row's value (x) is zero and its entry id -1, so that a column starts
    // without clearing the rows it reaches.
    struct row_state {
        int step = -1;
        unsigned mark = 0;
    };
    std::vector<row_state> row(rows);
    std::vector<double> x(W * rows);
    std::vector<int> entry_id(rows, -1);
    // The lower factor by turn (rows and values, the pivot left out) and the reciprocal pivots.
    std::vector<size_t> lower_start{0};
    // Where the depth-first walk stops in each turn's lower factor (symmetric pruning, Eisenstat
    // and Liu): once turn j's lower factor holds the pivot row of a later turn k whose column
    // reached j, every row of j's factor that was no pivot row then is in k's factor as well, so
    // the walk through j need not go past the rows that were; those are moved to the front.
    // Pruned or not, the updates read the whole factor.
    std::vector<size_t> walk_end;
    std::vector<unsigned char> pruned;
    std::vector<int> lower_row;
    std::vector<double> lower_val, inverse;
    std::vector<int> sequence, fills_of;
    // The rows a column reaches (pattern) and the pivot rows among them as their walks finish
    // (finished), each filled up to its count; the walk's stack holds, per pivot row on it,
    // where it goes on and where it stops in that row's factor. They grow as the columns need
    // and are written by place: appends are the walk's inner step.
    std::vector<int> pattern(64), finished(64);
    struct walk_frame {
        int row;
        size_t at, end;
    };
    std::vector<walk_frame> walk(64);
    sequence.reserve(turns.size());
    fills_of.reserve(turns.size());
    lower_start.reserve(turns.size() + 1);
    walk_end.reserve(turns.size());
    pruned.reserve(turns.size());
    inverse.reserve(W * turns.size());
    // The factors of the turns fit in the order's symmetric factor (its two triangles) unless
    // a turn waits: room for them at once, since the table's growth copies it several times
    // over, and room not written to costs no memory.
    const size_t lower_hint = static_cast<size_t>(preset_lower);
    if (id_count() + 2 * lower_hint > out.capacity())
        out.reserve(id_count() + 2 * lower_hint);
    lower_row.reserve(lower_hint);
    lower_val.reserve(W * lower_hint);
    if (keep) {
        size_t active = 0;
        for (int c : turns)
            active += static_cast<size_t>(col_runs[c].len);
        kept_row.reserve(active + 2 * lower_hint);
        kept_val.reserve(active + 2 * lower_hint);
        kept_start.reserve(turns.size() + 1);
        kept_start.assign(1, 0);
    }
    // The fill-in limit as the steps apply it after each one; its warnings wait for the
    // result, so that a give-up prints nothing twice.
    struct warning {
        size_t turn;
        long fills, ratio, elements, others;
    };
    std::vector<warning> warnings;
    const long others = frame->Elements - frame->Fillins;
    long fills = frame->Fillins, grown = ratio;
    int raises = 0;
    unsigned stamp = 0;

    // 1: the column took its turn; 0: its diagonal failed the thresholds; -1: give up.
    const auto factor_column = [&](int c) -> int {
        ++stamp;
        size_t reached = 0, done = 0;
        const int* col_rows = crow.data() + col_runs[c].beg;
        const int* col_ids = cid.data() + col_runs[c].beg;
        const double* col_vals = cval.data() + W * static_cast<size_t>(col_runs[c].beg);
        const int len = col_runs[c].len;
        row_state* state = row.data();
        double* xs = x.data();
        for (int i = 0; i < len; ++i) {
            const int r = col_rows[i];
            if (r == 0 || state[r].mark == stamp)
                continue;
            state[r].mark = stamp;
            if (reached == pattern.size())
                pattern.resize(2 * reached);
            pattern[reached++] = r;
            if (state[r].step < 0)
                continue;
            size_t depth = 0;
            {
                const size_t j = static_cast<size_t>(state[r].step);
                walk[depth++] = walk_frame{r, lower_start[j], walk_end[j]};
            }
            while (depth > 0) {
                walk_frame& top = walk[depth - 1];
                const size_t from = top.at;
                size_t at = from;
                const size_t end = top.end;
                int deeper = 0;
                while (at < end) {
                    const int t = lower_row[at++];
                    if (state[t].mark == stamp)
                        continue;
                    state[t].mark = stamp;
                    if (reached == pattern.size())
                        pattern.resize(2 * reached);
                    pattern[reached++] = t;
                    if (state[t].step >= 0) {
                        deeper = t;
                        break;
                    }
                }
                eliminated += static_cast<long long>(at - from);
                top.at = at;
                if (deeper != 0) {
                    if (depth == walk.size())
                        walk.resize(2 * depth);
                    const size_t j = static_cast<size_t>(state[deeper].step);
                    walk[depth++] = walk_frame{deeper, lower_start[j], walk_end[j]};
                } else {
                    if (done == finished.size())
                        finished.resize(2 * done);
                    finished[done++] = top.row;
                    --depth;
                }
            }
        }
        const int* reached_rows = pattern.data();
        // A column that does not take its turn leaves its rows' values and ids as it found them.
        const auto clear = [&] {
            for (size_t p = 0; p < reached; ++p) {
                const int r = reached_rows[p];
                entry_id[static_cast<size_t>(r)] = -1;
                for (size_t w = 0; w < W; ++w)
                    xs[W * static_cast<size_t>(r) + w] = 0.0;
            }
        };
        for (int i = 0; i < len; ++i) {
            const int r = col_rows[i];
            if (r == 0)
                continue;
            if (entry_id[static_cast<size_t>(r)] >= 0)
                return -1; // a row twice in the column: the search keeps both entries
            entry_id[static_cast<size_t>(r)] = col_ids[i];
            xs[W * static_cast<size_t>(r)] = col_vals[W * static_cast<size_t>(i)];
            if (Complex)
                xs[W * static_cast<size_t>(r) + W - 1] = col_vals[W * static_cast<size_t>(i) + 1];
        }
        // The updates, each pivot row's after those of the rows it depends on.
        const int* lower_rows = lower_row.data();
        const double* lower_vals = lower_val.data();
        for (size_t q = done; q-- > 0;) {
            const int v = finished[q];
            const size_t j = static_cast<size_t>(state[v].step);
            // The walk read the rows of the next update's factor, not its values.
            if (q > 0) {
                const int later = state[finished[q - 1]].step;
                __builtin_prefetch(lower_vals + W * lower_start[static_cast<size_t>(later)]);
            }
            double* xv = xs + W * static_cast<size_t>(v);
            const double* inv = inverse.data() + W * j;
            double ur, ui = 0.0;
            if (Complex) {
                ur = xv[0] * inv[0] - xv[1] * inv[1];
                ui = xv[0] * inv[1] + xv[1] * inv[0];
                xv[1] = ui;
            } else {
                ur = xv[0] * inv[0];
            }
            xv[0] = ur;
            const size_t b = lower_start[j], end = lower_start[j + 1];
            // Most of the column's work: unrolled, the loop's own steps cost a quarter.
#pragma GCC unroll 4
            for (size_t e = b; e < end; ++e) {
                double* xt = xs + W * static_cast<size_t>(lower_rows[e]);
                const double* y = lower_vals + W * e;
                if (Complex) {
                    xt[0] -= ur * y[0] - ui * y[1];
                    xt[1] -= ur * y[1] + ui * y[0];
                } else {
                    xt[0] -= ur * y[0];
                }
            }
            eliminated += static_cast<long long>(end - b);
        }
        // The thresholds of the search's turn, against the rows not yet pivot rows.
        const int diagonal_row = places[static_cast<size_t>(col_runs[c].pos)].row;
        searched += static_cast<long long>(reached);
        if (state[diagonal_row].mark != stamp) {
            clear();
            return 0;
        }
        double largest = 0.0;
        int new_entries = 0;
        size_t lower_entries = 0;
        for (size_t p = 0; p < reached; ++p) {
            const int r = reached_rows[p];
            if (r != diagonal_row && state[r].step < 0) {
                const double m = mag(xs + W * static_cast<size_t>(r));
                largest = m > largest ? m : largest;
                ++lower_entries;
            }
            new_entries += entry_id[static_cast<size_t>(r)] < 0 ? 1 : 0;
        }
        const double* d = xs + W * static_cast<size_t>(diagonal_row);
        if (!(mag(d) > abs_threshold && mag(d) > rel_threshold * largest)) {
            clear();
            return 0;
        }
        double inv[2] = {0.0, 0.0};
        if (Complex)
            complex_reciprocal(d[0], d[1], inv[0], inv[1]);
        else
            inv[0] = 1.0 / d[0];
        if (non_finite(inv[0]) || non_finite(inv[1]))
            return -1; // the search's steps report it
        int id = new_entries > 0 ? new_ids(new_entries, 1) : 0;
        // The column's entries and its lower factor go in by place, their room made at once.
        const size_t kept_at = keep ? kept_row.size() : 0;
        if (keep) {
            kept_row.resize(kept_at + reached);
            kept_val.resize(kept_at + reached);
        }
        size_t lower_at = lower_row.size();
        lower_row.resize(lower_at + lower_entries);
        lower_val.resize(W * (lower_at + lower_entries));
        for (size_t p = 0; p < reached; ++p) {
            const int r = reached_rows[p];
            int& eid = entry_id[static_cast<size_t>(r)];
            if (eid < 0)
                eid = id++;
            double* v = xs + W * static_cast<size_t>(r);
            const double* factor = r == diagonal_row ? inv : v;
            const bool below = r != diagonal_row && state[r].step < 0;
            if (keep) {
                // Below the pivot the core holds the multiplier, whose reciprocal pivot is at
                // hand here (write_core_from_turns).
                kept_row[kept_at + p] = r;
                kept_val[kept_at + p] = below ? v[0] * inv[0] : factor[0];
                note_finite(r, c, factor);
            } else {
                emit(r, c, &eid, factor);
            }
            eid = -1;
            if (below) {
                lower_row[lower_at] = r;
                for (size_t w = 0; w < W; ++w)
                    lower_val[W * lower_at + w] = v[w];
                ++lower_at;
            }
            for (size_t w = 0; w < W; ++w)
                v[w] = 0.0;
        }
        lower_start.push_back(lower_row.size());
        walk_end.push_back(lower_row.size());
        pruned.push_back(0);
        inverse.push_back(inv[0]);
        if (Complex)
            inverse.push_back(inv[1]);
        state[diagonal_row].step = static_cast<int>(sequence.size());
        for (size_t f = 0; f < done; ++f) {
            const size_t j = static_cast<size_t>(state[finished[f]].step);
            if (pruned[j] != 0)
                continue;
            const size_t b = lower_start[j], end = lower_start[j + 1];
            size_t e = b;
            while (e < end && lower_row[e] != diagonal_row)
                ++e;
            eliminated += static_cast<long long>(e - b);
            if (e == end)
                continue;
            size_t front = b;
            for (e = b; e < end; ++e)
                if (state[lower_row[e]].step >= 0) {
                    std::swap(lower_row[e], lower_row[front]);
                    for (size_t w = 0; w < W; ++w)
                        std::swap(lower_val[W * e + w], lower_val[W * front + w]);
                    ++front;
                }
            walk_end[j] = front;
            pruned[j] = 1;
        }
        sequence.push_back(c);
        if (keep)
            kept_start.push_back(kept_row.size());
        fills_of.push_back(new_entries);
        fills += new_entries;
        while (fills > grown * others) {
            warnings.push_back(warning{sequence.size() - 1, fills, grown, others + fills, others});
            if (!frame->FillLimitGrows || grown == INT_MAX)
                return -1; // the steps' search fails as it would have
            grown = grown <= 0 ? 1 : (grown > INT_MAX / 2 ? INT_MAX : 2 * grown);
            ++raises;
        }
        return 1;
    };

    std::vector<int> waiting;
    for (size_t k = 0; k < turns.size(); ++k) {
        // The turns visit the columns out of their order in memory: the run of the column three
        // turns on, the entries of the one after next and the states of the next one's rows
        // are fetched while this one is factored.
        if (k + 3 < turns.size())
            __builtin_prefetch(&col_runs[turns[k + 3]]);
        if (k + 2 < turns.size()) {
            const int beg = col_runs[turns[k + 2]].beg;
            __builtin_prefetch(crow.data() + beg);
            __builtin_prefetch(cid.data() + beg);
            __builtin_prefetch(cval.data() + W * static_cast<size_t>(beg));
        }
        if (k + 1 < turns.size()) {
            const column_run& ahead = col_runs[turns[k + 1]];
            const int* rows_ahead = crow.data() + ahead.beg;
            for (int i = 0; i < ahead.len; ++i)
                __builtin_prefetch(&row[static_cast<size_t>(rows_ahead[i])]);
        }
        const int c = turns[k];
        const int taken = factor_column(c);
        if (taken < 0)
            return give_up();
        if (taken == 0)
            waiting.push_back(c);
    }
    for (int c : waiting)
        if (factor_column(c) != 1)
            return give_up();

    // Every column passed: the positions, counts and pools as the steps would leave them.
    const int steps = limit - 1;
    size_t printed = 0;
    for (size_t k = 0; k < sequence.size(); ++k) {
        step = s0 + static_cast<int>(k);
        report.step();
        const int c = sequence[k];
        const int p = col_runs[c].pos;
        move_pivot(p, p);
        column_entries[static_cast<size_t>(c)] += fills_of[k];
        col_runs[c].len = col_runs[c].orig = col_runs[c].dead = 0;
        if (step == steps)
            report.done();
        for (; printed < warnings.size() && warnings[printed].turn == k; ++printed) {
            const warning& w = warnings[printed];
            std::printf("\n\n Warning: Fill-in (%ld) is greater than %ld times of nonzeros (%ld).",
                        w.fills, w.ratio, w.others);
            std::printf("  [ Fillins=%ld, Elements=%ld, Nonzeros=(Elements-Fillins)=%ld ]\n",
                        w.fills, w.elements, w.others);
        }
    }
    const int added = static_cast<int>(fills - frame->Fillins);
    new_fillins += added;
    frame->Fillins += added;
    frame->Elements += added;
    ratio = grown;
    frame->FillLimitRaises += raises;
    preset_steps += static_cast<long long>(sequence.size());
    preset_waits += static_cast<long long>(waiting.size());
    if (keep) {
        turns_kept = true;
        kept_col = std::move(sequence);
    }
    return true;
}

// --- the result in the records ---

template <typename V> void release_vector(V& v) {
    V().swap(v);
}

template <bool Complex> void engine<Complex>::release_active_matrix() {
    // What lay_out reads stays: the factor table, the record table and the positions of the
    // original rows and columns, taken out of their runs into plain maps (the lay-out reads
    // little else per entry).
    // The maps are made once the pools are gone, in the room they leave.
    release_vector(row_caps);
    release_vector(crow);
    release_vector(cid);
    release_vector(cval);
    release_vector(rcol);
    release_vector(places);
    release_vector(column_bound);
    release_vector(met);
    release_vector(sval);
    release_vector(slot_row);
    release_vector(slot_at);
    release_vector(slot_of);
    release_vector(hit_offset);
    release_vector(hit_t);
    row_position.resize(row_runs.size());
    for (size_t r = 0; r < row_runs.size(); ++r)
        row_position[r] = row_runs[r].pos;
    release_vector(row_runs);
    col_position.resize(col_runs.size());
    for (size_t c = 0; c < col_runs.size(); ++c)
        col_position[c] = col_runs[c].pos;
    release_vector(col_runs);
}

template <bool Complex>
template <typename ById, typename ByAddress>
void engine<Complex>::record_moves(ById record, ByAddress at, const pool_vector<placed>& order) {
    // Each record the ordering found is told, in its row field, the place in address order of
    // the record that takes its entry (the layout that follows rewrites every field of every
    // record); a record taken new is marked -1. The walk in address order then gives the moves
    // in address order.
    const size_t total = out.size();
    for (size_t id = found; id < total; ++id)
        record(id)->Row = -1;
    for (size_t j = 0; j < total; ++j) {
        const size_t id = static_cast<size_t>(order[j].entry);
        if (id < found)
            record(id)->Row = static_cast<int>(j);
    }
    moves->from.clear();
    moves->to.clear();
    moves->from.reserve(found);
    moves->to.reserve(found);
    for (size_t j = 0; j < total; ++j) {
        MatrixElement* moved = at(j);
        if (moved->Row < 0)
            continue;
        moves->from.push_back(moved);
        moves->to.push_back(at(static_cast<size_t>(moved->Row)));
    }
}

template <bool Complex>
bool engine<Complex>::make_record_table(pool_vector<MatrixElement*>& by_address,
                                        pool_vector<MatrixElement*>& made) {
    // The fill-in marks go on the factor entries, whose rows the sequence has read by now: those
    // of the records the first walk found marked, and the fill-ins made.
    const size_t total = id_count();
    factor_entry* factors = out.data();
    // A core marks no fill-ins, and the turns kept theirs out of the table.
    if (!turns_kept) {
        for (const int id : start_fills)
            factors[id].row = -factors[id].row;
        size_t next_made = 0;
        for (size_t id = found; id < total; ++id) {
            if (next_made < made_ids.size() && static_cast<size_t>(made_ids[next_made]) == id)
                ++next_made;
            else
                factors[id].row = -factors[id].row;
        }
    }
    if (any_info) {
        info_of.assign(total, nullptr);
        for (const auto& [id, datum] : start_info)
            info_of[static_cast<size_t>(id)] = datum;
    }
    // Into another frame, the records are one new block, made by the caller.
    if (into)
        return true;
    // New records for the fill-ins and the elements made; one by one, after the records of the
    // start as the first walk met them, by_address running csLookAhead places past the end (no
    // record).
    MatrixElement** records;
    if (records_one_by_one) {
        by_address.swap(start_records);
        by_address.resize(total + csLookAhead);
        std::fill(by_address.begin() + static_cast<long>(total), by_address.end(), nullptr);
        records = by_address.data() + found;
    } else {
        made.resize(total - found);
        records = made.data();
    }
    // Fill-ins alone (the column-by-column steps make no other): taken in id order straight
    // into the table, without a list of them first.
    if (static_cast<size_t>(new_fillins) == total - found)
        return take_fillins(frame, new_fillins, records);
    std::vector<MatrixElement*> fillins(static_cast<size_t>(new_fillins));
    if (!take_fillins(frame, new_fillins, fillins.data()))
        return false;
    size_t next_fillin = 0, next_made = 0;
    for (size_t id = found; id < total; ++id) {
        MatrixElement*& record = records[id - found];
        if (next_made == made_ids.size() || static_cast<size_t>(made_ids[next_made]) != id) {
            record = fillins[next_fillin++];
        } else {
            ++next_made;
            record = spcGetElement(frame);
            if (record == nullptr)
                return false;
        }
    }
    return true;
}

template <bool Complex>
void engine<Complex>::moves_from_runs(const pool_vector<placed>& order, run_records walk) {
    // The records of the start by address are their runs in address order, and the place of a
    // record among them (its rank) follows from its run's; the j-th record by address (walk)
    // holds the j-th entry of the sequence, the entry of id order[j].
    const size_t runs = record_runs.size();
    std::vector<size_t> by_address(runs);
    for (size_t k = 0; k < runs; ++k)
        by_address[k] = k;
    std::sort(by_address.begin(), by_address.end(),
              [this](size_t a, size_t b) { return record_runs[a].first < record_runs[b].first; });
    const auto end_of = [this, runs](size_t k) {
        return k + 1 < runs ? record_runs[k + 1].id : found;
    };
    std::vector<size_t> rank(runs);
    moves->from.resize(found);
    moves->to.resize(found);
    size_t placed_so_far = 0;
    for (const size_t k : by_address) {
        rank[k] = placed_so_far;
        for (size_t id = record_runs[k].id; id < end_of(k); ++id)
            moves->from[placed_so_far++] = record_runs[k].first + (id - record_runs[k].id);
    }
    size_t k = 0; // the run of the last id met: the next is mostly in it too
    const size_t total = order.size() - csLookAhead;
    for (size_t j = 0; j < total; ++j) {
        MatrixElement* record = walk.next();
        const size_t id = static_cast<size_t>(order[j].entry);
        if (id >= found)
            continue;
        if (id < record_runs[k].id || id >= end_of(k))
            k = static_cast<size_t>(
                    std::upper_bound(record_runs.begin(), record_runs.end(), id,
                                     [](size_t v, const record_run& r) { return v < r.id; }) -
                    record_runs.begin()) -
                1;
        moves->to[rank[k] + (id - record_runs[k].id)] = record;
    }
}

template <bool Complex> int engine<Complex>::lay_out() {
    // Every factor and every entry still active (the border of a partitioned block, emitted by
    // run), in column-major order of their final positions: a counting sort by column (the
    // columns' counts kept as their entries came), then, for records, each column's few entries
    // sorted by row in place (stably, as a counting sort by row before would have left them).
    // Each entry carries its final row from the scatter on, which the sort and the records
    // read. A core takes no sequence: its slots go row by row, each row's in the order of the
    // columns, so the factor table goes into each row's slots as it comes and each row is put
    // in column order after (write_core); the turns' kept columns go in as they were kept.
    if (turns_kept)
        return write_core_from_turns();
    if (core_out != nullptr) {
        // Only a mapped table gives its pages back (one on the heap shares them with other
        // blocks).
        if (logged)
            write_core_from_log();
        else if (out.get_allocator().mapped &&
                 out.capacity() * sizeof(factor_entry) >= glMappedBytes)
            write_core<true>();
        else
            write_core<false>();
        return spOKAY;
    }
    const size_t total = out.size();
    pool_vector<placed> order(total + csLookAhead);
    std::fill(order.begin() + static_cast<long>(total), order.end(), placed{0, 0});
    std::vector<int> start(static_cast<size_t>(n) + 2, 0);
    for (int c = 1; c <= n; ++c)
        start[static_cast<size_t>(col_position[static_cast<size_t>(c)]) + 1] =
            column_entries[static_cast<size_t>(c)];
    for (int c = 1; c <= n + 1; ++c)
        start[static_cast<size_t>(c)] += start[static_cast<size_t>(c) - 1];
    {
        // The next place by original column, so that the scatter reads no column position.
        pool_vector<int>& next = column_entries;
        for (int c = 1; c <= n; ++c)
            next[static_cast<size_t>(c)] =
                start[static_cast<size_t>(col_position[static_cast<size_t>(c)])];
        const factor_entry* factors = out.data();
        const int* rows_at = row_position.data();
        placed* sequence = order.data();
        int* at = next.data();
        for (size_t e = 0; e < total; ++e)
            sequence[at[factors[e].col]++] = placed{rows_at[factors[e].row], static_cast<int>(e)};
    }
    // The sequence holds the final rows and columns now: the maps go before the records are
    // made.
    release_vector(column_entries);
    release_vector(row_position);
    release_vector(col_position);
    constexpr int csShortColumn = 32;
    for (int c = 1; c <= n; ++c) {
        placed* first = order.data() + start[static_cast<size_t>(c)];
        placed* last = order.data() + start[static_cast<size_t>(c) + 1];
        if (last - first < 2)
            continue;
        if (last - first > csShortColumn) {
            std::stable_sort(first, last,
                             [](const placed& a, const placed& b) { return a.row < b.row; });
            continue;
        }
        for (placed* i = first + 1; i != last; ++i) {
            const placed moved = *i;
            placed* j = i;
            for (; j != first && (j - 1)->row > moved.row; --j)
                *j = *(j - 1);
            *j = moved;
        }
    }

    pool_vector<MatrixElement*> by_address;
    pool_vector<MatrixElement*> made;
    if (!make_record_table(by_address, made))
        return spNO_MEMORY;
    if (into) {
        // Only a mapped table gives its pages back (one on the heap shares them with other blocks).
        const bool give =
            out.get_allocator().mapped && out.capacity() * sizeof(factor_entry) >= glMappedBytes;
        // The records in the column-major order of the entries: the j-th entry is its j-th
        // record, and the columns lie in memory in the order the refactorisation walks them. The
        // block taken before the steps holds the first ones; a second block the rest.
        block_records records{nullptr, nullptr, nullptr};
        if (early_records != nullptr) {
            MatrixElement* block = early_records.release();
            if (!keep_records(frame, block))
                return spNO_MEMORY;
            records = block_records{block, block + std::min(early_count, total), nullptr};
        }
        if (total > early_count) {
            MatrixElement* block = take_records(frame, static_cast<int>(total - early_count));
            if (block == nullptr)
                return spNO_MEMORY;
            if (records.at == nullptr)
                records = block_records{block, nullptr, nullptr};
            else
                records.rest = block;
        }
        if (give) {
            if (any_info)
                write_records<true, block_records, true>(start, order, records);
            else
                write_records<false, block_records, true>(start, order, records);
        } else if (any_info) {
            write_records<true>(start, order, records);
        } else {
            write_records<false>(start, order, records);
        }
        return spOKAY;
    }
    // The j-th entry of the column-major sequence goes to the j-th record by address, so that
    // the columns lie in memory in the order the refactorisation and the solves walk them.
    if (!records_one_by_one) {
        // The runs of the start and the new records (as runs of one or more), in address order:
        // they do not overlap.
        std::vector<address_run> runs;
        runs.reserve(record_runs.size() + made.size() + 1);
        for (size_t k = 0; k < record_runs.size(); ++k)
            runs.push_back(address_run{
                record_runs[k].first, 0,
                (k + 1 < record_runs.size() ? record_runs[k + 1].id : found) - record_runs[k].id});
        for (MatrixElement* record : made) {
            if (!runs.empty() && runs.back().first + runs.back().end == record)
                ++runs.back().end;
            else
                runs.push_back(address_run{record, 0, 1});
        }
        std::sort(runs.begin(), runs.end(),
                  [](const address_run& a, const address_run& b) { return a.first < b.first; });
        size_t placed_so_far = 0;
        for (address_run& run : runs) {
            run.begin = placed_so_far;
            placed_so_far += run.end; // end held the run's length
            run.end = placed_so_far;
        }
        runs.push_back(address_run{nullptr, total, total}); // ends the walk
        const run_records walk{runs.data(), runs[0].first,
                               runs[0].first + (runs[0].end - runs[0].begin)};
        if (any_info)
            write_records<true>(start, order, walk);
        else
            write_records<false>(start, order, walk);
        // The moves need no record's fields: the factors' room goes first, and they take it.
        release_vector(out);
        release_vector(info_of);
        if (moves != nullptr)
            moves_from_runs(order, walk);
        return spOKAY;
    }

    // The records by id, for the moves, before they are sorted by address.
    pool_vector<MatrixElement*> source;
    if (moves != nullptr)
        source.assign(by_address.begin(), by_address.begin() + static_cast<long>(total));
    // The records by address. They come in ascending runs (the merged elements in the order
    // of their columns, the fill-in blocks), which are merged pairwise.
    {
        std::vector<size_t> runs{0};
        for (size_t k = 1; k < total; ++k)
            if (by_address[k] < by_address[k - 1])
                runs.push_back(k);
        runs.push_back(total);
        while (runs.size() > 2) {
            std::vector<size_t> merged{0};
            for (size_t r = 0; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(by_address.begin() + static_cast<long>(runs[r]),
                                   by_address.begin() + static_cast<long>(runs[r + 1]),
                                   by_address.begin() + static_cast<long>(runs[r + 2]),
                                   std::less<MatrixElement*>());
                merged.push_back(runs[r + 2]);
            }
            if (runs.size() % 2 == 0)
                merged.push_back(runs.back());
            runs.swap(merged);
        }
    }

    MatrixElement* const* records = by_address.data();
    if (moves != nullptr)
        record_moves([&source](size_t id) { return source[id]; },
                     [records](size_t j) { return records[j]; }, order);
    release_vector(source);
    if (any_info)
        write_records<true>(start, order, table_records{records});
    else
        write_records<false>(start, order, table_records{records});
    return spOKAY;
}

template <bool Complex>
template <bool Info, typename Records, bool Give>
void engine<Complex>::write_records(const std::vector<int>& start, const pool_vector<placed>& order,
                                    Records records) {
    // The rows are linked on the way (increasing column), each column as its records come.
    std::vector<MatrixElement*> tail(static_cast<size_t>(n) + 1, nullptr);
    // With Give, the entries not yet written on each page of the factor table (an entry may
    // lie across two).
    constexpr size_t csPage = 4096;
    const auto first_page = [](size_t e) { return e * sizeof(factor_entry) / csPage; };
    const auto last_page = [](size_t e) { return ((e + 1) * sizeof(factor_entry) - 1) / csPage; };
    std::vector<int> unwritten;
    if constexpr (Give) {
        const size_t entries = out.size();
        unwritten.assign(entries > 0 ? last_page(entries - 1) + 1 : 0, 0);
        for (size_t e = 0; e < entries; ++e)
            for (size_t p = first_page(e); p <= last_page(e); ++p)
                ++unwritten[p];
    }
    for (int r = 1; r <= n; ++r)
        frame->RowHead[r] = nullptr;
    const placed* sequence = order.data();
    const factor_entry* factors = out.data();
    for (int c = 1; c <= n; ++c) {
        const int b = start[static_cast<size_t>(c)], end = start[static_cast<size_t>(c) + 1];
        frame->Diagonal[c] = nullptr;
        MatrixElement** link = &frame->ColumnHead[c];
        for (int j = b; j < end; ++j) {
            // The factors are read in the order of their places, the records written in address
            // order: both asked for a few entries ahead.
            __builtin_prefetch(&factors[sequence[j + csLookAhead].entry]);
            if (MatrixElement* later = records.ahead())
                __builtin_prefetch(later, 1);
            const size_t e = static_cast<size_t>(sequence[j].entry);
            const int row = sequence[j].row;
            MatrixElement* record = records.next();
            *link = record;
            link = &record->NextInCol;
            record->Real = factors[e].val[0];
            record->Imag = Complex ? factors[e].val[W - 1] : 0.0;
            record->Row = row;
            record->Col = c;
            record->IsFillin = factors[e].row < 0 ? 1 : 0;
            record->InitInfo = Info ? info_of[e] : nullptr;
            record->NextInRow = nullptr;
            if constexpr (Give)
                for (size_t p = first_page(e); p <= last_page(e); ++p)
                    if (--unwritten[p] == 0)
                        madvise(reinterpret_cast<char*>(out.data()) + p * csPage, csPage,
                                MADV_DONTNEED);
            if (tail[static_cast<size_t>(row)] == nullptr)
                frame->RowHead[row] = record;
            else
                tail[static_cast<size_t>(row)]->NextInRow = record;
            tail[static_cast<size_t>(row)] = record;
            if (row == c)
                frame->Diagonal[c] = record;
        }
        *link = nullptr;
    }
    frame->RowsLinked = 1;
}

void give_pages_back(const void* block, std::uintptr_t& given, size_t to) {
    // Gives back the whole pages of a block's first `to` bytes; given: the address up to which
    // they went back before.
    constexpr size_t csPage = 4096;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = std::max(given, (first + csPage - 1) / csPage * csPage);
    const std::uintptr_t end = (first + to) / csPage * csPage;
    if (end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
    given = std::max(from, end);
}

template <bool Complex>
typename engine<Complex>::core_ptr engine<Complex>::make_core(std::vector<int>& next,
                                                              size_t total) {
    // Every slot gets its row, column and value in finish_core: the slot arrays, the core's
    // largest, are not zeroed first.
    core_ptr made(ASMPcreateSlotsUnset(n + 1, static_cast<int>(total) + 1), ASMPfree);
    sASMPmatrix* core = made.get();
    // Each row's slots after those of the rows before it; the columns then come in increasing
    // order, so that each row's slots are in increasing column order and each column's in
    // increasing row order (whatever the order of the entries within a column).
    int slot = 1;
    for (int i = 1; i <= n; ++i) {
        core->ASMProwHead[i] = slot;
        const int count = next[static_cast<size_t>(i)];
        next[static_cast<size_t>(i)] = slot;
        slot += count;
    }
    core->ASMProwHead[n + 1] = slot;
    return made;
}

template <bool Complex>
void engine<Complex>::finish_core(core_ptr made, core_bands& bands, bool sort_rows) {
    // Each band into the core and given back in its turn.
    sASMPmatrix* core = made.get();
    const size_t total = bands.entries.size();
    const bool give_bands = bands.entries.get_allocator().mapped &&
                            bands.entries.capacity() * sizeof(core_bands::entry) >= glMappedBytes;
    const core_bands::entry* banded = bands.entries.data();
    int* col_number = core->ASMPcolNumber;
    double* value = core->ASMPvalue;
    std::uintptr_t given = 0;
    for (size_t b = 0; b < bands.filled.size(); ++b) {
        const size_t end = b * bands.band + std::min(bands.band, total - b * bands.band);
        for (size_t i = b * bands.band; i < end; ++i) {
            const int k = banded[i].slot;
            col_number[k] = banded[i].col;
            value[k] = banded[i].val;
        }
        if (give_bands)
            give_pages_back(banded, given, end * sizeof(core_bands::entry));
    }
    release_vector(bands.entries);
    if (sort_rows) {
        // By column, and by slot within a column (two entries of one row in a column, were
        // there any, keep the order they came in). A row comes with its entries left of the
        // diagonal and the diagonal in column order (the steps' columns in their order), the
        // pivot row's entries after them in its list's order: only the slots from the first
        // one above the least column out of order are sorted, which leaves the row as a sort
        // of the whole row would.
        std::vector<std::uint64_t> order; // column above, place in the row below
        std::vector<double> values;
        for (int i = 1; i <= n; ++i) {
            const int b = core->ASMProwHead[i], end = core->ASMProwHead[i + 1];
            int* const row_cols = col_number + b;
            int* const row_end = col_number + end;
            int* const until = std::is_sorted_until(row_cols, row_end);
            if (until != row_end) {
                const int least = *std::min_element(until, row_end);
                const int from =
                    static_cast<int>(std::upper_bound(row_cols, until, least) - col_number);
                if (end - from <= csInsertionSortSlots) {
                    // Short: in place, stable.
                    for (int k = from + 1; k < end; ++k) {
                        const int col = col_number[k];
                        const double v = value[k];
                        int h = k;
                        for (; h > from && col_number[h - 1] > col; --h) {
                            col_number[h] = col_number[h - 1];
                            value[h] = value[h - 1];
                        }
                        col_number[h] = col;
                        value[h] = v;
                    }
                } else {
                    order.clear();
                    values.assign(value + from, value + end);
                    for (int k = from; k < end; ++k)
                        order.push_back(static_cast<std::uint64_t>(col_number[k]) << 32U |
                                        static_cast<std::uint32_t>(k - from));
                    std::sort(order.begin(), order.end());
                    for (int k = from; k < end; ++k) {
                        const std::uint64_t key = order[static_cast<size_t>(k - from)];
                        col_number[k] = static_cast<int>(key >> 32U);
                        value[k] = values[static_cast<size_t>(key & 0xFFFFFFFFU)];
                    }
                }
            }
            for (int k = b; k < end; ++k)
                if (col_number[k] == i)
                    core->ASMPdiagPtr[i] = k;
        }
    }
    // The rows' numbers, slot by slot.
    int* row_number = core->ASMProwNumber;
    for (int i = 1; i <= n; ++i)
        for (int k = core->ASMProwHead[i]; k < core->ASMProwHead[i + 1]; ++k)
            row_number[k] = i;
    // The frame keeps no lists: its result is the core.
    for (int i = 1; i <= n; ++i) {
        frame->RowHead[i] = nullptr;
        frame->ColumnHead[i] = nullptr;
        frame->Diagonal[i] = nullptr;
    }
    frame->RowsLinked = 1;
    *core_out = made.release();
}

template <bool Complex> template <bool Give> void engine<Complex>::write_core() {
    // The core's slots go row by row, each row's in the order of the columns, and the factor
    // table by id: the table is read once, in id order, each entry going to a slot of its row
    // in the order the entries come (the row's range is known from the counts), its pages going
    // back behind the reading; the rows are put in column order in the core once the bands are
    // in. No column-major sequence of all entries stands beside the table.
    const size_t total = out.size();
    const factor_entry* factors = out.data();
    const int* rows_at = row_position.data();
    const int* cols_at = col_position.data();
    std::vector<int> next(static_cast<size_t>(n) + 2, 0);
    for (size_t e = 0; e < total; ++e)
        ++next[static_cast<size_t>(rows_at[factors[e].row])];
    core_ptr made = make_core(next, total);
    core_bands bands(total, out.get_allocator().mapped);
    std::uintptr_t given = 0;
    constexpr size_t csTablePage = 4096 / sizeof(factor_entry);
    for (size_t e = 0; e < total; ++e) {
        const factor_entry& f = factors[e];
        const int k = next[static_cast<size_t>(rows_at[f.row])]++;
        bands.put(k, cols_at[f.col], f.val[0]);
        if (Give && e % csTablePage == csTablePage - 1)
            give_pages_back(factors, given, (e + 1) * sizeof(factor_entry));
    }
    release_vector(out);
    release_vector(column_entries);
    release_vector(row_position);
    release_vector(col_position);
    finish_core(std::move(made), bands, true);
}

template <bool Complex> void engine<Complex>::write_core_from_log() {
    // As write_core, the log read in its order; each array's pages go back behind the reading
    // when it is a mapping of its own.
    const size_t total = log_other.size();
    const int* rows_at = row_position.data();
    const int* cols_at = col_position.data();
    const int* other = log_other.data();
    const double* val = log_val.data();
    const size_t runs = log_runs.size();
    std::vector<int> next(static_cast<size_t>(n) + 2, 0);
    for (size_t r = 0; r < runs; ++r) {
        const int fixed = log_runs[r].fixed;
        const size_t end = r + 1 < runs ? log_runs[r + 1].first : total;
        if (fixed > 0)
            for (size_t j = log_runs[r].first; j < end; ++j)
                ++next[static_cast<size_t>(rows_at[other[j]])];
        else
            next[static_cast<size_t>(rows_at[-fixed])] += static_cast<int>(end - log_runs[r].first);
    }
    core_ptr made = make_core(next, total);
    const bool mapped = log_val.get_allocator().mapped;
    core_bands bands(total, mapped);
    const bool give_other = mapped && log_other.capacity() * sizeof(int) >= glMappedBytes;
    const bool give_val = mapped && log_val.capacity() * sizeof(double) >= glMappedBytes;
    std::uintptr_t given_other = 0, given_val = 0;
    constexpr size_t csGiveEvery = 4096;
    size_t read = 0;
    for (size_t r = 0; r < runs; ++r) {
        const int fixed = log_runs[r].fixed;
        const size_t end = r + 1 < runs ? log_runs[r + 1].first : total;
        if (fixed > 0) {
            const int c = cols_at[fixed];
            for (size_t j = log_runs[r].first; j < end; ++j)
                bands.put(next[static_cast<size_t>(rows_at[other[j]])]++, c, val[j]);
        } else {
            int& slot = next[static_cast<size_t>(rows_at[-fixed])];
            for (size_t j = log_runs[r].first; j < end; ++j)
                bands.put(slot++, cols_at[other[j]], val[j]);
        }
        if (end - read >= csGiveEvery) {
            if (give_other)
                give_pages_back(other, given_other, end * sizeof(int));
            if (give_val)
                give_pages_back(val, given_val, end * sizeof(double));
            read = end;
        }
    }
    remap_vector<int>().swap(log_other);
    remap_vector<double>().swap(log_val);
    std::vector<log_run>().swap(log_runs);
    release_vector(out);
    release_vector(column_entries);
    release_vector(row_position);
    release_vector(col_position);
    finish_core(std::move(made), bands, true);
}

template <bool Complex> int engine<Complex>::write_core_from_turns() {
    // The turns' columns go into the core as they were kept, each in the order its turn found
    // its rows (a slot depends only on its row and the order of the columns), the entries the
    // steps before the turns wrote from the factor table, grouped by column, before them: no
    // sequence of all entries is made. The turns come in the order of their columns, so the
    // kept rows and values are read front to back and their pages go back behind the reading.
    const factor_entry* factors = out.data();
    const int* rows_at = row_position.data();
    const int* cols_at = col_position.data();
    const size_t early = early_ids.size();
    const size_t total = kept_row.size() + early;
    // The steps' entries by column position.
    std::vector<int> early_start(static_cast<size_t>(n) + 2, 0);
    for (const int id : early_ids)
        ++early_start[static_cast<size_t>(cols_at[factors[id].col]) + 1];
    for (int c = 1; c <= n + 1; ++c)
        early_start[static_cast<size_t>(c)] += early_start[static_cast<size_t>(c) - 1];
    std::vector<int> early_by_column(early);
    {
        std::vector<int> at(early_start.begin(), early_start.end() - 1);
        for (const int id : early_ids)
            early_by_column[static_cast<size_t>(
                at[static_cast<size_t>(cols_at[factors[id].col])]++)] = id;
    }
    std::vector<int>().swap(early_ids);
    // The turn of each column position (-1: none), and whether they come in column order.
    std::vector<int> turn_at(static_cast<size_t>(n) + 1, -1);
    bool in_order = true;
    for (size_t k = 0; k < kept_col.size(); ++k) {
        const int c = cols_at[kept_col[k]];
        turn_at[static_cast<size_t>(c)] = static_cast<int>(k);
        in_order = in_order && (k == 0 || c > cols_at[kept_col[k - 1]]);
    }
    // Each row's entries, then its first slot.
    std::vector<int> next(static_cast<size_t>(n) + 2, 0);
    for (size_t j = 0; j < early; ++j)
        ++next[static_cast<size_t>(rows_at[factors[early_by_column[j]].row])];
    for (const int r : kept_row)
        ++next[static_cast<size_t>(rows_at[r])];
    core_ptr made = make_core(next, total);
    sASMPmatrix* core = made.get();
    // The first half of the slots is written straight into the core, the rest through the
    // bands. The straight writes scatter over their slots' pages, which all come in soon after
    // the turns begin, while the kept columns are still there; the bands of the other half
    // grow only as the kept columns go. With half, the lay-out's memory at its height stays
    // where the bands alone had it (10^4 RC mesh: 51.4-52.2 MB against 51.8-52.4; two
    // thirds: 52.3-52.7), and half the copies through the bands go.
    const int straight_end = static_cast<int>(total / 2) + 1;
    int* col_number = core->ASMPcolNumber;
    double* value = core->ASMPvalue;
    core_bands bands(total, kept_val.get_allocator().mapped, straight_end);
    core_bands::entry* banded = bands.entries.data();
    size_t* filled = bands.filled.data();
    const size_t band = bands.band;
    // As core_bands::put for the other half, its arrays held here: each store through the
    // bands would make them be read again.
    auto put = [=](int k, int c, double v) {
        if (k < straight_end) {
            col_number[k] = c;
            value[k] = v;
        } else {
            banded[filled[static_cast<size_t>(k - straight_end) / band]++] =
                core_bands::entry{k, c, v};
        }
    };
    const bool give_kept = in_order && kept_val.get_allocator().mapped &&
                           kept_row.capacity() * sizeof(int) >= glMappedBytes;
    std::uintptr_t given_rows = 0, given_vals = 0;
    // Pages go back a few at a time: one call per page cost more than the reading.
    constexpr size_t csGiveEvery = 16 * 4096 / sizeof(int);
    size_t read = 0;
    for (int c = 1; c <= n; ++c) {
        const int t = turn_at[static_cast<size_t>(c)];
        const int early_begin = early_start[static_cast<size_t>(c)];
        const int early_end = early_start[static_cast<size_t>(c) + 1];
        if (early_end > early_begin) {
            // The steps' entries below the diagonal become multipliers here, as the turns' did
            // when they were kept. They lie in the steps' own columns, whose reciprocal pivots
            // are among them (in a turn's column the steps wrote only the rows they pivoted).
            double pivot = 0.0;
            for (int j = early_begin; j < early_end; ++j) {
                const factor_entry& f = factors[early_by_column[static_cast<size_t>(j)]];
                if (rows_at[f.row] == c)
                    pivot = f.val[0];
            }
            for (int j = early_begin; j < early_end; ++j) {
                const factor_entry& f = factors[early_by_column[static_cast<size_t>(j)]];
                const int row = rows_at[f.row];
                const int k = next[static_cast<size_t>(row)]++;
                put(k, c, row > c ? f.val[0] * pivot : f.val[0]);
                if (row == c)
                    core->ASMPdiagPtr[c] = k;
            }
        }
        if (t < 0)
            continue;
        const size_t end = kept_start[static_cast<size_t>(t) + 1];
        for (size_t i = kept_start[static_cast<size_t>(t)]; i < end; ++i) {
            const int row = rows_at[kept_row[i]];
            const int k = next[static_cast<size_t>(row)]++;
            put(k, c, kept_val[i]);
            if (row == c)
                core->ASMPdiagPtr[c] = k;
        }
        if (give_kept && end - read >= csGiveEvery) {
            give_pages_back(kept_row.data(), given_rows, end * sizeof(int));
            give_pages_back(kept_val.data(), given_vals, end * sizeof(double));
            read = end;
        }
    }
    active_vector<int>(kept_row.get_allocator()).swap(kept_row);
    active_vector<double>(kept_val.get_allocator()).swap(kept_val);
    std::vector<size_t>().swap(kept_start);
    release_vector(column_entries);
    release_vector(row_position);
    release_vector(col_position);
    release_vector(out);
    core->ASMPlowerScaled = 1;
    finish_core(std::move(made), bands);
    return spOKAY;
}

template <bool Complex> void engine<Complex>::give_back_dead_room(int s) {
    // Whole pages between the given bytes of a mapped block.
    auto give = [](const void* block, size_t from, size_t to) {
        constexpr size_t csPage = 4096;
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t begin = (first + from + csPage - 1) / csPage * csPage;
        const std::uintptr_t end = (first + to) / csPage * csPage;
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    };
    auto mapped = [](const auto& v) {
        return v.get_allocator().mapped &&
               v.capacity() * sizeof(typename std::decay_t<decltype(v)>::value_type) >=
                   glMappedBytes;
    };
    // The live lists as (start, end) in a pool's places, in pool order; the gaps go back.
    std::vector<std::pair<size_t, size_t>> live;
    auto give_gaps = [&](auto&& each_gap) {
        std::sort(live.begin(), live.end());
        size_t from = 0;
        for (const auto& [beg, end] : live) {
            if (beg > from)
                each_gap(from, beg);
            from = std::max(from, end);
        }
        each_gap(from, std::numeric_limits<size_t>::max());
    };
    if (mapped(crow) && mapped(cid) && mapped(cval)) {
        for (int p = s; p < limit; ++p) {
            const column_run& run =
                col_runs[static_cast<size_t>(places[static_cast<size_t>(p)].col)];
            live.emplace_back(run.beg, static_cast<size_t>(run.beg) + static_cast<size_t>(run.len));
        }
        give_gaps([&](size_t from, size_t to) {
            const size_t last = std::min(to, crow.capacity());
            if (from >= last)
                return;
            give(crow.data(), from * sizeof(int), last * sizeof(int));
            give(cid.data(), from * sizeof(int), last * sizeof(int));
            give(cval.data(), from * W * sizeof(double), last * W * sizeof(double));
        });
    }
    if (mapped(rcol)) {
        live.clear();
        for (int p = s; p < limit; ++p) {
            const row_run& run = row_runs[static_cast<size_t>(places[static_cast<size_t>(p)].row)];
            if (run.beg >= 0)
                live.emplace_back(run.beg,
                                  static_cast<size_t>(run.beg) + static_cast<size_t>(run.len));
        }
        give_gaps([&](size_t from, size_t to) {
            const size_t last = std::min(to, rcol.capacity());
            if (from < last)
                give(rcol.data(), from * sizeof(int), last * sizeof(int));
        });
    }
}

template <bool Complex> bool engine<Complex>::dense_ready(int s) const {
    const int m = limit - s;
    if (m < glDenseTailFrom || m > csDenseTailLargest)
        return false;
    const long long places_of_block = static_cast<long long>(m) * m;
    if (logged) {
        // Every entry that left the active matrix is in the log, once: the rest is the block's.
        // The fill-ins the copy makes need no ids in the steps' order, so the copy may start
        // before the block is full.
        const long long entries =
            static_cast<long long>(frame->Elements) - static_cast<long long>(log_other.size());
        const int share = m > glDenseLargeFrom ? glDenseLargeSharePercent : glDenseSharePercent;
        return 100 * entries >= static_cast<long long>(share) * places_of_block;
    }
    // ColCount holds a column's active entries less one; the first and last columns decide
    // most steps at once.
    const int* col_count = frame->ColCount;
    if (col_count[s] != m - 1 || col_count[limit - 1] != m - 1)
        return false;
    long long entries = 0;
    for (int p = s; p < limit; ++p)
        entries += col_count[p] + 1;
    return entries == places_of_block;
}

template <bool Complex> bool engine<Complex>::finish_dense(int s, progress& report, long ratio) {
    if constexpr (Complex) {
        (void)s;
        (void)report;
        (void)ratio;
        return false;
    } else {
        dense_tried = true;
        const int m = limit - s;
        const size_t mm = static_cast<size_t>(m);
        give_back_dead_room(s);
        // Without room for the copy the steps go on as they would. The copy's pages are mapped
        // as the pools' are, so that each column goes back to the system once it is logged.
        active_vector<double> a(cval.get_allocator());
        // Which places hold an entry, a bit a place, each column's rows in whole words: the rows
        // a step fills in a column are those of the pivot column that it lacks, a word at a time.
        const size_t words = (mm + 63) / 64;
        active_vector<std::uint64_t> held(
            unset_allocator<std::uint64_t, true>(cval.get_allocator().mapped));
        try {
            a.resize(mm * mm);
            held.resize(mm * words);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // An entry not held reads -0: x - u y from it is exactly the fill-in -(u y) the steps
        // make, the sign of a zero product included.
        std::fill(a.begin(), a.end(), -0.0);
        std::fill(held.begin(), held.end(), std::uint64_t{0});
        auto column_bits = [&](int col) { return held.data() + static_cast<size_t>(col) * words; };
        auto bit = [](int row) { return std::uint64_t{1} << (row & 63); };
        // Block place q holds the row and the column of position s + q until a step moves them.
        std::vector<int> row_of(mm), col_of(mm), row_count(mm), col_count(mm), col_held(mm);
        std::vector<int> col_fills(mm, 0);
        std::vector<double> bound(mm);
        for (int q = 0; q < m; ++q) {
            const int c = places[static_cast<size_t>(s + q)].col;
            row_of[static_cast<size_t>(q)] = places[static_cast<size_t>(s + q)].row;
            col_of[static_cast<size_t>(q)] = c;
            row_count[static_cast<size_t>(q)] = frame->RowCount[s + q];
            col_count[static_cast<size_t>(q)] = frame->ColCount[s + q];
            bound[static_cast<size_t>(q)] = column_bound[static_cast<size_t>(c)];
            const size_t beg = static_cast<size_t>(col_runs[c].beg);
            int in_column = 0;
            for (int k = 0, len = col_runs[c].len; k < len; ++k) {
                const int r = crow[beg + static_cast<size_t>(k)];
                if (r == 0)
                    continue;
                const int row_place = row_runs[static_cast<size_t>(r)].pos - s;
                a[static_cast<size_t>(q) * mm + static_cast<size_t>(row_place)] =
                    cval[beg + static_cast<size_t>(k)];
                column_bits(q)[row_place >> 6] |= bit(row_place);
                ++in_column;
            }
            col_held[static_cast<size_t>(q)] = in_column;
        }
        auto at = [&](int row, int col) -> double& {
            return a[static_cast<size_t>(col) * mm + static_cast<size_t>(row)];
        };
        auto is_held = [&](int row, int col) {
            return (column_bits(col)[row >> 6] & bit(row)) != 0;
        };
        // Into the log, the columns left of the due steps (done: no step reads them until they
        // are logged) no longer follow the row swaps: each is logged with the rows its places held
        // when it was done (done_at, the step of the pass that left it behind). Their entries then
        // go out in another order within the column, which leaves every row's entries in the
        // order of their columns, as the core takes them. Into the factor table by id, the entries
        // are read by their rows' places at the end, so every column follows every swap.
        std::vector<int> done_at(mm, m);
        std::vector<int> first_rows;
        if (logged)
            first_rows = row_of;
        int due_from = 0; // the steps from due_from to the current one wait for the pass
        auto swap_places = [&](int i, int j) {
            double* ci = a.data() + static_cast<size_t>(i) * mm;
            double* cj = a.data() + static_cast<size_t>(j) * mm;
            std::swap_ranges(ci, ci + mm, cj);
            std::uint64_t* hi = column_bits(i);
            std::swap_ranges(hi, hi + words, column_bits(j));
            // A place not held reads -0 in every column, so that a column holding neither row
            // keeps its values as they are.
            for (int c = logged ? due_from : 0; c < m; ++c) {
                std::uint64_t* h = column_bits(c);
                const bool held_i = (h[i >> 6] & bit(i)) != 0;
                const bool held_j = (h[j >> 6] & bit(j)) != 0;
                if (!held_i && !held_j)
                    continue;
                double* col = a.data() + static_cast<size_t>(c) * mm;
                std::swap(col[i], col[j]);
                if (held_i != held_j) {
                    h[i >> 6] ^= bit(i);
                    h[j >> 6] ^= bit(j);
                }
            }
            std::swap(row_of[static_cast<size_t>(i)], row_of[static_cast<size_t>(j)]);
            std::swap(col_of[static_cast<size_t>(i)], col_of[static_cast<size_t>(j)]);
            std::swap(row_count[static_cast<size_t>(i)], row_count[static_cast<size_t>(j)]);
            std::swap(col_count[static_cast<size_t>(i)], col_count[static_cast<size_t>(j)]);
            std::swap(col_held[static_cast<size_t>(i)], col_held[static_cast<size_t>(j)]);
            std::swap(col_fills[static_cast<size_t>(i)], col_fills[static_cast<size_t>(j)]);
            std::swap(bound[static_cast<size_t>(i)], bound[static_cast<size_t>(j)]);
        };
        // Per step: the place taken, the product position s + t had before it, and the pivot's
        // counts once the step is done (no later step changes them).
        std::vector<int> chosen(mm), product_before(mm), rows_after(mm), cols_after(mm);
        std::vector<std::uint64_t> pivot_rows(words);
        // A step's update of the columns right of it waits until up to `delay` steps are due, so
        // that one pass over the block does their work with each column in cache. Each entry still
        // gets every step's update in step order, with the same operands. What the steps read
        // before the pass is kept current at once: the diagonal (in `diagonal`, which the search
        // reads), the pivot row (each step's multipliers) and the pivot column.
        const int delay = std::clamp(glDenseDelaySteps, 1, m);
        const size_t room = static_cast<size_t>(delay) * mm;
        std::vector<double> diagonal(mm);
        for (int q = 0; q < m; ++q)
            diagonal[static_cast<size_t>(q)] = at(q, q);
        // The due steps whose pivot column holds the pivot row, and its entry there.
        std::vector<int> crossing(static_cast<size_t>(delay));
        std::vector<double> crossing_values(static_cast<size_t>(delay));
        // For each due step in the pass, its pivot column's rows from the pass's first row: runs
        // of consecutive rows (first row, length), updated as contiguous loops, and the rest.
        std::vector<int> slots(room), run_first(room), run_length(room);
        std::vector<double> slot_values(room);
        std::vector<int> slot_count(static_cast<size_t>(delay)),
            run_count(static_cast<size_t>(delay));
        // Runs shorter than this cost less scattered than through the contiguous loop.
        constexpr int csRunFrom = 8;
        // The due steps' updates of the columns from place t on, in their rows from t on (the
        // rows above are pivot rows, kept current at their steps).
        auto pass = [&](int t) {
            const int due = t - due_from;
            if (due == 0)
                return;
            const size_t first_word = static_cast<size_t>(t) >> 6;
            for (int i = 0; i < due; ++i) {
                const int p = due_from + i;
                const double* y = a.data() + static_cast<size_t>(p) * mm;
                const std::uint64_t* y_bits = column_bits(p);
                int* step_slots = slots.data() + static_cast<size_t>(i) * mm;
                double* step_values = slot_values.data() + static_cast<size_t>(i) * mm;
                int* firsts = run_first.data() + static_cast<size_t>(i) * mm;
                int* lengths = run_length.data() + static_cast<size_t>(i) * mm;
                int k = 0;
                for (size_t w = first_word; w < words; ++w) {
                    std::uint64_t below_rows = y_bits[w];
                    if (w == first_word)
                        below_rows &= ~std::uint64_t{0} << (t & 63);
                    for (; below_rows != 0; below_rows &= below_rows - 1)
                        step_slots[k++] = static_cast<int>(w * 64) + std::countr_zero(below_rows);
                }
                int runs = 0, scattered = 0;
                for (int r = 0; r < k;) {
                    int j = r + 1;
                    while (j < k && step_slots[j] == step_slots[j - 1] + 1)
                        ++j;
                    if (j - r >= csRunFrom) {
                        firsts[runs] = step_slots[r];
                        lengths[runs] = j - r;
                        ++runs;
                        r = j;
                    } else
                        for (; r < j; ++r, ++scattered) {
                            step_slots[scattered] = step_slots[r];
                            step_values[scattered] = y[step_slots[r]];
                        }
                }
                slot_count[static_cast<size_t>(i)] = scattered;
                run_count[static_cast<size_t>(i)] = runs;
            }
            // Two columns at a time share the loads of the pivot columns' rows and values.
            auto update = [&](double* x, int i, double u) {
                const double* y = a.data() + static_cast<size_t>(due_from + i) * mm;
                const int* firsts = run_first.data() + static_cast<size_t>(i) * mm;
                const int* lengths = run_length.data() + static_cast<size_t>(i) * mm;
                const int runs = run_count[static_cast<size_t>(i)];
                if (glWideRuns)
                    subtract_runs_wide(x, y, u, firsts, lengths, runs);
                else
                    for (int r = 0; r < runs; ++r)
                        subtract_multiple(x + firsts[r], y + firsts[r], u, lengths[r]);
                subtract_multiple_at(x, slots.data() + static_cast<size_t>(i) * mm,
                                     slot_values.data() + static_cast<size_t>(i) * mm, u,
                                     slot_count[static_cast<size_t>(i)]);
            };
            int c = t;
            for (; c + 1 < m; c += 2) {
                double* x0 = a.data() + static_cast<size_t>(c) * mm;
                double* x1 = x0 + mm;
                const std::uint64_t* bits0 = column_bits(c);
                const std::uint64_t* bits1 = column_bits(c + 1);
                for (int i = 0; i < due; ++i) {
                    const int p = due_from + i;
                    const bool held0 = (bits0[p >> 6] & bit(p)) != 0;
                    const bool held1 = (bits1[p >> 6] & bit(p)) != 0;
                    if (held0 && held1) {
                        const double u0 = x0[p], u1 = x1[p];
                        const double* y = a.data() + static_cast<size_t>(p) * mm;
                        const int* firsts = run_first.data() + static_cast<size_t>(i) * mm;
                        const int* lengths = run_length.data() + static_cast<size_t>(i) * mm;
                        const int runs = run_count[static_cast<size_t>(i)];
                        if (glWideRuns)
                            subtract_runs_wide(x0, x1, y, u0, u1, firsts, lengths, runs);
                        else
                            for (int r = 0; r < runs; ++r)
                                subtract_multiples(x0 + firsts[r], x1 + firsts[r], y + firsts[r],
                                                   u0, u1, lengths[r]);
                        subtract_multiples_at(x0, x1, slots.data() + static_cast<size_t>(i) * mm,
                                              slot_values.data() + static_cast<size_t>(i) * mm, u0,
                                              u1, slot_count[static_cast<size_t>(i)]);
                    } else if (held0) {
                        update(x0, i, x0[p]);
                    } else if (held1) {
                        update(x1, i, x1[p]);
                    }
                }
            }
            if (c < m) {
                double* x = a.data() + static_cast<size_t>(c) * mm;
                const std::uint64_t* x_bits = column_bits(c);
                for (int i = 0; i < due; ++i) {
                    const int p = due_from + i;
                    if ((x_bits[p >> 6] & bit(p)) != 0)
                        update(x, i, x[p]);
                }
            }
            for (int p = due_from; p < t; ++p)
                done_at[static_cast<size_t>(p)] = t;
            due_from = t;
        };
        // The due steps' updates of one column in its rows from t on, before the pass: the
        // column becomes step t's pivot column, which no later step updates.
        auto bring = [&](int c, int t) {
            double* x = a.data() + static_cast<size_t>(c) * mm;
            const std::uint64_t* x_bits = column_bits(c);
            const size_t first_word = static_cast<size_t>(t) >> 6;
            for (int p = due_from; p < t; ++p) {
                if ((x_bits[p >> 6] & bit(p)) == 0)
                    continue;
                const double u = x[p];
                const double* y = a.data() + static_cast<size_t>(p) * mm;
                const std::uint64_t* y_bits = column_bits(p);
                for (size_t w = first_word; w < words; ++w) {
                    std::uint64_t below_rows = y_bits[w];
                    if (w == first_word)
                        below_rows &= ~std::uint64_t{0} << (t & 63);
                    for (; below_rows != 0; below_rows &= below_rows - 1) {
                        const size_t q = w * 64 + static_cast<size_t>(std::countr_zero(below_rows));
                        x[q] -= u * y[q];
                    }
                }
            }
        };
        long long fills = 0;
        for (int t = 0; t < m; ++t) {
            if (t - due_from >= delay)
                pass(t);
            product_before[static_cast<size_t>(t)] = markowitz_product(
                row_count[static_cast<size_t>(t)], col_count[static_cast<size_t>(t)]);
            // The quick search: place t first, then from the last place down, a place taken when
            // its product is below the least so far; one of product 1 whose two other entries
            // face each other and pass the pair's test is taken at once, without the threshold.
            auto value = [&](int q) {
                if (!is_held(q, q) || std::fabs(diagonal[static_cast<size_t>(q)]) <= abs_threshold)
                    return csLargestInt;
                return markowitz_product(row_count[static_cast<size_t>(q)],
                                         col_count[static_cast<size_t>(q)]);
            };
            int minimum = csLargestInt, candidate = -1;
            bool pair = false;
            for (int q = t, k = 0; k < m - t; ++k, q = m - k) {
                const int v = value(q);
                if (v >= minimum)
                    continue;
                if (v == 1) {
                    // The column's one other entry, and the entry of the pivot row that faces it
                    // (read once the due steps are done).
                    int o = t;
                    while (o < m && (o == q || !is_held(o, q)))
                        ++o;
                    if (o < m && is_held(q, o)) {
                        pass(t);
                        const double x = std::fabs(at(q, o)), y = std::fabs(at(o, q));
                        if (std::fabs(at(q, q)) >= (x > y ? x : y)) {
                            candidate = q;
                            pair = true;
                            break;
                        }
                    }
                }
                candidate = q;
                minimum = v;
            }
            if (candidate < 0)
                return false;
            bool brought = false;
            if (!pair) {
                // The threshold test, with the column's bound first as accept has it.
                const double d = std::fabs(diagonal[static_cast<size_t>(candidate)]);
                if (!(d > rel_threshold * bound[static_cast<size_t>(candidate)])) {
                    bring(candidate, t);
                    brought = true;
                    double largest = 0.0, whole = 0.0;
                    const double* col = a.data() + static_cast<size_t>(candidate) * mm;
                    for (int q = t; q < m; ++q) {
                        const double v = std::fabs(col[q]);
                        whole = v > whole ? v : whole;
                        if (q != candidate && v > largest)
                            largest = v;
                    }
                    bound[static_cast<size_t>(candidate)] = whole;
                    if (!(d > rel_threshold * largest))
                        return false;
                }
            }
            chosen[static_cast<size_t>(t)] = candidate;
            if (candidate != t) {
                swap_places(t, candidate);
                std::swap(diagonal[static_cast<size_t>(t)],
                          diagonal[static_cast<size_t>(candidate)]);
            }
            if (!brought)
                bring(t, t);

            double* y = a.data() + static_cast<size_t>(t) * mm;
            const std::uint64_t* y_bits = column_bits(t);
            if (y[t] == 0.0)
                return false;
            const double pivot = 1.0 / y[t];
            if (non_finite(pivot))
                return false;
            y[t] = pivot;
            // The rows of the pivot column below the pivot: each updates its entry in every
            // column of the pivot row.
            double pivot_column_bound = 0.0;
            const size_t first_word = static_cast<size_t>(t + 1) >> 6;
            for (size_t w = first_word; w < words; ++w) {
                pivot_rows[w] = y_bits[w];
                if (w == first_word)
                    pivot_rows[w] &= ~std::uint64_t{0} << ((t + 1) & 63);
            }
            for (size_t w = first_word; w < words; ++w)
                for (std::uint64_t below_rows = pivot_rows[w]; below_rows != 0;
                     below_rows &= below_rows - 1) {
                    const int q = static_cast<int>(w * 64) + std::countr_zero(below_rows);
                    const double v = std::fabs(y[q]);
                    pivot_column_bound = v > pivot_column_bound ? v : pivot_column_bound;
                    --row_count[static_cast<size_t>(q)];
                }
            // The due steps' updates of the pivot row, which give this step's multipliers.
            int crossings = 0;
            for (int p = due_from; p < t; ++p)
                if ((column_bits(p)[t >> 6] & bit(t)) != 0) {
                    crossing[static_cast<size_t>(crossings)] = p;
                    crossing_values[static_cast<size_t>(crossings)] =
                        a[static_cast<size_t>(p) * mm + static_cast<size_t>(t)];
                    ++crossings;
                }
            --row_count[static_cast<size_t>(t)];
            --col_count[static_cast<size_t>(t)];
            const int below = m - t - 1;
            for (int c = t + 1; c < m; ++c) {
                double* x = a.data() + static_cast<size_t>(c) * mm;
                std::uint64_t* x_bits = column_bits(c);
                if ((x_bits[t >> 6] & bit(t)) == 0)
                    continue;
                --col_count[static_cast<size_t>(c)];
                --col_held[static_cast<size_t>(c)];
                double in_row = x[t];
                for (int i = 0; i < crossings; ++i) {
                    const int p = crossing[static_cast<size_t>(i)];
                    if ((x_bits[p >> 6] & bit(p)) != 0)
                        in_row -= x[p] * crossing_values[static_cast<size_t>(i)];
                }
                const double u = in_row * pivot;
                x[t] = u;
                if ((pivot_rows[static_cast<size_t>(c) >> 6] & bit(c)) != 0)
                    diagonal[static_cast<size_t>(c)] -= u * y[c];
                int made = 0;
                // The fill-ins: the pivot column's rows the column lacks (none in a full one).
                if (col_held[static_cast<size_t>(c)] != below) {
                    for (size_t w = first_word; w < words; ++w) {
                        std::uint64_t lacked = pivot_rows[w] & ~x_bits[w];
                        if (lacked == 0)
                            continue;
                        x_bits[w] |= lacked;
                        made += std::popcount(lacked);
                        for (; lacked != 0; lacked &= lacked - 1)
                            ++row_count[w * 64 + static_cast<size_t>(std::countr_zero(lacked))];
                    }
                }
                col_held[static_cast<size_t>(c)] += made;
                col_count[static_cast<size_t>(c)] += made;
                col_fills[static_cast<size_t>(c)] += made;
                fills += made;
                bound[static_cast<size_t>(c)] =
                    grown_bound(bound[static_cast<size_t>(c)], std::fabs(u), pivot_column_bound);
            }
            rows_after[static_cast<size_t>(t)] = row_count[static_cast<size_t>(t)];
            cols_after[static_cast<size_t>(t)] = col_count[static_cast<size_t>(t)];
        }

        // A factor that is not finite ends the ordering naming the first one made, and a fill-in
        // past the limit warns at its step: the steps find both.
        for (int c = 0; c < m; ++c) {
            const double* x = a.data() + static_cast<size_t>(c) * mm;
            const std::uint64_t* x_bits = column_bits(c);
            for (size_t w = 0; w < words; ++w)
                for (std::uint64_t held_rows = x_bits[w]; held_rows != 0;
                     held_rows &= held_rows - 1)
                    if (non_finite(x[w * 64 + static_cast<size_t>(std::countr_zero(held_rows))]))
                        return false;
        }
        const long long others = frame->Elements - frame->Fillins;
        if (frame->Fillins + fills > static_cast<long long>(ratio) * others)
            return false;
        // Every step passed: the positions move as the steps would have moved them, the counts
        // and products follow (with the quick search's marks), and every entry leaves as a
        // factor.
        int* rows = frame->RowCount;
        int* cols = frame->ColCount;
        int* products = frame->MarkowitzProduct;
        for (int t = 0; t < m; ++t) {
            step = s + t;
            report.step();
            products[limit] = product_before[static_cast<size_t>(t)];
            products[step - 1] = -1;
            move_pivot(s + chosen[static_cast<size_t>(t)], s + chosen[static_cast<size_t>(t)]);
            rows[step] = rows_after[static_cast<size_t>(t)];
            cols[step] = cols_after[static_cast<size_t>(t)];
            set_product(step);
            eliminated += static_cast<long long>(m - t) * (m - t);
        }
        if (fills > 0) {
            new_ids(static_cast<int>(fills), 1);
            new_fillins += static_cast<int>(fills);
            frame->Fillins += static_cast<int>(fills);
            frame->Elements += static_cast<int>(fills);
            for (int c = 0; c < m; ++c)
                column_entries[static_cast<size_t>(col_of[static_cast<size_t>(c)])] +=
                    col_fills[static_cast<size_t>(c)];
        }
        for (int c = 0; c < m; ++c) {
            column_run& run = col_runs[static_cast<size_t>(col_of[static_cast<size_t>(c)])];
            if (!logged) {
                // The pools still hold each entry's id (a full block makes no new one); its
                // row's position is its place now.
                const size_t beg = static_cast<size_t>(run.beg);
                for (int k = 0; k < run.len; ++k) {
                    const int r = crow[beg + static_cast<size_t>(k)];
                    if (r != 0)
                        emit(r, col_of[static_cast<size_t>(c)], cid.data() + beg + k,
                             &at(row_runs[static_cast<size_t>(r)].pos - s, c));
                }
            }
            run.len = run.orig = run.dead = 0;
        }
        if (logged) {
            // Column by column into the log, each column's pages given back once logged: the
            // log grows by more than the copy holds, so that the two never add up.
            const bool give = a.get_allocator().mapped && mm * mm * sizeof(double) >= glMappedBytes;
            std::uintptr_t given_values = 0, given_held = 0;
            // The rows of the places as the steps up to `swapped` left them: a column done at a
            // step is logged with those of that step.
            std::vector<int>& rows_then = first_rows;
            int swapped = 0;
            for (int c = 0; c < m; ++c) {
                for (; swapped < done_at[static_cast<size_t>(c)]; ++swapped) {
                    const int other = chosen[static_cast<size_t>(swapped)];
                    if (other != swapped)
                        std::swap(rows_then[static_cast<size_t>(swapped)],
                                  rows_then[static_cast<size_t>(other)]);
                }
                // The column is one run of the log, its room taken at once (its values were all
                // found finite above).
                const int col = col_of[static_cast<size_t>(c)];
                const double* x = a.data() + static_cast<size_t>(c) * mm;
                const std::uint64_t* x_bits = column_bits(c);
                size_t count = 0;
                for (size_t w = 0; w < words; ++w)
                    count += static_cast<size_t>(std::popcount(x_bits[w]));
                const size_t first = log_other.size();
                log_runs.push_back(log_run{col, static_cast<unsigned>(first)});
                log_other.resize(first + count);
                log_val.resize(first + count);
                int* to_other = log_other.data() + first;
                double* to_val = log_val.data() + first;
                for (size_t w = 0; w < words; ++w)
                    for (std::uint64_t held_rows = x_bits[w]; held_rows != 0;
                         held_rows &= held_rows - 1) {
                        const size_t q = w * 64 + static_cast<size_t>(std::countr_zero(held_rows));
                        *to_other++ = rows_then[q];
                        *to_val++ = x[q];
                    }
                if (give && c % 16 == 15) {
                    give_pages_back(a.data(), given_values,
                                    static_cast<size_t>(c + 1) * mm * sizeof(double));
                    give_pages_back(held.data(), given_held,
                                    static_cast<size_t>(c + 1) * words * sizeof(std::uint64_t));
                }
            }
        }
        dense_steps += m;
        report.done();
        return true;
    }
}

template <bool Complex> int engine<Complex>::run(double* rhs, int diag_pivoting, int fill_ratio) {
    const int started = count(rhs);
    if (started != spOKAY)
        return started;
    build();
    limit = frame->EliminationLimit;
    const int steps = limit - 1;
    progress report;
    report.start(steps);
    const bool diagonal_first = diag_pivoting || limit != n + 1 || n < 150;
    long ratio = fill_ratio;
    frame->FillLimitRaises = 0;

    // Large matrices index the quick diagonal search by product; the tree is kept current for
    // every position whose product or diagonal a step changes.
    std::vector<int> touched;
    step = 1;
    if (diagonal_first && n >= glIndexedSearchFrom) {
        indexed = true;
        for (int i = 1; i < limit; ++i)
            places[static_cast<size_t>(i)].value = value_of_position(i);
        zero_products = std::make_unique<position_set>(n + 1);
        low_products = std::make_unique<position_set>(n + 1);
        for (int i = 1; i < limit; ++i) {
            low_products->assign(i, places[static_cast<size_t>(i)].value <= 1);
            zero_products->assign(i, places[static_cast<size_t>(i)].value == 0);
        }
    }
    want_preset = diagonal_first && frame->MinimumDegreeFirst && steps >= glMinimumDegreeFrom;
    keep_early = want_preset && core_out != nullptr && glTurnsIntoCore && glPresetByColumns &&
                 limit == n + 1;
    logged = core_out != nullptr && !want_preset && glFactorLog;
    bool preset_tried = false;
    // A position met several times in a step (row and column of a symmetric pair) is looked
    // at once (refresh): the tree's state depends only on the final values.

    const bool dense_tail =
        !Complex && diagonal_first && !want_preset && limit == n + 1 && glDenseTailFrom > 0;
    for (int s = 1; s <= steps; ++s) {
        if (dense_tail && !dense_tried && census == nullptr && column_tree == nullptr &&
            dense_ready(s) && finish_dense(s, report, ratio))
            break;
        step = s;
        report.step();
        fallback = false;
        taken_at_once = false;
        int pivot_row = 0, pivot_col = 0; // positions
        int position = 0;
        if (diagonal_first) {
            if (want_preset) {
                position = preset_pivot();
                // Once the order is made, the rest may go column by column in its turns.
                if (preset_made && !preset_tried) {
                    preset_tried = true;
                    if (glPresetByColumns && limit == n + 1 &&
                        factor_in_preset_order(report, ratio))
                        break;
                }
            }
            if (position == 0)
                position = quick_diagonal_search();
            if (position == 0)
                position = diagonal_search();
        }
        if (position != 0) {
            pivot_row = pivot_col = position;
        } else {
            if (n >= glIndexedSearchFrom && census == nullptr) {
                census = &census_store.emplace(n);
                for (int i = s; i <= n; ++i)
                    census->add(frame->RowCount[i]);
                make_column_tree();
            }
            least_row_count = n >= glIndexedSearchFrom ? census->smallest() : 0;
            int c = -1, at = -1;
            if (entire_matrix_search(c, at)) {
                pivot_row = row_runs[crow[static_cast<size_t>(col_runs[c].beg + at)]].pos;
                pivot_col = col_runs[c].pos;
            } else {
                empty_step_pivot();
                pivot_row = pivot_col = s;
            }
        }

        move_pivot(pivot_row, pivot_col);
        if (fallback && !note_fallback(frame, s, true)) {
            report.not_finished();
            return spNO_MEMORY;
        }

        if (taken_at_once) {
            int other = 0;
            const int result = eliminate_facing_pair(report, other);
            if (result != spOKAY)
                return result;
            if (indexed) {
                // What the step changed: the two positions exchanged and the other row's.
                refresh(pivot_row);
                refresh(other);
            }
        } else {
            touched.clear();
            int result = eliminate(report, indexed ? &touched : nullptr);
            if (result != spOKAY)
                return result;
            if (indexed) {
                refresh(pivot_row);
                refresh(pivot_col);
                for (int p : touched)
                    refresh(p);
                // Position s keeps its last value: the searches ask the tree about positions after
                // the step only, and its answers there do not depend on the leaves before.
            }
        }

        if (column_tree) {
            floor_dirty.push_back(pivot_row);
            floor_dirty.push_back(pivot_col);
            update_column_tree();
        }
        if (s == steps)
            report.done();
        const long fills = frame->Fillins;
        const long others = frame->Elements - frame->Fillins;
        while (fills > ratio * others) {
            std::printf("\n\n Warning: Fill-in (%ld) is greater than %ld times of nonzeros (%ld).",
                        fills, ratio, others);
            std::printf("  [ Fillins=%ld, Elements=%ld, Nonzeros=(Elements-Fillins)=%ld ]\n", fills,
                        static_cast<long>(frame->Elements), others);
            if (!frame->FillLimitGrows || ratio == INT_MAX)
                return spFILL_LIMIT;
            ratio = ratio <= 0 ? 1 : (ratio > INT_MAX / 2 ? INT_MAX : 2 * ratio);
            ++frame->FillLimitRaises;
        }
    }
    // Finite values can still overflow on the way; such factors are no result.
    for (int c = 1; c <= n; ++c)
        for (int at = 0; at < col_runs[c].len; ++at)
            if (crow[static_cast<size_t>(col_runs[c].beg + at)] != 0)
                emit(crow[static_cast<size_t>(col_runs[c].beg + at)], c,
                     cid.data() + col_runs[c].beg + at, value_at(c, at));
    out.resize(id_count());
    if (bad_row != 0)
        return fail_non_finite(frame, row_runs[bad_row].pos, col_runs[bad_col].pos);
    // Every entry is in the factor table now: the active matrix's arrays go before the lay-out
    // makes its own, which keeps them out of the ordering's peak.
    searched += index_visits();
    census = nullptr;
    tree_store.reset();
    zero_products.reset();
    low_products.reset();
    std::vector<int>().swap(pending);
    release_active_matrix();
    std::vector<int>().swap(touched);
    if (!frame->WorkVectorsReady) {
        spcCreateInternalVectors(frame);
        if (frame->Error > spSMALL_PIVOT)
            return frame->Error;
    }
    return lay_out();
}

} // namespace

int glMinimumDegreeFrom = 1024;
bool glPresetByColumns = true;

ordering_work& thread_ordering_work() {
    thread_local ordering_work work;
    return work;
}

int fast_markowitz(MatrixFrame* frame, const MatrixFrame* input, bool fresh, double* rhs,
                   double rel_threshold, double abs_threshold, int diag_pivoting, int fill_ratio,
                   element_moves* moves, bool map_steps, sASMPmatrix** core) {
    // What a failure must give back: the frame's records, lists and values are untouched until
    // the result is laid out; the maps and counts are restored here.
    const int n = frame->Size;
    std::vector<int> row_map(frame->IntToExtRow, frame->IntToExtRow + n + 1);
    std::vector<int> col_map(frame->IntToExtCol, frame->IntToExtCol + n + 1);
    const int elements = frame->Elements, fillins = frame->Fillins, odd = frame->OddInterchanges;
    int result;
    bool values_failed = false, counted = false;
    try {
        if (frame->IsComplex) {
            engine<true> e(frame, input, fresh, rel_threshold, abs_threshold, moves, map_steps,
                           core);
            result = e.run(rhs, diag_pivoting, fill_ratio);
            values_failed = e.failed_on_values();
            counted = e.counts_made();
        } else {
            engine<false> e(frame, input, fresh, rel_threshold, abs_threshold, moves, map_steps,
                            core);
            result = e.run(rhs, diag_pivoting, fill_ratio);
            values_failed = e.failed_on_values();
            counted = e.counts_made();
        }
    } catch (const std::bad_alloc&) {
        result = spNO_MEMORY;
    }
    // A failure in the steps leaves the work vectors made, as when they were made with the counts.
    if (counted && !frame->WorkVectorsReady)
        spcCreateInternalVectors(frame);
    if (result == spOKAY || result == csUnassembledLists)
        return result;
    // The ordering never needs the row lists (a success links them anew); a failure after the
    // values passed leaves them linked, as an ordering on the lists would have.
    if (!values_failed && !frame->RowsLinked)
        spcLinkRows(frame);
    if (result == spNO_MEMORY)
        frame->Error = spNO_MEMORY;
    std::copy(row_map.begin(), row_map.end(), frame->IntToExtRow);
    std::copy(col_map.begin(), col_map.end(), frame->IntToExtCol);
    if (frame->Translating)
        for (int i = 1; i <= n; ++i) {
            frame->ExtToIntRow[frame->IntToExtRow[i]] = i;
            frame->ExtToIntCol[frame->IntToExtCol[i]] = i;
        }
    frame->Elements = elements;
    frame->Fillins = fillins;
    frame->OddInterchanges = odd;
    return result;
}

} // namespace voltaic::matrix::sparse_detail

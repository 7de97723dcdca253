/*
 * Adds slots, each registered with a row and a plus or minus sign, into a right-hand-side vector,
 * and can sum their magnitudes alongside. After set_size and the registrations, setup sorts the
 * slots into flat tables by row. List loads walk a list of rows, in parallel when it is large, and
 * read the slots directly. Range loads take rows first to end - 1 and read copies of the slots
 * when these are marked fresh. set_copy_parts plans the copies after setup, and they have to be
 * refreshed between a change of the slots and the next range load.
 */
#include "voltaic/newton/vector_loader.h"

#include "voltaic/newton/internal_error.h"

#include "loader_parts.h"
#include "loader_prefetch.h"

#include "osprey/slot_parts.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace voltaic::solver {

namespace {

using loader_detail::prefetch_source;

// A parallel loop wakes the workers and waits for the last of them: it pays from 1500 rows
// that read at least 16384 slots (a slot read costs about a nanosecond).
constexpr std::size_t csParallelRows = 1500;
constexpr std::size_t csParallelSources = 16384;
// The slots in no device part that finish_copies copies on one thread, at most: a short
// while against a parallel loop's wake-up.
constexpr std::size_t csSpreadInParts = 1024;

// The flat source tables of a loader, as one row's addition reads them.
struct row_sources {
    // Each entry points at a slot, so a load sees the value the slot holds at that moment. Row r
    // owns entries starts[r - 1] to starts[r] - 1, so the start tables have one element more than
    // there are rows.
    double* const* plus;
    double* const* minus;
    std::int32_t plus_count;
    std::int32_t minus_count;
    std::int32_t const* plus_starts;
    std::int32_t const* minus_starts;
};

// The same tables' copies (in table order).
struct row_copies {
    double const* plus;
    double const* minus;
    std::int32_t const* plus_starts;
    std::int32_t const* minus_starts;
};

// The two overloads let add_row use the same arithmetic on slots and on copies, so both give the
// same rounding.
inline double value_at(row_sources const& t, bool plus, std::int32_t k) {
    return plus ? *t.plus[k] : *t.minus[k];
}

inline double value_at(row_copies const& t, bool plus, std::int32_t k) {
    return plus ? t.plus[k] : t.minus[k];
}

inline void prefetch_row(row_sources const& t, std::size_t r) {
    prefetch_source(t.plus, t.plus_starts[r - 1], t.plus_count);
    prefetch_source(t.minus, t.minus_starts[r - 1], t.minus_count);
}

// The copies are read in order: the hardware fetches them ahead.
inline void prefetch_row(row_copies const& /*t*/, std::size_t /*r*/) {}

// Row r's sources added into destination[r] in the table's order (and, with with_abs, their
// magnitudes into abs_sum[r]): the one arithmetic of the list and the range loads. With
// from_zero the sums start from 0, as after a clear, whatever the row held.
template <bool with_abs, bool from_zero = false, class Tables>
inline void add_row(Tables const& t, std::size_t r, double* destination, double* abs_sum) {
    prefetch_row(t, r);
    double x = from_zero ? 0.0 : destination[r];
    double s = 0.0;
    if constexpr (with_abs && !from_zero)
        s = abs_sum[r];
    // Magnitudes are added for both signs: a plus slot of 3 and a minus slot of 5 change x by -2
    // and s by 8.
    for (std::int32_t k = t.plus_starts[r - 1]; k < t.plus_starts[r]; ++k) {
        double const v = value_at(t, true, k);
        if constexpr (with_abs)
            s += std::fabs(v);
        x += v;
    }
    for (std::int32_t k = t.minus_starts[r - 1]; k < t.minus_starts[r]; ++k) {
        double const v = value_at(t, false, k);
        if constexpr (with_abs)
            s += std::fabs(v);
        x -= v;
    }
    destination[r] = x;
    if constexpr (with_abs)
        abs_sum[r] = s;
}

row_sources sources_of(vector_loader const& l) {
    return {l.plus_sources.data(),
            l.minus_sources.data(),
            static_cast<std::int32_t>(l.plus_sources.size()),
            static_cast<std::int32_t>(l.minus_sources.size()),
            l.plus_starts.data(),
            l.minus_starts.data()};
}

row_copies copies_of(vector_loader const& l) {
    return {l.plus_copies.data(), l.minus_copies.data(), l.plus_starts.data(),
            l.minus_starts.data()};
}

// Rows first .. end-1 that have slots, from the tables t. With from_zero every row of the
// tables in the range is written: its sums from 0, and 0 for a row without slots.
template <bool with_abs, bool from_zero = false, class Tables>
void add_rows(Tables const& t, std::uint64_t first, std::uint64_t end, vector_loader const& l,
              double* destination, double* abs_sum) {
    // Row 0 has no slots, and reading the start tables past size would overrun them, so the range
    // is cut to rows 1 to size.
    std::uint64_t const last = std::min(end, l.size + 1);
    for (std::uint64_t r = std::max<std::uint64_t>(first, 1); r < last; ++r) {
        if (l.plus_starts[r - 1] == l.plus_starts[r] &&
            l.minus_starts[r - 1] == l.minus_starts[r]) {
            // Skipping the row would leave its old value, which a storing load has to replace.
            if constexpr (from_zero) {
                destination[r] = 0.0;
                if constexpr (with_abs)
                    abs_sum[r] = 0.0;
            }
            continue;
        }
        add_row<with_abs, from_zero>(t, r, destination, abs_sum);
    }
}

// The rows first .. end-1 cleared and loaded (abs_sum too, with with_abs): the tables' rows
// from 0 in add_rows, the others (row 0, rows past the tables, every row before setup) 0.
template <bool with_abs>
void store_range(vector_loader const& l, std::uint64_t first, std::uint64_t end,
                 double* destination, double* abs_sum) {
    // An empty range has to leave here: std::clamp needs a lower bound no greater than the upper
    // one, and 1 <= end is certain only when first < end.
    if (first >= end)
        return;
    bool const tables = l.plus_starts.size() == l.size + 1;
    // With size 10 and the range 0 to 15, from is 1 and to is 11: rows 0 and 11 to 14 become 0,
    // and rows 1 to 10 are summed. If first is 12, both are 12 and only zeros are written. Without
    // tables both equal end, so the first fill clears the whole range and add_rows has no row to
    // visit.
    std::uint64_t const from = tables ? std::clamp<std::uint64_t>(first, 1, end) : end;
    std::uint64_t const to = tables ? std::clamp<std::uint64_t>(l.size + 1, from, end) : end;
    std::fill(destination + first, destination + from, 0.0);
    std::fill(destination + to, destination + end, 0.0);
    if constexpr (with_abs) {
        std::fill(abs_sum + first, abs_sum + from, 0.0);
        std::fill(abs_sum + to, abs_sum + end, 0.0);
    }
    if (l.copies_fresh)
        add_rows<with_abs, true>(copies_of(l), from, to, l, destination, abs_sum);
    else
        add_rows<with_abs, true>(sources_of(l), from, to, l, destination, abs_sum);
}

} // namespace

// first and end are positions in the row list, not row numbers. Each position is handled by one
// thread, so a list without repeated rows keeps the threads' writes apart and gives the same sums
// as a serial load.
void vector_loader::vector_loader_ops::do_load(std::uint32_t first, std::uint32_t end) const {
    auto const& l = *loader_;
    row_sources const t = sources_of(l);
    for (std::uint32_t p = first; p < end; ++p) {
        auto const r = static_cast<std::size_t>((*rows)[p]);
        if (r == 0 || r > l.size)
            continue; // a caller's list may name rows without slots
        add_row<false>(t, r, destination, nullptr);
    }
}

void vector_loader::vector_loader_ops::operator()(
    tbb::blocked_range<std::uint32_t> const& range) const {
    do_load(range.begin(), range.end());
}

void vector_loader::vector_sum_loader_ops::do_load(std::uint32_t first, std::uint32_t end) const {
    auto const& l = *loader_;
    row_sources const t = sources_of(l);
    for (std::uint32_t p = first; p < end; ++p) {
        auto const r = static_cast<std::size_t>((*rows)[p]);
        if (r == 0 || r > l.size)
            continue; // a caller's list may name rows without slots
        add_row<true>(t, r, destination, abs_sum);
    }
}

void vector_loader::vector_sum_loader_ops::operator()(
    tbb::blocked_range<std::uint32_t> const& range) const {
    do_load(range.begin(), range.end());
}

// Both ops objects refer back to this loader and are reused by the list loads. They also carry the
// arguments of the running load, so two list loads of the same kind must not overlap on one
// loader.
vector_loader::vector_loader()
    : load_ops(std::make_unique<vector_loader_ops>(*this)),
      sum_ops(std::make_unique<vector_sum_loader_ops>(*this)) {}

vector_loader::~vector_loader() = default;

// Opens a new round of registrations. Tables from an earlier setup stay as they are until setup
// runs again.
void vector_loader::set_size(std::uint64_t n) {
    size = n;
    registrations.clear();
    records_open = true;
}

// After release_records the permitted range is empty, so a registration for whatever row throws
// until set_size opens the records again.
void vector_loader::check_row(std::uint64_t row) const {
    std::uint64_t const rows = records_open ? size : 0;
    if (row < 1 || row > rows)
        throw internal_error("right-hand-side slot registered for row " + std::to_string(row) +
                             " outside rows 1 to " + std::to_string(rows));
}

void vector_loader::add_plus(std::uint64_t row, double* slot) {
    check_row(row);
    registrations.push_back({slot, row, true});
}

void vector_loader::add_minus(std::uint64_t row, double* slot) {
    check_row(row);
    registrations.push_back({slot, row, false});
}

void vector_loader::setup() {
    // A stable count by row: each row's plus and minus slots stay in registration order.
    std::uint64_t const rows = records_open ? size : 0;
    plus_starts.assign(rows + 1, 0);
    minus_starts.assign(rows + 1, 0);
    // Counting at index row lets the running sum below turn that element into the row's end and
    // the next row's start. Plus counts of 2, 0 and 1 for three rows become starts 0, 2, 2, 3.
    for (vector_registration const& r : registrations)
        ++(r.plus ? plus_starts : minus_starts)[r.row];
    active_rows.clear();
    for (std::uint64_t row = 1; row <= rows; ++row) {
        // This test has to come before the sums: the element still holds the row's own count here,
        // while afterwards it includes all earlier rows.
        if (plus_starts[row] != 0 || minus_starts[row] != 0)
            active_rows.push_back(row);
        plus_starts[row] += plus_starts[row - 1];
        minus_starts[row] += minus_starts[row - 1];
    }
    plus_sources.assign(static_cast<std::size_t>(plus_starts[rows]), nullptr);
    minus_sources.assign(static_cast<std::size_t>(minus_starts[rows]), nullptr);
    // These cursors hold the next free place of each row, beginning at the row's start. With
    // starts 0, 2, 2, 3 the only slot of row 3 goes to index 2.
    std::vector<std::int32_t> plus_next(plus_starts.begin(), plus_starts.end() - 1);
    std::vector<std::int32_t> minus_next(minus_starts.begin(), minus_starts.end() - 1);
    for (vector_registration const& r : registrations) {
        if (r.plus)
            plus_sources[static_cast<std::size_t>(plus_next[r.row - 1]++)] = r.slot;
        else
            minus_sources[static_cast<std::size_t>(minus_next[r.row - 1]++)] = r.slot;
    }
}

// Frees the registrations' storage but leaves the tables usable. A setup after this would build
// tables for no rows, and with a size above 0 the loads would then add nothing because the table
// length no longer matches.
void vector_loader::release_records() {
    std::vector<vector_registration>().swap(registrations);
    records_open = false;
}

void vector_loader::set_partial(std::int32_t const* markers) {
    partial_rows.clear();
    for (std::uint64_t r = 1; r < size; ++r)
        if (markers[r] != 0)
            partial_rows.push_back(r);
}

template <class Ops> void vector_loader::run(Ops& ops, std::vector<std::uint64_t> const& rows) {
    // A row beyond the tables (a list the caller built, or no setup yet) has nothing to add.
    if (plus_starts.size() != size + 1)
        return;
    ops.rows = &rows;
    auto const n = static_cast<std::uint32_t>(rows.size());
    // The row count is tested first because reads_of may have to walk the list. 2000 rows with 4
    // slots each make 8000 reads and stay on one thread; with 10 slots each, 20000 reads go
    // parallel.
    if (rows.size() >= csParallelRows && reads_of(rows) >= csParallelSources)
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n, 1), ops, tbb::auto_partitioner());
    else
        ops.do_load(0, n);
}

// active_rows is recognised by its address: it covers every slot, so the table sizes give the
// total at once. For another list the rows are added up, and those outside the tables count as no
// reads.
std::size_t vector_loader::reads_of(std::vector<std::uint64_t> const& rows) const {
    if (&rows == &active_rows)
        return plus_sources.size() + minus_sources.size();
    std::size_t reads = 0;
    for (std::uint64_t const r : rows)
        if (r >= 1 && r <= size)
            reads += static_cast<std::size_t>(plus_starts[r] - plus_starts[r - 1]) +
                     static_cast<std::size_t>(minus_starts[r] - minus_starts[r - 1]);
    return reads;
}

void vector_loader::load(double* destination) {
    load(destination, active_rows);
}

void vector_loader::load(double* destination, std::vector<std::uint64_t> const& rows) {
    load_ops->destination = destination;
    run(*load_ops, rows);
}

void vector_loader::load_partial(double* destination) {
    load(destination, partial_rows);
}

void vector_loader::load_sum(double* destination, double* abs_sum) {
    load_sum(destination, abs_sum, active_rows);
}

void vector_loader::load_sum(double* destination, double* abs_sum,
                             std::vector<std::uint64_t> const& rows) {
    sum_ops->destination = destination;
    sum_ops->abs_sum = abs_sum;
    run(*sum_ops, rows);
}

void vector_loader::load_sum_partial(double* destination, double* abs_sum) {
    load_sum(destination, abs_sum, partial_rows);
}

// Takes its arguments directly instead of through the ops objects, so calls for separate row
// ranges can run at the same time. It adds to what destination holds, and without matching tables
// it changes nothing.
void vector_loader::load_rows(double* destination, std::uint64_t first, std::uint64_t end) const {
    if (plus_starts.size() != size + 1)
        return;
    if (copies_fresh)
        add_rows<false>(copies_of(*this), first, end, *this, destination, nullptr);
    else
        add_rows<false>(sources_of(*this), first, end, *this, destination, nullptr);
}

void vector_loader::load_sum_rows(double* destination, double* abs_sum, std::uint64_t first,
                                  std::uint64_t end) const {
    if (plus_starts.size() != size + 1)
        return;
    if (copies_fresh)
        add_rows<true>(copies_of(*this), first, end, *this, destination, abs_sum);
    else
        add_rows<true>(sources_of(*this), first, end, *this, destination, abs_sum);
}

// Unlike load_rows, this replaces the old contents, so no separate clearing pass is needed. Before
// setup it still writes zeros to the whole range.
void vector_loader::store_rows(double* destination, std::uint64_t first, std::uint64_t end) const {
    store_range<false>(*this, first, end, destination, nullptr);
}

void vector_loader::store_sum_rows(double* destination, double* abs_sum, std::uint64_t first,
                                   std::uint64_t end) const {
    store_range<true>(*this, first, end, destination, abs_sum);
}

// Plans which part copies which slot. The plan holds positions in the tables, so it has to be made
// after setup and made again after a later one. A slot for which part_of gives a negative number
// or one not below parts has no home and is spread over the parts. On the early return copy_starts
// stays empty, so range loads read the slots themselves.
void vector_loader::set_copy_parts(std::function<std::ptrdiff_t(double const*)> const& part_of,
                                   std::size_t parts) {
    copies_fresh = false;
    copy_starts.clear();
    copy_home_ends.clear();
    spread_copies = 0;
    copy_positions.clear();
    plus_copies.clear();
    minus_copies.clear();
    std::size_t const plus_count = plus_sources.size();
    std::size_t const positions = plus_count + minus_sources.size();
    // A short load reads few device lines: its copies' own pass would cost more.
    if (parts < 2 || positions < csParallelSources)
        return;
    std::vector<std::size_t> part(positions);
    std::vector<bool> home(positions);
    for (std::size_t k = 0; k < positions; ++k) {
        // Positions count through the plus slots and then the minus slots: with 5 plus slots,
        // position 7 is minus_sources[2].
        double const* const slot = k < plus_count ? plus_sources[k] : minus_sources[k - plus_count];
        std::ptrdiff_t const p = part_of(slot);
        home[k] = p >= 0 && static_cast<std::size_t>(p) < parts;
        part[k] = loader_detail::part_or_spread(p, k, positions, parts);
    }
    loader_detail::group_by_part(part, parts, copy_starts, copy_positions);
    // Within a part the slots of its devices first, each kind in rising order.
    copy_home_ends.assign(parts, 0);
    for (std::size_t k = 0; k < parts; ++k) {
        auto const first = copy_positions.begin() + copy_starts[k];
        auto const end = copy_positions.begin() + copy_starts[k + 1];
        // The partition is stable, so both groups keep their rising order and each copying run
        // moves forward through memory. The end of the home group is stored as an index into
        // copy_positions, not as an offset within the part.
        auto const mid = std::stable_partition(
            first, end, [&home](std::int32_t at) { return home[static_cast<std::size_t>(at)]; });
        copy_home_ends[k] = static_cast<std::int32_t>(mid - copy_positions.begin());
        spread_copies += static_cast<std::size_t>(end - mid);
    }
    plus_copies.assign(plus_count, 0.0);
    minus_copies.assign(minus_sources.size(), 0.0);
}

// A plan fits only the number of parts it was made for, so if slot_part_count() has changed the
// copies are left unused.
bool vector_loader::reads_copies() const {
    // One thread reads every slot where it wrote it: copies would only add their pass.
    return !copy_starts.empty() && copy_starts.size() == osprey::slot_part_count() + 1 &&
           osprey::slot_thread_count() > 1;
}

void vector_loader::copy_positions_of(std::int32_t first, std::int32_t end) {
    auto const plus_count = static_cast<std::int32_t>(plus_sources.size());
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i) {
        std::int32_t const at = copy_positions[i];
        if (at < plus_count)
            plus_copies[static_cast<std::size_t>(at)] = *plus_sources[static_cast<std::size_t>(at)];
        else
            minus_copies[static_cast<std::size_t>(at - plus_count)] =
                *minus_sources[static_cast<std::size_t>(at - plus_count)];
    }
}

// Each position belongs to one part, so different threads can copy different parts without writing
// the same element.
void vector_loader::copy_part(std::size_t k) {
    copy_positions_of(copy_starts[k], copy_starts[k + 1]);
}

// Tells whether the refresh can be split in two: copy_home_part for each part, then finish_copies
// on one thread for the spread slots. With more than 1024 spread slots that last serial step would
// take too long.
bool vector_loader::copies_in_parts() const {
    return reads_copies() && spread_copies <= csSpreadInParts;
}

void vector_loader::copy_home_part(std::size_t k) {
    copy_positions_of(copy_starts[k], copy_home_ends[k]);
}

// Marks the copies fresh without checking the home slots, so copy_home_part must have run for
// every part since the slots last changed. Only the stretch from each part's home end to the next
// part's start is copied here.
void vector_loader::finish_copies() {
    copies_fresh = reads_copies();
    if (!copies_fresh)
        return;
    for (std::size_t k = 0; k + 1 < copy_starts.size(); ++k)
        copy_positions_of(copy_home_ends[k], copy_starts[k + 1]);
}

// Refreshes several loaders in one parallel pass, so the workers are woken once, or not at all if
// no loader uses copies. The flags are settled before the pass, whose threads only read them. Null
// entries are skipped.
void vector_loader::refresh_copies(std::initializer_list<vector_loader*> loaders) {
    bool any = false;
    for (vector_loader* l : loaders)
        if (l != nullptr) {
            l->copies_fresh = l->reads_copies();
            any = any || l->copies_fresh;
        }
    if (!any)
        return;
    osprey::for_each_slot_part(osprey::slot_part_count(), [loaders](std::size_t k) {
        for (vector_loader* l : loaders)
            if (l != nullptr && l->copies_fresh)
                l->copy_part(k);
    });
}

// Counts capacity rather than size, since reserved storage is held too. The row lists are counted
// in pointer sizes, which matches their 64-bit elements where pointers have 64 bits.
std::uint64_t vector_loader::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    bytes += registrations.capacity() * sizeof(vector_registration);
    bytes += (active_rows.capacity() + partial_rows.capacity() + plus_sources.capacity() +
              minus_sources.capacity()) *
             sizeof(void*);
    bytes += (plus_copies.capacity() + minus_copies.capacity()) * sizeof(double);
    bytes += (copy_starts.capacity() + copy_positions.capacity() + copy_home_ends.capacity()) *
             sizeof(std::int32_t);
    bytes += (plus_starts.capacity() + minus_starts.capacity()) * sizeof(std::int32_t);
    bytes += sizeof(vector_loader_ops) + sizeof(vector_sum_loader_ops);
    return bytes;
}

} // namespace voltaic::solver

/*
 * Gathers device values into matrix entries: each target receives the sum of its plus slots less
 * its minus slots. set_dimension comes first, then setup, which sorts the registered pairs into
 * nested tables: a row leads to a range of entries, and an entry to a range of plus and of minus
 * sources. set_parts may then group the entries by device part. A load asks take_rows which rows
 * are due, and run chooses between a plain loop, a parallel loop over rows and one over parts.
 */
#include "voltaic/newton/matrix_loader.h"

#include "voltaic/newton/internal_error.h"

#include "loader_parts.h"
#include "loader_prefetch.h"

#include "osprey/slot_parts.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>

namespace voltaic::solver {

namespace {

using loader_detail::prefetch_source;

// Below this many rows, or this many slot reads, a parallel loop costs more than it saves: a
// loop wakes the workers and waits for the last of them (some microseconds, far more on a busy
// machine), while a slot read costs about a nanosecond.
constexpr std::uint64_t csParallelRows = 1500;
constexpr std::uint64_t csParallelSources = 16384;

// Orders the pairs by target address, those of one target in registration order. A loader's
// targets are the values of one store, packed in one array: a count over their places in it
// orders the pairs in linear time (a comparison sort of 10^5 pairs cost more than the rest of
// the loader's set-up). Targets spread far wider than the pairs are many are sorted.
void order_by_target(std::vector<matrix_pair>& pairs) {
    auto const address = [](matrix_pair const& p) {
        return reinterpret_cast<std::uintptr_t>(p.target);
    };
    // Needs at least one pair; setup returns earlier when there is none.
    std::uintptr_t low = address(pairs.front());
    std::uintptr_t high = low;
    bool packed = true;
    for (matrix_pair const& p : pairs) {
        low = std::min(low, address(p));
        high = std::max(high, address(p));
        packed = packed && address(p) % sizeof(double) == 0;
    }
    std::uintptr_t const span = (high - low) / sizeof(double) + 1;
    // For 100 pairs the count is used up to a span of 464 places. Beyond that the table of counts
    // would outgrow the work it saves, and addresses that are not multiples of a double's size
    // have no exact place in it.
    if (!packed || span > 4 * pairs.size() + 64) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](matrix_pair const& a, matrix_pair const& b) {
                             return std::less<>()(a.target, b.target);
                         });
        return;
    }
    auto const place = [&](matrix_pair const& p) { return (address(p) - low) / sizeof(double); };
    // Counts are stored one place up, so that after the running sum next[k] is where the pairs of
    // place k begin. Places 0, 2, 0 give counts 0, 2, 0, 1 and starts 0, 2, 2, 3; the pairs then
    // go to positions 0, 2 and 1, which keeps the two of place 0 in their order.
    std::vector<std::size_t> next(span + 1, 0);
    for (matrix_pair const& p : pairs)
        ++next[place(p) + 1];
    for (std::size_t k = 1; k < next.size(); ++k)
        next[k] += next[k - 1];
    std::vector<matrix_pair> ordered(pairs.size());
    for (matrix_pair const& p : pairs)
        ordered[next[place(p)]++] = p;
    pairs.swap(ordered);
}

} // namespace

// The sum of entry e: its plus slots in order, then minus its minus slots.
inline void load_entry(matrix_loader const& l, std::size_t pe) {
    double* const* plus = l.plus_sources.data();
    double* const* minus = l.minus_sources.data();
    std::int32_t ps = l.plus_starts[pe];
    // Asked for once per entry, from the entry's first source; the source lists run on across
    // entries, so this usually reaches slots of later ones.
    prefetch_source(plus, ps, static_cast<std::int32_t>(l.plus_sources.size()));
    prefetch_source(minus, l.minus_starts[pe], static_cast<std::int32_t>(l.minus_sources.size()));
    std::int32_t const pe_end = l.plus_starts[pe + 1];
    // The first plus slot is taken as it is instead of being added to zero, which would turn -0.0
    // into 0.0. The finished sum replaces the target's old value, so loading twice does not add
    // up.
    double x = 0.0;
    if (ps < pe_end)
        x = *plus[ps++];
    for (; ps < pe_end; ++ps)
        x += *plus[ps];
    for (std::int32_t ms = l.minus_starts[pe]; ms < l.minus_starts[pe + 1]; ++ms)
        x -= *minus[ms];
    *l.targets[pe] = x;
}

// p is a position in the chosen list, not a row; the list gives the row, counted from 0.
void matrix_loader::matrix_loader_ops::do_load(std::uint64_t p) const {
    auto const k = static_cast<std::size_t>((*rows)[p]);
    auto const& l = *loader_;
    for (std::int32_t e = l.row_starts[k]; e < l.row_starts[k + 1]; ++e)
        load_entry(l, static_cast<std::size_t>(e));
}

// Goes through the part's entries whatever their rows and never looks at ops.rows, so it suits
// only a load of the whole matrix.
void matrix_loader::matrix_loader_ops::do_part(std::size_t k) const {
    auto const& l = *loader_;
    for (std::int32_t i = l.part_starts[k]; i < l.part_starts[k + 1]; ++i)
        load_entry(l, static_cast<std::size_t>(l.part_entries[static_cast<std::size_t>(i)]));
}

void matrix_loader::matrix_loader_ops::operator()(
    tbb::blocked_range<std::uint64_t> const& range) const {
    for (std::uint64_t p = range.begin(); p != range.end(); ++p)
        do_load(p);
}

matrix_loader::matrix_loader() : ops(*this) {
    // ops points back into this object, so a memberwise copy of the loader would still work on the
    // original's rows.
    ops.rows = &all_rows;
}

matrix_loader::~matrix_loader() = default;

// Sizes the tables that setup and choose_rows index without growing them. row_starts is left all
// zero, so setup must follow before rows lead to their entries again.
void matrix_loader::set_dimension(std::uint64_t d) {
    dimension = d;
    row_starts.assign(d + 1, 0);
    all_rows.resize(d);
    std::iota(all_rows.begin(), all_rows.end(), 0);
    selected_rows.assign(d, 0);
    selected_count = 0;
    selected_sources = 0;
}

// Uses up the pairs: the list is empty afterwards, also when an exception is thrown. If no pairs
// remain after the spare ones are dropped, the earlier tables stay as they are. All checks come
// before the first table is touched, so a failed setup leaves the old tables whole.
void matrix_loader::setup(std::vector<matrix_pair>& pairs, double const* spare) {
    // Ground positions share the spare slot; loading them would only scribble on it.
    if (spare != nullptr)
        std::erase_if(pairs, [spare](matrix_pair const& p) { return p.target == spare; });
    if (pairs.empty())
        return;
    order_by_target(pairs);

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto const row = pairs[i].row;
        if (row < 1 || static_cast<std::uint64_t>(row) > dimension) {
            std::string const text = "matrix loader entry in row " + std::to_string(row) +
                                     " outside rows 1 to " + std::to_string(dimension);
            pairs.clear();
            throw internal_error(text);
        }
        if (i == 0)
            continue;
        matrix_pair const& prev = pairs[i - 1];
        bool const same = prev.target == pairs[i].target;
        // Entries are numbered by address and a row is stored as one range of them, so rows must
        // not decrease along the addresses, and a target can belong to one row only. Rows 1, 1, 2
        // pass; 1, 2, 1 throws at the third pair.
        if ((same && prev.row != row) || (!same && prev.row > row)) {
            std::string const text = "matrix loader entries of row " + std::to_string(row) +
                                     " are not one run of addresses after row " +
                                     std::to_string(prev.row);
            // Cleared only once the text is built, because prev refers into this list.
            pairs.clear();
            throw internal_error(text);
        }
    }

    targets.clear();
    // The parts refer to entry numbers of the old tables, so set_parts has to be called again
    // after each setup.
    part_entries.clear();
    part_starts.clear();
    plus_sources.clear();
    minus_sources.clear();
    // Each entry ends where the next begins. An entry with two plus slots and one minus slot,
    // followed by one with a single plus slot, gives plus_starts 0, 2, 3 and minus_starts 0, 1, 1.
    plus_starts.assign(1, 0);
    minus_starts.assign(1, 0);
    std::fill(row_starts.begin(), row_starts.end(), 0);
    std::int32_t plus_count = 0;
    std::int32_t minus_count = 0;
    double* current = nullptr;
    for (matrix_pair const& p : pairs) {
        if (targets.empty() || p.target != current) {
            if (!targets.empty()) {
                plus_starts.push_back(plus_count);
                minus_starts.push_back(minus_count);
            }
            current = p.target;
            targets.push_back(current);
            // Rows count from 1 here, so the count of a row lands one place above its position
            // from 0, as the running sum below needs. In dimension 3, entries in rows 1, 1 and 3
            // give 0, 2, 0, 1 and then 0, 2, 2, 3, which leaves row 2 an empty range.
            ++row_starts[static_cast<std::size_t>(p.row)];
        }
        if (p.plus) {
            plus_sources.push_back(p.slot);
            ++plus_count;
        } else {
            minus_sources.push_back(p.slot);
            ++minus_count;
        }
    }
    plus_starts.push_back(plus_count);
    minus_starts.push_back(minus_count);
    for (std::uint64_t k = 0; k < dimension; ++k)
        row_starts[k + 1] += row_starts[k];
    pairs.clear();
}

void matrix_loader::set_parts(std::function<std::ptrdiff_t(double const*)> const& part_of,
                              std::size_t parts) {
    part_entries.clear();
    part_starts.clear();
    std::size_t const entries = targets.size();
    // With the tables left empty, by_parts answers false and loads go by rows.
    if (parts < 2 || entries == 0)
        return;
    std::vector<std::size_t> part(entries);
    for (std::size_t e = 0; e < entries; ++e) {
        auto const ps = static_cast<std::size_t>(plus_starts[e]);
        auto const ms = static_cast<std::size_t>(minus_starts[e]);
        // The first plus slot, or failing that the first minus slot, decides for the whole entry,
        // so one entry is never split between parts.
        double const* first = nullptr;
        if (ps < static_cast<std::size_t>(plus_starts[e + 1]))
            first = plus_sources[ps];
        else if (ms < static_cast<std::size_t>(minus_starts[e + 1]))
            first = minus_sources[ms];
        // A slot of no part gives its entry a share by position: entry 6 of 10 with 4 parts goes
        // to part 6 * 4 / 10 = 2.
        std::ptrdiff_t const p = first != nullptr ? part_of(first) : -1;
        part[e] = loader_detail::part_or_spread(p, e, entries, parts);
    }
    loader_detail::group_by_part(part, parts, part_starts, part_entries);
}

// Compares the address of the list, not its contents, because the parts cover all entries and
// would load too much for a selection. The part count is checked at each load, since it may differ
// from the one set_parts was given.
bool matrix_loader::by_parts(std::vector<std::int32_t> const* rows) const {
    return rows == &all_rows && !part_starts.empty() &&
           part_starts.size() == osprey::slot_part_count() + 1;
}

std::uint64_t matrix_loader::row_sources(std::size_t k) const {
    auto const first = static_cast<std::size_t>(row_starts[k]);
    auto const end = static_cast<std::size_t>(row_starts[k + 1]);
    return static_cast<std::uint64_t>(plus_starts[end] - plus_starts[first]) +
           static_cast<std::uint64_t>(minus_starts[end] - minus_starts[first]);
}

template <class Flag> void matrix_loader::choose_rows(Flag const* flags) {
    selected_count = 0;
    selected_sources = 0;
    bool const built = row_starts.size() == dimension + 1 && !targets.empty();
    for (std::uint64_t m = 1; m < dimension; ++m)
        if (flags[m]) {
            // Flags count from 1 and rows from 0, so flags[1] chooses row 0.
            selected_rows[selected_count++] = static_cast<std::int32_t>(m - 1);
            if (built)
                selected_sources += row_sources(static_cast<std::size_t>(m - 1));
        }
    // Rows chosen before the tables exist: their reads are unknown, so only the row count
    // decides.
    if (!built)
        selected_sources = csParallelSources;
}

void matrix_loader::select_rows(bool const* flags) {
    choose_rows(flags);
    // Makes the next full load take these rows instead of all, once. set_partial writes the same
    // list without this mark, so whichever is called last determines the rows.
    select_pending = true;
}

void matrix_loader::set_partial(std::int32_t const* markers) {
    choose_rows(markers);
}

bool matrix_loader::take_rows(bool partial, std::vector<std::int32_t> const*& rows,
                              std::uint64_t& count, std::uint64_t& sources) {
    bool const pending = select_pending;
    // A full load uses up the selection even if it then finds nothing to load; a partial load
    // leaves it pending.
    if (!partial)
        select_pending = false;
    if (targets.empty() || (!partial && row_starts.size() != dimension + 1))
        return false;
    if (partial || pending) {
        rows = &selected_rows;
        count = selected_count;
        sources = selected_sources;
    } else {
        rows = &all_rows;
        count = dimension;
        sources = plus_sources.size() + minus_sources.size();
    }
    return count > 0;
}

void matrix_loader::run(std::vector<std::int32_t> const& rows, std::uint64_t count,
                        std::uint64_t sources) {
    // The choice is kept in the loader itself, so one loader can run only one load at a time.
    ops.rows = &rows;
    // Both limits must be reached: 2000 rows with 10000 reads still run on this thread.
    bool const parallel = count >= csParallelRows && sources >= csParallelSources;
    if (parallel && by_parts(&rows)) {
        osprey::for_each_slot_part(part_starts.size() - 1,
                                   [this](std::size_t k) { ops.do_part(k); });
        return;
    }
    // The bodies need no lock, because each entry belongs to one row and each row is handled once.
    if (parallel)
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count, 1), ops,
                          tbb::auto_partitioner());
    else
        for (std::uint64_t p = 0; p < count; ++p)
            ops.do_load(p);
}

void matrix_loader::load() {
    std::vector<std::int32_t> const* rows = nullptr;
    std::uint64_t count = 0;
    std::uint64_t sources = 0;
    if (take_rows(false, rows, count, sources))
        run(*rows, count, sources);
}

// The selection is not used up, so repeated partial loads take the same rows until others are
// chosen.
void matrix_loader::load_partial() {
    std::vector<std::int32_t> const* rows = nullptr;
    std::uint64_t count = 0;
    std::uint64_t sources = 0;
    if (take_rows(true, rows, count, sources))
        run(*rows, count, sources);
}

// Loads two matrices in one parallel loop, so the workers are woken and awaited once instead of
// twice. The limits apply to the totals: two loads of 1000 rows and 10000 reads each run in
// parallel here, though each alone would not.
void matrix_loader::load_together(matrix_loader& first, matrix_loader& second, bool partial) {
    std::vector<std::int32_t> const* first_rows = nullptr;
    std::vector<std::int32_t> const* second_rows = nullptr;
    std::uint64_t first_count = 0;
    std::uint64_t second_count = 0;
    std::uint64_t first_sources = 0;
    std::uint64_t second_sources = 0;
    // Both calls are made before either result is tested, so each loader's pending selection is
    // used up in any case.
    bool const a = first.take_rows(partial, first_rows, first_count, first_sources);
    bool const b = second.take_rows(partial, second_rows, second_count, second_sources);
    if (!a || !b) {
        // One of them loads nothing: the other alone, as its own load would.
        if (a)
            first.run(*first_rows, first_count, first_sources);
        if (b)
            second.run(*second_rows, second_count, second_sources);
        return;
    }
    std::uint64_t const count = first_count + second_count;
    if (count < csParallelRows || first_sources + second_sources < csParallelSources) {
        first.run(*first_rows, first_count, first_sources);
        second.run(*second_rows, second_count, second_sources);
        return;
    }
    // Set before any body runs, because do_load finds its rows through ops.
    first.ops.rows = first_rows;
    second.ops.rows = second_rows;
    // by_parts compares each loader with the same current part count, so one index k serves both.
    if (first.by_parts(first_rows) && second.by_parts(second_rows)) {
        matrix_loader_ops const& one_part = first.ops;
        matrix_loader_ops const& two_part = second.ops;
        osprey::for_each_slot_part(first.part_starts.size() - 1,
                                   [&one_part, &two_part](std::size_t k) {
                                       one_part.do_part(k);
                                       two_part.do_part(k);
                                   });
        return;
    }
    // Positions below first_count are the first loader's rows, the others the second's: each
    // entry is written by one body with the sums of its own load.
    matrix_loader_ops const& one = first.ops;
    matrix_loader_ops const& two = second.ops;
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, count, 1),
        [&one, &two, first_count](tbb::blocked_range<std::uint64_t> const& r) {
            // With first_count 3, position 2 is the first loader's last row and position 4 is the
            // second's row at place 1.
            for (std::uint64_t p = r.begin(); p != r.end(); ++p) {
                if (p < first_count)
                    one.do_load(p);
                else
                    two.do_load(p - first_count);
            }
        },
        tbb::auto_partitioner());
}

std::uint64_t matrix_loader::get_mem_usage() const {
    // Capacities, not sizes, since a vector keeps its storage when it is cleared.
    std::uint64_t const addresses =
        targets.capacity() + plus_sources.capacity() + minus_sources.capacity();
    std::uint64_t const integers = plus_starts.capacity() + minus_starts.capacity() +
                                   row_starts.capacity() + all_rows.capacity() +
                                   selected_rows.capacity() + part_entries.capacity() +
                                   part_starts.capacity();
    return sizeof(*this) + addresses * sizeof(double*) + integers * sizeof(std::int32_t);
}

} // namespace voltaic::solver

/*
 * Copies chosen entries of a solution vector into expression cells and a watcher's row, and checks
 * in the same pass that each value lies strictly within its limits. Entry data sits in parallel
 * arrays split at written_: a fill stores to the cells before it and skips the silent ones after
 * it. Positions handed to callers stay fixed while entries move between places, with place_ and
 * entry_positions_ mapping both ways. Changes to readers or watches go through update, which moves
 * an entry across the split. A fill needs take to have succeeded and a row to be set.
 */
#include "voltaic/measures/node_voltage_watch.h"

#include <granite/params/expression_value.h>

#include <algorithm>
#include <utility>

#include <emmintrin.h>

namespace voltaic::output {

namespace {

// Limits of an unwatched entry. The comparisons in fill are strict, so even these reject an
// infinite value or a NaN.
constexpr double csInfinity = std::numeric_limits<double>::infinity();

} // namespace

// A new entry starts written. With three entries and written_ at 2, it is appended at place 3 and
// swapped with the silent entry at place 2, and written_ becomes 3.
void node_voltage_watch::add(granite::expression_value* cell, std::uint64_t index) {
    auto const p = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back(cell);
    indexes_.push_back(index);
    lows_.push_back(-csInfinity);
    highs_.push_back(csInfinity);
    slots_.push_back(0);
    entry_positions_.push_back(p);
    values_.push_back(0.0);
    silent_since_.push_back(0);
    place_.push_back(p);
    readers_.emplace_back();
    // Among the written ones.
    swap_places(written_++, p);
}

// A null reader cannot be put to sleep, so it keeps the cell written for good.
void node_voltage_watch::read_by(std::uint32_t p, void const* reader) {
    if (reader == nullptr) {
        readers_[p].unnamed = true;
    } else {
        auto const [at, added] =
            reader_index_.try_emplace(reader, static_cast<std::uint32_t>(named_.size()));
        if (added) {
            named_.emplace_back();
        }
        named_reader& r = named_[at->second];
        // A reader counts once per position; a repeat would make sleep and wake move the awake
        // count twice.
        if (std::find(r.positions.begin(), r.positions.end(), p) != r.positions.end()) {
            return;
        }
        r.positions.push_back(p);
        ++readers_[p].named;
        if (!r.asleep) {
            ++readers_[p].awake;
        }
    }
    update(p);
}

bool node_voltage_watch::fill(double const* solution) {
    if (!held_ || row_ == nullptr) {
        return false;
    }
    std::size_t const n = cells_.size();
    std::uint64_t const* const index = indexes_.data();
    std::uint32_t const* const slot = slots_.data();
    double const* const low = lows_.data();
    double const* const high = highs_.data();
    double* const value = values_.data();
    double* const row = row_;
    // Two entries at a time with SSE2: GCC does not vectorise the plain loop (the stores to the
    // row scatter, and it has no SSE2 form for a bool from a double comparison). A lane of `in`
    // stays all ones while its values are strictly inside their limits (never for a NaN). The
    // row's stores keep the plain loop's order: row[0] ends with the last unwatched value.
    __m128d in = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd()); // all ones
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        __m128d const x = _mm_loadh_pd(_mm_load_sd(solution + index[k]), solution + index[k + 1]);
        _mm_storeu_pd(value + k, x);
        _mm_storel_pd(row + slot[k], x);
        _mm_storeh_pd(row + slot[k + 1], x);
        __m128d const above_low = _mm_cmplt_pd(_mm_loadu_pd(low + k), x);
        __m128d const below_high = _mm_cmplt_pd(x, _mm_loadu_pd(high + k));
        in = _mm_and_pd(in, _mm_and_pd(above_low, below_high));
    }
    // Both lanes must have held for every pair. With five entries, the pairs start at 0 and 2, and
    // the loop below takes entry 4.
    bool inside = _mm_movemask_pd(in) == 3;
    for (; k != n; ++k) {
        double const x = solution[index[k]];
        value[k] = x;
        row[slot[k]] = x;
        inside &= x > low[k] && x < high[k];
    }
    // The cells the fill writes, from the values (a cell's store may alias anything, so after).
    for (std::size_t w = 0; w != written_; ++w) {
        cells_[w]->set_double(value[w]);
    }
    inside_ = inside;
    ++fills_;
    written_since_fill_ = false;
    return true;
}

// Every per-place array must be swapped here. readers_ stays put because it is indexed by
// position.
void node_voltage_watch::swap_places(std::uint32_t a, std::uint32_t b) {
    if (a == b) {
        return;
    }
    std::swap(cells_[a], cells_[b]);
    std::swap(indexes_[a], indexes_[b]);
    std::swap(lows_[a], lows_[b]);
    std::swap(highs_[a], highs_[b]);
    std::swap(slots_[a], slots_[b]);
    std::swap(entry_positions_[a], entry_positions_[b]);
    std::swap(values_[a], values_[b]);
    std::swap(silent_since_[a], silent_since_[b]);
    place_[entry_positions_[a]] = a;
    place_[entry_positions_[b]] = b;
}

// A cell may go silent only while the watch is held, its slot is nonzero, and it has named readers
// that are all asleep and no unnamed one.
void node_voltage_watch::update(std::uint32_t p) {
    std::uint32_t const at = place_[p];
    readers const& r = readers_[p];
    bool const write = !held_ || r.unnamed || r.named == 0 || r.awake != 0 || slots_[at] == 0;
    bool const written = at < written_;
    if (write == written) {
        return;
    }
    if (write) {
        // The catch-up comes before the swap, after which this place belongs to another entry.
        if (stale(at)) {
            cells_[at]->set_double(values_[at]);
        }
        swap_places(at, written_++);
    } else {
        silent_since_[at] = fills_; // the cell holds what the last fill wrote
        swap_places(at, --written_);
    }
}

bool node_voltage_watch::take() {
    if (held_) {
        return false;
    }
    held_ = true;
    return true;
}

// Slot 0 forces an entry back among the written ones, so silent cells catch up through update
// before the hold ends.
void node_voltage_watch::give_back() {
    for (std::uint32_t r = 0; r < named_.size(); ++r) {
        wake(r);
    }
    for (std::uint32_t p = 0; p < cells_.size(); ++p) {
        unwatch(p);
    }
    row_ = nullptr;
    held_ = false;
}

// The cache stores positions, not places, so swaps leave it valid; only a change in the number of
// entries rebuilds it.
std::uint32_t node_voltage_watch::position(granite::expression_value const* cell) {
    if (positions_.size() != cells_.size()) {
        positions_.clear();
        for (std::size_t k = 0; k < cells_.size(); ++k) {
            positions_.emplace(cells_[k], entry_positions_[k]);
        }
    }
    auto const at = positions_.find(cell);
    return at != positions_.end() ? at->second : npos;
}

void node_voltage_watch::watch(std::uint32_t p, double low, double high, std::uint32_t slot) {
    std::uint32_t const at = place_[p];
    if (slots_[at] == slot && lows_[at] == low && highs_[at] == high) {
        return; // most of a watcher's signals at each change of a few
    }
    lows_[at] = low;
    highs_[at] = high;
    slots_[at] = slot;
    update(p);
}

void node_voltage_watch::unwatch(std::uint32_t p) {
    watch(p, -csInfinity, csInfinity, 0);
}

std::uint32_t node_voltage_watch::reader(void const* named) const {
    auto const at = reader_index_.find(named);
    return at != reader_index_.end() ? at->second : npos;
}

// With two awake readers, the first to sleep leaves the count at 1 and the cell written; the
// second brings it to 0 and lets it go silent.
void node_voltage_watch::sleep(std::uint32_t reader) {
    if (reader == npos || named_[reader].asleep) {
        return;
    }
    named_[reader].asleep = true;
    for (std::uint32_t const p : named_[reader].positions) {
        --readers_[p].awake;
        update(p);
    }
}

void node_voltage_watch::wake(std::uint32_t reader) {
    if (reader == npos || !named_[reader].asleep) {
        return;
    }
    named_[reader].asleep = false;
    for (std::uint32_t const p : named_[reader].positions) {
        ++readers_[p].awake;
        update(p);
    }
}

// Refreshes stale silent cells without moving them, so later fills still skip them.
void node_voltage_watch::settle() {
    for (std::uint32_t k = written_; k < cells_.size(); ++k) {
        if (stale(k)) {
            cells_[k]->set_double(values_[k]);
        }
    }
}

} // namespace voltaic::output

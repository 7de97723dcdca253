/*
 * Keeps unique ids in a sorted inline array until that is full, then in a heap-held vector of two
 * sorted runs that meet at `first`. A non-null runs_ tells which form is in use, and count_ counts
 * the inline ids alone. Ids that come in ascending order are appended cheaply in either form.
 */
#include "voltaic/devices/id_set.h"

#include <algorithm>
#include <utility>

namespace voltaic::devices {

id_set::id_set(id_set const& other) : count_(other.count_) {
    if (other.runs_) {
        runs_ = std::make_unique<runs>(*other.runs_);
    } else {
        std::copy(other.ids_, other.ids_ + other.count_, ids_);
    }
}

id_set& id_set::operator=(id_set const& other) {
    if (this == &other)
        return *this;
    if (other.runs_) {
        if (runs_) {
            *runs_ = *other.runs_;
        } else {
            runs_ = std::make_unique<runs>(*other.runs_);
        }
    } else {
        // Dropping the runs is what switches this set back to the inline form.
        runs_.reset();
        std::copy(other.ids_, other.ids_ + other.count_, ids_);
    }
    count_ = other.count_;
    return *this;
}

bool id_set::runs::contains(granite::circuit::id const& i) const {
    auto const split = ids.begin() + static_cast<std::ptrdiff_t>(first);
    // The vector as a whole need not be sorted, so each run is searched by itself.
    return std::binary_search(ids.begin(), split, i) || std::binary_search(split, ids.end(), i);
}

bool id_set::runs::insert(granite::circuit::id const& i) {
    // The devices of one kind come in the order their names were made: the first run's end.
    if (first == ids.size() && (ids.empty() || ids.back() < i)) {
        ids.push_back(i);
        ++first;
        return true;
    }
    auto const split = ids.begin() + static_cast<std::ptrdiff_t>(first);
    // Both runs are searched before an insertion, so no id is ever held twice.
    if (std::binary_search(ids.begin(), split, i))
        return false;
    auto const at = std::lower_bound(split, ids.end(), i);
    if (at != ids.end() && *at == i)
        return false;
    if (at != ids.end() && ids.size() - first > csShortRun) {
        // A long second run broken by an id below its end (the next kind's devices): merged
        // into the first, so that an insertion never moves more than a short run.
        std::inplace_merge(ids.begin(), split, ids.end());
        // All merged ids now form the first run, and i, being below their end, starts a new second
        // run.
        first = ids.size();
        ids.push_back(i);
        return true;
    }
    ids.insert(at, i);
    return true;
}

bool id_set::contains(granite::circuit::id const& i) const {
    if (runs_)
        return runs_->contains(i);
    granite::circuit::id const* const last = ids_ + count_;
    granite::circuit::id const* const at = std::lower_bound(ids_, last, i);
    return at != last && *at == i;
}

bool id_set::insert_more(granite::circuit::id const& i) {
    if (runs_)
        return runs_->insert(i);
    granite::circuit::id* const last = ids_ + count_;
    granite::circuit::id* const at = std::lower_bound(ids_, last, i);
    if (at != last && *at == i)
        return false;
    // The duplicate test comes first, so a full array grows only for a new id.
    if (count_ == csInline) {
        // Full: from here on the runs hold every id, all in the first.
        auto grown = std::make_unique<runs>();
        grown->ids.reserve(2 * csInline);
        // Copied in order around the new id: a full {1, 3} taking 2 becomes {1, 2, 3}.
        grown->ids.assign(ids_, at);
        grown->ids.push_back(i);
        grown->ids.insert(grown->ids.end(), at, last);
        grown->first = grown->ids.size();
        // Handed over only when complete: if an allocation throws before this, the inline ids are
        // still intact.
        runs_ = std::move(grown);
        count_ = 0;
        return true;
    }
    // Works from the back because the ranges overlap; the test for a full array guarantees the
    // free slot.
    std::move_backward(at, last, last + 1);
    *at = i;
    ++count_;
    return true;
}

void id_set::merge(id_set&& other) {
    if (empty()) {
        *this = std::move(other);
    } else {
        insert(other.begin(), other.end());
    }
    other.clear();
}

void id_set::swap(id_set& other) noexcept {
    std::swap(ids_, other.ids_);
    std::swap(count_, other.count_);
    runs_.swap(other.runs_);
}

bool operator==(id_set const& a, id_set const& b) {
    // Compares pairwise, so both sets must iterate in the same order however their ids are split
    // into runs.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace voltaic::devices

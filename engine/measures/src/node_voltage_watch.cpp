#include "voltaic/measures/node_voltage_watch.h"

#include <granite/params/expression_value.h>

#include <algorithm>
#include <utility>

namespace voltaic::output {

namespace {

constexpr double csInfinity = std::numeric_limits<double>::infinity();

} // namespace

void node_voltage_watch::add(granite::expression_value* cell, std::uint64_t index) {
    auto const p = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({cell, index, -csInfinity, csInfinity, 0, p, 0.0, 0});
    place_.push_back(p);
    readers_.emplace_back();
    // Among the written ones.
    swap_places(written_++, p);
}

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
    double* const row = row_;
    bool inside = true;
    entry* const first = entries_.data();
    entry* const silent = first + written_;
    for (entry const* e = first; e != silent; ++e) {
        double const x = solution[e->index];
        e->cell->set_double(x);
        inside &= x > e->low && x < e->high;
        row[e->slot] = x;
    }
    for (entry* e = silent; e != first + entries_.size(); ++e) {
        double const x = solution[e->index];
        e->value = x;
        inside &= x > e->low && x < e->high;
        row[e->slot] = x;
    }
    inside_ = inside;
    ++fills_;
    written_since_fill_ = false;
    return true;
}

void node_voltage_watch::swap_places(std::uint32_t a, std::uint32_t b) {
    if (a == b) {
        return;
    }
    std::swap(entries_[a], entries_[b]);
    place_[entries_[a].position] = a;
    place_[entries_[b].position] = b;
}

void node_voltage_watch::update(std::uint32_t p) {
    std::uint32_t const at = place_[p];
    entry& e = entries_[at];
    readers const& r = readers_[p];
    bool const write = !held_ || r.unnamed || r.named == 0 || r.awake != 0 || e.slot == 0;
    bool const written = at < written_;
    if (write == written) {
        return;
    }
    if (write) {
        if (stale(e)) {
            e.cell->set_double(e.value);
        }
        swap_places(at, written_++);
    } else {
        e.silent_since = fills_; // the cell holds what the last fill wrote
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

void node_voltage_watch::give_back() {
    for (std::uint32_t r = 0; r < named_.size(); ++r) {
        wake(r);
    }
    for (std::uint32_t p = 0; p < entries_.size(); ++p) {
        unwatch(p);
    }
    row_ = nullptr;
    held_ = false;
}

std::uint32_t node_voltage_watch::position(granite::expression_value const* cell) {
    if (positions_.size() != entries_.size()) {
        positions_.clear();
        for (entry const& e : entries_) {
            positions_.emplace(e.cell, e.position);
        }
    }
    auto const at = positions_.find(cell);
    return at != positions_.end() ? at->second : npos;
}

void node_voltage_watch::watch(std::uint32_t p, double low, double high, std::uint32_t slot) {
    entry& e = entries_[place_[p]];
    if (e.slot == slot && e.low == low && e.high == high) {
        return; // most of a watcher's signals at each change of a few
    }
    e.low = low;
    e.high = high;
    e.slot = slot;
    update(p);
}

void node_voltage_watch::unwatch(std::uint32_t p) {
    watch(p, -csInfinity, csInfinity, 0);
}

std::uint32_t node_voltage_watch::reader(void const* named) const {
    auto const at = reader_index_.find(named);
    return at != reader_index_.end() ? at->second : npos;
}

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

void node_voltage_watch::settle() {
    for (std::size_t k = written_; k < entries_.size(); ++k) {
        if (stale(entries_[k])) {
            entries_[k].cell->set_double(entries_[k].value);
        }
    }
}

} // namespace voltaic::output

#include "voltaic/measures/node_voltage_watch.h"

#include <granite/params/expression_value.h>

namespace voltaic::output {

namespace {

constexpr double csInfinity = std::numeric_limits<double>::infinity();

} // namespace

void node_voltage_watch::add(granite::expression_value* cell, std::uint64_t index) {
    entries_.push_back({cell, index, -csInfinity, csInfinity, 0});
}

bool node_voltage_watch::fill(double const* solution) {
    if (!held_ || row_ == nullptr) {
        return false;
    }
    double* const row = row_;
    bool inside = true;
    for (entry const& e : entries_) {
        double const x = solution[e.index];
        e.cell->set_double(x);
        inside &= x > e.low && x < e.high;
        row[e.slot] = x;
    }
    inside_ = inside;
    ++fills_;
    return true;
}

bool node_voltage_watch::take() {
    if (held_) {
        return false;
    }
    held_ = true;
    return true;
}

void node_voltage_watch::give_back() {
    for (std::uint32_t p = 0; p < entries_.size(); ++p) {
        unwatch(p);
    }
    row_ = nullptr;
    held_ = false;
}

std::uint32_t node_voltage_watch::position(granite::expression_value const* cell) {
    if (positions_.size() != entries_.size()) {
        positions_.clear();
        for (std::uint32_t p = 0; p < entries_.size(); ++p) {
            positions_.emplace(entries_[p].cell, p);
        }
    }
    auto const at = positions_.find(cell);
    return at != positions_.end() ? at->second : npos;
}

void node_voltage_watch::watch(std::uint32_t p, double low, double high, std::uint32_t slot) {
    entry& e = entries_[p];
    e.low = low;
    e.high = high;
    e.slot = slot;
}

void node_voltage_watch::unwatch(std::uint32_t p) {
    watch(p, -csInfinity, csInfinity, 0);
}

} // namespace voltaic::output

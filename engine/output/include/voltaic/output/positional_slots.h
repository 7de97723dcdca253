// A look-up cache for the values of a point that arrive in the same order at every point (the
// node values of an analysis): the map entry the k-th value went to at the last point serves
// again while its key is the same, so a point of n values costs n comparisons, not n look-ups.
//
//   positional_slots<std::map<result_id, double>> slots;
//   std::size_t k = 0;
//   for (auto const& [id, value] : values) slots.at(table, k++, id) = value;
//
// Entries of a std::map stay where they are until erased: clear the cache with the map. A copy
// starts empty, since its pointers would name the source's entries.
#pragma once

#include "voltaic/base/export.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace voltaic::output {

template <class Map> class VOLTAIC_SOLVER_API positional_slots {
public:
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;

    positional_slots() = default;
    positional_slots(positional_slots const& /*other*/) {}
    positional_slots& operator=(positional_slots const& other) {
        if (this != &other) {
            slots_.clear();
        }
        return *this;
    }
    ~positional_slots() = default;

    void clear() { slots_.clear(); }

    // The entry of `key` in `map` (made when absent), remembered as the k-th value's; values
    // arrive with k = 0, 1, 2 ... within a point.
    mapped_type& at(Map& map, std::size_t k, key_type const& key) {
        if (k < slots_.size() && slots_[k].first == key) [[likely]] {
            return *slots_[k].second;
        }
        return miss(map, k, key);
    }

private:
    // Kept out of line so that the hit above inlines into the value loops.
    [[gnu::noinline]] mapped_type& miss(Map& map, std::size_t k, key_type const& key) {
        mapped_type& entry = map[key];
        if (k < slots_.size()) {
            slots_[k] = {key, &entry};
        } else if (k == slots_.size()) {
            slots_.emplace_back(key, &entry);
        }
        return entry;
    }

    std::vector<std::pair<key_type, mapped_type*>> slots_;
};

} // namespace voltaic::output

// The store's node-voltage cells as the per-point fill walks them, with limits a watcher may
// put on some of them: the fill then writes each cell, hands each watched value to the
// watcher's row and finds out whether every watched value is a finite real strictly inside
// its limits, all in the one pass over the solution. The watcher (the assertions' point group)
// saves a second pass that read the cells back to test them.
//
//   store side:    w.add(cell, index);        // each node-voltage cell, in fill order
//                  if (!w.fill(solution)) ... // not held: the store fills the cells itself
//   watcher side:  w.take();                  // false: another watcher holds it
//                  w.watch(w.position(cell), low, high, slot);
//                  w.write_to(row);           // row[slot] gets the value at the next fill
//                  if (w.fills() != seen) ... w.inside() ...
//                  w.give_back();
//
// Slot 0 of the row takes the values of the cells nobody watches.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API node_voltage_watch {
public:
    static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();

    // A node-voltage cell the fill writes from the solution at index.
    void add(granite::expression_value* cell, std::uint64_t index);
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // While held, writes every cell from the solution and tests the watched values; false
    // (nothing written) while nobody holds the watch.
    bool fill(double const* solution);

    // False when another watcher holds it.
    bool take();
    [[nodiscard]] bool held() const { return held_; }
    // Drops every limit and the row; the fill is the plain one again.
    void give_back();
    // The fill's position of the cell, npos for a cell the fill does not write.
    [[nodiscard]] std::uint32_t position(granite::expression_value const* cell);
    // At each fill the value at position p goes to row[slot] and takes part in the test.
    void watch(std::uint32_t p, double low, double high, std::uint32_t slot);
    void unwatch(std::uint32_t p);
    // Where the next fills write (slot 0 included).
    void write_to(double* row) { row_ = row; }
    // How many fills ran while held, and whether at the last one every watched value was a
    // finite real strictly inside its limits (a cell nobody watches that holds no finite
    // value fails it too: the watcher then looks at its cells one by one).
    [[nodiscard]] std::uint64_t fills() const { return fills_; }
    [[nodiscard]] bool inside() const { return inside_; }

private:
    struct entry {
        granite::expression_value* cell;
        std::uint64_t index;
        double low;
        double high;
        std::uint32_t slot;
    };

    std::vector<entry> entries_;
    std::unordered_map<granite::expression_value const*, std::uint32_t> positions_;
    double* row_ = nullptr;
    std::uint64_t fills_ = 0;
    bool inside_ = false;
    bool held_ = false;
};

} // namespace voltaic::output

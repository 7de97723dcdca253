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
//
// The store names each cell's readers as it binds them (read_by). A watcher may put a reader
// to sleep: it reads its cells no more until it is woken. A watched cell all of whose readers
// sleep (one at least) is left unwritten by the fill, which keeps its value; the cell is written
// from it as soon as a reader wakes, the cell is unwatched or the watch is given back, and at
// settle (a watcher that reads such a cell itself settles first). A cell handed out to a reader
// nobody named is always written.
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
    // The reader (null: one nobody names) reads the cell at position p.
    void read_by(std::uint32_t p, void const* reader);
    [[nodiscard]] std::size_t size() const { return cells_.size(); }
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
    // The handle of a named reader for sleep and wake (npos: never named, it reads no cell).
    [[nodiscard]] std::uint32_t reader(void const* named) const;
    // While the reader sleeps its cells may be left unwritten; waking writes those that were.
    void sleep(std::uint32_t reader);
    void wake(std::uint32_t reader);
    // Writes every cell left unwritten with its value at the last fill (they stay so).
    void settle();
    // The store wrote every cell itself (not through the fill).
    void written_elsewhere() { written_since_fill_ = true; }
    // Where the next fills write (slot 0 included).
    void write_to(double* row) { row_ = row; }
    // How many fills ran while held, and whether at the last one every watched value was a
    // finite real strictly inside its limits (a cell nobody watches that holds no finite
    // value fails it too: the watcher then looks at its cells one by one).
    [[nodiscard]] std::uint64_t fills() const { return fills_; }
    [[nodiscard]] bool inside() const { return inside_; }

private:
    // Who reads a cell: how many readers were named and how many of them are awake, and
    // whether one has no name.
    struct readers {
        std::uint32_t named = 0;
        std::uint32_t awake = 0;
        bool unnamed = false;
    };

    // Whether the fill writes the cell at p from now on; the cell is written when it starts to.
    void update(std::uint32_t p);
    // Swaps the entries at places a and b.
    void swap_places(std::uint32_t a, std::uint32_t b);
    // Whether the cell of the entry at place `at`, left unwritten, lacks the last fill's value.
    [[nodiscard]] bool stale(std::uint32_t at) const {
        return silent_since_[at] < fills_ && !written_since_fill_;
    }

    // The entries by place, a column each so that the fill takes them two at a time: those the
    // fill writes, then from written_ on those it leaves unwritten.
    std::vector<granite::expression_value*> cells_;
    std::vector<std::uint64_t> indexes_; // into the solution
    std::vector<double> lows_;
    std::vector<double> highs_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> entry_positions_; // the index of place_ that holds the place
    std::vector<double> values_;                 // at the last fill
    std::vector<std::uint64_t> silent_since_; // the count of fills when it was last left unwritten
    std::uint32_t written_ = 0;
    std::vector<std::uint32_t> place_; // by position: the entry's place
    std::vector<readers> readers_;     // by position
    // The positions a named reader reads, once each, and whether it sleeps.
    struct named_reader {
        std::vector<std::uint32_t> positions;
        bool asleep = false;
    };
    std::vector<named_reader> named_;
    std::unordered_map<void const*, std::uint32_t> reader_index_; // into named_
    std::unordered_map<granite::expression_value const*, std::uint32_t> positions_;
    double* row_ = nullptr;
    std::uint64_t fills_ = 0;
    bool written_since_fill_ = false;
    bool inside_ = false;
    bool held_ = false;
};

} // namespace voltaic::output

// voltaic::solver::matrix_loader: writes the nonlinear Jacobian entries of a compressed-row
// matrix from the value slots the devices write, one matrix row per task.
#pragma once

// Recipe:
//   loader.set_dimension(vector length);          rows 1..dimension-1 can be loaded
//   stamps.setup_nonlinear_static(pairs);          one matrix_pair per (element, slot)
//   loader.setup(pairs, spare);                    builds the flat tables, empties the pairs
//   per Newton iteration: devices write their slots, then loader.load() (every row),
//   select_rows(flags) + load() (those rows, once) or set_partial(markers) + load_partial().
//
// Each entry is replaced by the sum of its plus slots minus its minus slots, in registration
// order, so the result is the same on any number of threads. A load of 1500 rows or more that
// reads at least 16384 slots runs as a parallel loop; a smaller one runs serially (a parallel
// loop costs more than a few thousand slot reads save). load_together loads two loaders (the
// static and the dynamic entries) in one parallel loop instead of two. A load allocates
// nothing. Devices must not write their slots while a load runs, and two loads of one loader
// must not overlap.

#include "voltaic/base/export.h"
#include "voltaic/circuit/matrix_pair.h"

#include <tbb/blocked_range.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API matrix_loader {
public:
    // The loop body of the parallel loads: one loader row per position of the row list.
    class matrix_loader_ops {
    public:
        explicit matrix_loader_ops(matrix_loader& owner) : loader_(&owner) {}
        // Computes and writes the entries of the row at position p of the current row list.
        void do_load(std::uint64_t p) const;
        // Computes and writes the entries of part k.
        void do_part(std::size_t k) const;
        void operator()(tbb::blocked_range<std::uint64_t> const& range) const;

        std::vector<std::int32_t> const* rows = nullptr; // all_rows or selected_rows

    private:
        matrix_loader* loader_;
    };

    matrix_loader();
    matrix_loader(matrix_loader const&) = delete;
    matrix_loader& operator=(matrix_loader const&) = delete;
    ~matrix_loader();

    // Stores the row count (the circuit's vector length) and sizes the row tables.
    void set_dimension(std::uint64_t dimension);
    // Builds the tables from the pairs, sorted stably by target, and empties the list. Pairs
    // aimed at spare (the compressed store's slot for ground positions; may be null) are
    // dropped. Throws internal_error, after emptying the list, when a row lies outside
    // 1..dimension or the targets of one row are not one run of ascending addresses with the
    // rows in ascending order, since a partial load would then write into another row's
    // entries. An empty list builds nothing.
    void setup(std::vector<matrix_pair>& pairs, double const* spare = nullptr);
    // The next load() only loads the matrix rows whose flag is set (flags indexed by row).
    void select_rows(bool const* flags);
    // The rows load_partial() loads: those whose marker is non-zero (indexed by row).
    void set_partial(std::int32_t const* markers);
    void load();
    void load_partial();
    // Splits the full load into parts that follow the device walks' parts: an entry goes to
    // the part part_of gives its first slot (a value below 0 or not below parts: an entry of a
    // device walked on the calling thread, spread evenly by its position). The full loads then
    // run part k on the thread that evaluated part k's devices (osprey/slot_parts.h), when the
    // thread count is still parts; the sums are the same. Call after setup; a new setup
    // drops the parts.
    void set_parts(std::function<std::ptrdiff_t(double const*)> const& part_of, std::size_t parts);
    // first.load() and second.load() (first.load_partial() and second.load_partial() when
    // partial), the same entries with the same sums, in one loop over the rows of both.
    static void load_together(matrix_loader& first, matrix_loader& second, bool partial);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<double*> targets;      // one per entry, ascending addresses
    std::vector<double*> plus_sources; // grouped by entry
    std::vector<double*> minus_sources;
    std::vector<std::int32_t> plus_starts;   // entries + 1
    std::vector<std::int32_t> minus_starts;  // entries + 1
    std::vector<std::int32_t> row_starts;    // dimension + 1; loader row k is matrix row k + 1
    std::vector<std::int32_t> all_rows;      // 0 .. dimension - 1
    std::vector<std::int32_t> selected_rows; // the first selected_count are used
    bool select_pending = false;
    std::uint64_t dimension = 0;
    std::uint64_t selected_count = 0;
    std::uint64_t selected_sources = 0;     // the slots the selected rows read
    std::vector<std::int32_t> part_entries; // every entry once, grouped by part
    std::vector<std::int32_t> part_starts;  // parts + 1 (empty: no parts)
    matrix_loader_ops ops;

private:
    // The row list, its length and the slots it reads of the next load (or partial load);
    // false when it loads nothing. Clears a pending selection of a plain load.
    bool take_rows(bool partial, std::vector<std::int32_t> const*& rows, std::uint64_t& count,
                   std::uint64_t& sources);
    void run(std::vector<std::int32_t> const& rows, std::uint64_t count, std::uint64_t sources);
    // Whether a parallel load of the rows runs by parts (a full load, parts for this thread
    // count).
    [[nodiscard]] bool by_parts(std::vector<std::int32_t> const* rows) const;
    [[nodiscard]] std::uint64_t row_sources(std::size_t k) const;
    template <class Flag> void choose_rows(Flag const* flags);
};

} // namespace voltaic::solver

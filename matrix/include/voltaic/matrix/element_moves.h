// voltaic::matrix::element_moves: where an ordering of the sparse core moved the entries among
// the matrix's element records, so that addresses taken before it can follow their entries.
#pragma once

// The ordering lays its factors out column by column in the records it found (and the
// fill-ins it took), so an entry usually ends in another record than the one it started in.
// A store that was mapped onto the matrix just before the ordering can turn each of its
// addresses into the new one here, without looking its position up again.

#include "voltaic/matrix/export.h"
#include "voltaic/matrix/sparse.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voltaic::matrix {

class VOLTAIC_MATRIX_API element_moves {
public:
    // The records that held an entry when the ordering began, by increasing address, and for
    // each the record that holds that entry after it; filled by the ordering, then indexed.
    std::vector<MatrixElement*> from;
    std::vector<MatrixElement*> to;

    // Prepares the look-ups once from and to are filled.
    void index();
    void clear();
    [[nodiscard]] bool empty() const { return from.empty(); }
    // The address at the same place (real or imaginary part) in the record that now holds the
    // entry of the record that target points into; null when target is not the real or the
    // imaginary part of one of the records in from.
    [[nodiscard]] double* follow(const double* target) const {
        // Inline for the first run (after a first ordering the matrix's own records are all one
        // run): a store asks once per entry.
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(target) - first_run_begin;
        if (offset < first_run_bytes)
            return moved(0, offset);
        return follow_in_later_runs(target);
    }

private:
    double* moved(std::size_t first, std::uintptr_t offset) const {
        const std::size_t k = first + offset / sizeof(MatrixElement);
        const std::uintptr_t within = offset % sizeof(MatrixElement);
        if (within != offsetof(MatrixElement, Real) && within != offsetof(MatrixElement, Imag))
            return nullptr;
        return reinterpret_cast<double*>(reinterpret_cast<std::uintptr_t>(to[k]) + within);
    }
    [[nodiscard]] double* follow_in_later_runs(const double* target) const;

    // Where each run of records adjacent in memory begins in from, then from.size(): within a
    // run a record's place is its distance from the run's first record.
    std::vector<std::size_t> runs;
    std::uintptr_t first_run_begin = 0;
    std::uintptr_t first_run_bytes = 0;
};

} // namespace voltaic::matrix

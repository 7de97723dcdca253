/*
 * Translates pointers into matrix records from an old layout to the new one, given parallel lists
 * of old and new record addresses. Indexing sorts the pairs by old address and groups neighbouring
 * records into runs, so a look-up searches the runs instead of the records. The index must be
 * rebuilt after the lists change and before the next look-up.
 */
#include "voltaic/matrix/element_moves.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace voltaic::matrix {

namespace {

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

void element_moves::index() {
    // The first ordering of an assembled matrix finds its records in address order; later
    // ones find them in the order of the earlier layout's records and fill-ins.
    if (!std::is_sorted(from.begin(), from.end(), std::less<MatrixElement*>())) {
        // Sorts positions rather than pointers, so that one order can be applied to both lists and
        // each pair stays together.
        std::vector<std::size_t> by(from.size());
        for (std::size_t k = 0; k < by.size(); ++k)
            by[k] = k;
        std::sort(by.begin(), by.end(), [this](std::size_t a, std::size_t b) {
            return std::less<MatrixElement*>()(from[a], from[b]);
        });
        std::vector<MatrixElement*> sorted_from(by.size()), sorted_to(by.size());
        for (std::size_t k = 0; k < by.size(); ++k) {
            sorted_from[k] = from[by[k]];
            sorted_to[k] = to[by[k]];
        }
        from.swap(sorted_from);
        to.swap(sorted_to);
    }
    // Each run starts where a record does not directly follow the one before, and the list closes
    // with the total count. Old records at places 10, 11, 12, 20, 21 give runs 0, 3, 5; empty
    // lists give just 0.
    runs.clear();
    for (std::size_t k = 0; k < from.size(); ++k)
        if (k == 0 || from[k] != from[k - 1] + 1)
            runs.push_back(k);
    runs.push_back(from.size());
    first_run_begin = runs.size() > 1 ? address(from[0]) : 0;
    first_run_bytes = runs.size() > 1 ? (runs[1] - runs[0]) * sizeof(MatrixElement) : 0;
}

void element_moves::clear() {
    from.clear();
    to.clear();
    runs.clear();
    first_run_begin = first_run_bytes = 0;
    // Clearing alone keeps the capacity; these calls ask for the memory to be given back.
    from.shrink_to_fit();
    to.shrink_to_fit();
    runs.shrink_to_fit();
}

// Returns null for a target in the first run, which this search leaves out; first_run_begin and
// first_run_bytes describe that run. Fewer than three entries in runs means there is no later run.
double* element_moves::follow_in_later_runs(const double* target) const {
    if (runs.size() < 3)
        return nullptr;
    const std::uintptr_t at = address(target);
    // The last run that begins at or before target.
    const auto after =
        std::upper_bound(runs.begin() + 1, runs.end() - 1, at,
                         [this](std::uintptr_t a, std::size_t k) { return a < address(from[k]); });
    if (after == runs.begin() + 1)
        return nullptr;
    const std::size_t first = *(after - 1), end = *after;
    const std::uintptr_t offset = at - address(from[first]);
    // The target may lie past the end of the run, in the gap before the next one, where no moved
    // record exists.
    if (offset >= (end - first) * sizeof(MatrixElement))
        return nullptr;
    return moved(first, offset);
}

} // namespace voltaic::matrix

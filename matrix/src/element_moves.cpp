#include "voltaic/matrix/element_moves.h"

#include <algorithm>
#include <cstdint>

namespace voltaic::matrix {

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void element_moves::index() {
  runs.clear();
  for (std::size_t k = 0; k < from.size(); ++k)
    if (k == 0 || from[k] != from[k - 1] + 1) runs.push_back(k);
  runs.push_back(from.size());
  first_run_begin = runs.size() > 1 ? address(from[0]) : 0;
  first_run_bytes = runs.size() > 1 ? (runs[1] - runs[0]) * sizeof(MatrixElement) : 0;
}

void element_moves::clear() {
  from.clear();
  to.clear();
  runs.clear();
  first_run_begin = first_run_bytes = 0;
  from.shrink_to_fit();
  to.shrink_to_fit();
  runs.shrink_to_fit();
}

double* element_moves::follow_in_later_runs(const double* target) const {
  if (runs.size() < 3) return nullptr;
  const std::uintptr_t at = address(target);
  // The last run that begins at or before target.
  const auto after = std::upper_bound(runs.begin() + 1, runs.end() - 1, at,
                                      [this](std::uintptr_t a, std::size_t k) { return a < address(from[k]); });
  if (after == runs.begin() + 1) return nullptr;
  const std::size_t first = *(after - 1), end = *after;
  const std::uintptr_t offset = at - address(from[first]);
  if (offset >= (end - first) * sizeof(MatrixElement)) return nullptr;
  return moved(first, offset);
}

}  // namespace voltaic::matrix

// One contribution of a reserved matrix entry to one matrix element, as the stamps hand it to
// a matrix loader: the element, its row, and the value slot added to or subtracted from it.
// A plain value: a large circuit hands over one per element and slot, and a list of values is
// built and sorted without an allocation per pair.
#pragma once

#include <cstdint>

namespace voltaic::solver {

struct matrix_pair {
    double* target;   // the element that receives the sum
    std::int32_t row; // its matrix row, from 1
    double* slot;     // the value slot
    bool plus;        // added, or subtracted
};

} // namespace voltaic::solver

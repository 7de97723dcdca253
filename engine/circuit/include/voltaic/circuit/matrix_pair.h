// One contribution of a reserved matrix entry to one matrix element, as the stamps hand it to
// a matrix loader: the element, its row, and the value slots added to and subtracted from it.
#pragma once

#include "voltaic/base/export.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>

namespace voltaic::solver {

struct VOLTAIC_SOLVER_API matrix_pair {
    // Room for five slots without an allocation; a pair made by the stamps carries one.
    using slot_list = boost::container::small_vector<double*, 5>;

    matrix_pair(double* t, std::int32_t r) : target(t), row(r) {}

    double* target;   // the element that receives the sum
    std::int32_t row; // its matrix row, from 1
    slot_list plus;   // value slots added
    slot_list minus;  // value slots subtracted
};

} // namespace voltaic::solver

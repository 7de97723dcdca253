// The registration side of a vector loader: right-hand-side entries hand it their value slots
// per node row, to be added or subtracted at every load. The vector loader of the Newton
// solvers is the implementation; tests may record the registrations with their own.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API vector_loader_base {
public:
    vector_loader_base() = default;
    vector_loader_base(vector_loader_base const&) = default;
    vector_loader_base& operator=(vector_loader_base const&) = default;
    virtual ~vector_loader_base() = default;

    // Row is a node index from 1; ground (0) is never registered.
    virtual void add_plus(std::uint64_t row, double* slot) = 0;
    virtual void add_minus(std::uint64_t row, double* slot) = 0;
};

} // namespace voltaic::solver

// The error raised when the solver's own bookkeeping is found broken (loader tables whose
// rows overlap, a linear system without the matrix kind an operation needs): a fault of the
// engine, never of the netlist.
#pragma once

#include "voltaic/base/export.h"

#include <stdexcept>
#include <string>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API internal_error : public std::logic_error {
public:
    explicit internal_error(std::string const& what)
        : std::logic_error("voltaic::solver::internal_error: " + what) {}
};

} // namespace voltaic::solver

// The matrix library's debug switch: trace lines of the factorisations and bordered solves
// (static-pattern LU, dense LU) go to standard output only while it is on. Off by default,
// since inside a Newton loop they would flood the output.
#pragma once

#include "voltaic/matrix/export.h"

namespace voltaic::matrix {

VOLTAIC_MATRIX_API void set_trace(bool on);
[[nodiscard]] VOLTAIC_MATRIX_API bool trace_enabled();

} // namespace voltaic::matrix

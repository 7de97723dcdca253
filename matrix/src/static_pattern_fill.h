// Private: a step shared by the matrices that fill a static-pattern LU core.
#pragma once

#include "voltaic/matrix/asmp_core.h"

namespace voltaic::matrix {

// Links every slot of internal rows 1..rows (taken from ASMProwHead, which must hold the
// end of the last row at rows + 1) into its column chain, each chain in increasing row order.
void link_columns(sASMPmatrix* core, int rows);

} // namespace voltaic::matrix

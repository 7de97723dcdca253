// The sign and dominance checks of constant RLGC matrices, in a fixed order (L, C, Ro, Go, Rs,
// Gd); the first failure leaves its message and ends checking. A non-finite element is refused
// first within its matrix's checks.
#pragma once

#include "trlx_data.h"

namespace trlx {

// False with the message in the line data's buffer.
[[nodiscard]] bool checkRlgcMatrices(TrlxData& data);

} // namespace trlx

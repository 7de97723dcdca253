// The choice between the model equations' two builds.
#pragma once

#include "voltaic/devpack_mextram/export.h"

namespace voltaic::plugin::device {

// Whether the transistors evaluate their equations in the build for AVX2 (on by default where
// the processor has it). Both builds give the same bits; tests turn it off to compare.
DEVPACK_MEXTRAM_API extern bool glMextramWide;

} // namespace voltaic::plugin::device

// Marks what libdevpack_bsim3 exports; everything else stays inside the library.
#pragma once

#define DEVPACK_BSIM3_API __attribute__((visibility("default")))

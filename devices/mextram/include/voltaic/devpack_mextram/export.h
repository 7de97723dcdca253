// Marks what libdevpack_mextram exports; everything else stays inside the library.
#pragma once

#define DEVPACK_MEXTRAM_API __attribute__((visibility("default")))

// Marks what libdevpack_mtline exports; everything else stays inside the library.
#pragma once

#define DEVPACK_MTLINE_API __attribute__((visibility("default")))

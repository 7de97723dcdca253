// Marks what libdevpack_diode exports; everything else stays inside the library.
#pragma once

#define DEVPACK_DIODE_API __attribute__((visibility("default")))

// Marks what libdevpack_diode3 exports; everything else stays inside the library.
#pragma once

#define DEVPACK_DIODE3_API __attribute__((visibility("default")))

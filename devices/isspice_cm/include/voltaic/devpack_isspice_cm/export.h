// Marks what libdevpack_isspice_cm exports; everything else stays inside the library.
#pragma once

#define DEVPACK_ISSPICE_CM_API __attribute__((visibility("default")))

// Marks what libdevpack_nport exports; everything else stays inside the library.
#pragma once

#define DEVPACK_NPORT_API __attribute__((visibility("default")))

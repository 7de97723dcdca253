// Marks what libdevpack_common exports; everything else stays inside the library.
#pragma once

#define DEVPACK_COMMON_API __attribute__((visibility("default")))

// Marks what libdevpack_digital exports; everything else stays inside the library.
#pragma once

#define DEVPACK_DIGITAL_API __attribute__((visibility("default")))

// Marks what libdevpack_bjt exports; everything else stays inside the library.
#pragma once

#define DEVPACK_BJT_API __attribute__((visibility("default")))

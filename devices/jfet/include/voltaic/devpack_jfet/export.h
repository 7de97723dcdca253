// Marks what libdevpack_jfet exports; everything else stays inside the library.
#pragma once

#define DEVPACK_JFET_API __attribute__((visibility("default")))

// Marks what libdevpack_bjt1 exports; everything else stays inside the library.
#pragma once

#define DEVPACK_BJT1_API __attribute__((visibility("default")))

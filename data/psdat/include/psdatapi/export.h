// Marks what libpsdat exports; everything else stays inside the library.
#pragma once

#define PSDAT_API __attribute__((visibility("default")))

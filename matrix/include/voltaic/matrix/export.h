// Marks what libvoltaic_matrix exports; everything else stays inside the library.
#pragma once

#define VOLTAIC_MATRIX_API __attribute__((visibility("default")))

// Marks what libvoltaic_solver exports; everything else stays inside the library.
#pragma once

#define VOLTAIC_SOLVER_API __attribute__((visibility("default")))

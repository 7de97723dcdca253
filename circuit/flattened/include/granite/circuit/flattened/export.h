// Marks what libgranite_circuit_flattened exports; everything else stays inside the library.
#pragma once

#define GRANITE_CIRCUIT_FLATTENED_API __attribute__((visibility("default")))

// Marks what libgranite_circuit_hierarchical exports; everything else stays inside the library.
#pragma once

#define GRANITE_CIRCUIT_HIERARCHICAL_API __attribute__((visibility("default")))

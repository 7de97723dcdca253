// Marks what libgranite_circuit_expander exports; everything else stays inside the library.
#pragma once

#define GRANITE_CIRCUIT_EXPANDER_API __attribute__((visibility("default")))

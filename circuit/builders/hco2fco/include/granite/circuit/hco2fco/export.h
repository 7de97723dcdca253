// Marks what libgranite_circuit_hco2fco exports; everything else stays inside the library.
#pragma once

#define GRANITE_CIRCUIT_HCO2FCO_API __attribute__((visibility("default")))

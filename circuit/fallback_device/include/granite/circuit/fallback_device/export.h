// Marks what libgranite_circuit_fallback_device exports; everything else stays inside the
// library.
#pragma once

#define GRANITE_FALLBACK_DEVICE_API __attribute__((visibility("default")))

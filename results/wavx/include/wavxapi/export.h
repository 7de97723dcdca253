#pragma once
// Marks what libwavx exports; everything else stays inside the library.
#define WAVX_API __attribute__((visibility("default")))

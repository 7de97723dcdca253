#pragma once
// Marks what libresdb2xxx exports; everything else stays inside the library.
#define RESDB2XXX_API __attribute__((visibility("default")))

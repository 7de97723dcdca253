#pragma once
// Marks what libresdb exports; everything else stays inside the library.
#define RESDB_API __attribute__((visibility("default")))

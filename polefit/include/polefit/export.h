// Marks what libpolefit exports; everything else stays inside the library.
#pragma once

#define POLEFIT_API __attribute__((visibility("default")))

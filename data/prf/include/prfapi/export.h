// Marks what libprf exports; everything else stays inside the library.
#pragma once

#define PRF_API __attribute__((visibility("default")))

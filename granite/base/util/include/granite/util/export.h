// Marks what libgranite_util exports; everything else stays inside the library.
#pragma once

#define GRANITE_UTIL_API __attribute__((visibility("default")))

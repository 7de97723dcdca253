// Marks what libosprey exports; everything else stays inside the library.
#pragma once

#define OSPREY_API __attribute__((visibility("default")))

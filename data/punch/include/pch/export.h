// Marks what libpch exports; everything else stays inside the library.
#pragma once

#define PCH_API __attribute__((visibility("default")))

// Marks what libagedb exports; everything else stays inside the library.
#pragma once

#define AGEDB_API __attribute__((visibility("default")))

// Marks what libgranite_language exports; everything else stays inside the library.
#pragma once

#define GRANITE_LANGUAGE_API __attribute__((visibility("default")))

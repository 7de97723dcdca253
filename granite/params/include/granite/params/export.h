// Marks what libgranite_params exports; everything else stays inside the library.
#pragma once

#define GRANITE_PARAMS_API __attribute__((visibility("default")))

// Marks what libsgdf exports; everything else stays inside the library.
#pragma once

#define SGDF_API __attribute__((visibility("default")))

// Marks what libvoltaic_testing exports; everything else stays inside the library.
#pragma once

#define VOLTAIC_TESTING_API __attribute__((visibility("default")))

// Marks what libdevpack_mos123 exports; everything else stays inside the library.
#pragma once

#define DEVPACK_MOS123_API __attribute__((visibility("default")))

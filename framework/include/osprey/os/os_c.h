/* C-callable operating-system helpers for the C libraries (punch files and their tools).
   The same behaviour as the osprey::os functions of the same names. */
#pragma once

#include "osprey/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cuts the file to `length` bytes when it is longer; never makes it longer. Returns 1 on
   success (also when nothing needed cutting), 0 after printing an "ERROR: ..." line on
   standard error. */
OSPREY_API int osprey_os_truncate_file(const char* path, int64_t length);

/* Stores the CPU seconds the process has used so far: user time and system time. A null
   pointer is skipped. */
OSPREY_API void osprey_os_capture_user_sys_times(double* user, double* sys);

/* A two-part 64-bit time stamp, low 32 bits first. */
typedef struct OSPREY_API osprey_os_filetime {
    uint32_t low;
    uint32_t high;
} osprey_os_filetime;

/* high * 2^32 + low. */
OSPREY_API uint64_t osprey_os_filetime_to_size_t(osprey_os_filetime time);

/* Real access checks (1 yes, 0 no; 0 for a null path). osprey_os_is_writable of a path that
   does not exist tells whether it could be created. */
OSPREY_API int osprey_os_is_readable(const char* path);
OSPREY_API int osprey_os_is_writable(const char* path);
OSPREY_API int osprey_os_is_executable(const char* path);

#ifdef __cplusplus
}
#endif

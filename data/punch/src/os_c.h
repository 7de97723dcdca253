// The framework's C-callable operating-system services that the punch library needs,
// compiled into the library itself (it links no other deliverable). Hidden, so that they do
// not clash with the framework's exported copies when both are loaded in one process.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Cuts the named file to the given length in bytes; 0 on success, an errno value otherwise.
__attribute__((visibility("hidden"))) int osprey_os_truncate_file(const char* path, int64_t length);
// Opens the named file for writing as fopen's "wb" does (created, emptied, umask applied), but
// leaves a file that is already empty untruncated: on ext4 a truncation, even of an empty file,
// makes the close flush the whole new file to the device. Null (errno set) on failure.
__attribute__((visibility("hidden"))) FILE* osprey_os_open_for_writing(const char* path);
// Reserves the blocks of [offset, offset + length) of an open regular file ahead of writes,
// leaving its size as it is (fallocate with FALLOC_FL_KEEP_SIZE): writes into reserved blocks
// skip the file system's reservation for delayed allocation. 0 on success, an errno value
// otherwise (EOPNOTSUPP where the file system or file cannot reserve).
__attribute__((visibility("hidden"))) int osprey_os_reserve_blocks(int fd, int64_t offset,
                                                                   int64_t length);
// Gives back the blocks reserved past the end of an open regular file (ftruncate to its own
// size); 0 on success, an errno value otherwise. A file of size 0 is left alone (a truncation
// to zero makes ext4 flush the file at close).
__attribute__((visibility("hidden"))) int osprey_os_release_blocks_past_end(int fd);
// Opens the named file read-only (creating it when create is set) and takes its exclusive
// cross-process lock (flock) without waiting. Returns the descriptor that holds the lock, -1
// (errno set) when the file cannot be opened, or -2 when another descriptor holds the lock (in
// this process or another).
__attribute__((visibility("hidden"))) int osprey_os_try_lock_file(const char* path, int create);
// Processor time used so far by the process, in seconds.
__attribute__((visibility("hidden"))) void osprey_os_capture_user_sys_times(double* user,
                                                                            double* sys);

#ifdef __cplusplus
}
#endif

// The allocation functions of the dialect scanners (each scanner's yyalloc, yyrealloc and yyfree
// call these): malloc's, except that a block of 1 MiB or more (an input buffer) is mapped on
// its own. glibc would map a block this large too, but on freeing it would raise its dynamic
// mmap threshold to the block's size for the rest of the process, and then keep every large
// block a later phase frees in the heap (the process's peak memory).
#pragma once

#include <cstddef>

namespace granite_parser_implementation {

// Null when the memory is not there (flex then reports its own failure).
[[nodiscard]] void* scanner_alloc(std::size_t size);
[[nodiscard]] void* scanner_realloc(void* block, std::size_t size);
// Null does nothing.
void scanner_free(void* block);

} // namespace granite_parser_implementation

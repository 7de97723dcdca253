/*
 * Supplies the memory functions of a scanner. Small blocks come from malloc, large ones get a
 * mapping of their own, and a header in front of the returned address records which it was.
 * Freeing and resizing read that header, so they accept just the blocks handed out here.
 */
#include "granite/dialect_support/scanner_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace granite_parser_implementation {

namespace {

// Every block carries this header: the bytes asked for, and the length of the mapping when the
// block is mapped on its own (0: the block comes from malloc).
struct block_header {
    std::size_t size;
    std::size_t mapped;
};
// A multiple of 16, so the caller's part keeps a 16-byte alignment of the underlying block.
constexpr std::size_t csHeader = 16;
static_assert(sizeof(block_header) <= csHeader);
constexpr std::size_t csMapFrom = std::size_t{1} << 20;

block_header* header_of(void* block) {
    return reinterpret_cast<block_header*>(static_cast<char*>(block) - csHeader);
}

} // namespace

void* scanner_alloc(std::size_t size) {
    // Keeps the header from wrapping the sum round to a tiny total.
    if (size > SIZE_MAX - csHeader - 4096)
        return nullptr;
    std::size_t const total = size + csHeader;
    void* base = nullptr;
    std::size_t mapped = 0;
    if (size >= csMapFrom) {
        base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        mapped = total;
    } else {
        base = std::malloc(total);
        if (base == nullptr)
            return nullptr;
    }
    auto* header = static_cast<block_header*>(base);
    header->size = size;
    header->mapped = mapped;
    return static_cast<char*>(base) + csHeader;
}

void scanner_free(void* block) {
    if (block == nullptr)
        return;
    block_header* const header = header_of(block);
    if (header->mapped != 0)
        munmap(header, header->mapped);
    else
        std::free(header);
}

void* scanner_realloc(void* block, std::size_t size) {
    if (block == nullptr)
        return scanner_alloc(size);
    block_header* const header = header_of(block);
    // Plain realloc works only while the block is on the heap and stays below the mapping size. If
    // it fails, the old block remains valid.
    if (header->mapped == 0 && size < csMapFrom) {
        void* const base = std::realloc(header, size + csHeader);
        if (base == nullptr)
            return nullptr;
        static_cast<block_header*>(base)->size = size;
        return static_cast<char*>(base) + csHeader;
    }
    void* const moved = scanner_alloc(size);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller of both sizes, so neither growing nor shrinking runs past a block. The
    // old one is freed only after the copy.
    std::memcpy(moved, block, std::min<std::size_t>(header->size, size));
    scanner_free(block);
    return moved;
}

} // namespace granite_parser_implementation

#include "arena.h"

#include "context.h"
#include "utilities.h"

#include <cstdlib>

namespace punchcmp {

namespace {

constexpr std::size_t csLargeBlock = 64 * 1024;
constexpr std::size_t csFirstChunk = 256 * 1024;

} // namespace

void* arena::upstream::do_allocate(std::size_t bytes, std::size_t alignment) {
    // malloc's blocks suit every alignment the records need.
    (void)alignment;
    return f_malloc_bytes(cx_, bytes);
}

void arena::upstream::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    (void)bytes;
    (void)alignment;
    std::free(p);
}

arena::arena(context& cx) : cx_(cx), upstream_(cx), small_(csFirstChunk, &upstream_) {}

arena::~arena() {
    for (void* block : large_) {
        std::free(block);
    }
}

void* arena::allocate(std::size_t bytes, std::size_t alignment, bool zero) {
    void* block = nullptr;
    if (bytes >= csLargeBlock) {
        if (large_.size() == large_.capacity()) {
            large_.reserve(2 * large_.size() + 16); // before the block, which must not leak
        }
        block = f_malloc_bytes(cx_, bytes);
        large_.push_back(block);
    } else {
        block = small_.allocate(bytes, alignment);
    }
    if (zero) {
        std::memset(block, 0, bytes);
    }
    return block;
}

char* arena::copy(std::string_view text) {
    auto* s = static_cast<char*>(allocate(text.size() + 1, 1, false));
    std::memcpy(s, text.data(), text.size());
    s[text.size()] = '\0';
    return s;
}

} // namespace punchcmp

// Storage for the n-port's device chunks on transparent huge pages. A ladder of 10^5 one-ports
// spreads its elements over 140 MB; on 4 KB pages every few elements of a step cost a TLB miss
// (the walk of the elements was a quarter faster on huge pages). The chunks are carved in order
// from 2 MB blocks aligned to 2 MB and advised as huge pages before they are first touched; a
// block is returned when its last chunk is freed and it is not the one being carved. A request
// larger than a block gets its own mapping.
#pragma once

#include <cstddef>

namespace voltaic::plugin::device {

class huge_page_arena {
public:
    static constexpr std::size_t csBlock = std::size_t{2} << 20;

    // Storage of `bytes` aligned to `alignment` (at most 4096); never null (std::bad_alloc).
    static void* allocate(std::size_t bytes, std::size_t alignment);
    // Storage from allocate of the same size.
    static void release(void* p, std::size_t bytes) noexcept;
};

} // namespace voltaic::plugin::device

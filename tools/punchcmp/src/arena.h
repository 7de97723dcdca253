// The arena the records of both punch files live in: allocated zero-filled, never freed one by
// one, all released when the arena goes. Memory that runs out ends the run through the
// allocation wrappers (their message, then fatal_exit).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace punchcmp {

class context;

class arena {
public:
    explicit arena(context& cx);
    arena(arena const&) = delete;
    arena& operator=(arena const&) = delete;
    ~arena();

    // A new zero-filled record.
    template <class T> T* make() {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T), true)) T{};
    }
    // A NUL-terminated copy of the text.
    char* copy(std::string_view text);
    // A copy of n elements (null for none).
    template <class T> T* copy(T const* items, std::size_t n) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (n == 0) {
            return nullptr;
        }
        void* block = allocate(n * sizeof(T), alignof(T), false);
        std::memcpy(block, items, n * sizeof(T));
        return static_cast<T*>(block);
    }

private:
    // Takes blocks from the allocation wrappers, so that a failure is reported as theirs.
    class upstream : public std::pmr::memory_resource {
    public:
        explicit upstream(context& cx) : cx_(cx) {}

    private:
        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
        bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override {
            return this == &other;
        }
        context& cx_;
    };

    void* allocate(std::size_t bytes, std::size_t alignment, bool zero);

    context& cx_;
    upstream upstream_;
    std::pmr::monotonic_buffer_resource small_;
    // Large blocks (point arrays) are taken one by one, so that the growing chunks of the small
    // pool never hold a large block's worth of unused memory.
    std::vector<void*> large_;
};

} // namespace punchcmp

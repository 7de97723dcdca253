#include "asmp_reuse.h"

#include "osprey/slot_parts.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace voltaic::matrix::asmp_detail {

namespace {

// Misses in a row after which only every csLookPeriod-th call looks (the steps after a
// breakpoint miss a dozen or two in a row before the step settles).
constexpr unsigned csMissesBeforeBackoff = 32;
constexpr unsigned csLookPeriod = 16;

// pass(begin, end) over the slots [0, n): in the region's home ranges when spread, otherwise
// at once on this thread.
template <class Pass> void over_slots(bool spread, std::size_t n, const Pass& pass) {
    if (spread)
        osprey::for_each_slot_range(n, pass);
    else
        pass(std::size_t{0}, n);
}

} // namespace

void factor_reuse::reset() {
    loaded = {};
    factored = {};
    length = 0;
    pending = false;
    misses = 0;
    skipped = 0;
}

bool factor_reuse::restore(sASMPmatrix* core, double floor, bool& small_pivot, bool spread) {
    if (core == nullptr || core->ASMPvalue == nullptr || core->ASMPnonZero < 0)
        return false;
    const auto n = static_cast<std::size_t>(core->ASMPnonZero) + 1;
    double* value = core->ASMPvalue;
    // Values kept before a factorisation that never finished have no factors beside them.
    if (pending)
        length = 0;
    pending = false;
    const bool comparable = length == n && std::bit_cast<std::uint64_t>(floor) ==
                                               std::bit_cast<std::uint64_t>(kept_floor);
    if (comparable && misses >= csMissesBeforeBackoff && ++skipped < csLookPeriod)
        return false;
    skipped = 0;
    if (comparable) {
        // Bit for bit: a -0.0 is not a 0.0. A stretch that differs is kept at once; the others
        // hold the loaded values already.
        double* keep = loaded.data();
        std::atomic<bool> differ(false);
        over_slots(spread, n, [value, keep, &differ](std::size_t begin, std::size_t end) {
            const std::size_t bytes = (end - begin) * sizeof(double);
            if (std::memcmp(value + begin, keep + begin, bytes) != 0) {
                std::memcpy(keep + begin, value + begin, bytes);
                differ.store(true, std::memory_order_relaxed);
            }
        });
        if (!differ.load(std::memory_order_relaxed)) {
            const double* from = factored.data();
            over_slots(spread, n, [value, from](std::size_t begin, std::size_t end) {
                std::memcpy(value + begin, from + begin, (end - begin) * sizeof(double));
            });
            small_pivot = kept_small_pivot;
            misses = 0;
            return true;
        }
    } else {
        loaded.resize(n);
        double* keep = loaded.data();
        over_slots(spread, n, [value, keep](std::size_t begin, std::size_t end) {
            std::memcpy(keep + begin, value + begin, (end - begin) * sizeof(double));
        });
    }
    if (misses < csMissesBeforeBackoff)
        ++misses;
    length = 0;
    kept_floor = floor;
    pending = true;
    return false;
}

void factor_reuse::keep_factors(const sASMPmatrix* core, bool small_pivot, bool spread) {
    if (!pending || core == nullptr || core->ASMPvalue == nullptr)
        return;
    pending = false;
    const auto n = loaded.size();
    const double* value = core->ASMPvalue;
    if (factored.size() != n) {
        factored.assign(value, value + n);
    } else {
        double* keep = factored.data();
        over_slots(spread, n, [value, keep](std::size_t begin, std::size_t end) {
            std::memcpy(keep + begin, value + begin, (end - begin) * sizeof(double));
        });
    }
    kept_small_pivot = small_pivot;
    length = n;
}

std::uint64_t factor_reuse::get_mem_usage() const {
    return (loaded.capacity() + factored.capacity()) * sizeof(double);
}

} // namespace voltaic::matrix::asmp_detail

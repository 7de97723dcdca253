#include "asmp_reuse.h"

#include <bit>
#include <cstring>

namespace voltaic::matrix::asmp_detail {

namespace {

// Misses in a row after which only every csLookPeriod-th call looks (the steps after a
// breakpoint miss a dozen or two in a row before the step settles).
constexpr unsigned csMissesBeforeBackoff = 32;
constexpr unsigned csLookPeriod = 16;

} // namespace

void factor_reuse::reset() {
    loaded = {};
    factored = {};
    length = 0;
    pending = false;
    misses = 0;
    skipped = 0;
}

bool factor_reuse::restore(sASMPmatrix* core, double floor, bool& small_pivot) {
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
    // Bit for bit: a -0.0 is not a 0.0.
    if (comparable && std::memcmp(value, loaded.data(), n * sizeof(double)) == 0) {
        std::memcpy(value, factored.data(), n * sizeof(double));
        small_pivot = kept_small_pivot;
        misses = 0;
        return true;
    }
    loaded.resize(n);
    std::memcpy(loaded.data(), value, n * sizeof(double));
    if (misses < csMissesBeforeBackoff)
        ++misses;
    length = 0;
    kept_floor = floor;
    pending = true;
    return false;
}

void factor_reuse::keep_factors(const sASMPmatrix* core, bool small_pivot) {
    if (!pending || core == nullptr || core->ASMPvalue == nullptr)
        return;
    pending = false;
    const auto n = loaded.size();
    factored.assign(core->ASMPvalue, core->ASMPvalue + n);
    kept_small_pivot = small_pivot;
    length = n;
}

std::uint64_t factor_reuse::get_mem_usage() const {
    return (loaded.capacity() + factored.capacity()) * sizeof(double);
}

} // namespace voltaic::matrix::asmp_detail

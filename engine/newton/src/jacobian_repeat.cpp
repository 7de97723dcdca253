#include "jacobian_repeat.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"

#include <bit>
#include <cstring>

namespace voltaic::newton::detail {

namespace {

// Misses in a row after which only every csKeepPeriod-th load is kept (after a breakpoint the
// step changes at a dozen or two points in a row before it settles).
constexpr unsigned csMissesBeforeBackoff = 32;
constexpr unsigned csKeepPeriod = 16;

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::size_t value_count(matrix::ija const& s) {
    return s.nonzeros > 0 && s.values != nullptr ? static_cast<std::size_t>(s.nonzeros) : 0;
}

} // namespace

bool jacobian_repeat::equal(std::span<load const> loads) const {
    if (loads.size() != kept.size())
        return false;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        matrix::ija const& s = *loads[i].store;
        kept_load const& k = kept[i];
        if (k.store != &s || !same_bits(k.factor, loads[i].factor) ||
            !same_bits(k.real_factor, s.loader.real_factor) || k.targets != s.targets ||
            k.nonzeros != s.nonzeros)
            return false;
    }
    // Bit for bit: a -0.0 is not a 0.0. The stores that change most often come last in the
    // sequence (the nonlinear and the charge parts): look at them first.
    for (std::size_t i = loads.size(); i-- > 0;) {
        std::size_t const n = value_count(*loads[i].store);
        if (n != 0 &&
            std::memcmp(kept[i].values.data(), loads[i].store->values, n * sizeof(double)) != 0)
            return false;
    }
    return true;
}

bool jacobian_repeat::holds(matrix::asmp const* m, std::span<load const> loads) {
    bool const current = valid && m != nullptr && m == matrix && m->value_version() == version &&
                         m->state == matrix::matrix::Factorized;
    if (!current)
        return false;
    if (equal(loads)) {
        misses = 0;
        return true;
    }
    if (misses < csMissesBeforeBackoff)
        ++misses;
    return false;
}

void jacobian_repeat::keep(matrix::asmp const* m, std::span<load const> loads) {
    valid = false;
    pending = false;
    matrix = m;
    if (m == nullptr)
        return;
    // After many misses in a row only every few loads are kept (and compared at the next
    // iteration): a nonlinear circuit rarely repeats, and the copies cost a pass each.
    if (misses >= csMissesBeforeBackoff && ++skipped < csKeepPeriod)
        return;
    skipped = 0;
    kept.resize(loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i) {
        matrix::ija const& s = *loads[i].store;
        kept_load& k = kept[i];
        k.store = &s;
        k.factor = loads[i].factor;
        k.real_factor = s.loader.real_factor;
        k.targets = s.targets;
        k.nonzeros = s.nonzeros;
        std::size_t const n = value_count(s);
        k.values.assign(s.values, s.values + n);
    }
    pending = true;
}

void jacobian_repeat::factored(matrix::asmp const* m) {
    if (!pending || m != matrix || m == nullptr)
        return;
    pending = false;
    if (m->state != matrix::matrix::Factorized)
        return;
    version = m->value_version();
    valid = true;
}

void jacobian_repeat::reset() {
    kept.clear();
    matrix = nullptr;
    valid = pending = false;
    misses = skipped = 0;
}

std::uint64_t jacobian_repeat::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + kept.capacity() * sizeof(kept_load);
    for (kept_load const& k : kept)
        bytes += k.values.capacity() * sizeof(double);
    return bytes;
}

} // namespace voltaic::newton::detail

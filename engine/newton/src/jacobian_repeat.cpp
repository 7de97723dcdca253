#include "jacobian_repeat.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace voltaic::newton::detail {

namespace {

// Misses in a row after which only every csKeepPeriod-th load is kept (after a breakpoint the
// step changes at a dozen or two points in a row before it settles).
constexpr unsigned csMissesBeforeBackoff = 32;
constexpr unsigned csKeepPeriod = 16;
// Factor lists remembered at once (with or without a copy of their factors).
constexpr std::size_t csMaxEntries = 2 * jacobian_repeat::csMaxCopies;

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::size_t value_count(matrix::ija const& s) {
    return s.nonzeros > 0 && s.values != nullptr ? static_cast<std::size_t>(s.nonzeros) : 0;
}

std::size_t slots_of(matrix::asmp const& m) {
    return m.nonzeros() > 0 ? static_cast<std::size_t>(m.nonzeros()) : 0;
}

} // namespace

bool jacobian_repeat::same_stores(std::span<load const> loads) const {
    if (loads.size() != kept.size())
        return false;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        matrix::ija const& s = *loads[i].store;
        kept_load const& k = kept[i];
        if (k.store != &s || !same_bits(k.real_factor, s.loader.real_factor) ||
            k.targets != s.targets || k.nonzeros != s.nonzeros)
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

jacobian_repeat::entry* jacobian_repeat::find(std::span<load const> loads) {
    for (entry& e : entries) {
        if (e.factors.size() != loads.size())
            continue;
        bool equal = true;
        for (std::size_t i = 0; i < loads.size() && equal; ++i)
            equal = same_bits(e.factors[i], loads[i].factor);
        if (equal)
            return &e;
    }
    return nullptr;
}

bool jacobian_repeat::near_another(entry const& e) const {
    for (entry const& o : entries) {
        if (&o == &e || o.factors.size() != e.factors.size())
            continue;
        bool near = true;
        for (std::size_t i = 0; i < e.factors.size() && near; ++i) {
            double const a = e.factors[i];
            double const b = o.factors[i];
            near = std::fabs(a - b) <= csRoundingStep * std::max(std::fabs(a), std::fabs(b));
        }
        if (near)
            return true;
    }
    return false;
}

std::size_t jacobian_repeat::copy_limit(std::size_t slots) const {
    std::uint64_t const bytes = static_cast<std::uint64_t>(slots) * sizeof(double);
    if (bytes == 0)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(csMaxCopies, csCopyBudget / bytes));
}

void jacobian_repeat::forget_copies() {
    entries.clear();
    stores_valid = false;
    pending = false;
}

bool jacobian_repeat::holds(matrix::asmp* m, std::span<load const> loads) {
    if (m == nullptr || m != matrix || !stores_valid || m->layout_stamp() != layout)
        return false;
    entry* e = same_stores(loads) ? find(loads) : nullptr;
    if (e != nullptr && e->held != 0 && e->held == m->value_version() &&
        m->state == matrix::matrix::Factorized) {
        misses = 0;
        e->last_use = ++clock;
        return true;
    }
    if (e != nullptr && !e->lu.empty() && e->lu.size() == slots_of(*m)) {
        // The very factors a factorisation of these loads would make: the matrix's values are
        // replaced whatever it held, as a factorisation would replace them.
        m->restore(e->lu.data());
        m->state = matrix::matrix::Factorized;
        m->small_pivot = e->small_pivot;
        e->held = m->value_version();
        e->last_use = ++clock;
        ++used;
        misses = 0;
        return true;
    }
    if (misses < csMissesBeforeBackoff)
        ++misses;
    return false;
}

void jacobian_repeat::keep(matrix::asmp const* m, std::span<load const> loads) {
    pending = false;
    if (m == nullptr) {
        matrix = nullptr;
        forget_copies();
        return;
    }
    if (m != matrix || m->layout_stamp() != layout) {
        forget_copies();
        matrix = m;
        layout = m->layout_stamp();
    }
    // After many misses in a row only every few loads are kept (and compared at the next
    // iteration): a nonlinear circuit rarely repeats, and the copies cost a pass each.
    if (misses >= csMissesBeforeBackoff && ++skipped < csKeepPeriod)
        return;
    skipped = 0;
    if (!stores_valid || !same_stores(loads)) {
        // Other store values: the factors kept so far belong to the old ones.
        entries.clear();
        kept.resize(loads.size());
        for (std::size_t i = 0; i < loads.size(); ++i) {
            matrix::ija const& s = *loads[i].store;
            kept_load& k = kept[i];
            k.store = &s;
            k.real_factor = s.loader.real_factor;
            k.targets = s.targets;
            k.nonzeros = s.nonzeros;
            std::size_t const n = value_count(s);
            k.values.assign(s.values, s.values + n);
        }
        stores_valid = true;
    }
    pending_factors.resize(loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i)
        pending_factors[i] = loads[i].factor;
    pending = true;
}

void jacobian_repeat::factored(matrix::asmp const* m) {
    if (!pending || m != matrix || m == nullptr)
        return;
    pending = false;
    if (m->state != matrix::matrix::Factorized)
        return;
    entry* e = nullptr;
    for (entry& o : entries)
        if (o.factors.size() == pending_factors.size() &&
            std::equal(o.factors.begin(), o.factors.end(), pending_factors.begin(), same_bits))
            e = &o;
    if (e == nullptr) {
        if (entries.size() >= csMaxEntries)
            entries.erase(std::min_element(
                entries.begin(), entries.end(),
                [](entry const& a, entry const& b) { return a.last_use < b.last_use; }));
        e = &entries.emplace_back();
        e->factors = pending_factors;
    }
    e->held = m->value_version();
    e->small_pivot = m->small_pivot;
    e->last_use = ++clock;
    std::size_t const slots = slots_of(*m);
    std::size_t const limit = copy_limit(slots);
    if (limit == 0 || !near_another(*e))
        return;
    // The steps repeat up to rounding: these factors will be wanted again.
    std::size_t copies = 0;
    entry* oldest = nullptr;
    for (entry& o : entries) {
        if (o.lu.empty() || &o == e)
            continue;
        ++copies;
        if (oldest == nullptr || o.last_use < oldest->last_use)
            oldest = &o;
    }
    if (copies >= limit && oldest != nullptr)
        std::vector<double>().swap(oldest->lu);
    e->lu.resize(slots);
    m->save(e->lu.data());
    ++made;
}

void jacobian_repeat::reset() {
    kept.clear();
    entries.clear();
    pending_factors.clear();
    matrix = nullptr;
    layout = 0;
    stores_valid = pending = false;
    misses = skipped = 0;
}

std::uint64_t jacobian_repeat::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + kept.capacity() * sizeof(kept_load) +
                          entries.capacity() * sizeof(entry) +
                          pending_factors.capacity() * sizeof(double);
    for (kept_load const& k : kept)
        bytes += k.values.capacity() * sizeof(double);
    for (entry const& e : entries)
        bytes += (e.factors.capacity() + e.lu.capacity()) * sizeof(double);
    return bytes;
}

} // namespace voltaic::newton::detail

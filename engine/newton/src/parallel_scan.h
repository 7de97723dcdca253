// Whole-vector scans and updates of the Newton checks, in parallel pieces on long vectors: at
// 1e5 diodes each of them is a pass over 2e5 unknowns between the parallel device passes, run
// by one thread while the others wait. Every result is the serial loop's: maxima and all-of
// tests do not depend on the order, and a first index of a maximum keeps the lowest index.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace voltaic::newton::scan_detail {

// Below this length one thread is quicker than waking the others.
constexpr std::size_t csParallelLength = 16384;
// Elements of one piece.
constexpr std::size_t csGrain = 4096;

// Runs body(begin, end) over [0, n), in pieces when n is long.
template <class Body> void for_each_piece(std::size_t n, Body const& body) {
    if (n < csParallelLength) {
        body(std::size_t{0}, n);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, csGrain),
        [&body](tbb::blocked_range<std::size_t> const& r) { body(r.begin(), r.end()); });
}

// dest[i] = src[i] over [0, n), in pieces on long vectors.
inline void copy(double const* src, std::size_t n, double* dest) {
    for_each_piece(n, [src, dest](std::size_t begin, std::size_t end) {
        std::copy(src + begin, src + end, dest + begin);
    });
}

// One copy of copy_all: n doubles from src to dest.
struct copy_span {
    double const* src = nullptr;
    std::size_t n = 0;
    double* dest = nullptr;
};

// Every span's copy; when they add up to a long vector, in pieces of all of them together
// (one parallel pass for several vectors, which are each too short for one).
inline void copy_all(std::span<copy_span const> spans) {
    std::size_t total = 0;
    for (copy_span const& s : spans)
        total += s.n;
    if (total < csParallelLength) {
        for (copy_span const& s : spans)
            std::copy(s.src, s.src + s.n, s.dest);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, csGrain),
                      [spans](tbb::blocked_range<std::size_t> const& r) {
                          // pos is an index into the spans laid end to end; base is where
                          // span k starts.
                          std::size_t pos = r.begin();
                          std::size_t k = 0;
                          std::size_t base = 0;
                          while (pos >= base + spans[k].n)
                              base += spans[k++].n;
                          while (pos < r.end()) {
                              copy_span const& s = spans[k];
                              std::size_t const stop = std::min(r.end(), base + s.n);
                              std::copy(s.src + (pos - base), s.src + (stop - base),
                                        s.dest + (pos - base));
                              pos = stop;
                              base += s.n;
                              ++k;
                          }
                      });
}

// dest[i] += src[i] over [0, n), in pieces on long vectors.
inline void add(double* dest, double const* src, std::size_t n) {
    for_each_piece(n, [src, dest](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            dest[i] += src[i];
    });
}

// True when every |v[i]| is at most bound; false at a NaN or (for a finite bound) an infinity.
inline bool all_within(double const* v, std::size_t n, double bound) {
    auto const piece = [v, bound](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!(std::fabs(v[i]) <= bound))
                return false;
        return true;
    };
    if (n < csParallelLength)
        return piece(0, n);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csGrain), true,
        [&piece](tbb::blocked_range<std::size_t> const& r, bool ok) {
            return ok && piece(r.begin(), r.end());
        },
        [](bool a, bool b) { return a && b; });
}

// all_within(a, n, bound) && all_within(b, n, bound) in one pass over both vectors.
inline bool both_within(double const* a, double const* b, std::size_t n, double bound) {
    auto const piece = [a, b, bound](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!(std::fabs(a[i]) <= bound) || !(std::fabs(b[i]) <= bound))
                return false;
        return true;
    };
    if (n < csParallelLength)
        return piece(0, n);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csGrain), true,
        [&piece](tbb::blocked_range<std::size_t> const& r, bool ok) {
            return ok && piece(r.begin(), r.end());
        },
        [](bool left, bool right) { return left && right; });
}

// dest[i] += src[i] over [0, n), then both_within(dest, other, n, bound), in one pass: every
// element is added whatever the scan has found.
inline bool add_both_within(double* dest, double const* src, double const* other, std::size_t n,
                            double bound) {
    auto const piece = [dest, src, other, bound](std::size_t begin, std::size_t end) {
        // The three vectors are distinct; the tests without branches (nothing to skip: they
        // have no effects) let the loop run several elements at a time.
        double* __restrict const d = dest;
        double const* __restrict const s = src;
        double const* __restrict const o = other;
        bool ok = true;
        for (std::size_t i = begin; i < end; ++i) {
            d[i] += s[i];
            ok &= (std::fabs(d[i]) <= bound) & (std::fabs(o[i]) <= bound);
        }
        return ok;
    };
    if (n < csParallelLength)
        return piece(0, n);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csGrain), true,
        [&piece](tbb::blocked_range<std::size_t> const& r, bool ok) {
            bool const mine = piece(r.begin(), r.end());
            return ok && mine;
        },
        [](bool left, bool right) { return left && right; });
}

// True when every v[i] is finite.
inline bool all_finite(double const* v, std::size_t n) {
    return all_within(v, n, DBL_MAX);
}

// The largest |v[i]|, or NaN when any element is NaN (a failed solution must not look small).
inline double norm_inf(double const* v, std::size_t n) {
    auto const piece = [v](std::size_t begin, std::size_t end, double largest) {
        // No NaN gets past the first test: the larger of two numbers is fmax's answer
        // without the library call.
        for (std::size_t i = begin; i < end; ++i) {
            if (std::isnan(v[i]))
                return v[i];
            double const a = std::fabs(v[i]);
            if (a > largest)
                largest = a;
        }
        return largest;
    };
    if (n < csParallelLength)
        return piece(0, n, 0.0);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csGrain), 0.0,
        [&piece](tbb::blocked_range<std::size_t> const& r, double largest) {
            return std::isnan(largest) ? largest : piece(r.begin(), r.end(), largest);
        },
        [](double a, double b) {
            return std::isnan(a) ? a : (std::isnan(b) ? b : std::fmax(a, b));
        });
}

// The first index in [begin, end) at which pred(index) holds, end when none does: the serial
// scan's answer. A long range is looked at serially for its first stretch (a test that fails
// usually fails near where it failed last), then in parallel pieces that skip what lies beyond
// the first hit found so far.
template <class Pred> std::size_t find_first(std::size_t begin, std::size_t end, Pred const& pred) {
    std::size_t const head = end - begin < csParallelLength ? end : begin + csParallelLength;
    for (std::size_t i = begin; i < head; ++i)
        if (pred(i))
            return i;
    if (head == end)
        return end;
    std::atomic<std::size_t> first(end);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(head, end, csGrain),
                      [&pred, &first](tbb::blocked_range<std::size_t> const& r) {
                          for (std::size_t i = r.begin(); i < r.end(); ++i) {
                              if (i >= first.load(std::memory_order_relaxed))
                                  return;
                              if (!pred(i))
                                  continue;
                              std::size_t known = first.load(std::memory_order_relaxed);
                              while (i < known && !first.compare_exchange_weak(
                                                      known, i, std::memory_order_relaxed)) {
                              }
                              return;
                          }
                      });
    return first.load();
}

// The first index of the largest positive value of ratio(k) over [0, n) (none: index n, value
// 0; NaN values never count), with the largest error(k) beside it (NaN errors never count).
struct worst_entry {
    double ratio = 0.0;
    std::size_t index = 0;
    double error = 0.0;
    bool found = false;
};

template <class Entry> worst_entry find_worst(std::size_t n, Entry const& entry) {
    auto const piece = [&entry](std::size_t begin, std::size_t end, worst_entry w) {
        for (std::size_t k = begin; k < end; ++k) {
            double ratio = 0.0;
            double error = 0.0;
            if (!entry(k, ratio, error))
                continue;
            w.error = std::max(w.error, error);
            if (ratio > w.ratio) {
                w.ratio = ratio;
                w.index = k;
                w.found = true;
            }
        }
        return w;
    };
    if (n < csParallelLength)
        return piece(0, n, worst_entry{});
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csGrain), worst_entry{},
        [&piece](tbb::blocked_range<std::size_t> const& r, worst_entry w) {
            return piece(r.begin(), r.end(), w);
        },
        [](worst_entry a, worst_entry b) {
            worst_entry m = a;
            m.error = std::max(a.error, b.error);
            // Equal ratios: the lower index, as the serial scan keeps the first.
            if (b.found &&
                (!a.found || b.ratio > a.ratio || (b.ratio == a.ratio && b.index < a.index))) {
                m.ratio = b.ratio;
                m.index = b.index;
                m.found = true;
            }
            return m;
        });
}

} // namespace voltaic::newton::scan_detail

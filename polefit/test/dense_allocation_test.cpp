// The decompositions make their work arrays before they iterate: the number of allocations of
// one call must not grow with the matrix size (which sets the number of iterations). Counted
// by replacing the global allocation functions in this test program only.
#include <polefit/DMPmatrix.h>
#include <polefit/DMPvector.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <vector>

namespace {
// Counts the calls to the global allocation functions and runs five dense routines on an 8 x 8 and
// a 64 x 64 matrix to compare the counts. A run's figure is the counter after it minus the counter
// before it. The deletes leave the counter alone, so a temporary that is made and freed inside a
// loop still shows up.
std::atomic<long> glAllocations{0};
} // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    glAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory; asking for one byte keeps
    // a zero-sized new from throwing.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // The count is left to the forwarded call; adding one here too would count an array twice.
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using polefit::DMPmatrix;
using polefit::DMPvector;

void load_random(DMPmatrix& m, int n, bool symmetric) {
    // Seeding with n gives the same numbers whenever the same size is asked for.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Adding n makes the diagonal dominate its row: for n = 8 it lies between 7 and 9, while the
    // seven other entries add up to at most 7 in magnitude.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m.set(i, j, uniform(rng) + (i == j ? n : 0.0));
    if (symmetric)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                m.set(j, i, m.get(i, j));
}

// Allocations made by run(m, n) once m holds an n x n matrix (its own storage not counted).
long allocations_of(int n, bool symmetric, std::function<void(DMPmatrix&, int)> const& run) {
    DMPmatrix m(n, n);
    load_random(m, n, symmetric);
    // Read after the matrix is built and filled, so that setup stays out of the difference.
    long const before = glAllocations.load();
    run(m, n);
    return glAllocations.load() - before;
}

struct routine {
    char const* name;
    bool symmetric;
    std::function<void(DMPmatrix&, int)> run;
};

TEST(DenseAllocations, CallCountDoesNotGrowWithTheIterations) {
    std::vector<routine> const routines = {
        {"lu solve", false,
         [](DMPmatrix& m, int n) {
             DMPvector b(n);
             b.setall(1.0);
             m.linear_solver(b);
         }},
        {"householder qr", false,
         [](DMPmatrix& m, int n) {
             DMPmatrix q, r;
             q.calloc(n, n);
             r.calloc(n, n);
             m.qrdcmp_driver(q, r);
         }},
        {"gram-schmidt qr", false,
         [](DMPmatrix& m, int n) {
             DMPmatrix q, r;
             q.calloc(n, n);
             r.calloc(n, n);
             m.qr(q, r);
         }},
        {"eig", false,
         [](DMPmatrix& m, int n) {
             std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
             m.eig(wr.data(), wi.data());
         }},
        {"symmeig", true,
         [](DMPmatrix& m, int n) {
             DMPvector w(n);
             m.symmeig(w);
         }},
    };
    for (auto const& r : routines) {
        long const small = allocations_of(8, r.symmetric, r.run);
        long const large = allocations_of(64, r.symmetric, r.run);
        EXPECT_EQ(small, large) << r.name;
        // Equal counts alone would accept a large constant. The bound includes what the lambda
        // itself allocates, such as wr and wi for eig.
        EXPECT_LT(large, 16) << r.name;
    }
}

} // namespace

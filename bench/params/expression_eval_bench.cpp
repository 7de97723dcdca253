// Evaluation cost of a compiled expression the way device models use it: one independent
// variable bound to caller storage by pointer, derivatives on, value and derivative delivered
// into caller cells, evaluated in a loop. A counting allocator reports the allocations per
// evaluation (expected: none), and the repeated-text case measures the parse cache.
#include "granite/expression.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}

// Counting replacements of the global allocation functions (process wide, libraries included).
// They pair operator new with free by design, which GCC flags once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// Ten terms in the value list: x x * 3 x sin * + 1.5 +.
char const* const fsText = "x*x+3*sin(x)+1.5";

void evaluate_value_and_derivative(benchmark::State& state)
{
    granite::expression e(fsText);
    std::uint64_t const k = e.mark_param_independent("x");
    e.enable_derivatives(state.range(0) != 0);
    double x = 0.25;
    e.set_variable_ptr("x", &x);
    granite::expression_value value;
    granite::expression_value derivative;
    e.set_result_ptr(&value, 0);
    e.set_result_ptr(&derivative, k);
    e.eval_all(); // compiles (and optimises) once, outside the loop

    std::uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        x += 1e-9;
        e.eval_all();
        benchmark::DoNotOptimize(value.get_double());
        benchmark::DoNotOptimize(derivative.get_double());
    }
    std::uint64_t const allocations = gAllocations.load() - before;
    state.counters["allocs_per_eval"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    // The ten postfix terms of the value take this many slots once laid out with operand slots.
    state.counters["value_slots"] = static_cast<double>(e.get_evaluator(0)->get_term_count());
    state.counters["deriv_slots"] = static_cast<double>(e.get_evaluator(k)->get_term_count());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Construction of an expression whose text the cache already holds: lookup and compile only.
void compile_cached_text(benchmark::State& state)
{
    granite::expression warm(fsText);
    for (auto _ : state) {
        granite::expression e(fsText);
        benchmark::DoNotOptimize(e.get_evaluator_count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

} // namespace

BENCHMARK(evaluate_value_and_derivative)->Arg(0)->Arg(1)->ArgName("optimised");
BENCHMARK(compile_cached_text);

// Evaluation cost of compiled expressions the way device models use them: variables bound to
// caller storage by pointer, derivatives on, value and derivatives delivered into caller cells
// in one call, evaluated in a loop; side by side with hand-written C++ computing the same value
// and derivatives in this binary. A counting allocator reports the allocations per evaluation
// (expected: none). The compile benchmarks time one compile with derivatives of growing texts
// and report the time per term, which should stay flat. Last, the copy and resolution of an
// instance's parameter scope, and the scopes of plain devices as the parse and the expansion
// make them: reals set one by one, then copied, locked and resolved under the owning scope.
#include "granite/params/expression.h"
#include "granite/params/scope.h"
#include "program.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}

// Counting replacements of the global allocation functions (process wide, libraries included).
// They pair operator new with free by design, which GCC flags once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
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
#pragma GCC diagnostic pop

namespace {

// ---- the expressions and their hand-written twins ----------------------------------------------

// Inputs and outputs through memory, as the expression reads and writes them.
using hand_written = void (*)(double const* in, double* out);

// a*b+3*sin(a)-exp(b/2)+sqrt(a*a+b*b)*1.5, d/da, d/db.
[[gnu::noinline]] void first_by_hand(double const* in, double* out) {
    double const a = in[0];
    double const b = in[1];
    double const e = std::exp(b / 2);
    double const r = std::sqrt(a * a + b * b);
    out[0] = a * b + 3 * std::sin(a) - e + r * 1.5;
    out[1] = b + 3 * std::cos(a) + 1.5 * a / r;
    out[2] = a - 0.5 * e + 1.5 * b / r;
}

// a*b+sin(a)+1.5*b, d/da, d/db.
[[gnu::noinline]] void second_by_hand(double const* in, double* out) {
    double const a = in[0];
    double const b = in[1];
    out[0] = a * b + std::sin(a) + 1.5 * b;
    out[1] = b + std::cos(a);
    out[2] = a + 1.5;
}

// A diode current with its temperature terms: saturation current scaled by (t/tnom)**(xti/n)
// and the band gap term, times (exp(v/(n vt)) - 1), plus gmin*v.
char const* const fsDiode =
    "is*(t/tnom)**(xti/n)*exp(eg*q/(n*k)*(1/tnom-1/t))*(exp(v*q/(n*k*t))-1)+gmin*v";
double const fsK = 1.380649e-23;
double const fsQ = 1.602176634e-19;
double const fsTnom = 300.15;
double const fsXti = 3.0;
double const fsGmin = 1e-12;

// Inputs v, t, is, n, eg, then the model constants k, q, tnom, xti, gmin (read from memory as
// the expression reads its parameters); outputs the current, then d/dv, d/dt, d/dis, d/dn,
// d/deg (as many derivatives as asked).
template <int Derivatives> [[gnu::noinline]] void diode_by_hand(double const* in, double* out) {
    double const v = in[0];
    double const t = in[1];
    double const is = in[2];
    double const n = in[3];
    double const eg = in[4];
    double const k = in[5];
    double const q = in[6];
    double const tnom = in[7];
    double const xti = in[8];
    double const gmin = in[9];
    double const ratio = t / tnom;
    double const power = std::pow(ratio, xti / n);
    double const gap = eg * q / (n * k);
    double const arg = gap * (1 / tnom - 1 / t);
    double const temperature = std::exp(arg);
    double const vt = n * k * t / q;
    double const junction = std::exp(v / vt);
    double const scale = is * power * temperature;
    out[0] = scale * (junction - 1) + gmin * v;
    out[1] = scale * junction / vt + gmin;
    double const dpower_dt = power * (xti / n) / t;
    double const darg_dt = gap / (t * t);
    double const djunction_dt = -junction * v / (vt * t);
    out[2] = is * (dpower_dt * temperature + power * temperature * darg_dt) * (junction - 1) +
             scale * djunction_dt;
    if constexpr (Derivatives == 5) {
        out[3] = power * temperature * (junction - 1);
        double const dpower_dn = -power * std::log(ratio) * xti / (n * n);
        double const darg_dn = -arg / n;
        double const djunction_dn = -junction * v / (vt * n);
        out[4] = is * (dpower_dn * temperature + power * temperature * darg_dn) * (junction - 1) +
                 scale * djunction_dn;
        out[5] = scale * (junction - 1) * (q / (n * k)) * (1 / tnom - 1 / t);
    }
}

struct expression_case {
    char const* text;
    std::vector<char const*>
        variables; // bound by pointer, in[i]; the first `independents` differentiated
    int independents;
    hand_written by_hand;
    std::vector<double> point;
};

std::vector<expression_case> const& cases() {
    static std::vector<expression_case> const fsCases = {
        {"a*b+3*sin(a)-exp(b/2)+sqrt(a*a+b*b)*1.5", {"a", "b"}, 2, first_by_hand, {0.7, 1.3}},
        {"a*b+sin(a)+1.5*b", {"a", "b"}, 2, second_by_hand, {0.7, 1.3}},
        {fsDiode,
         {"v", "t", "is", "n", "eg", "k", "q", "tnom", "xti", "gmin"},
         2,
         diode_by_hand<2>,
         {0.6, 320.0, 1e-14, 1.05, 1.11, fsK, fsQ, fsTnom, fsXti, fsGmin}},
        {fsDiode,
         {"v", "t", "is", "n", "eg", "k", "q", "tnom", "xti", "gmin"},
         5,
         diode_by_hand<5>,
         {0.6, 320.0, 1e-14, 1.05, 1.11, fsK, fsQ, fsTnom, fsXti, fsGmin}},
    };
    return fsCases;
}

void evaluate_expression(benchmark::State& state) {
    expression_case const& c = cases()[static_cast<std::size_t>(state.range(0))];
    granite::expression e(c.text);
    std::vector<double> in = c.point;
    std::vector<granite::expression_value> out(static_cast<std::size_t>(c.independents) + 1);
    std::vector<std::uint64_t> index;
    for (int i = 0; i < c.independents; ++i) {
        index.push_back(e.mark_param_independent(c.variables[static_cast<std::size_t>(i)]));
    }
    e.enable_derivatives(state.range(1) != 0);
    for (std::size_t i = 0; i < c.variables.size(); ++i) {
        e.set_variable_ptr(c.variables[i], &in[i]);
    }
    e.set_result_ptr(&out[0], 0);
    for (std::size_t i = 0; i < index.size(); ++i) {
        e.set_result_ptr(&out[i + 1], index[i]);
    }
    e.eval_all(); // compiles (and fuses) once, outside the loop

    // The hand-written twin must agree, or the comparison means nothing.
    std::vector<double> expected(out.size());
    c.by_hand(in.data(), expected.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
        double const got = out[i].get_double();
        if (std::fabs(got - expected[i]) > 1e-9 * std::fabs(expected[i]) + 1e-300) {
            state.SkipWithError("the expression and its hand-written twin disagree");
            return;
        }
    }

    std::uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        in[0] += 1e-12;
        e.eval_all();
        benchmark::DoNotOptimize(out[0].get_double());
    }
    std::uint64_t const allocations = gAllocations.load() - before;
    state.counters["allocs_per_eval"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    auto const* p = granite::expression_impl::program_access::of(e);
    state.counters["instructions"] = static_cast<double>(p->real_stream().code.size());
    state.SetLabel(std::to_string(c.independents) + " derivatives");
}

void evaluate_by_hand(benchmark::State& state) {
    expression_case const& c = cases()[static_cast<std::size_t>(state.range(0))];
    std::vector<double> in = c.point;
    std::vector<double> out(static_cast<std::size_t>(c.independents) + 1);
    for (auto _ : state) {
        in[0] += 1e-12;
        c.by_hand(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(c.independents) + " derivatives");
}

// ---- compiling -------------------------------------------------------------------------------

std::string product(std::int64_t n) {
    std::string s = "x";
    for (std::int64_t i = 1; i < n; ++i) {
        s += i % 2 == 0 ? "*x" : "*y";
    }
    return s;
}

// n conditionals, each with its own false branch: x>1?1*x:x>2?2*x:...:y.
std::string chain(std::int64_t n) {
    std::string s;
    for (std::int64_t i = 1; i <= n; ++i) {
        s += "x>" + std::to_string(i) + "?" + std::to_string(i) + "*x:";
    }
    return s + "y";
}

// n conditionals nested in pairs whose false branch, written once, both levels of the pair
// share, and which is again such a pair: x>0.5?x>0.6?x*y:F.
std::string shared(std::int64_t n) {
    std::string s = "y";
    for (std::int64_t level = 0; level < n / 2; ++level) {
        s = "x>0.5?x>" + std::to_string(0.6 + 0.001 * static_cast<double>(level)) + "?x*y:" + s;
    }
    return s;
}

// One compile with derivatives per iteration (the text's tree comes from the parse cache).
void compile(benchmark::State& state, std::string const& text, double terms) {
    granite::expression e(text);
    e.find_param("x");
    e.find_param("y");
    e.mark_param_independent("x");
    e.mark_param_independent("y");
    e.set_variable("x", 0.7);
    e.set_variable("y", 0.3);
    for (auto _ : state) {
        e.enable_derivatives(false);
        benchmark::DoNotOptimize(e.eval_all());
    }
    state.counters["ns_per_term"] = benchmark::Counter(
        terms * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void compile_product(benchmark::State& state) {
    compile(state, product(state.range(0)), static_cast<double>(state.range(0)));
}

void compile_chain(benchmark::State& state) {
    compile(state, chain(state.range(0)), static_cast<double>(state.range(0)));
}

void compile_shared(benchmark::State& state) {
    compile(state, shared(state.range(0)), static_cast<double>(state.range(0)));
}

// Construction of an expression whose text the cache already holds: lookup and compile only.
void compile_cached_text(benchmark::State& state) {
    char const* const text = "x*x+3*sin(x)+1.5";
    granite::expression warm(text);
    for (auto _ : state) {
        granite::expression e(text);
        benchmark::DoNotOptimize(e.get_evaluator_count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// An instance's copy of its cell's 20 resolved parameters (vdd*i+1 over a global vdd), its
// expressions unresolved and resolved again against the chain: what a circuit database does per
// instance. Reported: allocations per instance besides the time.
void copy_and_resolve_scope(benchmark::State& state) {
    granite::scope global;
    global.set_param("vdd", 1.0, false);
    granite::scope cell;
    for (int i = 0; i < 20; ++i) {
        cell.set_param("p" + std::to_string(i),
                       granite::expression("vdd*" + std::to_string(i) + "+1"), false);
    }
    cell.set_parent(&global);
    cell.resolve_expressions(0);
    std::uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        granite::scope instance(cell);
        instance.unresolve_expressions();
        benchmark::DoNotOptimize(instance.resolve_expressions(0));
    }
    state.counters["allocs_per_instance"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

// The instance scope of a plain device as the parse fills it: `count` reals set in turn
// (names short enough to stay inside their strings). Reported: allocations per parameter (one,
// its map node).
void set_device_reals(benchmark::State& state) {
    auto const count = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    std::uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        granite::scope instance;
        for (int i = 0; i < count; ++i) {
            instance.set_param(names[static_cast<std::size_t>(i)], 1.0 + i, false);
        }
        benchmark::DoNotOptimize(instance.get_params().size());
    }
    state.counters["allocs_per_param"] =
        static_cast<double>(gAllocations.load() - before) /
        static_cast<double>(state.iterations() * static_cast<std::uint64_t>(count));
}

// What the expander does with such a scope per device: a copy into the device record's
// (cleared, reused) scope, every parameter locked, the owning scope as parent, a resolution.
void expand_device_reals(benchmark::State& state) {
    auto const count = static_cast<int>(state.range(0));
    granite::scope owner;
    owner.set_param("temp", 27.0, false);
    granite::scope instance;
    for (int i = 0; i < count; ++i) {
        instance.set_param("p" + std::to_string(i), 1.0 + i, false);
    }
    granite::scope record;
    std::uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        record.clear();
        record = instance;
        record.lock_params();
        record.set_parent(&owner);
        benchmark::DoNotOptimize(record.resolve_expressions(7));
    }
    state.counters["allocs_per_device"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(copy_and_resolve_scope);
BENCHMARK(set_device_reals)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(expand_device_reals)->Arg(1)->Arg(4)->Arg(16);

// Case 0 and 1: the two expressions of the comparison; 2 and 3: the diode with 2 and 5
// derivatives. Second argument: fused operations allowed.
BENCHMARK(evaluate_expression)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->ArgNames({"case", "fused"});
BENCHMARK(evaluate_by_hand)->DenseRange(0, 3)->ArgName("case");
BENCHMARK(compile_product)->Arg(100)->Arg(200)->Arg(400)->Arg(800);
BENCHMARK(compile_chain)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(compile_shared)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(compile_cached_text);

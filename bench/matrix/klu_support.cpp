/*
 * Times KLU on generated circuit matrices and supplies the shared program around the benchmarks.
 * run_klu turns the matrix's one-based entry list into compressed columns, then times ordering
 * with factorisation, refactorisation and solve on one set of KLU objects; residual checks a
 * solution against the original entries instead. Vectors passed in and out are one-based, with one
 * unused leading slot (two doubles when complex), and shift to zero-based only around the KLU
 * calls. run_program takes the size option out of the arguments, has the cases registered, runs
 * them and prints the table last.
 */
#include "klu_support.h"

#include <osprey/options.h>

#include <benchmark/benchmark.h>
#include <suitesparse/klu.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include <time.h>

namespace voltaic::matrix::bench {

double seconds(const std::function<void()>& f) {
    // CPU time of this thread: on a machine shared with other work, wall time measures the
    // scheduler more than the code.
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond difference may be negative and still sums correctly: from 1 s 900000000 ns to
    // 2 s 100000000 ns gives 1 - 0.8 = 0.2 s.
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
}

double best_time(const std::function<void()>& f, int min_repeats, double budget) {
    double best = 1e300, total = 0;
    // Both the repeat count and the budget must be met, but the cap ends the loop after 1001
    // calls. With 3 repeats and a budget of 0.5, a 0.2 s function runs three times (0.6 s spent),
    // while a 0.1 ms one stops at the cap after about 0.1 s.
    for (int k = 0; (k < min_repeats || total < budget) && k <= 1000; ++k) {
        const double t = seconds(f);
        best = std::min(best, t);
        total += t;
    }
    return best;
}

csc to_csc(const circuit_matrix& m) {
    // Sorts indices rather than the entries, so m stays untouched. Ordering by column, then row,
    // brings duplicates next to each other, which the merging below relies on.
    std::vector<std::size_t> order(m.rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return m.cols[a] != m.cols[b] ? m.cols[a] < m.cols[b] : m.rows[a] < m.rows[b];
    });
    csc out;
    out.p.assign(static_cast<std::size_t>(m.n) + 1, 0);
    int last_r = -1, last_c = -1;
    for (std::size_t k : order) {
        const int r = m.rows[k] - 1, c = m.cols[k] - 1;
        // A duplicate adds to the value stored last and leaves i and p alone, so column counts
        // cover distinct positions only.
        if (r == last_r && c == last_c) {
            if (m.complex) {
                out.x[out.x.size() - 2] += m.values[k].real();
                out.x[out.x.size() - 1] += m.values[k].imag();
            } else {
                out.x.back() += m.values[k].real();
            }
            continue;
        }
        out.i.push_back(r);
        out.x.push_back(m.values[k].real());
        if (m.complex)
            out.x.push_back(m.values[k].imag());
        // Counts go one slot late so that the running sum below turns them into column starts:
        // columns with 2, 0 and 1 entries give 0 2 0 1, then 0 2 2 3.
        ++out.p[static_cast<std::size_t>(c) + 1];
        last_r = r;
        last_c = c;
    }
    for (int c = 0; c < m.n; ++c)
        out.p[static_cast<std::size_t>(c) + 1] += out.p[static_cast<std::size_t>(c)];
    return out;
}

klu_times run_klu(const circuit_matrix& m, const std::vector<double>& b, int order_runs,
                  const std::function<void()>& alongside) {
    klu_times out;
    csc a = to_csc(m);
    out.nnz = static_cast<long>(a.i.size());
    klu_common common;
    klu_defaults(&common);
    klu_symbolic* symbolic = nullptr;
    klu_numeric* numeric = nullptr;
    out.order = 1e300;
    for (int run = 1; run <= order_runs; ++run) {
        // Frees the previous run's objects outside the timed part. Those of the last run are kept,
        // since refactorisation and solve need them.
        if (numeric != nullptr) {
            if (m.complex)
                klu_z_free_numeric(&numeric, &common);
            else
                klu_free_numeric(&numeric, &common);
            klu_free_symbolic(&symbolic, &common);
        }
        out.order = std::min(
            out.order, seconds([&] {
                symbolic = klu_analyze(m.n, a.p.data(), a.i.data(), &common);
                numeric = m.complex
                              ? klu_z_factor(a.p.data(), a.i.data(), a.x.data(), symbolic, &common)
                              : klu_factor(a.p.data(), a.i.data(), a.x.data(), symbolic, &common);
            }));
        if (numeric == nullptr)
            break;
    }
    // A failed factorisation in any run ends here with ok false; nnz and order are already filled
    // in, the other results keep their defaults.
    if (numeric == nullptr) {
        klu_free_symbolic(&symbolic, &common);
        return out;
    }
    out.ok = true;
    // lnz and unz both count the diagonal, so n is taken off once: 5 + 6 - 3 + 1 = 9 for n = 3
    // with one off-diagonal block entry. The cast comes first so that the sum is formed in long.
    out.entries = static_cast<long>(numeric->lnz) + numeric->unz - m.n + numeric->nzoff;
    if (m.complex)
        klu_z_flops(symbolic, numeric, &common);
    else
        klu_flops(symbolic, numeric, &common);
    out.flops = common.flops;
    // Keeps the pivot order and pattern found above and recomputes only the numbers in numeric, so
    // it can be repeated on the same objects.
    auto refactor = [&] {
        if (m.complex)
            klu_z_refactor(a.p.data(), a.i.data(), a.x.data(), symbolic, numeric, &common);
        else
            klu_refactor(a.p.data(), a.i.data(), a.x.data(), symbolic, numeric, &common);
    };
    // An empty function counts as false. Otherwise the two calls alternate for at least five pairs
    // and until they have spent one second together, within the same cap as best_time.
    if (alongside) {
        out.refactor = out.alongside_time = 1e300;
        double spent = 0;
        for (int k = 0; (k < 5 || spent < 1.0) && k <= 1000; ++k) {
            const double t = seconds(refactor), u = seconds(alongside);
            out.refactor = std::min(out.refactor, t);
            out.alongside_time = std::min(out.alongside_time, u);
            spent += t + u;
        }
    } else {
        out.refactor = best_time(refactor, 3, 0.5);
    }
    // KLU's right-hand side is zero-based.
    const std::size_t w = m.complex ? 2 : 1;
    std::vector<double> rhs(w * static_cast<std::size_t>(m.n));
    out.solve = best_time(
        [&] {
            // KLU overwrites the right-hand side with the solution, so each repeat needs a new
            // copy, and the copy is part of the measured time. b must hold w * (n + 1) doubles to
            // fit rhs exactly.
            std::copy(b.begin() + static_cast<long>(w), b.end(), rhs.begin());
            if (m.complex)
                klu_z_solve(symbolic, numeric, m.n, 1, rhs.data(), &common);
            else
                klu_solve(symbolic, numeric, m.n, 1, rhs.data(), &common);
        },
        5, 0.3);
    out.x.assign(b.size(), 0.0);
    std::copy(rhs.begin(), rhs.end(), out.x.begin() + static_cast<long>(w));
    if (m.complex)
        klu_z_free_numeric(&numeric, &common);
    else
        klu_free_numeric(&numeric, &common);
    klu_free_symbolic(&symbolic, &common);
    return out;
}

double residual(const circuit_matrix& m, const std::vector<double>& x,
                const std::vector<double>& b) {
    const std::size_t w = m.complex ? 2 : 1;
    std::vector<cplx> r(static_cast<std::size_t>(m.n) + 1, 0.0);
    std::vector<double> row_abs(static_cast<std::size_t>(m.n) + 1, 0.0);
    auto at = [&](const std::vector<double>& v, int i) {
        const auto k = static_cast<std::size_t>(i);
        return m.complex ? cplx(v[w * k], v[w * k + 1]) : cplx(v[k], 0);
    };
    for (std::size_t k = 0; k < m.rows.size(); ++k) {
        r[static_cast<std::size_t>(m.rows[k])] += m.values[k] * at(x, m.cols[k]);
        // Absolute row sums, whose maximum is the infinity norm of the matrix.
        row_abs[static_cast<std::size_t>(m.rows[k])] += std::abs(m.values[k]);
    }
    double worst = 0, norm_a = 0, norm_x = 0, norm_b = 0;
    for (int i = 1; i <= m.n; ++i) {
        worst = std::max(worst, std::abs(r[static_cast<std::size_t>(i)] - at(b, i)));
        norm_a = std::max(norm_a, row_abs[static_cast<std::size_t>(i)]);
        norm_x = std::max(norm_x, std::abs(at(x, i)));
        norm_b = std::max(norm_b, std::abs(at(b, i)));
    }
    // Scaled to be independent of the units of the system: a worst row error of 1e-12 with norms
    // 2, 3 and 4 gives 1e-12 / (2 * 3 + 4) = 1e-13.
    return worst / (norm_a * norm_x + norm_b);
}

// The matrix benchmark looks up grid_2d by name to replace its small sizes, so renaming that entry
// would silently disable the replacement.
std::vector<family> real_families() {
    return {
        {"rc_ladder",
         [](long n) { return rc_ladder(static_cast<int>(n), false); },
         {1000, 10000, 100000},
         {1000000}},
        {"grid_2d",
         [](long k) { return grid_2d(static_cast<int>(k), false); },
         {100, 200},
         {300, 1000}},
        {"grid_3d", [](long k) { return grid_3d(static_cast<int>(k), false); }, {15, 20}, {30, 50}},
        {"rail_hub",
         [](long n) { return rail_and_hub(static_cast<int>(n)); },
         {10000, 100000},
         {1000000}},
        {"transistors",
         [](long n) { return random_transistors(static_cast<int>(n), 1234); },
         {10000, 100000},
         {1000000}},
    };
}

void register_families(const std::vector<family>& families, const std::string& sizes,
                       const case_runner& run) {
    for (const family& f : families) {
        // Any value other than large starts from the small sizes, including an unrecognised one;
        // all then appends the large sizes.
        std::vector<long> chosen = sizes == "large" ? f.large : f.small;
        if (sizes == "all")
            chosen.insert(chosen.end(), f.large.begin(), f.large.end());
        for (long size : chosen) {
            // The benchmark runs after this function has returned and the caller's families may be
            // gone, so the lambda holds its own copies of the generator, size and runner.
            auto make = f.make;
            // One iteration suffices because the runner repeats each phase itself; with manual
            // time it must report its figure through SetIterationTime.
            benchmark::RegisterBenchmark((f.name + "/" + std::to_string(size)).c_str(),
                                         [make, size, run](benchmark::State& state) {
                                             run(state, [&] { return make(size); });
                                         })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

int run_program(int argc, char** argv,
                const std::function<void(const std::string&)>& register_cases,
                const std::function<void()>& print_table) {
    std::string sizes = "small";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Our own option is held back from the library's argument parsing; everything else, the
        // program name included, passes on in order.
        if (std::strncmp(argv[i], "--matrix_sizes=", 15) == 0)
            sizes = argv[i] + 15;
        else
            args.push_back(argv[i]);
    }
    // The test dump options that the ordering consults.
    osprey::options::instance().set_option_as<bool>("cml::matrix_testing", false);
    osprey::options::instance().set_option_as<std::string>("cml::matrix_dump_format", "");
    register_cases(sizes);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}

} // namespace voltaic::matrix::bench

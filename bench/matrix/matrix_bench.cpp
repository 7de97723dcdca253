// The Sparse-based solver matrix against KLU on the same circuit-shaped matrices: entries of
// the factors (fill), first order-and-factor, refactorisation and solve times.
//
//   bench/voltaic_matrix_bench                         default sizes (a few minutes)
//   bench/voltaic_matrix_bench --matrix_sizes=large    1e6 unknowns, 1000^2 and 50^3 grids (hours:
//                                                      the first ordering grows fast with fill)
//   bench/voltaic_matrix_bench --matrix_sizes=all      both sets
//   bench/voltaic_matrix_bench --benchmark_filter=grid_2d
//
// Each benchmark runs both solvers once through the whole sequence and reports, as
// counters, the factor entries and the best time over repeats of each phase, and the ratios
// ours / KLU. A table of all cases follows the benchmark output.
#include "circuit_matrices.h"

#include "voltaic/matrix/bsmp.h"

#include <osprey/options.h>

#include <benchmark/benchmark.h>
#include <suitesparse/klu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using voltaic::matrix::bsmp;
using namespace voltaic::matrix::bench;

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best time of repeats of f, at least min_repeats and until about budget seconds are spent.
double best_of(const std::function<void()>& f, int min_repeats, double budget) {
  double best = 1e300, total = 0;
  for (int k = 0; k < min_repeats || total < budget; ++k) {
    double t = seconds(f);
    best = std::min(best, t);
    total += t;
    if (k > 1000) break;
  }
  return best;
}

struct result {
  std::string name;
  int n = 0;
  long nnz = 0;
  long ours_entries = 0, klu_entries = 0;
  double ours_order = 0, klu_order = 0;
  double ours_refactor = 0, klu_refactor = 0;
  double ours_solve = 0, klu_solve = 0;
  double ours_residual = 0, klu_residual = 0;
  int fallbacks = 0;
  double ours_flops = 0, klu_flops = 0;  // 2 per multiply-add of the numeric factorisation
};
std::vector<result> gResults;

// Column-compressed form with duplicates summed, for KLU.
struct csc {
  std::vector<int> p, i;
  std::vector<double> x;  // interleaved for complex
};

csc to_csc(const circuit_matrix& m) {
  std::vector<size_t> order(m.rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return m.cols[a] != m.cols[b] ? m.cols[a] < m.cols[b] : m.rows[a] < m.rows[b];
  });
  csc out;
  out.p.assign(static_cast<size_t>(m.n) + 1, 0);
  int last_r = -1, last_c = -1;
  for (size_t k : order) {
    int r = m.rows[k] - 1, c = m.cols[k] - 1;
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
    if (m.complex) out.x.push_back(m.values[k].imag());
    ++out.p[static_cast<size_t>(c) + 1];
    last_r = r;
    last_c = c;
  }
  for (int c = 0; c < m.n; ++c) out.p[static_cast<size_t>(c) + 1] += out.p[static_cast<size_t>(c)];
  return out;
}

// Relative residual |A x - b| / (|A| |x| + |b|) in the infinity norm, 1-based x and b.
double residual(const circuit_matrix& m, const std::vector<double>& x, const std::vector<double>& b) {
  const size_t w = m.complex ? 2 : 1;
  std::vector<cplx> r(static_cast<size_t>(m.n) + 1, 0.0);
  std::vector<double> row_abs(static_cast<size_t>(m.n) + 1, 0.0);
  auto at = [&](const std::vector<double>& v, int i) {
    return m.complex ? cplx(v[w * static_cast<size_t>(i)], v[w * static_cast<size_t>(i) + 1]) : cplx(v[static_cast<size_t>(i)], 0);
  };
  for (size_t k = 0; k < m.rows.size(); ++k) {
    r[static_cast<size_t>(m.rows[k])] += m.values[k] * at(x, m.cols[k]);
    row_abs[static_cast<size_t>(m.rows[k])] += std::abs(m.values[k]);
  }
  double worst = 0, norm_a = 0, norm_x = 0, norm_b = 0;
  for (int i = 1; i <= m.n; ++i) {
    worst = std::max(worst, std::abs(r[static_cast<size_t>(i)] - at(b, i)));
    norm_a = std::max(norm_a, row_abs[static_cast<size_t>(i)]);
    norm_x = std::max(norm_x, std::abs(at(x, i)));
    norm_b = std::max(norm_b, std::abs(at(b, i)));
  }
  return worst / (norm_a * norm_x + norm_b);
}

// Runs of the first order-and-factor: the best of up to this many, each on a fresh matrix,
// fewer once this many seconds are spent.
constexpr int csOrderRuns = 3;
constexpr double csOrderBudget = 2.0;

void run_ours(const circuit_matrix& m, result& out, const std::vector<double>& b) {
  auto load = [&](bsmp& matrix, std::vector<double*>& targets) {
    matrix.clear();
    for (size_t k = 0; k < targets.size(); ++k) {
      targets[k][0] += m.values[k].real();
      if (m.complex) targets[k][1] += m.values[k].imag();
    }
  };
  std::vector<double*> targets(m.rows.size());
  auto fresh = [&](bsmp& matrix) {
    for (size_t k = 0; k < m.rows.size(); ++k) matrix.insert_element(m.rows[k], m.cols[k], 0.0);
    matrix.assemble();
    if (m.complex) matrix.get_frame()->IsComplex = 1;
    for (size_t k = 0; k < m.rows.size(); ++k) targets[k] = matrix.find_element(m.rows[k], m.cols[k], false);
    load(matrix, targets);
    matrix.preorder();
  };
  // The engine's default ordering (relative threshold 1e-3, diagonal pivots), with a fill-in
  // limit wide enough for the 3-D grids.
  out.ours_order = 1e300;
  double spent = 0.0;
  std::unique_ptr<bsmp> ordered;
  for (int run = 0; run < csOrderRuns && spent < csOrderBudget; ++run) {
    auto trial = std::make_unique<bsmp>(true);
    fresh(*trial);
    const double t = seconds([&] { trial->reorder(1e-3, 0.0, 1000, true); });
    out.ours_order = std::min(out.ours_order, t);
    spent += t;
    ordered = std::move(trial);
  }
  bsmp& matrix = *ordered;
  if (matrix.get_error() != 0) {
    std::fprintf(stderr, "%s: ordering failed with %d\n", m.name.c_str(), matrix.get_error());
    return;
  }
  out.ours_entries = matrix.nonzeros();
  out.fallbacks = matrix.get_fallback_pivots();
  {
    // Multiply-adds of the left-looking refactorisation: per upper entry (i, k), the lower
    // entries of column i.
    MatrixFrame* f = matrix.get_frame();
    std::vector<double> lower(static_cast<size_t>(f->Size) + 1, 0.0);
    for (int i = 1; i <= f->Size; ++i)
      for (MatrixElement* e = f->Diagonal[i]->NextInCol; e != nullptr; e = e->NextInCol) lower[static_cast<size_t>(i)] += 1;
    for (int k = 1; k <= f->Size; ++k)
      for (MatrixElement* e = f->ColumnHead[k]; e->Row < k; e = e->NextInCol) out.ours_flops += 2 * lower[static_cast<size_t>(e->Row)];
  }
  // After the ordering the element records hold new positions: map again.
  for (size_t k = 0; k < m.rows.size(); ++k) targets[k] = matrix.find_element(m.rows[k], m.cols[k], false);
  int status = 0;
  out.ours_refactor = best_of(
      [&] {
        load(matrix, targets);
        status = matrix.factorize();
      },
      3, 0.5);
  if (status != 0) std::fprintf(stderr, "%s: refactorisation failed with %d\n", m.name.c_str(), status);
  std::vector<double> x(b.size());
  out.ours_solve = best_of(
      [&] {
        std::copy(b.begin(), b.end(), x.begin());
        matrix.solve(x.data());
      },
      5, 0.3);
  out.ours_residual = residual(m, x, b);
}

void run_klu(const circuit_matrix& m, result& out, const std::vector<double>& b) {
  csc a = to_csc(m);
  out.nnz = static_cast<long>(a.i.size());
  klu_common common;
  klu_defaults(&common);
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;
  out.klu_order = 1e300;
  for (int run = 1; run <= csOrderRuns; ++run) {
    if (numeric != nullptr) {
      if (m.complex)
        klu_z_free_numeric(&numeric, &common);
      else
        klu_free_numeric(&numeric, &common);
      klu_free_symbolic(&symbolic, &common);
    }
    out.klu_order = std::min(out.klu_order, seconds([&] {
      symbolic = klu_analyze(m.n, a.p.data(), a.i.data(), &common);
      numeric = m.complex ? klu_z_factor(a.p.data(), a.i.data(), a.x.data(), symbolic, &common)
                          : klu_factor(a.p.data(), a.i.data(), a.x.data(), symbolic, &common);
    }));
    if (numeric == nullptr) break;
  }
  if (numeric == nullptr) {
    std::fprintf(stderr, "%s: KLU failed with %d\n", m.name.c_str(), common.status);
    klu_free_symbolic(&symbolic, &common);
    return;
  }
  out.klu_entries = static_cast<long>(numeric->lnz) + numeric->unz - m.n + numeric->nzoff;
  if (m.complex)
    klu_z_flops(symbolic, numeric, &common);
  else
    klu_flops(symbolic, numeric, &common);
  out.klu_flops = common.flops;
  out.klu_refactor = best_of(
      [&] {
        if (m.complex)
          klu_z_refactor(a.p.data(), a.i.data(), a.x.data(), symbolic, numeric, &common);
        else
          klu_refactor(a.p.data(), a.i.data(), a.x.data(), symbolic, numeric, &common);
      },
      3, 0.5);
  // KLU's right-hand side is zero-based.
  const size_t w = m.complex ? 2 : 1;
  std::vector<double> rhs(w * static_cast<size_t>(m.n));
  out.klu_solve = best_of(
      [&] {
        std::copy(b.begin() + static_cast<long>(w), b.end(), rhs.begin());
        if (m.complex)
          klu_z_solve(symbolic, numeric, m.n, 1, rhs.data(), &common);
        else
          klu_solve(symbolic, numeric, m.n, 1, rhs.data(), &common);
      },
      5, 0.3);
  std::vector<double> x(b.size(), 0.0);
  std::copy(rhs.begin(), rhs.end(), x.begin() + static_cast<long>(w));
  out.klu_residual = residual(m, x, b);
  if (m.complex)
    klu_z_free_numeric(&numeric, &common);
  else
    klu_free_numeric(&numeric, &common);
  klu_free_symbolic(&symbolic, &common);
}

void run_case(benchmark::State& state, const std::function<circuit_matrix()>& make) {
  circuit_matrix m = make();
  result r;
  r.name = m.name + (m.complex ? "_complex" : "");
  r.n = m.n;
  const size_t w = m.complex ? 2 : 1;
  std::vector<double> b(w * (static_cast<size_t>(m.n) + 1), 0.0);
  for (size_t i = w; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i)) + 0.5;
  for (auto _ : state) {
    run_klu(m, r, b);
    run_ours(m, r, b);
    state.SetIterationTime(r.ours_order);
  }
  auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
  state.counters["n"] = r.n;
  state.counters["entries_ours"] = static_cast<double>(r.ours_entries);
  state.counters["entries_klu"] = static_cast<double>(r.klu_entries);
  state.counters["flops_ratio"] = ratio(r.ours_flops, r.klu_flops);
  state.counters["fill_ratio"] = ratio(static_cast<double>(r.ours_entries), static_cast<double>(r.klu_entries));
  state.counters["order_ratio"] = ratio(r.ours_order, r.klu_order);
  state.counters["refactor_ratio"] = ratio(r.ours_refactor, r.klu_refactor);
  state.counters["solve_ratio"] = ratio(r.ours_solve, r.klu_solve);
  gResults.push_back(r);
}

void register_cases(const std::string& sizes) {
  struct family {
    std::string name;
    std::function<circuit_matrix(long)> make;
    std::vector<long> small, large;
  };
  std::vector<family> families = {
      {"rc_ladder", [](long n) { return rc_ladder(static_cast<int>(n), false); }, {1000, 10000, 100000}, {1000000}},
      {"grid_2d", [](long k) { return grid_2d(static_cast<int>(k), false); }, {100, 200}, {300, 1000}},
      {"grid_3d", [](long k) { return grid_3d(static_cast<int>(k), false); }, {15, 20}, {30, 50}},
      {"rail_hub", [](long n) { return rail_and_hub(static_cast<int>(n)); }, {10000, 100000}, {1000000}},
      {"transistors", [](long n) { return random_transistors(static_cast<int>(n), 1234); }, {10000, 100000}, {1000000}},
      {"rc_ladder_complex", [](long n) { return rc_ladder(static_cast<int>(n), true); }, {10000}, {1000000}},
      {"grid_2d_complex", [](long k) { return grid_2d(static_cast<int>(k), true); }, {100}, {300}},
      {"grid_3d_complex", [](long k) { return grid_3d(static_cast<int>(k), true); }, {15}, {30}},
  };
  for (const family& f : families) {
    const std::vector<long>& list = sizes == "large" ? f.large : sizes == "all" ? f.small : f.small;
    std::vector<long> chosen = list;
    if (sizes == "all") chosen.insert(chosen.end(), f.large.begin(), f.large.end());
    for (long size : chosen) {
      auto make = f.make;
      benchmark::RegisterBenchmark((f.name + "/" + std::to_string(size)).c_str(),
                                   [make, size](benchmark::State& st) { run_case(st, [&] { return make(size); }); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void print_table() {
  std::printf("\n%-22s %9s %10s | %11s %11s %6s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s | %8s %8s\n", "case", "n",
              "nnz", "LU ours", "LU klu", "ratio", "order ms", "klu ms", "ratio", "refac ms", "klu ms", "ratio",
              "solve ms", "klu ms", "ratio", "resid", "klu res");
  std::printf("%-22s %9s %10s   (flops ours / KLU in the last column)\n", "", "", "");
  for (const result& r : gResults) {
    auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
    std::printf("%-22s %9d %10ld | %11ld %11ld %6.2f | %9.2f %9.2f %6.2f | %9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f | %8.1e %8.1e  flops %.2f%s\n",
                r.name.c_str(), r.n, r.nnz, r.ours_entries, r.klu_entries,
                ratio(static_cast<double>(r.ours_entries), static_cast<double>(r.klu_entries)), 1e3 * r.ours_order,
                1e3 * r.klu_order, ratio(r.ours_order, r.klu_order), 1e3 * r.ours_refactor, 1e3 * r.klu_refactor,
                ratio(r.ours_refactor, r.klu_refactor), 1e3 * r.ours_solve, 1e3 * r.klu_solve,
                ratio(r.ours_solve, r.klu_solve), r.ours_residual, r.klu_residual, ratio(r.ours_flops, r.klu_flops),
                r.fallbacks ? "  (fallback pivots)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string sizes = "small";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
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

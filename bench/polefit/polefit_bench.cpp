// The S-parameter compiler on a 4-port: two RLC ladders (five sections each) coupled by
// capacitors (18 states, no capacitance straight at a port, so Y stays proper), 1000 frequencies
// from 1 MHz to 20 GHz.
//   BM_fit_4port/<poles>: one vector fit, 10 iterations; counter rms_error (siemens).
//   BM_explore/<threads>: pole counts 10 to 30 in parallel; counter identical (1 when the
//     report equals the one-thread report byte for byte).
//   BM_conductance_block and BM_conductance_dense: G(w) = D - C A (A^2 + w^2 I)^-1 B of a
//     30-pole level-3 realisation at 1000 frequencies, block by block and by a dense inverse;
//     counter same_decisions (1 when the signs of the smallest eigenvalue agree everywhere).
#include <polefit/scompiler.h>
#include <polefit/vector_fitting_analysis.h>
#include <polefit/y_parameter_data.h>

#include <osprey/output/scheduler.h>
#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

using cplx = std::complex<double>;
using cmatrix = std::vector<std::vector<cplx>>;

// Gauss-Jordan elimination with partial pivoting: solves a x = b for all columns of b at once and
// returns x. Both arguments are by value, since the work is done in place. a must be square and
// nonsingular, and b needs as many rows as a, at least one.
cmatrix solve(cmatrix a, cmatrix b) {
    std::size_t const n = a.size(), m = b[0].size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        // The rows of b swap along with those of a, so each equation keeps its right-hand side and
        // the result needs no reordering.
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            // f is taken before the row changes, because the first pass below (k = c) clears
            // a[r][c]. Columns left of c are already zero in the pivot row, so the update can
            // start at c.
            cplx const f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            for (std::size_t k = 0; k < m; ++k)
                b[r][k] -= f * b[c][k];
        }
    }
    // Only the diagonal of a is left, so one division per row finishes the solution.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t k = 0; k < m; ++k)
            b[r][k] /= a[r][r];
    return b;
}

// Nodes 0..3 are the ports (ladder A from 0 to 1, ladder B from 2 to 3); 4..11 internal.
cmatrix ladder_y(cplx s) {
    std::size_t const nodes = 12;
    cmatrix y(nodes, std::vector<cplx>(nodes, 0.0));
    auto branch = [&](std::size_t a, std::size_t b, cplx g) {
        y[a][a] += g;
        y[b][b] += g;
        y[a][b] -= g;
        y[b][a] -= g;
    };
    auto shunt = [&](std::size_t a, cplx g) { y[a][a] += g; };
    struct ladder {
        std::size_t first, last, internal;
        double r, l, c;
    } const ladders[] = {{0, 1, 4, 2.0, 5e-9, 2e-12}, {2, 3, 8, 3.0, 4e-9, 1.5e-12}};
    for (ladder const& d : ladders) {
        // Six nodes in a row give five series R-L branches. Ladder A runs 0, 4, 5, 6, 7, 1 and
        // ladder B runs 2, 8, 9, 10, 11, 3.
        std::size_t const chain[] = {d.first,        d.internal,     d.internal + 1,
                                     d.internal + 2, d.internal + 3, d.last};
        for (std::size_t k = 0; k + 1 < 6; ++k)
            branch(chain[k], chain[k + 1], 1.0 / (d.r + s * d.l));
        // k runs from 1 to 4, the internal nodes only; a shunt capacitor at either end of the
        // chain would sit at a port and make Y grow with s.
        for (std::size_t k = 1; k + 1 < 6; ++k)
            shunt(chain[k], s * d.c + 1e-4);
    }
    for (std::size_t k = 0; k < 4; ++k)
        branch(4 + k, 8 + k, s * 0.3e-12);
    // Ports: Y_pp - Y_pi Y_ii^-1 Y_ip.
    cmatrix yii(8, std::vector<cplx>(8)), yip(8, std::vector<cplx>(4));
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 8; ++j)
            yii[i][j] = y[4 + i][4 + j];
        for (std::size_t j = 0; j < 4; ++j)
            yip[i][j] = y[4 + i][j];
    }
    // No current is injected at the internal nodes, so their voltages are -x times the port
    // voltages; hence the subtraction below.
    cmatrix const x = solve(yii, yip);
    cmatrix out(4, std::vector<cplx>(4));
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            out[i][j] = y[i][j];
            for (std::size_t k = 0; k < 8; ++k)
                out[i][j] -= y[i][4 + k] * x[k][j];
        }
    return out;
}

// Writes the Touchstone file on the first call and returns the same path afterwards, so all
// benchmarks fit the same data.
std::string const& data_file() {
    static std::string const path = [] {
        // Static so that the captureless exit handler can use it. It is constructed before the
        // handler is registered, so it is destroyed only after the handler has run.
        static std::filesystem::path const dir =
            std::filesystem::temp_directory_path() /
            ("polefit_bench." + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(dir);
        // The data file goes with the run.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        auto const file = dir / "ladders.s4p";
        std::ofstream out(file);
        out << "# Hz S RI R 50\n";
        char b[64];
        for (int k = 0; k < 1000; ++k) {
            // Logarithmic spacing: k = 0 gives 1 MHz and k = 999 gives 1e6 * 2e4 = 20 GHz.
            double const f = 1e6 * std::pow(2e4, k / 999.0);
            cmatrix const y = ladder_y(cplx(0.0, 6.28318530717958 * f));
            cmatrix num(4, std::vector<cplx>(4)), den(4, std::vector<cplx>(4));
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t j = 0; j < 4; ++j) {
                    // The 50 here must match the reference resistance "R 50" in the header line.
                    num[i][j] = (i == j ? 1.0 : 0.0) - 50.0 * y[i][j];
                    den[i][j] = (i == j ? 1.0 : 0.0) + 50.0 * y[i][j];
                }
            // S = num den^-1 = (den^T \ num^T)^T; both are symmetric.
            cmatrix const st = solve(den, num);
            std::snprintf(b, sizeof b, "%.17g", f);
            out << b;
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t j = 0; j < 4; ++j) {
                    // 17 significant digits bring a double back exactly. A number takes at most 24
                    // characters, so a pair with its two spaces needs 50 plus the terminator,
                    // within b's 64.
                    std::snprintf(b, sizeof b, " %.17g %.17g", st[j][i].real(), st[j][i].imag());
                    out << b;
                }
            out << "\n";
        }
        return file.string();
    }();
    return path;
}

void BM_fit_4port(benchmark::State& state) {
    polefit::y_parameter_data data;
    data.file_name = data_file();
    polefit::vector_fitting_parameters settings;
    // Loads the file and gives the port count, so it has to come before the fit is constructed
    // from settings.
    settings.num_ports = data.generate_yparams();
    settings.passivity_level = -1;
    std::ostringstream out, err;
    double error = 0.0;
    for (auto _ : state) {
        // A new scheduler and fit per iteration, so that no pass starts from the poles of the one
        // before.
        osprey::output::scheduler scheduler(out, err);
        polefit::vector_fitting_analysis fit(*scheduler.create_block(),
                                             static_cast<std::int32_t>(state.range(0)), settings);
        error = fit.run_vector_fitting({}, data, false, false);
        benchmark::DoNotOptimize(error);
    }
    state.counters["rms_error"] = error;
}
BENCHMARK(BM_fit_4port)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond)->MinTime(0.1);

std::string explore(int threads) {
    // Caps TBB's parallelism until this function returns.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads));
    std::ostringstream captured;
    auto* old = std::cout.rdbuf(captured.rdbuf());
    polefit::scompiler request;
    request.source_kind = 1;
    request.source = data_file();
    request.min_poles = 10;
    request.max_poles = 30;
    request.fitting.passivity_level = -1;
    request.run();
    // Must come before the return: captured is local, and std::cout would otherwise keep a pointer
    // to a destroyed buffer.
    std::cout.rdbuf(old);
    return captured.str();
}

void BM_explore(benchmark::State& state) {
    // Made once, outside the timed loop, and shared by all thread counts.
    static std::string const reference = explore(1);
    bool identical = true;
    for (auto _ : state)
        identical = explore(static_cast<int>(state.range(0))) == reference && identical;
    state.counters["identical"] = identical ? 1.0 : 0.0;
}
// Wall time, because the main thread's CPU time would leave out the work done by the TBB workers.
BENCHMARK(BM_explore)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 30-pole fit's realisation, for the conductance benchmarks.
struct realisation {
    std::ostringstream out, err;
    osprey::output::scheduler scheduler{out, err};
    polefit::vector_fitting_parameters settings;
    polefit::y_parameter_data data;
    std::unique_ptr<polefit::vector_fitting_analysis> fit;
    realisation() {
        data.file_name = data_file();
        settings.num_ports = data.generate_yparams();
        settings.passivity_level = -1;
        fit = std::make_unique<polefit::vector_fitting_analysis>(*scheduler.create_block(), 30,
                                                                 settings);
        fit->run_vector_fitting({}, data, false, false);
        fit->check_passivity(); // builds the state matrices
    }
};

// Built on first use and shared, so both conductance benchmarks evaluate the same state matrices.
realisation& model() {
    static realisation r;
    return r;
}

double smallest_eigenvalue(voltaic::matrix::dmp_matrix const& g) {
    voltaic::matrix::dmp_matrix v;
    voltaic::matrix::dmp_vector w(g.rows, 1);
    g.calculate_sym_eig_vector(v, w);
    // Relies on the eigenvalues being in ascending order.
    return w.data[0];
}

std::vector<double> const& frequencies() {
    static std::vector<double> const w = [] {
        std::vector<double> out;
        // Angular frequencies from 1 MHz to 100 GHz, five times beyond the top of the fitted data.
        for (int k = 0; k < 1000; ++k)
            out.push_back(6.28318530717958 * 1e6 * std::pow(1e5, k / 999.0));
        return out;
    }();
    return w;
}

// Smallest eigenvalue per frequency from the last pass of each method. BM_conductance_block has to
// run first, since BM_conductance_dense does the comparison.
std::vector<double> block_decisions, dense_decisions;

void BM_conductance_block(benchmark::State& state) {
    polefit::vector_fitting_analysis& fit = *model().fit;
    for (auto _ : state) {
        block_decisions.clear();
        for (double w : frequencies()) {
            // Leaves its result in fit.conductance, which the next call replaces, so the
            // eigenvalue is taken at once.
            fit.RealPartAdmittance(w);
            block_decisions.push_back(smallest_eigenvalue(fit.conductance));
        }
    }
}
BENCHMARK(BM_conductance_block)->Unit(benchmark::kMillisecond);

void BM_conductance_dense(benchmark::State& state) {
    using voltaic::matrix::dmp_matrix;
    polefit::vector_fitting_analysis& fit = *model().fit;
    int const d = fit.state_a.rows, n = fit.state_d.rows;
    dmp_matrix a2(d, d);
    // A^2 does not depend on w, so it is formed once, outside the timing.
    a2.mult_matrix(fit.state_a, fit.state_a);
    for (auto _ : state) {
        dense_decisions.clear();
        for (double w : frequencies()) {
            dmp_matrix m(d, d), q(d, d), aq(d, d), caq(n, d), g(n, n);
            // Starts again from A^2, because the previous frequency's w^2 was added to the
            // diagonal.
            m.copy_from(a2);
            for (int i = 0; i < d; ++i)
                m.add(i, i, w * w);
            m.inverse(q);
            aq.mult_matrix(fit.state_a, q);
            caq.mult_matrix(fit.state_c, aq);
            g.mult_matrix(caq, fit.state_b);
            // Negate before adding D, so that only the C A (A^2 + w^2 I)^-1 B term changes sign.
            g.scale(-1.0);
            g.add(fit.state_d);
            dense_decisions.push_back(smallest_eigenvalue(g));
        }
    }
    // If the block benchmark was filtered out, its vector is empty, the sizes differ and the
    // counter reads 0.
    bool same = block_decisions.size() == dense_decisions.size();
    // Only signs are compared, as rounding makes the values differ; zero counts as not negative.
    for (std::size_t i = 0; same && i < block_decisions.size(); ++i)
        same = (block_decisions[i] < 0.0) == (dense_decisions[i] < 0.0);
    state.counters["same_decisions"] = same ? 1.0 : 0.0;
}
BENCHMARK(BM_conductance_dense)->Unit(benchmark::kMillisecond);

} // namespace

// The matrix set-up of an analysis start on the RC ladder of the whole-run benchmarks
// (bench/support/rc_ladder.sh: n sections of 1 kOhm and 1 pF, a voltage source at the first
// node), through the matrix library's calls in the engine's order:
//   real     the serial ordering of a transient start: the system matrix loaded from its
//            stores (conductances, capacitances times 1/h), ordered and factored into a matrix
//            of its own (bsmp::reorder_from, as the engine does), the static-pattern matrix
//            made from it and the stores mapped onto that; "copy" the same through a copy
//            made by the copy constructor and ordered (the engine's way before reorder_from)
//   complex  the ordering of an AC start at 1 Hz: the matrix loaded (real and imaginary
//            parts), ordered and factored, the stores mapped again
//   order    the ordering and factorisation alone of that complex matrix (what ngspice's
//            "Matrix reorder time" of ".options acct" counts)
// Each is run REPEAT times (default 7) in turn and the median wall time printed; the
// machine's load average is printed beside. A second line gives the temporaries of one real
// set-up (the ordered matrix included), of one through a copy, and of one complex ordering as
// the rise of the resident size
// they cause, with the heap's free pages given back first (malloc_trim), so that memory
// freed by earlier work does not hide them: what the work touches at once, results
// included ("n/a" where the peak cannot be reset through /proc/self/clear_refs). A third line
// gives the first complex ordering of a new ladder (built REPEAT times), in ladder order and
// with its rows and columns numbered at random: the repeated orderings above find the frame
// laid out by the one before. The stores are mapped one by one (the engine maps
// them through one ija::mapper), so that the program runs unchanged on an older library
// (LD_LIBRARY_PATH) for a before-and-after comparison, one that has reorder_from.
//
//   bench/voltaic_ordering_bench [n ...]        default 10000 100000
//   LD_LIBRARY_PATH=<older build>/lib bench/voltaic_ordering_bench ...   the same on an older
//   library
// Orderings of 100000 rows and more print their progress line on standard output; the
// results go to standard error.
// (the engine's default settings: relative threshold 1e-3, diagonal pivots, fill-in factor 10)
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"

#include <osprey/options.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using voltaic::matrix::asmp;
using voltaic::matrix::bsmp;
using voltaic::matrix::ija;

using entries = std::map<std::pair<int, int>, double>;

std::unique_ptr<ija> store_of(const entries& e, int size) {
    auto s = std::make_unique<ija>(size, static_cast<int>(e.size()));
    int k = 0, row = 0;
    for (const auto& [at, value] : e) {
        while (row < at.first)
            s->row_starts[row++] = k;
        s->col_index[k] = at.second;
        s->values[k++] = value;
    }
    while (row <= size)
        s->row_starts[row++] = k;
    s->size = static_cast<std::uint64_t>(size);
    return s;
}

struct ladder {
    int size = 0; // nodes n0..n<n> are 1..n+1, the source's branch n+2
    std::unique_ptr<ija> conductance, capacitance;
    bsmp system{true};

    // With a seed, the rows and columns are numbered at random (the same matrix otherwise), as
    // a netlist written in another order than its topology numbers them.
    explicit ladder(int n, unsigned renumber_seed = 0) : size(n + 2) {
        std::vector<int> number(static_cast<size_t>(size) + 1);
        std::iota(number.begin(), number.end(), 0);
        if (renumber_seed != 0) {
            std::mt19937 rng(renumber_seed);
            std::shuffle(number.begin() + 1, number.end(), rng);
        }
        const auto place = [&number](int row, int col) {
            return std::make_pair(number[static_cast<size_t>(row)],
                                  number[static_cast<size_t>(col)]);
        };
        entries g, c;
        const double gr = 1e-3, gmin = 1e-12;
        for (int i = 1; i <= n; ++i) {
            g[place(i, i)] += gr;
            g[place(i + 1, i + 1)] += gr;
            g[place(i, i + 1)] -= gr;
            g[place(i + 1, i)] -= gr;
            c[place(i + 1, i + 1)] += 1e-12;
            g[place(i + 1, i + 1)] += gmin;
        }
        g[place(1, size)] = 1.0;
        g[place(size, 1)] = 1.0;
        conductance = store_of(g, size);
        capacitance = store_of(c, size);
        for (const auto& [at, v] : g)
            system.insert_element(at.first, at.second, 0.0);
        for (const auto& [at, v] : c)
            system.insert_element(at.first, at.second, 0.0);
        system.assemble();
    }

    void load_real(double dynamic_factor) {
        system.clear();
        system.strip_fills();
        conductance->map(system);
        capacitance->map(system);
        conductance->load();
        capacitance->load(dynamic_factor);
        system.preorder();
    }

    bool order_real(asmp& solver) {
        bsmp ordered(true);
        if (!ordered.reorder_from(system, 1e-3, 0.0, 10, true))
            return false;
        solver.init(ordered);
        conductance->map(solver);
        capacitance->map(solver);
        return true;
    }

    bool order_real_copy(asmp& solver) {
        bsmp copy(system);
        if (!copy.reorder(1e-3, 0.0, 10, true))
            return false;
        solver.init(copy);
        conductance->map(solver);
        capacitance->map(solver);
        return true;
    }

    void load_complex(double omega) {
        spSetComplex(system.get_frame());
        system.clear();
        system.strip_fills();
        conductance->map(system);
        conductance->load();
        capacitance->map_img(system);
        capacitance->load(omega);
    }

    bool order_complex() { return system.reorder(1e-3, 0.99e-12, 10, true); }

    void map_complex() {
        conductance->map(system);
        capacitance->map_img(system);
    }

    void back_to_real() {
        spSetReal(system.get_frame());
        system.strip_fills();
    }
};

long status_kilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The rise of the resident size's peak over the resident size at the start, in MB; negative
// when the peak cannot be reset.
template <typename F> double resident_rise(F&& body) {
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush()) {
            body();
            return -1.0;
        }
    }
    const long start = status_kilobytes("VmRSS:");
    if (status_kilobytes("VmHWM:") > start + 64) { // the reset did not take
        body();
        return -1.0;
    }
    body();
    return static_cast<double>(status_kilobytes("VmHWM:") - start) / 1e3;
}

void print_rise(const char* what, double mb) {
    if (mb < 0)
        std::fprintf(stderr, "  %s n/a", what);
    else
        std::fprintf(stderr, "  %s %7.1f MB", what, mb);
}

double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

template <typename F> double median_seconds(int repeats, F&& body) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!body()) {
            std::fprintf(stderr, "ordering failed\n");
            std::exit(1);
        }
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    const char* repeat = std::getenv("REPEAT");
    const int repeats = repeat != nullptr && std::atoi(repeat) > 0 ? std::atoi(repeat) : 7;
    // The test dump options that the ordering consults.
    osprey::options::instance().set_option_as<bool>("cml::matrix_testing", false);
    osprey::options::instance().set_option_as<std::string>("cml::matrix_dump_format", "");
    for (int n : sizes) {
        ladder l(n);
        asmp solver;
        double real = 0, complex = 0, order = 0;
        const double load = load_average();
        real = median_seconds(repeats, [&] {
            l.back_to_real();
            l.load_real(1e9);
            return l.order_real(solver);
        });
        complex = median_seconds(repeats, [&] {
            l.load_complex(6.283185307179586);
            const bool ok = l.order_complex();
            l.map_complex();
            l.back_to_real();
            return ok;
        });
        std::vector<double> alone;
        for (int r = 0; r < repeats; ++r) {
            l.load_complex(6.283185307179586);
            const auto start = std::chrono::steady_clock::now();
            if (!l.order_complex())
                return 1;
            alone.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            l.back_to_real();
        }
        std::sort(alone.begin(), alone.end());
        order = alone[alone.size() / 2];
        std::fprintf(stderr,
                     "ladder %7d  real set-up %8.4f s  complex set-up %8.4f s  complex ordering "
                     "alone %8.4f s  (median of %d, load %.2f)\n",
                     n, real, complex, order, repeats, load);
        bool ok = true;
        const double real_rise = resident_rise([&] {
            l.back_to_real();
            l.load_real(1e9);
            ok = l.order_real(solver) && ok;
        });
        const double copy_rise = resident_rise([&] {
            l.back_to_real();
            l.load_real(1e9);
            ok = l.order_real_copy(solver) && ok;
        });
        l.load_complex(6.283185307179586);
        const double complex_rise = resident_rise([&] { ok = l.order_complex() && ok; });
        l.back_to_real();
        if (!ok)
            return 1;
        std::fprintf(stderr, "ladder %7d  resident rise:", n);
        print_rise("real set-up", real_rise);
        print_rise("through a copy", copy_rise);
        print_rise("complex ordering", complex_rise);
        std::fprintf(stderr, "\n");
        // What one analysis pays: the first ordering of a new matrix, whose records and
        // numbering no earlier ordering has laid out, in ladder order and numbered at random.
        double first[2];
        for (int renumbered = 0; renumbered < 2; ++renumbered) {
            std::vector<double> times;
            for (int r = 0; r < repeats; ++r) {
                ladder fresh(n, renumbered != 0 ? 1000u + static_cast<unsigned>(r) : 0u);
                fresh.load_complex(6.283185307179586);
                const auto start = std::chrono::steady_clock::now();
                if (!fresh.order_complex())
                    return 1;
                times.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            std::sort(times.begin(), times.end());
            first[renumbered] = times[times.size() / 2];
        }
        std::fprintf(stderr,
                     "ladder %7d  first complex ordering of a new matrix: in order %8.4f s  "
                     "renumbered %8.4f s  (median of %d)\n",
                     n, first[0], first[1], repeats);
    }
    return 0;
}

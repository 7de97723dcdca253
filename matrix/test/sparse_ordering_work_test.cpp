// The fast ordering on the circuit matrices of the matrix benchmarks: its pivots, fill-ins and
// factors against the list form with plain walks over every position (no index), and the work
// of its pivot searches as the RC mesh grows, counted in what they visit.
#include "circuit_matrices.h"
#include "reference_ordering.h"
#include "sparse_fixtures.h"

#include "../src/spMarkowitz.h"
#include "../src/spPivot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

using bench::circuit_matrix;

// A frame holding the matrix's entries (duplicates summed), external numbers as the matrix's.
frame_ptr frame_of(const circuit_matrix& m) {
    frame_ptr f = make_frame(0, m.complex, true);
    for (size_t k = 0; k < m.rows.size(); ++k) {
        MatrixElement* e = spGetElement(f.get(), m.rows[k], m.cols[k]);
        e->Real += m.values[k].real();
        e->Imag += m.values[k].imag();
    }
    return f;
}

std::string bits(double v) {
    unsigned long long b = 0;
    std::memcpy(&b, &v, sizeof b);
    std::ostringstream out;
    out << std::hex << b;
    return out.str();
}

// The pivot of every step (external row and column), the fill-in count and every factor entry
// bit for bit.
std::string factors(const MatrixFrame* f, int code) {
    std::ostringstream out;
    out << "code " << code << " fillins " << f->Fillins << " elements " << f->Elements << "\n";
    for (int i = 1; i <= f->Size; ++i) {
        out << i << ": " << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " |";
        for (const MatrixElement* e = f->ColumnHead[i]; e != nullptr; e = e->NextInCol)
            out << " " << e->Row << " " << e->IsFillin << " " << bits(e->Real) << " "
                << bits(e->Imag);
        out << "\n";
    }
    return out.str();
}

struct settings {
    const char* name;
    double rel;
    int diag;
    int fill_ratio;
};
// The engine's ordering (diagonal pivots first) and the solver matrix's first ordering (the
// entire-matrix search alone from 150 rows on).
const settings csSettings[] = {{"engine", 1e-3, 1, 1000}, {"solver matrix", 0.01, 0, 1000}};

// Pools grown without sliding their lists together first: where the columns and rows sit must
// not matter, so the factors equal those of the sliding run.
void expect_same_without_sliding(const circuit_matrix& m, const settings& s,
                                 const std::string& sliding) {
    sparse_detail::glCompactPools = false;
    frame_ptr spread = frame_of(m);
    const int spread_code =
        spFastOrderAndFactor(spread.get(), nullptr, s.rel, 0.0, s.diag, s.fill_ratio);
    sparse_detail::glCompactPools = true;
    EXPECT_EQ(factors(spread.get(), spread_code), sliding);
}

TEST(OrderingOnCircuitMatrices, PivotsFillAndFactorsAreThoseOfThePlainSearch) {
    // Fault caught: an index, bound or shortcut of the searches that picks another pivot than
    // the walk over every position and every column entry (another tie, a missed candidate, a
    // stale product), seen as another pivot order, another fill-in or another last bit.
    const std::function<circuit_matrix()> cases[] = {
        [] { return bench::rc_ladder(3000, false); },
        [] { return bench::rc_ladder(2000, true); },
        [] { return bench::grid_2d(40, false); },
        [] { return bench::grid_2d(36, true); },
        [] { return bench::grid_3d(11, false); },
        [] { return bench::rail_and_hub(3000); },
        [] { return bench::random_transistors(2500, 1234); },
    };
    sparse_detail::thread_ordering_work() = sparse_detail::ordering_work{};
    for (const auto& make : cases) {
        const circuit_matrix m = make();
        for (const settings& s : csSettings) {
            SCOPED_TRACE(m.name + (m.complex ? " complex " : " ") + std::to_string(m.n) + " " +
                         s.name);
            const int saved = sparse_detail::glIndexedSearchFrom;
            sparse_detail::glIndexedSearchFrom = std::numeric_limits<int>::max();
            frame_ptr plain = frame_of(m);
            const int plain_code =
                reference_fast_order(plain.get(), nullptr, s.rel, 0.0, s.diag, s.fill_ratio);
            sparse_detail::glIndexedSearchFrom = saved;
            ASSERT_EQ(plain_code, 0);
            ASSERT_GT(plain->Size, sparse_detail::glIndexedSearchFrom); // the indexes run
            frame_ptr fast = frame_of(m);
            const int fast_code =
                spFastOrderAndFactor(fast.get(), nullptr, s.rel, 0.0, s.diag, s.fill_ratio);
            EXPECT_EQ(factors(fast.get(), fast_code), factors(plain.get(), plain_code));
            expect_same_without_sliding(m, s, factors(fast.get(), fast_code));
        }
    }
    // A larger mesh, whose rows' lists also slide together while the steps still read them.
    for (const bool complex : {false, true}) {
        const circuit_matrix m = bench::grid_2d(complex ? 60 : 100, complex);
        for (const settings& s : csSettings) {
            SCOPED_TRACE(m.name + (m.complex ? " complex " : " ") + s.name);
            frame_ptr fast = frame_of(m);
            const int fast_code =
                spFastOrderAndFactor(fast.get(), nullptr, s.rel, 0.0, s.diag, s.fill_ratio);
            expect_same_without_sliding(m, s, factors(fast.get(), fast_code));
        }
    }
    // The cases slide both kinds of pool together (else the runs above compare nothing new).
    EXPECT_GT(sparse_detail::thread_ordering_work().pool_compactions,
              sparse_detail::thread_ordering_work().row_compactions);
    EXPECT_GT(sparse_detail::thread_ordering_work().row_compactions, 0);
}

// The work of one ordering of an RC mesh of k x k nodes.
sparse_detail::ordering_work mesh_work(int k, const settings& s) {
    frame_ptr f = frame_of(bench::grid_2d(k, false));
    sparse_detail::ordering_work& work = sparse_detail::thread_ordering_work();
    work = {};
    const int code = spFastOrderAndFactor(f.get(), nullptr, s.rel, 0.0, s.diag, s.fill_ratio);
    EXPECT_EQ(code, 0);
    const sparse_detail::ordering_work done = work;
    work = {};
    return done;
}

TEST(OrderingWork, SearchWorkOnRcMeshesGrowsNearlyLinearly) {
    // Fault caught: a search that rescans every position or every column at each step (work
    // growing with the square of the mesh), a threshold test that walks the candidate's column
    // whose length grows with the fill, or an index whose walks grow with its size.
    const int sides[] = {32, 100, 316}; // 10^3, 10^4 and 10^5 nodes
    const settings& engine = csSettings[0];
    std::vector<sparse_detail::ordering_work> work;
    for (int k : sides)
        work.push_back(mesh_work(k, engine));
    for (size_t i = 0; i + 1 < work.size(); ++i) {
        const double nodes = static_cast<double>(sides[i + 1]) * sides[i + 1] /
                             (static_cast<double>(sides[i]) * sides[i]);
        const double growth =
            static_cast<double>(work[i + 1].searched) / static_cast<double>(work[i].searched);
        std::printf("%d^2 -> %d^2 nodes: search work %lld -> %lld (%.2fx), elimination %lld -> "
                    "%lld\n",
                    sides[i], sides[i + 1], work[i].searched, work[i + 1].searched, growth,
                    work[i].eliminated, work[i + 1].eliminated);
        // At most 15x per 10x of nodes.
        EXPECT_LE(growth, std::pow(15.0, std::log10(nodes)));
        EXPECT_GT(work[i].searched, 0);
    }
}

TEST(OrderingWork, EntireMatrixSearchPassesOverColumnsWithoutCandidates) {
    // Fault caught: the entire-matrix search of the solver matrix's ordering walking every active
    // column at every step. Its own rule makes it read every candidate until 5 times the least
    // product tie (least products in the thousands on a large mesh), but the columns whose
    // count and rows' counts rule out a candidate are passed over by the index, not read: the
    // same pivots (see above) for a fraction of the plain walk's reads.
    const settings& solver = csSettings[1];
    const sparse_detail::ordering_work indexed = mesh_work(32, solver);
    const int saved = sparse_detail::glIndexedSearchFrom;
    sparse_detail::glIndexedSearchFrom = std::numeric_limits<int>::max();
    const sparse_detail::ordering_work plain = mesh_work(32, solver);
    sparse_detail::glIndexedSearchFrom = saved;
    std::printf("32^2 mesh, entire-matrix search: %lld entries and index nodes read, %lld by the "
                "plain walk\n",
                indexed.searched, plain.searched);
    EXPECT_LT(3 * indexed.searched, plain.searched);
    EXPECT_EQ(indexed.eliminated, plain.eliminated); // the same steps
}

TEST(OrderingWork, AGrowingFillLimitOrdersOnceWithTheFactorsOfOrderingAgain) {
    // Fault caught: an ordering that starts again when its fill-in limit is passed (the steps
    // before it done twice), or one whose going on with the doubled limit ends elsewhere than
    // ordering again from the start with that limit would: another pivot, fill-in, last bit,
    // count of doublings or printed warning.
    struct row {
        const char* name;
        std::function<circuit_matrix()> make;
        int fill_ratio;
        int raises; // doublings until the limit holds
    };
    const row rows[] = {
        {"mesh, limit 1", [] { return bench::grid_2d(40, false); }, 1, 3},
        {"mesh, limit 0", [] { return bench::grid_2d(40, false); }, 0, 4},
        {"complex mesh", [] { return bench::grid_2d(30, true); }, 1, 2},
        {"ladder (no fill-ins)", [] { return bench::rc_ladder(3000, false); }, 1, 0},
    };
    for (const row& r : rows) {
        const circuit_matrix m = r.make();
        for (const settings& s : csSettings) {
            SCOPED_TRACE(std::string(r.name) + " " + s.name);
            // Ordering again from the start with the limit doubled until it holds.
            frame_ptr again = frame_of(m);
            sparse_detail::ordering_work& work = sparse_detail::thread_ordering_work();
            work = {};
            int ratio = r.fill_ratio, code = 0;
            CaptureStdout();
            for (;;) {
                code = spFastOrderAndFactor(again.get(), nullptr, s.rel, 0.0, s.diag, ratio);
                if (code != spFILL_LIMIT)
                    break;
                ratio = ratio <= 0 ? 1 : 2 * ratio;
            }
            const std::string again_printed = GetCapturedStdout();
            ASSERT_EQ(code, spOKAY);
            EXPECT_EQ(work.orderings, r.raises + 1);

            frame_ptr grows = frame_of(m);
            grows->FillLimitGrows = 1;
            work = {};
            CaptureStdout();
            const int grows_code =
                spFastOrderAndFactor(grows.get(), nullptr, s.rel, 0.0, s.diag, r.fill_ratio);
            const std::string grows_printed = GetCapturedStdout();
            EXPECT_EQ(work.orderings, 1);
            EXPECT_EQ(grows->FillLimitRaises, r.raises);
            EXPECT_EQ(factors(grows.get(), grows_code), factors(again.get(), code));
            EXPECT_EQ(grows_printed, again_printed);
            work = {};
        }
    }
}

} // namespace
} // namespace voltaic::matrix::test

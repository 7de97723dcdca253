#include "voltaic/matrix/ija.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/circuit_node_marker.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/matrix/node_marker.h"

#include "osprey/slot_parts.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace voltaic::matrix {

namespace {
// Products on fewer rows stay in the calling thread.
constexpr int csParallelRows = 1500;
// Rows of the smallest piece of a parallel product: pieces of a row or a few cost the
// scheduler more than their sums (a 10k-row product made about a hundred of them).
constexpr int csProductGrain = 1024;
// Loads of fewer entries stay in the calling thread.
constexpr std::size_t csParallelLoad = 16384;
// Fewer entries are mapped by single look-ups (see map_parts).
constexpr int csIndexedMapEntries = 64;
// Rows up to this length are searched entry by entry.
constexpr int csShortRow = 16;
} // namespace

void ija::load_ops::operator()(std::size_t first, std::size_t end) const {
    const double f = factor;
    const double rf = real_factor;
    if (rf != 0.0 || std::isnan(rf)) {
        for (std::size_t k = first; k < end; ++k) {
            const double v = values[k];
            double* t = targets[k];
            *t += v * f;
            *(t - 1) += v * rf;
        }
    } else if (f == 1.0) {
        // v * 1 is v, bit for bit: the factor of the plain loads is left out.
        std::size_t k = first;
        for (; k + 8 <= end; k += 8) {
            *targets[k] += values[k];
            *targets[k + 1] += values[k + 1];
            *targets[k + 2] += values[k + 2];
            *targets[k + 3] += values[k + 3];
            *targets[k + 4] += values[k + 4];
            *targets[k + 5] += values[k + 5];
            *targets[k + 6] += values[k + 6];
            *targets[k + 7] += values[k + 7];
        }
        for (; k < end; ++k)
            *targets[k] += values[k];
    } else {
        std::size_t k = first;
        for (; k + 8 <= end; k += 8) {
            *targets[k] += values[k] * f;
            *targets[k + 1] += values[k + 1] * f;
            *targets[k + 2] += values[k + 2] * f;
            *targets[k + 3] += values[k + 3] * f;
            *targets[k + 4] += values[k + 4] * f;
            *targets[k + 5] += values[k + 5] * f;
            *targets[k + 6] += values[k + 6] * f;
            *targets[k + 7] += values[k + 7] * f;
        }
        for (; k < end; ++k)
            *targets[k] += values[k] * f;
    }
}

void ija::load_ops::operator()(const tbb::blocked_range<std::size_t>& range) const {
    (*this)(range.begin(), range.end());
}

// The products take x and y as separate vectors (their parallel pieces could not give one
// answer otherwise): on restrict locals the row bounds and the arrays stay in registers
// instead of being reloaded after every store to y.
void ija::vector_product_ops::do_prod(int first, int end) const {
    const int* __restrict const starts = row_starts;
    const int* __restrict const cols = col_index;
    const double* __restrict const vals = values;
    const double* __restrict const in = x;
    double* __restrict const out = y;
    for (int r = first; r < end; ++r) {
        double sum = 0.0;
        for (int k = starts[r - 1], last = starts[r]; k < last; ++k)
            sum += vals[k] * in[cols[k]];
        out[r] = sum;
    }
}

void ija::selective_vector_product_ops::do_prod(std::size_t first, std::size_t end) const {
    const std::vector<unsigned long long>& list = *row_list;
    for (std::size_t p = first; p < end; ++p) {
        const unsigned long long row = list[p];
        double sum = 0.0;
        for (int k = row_starts[row], last = row_starts[row + 1]; k < last; ++k)
            sum += values[k] * x[col_index[k]];
        y[p] = sum;
    }
}

ija::ija() {
    point_bodies();
}

ija::ija(int n, int nnz) : rows(n), allocated_rows(n), size(static_cast<std::uint64_t>(n)) {
    allocate_mem(n, nnz);
}

ija::ija(const ija& other) {
    allocate_mem(other.rows, other.nonzeros);
    flag = other.flag;
    size = other.size;
    if (other.row_starts)
        std::copy(other.row_starts, other.row_starts + rows + 1, row_starts);
    if (other.col_index)
        std::copy(other.col_index, other.col_index + nonzeros, col_index);
    if (other.values)
        std::copy(other.values, other.values + nonzeros + 1, values);
}

ija::~ija() {
    free_mem();
}

void ija::point_bodies() {
    loader.targets = targets;
    loader.values = values;
    product.row_starts = row_starts;
    product.col_index = col_index;
    product.values = values;
    selective_product.row_starts = row_starts;
    selective_product.col_index = col_index;
    selective_product.values = values;
}

void ija::allocate_mem(int n, int nnz) {
    free_mem();
    probes = 0;
    allocated_rows = rows = n;
    nonzeros = nnz;
    row_starts = new int[static_cast<std::size_t>(n) + 1]();
    row_starts[n] = nnz;
    col_index = new int[static_cast<std::size_t>(nnz)]();
    values = new double[static_cast<std::size_t>(nnz) + 1]();
    targets = new double*[static_cast<std::size_t>(nnz)]();
    unmapped = 0;
    targets_distinct = false;
    forget_mapping();
    point_bodies();
}

void ija::free_mem() {
    delete[] row_starts;
    delete[] col_index;
    delete[] values;
    delete[] targets;
    row_starts = nullptr;
    col_index = nullptr;
    values = nullptr;
    targets = nullptr;
    rows = allocated_rows = nonzeros = 0;
    forget_mapping();
    point_bodies();
}

void ija::copy(const ija& other) {
    if (flag != other.flag || rows != other.rows || allocated_rows != other.allocated_rows ||
        nonzeros != other.nonzeros) {
        flag = other.flag;
        size = other.size;
        allocate_mem(other.rows, other.nonzeros);
    }
    clone(other);
}

void ija::clone(const ija& other) {
    forget_mapping();
    if (other.row_starts)
        std::copy(other.row_starts, other.row_starts + rows + 1, row_starts);
    if (other.col_index)
        std::copy(other.col_index, other.col_index + nonzeros, col_index);
    if (other.values)
        std::copy(other.values, other.values + nonzeros + 1, values);
}

bool ija::is_same_storage(const ija& other) const {
    return flag == other.flag && rows == other.rows && allocated_rows == other.allocated_rows &&
           nonzeros == other.nonzeros;
}

std::uint64_t ija::get_mem_usage() const {
    std::uint64_t bytes = sizeof(ija);
    if (row_starts)
        bytes += (static_cast<std::uint64_t>(rows) + 1) * sizeof(int);
    if (col_index)
        bytes += static_cast<std::uint64_t>(nonzeros) * sizeof(int);
    if (values)
        bytes += (static_cast<std::uint64_t>(nonzeros) + 1) * sizeof(double);
    if (targets)
        bytes += static_cast<std::uint64_t>(nonzeros) * sizeof(double*);
    return bytes;
}

double* ija::find_element(int row, int col) {
    if (row <= 0 || col <= 0)
        return values ? &values[nonzeros] : nullptr;
    if (row > rows)
        return nullptr;
    const int first = row_starts[row - 1];
    const int end = row_starts[row];
    if (end - first > csShortRow) {
        // Rows come sorted by column (from an assembled matrix, or kept so by fix_diag): a
        // binary search, so that a node shared by many elements costs no walk along its row per
        // look-up. A miss still scans, for a row filled out of order by hand.
        const int* at = std::lower_bound(col_index + first, col_index + end, col);
        probes += static_cast<std::uint64_t>(std::bit_width(static_cast<unsigned>(end - first)));
        if (at != col_index + end && *at == col)
            return &values[at - col_index];
    }
    for (int k = first; k < end; ++k) {
        ++probes;
        if (col_index[k] == col)
            return &values[k];
    }
    return nullptr;
}

void ija::clear() {
    if (values)
        std::fill(values, values + nonzeros, 0.0);
}

void ija::clear(std::vector<bool>& marked) {
    for (int r = 1; r <= rows; ++r)
        if (static_cast<std::size_t>(r) < marked.size() && marked[static_cast<std::size_t>(r)])
            std::fill(values + row_starts[r - 1], values + row_starts[r], 0.0);
}

void ija::set(double x) {
    if (values)
        std::fill(values, values + nonzeros, x);
}

void ija::setup_diag() {
    forget_mapping();
    int used = 0;
    row_starts[0] = 0;
    for (int r = 1; r <= rows; ++r) {
        if (used < nonzeros && col_index[used] == r)
            ++used;
        row_starts[r] = used;
    }
}

void ija::add_diag(std::vector<int>& list, double x) {
    for (int r : list) {
        double* d = find_element(r, r);
        if (d != nullptr && r > 0)
            *d += x;
    }
}

void ija::check_diag(std::vector<int>& list) {
    std::vector<int> missing;
    for (int r : list)
        if (r <= 0 || find_element(r, r) == nullptr)
            missing.push_back(r);
    list.swap(missing);
}

void ija::fix_diag(std::vector<int>& list, double x) {
    if (list.empty())
        return;
    forget_mapping();
    if (rows == 0)
        allocate_mem(list.back(), 0);
    std::vector<int> missing;
    for (int r : list) {
        if (r <= 0)
            continue;
        double* d = find_element(r, r);
        if (d != nullptr) {
            if (*d < x)
                *d = x;
        } else {
            missing.push_back(r);
        }
    }
    if (missing.empty())
        return;

    const int count = nonzeros + static_cast<int>(missing.size());
    int* new_cols = new int[static_cast<std::size_t>(count) + 1]();
    double* new_values = new double[static_cast<std::size_t>(count) + 1]();
    std::copy(col_index, col_index + nonzeros, new_cols);
    std::copy(values, values + nonzeros + 1, new_values);
    int new_rows = std::max(rows, missing.back());
    int* new_starts = new int[static_cast<std::size_t>(new_rows) + 1];
    std::copy(row_starts, row_starts + rows + 1, new_starts);
    for (int r = rows + 1; r <= new_rows; ++r)
        new_starts[r] = row_starts[rows];

    int used = nonzeros; // entries in the new arrays so far (the spare slot sits at used)
    for (int r : missing) {
        int p = new_starts[r - 1];
        while (p < new_starts[r] && new_cols[p] < r)
            ++p;
        // Shift the entries from p on, and the spare slot behind them, one place up.
        for (int k = used + 1; k > p; --k) {
            new_cols[k] = new_cols[k - 1];
            new_values[k] = new_values[k - 1];
        }
        new_cols[p] = r;
        new_values[p] = x;
        ++used;
        for (int k = r; k <= new_rows; ++k)
            ++new_starts[k];
    }
    delete[] row_starts;
    delete[] col_index;
    delete[] values;
    delete[] targets;
    row_starts = new_starts;
    col_index = new_cols;
    values = new_values;
    rows = new_rows;
    if (allocated_rows < rows)
        allocated_rows = rows;
    nonzeros = count;
    targets = new double*[static_cast<std::size_t>(count)]();
    unmapped = 0;
    targets_distinct = false;
    point_bodies();
}

void ija::reset_rows() {
    forget_mapping();
    if (rows <= 0 || row_starts[0] == nonzeros) {
        rows = 0;
        return;
    }
    for (int k = 1; k <= rows; ++k) {
        if (row_starts[k] == nonzeros) {
            rows = k;
            break;
        }
    }
    for (int i = 1; i < rows; ++i)
        if (row_starts[i] < row_starts[i - 1])
            row_starts[i] = row_starts[i - 1];
}

bool ija::all_finite(double const* v, std::size_t begin, std::size_t end) {
    constexpr std::uint64_t exponent = 0x7ff0000000000000ULL;
    constexpr std::uint64_t one = 0x0010000000000000ULL;
    std::uint64_t carry = 0;
    std::size_t k = begin;
    for (; k + 4 <= end; k += 4)
        carry |= ((std::bit_cast<std::uint64_t>(v[k]) & exponent) + one) |
                 ((std::bit_cast<std::uint64_t>(v[k + 1]) & exponent) + one) |
                 ((std::bit_cast<std::uint64_t>(v[k + 2]) & exponent) + one) |
                 ((std::bit_cast<std::uint64_t>(v[k + 3]) & exponent) + one);
    for (; k < end; ++k)
        carry |= (std::bit_cast<std::uint64_t>(v[k]) & exponent) + one;
    return (carry >> 63) == 0;
}

bool ija::rows_finite(std::uint64_t first, std::uint64_t end) const {
    const auto stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    end = std::min(end, stored);
    if (first >= end || row_starts == nullptr || values == nullptr)
        return true;
    return all_finite(
        values, static_cast<std::size_t>(row_starts[first - 1]),
        static_cast<std::size_t>(std::max(row_starts[end - 1], row_starts[first - 1])));
}

void ija::check_nan(std::vector<std::pair<unsigned long long, unsigned long long>>& out) const {
    // Nearly always every value is finite: a look over the values answers that (in parallel on
    // long matrices), and only a matrix with a bad value is walked row by row for the positions.
    // No early exit inside a piece. A value is not finite when its exponent field is all ones:
    // adding one to that field then carries into the sign bit, which the field's mask has cleared.
    const double* v = values;
    const auto all_finite = [v](int begin, int end) {
        return ija::all_finite(v, static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
    };
    if (rows > 0 && row_starts != nullptr && row_starts[rows] >= row_starts[0]) {
        bool finite = true;
        if (rows >= csParallelRows) {
            finite = tbb::parallel_reduce(
                tbb::blocked_range<int>(row_starts[0], row_starts[rows], 4096), true,
                [&all_finite](const tbb::blocked_range<int>& r, bool ok) {
                    return ok && all_finite(r.begin(), r.end());
                },
                [](bool a, bool b) { return a && b; });
        } else {
            finite = all_finite(row_starts[0], row_starts[rows]);
        }
        if (finite)
            return;
    }
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            if (!(std::fabs(values[k]) <= DBL_MAX))
                out.emplace_back(static_cast<unsigned long long>(r),
                                 static_cast<unsigned long long>(col_index[k]));
}

void ija::map_parts(matrix& m, bool imag, std::optional<bsmp::element_index>* shared) {
    // A static-pattern core is fixed from its making to its release, and so is this store's
    // pattern between the members that forget the mapping: the same core and part give the
    // targets held (the mapping of the set-up is asked for again at every analysis start).
    auto* const fixed = typeid(m) == typeid(asmp) ? static_cast<asmp*>(&m) : nullptr;
    std::uint64_t const layout = fixed != nullptr ? fixed->layout_stamp() : 0;
    if (layout != 0 && mapped_layout == layout && mapped_imag == imag &&
        (targets != nullptr || nonzeros == 0))
        return;
    mapped_layout = 0;
    unmapped = 0;
    // A sparse-core matrix answers many look-ups through a position index built once (its own
    // look-up walks a row or column, which a node shared by many elements makes quadratic);
    // a handful of entries on a large frame are cheaper to look up one by one. An index that
    // an earlier store of the same mapper built answers every store (it answers as the
    // matrix's own look-up does).
    auto* sparse = dynamic_cast<bsmp*>(&m);
    std::optional<bsmp::element_index> own;
    std::optional<bsmp::element_index>& index = shared != nullptr ? *shared : own;
    if (sparse != nullptr && !index && nonzeros >= csIndexedMapEntries &&
        static_cast<std::int64_t>(nonzeros) * 8 >= sparse->nonzeros())
        index.emplace(*sparse);
    auto map_rows = [&](int first, int end) {
        int missed = 0;
        for (int r = first; r < end; ++r) {
            for (int k = row_starts[r - 1]; k < row_starts[r]; ++k) {
                double* t = index ? index->find(r, col_index[k], imag)
                                  : m.find_element(r, col_index[k], imag);
                if (t == nullptr) {
                    // The second junk double, so that a real-part load through it stays inside
                    // junk.
                    ++missed;
                    t = &junk[1];
                }
                targets[k] = t;
            }
        }
        return missed;
    };
    // The position index and the static-pattern matrix's search only read, and each entry
    // writes its own target: a long store is mapped in pieces of rows.
    bool const read_only = index.has_value() || typeid(m) == typeid(asmp);
    if (read_only && nonzeros >= static_cast<int>(csParallelLoad) && rows >= csParallelRows) {
        unmapped = tbb::parallel_reduce(
            tbb::blocked_range<int>(1, rows + 1, csParallelRows), 0,
            [&map_rows](const tbb::blocked_range<int>& range, int missed) {
                return missed + map_rows(range.begin(), range.end());
            },
            [](int a, int b) { return a + b; });
    } else {
        unmapped = map_rows(1, rows + 1);
    }
    // Distinct positions (row and column at least 1, columns rising within a row) are distinct
    // elements; the spare and junk slots are shared.
    targets_distinct = unmapped == 0;
    for (int r = 1; targets_distinct && r <= rows; ++r) {
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k) {
            if (col_index[k] < 1 || (k > row_starts[r - 1] && col_index[k] <= col_index[k - 1])) {
                targets_distinct = false;
                break;
            }
        }
    }
    point_bodies();
    mapped_layout = layout;
    mapped_imag = imag;
}

bool ija::follow_moves(matrix& m) {
    auto* sparse = dynamic_cast<bsmp*>(&m);
    if (sparse == nullptr || unmapped != 0 || nonzeros <= 0 || targets == nullptr)
        return false;
    const element_moves& moves = sparse->last_moves();
    if (moves.empty())
        return false;
    mapped_layout = 0;
    // Each record's entry goes to one record, so distinct targets stay distinct.
    for (int k = 0; k < nonzeros; ++k) {
        double* moved = moves.follow(targets[k]);
        if (moved == nullptr)
            return false;
        targets[k] = moved;
    }
    point_bodies();
    return true;
}

void ija::map(matrix& m) {
    map_parts(m, false);
}
void ija::map_img(matrix& m) {
    map_parts(m, true);
}

void ija::run_load() {
    if (nonzeros <= 0)
        return;
    const auto n = static_cast<std::size_t>(nonzeros);
    if (targets_distinct && n >= csParallelLoad) {
        const load_ops body = loader;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), body,
                          tbb::auto_partitioner());
    } else {
        loader(0, n);
    }
}

void ija::load() {
    loader.factor = 1.0;
    run_load();
}

void ija::load(double f) {
    loader.factor = f;
    run_load();
}

void ija::load(double rf, double f) {
    loader.real_factor = rf;
    loader.factor = f;
    run_load();
}

void ija::load_rows(double f, std::uint64_t first, std::uint64_t end) const {
    const auto stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    end = std::min(end, stored);
    if (nonzeros <= 0 || first >= end)
        return;
    load_ops body = loader;
    body.factor = f;
    body(static_cast<std::size_t>(row_starts[first - 1]),
         static_cast<std::size_t>(row_starts[end - 1]));
}

void ija::load_gmin_rows(double g, std::uint64_t first, std::uint64_t end) const {
    const auto stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    end = std::min(end, stored);
    if (nonzeros <= 0 || first >= end)
        return;
    for (int k = row_starts[first - 1], last = row_starts[end - 1]; k < last; ++k)
        if (g > *targets[k])
            *targets[k] = g;
}

unsigned int ija::load_gmin(double g) {
    const auto raise = [this, g](std::size_t begin, std::size_t end, unsigned int last) {
        for (std::size_t k = begin; k < end; ++k) {
            if (g > *targets[k]) {
                *targets[k] = g;
                last = static_cast<unsigned int>(k) + 1;
            }
        }
        return last;
    };
    const auto n = static_cast<std::size_t>(std::max(nonzeros, 0));
    // Distinct targets: each piece raises its own elements, and the last position raised is the
    // largest of the pieces' last ones.
    if (!targets_distinct || n < csParallelLoad)
        return raise(0, n, 0);
    if (osprey::slot_region::is_open_here()) {
        // Inside a region the other threads are held there (osprey/slot_region.h): a loop of
        // the scheduler's own would run on this thread alone.
        std::atomic<unsigned int> last{0};
        osprey::for_each_slot_range(n, [&raise, &last](std::size_t begin, std::size_t end) {
            unsigned int const mine = raise(begin, end, 0);
            unsigned int seen = last.load(std::memory_order_relaxed);
            while (mine > seen && !last.compare_exchange_weak(seen, mine))
                ;
        });
        return last.load(std::memory_order_relaxed);
    }
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 4096), 0U,
        [&raise](const tbb::blocked_range<std::size_t>& r, unsigned int last) {
            return raise(r.begin(), r.end(), last);
        },
        [](unsigned int a, unsigned int b) { return std::max(a, b); });
}

void ija::vector_product(double* x, double* y) {
    product.x = x;
    product.y = y;
    if (rows < csParallelRows) {
        product.do_prod(1, rows + 1);
    } else {
        const vector_product_ops body = product;
        tbb::parallel_for(
            tbb::blocked_range<int>(1, rows + 1, csProductGrain),
            [&body](const tbb::blocked_range<int>& r) { body.do_prod(r.begin(), r.end()); },
            tbb::auto_partitioner());
    }
    for (std::uint64_t r = static_cast<std::uint64_t>(rows) + 1; r < size; ++r)
        y[r] = 0.0;
}

void ija::vector_product_rows(const double* x, double* y, std::uint64_t first,
                              std::uint64_t end) const {
    const std::uint64_t stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    std::uint64_t r = first;
    for (; r < end && r < stored; ++r) {
        double sum = 0.0;
        for (int k = row_starts[r - 1], last = row_starts[r]; k < last; ++k)
            sum += values[k] * x[col_index[k]];
        y[r] = sum;
    }
    for (; r < end && r < size; ++r)
        y[r] = 0.0;
}

void ija::add_vector_product_rows(const double* x, double* y, std::uint64_t first,
                                  std::uint64_t end) const {
    const std::uint64_t stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    const int* __restrict const starts = row_starts;
    const int* __restrict const cols = col_index;
    const double* __restrict const vals = values;
    std::uint64_t r = first;
    for (; r < end && r < stored; ++r) {
        double sum = 0.0;
        for (int k = starts[r - 1], last = starts[r]; k < last; ++k)
            sum += vals[k] * x[cols[k]];
        y[r] += sum;
    }
    // Adding 0.0 is not always nothing: it turns a -0.0 into +0.0, as the product's zeros do.
    for (; r < end && r < size; ++r)
        y[r] += 0.0;
}

void ija::vector_product_rows_abs(const double* x, double* y, double* s, std::uint64_t first,
                                  std::uint64_t end) const {
    const std::uint64_t stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    const int* __restrict const starts = row_starts;
    const int* __restrict const cols = col_index;
    const double* __restrict const vals = values;
    std::uint64_t r = first;
    for (; r < end && r < stored; ++r) {
        double sum = 0.0;
        double magnitude = 0.0;
        for (int k = starts[r - 1], last = starts[r]; k < last; ++k) {
            const double term = vals[k] * x[cols[k]];
            sum += term;
            magnitude += std::fabs(term);
        }
        y[r] = sum;
        s[r] = magnitude;
    }
    for (; r < end && r < size; ++r)
        y[r] = 0.0;
}

void ija::vector_product_and_abs(const double* x, double* y, double* s) const {
    const auto end = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
    if (rows < csParallelRows) {
        vector_product_rows_abs(x, y, s, 1, end);
    } else {
        tbb::parallel_for(
            tbb::blocked_range<std::uint64_t>(1, end, static_cast<std::uint64_t>(csProductGrain)),
            [this, x, y, s](const tbb::blocked_range<std::uint64_t>& r) {
                vector_product_rows_abs(x, y, s, r.begin(), r.end());
            },
            tbb::auto_partitioner());
    }
    for (std::uint64_t r = end; r < size; ++r)
        y[r] = 0.0;
}

double ija::vector_product(double* x, int r) {
    if (r < 1 || r > rows)
        return 0.0;
    double sum = 0.0;
    for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
        sum += values[k] * x[col_index[k]];
    return sum;
}

void ija::vector_product(double* x, double* y, std::vector<bool>& skip) {
    for (int r = 1; r <= rows; ++r) {
        if (static_cast<std::size_t>(r) < skip.size() && skip[static_cast<std::size_t>(r)]) {
            y[r] = 0.0;
            continue;
        }
        double sum = 0.0;
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            sum += values[k] * x[col_index[k]];
        y[r] = sum;
    }
    for (std::uint64_t r = static_cast<std::uint64_t>(rows) + 1; r < size; ++r)
        y[r] = 0.0;
}

void ija::vector_product(double* x, double* y, std::vector<unsigned long long>& list) {
    selective_product.x = x;
    selective_product.y = y;
    selective_product.row_list = &list;
    if (list.size() < 2)
        return;
    if (list.size() < static_cast<std::size_t>(csParallelRows)) {
        selective_product.do_prod(1, list.size());
    } else {
        const selective_vector_product_ops body = selective_product;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(1, list.size(),
                                            static_cast<std::size_t>(csProductGrain)),
            [&body](const tbb::blocked_range<std::size_t>& r) { body.do_prod(r.begin(), r.end()); },
            tbb::auto_partitioner());
    }
}

void ija::vector_product_abs(double* x, double* y) {
    vector_product_abs(x, 1.0, y);
}

void ija::vector_product_abs(double* x, double f, double* y) {
    // Each row adds to its own entry of y: rows in parallel pieces give the serial sums.
    const auto body = [this, x, f, y](int first, int end) {
        const int* __restrict const starts = row_starts;
        const int* __restrict const cols = col_index;
        const double* __restrict const vals = values;
        const double* __restrict const in = x;
        double* __restrict const out = y;
        for (int r = first; r < end; ++r) {
            double sum = 0.0;
            for (int k = starts[r - 1], last = starts[r]; k < last; ++k)
                sum += std::fabs(vals[k] * in[cols[k]]);
            out[r] += f * sum;
        }
    };
    if (rows < csParallelRows) {
        body(1, rows + 1);
    } else {
        tbb::parallel_for(
            tbb::blocked_range<int>(1, rows + 1, csProductGrain),
            [&body](const tbb::blocked_range<int>& r) { body(r.begin(), r.end()); },
            tbb::auto_partitioner());
    }
}

void ija::mark_nodes(granite::circuit::nodes& circuit, unsigned type) {
    circuit_node_marker marker(circuit);
    mark_nodes(marker, type);
}

void ija::mark_nodes(node_marker& circuit, unsigned type) {
    if (type > 15)
        throw std::out_of_range("bitset::set");
    for (int r = 1; r <= rows; ++r)
        if (row_starts[r] > row_starts[r - 1])
            circuit.mark_node(static_cast<unsigned long long>(r), type);
    for (int k = 0; k < nonzeros; ++k)
        circuit.mark_node(static_cast<unsigned long long>(col_index[k]), type);
}

} // namespace voltaic::matrix

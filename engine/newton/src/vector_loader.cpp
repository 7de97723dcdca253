#include "voltaic/solver/vector_loader.h"

#include "voltaic/solver/internal_error.h"

#include "loader_prefetch.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace voltaic::solver {

namespace {

using loader_detail::prefetch_source;

constexpr std::size_t csParallelRows = 1500;

} // namespace

void vector_loader::vector_loader_ops::do_load(std::uint32_t first, std::uint32_t end) const {
    auto const& l = *loader_;
    double* const* plus = l.plus_sources.data();
    double* const* minus = l.minus_sources.data();
    auto const plus_count = static_cast<std::int32_t>(l.plus_sources.size());
    auto const minus_count = static_cast<std::int32_t>(l.minus_sources.size());
    for (std::uint32_t p = first; p < end; ++p) {
        auto const r = static_cast<std::size_t>((*rows)[p]);
        if (r == 0 || r > l.size) continue; // a caller's list may name rows without slots
        prefetch_source(plus, l.plus_starts[r - 1], plus_count);
        prefetch_source(minus, l.minus_starts[r - 1], minus_count);
        double x = destination[r];
        for (std::int32_t s = l.plus_starts[r - 1]; s < l.plus_starts[r]; ++s) x += *plus[s];
        for (std::int32_t s = l.minus_starts[r - 1]; s < l.minus_starts[r]; ++s) x -= *minus[s];
        destination[r] = x;
    }
}

void vector_loader::vector_loader_ops::operator()(tbb::blocked_range<std::uint32_t> const& range) const {
    do_load(range.begin(), range.end());
}

void vector_loader::vector_sum_loader_ops::do_load(std::uint32_t first, std::uint32_t end) const {
    auto const& l = *loader_;
    double* const* plus = l.plus_sources.data();
    double* const* minus = l.minus_sources.data();
    auto const plus_count = static_cast<std::int32_t>(l.plus_sources.size());
    auto const minus_count = static_cast<std::int32_t>(l.minus_sources.size());
    for (std::uint32_t p = first; p < end; ++p) {
        auto const r = static_cast<std::size_t>((*rows)[p]);
        if (r == 0 || r > l.size) continue; // a caller's list may name rows without slots
        prefetch_source(plus, l.plus_starts[r - 1], plus_count);
        prefetch_source(minus, l.minus_starts[r - 1], minus_count);
        double x = destination[r];
        double s = abs_sum[r];
        for (std::int32_t k = l.plus_starts[r - 1]; k < l.plus_starts[r]; ++k) {
            double const v = *plus[k];
            s += std::fabs(v);
            x += v;
        }
        for (std::int32_t k = l.minus_starts[r - 1]; k < l.minus_starts[r]; ++k) {
            double const v = *minus[k];
            s += std::fabs(v);
            x -= v;
        }
        destination[r] = x;
        abs_sum[r] = s;
    }
}

void vector_loader::vector_sum_loader_ops::operator()(tbb::blocked_range<std::uint32_t> const& range) const {
    do_load(range.begin(), range.end());
}

vector_loader::vector_loader()
    : load_ops(std::make_unique<vector_loader_ops>(*this)), sum_ops(std::make_unique<vector_sum_loader_ops>(*this)) {}

vector_loader::~vector_loader() = default;

void vector_loader::set_size(std::uint64_t n) {
    size = n;
    row_records.clear();
    row_records.reserve(n);
    for (std::uint64_t r = 1; r <= n; ++r) row_records.push_back(std::make_unique<vector_pair>(r));
}

vector_pair& vector_loader::record(std::uint64_t row) {
    if (row < 1 || row > row_records.size())
        throw internal_error("right-hand-side slot registered for row " + std::to_string(row) +
                             " outside rows 1 to " + std::to_string(row_records.size()));
    return *row_records[row - 1];
}

void vector_loader::add_plus(std::uint64_t row, double* slot) { record(row).plus.push_back(slot); }

void vector_loader::add_minus(std::uint64_t row, double* slot) { record(row).minus.push_back(slot); }

void vector_loader::setup() {
    plus_sources.clear();
    minus_sources.clear();
    active_rows.clear();
    plus_starts.assign(1, 0);
    minus_starts.assign(1, 0);
    for (auto const& rec : row_records) {
        plus_sources.insert(plus_sources.end(), rec->plus.begin(), rec->plus.end());
        minus_sources.insert(minus_sources.end(), rec->minus.begin(), rec->minus.end());
        plus_starts.push_back(static_cast<std::int32_t>(plus_sources.size()));
        minus_starts.push_back(static_cast<std::int32_t>(minus_sources.size()));
        if (!rec->plus.empty() || !rec->minus.empty()) active_rows.push_back(rec->row);
    }
}

void vector_loader::set_partial(std::int32_t const* markers) {
    partial_rows.clear();
    for (std::uint64_t r = 1; r < size; ++r)
        if (markers[r] != 0) partial_rows.push_back(r);
}

template <class Ops> void vector_loader::run(Ops& ops, std::vector<std::uint64_t> const& rows) {
    // A row beyond the tables (a list the caller built, or no setup yet) has nothing to add.
    if (plus_starts.size() != size + 1) return;
    ops.rows = &rows;
    auto const n = static_cast<std::uint32_t>(rows.size());
    if (rows.size() >= csParallelRows)
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n, 1), ops, tbb::auto_partitioner());
    else
        ops.do_load(0, n);
}

void vector_loader::load(double* destination) { load(destination, active_rows); }

void vector_loader::load(double* destination, std::vector<std::uint64_t> const& rows) {
    load_ops->destination = destination;
    run(*load_ops, rows);
}

void vector_loader::load_partial(double* destination) { load(destination, partial_rows); }

void vector_loader::load_sum(double* destination, double* abs_sum) { load_sum(destination, abs_sum, active_rows); }

void vector_loader::load_sum(double* destination, double* abs_sum, std::vector<std::uint64_t> const& rows) {
    sum_ops->destination = destination;
    sum_ops->abs_sum = abs_sum;
    run(*sum_ops, rows);
}

void vector_loader::load_sum_partial(double* destination, double* abs_sum) {
    load_sum(destination, abs_sum, partial_rows);
}

void vector_loader::load_rows(double* destination, std::uint64_t first, std::uint64_t end) const {
    if (plus_starts.size() != size + 1) return;
    double* const* plus = plus_sources.data();
    double* const* minus = minus_sources.data();
    auto const plus_count = static_cast<std::int32_t>(plus_sources.size());
    auto const minus_count = static_cast<std::int32_t>(minus_sources.size());
    std::uint64_t const last = std::min(end, size + 1);
    for (std::uint64_t r = std::max<std::uint64_t>(first, 1); r < last; ++r) {
        if (plus_starts[r - 1] == plus_starts[r] && minus_starts[r - 1] == minus_starts[r]) continue;
        prefetch_source(plus, plus_starts[r - 1], plus_count);
        prefetch_source(minus, minus_starts[r - 1], minus_count);
        double x = destination[r];
        for (std::int32_t s = plus_starts[r - 1]; s < plus_starts[r]; ++s) x += *plus[s];
        for (std::int32_t s = minus_starts[r - 1]; s < minus_starts[r]; ++s) x -= *minus[s];
        destination[r] = x;
    }
}

void vector_loader::load_sum_rows(double* destination, double* abs_sum, std::uint64_t first, std::uint64_t end) const {
    if (plus_starts.size() != size + 1) return;
    double* const* plus = plus_sources.data();
    double* const* minus = minus_sources.data();
    auto const plus_count = static_cast<std::int32_t>(plus_sources.size());
    auto const minus_count = static_cast<std::int32_t>(minus_sources.size());
    std::uint64_t const last = std::min(end, size + 1);
    for (std::uint64_t r = std::max<std::uint64_t>(first, 1); r < last; ++r) {
        if (plus_starts[r - 1] == plus_starts[r] && minus_starts[r - 1] == minus_starts[r]) continue;
        prefetch_source(plus, plus_starts[r - 1], plus_count);
        prefetch_source(minus, minus_starts[r - 1], minus_count);
        double x = destination[r];
        double s = abs_sum[r];
        for (std::int32_t k = plus_starts[r - 1]; k < plus_starts[r]; ++k) {
            double const v = *plus[k];
            s += std::fabs(v);
            x += v;
        }
        for (std::int32_t k = minus_starts[r - 1]; k < minus_starts[r]; ++k) {
            double const v = *minus[k];
            s += std::fabs(v);
            x -= v;
        }
        destination[r] = x;
        abs_sum[r] = s;
    }
}

std::uint64_t vector_loader::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& rec : row_records)
        bytes += sizeof(vector_pair) + (rec->plus.capacity() + rec->minus.capacity()) * sizeof(double*);
    bytes += (row_records.capacity() + active_rows.capacity() + partial_rows.capacity() + plus_sources.capacity() +
              minus_sources.capacity()) *
             sizeof(void*);
    bytes += (plus_starts.capacity() + minus_starts.capacity()) * sizeof(std::int32_t);
    bytes += sizeof(vector_loader_ops) + sizeof(vector_sum_loader_ops);
    return bytes;
}

} // namespace voltaic::solver

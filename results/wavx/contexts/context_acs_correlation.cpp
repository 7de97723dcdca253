// The correlation operations of the statistical experiment: source classification, item
// means, Pearson coefficients and the correlation tables built from them.
#include "wavxapi/context_acs_experiment.h"

#include "context_kinds.h"

#include "wavxapi/context_table.h"
#include "wavxapi/events.h"
#include "wavxapi/utils.h"

#include <osprey/platform/dynamic_library.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef WAVX_OPENBLAS_SONAME
#error "WAVX_OPENBLAS_SONAME must name the OpenBLAS shared library"
#endif

namespace wavxapi {

namespace {

// The one type whose items are results, read through get_result_runs; the other types are sources
// of variables, for which no failed runs are looked up.
constexpr char const* csObjective = "Objective";

// Fixed notation with the given digits after the point: the text printf's "%.<digits>f" gives,
// at a fraction of its cost (a matrix formats two texts per cell).
std::string fixed(double value, int digits) {
    char buffer[400]; // the widest double in fixed notation with 20 digits takes 331
    // The widest case is a sign, 309 digits, the point and 20 decimals, which makes 331; up to 89
    // decimals would still fit. Text that does not fit comes back empty.
    auto const [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The two BLAS products the correlation matrix is formed with (Fortran calling convention).
using dgemm_entry = void (*)(char const* ta, char const* tb, int const* m, int const* n,
                             int const* k, double const* alpha, double const* a, int const* lda,
                             double const* b, int const* ldb, double const* beta, double* c,
                             int const* ldc);
using dsyrk_entry = void (*)(char const* uplo, char const* trans, int const* n, int const* k,
                             double const* alpha, double const* a, int const* lda,
                             double const* beta, double* c, int const* ldc);

// Both entries are set or both are null, because blas() fills them only after every symbol was
// found; callers test the one they use.
struct blas_entries {
    dgemm_entry dgemm = nullptr;
    dsyrk_entry dsyrk = nullptr;
};

// OpenBLAS, loaded when the first correlation matrix is formed: most programs that write these
// files never form one, and loading it starts its thread pool. It is set to one thread, as the
// dense matrix routines set it (the callers run inside their own workers). Null entries when
// it cannot be loaded: the products are then summed here.
blas_entries const& blas() {
    // The initialiser runs once, also with several threads arriving together, and a failed load is
    // remembered: there is no second try.
    static blas_entries const entries = [] {
        blas_entries found;
        osprey::platform::dynamic_library library;
        if (!library.open(WAVX_OPENBLAS_SONAME)) {
            return found;
        }
        void* const gemm = library.symbol("dgemm_");
        void* const syrk = library.symbol("dsyrk_");
        void* const threads = library.symbol("openblas_set_num_threads");
        // The thread setter is required as well: without it the products could run on the
        // library's own threads inside the callers' workers.
        if (gemm == nullptr || syrk == nullptr || threads == nullptr) {
            return found;
        }
        void (*set_threads)(int) = nullptr;
        std::memcpy(&set_threads, &threads, sizeof set_threads);
        set_threads(1);
        std::memcpy(&found.dgemm, &gemm, sizeof found.dgemm);
        std::memcpy(&found.dsyrk, &syrk, sizeof found.dsyrk);
        library.release(); // the entries are kept for the life of the process
        return found;
    }();
    return entries;
}

// The BLAS entries take their sizes as int, so a size above INT_MAX has to go to the plain loops.
bool fits_blas(std::uint32_t k, std::uint32_t m, std::uint32_t n) {
    return k <= INT_MAX && m <= INT_MAX && n <= INT_MAX;
}

// c = a^T b: a holds m columns and b n columns of k values each (column after column), c the
// m x n products column after column.
void product_t(std::uint32_t k, std::uint32_t m, std::uint32_t n, double const* a, double const* b,
               double* c) {
    // Zeroing first gives the right answer for k = 0, where every product is an empty sum. c must
    // have room for m * n values.
    std::fill(c, c + std::size_t{m} * n, 0.0);
    if (k == 0 || m == 0 || n == 0) {
        return;
    }
    blas_entries const& e = blas();
    if (e.dgemm != nullptr && fits_blas(k, m, n)) {
        int const ik = static_cast<int>(k);
        int const im = static_cast<int>(m);
        int const in = static_cast<int>(n);
        double const one = 1.0;
        double const zero = 0.0;
        // Everything but the data goes by pointer too, as Fortran expects. The columns lie without
        // gaps, so the leading dimension of a and b is k and that of c is m.
        e.dgemm("T", "N", &im, &in, &ik, &one, a, &ik, b, &ik, &zero, c, &im);
        return;
    }
    // The same products without BLAS. For k = 2, a = {1, 2} and b = {3, 4, 5, 6} there are m = 1
    // and n = 2 columns, and c becomes {1*3 + 2*4, 1*5 + 2*6} = {11, 17}.
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            double sum = 0.0;
            for (std::size_t r = 0; r < k; ++r) {
                sum += a[i * k + r] * b[j * k + r];
            }
            c[j * m + i] = sum;
        }
    }
}

// c = a^T a for the n columns of k values of a; both triangles of c are filled.
void gram(std::uint32_t k, std::uint32_t n, double const* a, double* c) {
    blas_entries const& e = blas();
    if (e.dsyrk == nullptr || k == 0 || n == 0 || !fits_blas(k, n, n)) {
        product_t(k, n, n, a, a, c);
        return;
    }
    int const ik = static_cast<int>(k);
    int const in = static_cast<int>(n);
    double const one = 1.0;
    double const zero = 0.0;
    std::fill(c, c + std::size_t{n} * n, 0.0);
    e.dsyrk("U", "T", &in, &ik, &one, a, &ik, &zero, c, &in);
    // dsyrk with "U" fills only the upper triangle, so the lower one is copied from it. For n = 2,
    // c[1] takes the value of c[2]. The copy also makes the matrix symmetric to the last bit.
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j + 1; i < n; ++i) {
            c[j * n + i] = c[i * n + j];
        }
    }
}

// The items of one side of a correlation matrix, centred on their means over the runs
// compared, column after column; a run an objective failed in holds 0 and is marked in kept
// (kept stays empty when no run failed). An item without values is all 0.
struct centred_items {
    std::uint32_t runs = 0;
    std::uint32_t count = 0;
    std::vector<double> values;
    std::vector<double> kept;

    // The vector passed is either values or kept; both hold item i from i * runs on, so runs and
    // count have to be set before the first call.
    double* column(std::vector<double>& of, std::uint32_t item) {
        return of.data() + std::size_t{item} * runs;
    }
    // kept is made only at the first failure. That it is still empty tells
    // get_correlation_matrix_selected to take the shorter way.
    void mark_failed(std::uint32_t item, std::uint32_t run) {
        if (kept.empty()) {
            kept.assign(std::size_t{count} * runs, 1.0);
        }
        column(kept, item)[run] = 0.0;
    }
};

// The sum of the squares of n values, in four interleaved partial sums (one running sum waits
// on every addition before it).
double sum_of_squares(double const* d, std::uint32_t n) {
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    std::uint32_t r = 0;
    for (; r + 4 <= n; r += 4) {
        for (std::uint32_t l = 0; l < 4; ++l) {
            part[l] += d[r + l] * d[r + l];
        }
    }
    // The values left over go into the first partial sum. With n = 6 the loop above takes 0 to 3,
    // and 4 and 5 are added here. The grouping can change the last bits against a plain running
    // sum.
    for (; r < n; ++r) {
        part[0] += d[r] * d[r];
    }
    return (part[0] + part[1]) + (part[2] + part[3]);
}

// The text table of a new matrix with its storage, null when it is not one.
data_table_string* text_cells(context_table& matrix, char const* block_name) {
    auto* cells = dynamic_cast<data_table_string*>(detail::find_block(matrix, block_name));
    if (cells != nullptr && cells->block == nullptr) {
        cells->allocate_data();
    }
    return cells;
}

// The mean as the vector statistics give it (the kept values summed in order), without the
// ordering the median needs.
double mean_of(double const* values, std::uint32_t n, unsigned char const* filter) {
    double sum = 0.0;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A non-zero filter value keeps the run, the opposite of the marks from failed_runs. A
        // null filter keeps all, and no kept run gives 0.0 instead of a division by zero.
        if (filter == nullptr || filter[i] != 0) {
            sum += values[i];
            ++kept;
        }
    }
    return kept == 0 ? 0.0 : sum / static_cast<double>(kept);
}

proplist* nested_list(proplist* list, std::string const& item) {
    if (list == nullptr) {
        return nullptr;
    }
    auto it = list->properties.find(item);
    // The type is tested first because any_cast throws when the value is of another type.
    if (it == list->properties.end() || it->second.type != prop::prop_proplist) {
        return nullptr;
    }
    return std::any_cast<proplist*>(it->second.value);
}

// "Temporary Objects", never saved.
context* temporary_set(context& experiment) {
    // obtain_context gives null when the name is held by a context that is not a set. Clearing
    // write_flag on the set alone is enough for all tables below it, as write_wavx_contexts does
    // not enter such a child.
    context* temporary = experiment.obtain_context("set", "Temporary Objects", "");
    if (temporary != nullptr) {
        temporary->write_flag = false;
    }
    return temporary;
}

} // namespace

// Each call makes a new table, since create_unique_id picks a name not in use: "corr matrix0",
// then "corr matrix1". The temporary set owns the table, so the caller must not delete it, and
// earlier ones stay until they are removed.
context_table* context_acs_experiment::new_temporary_table(std::string const& prefix,
                                                           std::string const& table_title) {
    context* temporary = temporary_set(*this);
    if (temporary == nullptr) {
        return nullptr;
    }
    auto* table = dynamic_cast<context_table*>(
        temporary->obtain_context("table", temporary->create_unique_id(prefix), table_title));
    if (table != nullptr) {
        table->experiment = this;
    }
    return table;
}

// Splits the double variables by source into three index lists, in ascending order of index. The
// correlation methods need these lists and the counts before they size a matrix.
void context_acs_experiment::make_mm_snd_user_vectors() {
    // The scan adds to source_counts, so it is not repeated once one of these three counts is set:
    // a second pass over 3 mismatch variables would leave a count of 6. Variables added after that
    // are not seen.
    if (source_counts["Mismatch"] != 0 || source_counts["Process"] != 0 ||
        source_counts["User"] != 0) {
        return;
    }
    std::vector<std::uint32_t> mismatch;
    std::vector<std::uint32_t> process;
    std::vector<std::uint32_t> user;
    std::uint32_t const doubles = get_num_variables_double();
    for (std::uint32_t d = 0; d < doubles; ++d) {
        std::string const source = get_variable_source(get_variable_name(d, data::data_double));
        // Sources are counted whatever they are, but only three of them get a list; a type can
        // therefore have a count and an empty range.
        ++source_counts[source];
        if (source == "Mismatch") {
            mismatch.push_back(d);
        } else if (source == "Process") {
            process.push_back(d);
        } else if (source == "User") {
            user.push_back(d);
        }
    }
    mismatch_range = std::move(mismatch);
    process_range = std::move(process);
    user_range = std::move(user);
}

// Rebuilds the set of sources in use, each mapped to true. String variables add their sources here
// although the ranges hold only double variables, and objectives are listed even when there are
// none.
void context_acs_experiment::populate_correlation_filter_types() {
    correlation_filter_types.clear();
    std::uint32_t const doubles = get_num_variables_double();
    for (std::uint32_t d = 0; d < doubles; ++d) {
        correlation_filter_types[get_variable_source(get_variable_name(d, data::data_double))] =
            true;
    }
    std::uint32_t const strings = get_num_variables_string();
    for (std::uint32_t s = 0; s < strings; ++s) {
        correlation_filter_types[get_variable_source(get_variable_name(s, data::data_string))] =
            true;
    }
    correlation_filter_types[csObjective] = true;
}

std::vector<std::uint32_t> context_acs_experiment::get_range_vector(std::string const& type) {
    if (type == csObjective) {
        return objective_range;
    }
    if (type == "Mismatch") {
        return mismatch_range;
    }
    if (type == "Process") {
        return process_range;
    }
    if (type == "User") {
        return user_range;
    }
    return {};
}

std::uint32_t
context_acs_experiment::get_number_of_instances_of_each_source(std::string const& type) {
    if (type == csObjective) {
        return get_num_objectives();
    }
    // operator[] enters an unknown type with 0. The counts are valid only after
    // make_mm_snd_user_vectors; objectives are asked for directly and do not depend on it.
    return source_counts[type];
}

// The identity list 0, 1, 2 and so on lets objectives pass through the same index iterators as the
// variables.
void context_acs_experiment::fill_objective_range() {
    std::uint32_t const objectives = get_num_objectives();
    objective_range.resize(objectives);
    for (std::uint32_t j = 0; j < objectives; ++j) {
        objective_range[j] = j;
    }
}

// Stores each item's mean as a "Mean" property of its entry, where get_item_mean reads it. An
// entry that already has one is skipped, so a mean is computed once and does not follow later
// changes of the values.
void context_acs_experiment::extract_means() {
    std::uint32_t const runs = get_num_runs();
    std::uint32_t const doubles = get_num_variables_double();
    auto store_mean = [](proplist* entry, double mean) {
        entry->prop_set_val<double, prop::prop_double>("Mean", mean);
        entry->set_prop_writable("Mean", false); // derived: never saved
    };
    for (std::uint32_t i = 0; i < doubles; ++i) {
        std::string const item = get_variable_name(i, data::data_double);
        proplist* entry = nested_list(get_variables_proplist(), item);
        double* row = get_input_runs_double(item);
        if (entry == nullptr || detail::has_prop(*entry, "Mean") || row == nullptr) {
            continue;
        }
        auto* table = dynamic_cast<data_table<double>*>(get_inputs_double());
        // A variable is averaged over the full width of the input table, which can be more runs
        // than a comparison covers.
        store_mean(entry, mean_of(row, table == nullptr ? 0 : table->columns, nullptr));
    }
    std::uint32_t const objectives = get_num_objectives();
    for (std::uint32_t j = 0; j < objectives; ++j) {
        std::string const item = get_objective_name(j);
        proplist* entry = nested_list(get_objectives_proplist(), item);
        double* row = get_result_runs(item);
        if (entry == nullptr || detail::has_prop(*entry, "Mean") || row == nullptr) {
            continue;
        }
        // The filter array is owned here and freed with each turn; where it is null every run
        // counts.
        std::unique_ptr<unsigned char[]> const filter(get_result_error_filter(item));
        store_mean(entry, mean_of(row, runs, filter.get()));
    }
}

std::string context_acs_experiment::get_item_name(std::string const& type,
                                                  std::vector<std::uint32_t>::const_iterator at) {
    if (type == csObjective) {
        return get_objective_name(*at);
    }
    if (type == "Mismatch" || type == "Process" || type == "User") {
        return get_variable_name(*at, data::data_double);
    }
    return {};
}

// Reads what extract_means stored and computes nothing, so that has to run first. An item without
// an entry counts as mean 0.
double context_acs_experiment::get_item_mean(std::string const& type,
                                             std::vector<std::uint32_t>::const_iterator at) {
    proplist* entry =
        type == csObjective
            ? nested_list(get_objectives_proplist(), get_objective_name(*at))
            : nested_list(get_variables_proplist(), get_variable_name(*at, data::data_double));
    return entry == nullptr ? 0.0 : detail::get_double(*entry, "Mean");
}

// Pearson's coefficient over the runs in which neither item failed, with the means as given by the
// caller. For x = {1, 2, 3}, y = {2, 4, 6} and means 2 and 4 the sums are sxy = 4, sxx = 2 and syy
// = 8, so the result is 4 / sqrt(16) = 1.
double context_acs_experiment::calculate_correlation(std::string const& name1, double mean1,
                                                     std::string const& type1,
                                                     std::string const& name2, double mean2,
                                                     std::string const& type2) {
    bool const objective1 = type1 == csObjective;
    bool const objective2 = type2 == csObjective;
    double const* x = objective1 ? get_result_runs(name1) : get_input_runs_double(name1);
    double const* y = objective2 ? get_result_runs(name2) : get_input_runs_double(name2);
    std::uint32_t runs = get_num_runs();
    if (x == nullptr || y == nullptr) {
        return 0.0; // an item not listed has no values
    }
    // The variables' rows are as long as "VarDoubles" is wide, which need not match "Results".
    if (!objective1 || !objective2) {
        auto* inputs = dynamic_cast<data_table<double>*>(get_inputs_double());
        runs = std::min(runs, inputs == nullptr ? 0U : inputs->columns);
    }
    std::vector<char> const failed1 = objective1 ? failed_runs(name1) : std::vector<char>();
    std::vector<char> const failed2 = objective2 ? failed_runs(name2) : std::vector<char>();
    double sxy = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    for (std::uint32_t i = 0; i < runs; ++i) {
        // The failure lists are empty for variables, so the type has to be tested before the
        // index.
        if ((objective1 && failed1[i] != 0) || (objective2 && failed2[i] != 0)) {
            continue;
        }
        double const dx = x[i] - mean1;
        double const dy = y[i] - mean2;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // The small term keeps an item that does not vary from giving 0 / 0; its coefficient becomes
    // 0.
    return sxy / (std::sqrt(sxx * syy) + 1e-20);
}

// Rows are items of row_type, columns those of column_type. The matrix is built once under a name
// made of both types, such as "Correlation MatrixUser_Objective", and later calls return it as it
// stands. make_mm_snd_user_vectors and fill_objective_range must have run before the first call,
// as the ranges come from them.
context_table*
context_acs_experiment::get_correlation_matrix_selected(std::string const& row_type,
                                                        std::string const& column_type) {
    std::string const matrix_name = "Correlation Matrix" + row_type + "_" + column_type;
    if (contexts.count(matrix_name) != 0) {
        auto* existing = dynamic_cast<context_table*>(obtain_context("table", matrix_name, ""));
        if (existing != nullptr) {
            existing->experiment = this;
        }
        return existing;
    }
    auto* table = dynamic_cast<context_table*>(obtain_context("table", matrix_name, ""));
    if (table == nullptr) {
        return nullptr;
    }
    std::uint32_t const rows = get_number_of_instances_of_each_source(row_type);
    std::uint32_t const columns = get_number_of_instances_of_each_source(column_type);
    table->set_dimensions(rows, columns);
    std::vector<std::uint32_t> const row_items = get_range_vector(row_type);
    std::vector<std::uint32_t> const column_items = get_range_vector(column_type);
    // The table gets the full counts, but only items with an index in the range are filled; a
    // source without a range leaves its rows or columns empty.
    std::uint32_t const filled_rows =
        std::min<std::uint32_t>(rows, static_cast<std::uint32_t>(row_items.size()));
    std::uint32_t const filled_columns =
        std::min<std::uint32_t>(columns, static_cast<std::uint32_t>(column_items.size()));
    // centre takes its means from the stored properties, so they must exist by now.
    extract_means();
    bool const objective_rows = row_type == csObjective;
    bool const objective_columns = column_type == csObjective;
    // The runs compared, as calculate_correlation counts them for every pair of the two types.
    std::uint32_t runs = get_num_runs();
    // Input rows can be shorter than the number of runs. With 100 runs and an input table 80 wide,
    // a variable against an objective is compared over 80 runs, while two objectives use all 100.
    if (!objective_rows || !objective_columns) {
        auto* inputs = dynamic_cast<data_table<double>*>(get_inputs_double());
        runs = std::min(runs, inputs == nullptr ? 0U : inputs->columns);
    }
    // Each pair's sums over the runs where neither item failed, as products of the centred
    // items (a failed run holds 0): the cross sums in one product, and the squares of each
    // item over the other's kept runs in two more when a run failed.
    auto centre = [&](std::string const& type, std::vector<std::uint32_t> const& items,
                      std::uint32_t count, bool of_objectives, bool headers_of_rows) {
        centred_items side;
        side.runs = runs;
        side.count = count;
        side.values.assign(std::size_t{count} * runs, 0.0);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string const item = get_item_name(type, items.begin() + i);
            if (headers_of_rows) {
                table->set_row_header(i, item);
            } else {
                table->set_col_header(i, item);
            }
            double const mean = get_item_mean(type, items.begin() + i);
            double const* x = of_objectives ? get_result_runs(item) : get_input_runs_double(item);
            if (x == nullptr) {
                continue; // an item not listed has no values
            }
            std::vector<char> const failed =
                of_objectives ? failed_runs(item) : std::vector<char>();
            double* d = side.column(side.values, i);
            for (std::uint32_t r = 0; r < runs; ++r) {
                d[r] = x[r] - mean;
            }
            for (std::uint32_t r = 0; of_objectives && r < runs; ++r) {
                if (failed[r] != 0) {
                    // Whatever the failed run held, even NaN, is replaced and drops out of the
                    // products.
                    d[r] = 0.0;
                    side.mark_failed(i, r);
                }
            }
        }
        return side;
    };
    // One type against itself: one set of centred items, one symmetric product.
    bool const same = row_type == column_type && filled_rows == filled_columns;
    centred_items const rows_side = centre(row_type, row_items, filled_rows, objective_rows, true);
    centred_items const other =
        same ? centred_items()
             : centre(column_type, column_items, filled_columns, objective_columns, false);
    centred_items const& columns_side = same ? rows_side : other;
    if (same) {
        // centre ran only for the rows in this case, so the column headers are still missing.
        for (std::uint32_t k = 0; k < filled_columns; ++k) {
            table->set_col_header(k, table->get_row_header(k));
        }
    }
    // The products and the square sums below share this layout. With 3 column items, column item 1
    // and row item 2 meet at 1 + 2 * 3 = 7.
    std::size_t const cells = std::size_t{filled_columns} * filled_rows;
    // Element (k, j), k the column item and j the row item, at k + j * filled_columns.
    std::vector<double> cross(cells);
    if (same) {
        gram(runs, filled_columns, columns_side.values.data(), cross.data());
    } else {
        product_t(runs, filled_columns, filled_rows, columns_side.values.data(),
                  rows_side.values.data(), cross.data());
    }
    std::vector<double> column_squares(cells);
    std::vector<double> row_squares(cells);
    if (rows_side.kept.empty() && columns_side.kept.empty()) {
        // Every run counts: an item's squares over the runs, from the product's diagonal when
        // the type is compared with itself (so that an item against itself gives exactly 1).
        auto squares = [&](centred_items const& side, std::uint32_t i) {
            if (same) {
                return cross[i + std::size_t{i} * filled_columns];
            }
            return sum_of_squares(side.values.data() + std::size_t{i} * runs, runs);
        };
        std::vector<double> of_rows(filled_rows);
        for (std::uint32_t j = 0; j < filled_rows; ++j) {
            of_rows[j] = squares(rows_side, j);
        }
        for (std::uint32_t k = 0; k < filled_columns; ++k) {
            double const of_column = squares(columns_side, k);
            // With no failures an item's squares do not depend on its partner, so one value is
            // repeated for all its pairs.
            for (std::uint32_t j = 0; j < filled_rows; ++j) {
                column_squares[k + std::size_t{j} * filled_columns] = of_column;
                row_squares[k + std::size_t{j} * filled_columns] = of_rows[j];
            }
        }
    } else {
        auto squared = [](centred_items const& side) {
            std::vector<double> out(side.values.size());
            std::transform(side.values.begin(), side.values.end(), out.begin(),
                           [](double d) { return d * d; });
            return out;
        };
        auto kept = [](centred_items const& side) {
            // A side without failures still needs a factor of the same shape, hence the ones.
            return side.kept.empty() ? std::vector<double>(side.values.size(), 1.0) : side.kept;
        };
        // Each square is multiplied by the partner's 1 or 0 and summed, so only shared runs count.
        // A column item {1, -2, 1} against a row item that failed in the second run gives 1 + 0 +
        // 1 = 2, not 6.
        product_t(runs, filled_columns, filled_rows, squared(columns_side).data(),
                  kept(rows_side).data(), column_squares.data());
        product_t(runs, filled_columns, filled_rows, kept(columns_side).data(),
                  squared(rows_side).data(), row_squares.data());
    }
    if (cells == 0) {
        return table;
    }
    // The cells go straight into the two text tables, which are new here: no look-up per cell.
    table->set_sort_value(0, 0, "");
    data_table_string* display = text_cells(*table, "Display");
    data_table_string* sort = text_cells(*table, "Sort");
    // The cells are written through raw row pointers below, so both tables must be large enough;
    // otherwise the table is returned without its coefficients.
    auto const holds = [&](data_table_string const* t) {
        return t != nullptr && t->block != nullptr && t->rows >= filled_rows &&
               t->columns >= filled_columns;
    };
    if (!holds(display) || !holds(sort)) {
        return table;
    }
    for (std::uint32_t j = 0; j < filled_rows; ++j) {
        std::string* display_row = display->get_row(j);
        std::string* sort_row = sort->get_row(j);
        for (std::uint32_t k = 0; k < filled_columns; ++k) {
            std::size_t const at = k + std::size_t{j} * filled_columns;
            double c = cross[at] / (std::sqrt(column_squares[at] * row_squares[at]) + 1e-20);
            if (c == 0.0) {
                c = 0.0; // never "-0": a product of zeros may carry the sign
            }
            // Seven digits are for show. The sort text carries twenty, since get_correlation and
            // get_correlation_table parse the number back from it.
            display_row[k] = fixed(c, 7);
            sort_row[k] = fixed(c, 20);
        }
    }
    // The row pointers bypass the tables' own setters, so the change is marked by hand;
    // pack_subtree, for one, passes over blocks that are not dirty.
    display->set_dirty();
    sort->set_dirty();
    return table;
}

// Joins the matrices of the selected type pairs into one new temporary table. The types follow in
// the order of the maps' keys, and a row_limit of 0 means no limit. With 3 Mismatch and 2 User
// rows and a limit of 4, the table gets all 3 Mismatch rows and the first User row.
context_table*
context_acs_experiment::get_correlation_matrix(std::map<std::string, bool> const& row_selection,
                                               std::map<std::string, bool> const& column_selection,
                                               std::uint32_t row_limit) {
    context_table* matrix = new_temporary_table("corr matrix", "Correlation Matrix");
    if (matrix == nullptr) {
        return nullptr;
    }
    // The counts and ranges come first: the sizes below and each pair matrix depend on them.
    make_mm_snd_user_vectors();
    fill_objective_range();
    std::vector<std::string> row_types;
    std::vector<std::string> column_types;
    for (auto const& [type, selected] : row_selection) {
        if (selected) {
            row_types.push_back(type);
        }
    }
    for (auto const& [type, selected] : column_selection) {
        if (selected) {
            column_types.push_back(type);
        }
    }
    std::uint32_t rows = 0;
    for (std::string const& type : row_types) {
        rows += get_number_of_instances_of_each_source(type);
    }
    if (row_limit != 0) {
        rows = std::min(rows, row_limit);
    }
    std::uint32_t columns = 0;
    for (std::string const& type : column_types) {
        columns += get_number_of_instances_of_each_source(type);
    }
    matrix->set_dimensions(rows, columns);
    std::uint32_t column_offset = 0;
    for (std::string const& column_type : column_types) {
        std::uint32_t row_offset = 0;
        std::uint32_t const type_columns = get_number_of_instances_of_each_source(column_type);
        for (std::string const& row_type : row_types) {
            // Once the limit is filled, the pair matrices of the remaining row types are not even
            // asked for.
            if (row_offset >= rows) {
                break;
            }
            context_table* pair = get_correlation_matrix_selected(row_type, column_type);
            if (pair == nullptr) {
                continue;
            }
            std::uint32_t const type_rows = get_number_of_instances_of_each_source(row_type);
            std::uint32_t copied = 0;
            for (std::uint32_t f = 0; f < pair->get_num_cols(); ++f) {
                matrix->set_col_header(column_offset + f, pair->get_col_header(f));
                copied = 0;
                for (std::uint32_t i = 0; i < type_rows && row_offset + i < rows; ++i) {
                    matrix->set_display_value(row_offset + i, column_offset + f,
                                              pair->get_display_value(i, f));
                    matrix->set_sort_value(row_offset + i, column_offset + f,
                                           pair->get_sort_value(i, f));
                    matrix->set_row_header(row_offset + i, pair->get_row_header(i));
                    ++copied;
                }
            }
            // Without columns the loop above never counted the rows, so the offset is worked out
            // from the sizes.
            if (pair->get_num_cols() == 0) {
                copied = std::min(type_rows, rows - row_offset);
            }
            row_offset += copied;
        }
        column_offset += type_columns;
    }
    matrix->write_flag = false;
    return matrix;
}

// Ranks, for each column item, the row items by strength of correlation: every cell of a column
// names one row item with its coefficient. The full matrix it is made from stays behind in the
// temporary set, and its name is kept in correlation_matrix_name.
context_table*
context_acs_experiment::get_correlation_table(std::map<std::string, bool> const& row_selection,
                                              std::map<std::string, bool> const& column_selection) {
    context_table* matrix = get_correlation_matrix(row_selection, column_selection, 0);
    if (matrix == nullptr) {
        return nullptr;
    }
    context_table* table = new_temporary_table("corr table", "Correlation Table");
    if (table == nullptr) {
        return nullptr;
    }
    correlation_matrix_name = matrix->name;
    std::uint32_t const rows = matrix->get_num_rows();
    std::uint32_t const columns = matrix->get_num_cols();
    table->set_dimensions(rows, columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        // Row r is a rank and no longer an item: "Highest", "Highest - 1", "Highest - 2".
        table->set_row_header(r, r == 0 ? std::string("Highest") : "Highest - " + int2string(r));
    }
    // Asked once for the whole table, so that without a listener the loops fire no events.
    bool const progress = has_event_signal("wavx:progress", 2);
    double const step = rows == 0 || columns == 0 ? 0.0 : 1.0 / (double(rows) * double(columns));
    struct entry {
        double magnitude;
        double value;
        std::uint32_t row;
    };
    std::vector<entry> entries(rows);
    std::vector<std::string> headers(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        headers[r] = matrix->get_row_header(r);
    }
    for (std::uint32_t i = 0; i < columns; ++i) {
        if (progress) {
            fire_progress_event("Generating Correlation Table", 0.0);
        }
        table->set_col_header(i, matrix->get_col_header(i));
        for (std::uint32_t r = 0; r < rows; ++r) {
            // The sort text has the most digits; parsing the display text could make close
            // coefficients equal.
            double const v = std::atof(matrix->get_sort_value(r, i).c_str());
            entries[r] = {std::fabs(v), v, r};
        }
        // Sorted upwards by magnitude and read from the end, with the sign kept in value: 0.2,
        // -0.9 and 0.5 come out as -0.9, 0.5, 0.2. Rows of equal magnitude have no defined order,
        // as std::sort is not stable.
        std::sort(entries.begin(), entries.end(),
                  [](entry const& a, entry const& b) { return a.magnitude < b.magnitude; });
        std::uint32_t written = 0;
        for (std::uint32_t k = 0; k < rows; ++k) {
            entry const& e = entries[rows - 1 - k];
            table->set_display_value(k, i, headers[e.row] + "/" + fixed(e.value, 5));
            table->set_sort_value(k, i, headers[e.row] + "/" + fixed(e.value, 20));
            ++written;
            if (progress && written % 1000 == 0) {
                fire_progress_event("Generating Correlation Table", step * written);
            }
        }
    }
    if (progress) {
        fire_progress_event("Generating Correlation Table", 1.0);
    }
    table->write_flag = false;
    return table;
}

// Copies the first n rows, which in a table from get_correlation_table are the strongest ones. An
// n above the row count gives them all, 0 gives a table without rows. The source's cells are left
// as they are, and the copy is kept from saving by the set that holds it.
context_table* context_acs_experiment::filter_correlation_table(context_table* table,
                                                                std::uint32_t n) {
    if (table == nullptr) {
        return nullptr;
    }
    context_table* cut = new_temporary_table("filter corr table", "Correlation Table");
    if (cut == nullptr) {
        return nullptr;
    }
    std::uint32_t const columns = table->get_num_cols();
    std::uint32_t const rows = std::min(n, table->get_num_rows());
    cut->set_dimensions(rows, columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        cut->set_row_header(r, table->get_row_header(r));
    }
    for (std::uint32_t c = 0; c < columns; ++c) {
        // The header's property list is read directly to carry over the hover text along with the
        // name; a column without one gets empty texts.
        proplist* header = table->get_col_header_proplist(c);
        cut->set_col_header(c, header == nullptr ? std::string() : header->get_prop_string("Name"));
        cut->set_col_header_hover_value(c, header == nullptr ? std::string()
                                                             : header->get_prop_string("Hover"));
        for (std::uint32_t r = 0; r < rows; ++r) {
            cut->set_display_value(r, c, table->get_display_value(r, c));
            cut->set_sort_value(r, c, table->get_sort_value(r, c));
        }
    }
    return cut;
}

// Translates an item into its row or column in a matrix of its type. If the mismatch range is {2,
// 5, 7}, the variable with number 5 is at position 1. A variable outside the range also gives 0,
// so the name must belong to the type.
std::uint32_t context_acs_experiment::item_position(std::string const& item,
                                                    std::string const& type) {
    if (type == csObjective) {
        return get_objective_num(item);
    }
    std::vector<std::uint32_t> const range = get_range_vector(type);
    std::uint32_t const instances = std::min<std::uint32_t>(
        get_number_of_instances_of_each_source(type), static_cast<std::uint32_t>(range.size()));
    // With one item or none the position can only be 0, so the look-up is saved.
    if (instances < 2) {
        return 0;
    }
    std::uint32_t const row = get_variable_num(item);
    for (std::uint32_t k = 0; k < instances; ++k) {
        if (range[k] == row) {
            return k;
        }
    }
    return 0;
}

// The first question about a pair of types computes the whole matrix; later ones only look up a
// cell. name1 picks the row and name2 the column, each by its own type.
double context_acs_experiment::get_correlation(std::string const& name1, std::string const& type1,
                                               std::string const& name2, std::string const& type2) {
    make_mm_snd_user_vectors();
    fill_objective_range();
    context_table* pair = get_correlation_matrix_selected(type1, type2);
    if (type1.empty() || type2.empty() || pair == nullptr) {
        return 0.0;
    }
    std::uint32_t const row = item_position(name1, type1);
    std::uint32_t const column = item_position(name2, type2);
    return std::atof(pair->get_sort_value(row, column).c_str());
}

} // namespace wavxapi

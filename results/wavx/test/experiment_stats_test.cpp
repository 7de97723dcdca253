// The experiment's statistics: correlation coefficients against the closed form, the
// correlation tables ordered by magnitude, the summary table with its capability, the run
// table, scatter plots and histograms of its items.
#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/context_histogram.h"
#include "wavxapi/context_scatter_plot.h"
#include "wavxapi/context_table.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using wavxapi::context_acs_experiment;
using wavxapi::context_histogram;
using wavxapi::context_table;
using wavxapi::data;
using wavxapi::data_table_double;
using wavxapi::data_table_string;
using wavxapi::prop;
using wavxapi::proplist;

// Lists a variable in both directions: its name leads to its row and source, and the row number
// leads back to the name. The two entries must agree, because the table rows themselves carry no
// names.
void list_variable(context_acs_experiment& e, std::string const& name, std::uint32_t row,
                   std::string const& source, bool is_double = true) {
    proplist* item = e.get_variables_proplist()->obtain_proplist(name);
    item->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", row);
    item->prop_set_val<std::string, prop::prop_string>("Source", source);
    // Numeric and string variables live in separate tables, each counting its rows from 0, so the
    // row number is entered in the list that belongs to its table.
    proplist* rows = is_double ? e.get_var_dbl_rows_proplist() : e.get_var_str_rows_proplist();
    rows->prop_set_val<std::string, prop::prop_string>(wavxapi::int2string(row), name);
}

// Lists an objective in both directions, as for a variable. The limits are stored whatever the
// bounds say, so with "none" they are merely zeros that the bounds text disables.
void list_objective(context_acs_experiment& e, std::string const& name, std::uint32_t row,
                    std::string const& bounds, double low = 0, double high = 0) {
    proplist* item = e.get_objectives_proplist()->obtain_proplist(name);
    item->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", row);
    item->prop_set_val<std::string, prop::prop_string>("Bounds", bounds);
    item->prop_set_val<double, prop::prop_double>("LowerBound", low);
    item->prop_set_val<double, prop::prop_double>("UpperBound", high);
    e.get_objective_rows_proplist()->prop_set_val<std::string, prop::prop_string>(
        wavxapi::int2string(row), name);
}

// Builds a table with one row per item and one column per run. The column count comes from the
// first row, so no row may be shorter than it. The table starts without storage and allocates at
// the first set_value. The caller gets a new object, which the tests hand to an experiment.
template <class Table, class T> Table* table_of(std::vector<std::vector<T>> const& cells) {
    auto const rows = static_cast<std::uint32_t>(cells.size());
    auto const columns = rows == 0 ? 0U : static_cast<std::uint32_t>(cells[0].size());
    auto* table = new Table(rows, columns, nullptr, data::method_copy);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            table->set_value(r, c, cells[r][c]);
        }
    }
    return table;
}

// The reference the library is measured against: the plain two-pass formula. y needs at least as
// many values as x, and neither may be constant, since the last line would then divide 0 by 0.
double pearson(std::vector<double> const& x, std::vector<double> const& y) {
    double mx = 0;
    double my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i] / double(x.size());
        my += y[i] / double(y.size());
    }
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// Four runs. "gain" is y; u and v are built on y and an orthogonal z of the same norm so that
// their coefficients with it are exactly -0.9 and 0.5; w equals y, k is constant. "vout" holds
// 0.9, 1.0, 1.1 and a failed run (one blank as its error text).
struct fixture {
    // y and z both have mean 0 and a sum of squares of 4, and their products 1 - 1 - 1 + 1 cancel,
    // so they are uncorrelated. Any mix a*y + b*z with a*a + b*b = 1 therefore has the coefficient
    // a with y.
    std::vector<double> y{1, -1, 1, -1};
    std::vector<double> z{1, 1, -1, -1};
    std::vector<double> u, v, w, k{3, 3, 3, 3};
    // The 7.0 belongs to the failed run. If it were counted, the mean would be 2.5 and not 1.0, so
    // a test would notice at once.
    std::vector<double> vout{0.9, 1.0, 1.1, 7.0};
    context_acs_experiment e{"e", ""};

    explicit fixture(char const* vout_bounds = "both") {
        for (std::size_t i = 0; i < 4; ++i) {
            // The weights satisfy the rule above: 0.81 + 0.19 = 1 for u, and 0.25 + 0.75 = 1 for v
            // on the next line. The factors of y are thus the coefficients expected later.
            u.push_back(-0.9 * y[i] + std::sqrt(1 - 0.81) * z[i]);
            v.push_back(0.5 * y[i] + std::sqrt(0.75) * z[i]);
        }
        w = y;
        list_variable(e, "u", 0, "Mismatch");
        list_variable(e, "v", 1, "Mismatch");
        list_variable(e, "w", 2, "Process");
        list_variable(e, "k", 3, "Process");
        // Row 0 is used again without a clash, because string variables have their own table.
        list_variable(e, "corner", 0, "User", false);
        list_objective(e, "gain", 0, "none");
        list_objective(e, "vout", 1, vout_bounds, 0.5, 2);
        // The order of the rows must follow the row numbers listed above: u is 0, v is 1, w is 2
        // and k is 3.
        e.set_inputs_double(table_of<data_table_double, double>({u, v, w, k}));
        e.set_inputs_string(table_of<data_table_string, std::string>({{"tt", "ff", "ss", "tt"}}));
        e.set_results(table_of<data_table_double, double>({y, vout}));
        // The error table has the shape of the results, and a non-empty cell marks a failed run. A
        // single blank is enough, so the test is on emptiness and not on visible text.
        e.set_result_errors(
            table_of<data_table_string, std::string>({{"", "", "", ""}, {"", "", "", " "}}));
    }
};

TEST(wavx_experiment_stats, coefficients_match_the_closed_form) {
    fixture f;
    // Sorts the row numbers into ranges by each variable's source. The items themselves stay in
    // their tables, and the ranges hold only indices into them.
    f.e.make_mm_snd_user_vectors();
    EXPECT_EQ(f.e.mismatch_range, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(f.e.process_range, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(f.e.source_counts["Process"], 2U);
    f.e.make_mm_snd_user_vectors(); // counted once
    EXPECT_EQ(f.e.source_counts["Process"], 2U);
    EXPECT_NEAR(f.e.get_correlation("u", "Mismatch", "gain", "Objective"), -0.9, 1e-12);
    EXPECT_NEAR(f.e.get_correlation("v", "Mismatch", "gain", "Objective"), 0.5, 1e-12);
    // Two built vectors have no round coefficient between them, so the expected value comes from
    // the reference formula.
    EXPECT_NEAR(f.e.get_correlation("u", "Mismatch", "v", "Mismatch"), pearson(f.u, f.v), 1e-12);
    EXPECT_NEAR(f.e.get_correlation("u", "Mismatch", "u", "Mismatch"), 1.0, 1e-12);
    EXPECT_NEAR(f.e.get_correlation("w", "Process", "gain", "Objective"), 1.0, 1e-12);
    // A constant has no spread, and the formula would divide 0 by 0. The result is defined as
    // exactly 0, which is why no tolerance is used.
    EXPECT_EQ(f.e.get_correlation("k", "Process", "gain", "Objective"), 0.0); // constant
    EXPECT_EQ(f.e.get_correlation("u", "", "gain", "Objective"), 0.0);
    // The failed run of "vout" is left out: over 0.9, 1.0, 1.1 against w's first three.
    std::vector<double> const w3(f.w.begin(), f.w.begin() + 3);
    std::vector<double> const vout3(f.vout.begin(), f.vout.begin() + 3);
    // The means become properties of the items only through this call, so it has to come before
    // the lookup of "Mean".
    f.e.extract_means();
    proplist* vout = f.e.get_objectives_proplist()->obtain_proplist("vout");
    EXPECT_NEAR((vout->prop_get_val<double, prop::prop_double>("Mean")), 1.0, 1e-15);
    // The derived value is marked as not writable, unlike the values the test entered itself.
    EXPECT_FALSE(vout->properties.at("Mean").writable);
    // The first three values of w have a mean of 1/3, but the mean passed in is the one over all
    // four runs. The expected sums therefore use 0 as well: -0.1 + 0 + 0.1 above the root of 3 *
    // 0.02.
    double const mean_w = 0.0; // over all four runs
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        sxy += (w3[i] - mean_w) * (vout3[i] - 1.0);
        sxx += (w3[i] - mean_w) * (w3[i] - mean_w);
        syy += (vout3[i] - 1.0) * (vout3[i] - 1.0);
    }
    EXPECT_NEAR(f.e.calculate_correlation("w", mean_w, "Process", "vout", 1.0, "Objective"),
                sxy / std::sqrt(sxx * syy), 1e-12);
    // The pair matrix is a saved child; a second request reuses it.
    context_table* pair = f.e.get_correlation_matrix_selected("Mismatch", "Objective");
    ASSERT_NE(pair, nullptr);
    // The name is the fixed text followed directly by the row type, an underscore and the column
    // type. It identifies the saved child when the same pair is requested again.
    EXPECT_EQ(pair->name, "Correlation MatrixMismatch_Objective");
    EXPECT_TRUE(pair->write_flag);
    // Rows are the first type and columns the second, so cell (0, 0) is u against gain, shown with
    // seven decimals.
    EXPECT_EQ(pair->get_display_value(0, 0), "-0.9000000");
    EXPECT_EQ(f.e.get_correlation_matrix_selected("Mismatch", "Objective"), pair);
    EXPECT_EQ(pair->experiment, &f.e);
}

TEST(wavx_experiment_stats, correlation_table_orders_rows_by_falling_magnitude) {
    fixture f;
    // The flag says whether a type takes part. "User" is false, so the string variable "corner"
    // gives no row.
    std::map<std::string, bool> const variables{
        {"Mismatch", true}, {"Process", true}, {"User", false}};
    std::map<std::string, bool> const objectives{{"Objective", true}};
    context_table* table = f.e.get_correlation_table(variables, objectives);
    ASSERT_NE(table, nullptr);
    // Unlike the pair matrix, this table is a view and is not marked for saving.
    EXPECT_FALSE(table->write_flag);
    EXPECT_EQ(table->title, "Correlation Table");
    ASSERT_EQ(table->get_num_rows(), 4U);
    ASSERT_EQ(table->get_num_cols(), 2U);
    EXPECT_EQ(table->get_col_header(0), "gain");
    // Each column is ordered on its own, so a row stands for a rank and not for an item. That is
    // why the item's name is inside the cell.
    EXPECT_EQ(table->get_row_header(0), "Highest");
    EXPECT_EQ(table->get_row_header(2), "Highest - 2");
    EXPECT_EQ(table->get_display_value(0, 0), "w/1.00000");
    // The order goes by magnitude while the cell keeps the sign: -0.9 comes before 0.5.
    EXPECT_EQ(table->get_display_value(1, 0), "u/-0.90000");
    EXPECT_EQ(table->get_display_value(2, 0), "v/0.50000");
    EXPECT_EQ(table->get_display_value(3, 0), "k/0.00000");
    // The sort value carries many more digits than the display, so rounding may show as 0.8999...
    // or 0.9000.... Both are accepted. rfind with position 0 tests for a prefix.
    EXPECT_EQ(table->get_sort_value(1, 0).rfind("u/-0.8999999999", 0) == 0 ||
                  table->get_sort_value(1, 0).rfind("u/-0.9000000000", 0) == 0,
              true)
        << table->get_sort_value(1, 0);
    EXPECT_FALSE(f.e.correlation_matrix_name.empty());
    EXPECT_EQ(f.e.correlation_matrix_name.rfind("corr matrix", 0), 0U);

    // The cut keeps the top rows of the ordered table, here w and u.
    context_table* cut = f.e.filter_correlation_table(table, 2);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->get_num_rows(), 2U);
    EXPECT_EQ(cut->get_display_value(1, 0), "u/-0.90000");
    // A limit of 0 gives an empty table, not an unlimited one, and a limit above the four rows
    // keeps them all.
    EXPECT_EQ(f.e.filter_correlation_table(table, 0)->get_num_rows(), 0U);
    EXPECT_EQ(f.e.filter_correlation_table(table, 9)->get_num_rows(), 4U);
    // All-false selections give no rows.
    context_table* none = f.e.get_correlation_matrix({{"Mismatch", false}}, objectives, 0);
    EXPECT_EQ(none->get_num_rows(), 0U);
    // Views live in "Temporary Objects", which is never saved.
    EXPECT_FALSE(f.e.contexts.at("Temporary Objects")->write_flag);
    // This destroys the views, so table, cut and none must not be used after it.
    f.e.free_temporary_objects();
    EXPECT_EQ(f.e.contexts.count("Temporary Objects"), 0U);
}

TEST(wavx_experiment_stats, row_limit_cuts_across_types_and_no_runs_give_no_nan) {
    context_acs_experiment e("e", "");
    std::vector<std::vector<double>> rows;
    // Item r holds r, r * r and 1 - r in its three runs. The first three items are "Mismatch" and
    // the other four "Process".
    for (std::uint32_t r = 0; r < 7; ++r) {
        list_variable(e, "x" + std::to_string(r), r, r < 3 ? "Mismatch" : "Process");
        rows.push_back({double(r), double(r * r), 1.0 - r});
    }
    list_objective(e, "o", 0, "none");
    e.set_inputs_double(table_of<data_table_double, double>(rows));
    e.set_results(table_of<data_table_double, double>({{1, 2, 4}}));
    // The limit counts rows over all selected types together: three "Mismatch" rows leave room for
    // two of the four "Process" rows, so the last is x4.
    context_table* matrix =
        e.get_correlation_matrix({{"Mismatch", true}, {"Process", true}}, {{"Objective", true}}, 5);
    ASSERT_EQ(matrix->get_num_rows(), 5U);
    EXPECT_EQ(matrix->get_row_header(2), "x2");
    EXPECT_EQ(matrix->get_row_header(3), "x3");
    EXPECT_EQ(matrix->get_row_header(4), "x4");
    // x4 holds 4, 16 and -3. The sort value is parsed back because it has enough digits for the
    // tight tolerance, which the shortened display text does not.
    EXPECT_NEAR(std::atof(matrix->get_sort_value(4, 0).c_str()), pearson({4, 16, -3}, {1, 2, 4}),
                1e-12);

    context_acs_experiment empty("empty", "");
    list_variable(empty, "a", 0, "Mismatch");
    list_objective(empty, "o", 0, "none");
    // One row and no columns: the items exist and are listed, but there is no run to average. A
    // mean taken as 0 / 0 would spread through the later sums.
    empty.set_inputs_double(new data_table_double(1, 0, nullptr, data::method_copy));
    empty.set_results(new data_table_double(1, 0, nullptr, data::method_copy));
    double const c = empty.get_correlation("a", "Mismatch", "o", "Objective");
    // NaN is unequal to everything, so this comparison rejects it as well as a wrong number.
    EXPECT_EQ(c, 0.0);
    context_acs_experiment no_results("n", "");
    // With neither tables nor listed items the request still returns a table, just one without
    // rows.
    context_table* t =
        no_results.get_correlation_table({{"Objective", true}}, {{"Objective", true}});
    EXPECT_EQ(t->get_num_rows(), 0U);
}

// The matrices are formed as products of all items at once; every cell must equal the
// coefficient of its pair on its own. Wider results than variables, objectives failing in
// different runs (one beyond the variables' runs), a constant and an unlisted row cover the
// runs each pair compares.
TEST(wavx_experiment_stats, matrices_equal_the_coefficients_of_each_pair) {
    context_acs_experiment e("e", "");
    // Variables have 50 runs and results 60. A pair with a variable in it can compare only the
    // first 50, while two objectives can use all 60.
    std::uint32_t const variable_runs = 50;
    std::uint32_t const result_runs = 60;
    std::vector<std::vector<double>> variables;
    for (std::uint32_t v = 0; v < 6; ++v) {
        list_variable(e, "x" + std::to_string(v), v, v < 3 ? "Mismatch" : "Process");
        std::vector<double> row(variable_runs);
        for (std::uint32_t r = 0; r < variable_runs; ++r) {
            // Different frequencies and a slope keep the items distinct. Item 4 is constant and,
            // as the second "Process" item, becomes index 1 of that type.
            row[r] = v == 4 ? 2.5 : std::sin(0.7 * (v + 1) * r + v) + 0.01 * r * v;
        }
        variables.push_back(row);
    }
    std::vector<std::vector<double>> results(3, std::vector<double>(result_runs));
    std::vector<std::vector<std::string>> errors(3, std::vector<std::string>(result_runs));
    for (std::uint32_t r = 0; r < result_runs; ++r) {
        // A variable has no value from run 50 on, so the sums use a fixed number there in place of
        // reading past its end.
        results[0][r] = std::cos(0.3 * r) + (r < variable_runs ? variables[0][r] : 0.0);
        results[1][r] = 0.5 * r - (r < variable_runs ? variables[3][r] : 1.0);
        results[2][r] = std::sin(1.3 * r) * std::sin(0.2 * r);
    }
    // Together with the next loop this gives one failure that both objectives share (17), some in
    // only one of them (3 and 5), and one beyond the variables' runs (55). So o1 against o2 is
    // left with 56 of 60 runs, and a variable against o2 with 48 of 50.
    for (std::uint32_t r : {3U, 17U}) {
        errors[1][r] = "failed";
    }
    for (std::uint32_t r : {5U, 17U, 55U}) {
        errors[2][r] = " ";
    }
    list_objective(e, "o0", 0, "none");
    list_objective(e, "o1", 1, "none");
    list_objective(e, "o2", 2, "none");
    e.set_inputs_double(table_of<data_table_double, double>(variables));
    e.set_results(table_of<data_table_double, double>(results));
    e.set_result_errors(table_of<data_table_string, std::string>(errors));
    e.get_correlation("x0", "Mismatch", "o0", "Objective"); // classifies the items
    // The means must be in place before get_item_mean is used in the loops below.
    e.extract_means();
    for (char const* row_type : {"Mismatch", "Process", "Objective"}) {
        for (char const* column_type : {"Mismatch", "Process", "Objective"}) {
            // The nine combinations include each pair of types in both orders, so a matrix with
            // rows and columns swapped would be noticed.
            context_table* matrix = e.get_correlation_matrix_selected(row_type, column_type);
            ASSERT_NE(matrix, nullptr);
            // The ranges are kept in local vectors because the calls below take iterators into
            // them, which must stay valid throughout both loops.
            std::vector<std::uint32_t> const rows = e.get_range_vector(row_type);
            std::vector<std::uint32_t> const columns = e.get_range_vector(column_type);
            ASSERT_EQ(matrix->get_num_rows(), rows.size());
            ASSERT_EQ(matrix->get_num_cols(), columns.size());
            for (std::uint32_t j = 0; j < rows.size(); ++j) {
                std::string const row_item = e.get_item_name(row_type, rows.begin() + j);
                EXPECT_EQ(matrix->get_row_header(j), row_item);
                for (std::uint32_t k = 0; k < columns.size(); ++k) {
                    std::string const column_item =
                        e.get_item_name(column_type, columns.begin() + k);
                    // The single coefficient adds up its sums one pair at a time, while the matrix
                    // forms them together. Rounding may differ between the two, hence the
                    // comparison within 1e-12.
                    double const pair = e.calculate_correlation(
                        column_item, e.get_item_mean(column_type, columns.begin() + k), column_type,
                        row_item, e.get_item_mean(row_type, rows.begin() + j), row_type);
                    double const cell = std::atof(matrix->get_sort_value(j, k).c_str());
                    EXPECT_NEAR(cell, pair, 1e-12) << row_type << " " << row_item << " / "
                                                   << column_type << " " << column_item;
                    char shown[32];
                    // The display text must be the sort value rounded to seven decimals. A
                    // coefficient needs at most ten characters in this form, so the buffer is
                    // ample.
                    std::snprintf(shown, sizeof shown, "%.7f", cell);
                    EXPECT_EQ(matrix->get_display_value(j, k), shown);
                }
            }
        }
    }
    // An item against itself is exactly 1, a constant exactly 0 (never "-0").
    context_table* process = e.get_correlation_matrix_selected("Process", "Process");
    // These are compared as text on purpose: -0 equals 0 as a number, so a numeric check would let
    // a minus sign through.
    EXPECT_EQ(process->get_sort_value(0, 0), "1.00000000000000000000");
    EXPECT_EQ(process->get_sort_value(1, 0), "0.00000000000000000000");
    // The constant is the column here and the row above, so both positions are covered.
    EXPECT_EQ(process->get_display_value(0, 1), "0.0000000");
    // A failed run is left out of both items' sums: o1 against itself is still 1.
    context_table* objectives = e.get_correlation_matrix_selected("Objective", "Objective");
    EXPECT_NEAR(std::atof(objectives->get_sort_value(1, 1).c_str()), 1.0, 1e-15);
}

TEST(wavx_experiment_stats, summary_table_columns_and_capability) {
    // Eight columns are always there. A bound adds its own column and the capability: 8 + 2 = 10
    // with one bound, and 8 + 3 = 11 with both. The bounds vary for "vout" only, so one bounded
    // objective is enough to add the columns for the whole table.
    struct column_case {
        char const* bounds;
        std::uint32_t columns;
    };
    for (auto const& c : {column_case{"none", 8}, column_case{"upper", 10},
                          column_case{"lower", 10}, column_case{"both", 11}}) {
        SCOPED_TRACE(c.bounds);
        fixture f(c.bounds);
        context_table* summary = f.e.get_summary_table();
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->get_num_cols(), c.columns);
        EXPECT_FALSE(summary->write_flag);
        // A second request gives the same table and does not build another.
        EXPECT_EQ(f.e.get_summary_table(), summary);
    }
    fixture f("both");
    context_table* summary = f.e.get_summary_table();
    std::vector<std::string> headers;
    for (std::uint32_t i = 0; i < summary->get_num_cols(); ++i) {
        headers.push_back(summary->get_col_header(i));
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Num Runs", "Std. Dev", "CPK", "Lower Bound",
                                                 "Mu - 3sigma", "Min Value", "Mean", "Median",
                                                 "Max Value", "Mu + 3sigma", "Upper Bound"}));
    EXPECT_EQ(summary->get_row_header(1), "vout");
    EXPECT_EQ(summary->get_display_value(1, 0), "3"); // the blank error leaves run 3 out
    // The three good runs deviate by -0.1, 0 and 0.1. Their squares sum to 0.02, which divided by
    // 2 gives 0.01 and a deviation of 0.1.
    EXPECT_EQ(summary->get_display_value(1, 1), "0.1");
    // The nearer bound decides: 1 - 0.5 = 0.5 below the mean against 2 - 1 = 1 above it.
    EXPECT_EQ(summary->get_display_value(1, 2), "1.66667"); // min(0.5, 1) / 0.3
    EXPECT_EQ(summary->get_display_value(1, 3), wavxapi::get_readable_units(0.5));
    EXPECT_EQ(summary->get_display_value(1, 6), wavxapi::get_readable_units(1.0));
    // The mean minus three deviations, 1 - 0.3. The sort value is used because the display text is
    // shortened and carries a readable unit.
    EXPECT_NEAR(std::atof(summary->get_sort_value(1, 4).c_str()), 0.7, 1e-12);
    // The unbounded "gain" shows nothing in the bounded columns and sorts by 0.
    EXPECT_EQ(summary->get_display_value(0, 2), "");
    EXPECT_EQ(summary->get_sort_value(0, 10), "0.00000000000000000000");
    // Failures are counted for each objective separately, so "gain" keeps its four runs although
    // "vout" lost one.
    EXPECT_EQ(summary->get_display_value(0, 0), "4");
}

TEST(wavx_experiment_stats, run_table_scatter_plots_and_histograms) {
    fixture f;
    context_table* runs = f.e.get_run_table();
    ASSERT_NE(runs, nullptr);
    EXPECT_FALSE(runs->write_flag);
    // One string variable, four numeric variables and two objectives make seven columns. The rows
    // are the four runs.
    ASSERT_EQ(runs->get_num_cols(), 7U);
    ASSERT_EQ(runs->get_num_rows(), 4U);
    std::vector<std::string> headers;
    for (std::uint32_t i = 0; i < 7; ++i) {
        headers.push_back(runs->get_col_header(i));
    }
    // String variables come first, then numeric variables in the order of their rows, then
    // objectives. "corner" leads although it was listed last.
    EXPECT_EQ(headers, (std::vector<std::string>{"corner", "u", "v", "w", "k", "gain", "vout"}));
    // The hover text of a variable is built from its source, here "User".
    EXPECT_EQ(runs->get_col_header_proplist(0)->get_prop_string("Hover"), "corner (User Variable)");
    EXPECT_EQ(runs->get_col_header_proplist(6)->get_prop_string("Hover"), "vout (Objective)");
    EXPECT_EQ(runs->get_row_header(3), "3");
    // Rows of this table are runs, whereas rows of the input tables are items, so cell (1, 0) is
    // run 1 of "corner".
    EXPECT_EQ(runs->get_display_value(1, 0), "ff");
    EXPECT_EQ(runs->get_display_value(2, 4), wavxapi::get_readable_units(3.0));
    // The failed run's 7.0 must not appear; its error text takes the cell.
    EXPECT_EQ(runs->get_display_value(3, 6), " "); // the error text
    EXPECT_EQ(runs->get_sort_value(3, 6), " ");    // no sort key of its own
    // Twenty decimals show the double nearest to 0.9, not 0.9 itself.
    EXPECT_EQ(runs->get_sort_value(0, 6), "0.90000000000000002220");

    auto* plot = f.e.get_scatter_plot("w", context_acs_experiment::variable, "vout",
                                      context_acs_experiment::objective);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->title, "Scatter Plot: w vs. vout");
    EXPECT_EQ(plot->get_num_points(), 3U); // the failed run is left out
    auto* hovers = dynamic_cast<wavxapi::data_vector_string*>(plot->data_items.at("Hover Values"));
    ASSERT_NE(hovers, nullptr);
    // The pair is x before y: w is -1 in run 1 and vout is 1. The run number counts from 0 and
    // keeps its original value even where failed runs are left out.
    EXPECT_EQ(hovers->get_value(1), "Run: 1 (" + wavxapi::get_readable_units(-1.0) + "," +
                                        wavxapi::get_readable_units(1.0) + ")");
    EXPECT_EQ(plot->get_prop_string("X Label"), "w");
    auto* both_variables = f.e.get_scatter_plot("u", context_acs_experiment::variable, "v",
                                                context_acs_experiment::variable);
    // Neither item is an objective, so the failed run of "vout" does not matter here and the four
    // points remain.
    EXPECT_EQ(both_variables->get_num_points(), 4U);
    // The plots are kept by name among the temporary objects. Equal names would make the second
    // replace and destroy the first.
    EXPECT_NE(both_variables->name, plot->name);

    // The count is taken before the refused request, to show that it leaves no half-made histogram
    // behind.
    std::size_t const before = f.e.contexts.at("Temporary Objects")->contexts.size();
    // The cast forces a kind that is neither variable nor objective, which must give null.
    EXPECT_EQ(f.e.get_histogram("vout", static_cast<context_acs_experiment::et_object_type>(2),
                                context_histogram::user, 2, context_histogram::left_closed),
              nullptr);
    EXPECT_EQ(f.e.contexts.at("Temporary Objects")->contexts.size(), before);
    context_histogram* objective =
        f.e.get_histogram("vout", context_acs_experiment::objective, context_histogram::user, 2,
                          context_histogram::left_closed);
    ASSERT_NE(objective, nullptr);
    EXPECT_EQ(objective->title, "Histogram: Objective vout");
    EXPECT_EQ(objective->experiment, &f.e);
    EXPECT_EQ(objective->get_prop_string("X Label"), "Objective vout");
    // The objective's "both" reaches the histogram as the number 3.
    EXPECT_EQ((objective->prop_get_val<std::int32_t, prop::prop_int>("Bounds")), 3);
    auto* counts =
        dynamic_cast<wavxapi::data_vector_double*>(objective->data_items.at("Bin Values"));
    ASSERT_NE(counts, nullptr);
    // Only the sum is checked, so the test does not depend on which side of the bin edge a value
    // falls. A fourth count would mean that the failed run got in.
    EXPECT_EQ(counts->get_value(0) + counts->get_value(1), 3.0); // good runs only
    // The automatic rule is chosen here, so the 15 does not fix the number of bins: equal values
    // have no range to divide and end up in a single one.
    context_histogram* variable =
        f.e.get_histogram("k", context_acs_experiment::variable, context_histogram::sturges, 15,
                          context_histogram::left_closed);
    ASSERT_NE(variable, nullptr);
    auto* variable_counts =
        dynamic_cast<wavxapi::data_vector_double*>(variable->data_items.at("Bin Values"));
    ASSERT_NE(variable_counts, nullptr);
    EXPECT_EQ(variable_counts->count, 1U);
    EXPECT_EQ(variable_counts->get_value(0), 4.0); // every run of the constant
}

} // namespace

namespace {

// The median and quartiles placed by partial ordering equal those of the fully sorted values.
TEST(wavx_experiment_stats, partial_ordering_gives_the_statistics_of_the_sorted_values) {
    // A fixed seed gives the same values in every run, so a failure can be repeated. The
    // arithmetic is unsigned, where wrapping round is well defined.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245U + 12345U;
        // The low bits of such a generator repeat after few steps, so the upper half is used. The
        // results are whole numbers from -20 to 29.
        return double((state >> 16) % 50) - 20.0; // repeats included
    };
    // Sizes from 1 to 41 cover odd and even counts, and halves that are themselves odd or even.
    // The generator is not restarted, so each size gets fresh values.
    for (std::uint32_t n = 1; n <= 41; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> values(n);
        for (double& v : values) {
            v = next();
        }
        // The block works on its own copy. Whatever order it puts its elements in, the sorted
        // reference below is made from the values as drawn.
        wavxapi::data_vector_double block(n, values.data(), data::method_copy);
        block.calculate_stats();
        ASSERT_NE(block.statistics, nullptr);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // Needs at least one element. For 1 2 3 4, h is 2 and the result is (2 + 3) * 0.5 = 2.5.
        auto median = [](std::vector<double> const& v) {
            std::size_t const h = v.size() / 2;
            return v.size() % 2 == 1 ? v[h] : (v[h - 1] + v[h]) * 0.5;
        };
        // Whole numbers and their halves are held exactly, so no tolerance is needed.
        EXPECT_EQ(block.statistics->median, median(sorted));
        if (n >= 2) {
            // The division drops the remainder: for n = 5 the halves are the first two and the
            // last two values, and the middle one is in neither.
            std::size_t const half = n / 2;
            std::vector<double> const lower(sorted.begin(), sorted.begin() + long(half));
            std::vector<double> const upper(sorted.end() - long(half), sorted.end());
            EXPECT_EQ(block.statistics->interquartile_range, median(upper) - median(lower));
        } else {
            // With one value both halves would be empty and have no median, so this case is
            // checked apart.
            EXPECT_EQ(block.statistics->interquartile_range, 0.0);
        }
        EXPECT_EQ(block.statistics->minimum, sorted.front());
        EXPECT_EQ(block.statistics->maximum, sorted.back());
    }
}

} // namespace

namespace {

// A "ResultErrors" table narrower than "Results" (only a crafted file holds one): the runs it
// does not cover count as good, and no cell of another objective is read in their place.
TEST(wavx_experiment_stats, narrow_error_and_string_tables_cover_only_their_runs) {
    context_acs_experiment e("e", "");
    list_objective(e, "a", 0, "none");
    list_objective(e, "b", 1, "none");
    list_variable(e, "x", 0, "Mismatch");
    list_variable(e, "s", 0, "User", false);
    e.set_results(table_of<data_table_double, double>({{1, 2, 3, 5}, {2, 4, 6, 9}}));
    e.set_inputs_double(table_of<data_table_double, double>({{1, 2, 3, 4}}));
    // Only row 0 is listed, but the second row matters. In row-major storage, run 2 of "s" read
    // without a check on the width would land on "r".
    e.set_inputs_string(table_of<data_table_string, std::string>({{"p", "q"}, {"r", "t"}}));
    // The table covers runs 0 and 1 only. Run 3 of "a" looked up by flat index 0 * 2 + 3 would hit
    // the last "bad" of "b" and wrongly count as failed.
    e.set_result_errors(table_of<data_table_string, std::string>({{"", ""}, {"bad", "bad"}}));
    auto* plot = e.get_scatter_plot("x", context_acs_experiment::variable, "a",
                                    context_acs_experiment::objective);
    ASSERT_NE(plot, nullptr);
    // "a" has no error of its own, so its four runs count, the two beyond the error table
    // included.
    EXPECT_EQ(plot->get_num_points(), 4U);
    auto* both = e.get_scatter_plot("a", context_acs_experiment::objective, "b",
                                    context_acs_experiment::objective);
    EXPECT_EQ(both->get_num_points(), 2U); // b failed in runs 0 and 1 only
    // The histogram must select the same runs as the scatter plot, so its "Values" block holds
    // four entries too.
    context_histogram* h =
        e.get_objective_histogram("a", context_histogram::user, 1, context_histogram::left_closed);
    auto* values = dynamic_cast<wavxapi::data_vector_double*>(h->data_items.at("Values"));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->count, 4U);
    context_table* runs = e.get_run_table();
    EXPECT_EQ(runs->get_display_value(3, 0), ""); // beyond the string table's two runs
    EXPECT_EQ(runs->get_display_value(1, 0), "q");
    // The string table's second row takes a column although no variable is listed for it, which
    // moves "x" to column 2, "a" to 3 and "b" to 4.
    EXPECT_EQ(runs->get_display_value(0, 4), "bad"); // b: the fifth column
    // Run 3 lies beyond the error table, so the cell shows the result itself.
    EXPECT_EQ(runs->get_display_value(3, 4), wavxapi::get_readable_units(9.0));
}

} // namespace

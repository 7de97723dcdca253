// The views of the statistical experiment: summary and run tables, scatter plots and
// histograms of its variables and objectives. None of them is saved.
#include "wavxapi/context_acs_experiment.h"

#include "context_kinds.h"

#include "wavxapi/context_histogram.h"
#include "wavxapi/context_scatter_plot.h"
#include "wavxapi/context_table.h"
#include "wavxapi/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wavxapi {

namespace {

// The format must take exactly one double. The longest use here is "%.20f": the largest double has
// 309 digits before the point, so with a sign, the point and 20 decimals it needs 331 characters,
// which fits the buffer with its terminator.
std::string formatted(char const* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string readable(double value) {
    // Infinities get words of their own and never reach the unit formatting. A NaN is not
    // infinite, so it goes on to get_readable_units.
    if (std::isinf(value)) {
        return value < 0 ? "-Infinite" : "Infinite";
    }
    return get_readable_units(value);
}

// A cell whose display, hover and sort texts are one text.
void same_cell(context_table& table, std::uint32_t row, std::uint32_t column,
               std::string const& text) {
    table.set_display_value(row, column, text);
    table.set_hover_value(row, column, text);
    table.set_sort_value(row, column, text);
}

// A number's cell: its readable text shown and hovered, "%.20f" to sort by.
void number_cell(context_table& table, std::uint32_t row, std::uint32_t column, double value) {
    std::string const text = readable(value);
    table.set_display_value(row, column, text);
    table.set_hover_value(row, column, text);
    // The shown text may carry units, which would not sort in numeric order, so the sort text is
    // the plain number: 1.5 becomes 1.5 followed by nineteen zeros.
    table.set_sort_value(row, column, formatted("%.20f", value));
}

// Finds or makes the set that holds scatter plots and histograms, and marks it unsaved on each
// call. Callers must check for null, as the set may not be obtainable.
context* temporary_set(context& experiment) {
    context* temporary = experiment.obtain_context("set", "Temporary Objects", "");
    if (temporary != nullptr) {
        temporary->write_flag = false;
    }
    return temporary;
}

} // namespace

// Statistics of one objective over its runs, with the error filter leaving out failed ones. An
// objective without a result row, or one for which nothing was calculated, gives a default stats,
// so get_summary_table can use the answer without checking.
stats context_acs_experiment::objective_stats(std::string const& item) {
    double* row = get_result_runs(item);
    if (row == nullptr) {
        return {};
    }
    // Borrowing lets the vector work directly on the result row without copying or freeing it.
    // That holds only because the vector is local and goes before the row does; the statistics are
    // returned by value for the same reason.
    data_vector_double values(get_num_runs(), row, data::method_borrow);
    values.filter = get_result_error_filter(item);
    values.calculate_stats();
    return values.statistics == nullptr ? stats{} : *values.statistics;
}

// Builds one row for each objective, with bound columns present only if some objective needs them.
// An existing table is handed back as it stands, so results that arrive after the first call do
// not show until that child is removed.
context_table* context_acs_experiment::get_summary_table() {
    if (contexts.count("Summary Table") != 0) {
        return dynamic_cast<context_table*>(obtain_context("table", "Summary Table", ""));
    }
    std::uint32_t const objectives = get_num_objectives();
    bool upper = false;
    bool lower = false;
    std::vector<std::string> names(objectives);
    std::vector<int> kinds(objectives);
    // A first pass over the objectives settles which columns exist. The bounds code is 1 for
    // lower, 2 for upper and 3 for both. One objective with code 1 and another with code 2 are
    // enough to bring in both bound columns.
    for (std::uint32_t i = 0; i < objectives; ++i) {
        names[i] = get_objective_name(i);
        kinds[i] = get_objective_bounds(names[i]);
        upper = upper || kinds[i] == 2 || kinds[i] == 3;
        lower = lower || kinds[i] == 1 || kinds[i] == 3;
    }
    bool const cpk = upper || lower;
    // The order of headers here must match the order in which cells are written below, as they are
    // paired by position only. Without bounds there are 8 columns; with both kinds there are 11.
    std::vector<std::string> headers = {"Num Runs", "Std. Dev"};
    if (cpk) {
        headers.emplace_back("CPK");
    }
    if (lower) {
        headers.emplace_back("Lower Bound");
    }
    for (char const* h :
         {"Mu - 3sigma", "Min Value", "Mean", "Median", "Max Value", "Mu + 3sigma"}) {
        headers.emplace_back(h);
    }
    if (upper) {
        headers.emplace_back("Upper Bound");
    }
    auto* table = dynamic_cast<context_table*>(obtain_context("table", "Summary Table", ""));
    if (table == nullptr) {
        return nullptr;
    }
    auto const columns = static_cast<std::uint32_t>(headers.size());
    table->set_dimensions(objectives, columns);
    for (std::uint32_t c = 0; c < columns; ++c) {
        table->set_col_header(c, headers[c]);
    }
    for (std::uint32_t i = 0; i < objectives; ++i) {
        std::string const& item = names[i];
        table->set_row_header(i, item);
        stats const s = objective_stats(item);
        double const mu = s.mean;
        double const sigma = s.standard_deviation;
        double const low = get_objective_lower_bound(item);
        double const high = get_objective_upper_bound(item);
        bool const has_lower = kinds[i] == 1 || kinds[i] == 3;
        bool const has_upper = kinds[i] == 2 || kinds[i] == 3;
        double capability = 0.0;
        // A zero or NaN deviation skips the division and leaves the capability at 0. With two
        // bounds the nearer one counts: for a mean of 5, a deviation of 0.5 and bounds 2 and 6,
        // the sides give 3/1.5 = 2 and 1/1.5 = 0.67, so 0.67 is kept.
        if (sigma != 0.0 && !std::isnan(sigma)) {
            if (has_upper && has_lower) {
                capability = std::min((mu - low) / (3 * sigma), (high - mu) / (3 * sigma));
            } else if (has_upper) {
                capability = (high - mu) / (3 * sigma);
            } else if (has_lower) {
                capability = (mu - low) / (3 * sigma);
            }
        }
        // The running column index. Each cell written moves it on by one, so the conditions below
        // have to repeat those used for the headers.
        std::uint32_t c = 0;
        char runs[32];
        std::snprintf(runs, sizeof runs, "%ld", static_cast<long>(get_num_good_runs(item)));
        same_cell(*table, i, c++, runs);
        same_cell(*table, i, c++, formatted("%g", sigma));
        // A bounded column's cell of an objective without that bound shows nothing.
        auto bound_cell = [&](bool has, std::string const& shown, double sort_value) {
            table->set_display_value(i, c, has ? shown : std::string());
            if (has) {
                table->set_hover_value(i, c, shown);
            }
            // An absent bound still gets a sort text, that of 0, so the column has a sort value in
            // each row.
            table->set_sort_value(i, c, formatted("%.20f", has ? sort_value : 0.0));
            // The index is captured by reference and advances even when the cell is blank;
            // otherwise the later cells of this row would slip one column to the left.
            ++c;
        };
        if (cpk) {
            // Any bound at all is enough for a capability, unlike the bound columns, which need
            // their own side.
            bound_cell(kinds[i] != 0, formatted("%g", capability), capability);
        }
        if (lower) {
            bound_cell(has_lower, readable(low), low);
        }
        number_cell(*table, i, c++, mu - 3 * sigma);
        number_cell(*table, i, c++, s.minimum);
        number_cell(*table, i, c++, mu);
        number_cell(*table, i, c++, s.median);
        number_cell(*table, i, c++, s.maximum);
        number_cell(*table, i, c++, mu + 3 * sigma);
        if (upper) {
            bound_cell(has_upper, readable(high), high);
        }
    }
    table->write_flag = false;
    return table;
}

// One row for each run, and columns in three groups: string variables, double variables, then
// objectives. Like the summary, it is built once and then returned unchanged for as long as the
// child exists.
context_table* context_acs_experiment::get_run_table() {
    if (contexts.count("Run Table") != 0) {
        return dynamic_cast<context_table*>(obtain_context("table", "Run Table", ""));
    }
    auto* table = dynamic_cast<context_table*>(obtain_context("table", "Run Table", ""));
    if (table == nullptr) {
        return nullptr;
    }
    std::uint32_t const runs = get_num_runs();
    std::uint32_t const strings = get_num_variables_string();
    std::uint32_t const doubles = get_num_variables_double();
    std::uint32_t const objectives = get_num_objectives();
    table->set_dimensions(runs, strings + doubles + objectives);
    for (std::uint32_t j = 0; j < runs; ++j) {
        table->set_row_header(j, int2string(j));
        table->set_row_header_hover_value(j, "Run");
    }
    // Shared by the three loops below, so each group starts where the last one ended. With 2
    // string variables, 3 double variables and 1 objective, the objective lands in column 5.
    std::uint32_t column = 0;
    for (std::uint32_t s = 0; s < strings; ++s, ++column) {
        std::string const item = get_variable_name(s, data::data_string);
        table->set_col_header(column, item);
        table->set_col_header_hover_value(column,
                                          item + " (" + get_variable_source(item) + " Variable)");
        std::string const* values = get_input_runs_string(item);
        auto* texts = dynamic_cast<data_table<std::string>*>(get_inputs_string());
        // The input table holds runs as columns and may have fewer of them than the experiment has
        // runs. Taking the smaller number keeps the reads inside the row; the cells of the other
        // runs stay unset.
        std::uint32_t const text_runs = texts == nullptr ? 0 : std::min(runs, texts->columns);
        for (std::uint32_t j = 0; j < text_runs && values != nullptr; ++j) {
            table->set_display_value(j, column, values[j]);
            table->set_hover_value(j, column, values[j]);
        }
    }
    auto* inputs = dynamic_cast<data_table<double>*>(get_inputs_double());
    // The same limit for the double inputs. It is worked out once, before the loop, because all
    // double variables share one table.
    std::uint32_t const input_runs = inputs == nullptr ? 0 : std::min(runs, inputs->columns);
    for (std::uint32_t d = 0; d < doubles; ++d, ++column) {
        std::string const item = get_variable_name(d, data::data_double);
        table->set_col_header(column, item);
        table->set_col_header_hover_value(column,
                                          item + " (" + get_variable_source(item) + " Variable)");
        double const* values = get_input_runs_double(item);
        for (std::uint32_t j = 0; j < input_runs && values != nullptr; ++j) {
            number_cell(*table, j, column, values[j]);
        }
    }
    for (std::uint32_t o = 0; o < objectives; ++o, ++column) {
        std::string const item = get_objective_name(o);
        table->set_col_header(column, item);
        table->set_col_header_hover_value(column, item + " (Objective)");
        double const* values = get_result_runs(item);
        // One flag for each run, indexed by run number in step with the result row.
        std::vector<char> const failed = failed_runs(item);
        for (std::uint32_t j = 0; j < runs && values != nullptr; ++j) {
            // A failed run shows its error text in place of a number. It gets no sort value and no
            // references, since the rest of the loop body is skipped.
            if (failed[j] != 0) {
                std::string const error = get_result_error(item, j);
                table->set_display_value(j, column, error);
                table->set_hover_value(j, column, error);
                continue;
            }
            number_cell(*table, j, column, values[j]);
            // Lets the cell lead to the contexts that belong to this objective and run, naming
            // each by its id and its place in the hierarchy.
            for (auto const& [reference_name, reference] : get_references(item, j)) {
                table->add_reference(j, column, reference->get_unique_id(),
                                     reference->get_hierarchy_position());
            }
        }
    }
    table->write_flag = false;
    return table;
}

// Pairs two quantities run by run, each either an objective or a double variable. Unlike the
// tables, it makes a new plot on each call.
context_scatter_plot* context_acs_experiment::get_scatter_plot(std::string const& x_name,
                                                               et_object_type x_kind,
                                                               std::string const& y_name,
                                                               et_object_type y_kind) {
    // Picks the row by kind: results for an objective, double inputs otherwise. The kinds are
    // checked just below, before this is first called.
    auto runs_of = [&](std::string const& item, et_object_type kind) -> double const* {
        return kind == objective ? get_result_runs(item) : get_input_runs_double(item);
    };
    if ((x_kind != objective && x_kind != variable) ||
        (y_kind != objective && y_kind != variable)) {
        return nullptr; // no values for another kind: nothing is built
    }
    context* temporary = temporary_set(*this);
    if (temporary == nullptr) {
        return nullptr;
    }
    // The unique id keeps plots apart, even two with the same axes, so a plot obtained earlier is
    // not overwritten.
    auto* plot = dynamic_cast<context_scatter_plot*>(
        temporary->obtain_context("scatter plot", temporary->create_unique_id("scatter plot"),
                                  "Scatter Plot: " + x_name + " vs. " + y_name));
    if (plot == nullptr) {
        return nullptr;
    }
    double const* xs = runs_of(x_name, x_kind);
    double const* ys = runs_of(y_name, y_kind);
    // Only objectives can have failed runs. For a variable the vector stays empty, so it must not
    // be indexed without testing the kind first, as the loop below does.
    std::vector<char> const x_failed =
        x_kind == objective ? failed_runs(x_name) : std::vector<char>();
    std::vector<char> const y_failed =
        y_kind == objective ? failed_runs(y_name) : std::vector<char>();
    std::uint32_t runs = get_num_runs();
    // Input rows are as long as the input table has columns, which can be less than the number of
    // runs. If either axis is a variable, the shorter length limits both.
    if (x_kind == variable || y_kind == variable) {
        auto* inputs = dynamic_cast<data_table<double>*>(get_inputs_double());
        runs = std::min(runs, inputs == nullptr ? 0U : inputs->columns);
    }
    // A name without values leads to an empty plot, not to null; the plot already exists at this
    // point.
    if (xs == nullptr || ys == nullptr) {
        runs = 0;
    }
    std::vector<std::uint32_t> kept;
    // A run is dropped if either of its values failed, which keeps x and y paired. If run 1 of 4
    // failed, kept holds 0, 2 and 3.
    for (std::uint32_t i = 0; i < runs; ++i) {
        if ((x_kind == objective && x_failed[i] != 0) ||
            (y_kind == objective && y_failed[i] != 0)) {
            continue;
        }
        kept.push_back(i);
    }
    auto const n = static_cast<std::uint32_t>(kept.size());
    // These arrays are handed to blocks created with method_own, which take over freeing them, so
    // they are not deleted here. With no runs kept, they are valid arrays of length zero.
    auto* x_values = new double[n];
    auto* y_values = new double[n];
    auto* run_numbers = new std::int32_t[n];
    auto* hovers = new std::string[n];
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint32_t const run = kept[k];
        x_values[k] = xs[run];
        y_values[k] = ys[run];
        // Points are packed together, so their position no longer tells the run. With run 1
        // dropped, point 1 carries run number 2.
        run_numbers[k] = static_cast<std::int32_t>(run);
        hovers[k] =
            "Run: " + int2string(run) + " (" + readable(xs[run]) + "," + readable(ys[run]) + ")";
    }
    plot->prop_set_val<std::string, prop::prop_string>("X Label", x_name);
    plot->prop_set_val<std::string, prop::prop_string>("Y Label", y_name);
    plot->set_x_values(new data_vector_double(n, x_values, data::method_own));
    plot->set_y_values(new data_vector_double(n, y_values, data::method_own));
    auto* run_block = new data_vector_int(n, run_numbers, data::method_own);
    // The run and hover blocks have no setter of their own as x and y do; they are added as
    // general data and told apart by name.
    run_block->name = "Run Values";
    plot->add_data(run_block);
    auto* hover_block = new data_vector_string(n, hovers, data::method_own);
    hover_block->name = "Hover Values";
    plot->add_data(hover_block);
    plot->write_flag = false;
    return plot;
}

// Sends the request to the variable or objective version by kind. Any other kind gives null and
// creates nothing.
context_histogram* context_acs_experiment::get_histogram(
    std::string const& item, et_object_type kind, context_histogram::et_binmethod_type method,
    std::uint32_t bins, context_histogram::et_endpoint_type convention) {
    if (kind == objective) {
        return get_objective_histogram(item, method, bins, convention);
    }
    if (kind == variable) {
        return get_variable_histogram(item, method, bins, convention);
    }
    return nullptr;
}

// The part both histogram versions share: a new, uniquely named child of the temporary set with
// its binning settings in place. It holds no values yet; the caller adds them and then calls
// rebin_values.
context_histogram* context_acs_experiment::new_histogram(
    std::string const& histogram_title, context_histogram::et_binmethod_type method,
    std::uint32_t bins, context_histogram::et_endpoint_type convention) {
    context* temporary = temporary_set(*this);
    if (temporary == nullptr) {
        return nullptr;
    }
    auto* histogram = dynamic_cast<context_histogram*>(temporary->obtain_context(
        "histogram", temporary->create_unique_id("histogram"), histogram_title));
    if (histogram == nullptr) {
        return nullptr;
    }
    // A plain pointer back to the experiment that made this histogram.
    histogram->experiment = this;
    histogram->set_bin_method(method);
    histogram->set_num_bins(bins);
    histogram->set_endpoint_convention(convention);
    histogram->prop_set_val<std::string, prop::prop_string>("Y Label", "Num Runs");
    return histogram;
}

context_histogram* context_acs_experiment::get_variable_histogram(
    std::string const& item, context_histogram::et_binmethod_type method, std::uint32_t bins,
    context_histogram::et_endpoint_type convention) {
    context_histogram* histogram =
        new_histogram("Histogram: Variable " + item, method, bins, convention);
    if (histogram == nullptr) {
        return nullptr;
    }
    histogram->prop_set_val<std::string, prop::prop_string>("X Label", "Variable " + item);
    auto* inputs = dynamic_cast<data_table<double>*>(get_inputs_double());
    double* row = get_input_runs_double(item);
    // Without a row or an input table the count is 0, and the histogram is still returned, with no
    // values.
    std::uint32_t const runs = row == nullptr || inputs == nullptr ? 0 : inputs->columns;
    // Copied, so that the histogram does not depend on the input table's memory after this call.
    auto* values = new data_vector_double(runs, row, data::method_copy);
    values->name = "Values";
    histogram->add_data(values);
    // Comes last, because the bins are made from the values just added and from the settings made
    // in new_histogram.
    histogram->rebin_values();
    return histogram;
}

// Differs from the variable version in two ways: the objective's bounds are passed on, and failed
// runs are left out of the values.
context_histogram* context_acs_experiment::get_objective_histogram(
    std::string const& item, context_histogram::et_binmethod_type method, std::uint32_t bins,
    context_histogram::et_endpoint_type convention) {
    context_histogram* histogram =
        new_histogram("Histogram: Objective " + item, method, bins, convention);
    if (histogram == nullptr) {
        return nullptr;
    }
    histogram->prop_set_val<std::string, prop::prop_string>("X Label", "Objective " + item);
    double const low = get_objective_lower_bound(item);
    double const high = get_objective_upper_bound(item);
    // The same bounds codes as in the summary table: 1 lower, 2 upper, 3 both. Any other code
    // means no bounds, and then the limits read above go unused.
    switch (get_objective_bounds(item)) {
    case 1:
        histogram->set_bound_type(context_histogram::bound_lower);
        histogram->set_lower_bound(low);
        break;
    case 2:
        histogram->set_bound_type(context_histogram::bound_upper);
        histogram->set_upper_bound(high);
        break;
    case 3:
        histogram->set_bound_type(context_histogram::bound_both);
        histogram->set_upper_bound(high);
        histogram->set_lower_bound(low);
        break;
    default:
        histogram->set_bound_type(context_histogram::bound_none);
        break;
    }
    double const* row = get_result_runs(item);
    std::vector<char> const failed = failed_runs(item);
    std::vector<double> good;
    // A missing result row gives no runs, so the loop never touches the null pointer.
    std::uint32_t const runs = row == nullptr ? 0 : get_num_runs();
    for (std::uint32_t i = 0; i < runs; ++i) {
        if (failed[i] == 0) {
            good.push_back(row[i]);
        }
    }
    // The good values live in a local vector that is destroyed on return, so the block has to take
    // a copy.
    auto* values = new data_vector_double(static_cast<std::uint32_t>(good.size()), good.data(),
                                          data::method_copy);
    values->name = "Values";
    histogram->add_data(values);
    histogram->rebin_values();
    return histogram;
}

} // namespace wavxapi

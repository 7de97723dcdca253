// The correlation operations of the statistical experiment: source classification, item
// means, Pearson coefficients and the correlation tables built from them.
#include "wavxapi/context_acs_experiment.h"

#include "context_kinds.h"

#include "wavxapi/context_table.h"
#include "wavxapi/events.h"
#include "wavxapi/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wavxapi {

namespace {

constexpr char const* csObjective = "Objective";

std::string formatted(char const* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

proplist* nested_list(proplist* list, std::string const& item) {
    if (list == nullptr) {
        return nullptr;
    }
    auto it = list->properties.find(item);
    if (it == list->properties.end() || it->second.type != prop::prop_proplist) {
        return nullptr;
    }
    return std::any_cast<proplist*>(it->second.value);
}

// "Temporary Objects", never saved.
context* temporary_set(context& experiment) {
    context* temporary = experiment.obtain_context("set", "Temporary Objects", "");
    if (temporary != nullptr) {
        temporary->write_flag = false;
    }
    return temporary;
}

} // namespace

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

void context_acs_experiment::make_mm_snd_user_vectors() {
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
    return source_counts[type];
}

void context_acs_experiment::fill_objective_range() {
    std::uint32_t const objectives = get_num_objectives();
    objective_range.resize(objectives);
    for (std::uint32_t j = 0; j < objectives; ++j) {
        objective_range[j] = j;
    }
}

void context_acs_experiment::extract_means() {
    std::uint32_t const runs = get_num_runs();
    std::uint32_t const doubles = get_num_variables_double();
    auto store_mean = [](proplist* entry, data_vector_double& values) {
        values.calculate_stats();
        double const mean = values.statistics == nullptr ? 0.0 : values.statistics->mean;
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
        data_vector_double values(table->columns, row, data::method_borrow);
        store_mean(entry, values);
    }
    std::uint32_t const objectives = get_num_objectives();
    for (std::uint32_t j = 0; j < objectives; ++j) {
        std::string const item = get_objective_name(j);
        proplist* entry = nested_list(get_objectives_proplist(), item);
        double* row = get_result_runs(item);
        if (entry == nullptr || detail::has_prop(*entry, "Mean") || row == nullptr) {
            continue;
        }
        data_vector_double values(runs, row, data::method_borrow);
        values.filter = get_result_error_filter(item);
        store_mean(entry, values);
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

double context_acs_experiment::get_item_mean(std::string const& type,
                                             std::vector<std::uint32_t>::const_iterator at) {
    proplist* entry =
        type == csObjective
            ? nested_list(get_objectives_proplist(), get_objective_name(*at))
            : nested_list(get_variables_proplist(), get_variable_name(*at, data::data_double));
    return entry == nullptr ? 0.0 : detail::get_double(*entry, "Mean");
}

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
        if ((objective1 && failed1[i] != 0) || (objective2 && failed2[i] != 0)) {
            continue;
        }
        double const dx = x[i] - mean1;
        double const dy = y[i] - mean2;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    return sxy / (std::sqrt(sxx * syy) + 1e-20);
}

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
    std::uint32_t const filled_rows =
        std::min<std::uint32_t>(rows, static_cast<std::uint32_t>(row_items.size()));
    std::uint32_t const filled_columns =
        std::min<std::uint32_t>(columns, static_cast<std::uint32_t>(column_items.size()));
    std::vector<std::string> row_names(filled_rows);
    std::vector<double> row_means(filled_rows);
    extract_means();
    for (std::uint32_t j = 0; j < filled_rows; ++j) {
        row_names[j] = get_item_name(row_type, row_items.begin() + j);
        row_means[j] = get_item_mean(row_type, row_items.begin() + j);
        table->set_row_header(j, row_names[j]);
    }
    for (std::uint32_t k = 0; k < filled_columns; ++k) {
        std::string const column_name = get_item_name(column_type, column_items.begin() + k);
        double const column_mean = get_item_mean(column_type, column_items.begin() + k);
        table->set_col_header(k, column_name);
        for (std::uint32_t j = 0; j < filled_rows; ++j) {
            double const c = calculate_correlation(column_name, column_mean, column_type,
                                                   row_names[j], row_means[j], row_type);
            table->set_display_value(j, k, formatted("%.7f", c));
            table->set_sort_value(j, k, formatted("%.20f", c));
        }
    }
    return table;
}

context_table*
context_acs_experiment::get_correlation_matrix(std::map<std::string, bool> const& row_selection,
                                               std::map<std::string, bool> const& column_selection,
                                               std::uint32_t row_limit) {
    context_table* matrix = new_temporary_table("corr matrix", "Correlation Matrix");
    if (matrix == nullptr) {
        return nullptr;
    }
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
        table->set_row_header(r, r == 0 ? std::string("Highest") : "Highest - " + int2string(r));
    }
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
            double const v = std::atof(matrix->get_sort_value(r, i).c_str());
            entries[r] = {std::fabs(v), v, r};
        }
        std::sort(entries.begin(), entries.end(),
                  [](entry const& a, entry const& b) { return a.magnitude < b.magnitude; });
        std::uint32_t written = 0;
        for (std::uint32_t k = 0; k < rows; ++k) {
            entry const& e = entries[rows - 1 - k];
            table->set_display_value(k, i, headers[e.row] + "/" + formatted("%.5f", e.value));
            table->set_sort_value(k, i, headers[e.row] + "/" + formatted("%.20f", e.value));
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

std::uint32_t context_acs_experiment::item_position(std::string const& item,
                                                    std::string const& type) {
    if (type == csObjective) {
        return get_objective_num(item);
    }
    std::vector<std::uint32_t> const range = get_range_vector(type);
    std::uint32_t const instances = std::min<std::uint32_t>(
        get_number_of_instances_of_each_source(type), static_cast<std::uint32_t>(range.size()));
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

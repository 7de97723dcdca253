// One statistical experiment: runs of a circuit with varied input variables and recorded
// objectives. Four tables hold the raw data ([row][run]):
//   "VarDoubles" (double variables), "VarStrings" (string variables), "Results" (objectives)
//   and "ResultErrors" (objectives: "" when the run succeeded)
// and nested property lists name their rows ("Variables", "Objectives", "VarDblRows",
// "VarStrRows", "ObjectiveRows"). Derived views (correlation tables, summary and run tables,
// scatter plots, histograms) are built on request as children.
//
//   auto* e = dynamic_cast<context_acs_experiment*>(file.obtain_context("acs experiment", ..));
//   e->set_results(new data_table_double(objectives, runs, rows, data::method_copy));
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/context_histogram.h"
#include "wavxapi/data_table.h"
#include "wavxapi/export.h"
#include "wavxapi/stats.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wavxapi {

class context_scatter_plot;
class context_table;

class WAVX_API context_acs_experiment : public context {
public:
    // What a plot or histogram shows: an objective ("Results") or a double variable.
    enum et_object_type : int { objective = 0, variable = 1 };

    context_acs_experiment(std::string const& name, std::string const& title);
    ~context_acs_experiment() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns each block from now on; a block of the same name is replaced.
    void set_inputs_double(data* block);
    void set_inputs_string(data* block);
    void set_results(data* block);
    void set_result_errors(data* block);

    // Row and column counts of the tables (loaded first); 0 without the block.
    std::uint32_t get_num_variables_double();
    std::uint32_t get_num_variables_string();
    std::uint32_t get_num_variables();
    std::uint32_t get_num_objectives();
    std::uint32_t get_num_runs();

    // The blocks, not loaded; null when absent.
    data* get_inputs_double();
    data* get_inputs_string();
    data* get_results();
    data* get_result_errors();
    bool has_result_errors();

    // "Row" of the name's entry; 0 for a name not listed.
    std::uint32_t get_variable_num(std::string const& name);
    std::uint32_t get_objective_num(std::string const& name);
    std::string get_objective_name(std::uint32_t index);
    // value_type data::data_double names a row of "VarDoubles", data::data_string one of
    // "VarStrings"; other types name nothing ("").
    std::string get_variable_name(std::uint32_t index, int value_type);
    std::string get_variable_source(std::string const& name);
    // 3 "both", 2 "upper", 1 "lower", 0 "none" and any other text.
    int get_objective_bounds(std::string const& name);
    double get_objective_lower_bound(std::string const& name);
    double get_objective_upper_bound(std::string const& name);
    proplist* get_var_dbl_rows_proplist();
    proplist* get_var_str_rows_proplist();
    proplist* get_variables_proplist();
    proplist* get_objectives_proplist();
    proplist* get_objective_rows_proplist();

    // Values per run. A name not listed, an absent block or a run beyond the table gives 0,
    // "" or null.
    double get_input_double(std::string const& name, std::uint32_t run);
    std::string get_input_string(std::string const& name, std::uint32_t run);
    double get_result(std::string const& name, std::uint32_t run);
    // Row starts, owned by the blocks, valid while their values stay loaded.
    double* get_input_runs_double(std::string const& name);
    std::string* get_input_runs_string(std::string const& name);
    double* get_result_runs(std::string const& name);
    std::string* get_result_error_runs(std::string const& name);

    // Only the empty text means success (one blank is an error).
    bool has_result_error(std::string const& name, std::uint32_t run);
    std::string get_result_error(std::string const& name, std::uint32_t run);
    // A new[] array of get_num_runs() entries: 1 for a good run, 0 for one with an error.
    unsigned char* get_result_error_filter(std::string const& name);
    std::uint32_t get_num_good_runs(std::string const& name);

    // References from one result to other contexts of the file: "References"/<objective>/<run>.
    void add_reference(std::string const& objective_name, std::uint32_t run,
                       std::string const& unique_id, data_vector_string* hierarchy_position);
    void add_reference(std::string const& objective_name, std::uint32_t run, context* target);
    bool has_references(std::string const& objective_name, std::uint32_t run);
    std::map<std::string, context*> const& get_references(std::string const& objective_name,
                                                          std::uint32_t run);

    void free_temporary_objects();
    void free_temporary_object(std::string const& name);

    // Correlation. Item types: "Objective" and the sources "Mismatch", "Process", "User".
    // Fills source_counts and the three variable ranges once.
    void make_mm_snd_user_vectors();
    void populate_correlation_filter_types();
    std::vector<std::uint32_t> get_range_vector(std::string const& type);
    std::uint32_t get_number_of_instances_of_each_source(std::string const& type);
    // Stores the "Mean" (not saved) of every item that has none yet; objectives over the runs
    // without an error.
    void extract_means();
    std::string get_item_name(std::string const& type,
                              std::vector<std::uint32_t>::const_iterator at);
    double get_item_mean(std::string const& type, std::vector<std::uint32_t>::const_iterator at);
    // Pearson's coefficient over the runs (those where an objective failed left out), with the
    // means given; 0 for a constant item or no runs.
    double calculate_correlation(std::string const& name1, double mean1, std::string const& type1,
                                 std::string const& name2, double mean2, std::string const& type2);
    // "Correlation Matrix<row type>_<column type>", a saved child built once.
    context_table* get_correlation_matrix_selected(std::string const& row_type,
                                                   std::string const& column_type);
    // The views below live in "Temporary Objects" and are never saved.
    context_table* get_correlation_matrix(std::map<std::string, bool> const& row_selection,
                                          std::map<std::string, bool> const& column_selection,
                                          std::uint32_t row_limit);
    // Per column the matrix rows by falling magnitude: "<row header>/<coefficient>".
    context_table* get_correlation_table(std::map<std::string, bool> const& row_selection,
                                         std::map<std::string, bool> const& column_selection);
    context_table* filter_correlation_table(context_table* table, std::uint32_t n);
    double get_correlation(std::string const& name1, std::string const& type1,
                           std::string const& name2, std::string const& type2);

    // Views, built once ("Summary Table", "Run Table") or anew on every call (plots and
    // histograms, in "Temporary Objects").
    context_table* get_summary_table();
    context_table* get_run_table();
    // Null for a kind other than objective and variable.
    context_scatter_plot* get_scatter_plot(std::string const& x_name, et_object_type x_kind,
                                           std::string const& y_name, et_object_type y_kind);
    context_histogram* get_histogram(std::string const& item, et_object_type kind,
                                     context_histogram::et_binmethod_type method,
                                     std::uint32_t bins,
                                     context_histogram::et_endpoint_type convention);
    context_histogram* get_variable_histogram(std::string const& item,
                                              context_histogram::et_binmethod_type method,
                                              std::uint32_t bins,
                                              context_histogram::et_endpoint_type convention);
    context_histogram* get_objective_histogram(std::string const& item,
                                               context_histogram::et_binmethod_type method,
                                               std::uint32_t bins,
                                               context_histogram::et_endpoint_type convention);

    void debug(std::string const& indent) override;
    void free_data() override;

    std::string correlation_matrix_name;
    std::map<std::string, bool> correlation_filter_types;
    std::map<std::string, std::uint32_t> source_counts;
    std::vector<std::uint32_t> mismatch_range;
    std::vector<std::uint32_t> process_range;
    std::vector<std::uint32_t> user_range;
    std::vector<std::uint32_t> objective_range;
    proplist* variables_list = nullptr;
    proplist* var_dbl_rows_list = nullptr;
    proplist* var_str_rows_list = nullptr;
    proplist* objectives_list = nullptr;
    proplist* objective_rows_list = nullptr;

private:
    // The row of a listed name in that list; false for a name not listed.
    bool find_row(proplist* list, std::string const& name, std::uint32_t& row);
    template <class T> data_table<T>* loaded_table(char const* block_name);
    // objective_range = 0 ... objectives - 1.
    void fill_objective_range();
    // The item's row or column in its type's pair matrix.
    std::uint32_t item_position(std::string const& item, std::string const& type);
    context_table* new_temporary_table(std::string const& prefix, std::string const& table_title);
    context_histogram* new_histogram(std::string const& histogram_title,
                                     context_histogram::et_binmethod_type method,
                                     std::uint32_t bins,
                                     context_histogram::et_endpoint_type convention);
    // Per run of "Results", 1 where the objective failed; a "ResultErrors" table narrower or
    // shorter than "Results" (only a crafted file holds one) fails no run it does not cover.
    std::vector<char> failed_runs(std::string const& item);
    // The statistics of the objective's runs without an error.
    stats objective_stats(std::string const& item);
};

} // namespace wavxapi

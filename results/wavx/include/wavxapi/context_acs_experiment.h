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
#include "wavxapi/data_table.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wavxapi {

class context_histogram;
class context_scatter_plot;
class context_table;

class WAVX_API context_acs_experiment : public context {
public:
    // What a view of the experiment shows a row of: a double or string variable or an objective.
    enum et_item_type { item_double = 0, item_string = 1, item_objective = 2 };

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
    void add_reference(std::string const& objective, std::uint32_t run,
                       std::string const& unique_id, data_vector_string* hierarchy_position);
    void add_reference(std::string const& objective, std::uint32_t run, context* target);
    bool has_references(std::string const& objective, std::uint32_t run);
    std::map<std::string, context*> const& get_references(std::string const& objective,
                                                          std::uint32_t run);

    void free_temporary_objects();
    void free_temporary_object(std::string const& name);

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
};

} // namespace wavxapi

/*
 * Gives access to the inputs, results, error texts and references of a set of experiment runs.
 * Four named data blocks hold the values as tables with one row per variable or objective and one
 * column per run. Property lists translate an item name into its row and a row back into a name,
 * so a typical read finds the row first, then fetches the table through loaded_table, which reads
 * it on first use. References live apart from the tables, in a tree of child contexts keyed by
 * objective and run. Missing items or tables mostly yield zero, empty or null instead of an error.
 */
#include "wavxapi/context_acs_experiment.h"

#include "context_kinds.h"

#include "wavxapi/context_reference.h"
#include "wavxapi/utils.h"

#include <algorithm>
#include <iostream>

namespace wavxapi {

namespace {

// The nested list of that name inside list, or null (never created here).
proplist* nested(proplist* list, std::string const& name) {
    if (list == nullptr) {
        return nullptr;
    }
    auto it = list->properties.find(name);
    if (it == list->properties.end() || it->second.type != prop::prop_proplist) {
        return nullptr;
    }
    // The type check above has to come first: any_cast throws std::bad_any_cast when the stored
    // value is not exactly a proplist pointer.
    return std::any_cast<proplist*>(it->second.value);
}

// The child context of that name, or null. Accepting a null parent lets lookups be chained through
// several levels with one check at the end, and unlike obtain_context it uses find, so a query
// leaves the tree unchanged.
context* child(context* parent, std::string const& name) {
    if (parent == nullptr) {
        return nullptr;
    }
    auto it = parent->contexts.find(name);
    return it == parent->contexts.end() ? nullptr : it->second;
}

// Bounds-checked read of one value, returned as a copy. With 2 rows and 5 columns, row 1 and run 4
// is the last valid cell; row 2 or run 5 gives T{}, which is 0.0 for doubles and an empty string
// for text. A caller cannot tell that default from a stored value of the same content.
template <class T> T cell(data_table<T>* table, std::uint32_t row, std::uint32_t run) {
    if (table == nullptr || row >= table->rows || run >= table->columns) {
        return T{};
    }
    T* values = table->get_row(row);
    return values == nullptr ? T{} : values[run];
}

} // namespace

context_acs_experiment::context_acs_experiment(std::string const& context_name,
                                               std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "acs experiment";
    // The three source keys exist from the start with a count of zero.
    source_counts = {{"Mismatch", 0}, {"Process", 0}, {"User", 0}};
}

context_acs_experiment::~context_acs_experiment() = default;

// Factory for a fresh object of this type. It is allocated with new and no pointer to it is kept
// here, so the receiver has to take charge of it.
context* context_acs_experiment::create_context(std::string const& context_name,
                                                std::string const& context_title) {
    return new context_acs_experiment(context_name, context_title);
}

// The block names used by these four setters are the same literals that the getters and
// loaded_table look up, so a name must be changed everywhere at once. The element type matters
// too: loaded_table asks for doubles in VarDoubles and Results, and for strings in VarStrings and
// ResultErrors.
void context_acs_experiment::set_inputs_double(data* block) {
    set_data("VarDoubles", block);
}
void context_acs_experiment::set_inputs_string(data* block) {
    set_data("VarStrings", block);
}
void context_acs_experiment::set_results(data* block) {
    set_data("Results", block);
}
void context_acs_experiment::set_result_errors(data* block) {
    set_data("ResultErrors", block);
}

// Finds a block and makes sure its values are in memory. The dynamic_cast gives null both when the
// block is absent and when its element type is not T, so callers treat the two cases alike. The
// loaded flag keeps a table that is already in memory from being read again.
template <class T> data_table<T>* context_acs_experiment::loaded_table(char const* block_name) {
    auto* table = dynamic_cast<data_table<T>*>(detail::find_block(*this, block_name));
    if (table != nullptr && !table->loaded) {
        table->read_data();
    }
    return table;
}

std::uint32_t context_acs_experiment::get_num_variables_double() {
    auto* table = loaded_table<double>("VarDoubles");
    return table == nullptr ? 0 : table->rows;
}
std::uint32_t context_acs_experiment::get_num_variables_string() {
    auto* table = loaded_table<std::string>("VarStrings");
    return table == nullptr ? 0 : table->rows;
}
// Doubles and strings sit in separate tables, so the total is the sum of both row counts: 4 double
// rows and 2 string rows give 6.
std::uint32_t context_acs_experiment::get_num_variables() {
    return get_num_variables_double() + get_num_variables_string();
}
std::uint32_t context_acs_experiment::get_num_objectives() {
    auto* table = loaded_table<double>("Results");
    return table == nullptr ? 0 : table->rows;
}
// The run count comes from the columns of Results alone; without that table it is 0, even if input
// tables are present.
std::uint32_t context_acs_experiment::get_num_runs() {
    auto* table = loaded_table<double>("Results");
    return table == nullptr ? 0 : table->columns;
}

// These four getters return the block as it is and do not trigger read_data, unlike the accessors
// that go through loaded_table.
data* context_acs_experiment::get_inputs_double() {
    return detail::find_block(*this, "VarDoubles");
}
data* context_acs_experiment::get_inputs_string() {
    return detail::find_block(*this, "VarStrings");
}
data* context_acs_experiment::get_results() {
    return detail::find_block(*this, "Results");
}
data* context_acs_experiment::get_result_errors() {
    return detail::find_block(*this, "ResultErrors");
}
bool context_acs_experiment::has_result_errors() {
    return get_result_errors() != nullptr;
}

// The list pointer is looked up once and then kept in a member, as in the four getters below. The
// list must therefore outlive the cached pointer; replacing it elsewhere would not be noticed
// here. A null result is not remembered, so the next call tries again.
proplist* context_acs_experiment::get_variables_proplist() {
    if (variables_list == nullptr) {
        variables_list = obtain_proplist("Variables");
    }
    return variables_list;
}
proplist* context_acs_experiment::get_objectives_proplist() {
    if (objectives_list == nullptr) {
        objectives_list = obtain_proplist("Objectives");
    }
    return objectives_list;
}
proplist* context_acs_experiment::get_var_dbl_rows_proplist() {
    if (var_dbl_rows_list == nullptr) {
        var_dbl_rows_list = obtain_proplist("VarDblRows");
    }
    return var_dbl_rows_list;
}
proplist* context_acs_experiment::get_var_str_rows_proplist() {
    if (var_str_rows_list == nullptr) {
        var_str_rows_list = obtain_proplist("VarStrRows");
    }
    return var_str_rows_list;
}
proplist* context_acs_experiment::get_objective_rows_proplist() {
    if (objective_rows_list == nullptr) {
        objective_rows_list = obtain_proplist("ObjectiveRows");
    }
    return objective_rows_list;
}

// Translates an item name into its table row through the entry's Row property. Row 0 is a valid
// row and also the value set on failure, so only the returned bool tells an unknown item from the
// first one.
bool context_acs_experiment::find_row(proplist* list, std::string const& item, std::uint32_t& row) {
    proplist* entry = nested(list, item);
    if (entry == nullptr) {
        row = 0;
        return false;
    }
    row = entry->prop_get_val<std::uint32_t, prop::prop_ulong>("Row");
    return true;
}

// Returns 0 for an unknown name as well as for the variable in row 0.
std::uint32_t context_acs_experiment::get_variable_num(std::string const& item) {
    std::uint32_t row = 0;
    find_row(get_variables_proplist(), item, row);
    return row;
}

std::uint32_t context_acs_experiment::get_objective_num(std::string const& item) {
    std::uint32_t row = 0;
    find_row(get_objectives_proplist(), item, row);
    return row;
}

// Reverse lookup: the row number in text form is the key, so index 3 asks for the property "3".
std::string context_acs_experiment::get_objective_name(std::uint32_t index) {
    proplist* rows = get_objective_rows_proplist();
    return rows == nullptr ? std::string() : rows->get_prop_string(int2string(index));
}

// Double and string variables are numbered separately because each kind has its own table, so an
// index identifies a variable only together with value_type. Any type other than these two gives
// an empty name.
std::string context_acs_experiment::get_variable_name(std::uint32_t index, int value_type) {
    proplist* rows = nullptr;
    if (value_type == data::data_double) {
        rows = get_var_dbl_rows_proplist();
    } else if (value_type == data::data_string) {
        rows = get_var_str_rows_proplist();
    }
    return rows == nullptr ? std::string() : rows->get_prop_string(int2string(index));
}

std::string context_acs_experiment::get_variable_source(std::string const& item) {
    proplist* entry = nested(get_variables_proplist(), item);
    return entry == nullptr ? std::string() : entry->get_prop_string("Source");
}

// The result works as two bits, 1 for a lower and 2 for an upper bound, so "both" is 1 + 2 = 3. An
// unknown objective or any other text gives 0.
int context_acs_experiment::get_objective_bounds(std::string const& item) {
    proplist* entry = nested(get_objectives_proplist(), item);
    std::string const bounds = entry == nullptr ? std::string() : entry->get_prop_string("Bounds");
    if (bounds == "both") {
        return 3;
    }
    if (bounds == "upper") {
        return 2;
    }
    if (bounds == "lower") {
        return 1;
    }
    return 0;
}

// An unknown objective gives 0.0, which could also be a real limit; get_objective_bounds tells
// whether a lower bound applies.
double context_acs_experiment::get_objective_lower_bound(std::string const& item) {
    proplist* entry = nested(get_objectives_proplist(), item);
    return entry == nullptr ? 0.0 : detail::get_double(*entry, "LowerBound");
}

double context_acs_experiment::get_objective_upper_bound(std::string const& item) {
    proplist* entry = nested(get_objectives_proplist(), item);
    return entry == nullptr ? 0.0 : detail::get_double(*entry, "UpperBound");
}

// The row found under Variables is used directly as an index into VarDoubles, with no check of the
// variable's type, so item must name a double variable. The string variant has the matching
// requirement.
double context_acs_experiment::get_input_double(std::string const& item, std::uint32_t run) {
    std::uint32_t row = 0;
    if (!find_row(get_variables_proplist(), item, row)) {
        return 0.0;
    }
    return cell(loaded_table<double>("VarDoubles"), row, run);
}

std::string context_acs_experiment::get_input_string(std::string const& item, std::uint32_t run) {
    std::uint32_t row = 0;
    if (!find_row(get_variables_proplist(), item, row)) {
        return {};
    }
    return cell(loaded_table<std::string>("VarStrings"), row, run);
}

double context_acs_experiment::get_result(std::string const& item, std::uint32_t run) {
    std::uint32_t row = 0;
    if (!find_row(get_objectives_proplist(), item, row)) {
        return 0.0;
    }
    return cell(loaded_table<double>("Results"), row, run);
}

// Gives direct access to a whole row, indexed by run, instead of a copy of one value. The caller
// must not delete it and must stay below the table's column count, as no bounds check applies
// after this point. Null means an unknown item or no table, or is passed on from get_row.
double* context_acs_experiment::get_input_runs_double(std::string const& item) {
    std::uint32_t row = 0;
    auto* table = loaded_table<double>("VarDoubles");
    if (!find_row(get_variables_proplist(), item, row) || table == nullptr) {
        return nullptr;
    }
    return table->get_row(row);
}

std::string* context_acs_experiment::get_input_runs_string(std::string const& item) {
    std::uint32_t row = 0;
    auto* table = loaded_table<std::string>("VarStrings");
    if (!find_row(get_variables_proplist(), item, row) || table == nullptr) {
        return nullptr;
    }
    return table->get_row(row);
}

double* context_acs_experiment::get_result_runs(std::string const& item) {
    std::uint32_t row = 0;
    auto* table = loaded_table<double>("Results");
    if (!find_row(get_objectives_proplist(), item, row) || table == nullptr) {
        return nullptr;
    }
    return table->get_row(row);
}

std::string* context_acs_experiment::get_result_error_runs(std::string const& item) {
    std::uint32_t row = 0;
    auto* table = loaded_table<std::string>("ResultErrors");
    if (!find_row(get_objectives_proplist(), item, row) || table == nullptr) {
        return nullptr;
    }
    return table->get_row(row);
}

// A run counts as failed when its error text is not empty. Without a ResultErrors table, or for a
// run beyond its columns, the answer is false.
bool context_acs_experiment::has_result_error(std::string const& item, std::uint32_t run) {
    auto* table = loaded_table<std::string>("ResultErrors");
    if (table == nullptr) {
        return false;
    }
    return !cell(table, get_objective_num(item), run).empty();
}

std::string context_acs_experiment::get_result_error(std::string const& item, std::uint32_t run) {
    if (!has_result_error(item, run)) {
        return {};
    }
    return cell(loaded_table<std::string>("ResultErrors"), get_objective_num(item), run);
}

// One flag per run, 1 for failed. The row is resolved once and then scanned, instead of repeating
// the name lookup for each run as has_result_error does.
std::vector<char> context_acs_experiment::failed_runs(std::string const& item) {
    std::vector<char> failed(get_num_runs(), 0);
    auto* errors = loaded_table<std::string>("ResultErrors");
    std::uint32_t row = 0;
    if (errors == nullptr || !find_row(get_objectives_proplist(), item, row)) {
        return failed;
    }
    std::string const* texts = errors->get_row(row);
    // The vector is sized from Results, while the texts come from ResultErrors, which may have a
    // different width. With 5 runs and 3 error columns, only runs 0 to 2 are examined and runs 3
    // and 4 keep their 0; with more error columns than runs, the limit prevents writing past the
    // vector.
    std::uint32_t const covered =
        std::min<std::uint32_t>(errors->columns, static_cast<std::uint32_t>(failed.size()));
    for (std::uint32_t i = 0; i < covered && texts != nullptr; ++i) {
        failed[i] = texts[i].empty() ? 0 : 1;
    }
    return failed;
}

// The flags are the reverse of failed_runs: 1 marks a run to keep, 0 a failed one. The caller owns
// the array and must release it with delete[], also when there are no runs and its length is zero.
unsigned char* context_acs_experiment::get_result_error_filter(std::string const& item) {
    std::uint32_t const runs = get_num_runs();
    auto* filter = new unsigned char[runs];
    for (std::uint32_t run = 0; run < runs; ++run) {
        filter[run] = has_result_error(item, run) ? 0 : 1;
    }
    return filter;
}

// With 5 runs of which 2 have an error text the result is 3; without error data it equals
// get_num_runs.
std::uint32_t context_acs_experiment::get_num_good_runs(std::string const& item) {
    std::uint32_t const runs = get_num_runs();
    std::uint32_t good = 0;
    for (std::uint32_t run = 0; run < runs; ++run) {
        good += has_result_error(item, run) ? 0 : 1;
    }
    return good;
}

// Builds the path References, objective, run step by step and puts the reference at its end; a
// null at one level skips the rest. This method takes over hierarchy_position in every case: it
// goes to the new reference on success and is deleted on failure, so the caller must not use or
// free it afterwards.
void context_acs_experiment::add_reference(std::string const& objective_name, std::uint32_t run,
                                           std::string const& unique_id,
                                           data_vector_string* hierarchy_position) {
    context* references = obtain_context("set", "References", "");
    context* by_objective =
        references == nullptr ? nullptr : references->obtain_context("set", objective_name, "");
    context* by_run = by_objective == nullptr
                          ? nullptr
                          : by_objective->obtain_context("set", int2string(run), "");
    // The context name is a newly created id, which lets one run hold several references; the id
    // of the referenced object is passed as the title.
    auto* reference = by_run == nullptr
                          ? nullptr
                          : dynamic_cast<context_reference*>(by_run->obtain_context(
                                "reference", by_run->create_unique_id("wavx"), unique_id));
    if (reference == nullptr) {
        delete hierarchy_position;
        return;
    }
    reference->set_hierarchy(hierarchy_position);
}

// Takes the id and position from target. The position returned by get_hierarchy_position is handed
// on to the overload above, which may delete it.
void context_acs_experiment::add_reference(std::string const& objective_name, std::uint32_t run,
                                           context* target) {
    if (target == nullptr) {
        return;
    }
    add_reference(objective_name, run, target->get_unique_id(), target->get_hierarchy_position());
}

bool context_acs_experiment::has_references(std::string const& objective_name, std::uint32_t run) {
    context* by_run = child(child(child(this, "References"), objective_name), int2string(run));
    return by_run != nullptr && !by_run->contexts.empty();
}

// Returns the live map of the run, not a copy, so later calls to add_reference for the same
// objective and run show up in it. When there is nothing to return, a shared empty map stands in,
// so the result can be iterated without a check.
std::map<std::string, context*> const&
context_acs_experiment::get_references(std::string const& objective_name, std::uint32_t run) {
    if (!has_references(objective_name, run)) {
        return nsEmptyContextMap;
    }
    // has_references has just confirmed that each level exists, which is why the chain can be
    // dereferenced without a null test.
    return child(child(child(this, "References"), objective_name), int2string(run))->contexts;
}

void context_acs_experiment::free_temporary_objects() {
    remove_context("Temporary Objects");
}

// Removes a single entry and leaves the others in place; an unknown name or an absent container is
// ignored.
void context_acs_experiment::free_temporary_object(std::string const& item) {
    context* temporary = child(this, "Temporary Objects");
    if (temporary != nullptr && temporary->contexts.count(item) != 0) {
        temporary->remove_context(item);
    }
}

void context_acs_experiment::debug(std::string const& indent) {
    std::cout << indent << "Context acs_experiment [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    // The counts go through loaded_table, so printing them reads in tables that were not loaded
    // before.
    std::cout << indent << "  Num variables: " << get_num_variables() << std::endl;
    std::cout << indent << "         string: " << get_num_variables_string() << std::endl;
    std::cout << indent << "         double: " << get_num_variables_double() << std::endl;
    std::cout << indent << "  Num Objectives: " << get_num_objectives() << std::endl;
    std::cout << indent << "  Num Runs: " << get_num_runs() << std::endl;
    debug_data_item("VarStrings", indent);
    debug_data_item("VarDoubles", indent);
    debug_data_item("Results", indent);
    debug_data_item("ResultErrors", indent);
}

// Covers the four value blocks only; the property lists and the references are not touched. Fetch
// row pointers from the get_..._runs methods again after this call rather than keeping old ones.
void context_acs_experiment::free_data() {
    free_data_item("VarStrings");
    free_data_item("VarDoubles");
    free_data_item("Results");
    free_data_item("ResultErrors");
}

} // namespace wavxapi

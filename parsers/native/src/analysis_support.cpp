/*
 * Builds the tree nodes for analysis statements: file options, sweeps, numbered lists, measure
 * arguments and Fourier measures. Sweep records are merged one after another into an accumulator,
 * which an analysis builder finally consumes: main_sweep takes its sweep out first, then
 * finish_sweep_analysis adds the rest and frees it. Pointers handed in are mostly wrapped in a
 * unique_ptr at once, so an early exit frees them, and release marks the point where the tree
 * takes over. Functions that return a raw node pass its ownership to the caller, except where they
 * return the list they were given.
 */
#include "analysis_support.h"

#include "voltaic3_driver.h"

#include <granite/parser/channels.h>
#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>
#include <osprey/output/proxy.h>

#include <cctype>
#include <iterator>
#include <memory>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// Takes ownership of the file string; a null one counts as an empty name. Quotes come off before
// the lookup, because find_netlist_file needs the bare name. The flag is the sole difference
// between init_file_name, which keeps the name as written, and read_file_name, which stores the
// path found.
ast::node* file_name_value(voltaic3_driver& driver, std::string const& name, std::string* file,
                           bool read_by_the_run) {
    std::unique_ptr<std::string> owned(file);
    std::string prepared = owned ? *owned : std::string();
    driver.prepare_quoted_string(prepared);
    if (read_by_the_run)
        prepared = find_netlist_file(driver.get_granite_parser(), prepared);
    auto* named = new ast::node(ast::evNamedValue, name);
    named->add_child(ast::evStringValue, prepared);
    return named;
}

} // namespace

ast::node* init_file_name(voltaic3_driver& driver, std::string const& name, std::string* file) {
    return file_name_value(driver, name, file, false);
}

ast::node* read_file_name(voltaic3_driver& driver, std::string const& name, std::string* file) {
    return file_name_value(driver, name, file, true);
}

ast::node* read_init_file(voltaic3_driver& driver, std::string* file,
                          voltaic3_parser::location_type const& where) {
    std::unique_ptr<std::string> owned(file);
    std::string prepared = owned ? *owned : std::string();
    driver.prepare_quoted_string(prepared);
    auto result = std::make_unique<ast::node>();
    // Stored before the second quote removal and the expansion below, so this value loses one
    // preparation's quotes only.
    result->add_child(ast::evNamedValue, "rdinit")->add_child(ast::evStringValue, prepared);

    // A name in two levels of quotes loses both; environment references are expanded for the
    // file only, the named value keeps them as written.
    driver.prepare_quoted_string(prepared);
    std::string const expanded = osprey::os::expand_from_env(prepared);
    auto* include = result->add_child(ast::evIncludeContainer, expanded);

    auto* framework = driver.get_granite_parser();
    std::string const path = find_init_file(framework, expanded);
    // When no file is found, the include container stays in the result without a netlist child and
    // no error is raised here.
    if (!path.empty()) {
        // The target is already part of the result tree when add_include receives it, so the
        // included statements have a place to go. Without a framework parser the target simply
        // stays empty.
        auto* target = include->add_child(ast::evNetlistContainer, "");
        if (framework) {
            if (!framework->add_include(path, "voltaic3", target))
                driver.context_error(where, ".include path is invalid: " + path);
            osprey::output::proxy(granite::parser::nsInfoChannel)
                .do_named_packet("PARSER-28", path);
        }
    }
    return result.release();
}

// With base "x" and two items this writes x_np = 2, then x1 and x2; numbering starts at 1. A null
// or empty list still writes the count, as 0. The items are copied because the list keeps its own
// and is freed on return.
void add_numbered(ast::node& target, std::string const& base, ast::node* items) {
    std::unique_ptr<ast::node> owned(items);
    std::size_t const count = owned && owned->has_children() ? owned->get_children().size() : 0;
    target.add_child(ast::evNamedValue, base + "_np")
        ->add_child(ast::evIntegerValue, std::to_string(count));
    for (std::size_t i = 0; i < count; ++i)
        target.add_child(ast::evNamedValue, base + std::to_string(i + 1))
            ->add_child(copy_value(*(*owned)[i]));
}

} // namespace granite_parser_implementation::grammar

namespace granite_parser_implementation::grammar {

// Always gives the record a fresh node of its own, left empty when content is null. The record
// comes back as a raw pointer, and merge later deletes both it and its node.
sweep_param* sweep_record(int kind, ast::node* content, std::string variable) {
    std::unique_ptr<ast::node> owned(content);
    auto record = std::make_unique<sweep_param>();
    record->node = new ast::node();
    record->kind = kind;
    record->variable = std::move(variable);
    if (owned) {
        // A collector is recognised by this type: its children move over and the empty shell is
        // freed. Any other node is adopted whole as a single entry.
        if (owned->get_type() == ast::evNetlistContainer)
            record->node->take_children(*owned);
        else
            record->node->add_child(owned.release());
    }
    return record.release();
}

// Expresses one fixed frequency as a list sweep of a single point, with the count fixed at 1 to
// match point_1. The variable is given twice: as an entry of the tree and as the record's variable
// text.
sweep_param* fixed_frequency(ast::node* value) {
    std::unique_ptr<ast::node> owned(value);
    auto entries = std::make_unique<ast::node>();
    entries->add_child(ast::evSweepVarType, "freq");
    entries->add_child(ast::evNamedValue, "type")->add_child(ast::evStringValue, "points");
    entries->add_child(ast::evNamedValue, "np")->add_child(ast::evIntegerValue, "1");
    entries->add_child(ast::evNamedValue, "point_1")->add_child(owned.release());
    return sweep_record(sweep_param::evSecondSweep, entries.release(), "freq");
}

// Both params and record must be non-null. The driver has to copy or move out what it needs from
// the record's node before returning, because the node is deleted right after; the pointer is then
// cleared so that it never dangles while the record itself is destroyed.
sweep_params* merge(voltaic3_driver& driver, sweep_params* params, sweep_param* record) {
    std::unique_ptr<sweep_param> owned(record);
    driver.merge_sweep_analysis_param(*params, *owned);
    delete owned->node;
    owned->node = nullptr;
    return params;
}

// Deletes all three nodes the accumulator points to. Code that hands one of them to a tree must
// therefore null the field first or straight after, as main_sweep and finish_sweep_analysis do, or
// the node would be freed twice.
void free_sweep_params(sweep_params* params) {
    if (!params)
        return;
    delete params->options;
    delete params->sweep;
    delete params->second_sweep;
    delete params;
}

ast::node* main_sweep(sweep_params& params) {
    ast::node* sweep = params.sweep;
    // Cleared at once so that free_sweep_params can't delete the sweep the caller now owns. This
    // also means that a second call would build a new default sweep.
    params.sweep = nullptr;
    if (!sweep) {
        sweep = new ast::node(ast::evSweep, "");
        sweep->add_child(ast::evSweepVarType, "freq");
    } else if (!params.has_variable) {
        // An accumulated sweep that already has a variable gets no entry here, so "freq" never
        // competes with it.
        sweep->add_child(ast::evSweepVarType, "freq");
    }
    return sweep;
}

// Takes over params, which must not be null. With keep_sweeps false the second sweep is not added
// and is freed with the accumulator, while the options are still moved. Call it after main_sweep,
// since a main sweep still held here would be freed as well.
void finish_sweep_analysis(ast::node& analysis, sweep_params* params, bool keep_sweeps) {
    std::unique_ptr<sweep_params, void (*)(sweep_params*)> owned(params, free_sweep_params);
    if (keep_sweeps && owned->second_sweep) {
        analysis.add_child(owned->second_sweep);
        owned->second_sweep = nullptr;
    }
    // Only the children move; the emptied options node is freed with the accumulator.
    if (owned->options)
        analysis.take_children(*owned->options);
}

// Three values become point_1, point_2 and point_3. It writes no np: the callers add that from a
// separately given count, which is not compared with the length of this list. A null list adds
// nothing.
void add_points(ast::node& target, ast::node* values) {
    std::unique_ptr<ast::node> owned(values);
    std::size_t const count = owned && owned->has_children() ? owned->get_children().size() : 0;
    for (std::size_t i = 0; i < count; ++i)
        target.add_child(ast::evNamedValue, "point_" + std::to_string(i + 1))
            ->add_child(copy_value(*(*owned)[i]));
}

// The entry must not be null. For a vector the points move into the list one by one and the vector
// node itself is freed, so the group stays flat. The list remains the caller's and is returned for
// chaining.
ast::node* append_sweep_entry(ast::node* list, ast::node* entry) {
    std::unique_ptr<ast::node> owned(entry);
    if (owned->get_type() == ast::evVectorValue)
        list->take_children(*owned);
    else
        list->add_child(owned.release());
    return list;
}

ast::node* points_analysis(std::string const& analysis, ast::node* count, ast::node* values,
                           sweep_params* params) {
    std::unique_ptr<ast::node> owned_count(count);
    std::unique_ptr<ast::node> owned_values(values);
    std::unique_ptr<sweep_params, void (*)(sweep_params*)> owned(params, free_sweep_params);
    auto result = std::make_unique<ast::node>(ast::evAnalysis, analysis);
    // Taking the main sweep out before the accumulator is passed to finish_sweep_analysis keeps it
    // alive, and adding it to the result at once gives it an owner.
    ast::node* sweep = result->add_child(main_sweep(*owned));
    sweep->add_child(ast::evNamedValue, "type")->add_child(ast::evStringValue, "points");
    sweep->add_child(ast::evNamedValue, "np")->add_child(owned_count.release());
    add_points(*sweep, owned_values.release());
    finish_sweep_analysis(*result, owned.release(), true);
    return result.release();
}

namespace {

// Common start of the three DC sweeps. A null variable gives an empty name.
std::unique_ptr<ast::node> dc_sweep(std::string* variable) {
    std::unique_ptr<std::string> owned(variable);
    std::string name = owned ? *owned : std::string();
    // The cast to unsigned char is required: tolower has undefined behaviour for negative char
    // values.
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto sweep = std::make_unique<ast::node>(ast::evSweep, "");
    sweep->add_child(ast::evSweepVar, name);
    return sweep;
}

void add_named(ast::node& target, std::string const& name, ast::node* value) {
    target.add_child(ast::evNamedValue, name)->add_child(value);
}

} // namespace

ast::node* dc_linear_sweep(std::string* variable, ast::node* start, ast::node* stop,
                           ast::node* step) {
    // Every argument gets an owner before the first node is built, so an exception midway leaks
    // none of them.
    std::unique_ptr<ast::node> a(start), b(stop), c(step);
    auto sweep = dc_sweep(variable);
    sweep->add_child(ast::evNamedValue, "type")->add_child(ast::evStringValue, "linear");
    add_named(*sweep, "start", a.release());
    add_named(*sweep, "stop", b.release());
    add_named(*sweep, "step", c.release());
    return sweep.release();
}

ast::node* dc_typed_sweep(std::string* variable, ast::node* type, ast::node* count,
                          ast::node* start, ast::node* stop) {
    std::unique_ptr<ast::node> t(type), n(count), a(start), b(stop);
    auto sweep = dc_sweep(variable);
    // The type node goes in as the grammar built it, not wrapped in a named value as the fixed
    // types of the other DC sweeps are.
    sweep->add_child(t.release());
    add_named(*sweep, "np", n.release());
    add_named(*sweep, "start", a.release());
    add_named(*sweep, "stop", b.release());
    return sweep.release();
}

ast::node* dc_points_sweep(std::string* variable, ast::node* count, ast::node* values) {
    std::unique_ptr<ast::node> n(count), list(values);
    auto sweep = dc_sweep(variable);
    sweep->add_child(ast::evNamedValue, "type")->add_child(ast::evStringValue, "points");
    // The count comes from the statement, while the points come from the list.
    add_named(*sweep, "np", n.release());
    add_points(*sweep, list.release());
    return sweep.release();
}

ast::node* values_sweep_analysis(std::string const& analysis, ast::node* type, ast::node* values,
                                 sweep_params* params) {
    std::unique_ptr<ast::node> owned_type(type);
    std::unique_ptr<ast::node> owned_values(values);
    std::unique_ptr<sweep_params, void (*)(sweep_params*)> owned(params, free_sweep_params);
    auto result = std::make_unique<ast::node>(ast::evAnalysis, analysis);
    ast::node* sweep = result->add_child(main_sweep(*owned));
    sweep->add_child(owned_type.release());
    // Values are matched to names by position: 10, 1, 1k gives np=10, start=1, stop=1k. With two
    // values there is no stop; from the fourth on they are ignored and freed with the list.
    static char const* const names[] = {"np", "start", "stop"};
    std::size_t const count =
        owned_values && owned_values->has_children() ? owned_values->get_children().size() : 0;
    for (std::size_t i = 0; i < count && i < std::size(names); ++i)
        sweep->add_child(ast::evNamedValue, names[i])->add_child(copy_value(*(*owned_values)[i]));
    finish_sweep_analysis(*result, owned.release(), true);
    return result.release();
}

// The marker is the node's value text, not its type, and is set by prefixed_measure_args. A
// spliced node's children move into the list and its shell is freed, so the marker never reaches
// the tree. The param must not be null.
ast::node* splice_measure_param(ast::node* list, ast::node* param) {
    std::unique_ptr<ast::node> owned(param);
    if (owned->get_value() == "__take_children__")
        list->take_children(*owned);
    else
        list->add_child(owned.release());
    return list;
}

// Works in place and returns the same node, which must not be null. With prefix "a_" an argument
// "val" becomes "a_val"; a second call would add the prefix again. The result is meant for
// splice_measure_param, which removes the marked shell.
ast::node* prefixed_measure_args(std::string const& prefix, ast::node* args) {
    args->set_value("__take_children__");
    if (args->has_children())
        for (auto* child : args->get_children())
            child->set_value(prefix + child->get_value());
    return args;
}

// The value must not be null; a null name selects the generated one. The list passes through and
// is returned as the same pointer.
ast::node* fourier_signal(voltaic3_driver& driver, ast::node* list, std::string* name,
                          ast::node* value) {
    std::unique_ptr<ast::node> owned_list(list);
    std::unique_ptr<std::string> owned_name(name);
    std::unique_ptr<ast::node> owned_value(value);
    std::string entry;
    if (owned_name) {
        entry = *owned_name;
    } else {
        // For a signal v(out) the name starts as "fourier_v(out)" and is then turned into a
        // measure name. It uses the signal text as it stands before prepare_expression, which
        // works on a separate copy below.
        entry = "fourier_" + owned_value->get_value();
        driver.prepare_measure_name(entry);
    }
    std::string expression = owned_value->get_value();
    driver.prepare_expression(expression);
    owned_list->add_named_value(entry, ast::evExpressionValue, expression);
    return owned_list.release();
}

// Turns the list filled by fourier_signal into measures, one per entry and in the same order. The
// entry's name becomes the measure's name and its expression moves under args_sig; the emptied
// entries are freed with the list. An empty list gives an empty collector, but a null one is not
// allowed.
ast::node* fourier_measures(ast::node* signals) {
    std::unique_ptr<ast::node> owned(signals);
    auto result = std::make_unique<ast::node>();
    if (owned->has_children())
        for (auto* entry : owned->get_children()) {
            auto* measure = result->add_child(ast::evMeasure, entry->get_value());
            measure->add_named_value("analysis", ast::evStringValue, "transient");
            measure->add_named_value("function", ast::evStringValue, "fourier");
            measure->add_child(ast::evNamedValue, "args_sig")->take_children(*entry);
        }
    return result.release();
}

} // namespace granite_parser_implementation::grammar

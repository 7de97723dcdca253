/*
 * Builds whole statements and their larger parts: source heads and waveforms, model instances,
 * user functions, includes and analyses. Positional values are matched to fixed name tables, and
 * keyword parameters are merged in as they come. Some functions also steer the driver: source_head
 * turns keyword mode on, forget_line restores the state for a line, and corner_point advances the
 * point counter. Includes are registered with the framework parser, if there is one, together with
 * the node meant for their contents.
 */
#include "granite/dialect_support/statement_build.h"

#include "granite/dialect_support/spice_driver.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

#include <array>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

void add_to_netlist(dialect_driver& driver, node* item) {
    node_ptr owned(item);
    // Without a tree to add to, the item stays with its owner here and is freed on return.
    if (auto* top = driver.get_ast_node())
        top->add_child(owned.release());
}

void forget_line(spice_driver& driver) {
    driver.set_keyword_mode(false);
    // Two fields per control is the normal case; dimension_function reads this number to split its
    // fields.
    driver.set_dimension_source_count(2);
}

node* source_head(spice_driver& driver, std::string* name, node* first_pin, node* second_pin,
                  char const* kind) {
    // Before the next token is read: DC, AC and the waveforms are keywords from here on.
    driver.set_keyword_mode(true);
    node_ptr element(element_base(name, first_pin, second_pin));
    add_device(*element, kind);
    return element.release();
}

node* waveform(std::string const& function, node* values, node* keywords) {
    static std::array<char const*, 7> const csPulse = {"v1", "v2", "td", "tr", "tf", "pw", "per"};
    static std::array<char const*, 7> const csSine = {"vo",    "va",    "freq", "td",
                                                      "theta", "phase", nullptr};
    static std::array<char const*, 7> const csExp = {"v1",  "v2",   "td1", "tau1",
                                                     "td2", "tau2", "tper"};
    static std::array<char const*, 7> const csFm = {"vo", "va",    "fc",   "mdi",
                                                    "fs", nullptr, nullptr};
    node_ptr const positional(values);
    node_ptr owned_keywords(keywords);
    // A function other than pulse, sin or exp uses the last table. Shorter tables end in null
    // pointers, so the four have one type and can be chosen by reference.
    auto const& names = function == "pulse" ? csPulse
                        : function == "sin" ? csSine
                        : function == "exp" ? csExp
                                            : csFm;
    auto result = std::make_unique<node>(ast::evSpecialFunction, function);
    std::size_t at = 0;
    for (node const* value : children_of(positional.get())) {
        // The size is tested first because a full table has no null to stop at. Values beyond the
        // names are dropped: a pulse with 0 5 1n gives v1=0, v2=5 and td=1n, and an eighth value
        // would be ignored.
        if (at == names.size() || names[at] == nullptr)
            break;
        result->add_child(named(names[at++], copy_value(*value)));
    }
    take_all(*result, owned_keywords.release());
    return result.release();
}

node* corner_point(spice_driver& driver, node* list, node* time, node* value) {
    node_ptr owned_time(time);
    node_ptr owned_value(value);
    // Time and value must be named before the counter moves, so that both carry the same number:
    // r0b0_t000 goes with r0b0_v000, and the next point gets 001. The list is reassigned because
    // append returns the one to go on with.
    list = append(list, named(driver.get_pwl_tname(), owned_time.release()));
    list = append(list, named(driver.get_pwl_vname(), owned_value.release()));
    driver.new_pwl_data_point();
    return list;
}

node* model_form(dialect_driver& driver, node* element, std::string* model,
                 granite::parser::info* where, value_words const& words, node* value,
                 node* parameters) {
    node_ptr result(element);
    std::unique_ptr<granite::parser::info> location(where);
    node_ptr owned_value(value);
    node_ptr owned_parameters(parameters);
    std::string const name = text(model);
    // A name starting with p in either case is a parameter, not a model. It is stored as the
    // expression "pparam", and the device has to be named explicitly; otherwise the name itself
    // becomes the master.
    if (!name.empty() && (name.front() == 'p' || name.front() == 'P')) {
        result->add_child(
            named("pparam", expression_field(driver, new_text(name), location.release())));
        add_device(*result, words.device);
    } else {
        result->add_child(ast::evInstanceMaster, name);
    }
    // Both forms store the value under the name that words supplies for this kind of element.
    result->add_child(named(words.parameter, owned_value.release()));
    take_all(*result, owned_parameters.release());
    return result.release();
}

node* user_function(dialect_driver& driver, std::string* name, node* arguments, std::string* body) {
    node_ptr owned_arguments(arguments);
    // The name is stored in lower case, the arguments in the order written, and the prepared body
    // comes last.
    auto result = std::make_unique<node>(ast::evFunction, lower(name));
    for (node const* argument : children_of(owned_arguments.get()))
        result->add_child(ast::evFunctionArg, argument->get_value());
    std::string expression = text(body);
    driver.prepare_expression(expression);
    result->add_child(ast::evFunctionExpression, expression);
    return result.release();
}

node* include_statement(dialect_driver& driver, char const* language, std::string* file,
                        node* parameters, location const& where) {
    node_ptr owned_parameters(parameters);
    std::string path = text(file);
    // The order matters: quotes are dealt with first, then environment variables are expanded, and
    // only the expanded path is resolved by the framework.
    driver.prepare_quoted_string(path);
    path = osprey::os::expand_from_env(path);
    auto* framework = driver.get_granite_parser();
    if (framework)
        path = framework->resolve_path(path);
    auto result = std::make_unique<node>(ast::evIncludeContainer, path);
    // Created before the include is registered, since the framework is given this node as the
    // target. It remains a child of the result.
    node* target = result->add_child(ast::evNetlistContainer, std::string());
    // The last SECTION parameter names the section.
    std::string section;
    for (node const* parameter : children_of(owned_parameters.get()))
        if (parameter->get_value() == "section" && parameter->has_children())
            section = (*parameter)[0]->get_value();
    if (framework) {
        // An empty section means the whole file is included.
        bool const taken = section.empty()
                               ? framework->add_include(path, language, target)
                               : framework->add_include_section(path, section, language, target);
        // The failure is reported, but the statement is still completed and returned.
        if (!taken)
            driver.context_error(where, ".include path is invalid: " + path);
    }
    // Handed over only now, because the search for the section above still reads the list.
    take_all(*result, owned_parameters.release());
    result->set_parser_info(dialect_driver::node_location(where));
    return result.release();
}

node* ac_analysis(std::string* type, node* values) {
    node_ptr owned_values(values);
    auto result = std::make_unique<node>(ast::evAnalysis, "ac");
    node* sweep = result->add_child(ast::evSweep, std::string());
    sweep->add_child(ast::evSweepVarType, "freq");
    sweep->add_named_value("type", ast::evStringValue, text(type));
    static char const* const csNames[] = {"np", "start", "stop"};
    std::size_t at = 0;
    for (node const* value : children_of(owned_values.get())) {
        // Three names exist, so further values are dropped. Type dec with 10 1 1meg gives np=10,
        // start=1 and stop=1meg.
        if (at == 3)
            break;
        sweep->add_child(named(csNames[at++], copy_value(*value)));
    }
    return result.release();
}

node* dc_sweep(std::string* variable, node* start, node* stop, node* step) {
    // The three bounds are taken over before any node is created, so an exception later on frees
    // them.
    node_ptr owned_start(start);
    node_ptr owned_stop(stop);
    node_ptr owned_step(step);
    auto result = std::make_unique<node>(ast::evSweep, std::string());
    result->add_child(ast::evSweepVar, lower(variable));
    result->add_named_value("type", ast::evStringValue, "linear");
    result->add_child(named("start", owned_start.release()));
    result->add_child(named("stop", owned_stop.release()));
    result->add_child(named("step", owned_step.release()));
    return result.release();
}

} // namespace granite_parser_implementation::grammar

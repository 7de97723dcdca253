#include "isspice_grammar_support.h"

#include "isspice_driver.h"
#include "isspice_scanner.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

#include <array>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// The children of a list node (none for null or a node without children).
std::vector<node*> children_of(node const* list) {
    std::vector<node*> out;
    if (list != nullptr && list->has_children())
        for (auto* child : list->get_children())
            out.push_back(child);
    return out;
}

} // namespace

void add_to_netlist(isspice_driver& driver, node* item) {
    node_ptr owned(item);
    if (auto* top = driver.get_ast_node())
        top->add_child(owned.release());
}

void forget_line(isspice_driver& driver) {
    if (auto* scanner = driver.get_scanner())
        scanner->keyword_mode = false;
    driver.set_dimension_source_count(2);
}

node* source_head(isspice_driver& driver, std::string* name, node* first_pin, node* second_pin,
                  char const* kind) {
    // Before the next token is read: DC, AC and the waveforms are keywords from here on.
    driver.get_scanner()->keyword_mode = true;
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
    auto const& names = function == "pulse" ? csPulse
                        : function == "sin" ? csSine
                        : function == "exp" ? csExp
                                            : csFm;
    auto result = std::make_unique<node>(ast::evSpecialFunction, function);
    std::size_t at = 0;
    for (node const* value : children_of(positional.get())) {
        if (at == names.size() || names[at] == nullptr)
            break;
        result->add_child(named(names[at++], copy_value(*value)));
    }
    take_all(*result, owned_keywords.release());
    return result.release();
}

node* corner_point(isspice_driver& driver, node* list, node* time, node* value) {
    node_ptr owned_time(time);
    node_ptr owned_value(value);
    list = append(list, named(driver.get_pwl_tname(), owned_time.release()));
    list = append(list, named(driver.get_pwl_vname(), owned_value.release()));
    driver.new_pwl_data_point();
    return list;
}

node* model_form(isspice_driver& driver, node* element, std::string* model,
                 granite::parser::info* where, value_words const& words, node* value,
                 node* parameters) {
    node_ptr result(element);
    std::unique_ptr<granite::parser::info> location(where);
    node_ptr owned_value(value);
    node_ptr owned_parameters(parameters);
    std::string const name = text(model);
    if (!name.empty() && (name.front() == 'p' || name.front() == 'P')) {
        result->add_child(
            named("pparam", expression_field(driver, new_text(name), location.release())));
        add_device(*result, words.device);
    } else {
        result->add_child(ast::evInstanceMaster, name);
    }
    result->add_child(named(words.parameter, owned_value.release()));
    take_all(*result, owned_parameters.release());
    return result.release();
}

node* user_function(isspice_driver& driver, std::string* name, node* arguments, std::string* body) {
    node_ptr owned_arguments(arguments);
    auto result = std::make_unique<node>(ast::evFunction, lower(name));
    for (node const* argument : children_of(owned_arguments.get()))
        result->add_child(ast::evFunctionArg, argument->get_value());
    std::string expression = text(body);
    driver.prepare_expression(expression);
    result->add_child(ast::evFunctionExpression, expression);
    return result.release();
}

node* include_statement(isspice_driver& driver, std::string* file, node* parameters,
                        location const& where) {
    node_ptr owned_parameters(parameters);
    std::string path = text(file);
    driver.prepare_quoted_string(path);
    path = osprey::os::expand_from_env(path);
    auto* framework = driver.get_granite_parser();
    if (framework)
        path = framework->resolve_path(path);
    auto result = std::make_unique<node>(ast::evIncludeContainer, path);
    node* target = result->add_child(ast::evNetlistContainer, std::string());
    // The last SECTION parameter names the section.
    std::string section;
    for (node const* parameter : children_of(owned_parameters.get()))
        if (parameter->get_value() == "section" && parameter->has_children())
            section = (*parameter)[0]->get_value();
    if (framework) {
        bool const taken = section.empty()
                               ? framework->add_include(path, "isspice", target)
                               : framework->add_include_section(path, section, "isspice", target);
        if (!taken)
            driver.context_error(where, ".include path is invalid: " + path);
    }
    take_all(*result, owned_parameters.release());
    result->set_parser_info(isspice_driver::node_location(where));
    return result.release();
}

bool take_empty_value(isspice_driver& driver, std::string*& value, location const& where) {
    if (value != nullptr && !value->empty())
        return false;
    return_token_text(take(value));
    driver.context_error(where, "missing value");
    return true;
}

node* identifier_resistance(isspice_driver& driver, std::string* identifier,
                            granite::parser::info* where) {
    std::unique_ptr<granite::parser::info> owned_where(where);
    std::string value = text(identifier);
    driver.prepare_expression(value);
    std::size_t const gmin = value.rfind("/gmin");
    if (gmin != std::string::npos)
        value.erase(gmin);
    auto result = std::make_unique<node>(ast::evExpressionValue, value);
    result->set_parser_info(owned_where.release());
    return result.release();
}

node* assigned_capacitance(isspice_driver& driver, node* element, std::string* expression,
                           granite::parser::info* where) {
    node_ptr owned(element);
    std::unique_ptr<granite::parser::info> owned_where(where);
    std::string value = text(expression);
    driver.prepare_expression(value);
    if (value.find("v(") != std::string::npos) {
        owned->add_named_value("charge", ast::evIntegerValue, "0");
        node* function = owned->add_child(ast::evSpecialFunction, "equation");
        function->add_named_value("equation", ast::evExpressionValue, value);
        add_device(*owned, "nonlinear_capacitor");
        return owned.release();
    }
    auto capacitance = std::make_unique<node>(ast::evExpressionValue, value);
    capacitance->set_parser_info(owned_where.release());
    owned->add_child(named("c", capacitance.release()));
    add_device(*owned, "capacitor");
    return owned.release();
}

node* nonlinear_source(isspice_driver& driver, node* element, std::string* expression,
                       std::string const& master) {
    node_ptr owned(element);
    std::string value = text(expression);
    driver.prepare_expression(value);
    node* function = owned->add_child(ast::evSpecialFunction, "equation");
    function->add_named_value("equation", ast::evExpressionValue, value);
    add_device(*owned, master);
    return owned.release();
}

std::string voltage_control(node* plus, node* minus) {
    node_ptr const owned_plus(plus);
    node_ptr const owned_minus(minus);
    auto net = [](node const& pin) {
        return pin.has_children() ? pin[0]->get_value() : std::string();
    };
    return "v(" + net(*owned_plus) + "," + net(*owned_minus) + ")";
}

node* offset_gain_equation(isspice_driver& driver, node* offset, node* gain,
                           std::string const& control) {
    node_ptr const owned_offset(offset);
    node_ptr const owned_gain(gain);
    std::string equation =
        owned_offset->get_value() + "+" + owned_gain->get_value() + "*" + control;
    driver.prepare_expression(equation);
    auto function = std::make_unique<node>(ast::evSpecialFunction, "equation");
    function->add_named_value("equation", ast::evExpressionValue, equation);
    return function.release();
}

std::string native_option(std::string name) {
    if (name == "abstol")
        return "iabstol";
    if (name == "vntol")
        return "vabstol";
    if (name == "itl4")
        return "analysis::transient::maxiters";
    if (name == "method")
        return "analysis::transient::method";
    if (name == "tres")
        return "analysis::transient::tres";
    return name;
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
        if (at == 3)
            break;
        sweep->add_child(named(csNames[at++], copy_value(*value)));
    }
    return result.release();
}

node* dc_sweep(std::string* variable, node* start, node* stop, node* step) {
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

node* transient_analysis(node* values, node* parameters) {
    node_ptr owned_values(values);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(ast::evAnalysis, "transient");
    static char const* const csNames[] = {"tstep", "tstop", "tstart", "tmax", "tshift", "tmin"};
    std::size_t at = 0;
    // A seventh value and later ones are dropped.
    for (node const* value : children_of(owned_values.get())) {
        if (at == std::size(csNames))
            break;
        result->add_child(named(csNames[at++], copy_value(*value)));
    }
    take_all(*result, owned_parameters.release());
    return result.release();
}

} // namespace granite_parser_implementation::grammar

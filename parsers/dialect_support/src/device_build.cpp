/*
 * Builds the syntax tree nodes for model, subcircuit and device statements out of the pieces a
 * grammar rule has collected. Pieces arrive as raw pointers and go into owning pointers, and a
 * finished node is released to the caller, who then owns it. Lists made by the model helpers are
 * merged into their statement by model_statement, which can also rename the master once the
 * parameters are in place. Statements get their source position last, just before they are
 * returned.
 */
#include "granite/dialect_support/device_build.h"

#include "granite/dialect_support/spice_driver.h"

#include <iostream>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// Whether any vc1, vc2, il1 or il2 of the model is written other than "0".
bool has_nonlinear_coefficient(node const& model) {
    for (std::size_t i = 0, count = model.child_count(); i < count; ++i) {
        node const* child = model.child(i);
        if (child == nullptr || child->get_type() != ast::evNamedValue || !child->has_children())
            continue;
        std::string const& name = child->get_value();
        // The comparison is on text, not on numbers: a vc1 of "0.0" counts as a coefficient, "0"
        // does not.
        if ((name == "vc1" || name == "vc2" || name == "il1" || name == "il2") &&
            (*child)[0]->get_value() != "0")
            return true;
    }
    return false;
}

} // namespace

// Returns a list rather than a single node because the type is optional: a null type leaves the
// master alone in it. model_statement merges the list into the model.
node* model_kind(char const* master, char const* type) {
    node_ptr list(collector(new node(ast::evModelMaster, std::string(master))));
    if (type != nullptr)
        list->add_child(ast::evModelType, std::string(type));
    return list.release();
}

node* model_parameter(std::string* name, node* values, et_model_parameter_form form) {
    node_ptr owned_values(values);
    std::string parameter = text(name);
    // In the device form the level becomes a node of its own that keeps just the text of the first
    // value, or an empty text when there is none. The value list is freed on return.
    if (form == evModelParameterDevice && parameter == "level") {
        node const* first =
            owned_values && owned_values->child_count() > 0 ? owned_values->child(0) : nullptr;
        return new node(ast::evModelLevel, first ? first->get_value() : std::string());
    }
    // The two spellings are mapped to tnom and temp in every form but the line form, which keeps
    // the name as written.
    if (form != evModelParameterLine) {
        if (parameter == "t_measured")
            parameter = "tnom";
        else if (parameter == "t_abs")
            parameter = "temp";
    }
    // The list of values becomes the named value: a model library has millions of them.
    if (!owned_values)
        owned_values.reset(collector());
    // The values stay where they are, as children, while the list node gets a new type and name. A
    // parameter without a list starts from an empty collector and so ends up with no children.
    owned_values->set_type(ast::evNamedValue);
    owned_values->set_value(parameter);
    return owned_values.release();
}

// A parameter given by name alone counts as switched on, so it is stored as if it had been written
// with the value 1.
node* model_flag(char const* name) {
    auto result = std::make_unique<node>(ast::evNamedValue, std::string(name));
    result->add_child(ast::evIntegerValue, std::string("1"));
    return result.release();
}

node* model_statement(node* model, node* kind, node* parameters, location const& where,
                      bool promote) {
    node_ptr result(model);
    node_ptr owned_kind(kind);
    node_ptr owned_parameters(parameters);
    // Kind and parameters have to be merged before the promotion below, which looks for the master
    // and the coefficients among the direct children of the result.
    take_all(*result, owned_kind.release());
    take_all(*result, owned_parameters.release());
    // Turns a linear capacitor or inductor model into its nonlinear kind: a capacitor with vc1=0.1
    // becomes nonlinear_capacitor, one with vc1=0 keeps its name. If there are several masters,
    // the text of the last decides and the first is renamed.
    if (promote) {
        node* first_master = nullptr;
        std::string master;
        for (std::size_t i = 0, count = result->child_count(); i < count; ++i) {
            node* child = result->child(i);
            if (child == nullptr || child->get_type() != ast::evModelMaster)
                continue;
            if (first_master == nullptr)
                first_master = child;
            master = child->get_value();
        }
        if (first_master != nullptr && has_nonlinear_coefficient(*result)) {
            if (master == "capacitor")
                first_master->set_value("nonlinear_capacitor");
            else if (master == "inductor")
                first_master->set_value("nonlinear_inductor");
        }
    }
    result->set_parser_info(dialect_driver::node_location(where));
    return result.release();
}

// Copies each parameter into a new node of the requested type with its first value as a string
// child. A parameter without a value gets an empty string, so an entry has a child in either case.
// The source list is freed on return.
node* text_parameters(node* parameters, et_node_type item) {
    node_ptr const owned(parameters);
    node_ptr result(collector());
    for (node const* parameter : children_of(owned.get())) {
        std::string const value =
            parameter->has_children() ? (*parameter)[0]->get_value() : std::string();
        node* entry = result->add_child(item, parameter->get_value());
        entry->add_child(ast::evStringValue, value);
    }
    return result.release();
}

node* subcircuit(node* header, node* body, node* ends, location const& header_where) {
    node_ptr result(header);
    node_ptr owned_body(body);
    node_ptr const owned_ends(ends);
    take_all(*result, owned_body.release());
    std::unique_ptr<granite::parser::info_netlist> where(
        dialect_driver::node_location(header_where));
    if (auto const* end =
            dynamic_cast<granite::parser::info_netlist const*>(owned_ends->get_parser_info())) {
        where->set_lines(where->get_first_line(), end->get_last_line());
        where->set_columns(where->get_first_column(), end->get_last_column());
    }
    result->set_parser_info(where.release());
    return result.release();
}

node* temperature_parameter(std::string* name) {
    // The name is not used, but the function owns it and has to take it over.
    token_text const dropped(name);
    std::cout << "Warning: PARAMETER statements with temperature coefficients are not supported."
              << std::endl;
    // An empty list instead of null lets the calling rule go on with a normal node.
    return collector();
}

node* semiconductor_head(spice_driver& driver, std::string* name, node* first, node* second,
                         node* third, node* fourth) {
    // Taken over before the element is built, so that an exception on the way does not leak them.
    node_ptr owned_third(third);
    node_ptr owned_fourth(fourth);
    driver.set_keyword_mode(true);
    node_ptr result(element_base(name, first, second));
    result->add_child(owned_third.release());
    // The fourth node is optional, so devices with three and with four terminals share this
    // function; the third is added without a test.
    if (owned_fourth)
        result->add_child(owned_fourth.release());
    return result.release();
}

void add_model(node& instance, std::string* model) {
    instance.add_child(ast::evInstanceMaster, text(model));
}

void add_model_alias(dialect_driver& driver, node& instance, std::string* alias) {
    // The alias is prepared in place on a local copy, and the prepared text is what the instance
    // stores.
    std::string prepared = text(alias);
    driver.prepare_expression(prepared);
    instance.add_child(ast::evInstanceMasterAlias, prepared);
}

node* device_statement(node* instance, node* area, node* parameters, location const& where,
                       bool mosfet) {
    node_ptr result(instance);
    node_ptr owned_area(area);
    node_ptr owned_parameters(parameters);
    // A null area means none was written, and then no "area" entry appears. When present it comes
    // ahead of the other parameters.
    if (owned_area)
        result->add_child(named("area", owned_area.release()));
    take_all(*result, owned_parameters.release());
    if (mosfet)
        result->add_named_value("granite::unit", ast::evStringValue, "m");
    result->set_parser_info(dialect_driver::node_location(where));
    return result.release();
}

node* controlled_source(node* instance, node* middle, node* parameters, char const* device,
                        location const& where) {
    node_ptr result(instance);
    node_ptr owned_middle(middle);
    node_ptr owned_parameters(parameters);
    // An unnamed netlist container is a plain list, so its contents go into the instance directly.
    // Another kind of node is one unit and is added whole; a null middle adds nothing.
    if (owned_middle && owned_middle->get_type() == ast::evNetlistContainer &&
        owned_middle->get_value().empty())
        take_all(*result, owned_middle.release());
    else if (owned_middle)
        result->add_child(owned_middle.release());
    take_all(*result, owned_parameters.release());
    add_device(*result, device);
    result->set_parser_info(dialect_driver::node_location(where));
    return result.release();
}

} // namespace granite_parser_implementation::grammar

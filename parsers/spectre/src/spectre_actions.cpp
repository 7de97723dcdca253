/*
 * Builds syntax tree nodes from the pieces the grammar has recognised: statements become devices,
 * options or ignorable nodes depending on the class of their master word, and values become typed
 * nodes. Nodes and texts come in as raw owning pointers, are consumed, and the finished node goes
 * back to the caller as a raw owning pointer. An expression grows as plain text held by the
 * driver; its node stays empty until finish_value prepares the whole text once, so that call has
 * to come before the value is read from the tree. Includes and spice blocks hand the running
 * parser an empty anchor node that stays inside the returned container.
 */
#include "spectre_actions.h"

#include "spectre_driver.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

#include <array>
#include <string_view>

namespace granite_parser_implementation {

namespace grammar {

namespace ast = granite::ast;

namespace {

// The master word's text, the word freed.
std::string master_text(std::string* master) {
    return text(master);
}

node* ignorable(std::string const& word) {
    return new node(ast::evIgnoreNode, word);
}

void add_unit(node& instance) {
    instance.add_named_value("granite::unit", ast::evStringValue, "m");
}

// "options": evOption nodes of the parameters in a container, the instance name dropped;
// "scale" gives the instance scales instead, "scalem" the model scales, "scalefactor" both.
node* options(spectre_driver& driver, node* parameters, location const& where) {
    node_ptr list(parameters);
    // The result starts as an empty container, which is also what a statement without parameters
    // returns.
    node_ptr result(collector());
    if (!list || !list->has_children())
        return result.release();
    // The parameters are moved to a local node so that each can be owned and freed by its own loop
    // step.
    node empty;
    empty.take_children(*list);
    for (node* parameter : empty.get_children()) {
        node_ptr owned(parameter);
        std::string const& name = owned->get_value();
        // A scale parameter without a value has nothing to generate from and falls through to
        // become an ordinary option.
        if ((name == "scale" || name == "scalem" || name == "scalefactor") &&
            owned->has_children()) {
            if (name != "scalem")
                driver.generate_instance_scales(result.get(), (*owned)[0], where);
            // A factor refused for the instances is not reported twice.
            if (name == "scalem" || (name == "scalefactor" && !driver.saw_error()))
                driver.generate_model_scales(result.get(), (*owned)[0], where);
            continue;
        }
        // A new node is needed because the type changes to evOption; the values are moved over,
        // not copied.
        auto* option = new node(ast::evOption, owned->get_value());
        if (owned->has_children())
            option->take_children(*owned);
        result->add_child(option);
    }
    // Each child was already freed by its loop step, so the list is emptied before its node is
    // destroyed.
    empty.get_children().clear();
    return result.release();
}

// "analogmodel": the master named by the last "modelname" parameter that has a value (an
// alias when that value may be an expression), else "analogmodel".
node* analog_model(spectre_driver& driver, node* instance, node* pins, node* parameters) {
    // The parameters are only read while the master is searched and then move to the instance as a
    // whole, so "modelname" itself stays among them. The pins are null for a statement that has
    // none.
    node_ptr owned(instance);
    node_ptr list(parameters);
    std::string master = "analogmodel";
    bool alias = false;
    if (list && list->has_children()) {
        for (node* parameter : list->get_children()) {
            if (parameter->get_type() != ast::evNamedValue ||
                parameter->get_value() != "modelname" || !parameter->has_children())
                continue;
            node const* value = (*parameter)[0];
            master = value->get_value();
            // The flag follows the same parameter as the name, so with two "modelname" values the
            // last decides both. A value made by name_value gives an alias, a plain string a
            // master.
            alias = value->get_type() == ast::evStringButMightBeExpressionValue;
        }
    }
    // The quotes have to go before the name is stored, since the child added below gets the text
    // as it is then.
    driver.prepare_quoted_string(master);
    take_all(*owned, pins);
    take_all(*owned, list.release());
    owned->add_child(alias ? ast::evInstanceMasterAlias : ast::evInstanceMaster, master);
    owned->add_child(ast::evInstanceMasterType, "discover");
    add_unit(*owned);
    return owned.release();
}

} // namespace

void add_to_netlist(spectre_driver& driver, node* item) {
    // Taking ownership first means that an item with no tree to join is freed here.
    node_ptr owned(item);
    if (auto* top = driver.get_ast_node())
        top->add_child(owned.release());
}

void set_location(node* statement, location const& first, location const& last) {
    // A null statement is accepted, so the caller need not check whether a rule produced a node.
    if (statement != nullptr)
        statement->set_parser_info(spectre_driver::node_location(first, last));
}

// The children are added in a fixed order: pins, parameters, master, master type, unit. Pins and
// parameters may be null, as for a bare statement.
node* complete_device(node* instance, node* pins, node* parameters, std::string const& master) {
    node_ptr owned(instance);
    take_all(*owned, pins);
    take_all(*owned, parameters);
    owned->add_child(ast::evInstanceMaster, master);
    owned->add_child(ast::evInstanceMasterType, "discover");
    add_unit(*owned);
    return owned.release();
}

node* bare_statement(spectre_driver& driver, node* name, std::string* master,
                     location const& where) {
    // Owning the name from the start frees it on the paths that return an ignorable node and never
    // use it.
    node_ptr owned(name);
    std::string const word = master_text(master);
    std::string const kind = spectre_driver::check_for_master_variant(word);
    if (kind == "analysis") {
        driver.context_warning(where, "Analysis statements are not supported.");
        return ignorable(word);
    }
    if (kind == "control")
        return word == "options" ? collector() : ignorable(word);
    // An "analogmodel" word also ends here: without parameters there is no "modelname" to read, so
    // the word itself becomes the master.
    return complete_device(owned.release(), nullptr, nullptr, word);
}

node* statement_with_parameters(spectre_driver& driver, node* name, std::string* master,
                                node* parameters, location const& where) {
    // Name and parameters are both owned before the word is classified; each branch releases just
    // what it passes on, and the rest is freed on return.
    node_ptr owned(name);
    node_ptr list(parameters);
    std::string const word = master_text(master);
    std::string const kind = spectre_driver::check_for_master_variant(word);
    if (kind == "analysis")
        return ignorable(word);
    if (kind == "control")
        return word == "options" ? options(driver, list.release(), where) : ignorable(word);
    if (kind == "analogmodel")
        return analog_model(driver, owned.release(), nullptr, list.release());
    return complete_device(owned.release(), nullptr, list.release(), word);
}

node* device_with_pins(spectre_driver& driver, node* name, node* pins, std::string* master,
                       node* parameters) {
    // All three nodes are owned first because the analysis branch uses none of them and returns a
    // new node made from the word alone.
    node_ptr owned(name);
    node_ptr pin_list(pins);
    node_ptr list(parameters);
    std::string const word = master_text(master);
    std::string const kind = spectre_driver::check_for_master_variant(word);
    if (kind == "analysis") {
        node* result = ignorable(word);
        add_unit(*result);
        return result;
    }
    if (kind == "analogmodel")
        return analog_model(driver, owned.release(), pin_list.release(), list.release());
    return complete_device(owned.release(), pin_list.release(), list.release(), word);
}

node* model_group(std::string const& name, std::string const& type, node* bins,
                  granite::parser::info_netlist* where) {
    node_ptr list(bins);
    std::unique_ptr<granite::parser::info_netlist> location(where);
    node_ptr result(collector());
    // The select node is the first child, ahead of the bins, and is filled while they are added.
    // It is a separate heap node, so the pointer stays good as the container grows.
    node* select = result->add_child(ast::evModelSelect, name);
    select->set_parser_info(location.release());
    if (list && list->has_children()) {
        for (node const* bin : list->get_children()) {
            // The bin is copied, which leaves the original for the list to free. For the model
            // "nch" a bin "1" becomes "nch_bin_1", and the same name goes into the select node so
            // that the two match.
            node* copy = result->add_child(*bin);
            copy->add_child(ast::evModelMaster, type);
            std::string const bin_name = name + "_bin_" + bin->get_value();
            copy->set_value(bin_name);
            select->add_child(ast::evStringValue, bin_name);
        }
    }
    return result.release();
}

node* model_bin(std::string* name, node* parameters) {
    auto* bin = new node(ast::evModel, text(name));
    // The parameters move directly under the model node; model_group later adds the type behind
    // them.
    take_all(*bin, parameters);
    return bin;
}

node* subcircuit_head(std::string* name, node* names) {
    node_ptr list(names);
    auto* head = new node(ast::evSubcircuit, text(name));
    // Just the text of each entry is used for a pin; the entries themselves are freed with the
    // list.
    if (list && list->has_children())
        for (node const* entry : list->get_children())
            head->add_pin(entry->get_value());
    return head;
}

std::string* joined(std::string* first, std::string* second) {
    // The first text is taken in its own statement so that the order of the two parts is fixed.
    std::string out = text(first);
    out += text(second);
    return new_text(std::move(out));
}

std::string* call_text(std::string* first, std::string* inner, char const* close,
                       std::string* tail) {
    std::string out = text(first);
    out += '(';
    out += text(inner);
    out += close;
    out += text(tail);
    return new_text(std::move(out));
}

std::string spaced(std::string first, std::string second) {
    first += ' ';
    first += second;
    return first;
}

node* name_value(spectre_driver& driver, std::string text, location const& where) {
    // Unlike the joined expressions, a name is prepared at once and has no pending text;
    // value_text then reads it from the node.
    driver.prepare_expression(text);
    auto* value = new node(ast::evStringButMightBeExpressionValue, text);
    value->set_parser_info(spectre_driver::node_location(where));
    return value;
}

node* number(spectre_driver& driver, std::string* text) {
    // The parameter hides the function of the same name, hence the qualified call.
    std::string value = grammar::text(text);
    // The text is rewritten in place before the node is made, and the result tells whether a scale
    // letter was applied.
    bool const scaled = driver.prepare_number(value);
    return new node(scaled ? ast::evDoubleValue : ast::evIntegerValue, value);
}

node* floating(spectre_driver& driver, std::string* text) {
    std::string value = grammar::text(text);
    (void)driver.prepare_number(value);
    return new node(ast::evDoubleValue, value);
}

node* exponential(spectre_driver& driver, std::string* text) {
    std::string value = grammar::text(text);
    driver.prepare_exp_number(value);
    return new node(ast::evDoubleValue, value);
}

std::string value_text(spectre_driver& driver, node* value) {
    node_ptr owned(value);
    std::string out;
    // Pending text is tried first because the value of an unfinished expression node is empty.
    // Taking it removes it from the driver, after which the node can be freed; a null value gives
    // an empty text.
    if (owned && !driver.take_pending_text(owned.get(), out))
        out = owned->get_value();
    return out;
}

namespace {

// A new expression of the text, pending until finish_value.
node* pending_expression(spectre_driver& driver, std::string text) {
    // The text is kept with the driver and not in the node, so a larger expression can take it
    // over and extend it before anything is prepared.
    auto* expression = new node(ast::evExpressionValue, std::string());
    driver.set_pending_text(expression, std::move(text));
    return expression;
}

} // namespace

// Joins the two sides as text, with no parentheses added: "a+b", "*" and "c" give "a+b*c".
node* operation(spectre_driver& driver, node* left, char const* op, node* right) {
    // The right side is owned while the left one is read, so it is not lost if that step throws.
    node_ptr owned_right(right);
    std::string out = value_text(driver, left);
    std::string const second = value_text(driver, owned_right.release());
    out += op;
    out += second;
    // Just the appended part is counted, since the left text is extended and not built anew. In
    // wrapped and call the whole result is counted because it is assembled from its parts.
    driver.count_expression_work(std::string_view(op).size() + second.size());
    return pending_expression(driver, std::move(out));
}

node* wrapped(spectre_driver& driver, char const* before, node* value, char const* after,
              std::string* tail) {
    std::string inner = value_text(driver, value);
    std::string const end = text(tail);
    std::string out;
    // The extra room is for the texts before and after; longer ones would merely make the string
    // grow.
    out.reserve(inner.size() + end.size() + 4);
    out += before;
    out += inner;
    out += after;
    out += end;
    driver.count_expression_work(out.size());
    return pending_expression(driver, std::move(out));
}

node* call(spectre_driver& driver, std::string* name, std::string* arguments, std::string* tail) {
    std::string out = text(name);
    out += '(';
    out += text(arguments);
    out += ')';
    out += text(tail);
    driver.count_expression_work(out.size());
    return pending_expression(driver, std::move(out));
}

node* finish_value(spectre_driver& driver, node* value) {
    node_ptr owned(value);
    std::string text;
    // A value without pending text, such as a number or a name, passes through unchanged, and so
    // does an expression that was already finished. A null value stays null.
    if (owned && driver.take_pending_text(owned.get(), text)) {
        driver.prepare_expression(text);
        owned->set_value(text);
    }
    return owned.release();
}

node* condition(spectre_driver& driver, node* value, location const& where) {
    // The value has to be non-null here. Its prepared text is copied into the conditional, and the
    // value node is freed on return.
    node_ptr finished(finish_value(driver, value));
    auto* conditional = new node(ast::evConditional, finished->get_value());
    conditional->set_parser_info(spectre_driver::node_location(where));
    return conditional;
}

node* function(std::string* name, node* arguments, node* body) {
    auto* result = new node(ast::evFunction, text(name));
    take_all(*result, arguments);
    // The body goes in after the arguments, which makes it the last child.
    result->add_child(body);
    return result;
}

node* language_switch() {
    node* result = ignorable("simulator");
    result->add_named_value("lang", ast::evStringValue, "spectre");
    return result;
}

node* unsupported(spectre_driver& driver, char const* keyword, location const& where) {
    driver.context_warning(where, std::string(keyword) + " statement is not supported.");
    return ignorable(keyword);
}

node* string_parameter(std::string const& name, std::string const& value) {
    auto* parameter = new node(ast::evNamedValue, name);
    parameter->add_child(ast::evStringValue, value);
    return parameter;
}

node* include_file(spectre_driver& driver, std::string* file, node* parameters, char const* dialect,
                   bool sections, location const& where) {
    node_ptr list(parameters);
    std::string section;
    // The section is read while the parameters are still in the list; with several, the last one
    // counts. When sections are off the parameter is not acted on but still ends up under the
    // include node.
    if (sections && list && list->has_children())
        for (node const* parameter : list->get_children())
            if (parameter->get_type() == ast::evNamedValue && parameter->get_value() == "section" &&
                parameter->has_children())
                section = (*parameter)[0]->get_value();
    std::string path = text(file);
    // The order matters: quotes come off first, then environment references are expanded, and just
    // then can the parser resolve the result to a path.
    driver.prepare_quoted_string(path);
    path = osprey::os::expand_from_env(path);
    auto* parser = driver.get_granite_parser();
    if (parser != nullptr)
        path = parser->resolve_path(path);
    node_ptr include(new node(ast::evIncludeContainer, path));
    // The anchor is the first child and belongs to the container; the parser gets a plain pointer
    // to it, so the container has to outlive that use.
    node* anchor = include->add_child(new node());
    if (parser != nullptr) {
        bool const accepted = section.empty()
                                  ? parser->add_include(path, dialect, anchor)
                                  : parser->add_include_section(path, section, dialect, anchor);
        // A refusal is reported but the container is still returned, so the statement keeps its
        // place in the tree.
        if (!accepted)
            driver.context_error(where, ".include path is invalid: " + path);
    }
    take_all(*include, list.release());
    return include.release();
}

node* spice_block(spectre_driver& driver, std::string* lines, location const& where) {
    std::string const text_lines = text(lines);
    // A location may have no file name; the block is then labelled with the line alone, as in
    // ":12".
    std::string const file = where.begin.filename != nullptr ? *where.begin.filename : "";
    auto const line = static_cast<std::uint64_t>(where.begin.line);
    node_ptr block(new node(ast::evIncludeContainer, file + ":" + std::to_string(line)));
    node* anchor = block->add_child(new node());
    // Without a running parser the text is not registered and the block holds just its empty
    // anchor.
    if (auto* parser = driver.get_granite_parser())
        if (!parser->add_include_string(text_lines, file, line, "voltaic3", anchor))
            driver.context_error(where, "included text is invalid: " + text_lines);
    return block.release();
}

} // namespace grammar

std::string syntax_error_message(spectre_parser::context const& context) {
    using kind = spectre_parser::symbol_kind;
    auto const name = [](spectre_parser::symbol_kind_type symbol) -> std::string {
        if (symbol == kind::S_YYUNDEF)
            return "$undefined";
        // A name with a comma keeps its quotes.
        if (symbol == kind::S_TOK_COMMA)
            return "\",\"";
        return spectre_parser::symbol_name(symbol);
    };
    // With no lookahead token there is nothing to name, so the message stays general.
    if (context.token() == kind::S_YYEMPTY)
        return "syntax error";
    std::string message = "syntax error, unexpected " + name(context.token());
    std::array<spectre_parser::symbol_kind_type, 4> expected{};
    // Bison returns 0 when more tokens are expected than fit in the array, so with five or more
    // the message ends after the unexpected token. With two it reads "syntax error, unexpected X,
    // expecting A or B".
    int const count = context.expected_tokens(expected.data(), static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i)
        message += (i == 0 ? ", expecting " : " or ") + name(expected[static_cast<std::size_t>(i)]);
    return message;
}

} // namespace granite_parser_implementation

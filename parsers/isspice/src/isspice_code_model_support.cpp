/*
 * Builds the syntax tree nodes for code models out of the pieces the grammar actions hand over as
 * raw pointers. Each builder first puts the nodes it consumes into owning pointers, so that they
 * are freed on every way out, then moves the children into the new node and releases that to the
 * caller. The order in which children are added is the order they have in the tree, so moving a
 * step changes the result. Model statements turn the given model node into a parameter set in
 * place; element lines build a new instance node.
 */
#include "isspice_code_model_support.h"

#include "isspice_driver.h"

#include <string>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// The children of the node (values of an entry, entries of a list, pins), taken out of it (it
// keeps an empty list).
std::vector<node_ptr> take_values(node& entry) {
    // Each child must be in an owning pointer before the entry's list is cleared: from then on the
    // vector alone holds the values, and those the caller does not release are deleted with it.
    std::vector<node_ptr> values;
    for (node* value : children_of(&entry))
        values.emplace_back(value);
    entry.clear_children();
    return values;
}

// A ground pin: an evPin holding the net "0".
node* ground_pin() {
    auto result = std::make_unique<node>(ast::evPin, std::string());
    result->add_child(ast::evStringValue, std::string("0"));
    return result.release();
}

// The net node of a pin (its first child), or null.
node* net_of(node& pin) {
    return pin.has_children() ? pin[0] : nullptr;
}

// Tops the list up to `count` pins at its end: two pins and a count of 4 add two ground pins. A
// list that already has `count` or more stays as it is.
void fill_with_ground(node& list, std::size_t count) {
    for (std::size_t have = children_of(&list).size(); have < count; ++have)
        list.add_child(ground_pin());
}

// The name of the internal model and the name of the entry that holds the table, for one kind of
// table.
struct table_words {
    char const* internal;
    char const* parameter;
};

table_words words_of(et_table_model table) {
    switch (table) {
    case evTableModelPwl:
        return {"pwl_basic_model", "xy_array"};
    case evTableModelPwl2:
        return {"pwl2_model", "xy_array"};
    case evTableModelDOsc:
        return {"pwl_d_osc_model", "cntl_freq_array"};
    case evTableModelSquare:
        break;
    }
    // The square model leaves the switch to get here, which gives the function a return value on
    // every path.
    return {"pwl_square_model", "cntl_freq_array"};
}

} // namespace

node* code_model_parameter(node* list, node* entry) {
    node_ptr owned_entry(entry);
    if (!owned_entry)
        return list;
    std::string const name = owned_entry->get_value();
    // Coefficients count down and cntl_pw_array counts up: three values of num_coeff become
    // num_coeff_2, num_coeff_1, num_coeff_0 in the order written, three of cntl_pw_array become
    // _0, _1, _2.
    bool const descending = name == "num_coeff" || name == "den_coeff";
    if (!descending && name != "cntl_pw_array")
        return append(list, owned_entry.release());
    std::vector<node_ptr> values = take_values(*owned_entry);
    std::size_t const count = values.size();
    for (std::size_t at = 0; at < count; ++at) {
        std::size_t const number = descending ? count - 1 - at : at;
        // The list is taken back from each append, since a null list gets its node there. An array
        // without values adds nothing, and the emptied entry is deleted on return.
        list = append(list, named(name + "_" + std::to_string(number), values[at].release()));
    }
    return list;
}

node* code_model_paramset(node* model, std::string* word, node* parameters, location const& where) {
    node_ptr result(model);
    node_ptr owned_parameters(parameters);
    // The node keeps the value it came with and changes only its type; the master goes in ahead of
    // the entries.
    result->set_type(ast::evParamset);
    result->add_child(ast::evInstanceMaster, "cm_" + lower(word));
    take_all(*result, owned_parameters.release());
    result->set_parser_info(isspice_driver::node_location(where));
    return result.release();
}

node* table_code_model(isspice_driver& driver, node* model, std::string* word, et_table_model table,
                       node* parameters, location const& where, location const& statement) {
    node_ptr paramset(model);
    node_ptr owned_parameters(parameters);
    std::string const kind = lower(word);
    table_words const words = words_of(table);
    paramset->set_type(ast::evParamset);
    paramset->add_child(ast::evInstanceMaster, "cm_" + kind);
    // The same word names the evModel built at the end, which ties the parameter set to its
    // internal model.
    paramset->add_named_value("pwl_model", ast::evStringValue, words.internal);

    auto function = std::make_unique<node>(ast::evSpecialFunction, std::string("pwl_model"));
    function->add_named_value("dimension", ast::evIntegerValue, "1");
    function->add_named_value("symmetry", ast::evStringValue, "no");
    function->add_named_value("source", ast::evStringValue, "cards");

    // The limits are the y values of the first and the last pair: only a table of whole pairs,
    // given once, has them (a second table would run the pair count on).
    std::vector<node_ptr> entries;
    if (owned_parameters)
        entries = take_values(*owned_parameters);
    // A first pass over the entries, because the limits depend on how many tables there are, which
    // must be known before any table is taken apart. The count goes up only for entries with the
    // table's name, and only the first of them sets first_count.
    std::size_t tables = 0;
    std::size_t first_count = 0;
    for (node_ptr const& entry : entries)
        if (entry->get_value() == words.parameter && tables++ == 0)
            first_count = children_of(entry.get()).size();
    bool const limits =
        table == evTableModelPwl2 && tables == 1 && first_count >= 2 && first_count % 2 == 0;

    std::size_t pairs = 0;
    std::string max_freq;
    for (node_ptr& entry : entries) {
        if (entry->get_value() != words.parameter) {
            paramset->add_child(entry.release());
            continue;
        }
        std::vector<node_ptr> const values = take_values(*entry);
        // Values are taken two at a time, x into val1_<n> and y into data_<n>: 0 1 5 9 gives
        // val1_0=0, data_0=1, val1_1=5, data_1=9. An odd last value gets a val1_ entry without a
        // data_ one and still counts as a pair. The number is not reset between tables, so a
        // second table goes on where the first ended.
        for (std::size_t at = 0; at < values.size(); ++pairs) {
            node const& x = *values[at++];
            function->add_named_value("val1_" + std::to_string(pairs), x.get_type(), x.get_value());
            if (at < values.size()) {
                node const& y = *values[at++];
                function->add_named_value("data_" + std::to_string(pairs), y.get_type(),
                                          y.get_value());
            }
        }
        if (limits) {
            // With the values 0 1 5 9 the lower limit is 1 and the upper limit 9. The check on
            // first_count guarantees that values[1] exists.
            paramset->add_named_value("lower_limit", ast::evDoubleValue, values[1]->get_value());
            paramset->add_named_value("upper_limit", ast::evDoubleValue,
                                      values.back()->get_value());
        }
        // The last value of the table; with several tables, a later one that has values replaces
        // the result of the earlier one.
        if (table == evTableModelSquare && !values.empty())
            max_freq = values.back()->get_value();
    }

    if (table == evTableModelPwl2 && !limits)
        driver.context_warning(statement, "pwl2 needs xy_array once, with an even number of at "
                                          "least two values: no lower_limit or upper_limit.");
    if (table == evTableModelSquare) {
        if (tables == 0)
            driver.context_warning(statement, "square without cntl_freq_array: no max_freq.");
        else
            paramset->add_named_value("max_freq", ast::evDoubleValue, max_freq);
    }
    // Added after the loop, when the pairs of all the tables have been counted.
    function->add_named_value("num_points", ast::evIntegerValue, std::to_string(pairs));

    node_ptr result(collector(paramset.release()));
    node* internal = result->add_child(ast::evModel, std::string(words.internal));
    internal->add_child(function.release());
    result->set_parser_info(isspice_driver::node_location(where));
    return result.release();
}

node* code_model_instance(std::string* name, node* pins, node* master, node* parameters,
                          location const& where) {
    node_ptr owned_pins(pins);
    node_ptr owned_master(master);
    // Held only so that the parameters are deleted on return.
    node_ptr const dropped(parameters);
    auto result = std::make_unique<node>(ast::evInstance, text(name));
    node_ptr flags(collector());
    std::size_t k = 0;
    for (node* pin : children_of(owned_pins.get())) {
        // Number 1 belongs to the ground pin that is put in after the first pin below, so the
        // second written pin gets number 2. The pins "~a b c" give inv_0=1, inv_1=0, inv_2=0 and
        // inv_3=0, and the instance's pins are a, 0, b, c.
        if (k == 1) {
            flags->add_named_value("inv_1", ast::evIntegerValue, "0");
            k = 2;
        }
        bool inverted = false;
        if (node* net = net_of(*pin); net != nullptr) {
            std::string const& value = net->get_value();
            if (!value.empty() && value.front() == '~') {
                net->set_value(value.substr(1));
                inverted = true;
            }
        }
        flags->add_named_value("inv_" + std::to_string(k), ast::evIntegerValue,
                               inverted ? "1" : "0");
        ++k;
    }
    // The pins in order, with the ground pin right after the first one.
    std::vector<node_ptr> given = take_values(*owned_pins);
    for (std::size_t i = 0; i < given.size(); ++i) {
        result->add_child(given[i].release());
        if (i == 0)
            result->add_child(ground_pin());
    }
    take_all(*result, owned_master.release());
    take_all(*result, flags.release());
    result->set_parser_info(isspice_driver::node_location(where));
    return result.release();
}

node* differential_code_model_instance(std::string* name, node* pins, node* bracketed, node* master,
                                       node* parameters, location const& where) {
    node_ptr owned_pins(pins);
    node_ptr owned_bracketed(bracketed);
    node_ptr owned_master(master);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(ast::evInstance, text(name));
    take_all(*result, owned_pins.release());
    take_all(*result, owned_bracketed.release());
    take_all(*result, owned_master.release());
    // Placed between the master and the written parameters, which follow it in their own order.
    result->add_named_value("v_or_i", ast::evIntegerValue, "1");
    take_all(*result, owned_parameters.release());
    result->set_parser_info(isspice_driver::node_location(where));
    return result.release();
}

node* vector_code_model_instance(std::string* name, node* first, node* second,
                                 bool second_bracketed, node* master, node* parameters) {
    node_ptr owned_first(first);
    node_ptr owned_second(second);
    node_ptr owned_master(master);
    node_ptr const dropped(parameters);
    auto result = std::make_unique<node>(ast::evInstance, text(name));
    // Counted before the lists are filled, as the ground pins must not be included: a last
    // bracketed list of two pins gives num_pins 2 although it ends up with four.
    std::size_t const written =
        children_of(second_bracketed ? owned_second.get() : owned_first.get()).size();
    fill_with_ground(*owned_first, 4);
    if (second_bracketed)
        fill_with_ground(*owned_second, 4);
    take_all(*result, owned_first.release());
    take_all(*result, owned_second.release());
    take_all(*result, owned_master.release());
    result->add_named_value("num_pins", ast::evIntegerValue, std::to_string(written));
    return result.release();
}

} // namespace granite_parser_implementation::grammar

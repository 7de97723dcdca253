/*
 * Builds the syntax-tree nodes for model statements and device lines out of pieces that arrive as
 * raw pointers. Arguments are put into owning holders on entry and the finished node is released
 * to the caller, so an early return frees whatever was collected. A plain device line is assembled
 * in steps: device_instance makes the node with its pins, then add_model_master and add_unit
 * append to that same node. The N-device, mtline and pwl_model builders do the whole job in one
 * call; they check counts as they go and, on refusal, put the reason in *error and return null.
 */
#include "device_support.h"

#include <granite/language/base.h>
#include <granite/language/framework.h>

#include <boost/container/small_vector.hpp>

#include <charconv>
#include <cstddef>
#include <memory>
#include <vector>

namespace granite_parser_implementation::grammar {

node* model_kind(std::string const& kind, std::string const& polarity) {
    node_ptr result(collector());
    result->add_child(granite::ast::evModelMaster, kind);
    if (!polarity.empty())
        result->add_child(granite::ast::evModelType, polarity);
    return result.release();
}

// A null field still gives a level node, with empty text.
node* model_level(node* value) {
    node_ptr owned(value);
    return new node(granite::ast::evModelLevel, owned ? owned->get_value() : std::string());
}

node* model_parameter(std::string* name, node* values) {
    node_ptr owned(values);
    std::string const parameter = text(name);
    // The match is on the exact lower-case text. Of "level = 3 4" only "3" is kept and the other
    // value is freed with `owned`; without any value the level text is empty.
    if (parameter == "level") {
        std::string level;
        if (owned && owned->has_children())
            level = (*owned)[0]->get_value();
        return new node(granite::ast::evModelLevel, level);
    }
    auto result = std::make_unique<node>(granite::ast::evNamedValue, parameter);
    take_all(*result, owned.release());
    return result.release();
}

node* flag_parameter(std::string const& name) {
    auto result = std::make_unique<node>(granite::ast::evNamedValue, name);
    result->add_child(granite::ast::evIntegerValue, "1");
    return result.release();
}

node* keyword_pin(std::string* word) {
    return pin(new_text(lower(word)));
}

namespace {

// Not a new text, nor its key worked out anew, at every device line.
granite::ast::fixed_text const& model_word() {
    // A function-local static is built on the first call, so its use does not depend on the order
    // in which static objects of different files are initialised. The same goes for the two texts
    // below.
    static granite::ast::fixed_text const fsModel("model");
    return fsModel;
}

granite::ast::fixed_text const& unit_name() {
    static granite::ast::fixed_text const fsUnit("granite::unit");
    return fsUnit;
}

granite::ast::fixed_text const& unit_value() {
    static granite::ast::fixed_text const fsMicrometre("um");
    return fsMicrometre;
}

std::string const csNoText;

// The master, its kind and the unit, which follow the pins of every device line.
constexpr std::size_t csDeviceParts = 3;

} // namespace

node* device_instance(std::string* name, std::initializer_list<node*> pins) {
    // Own every pin first, so that nothing leaks when a node cannot be made; in place, as a
    // device has a few pins.
    boost::container::small_vector<node_ptr, 8> owned;
    for (node* p : pins)
        owned.emplace_back(p);
    token_text const owned_name(name);
    auto result =
        std::make_unique<node>(granite::ast::evInstance, owned_name ? *owned_name : csNoText);
    // Room for the pins, the master, its kind and the unit at once, not grown child by child.
    (void)result->create_meta_children(pins.size() + csDeviceParts);
    // A null pin is skipped, not turned into an empty one, so the pins after it move up one place.
    // With four pins, room was made for 4 + 3 = 7 children.
    for (auto& p : owned)
        if (p)
            result->add_child(p.release());
    return result.release();
}

// The two children added here and the single one from add_unit are the three that csDeviceParts
// counts. Call it after device_instance, so that the pins come first in the node.
void add_model_master(node& instance, std::string* model) {
    token_text const owned(model);
    instance.add_child(granite::ast::evInstanceMaster, owned ? *owned : csNoText);
    instance.add_child(granite::ast::evInstanceMasterType, model_word());
}

void add_unit(node& instance) {
    auto unit = std::make_unique<node>(granite::ast::evNamedValue, unit_name());
    unit->add_child(granite::ast::evStringValue, unit_value());
    instance.add_child(unit.release());
}

namespace {

// The pins of the master device in the dialect's language, else in the base language, else none.
std::size_t master_pin_count(granite::language::framework const& languages,
                             std::string const& master) {
    // The caller must have checked that this language exists, as ndevice_instance does; only the
    // base language is tested here. The dialect is asked first, so its pin list wins when both
    // know the device.
    auto const& dialect = languages.get_language("voltaic3");
    if (dialect.has_device(master))
        return dialect.get_pins(master).size();
    if (languages.has_language("granite::base")) {
        auto const& core = languages.get_language("granite::base");
        if (core.has_device(master))
            return core.get_pins(master).size();
    }
    return 0;
}

} // namespace

node* ndevice_instance(std::string* name, node* pins, node* parameters, std::string* error) {
    node_ptr owned_pins(pins);
    node_ptr owned_parameters(parameters);
    std::string const element = text(name);
    // The device code is the second and third character of the element name: "nab7" gives "ab". A
    // one-letter name gives an empty code, and the test for an empty name keeps substr from
    // throwing on a start beyond the end.
    std::string const code = element.substr(element.empty() ? 0 : 1, 2);
    auto result = std::make_unique<node>(granite::ast::evInstance, element);

    auto const& languages = granite::language::framework::instance();
    if (!languages.has_language("voltaic3")) {
        *error = "Invalid language \"voltaic3\"";
        return nullptr;
    }
    auto const& dialect = languages.get_language("voltaic3");
    if (!dialect.has_n_device(code)) {
        *error = "Unknown Nxx device type \"" + code + "\"";
        return nullptr;
    }
    std::string const master = dialect.get_n_device_master(code);
    // A master that neither language knows counts as 0 pins, so the checks below then accept no
    // pin or a single one, which is read as a model name.
    std::size_t const needed = master_pin_count(languages, master);
    std::size_t const written =
        owned_pins && owned_pins->has_children() ? owned_pins->get_children().size() : 0;
    // With needed = 3, two written pins are refused, three select the master from the table, four
    // make the last one a model name, and five are refused.
    if (written < needed) {
        *error = "Not enough pins for Nxx device \"" + code + "\"";
        return nullptr;
    }
    if (written > needed + 1) {
        *error = "Too many pins for Nxx device \"" + code + "\"";
        return nullptr;
    }
    // These are copies: the written list keeps its own nodes and frees them on return. The index
    // stays in range because written >= needed was established above.
    for (std::size_t i = 0; i < needed; ++i)
        result->add_child(*(*owned_pins)[i]);
    if (written == needed + 1) {
        // The extra pin is not a connection; the value of its first child is the model's name, and
        // a pin without children gives an empty name.
        node const& model_pin = *(*owned_pins)[needed];
        result->add_child(granite::ast::evInstanceMaster,
                          model_pin.has_children() ? model_pin[0]->get_value() : "");
        result->add_child(granite::ast::evInstanceMasterType, "model");
    } else {
        result->add_child(granite::ast::evInstanceMaster, master);
        result->add_child(granite::ast::evInstanceMasterType, "device");
    }
    add_unit(*result);
    take_all(*result, owned_parameters.release());
    return result.release();
}

node* mtline_instance(std::string* name, node* pins, node* parameters, std::string* error) {
    node_ptr owned_pins(pins);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(granite::ast::evInstance, text(name));

    // Later "n" entries overwrite earlier ones. A last "n" without a value clears the text again,
    // which switches the naming by role off.
    std::string count_text;
    if (owned_parameters && owned_parameters->has_children())
        for (node const* entry : owned_parameters->get_children())
            if (entry->get_type() == granite::ast::evNamedValue && entry->get_value() == "n")
                count_text = entry->has_children() ? (*entry)[0]->get_value() : std::string();

    bool const has_pins = owned_pins && owned_pins->has_children();
    bool by_role = !count_text.empty() && has_pins;
    std::uint64_t conductors = 0;
    if (by_role) {
        // from_chars into an unsigned type refuses a minus sign and reports overflow through the
        // error code. The end pointer is compared as well, since "4x" would otherwise pass as 4.
        auto const [end, failure] =
            std::from_chars(count_text.data(), count_text.data() + count_text.size(), conductors);
        if (failure != std::errc() || end != count_text.data() + count_text.size()) {
            *error = "Invalid conductor count \"" + count_text + "\" for mtline device";
            return nullptr;
        }
        // A first pin that already holds a named value means that the pins carry their roles in
        // the source, so the list is taken over unchanged. Only the first pin is looked at.
        node const& first = *(*owned_pins)[0];
        if (first.has_children() && first[0]->get_type() == granite::ast::evNamedValue)
            by_role = false;
    }
    if (!by_role) {
        take_all(*result, owned_pins.release());
    } else {
        // For N = 2 the limit is six pins: (6 - 1) / 2 = 2 is accepted, while seven give 6 / 2 = 3
        // and are refused.
        auto const& written = owned_pins->get_children();
        // More than 2N + 2 pins are too many (written without overflow for any N).
        if (written.size() > 2 && (written.size() - 1) / 2 > conductors) {
            *error = "Too many pins for mtline device";
            return nullptr;
        }
        std::size_t index = 0;
        // Gives the next written pin the role and steps `index`; once the pins have run out it
        // does nothing. The new pin takes only the value text of the source pin's first child, and
        // the source stays in its list.
        auto role_pin = [&](std::string const& role) {
            if (index >= written.size())
                return;
            node const& source = *written[index++];
            auto p = std::make_unique<node>(granite::ast::evPin, std::string());
            p->add_named_value(role, granite::ast::evStringValue,
                               source.has_children() ? source[0]->get_value() : "");
            result->add_child(p.release());
        };
        // With N = 2 six pins become i1, i2, ir, o1, o2, or. With four they become i1, i2, ir, o1
        // and the remaining roles are left out. Testing `index` here also ends the loop early when
        // N is huge and few pins are written.
        for (std::uint64_t i = 1; i <= conductors && index < written.size(); ++i)
            role_pin("i" + std::to_string(i));
        role_pin("ir");
        for (std::uint64_t i = 1; i <= conductors && index < written.size(); ++i)
            role_pin("o" + std::to_string(i));
        role_pin("or");
    }
    take_all(*result, owned_parameters.release());
    result->add_child(granite::ast::evInstanceMaster, "mtline");
    result->add_child(granite::ast::evInstanceMasterType, "device");
    return result.release();
}

node* pwl_model(std::string* name, node* dimension, node* parameters, node* increments, node* data,
                std::string* error) {
    node_ptr owned_dimension(dimension);
    node_ptr owned_parameters(parameters);
    node_ptr owned_increments(increments);
    node_ptr owned_data(data);
    auto model = std::make_unique<node>(granite::ast::evModel, text(name));
    auto table = std::make_unique<node>(granite::ast::evSpecialFunction, "pwl_model");
    // This is not a refusal: the caller gets a model with an empty table and *error is left alone.
    // The parameters, increments and data are freed.
    if (!owned_dimension || owned_dimension->get_type() != granite::ast::evIntegerValue) {
        model->add_child(table.release());
        return model.release();
    }
    // A reference into the dimension node, last read before that node is handed to the table
    // below.
    std::string const& dimension_text = owned_dimension->get_value();
    std::uint64_t dimensions = 0;
    auto const [end, failure] = std::from_chars(
        dimension_text.data(), dimension_text.data() + dimension_text.size(), dimensions);
    if (failure != std::errc() || end != dimension_text.data() + dimension_text.size()) {
        *error = "Invalid PWL model dimension \"" + dimension_text + "\"";
        return nullptr;
    }
    table->add_child(named("dimension", owned_dimension.release()));
    take_all(*table, owned_parameters.release());

    // Copies type and value, so the increment and data nodes remain owned by their lists and are
    // freed at the end.
    auto add_entry = [&table](std::string const& entry, node const& value) {
        table->add_named_value(entry, value.get_type(), value.get_value());
    };
    // Stands in for an absent list, so that the walks below simply run zero times.
    node::children_type const no_values;
    auto const& values =
        owned_data && owned_data->has_children() ? owned_data->get_children() : no_values;

    if (!owned_increments) {
        // Point form: each group is one data value followed by `dimensions` coordinates. With two
        // dimensions, six values give data_0, val1_0, val2_0, data_1, val1_1, val2_1 and
        // num_points 2. A last group that is cut short still counts as a point.
        std::size_t at = 0;
        std::uint64_t group = 0;
        while (at < values.size()) {
            std::string const suffix = "_" + std::to_string(group);
            add_entry("data" + suffix, *values[at++]);
            for (std::uint64_t j = 1; j <= dimensions && at < values.size(); ++j)
                add_entry("val" + std::to_string(j) + suffix, *values[at++]);
            ++group;
        }
        table->add_named_value("num_points", granite::ast::evIntegerValue, std::to_string(group));
    } else {
        auto const& steps =
            owned_increments->has_children() ? owned_increments->get_children() : no_values;
        // Increments are read only when the list opens with the "incr1" marker; otherwise they are
        // passed over and just the data is stored.
        if (!steps.empty() && steps[0]->get_value() == "incr1") {
            std::size_t at = 0;
            // `stop` is the marker that ends the current dimension's entries, so it has to run one
            // ahead of k: "incr2" while k is 1.
            std::string stop = "incr2";
            for (std::uint64_t k = 1; k <= dimensions && at < steps.size(); ++k) {
                ++at; // past the marker
                std::string const prefix = "incr" + std::to_string(k);
                std::uint64_t j = 0;
                // Entries come in threes. "incr1 0 5 1 incr2 ..." gives incr1_start0 = 0,
                // incr1_stop0 = 5, incr1_step0 = 1 and incr1_num = 1; a second triple before the
                // next marker would end in 1 instead of 0.
                while (at < steps.size() && steps[at]->get_value() != stop) {
                    for (char const* part : {"_start", "_stop", "_step"})
                        if (at < steps.size())
                            add_entry(prefix + part + std::to_string(j), *steps[at++]);
                    ++j;
                }
                table->add_named_value(prefix + "_num", granite::ast::evIntegerValue,
                                       std::to_string(j));
                if (stop == "incr2")
                    stop = "incr3";
                else if (stop == "incr3")
                    stop = "incr4";
            }
        }
        // In grid form every value is a data entry, and num_points is the plain number of values.
        for (std::size_t i = 0; i < values.size(); ++i)
            add_entry("data_" + std::to_string(i), *values[i]);
        table->add_named_value("num_points", granite::ast::evIntegerValue,
                               std::to_string(values.size()));
    }
    model->add_child(table.release());
    return model.release();
}

node* ibis_name(std::string const& parameter, std::string* name) {
    auto result = std::make_unique<node>(granite::ast::evNamedValue, parameter);
    result->add_child(granite::ast::evStringValue, text(name));
    return result.release();
}

} // namespace granite_parser_implementation::grammar

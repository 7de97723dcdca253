// Building blocks of the grammar actions for models and semiconductor devices: model kinds,
// model parameters and the instance head of a device with its pins, master and unit.
#pragma once

#include "grammar_support.h"

#include <initializer_list>
#include <string>

namespace granite_parser_implementation::grammar {

// A collector of evModelMaster (kind) and, unless the polarity is empty, evModelType (polarity).
[[nodiscard]] node* model_kind(std::string const& kind, std::string const& polarity);
// evModelLevel holding the value text of the field; the field is freed.
[[nodiscard]] node* model_level(node* value);
// A general model parameter "name = values": "level" keeps only its first value's text as
// evModelLevel; any other name is a named value holding every value.
[[nodiscard]] node* model_parameter(std::string* name, node* values);
// A flag written alone: the named value holding evIntegerValue "1".
[[nodiscard]] node* flag_parameter(std::string const& name);

// A pin of the net named by a keyword's text (a word the scanner took for a keyword).
[[nodiscard]] node* keyword_pin(std::string* word);
// evInstance (element name) holding the pins in order; every pin is consumed.
[[nodiscard]] node* device_instance(std::string* name, std::initializer_list<node*> pins);
// evInstanceMaster (model name) and evInstanceMasterType "model".
void add_model_master(node& instance, std::string* model);
// The named value "granite::unit" holding evStringValue "um".
void add_unit(node& instance);

// The N-device instance: the pins the master device takes (copied from the written list), its
// master (the table's device, or the model named by one more pin), the unit and the parameters.
// Null when the statement is refused; the reason is then in *error.
[[nodiscard]] node* ndevice_instance(std::string* name, node* pins, node* parameters,
                                     std::string* error);

// The multi-conductor line: its pins (by role i1..iN, ir, o1..oN, or once the conductor count
// of the last "n" entry is known and the first pin is written by position), the parameters and
// the device. Null when the statement is refused; the reason is then in *error.
[[nodiscard]] node* mtline_instance(std::string* name, node* pins, node* parameters,
                                    std::string* error);

// The piecewise-linear table model: evModel (name) holding evSpecialFunction "pwl_model" with
// the dimension, the table parameters, the numbered increment entries (grid form, when
// `increments` is given) and data entries, and "num_points". A dimension that is not an integer
// leaves "pwl_model" empty; a negative one is refused (null, the reason in *error). The walks
// stop when the values run out.
[[nodiscard]] node* pwl_model(std::string* name, node* dimension, node* parameters,
                              node* increments, node* data, std::string* error);

// A named value holding evStringValue with the (already lower-cased) name.
[[nodiscard]] node* ibis_name(std::string const& parameter, std::string* name);

} // namespace granite_parser_implementation::grammar

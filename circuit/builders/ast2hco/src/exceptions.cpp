/*
 * Builds the exceptions for a bad condition, a bad number and a repeated supply node. The location
 * is kept in its own field and left out of the text. invalid_condition hands its base the bare
 * condition and keeps the prefixed sentence in message_.
 */
#include "granite/circuit/ast2hco/exceptions.h"

namespace granite::circuit::ast2hco {

invalid_condition::invalid_condition(std::string const& condition, std::string const& location)
    : granite::invalid_expression(condition),
      message_("granite::circuit::ast2hco::invalid_condition: Invalid condition: " + condition),
      condition_(condition), location_(location) {}

invalid_number::invalid_number(std::string const& text, std::string const& location)
    : osprey::invalid("granite::circuit::ast2hco::invalid_number: Not a number: " + text),
      text_(text), location_(location) {}

duplicate_supply::duplicate_supply(std::string const& node_name, std::string const& location)
    : duplicate("granite::circuit::ast2hco::duplicate_supply: Node named twice in a supply map: " +
                node_name),
      node_(node_name), location_(location) {}

} // namespace granite::circuit::ast2hco

/*
 * Keeps two data blocks, "Modifies" and "Values", attached through setters. The setters, debug and
 * free_data all reach them by those names, so a rename must be made in each.
 */
#include "wavxapi/context_measure.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_measure::context_measure(std::string const& context_name, std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "measure";
}

context_measure::~context_measure() = default;

context* context_measure::create_context(std::string const& context_name,
                                         std::string const& context_title) {
    return new context_measure(context_name, context_title);
}

void context_measure::set_modifies(data* block) {
    set_data("Modifies", block);
}

void context_measure::set_values(data* block) {
    set_data("Values", block);
}

// Counts "Modifies", not "Values", loading it if needed: a vector gives its length, a table its
// rows, a single value 1 and a missing block 0.
int context_measure::get_num_points() {
    return static_cast<int>(detail::element_count(detail::find_block(*this, "Modifies")));
}

void context_measure::debug(std::string const& indent) {
    std::cout << indent << "Context Measure [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Modifies", indent);
    debug_data_item("Values", indent);
}

void context_measure::free_data() {
    free_data_item("Modifies");
    free_data_item("Values");
}

} // namespace wavxapi

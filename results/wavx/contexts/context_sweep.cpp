/*
 * Base for contexts whose data runs along one swept variable. The axis is the block "SweepValues"
 * and the variable's name is the property "SweepVariable"; derived classes add their own blocks
 * and then call the debug and free_data here to cover the axis.
 */
#include "wavxapi/context_sweep.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_sweep::context_sweep(std::string const& context_name, std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "sweep";
}

context_sweep::~context_sweep() = default;

context* context_sweep::create_context(std::string const& context_name,
                                       std::string const& context_title) {
    return new context_sweep(context_name, context_title);
}

void context_sweep::set_sweep_values(data* block) {
    set_data("SweepValues", block);
}

int context_sweep::get_num_points() {
    data* block = detail::find_block(*this, "SweepValues");
    // A string axis counts as no points, the same as a missing one, so 0 does not prove that the
    // block is absent.
    if (block == nullptr || block->get_data_type() == data::data_string) {
        return 0;
    }
    return static_cast<int>(detail::element_count(block));
}

std::string context_sweep::get_sweep_variable() {
    return get_prop_string("SweepVariable");
}

void context_sweep::set_sweep_variable(std::string const& variable) {
    prop_set_val<std::string, prop::prop_string>("SweepVariable", variable);
}

void context_sweep::debug(std::string const& indent) {
    std::cout << indent << "Context Sweep [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  variable:  [" << get_sweep_variable() << "]" << std::endl;
    debug_data_item("SweepValues", indent);
}

void context_sweep::free_data() {
    free_data_item("SweepValues");
    // The axis goes first, then whatever the base context frees.
    context::free_data();
}

} // namespace wavxapi

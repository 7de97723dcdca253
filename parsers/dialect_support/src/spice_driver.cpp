/*
 * Generates the names for the points of a piecewise linear source. A stack holds the name of the
 * current block, and entering a repeat or a data block pushes a longer name built from the top
 * one. The point number restarts with each block change.
 */
#include "granite/dialect_support/spice_driver.h"

namespace granite_parser_implementation {

spice_driver::~spice_driver() = default;

void spice_driver::prepare_pwl_stack() {
    pwl_names_.assign(1, "r0b0");
    pwl_repeat_ = 0;
    pwl_point_ = 0;
    pwl_block_ = 0;
}

// The first repeat after prepare_pwl_stack is named r0b0_r1b1. Leaving it does not lower the
// counters, so a following repeat becomes r0b0_r2b2 and names stay distinct.
void spice_driver::enter_pwl_repeat() {
    pwl_point_ = 0;
    ++pwl_block_;
    ++pwl_repeat_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void spice_driver::leave_pwl_repeat() {
    pwl_point_ = 0;
    // The top block stays: an ENDREPEAT without its REPEAT is a syntax error already.
    if (pwl_names_.size() > 1)
        pwl_names_.pop_back();
}

void spice_driver::new_pwl_data_block() {
    pwl_point_ = 0;
    ++pwl_block_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void spice_driver::new_pwl_data_point() {
    ++pwl_point_;
}

std::string spice_driver::get_pwl_data_point_num() const {
    std::string number = std::to_string(pwl_point_);
    // Pads to three digits: 7 gives 007, while 1234 stays as it is.
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return number;
}

std::string spice_driver::get_pwl_tname() const {
    return get_pwl_repeat_name() + "_t" + get_pwl_data_point_num();
}

std::string spice_driver::get_pwl_vname() const {
    return get_pwl_repeat_name() + "_v" + get_pwl_data_point_num();
}

std::string spice_driver::get_pwl_repeat_name() const {
    return pwl_names_.empty() ? std::string("r0b0") : pwl_names_.back();
}

} // namespace granite_parser_implementation

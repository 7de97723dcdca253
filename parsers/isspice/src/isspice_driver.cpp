#include "isspice_driver.h"

#include "isspice_scanner.h"

#include <fstream>

namespace granite_parser_implementation {

isspice_driver::isspice_driver() = default;

isspice_driver::isspice_driver(granite::ast::node* node,
                               granite::parser::parser_base* framework_parser)
    : dialect_driver(node, framework_parser) {}

isspice_driver::~isspice_driver() = default;

bool isspice_driver::parse_stream(std::istream& in, std::string const& name) {
    return run_parse<isspice_scanner, isspice_parser>(*this, scanner_, in, name);
}

bool isspice_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return parse_stream(in, path);
}

void isspice_driver::prepare_expression(std::string& text) {
    dialect_driver::prepare_expression(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char const c : text) {
        if (c == '^')
            out += "**";
        else
            out += c;
    }
    text.swap(out);
}

void isspice_driver::prepare_pwl_stack() {
    pwl_names_.assign(1, "r0b0");
    pwl_repeat_ = 0;
    pwl_point_ = 0;
    pwl_block_ = 0;
}

void isspice_driver::enter_pwl_repeat() {
    pwl_point_ = 0;
    ++pwl_block_;
    ++pwl_repeat_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void isspice_driver::leave_pwl_repeat() {
    pwl_point_ = 0;
    // The top block stays: an ENDREPEAT without its REPEAT is a syntax error already.
    if (pwl_names_.size() > 1)
        pwl_names_.pop_back();
}

void isspice_driver::new_pwl_data_block() {
    pwl_point_ = 0;
    ++pwl_block_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void isspice_driver::new_pwl_data_point() {
    ++pwl_point_;
}

std::string isspice_driver::get_pwl_data_point_num() const {
    std::string number = std::to_string(pwl_point_);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return number;
}

std::string isspice_driver::get_pwl_tname() const {
    return get_pwl_repeat_name() + "_t" + get_pwl_data_point_num();
}

std::string isspice_driver::get_pwl_vname() const {
    return get_pwl_repeat_name() + "_v" + get_pwl_data_point_num();
}

std::string isspice_driver::get_pwl_repeat_name() const {
    return pwl_names_.empty() ? std::string("r0b0") : pwl_names_.back();
}

} // namespace granite_parser_implementation

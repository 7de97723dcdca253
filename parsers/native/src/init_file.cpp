/*
 * Makes tree nodes from the file names given as options of analysis statements. The file of an
 * rdinit option goes to the shared reader read_init_file, while other quoted names become a named
 * value with one string child, made ready by the driver first.
 */
#include "init_file.h"

#include "analysis_support.h"
#include "grammar_support.h"
#include "voltaic3_driver.h"

namespace granite_parser_implementation::grammar {

node* initial_condition_file(voltaic3_driver& driver, std::string* file_name,
                             voltaic3_parser::location_type const& where) {
    // One reading of initial-condition files for every analysis statement.
    return read_init_file(driver, file_name, where);
}

node* file_name_option(voltaic3_driver& driver, std::string const& name, std::string* file_name) {
    std::string value = text(file_name);
    driver.prepare_quoted_string(value);
    auto* option = new node(granite::ast::evNamedValue, name);
    option->add_child(granite::ast::evStringValue, value);
    return option;
}

} // namespace granite_parser_implementation::grammar

/*
 * Runs the shared parse helper with the native driver under one fixed name, which is why expected
 * locations start with t.vlt.
 */
#include "support/parse_support.h"

#include "voltaic3_driver.h"

namespace voltaic3_testing {

parse_result parse_netlist(std::string const& text, bool include) {
    return dialect_testing::parse_text<granite_parser_implementation::voltaic3_driver>(
        text, include, "t.vlt", "voltaic3");
}

parse_result parse_statements(std::string const& text) {
    return parse_netlist(text, true);
}

} // namespace voltaic3_testing

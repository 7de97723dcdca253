#include "support/parse_support.h"

#include "support/tree_dump.h"
#include "voltaic3_driver.h"

namespace voltaic3_testing {

std::string parse_result::tree(bool locations) const {
    return root ? dump_children(*root, dump_options{locations}) : std::string();
}

parse_result parse_netlist(std::string const& text, bool include) {
    parse_result result;
    message_capture capture;
    result.root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(result.root.get(), nullptr);
    driver.set_file_is_include(include);
    result.ok = driver.parse_string(text, "t.vlt");
    result.messages = capture.lines();
    return result;
}

parse_result parse_statements(std::string const& text) {
    return parse_netlist(text, true);
}

} // namespace voltaic3_testing

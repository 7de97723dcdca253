/*
 * Binds the shared dialect_testing helpers to the PSpice scanner, parser and driver, so that tests
 * can compare token dumps and parse results. Row checks take their trees from parse_statements,
 * which parses through parse_netlist and then lifts the statements out of a lone netlist
 * container.
 */
#include "support/pspice_support.h"

#include "pspice_driver.h"
#include "pspice_scanner.h"

namespace pspice_testing {

using granite_parser_implementation::pspice_parser;
using granite_parser_implementation::pspice_scanner;

std::vector<std::string> token_dump(std::string const& text, scan_options options) {
    return dialect_testing::token_dump<pspice_scanner, pspice_parser>(
        text, options, [](pspice_scanner& scanner, bool pins) { scanner.pins_complete = pins; });
}

std::string tokens(std::string const& text, scan_options options) {
    return dialect_testing::joined_tokens(token_dump(text, options));
}

parse_result parse_netlist(std::string const& text, bool include) {
    return dialect_testing::parse_text<granite_parser_implementation::pspice_driver>(
        text, include, "t.cir", "pspice");
}

parse_result parse_statements(std::string const& text) {
    parse_result result = parse_netlist(text, true);
    auto& root = *result.root;
    // Only a root whose single child is a netlist container is unwrapped; any other tree is
    // returned as it was parsed.
    if (root.has_children() && root.get_children().size() == 1 &&
        root[0]->get_type() == granite::ast::evNetlistContainer) {
        // The unique_ptr holds the container once the root has let go of it, so the emptied
        // container is deleted at the end of the block while its children live on under the root.
        std::unique_ptr<granite::ast::node> body(root[0]);
        root.clear_children();
        root.take_children(*body);
    }
    return result;
}

void check_rows(std::initializer_list<statement_row> rows) {
    dialect_testing::check_rows(rows,
                                [](std::string const& text) { return parse_statements(text); });
}

} // namespace pspice_testing

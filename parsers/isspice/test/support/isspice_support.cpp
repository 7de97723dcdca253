/*
 * Runs the IsSpice scanner and driver on in-memory text for tests. Scans go through the shared
 * token dump, and parses all go through parse_netlist, on which parse_statements and check_rows
 * build. Rows are thus compared against the unwrapped statement tree.
 */
#include "support/isspice_support.h"

#include "isspice_driver.h"
#include "isspice_scanner.h"

namespace isspice_testing {

using granite_parser_implementation::isspice_parser;
using granite_parser_implementation::isspice_scanner;

std::vector<std::string> token_dump(std::string const& text, scan_options options) {
    return dialect_testing::token_dump<isspice_scanner, isspice_parser>(
        text, options, [](isspice_scanner& scanner, bool pins) { scanner.keyword_mode = pins; });
}

std::string tokens(std::string const& text, scan_options options) {
    return dialect_testing::joined_tokens(token_dump(text, options));
}

parse_result parse_netlist(std::string const& text, bool include) {
    return dialect_testing::parse_text<granite_parser_implementation::isspice_driver>(
        text, include, "t.cir", "isspice");
}

parse_result parse_statements(std::string const& text) {
    parse_result result = parse_netlist(text, true);
    auto& root = *result.root;
    // Unwraps only when the container is the root's sole child; any other shape is returned as
    // parsed.
    if (root.has_children() && root.get_children().size() == 1 &&
        root[0]->get_type() == granite::ast::evNetlistContainer) {
        // Ownership passes to body before the root's list is cleared, so the statements survive
        // until take_children moves them up.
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

} // namespace isspice_testing

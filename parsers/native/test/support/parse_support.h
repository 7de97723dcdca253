// Parsing native netlist texts in tests: the driver runs over the text with a fresh node, and
// the tree, the result and the messages come back.
#pragma once

#include "support/message_capture.h"

#include <granite/ast/node.h>

#include <memory>
#include <string>
#include <vector>

namespace voltaic3_testing {

struct parse_result {
    bool ok = false;
    std::unique_ptr<granite::ast::node> root; // the node the statements went under
    std::vector<std::string> messages;        // "channel id args..." per message
    [[nodiscard]] std::string tree(bool locations = false) const;
};

// Parses the text as a main netlist (title first) or as an included file, named "t.vlt".
[[nodiscard]] parse_result parse_netlist(std::string const& text, bool include = false);
// An included file of the statements: for statement trees without a title and .END.
[[nodiscard]] parse_result parse_statements(std::string const& text);

} // namespace voltaic3_testing

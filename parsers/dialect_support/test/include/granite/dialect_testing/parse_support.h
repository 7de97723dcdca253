// Parsing netlist texts of a dialect in tests: the dialect's driver runs over the text with a
// fresh node, and the tree, the result and the messages come back.
#pragma once

#include "granite/dialect_testing/message_capture.h"
#include "granite/dialect_testing/tree_dump.h"

#include <granite/ast/node.h>

#include <memory>
#include <string>
#include <vector>

namespace dialect_testing {

struct parse_result {
    bool ok = false;
    std::unique_ptr<granite::ast::node> root; // the node the statements went under
    std::vector<std::string> messages;        // "channel id args..." per message
    [[nodiscard]] std::string tree(bool locations = false) const {
        return root ? dump_children(*root, dump_options{locations}) : std::string();
    }
};

// Driver: constructed from a node and a framework parser object (none here), with
// set_file_is_include and parse_string(text, name). The text is read as a main netlist (title
// first) or as an included file, named `name`, under an evLanguage node of the language.
template <class Driver>
[[nodiscard]] parse_result parse_text(std::string const& text, bool include,
                                      std::string const& name, std::string const& language) {
    parse_result result;
    message_capture capture;
    result.root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, language);
    Driver driver(result.root.get(), nullptr);
    driver.set_file_is_include(include);
    result.ok = driver.parse_string(text, name);
    result.messages = capture.lines();
    return result;
}

} // namespace dialect_testing

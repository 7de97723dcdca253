// Test helpers for everything that starts from a native netlist text: the text is parsed
// through a parse task with the native dialect plug-in (loaded from the build tree) and
// converted into a hierarchical database, and the messages sent meanwhile come back.
//
//   auto r = ast2hco_testing::convert_native("title\n.param a=1\n.end\n");
//   EXPECT_TRUE(r.parsed);
//   EXPECT_EQ(r.database->status.state, 0);
//   EXPECT_EQ(r.ids(), (std::vector<std::string>{}));
//
// Locations read "t.vlt[line:column-line:column]" for a text named "t.vlt".
#pragma once

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/testing/message_recorder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ast2hco_testing {

using message = osprey::testing::message;

// Records the packets sent on the parser, expression, hierarchy and expander channels while it
// lives.
class message_capture : public osprey::testing::message_recorder {
public:
    message_capture();

    [[nodiscard]] std::vector<message> const& all() const { return seen; }
    // Every message so far; the capture starts empty again.
    [[nodiscard]] std::vector<message> take() {
        std::vector<message> out;
        out.swap(seen);
        return out;
    }
};

// Loads the native dialect plug-in once (it registers the parser and the language "voltaic3");
// a missing plug-in fails the calling test.
void load_native_dialect();

// The parse tree of a native netlist text (a main netlist: title line first), or null when
// the parse failed. Messages go to whoever captures them.
[[nodiscard]] std::unique_ptr<granite::ast::node> parse_native(std::string const& text,
                                                               std::string const& name = "t.vlt");

struct conversion {
    bool parsed = false;
    std::unique_ptr<granite::circuit::hierarchical> database; // null when the parse failed
    std::vector<message> messages;                            // of the parse and the conversion

    [[nodiscard]] std::vector<std::string> ids() const;
    [[nodiscard]] std::vector<std::string> lines() const;
    // Only the messages of that channel.
    [[nodiscard]] std::vector<std::string> lines(std::string const& channel) const;
};

// The database of a conversion whose parse succeeded (the test fails otherwise, printing the
// messages).
[[nodiscard]] granite::circuit::hierarchical& database(conversion const& converted);

// Parses and converts the text (granite::ast_to_hco, pointer form).
[[nodiscard]] conversion convert_native(std::string const& text, std::string const& name = "t.vlt");
// Converts a tree that a test built or changed (reference form; the tree stays).
[[nodiscard]] conversion convert_tree(granite::ast::node& root);

// A language registered beside the native one ("plaincase"): the native dialect's table and
// expressions, but with the name-case and model-as-text flags clear (as for Spectre).
[[nodiscard]] std::string const& plain_case_language();

// A location printing file[line:first-line:last] for tree fixtures.
[[nodiscard]] granite::parser::info* location(std::string const& file, std::uint64_t line,
                                              std::uint64_t first_column,
                                              std::uint64_t last_column);

// What a scope holds under a name (its own entries only): "number 4700", "text abc",
// "maybe nch" (a text that may be an expression), "expr a*2", or "absent".
[[nodiscard]] std::string held(granite::scope const& scope, std::string const& name);

// The first node of the type in the tree (depth first), or null.
[[nodiscard]] granite::ast::node* find_node(granite::ast::node& root,
                                            granite::ast::et_node_type type);

} // namespace ast2hco_testing

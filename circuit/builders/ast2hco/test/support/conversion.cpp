/*
 * Turns netlist text or a hand-made tree into a hierarchical database and collects the messages
 * sent on the way. Text goes through parse_native, which loads the dialect plug-in and runs a
 * parse task, and then into ast_to_hco; a tree goes there directly. The outcome is a conversion,
 * whose messages are read through ids() and lines() and whose database tests inspect with held().
 * The plug-in and the registered languages are shared by the whole process, so each is set up
 * once, the plug-in first.
 */
#include "ast2hco_testing/conversion.h"

#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/language/framework.h>
#include <granite/parser/info_netlist.h>
#include <granite/parser/task.h>

#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace ast2hco_testing {

namespace {

// Four components with three levels each give twelve names, such as granite/hco/error. A message
// on another channel is not recorded, so an empty lines() speaks for these twelve only.
std::vector<std::string> granite_channels() {
    std::vector<std::string> out;
    for (char const* component : {"parser", "packet", "hco", "expander"}) {
        for (char const* level : {"info", "warn", "error"}) {
            out.push_back(std::string("granite/") + component + "/" + level);
        }
    }
    return out;
}

} // namespace

message_capture::message_capture() : message_recorder(granite_channels()) {}

void load_native_dialect() {
    // The result is kept for the process: after a failed load each later call fails its test as
    // well, without a new attempt.
    static bool const fsLoaded = [] {
        auto& manager = osprey::plugin_manager::instance();
        manager.set_search_path({OSPREY_TEST_PLUGIN_DIR});
        return manager.load_plugin("granite_parser_voltaic3");
    }();
    // ASSERT_TRUE leaves only this function, which must return void for it; the caller carries on
    // after the failure.
    ASSERT_TRUE(fsLoaded) << "the native dialect plug-in is not in " << OSPREY_TEST_PLUGIN_DIR;
}

// Null comes back both when the task does not take the text and when the parse itself gives no
// tree.
std::unique_ptr<granite::ast::node> parse_native(std::string const& text, std::string const& name) {
    load_native_dialect();
    granite::parser::task task;
    if (!task.add_netlist_string(text, name, "voltaic3")) {
        return nullptr;
    }
    return task.parse();
}

std::vector<std::string> conversion::ids() const {
    std::vector<std::string> out;
    for (auto const& m : messages) {
        out.push_back(m.id);
    }
    return out;
}

std::vector<std::string> conversion::lines() const {
    std::vector<std::string> out;
    for (auto const& m : messages) {
        out.push_back(m.text(false, " | "));
    }
    return out;
}

std::vector<std::string> conversion::lines(std::string const& channel) const {
    std::vector<std::string> out;
    for (auto const& m : messages) {
        // The whole channel name has to match; granite/hco alone selects nothing.
        if (m.channel == channel) {
            out.push_back(m.text(false, " | "));
        }
    }
    return out;
}

granite::circuit::hierarchical& database(conversion const& converted) {
    // A function that returns a reference cannot use ASSERT. The expectation records the failure
    // with the messages, and the exception below then ends the test before the null pointer is
    // used.
    EXPECT_TRUE(converted.parsed) << testing::PrintToString(converted.lines());
    if (!converted.database) {
        throw std::runtime_error("the netlist did not parse");
    }
    return *converted.database;
}

conversion convert_native(std::string const& text, std::string const& name) {
    conversion result;
    // The capture starts before the parse, so the messages of a failed parse are returned too.
    message_capture capture;
    std::unique_ptr<granite::ast::node> tree = parse_native(text, name);
    result.parsed = tree != nullptr;
    if (result.parsed) {
        result.database = std::make_unique<granite::circuit::hierarchical>();
        // The tree leaves the unique_ptr here, because the pointer form takes over a raw pointer
        // and sets it to null. From this line on nothing in this function frees the tree.
        granite::ast::node* root = tree.release();
        granite::ast_to_hco(root, *result.database);
        EXPECT_EQ(root, nullptr) << "the pointer form clears the caller's pointer";
    }
    result.messages = capture.take();
    return result;
}

conversion convert_tree(granite::ast::node& root) {
    // Loading comes before the capture, so what the plug-in may send while loading is not counted
    // as a message of the conversion.
    load_native_dialect();
    conversion result;
    message_capture capture;
    result.parsed = true;
    result.database = std::make_unique<granite::circuit::hierarchical>();
    granite::ast_to_hco(root, *result.database);
    result.messages = capture.take();
    return result;
}

std::string const& plain_case_language() {
    static std::string const fsName = [] {
        load_native_dialect();
        auto& registry = granite::language::framework::instance();
        // This is a copy, so clearing the flags leaves voltaic3 as it is for other tests. It needs
        // its own id, as values are stored by language id.
        granite::language::base description = registry.get_language("voltaic3");
        description.lower_case_names = false;
        description.model_expression_is_text = false;
        description.language_id = static_cast<granite::language::et_id>(7);
        registry.register_language("plaincase", description);
        return std::string("plaincase");
    }();
    return fsName;
}

granite::parser::info* location(std::string const& file, std::uint64_t line,
                                std::uint64_t first_column, std::uint64_t last_column) {
    // The one line number serves as first and last line. The object is allocated here and not
    // freed here.
    return new granite::parser::info_netlist(file, line, line, first_column, last_column);
}

std::string held(granite::scope const& scope, std::string const& name) {
    auto const* entry = scope.find_entry(name);
    if (entry == nullptr) {
        return "absent";
    }
    switch (entry->type) {
    // The stream prints six significant digits: 0.5 gives number 0.5, but 1234567 gives number
    // 1.23457e+06. Values that differ only further down look the same.
    case granite::scope::param::evDouble: {
        std::ostringstream os;
        os << "number " << scope.get_double(*entry);
        return os.str();
    }
    case granite::scope::param::evString:
        return "text " + scope.get_string(*entry);
    case granite::scope::param::evStringExpression:
        return "maybe " + scope.get_expression(*entry).get_text();
    case granite::scope::param::evExpression:
        return "expr " + scope.get_expression(*entry).get_text();
    default:
        return "other";
    }
}

granite::ast::node* find_node(granite::ast::node& root, granite::ast::et_node_type type) {
    if (root.get_type() == type) {
        return &root;
    }
    // A node without children is left here, before its children are asked for. The search takes a
    // node before its children and finishes one child's subtree before the next, so the match that
    // stands first in the text wins.
    if (!root.has_children()) {
        return nullptr;
    }
    for (granite::ast::node* child : root.get_children()) {
        if (child != nullptr) {
            if (auto* found = find_node(*child, type)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace ast2hco_testing

// The options walker on native netlists: number forms reach the registry as plain numbers,
// the command line keeps its values, repeated and unknown options are reported, and options
// statements inside skipped constructs have no effect.
#include "voltaic/simulation/ast/options_walker.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"

#include "ast2hco_testing/conversion.h"
#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

namespace {

struct walked {
    granite::status status;
    std::vector<std::string> messages;
};

// Parses the netlist and walks it with the options walker alone over the registry.
walked walk_options(std::string const& netlist, osprey::options& registry) {
    auto tree = ast2hco_testing::parse_native(netlist);
    EXPECT_NE(tree, nullptr) << netlist;
    walked out;
    if (!tree)
        return out;
    voltaic_test::message_capture capture;
    voltaic::output::transmitter transmitter;
    granite::ast::walker w;
    voltaic::ast::options_walker ow(w, out.status, registry, transmitter);
    w.walk_hierarchy(tree.get());
    out.messages = capture.lines();
    return out;
}

TEST(options_walker, values_in_netlist_number_forms) {
    struct row {
        char const* statement;
        char const* option;
        double expected; // read back as a double (integer options as int)
        bool integer;
        char const* why;
    };
    row const rows[] = {
        {".options itl1=2.9", "itl1", 2, true, "an integer option truncates toward zero"},
        {".options itl1=1.5k", "itl1", 1500, true,
         "scale suffixes are read before the registry sees the text"},
        {".options itl1=-3.7", "itl1", -3, true, "negative values keep their sign"},
        {".options gmin=1meg", "gmin", 1e6, false, "1meg reaches the registry as 1000000"},
        {".options gmin=0.1", "gmin", 0.1, false, "17 digits give back the same double"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        osprey::options reg;
        voltaic::register_options(reg);
        auto const out = walk_options(std::string("t\n") + r.statement + "\n.end\n", reg);
        EXPECT_EQ(out.status.state, 0);
        EXPECT_TRUE(out.messages.empty()) << out.messages.front();
        if (r.integer)
            EXPECT_EQ(reg.get_option_as<int>(r.option), static_cast<int>(r.expected));
        else
            EXPECT_EQ(reg.get_option_as<double>(r.option), r.expected);
        EXPECT_EQ(reg.find(r.option)->get_source(), osprey::option::appset);
    }
}

// Walks a hand-made tree with the options walker alone.
walked walk_tree(granite::ast::node& root, osprey::options& registry) {
    walked out;
    voltaic_test::message_capture capture;
    voltaic::output::transmitter transmitter;
    granite::ast::walker w;
    voltaic::ast::options_walker ow(w, out.status, registry, transmitter);
    w.walk_hierarchy(&root);
    out.messages = capture.lines();
    return out;
}

TEST(options_walker, an_entry_without_a_value_sets_0) {
    osprey::options reg;
    voltaic::register_options(reg);
    reg.set_option_as<bool>("list", true);
    ASSERT_TRUE(reg.get_option_as<bool>("list"));
    granite::ast::node root(granite::ast::evNetlistContainer, "");
    root.add_child(granite::ast::evOption, "list");
    root.add_child(granite::ast::evOption, "itl1");
    root.add_named_value("gmin", granite::ast::evDoubleValue, "2.5d-3")
        ->set_type(granite::ast::evOption);
    auto const out = walk_tree(root, reg);
    EXPECT_FALSE(reg.get_option_as<bool>("list")) << "0 is false for a boolean option";
    EXPECT_EQ(reg.get_option_as<int>("itl1"), 0);
    EXPECT_EQ(reg.get_option_as<double>("gmin"), 2.5e-3) << "the exponent letter d";
    // The application set "list": the netlist's value is applied after the warning.
    EXPECT_EQ(out.messages, (std::vector<std::string>{"vlt/warning PARSER-1006 list"}));
}

TEST(options_walker, second_statement_warns_and_wins) {
    osprey::options reg;
    voltaic::register_options(reg);
    auto const out = walk_options("t\n.options itl1=5\n.options itl1=7 gmin=1n\n.end\n", reg);
    EXPECT_EQ(out.messages, (std::vector<std::string>{"vlt/warning PARSER-1006 itl1"}));
    EXPECT_EQ(reg.get_option_as<int>("itl1"), 7);
    EXPECT_EQ(out.status.state, 0);
}

TEST(options_walker, command_line_value_stays_without_a_message) {
    osprey::options reg;
    voltaic::register_options(reg);
    ASSERT_TRUE(reg.extract_option("itl1", "42", osprey::option::cmdln));
    auto const out = walk_options("t\n.options itl1=5\n.end\n", reg);
    EXPECT_EQ(reg.get_option_as<int>("itl1"), 42);
    EXPECT_TRUE(out.messages.empty());
}

TEST(options_walker, unknown_and_non_numeric_options) {
    osprey::options reg;
    voltaic::register_options(reg);
    double const gmin = reg.get_option_as<double>("gmin");
    auto const out = walk_options("t\n.options nosuch=1 gmin=abc itl1=3\n.end\n", reg);
    EXPECT_EQ(out.messages, (std::vector<std::string>{"vlt/warning PARSER-1007 nosuch",
                                                      "vlt/error OPTIONS-2 gmin|abc"}));
    EXPECT_EQ(out.status.state, 2) << "a value that is not a number fails the walk";
    EXPECT_EQ(reg.get_option_as<double>("gmin"), gmin) << "the option keeps its value";
    EXPECT_EQ(reg.get_option_as<int>("itl1"), 3) << "the walk goes on";
}

TEST(options_walker, fatal_status_is_not_lowered) {
    osprey::options reg;
    voltaic::register_options(reg);
    auto tree = ast2hco_testing::parse_native("t\n.options gmin=abc\n.end\n");
    ASSERT_NE(tree, nullptr);
    voltaic_test::message_capture capture;
    voltaic::output::transmitter transmitter;
    granite::status status(granite::status::evFatal, 0);
    granite::ast::walker w;
    voltaic::ast::options_walker ow(w, status, reg, transmitter);
    w.walk_hierarchy(tree.get());
    EXPECT_EQ(status.state, 3);
}

TEST(options_walker, statements_inside_skipped_constructs_have_no_effect) {
    osprey::options reg;
    voltaic::register_options(reg);
    int const before = reg.get_option_as<int>("itl1");
    auto const out = walk_options("t\n.subckt s a b\n.options itl1=7\n.ends\n.end\n", reg);
    EXPECT_EQ(reg.get_option_as<int>("itl1"), before);
    EXPECT_TRUE(out.messages.empty());

    for (auto type :
         {granite::ast::evConditional, granite::ast::evChangeContainer, granite::ast::evModel}) {
        SCOPED_TRACE(granite::ast::node::type_to_string(type));
        granite::ast::node root(granite::ast::evNetlistContainer, "");
        root.add_child(type, "x")
            ->add_named_value("itl1", granite::ast::evIntegerValue, "7")
            ->set_type(granite::ast::evOption);
        (void)walk_tree(root, reg);
        EXPECT_EQ(reg.get_option_as<int>("itl1"), before);
    }
}

} // namespace

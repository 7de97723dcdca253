#include "granite/params/expression_impl/node.h"

#include "osprey/mem_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

using namespace granite::expression_impl;

std::string printed(node const& n) {
    std::ostringstream os;
    os << n;
    return os.str();
}

// A three-level tree: f(1+x, y) under an empty root.
std::unique_ptr<node> make_tree() {
    auto root = std::make_unique<node>();
    node* f = root->add_child(evWordFunc, "f");
    node* plus = f->add_child(evOperator, "+");
    plus->add_child(evValDouble, "1");
    plus->add_child(evWordVar, "x");
    f->add_child(evWordVar, "y");
    return root;
}

TEST(node, prints_the_documented_debug_form) {
    node root;
    node* plus = root.add_child(evOperator, "+");
    plus->add_child(evValDouble, "1");
    plus->add_child(evWordVar, "x");
    EXPECT_EQ(printed(root),
              "{t:evNone,v:,c:[{t:evOperator,v:+,c:[{t:evValDouble,v:1},{t:evWordVar,v:x}]}]}");
}

TEST(node, copy_is_deep_and_survives_its_source) {
    auto source = make_tree();
    std::string const before = printed(*source);
    auto copy = std::make_unique<node>(*source);
    EXPECT_EQ(printed(*copy), before);
    // No node is shared: the child pointers differ at every level.
    EXPECT_NE(source->get_children()[0], copy->get_children()[0]);
    EXPECT_NE(source->get_children()[0]->get_children()[0],
              copy->get_children()[0]->get_children()[0]);
    source.reset();
    EXPECT_EQ(printed(*copy), before);
}

TEST(node, add_child_by_node_copies_and_leaves_the_argument_with_its_caller) {
    node root;
    node leaf(evWordVar, "a");
    node* added = root.add_child(leaf);
    EXPECT_NE(added, &leaf);
    EXPECT_EQ(printed(*added), "{t:evWordVar,v:a}");
}

TEST(node, take_children_moves_ownership_in_order) {
    node target;
    target.add_child(evWordVar, "c");
    auto source = std::make_unique<node>();
    node* a = source->add_child(evWordVar, "a");
    node* b = source->add_child(evWordVar, "b");
    target.take_children(*source);
    ASSERT_EQ(target.get_children().size(), 3U);
    EXPECT_EQ(target.get_children()[1], a);
    EXPECT_EQ(target.get_children()[2], b);
    EXPECT_TRUE(source->get_children().empty());
    source.reset(); // must not free a or b
    EXPECT_EQ(printed(target),
              "{t:evNone,v:,c:[{t:evWordVar,v:c},{t:evWordVar,v:a},{t:evWordVar,v:b}]}");

    node empty;
    target.take_children(empty);
    EXPECT_EQ(target.get_children().size(), 3U);
}

TEST(node, index_past_the_end_throws_out_of_range) {
    auto root = make_tree();
    EXPECT_EQ((*root)[0].get_value(), "f");
    try {
        (void)(*root)[1];
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "vector::_M_range_check");
    }
}

TEST(node, type_names) {
    struct row {
        int type;
        char const* expected;
        char const* why;
    };
    row const rows[] = {
        {0, "evNone", "first enumerator"},
        {1, "evOperator", "operators"},
        {2, "2", "the ternary type has no printed name"},
        {7, "evValDouble", "numbers"},
        {14, "evWordFuncNodeParam", "last named node function"},
        {15, "15", "the analysis type has no printed name"},
        {19, "evWordNode", "last enumerator"},
        {20, "20", "outside the enumeration"},
        {0xFFFF, "-1", "read as a signed 16-bit number"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node n(static_cast<et_node_type>(r.type), "");
        EXPECT_EQ(n.type_to_string(), r.expected);
    }
}

TEST(node, memory_report_of_a_leaf_and_of_a_tree) {
    node leaf(evWordVar, "x");
    osprey::mem_info report("tree");
    leaf.extract_mem_usage(report);
    ASSERT_NE(report.find_member("overhead"), nullptr);
    EXPECT_EQ(report.find_member("overhead")->find_member("object")->size, 30U);
    EXPECT_EQ(report.find_member("overhead")->find_member("children")->size, 0U);
    EXPECT_EQ(report.find_member("type")->size, 2U);
    EXPECT_EQ(report.find_member("value")->size, leaf.get_value().capacity() + 8);

    auto tree = make_tree(); // six nodes
    osprey::mem_info all("tree");
    tree->extract_mem_usage(all);
    EXPECT_EQ(all.find_member("overhead")->find_member("object")->size, 6U * 30U);
    EXPECT_EQ(all.find_member("type")->size, 6U * 2U);
    EXPECT_GE(all.find_member("overhead")->find_member("children")->size, 4U * sizeof(node*));
}

TEST(node, a_tree_as_deep_as_a_long_text_is_copied_printed_measured_and_freed) {
    // 100 000 nested operators: recursion over the depth would exhaust the stack.
    constexpr int depth = 100000;
    auto root = std::make_unique<node>();
    node* tip = root.get();
    for (int i = 0; i < depth; ++i) {
        tip = tip->add_child(evOperator, "-");
    }
    tip->add_child(evWordVar, "x");
    auto copy = std::make_unique<node>(*root);
    std::string expected = "{t:evNone,v:,c:[";
    for (int i = 0; i < depth; ++i) {
        expected += "{t:evOperator,v:-,c:[";
    }
    expected += "{t:evWordVar,v:x}";
    for (int i = 0; i <= depth; ++i) {
        expected += "]}";
    }
    EXPECT_EQ(printed(*copy), expected);
    EXPECT_EQ(printed(*root), expected);
    osprey::mem_info report("tree");
    copy->extract_mem_usage(report);
    EXPECT_EQ(report.find_member("type")->size, 2U * (depth + 2));
    root.reset();
    copy.reset();
}

} // namespace

/*
 * Exercises the granite::ast node: how it is built, appended to, copied, moved from, printed and
 * measured, and which objects its destructor deletes. The tests build small trees and compare
 * child pointers as well as values, since pointer identity is what separates a move from a deep
 * copy. Ownership is followed through the shared counter test_info::csLive, which the fixture
 * zeroes before a test and expects back at zero afterwards. Nodes that a tree merely refers to, or
 * has let go of, belong to the test body, which has to delete them itself.
 */
#include "granite/ast/node.h"
#include "test_info.h"

#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace granite::ast;
using granite::ast::testing::test_info;

// Compared as a whole string, so a change in the wording of the exception has to be repeated here.
constexpr char const* csMissingText = "granite::ast::missing_children: Attempt to reference "
                                      "children from AST node that does not have any children.";

// Every test leaves no location alive: a leak or a double deletion shows up here.
class node_test : public ::testing::Test {
protected:
    // The counter outlives a single test; without the reset, a leak in one test would also fail
    // those after it.
    void SetUp() override { test_info::csLive = 0; }
    // Runs after the test body has returned, so nodes on its stack have already released their
    // locations.
    void TearDown() override { EXPECT_EQ(test_info::csLive, 0) << "locations leaked"; }

    // A node marked by a location, so that its deletion is visible in the live count.
    static node* marked(et_node_type type, std::string const& value) {
        // The result is a heap node that the caller must hand to a parent or delete.
        auto* n = new node(type, value);
        n->set_parser_info(new test_info(value));
        return n;
    }
};

// Turns the exception into text so that one comparison checks both that it was thrown and what it
// says. Any other exception type passes through and fails the test.
std::string missing_text(auto&& call) {
    try {
        call();
    } catch (missing_children const& e) {
        return e.what();
    }
    return "no exception";
}

TEST_F(node_test, constructors_start_without_storage) {
    node const collector;
    EXPECT_EQ(collector.get_type(), evNetlistContainer);
    EXPECT_EQ(collector.get_value(), "");
    // The layout value reflects what the node has allocated: 0 for nothing, 1 for a location, 2
    // for a child list, 3 for both, as the later tests show.
    EXPECT_EQ(collector.get_storage_layout(), 0);
    EXPECT_EQ(collector.get_parser_info(), nullptr);
    EXPECT_FALSE(collector.has_children());
    EXPECT_EQ(missing_text([&] { (void)collector.get_children(); }), csMissingText);
    EXPECT_EQ(missing_text([&] { (void)collector[0]; }), csMissingText);

    node const typed(evModel, "nch");
    EXPECT_EQ(typed.get_type(), evModel);
    EXPECT_EQ(typed.get_value(), "nch");
    EXPECT_EQ(typed.get_storage_layout(), 0);
}

TEST_F(node_test, building_operations_append_in_order) {
    node root(evInstance, "m1");
    node* master = root.add_child(evInstanceMaster, "nch");
    node* named = root.add_named_value("w", evExpressionValue, "2*l");
    node* pin = root.add_pin("d");
    // The pointer overload appends this very node and hands it to root, which deletes it.
    node* given = root.add_child(new node(evOption, "opt"));
    node const source(evTitle, "t");
    // source lives on the stack, so root must hold a copy; owning source itself would mean
    // deleting a stack object.
    node* copy = root.add_child(source);

    // ASSERT stops the test here on a wrong count, since the indexing below would otherwise throw.
    ASSERT_EQ(root.get_children().size(), 5U);
    EXPECT_EQ(root[0], master);
    EXPECT_EQ(root[1], named);
    EXPECT_EQ(root[2], pin);
    EXPECT_EQ(root[3], given);
    EXPECT_EQ(root[4], copy);
    EXPECT_NE(copy, &source) << "a reference argument appends a copy";

    EXPECT_EQ(named->get_type(), evNamedValue);
    EXPECT_EQ(named->get_value(), "w");
    ASSERT_EQ(named->get_children().size(), 1U);
    EXPECT_EQ((*named)[0]->get_type(), evExpressionValue);
    EXPECT_EQ((*named)[0]->get_value(), "2*l");

    EXPECT_EQ(pin->get_type(), evPin);
    // A pin keeps its name in an evStringValue child, not in its own value.
    EXPECT_EQ(pin->get_value(), "");
    ASSERT_EQ(pin->get_children().size(), 1U);
    EXPECT_EQ((*pin)[0]->get_type(), evStringValue);
    EXPECT_EQ((*pin)[0]->get_value(), "d");

    root.set_type(evModel);
    root.set_value("renamed");
    EXPECT_EQ(root.get_children().size(), 5U) << "retyping leaves the children";
    // The cast picks the pointer overload.
    EXPECT_THROW(root.add_child(static_cast<node*>(nullptr)), std::invalid_argument);
}

TEST_F(node_test, index_errors_distinguish_no_children_from_past_the_end) {
    node n;
    // Creates a list that exists but is empty, hence layout 2. Indexing it must report missing
    // children, whereas a bad index into a filled list is an out_of_range error.
    n.create_meta_children(0);
    EXPECT_EQ(n.get_storage_layout(), 2);
    EXPECT_EQ(missing_text([&] { (void)n[0]; }), csMissingText) << "an empty list has no children";
    n.add_child(evStringValue, "a");
    EXPECT_THROW((void)n[1], std::out_of_range) << "index equal to the size";
}

TEST_F(node_test, appending_keeps_a_location) {
    node n(evSubcircuit, "s");
    n.set_parser_info(new test_info("f[1:1-1:5]"));
    EXPECT_EQ(n.get_storage_layout(), 1);
    n.add_child(evPin, "");
    EXPECT_EQ(n.get_storage_layout(), 3);
    EXPECT_EQ(n.get_parser_info()->format_info(), "f[1:1-1:5]");
}

TEST_F(node_test, set_parser_info_owns_the_object_and_deletes_the_earlier_one) {
    node n;
    auto* first = new test_info("first");
    n.set_parser_info(first);
    EXPECT_EQ(n.get_parser_info(), first) << "that very object, no copy";
    // A setter that deleted the held object without comparing pointers first would leave the node
    // with a dangling location here.
    n.set_parser_info(first);
    EXPECT_EQ(test_info::csLive, 1) << "setting the held location again keeps it";
    // The count rises to 2 when the new object is built and falls back to 1 when the node drops
    // the first.
    n.set_parser_info(new test_info("second"));
    EXPECT_EQ(test_info::csLive, 1) << "the first location was deleted";
    n.set_parser_info(nullptr);
    EXPECT_EQ(test_info::csLive, 0);
    EXPECT_EQ(n.get_storage_layout(), 0);
}

TEST_F(node_test, take_children_moves_pointers_and_leaves_an_empty_list) {
    node target;
    target.add_child(evStringValue, "t0");
    target.add_child(evStringValue, "t1");
    target.add_child(evStringValue, "t2");
    // On the heap so that it can be deleted while target still holds the moved nodes.
    auto* source = new node(evNetlistContainer, "");
    source->set_parser_info(new test_info("src"));
    node* moved0 = source->add_child(marked(evPin, "a"));
    node* moved1 = source->add_child(marked(evPin, "b"));

    target.take_children(*source);
    ASSERT_EQ(target.get_children().size(), 5U);
    EXPECT_EQ(target[3], moved0) << "moved nodes follow the existing ones, in order";
    EXPECT_EQ(target[4], moved1);
    EXPECT_FALSE(source->has_children());
    EXPECT_EQ(source->get_storage_layout(), 3) << "the source keeps its list and location";
    EXPECT_EQ(missing_text([&] { (void)(*source)[0]; }), csMissingText);

    delete source;
    // Three locations existed: src, a and b. Only src goes with the source.
    EXPECT_EQ(test_info::csLive, 2) << "deleting the source deletes none of the moved nodes";
    EXPECT_EQ(target[3]->get_value(), "a");

    node childless;
    target.take_children(childless);
    EXPECT_EQ(childless.get_storage_layout(), 0) << "a source without children is left alone";
    EXPECT_EQ(target.get_children().size(), 5U);
    target.take_children(target);
    EXPECT_EQ(target.get_children().size(), 5U) << "taking from itself changes nothing";
}

TEST_F(node_test, copy_children_appends_deep_copies) {
    node source;
    // add_child returns the appended child, so the chained call puts leaf below a, not beside it.
    // That gives two locations, and the deep copy makes them four.
    source.add_child(marked(evPin, "a"))->add_child(marked(evStringValue, "leaf"));
    node target(evInstance, "x");
    target.add_child(evInstanceMaster, "first");
    target.copy_children(source);
    ASSERT_EQ(target.get_children().size(), 2U);
    EXPECT_EQ(target[0]->get_value(), "first") << "existing children stay in front";
    EXPECT_NE(target[1], source[0]);
    EXPECT_EQ((*target[1])[0]->get_value(), "leaf");
    EXPECT_EQ(test_info::csLive, 4) << "locations copied with the nodes";

    node empty_source;
    empty_source.create_meta_children(0);
    node receiver;
    receiver.copy_children(empty_source);
    EXPECT_EQ(receiver.get_storage_layout(), 0) << "no list is created from an empty source";
    EXPECT_FALSE(receiver.has_children());

    // The list being read is also the one that grows: 2 children become 4. A loop that checked the
    // growing size would never end.
    target.copy_children(target);
    EXPECT_EQ(target.get_children().size(), 4U) << "copying from itself doubles once";
}

TEST_F(node_test, copy_constructor_is_deep) {
    node original(evSubcircuit, "amp");
    original.set_parser_info(new test_info("top.cir[3:1-9:6]"));
    node* pin = original.add_pin("in");
    pin->set_parser_info(new test_info("pin"));
    original.add_named_value("gain", evDoubleValue, "10");

    node const copy(original);
    EXPECT_EQ(copy.get_type(), evSubcircuit);
    EXPECT_EQ(copy.get_value(), "amp");
    ASSERT_NE(copy.get_parser_info(), nullptr);
    EXPECT_NE(copy.get_parser_info(), original.get_parser_info()) << "its own location";
    EXPECT_EQ(copy.get_parser_info()->format_info(), "top.cir[3:1-9:6]");
    ASSERT_EQ(copy.get_children().size(), 2U);
    EXPECT_NE(copy[0], original[0]);
    EXPECT_EQ((*copy[0])[0]->get_value(), "in");
    EXPECT_EQ(copy[0]->get_parser_info()->format_info(), "pin");
    // Two locations in the original, on the node and its pin, plus one copy of each.
    EXPECT_EQ(test_info::csLive, 4);

    node const bare(evTitle, "t");
    node const bare_copy(bare);
    EXPECT_EQ(bare_copy.get_storage_layout(), 0) << "no list or location invented";
}

TEST_F(node_test, destruction_deletes_owned_children_but_not_references) {
    // Declared outside the inner block so that it outlives both the reference and its copy.
    auto* target = marked(evNetlistContainer, "included.inc");
    {
        node root(evRootContainer, "");
        root.add_child(marked(evInstance, "r1"))->add_child(marked(evPin, "p"));
        node* reference = root.add_child(marked(evReferenceContainer, "ref"));
        // Pushes the pointer straight into the child list. Children of an evReferenceContainer are
        // not deleted with it, so target stays the test's to free.
        reference->create_meta_children(1).push_back(target);
        // The four are target, r1, p and ref.
        EXPECT_EQ(test_info::csLive, 4);

        node const reference_copy(*reference);
        EXPECT_EQ(reference_copy[0], target) << "a copied reference refers to the same node";
        EXPECT_EQ(test_info::csLive, 5) << "only the reference's own location was copied";
    }
    EXPECT_EQ(test_info::csLive, 1) << "the referenced node survives its references";
    EXPECT_EQ(target->get_value(), "included.inc");
    delete target;
}

TEST_F(node_test, meta_children_and_clear_children_never_delete) {
    node n(evReferenceContainer, "");
    n.set_parser_info(new test_info("loc"));
    auto& list = n.create_meta_children(3);
    EXPECT_GE(list.capacity(), 3U) << "room for the requested children";
    EXPECT_EQ(n.get_storage_layout(), 3) << "the location stays";
    // get_children accepts an empty list and throws only when there is none, unlike indexing,
    // which throws in both cases.
    EXPECT_EQ(&list, &n.get_children()) << "the ordinary child list";

    node owner;
    // Keep this pointer: clear_children forgets the children without deleting them, and nothing
    // else could reach the node afterwards.
    node* child = owner.add_child(marked(evPin, "kept"));
    owner.clear_children();
    EXPECT_FALSE(owner.has_children());
    EXPECT_EQ(owner.get_storage_layout(), 2);
    // The remaining two are loc on n and kept on the detached child.
    EXPECT_EQ(test_info::csLive, 2) << "clearing deleted nothing";
    delete child;

    node without;
    without.clear_children();
    // Clearing a node that has no list must not create one.
    EXPECT_EQ(without.get_storage_layout(), 0);
}

TEST_F(node_test, type_names) {
    // Plain numbers pin the numbering itself: an enumerator inserted in the middle would shift
    // later names and fail here. Values without a name, such as 101, come back as their decimal
    // digits.
    struct {
        int value;
        char const* name;
    } const cases[] = {
        {0, "evIgnoreNode"},
        {1, "evAnyNode"},
        {2, "evRootContainer"},
        {6, "evReferenceContainer"},
        {51, "evPin"},
        {91, "evNamedValue"},
        {96, "evStringButMightBeExpressionValue"},
        {100, "evLanguage"},
        {101, "101"},
        {65535, "65535"},
    };
    for (auto const& c : cases) {
        // All cases share one EXPECT line, so the trace tells which value failed.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(node::type_to_string(static_cast<et_node_type>(c.value)), c.name);
    }
}

TEST_F(node_test, text_form_and_memory) {
    auto* target = new node(evNetlistContainer, "lib.inc");
    node root(evRootContainer, "");
    node* inst = root.add_child(evInstance, "r1");
    inst->set_parser_info(new test_info("top.cir[2:1-2:9]"));
    inst->add_pin("a");
    root.add_child(evReferenceContainer, "")->create_meta_children(1).push_back(target);
    // Added below target to show that printing stops at the referenced node's own line.
    target->add_child(evTitle, "never printed below the reference");

    std::ostringstream os;
    os << root;
    // Each level indents by two spaces. An empty value prints no quotes, a location follows the @
    // sign, and an arrow marks a referenced node.
    EXPECT_EQ(os.str(), "evRootContainer\n"
                        "  evInstance \"r1\" @ top.cir[2:1-2:9]\n"
                        "    evPin\n"
                        "      evStringValue \"a\"\n"
                        "  evReferenceContainer\n"
                        "    -> evNetlistContainer \"lib.inc\"\n");

    osprey::mem_info record("tree");
    // Without a list or location, so the expected size can be given exactly.
    node leaf(evTitle, "abc");
    leaf.extract_mem_usage(record);
    EXPECT_EQ(record.get_size(), sizeof(node) + sizeof(std::string))
        << "the node and its text (a short one lives inside the string)";

    osprey::mem_info whole("tree");
    root.extract_mem_usage(whole);
    osprey::mem_info target_only("target");
    target->extract_mem_usage(target_only);
    EXPECT_GT(whole.get_size(), 0U);
    osprey::mem_info with_target("both");
    root.extract_mem_usage(with_target);
    target->extract_mem_usage(with_target);
    EXPECT_EQ(with_target.get_size(), whole.get_size() + target_only.get_size())
        << "a referenced subtree is not counted by its reference";
    // root does not own target, so it is freed here. From this point root holds a dangling pointer
    // until it is destroyed and must not be printed or measured again.
    delete target;
}

} // namespace

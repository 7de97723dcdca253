// Change blocks: each fills a change database of its own, whose items hide the base's.
#include "ast2hco_testing/conversion.h"

#include <granite/ast/walker.h>
#include <granite/circuit/ast2hco/change_walker.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace a2h = granite::circuit::ast2hco;
using namespace granite::ast;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::hierarchy::model_actual;

// A base netlist whose tree gets change containers built by the test.
struct fixture {
    // The title line and model m9 with vto=1 form the base, giving the tests an item that a change
    // can hide. A constructor cannot use gtest's fatal ASSERT macros, since they return from the
    // function, so a null tree is recorded as a non-fatal failure here.
    fixture() : tree(ast2hco_testing::parse_native("title\n.model m9 nmos vto=1\n.end\n")) {
        EXPECT_NE(tree, nullptr);
        body = ast2hco_testing::find_node(*tree, evLanguage);
    }
    // Adds a container below the language node, beside the base's own statements. evIgnoreNode is
    // used here as "no kind": the container then gets no kind child and its change keeps kind 0.
    // Changes are numbered in the order of these calls, so the first container becomes
    // get_change(0).
    node* change(char const* name, et_node_type kind) {
        node* container = body->add_child(evChangeContainer, name);
        if (kind != evIgnoreNode) {
            container->add_child(kind, "");
        }
        return container;
    }
    std::unique_ptr<node> tree;
    // Points into the nodes owned by tree, so it is valid for as long as the fixture lives.
    node* body = nullptr;
};

// Returns the new node so that a caller can still set its location. The value is passed as text
// and read as a number in the conversion: "2" ends up as "number 2".
node* add_model(node* into, char const* name, char const* vto) {
    node* model = into->add_child(evModel, name);
    model->add_child(evModelMaster, "mosfet");
    model->add_named_value("vto", evIntegerValue, vto);
    return model;
}

// Two changes of different kinds give a single HCO-27. The fault lies in their combination, so the
// base gets state 2 while the first change stays at 0.
TEST(ChangeWalker, RerunThenModifyIsReportedOnce) {
    fixture f;
    f.change("r", evChangeTypeRerun);
    f.change("m", evChangeTypeModify);
    auto const r = ast2hco_testing::convert_tree(*f.tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"HCO-27"}));
    EXPECT_EQ(r.database->status.state, 2);
    EXPECT_EQ(r.database->get_change(0).status.state, 0) << "the change itself is sound";
}

TEST(ChangeWalker, FailedChangeFailsTheBase) {
    fixture f;
    node* c = f.change("c", evChangeTypeRerun);
    add_model(c, "m9", "2")->set_parser_info(ast2hco_testing::location("t.vlt", 5, 1, 9));
    add_model(c, "m9", "3")->set_parser_info(ast2hco_testing::location("t.vlt", 6, 1, 9));
    auto const r = ast2hco_testing::convert_tree(*f.tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "HCO-3.2 m9 | t.vlt[5:1-5:9] | t.vlt[6:1-6:9]",
                             "HCO-28",
                         }))
        << "a model of the base's name is no duplicate; twice in one change is";
    // The failure travels upwards: the duplicate puts the change at state 2, HCO-28 follows, and
    // the base ends at state 2 as well.
    hierarchical const& change = r.database->get_change(0);
    EXPECT_EQ(change.status.state, 2);
    EXPECT_EQ(r.database->status.state, 2);
    // The first m9 of the change wins, so vto is 2 and not 3. The base's own m9 keeps its 1, which
    // shows that the change hides the item without overwriting it.
    auto const& in_change = dynamic_cast<model_actual const&>(change.get_model("m9"));
    EXPECT_EQ(held(in_change.parameters, "vto"), "number 2");
    auto const& in_base = dynamic_cast<model_actual const&>(r.database->get_model("m9"));
    EXPECT_EQ(held(in_base.parameters, "vto"), "number 1");
}

TEST(ChangeWalker, KindTitleAndParametersOfAChange) {
    fixture f;
    // This change has a title node but no kind, the next one two kinds but no title. The title
    // node replaces the container's name, while the second change falls back to its name, "both".
    node* none = f.change("none", evIgnoreNode);
    none->add_child(evTitle, "retitled");
    node* both = f.change("both", evChangeTypeModify);
    both->add_child(evChangeTypeRerun, "");
    both->add_named_value("k", evIntegerValue, "4");
    {
        // Drives the change walker by itself to see the kind it settles on. The walker w has to
        // exist before the block that attaches to it, and it outlives the block because locals are
        // destroyed in reverse order.
        hierarchical database;
        auto& change = database.create_change();
        walker w;
        a2h::change_walker block(w, change);
        EXPECT_EQ(block.get_change_kind(), 0);
        EXPECT_FALSE(w.skip_root);
        // The walk starts at the container itself. Its children come in the order modify, rerun,
        // so the kind goes from 0 to that of modify and ends at 1, that of rerun.
        w.real_walk_hierarchy(both, "", "voltaic3", w.skip_root);
        EXPECT_EQ(block.get_change_kind(), 1) << "the later kind node in walk order";
    }
    auto const r = ast2hco_testing::convert_tree(*f.tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"HCO-27"}))
        << "the first change has kind 0, the second 1";
    EXPECT_EQ(r.database->get_change(0).title, "retitled");
    EXPECT_EQ(r.database->get_change(1).title, "both");
    hierarchical const& second = r.database->get_change(1);
    // A value standing directly in the change goes to the change's root subcircuit. The base's
    // root must not receive it.
    EXPECT_EQ(held(second.get_change_root_subcircuit().body.parameters, "k"), "number 4");
    EXPECT_EQ(held(r.database->get_root_subcircuit().body.parameters, "k"), "absent");
    EXPECT_FALSE(r.database->get_change(0).is_model("k"));
}

// Shows what becomes of statements that a change builds no item for. Each value has a name of its
// own, so the checks tell which statement it came from and whether its subtree was entered or
// skipped.
TEST(ChangeWalker, StatementsNotHandledInAChange) {
    fixture f;
    node* c = f.change("c", evChangeTypeRerun);
    node* analysis = c->add_child(evAnalysis, "tran");
    analysis->add_named_value("a_in_analysis", evIntegerValue, "1");
    node* inst = c->add_child(evInstance, "x1");
    inst->add_child(evInstanceMaster, "amp");
    inst->add_named_value("w_in_instance", evIntegerValue, "2");
    node* cond = c->add_child(evConditional, "p>1");
    // No branch is chosen by the condition p>1. The values of the true and the false branch both
    // land in the change's root, although no conditional is created there.
    cond->add_child(evConditionalTrue, "")->add_named_value("in_true", evIntegerValue, "3");
    cond->add_child(evConditionalFalse, "")->add_named_value("in_false", evIntegerValue, "4");
    auto const r = ast2hco_testing::convert_tree(*f.tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    hierarchical const& change = r.database->get_change(0);
    auto const& root = change.get_change_root_subcircuit().body;
    EXPECT_EQ(held(root.parameters, "a_in_analysis"), "absent") << "analyses are skipped";
    EXPECT_TRUE(root.instances.empty()) << "instances are not built in a change ...";
    EXPECT_EQ(held(root.parameters, "w_in_instance"), "number 2")
        << "... but what they hold is read as if it stood in the change";
    EXPECT_TRUE(root.conditionals.empty());
    EXPECT_EQ(held(root.parameters, "in_true"), "number 3") << "both branches are read";
    EXPECT_EQ(held(root.parameters, "in_false"), "number 4");
}

TEST(ChangeWalker, ChangesDoNotSeeEachOther) {
    // The first .end closes the base, then each .rerun opens a block that runs to its own .end.
    // Model mx is defined in the first change and must be found neither in the second nor in the
    // base.
    auto const r = ast2hco_testing::convert_native(
        "title\n.param a=1\n.end\n.rerun one\n.model mx nmos vto=1\n.end\n"
        ".rerun two\n.model my nmos vto=1\n.expand master=q\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    ASSERT_EQ(r.database->get_change_count(), 2u);
    EXPECT_TRUE(r.database->get_change(0).is_model("mx"));
    EXPECT_FALSE(r.database->get_change(1).is_model("mx"));
    EXPECT_FALSE(r.database->is_model("mx"));
    auto const& two = r.database->get_change(1).get_change_root_subcircuit().body;
    // The size is asserted because the expand has to land in the second change's root, while the
    // base's list stays empty.
    ASSERT_EQ(two.expands.size(), 1u) << "an expand of a change goes to its change root";
    EXPECT_TRUE(r.database->get_root_subcircuit().body.expands.empty());
}

} // namespace

// The model store and the override and mismatch cards.
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/model_preprocessor.h"
#include "granite/circuit/flattened/models.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "granite/circuit/flattened/subcircuits.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::model;
using granite::circuit::model_base;
using granite::circuit::model_base_value;
using granite::circuit::model_mismatch;
using granite::circuit::model_override;
using granite::circuit::models;
using granite::circuit::parameter_table;
using granite::circuit::parameter_table_easy_init;

// Each test gets a new fixture and so starts with an empty store. The names object makes all ids,
// and asking for a name again gives an equal id, so tests can call these helpers repeatedly
// instead of keeping the result.
class store_fixture : public testing::Test {
protected:
    id model_id(std::string const& name) { return n.get_map(id::evModel).add_name(name); }
    id instance_id(std::string const& name) { return n.get_map(id::evSubcircuit).add_name(name); }

    granite::circuit::names n;
    granite::circuit::subcircuits records;
    // The store is built on records, so it must be declared after it: members are constructed in
    // this order and destroyed in reverse, and records outlives the store.
    models store{records};
};

TEST_F(store_fixture, creation_checks_parent_then_duplicate) {
    model_base* base = store.create_model_base(model_id("base"), 3);
    ASSERT_NE(base, nullptr);
    store.create_model_full(model_id("full"), 3);
    model_override* o = store.create_model_override(model_id("o1"), model_id("base"));
    EXPECT_EQ(o->get_parent(), base);
    EXPECT_TRUE(o->is_override_model());
    model_mismatch* m = store.create_model_mismatch(model_id("mm"), model_id("base"));
    EXPECT_EQ(m->get_parent(), base);

    struct row {
        std::string name;
        std::string parent;
        std::string expected_start;
        char const* why;
    };
    std::vector<row> const rows = {
        {"o1", "absent", "granite::circuit::invalid_id", "absent parent, even for an id in use"},
        {"o2", "full", "granite::circuit::invalid_id", "a full card is no base card"},
        {"o1", "base", "granite::circuit::duplicate_id", "a parent, an id in use"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Override and mismatch cards must obey the same checks. Ids are shared by all kinds of
        // card, so o1, made as an override card, also blocks a mismatch card of that id.
        for (bool mismatch : {false, true}) {
            try {
                if (mismatch) {
                    store.create_model_mismatch(model_id(r.name), model_id(r.parent));
                } else {
                    store.create_model_override(model_id(r.name), model_id(r.parent));
                }
                ADD_FAILURE() << "created";
            } catch (std::exception const& e) {
                // The rows expect different exception types, so the common base is caught and the
                // type is told from the start of the text.
                EXPECT_EQ(std::string(e.what()).rfind(r.expected_start, 0), 0U) << e.what();
            }
        }
    }
    try {
        // The id belongs to a full card, so a base card cannot take it either. The message ends
        // with the text of the refused id.
        store.create_model_base(model_id("full"), 2);
        ADD_FAILURE() << "created";
    } catch (granite::circuit::duplicate_id const& e) {
        EXPECT_EQ(std::string(e.what()), "granite::circuit::duplicate_id: Duplicate id found: " +
                                             model_id("full").to_string());
    }
    // The four are base, full, o1 and mm; six refused attempts from the rows and one for a base
    // card added nothing to the map or to the creation order.
    EXPECT_EQ(store.get_models().size(), 4U) << "failed creations leave the store as it was";
    EXPECT_EQ(store.get_creation_order().size(), 4U);
    EXPECT_EQ(store.get_creation_order()[2].get(), o) << "creation order";
    EXPECT_EQ(store.find_model(model_id("o1")), o);
    EXPECT_EQ(store.find_model(model_id("nothing")), nullptr);
}

TEST(model_override_card, sources_decide_where_values_come_from) {
    // The base slots hold 10, 11, 12 and 13, while the card's own values are 1 and 2, so each
    // result below tells which card it came from.
    model_base base(4);
    for (std::uint64_t i = 0; i < 4; ++i) {
        base.set_parameter(i, 10.0 + static_cast<double>(i));
    }
    base.set_override(1);
    base.set_mixed(2);
    // Slot 3 stays evBase; slot 0 too until the override card sets it.
    model_override card(&base);
    // Setting a value on the override card also changes the mark in the base card. The mark tells
    // later readers that slot 0 may now differ between cards of this base.
    card.set_parameter(0, 1.0);
    card.set_parameter(1, 2.0);
    EXPECT_EQ(base.get_source(0), model_base_value::evMixed) << "evBase turns evMixed";
    EXPECT_EQ(base.get_source(1), model_base_value::evOverride) << "evOverride stays";

    struct row {
        std::uint64_t id;
        double expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {0, 1.0, "mixed now, the card's own value"},
        {1, 2.0, "override, the card's own value"},
        {2, 12.0, "mixed without an own value: the base value"},
        {3, 13.0, "base: the base value"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(card.get_double_parameter(r.id), r.expected);
    }
    // A second card on the same base with no values of its own. Slot 1 is marked evOverride, so
    // the 11.0 in the base is not used as a fallback and the read throws.
    model_override lacking(&base);
    EXPECT_THROW(static_cast<void>(lacking.get_double_parameter(1)),
                 granite::circuit::invalid_parameter)
        << "an override parameter the card does not set";
    // Once the card has its own value, that value decides, even with the wrong type: the real
    // getter throws and does not fall back to the 12.0 of the base.
    card.set_parameter(2, 5);
    EXPECT_THROW(static_cast<void>(card.get_double_parameter(2)),
                 granite::circuit::invalid_parameter_type);
    EXPECT_EQ(card.get_int_parameter(2), 5);

    // Without a base card there are no marks to consult: an own value is returned, and a missing
    // one is an invalid parameter.
    model_override orphan;
    orphan.set_parameter(0, 7.0);
    EXPECT_EQ(orphan.get_double_parameter(0), 7.0);
    try {
        static_cast<void>(orphan.get_double_parameter(1));
        FAIL() << "no parent";
    } catch (granite::circuit::invalid_parameter const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::invalid_parameter: Invalid parameter requested");
    }
    // A value stored through set_parameter does not count as given by the user.
    EXPECT_FALSE(orphan.is_user_parameter(0));
}

TEST(model_override_card, extraction_keeps_only_what_the_card_gives) {
    parameter_table table;
    parameter_table_easy_init{&table}("a", 0).def(1.0)("b", 1).def(2.0).finish();
    model_base base(2);
    base.set_parameter_table(&table);
    base.get_scope().set_param("a", 5.0, false);
    // The base card is extracted first, because the override card reads through to it: a is the
    // given 5.0 and b the default 2.0.
    ASSERT_TRUE(base.extract_parameters(false));
    model_override card(&base);
    card.set_parameter_table(&table);
    card.get_scope().set_param("b", 3.0, false);
    // Only b is stored in the override card. Slot 1 then reads 3.0 from the card, and slot 0 falls
    // through to the 5.0 of the base.
    ASSERT_TRUE(card.extract_parameters(false));
    EXPECT_EQ(card.get_override_values().size(), 1U) << "no defaults for what it lacks";
    EXPECT_EQ(card.get_double_parameter(1), 3.0);
    EXPECT_EQ(card.get_double_parameter(0), 5.0);
    EXPECT_TRUE(card.is_user_parameter(1));
    EXPECT_TRUE(card.is_user_parameter(0)) << "the base card gave it";
    card.cleanup_before_extract_parameters();
    EXPECT_TRUE(card.get_override_values().empty());
}

TEST(model_override_card, text_forms) {
    granite::scope empty;
    std::ostringstream scope_text;
    scope_text << empty;
    std::string const s = scope_text.str();

    model_override orphan;
    orphan.set_name("o");
    // A missing parent still prints, as model_base(NULL), so the text form needs no base card.
    EXPECT_EQ(orphan.to_string(), "model_override(o - )scope(" + s + ")model_base(NULL)");

    model_base base(1);
    base.set_name("b");
    model_override card(&base);
    card.set_name("o");
    card.set_parameter(0, 1.5);
    // The base card's own text is appended whole at the end, after the override card's scope.
    EXPECT_EQ(card.to_string(), "model_override(o - [0]=1.5\n)scope(" + s + ")" + base.to_string());

    model_mismatch mm(&base);
    mm.set_name("m");
    // The scopes print with their parents: card -> mismatch -> instance.
    std::ostringstream inst, mis, card_scope;
    inst << mm.get_instance_parameters();
    mis << mm.get_mismatch_parameters();
    card_scope << mm.get_scope();
    // The mismatch scope has no entries of its own, and its parent is the instance scope, so a
    // name not found there is sought among the instance parameters.
    EXPECT_EQ(mis.str(), "{params[],funcs[],parent[" + inst.str() + "]}");
    // The mismatch card puts its two scopes in front of the complete override text. The instance
    // scope shows up several times, since every scope prints its parent too.
    EXPECT_EQ(mm.to_string(),
              "model_mismatch(m - inst_params(" + inst.str() + ") - mismatch_params(" + mis.str() +
                  "))model_override(m - )scope(" + card_scope.str() + ")" + base.to_string());
}

// Counts its calls and the order of the cards it prepares.
class order_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(model& card) const override {
        // The call operator is const, so the list it appends to has to be mutable. Names are
        // recorded one per call, which gives both the order and the number of extractions.
        seen.push_back(card.get_name());
        return true;
    }
    mutable std::vector<std::string> seen;
};

TEST_F(store_fixture, global_scope_changes_reach_every_card) {
    parameter_table table;
    // The mismatch card sets w only, so that its marks on the base card leave v alone.
    parameter_table_easy_init{&table}("v", 0).def(0.0)("w", 1).def(0.0).finish();

    // The root scope defines g, which all the expressions below depend on, directly or through k.
    granite::circuit::subcircuit root;
    root.scope.set_param("g", 1.0, false);
    records.set_root_subcircuit(instance_id(""), root);

    order_preprocessor prep;
    model* cards[3] = {store.create_model_full(model_id("f"), 2),
                       store.create_model_base(model_id("b"), 2), nullptr};
    // Created after b, because the store looks up the parent while creating the card.
    cards[2] = store.create_model_mismatch(model_id("m"), model_id("b"));
    char const* names[3] = {"f", "b", "m"};
    for (int i = 0; i < 3; ++i) {
        cards[i]->set_name(names[i]);
        cards[i]->set_parameter_table(&table);
        cards[i]->set_preprocessor(&prep);
        // Attaching a card to the root is what lets its expressions find g.
        store.set_parent_subcircuit(model_id(names[i]), instance_id(""));
    }
    store.set_parent_subcircuit(model_id("nothing"), instance_id(""));  // ignored
    // An unknown instance leaves the link of f to the root as it was; the results below depend on
    // that, since f still has to see g.
    store.set_parent_subcircuit(model_id("f"), instance_id("nowhere")); // ignored
    // The expressions are stored unevaluated here; the store evaluates them when it passes over
    // its cards.
    cards[0]->get_scope().set_param("v", granite::expression("g*2"), false);
    cards[1]->get_scope().set_param("v", granite::expression("g*3"), false);
    // The mismatch card reads k from its instance parameters, which read g.
    auto* mm = static_cast<model_mismatch*>(cards[2]);
    granite::scope instance;
    instance.set_param("k", granite::expression("g*10"), false);
    mm->set_instance_parameters(instance);
    // w leads through two steps: k is found in the instance parameters, and its g in the root.
    // With g at 1 that gives 1 * 10 + 1 = 11.
    cards[2]->get_scope().set_param("w", granite::expression("k+1"), false);

    // Runs each card's extraction with its preprocessor. With g at 1, f gets 1 * 2 = 2 and b gets
    // 1 * 3 = 3.
    store.override_global_scope();
    EXPECT_EQ(prep.seen, (std::vector<std::string>{"f", "b", "m"})) << "in creation order";
    EXPECT_EQ(cards[0]->get_double_parameter(0), 2.0);
    EXPECT_EQ(cards[1]->get_double_parameter(0), 3.0);
    EXPECT_EQ(cards[2]->get_double_parameter(1), 11.0);

    granite::scope task;
    task.set_param("g", 2.0, false);
    // A change takes two calls in this order: records receives the new g, then the store evaluates
    // its cards again. With g at 2 they give 4, 6 and 2 * 10 + 1 = 21.
    records.override_global_scope(&task);
    store.override_global_scope();
    EXPECT_EQ(cards[0]->get_double_parameter(0), 4.0);
    EXPECT_EQ(cards[1]->get_double_parameter(0), 6.0);
    EXPECT_EQ(cards[2]->get_double_parameter(1), 21.0);

    // The records get their own global scope back before the store evaluates again, so g is 1 once
    // more and f returns to 2.
    records.override_global_scope(&records.get_global());
    store.restore_global_scope();
    EXPECT_EQ(cards[0]->get_double_parameter(0), 2.0);
    // Three passes over three cards make nine calls, so restoring also runs the preprocessor once
    // per card.
    EXPECT_EQ(prep.seen.size(), 9U);

    EXPECT_GT(store.get_mem_usage(), cards[2]->get_mem_usage());
}

// Here no root subcircuit is set and no card exists; both calls must still return normally and
// create nothing.
TEST_F(store_fixture, an_empty_store_reevaluates_nothing) {
    store.override_global_scope();
    store.restore_global_scope();
    EXPECT_TRUE(store.get_models().empty());
}

} // namespace

/*
 * Checks the store of subcircuit instance records and the graph that orders them. A record is
 * added under its id, then set_parent places its scope below the parent's, which lets its
 * expressions find their names. override_global_scope puts another scope above the root and
 * evaluates the tree again, level by level, so that a child sees its parent's new values. The
 * levels come from a topological sort that is built on demand and cleared by a new registration.
 * The last test drives the graph class directly.
 */
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/subcircuits.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/params/expression.h>

#include <osprey/mem_info.h>

#include <boost/graph/exception.hpp>
#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::subcircuit;
using granite::circuit::subcircuits;

// The instance records as the expansion registers them: the root R (global g = 1), its
// children A (y = 2 g) and B (master amp2), and C under A (z = y + 1).
class instance_store : public ::testing::Test {
protected:
    // The order matters: set_parent refuses ids without a record, so the root has to exist before
    // A and B, and A before C.
    void SetUp() override {
        subcircuit root = record("root");
        root.scope.set_param("g", 1.0, false);
        store.set_root_subcircuit(inst(""), root);

        subcircuit a = record("amp");
        // The scope of a does not hold g; the expression can be worked out once set_parent has
        // linked it to the scopes above.
        a.scope.set_param("y", granite::expression("g*2"), false);
        add("A", a, "");
        add("B", record("amp2"), "");
        subcircuit c = record("amp");
        c.scope.set_param("z", granite::expression("y+1"), false);
        add("C", c, "A");
    }

    // Adding a known name gives back the same id, so this serves for lookups as well as for new
    // instances. The empty name is the root.
    id inst(std::string const& name) { return names.get_map(id::evSubcircuit).add_name(name); }

    static subcircuit record(std::string const& master) {
        subcircuit r;
        // The record stores the built key, not the bare master: "amp" becomes "sub(amp)".
        r.name = granite::circuit::hierarchical::build_hco_name("sub", master);
        // The first argument is the pin's node. Having one pin on each record also gives the
        // memory test something to count.
        r.pins.emplace_back("in", "");
        return r;
    }

    // The record must be in the store before its parent is set.
    void add(std::string const& name, subcircuit const& r, std::string const& parent) {
        store.add_subcircuit(inst(name), r);
        store.set_parent(inst(name), inst(parent));
    }

    // The lookup result is used unchecked, so the instance must be registered already.
    double value(std::string const& instance, std::string const& parameter) {
        return store.find_subcircuit(inst(instance))->scope.get_double(parameter);
    }

    // Reads the order as it stands and does not build it: the result is empty until
    // build_parallel_order or an override has run.
    std::vector<std::vector<std::string>> levels() const {
        std::vector<std::vector<std::string>> out;
        for (auto const& level : store.get_order()) {
            // The reference is good for one pass of the loop; the next emplace_back may move the
            // inner vectors.
            auto& names_of_level = out.emplace_back();
            for (subcircuit const* r : level) {
                names_of_level.emplace_back(r->id.get_name());
            }
            // Within a level the order is the depth-first finishing order (the later sibling
            // first); nothing depends on it, so levels compare as sets.
            std::sort(names_of_level.begin(), names_of_level.end());
        }
        return out;
    }

    // Declared before the store so that it is destroyed after it, as the store's ids come from
    // these maps.
    granite::circuit::names names;
    subcircuits store;
};

TEST_F(instance_store, levels_put_parents_first) {
    EXPECT_TRUE(store.get_order().empty()); // built lazily
    store.build_parallel_order();
    EXPECT_EQ(levels(), (std::vector<std::vector<std::string>>{{""}, {"A", "B"}, {"C"}}));
    // record() sets no id: the store fills it in at registration.
    EXPECT_EQ(store.find_subcircuit(inst("C"))->id, inst("C"));
}

TEST_F(instance_store, a_root_alone_is_one_level) {
    subcircuits alone;
    alone.override_global_scope(nullptr); // before the root: nothing
    EXPECT_TRUE(alone.get_order().empty());
    alone.set_root_subcircuit(inst(""), record("root"));
    granite::scope task;
    // An override builds the order itself when there is none, so build_parallel_order need not be
    // called first.
    alone.override_global_scope(&task);
    ASSERT_EQ(alone.get_order().size(), 1U);
    EXPECT_EQ(alone.get_order()[0].size(), 1U);
    EXPECT_EQ(alone.find_subcircuit(inst(""))->scope.get_parent(), &task);
}

// Setting the root moves its parameters out into the store's global scope and leaves the root's
// own scope empty below it. That is what makes overrides work: hanging the root under another
// scope replaces g for the whole tree. With g = 1, y is 2 and z is 3.
TEST_F(instance_store, the_root_parameters_become_the_global_scope) {
    subcircuit const* root = store.find_subcircuit(inst(""));
    EXPECT_TRUE(root->scope.get_params().empty());
    EXPECT_EQ(root->scope.get_parent(), &store.get_global());
    EXPECT_EQ(store.get_global().get_double("g"), 1.0);
    EXPECT_EQ(value("A", "y"), 2.0);
    EXPECT_EQ(value("C", "z"), 3.0);
}

TEST_F(instance_store, overrides_evaluate_parents_before_children) {
    granite::scope task;
    task.set_param("g", 5.0, false);
    // Repeated rounds show that values are worked out afresh on each switch and that nothing of
    // the task's g survives the way back.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        store.override_global_scope(&task);
        EXPECT_EQ(value("A", "y"), 10.0);
        // With g = 5, y is 10 and z is 11. Taken before A, C would still see y = 2 and give 3.
        EXPECT_EQ(value("C", "z"), 11.0); // stale if C were evaluated before A
        // Handing back the store's own global scope undoes the override.
        store.override_global_scope(&store.get_global());
        EXPECT_EQ(value("A", "y"), 2.0);
        EXPECT_EQ(value("C", "z"), 3.0);
    }

    // A registration clears the order; the next override takes the newcomer in.
    subcircuit d = record("amp");
    d.scope.set_param("w", granite::expression("z*10"), false);
    add("D", d, "C");
    EXPECT_TRUE(store.get_order().empty());
    store.override_global_scope(&task);
    EXPECT_EQ(levels(), (std::vector<std::vector<std::string>>{{""}, {"A", "B"}, {"C"}, {"D"}}));
    // D sits below C, so w uses the overridden z: 11 * 10 = 110.
    EXPECT_EQ(value("D", "w"), 110.0);
}

TEST_F(instance_store, registration_errors_change_nothing) {
    // inst() creates an id for "nobody" but no record, and it is the record that set_parent asks
    // for, on the child's side and on the parent's.
    EXPECT_THROW(store.set_parent(inst("nobody"), inst("A")), granite::circuit::invalid_id);
    EXPECT_THROW(store.set_parent(inst("C"), inst("nobody")), granite::circuit::invalid_id);
    // C must still hang under A after the failed call, so both ids are checked before anything is
    // changed.
    EXPECT_EQ(store.find_subcircuit(inst("C"))->scope.get_parent(),
              &store.find_subcircuit(inst("A"))->scope);

    // A second record under a known id is ignored.
    subcircuit other = record("other");
    store.add_subcircuit(inst("A"), other);
    EXPECT_EQ(store.find_subcircuit(inst("A"))->name, "sub(amp)");
    EXPECT_EQ(value("A", "y"), 2.0);
    // The root, A, B and C: the ignored record added no entry.
    EXPECT_EQ(store.get_instances().size(), 4U);
}

// A record handed over is stored as a copied one is: unresolved until its parent is set, then
// evaluated under it. One for an id that has a record already is left with the caller.
TEST_F(instance_store, a_record_handed_over_is_kept_as_a_copy_is) {
    subcircuit handed = record("amp3");
    handed.scope.set_param("w", granite::expression("y*3"), false);
    handed.pins.emplace_back("out", "");
    // The copy is made before the move, as the contents of handed cannot be relied on afterwards.
    subcircuit copied = handed;
    store.add_subcircuit(inst("D"), std::move(handed));
    store.add_subcircuit(inst("E"), copied);
    for (char const* name : {"D", "E"}) {
        SCOPED_TRACE(name);
        store.set_parent(inst(name), inst("A"));
        subcircuit const* kept = store.find_subcircuit(inst(name));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->name, "sub(amp3)");
        EXPECT_EQ(kept->id, inst(name));
        ASSERT_EQ(kept->pins.size(), 2U);
        EXPECT_EQ(kept->pins[1].node, "out");
        EXPECT_EQ(kept->scope.get_parent(), &store.find_subcircuit(inst("A"))->scope);
        // y is 2 under the global g = 1, so w = y * 3 gives 6 on both paths.
        EXPECT_EQ(value(name, "w"), 6.0);
    }

    subcircuit late = record("late");
    late.scope.set_param("q", 1.0, false);
    // std::move is just a cast, so whether late loses its contents is up to the store. It has to
    // look the id up before it takes anything.
    store.add_subcircuit(inst("D"), std::move(late));
    EXPECT_EQ(store.find_subcircuit(inst("D"))->name, "sub(amp3)") << "the first record stays";
    EXPECT_EQ(late.name, "sub(late)") << "and the refused one is not taken";
    EXPECT_NE(late.scope.find_entry("q"), nullptr);
}

TEST_F(instance_store, searches) {
    auto names_of = [](std::vector<id> const& ids) {
        std::vector<std::string> out;
        for (id const& i : ids) {
            out.emplace_back(i.get_name());
        }
        std::sort(out.begin(), out.end()); // identity order is not name order
        return out;
    };
    struct row {
        std::string pattern;
        std::vector<std::string> found;
        char const* why;
    };
    // Patterns are matched against the master name, not the instance name: C is found by "amp"
    // through its master, and B by "amp.*" because its master is amp2.
    std::vector<row> const rows = {
        {"amp", {"A", "C"}, "the whole master name must match"},
        {"amp.*", {"A", "B", "C"}, "the pattern is a regular expression"},
        {"AMP", {}, "case-sensitive"},
        {"am", {}, "no partial match"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(names_of(store.find_instances_of(r.pattern)), r.found);
    }
    // Takes the finished key instead of a pattern. The results are compared unsorted, so both
    // searches must also agree on the order.
    EXPECT_EQ(
        store.find_instances_of_hco(granite::circuit::hierarchical::build_hco_name("sub", "amp")),
        store.find_instances_of("amp"));
    // An unclosed group is not a valid expression, and the regex library's own exception reaches
    // the caller.
    EXPECT_THROW(static_cast<void>(store.find_instances_of("(")), boost::regex_error);

    // A master whose name holds a parenthesis is escaped in its key; the pattern meets that.
    store.add_subcircuit(inst("E"), record("f(x)"));
    EXPECT_EQ(names_of(store.find_instances_of("f&lparen;x&rparen;")),
              std::vector<std::string>{"E"});
}

TEST_F(instance_store, ids_in_name_order_and_memory) {
    std::vector<std::string> order;
    for (id const& i : store.get_subcircuit_ids()) {
        order.emplace_back(i.get_name());
    }
    // Compared without sorting, since name order is part of the result here; the root's empty name
    // comes first.
    EXPECT_EQ(order, (std::vector<std::string>{"", "A", "B", "C"}));

    osprey::mem_info report("subcircuits");
    store.extract_mem_usage(report);
    EXPECT_GT(report.size, sizeof(subcircuits));
    // find_member gives null for a part that was not reported, so each pointer is checked before
    // its size is read.
    ASSERT_NE(report.find_member("pins"), nullptr);
    EXPECT_GT(report.find_member("pins")->size, 0U);
    ASSERT_NE(report.find_member("scope"), nullptr);
    ASSERT_NE(report.find_member("id_graph"), nullptr);
    EXPECT_GT(report.find_member("id_graph")->size, 0U);
}

} // namespace

namespace {

// A vertex's level is the length of the longest path that leads to it. Here x is on level 2
// through r, a, x, although an edge also runs straight from r to x; on level 1 it would stand
// beside a, which must come before it.
TEST(id_graph, levels_follow_the_longest_path) {
    granite::circuit::names names;
    auto v = [&names](char const* name) { return names.get_map(id::evSubcircuit).add_name(name); };
    granite::circuit::id_graph g;
    for (char const* name : {"r", "a", "x", "lone"}) {
        EXPECT_TRUE(g.add_vertex(v(name)));
    }
    // A known vertex is reported with false and is not added again.
    EXPECT_FALSE(g.add_vertex(v("a")));
    EXPECT_TRUE(g.add_edge(v("r"), v("a")));
    EXPECT_TRUE(g.add_edge(v("a"), v("x")));
    EXPECT_TRUE(g.add_edge(v("r"), v("x"))); // a shorter way to x does not lift it
    EXPECT_TRUE(g.add_edge(v("r"), v("x"))); // nor does a repeated edge
    // An edge to an id that is no vertex is refused; the missing vertex is not created on the way.
    EXPECT_FALSE(g.add_edge(v("r"), v("unknown")));
    // r-a, a-x and r-x twice: repeated edges are kept and counted, the refused one is not.
    EXPECT_EQ(g.num_edges(), 4U);

    auto const levels = g.parallel_topological_sort();
    ASSERT_EQ(levels.size(), 3U);
    std::vector<std::string> first;
    for (id const& i : levels[0]) {
        first.emplace_back(i.get_name());
    }
    std::sort(first.begin(), first.end());
    // Vertices without an incoming edge share the first level, connected or not.
    EXPECT_EQ(first, (std::vector<std::string>{"lone", "r"}));
    EXPECT_EQ(levels[1], std::vector<id>{v("a")});
    EXPECT_EQ(levels[2], std::vector<id>{v("x")});

    // Closes the cycle r, a, x, r, for which no order exists, so the sort throws instead of
    // returning partial levels.
    g.add_edge(v("x"), v("r"));
    EXPECT_THROW(static_cast<void>(g.parallel_topological_sort()), boost::not_a_dag);
}

} // namespace

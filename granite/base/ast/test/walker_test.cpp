#include "granite/ast/node.h"
#include "granite/ast/section_lookup.h"
#include "granite/ast/walker.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace granite::ast;
using events = std::vector<std::string>;

// Records "<tag>:<type> <value>|<directory>|<language>" for every call.
struct recorder {
    events seen;

    walker::callback_type make(std::string tag) {
        return [this, tag](boost::any& n, boost::any& directory, boost::any& language) {
            auto const* node_ptr = boost::any_cast<node*>(n);
            seen.push_back(tag + ":" + node::type_to_string(node_ptr->get_type()) + " " +
                           node_ptr->get_value() + "|" + boost::any_cast<std::string>(directory) +
                           "|" + boost::any_cast<std::string>(language));
        };
    }
};

// Values only, for the order tests.
struct value_recorder {
    events seen;
    walker::callback_type make() {
        return [this](boost::any& n, boost::any&, boost::any&) {
            seen.push_back(boost::any_cast<node*>(n)->get_value());
        };
    }
};

TEST(walker, starts_with_the_documented_state) {
    walker const w;
    EXPECT_TRUE(w.pre_callbacks.empty());
    EXPECT_TRUE(w.callbacks.empty());
    EXPECT_EQ(w.skip_set, (std::set<et_node_type>{evIgnoreNode}));
    EXPECT_FALSE(w.restricted);
    EXPECT_TRUE(w.restriction_set.empty());
    EXPECT_FALSE(w.skip_root);
}

TEST(walker, fires_depth_first_in_table_order) {
    node root(evRootContainer, "root");
    node* sub = root.add_child(evSubcircuit, "sub");
    sub->add_child(evInstance, "inst");
    root.add_child(evModel, "model");

    recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make("any"));
    w.register_event_callback(evSubcircuit, r.make("sub1"));
    w.register_event_callback(evSubcircuit, r.make("sub2"));
    auto& pre = w.pre_callbacks[evSubcircuit];
    pre = std::make_unique<walker::signal_type>();
    pre->connect(r.make("pre"));
    auto& pre_any = w.pre_callbacks[evAnyNode];
    pre_any = std::make_unique<walker::signal_type>();
    pre_any->connect(r.make("preany"));
    w.walk_hierarchy(&root);

    EXPECT_EQ(r.seen, (events{
                          "preany:evRootContainer root||",
                          "any:evRootContainer root||",
                          "pre:evSubcircuit sub||",
                          "preany:evSubcircuit sub||",
                          "sub1:evSubcircuit sub||",
                          "sub2:evSubcircuit sub||",
                          "any:evSubcircuit sub||",
                          "preany:evInstance inst||",
                          "any:evInstance inst||",
                          "preany:evModel model||",
                          "any:evModel model||",
                      }));
}

TEST(walker, skip_set_stops_after_the_node_callbacks) {
    node root(evRootContainer, "root");
    node* ignored = root.add_child(evIgnoreNode, "ignored");
    ignored->add_child(evInstance, "hidden1");
    node* sub = root.add_child(evSubcircuit, "sub");
    sub->add_child(evInstance, "hidden2");
    root.add_child(evInstance, "shown");

    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.skip_set.insert(evSubcircuit);
    w.skip_set.insert(evSubcircuit); // inserting twice changes nothing
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen, (events{"root", "ignored", "sub", "shown"}));
}

// A node may carry any 16-bit type: types past the named ones register, fire, skip and restrict
// as the named ones do, and the sets and tables count them as their own entries.
TEST(walker, types_past_the_named_ones_behave_as_named_ones) {
    auto const beyond = static_cast<et_node_type>(csNodeTypeCount + 400);
    auto const far = static_cast<et_node_type>(0xFFFF);
    node root(evRootContainer, "root");
    root.add_child(beyond, "b")->add_child(evInstance, "under_b");
    root.add_child(far, "f")->add_child(beyond, "under_f");

    value_recorder any;
    value_recorder typed;
    walker w;
    w.register_event_callback(evAnyNode, any.make());
    w.register_event_callback(beyond, typed.make());
    EXPECT_EQ(w.callbacks.size(), 2U);
    w.skip_set.insert(far);
    EXPECT_EQ(w.skip_set, (std::set<et_node_type>{evIgnoreNode, far}));
    w.walk_hierarchy(&root);
    EXPECT_EQ(any.seen, (events{"root", "b", "under_b", "f"}));
    EXPECT_EQ(typed.seen, (events{"b"}));

    EXPECT_EQ(w.skip_set.erase(far), 1U);
    EXPECT_EQ(w.skip_set.erase(far), 0U);
    EXPECT_EQ(w.skip_set.erase(evIgnoreNode), 1U);
    EXPECT_TRUE(w.skip_set.empty());
    w.restricted = true;
    w.restriction_set.insert(beyond);
    any.seen.clear();
    typed.seen.clear();
    w.walk_hierarchy(&root);
    EXPECT_EQ(any.seen, (events{"b", "under_f"}));
    EXPECT_EQ(typed.seen, (events{"b", "under_f"}));

    // A slot asked for is an entry even while it holds no signal, as in a map.
    walker fresh;
    (void)fresh.callbacks[far];
    (void)fresh.callbacks[evModel];
    (void)fresh.callbacks[evModel];
    EXPECT_EQ(fresh.callbacks.size(), 2U);
    EXPECT_FALSE(fresh.callbacks.empty());
    EXPECT_EQ(fresh.callbacks.find(evModel), nullptr);
}

// The walk asks its release set whether it is empty at every node: a set holding only a type
// past the named ones has no bit set and is not empty; one whose members were all erased is.
TEST(walker, type_sets_are_empty_only_without_named_types_and_types_past_them) {
    auto const beyond = static_cast<et_node_type>(csNodeTypeCount + 400);
    auto const last = static_cast<et_node_type>(csNodeTypeCount - 1);
    struct row {
        std::vector<et_node_type> inserted;
        std::vector<et_node_type> erased;
        std::size_t size;
        char const* why;
    };
    std::vector<row> const rows{
        {{}, {}, 0, "a new set"},
        {{evInstance}, {}, 1, "a named type: one bit"},
        {{last}, {}, 1, "the last named type: the last bit"},
        {{beyond}, {}, 1, "only a type past the named ones: no bit, still a member"},
        {{evInstance, beyond}, {evInstance}, 1, "the named one erased, the other stays"},
        {{evInstance, beyond}, {beyond}, 1, "the one past the named ones erased"},
        {{evInstance, beyond}, {beyond, evInstance}, 0, "both erased"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        type_set set;
        for (et_node_type t : r.inserted)
            set.insert(t);
        for (et_node_type t : r.erased)
            set.erase(t);
        EXPECT_EQ(set.size(), r.size);
        EXPECT_EQ(set.empty(), r.size == 0);
    }
}

TEST(walker, skip_root_leaves_out_only_the_start_node) {
    node statement(evSubcircuit, "start");
    statement.add_child(evSubcircuit, "nested")->add_child(evInstance, "deep");
    statement.add_child(evInstance, "child");

    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.skip_set.insert(evSubcircuit);
    w.skip_root = true;
    w.walk_hierarchy(&statement);
    EXPECT_EQ(r.seen, (events{"nested", "child"}))
        << "the start node neither fires nor is tested against the skip set; its children are";

    r.seen.clear();
    w.real_walk_hierarchy(&statement, "", "", false);
    EXPECT_EQ(r.seen, (events{"start"})) << "without the flag the start node fires and stops";
}

TEST(walker, restriction_limits_the_firing_nodes) {
    node root(evRootContainer, "root");
    root.add_child(evModel, "m")->add_child(evNamedValue, "p");
    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.restricted = true;
    w.restriction_set.insert(evNamedValue);
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen, (events{"p"})) << "the walk goes on below nodes that do not fire";
}

TEST(walker, directory_and_language_follow_the_containers) {
    node root(evRootContainer, "");
    node* top = root.add_child(evNetlistContainer, "/work/design/top.cir");
    node* language = top->add_child(evLanguage, "spectre");
    language->add_child(evInstance, "in_spectre");
    node* include = top->add_child(evIncludeContainer, "lib\\models\\m.inc");
    include->add_child(evNetlistContainer, "")->add_child(evModel, "in_include");
    node* bare = top->add_child(evIncludeContainer, "bare.inc");
    bare->add_child(evNetlistContainer, "")->add_child(evModel, "in_bare");
    top->add_child(evInstance, "after");

    recorder r;
    walker w;
    w.register_event_callback(evInstance, r.make("i"));
    w.register_event_callback(evModel, r.make("m"));
    w.register_event_callback(evIncludeContainer, r.make("inc"));
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen, (events{
                          "i:evInstance in_spectre|/work/design|spectre",
                          "inc:evIncludeContainer lib\\models\\m.inc|lib\\models|",
                          "m:evModel in_include|lib\\models|",
                          "inc:evIncludeContainer bare.inc||",
                          "m:evModel in_bare||",
                          "i:evInstance after|/work/design|",
                      }));

    EXPECT_EQ(netlist_directory("/top.cir"), "/");
    EXPECT_EQ(netlist_directory("a//b.cir"), "a");
    EXPECT_EQ(netlist_directory("x.cir"), "");
}

// An include of a file with two sections: tree as the parse task builds it.
struct sectioned_file {
    node root{evRootContainer, ""};
    node* include = nullptr;

    explicit sectioned_file(std::vector<std::string> const& section_values) {
        node* top = root.add_child(evNetlistContainer, "top.cir");
        top->add_child(evSectionContainer, "never_walked_directly")->add_child(evModel, "hidden");
        include = top->add_child(evIncludeContainer, "lib.inc");
        node* anchor = include->add_child(evNetlistContainer, "");
        anchor->add_child(evModel, "outside_sections");
        anchor->add_child(evSectionContainer, "tt")->add_child(evModel, "typical");
        anchor->add_child(evSectionContainer, "ff")->add_child(evModel, "fast");
        for (auto const& value : section_values) {
            include->add_named_value("section", evStringValue, value);
        }
        include->add_named_value("noprint", evIntegerValue, "1");
    }
};

TEST(walker, include_without_section_walks_only_the_anchor) {
    sectioned_file f({});
    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.walk_hierarchy(&f.root);
    EXPECT_EQ(r.seen, (events{"", "top.cir", "lib.inc", "", "outside_sections"}))
        << "sections and include parameters are not walked";
}

TEST(walker, include_with_section_walks_the_named_section) {
    sectioned_file f({"tt", "ff"});
    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.walk_hierarchy(&f.root);
    EXPECT_EQ(r.seen, (events{"", "top.cir", "lib.inc", "ff", "fast"}))
        << "the last section parameter counts";
}

TEST(walker, missing_section_sends_parser_13) {
    sectioned_file f({"ss"});
    std::vector<std::string> sent;
    auto connection = osprey::event::connect("granite/parser/error", [&sent](boost::any& value) {
        auto const* p = boost::any_cast<osprey::output::packet const*>(value);
        sent.push_back(p->get_format_name());
        for (std::size_t i = 0; i < p->get_payload()->get_arg_count(); ++i) {
            sent.push_back(p->get_payload()->arg_text(i));
        }
    });
    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.walk_hierarchy(&f.root);
    connection.disconnect();
    EXPECT_EQ(sent, (events{"PARSER-13", "ss", "lib.inc"}));
    EXPECT_EQ(r.seen, (events{"", "top.cir", "lib.inc"}));
}

TEST(walker, installed_section_lookup_replaces_the_search) {
    sectioned_file f({"tt"});
    node elsewhere(evSectionContainer, "tt");
    elsewhere.add_child(evModel, "from_lookup");
    std::string asked;
    auto previous = set_section_lookup([&](node& include, std::string const& section) {
        asked = include.get_value() + "/" + section;
        return &elsewhere;
    });
    value_recorder r;
    walker w;
    w.register_event_callback(evModel, r.make());
    w.walk_hierarchy(&f.root);
    set_section_lookup(previous);
    EXPECT_EQ(asked, "lib.inc/tt");
    EXPECT_EQ(r.seen, (events{"from_lookup"}));

    EXPECT_EQ(find_section(*f.include, "tt")->get_value(), "tt") << "built-in search restored";
    ASSERT_NE(find_section(*f.include, "TT"), nullptr) << "section names match without case";
}

TEST(walker, references_are_walked_and_section_search_survives_cycles) {
    node file(evNetlistContainer, "shared.inc");
    file.add_child(evModel, "shared_model");
    node root(evRootContainer, "");
    root.add_child(evReferenceContainer, "")->create_meta_children(1).push_back(&file);
    value_recorder r;
    walker w;
    w.register_event_callback(evModel, r.make());
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen, (events{"shared_model"})) << "a reference leads into the file read before";

    node include(evIncludeContainer, "loop.inc");
    node* anchor = include.add_child(evReferenceContainer, "");
    anchor->create_meta_children(1).push_back(anchor); // a broken tree
    EXPECT_EQ(find_section_in_subtree(include, "tt"), nullptr);
}

TEST(walker, callbacks_may_grow_the_tree_and_their_exceptions_pass_through) {
    node root(evRootContainer, "");
    node* list = root.add_child(evNetlistContainer, "");
    value_recorder r;
    walker w;
    w.register_event_callback(evNetlistContainer, [](boost::any& n, boost::any&, boost::any&) {
        auto* container = boost::any_cast<node*>(n);
        if (container->get_value().empty()) {
            container->add_child(evInstance, "added");
        }
    });
    w.register_event_callback(evInstance, r.make());
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen, (events{"added"}));
    EXPECT_EQ(list->get_children().size(), 1U);

    struct stop : std::runtime_error {
        stop() : std::runtime_error("stop") {}
    };
    w.register_event_callback(evInstance,
                              [](boost::any&, boost::any&, boost::any&) { throw stop(); });
    EXPECT_THROW(w.walk_hierarchy(&root), stop);
}

TEST(walker, values_a_callback_changes_are_its_own_node_only) {
    // The walk keeps its callback values from node to node; what one callback does to them
    // reaches the callbacks after it on the same node, never the next node.
    node root(evRootContainer, "");
    node* top = root.add_child(evNetlistContainer, "/a/top.cir");
    top->add_child(evInstance, "x1");
    top->add_child(evInstance, "x2");
    top->add_child(evLanguage, "spectre")->add_child(evInstance, "x3");

    recorder r;
    events after_change;
    walker w;
    w.register_event_callback(evInstance, r.make("i"));
    w.register_event_callback(evInstance, [](boost::any& n, boost::any& d, boost::any& l) {
        n = 42;
        d = std::string("changed");
        l = boost::any();
    });
    w.register_event_callback(evAnyNode,
                              [&after_change](boost::any& n, boost::any& d, boost::any&) {
                                  if (n.type() == typeid(int)) {
                                      after_change.push_back(boost::any_cast<std::string>(d));
                                  }
                              });
    w.walk_hierarchy(&root);
    EXPECT_EQ(r.seen,
              (events{"i:evInstance x1|/a|", "i:evInstance x2|/a|", "i:evInstance x3|/a|spectre"}));
    EXPECT_EQ(after_change, (events{"changed", "changed", "changed"}));
}

TEST(walker, a_text_a_callback_changes_in_place_is_set_again_at_the_next_node) {
    // The walk puts its directory and language back only where the held text differs: a
    // callback that changes one byte of them, at any place and in texts of any length, must not
    // leave its change to the next node.
    for (std::size_t length = 0; length <= 24; ++length) {
        std::string language;
        for (std::size_t i = 0; i < length; ++i) {
            language.push_back(static_cast<char>('a' + i % 26));
        }
        std::string const path = "/" + language + "/top.cir";
        std::string const directory = "/" + language;
        node root(evRootContainer, "");
        node* in = root.add_child(evNetlistContainer, path)->add_child(evLanguage, language);
        for (std::size_t i = 0; i <= length; ++i) {
            in->add_child(evInstance, "x" + std::to_string(i));
        }
        std::vector<std::pair<std::string, std::string>> seen;
        std::size_t place = 0;
        walker w;
        w.register_event_callback(evInstance, [&](boost::any&, boost::any& d, boost::any& l) {
            std::string& held_language = boost::any_cast<std::string&>(l);
            std::string& held_directory = boost::any_cast<std::string&>(d);
            seen.emplace_back(held_directory, held_language);
            if (place < held_language.size()) {
                held_language[place] = static_cast<char>(held_language[place] ^ 0x20);
            }
            held_directory[(place + 1) % held_directory.size()] ^= 0x01;
            ++place;
        });
        w.walk_hierarchy(&root);
        SCOPED_TRACE("length " + std::to_string(length));
        ASSERT_EQ(seen.size(), length + 1);
        for (auto const& [d, l] : seen) {
            EXPECT_EQ(d, directory);
            EXPECT_EQ(l, language);
        }
    }
}

TEST(walker, a_callback_may_walk_again_on_the_same_walker) {
    // The walker keeps its stacks for the next walk; a walk started from a callback must not
    // take the ones the running walk is using.
    node root(evRootContainer, "");
    node* top = root.add_child(evNetlistContainer, "/a/top.cir");
    node* sub = top->add_child(evSubcircuit, "s1");
    sub->add_child(evInstance, "inner");
    top->add_child(evLanguage, "spectre")->add_child(evInstance, "after");

    recorder r;
    walker w;
    w.register_event_callback(evInstance, r.make("i"));
    w.register_event_callback(evSubcircuit, [&w](boost::any& n, boost::any&, boost::any&) {
        w.real_walk_hierarchy(boost::any_cast<node*>(n), "/b", "x", true);
    });
    w.walk_hierarchy(&root);
    w.walk_hierarchy(sub); // once more with the stacks kept
    EXPECT_EQ(r.seen, (events{"i:evInstance inner|/b|x", "i:evInstance inner|/a|",
                              "i:evInstance after|/a|spectre", "i:evInstance inner|/b|x",
                              "i:evInstance inner||"}));
}

TEST(walker, connections_end_with_the_walker) {
    boost::signals2::connection kept;
    int calls = 0;
    {
        walker w;
        kept = w.register_event_callback(
            evAnyNode, [&calls](boost::any&, boost::any&, boost::any&) { ++calls; });
        node n;
        w.walk_hierarchy(&n);
        EXPECT_TRUE(kept.connected());
        w.walk_hierarchy(nullptr);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(kept.connected()) << "destroying the walker detaches its callbacks";
}

} // namespace

namespace {

// A walk calls the callbacks directly: a callback disconnected through its connection must not
// be called any more, and one connected while its list fires waits for the next node.
TEST(walker, disconnected_callbacks_stay_silent_and_new_ones_wait_for_the_next_node) {
    node root(evRootContainer, "root");
    root.add_child(evInstance, "a");
    root.add_child(evInstance, "b");

    std::vector<std::string> seen;
    walker w;
    boost::signals2::connection const dropped =
        w.register_event_callback(evInstance, [&seen](boost::any&, boost::any&, boost::any&) {
            seen.emplace_back("dropped");
        });
    bool added = false;
    w.register_event_callback(evInstance, [&](boost::any& n, boost::any&, boost::any&) {
        seen.push_back(boost::any_cast<node*>(n)->get_value());
        if (!added) {
            added = true;
            w.register_event_callback(evInstance, [&seen](boost::any&, boost::any&, boost::any&) {
                seen.emplace_back("late");
            });
        }
    });
    EXPECT_EQ(w.callbacks[evInstance]->num_slots(), 2u);
    dropped.disconnect();
    EXPECT_FALSE(dropped.connected());
    EXPECT_EQ(w.callbacks[evInstance]->num_slots(), 1u);
    w.walk_hierarchy(&root);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "late"}));
    EXPECT_FALSE(w.callbacks[evInstance]->empty());
}

// Statements of a type in release_set that the walk stops at are deleted once their callbacks
// ran, when they are statements of a netlist or an include (children of an evLanguage node):
// the list keeps nulls, later walks and the deletion pass them by. Other statements, and
// statements of that type elsewhere (a subcircuit's body, a node the walk enters), stay.
TEST(walker, released_statements_go_once_handled_and_leave_nulls) {
    auto root = std::make_unique<node>(evRootContainer, "root");
    node* language = root->add_child(evNetlistContainer, "top.vlt")->add_child(evLanguage, "v");
    for (char const* name : {"r1", "r2"}) {
        language->add_child(evInstance, name)->add_pin("n1");
    }
    node* model = language->add_child(evModel, "m1");
    model->add_child(evInstance, "nested"); // below a statement, not a statement
    node* body = language->add_child(evSubcircuit, "sub");
    body->add_child(evInstance, "inner");
    language->add_child(evInstance, "r3");
    node* include = language->add_child(evIncludeContainer, "inc.vlt");
    include->add_child(evNetlistContainer, "inc.vlt")
        ->add_child(evLanguage, "v")
        ->add_child(evInitialCondition, "ic1");

    value_recorder r;
    walker w;
    w.register_event_callback(evAnyNode, r.make());
    w.skip_set.insert(evInstance);
    w.skip_set.insert(evInitialCondition);
    w.release_set = {evInstance, evInitialCondition, evSubcircuit};
    w.walk_hierarchy(root.get());
    EXPECT_EQ(r.seen, (events{"root", "top.vlt", "v", "r1", "r2", "m1", "nested", "sub", "inner",
                              "r3", "inc.vlt", "inc.vlt", "v", "ic1"}));
    EXPECT_EQ(w.released, 4U) << "r1, r2, r3 and the include's ic1";
    ASSERT_EQ(language->child_count(), 6U);
    EXPECT_EQ(language->child(0), nullptr);
    EXPECT_EQ(language->child(1), nullptr);
    EXPECT_EQ(language->child(2), model);
    EXPECT_EQ(language->child(3), body) << "entered, so not released";
    EXPECT_EQ(language->child(4), nullptr);
    EXPECT_EQ(model->child(0)->get_value(), "nested");
    EXPECT_EQ(body->child(0)->get_value(), "inner");

    // Walked again, printed, copied and deleted with its nulls.
    r.seen.clear();
    walker again;
    again.register_event_callback(evAnyNode, r.make());
    again.walk_hierarchy(root.get());
    EXPECT_EQ(r.seen, (events{"root", "top.vlt", "v", "m1", "nested", "sub", "inner", "inc.vlt",
                              "inc.vlt", "v"}));
    std::ostringstream printed;
    printed << *root;
    EXPECT_EQ(printed.str().find("r1"), std::string::npos);
    node const copy(*root);
    EXPECT_EQ(copy.child(0)->child(0)->child_count(), 3U) << "the copy leaves the nulls out";
    root.reset();
}

TEST(walker, take_child_hands_the_child_over) {
    node only(evLanguage, "v");
    node* r1 = only.add_child(evInstance, "r1");
    std::unique_ptr<node> taken(only.take_child(0));
    EXPECT_EQ(taken.get(), r1);
    EXPECT_EQ(only.child_count(), 0U) << "an only child held in place leaves the list empty";
    EXPECT_THROW((void)only.take_child(0), std::out_of_range);
    node list(evLanguage, "v");
    list.add_child(evInstance, "a");
    node* b = list.add_child(evInstance, "b");
    std::unique_ptr<node> second(list.take_child(1));
    EXPECT_EQ(second.get(), b);
    ASSERT_EQ(list.child_count(), 2U);
    EXPECT_EQ(list.child(1), nullptr);
    EXPECT_EQ(list.child(0)->get_value(), "a");
}

} // namespace

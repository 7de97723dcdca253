// The walk as a whole: event order and payloads, parameters down the hierarchy, multiplicity,
// the status protocol, the silent pass and the memory report.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/expander/expander.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/status.h>

#include <boost/any.hpp>
#include <boost/signals2/shared_connection_block.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
using granite::circuit::hierarchical;

TEST(expander, events_of_one_subcircuit_instance_in_order) {
    fixture f;
    f.amp();
    // In amp the resistance is twice w, so w = 3 on the instance must arrive as r = 6 on x1.r1.
    f.top_instance("x1", "amp", {"n1", "n2"}).parameters.set_param("w", 3.0, false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_FALSE(ex.expand_hierarchy());
    // The leading number is the event kind. The root comes first, then the ports of x1 ahead of x1
    // itself, then its device followed by the device's connection, all between the pre-expansion
    // event 17 and the post-expansion event 18.
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
                                  "17 ",
                                  "0   []",
                                  "12 x1.in=n1",
                                  "12 x1.out=n2",
                                  "0 x1 amp [(n1,in), (n2,out)]",
                                  "1 x1.r1 resistor [(n1,p), (x1.mid,n)]",
                                  "13 x1,in / x1.r1,p",
                                  "18 ",
                              }))
        << testing::PrintToString(messages.lines());
    auto const* r1 =
        dynamic_cast<granite::circuit::expansion::full_device const*>(events.device("x1.r1"));
    // The fields are read through the pointer right after this, so a missing device or one of
    // another type has to stop the test here.
    ASSERT_NE(r1, nullptr);
    EXPECT_DOUBLE_EQ(r1->parameters.get_double("r"), 6.0);
    EXPECT_EQ(r1->parameters.get_string("granite::unit"), "ohm");
    EXPECT_EQ(r1->instparent, "x1");
    EXPECT_EQ(r1->local_name, "r1");
    // The return value alone would not reveal a warning, so the absence of messages is checked
    // separately.
    EXPECT_TRUE(messages.seen.empty()) << testing::PrintToString(messages.lines());
}

// The subcircuit records carry the multiplicity down: each level multiplies its own m into
// the value of the level above, never into itself.
TEST(expander, multiplicity_multiplies_down_the_hierarchy) {
    // The vectors of a row have equal length, one entry per level. The levels 2, 3 and 4 must give
    // 2, then 2*3 = 6, then 6*4 = 24; a level that counted itself twice would give more.
    struct row {
        std::vector<double> m; // outermost first
        std::vector<double> expected;
    };
    row const rows[] = {
        {{4.0}, {4.0}},
        {{4.0, 2.0}, {4.0, 8.0}},
        {{2.0, 3.0, 4.0}, {2.0, 6.0, 24.0}},
        {{0.0, 0.0}, {1.0, 1.0}}, // 0: no m given at all
    };
    for (auto const& r : rows) {
        fixture f;
        std::size_t const levels = r.m.size();
        // s0 holds x1 of s1, s1 holds x2 of s2, ...; the last holds a resistor.
        for (std::size_t i = 0; i < levels; ++i) {
            // The body of s<i> names s<i+1> before that subcircuit exists. This works because
            // masters are looked up during the walk and not when the instance is added.
            auto& s = f.subcircuit("s" + std::to_string(i), {"a"});
            if (i + 1 < levels) {
                auto& inner = f.instance(s.body, "x" + std::to_string(i + 1),
                                         "s" + std::to_string(i + 1), {"a"});
                // Level i + 1 gets its value on the instance inside s<i>. For 0 the parameter is
                // left out altogether, which must count as 1 and not wipe out the product.
                if (r.m[i + 1] > 0) {
                    inner.parameters.set_param("granite::inst_multiplicity", r.m[i + 1], false);
                }
            } else {
                f.instance(s.body, "r1", "res", {"a", "0"}).parameters.set_param("r", 1.0, false);
            }
        }
        auto& top = f.top_instance("x0", "s0", {"n"});
        if (r.m[0] > 0) {
            top.parameters.set_param("granite::inst_multiplicity", r.m[0], false);
        }
        expander ex(f.db);
        listener events(ex);
        ASSERT_FALSE(ex.expand_hierarchy());
        std::string path;
        for (std::size_t i = 0; i < levels; ++i) {
            // The path grows by one instance per round: x0, then x0.x1, then x0.x1.x2.
            path += (i == 0 ? "x" : ".x") + std::to_string(i);
            auto const* record = events.subcircuit(path);
            ASSERT_NE(record, nullptr) << path;
            // The input is set on the instance as granite::inst_multiplicity, while the
            // accumulated product is read from the record as granite::multiplicity. The two names
            // keep an instance's own factor apart from the total.
            EXPECT_DOUBLE_EQ(record->parameters.get_double("granite::multiplicity"), r.expected[i])
                << path;
        }
    }
}

// Instances of one subcircuit side by side, with and without their own m, each holding an
// instance with and one without: every record multiplies only its own chain.
TEST(expander, sibling_instances_each_multiply_their_own_chain) {
    fixture f;
    auto& outer = f.subcircuit("outer", {"a"});
    f.instance(outer.body, "y1", "inner", {"a"})
        .parameters.set_param("granite::inst_multiplicity", 2.0, false);
    f.instance(outer.body, "y2", "inner", {"a"});
    auto& inner = f.subcircuit("inner", {"a"});
    f.instance(inner.body, "r1", "res", {"a", "0"}).parameters.set_param("r", 1.0, false);
    f.top_instance("x1", "outer", {"n"})
        .parameters.set_param("granite::inst_multiplicity", 3.0, false);
    // x2 without a value stands between x1 with 3 and x3 with 5, so a factor left over from the
    // sibling walked before it would show in the records of x2 or x3.
    f.top_instance("x2", "outer", {"n"});
    f.top_instance("x3", "outer", {"n"})
        .parameters.set_param("granite::inst_multiplicity", 5.0, false);
    expander ex(f.db);
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    // The product follows the path: x1.y1 has 3*2 = 6 and x1.y2 stays at 3, although y1 was
    // expanded before it. For x2 the same pair gives 2 and 1.
    std::map<std::string, double> const expected = {
        {"x1", 3.0},    {"x1.y1", 6.0}, {"x1.y2", 3.0},  {"x2", 1.0},    {"x2.y1", 2.0},
        {"x2.y2", 1.0}, {"x3", 5.0},    {"x3.y1", 10.0}, {"x3.y2", 5.0},
    };
    for (auto const& [path, m] : expected) {
        auto const* record = events.subcircuit(path);
        ASSERT_NE(record, nullptr) << path;
        EXPECT_DOUBLE_EQ(record->parameters.get_double("granite::multiplicity"), m) << path;
    }
}

TEST(expander, global_instance_overrides_reach_one_instance) {
    fixture f;
    f.amp();
    f.top_instance("x1", "amp", {"n1", "n2"}).parameters.set_param("w", 3.0, false);
    f.top_instance("x2", "amp", {"n1", "n2"}).parameters.set_param("w", 3.0, false);
    // An override key is the instance path followed by the parameter name. Both instances set w =
    // 3, which would give r = 6, so neither 10 nor 7 can appear unless its override took effect.
    f.db.global_instance_override_scope.set_param("x1.w", 5.0, false);
    f.db.global_instance_override_scope.set_param("x2.r1.r", 7.0, false);
    expander ex(f.db);
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    // The listener's answer is dereferenced and cast by reference, so the name must be that of a
    // full device that was fired.
    auto const r = [&](char const* name) {
        return dynamic_cast<granite::circuit::expansion::full_device const&>(*events.device(name))
            .parameters.get_double("r");
    };
    EXPECT_DOUBLE_EQ(r("x1.r1"), 10.0) << "the subcircuit parameter follows the override";
    EXPECT_DOUBLE_EQ(r("x2.r1"), 7.0) << "a device parameter is overridden by its full name";
}

// An unresolvable global parameter ends the walk before any subcircuit: only the event
// before the expansion, and a true answer (true means failed).
TEST(expander, unresolved_globals_stop_the_walk) {
    fixture f;
    f.amp();
    f.top_instance("x1", "amp", {"n1", "n2"});
    // Nothing defines y, so x cannot be resolved. The circuit itself is valid, which leaves the
    // global scope as the one cause of the failure.
    f.db.global_scope.set_param("x", granite::expression("y+1"), false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    // The post-expansion event is absent as well, so a listener cannot count on it to close what
    // the pre-expansion event opened.
    EXPECT_EQ(events.kinds(), (std::vector<int>{17}));
    EXPECT_EQ(ex.status.state, granite::status::evError);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-3", "EXPRESSION-12 x | y+1",
                                                          "EXPRESSION-12a y"}));
}

TEST(expander, statistical_placeholders_are_accepted_in_the_report_pass) {
    fixture f;
    f.top_instance("r1", "res", {"a", "0"})
        .parameters.set_param("r", granite::expression("x"), false);
    // The value of r leads to x and from there to two names nobody defines, one ending in _SND and
    // one in _snd, so both spellings are tried.
    f.db.global_scope.set_param("x", granite::expression("1+a_SND+b_snd"), false);
    expander ex(f.db);
    // The flag has to be set before the walk, since undefined names otherwise fail the global
    // scope, as y does in the test above.
    ex.allow_snd_parameters = true;
    ex.event_mode = 1;
    granite::circuit::expansion::report report;
    message_capture messages;
    EXPECT_FALSE(ex.expand_hierarchy(report));
    EXPECT_TRUE(messages.seen.empty()) << testing::PrintToString(messages.lines());
    EXPECT_EQ(report.snd_parameters, (std::set<std::string>{"a_SND", "b_snd"}));
    // A placeholder enters the global scope with the value 0, so x becomes 1 + 0 + 0 = 1 and the
    // walk can go on to count the resistor.
    EXPECT_DOUBLE_EQ(ex.global_scope.get_double("a_SND"), 0.0);
    EXPECT_DOUBLE_EQ(ex.global_scope.get_double("x"), 1.0);
    EXPECT_EQ(report.device_total, 1U);

    // A name that is no placeholder is reported and fails the pass.
    fixture g;
    g.db.global_scope.set_param("x", granite::expression("1+a_snd+c"), false);
    expander other(g.db);
    other.allow_snd_parameters = true;
    message_capture more;
    EXPECT_TRUE(other.expand_hierarchy());
    // The messages name c and not a_snd: accepting placeholders does not hide another undefined
    // name in the same expression.
    EXPECT_EQ(more.lines(), (std::vector<std::string>{"EXPANDER-3", "EXPRESSION-8 1+a_snd+c",
                                                      "EXPRESSION-8a c"}));
}

// Listener answers merge into the expander's status: failure messages name the item, a later
// warning state replaces an earlier failure, and the first code stays.
TEST(expander, listener_status_protocol) {
    fixture f;
    f.amp();
    f.top_instance("x1", "amp", {"n1", "n2"});
    expander ex(f.db);
    listener events(ex);
    // These two fields make the test listener answer the device event with an error, which then
    // has to reach the expander's own status.
    events.fail_kind = expander::evDevice;
    events.fail_state = granite::status::evError;
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-30 x1.r1"}));
    EXPECT_EQ(events.keys(expander::evPostExpansion).size(), 0U)
        << "a failed walk skips the post-expansion event";

    fixture g;
    g.top_instance("r1", "res", {"a", "0"});
    expander second(g.db);
    // The failure is put in by hand before the walk, so any change seen afterwards comes from the
    // listener's answer to the pre-expansion event.
    second.status.state = granite::status::evError;
    second.status.code = 7;
    listener warn(second);
    warn.fail_kind = expander::evPreExpansion;
    warn.fail_state = granite::status::evWarning;
    second.expand_hierarchy();
    // The state is overwritten, not kept at the worst value seen, so a status read after the walk
    // can show a warning where there was an error before.
    EXPECT_EQ(second.status.state, granite::status::evWarning);
    EXPECT_EQ(second.status.code, 7);
}

// The device event's values are kept from one device to the next: an event fired from
// inside a listener must still get its own item and status, and leave the outer ones intact.
TEST(expander, a_device_event_inside_a_device_listener_gets_values_of_its_own) {
    namespace ge = granite::circuit::expansion;
    fixture f;
    expander ex(f.db);
    message_capture messages;
    std::vector<std::string> seen;
    // Both arguments arrive as boost::any holding pointers, one to the event's status and one to
    // the device, so a listener must cast to exactly these pointer types.
    ex.register_callback(
        expander::evDevice, expander::listener_2([&](boost::any& st, boost::any& item) {
            auto const* d = boost::any_cast<ge::device const*>(item);
            seen.push_back(d->name);
            if (d->name == "outer") {
                // The nested call enters this same listener again. It ends there, because the name
                // inner takes the other branch.
                ex.fire_device(ge::full_device("inner", ""));
                // The outer event's values after the inner event returned.
                seen.push_back(boost::any_cast<ge::device const*>(item)->name);
            } else {
                boost::any_cast<granite::status*>(st)->raise(granite::status::evError);
            }
        }));
    ex.fire_device(ge::full_device("outer", ""));
    // A further event after the nested one shows that the kept values are usable again and carry
    // neither the inner item nor its error into the new event.
    ex.fire_device(ge::full_device("next", ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner", "outer", "next"}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-30 inner", "EXPANDER-30 next"}))
        << "each event reports its own failure, the outer one none";
    // The nested event counts like the others: outer, inner and next.
    EXPECT_EQ(ex.device_count, 3U);
}

// Listeners of one kind are called in connection order with the event's own values; one
// disconnected or blocked before its turn (also by an earlier listener of the same event) is
// skipped, one connected during an event is first called by the next event, and a listener
// that disconnects itself finishes its call. The walker's handlers and a test's listeners go
// through this one path, so a kind's listeners must behave as the slots of one signal.
TEST(expander, listeners_of_one_kind_behave_as_the_slots_of_one_signal) {
    namespace ge = granite::circuit::expansion;
    using boost::signals2::connection;
    fixture f;
    expander ex(f.db);
    message_capture messages;
    std::vector<std::string> seen;
    // The lambdas capture these by reference, because the first listener acts on connections that
    // receive their value after it has been registered.
    connection first;
    connection second;
    connection third;
    connection late;
    // The block lasts as long as this object, so holding it through a pointer lets one event start
    // it and a later event end it.
    std::unique_ptr<boost::signals2::shared_connection_block> block;
    auto const name_of = [](boost::any& item) {
        return boost::any_cast<ge::device const*>(item)->name;
    };
    first = ex.register_callback(
        expander::evDevice, expander::listener_2([&](boost::any& st, boost::any& item) {
            std::string const name = name_of(item);
            seen.push_back("first " + name);
            EXPECT_NE(boost::any_cast<granite::status*>(st), nullptr);
            if (name == "drop-third") {
                third.disconnect();
            } else if (name == "block-second") {
                // The second listener has not had its turn yet in this event, so it must be passed
                // over now and for the following b as well.
                block = std::make_unique<boost::signals2::shared_connection_block>(second);
            } else if (name == "unblock-second") {
                // Releasing the block also works within the running event: second hears
                // unblock-second itself, not just the events after it.
                block.reset();
            } else if (name == "connect-late") {
                // The new listener is added while the event is being delivered. It must not hear
                // connect-late, and its first entry is late c.
                late = ex.register_callback(expander::evDevice,
                                            expander::listener_2([&](boost::any&, boost::any& i) {
                                                seen.push_back("late " + name_of(i));
                                            }));
            }
        }));
    second = ex.register_callback(expander::evDevice,
                                  expander::listener_2([&](boost::any&, boost::any& item) {
                                      std::string const name = name_of(item);
                                      seen.push_back("second " + name);
                                      if (name == "drop-second") {
                                          // The slot is still running when it disconnects itself,
                                          // so its function object has to live until the call
                                          // returns; the entry added afterwards proves that it
                                          // does.
                                          second.disconnect();
                                          seen.push_back("second finishes");
                                      }
                                  }));
    third = ex.register_callback(expander::evDevice,
                                 expander::listener_2([&](boost::any&, boost::any& item) {
                                     seen.push_back("third " + name_of(item));
                                 }));
    // Another kind's listener hears nothing of the device events.
    ex.register_callback(expander::evModelFull, expander::listener_2([&](boost::any&, boost::any&) {
                             seen.push_back("model");
                         }));
    // The names steer the listeners, so their order matters. After a name that changes the
    // connections, a plain one such as b, c, d or e shows the lasting effect.
    for (char const* name : {"a", "block-second", "b", "unblock-second", "connect-late", "c",
                             "drop-third", "d", "drop-second", "e"}) {
        ex.fire_device(ge::full_device(name, ""));
    }
    // second and third have already been disconnected by their events, so removing first and late
    // leaves the device event without a listener.
    first.disconnect();
    late.disconnect();
    ex.fire_device(ge::full_device("nobody", ""));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "first a",
                        "second a",
                        "third a",
                        "first block-second",
                        "third block-second",
                        "first b",
                        "third b",
                        "first unblock-second",
                        "second unblock-second",
                        "third unblock-second",
                        "first connect-late",
                        "second connect-late",
                        "third connect-late",
                        "first c",
                        "second c",
                        "third c",
                        "late c",
                        "first drop-third",
                        "second drop-third",
                        "late drop-third",
                        "first d",
                        "second d",
                        "late d",
                        "first drop-second",
                        "second drop-second",
                        "second finishes",
                        "late drop-second",
                        "first e",
                        "late e",
                    }));
    EXPECT_TRUE(messages.seen.empty()) << testing::PrintToString(messages.lines());
    // The ten names of the loop and nobody make 11: a device event is counted even when nobody
    // listens.
    EXPECT_EQ(ex.device_count, 11U);
    EXPECT_FALSE(ex.status.failed()) << "an event without listeners succeeds";
}

TEST(expander, silent_pass_fires_nothing_but_fills_the_report) {
    fixture f;
    f.amp();
    f.top_instance("x1", "amp", {"n1", "n2"});
    // Both nodes of r2 are n1, so it is shorted and goes to the removed counts instead of the
    // device counts, leaving x1.r1 as the one device.
    f.top_instance("r2", "res", {"n1", "n1"});
    expander ex(f.db);
    ex.event_mode = 1;
    ex.remove_shorted = true;
    // The listener is connected although nothing should reach it; without it an empty event list
    // would prove nothing.
    listener events(ex);
    granite::circuit::expansion::report report;
    EXPECT_FALSE(ex.expand_hierarchy(report));
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(report.device_total, 1U);
    EXPECT_EQ(report.device_counts, (std::map<std::string, std::uint64_t>{{"resistor", 1}}));
    EXPECT_EQ(report.removed_total, 1U);
    EXPECT_EQ(report.removed_masters, (std::map<std::string, std::uint64_t>{{"resistor", 1}}));
    // The size must include what the filled maps hold on the heap, not just the object itself.
    EXPECT_GT(report.get_mem_usage(), sizeof(report));
    EXPECT_EQ(ex.device_count, 0U) << "a silent pass counts no fired device";
}

TEST(expander, memory_report_labels_and_walker_node) {
    fixture f;
    f.top_instance("r1", "res", {"a", "0"});
    expander ex(f.db);
    ex.memory_report_level = 2;
    listener events(ex);
    // The report goes to standard output, so the capture has to start before the walk and be
    // collected before any check prints.
    testing::internal::CaptureStdout();
    ex.expand_hierarchy();
    std::string const out = testing::internal::GetCapturedStdout();
    for (char const* label :
         {"before expanding subckt", "after expanding subckt",
          "before post expansion (optimized device)", "after post expansion (optimized device)",
          "at the end of expand_hierarchy"}) {
        // The newline after the label ties the match to the end of the line, so a longer label
        // that merely begins the same way is not accepted.
        EXPECT_NE(out.find(std::string("Memory Report (expansion): ") + label + "\n"),
                  std::string::npos)
            << label;
    }
    EXPECT_NE(out.find("expander"), std::string::npos);
    // One event per label, so the five printed reports also reach the listeners.
    EXPECT_EQ(events.keys(expander::evMemUsage).size(), 5U);
    EXPECT_EQ(events.keys(expander::evMemUsage).front(), "walker");
}

// A change without settings of its own takes its nearest ancestor's: HDL search
// directories, age settings.
TEST(expander, changes_inherit_the_settings_of_their_parents) {
    fixture f;
    f.top_instance("r1", "res", {"a", "0"});
    f.db.hdl_search_directories = {"/lib/a", "/lib/b"};
    f.db.age_setting.mode = granite::circuit::hierarchy::age::evModeAge;
    // The file does not exist, and that is the probe: the AGE-5 message naming this path shows
    // that the change took over its parent's age settings.
    f.db.age_setting.file = "/no/such/ageing.db";
    hierarchical& change = f.db.create_change();
    expander ex(change);
    listener events(ex);
    message_capture messages;
    // The failure comes from the ageing file alone. The search directories and the resistor are
    // still delivered, so the walk carries on past it.
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(events.keys(expander::evHdlSearchDirectory),
              (std::vector<std::string>{"/lib/a", "/lib/b"}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"AGE-5 /no/such/ageing.db"}));
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"r1 resistor [(a,p), (0,n)]"}));
    EXPECT_EQ(ex.states.size(), 2U) << "the base state and one per change level";

    // A change with a list of its own uses that list alone: the parent's two directories are
    // replaced, not extended.
    change.hdl_search_directories = {"/own"};
    expander own(change);
    listener seen(own);
    own.expand_hierarchy();
    EXPECT_EQ(seen.keys(expander::evHdlSearchDirectory), (std::vector<std::string>{"/own"}));
}

// A change state whose parameters do not resolve leaves nothing to walk from: the walk ends.
TEST(expander, a_change_that_does_not_resolve_ends_the_walk) {
    fixture f;
    hierarchical& change = f.db.create_change();
    expander ex(change);
    // The undefined zz is placed directly in the expander's scope, and create_initial_state is
    // called without expand_hierarchy, so the failure arises while the change's state is built.
    ex.global_scope.set_param("y", granite::expression("zz+1"), false);
    message_capture messages;
    EXPECT_EQ(ex.create_initial_state(f.db.get_root_subcircuit()), nullptr);
    // EXPANDER-58 introduces the failure here, where an unresolved global scope in
    // expand_hierarchy is introduced by EXPANDER-3; the expression messages after it are the same
    // two.
    EXPECT_EQ(messages.ids(),
              (std::vector<std::string>{"EXPANDER-58", "EXPRESSION-12", "EXPRESSION-12a"}));
    EXPECT_EQ(ex.status.state, granite::status::evError);
}

TEST(expander, node_sets_get_the_instance_path_and_resolve_in_its_scope) {
    fixture f;
    auto& s = f.subcircuit("sub", {"a"});
    s.body.parameters.set_param("v", 1.0, false);
    f.instance(s.body, "r1", "res", {"a", "0"});
    auto& values = s.body.node_sets["dc"][csTestLanguage];
    values.set_param("a", granite::expression("v*2"), false);
    // The instance sets v = 1.5 over the default of 1, so v*2 must give 3. A result of 2 would
    // mean that the expression was resolved with the subcircuit's default.
    f.top_instance("x1", "sub", {"n1"}).parameters.set_param("v", 1.5, false);
    expander ex(f.db);
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    ASSERT_EQ(events.node_sets.size(), 1U);
    auto const& fired = events.node_sets[0].at("dc").at(csTestLanguage);
    // The entry is renamed, not added a second time. The new name is the path plus the local name,
    // x1.a, even though a is a port tied to n1.
    EXPECT_EQ(fired.find_entry("a"), nullptr);
    ASSERT_NE(fired.find_entry("x1.a"), nullptr);
    EXPECT_TRUE(fired.is_double("x1.a")) << "resolved values replace the expressions";
    EXPECT_DOUBLE_EQ(fired.get_double("x1.a"), 3.0);
}

} // namespace

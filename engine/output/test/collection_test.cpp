// Output collections: the saved node and device items and their numbering, aliases and
// projections, copying and merging, the selection of a small circuit's nets, devices and
// subcircuit pins, the warnings of requests that select nothing, and the hand-over of measures,
// reports and the ageing switch.
#include "../../output_control/src/identity_sort.h"
#include "../../output_control/src/name_sort.h"
#include "output_fixture.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/assertions/net_assertions.h"
#include "voltaic/assertions/report.h"
#include "voltaic/measures/measure_output_callbacks.h"
#include "voltaic/measures/measure_vavo.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/selector.h"
#include "voltaic/output_control/collection.h"

#include <voltaic/circuit/results.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic_test/capture.h>
#include <voltaic_test/option_guard.h>
#include <voltaic_test/test_devices.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <osprey/event/tracker.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <deque>
#include <random>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vo = voltaic::output;
namespace gc = granite::circuit;
using output_test::plain_measure;
using voltaic_test::star_device;

namespace {
class collection_fixture : public output_test::circuit_fixture {};
} // namespace

TEST_F(collection_fixture, name_sort_gives_the_order_of_the_full_texts) {
    // Names alike in their first eight bytes, shorter names of a longer one's start, bytes
    // above 0x7f and zero bytes, the empty name and an id without a name: the order is the one
    // a comparison sort by name gives.
    auto& nets = circuit->get_names().get_map(gc::id::evNet);
    std::vector<std::string> const texts{"n10",
                                         "n1",
                                         "n2",
                                         "",
                                         "abcdefgh1",
                                         "abcdefgh",
                                         "abcdefgh0",
                                         "abcdefgH",
                                         "abcdefg",
                                         std::string("\xff"),
                                         std::string("\x80x"),
                                         std::string("a\0b", 3),
                                         std::string("a\0", 2),
                                         "a",
                                         "x1.x2.x3.n5",
                                         "x1.x2.x3.n45",
                                         "x1.x2.x3.n4",
                                         "x1.x2.x4",
                                         "0"};
    std::vector<gc::id> ids{gc::id()};
    for (std::string const& t : texts) {
        ids.push_back(nets.add_name(t));
    }
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string t =
            "x" + std::to_string(random() % 40) + ".node" + std::to_string(random() % 500);
        ids.push_back(nets.add_name(t));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shuffle(ids.begin(), ids.end(), random);
    std::vector<gc::id> expected = ids;
    std::sort(expected.begin(), expected.end(), gc::id::less_than_value_type());
    std::vector<gc::id> sorted;
    vo::detail::for_each_in_name_order(
        ids.size(), [&ids](std::uint64_t i) -> gc::id const& { return ids[i]; },
        [&sorted](gc::id const& i) { sorted.push_back(i); });
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sorted[i] == expected[i]) << i << " " << expected[i].get_name();
    }
    EXPECT_TRUE(sorted.front().empty()) << "an id without a name comes first";
}

TEST_F(collection_fixture, saving_nodes_numbers_each_save_and_keeps_the_first_record) {
    vo::collection c;
    c.save_voltage_node(*circuit, id("mid"), id("mid"));
    c.save_voltage_node(*circuit, id("mid"), id("mid"));
    ASSERT_EQ(c.voltage_nodes.size(), 1U);
    EXPECT_EQ(c.voltage_nodes.at(id("mid"))->id, vo::result_id(1, 1));
    EXPECT_EQ(c.voltage_nodes.at(id("mid"))->index,
              circuit->get_nodes().find_node(id("mid"))->get_index());
    EXPECT_EQ(c.next_result_serial, 3U); // the dropped record's serial stays used

    // A requested name that leads to another node is an alias; the first target stays.
    c.save_voltage_node(*circuit, id("alias_of_out"), id("out"));
    c.add_alias("alias_of_out", "mid");
    EXPECT_EQ(c.aliases.at("alias_of_out"), "out");

    c.save_charge_node(*circuit, id("out"), id("out"));
    EXPECT_EQ(c.charge_nodes.at(id("out"))->id, vo::result_id(4, 1));
    EXPECT_THROW(c.save_voltage_node(*circuit, id("b"), gc::id()), gc::invalid_id);
}

TEST_F(collection_fixture, projections_add_two_names_and_one_alias) {
    vo::collection c;
    auto& projections = circuit->get_names().get_map(gc::id::evProjection);
    c.save_projection_node(*circuit, id("alias_of_out"), id("out"));
    gc::id const net_name = projections.find("alias_of_out___projection");
    gc::id const node_name = projections.find("out___projection");
    EXPECT_FALSE(net_name.empty());
    EXPECT_FALSE(node_name.empty());
    EXPECT_EQ(c.aliases, (std::map<std::string, std::string>{
                             {"alias_of_out___projection", "out___projection"}}));
    ASSERT_EQ(c.projection_nodes.size(), 1U);
    EXPECT_EQ(c.projection_nodes.count(node_name), 1U);

    // A net that is its own node adds one name and no alias.
    c.save_projection_node(*circuit, id("mid"), id("mid"));
    EXPECT_FALSE(projections.find("mid___projection").empty());
    EXPECT_EQ(c.aliases.size(), 1U);
}

TEST_F(collection_fixture, init_marks_tell_internal_and_branch_nodes) {
    vo::collection c;
    gc::node* branch = circuit->get_nodes().find_node(id("b"));
    branch->set_type(static_cast<gc::node::et_type>(10));
    gc::node* internal = circuit->get_nodes().find_node(id("a"));
    internal->set_type(gc::node::evInternal);
    internal->set_type(gc::node::evBranch);
    c.save_init_voltage_node(id("b"), branch);
    c.save_init_voltage_node(id("a"), internal);
    c.save_init_voltage_node(id("mid"), circuit->get_nodes().find_node(id("mid")));
    EXPECT_EQ(c.init_voltage_nodes.at(id("b"))->marks, 5U);
    EXPECT_EQ(c.init_voltage_nodes.at(id("a"))->marks, 7U);
    EXPECT_EQ(c.init_voltage_nodes.at(id("mid"))->marks, 1U);
}

TEST_F(collection_fixture, operating_point_nodes_move_to_the_array_and_come_back_for_a_later_save) {
    vo::collection c;
    gc::node const* a = circuit->get_nodes().find_node(id("a"));
    gc::node const* b = circuit->get_nodes().find_node(id("b"));
    gc::node const* mid = circuit->get_nodes().find_node(id("mid"));
    auto listed = [&c] {
        std::vector<std::pair<std::string, std::uint64_t>> out;
        for (auto const& [node_id, record] : c.init_voltage_node_array) {
            out.emplace_back(node_id.get_name(), record->id.serial);
        }
        return out;
    };
    using list = std::vector<std::pair<std::string, std::uint64_t>>;
    c.save_init_voltage_node(id("mid"), mid);
    c.save_init_voltage_node(id("a"), a);
    c.optimize();
    EXPECT_TRUE(c.init_voltage_nodes.empty()) << "the array alone holds them after optimize";
    EXPECT_EQ(listed(), (list{{"mid", 1}, {"a", 2}})) << "in numbering order";

    // A node saved again keeps its first record (the new serial is spent all the same); a new
    // node joins; the next optimize lists them all in numbering order.
    c.save_init_voltage_node(id("a"), a);
    c.save_init_voltage_node(id("b"), b);
    ASSERT_EQ(c.init_voltage_nodes.size(), 3U);
    EXPECT_EQ(c.init_voltage_nodes.at(id("a"))->id.serial, 2U);
    EXPECT_EQ(c.init_voltage_nodes.at(id("mid"))->id.serial, 1U);
    c.optimize();
    EXPECT_EQ(listed(), (list{{"mid", 1}, {"a", 2}, {"b", 4}}));
    EXPECT_EQ(c.next_result_serial, 5U);
    c.optimize();
    EXPECT_EQ(listed(), (list{{"mid", 1}, {"a", 2}, {"b", 4}}))
        << "an optimize without a save keeps the array";
}

TEST_F(collection_fixture, node_records_keep_their_place_while_thousands_are_saved) {
    // A record per circuit node, made one after another: each stays where it was made, with
    // its serial, index and marks, however many follow.
    vo::collection c;
    gc::node const* mid = circuit->get_nodes().find_node(id("mid"));
    auto& nets = circuit->get_names().get_map(gc::id::evNet);
    std::vector<vo::node const*> made;
    for (int i = 0; i < 3000; ++i) {
        gc::id const name = nets.add_name("store_" + std::to_string(i));
        c.save_init_voltage_node(name, mid);
        made.push_back(c.init_voltage_nodes.at(name));
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i]->id.serial, i + 1) << i;
        ASSERT_EQ(made[i]->index, mid->get_index()) << i;
        ASSERT_EQ(made[i]->marks, vo::node::csRequested) << i;
    }
    c.optimize();
    ASSERT_EQ(c.init_voltage_node_array.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(c.init_voltage_node_array[i].second, made[i]) << i;
    }
}

TEST_F(collection_fixture, copies_restart_their_serials_and_merges_keep_the_first_record) {
    vo::collection requests;
    requests.node_selectors.emplace(0, new vo::node_selector(new vo::selector_all, 1));
    requests.save_voltage_node(*circuit, id("mid"), id("mid"));
    requests.save_init_voltage_node(id("mid"), circuit->get_nodes().find_node(id("mid")));
    requests.save_analysis_result("onoise", "Volts/Sqrt(Hz)", "", vo::evReal);
    requests.optimize();

    vo::collection copy(requests);
    EXPECT_EQ(copy.next_result_serial, 1U);
    EXPECT_TRUE(copy.analysis_outputs.empty());
    EXPECT_TRUE(copy.init_voltage_nodes.empty());
    EXPECT_EQ(copy.voltage_nodes.size(), 1U);
    EXPECT_EQ(copy.node_selectors.begin()->second, requests.node_selectors.begin()->second);

    vo::collection other;
    other.save_voltage_node(*circuit, id("mid"), id("mid"));
    other.optimize();
    vo::collection merged;
    merged.merge(requests);
    merged.merge(other);
    EXPECT_EQ(merged.voltage_nodes.at(id("mid")), requests.voltage_nodes.at(id("mid")));
    ASSERT_EQ(merged.voltage_node_array.size(), 2U); // until optimize rebuilds the array
    merged.optimize();
    EXPECT_EQ(merged.voltage_node_array.size(), 1U);

    std::ostringstream os;
    os << vo::collection();
    EXPECT_EQ(os.str(), "collection[obOutputId=0::,obAsserts=0]");
    delete requests.node_selectors.begin()->second;
}

TEST_F(collection_fixture, node_requests_select_nets) {
    vo::node_selector all(new vo::selector_all, vo::node_selector::csVoltage);
    vo::node_selector ground(new vo::selector_match("0"), vo::node_selector::csVoltage);
    vo::node_selector alias(new vo::selector_match("alias_of_out"),
                            vo::node_selector::csCharge | vo::node_selector::csVoltage |
                                vo::node_selector::csProjection);
    vo::collection c;
    c.node_selectors.emplace(all.select->order_key(), &all);
    c.node_selectors.emplace(ground.select->order_key(), &ground);
    c.node_selectors.emplace(alias.select->order_key(), &alias);
    granite::status status;
    c.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_EQ(c.output_id, dc_oid);
    // The wildcard takes every net that is a node, never "0" nor the alias; the exact "0" does.
    std::set<std::string> voltages;
    for (auto const& [node_id, record] : c.voltage_nodes) {
        voltages.emplace(node_id.get_name());
    }
    EXPECT_EQ(voltages, (std::set<std::string>{"0", "a", "b", "mid", "out", "x1.n"}));
    EXPECT_EQ(c.charge_nodes.size(), 1U);
    EXPECT_EQ(c.projection_nodes.size(), 1U);
    EXPECT_EQ(c.aliases.at("alias_of_out"), "out");
    // Every node but the ground has an operating-point record.
    EXPECT_EQ(c.init_voltage_nodes.size(), circuit->get_nodes().get_num_nodes() - 1);
    EXPECT_EQ(status.state, 0);
}

// Exact names are looked up by their case-blind fold instead of being compared with every
// net. Net assertion rules that guard nothing take the walk over every request on every net:
// both ways must save the same nodes under the same serials and leave the same selector marks.
TEST_F(collection_fixture, node_requests_looked_up_by_name_select_as_the_full_walk_does) {
    using selector_list = std::vector<std::pair<std::function<vo::selector*()>, std::uint32_t>>;
    auto match = [](std::string const& name, bool exact_case = false) {
        return [name, exact_case] {
            auto* s = new vo::selector_match(name);
            s->case_sensitive = exact_case;
            return static_cast<vo::selector*>(s);
        };
    };
    auto const voltage = vo::node_selector::csVoltage;
    auto const charge = vo::node_selector::csCharge;
    struct row {
        selector_list requests;
        std::set<std::string> voltages;
        char const* why;
    };
    std::vector<row> const rows{
        {{{match("OUT"), voltage}}, {"out"}, "a name in other letter case is the same name"},
        {{{match("OUT", true), voltage}}, {}, "unless the request keeps the case"},
        {{{match("alias_of_out"), voltage}}, {"out"}, "an exact name is tried on alias nets too"},
        {{{[] { return static_cast<vo::selector*>(new vo::selector_all); }, voltage},
          {match("0"), voltage},
          {match("x1.N"), charge}},
         {"0", "a", "b", "mid", "out", "x1.n"},
         "patterns and exact names interleave in key order; only an exact name takes the ground"},
        {{{[] { return static_cast<vo::selector*>(new vo::selector_regex("^m")); }, charge},
          {match("mid"), voltage}},
         {"mid"},
         "a net two requests select: the first in key order numbers it"},
        {{{match("a"), charge}, {match("A"), voltage}}, {"a"}, "two exact requests of one name"},
        {{{[] {
               auto* s = new vo::selector_match("out");
               s->add_exception(new vo::selector_match("OUT"));
               return static_cast<vo::selector*>(s);
           },
           voltage}},
         {},
         "an exception of the same name takes it back"},
        {{{match("nowhere"), voltage}}, {}, "tried on every net, selects none"},
        {{{match("B"), voltage}, {match("mid"), charge}, {match("x1.n"), voltage}},
         {"b", "x1.n"},
         "exact names of several lengths, each among nets of its length and of others"},
    };
    vo::net_assertions guard_nothing;
    guard_nothing.active = true; // no rule and no default: no net is guarded
    auto const numbered = [](vo::collection::node_map const& nodes) {
        std::map<std::string, std::uint64_t> serials;
        for (auto const& [node_id, record] : nodes) {
            serials.emplace(node_id.get_name(), record->id.serial);
        }
        return serials;
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::unique_ptr<vo::node_selector>> looked_up;
        std::vector<std::unique_ptr<vo::node_selector>> walked;
        vo::collection fast;
        vo::collection walk(guard_nothing);
        for (auto const& [make, flags] : r.requests) {
            looked_up.push_back(std::make_unique<vo::node_selector>(make(), flags));
            walked.push_back(std::make_unique<vo::node_selector>(make(), flags));
            fast.node_selectors.emplace(looked_up.back()->select->order_key(),
                                        looked_up.back().get());
            walk.node_selectors.emplace(walked.back()->select->order_key(), walked.back().get());
        }
        granite::status fast_status;
        granite::status walk_status;
        fast.extract_outputs(fast_status, circuit.get(), scope, osprey::id("run"), dc_oid,
                             registry);
        walk.extract_outputs(walk_status, circuit.get(), scope, osprey::id("run"), dc_oid,
                             registry);
        std::set<std::string> voltages;
        for (auto const& [name, serial] : numbered(fast.voltage_nodes)) {
            voltages.insert(name);
        }
        EXPECT_EQ(voltages, r.voltages);
        EXPECT_EQ(numbered(fast.voltage_nodes), numbered(walk.voltage_nodes));
        EXPECT_EQ(numbered(fast.charge_nodes), numbered(walk.charge_nodes));
        EXPECT_EQ(fast.aliases, walk.aliases);
        EXPECT_EQ(fast.next_result_serial, walk.next_result_serial);
        for (std::size_t i = 0; i < looked_up.size(); ++i) {
            EXPECT_EQ(looked_up[i]->select->state, walked[i]->select->state) << "request " << i;
            EXPECT_NE(looked_up[i]->select->state & vo::selector::csTried, 0U) << "request " << i;
        }
        EXPECT_EQ(fast_status.state, walk_status.state);
    }
}

// The radix sort of the extraction against std::sort on the ids' own order: lists of every size
// class the sort treats apart, in shuffled order, with names shared by several kinds.
TEST(identity_sort, orders_as_the_ids_own_comparison_does) {
    gc::names table; // the texts as a name map lays them out, a few bytes apart
    std::vector<gc::name_text const*> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back(
            table.get_map(gc::id::evNet).add_name("n" + std::to_string(i)).get_name_ptr());
    }
    struct row {
        std::size_t count;
        char const* why;
    };
    row const rows[] = {
        {0, "nothing to sort"},
        {1, "one id"},
        {7, "below the radix sort's bin size: compared"},
        {5000, "radix bins on the addresses"},
    };
    std::mt19937 random(7);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<gc::id> ids;
        for (std::size_t i = 0; i < r.count; ++i) {
            ids.emplace_back(names[i], gc::id::evNet);
            if (i % 3 == 0) {
                ids.emplace_back(names[i], gc::id::evDevice); // one name of two kinds
            }
        }
        std::shuffle(ids.begin(), ids.end(), random);
        auto expected = ids;
        std::sort(expected.begin(), expected.end());
        vo::detail::identity_sort(ids.begin(), ids.end(),
                                  [](gc::id const& id) -> gc::id const& { return id; });
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(collection_fixture, device_requests_share_one_extractor_per_device) {
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::variable_selector currents;
    currents.pin_currents = {"a"};
    currents.power = true; // the kind has no power: nothing, no message
    vo::selector_match r1("r1");
    vo::selector_regex any_r("r");
    vo::device_selector first(&r1, &volts);
    vo::device_selector second(&any_r, &currents);
    vo::collection c;
    c.device_selectors = {&first, &second};
    voltaic_test::message_capture messages;
    granite::status status;
    c.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_TRUE(messages.seen.empty());
    ASSERT_EQ(c.devices.size(), 3U); // r1, r2, x1.r3 (the regex searches)
    vo::device const* x = c.devices.at(device_id("r1"));
    EXPECT_EQ(x->parameters.count("v"), 1U);
    EXPECT_EQ(x->pin_currents.count("a"), 1U);
    EXPECT_EQ(x->device_type, star_device::csType);
    EXPECT_EQ(x, &device("r1")->extractors().get_extractor(dc_oid));
    // Every device has its operating-point extractor with the init parameters.
    ASSERT_EQ(c.init_devices.size(), 3U);
    EXPECT_EQ(c.init_devices.at(device_id("r2"))->parameters.count("temp"), 1U);
    // Serials: after the operating-point voltages, each device's init extractor and then its
    // per-point extractor, in device name order.
    std::uint64_t const r1_init = c.init_devices.at(device_id("r1"))->result_id.serial;
    EXPECT_EQ(r1_init, c.init_voltage_nodes.size() + 1);
    EXPECT_EQ(x->result_id, vo::result_id(r1_init + 1, 1));
    EXPECT_EQ(c.init_devices.at(device_id("r2"))->result_id, vo::result_id(r1_init + 2, 1));

    // A device taken out of evaluation gives no output.
    vo::collection later;
    later.device_selectors = {&first};
    device("r1")->flags |= voltaic::devices::device::evOutOfEvaluation;
    later.extract_outputs(status, circuit.get(), scope, osprey::id("run"),
                          vo::output_id{5, "dc", "", 1}, registry);
    EXPECT_TRUE(later.devices.empty());
}

TEST_F(collection_fixture, devices_numbered_without_extractors_take_the_serials_extractors_would) {
    // A collection building operating-point extractors (the name-ordered walk) against one
    // that only numbers its devices: the same serials are used up, nothing is numbered twice
    // when the collection is extracted again, and a device out of evaluation takes none.
    granite::status status;
    vo::collection built;
    built.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    vo::collection numbered;
    numbered.op_device_outputs = false;
    numbered.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_EQ(status.state, 0);
    EXPECT_TRUE(numbered.init_devices.empty());
    ASSERT_EQ(built.init_devices.size(), 3U);
    EXPECT_EQ(numbered.init_numbered.size(), built.init_devices.size());
    EXPECT_TRUE(std::is_sorted(numbered.init_numbered.begin(), numbered.init_numbered.end()));
    EXPECT_EQ(numbered.next_result_serial, built.next_result_serial);

    // Again on the same collection: the operating-point voltages take new serials (as with
    // extractors), the devices none.
    std::uint64_t const before = numbered.next_result_serial;
    numbered.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    built.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_EQ(numbered.next_result_serial - before, built.init_voltage_nodes.size());
    EXPECT_EQ(numbered.next_result_serial, built.next_result_serial);
    EXPECT_EQ(numbered.init_numbered.size(), 3U);

    device("r2")->flags |= voltaic::devices::device::evOutOfEvaluation;
    vo::collection fewer;
    fewer.op_device_outputs = false;
    fewer.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_EQ(fewer.init_numbered.size(), 2U);
    EXPECT_EQ(fewer.next_result_serial + 1,
              numbered.next_result_serial - built.init_voltage_nodes.size());
}

TEST_F(collection_fixture, operating_point_nodes_without_records_take_their_serials) {
    // A collection keeping no operating-point node records uses up the serials the records
    // would have taken, in a first extraction and again in a second one on the same collection.
    granite::status status;
    vo::collection kept;
    vo::collection bare;
    bare.op_node_outputs = false;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        kept.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
        bare.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
        kept.optimize();
        bare.optimize();
        EXPECT_EQ(status.state, 0);
        EXPECT_EQ(kept.init_voltage_node_array.size(), circuit->get_nodes().get_num_nodes() - 1);
        EXPECT_TRUE(bare.init_voltage_node_array.empty());
        EXPECT_TRUE(bare.init_voltage_nodes.empty());
        EXPECT_TRUE(bare.own_nodes->empty());
        EXPECT_EQ(bare.next_result_serial, kept.next_result_serial);
        ASSERT_EQ(bare.init_devices.size(), kept.init_devices.size());
        for (auto const& [device_id, x] : kept.init_devices) {
            EXPECT_EQ(bare.init_devices.at(device_id)->result_id, x->result_id);
        }
    }
}

TEST_F(collection_fixture, a_numbering_walk_cut_short_leaves_the_numbers_to_the_ordered_walk) {
    // The quick walk meets a device whose graph entry leads to another object and gives up,
    // wherever that device comes in its walk: what it had found by then is not kept, and the
    // ordered walk numbers every device once, with the serials the extractors would take.
    for (std::string const odd : {"r1", "r2", "x1.r3"}) {
        SCOPED_TRACE(odd);
        auto& graph = circuit->get_topology_graph();
        voltaic::devices::device* const own = device(odd);
        graph.update_device_ptr(device_id(odd), device(odd == "r1" ? "r2" : "r1"));
        granite::status status;
        vo::collection built;
        built.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
        vo::collection numbered;
        numbered.op_device_outputs = false;
        numbered.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
        graph.update_device_ptr(device_id(odd), own);
        ASSERT_EQ(numbered.init_numbered.size(), 3U);
        EXPECT_TRUE(std::is_sorted(numbered.init_numbered.begin(), numbered.init_numbered.end()));
        EXPECT_EQ(std::adjacent_find(numbered.init_numbered.begin(), numbered.init_numbered.end()),
                  numbered.init_numbered.end());
        EXPECT_EQ(numbered.next_result_serial, built.next_result_serial);
    }
}

TEST_F(collection_fixture, a_kind_without_the_tables_type_is_reported) {
    auto& kind = gc::device_info::manifest::lookup(star_device::csType);
    kind.complex_outputs.kind = 0; // wrongly declared
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_match r1("r1");
    vo::device_selector request(&r1, &volts);
    vo::collection c;
    c.output_table_type = 1;
    c.device_selectors = {&request};
    voltaic_test::message_capture messages;
    granite::status status;
    c.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    kind.complex_outputs.kind = 1;
    ASSERT_FALSE(messages.seen.empty());
    EXPECT_EQ(messages.seen[0].id, "OUTPUT-5");
    EXPECT_EQ(messages.seen[0].args, (std::vector<std::string>{star_device::csType, "4:dc:sweep"}));
    EXPECT_EQ(status.state, 3);
    EXPECT_EQ(status.code, 37);

    // A measure reading the same kind's output, pin current or power: the same report, with
    // the exception the collection's registration catches.
    for (auto const kind_read :
         {vo::evDeviceParameter, vo::evDevicePinCurrent, vo::evDevicePower}) {
        SCOPED_TRACE(kind_read);
        kind.complex_outputs.kind = 0;
        vo::collection reader;
        reader.output_table_type = 1;
        reader.measurements.circuit = circuit.get();
        messages.seen.clear();
        std::string units;
        EXPECT_THROW((void)reader.measurements.get_device_storage("r1", kind_read, "a", units),
                     vo::invalid_output_table_type);
        kind.complex_outputs.kind = 1;
        ASSERT_EQ(messages.seen.size(), 1U);
        EXPECT_EQ(messages.seen[0].id, "OUTPUT-5");
    }
}

TEST_F(collection_fixture, pin_currents_of_subcircuits_and_hierarchical_pins) {
    vo::variable_selector pins;
    pins.pin_currents = {"p"};
    vo::selector_match x1("x1");
    vo::device_selector by_instance(&x1, &pins);
    vo::pin_selector first(new vo::selector_match("x1"), &pins);
    vo::pin_selector second(new vo::selector_all, &pins);
    vo::collection c;
    c.device_selectors = {&by_instance};
    c.pin_selectors.emplace(first.select->order_key(), &first);
    c.pin_selectors.emplace(second.select->order_key(), &second);
    granite::status status;
    voltaic_test::message_capture messages;
    c.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    gc::id const pin = circuit->get_names().get_map(gc::id::evPin).find("x1,p");
    // Three registrations (the instance request, then two pin requests) of one summing
    // measure named after the pin; the last id stays.
    ASSERT_FALSE(pin.empty());
    auto const& held = c.measurements.get_tree().measures;
    ASSERT_EQ(held.count("x1:p"), 1U);
    EXPECT_EQ(held.at("x1:p")->result.serial, c.next_result_serial - 1);
    EXPECT_TRUE(held.at("x1:p")->output_flag);
    // The instance request selected a subcircuit instance: it counts as having selected.
    osprey::options::instance().set_option_as<std::string>("punch_select", "error");
    c.report_warnings(status);
    EXPECT_TRUE(messages.seen.empty());
    EXPECT_EQ(status.state, 0);
}

TEST_F(collection_fixture, requests_that_select_nothing_are_reported) {
    vo::node_selector none(new vo::selector_match("nowhere"), vo::node_selector::csVoltage);
    vo::node_selector untried(new vo::selector_match("never"), vo::node_selector::csVoltage);
    vo::collection c;
    c.node_selectors.emplace(none.select->order_key(), &none);
    granite::status status;
    c.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    c.node_selectors.emplace(untried.select->order_key(), &untried);

    voltaic_test::message_capture messages;
    c.report_warnings(status); // "punch_select" is "error" by default
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"vlt/error OUTPUT-13 " + none.select->to_string() + "|node",
                                        "vlt/warning OUTPUT-12 " + untried.select->to_string() +
                                            "|node"}));
    EXPECT_EQ(status.state, 2);
    EXPECT_EQ(status.code, 37);

    granite::status fatal(3, 37);
    c.report_warnings(fatal);
    EXPECT_EQ(fatal.state, 3);

    osprey::options::instance().set_option_as<std::string>("punch_select", "warning");
    granite::status quiet;
    messages.seen.clear();
    c.report_warnings(quiet);
    EXPECT_EQ(messages.seen.at(0).channel, "vlt/warning");
    EXPECT_EQ(quiet.state, 0);
}

TEST_F(collection_fixture, the_source_preview_and_the_vavo_default) {
    osprey::options::instance().set_option_as<bool>("cml::vavo", true);
    vo::collection vavo;
    vavo.measurements.circuit = circuit.get();
    granite::status status;
    vavo.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    // Nothing asked: every net that is its own node but the ground.
    EXPECT_EQ(vavo.voltage_nodes.size(), 5U);
    // A real analysis keeps one summary per such net in its one table measure.
    ASSERT_NE(vavo.vavo_table, nullptr);
    EXPECT_EQ(vavo.measurements.get_tree().measures.size(), 1U);
    std::vector<std::string> summarised;
    for (vo::vavo_results const& r : vavo.vavo_table->net_records()) {
        summarised.push_back(r.name);
    }
    EXPECT_EQ(summarised.size(), 5U);
    EXPECT_EQ(std::count(summarised.begin(), summarised.end(), "0"), 0);
    EXPECT_TRUE(vavo.vavo_table->resistor_records().empty()) << "the test kind is no resistor";
    vo::collection setup;
    setup.measurements.circuit = circuit.get();
    setup.extract_outputs(status, circuit.get(), scope, osprey::id("run"),
                          vo::output_id{7, "setup_phase", "", -1}, registry);
    EXPECT_TRUE(setup.voltage_nodes.empty());
    EXPECT_TRUE(setup.init_voltage_nodes.empty());
    EXPECT_TRUE(setup.measurements.get_tree().measures.empty()) << "no summaries in the set-up";
    // The set-up phase sends no operating-point outputs: its devices take their serials as an
    // analysis' do (so its measures are numbered alike) but get no extractor.
    vo::output_id const setup_oid{7, "setup_phase", "", -1};
    EXPECT_TRUE(setup.init_devices.empty());
    EXPECT_EQ(setup.next_result_serial, 1 + setup.init_numbered.size());
    EXPECT_EQ(setup.init_numbered.size(), vavo.init_devices.size());
    EXPECT_EQ(device("r1")->init_extractors().cache_extractor(setup_oid), nullptr);
    osprey::options::instance().set_option_as<bool>("cml::vavo", false);

    // The preview saves operating-point voltages only here (no sources in the circuit) and
    // tries no request.
    osprey::options::instance().set_option_as<bool>("cml::previewsource", true);
    vo::node_selector all(new vo::selector_all, vo::node_selector::csVoltage);
    vo::collection preview;
    preview.node_selectors.emplace(0, &all);
    preview.extract_outputs(status, circuit.get(), scope, osprey::id("run"), dc_oid, registry);
    EXPECT_TRUE(preview.voltage_nodes.empty());
    EXPECT_FALSE(preview.init_voltage_nodes.empty());
    EXPECT_EQ(all.select->state, 0U);
}

TEST_F(collection_fixture, measures_are_numbered_and_handed_over) {
    vo::collection c;
    c.save_measure(nullptr);
    EXPECT_EQ(c.next_result_serial, 1U);
    c.save_measure(new plain_measure("m1"));
    EXPECT_EQ(c.next_result_serial, 2U);
    ASSERT_EQ(c.measurements.get_tree().measures.count("m1"), 1U);
    EXPECT_EQ(c.measurements.get_tree().measures.at("m1")->get_result_id(), vo::result_id(1, 1));

    // An expression measure is handed over as a copy and stays in its list.
    plain_measure expression("e1");
    c.expression_measures.push_back(&expression);
    granite::status status;
    c.extract_measures(status, osprey::id("run"), dc_oid, scope);
    EXPECT_EQ(c.measurements.get_tree().measures.count("e1"), 1U);
    EXPECT_EQ(expression.output, dc_oid);
    // The same name again is a duplicate: state 3, code 37.
    c.extract_measures(status, osprey::id("run"), dc_oid, scope);
    EXPECT_EQ(status.state, 3);
    EXPECT_EQ(status.code, 37);

    // A measure statement whose kind is unknown makes nothing: state 3.
    vo::collection statements;
    statements.measure_factories.emplace_back("m2");
    granite::status made;
    voltaic_test::message_capture quiet;
    statements.extract_measures(made, osprey::id("run"), dc_oid, scope);
    EXPECT_EQ(made.state, 3);
}

TEST_F(collection_fixture, power_requests_in_key_order) {
    vo::variable_selector v;
    vo::collection c;
    auto* exact = new vo::power_selector(new vo::selector_match("x1"), &v);
    auto* all = new vo::power_selector(new vo::selector_all, &v);
    c.add_power_selector(exact);
    c.add_power_selector(all);
    EXPECT_EQ(c.power_selectors.begin()->second, all); // all-selectors first
    granite::status status;
    gc::id const x1 = circuit->get_names().lookup_id(gc::id::evSubcircuit, "x1");
    ASSERT_FALSE(x1.empty());
    c.extract_hier_power(status, *circuit, {x1, gc::id()});
    // Two requests select x1: two serials, the later one kept.
    EXPECT_EQ(c.next_result_serial, 3U);
    ASSERT_EQ(c.measurements.get_tree().measures.count("x1"), 1U);
    EXPECT_EQ(c.measurements.get_tree().measures.at("x1")->result, vo::result_id(2, 1));
    delete exact;
    delete all;
}

// A pin of an instance sums, at every point, the pin currents of the devices connected to it
// inside and the sums of inner instances' pins, which are made on the way and evaluated first;
// an output request later switches the reader's measure on instead of making a second one.
// Faults caught: an inner sum read before it is computed (a level too low), a component added
// twice, a second measure for the output request, a column under the wrong name or units.
TEST_F(collection_fixture, a_hierarchical_pin_current_sums_the_pins_inside) {
    auto& pin_names = circuit->get_names().get_map(gc::id::evPin);
    circuit->get_pins().add_pin(pin_names, "x1,p", "x1.r3,a");
    circuit->get_pins().add_pin(pin_names, "x1,p", "x1.x2,q");
    circuit->get_pins().add_pin(pin_names, "x1.x2,q", "r1,a");
    circuit->get_pins().add_pin(pin_names, "x1.x2,q", "r1,a"); // reported twice, counted once
    static_cast<void>(pin_names.add_name("x1,z"));             // connected to nothing inside
    vo::collection c;
    vo::measurements& store = c.measurements;
    store.circuit = circuit.get();
    granite::expression reader("xi(x1:p) + x1:p:z");
    EXPECT_FALSE(store.resolve_expression(reader, "reader"));
    auto const& held = store.get_tree().measures;
    ASSERT_EQ(held.count("x1:p"), 1U);
    ASSERT_EQ(held.count("x1.x2:q"), 1U);
    ASSERT_EQ(held.count("x1:z"), 1U);
    EXPECT_FALSE(held.at("x1:p")->output_flag) << "made for a reader";
    // The cells the device extractors write at each point.
    std::string units;
    store.get_device_storage("x1.r3", vo::evDevicePinCurrent, "a", units)->set_double(1e-3);
    store.get_device_storage("r1", vo::evDevicePinCurrent, "a", units)->set_double(2e-3);
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    vo::sweep_point point(dc_oid, 1);
    point.values[0] = {"v1", "volts", "", 1.0};
    EXPECT_FALSE(store.evaluate_measures(osprey::id("run"), dc_oid, point).failed());
    EXPECT_DOUBLE_EQ(reader.eval()->get_double(), 3e-3);
    EXPECT_DOUBLE_EQ(store.get_measure_storage("x1.x2:q")->get_double(), 2e-3);
    EXPECT_TRUE(store.get_measure_storage("x1:z")->is_real());
    EXPECT_EQ(store.get_measure_storage("x1:z")->get_double(), 0.0);

    store.add_hier_pin_current(pin_names.find("x1,p"), vo::result_id(9, 1));
    EXPECT_EQ(held.size(), 3U);
    EXPECT_TRUE(held.at("x1:p")->output_flag);
    vo::header h;
    store.get_headers(h, osprey::id("run"));
    ASSERT_EQ(h.results.size(), 1U) << "only the requested pin writes a column";
    vo::result_header const& column = h.results.front();
    EXPECT_EQ(column.name, "x1,p");
    EXPECT_EQ(column.units, "amps");
    EXPECT_EQ(column.kind, vo::evHierPinCurrent);
    EXPECT_EQ(column.value_type, vo::evReal);
    EXPECT_EQ(column.serial, 9U);
    EXPECT_EQ(boost::any_cast<std::string>(column.attributes.at("assert_type")),
              "hier_pin_current");
    vo::measure_values values;
    held.at("x1:p")->get_values(values);
    EXPECT_DOUBLE_EQ(values.real_values.at(held.at("x1:p")->get_result_id()), 3e-3);
}

TEST_F(collection_fixture, reports_and_ageing) {
    vo::collection c;
    granite::scope first_scope;
    first_scope.set_param("units", std::string("W"), false);
    c.create_report("a", vo::report("a", first_scope));
    c.create_report("a", vo::report("a", granite::scope()));
    ASSERT_EQ(c.reports.size(), 1U);
    EXPECT_TRUE(c.reports.at("a")->scope == first_scope);

    // A setup-phase collection finalises but prints no report.
    std::vector<std::string> printed;
    osprey::event::tracker t;
    t.track(vo::events::nsReportData.connect(
        [&](osprey::id const&, vo::output_id const&, vo::report_data* d) {
            printed.push_back(d->file_name);
        }));
    c.output_id = vo::output_id{1, "setup_phase", "", -1};
    static_cast<void>(c.finalize_measures(osprey::id("run")));
    EXPECT_TRUE(printed.empty());
    c.output_id = dc_oid;
    static_cast<void>(c.finalize_measures(osprey::id("run")));
    EXPECT_EQ(printed, (std::vector<std::string>{".a.report"}));

    // Ageing: a stale file goes, also when the report exists already; a directory stays.
    // One name per process: suites of several build trees may run at once on one machine.
    std::filesystem::path const age =
        std::filesystem::temp_directory_path() / ("outp2_age_file_" + std::to_string(::getpid()));
    c.enable_age_measures(age.string());
    ASSERT_NE(c.age_report, nullptr);
    EXPECT_EQ(c.age_report->name, "aging_results");
    std::ofstream(age) << "old";
    c.enable_age_measures(age.string());
    EXPECT_FALSE(std::filesystem::exists(age));
    std::filesystem::create_directory(age);
    c.enable_age_measures(age.string());
    EXPECT_TRUE(std::filesystem::is_directory(age));
    std::filesystem::remove(age);
    {
        vo::collection copy(c);
        EXPECT_NE(copy.age_report, nullptr);
        EXPECT_NE(copy.age_report, c.age_report);
        c.disable_age_measures();
        EXPECT_EQ(c.age_report, nullptr);
    }
    // The copy's report leaves its database behind when it goes.
    std::filesystem::remove(age);
}

TEST_F(collection_fixture, analysis_results_and_the_measure_subscription) {
    vo::collection c;
    c.save_analysis_result("onoise", "Volts/Sqrt(Hz)", "", vo::evReal);
    c.save_analysis_result("onoise", "other", "", vo::evReal);
    EXPECT_EQ(c.analysis_outputs.at("onoise").unit, "Volts/Sqrt(Hz)");
    EXPECT_EQ(c.next_result_serial, 2U);
    c.analysis_output_requests.insert("gain");
    EXPECT_TRUE(c.needs_analysis_output("gain"));
    c.measurements.get_analysis_storage("onoise");
    EXPECT_TRUE(c.needs_analysis_output("onoise"));
    EXPECT_FALSE(c.needs_analysis_output("inoise"));

    // While the output runs, the store's node cells take the node values of its own output
    // only.
    c.measurements.circuit = circuit.get();
    granite::expression_value* mid = c.measurements.get_node_voltage_storage("mid");
    ASSERT_NE(mid, nullptr);
    mid->set_double(-7.0);
    c.start_analysis_output(osprey::id("run"), dc_oid);
    voltaic::solver::results r(1, 1);
    r.size = circuit->get_nodes().get_num_nodes();
    r.allocate_solution_mem();
    for (std::uint64_t i = 0; i < r.size; ++i) {
        r.solutions[0][i] = 1.25;
    }
    vo::node_results mine;
    mine.voltages = {{vo::result_id(3, 1), 1.25}};
    mine.results = &r;
    vo::node_results* payload = &mine;
    ASSERT_NE(c.measure_callbacks, nullptr);
    c.measure_callbacks->take_node_results(osprey::id("run"), vo::output_id{4, "dc", "other", 1},
                                           mine);
    EXPECT_EQ(mid->get_double(), -7.0);
    c.measure_callbacks->take_node_results(osprey::id("other"), dc_oid, mine);
    EXPECT_EQ(mid->get_double(), -7.0);
    c.measure_callbacks->take_node_results(osprey::id("run"), dc_oid, mine);
    EXPECT_EQ(mid->get_double(), 1.25);
    EXPECT_TRUE(c.measurements.get_point_values().empty()) << "the saved values are not copied";
    bool ok = false;
    voltaic::save_restore* no_store = nullptr;
    vo::events::nsSaveRestart.fire(osprey::id("run"), dc_oid, no_store, &ok);
    EXPECT_FALSE(ok); // a flag already false stays false
    c.stop_analysis_output();
    vo::events::nsNodeResults.fire(osprey::id("run"), dc_oid, payload);
    EXPECT_EQ(c.measure_callbacks, nullptr);

    osprey::mem_info report;
    c.extract_mem_usage(report);
    EXPECT_GT(report.size, sizeof(vo::collection));
}

// The store follows the run and output it was started with: the identifier it was started
// with, or any equal one, reaches it, through the node results the controller hands it and
// through the events; one of the same serial with another name, title or kind is another
// output (the collections are found by the serial alone), and so is another run.
TEST_F(collection_fixture, the_measures_take_the_results_of_their_own_output_only) {
    vo::collection c;
    c.measurements.circuit = circuit.get();
    granite::expression_value* mid = c.measurements.get_node_voltage_storage("mid");
    ASSERT_NE(mid, nullptr);
    osprey::id const run("run");
    c.start_analysis_output(run, dc_oid);
    ASSERT_NE(c.measure_callbacks, nullptr);
    voltaic::solver::results r(1, 1);
    r.size = circuit->get_nodes().get_num_nodes();
    r.allocate_solution_mem();
    vo::output_id const copy = dc_oid;
    struct row {
        char const* why;
        osprey::id run;
        vo::output_id const* oid;
        bool taken;
    };
    vo::output_id const other_name{4, "ac", "sweep", 1};
    vo::output_id const other_title{4, "dc", "sweep2", 1};
    vo::output_id const other_kind{4, "dc", "sweep", 2};
    vo::output_id const other_serial{5, "dc", "sweep", 1};
    row const rows[] = {
        {"the identifier it was started with", run, &dc_oid, true},
        {"an equal identifier, another object", run, &copy, true},
        {"the same serial, another name", run, &other_name, false},
        {"the same serial, another title", run, &other_title, false},
        {"the same serial, another kind", run, &other_kind, false},
        {"another serial, the same texts", run, &other_serial, false},
        {"the identifier it was started with, another run", osprey::id("other"), &dc_oid, false},
        {"an equal identifier, another run", osprey::id("other"), &copy, false},
        {"the identifier it was started with, again", run, &dc_oid, true},
    };
    double value = 0.0;
    for (row const& x : rows) {
        SCOPED_TRACE(x.why);
        mid->set_double(-1.0);
        value += 1.0;
        for (std::uint64_t i = 0; i < r.size; ++i) {
            r.solutions[0][i] = value;
        }
        vo::node_results mine;
        mine.results = &r;
        c.measure_callbacks->take_node_results(x.run, *x.oid, mine);
        EXPECT_EQ(mid->get_double(), x.taken ? value : -1.0);
        // With no store to write to, a save the callbacks take fails the flag.
        bool ok = true;
        voltaic::save_restore* no_store = nullptr;
        vo::events::nsSaveRestart.fire(x.run, *x.oid, no_store, &ok);
        EXPECT_EQ(ok, !x.taken);
    }
    c.stop_analysis_output();
}

// The measures take the node results from the controller, not from the result event: with
// nobody else listening, the controller gathers no node values, whether or not a measure reads
// a node. A store with a node cell fills it from the handed results; the event no longer
// reaches it.
TEST_F(collection_fixture, the_measures_take_node_results_only_when_they_read_a_node) {
    ASSERT_FALSE(vo::events::nsNodeResults.has_subscribers());
    vo::collection c;
    c.measurements.circuit = circuit.get();
    c.start_analysis_output(osprey::id("run"), dc_oid);
    EXPECT_FALSE(vo::events::nsNodeResults.has_subscribers());
    c.stop_analysis_output();
    granite::expression_value* mid = c.measurements.get_node_voltage_storage("mid");
    ASSERT_NE(mid, nullptr);
    mid->set_double(4.0);
    c.start_analysis_output(osprey::id("run"), dc_oid);
    EXPECT_FALSE(vo::events::nsNodeResults.has_subscribers());
    voltaic::solver::results r(1, 1);
    r.size = circuit->get_nodes().get_num_nodes();
    r.allocate_solution_mem();
    for (std::uint64_t i = 0; i < r.size; ++i) {
        r.solutions[0][i] = -0.75;
    }
    vo::node_results mine;
    mine.results = &r;
    vo::node_results* payload = &mine;
    vo::events::nsNodeResults.fire(osprey::id("run"), dc_oid, payload);
    EXPECT_EQ(mid->get_double(), 4.0) << "the event does not reach the store";
    c.measure_callbacks->take_node_results(osprey::id("run"), dc_oid, mine);
    EXPECT_EQ(mid->get_double(), -0.75);
    c.stop_analysis_output();
    EXPECT_FALSE(vo::events::nsNodeResults.has_subscribers());
}

// A net named again, directly or through its alias, in any order, reads the one cell it was
// given; different nets read different cells, and a name that is no net stays unbound.
TEST_F(collection_fixture, a_net_named_again_reads_the_cell_it_was_given) {
    vo::collection c;
    c.measurements.circuit = circuit.get();
    struct row {
        char const* text;
        char const* net; // the net whose cell it reads
    };
    std::vector<row> const rows{
        {"mid", "mid"}, {"out", "out"}, {"alias_of_out", "out"}, {"a", "a"}, {"mid", "mid"}};
    std::map<std::string, granite::expression_value*> first;
    for (row const& r : rows) {
        auto* cell = c.measurements.get_node_voltage_storage(r.text);
        ASSERT_NE(cell, nullptr) << r.text;
        first.try_emplace(r.net, cell);
        EXPECT_EQ(cell, first.at(r.net)) << r.text;
    }
    EXPECT_EQ(first.size(), 3U);
    EXPECT_NE(first.at("mid"), first.at("out"));
    EXPECT_NE(first.at("out"), first.at("a"));
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        EXPECT_EQ(c.measurements.get_node_voltage_storage(r->text), first.at(r->net)) << r->text;
    }
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(c.measurements.get_node_voltage_storage("nonet"), nullptr);
    }
}

// The engine's node cells take the present solution level by the node's index: voltages and
// charges as reals, or voltages alone as complex numbers from interleaved parts. Faults caught:
// a charge cell filled from the voltage array, a complex fill touching the charges, a null
// array overwriting the cells.
TEST_F(collection_fixture, measured_node_cells_follow_the_solution_by_node_index) {
    vo::collection c;
    c.measurements.circuit = circuit.get();
    auto* v = c.measurements.get_node_voltage_storage("mid");
    auto* q = c.measurements.get_node_charge_storage("mid");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(c.measurements.get_node_charge_storage("mid"), q) << "one cell per node";
    EXPECT_EQ(c.measurements.get_node_charge_storage("nonet"), nullptr);
    double const k = static_cast<double>(circuit->get_nodes().find_node(id("mid"))->get_index());

    voltaic::solver::results r(1, 1);
    r.size = circuit->get_nodes().get_num_nodes();
    r.allocate_solution_mem();
    for (std::uint64_t i = 0; i < r.size; ++i) {
        r.solutions[0][i] = static_cast<double>(i) + 0.5;
        r.charges[0][i] = -static_cast<double>(i) - 1.0;
    }
    c.measurements.set_node_values(r);
    EXPECT_EQ(v->get_double(), k + 0.5);
    EXPECT_EQ(q->get_double(), -k - 1.0);
    c.measurements.set_node_voltage_values(nullptr);
    double const* none = nullptr;
    c.measurements.set_node_charge_values(&none);
    EXPECT_EQ(v->get_double(), k + 0.5);
    EXPECT_EQ(q->get_double(), -k - 1.0);

    voltaic::solver::results z(1, 2);
    z.size = r.size;
    z.allocate_solution_mem();
    for (std::uint64_t i = 0; i < 2 * z.size; ++i)
        z.solutions[0][i] = static_cast<double>(i);
    c.measurements.set_complex_node_values(z);
    EXPECT_EQ(v->get_complex(), std::complex<double>(2 * k, 2 * k + 1));
    EXPECT_EQ(q->get_double(), -k - 1.0);
}

namespace {

// The largest magnitude of a record's samples scales the tolerance of its means: the table
// sums areas where the measure keeps running means, and the two differ by rounding only.
constexpr double csMeanTolerance = 1e-12;

void expect_near_mean(double a, double b, double scale, std::string const& what) {
    EXPECT_LE(std::fabs(a - b), csMeanTolerance * scale) << what << ": " << a << " against " << b;
}

// Two records: the means (rms, avg, avgpos, avgneg) within the tolerance, every other field
// bit for bit.
void expect_same_record(vo::vavo_results const& a, vo::vavo_results const& b, double scale) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.neg, b.neg);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.state, b.state);
    expect_near_mean(a.rms, b.rms, scale, a.name + " rms");
    expect_near_mean(a.avg, b.avg, scale, a.name + " avg");
    expect_near_mean(a.avgpos, b.avgpos, scale, a.name + " avgpos");
    expect_near_mean(a.avgneg, b.avgneg, scale, a.name + " avgneg");
    auto fields = [](vo::vavo_results const& r) {
        return std::array<double, 9>{r.max,  r.max_at,  r.min,   r.min_at, r.startx,
                                     r.endx, r.prevrms, r.prevx, r.prevy};
    };
    auto const fa = fields(a);
    auto const fb = fields(b);
    for (std::size_t i = 0; i < fa.size(); ++i) {
        EXPECT_EQ(std::memcmp(&fa[i], &fb[i], sizeof(double)), 0)
            << a.name << " field " << i << ": " << fa[i] << " against " << fb[i];
    }
}

// The means of samples (x non-decreasing) by the trapezoid rule in long double: the square
// mean's root, the mean, and the means of the positive and the negative part, a segment
// through zero split where its line crosses.
struct long_means {
    double rms = 0;
    double avg = 0;
    double avgpos = 0;
    double avgneg = 0;
};

long_means trapezoid_means(std::vector<std::pair<double, double>> const& samples) {
    long double square = 0;
    long double area = 0;
    long double positive = 0;
    long double negative = 0;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        long double const x0 = samples[k - 1].first;
        long double const y0 = samples[k - 1].second;
        long double const x1 = samples[k].first;
        long double const y1 = samples[k].second;
        long double const h = x1 - x0;
        square += (y0 * y0 + y1 * y1) * h / 2;
        area += (y0 + y1) * h / 2;
        if (y0 >= 0 && y1 >= 0) {
            positive += (y0 + y1) * h / 2;
        } else if (y0 < 0 && y1 < 0) {
            negative += (y0 + y1) * h / 2;
        } else {
            long double const g = x0 + h * y0 / (y0 - y1);
            long double const before = y0 * (g - x0) / 2;
            long double const after = y1 * (x1 - g) / 2;
            (y0 < 0 ? negative : positive) += before;
            (y1 < 0 ? negative : positive) += after;
        }
    }
    long double const span = samples.back().first - samples.front().first;
    return {static_cast<double>(std::sqrt(square / span)), static_cast<double>(area / span),
            static_cast<double>(positive / span), static_cast<double>(negative / span)};
}

} // namespace

// The table's records against one measure per net and resistor, run on the same points of
// the same circuit (the measures through their cells and the device extractor), and against
// trapezoid sums in long double: the same records fired in the same order, their means within
// the tolerance, every other field equal.
TEST_F(collection_fixture, the_vavo_table_gives_the_records_of_one_measure_each) {
    auto& kind = gc::device_info::manifest::lookup(star_device::csType);
    // A current that changes sign as the solution does: (x[a] - x[c]) / 1 kOhm.
    vo::output_parameter current("i");
    current.value_type = 1;
    current.reader =
        vo::real_reader([](voltaic::devices::device& d, voltaic::solver::results const& r) {
            return (r.solutions[0][d.node(0)] - r.solutions[0][d.node(2)]) * 1e-3;
        });
    kind.real_outputs.parameters.erase("i");
    kind.real_outputs.parameters.emplace("i", current);

    std::vector<std::string> const nets{"a", "mid", "out"};
    std::vector<std::string> const resistors{"r1", "r2"};
    std::size_t const n = nets.size() + resistors.size();
    struct run_result {
        std::vector<vo::vavo_results> records; // the table's, then the measures'
        std::vector<std::vector<std::pair<double, double>>> samples; // per net and resistor
    };
    // The table and one measure per net and resistor over the points xs, the solution drawn
    // at random in [-2, 2] at each.
    auto run_on = [&](std::vector<double> const& xs) {
        vo::collection c;
        c.measurements.circuit = circuit.get();
        osprey::id const run("run");
        auto* table = new vo::measure_vavo_table(&c.point_nodes);
        table->run_id = run;
        table->output = dc_oid;
        c.measurements.save_measure(table);
        auto one_measure = [&](std::string const& name, vo::measure_scope const& where,
                               std::string const& text, std::int32_t type) {
            auto* m = new vo::measure_vavo;
            m->set_name(name);
            m->scope = where;
            m->set_signal_expression(text);
            m->control = m->create_measure_control(where, granite::scope());
            m->results.type = type;
            m->run_id = run;
            m->output = dc_oid;
            return m;
        };
        std::vector<std::uint64_t> indices;
        for (std::string const& name : nets) {
            indices.push_back(circuit->get_nodes().find_node(id(name))->get_index());
            table->add_net(name, indices.back());
            auto* m =
                one_measure("vavo node " + name, vo::measure_scope(vo::measure_scope::evNet, name),
                            "v(" + name + ")", vo::vavo_results::evNodeVoltage);
            m->results.name = name;
            c.save_measure(m);
        }
        for (std::string const& name : resistors) {
            voltaic::devices::device* d = device(name);
            table->add_resistor(name, std::string(d->node_name(0)), std::string(d->node_name(1)), d,
                                &kind.real_outputs.parameters.at("i"));
            auto* m = one_measure("vavo device " + name,
                                  vo::measure_scope(vo::measure_scope::evDevice, name),
                                  name + ":o:i", vo::vavo_results::evResistorCurrent);
            m->results.name = name;
            m->results.pos = d->node_name(0);
            m->results.neg = d->node_name(1);
            c.save_measure(m);
        }
        EXPECT_FALSE(c.measurements.build_measure_dependencies().failed());

        struct heard : osprey::event::tracker {
            heard() {
                track(vo::events::nsVavoResults.connect(
                    [this](osprey::id, vo::output_id const&, vo::vavo_results* r) {
                        records.push_back(*r);
                    }));
            }
            ~heard() override { disconnect_all(); }
            std::vector<vo::vavo_results> records;
        } listener;

        run_result out;
        out.samples.resize(n);
        voltaic::solver::results r(1, 1);
        r.size = circuit->get_nodes().get_num_nodes();
        r.allocate_solution_mem();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        for (double const x : xs) {
            for (std::uint64_t i = 1; i < r.size; ++i) {
                r.solutions[0][i] = value(random);
            }
            for (std::size_t i = 0; i < nets.size(); ++i) {
                out.samples[i].emplace_back(x, r.solutions[0][indices[i]]);
            }
            for (std::size_t i = 0; i < resistors.size(); ++i) {
                voltaic::devices::device* d = device(resistors[i]);
                out.samples[nets.size() + i].emplace_back(
                    x, (r.solutions[0][d->node(0)] - r.solutions[0][d->node(2)]) * 1e-3);
            }
            vo::sweep_point point(dc_oid, 1);
            point.values[0].value = x;
            c.point_nodes.results = &r;
            c.measurements.set_node_values(r);
            for (std::string const& name : resistors) {
                vo::device* x_of = c.fetch_device(device_id(name), device(name));
                x_of->process_extractor(*device(name), device_id(name), r, run, dc_oid, point);
            }
            EXPECT_FALSE(c.measurements.evaluate_measures(run, dc_oid, point).failed());
        }
        EXPECT_FALSE(c.finalize_measures(run).failed());
        out.records = listener.records;
        // The extractors live on the devices and point into this collection's values: the
        // next run makes its own collection over the same devices.
        for (std::string const& name : resistors) {
            device(name)->extractors().remove_extractor(c.owner_output_id());
        }
        return out;
    };
    auto largest = [](std::vector<std::pair<double, double>> const& samples) {
        double m = 0;
        for (auto const& [x, y] : samples) {
            m = std::max(m, std::fabs(y));
        }
        return m;
    };

    // Each table record against its per-object measure and against the trapezoid means in
    // long double.
    auto expect_exact_means = [&](run_result const& got, std::string const& label) {
        ASSERT_EQ(got.records.size(), 2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            vo::vavo_results const& t = got.records[i];
            double const scale = largest(got.samples[i]);
            expect_same_record(t, got.records[n + i], scale);
            long_means const exact = trapezoid_means(got.samples[i]);
            expect_near_mean(t.rms, exact.rms, scale, t.name + " rms, " + label);
            expect_near_mean(t.avg, exact.avg, scale, t.name + " avg, " + label);
            if (t.type == vo::vavo_results::evResistorCurrent) {
                expect_near_mean(t.avgpos, exact.avgpos, scale, t.name + " avgpos, " + label);
                expect_near_mean(t.avgneg, exact.avgneg, scale, t.name + " avgneg, " + label);
            }
        }
    };

    // A sweep from below 0 with a repeated point (a span of nothing), then uneven steps, long
    // enough for the sums' rounding to show.
    std::vector<double> xs{-1.0, -0.5, -0.5, 0.25, 1.0, 1.125, 3.0, 3.5};
    std::mt19937 steps(11);
    std::uniform_real_distribution<double> step(1e-3, 1.0);
    while (xs.size() < 4000) {
        xs.push_back(xs.back() + step(steps));
    }
    run_result const swept = run_on(xs);
    // The table fires first (it was saved first): its nets, then its resistors.
    expect_exact_means(swept, "uneven steps");
    ASSERT_EQ(swept.records.size(), 2 * n);
    EXPECT_EQ(swept.records[0].name, "a");
    EXPECT_EQ(swept.records[n - 1].name, "r2");
    EXPECT_EQ(swept.records[n - 1].type, vo::vavo_results::evResistorCurrent);
    EXPECT_NE(swept.records[n - 1].avgpos, 0.0);
    EXPECT_NE(swept.records[n - 1].avgneg, 0.0);

    // Runs of equal steps, some of one point, the step changing in between.
    std::vector<double> even{0.0};
    for (int run = 0; run < 12; ++run) {
        double const h = run % 3 == 2 ? 0.3 : 1.0 / static_cast<double>(1 << (run % 5));
        int const length = run % 4 == 1 ? 1 : 300 + 50 * run;
        for (int k = 0; k < length; ++k) {
            even.push_back(even.back() + h);
        }
    }
    expect_exact_means(run_on(even), "runs of equal steps");

    // Points that go back before the first one span nothing; the next point that spans again
    // weighs the means so far by the span up to the point before it, as the measure does.
    run_result const back = run_on({0.0, 1.0, -0.5, -0.25, 2.0, 2.5, 0.5, 3.0});
    ASSERT_EQ(back.records.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        expect_same_record(back.records[i], back.records[n + i], largest(back.samples[i]));
    }

    // One point: its value is the mean.
    run_result const single = run_on({2.0});
    ASSERT_EQ(single.records.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        expect_same_record(single.records[i], single.records[n + i], 2.0);
        EXPECT_EQ(single.records[i].avg, single.samples[i][0].second);
    }
    EXPECT_TRUE(run_on({}).records.empty());
    // A table finalised without a point has no summary to give: it fires nothing, even to a
    // subscriber.
    struct heard : osprey::event::tracker {
        heard() {
            track(vo::events::nsVavoResults.connect(
                [this](osprey::id, vo::output_id const&, vo::vavo_results*) { ++fired; }));
        }
        ~heard() override { disconnect_all(); }
        int fired = 0;
    } listener;
    vo::node_results point_nodes;
    vo::measure_vavo_table empty(&point_nodes);
    empty.add_net("a", 1);
    vo::sweep_point point(dc_oid, 1);
    EXPECT_FALSE(empty.finalize(point).failed());
    EXPECT_EQ(listener.fired, 0);
    kind.real_outputs.parameters.erase("i");
}

// Samples far down a chain (subnormal volts and currents, values whose squares or areas leave
// the normal range, zeros) are summed as the plain trapezoid expressions sum them, bit for bit:
// the sums are rebuilt here in that arithmetic, point by point, and compared with the table's
// records. Nets change sign freely; each resistor's current keeps one sign, so that no
// segment is split at a crossing.
TEST_F(collection_fixture, the_vavo_table_sums_tiny_samples_as_the_plain_expressions) {
    std::size_t const nets = 48;
    // The resistors' currents are the solution's entries past the nets, read through a reader.
    std::size_t next_entry = 1 + nets;
    std::vector<std::size_t> current_entry;
    std::vector<vo::output_parameter> readers;
    std::size_t const resistors = 24;
    readers.reserve(resistors);
    for (std::size_t j = 0; j < resistors; ++j) {
        std::size_t const entry = next_entry++;
        current_entry.push_back(entry);
        vo::output_parameter p("i");
        p.value_type = 1;
        p.reader =
            vo::real_reader([entry](voltaic::devices::device&, voltaic::solver::results const& r) {
                return r.solutions[0][entry];
            });
        readers.push_back(p);
    }
    voltaic::solver::results r(1, 1);
    r.size = next_entry;
    r.allocate_solution_mem();
    vo::node_results point_nodes;
    point_nodes.results = &r;
    vo::measure_vavo_table table(&point_nodes);
    for (std::size_t i = 0; i < nets; ++i) {
        table.add_net("n" + std::to_string(i), 1 + i);
    }
    for (std::size_t j = 0; j < resistors; ++j) {
        table.add_resistor("r" + std::to_string(j), "a", "b", device("r1"), &readers[j]);
    }

    // Per record a binary exponent the samples stay near: subnormal, the least normals, where
    // squares turn subnormal, where a span's area does, ordinary; some records are all zeros.
    std::array<int, 8> const exponents{-1060, -1030, -1010, -990, -530, -505, -20, 0};
    std::mt19937_64 random(23);
    auto sample = [&random, &exponents](std::size_t record, bool signed_freely, double sign) {
        int const e = exponents[record % exponents.size()];
        // A zero counts as a non-negative current: a negative current never takes one.
        if ((record % 9 == 8 || random() % 16 == 0) && (signed_freely || sign > 0)) {
            return 0.0;
        }
        double const m = 1.0 + static_cast<double>(random() % (1U << 30)) * 0x1p-30;
        double const s = signed_freely && random() % 2 == 0 ? -1.0 : sign;
        return s * std::ldexp(m, e + static_cast<int>(random() % 7) - 3);
    };
    struct sums {
        double square = 0, area = 0, positive = 0, negative = 0, prev = 0;
    };
    std::vector<sums> net_sums(nets);
    std::vector<sums> resistor_sums(resistors);
    // The plain expressions, as one point adds them; the first point sets the sums to the
    // sample, the second weighs them by the (empty) span before it.
    auto add = [](sums& s, double y, double h, bool first, bool second, bool currents) {
        double const p = s.prev;
        double const square = (p * p + y * y) * h * 0.5;
        double const part = (p + y) * 0.5 * h;
        double const pos = currents && y >= 0 && p >= 0 ? part : 0.0;
        double const neg = currents && y < 0 && p < 0 ? part : 0.0;
        if (first) {
            s.square = y * y;
            s.area = y;
            s.positive = y > 0 ? y : 0.0;
            s.negative = y < 0 ? y : 0.0;
        } else if (second) {
            s.square = s.square * 0.0 + square;
            s.area = s.area * 0.0 + part;
            s.positive = s.positive * 0.0 + pos;
            s.negative = s.negative * 0.0 + neg;
        } else {
            s.square += square;
            s.area += part;
            s.positive += pos;
            s.negative += neg;
        }
        s.prev = y;
    };
    std::uniform_real_distribution<double> step(1e-8, 1e-6);
    double x = 0.0;
    double const start = x;
    for (int k = 0; k < 400; ++k) {
        double const before = x;
        x += k == 0 ? 0.0 : step(random);
        double const h = x - before; // the span as the table forms it
        for (std::size_t i = 0; i < nets; ++i) {
            r.solutions[0][1 + i] = sample(i, true, 1.0);
        }
        for (std::size_t j = 0; j < resistors; ++j) {
            r.solutions[0][current_entry[j]] = sample(j, false, j % 2 == 0 ? 1.0 : -1.0);
        }
        vo::sweep_point point(dc_oid, 1);
        point.values[0].value = x;
        ASSERT_FALSE(table.evaluate(point).failed());
        for (std::size_t i = 0; i < nets; ++i) {
            add(net_sums[i], r.solutions[0][1 + i], h, k == 0, k == 1, false);
        }
        for (std::size_t j = 0; j < resistors; ++j) {
            add(resistor_sums[j], r.solutions[0][current_entry[j]], h, k == 0, k == 1, true);
        }
    }
    vo::sweep_point point(dc_oid, 1);
    ASSERT_FALSE(table.finalize(point).failed());
    double const span = x - start;
    // A record's field against the plain sum's, bit for bit.
    auto same = [](std::string const& name, double got, double want) {
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(double)), 0)
            << name << ": " << std::hexfloat << got << " vs " << want;
    };
    int tiny_records = 0;
    for (std::size_t i = 0; i < nets; ++i) {
        vo::vavo_results const& t = table.net_records()[i];
        sums const& s = net_sums[i];
        same(t.name, t.rms, std::sqrt(s.square / span));
        same(t.name, t.avg, s.area / span);
        tiny_records += s.area != 0.0 && std::fabs(s.area) < 0x1p-1000 ? 1 : 0;
    }
    for (std::size_t j = 0; j < resistors; ++j) {
        vo::vavo_results const& t = table.resistor_records()[j];
        sums const& s = resistor_sums[j];
        same(t.name, t.rms, std::sqrt(s.square / span));
        same(t.name, t.avg, s.area / span);
        same(t.name, t.avgpos, s.positive / span);
        same(t.name, t.avgneg, s.negative / span);
    }
    EXPECT_GT(tiny_records, 4) << "the samples reach below the normal range";
}

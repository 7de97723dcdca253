// The walker's hardware-description handlers: what reaches the HDL handler for module
// instances, files and directories, the file records the circuit keeps, and supply nets.
#include <granite/circuit/hco2fco/expansion_walker.h>

#include <ast2hco_testing/conversion.h>
#include <expander_testing/listener.h>
#include <hco2fco_testing/recording_ward.h>

#include <granite/circuit/expander/expander.h>
#include <granite/circuit/expander/hdl_file.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_file.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;
using gc::expander;
using gc::id;
using gc::hco2fco::expansion_walker;

// Checks what the walker does with hardware-description events, using a recording handler in place
// of a real one. Some tests call a walker method directly and read the status it leaves; others
// fire the event on the expander, so that the subscription between the two is exercised as well.
// Results are then read from the recorder's last call, from the captured messages or from the
// flattened circuit that the walker fills. The recorder's refuse field names the handler call that
// is to fail.
class hdl_fixture : public testing::Test {
protected:
    void SetUp() override { ast2hco_testing::load_native_dialect(); }

    // Packs the arguments as the walker receives them, a status pointer and an item pointer, each
    // in a boost::any. A boost::any gives back only the exact type it was given, so callers cast a
    // full_device to device const* first; a full_device pointer would not match. The status is new
    // for each call, so the returned state belongs to this event alone: 0 when accepted, 2 when
    // refused.
    template <class Item>
    int call(void (expansion_walker::*handler_of)(boost::any&, boost::any&), Item const* item) {
        granite::status event_status;
        boost::any first = &event_status;
        boost::any second = item;
        (walker.*handler_of)(first, second);
        return event_status.state;
    }

    // An instance whose three ports cover the matching cases: VDD differs from its pin vdd only in
    // case, out matches exactly, and spare has no pin. The two sub() parts of the file key are
    // what the nesting check later expects as top and mid.
    static gc::expansion::full_device module_instance(granite::language::et_id language) {
        gc::expansion::full_device d("x1.u1", "x1");
        d.local_name = "u1";
        d.language = language;
        d.ports = {"VDD", "out", "spare"};
        d.pins = {{"x1.n_vdd", "vdd"}, {"x1.n_out", "out"}};
        d.hdl_file = "/lib/dff.va";
        d.hdl_file_key = "sub(top)sub(mid)hdlfile(/lib/dff.va)";
        d.hdl_module = "dff";
        d.parameters.set_param("w", 3.0, false);
        return d;
    }

    // The order of these members matters: the expander is built on the database, and the walker on
    // the expander and the handler.
    gc::hierarchical database;
    expander source{database};
    hco2fco_testing::recording_ward handler;
    expansion_walker walker{source, handler};
    expander_testing::message_capture messages;
};

TEST_F(hdl_fixture, ports_find_their_nets_by_the_dialect_rules) {
    struct row {
        granite::language::et_id language;
        bool exact;
        std::vector<std::string> nets;
        char const* why;
    };
    // Nets are listed in port order, with an empty string for a port that found no pin. Language
    // 42 has no registered dialect, so VDD no longer matches vdd and its net is empty too.
    std::vector<row> const rows = {
        {granite::language::evIdVoltaic3,
         false,
         {"x1.n_vdd", "x1.n_out", ""},
         "native: VDD finds vdd"},
        {static_cast<granite::language::et_id>(42),
         true,
         {"", "x1.n_out", ""},
         "unregistered: exact only"},
    };
    for (row const& r : rows) {
        gc::expansion::full_device const d = module_instance(r.language);
        EXPECT_EQ(
            call(&expansion_walker::on_hdl_module, static_cast<gc::expansion::device const*>(&d)),
            0);
        // The handler is shared by both rows and its call list grows, so only the last entry
        // belongs to this row.
        EXPECT_EQ(handler.calls.back(), "instance u1 dff") << r.why;
        EXPECT_EQ(handler.ports, (std::vector<std::string>{"VDD", "out", "spare"})) << r.why;
        EXPECT_EQ(handler.nets, r.nets) << r.why;
        EXPECT_EQ(handler.exact, r.exact) << r.why;
        EXPECT_FALSE(handler.second);
        EXPECT_EQ(handler.w, 3.0) << "the instance's parameters";
        EXPECT_EQ(handler.nesting, (std::vector<std::string>{"top", "mid"}));
        EXPECT_TRUE(handler.level_list.empty()) << "no levels, no entries";
    }
    EXPECT_TRUE(messages.ids().empty());
}

TEST_F(hdl_fixture, levels_get_unique_master_names) {
    gc::expansion::full_device d = module_instance(granite::language::evIdVoltaic3);
    d.contexts = {{"a", "A", {"n1"}}, {"b", "B", {}}, {"c", "C", {"n2", "n3"}}};
    EXPECT_EQ(call(&expansion_walker::on_hdl_module, static_cast<gc::expansion::device const*>(&d)),
              0);
    ASSERT_EQ(handler.level_list.size(), 3U);
    std::vector<std::string> masters;
    for (gc::expansion::context const& level : handler.level_list) {
        masters.push_back(level.master);
    }
    // Each master gets a suffix with the path from the last level in the list down to its own, so
    // level a, under b and c, ends in c, b, a. Equal masters at different places thus get
    // different names.
    EXPECT_EQ(masters, (std::vector<std::string>{"A___TAMS___c___DOT___b___DOT___a",
                                                 "B___TAMS___c___DOT___b", "C___TAMS___c"}));
    EXPECT_EQ(handler.level_list[0].instance, "a");
    EXPECT_EQ(handler.level_list[2].nets, (std::vector<std::string>{"n2", "n3"}));
}

TEST_F(hdl_fixture, a_refused_instance_is_reported) {
    handler.refuse = "add_hdl_instance";
    gc::expansion::full_device const d = module_instance(granite::language::evIdVoltaic3);
    EXPECT_EQ(call(&expansion_walker::on_hdl_module, static_cast<gc::expansion::device const*>(&d)),
              2);
    // The message carries the full instance name, the module and the file path, in that order.
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"EXPANDER-2 x1.u1 | dff | /lib/dff.va"});
}

TEST_F(hdl_fixture, files_and_directories_reach_the_handler) {
    gc::expansion::hdl_file file;
    file.path = "/lib/amp.va";
    file.key = "sub(top)hdlfile(/lib/amp.va)";
    file.options = "-O2";
    file.aliased_module = "amp";
    file.alias = "amp2";
    source.fire_hdl_all_files(file);
    std::string const dir = "/lib";
    source.fire_hdl_search_directory(dir);
    // The /top at the end comes from the sub(top) part of the file's key.
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"file __source__ 0 /lib/amp.va [-O2] [amp] [amp2] 00 /top",
                                        "directory /lib"}));
    EXPECT_FALSE(source.status.failed());

    // Called directly this time, so that the refusal can be read from the returned state.
    handler.refuse = "add_hdl_file";
    EXPECT_EQ(call(&expansion_walker::on_hdl_all_files,
                   static_cast<gc::expansion::hdl_file const*>(&file)),
              2);
    handler.refuse = "add_hdl_search_directory";
    EXPECT_EQ(call(&expansion_walker::on_hdl_search_directory, &dir), 2);
    EXPECT_TRUE(messages.ids().empty()) << "the expander reports these";
}

TEST_F(hdl_fixture, a_file_record_is_kept_once_and_supplies_are_not_dangling) {
    gc::expansion::hdl_file file;
    file.path = "/lib/dig.v";
    file.options = "first";
    file.forced = true;
    file.digital = true;
    file.module_aliases.aliases["DFF"] = {"dff"};
    source.fire_hdl_file(file);
    gc::expansion::hdl_file second = file;
    // Same path with other options: the path identifies the record, so this one must not replace
    // or add to the first.
    second.options = "second";
    source.fire_hdl_file(second);
    gc::flattened& circuit = *walker.fco;
    ASSERT_EQ(circuit.get_hdl_files().size(), 1U);
    gc::hdl_file const* kept =
        circuit.get_hdl_files().find(circuit.get_names().lookup_id(id::evHdlFile, "/lib/dig.v"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->options, "first") << "the first record stays";
    EXPECT_TRUE(kept->force);
    EXPECT_TRUE(kept->is_digital);
    EXPECT_EQ(kept->module_aliases.aliases.at("DFF"), std::vector<std::string>{"dff"});

    std::string const supply = "vdd!";
    source.fire_hdl_supply(supply);
    // No device connects to this net, so the supply event alone must have created its name and
    // marked it as not dangling.
    id const net = circuit.get_names().lookup_id(id::evNet, "vdd!");
    ASSERT_FALSE(net.empty());
    EXPECT_TRUE(circuit.get_topology_graph().find_net(net).is_not_dangling());
    EXPECT_FALSE(source.status.failed());
    EXPECT_TRUE(messages.ids().empty());
}

} // namespace

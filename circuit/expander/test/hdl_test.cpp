// Hardware-description module instances (through the database's API) and the master-kind
// bits an instance statement declares; bus ports, and the supplies of wrapped digital modules.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/expander/ams_wrappers.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
namespace hierarchy = granite::circuit::hierarchy;
namespace expansion = granite::circuit::expansion;

// Registers a file record and a module with pins a and b, tied together by the file's path and
// key. The pin order matters, because the tests connect instances by position. Nothing is written
// at the /models path.
hierarchy::hdl_module& va_module(fixture& f, std::string const& name) {
    auto& file = f.db.create_hdl_file("/models/" + name + ".va");
    auto& m = f.db.create_hdl_va_module(name);
    m.file = file.path;
    m.file_key = file.key;
    m.add_pin("a");
    m.add_pin("b");
    return m;
}

TEST(hdl, a_module_instance_becomes_one_module_event) {
    fixture f;
    va_module(f, "vm");
    auto& s = f.subcircuit("sub", {"p"});
    // The nets of u1 cover both cases: p is a port of sub, while q is not and so stays local to
    // it.
    f.instance(s.body, "u1", "vm", {"p", "q"}).parameters.set_param("g", 2.0, false);
    f.top_instance("x1", "sub", {"n1"});
    expander ex(f.db);
    // The listener and the message capture must exist before the expansion runs, since they record
    // what happens during it.
    listener events(ex);
    message_capture messages;
    // The expansion returns true on failure, hence the ASSERT_FALSE.
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    EXPECT_EQ(events.keys(expander::evHdlAllFiles), (std::vector<std::string>{"/models/vm.va"}));
    EXPECT_EQ(events.keys(expander::evHdlFile), (std::vector<std::string>{"/models/vm.va"}));
    // Each pair is net, then module pin. Port p resolves through x1 to the outer net n1, and the
    // local q takes the instance path as prefix, giving x1.q.
    EXPECT_EQ(events.keys(expander::evHdlModule),
              (std::vector<std::string>{"x1.u1 vm [(n1,a), (x1.q,b)]"}));
    EXPECT_TRUE(events.keys(expander::evDevice).empty());
    auto const& d = dynamic_cast<expansion::full_device const&>(*events.device("x1.u1"));
    EXPECT_EQ(d.ports, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.hdl_module, "vm");
    EXPECT_EQ(d.hdl_file, "/models/vm.va");
    EXPECT_EQ(d.discover_type, expansion::evHdlVerilogAModule);
    EXPECT_DOUBLE_EQ(d.parameters.get_double("g"), 2.0);
    ASSERT_EQ(d.contexts.size(), 1U);
    EXPECT_EQ(d.contexts[0].instance, "x1");
    EXPECT_EQ(d.contexts[0].master, "sub");
    EXPECT_EQ(d.contexts[0].nets, (std::vector<std::string>{"n1"}));
    // Only the connection through a port counts: p of x1 meets pin a of u1. The local net q yields
    // no such event.
    EXPECT_EQ(events.keys(expander::evHierPin), (std::vector<std::string>{"x1,p / x1.u1,a"}));

    // In partial mode the listener sees a device, never a module event.
    expander partial(f.db);
    // Set before the run; the second expander walks the same database as the first.
    partial.partial_mode = true;
    listener seen(partial);
    partial.expand_hierarchy();
    EXPECT_TRUE(seen.keys(expander::evHdlModule).empty());
    EXPECT_EQ(seen.keys(expander::evDevice).size(), 1U);
}

// Statement kinds: "device" expands a device without looking, "model" looks among parameter
// sets, models and devices only, "hdl" among parameter sets and HDL items only.
TEST(hdl, instance_kind_bits_limit_discovery) {
    // One case: the statement kind, the master's name, and the complete lists of events and
    // message ids expected, so an empty list means none may appear.
    struct row {
        hierarchy::instance::et_type kind;
        char const* master;
        std::vector<std::string> devices;
        std::vector<std::string> modules;
        std::vector<std::string> messages;
    };
    // An empty name after the comma, as in (a,), shows a device made without known pin names;
    // where the master is found, the pairs are complete, as in (a,a) for vm. The same master
    // changes outcome with the kind: vm is a module under evTypeHdl but an unknown device under
    // evTypeModel.
    row const rows[] = {
        {hierarchy::instance::evTypeDevice, "amp", {"i1 amp [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel, "amp", {"i1 amp [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel,
         "nch",
         {"i1 mos1 [(a,d), (b,g)] model=mod(nch)"},
         {},
         {"EXPANDER-8"}},
        {hierarchy::instance::evTypeHdl, "vm", {}, {"i1 vm [(a,a), (b,b)]"}, {}},
        {hierarchy::instance::evTypeHdl, "amp", {}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel, "vm", {"i1 vm [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.master) + " kind " + std::to_string(r.kind));
        // Every row gets a fresh database holding all three masters, so a master that isn't found
        // was excluded by the kind and not by its absence.
        fixture g;
        g.amp();
        va_module(g, "vm");
        auto& m = g.db.create_model("nch", false);
        m.master = "nmos";
        m.type = "n";
        m.language = csTestLanguage;
        auto& inst = g.top_instance("i1", r.master, {"a", "b"});
        // The fixture creates instances with an unspecified type, so the kind is set afterwards,
        // before the expansion reads it.
        inst.set_instance_type(r.kind);
        expander ex(g.db);
        listener events(ex);
        message_capture messages;
        ex.expand_hierarchy();
        EXPECT_EQ(events.keys(expander::evDevice), r.devices);
        EXPECT_EQ(events.keys(expander::evHdlModule), r.modules);
        // The single event is there even when the master is vm or nch, so it isn't i1's; amp
        // expanded as a subcircuit would add a second.
        EXPECT_EQ(events.keys(expander::evSubcircuit).size(), 1U) << "never a subcircuit";
        EXPECT_EQ(messages.ids(), r.messages);
    }
}

// The bus d[n-1:0] takes its width from each instance; one too wide to expand is reported and
// the instance is skipped, while its neighbours are still built.
TEST(hdl, bus_ports_expand_per_instance_and_too_wide_ones_are_refused) {
    fixture f;
    auto& file = f.db.create_hdl_file("/models/bus.va");
    auto& m = f.db.create_hdl_va_module("busm");
    m.file = file.path;
    m.file_key = file.key;
    auto& d = m.add_pin("d");
    d.bus = 1;
    // The bounds are expressions, evaluated with the n each instance sets: n=4 gives d[3:0] and
    // n=1 gives d[0:0].
    d.bus_left = granite::expression("n-1");
    d.bus_right = granite::expression("0");
    m.add_pin("a");
    // Positional nets fill the bus from its left bound down, so b3 to b0 land on d[3] to d[0] and
    // the fifth net, y, reaches pin a.
    f.top_instance("u1", "busm", {"b3", "b2", "b1", "b0", "y"})
        .parameters.set_param("n", 4.0, false);
    // Here n-1 is 1999999, a bus of two million bits, which is refused for its width.
    f.top_instance("u2", "busm", {"w", "y"}).parameters.set_param("n", 2e6, false);
    // Placed after the refused instance to show that the expansion carries on; a bus of one bit
    // still keeps its index, d[0].
    f.top_instance("u3", "busm", {"c0", "y"}).parameters.set_param("n", 1.0, false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    // One refused instance makes the whole run report failure, although u1 and u3 are built.
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(
        events.keys(expander::evHdlModule),
        (std::vector<std::string>{"u1 busm [(b3,d[3]), (b2,d[2]), (b1,d[1]), (b0,d[0]), (y,a)]",
                                  "u3 busm [(c0,d[0]), (y,a)]"}));
    EXPECT_TRUE(events.keys(expander::evDevice).empty()) << "u2 becomes nothing else either";
    ASSERT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-62"}));
    // ASSERT rather than EXPECT, because the lines below index into args.
    ASSERT_EQ(messages.seen[0].args.size(), 3U);
    EXPECT_EQ(messages.seen[0].args[0], "u2");
    EXPECT_EQ(messages.seen[0].args[1], "busm");
    EXPECT_NE(messages.seen[0].args[2].find("bus d of module busm"), std::string::npos)
        << messages.seen[0].args[2];
    EXPECT_EQ(ex.status.state, 2);
}

// A digital module's supplies come from the pins the instance names as supplies, from the
// level's supply maps, or from the database's defaults; each route fires the supply nets and
// files the module's ports under the discipline of its two supplies.
TEST(hdl, wrapped_modules_bind_their_supplies) {
    struct row {
        std::vector<std::string> pins;
        bool maps;        // an expand statement maps each port to vdd / vss
        bool defaults;    // the database gives default supplies vdd! and 0
        bool no_wrappers; // VOLTAIC_NO_AMS_WRAPPERS is set
        std::vector<std::string> supplies;
        std::string discipline; // where u1's ports are filed; empty for none
        std::vector<std::string> messages;
        bool failed;
        char const* why;
    };
    // The discipline name joins both supply nets: pwr and 0 give voltaic_logic_vdd_pwr_vss_0. The
    // '!' of vdd! turns into three underscores, which with the separator makes four before vss.
    // With no supplies both places are left blank, yet the ports are still filed.
    row const rows[] = {
        {{"d=n1", "q=n2", "vdd=pwr", "vss=0"},
         false,
         false,
         false,
         {"pwr", "0"},
         "voltaic_logic_vdd_pwr_vss_0",
         {},
         false,
         "supply pins named on the instance"},
        {{"d=n1", "q=n2", "vdd=pwr", "vss=0"},
         true,
         false,
         false,
         {"pwr", "0"},
         "voltaic_logic_vdd_pwr_vss_0",
         {},
         false,
         "per-port maps to the supply pins' nets"},
        {{"d=n1", "q=n2"},
         false,
         true,
         false,
         {"vdd!", "0"},
         "voltaic_logic_vdd_vdd____vss_0",
         {"EXPANDER-54"},
         false,
         "the database's defaults, with a warning"},
        {{"d=n1", "q=n2"},
         false,
         false,
         false,
         {"", ""},
         "voltaic_logic_vdd__vss_",
         {"EXPANDER-25"},
         true,
         "no supplies anywhere"},
        {{"d=n1", "q=n2"},
         false,
         true,
         true,
         {},
         "",
         {},
         false,
         "wrappers switched off: nothing settled"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Declared first so that it is destroyed last: the temporary root with the "std" template
        // outlasts the database and the expander of its row.
        template_root templates;
        fixture f;
        auto& file = f.db.create_hdl_file("/models/dff.v");
        auto& m = f.db.create_hdl_v_module("dff");
        m.file = file.path;
        m.file_key = file.key;
        m.digital = true;
        // The module has just d and q as ports; vdd and vss exist only as extra pins on the
        // instance.
        m.add_pin("d");
        m.add_pin("q");
        f.db.hdl_connect.type = "std";
        f.db.hdl_connect.type_given = true;
        if (r.defaults) {
            f.db.default_high_supply = "vdd!";
            f.db.default_low_supply = "0";
        }
        // The expand statement picks u1 by pattern and tells which of its pin names count as high
        // and low supplies. It is present in every row, even those whose instance has no such pins
        // and must fall back on the defaults or on nothing.
        hierarchy::expand e;
        e.inst = "^u1$";
        e.supplies_high = {"vdd"};
        e.supplies_low = {"vss"};
        if (r.maps) {
            // The maps name supply pins, not nets: port d maps to vdd, and the instance's vdd=pwr
            // then leads to the net pwr.
            e.supply_map_high = {{"d", "vdd"}, {"q", "vdd"}};
            e.supply_map_low = {{"d", "vss"}, {"q", "vss"}};
        }
        f.root.body.expands.push_back(e);
        f.top_instance("u1", "dff", r.pins);
        // The variable is process-wide, so it is set just before the expander is made and cleared
        // right after the run, ahead of any ASSERT that could return early and leave it set for
        // later tests.
        if (r.no_wrappers) {
            ::setenv("VOLTAIC_NO_AMS_WRAPPERS", "1", 1);
        }
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        bool const failed = ex.expand_hierarchy();
        ::unsetenv("VOLTAIC_NO_AMS_WRAPPERS");
        EXPECT_EQ(failed, r.failed) << testing::PrintToString(messages.lines());
        EXPECT_EQ(messages.ids(), r.messages);
        // The high supply comes first, then the low one. The row without supplies still fires
        // twice, with empty names.
        EXPECT_EQ(events.keys(expander::evHdlSupply), r.supplies);
        // The pointer form of the cast gives null for a missing device as well as for one of
        // another type, and the next line stops on either.
        auto const* d = dynamic_cast<expansion::full_device const*>(events.device("u1"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->pins, (std::vector<hierarchy::pin>{{"n1", "d"}, {"n2", "q"}}))
            << "supply pins are not module ports";
        if (r.maps) {
            EXPECT_EQ(d->high_map, e.supply_map_high) << "the maps travel with the device";
            EXPECT_EQ(d->low_map, e.supply_map_low);
        }
        ASSERT_NE(ex.wrappers, nullptr) << "the default rule makes the writer in every case";
        auto const& filed = ex.wrappers->remote_disciplines;
        if (r.discipline.empty()) {
            EXPECT_TRUE(filed.empty());
        } else {
            // The count is asserted first because at() throws when the key is missing.
            ASSERT_EQ(filed.count(r.discipline), 1U) << testing::PrintToString(filed);
            EXPECT_EQ(filed.at(r.discipline), (std::vector<std::string>{"u1.d", "u1.q"}));
        }
    }
}

} // namespace

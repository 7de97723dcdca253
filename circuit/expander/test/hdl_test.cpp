// Hardware-description module instances (through the database's API) and the master-kind
// bits an instance statement declares.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/hierarchical.h>

#include <gtest/gtest.h>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
namespace hierarchy = granite::circuit::hierarchy;
namespace expansion = granite::circuit::expansion;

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
    f.instance(s.body, "u1", "vm", {"p", "q"}).parameters.set_param("g", 2.0, false);
    f.top_instance("x1", "sub", {"n1"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    EXPECT_EQ(events.keys(expander::evHdlAllFiles), (std::vector<std::string>{"/models/vm.va"}));
    EXPECT_EQ(events.keys(expander::evHdlFile), (std::vector<std::string>{"/models/vm.va"}));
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
    EXPECT_EQ(events.keys(expander::evHierPin), (std::vector<std::string>{"x1,p / x1.u1,a"}));

    // In partial mode the listener sees a device, never a module event.
    expander partial(f.db);
    partial.partial_mode = true;
    listener seen(partial);
    partial.expand_hierarchy();
    EXPECT_TRUE(seen.keys(expander::evHdlModule).empty());
    EXPECT_EQ(seen.keys(expander::evDevice).size(), 1U);
}

// Statement kinds: "device" expands a device without looking, "model" looks among parameter
// sets, models and devices only, "hdl" among parameter sets and HDL items only.
TEST(hdl, instance_kind_bits_limit_discovery) {
    struct row {
        hierarchy::instance::et_type kind;
        char const* master;
        std::vector<std::string> devices;
        std::vector<std::string> modules;
        std::vector<std::string> messages;
    };
    row const rows[] = {
        {hierarchy::instance::evTypeDevice, "amp", {"i1 amp [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel, "amp", {"i1 amp [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel, "nch", {"i1 mos1 [(a,d), (b,g)] model=mod(nch)"}, {},
         {"EXPANDER-8"}},
        {hierarchy::instance::evTypeHdl, "vm", {}, {"i1 vm [(a,a), (b,b)]"}, {}},
        {hierarchy::instance::evTypeHdl, "amp", {}, {}, {"EXPANDER-27"}},
        {hierarchy::instance::evTypeModel, "vm", {"i1 vm [(a,), (b,)]"}, {}, {"EXPANDER-27"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.master) + " kind " + std::to_string(r.kind));
        fixture g;
        g.amp();
        va_module(g, "vm");
        auto& m = g.db.create_model("nch", false);
        m.type = "nmos";
        m.language = csTestLanguage;
        auto& inst = g.top_instance("i1", r.master, {"a", "b"});
        inst.set_instance_type(r.kind);
        expander ex(g.db);
        listener events(ex);
        message_capture messages;
        ex.expand_hierarchy();
        EXPECT_EQ(events.keys(expander::evDevice), r.devices);
        EXPECT_EQ(events.keys(expander::evHdlModule), r.modules);
        EXPECT_EQ(events.keys(expander::evSubcircuit).size(), 1U) << "never a subcircuit";
        EXPECT_EQ(messages.ids(), r.messages);
    }
}

} // namespace

// The framework plug-in granite, loaded through the plug-in manager from the build tree: the
// dialects it loads, the options it sets and the channels it relays.
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container_base.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>
#include <granite/parser/parser_base.h>
#include <osprey/event/transmitter.h>
#include <osprey/options.h>
#include <osprey/output/packet.h>
#include <osprey/plugin_manager.h>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every packet that arrives on a channel.
class channel_log {
public:
    // The pointer form of any_cast gives null unless the any holds exactly a packet const*, so a
    // payload of another type is passed over without an exception. The slot captures this, which
    // ties the connection to this one object.
    explicit channel_log(std::string const& channel)
        : connection_(osprey::event::connect(channel, [this](boost::any& a) {
              if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a))
                  packets.push_back(*p);
          })) {}
    // A copy would share the connection, whose slot still fills the original's packets, and the
    // copy's destructor would cut the original off.
    channel_log(channel_log const&) = delete;
    channel_log& operator=(channel_log const&) = delete;
    // A signals2 connection does not disconnect when it is destroyed; without this call a later
    // packet would reach a slot whose log is gone.
    ~channel_log() { connection_.disconnect(); }

    // Pointers as they were fired, not copies: a test can compare addresses, and a packet must
    // outlive any use of its entry here.
    std::vector<osprey::output::packet const*> packets;

private:
    // Declared after packets, so the vector exists before the slot that fills it is connected.
    boost::signals2::connection connection_;
};

class GranitePlugin : public ::testing::Test {
protected:
    // HOME has to be set before the plug-in loads, because loading derives the cache directories
    // from it. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(setenv("HOME", "/home/tester", 1), 0);
        osprey::plugin_manager::instance().set_search_path(
            {std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    }
    // The manager and the options are process-wide, so what one test loads or sets would otherwise
    // be seen by the next. This also runs when a test body stops at a failed ASSERT.
    void TearDown() override {
        osprey::plugin_manager::instance().unload_plugin("granite");
        osprey::options::instance().clear();
    }
    // Not part of SetUp, so that a test can prepare options or the environment first, as the
    // command-line and HOME tests do.
    static bool load() { return osprey::plugin_manager::instance().load_plugin("granite"); }
};

TEST_F(GranitePlugin, LoadsTheParserFrameworkAndTheNativeDialectFirst) {
    ASSERT_TRUE(load());
    auto const& manager = osprey::plugin_manager::instance();
    EXPECT_TRUE(manager.is_loaded("granite_parser"));
    EXPECT_TRUE(manager.is_loaded("granite_parser_voltaic3"));
    EXPECT_EQ(granite::parser::framework::instance().get_default_parser(), "voltaic3");
    // The lookup goes from file extension to parser name: "sp3" belongs to the native dialect.
    EXPECT_EQ(granite::parser::framework::instance().get_parser_name("sp3"), "voltaic3");
    EXPECT_TRUE(granite::language::framework::instance().has_language("voltaic3"));
}

// The other dialects load when a netlist first asks for their parser: each owns its extension
// from the start, and once loaded its parser and language; the native dialect stays the default.
TEST_F(GranitePlugin, LoadsTheOtherDialectsWhenTheirParserIsFirstAskedFor) {
    ASSERT_TRUE(load());
    auto const& manager = osprey::plugin_manager::instance();
    auto& parsers = granite::parser::framework::instance();
    auto const& languages = granite::language::framework::instance();
    struct dialect {
        char const* plugin;
        char const* parser;
        char const* extension;
    };
    // In the spectre row the extension "scs" differs from the parser name, so a lookup that merely
    // returned its argument would fail there.
    for (dialect const d : {dialect{"granite_parser_pspice", "pspice", "pspice"},
                            dialect{"granite_parser_isspice", "isspice", "isspice"},
                            dialect{"granite_parser_spectre", "spectre", "scs"}}) {
        SCOPED_TRACE(d.parser);
        // The checks down to the extension lookup describe the state before loading and must stay
        // ahead of load_factory, which loads the dialect's plug-in as a side effect.
        EXPECT_FALSE(manager.is_loaded(d.plugin));
        EXPECT_FALSE(parsers.has_factory(d.parser));
        EXPECT_FALSE(languages.has_language(d.parser));
        EXPECT_EQ(parsers.get_parser_name(d.extension), d.parser);
        auto const* make = parsers.load_factory(d.parser);
        // Fatal, because make is dereferenced below.
        ASSERT_NE(make, nullptr);
        EXPECT_TRUE(manager.is_loaded(d.plugin));
        EXPECT_TRUE(languages.has_language(d.parser));
        EXPECT_EQ(parsers.get_parser_name(d.extension), d.parser);
        EXPECT_EQ(parsers.get_default_parser(), "voltaic3");
        // The parser is owned here and destroyed at the end of each pass, before granite and its
        // dialects are unloaded after the loop.
        std::unique_ptr<granite::parser::parser_base> const made((*make)());
        EXPECT_NE(made, nullptr);
        // The same address shows that a second request returns the registered factory instead of
        // making another.
        EXPECT_EQ(parsers.load_factory(d.parser), make) << "loaded once";
    }
    EXPECT_EQ(parsers.load_factory("nosuch"), nullptr);
    // Unloaded here rather than left to TearDown, so that the test can see the dialects loaded on
    // demand go with granite.
    osprey::plugin_manager::instance().unload_plugin("granite");
    EXPECT_FALSE(manager.is_loaded("granite_parser_pspice"));
    EXPECT_FALSE(manager.is_loaded("granite_parser_spectre"));
}

// A dialect never asked for is not loaded, and the plug-in's exit leaves alone a load of it
// that another caller made.
TEST_F(GranitePlugin, LeavesAnotherCallersLoadOfAPendingDialect) {
    ASSERT_TRUE(load());
    auto& manager = osprey::plugin_manager::instance();
    EXPECT_FALSE(manager.is_loaded("granite_parser_isspice"));
    // Loaded straight through the manager and not through load_factory, so this load belongs to
    // the test and not to granite.
    ASSERT_TRUE(manager.load_plugin("granite_parser_isspice"));
    manager.unload_plugin("granite");
    EXPECT_TRUE(manager.is_loaded("granite_parser_isspice"));
    // TearDown unloads only granite, so the test must end its own load.
    manager.unload_plugin("granite_parser_isspice");
    EXPECT_FALSE(manager.is_loaded("granite_parser_isspice"));
}

TEST_F(GranitePlugin, SetsTheCacheDirectories) {
    ASSERT_TRUE(load());
    auto& options = osprey::options::instance();
    EXPECT_EQ(options.get_option_as<std::string>("va_cache_dir"), "/home/tester/.verilogaCache");
    EXPECT_EQ(options.get_option_as<std::string>("prf_cache_dir"), "/home/tester/.prfCache");
}

TEST_F(GranitePlugin, CommandLineCacheDirectoryIsKept) {
    auto& options = osprey::options::instance();
    // Both option calls come before load(), since loading is what sets the cache directories; the
    // value given with cmdln must survive it.
    options.set_option_as<std::string>("va_cache_dir", std::string());
    ASSERT_TRUE(options.extract_option("va_cache_dir", "/scratch/va", osprey::option::cmdln));
    ASSERT_TRUE(load());
    EXPECT_EQ(options.get_option_as<std::string>("va_cache_dir"), "/scratch/va");
}

// Without a home directory the fitting cache lies in the temporary directory, never at the
// file-system root.
TEST_F(GranitePlugin, UnsetOrEmptyHomePutsTheFittingCacheInTheTemporaryDirectory) {
    char const* const saved = std::getenv("TMPDIR");
    // Copied, because the setenv below may invalidate the pointer from getenv. An unset TMPDIR
    // becomes an empty string here.
    std::string const saved_tmpdir = saved ? saved : "";
    std::string temp = "/tmp/granite_plugin_XXXXXX";
    // mkdtemp replaces the six X characters in place, so temp holds the real directory name from
    // here on.
    ASSERT_NE(mkdtemp(temp.data()), nullptr);
    ASSERT_EQ(setenv("TMPDIR", temp.c_str(), 1), 0);
    for (bool const unset : {true, false}) {
        SCOPED_TRACE(unset ? "HOME unset" : "HOME empty");
        if (unset)
            ASSERT_EQ(unsetenv("HOME"), 0);
        else
            ASSERT_EQ(setenv("HOME", "", 1), 0);
        ASSERT_TRUE(load());
        EXPECT_EQ(osprey::options::instance().get_option_as<std::string>("prf_cache_dir"),
                  temp + "/.prfCache");
        // Each pass starts afresh: with the option left set, the second pass could succeed on the
        // first one's value.
        osprey::plugin_manager::instance().unload_plugin("granite");
        osprey::options::instance().clear();
    }
    // TearDown does not restore TMPDIR. An empty saved value stands for unset, so the variable is
    // removed in that case.
    if (saved_tmpdir.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    // This removes a directory only when it is empty and throws otherwise, so the test also relies
    // on loading not to create .prfCache there.
    std::filesystem::remove(temp);
}

TEST_F(GranitePlugin, RelaysTheComponentChannels) {
    ASSERT_TRUE(load());
    channel_log info("granite/packet/info");
    channel_log warn("granite/packet/warn");
    channel_log error("granite/packet/error");
    osprey::output::named_packet const packet("TOPOLOGY-1", "x");
    // Declared with the base type because any_cast does no derived-to-base conversion; a
    // named_packet const* would not be logged.
    osprey::output::packet const* sent = &packet;
    // Six components fire on three levels each, 18 packets in all, so each of the three logs must
    // end with 6.
    for (char const* component :
         {"parser", "expander", "flattened", "expression", "hco", "topology"}) {
        SCOPED_TRACE(component);
        std::string const prefix = std::string("granite/") + component + "/";
        osprey::event::fire(prefix + "error", sent);
        osprey::event::fire(prefix + "warn", sent);
        osprey::event::fire(prefix + "info", sent);
    }
    // Fatal, because packets[5], the packet relayed for "topology", is read below.
    ASSERT_EQ(error.packets.size(), 6u);
    EXPECT_EQ(warn.packets.size(), 6u);
    EXPECT_EQ(info.packets.size(), 6u);
    EXPECT_EQ(error.packets[5], &packet) << "the same packet, unchanged";

    // The relayed channel ends in "warn", not "warning"; were this one relayed too, the count
    // would become 7.
    osprey::event::fire("granite/parser/warning", sent);
    EXPECT_EQ(warn.packets.size(), 6u) << "granite/parser/warning is not relayed";
}

// A factory that makes no container: enough to see whether the registry still holds it.
class null_factory : public granite::circuit::devices_impl::factory_base {
public:
    std::unique_ptr<granite::circuit::devices_impl::container_base>
    create_container() const override {
        return nullptr;
    }
};

TEST_F(GranitePlugin, ExitStopsTheRelayAndShutsTheRegistriesDown) {
    ASSERT_TRUE(load());
    // Registered while the plug-in is loaded, so that its unloading has an entry to remove.
    granite::circuit::devices::register_device_factory("plugin_test_type",
                                                       std::make_unique<null_factory>());
    granite::circuit::devices::add_device_to_group("plugin_test_type", "plugin_test_group");
    osprey::plugin_manager::instance().unload_plugin("granite");
    EXPECT_FALSE(osprey::plugin_manager::instance().is_loaded("granite_parser_voltaic3"));
    // Connected after the unload, so only a relay that is still alive could bring the packet here.
    channel_log error("granite/packet/error");
    osprey::output::named_packet const packet("PARSER-1", "x");
    osprey::output::packet const* sent = &packet;
    osprey::event::fire("granite/parser/error", sent);
    EXPECT_TRUE(error.packets.empty());
    EXPECT_EQ(granite::parser::framework::instance().get_default_parser(), "")
        << "a new, empty registry";
    EXPECT_TRUE(granite::circuit::devices::expand_device_group("plugin_test_group").empty())
        << "the device registry was shut down";
    EXPECT_TRUE(granite::circuit::devices::get_device_types().count("plugin_test_type"))
        << "type names outlive the shut-down";
    // The factory is gone: registering the type again is no duplicate.
    EXPECT_NO_THROW(granite::circuit::devices::register_device_factory(
        "plugin_test_type", std::make_unique<null_factory>()));
}

} // namespace

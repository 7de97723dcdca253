// Device records: shorted and too-small devices, tied pins, units, source functions, IBIS
// buffers and partial devices.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
namespace hierarchy = granite::circuit::hierarchy;
namespace expansion = granite::circuit::expansion;

// With removal on, a device whose pins share one net is dropped with a warning, unless its
// kind's entry forbids it (vsrc) ; an unknown kind has no entry and may go.
TEST(devices, shorted_devices_are_removed_when_their_kind_allows) {
    // Three cases in one netlist: r1 is shorted and may go, r2 has two nets, and v1 is shorted but
    // of a kind that must stay.
    fixture f;
    f.top_instance("r1", "res", {"a", "a"});
    f.top_instance("r2", "res", {"a", "b"});
    f.top_instance("v1", "vsrc", {"a", "a"});
    expander ex(f.db);
    ex.remove_shorted = true;
    listener events(ex);
    message_capture messages;
    granite::circuit::expansion::report report;
    ex.expand_hierarchy(report);
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"r2 resistor [(a,p), (b,n)]", "v1 vsrc [(a,p), (a,n)]"}));
    // One message is expected, naming the instance and the shared net; v1 stays without a message.
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-28 r1 | a"}));
    EXPECT_EQ(messages.seen.at(0).channel, "granite/expander/warn");
    // The report counts by the mapped name "resistor", not by the "res" written in the instance.
    EXPECT_EQ(report.removed_masters, (std::map<std::string, std::uint64_t>{{"resistor", 1}}));
    EXPECT_EQ(ex.status.state, granite::status::evOk) << "a removal is no failure";

    // Without removal nothing is dropped.
    expander keep(f.db);
    // A second expander on the same database shows that removal leaves the database itself
    // unchanged: all three devices are delivered.
    listener all(keep);
    keep.expand_hierarchy();
    EXPECT_EQ(all.keys(expander::evDevice).size(), 3U);
}

TEST(devices, unknown_kinds_with_one_net_are_removed_too) {
    fixture f;
    f.top_instance("u1", "zz", {"a", "a", "a"});
    // A device without pins counts as shorted as well; its message then has an empty net after the
    // bar.
    f.top_instance("u2", "zz", {});
    expander ex(f.db);
    ex.remove_shorted = true;
    listener events(ex);
    message_capture messages;
    ex.expand_hierarchy();
    EXPECT_TRUE(events.keys(expander::evDevice).empty());
    // The message on the unknown kind comes once for each instance, ahead of the removal message
    // for the same instance.
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-27 zz", "EXPANDER-28 u1 | a",
                                                          "EXPANDER-27 zz", "EXPANDER-28 u2 | "}));
}

TEST(devices, too_small_devices_are_removed_by_their_rules) {
    fixture f;
    // The values lie on both sides of the limit of 0.01 and on it: 0.001 is below and goes, 1.0 is
    // above and stays, and 0.01 is equal and goes.
    f.top_instance("r1", "res", {"a", "b"}).parameters.set_param("r", 1e-3, false);
    f.top_instance("r2", "res", {"a", "b"}).parameters.set_param("r", 1.0, false);
    f.top_instance("r3", "res", {"a", "b"}).parameters.set_param("r", 0.01, false);
    expander ex(f.db);
    ex.remove_small = true;
    // The rule is filed under the mapped name "resistor", although the instances say "res".
    ex.small_rules.emplace("resistor", expansion::suppress("r", 0.01));
    listener events(ex);
    ex.expand_hierarchy();
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"r2 resistor [(a,p), (b,n)]"}))
        << "at or below the limit is too small";
}

TEST(devices, the_unit_replaces_a_locked_value_and_stays_locked) {
    fixture f;
    // The last argument locks the parameter. The expander's "ohm" must still replace "mine", and
    // the lock must survive the replacement.
    f.top_instance("r1", "res", {"a", "b"}).parameters.set_param("granite::unit", "mine", true);
    expander ex(f.db);
    listener events(ex);
    ex.expand_hierarchy();
    auto const& d = dynamic_cast<expansion::full_device const&>(*events.device("r1"));
    EXPECT_EQ(d.parameters.get_string("granite::unit"), "ohm");
    EXPECT_TRUE(d.parameters.is_locked("granite::unit"));
}

TEST(devices, partial_devices_carry_names_only) {
    fixture f;
    f.amp();
    f.top_instance("x1", "amp", {"n1", "n2"});
    expander ex(f.db);
    ex.partial_mode = true;
    listener events(ex);
    message_capture messages;
    ex.expand_hierarchy();
    // The event is found by the full path "x1.r1", while the record's instance field holds just
    // the local "r1".
    auto const* d = dynamic_cast<expansion::partial_device const*>(events.device("x1.r1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->instance, "r1");
    EXPECT_EQ(d->master, "res") << "the master as discovered, not mapped";
    EXPECT_EQ(d->master_kind, granite::circuit::expansion::evDevice);
    EXPECT_TRUE(messages.seen.empty());
}

TEST(devices, source_functions_have_their_nodes_expanded) {
    fixture f;
    // The subcircuit has the single port "a", which x1 ties to "n1". The names given to the
    // function below are local to the subcircuit, so each must be translated when x1 is expanded.
    auto& s = f.subcircuit("sub", {"a"});
    auto& inst = f.instance(s.body, "e1", "res", {"a", "0"});
    inst.special_function = std::make_unique<hierarchy::function>();
    inst.special_function->name = "poly";
    inst.special_function->parameters.set_param("dimension", 1.0, false);
    inst.special_function->parameters.set_param("ctrl1p", "a", false);
    // "inner" is no port, so it becomes a net of the instance and gets the path in front:
    // "x1.inner".
    inst.special_function->parameters.set_param("ctrl1n", "inner", false);
    // This one is expected as "x1.v1", prefixed with the path, although the subcircuit here
    // contains no instance "v1".
    inst.special_function->parameters.set_param("ctrl1", "v1", false);
    f.top_instance("x1", "sub", {"n1"});
    expander ex(f.db);
    listener events(ex);
    ex.expand_hierarchy();
    auto const* d = events.device("x1.e1");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->has_function);
    EXPECT_EQ(d->function.name, "poly");
    EXPECT_EQ(d->function.parameters.get_string("ctrl1p"), "n1") << "a port: the outer net";
    EXPECT_EQ(d->function.parameters.get_string("ctrl1n"), "x1.inner");
    EXPECT_EQ(d->function.parameters.get_string("ctrl1"), "x1.v1");
}

// The expander fills one record device after device: nothing of a device with a source
// function, a model and parameters may reach the plain device after it.
TEST(devices, a_device_after_a_device_with_a_function_starts_clean) {
    // The order matters: e1 must come first, since the test looks for its leftovers in r2. "tc1"
    // is set on e1 alone, and "r" on both with different values, so a leftover of either sort
    // would show.
    fixture f;
    auto& e1 = f.top_instance("e1", "res", {"a", "0"});
    e1.parameters.set_param("r", 5.0, false);
    e1.parameters.set_param("tc1", 2.0, false);
    e1.special_function = std::make_unique<hierarchy::function>();
    e1.special_function->name = "poly";
    e1.special_function->parameters.set_param("dimension", 1.0, false);
    auto& r2 = f.top_instance("r2", "res", {"b", "c"});
    r2.parameters.set_param("r", 7.0, false);
    expander ex(f.db);
    listener events(ex);
    ex.expand_hierarchy();
    auto const* first = dynamic_cast<expansion::full_device const*>(events.device("e1"));
    auto const* second = dynamic_cast<expansion::full_device const*>(events.device("r2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->has_function);
    EXPECT_EQ(first->function.name, "poly");
    // Checks that e1 really carried the extra parameter; without this, its absence from r2 would
    // prove nothing.
    EXPECT_EQ(first->parameters.get_double("tc1"), 2.0);
    EXPECT_FALSE(second->has_function);
    EXPECT_TRUE(second->function.name.empty());
    EXPECT_TRUE(second->function.parameters.get_params().empty());
    EXPECT_EQ(second->name, "r2");
    EXPECT_EQ(second->local_name, "r2");
    EXPECT_EQ(second->parameters.get_double("r"), 7.0);
    EXPECT_EQ(second->parameters.find_entry("tc1"), nullptr) << "no parameter of the first";
    ASSERT_EQ(second->pins.size(), 2U);
    EXPECT_EQ(second->pins[0].node, "b");
    EXPECT_EQ(second->pins[1].node, "c");
}

// Gives each test a directory of its own holding a small IBIS file, and makes it the working
// directory so that relative file names lead there. The process id keeps test processes running
// side by side apart.
class ibis_files : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("expander_ibis_" + std::to_string(::getpid()));
        // The subdirectory stays empty but must exist, because the path "./sub/../f.ibs" passes
        // through it.
        std::filesystem::create_directories(dir / "sub");
        // The temporary stream is closed at the end of the statement, so the line is in the file
        // before a test reads it. It is a header only, with no model.
        std::ofstream(dir / "f.ibs") << "[IBIS Ver] 3.2\n";
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The old working directory comes back first, so that the process does not stand in the
        // directory being removed.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::filesystem::path old;
};

TEST_F(ibis_files, one_record_per_file_whatever_the_spelling) {
    fixture f;
    // Both spellings lead to the same file, so the cache is expected to hold one entry after the
    // two instances.
    for (auto const& [name, file] : {std::pair{"b1", "f.ibs"}, std::pair{"b2", "./sub/../f.ibs"}}) {
        auto& inst = f.top_instance(name, "ibis_buffer", {"a", "b"});
        inst.parameters.set_param("file", file, false);
        inst.parameters.set_param("model", "buf", false);
    }
    auto& no_model = f.top_instance("b3", "ibis_buffer", {"a"});
    no_model.parameters.set_param("file", "f.ibs", false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    // The expansion still reports success, although each of the three instances causes a message.
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(ex.ibis_cache.size(), 1U);
    EXPECT_EQ(messages.ids(),
              (std::vector<std::string>{"EXPANDER-42", "EXPANDER-42", "EXPANDER-43"}))
        << "the file holds no buffer model; b3 names none";
    // Two file events are expected for the one cached file, both with the canonical path. The
    // expected value is made canonical as well, since the temporary directory may itself be
    // reached through a symbolic link.
    EXPECT_EQ(events.keys(expander::evIbisFile),
              (std::vector<std::string>{
                  (std::filesystem::weakly_canonical(dir / "f.ibs")).generic_string(),
                  (std::filesystem::weakly_canonical(dir / "f.ibs")).generic_string()}));
    EXPECT_TRUE(events.keys(expander::evDevice).empty())
        << "instances without a buffer are skipped";
}

} // namespace

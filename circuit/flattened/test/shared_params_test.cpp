/*
 * Checks how devices with equal parameters come to share one parameter set. A key is built from a
 * kind name, a text and the instance's scope; taking a set under that key creates it or returns
 * the existing one, and each take adds a use. Uses are given back with remove_use, and
 * flush_unused then drops the sets that nobody holds. Kinds are registered through static calls on
 * devices, while the sets belong to one devices object, so a test registers its kind first and
 * then takes sets from a local circuit.
 */
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/shared_param.h"
#include "granite/circuit/flattened/shared_param_key_factory.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using granite::circuit::devices;
using granite::circuit::shared_param;
using granite::circuit::shared_params;

// Keys on two optional instance parameters and one required one.
class wl_key_factory : public granite::circuit::shared_param_key_factory {
public:
    // In the key the optional values come first, in this order, followed by the required ones. An
    // optional name that is not set leaves its field empty instead of dropping it, so a=1 alone
    // and b=1 alone cannot give the same key.
    wl_key_factory() {
        optional_ = {"a", "b"};
        required_ = {"g"};
    }
};

class wl_shared : public shared_param {
public:
    // The memory test compares the registry's total with this size, so it has to be the size of
    // the derived class.
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(wl_shared); }
    double derived = 0.0;
};

// The registry is process-wide: each test registers kinds of its own name.
TEST(shared_params, keys) {
    devices::register_shared_param<wl_key_factory, wl_shared>("test_keys");
    granite::scope outer;
    outer.set_param("g", 27.0, false);
    outer.set_param("a", 1.0, false); // only the parent holds a: it counts for nothing
    granite::scope instance;
    instance.set_parent(&outer);
    instance.set_param("b", 0.5, false);
    // The required g is found through the parent scope, but the optional a must be in the instance
    // itself, hence the empty field between M and 0.5.
    EXPECT_EQ(devices::get_shared_param_key("test_keys", "M", instance), "test_keys:M::0.5:27");

    struct row {
        double b;
        std::string key;
        char const* why;
    };
    // As a double, 0.1 + 0.2 is 0.30000000000000004; at 16 digits it prints as 0.3, so values that
    // differ by rounding noise still share a set.
    std::vector<row> const rows = {
        {1e-6, "test_keys:M::1e-06:27", "exponent form below 1e-4"},
        {0.1 + 0.2, "test_keys:M::0.3:27", "16 significant digits"},
        {1234567890123456.0, "test_keys:M::1234567890123456:27", "fixed up to 16 digits"},
        {1e16, "test_keys:M::1e+16:27", "exponent form from 1e16"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Overwrites b in the same scope, so the key has to follow the current value.
        instance.set_param("b", r.b, false);
        EXPECT_EQ(devices::get_shared_param_key("test_keys", "M", instance), r.key);
    }

    // A required name no scope holds reads 0; the default factory keys by type and text only.
    granite::scope bare;
    // Both optional fields are empty, which gives the three colons in a row before the 0.
    EXPECT_EQ(devices::get_shared_param_key("test_keys", "M", bare), "test_keys:M:::0");
    EXPECT_EQ(devices::get_shared_param_key("test_unregistered", "M", instance),
              "test_unregistered:M");
}

TEST(shared_params, registering_twice_is_refused) {
    devices::register_shared_param<wl_key_factory, wl_shared>("test_twice");
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_THROW((devices::register_shared_param<wl_key_factory, wl_shared>("test_twice")),
                 granite::circuit::duplicate_device_type);
    // The name alone decides: other classes under a registered name are refused too. The exception
    // is caught by hand so that its text can be compared.
    try {
        devices::register_shared_param<granite::circuit::shared_param_key_factory, shared_param>(
            "test_twice");
    } catch (granite::circuit::duplicate_device_type const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::duplicate_device_type: Duplicate device type "
                               "found: test_twice");
    }
}

TEST(shared_params, equal_devices_share_one_set) {
    devices::register_shared_param<wl_key_factory, wl_shared>("test_share");
    devices circuit;
    shared_param* const first = circuit.get_shared_param_ptr("test_share", "k1");
    shared_param* const second = circuit.get_shared_param_ptr("test_share", "k1");
    shared_param* const other = circuit.get_shared_param_ptr("test_share", "k2");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    // Taking the set is what counts the use; there is no separate call to add one.
    EXPECT_EQ(first->get_use_count(), 2U);
    EXPECT_EQ(first->get_key(), "k1");
    EXPECT_TRUE(first->needs_preprocessing());
    EXPECT_NE(dynamic_cast<wl_shared*>(first), nullptr); // the kind's own class

    // A kind that registered nothing shares nothing.
    EXPECT_EQ(circuit.get_shared_param_ptr("test_nothing", "k1"), nullptr);
    // The two sets are k1 and k2: the refused request left no entry behind.
    EXPECT_EQ(circuit.get_shared_params().get_sets().size(), 2U);
}

TEST(shared_params, flushing) {
    devices::register_shared_param<wl_key_factory, wl_shared>("test_flush");
    devices circuit;
    shared_param* const old_set = circuit.get_shared_param_ptr("test_flush", "old");
    shared_param* const kept = circuit.get_shared_param_ptr("test_flush", "kept");
    circuit.flush_unused(); // right after creation every set is in use
    EXPECT_EQ(circuit.get_shared_params().get_sets().size(), 2U);

    // Both devices move to a new key, as after a parameter change.
    old_set->remove_use();
    // Both sets are now at zero uses, so the flag set next is the one thing that tells them apart.
    kept->remove_use();
    kept->set_do_not_flush(true);
    circuit.get_shared_param_ptr("test_flush", "new");
    circuit.get_shared_param_ptr("test_flush", "new");
    // The entry for "old" leaves the map here, so old_set must not be used after this call.
    circuit.flush_unused();
    // The map is indexed by the key as it was passed in. Keys made by get_shared_param_key begin
    // with the kind's name, which keeps kinds apart.
    auto const& sets = circuit.get_shared_params().get_sets();
    EXPECT_EQ(sets.count("old"), 0U);
    EXPECT_EQ(sets.count("kept"), 1U);
    EXPECT_EQ(sets.at("new")->get_use_count(), 2U);
}

TEST(shared_params, parallel_takers_count_once_each) {
    devices::register_shared_param<wl_key_factory, wl_shared>("test_threads");
    devices circuit;
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&circuit, t] {
            for (int i = 0; i < 500; ++i) {
                // Threads 0 and 4 both start at k0, 1 and 5 at k1, so creation itself is
                // contended. Each thread takes each key 125 times, which leaves 1000 uses per set.
                circuit.get_shared_param_ptr("test_threads", "k" + std::to_string((t + i) % 4));
            }
        });
    }
    // The threads must be joined before the map is read, and before their destructors run, since
    // destroying a joinable thread ends the program.
    for (std::thread& w : workers) {
        w.join();
    }
    auto const& sets = circuit.get_shared_params().get_sets();
    ASSERT_EQ(sets.size(), 4U);
    std::uint64_t total = 0;
    for (auto const& entry : sets) {
        total += entry.second->get_use_count();
    }
    // A lost increment, or a set created twice with one copy dropped, would bring the sum below
    // 4000.
    EXPECT_EQ(total, 8U * 500U);
}

TEST(shared_params, memory) {
    shared_params empty;
    EXPECT_EQ(empty.get_mem_usage(), sizeof(shared_params));
    // Flushing with no sets at all must be harmless.
    empty.flush_unused();
    devices::register_shared_param<wl_key_factory, wl_shared>("test_memory");
    devices circuit;
    circuit.get_shared_param_ptr("test_memory", "k");
    // A lower bound, because what map nodes and strings take depends on the standard library.
    EXPECT_GE(circuit.get_shared_params().get_mem_usage(),
              sizeof(shared_params) + sizeof(wl_shared));
}

} // namespace

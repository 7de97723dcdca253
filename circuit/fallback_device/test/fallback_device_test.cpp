// The fallback kind as the flattened circuit meets it: devices of kinds nobody registered,
// created through the registry from expanded records.
#include <granite/circuit/fallback_device/fallback_device.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>

#include <osprey/mem_info.h>
#include <osprey/testing/message_recorder.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>

namespace {

namespace gc = granite::circuit;
using gc::devices_impl::fallback_device;

void register_fallback() {
    static std::once_flag fsOnce;
    std::call_once(fsOnce, [] {
        fallback_device::register_device();
        gc::devices_impl::fallback_model::register_model();
    });
}

// A circuit whose root record holds "width" = 3, the scope instance scopes are parented on.
class fallback : public testing::Test {
protected:
    void SetUp() override {
        register_fallback();
        gc::subcircuit root;
        root.scope.set_param("width", 3.0, false);
        circuit.add_subcircuit("", root);
    }

    fallback_device const& create(gc::expansion::device const& expanded) {
        gc::device* made = circuit.create_device(expanded, status);
        EXPECT_NE(made, nullptr);
        auto const* device = dynamic_cast<fallback_device const*>(made);
        EXPECT_NE(device, nullptr) << "not made as a fallback device";
        return *device;
    }

    static gc::expansion::full_device inductor() {
        gc::expansion::full_device d("l1", "");
        d.master = "inductor";
        d.model = "lmod";
        d.parameters.set_param("l", 1e-6, false);
        d.parameters.set_param("ic", 0.5, false);
        return d;
    }

    static std::string report(fallback_device const& d) {
        std::ostringstream os;
        d.dump_report(os);
        return os.str();
    }

    gc::flattened circuit;
    granite::status status;
};

// Would catch: unregistered kinds without a container, a lost kind or model name, parameters
// not kept, or the device claiming to be reducible.
TEST_F(fallback, keeps_an_unregistered_kind_with_its_model_and_parameters) {
    fallback_device const& d = create(inductor());
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(d.get_type_name(), gc::devices::csFallbackType);
    EXPECT_EQ(d.get_device_type(), "inductor");
    std::string const text = report(d);
    EXPECT_EQ(text.rfind("fallback - inductor lmod {params[", 0), 0U) << text;
    EXPECT_NE(text.find("l=1e-06"), std::string::npos) << text;
    EXPECT_NE(text.find("ic=0.5"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the circuit's report places the lines";
    EXPECT_EQ(d.get_reducer_device_type(), gc::reducer::evOther);
    EXPECT_EQ(d.get_reducer_rc_val(), 0.0);
}

// Would catch: an instance scope left without the subcircuit's scope as parent, so that
// values the device inherits read as 0.
TEST_F(fallback, instance_scope_reads_through_its_subcircuit) {
    fallback_device const& d = create(inductor());
    EXPECT_EQ(d.get_instance_scope().get_double("l"), 1e-6);
    EXPECT_EQ(d.get_instance_scope().get_double("width"), 3.0);
}

// Would catch: a device without a model printing its scope right after the kind.
TEST_F(fallback, device_without_model_prints_an_empty_name) {
    gc::expansion::full_device d("x9", "");
    d.master = "inductor";
    EXPECT_EQ(report(create(d)).rfind("fallback - inductor  {", 0), 0U);
}

// Would catch: a function part dropped, its model scope parented, or its text missing.
TEST_F(fallback, keeps_the_function_part) {
    gc::expansion::full_device d = inductor();
    d.has_function = true;
    d.function.name = "pulse";
    d.function.parameters.set_param("v1", 1.0, false);
    d.function.model_parameters.set_param("tr", 1e-9, false);
    fallback_device const& made = create(d);
    EXPECT_EQ(made.get_function_name(), "pulse");
    EXPECT_EQ(made.get_function_scope().get_double("width"), 3.0);
    EXPECT_EQ(made.get_function_model_scope().get_parent(), nullptr);
    std::string const text = report(made);
    EXPECT_NE(text.find(" - function - pulse {params[v1=1]"), std::string::npos) << text;
    EXPECT_NE(text.find("{params[tr=1e-09]"), std::string::npos) << text;
}

// Would catch: partial devices given parameters, or failing the expansion.
TEST_F(fallback, partial_device_keeps_no_parameters) {
    gc::expansion::partial_device d("l2", "");
    d.master = "inductor";
    fallback_device const& made = create(d);
    EXPECT_EQ(status.state, 0);
    EXPECT_TRUE(made.get_instance_scope().get_params().empty());
}

// Would catch: a record of neither form accepted silently, or a fatal state lowered. (Marked
// partial, so that the registry takes it to the container.)
TEST_F(fallback, record_of_neither_form_fails_the_step) {
    struct row {
        std::int32_t before;
        std::int32_t after;
        char const* why;
    };
    for (row const& r :
         {row{0, 2, "an error"}, row{1, 2, "over a warning"}, row{3, 3, "a fatal state stays"}}) {
        SCOPED_TRACE(r.why);
        status.state = r.before;
        gc::expansion::device d(gc::expansion::device::etPartialDevice,
                                "odd" + std::to_string(r.before), "");
        d.master = "inductor";
        EXPECT_TRUE(create(d).get_instance_scope().get_params().empty());
        EXPECT_EQ(status.state, r.after);
    }
}

// Would catch: the look-up's invalid-identifier exception leaving the device's set-up (the
// tool then died as an internal error), or a failure that names no device.
TEST_F(fallback, unknown_subcircuit_is_an_expansion_error_naming_the_device) {
    osprey::testing::message_recorder errors({"granite/expander/error"});
    gc::expansion::full_device d = inductor();
    d.name = "xa.l1";
    d.instparent = "xa";
    fallback_device const* made = nullptr;
    EXPECT_NO_THROW(made = &create(d));
    EXPECT_EQ(status.state, 2);
    ASSERT_EQ(errors.ids(), std::vector<std::string>{"EXPANDER-64"});
    EXPECT_EQ(errors.seen[0].args.at(0), "xa.l1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_instance_scope().get_double("l"), 1e-6) << "the parameters are kept";
}

// Would catch: a copy that drops members (containers copy devices when they compact).
TEST_F(fallback, copy_assignment_keeps_everything) {
    gc::expansion::full_device d = inductor();
    d.has_function = true;
    d.function.name = "sin";
    fallback_device const& made = create(d);
    fallback_device copy;
    copy = made;
    EXPECT_EQ(report(copy), report(made));
    EXPECT_EQ(copy.get_type_name(), made.get_type_name());
    EXPECT_EQ(copy.get_name(), made.get_name());
    EXPECT_EQ(copy.get_instance_scope().get_double("width"), 3.0);
}

// Would catch: a memory record that ignores the device's parameters.
TEST_F(fallback, memory_grows_with_the_parameters) {
    gc::expansion::full_device small = inductor();
    gc::expansion::full_device large = inductor();
    large.name = "l3";
    for (int i = 0; i < 20; ++i) {
        large.parameters.set_param("p" + std::to_string(i), 1.0 * i, false);
    }
    osprey::mem_info a("a");
    osprey::mem_info b("b");
    fallback_device const& made = create(small);
    made.extract_mem_usage(a);
    create(large).extract_mem_usage(b);
    EXPECT_GT(a.get_size(), 0U);
    EXPECT_GT(b.get_size(), a.get_size() + 20 * 32);
    EXPECT_EQ(made.get_self_size(), sizeof(fallback_device));
}

// Would catch: a second registration accepted, or kinds without a table of their own not
// answered with the fallback's empty table.
TEST(fallback_registration, once_per_process_with_an_empty_model_table) {
    register_fallback();
    EXPECT_THROW(fallback_device::register_device(), gc::duplicate_device_type);
    gc::parameter_table const& table = gc::devices::get_model_parameter_table("no_such_kind");
    EXPECT_EQ(&table, &gc::devices::get_model_parameter_table(gc::devices::csFallbackType));
    EXPECT_TRUE(table.get_parameters().empty());
}

} // namespace

// The device check fixture on a device whose derivatives are known: the cubic test device
// i = a v^3, q = c v^3 passes, and the same device with a wrong conductance or capacitance
// planted in one branch of its characteristic is reported, by entry and bias point.
#include "voltaic_test/device_check.h"
#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic_test::device_check;

// The cubic device whose conductance (capacitance) is scaled by a factor above `threshold`
// volts: the mistake of a branch the evaluation takes only at some biases.
class skewed_cubic : public voltaic_test::cubic_device {
public:
    static constexpr char const* csType = "test_skewed_cubic";

    void evaluate_all(double* x, voltaic::devices::device_input const& input) override {
        cubic_device::evaluate_all(x, input);
        if (voltage(x) > threshold) {
            g *= g_factor;
            cap *= c_factor;
        }
    }
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override {
        evaluate_all(x, input);
    }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(skewed_cubic); }
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(csType);
    }

    static double read_g(voltaic::devices::device const& d, voltaic::solver::results const& /*r*/) {
        return static_cast<skewed_cubic const&>(d).g;
    }

    double threshold = 1.0; // V
    double g_factor = 1.0;
    double c_factor = 1.0;
};

void register_skewed() {
    static bool const done = [] {
        namespace gc = granite::circuit;
        gc::devices::register_device<skewed_cubic>(skewed_cubic::csType);
        gc::devices::add_device_to_group(skewed_cubic::csType, "nonlinear");
        gc::devices::add_instance_parameters(skewed_cubic::csType)("a", skewed_cubic::evA)
            .def(1e-3)("c", skewed_cubic::evC)
            .def(1e-12)("m", skewed_cubic::evM)
            .def(1.0)
            .finish();
        gc::device_info::manifest& m = gc::device_info::manifest::lookup(skewed_cubic::csType);
        m.pins.add_pin(gc::device_info::pin("p"));
        m.pins.add_pin(gc::device_info::pin("n"));
        gc::device_info::output_parameter g("g");
        g.reader = device_check::real_reader(&skewed_cubic::read_g);
        g.value_type = gc::device_info::output_parameter::csReal;
        m.real_outputs.parameters.emplace("g", g);
        return true;
    }();
    static_cast<void>(done);
}

struct check_case : device_check {
    explicit check_case(double m = 1.0)
        : device_check(skewed_cubic::csType, {"p", "n"}, {{"a", 2e-3}, {"c", 3e-12}, {"m", m}}, {},
                       granite::circuit::model::evNType, false) {}
    skewed_cubic& cubic() { return static_cast<skewed_cubic&>(device()); }
};

std::vector<device_check::bias> const csPoints = {
    {"reverse", {-0.8, 0.0}}, {"zero", {0.0, 0.0}}, {"within", {0.9, 0.2}}, {"beyond", {1.7, 0.1}}};

TEST(device_check, exact_derivatives_pass_at_every_point) {
    register_skewed();
    for (double m : {1.0, 3.0}) {
        check_case c(m);
        ASSERT_TRUE(c.built()) << c.failed_step();
        for (auto pass : {device_check::evDc, device_check::evAll}) {
            device_check::report const r = c.derivatives(csPoints, pass);
            EXPECT_TRUE(r.ok()) << r.text();
            // Two nodes, four points: four conductance entries per point (and as many
            // capacitance entries in the full pass).
            EXPECT_EQ(r.compared, pass == device_check::evAll ? 32U : 16U);
        }
    }
}

// Catches a fixture that compares a slot with itself, or only at the first point.
TEST(device_check, wrong_conductance_reported_by_entry_and_point) {
    register_skewed();
    check_case c;
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.cubic().g_factor = 2.0 / 3.0; // 2 a v^2 in place of 3 a v^2 above 1 V
    device_check::report const r = c.derivatives(csPoints, device_check::evDc);
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(r.failures.size(), 4U) << r.text();
    for (auto const& e : r.failures) {
        EXPECT_EQ(e.point, "beyond");
    }
    EXPECT_EQ(r.worst.point, "beyond");
    EXPECT_EQ(r.worst.name.rfind("dI(", 0), 0U) << r.worst.name;
    // v = 1.6 V: stamped 2 a v^2, the difference 3 a v^2.
    double const v = 1.6;
    EXPECT_NEAR(std::fabs(r.worst.stamped), 2.0 * 2e-3 * v * v, 1e-12);
    EXPECT_NEAR(std::fabs(r.worst.difference), 3.0 * 2e-3 * v * v, 1e-9);
    EXPECT_NE(r.text().find("at 'beyond'"), std::string::npos) << r.text();
}

// Catches a fixture that never looks at the charges, or looks at them in the DC pass.
TEST(device_check, wrong_capacitance_reported_only_where_charges_count) {
    register_skewed();
    check_case c;
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.cubic().c_factor = 1.001;
    EXPECT_TRUE(c.derivatives(csPoints, device_check::evDc).ok());
    device_check::report const r = c.derivatives(csPoints, device_check::evAll);
    ASSERT_EQ(r.failures.size(), 4U) << r.text();
    EXPECT_EQ(r.worst.point, "beyond");
    EXPECT_EQ(r.worst.name.rfind("dQ(", 0), 0U) << r.worst.name;
}

TEST(device_check, named_outputs_against_given_values) {
    register_skewed();
    check_case c;
    ASSERT_TRUE(c.built()) << c.failed_step();
    device_check::bias const point{"within", {0.9, 0.2}};
    double const g = 3.0 * 2e-3 * 0.7 * 0.7;
    EXPECT_TRUE(c.outputs(point, {{"g", g, 1e-12}}).ok());
    device_check::report const wrong =
        c.outputs(point, {{"g", g * 1.01, 1e-6}, {"no_such_output", 1.0, 1e-6}});
    ASSERT_EQ(wrong.failures.size(), 2U) << wrong.text();
    EXPECT_EQ(wrong.failures[0].name, "g");
    EXPECT_EQ(wrong.failures[1].name, "no_such_output");
}

} // namespace

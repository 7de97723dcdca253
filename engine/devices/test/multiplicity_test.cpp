// Multiplicity: a device of m = 2 must write exactly what two m = 1 devices in parallel write
// together, into every value slot, after every kind of evaluation and after parameter changes,
// and report twice the noise density. Doubling is exact in binary, so the slots are compared
// for equality, not within a tolerance.
#include "device_fixture.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/noise_data.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <array>
#include <cmath>

using namespace devices_test;

namespace {

class multiplicity : public circuit_fixture {
protected:
    // Nodes 1 to 4 for the star (a, b, c, internal), 1 and 2 for the cubic.
    template <typename Device> void stamp(Device& d) {
        d.node_indices.clear();
        for (std::uint64_t k = 0; k < d.pin_nodes.size() || k < 2; ++k) {
            d.node_indices.push_back(k + 1);
        }
        ASSERT_TRUE(d.preprocess(300.0, circuit.get()).all_true);
        ASSERT_TRUE(d.get_stamp(store, circuit.get()).all_true);
    }

    voltaic::solver::stamps store;
};

std::array<double, 4> slots(cubic_device const& d) {
    return {d.g, d.cap, d.i, d.q};
}

std::array<double, 4> doubled(std::array<double, 4> v) {
    for (double& x : v) {
        x *= 2.0;
    }
    return v;
}

TEST_F(multiplicity, linear_slots_are_scaled_once_also_after_parameter_changes) {
    star_device one;
    star_device two;
    two.m = 2.0;
    for (star_device* d : {&one, &two}) {
        d->allocate_nodes();
        stamp(*d);
    }
    auto check = [&](char const* when, double r) {
        SCOPED_TRACE(when);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(one.g[k], (k + 1) / r);
            EXPECT_EQ(two.g[k], 2.0 * one.g[k]) << "slot " << k;
        }
    };
    check("after stamping", 1000.0);

    // Nothing changed, nothing forced: the slots stay as they are (no second scaling).
    for (star_device* d : {&one, &two}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, 300.0, false).all_true);
    }
    check("after an unchanged parameter set", 1000.0);

    // A temperature step forces preprocessing, which rewrites the slots: m again, never m^2.
    for (star_device* d : {&one, &two}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, 320.0, true).all_true);
        ASSERT_TRUE(d->apply_param_change(*circuit, 340.0, true).all_true);
    }
    check("after two temperature steps", 1000.0);

    // A changed expression value.
    granite::scope global;
    global.set_param("rv", 1000.0, false);
    for (star_device* d : {&one, &two}) {
        d->instance_scope().set_parent(&global);
        d->instance_scope().set_param("r", granite::expression("rv"), false);
        d->instance_scope().resolve_expressions(0);
    }
    global.set_param("rv", 500.0, false);
    for (star_device* d : {&one, &two}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, 340.0, false).all_true);
        d->instance_scope().set_parent(nullptr);
    }
    check("after a changed value", 500.0);
}

TEST_F(multiplicity, nonlinear_slots_and_partial_updates_add_up_like_parallel_copies) {
    voltaic::devices::device_input input; // reads the options the fixture registers
    cubic_device one;
    cubic_device two;
    two.m = 2.0;
    for (cubic_device* d : {&one, &two}) {
        d->allocate_nodes();
        stamp(*d);
    }
    EXPECT_TRUE(one.lists().nl_static_values.empty()) << "m = 1 collects nothing";
    EXPECT_EQ(two.lists().nl_static_values.size(), 1U);

    double x[] = {0.0, 0.7, 0.2};
    for (cubic_device* d : {&one, &two}) {
        d->evaluate_all(x, input);
    }
    EXPECT_DOUBLE_EQ(slots(one)[0], 3.0 * one.a * 0.5 * 0.5);
    EXPECT_EQ(slots(two), doubled(slots(one))) << "evaluate_all";

    x[1] = 0.9;
    for (cubic_device* d : {&one, &two}) {
        d->evaluate_rhs(x, input);
    }
    EXPECT_EQ(slots(two), doubled(slots(one))) << "evaluate_rhs";
    x[1] = 1.1;
    for (cubic_device* d : {&one, &two}) {
        d->evaluate_charge_rhs(x, input);
    }
    EXPECT_EQ(slots(two), doubled(slots(one))) << "evaluate_charge_rhs";

    // A partial update of a device off the mask: the already scaled stamps update the scaled
    // currents, so the sum of two copies still holds.
    bool const mask[] = {false, false, false};
    double dx[] = {0.0, 0.125, -0.25};
    double const before = one.i;
    for (cubic_device* d : {&one, &two}) {
        d->evaluate_all_dmu(x, dx, mask, input);
    }
    EXPECT_EQ(slots(two), doubled(slots(one))) << "partial update";
    EXPECT_NEAR(std::fabs(one.i - before), one.g * 0.375, 1e-18) << "g times the branch's change";
}

TEST_F(multiplicity, a_slot_shared_by_neighbouring_stamps_is_doubled_once) {
    voltaic::devices::device_input input;
    for (double m : {2.0, 3.0}) {
        SCOPED_TRACE(m);
        cubic_device d;
        double spare = 0.0;
        d.m = m;
        d.allocate_nodes();
        stamp(d);
        // A second conductance entry written through the same slot (another position of the
        // same branch), and the same again further down the list.
        d.own_lists().nl_static_stamps.push_back(
            store.get_quartet(1, 0, 1, 0, &d.g, voltaic::stamp_id::nonlinear_static));
        d.own_lists().nl_static_stamps.push_back(
            store.get_quartet(2, 0, 2, 0, &spare, voltaic::stamp_id::nonlinear_static));
        d.own_lists().nl_static_stamps.push_back(
            store.get_quartet(2, 1, 2, 1, &d.g, voltaic::stamp_id::nonlinear_static));
        d.fix_stamps();
        double x[] = {0.0, 1.0, 0.0};
        d.evaluate_all(x, input);
        EXPECT_EQ(d.g, m * 3.0 * d.a) << "scaled once, not m^2 or m^3";
    }
}

TEST_F(multiplicity, noise_density_is_the_thermal_closed_form_times_m) {
    voltaic::devices::device_input input; // reads the options the fixture registers
    cubic_device one;
    cubic_device two;
    two.m = 2.0;
    voltaic::solver::results ac(1, 2);
    ac.size = 3;
    ac.allocate_solution_mem();
    ac.solutions[0][2 * 1] = 1.0; // node 1 at 1 V, node 2 at ground potential: weight 1
    input.temperature = 300.0;
    double x[3] = {0.0, 0.0, 0.0};
    // 3 a v^2 = 1 mS at v = 1/sqrt(3) V.
    x[1] = 1.0 / std::sqrt(3.0);
    for (cubic_device* d : {&one, &two}) {
        d->set_type_name(cubic_device::csType);
        d->allocate_nodes();
        stamp(*d);
        d->evaluate_all(x, input);
        d->init_noise();
        d->evaluate_noise(ac, input);
    }
    ASSERT_NEAR(one.g_instance, 1e-3, 1e-15);
    double const expected = voltaic::devices::noise_data::csFourK * 300.0 * one.g_instance;
    EXPECT_NEAR(one.noise()->total, 1.65674712e-23, 1e-31) << "4kTg at 300 K and 1 mS";
    EXPECT_NEAR(one.noise()->total, expected, 1e-12 * expected);
    EXPECT_EQ(two.noise()->total, 2.0 * one.noise()->total);
    double sum_one = 0.0;
    double sum_two = 0.0;
    one.sum_total_noise(sum_one);
    two.sum_total_noise(sum_two);
    EXPECT_EQ(sum_two, 2.0 * sum_one);
}

} // namespace

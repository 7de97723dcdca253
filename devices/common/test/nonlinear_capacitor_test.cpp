// The nonlinear capacitor: capacitance and charge in its three modes against closed forms,
// the orientation of a charge function, the refusals of its set-up, the multiplicity and the
// first-order update.
#include "passive_fixture.h"

#include <voltaic/base/device_input.h>

#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/params/expression.h>

#include <cmath>
#include <vector>

namespace {

using namespace passive_test;
using voltaic::plugin::device::nonlinear_capacitor;
namespace gc = granite::circuit;

class nonlinear_capacitors : public passive_circuit {
protected:
    // An instance between p and n whose "c" is an expression (charge flag: -1 leaves it out).
    gc::expansion::full_device expression_instance(std::string const& name, std::string const& c,
                                                   int charge, std::string const& p = "a",
                                                   std::string const& n = "0") {
        gc::expansion::full_device d = instance(name, nonlinear_capacitor::csType, {}, {}, p, n);
        d.parameters.set_param("c", granite::expression(c), false);
        if (charge >= 0) {
            d.parameters.set_param("charge", charge, false);
        }
        return d;
    }

    [[nodiscard]] std::uint64_t index_of(std::string const& net) const {
        auto const& found = circuit->get_names().lookup_id(gc::id::evNet, net);
        return found.empty() ? 0 : circuit->get_nodes().get_node(found)->get_index();
    }

    // The solution with the given node voltages (the rest 0).
    std::vector<double> at(std::vector<std::pair<std::string, double>> const& volts) {
        std::vector<double> x(32, 0.0);
        for (auto const& [net, v] : volts) {
            x.at(index_of(net)) = v;
        }
        return x;
    }

    voltaic::devices::device_input input;
};

TEST_F(nonlinear_capacitors, coefficient_mode_follows_the_models_voltage_coefficients) {
    // vc1 = 0.1 at the nominal temperature: C = 1e-12·(1 + 0.1·V), q = 1e-12·(V + 0.05·V²).
    make_model("cm", "capacitor", {{"vc1", 0.1}, {"tnom", 27.0}});
    auto* one = create<nonlinear_capacitor>(
        instance("c1", nonlinear_capacitor::csType, {{"c", 1e-12}}, "cm"));
    auto* two = create<nonlinear_capacitor>(
        instance("c2", nonlinear_capacitor::csType, {{"c", 1e-12}, {"m", 2.0}}, "cm"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_TRUE(set_up(*one));
    ASSERT_TRUE(set_up(*two));
    EXPECT_EQ(one->mode(), nonlinear_capacitor::evCoefficientMode);
    EXPECT_EQ(one->lists().nl_dynamic_stamps.size(), 1U);
    EXPECT_EQ(one->lists().charge_rhs_pairs.size(), 1U);
    for (double v : {-2.0, 0.0, 0.5, 3.0}) {
        std::vector<double> x = at({{"a", v}});
        one->evaluate_all(x.data(), input);
        two->evaluate_all(x.data(), input);
        double const c = 1e-12 * (1.0 + 0.1 * v);
        double const q = 1e-12 * (v + 0.05 * v * v);
        EXPECT_NEAR(one->capacitance_entry(), c, 1e-27) << v;
        EXPECT_NEAR(one->charge_entry(), q, 1e-27) << v;
        EXPECT_NEAR(two->capacitance_entry(), 2.0 * c, 1e-27) << "m = 2 doubles the slots, " << v;
        EXPECT_NEAR(two->charge_entry(), 2.0 * q, 1e-27) << v;
        EXPECT_NEAR(two->total_charge(), 2.0 * q, 1e-27) << v;
        EXPECT_NEAR(two->instance_charge(), q, 1e-27) << v;
        // Only the charge in the right-hand-side form.
        one->evaluate_charge_rhs(x.data(), input);
        EXPECT_NEAR(one->charge_entry(), q, 1e-27) << v;
    }
    // Preprocessing again (a temperature step) builds the same polynomial, never a scaled one.
    ASSERT_TRUE(one->preprocess(300.15, circuit.get()).all_true);
    std::vector<double> x = at({{"a", 1.0}});
    one->evaluate_all(x.data(), input);
    EXPECT_NEAR(one->capacitance_entry(), 1.1e-12, 1e-27);
}

TEST_F(nonlinear_capacitors, coefficient_mode_scales_with_the_temperature_factor) {
    // tc1 = 2e-3 at 100 K above tnom: scale factor 1.2 on both C and q.
    make_model("cm", "capacitor", {{"vc2", 0.01}, {"tc1", 2e-3}, {"tnom", 27.0}});
    auto* c = create<nonlinear_capacitor>(
        instance("c1", nonlinear_capacitor::csType, {{"c", 1e-12}}, "cm"));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(set_up(*c, 400.15));
    EXPECT_NEAR(c->scale_factor(), 1.2, 1e-12);
    std::vector<double> x = at({{"a", 2.0}});
    c->evaluate_all(x.data(), input);
    EXPECT_NEAR(c->capacitance_entry(), 1.2e-12 * (1.0 + 0.01 * 4.0), 1e-26);
    EXPECT_NEAR(c->charge_entry(), 1.2e-12 * (2.0 + 0.01 * 8.0 / 3.0), 1e-26);
}

TEST_F(nonlinear_capacitors,
       charge_mode_takes_the_capacitance_as_the_derivative_with_its_orientation) {
    // q = 1e-12·V(a) + 1e-13·V(a)²: dq/dV(a) = 1e-12 + 2e-13·V(a).
    std::string const q = "1e-12*v(a)+1e-13*v(a)*v(a)";
    auto* ahead = create<nonlinear_capacitor>(expression_instance("c1", q, 1, "a", "0"));
    auto* behind = create<nonlinear_capacitor>(expression_instance("c2", q, 1, "0", "a"));
    ASSERT_NE(ahead, nullptr);
    ASSERT_NE(behind, nullptr);
    ASSERT_TRUE(set_up(*ahead));
    ASSERT_TRUE(set_up(*behind));
    EXPECT_EQ(ahead->mode(), nonlinear_capacitor::evChargeMode);
    EXPECT_FALSE(ahead->reversed());
    EXPECT_TRUE(behind->reversed()) << "V(a) on the n pin with p on ground";
    std::vector<double> x = at({{"a", 2.0}});
    ahead->evaluate_all(x.data(), input);
    behind->evaluate_all(x.data(), input);
    EXPECT_NEAR(ahead->charge_entry(), 2.4e-12, 1e-24);
    EXPECT_NEAR(ahead->capacitance_entry(), 1.4e-12, 1e-24);
    EXPECT_NEAR(behind->charge_entry(), 2.4e-12, 1e-24);
    EXPECT_NEAR(behind->capacitance_entry(), -1.4e-12, 1e-24) << "the negated derivative";
    // Both terminals, in either order of the function's controls: C = dq/d(V(p) - V(n)).
    auto* both =
        create<nonlinear_capacitor>(expression_instance("c3", "3e-12*(v(a)-v(b))", 1, "a", "b"));
    ASSERT_NE(both, nullptr);
    ASSERT_TRUE(set_up(*both));
    std::vector<double> y = at({{"a", 2.0}, {"b", 0.5}});
    both->evaluate_all(y.data(), input);
    EXPECT_NEAR(both->capacitance_entry(), 3e-12, 1e-24);
    EXPECT_NEAR(both->charge_entry(), 4.5e-12, 1e-24);
}

TEST_F(nonlinear_capacitors, capacitance_mode_integrates_the_capacitance_from_zero) {
    struct row {
        char const* c;
        int charge;
        double v, b; // V(a) across the device (n on ground) and V(b) elsewhere
        double capacitance, q;
    };
    for (row const& r : {
             // A constant: q = C0·V.
             row{"2e-12", 0, 1.5, 0.0, 2e-12, 3e-12},
             // A control on p runs from 0 to V: q = 1e-12·(V + V²/2).
             row{"1e-12*(1+v(a))", 0, 2.0, 0.0, 3e-12, 4e-12},
             // A control elsewhere stays at its value: q = 1e-12·((1 + V(b))·V + V²/2).
             row{"1e-12*(1+v(a)+v(b))", 0, 2.0, 1.0, 4e-12, 6e-12},
             // An expression without the charge flag is a capacitance too.
             row{"1e-12*(1+v(a))", -1, 2.0, 0.0, 3e-12, 4e-12},
         }) {
        SetUp();
        auto* d = create<nonlinear_capacitor>(expression_instance("c1", r.c, r.charge));
        ASSERT_NE(d, nullptr) << r.c;
        ASSERT_TRUE(set_up(*d)) << r.c;
        EXPECT_EQ(d->mode(), nonlinear_capacitor::evCapacitanceMode) << r.c;
        EXPECT_EQ(d->integrator().method, 2U);
        std::vector<double> x = at({{"a", r.v}, {"b", r.b}});
        d->evaluate_all(x.data(), input);
        EXPECT_NEAR(d->capacitance_entry(), r.capacitance, 1e-9 * r.capacitance) << r.c;
        EXPECT_NEAR(d->charge_entry(), r.q, 1e-9 * r.q) << r.c;
        // The first-order update advances the charge by C·ΔV.
        std::vector<double> dx(x.size(), 0.0);
        dx.at(index_of("a")) = 1e-3;
        d->update_dmu(dx.data());
        EXPECT_NEAR(d->charge_entry(), r.q + r.capacitance * 1e-3, 1e-9 * r.q) << r.c;
    }
}

TEST_F(nonlinear_capacitors, set_up_refusals) {
    struct row {
        char const* what;
        gc::expansion::full_device device;
        char const* id;
    };
    gc::expansion::full_device plain =
        instance("c0", nonlinear_capacitor::csType, {{"c", 1e-12}, {"charge", 1.0}});
    for (row const& r : {
             row{"charge mode without a function", plain, "CAPACITOR-6"},
             row{"a charge function of another node", expression_instance("c1", "1e-12*v(x)", 1),
                 "CAPACITOR-7"},
             row{"a charge function of a branch current",
                 expression_instance("c2", "1e-12*i(vx)", 1), "CAPACITOR-7"},
             row{"a charge function of three nodes",
                 expression_instance("c3", "1e-12*(v(a)+v(b)+v(c))", 1), "CAPACITOR-7"},
         }) {
        voltaic_test::message_capture errors({"vlt/error"});
        granite::status status;
        static_cast<void>(circuit->create_device(r.device, status));
        EXPECT_TRUE(status.failed()) << r.what;
        ASSERT_EQ(errors.count(r.id), 1U) << r.what;
        EXPECT_EQ(errors.with_id(r.id)[0].args, (std::vector<std::string>{r.device.name}))
            << r.what;
    }
    {
        // Coefficient mode with nothing to evaluate: refused at preprocessing, no stamp.
        auto* d = create<nonlinear_capacitor>(
            instance("c4", nonlinear_capacitor::csType, {{"c", 1e-12}}));
        ASSERT_NE(d, nullptr);
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(set_up(*d));
        EXPECT_EQ(errors.count("CAPACITOR-6"), 1U);
        static_cast<void>(d->get_stamp(store, circuit.get()));
        EXPECT_TRUE(d->lists().nl_dynamic_stamps.empty());
    }
    {
        // A function kind a capacitor cannot use.
        nonlinear_capacitor d;
        d.set_function_ptr(new voltaic::devices::function(voltaic::devices::function::evPulse));
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(d.error_check());
        EXPECT_EQ(errors.count("CAPACITOR-8"), 1U);
    }
}

TEST_F(nonlinear_capacitors, a_temperature_outside_the_model_range_warns_once_per_preprocessing) {
    make_model("cm", "capacitor", {{"vc1", 0.1}, {"tnom", 27.0}, {"tempmax", 100.0}});
    auto* d = create<nonlinear_capacitor>(
        instance("c1", nonlinear_capacitor::csType, {{"c", 1e-12}, {"temp", 150.0}}, "cm"));
    ASSERT_NE(d, nullptr);
    voltaic_test::message_capture warnings({"vlt/warning"});
    ASSERT_TRUE(set_up(*d));
    EXPECT_EQ(warnings.count("DEVICE-6"), 1U);
    std::vector<double> x = at({{"a", 1.0}});
    d->evaluate_all(x.data(), input);
    EXPECT_GT(d->capacitance_entry(), 0.0) << "still simulated";
}

} // namespace

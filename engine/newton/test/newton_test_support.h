// Shared set-up of the Newton solver tests: the options the solvers read, and the fixture
// circuits several tests use.
#pragma once

#include "fixture_circuit.h"
#include "voltaic/newton/newton.h"
#include "voltaic/simulation/option_table.h"

#include "osprey/options.h"

#include <gtest/gtest.h>

namespace newton_test {

// The real root of v^3 + v - 1 = 0: 1 V through 1 kOhm into i = 1e-3 v^3.
constexpr double csCubicRoot = 0.6823278038280193;

class NewtonTest : public ::testing::Test {
protected:
    void SetUp() override { register_solver_options(); }
};

// Node a fed with 1 mA through 1 kOhm (its Norton form) and loaded by i = 1e-3 v^3.
struct cubic_circuit {
    // With a capacitance (F) from a to ground when cap is above 0.
    explicit cubic_circuit(bool gmin_stamp = true, std::uint64_t levels = 1, double cap = 0.0)
        : c({{"a", newton_circuit::node_nonlinear}}, levels) {
        source = &c.add<current_source>(0, 1, 1e-3);
        c.add<resistor>(1, 0, 1e-3);
        device = &c.add<cubic>(1, 1e-3, gmin_stamp);
        if (cap > 0.0)
            c.add<capacitor>(1, 0, cap);
        c.build();
    }
    fixture_circuit c;
    current_source* source;
    cubic* device;
};

// 10 V at node 1 (branch current at 3), 1 kOhm from 1 to 2, 3 kOhm from 2 to ground: all
// linear, so no node enters the KCL or update lists.
struct divider {
    divider() : c({{"in", 0}, {"out", 0}, {"v1#branch", newton_circuit::node_branch}}) {
        c.add<voltage_source>(1, 3, 10.0);
        c.add<resistor>(1, 2, 1e-3);
        c.add<resistor>(2, 0, 1.0 / 3000.0);
        c.build();
    }
    fixture_circuit c;
};

// Tolerances tight enough to compare with closed forms at 1e-9.
inline void tighten(voltaic::newton::newton& n) {
    n.reltol = 1e-9;
    n.vntol = 1e-12;
    n.abstol = 1e-15;
    n.kcl_abstol = 1e-15;
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
}

} // namespace newton_test

// The solver circuit's set-up over real devices of a flattened circuit (the test kinds of
// solver_test_devices.h and the device base's): preprocessing, the fixed-bias passes, the
// topology step, stamping, the matrix set-up, node classes, the device-group operations, and
// a divider solved by the operating-point Newton solver against its closed form.
#include "solver_test_devices.h"

#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/devices/ac_evaluation.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_op.h"
#include "voltaic/output/events.h"
#include "voltaic/output/listing_records.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/solver/circuit.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using granite::circuit::id;
using granite::circuit::node;
using voltaic::solver::circuit;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

class setup : public ::testing::Test {
protected:
    setup() {
        voltaic::register_options(opts());
        solver_test::register_solver_test_devices();
        fc.add_subcircuit("", granite::circuit::subcircuit());
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
    }

    // A device of a kind on (net, pin) pairs with one parameter value.
    void add(std::string const& name, std::string const& kind,
             std::vector<std::pair<std::string, std::string>> pins,
             std::vector<std::pair<std::string, double>> values = {}) {
        granite::circuit::expansion::full_device d(name, "");
        d.master = kind;
        for (auto const& [net, pin] : pins)
            d.pins.emplace_back(net, pin);
        for (auto const& [key, value] : values)
            d.parameters.set_param(key, value, false);
        granite::status status;
        ASSERT_NE(target->create_device(d, status), nullptr) << name;
        ASSERT_EQ(status.state, granite::status::evOk) << name;
    }
    void two_pin(std::string const& name, std::string const& kind, std::string const& p,
                 std::string const& n, char const* parameter, double value) {
        ASSERT_TRUE(solver_test::add_two_pin(*target, name, kind, p, n, parameter, value)) << name;
    }
    void finish_expansion() { solver_test::finish_expansion(*target); }
    // Builds the following devices in another circuit, with its own solver circuit.
    void use(granite::circuit::flattened& other, circuit& solver) {
        other.add_subcircuit("", granite::circuit::subcircuit());
        solver.sim_interface = &server;
        solver.fc = &other;
        target = &other;
    }
    template <class T> T& device(std::string const& name) {
        auto* d = c.find_device(name);
        EXPECT_NE(d, nullptr) << name;
        return *static_cast<T*>(d);
    }
    std::uint64_t index_of(std::string const& net) const {
        auto const& found = fc.get_names().lookup_id(id::evNet, net);
        return found.empty() ? 0 : fc.get_nodes().get_node(found)->get_index();
    }
    node const& node_of(std::string const& net) const {
        return *fc.get_nodes().get_node(fc.get_names().lookup_id(id::evNet, net));
    }
    // The set-up sequence up to the ordered solver matrix.
    void set_up(bool with_topology = true) {
        finish_expansion();
        ASSERT_TRUE(c.preprocess());
        c.create_internal_nodes();
        if (with_topology) {
            ASSERT_EQ(c.topology_check(), 0);
        }
        ASSERT_TRUE(c.stamp_devices());
        ASSERT_TRUE(c.stamp_matrices());
    }
    std::vector<std::uint64_t> listed(voltaic::solver::node_checker const* checker) const {
        std::vector<std::uint64_t> out;
        for (std::uint64_t k = 0; k < checker->count; ++k)
            out.push_back(checker->listed(k));
        return out;
    }

    voltaic_test::option_guard options;
    granite::circuit::flattened fc;
    granite::circuit::flattened* target = &fc; // where add() creates devices
    voltaic::simulation_impl::sim_interface_server server;
    circuit c;
};

} // namespace

TEST_F(setup, a_divider_solves_through_the_solver_circuit_to_its_closed_form) {
    // 10 V over 1 kOhm and 3 kOhm: V(b) = 7.5 V, the source carries 2.5 mA.
    two_pin("v1", "vsource", "a", "0", "v", 10.0);
    two_pin("r1", "test_g", "a", "b", "g", 1e-3);
    two_pin("r2", "test_g", "b", "0", "g", 1.0 / 3000.0);
    set_up();
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.init_matrix(solver, false));
    voltaic::solver::linsys system;
    system.jacobian = &solver;
    voltaic::solver::results r(1, 1);
    r.size = c.equation_count;
    r.allocate_solution_mem();
    voltaic::newton::newton_op n(r);
    n.init(&c, &system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    ASSERT_TRUE(n.loop());
    EXPECT_NEAR(r.solutions[0][index_of("a")], 10.0, 1e-12);
    EXPECT_NEAR(r.solutions[0][index_of("b")], 7.5, 1e-12);
    EXPECT_NEAR(std::fabs(r.solutions[0][index_of("v1.branch")]), 2.5e-3, 1e-15);
    // The solvers see what the circuit owns.
    EXPECT_EQ(c.equation_count, fc.get_nodes().get_num_nodes());
    EXPECT_EQ(c.rhs, c.rhs_vector.get());
    EXPECT_EQ(c.kcl_checker, c.kcl_nodes.get());
    EXPECT_EQ(c.linear_conductance, &c.ija_linear_static);
    EXPECT_EQ(c.cosim, &server);
}

TEST_F(setup, the_newton_jacobian_keeps_gmin_on_a_damped_diagonal_in_every_iteration) {
    // A nonlinear node "f" whose conductances to ground stay below gmin (1e-15 S of the probe
    // and what the set-up adds): with gmin 1e-12 its damped diagonal is 1e-12 in the matrix
    // the Newton solver factors, so a unit right-hand side at "f" solves to 1e12, in the
    // first iteration and in every later one.
    two_pin("i1", "isource", "0", "f", "i", 1e-12);
    two_pin("p1", "test_probe", "f", "0", "g", 1e-15);
    set_up();
    ASSERT_EQ(c.input.gmin, 1e-12);
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.init_matrix(solver, false));
    voltaic::solver::linsys system;
    system.jacobian = &solver;
    voltaic::solver::results r(1, 1);
    r.size = c.equation_count;
    r.allocate_solution_mem();
    voltaic::newton::newton_op n(r);
    n.init(&c, &system);
    std::uint64_t const f = index_of("f");
    for (int iteration = 0; iteration < 2; ++iteration) {
        n.form_jac();
        std::vector<double> x(c.equation_count, 0.0);
        x[f] = 1.0;
        system.solve(x.data());
        EXPECT_NEAR(x[f], 1e12, 1e12 * 1e-9) << iteration;
    }
}

TEST_F(setup, a_node_reached_only_by_a_right_hand_side_stops_the_matrix_set_up) {
    two_pin("i1", "isource", "a", "0", "i", 1e-3);
    finish_expansion();
    ASSERT_TRUE(c.preprocess());
    ASSERT_TRUE(c.stamp_devices());
    voltaic_test::message_capture cap;
    EXPECT_FALSE(c.stamp_matrices());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error INTERNAL-7 1|a"});
    EXPECT_EQ(c.rhs, nullptr) << "nothing after the check";
}

TEST_F(setup, the_fixed_bias_passes_follow_chains_of_sources_and_count_forward_diodes) {
    // v2 refers to v1's positive node and is visited first: two passes fix both nodes.
    two_pin("v2", "vsource", "b", "a", "v", 3.0);
    two_pin("v1", "vsource", "a", "0", "v", 2.0);
    two_pin("d1", "diode", "b", "a", "g", 1e-9); // forward: 5 V over 2 V
    two_pin("d2", "diode", "a", "b", "g", 1e-9); // reverse
    two_pin("d3", "diode", "c", "0", "g", 1e-9); // c is not fixed
    two_pin("r3", "test_g", "c", "0", "g", 1e-3);
    finish_expansion();
    {
        opts().set_option_as<int>("fixed_biased_dev", 0);
        voltaic_test::message_capture cap;
        ASSERT_TRUE(c.preprocess());
        EXPECT_TRUE(c.fixed_bias.empty());
        EXPECT_TRUE(cap.lines().empty());
    }
    opts().set_option_as<int>("fixed_biased_dev", 1);
    voltaic_test::message_capture cap;
    ASSERT_TRUE(c.preprocess());
    ASSERT_EQ(c.fixed_bias.size(), 2u);
    EXPECT_EQ(c.fixed_bias.at(node_of("a").get_id()), 2.0);
    EXPECT_EQ(c.fixed_bias.at(node_of("b").get_id()), 5.0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/message DIODE-3 1"});

    c.create_internal_nodes();
    c.check_fixed_bias_flags();
    ASSERT_EQ(c.fixed_mask.size(), fc.get_nodes().get_num_nodes());
    for (std::uint64_t i = 0; i < c.fixed_mask.size(); ++i)
        EXPECT_EQ(c.fixed_mask[i], i == index_of("a") || i == index_of("b")) << c.get_node_name(i);
}

TEST_F(setup, a_failing_reservation_fails_the_stamping_but_every_device_reserves) {
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    two_pin("r2", "test_g", "a", "b", "g", 1e-3);
    two_pin("r3", "test_g", "b", "0", "g", 1e-3);
    finish_expansion();
    device<solver_test::conductance>("r1").stamp_ok = false;
    ASSERT_TRUE(c.preprocess());
    EXPECT_FALSE(c.stamp_devices());
    EXPECT_EQ(c.entries.linear_static.size(),
              3u); // a quartet to ground is one singleton, a-b one quartet
}

TEST_F(setup, the_kcl_node_list_by_option_and_the_selective_threshold) {
    // Nonlinear nodes b and c joined by a conductance G; the threshold is iabstol / (3.55296e-15
    // x the largest source value): 281 S at 1 V, 28.1 S at 10 V.
    struct row {
        char const* list;
        double volts;
        double g;
        std::vector<std::string> kcl; // the KCL nodes by name
        std::vector<std::string> messages;
    };
    std::vector<row> const rows{
        {"selective", 1.0, 250.0, {"b", "c"}, {}},
        {"selective", 1.0, 300.0, {}, {}},
        {"selective", 10.0, 25.0, {"b", "c"}, {}},
        {"selective", 10.0, 30.0, {}, {}},
        {"full", 10.0, 30.0, {"b", "c"}, {}},
        {"none", 1.0, 1.0, {}, {"vlt/warning SOLVER-9 ALL"}},
        {"abc", 1.0, 300.0, {}, {"vlt/warning OPTIONS-2 kcl_node_list|abc"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.list) + " " + std::to_string(r.volts) + " V, " +
                     std::to_string(r.g) + " S");
        granite::circuit::flattened local;
        circuit lc;
        use(local, lc);
        two_pin("v1", "vsource", "a", "0", "v", r.volts);
        two_pin("ra", "test_g", "a", "b", "g", 1e-3);
        two_pin("rb", "test_g", "b", "c", "g", r.g);
        add("nb", "test_cubic", {{"b", "p"}, {"0", "n"}});
        add("nc", "test_cubic", {{"c", "p"}, {"0", "n"}});
        finish_expansion();
        opts().set_option_as<std::string>("kcl_node_list", r.list);
        ASSERT_TRUE(lc.preprocess());
        lc.create_internal_nodes();
        ASSERT_EQ(lc.topology_check(), 0);
        ASSERT_TRUE(lc.stamp_devices());
        voltaic_test::message_capture cap;
        ASSERT_TRUE(lc.stamp_matrices());
        std::vector<std::string> names;
        for (std::uint64_t k = 0; k < lc.kcl_checker->count; ++k)
            names.push_back(lc.get_node_name(lc.kcl_checker->listed(k)));
        EXPECT_EQ(names, r.kcl);
        EXPECT_EQ(cap.lines(), r.messages);
        // The update checkers hold the nonlinear voltage nodes whatever the KCL list.
        EXPECT_EQ(lc.node_upd_checker->count, 2u);
        EXPECT_EQ(lc.branch_upd_checker->count, 0u);
        EXPECT_EQ(lc.lte_checker->count, 0u);
        if (std::string(r.list) == "abc") {
            EXPECT_EQ(opts().get_option_as<std::string>("kcl_node_list"), "selective");
        }
    }
}

namespace {

// Evaluates the circuit at the operating point and in a running transient and expects each
// time the status record a serial walk gave.
void expect_evaluations_gather(circuit& c, voltaic::devices::device_output const& serial) {
    std::vector<double> x(c.equation_count, 0.0);
    for (auto phase :
         {voltaic::devices::device_input::evInitOp, voltaic::devices::device_input::evRunning}) {
        SCOPED_TRACE(phase);
        c.input.analysis_kind = voltaic::devices::device_input::evTran;
        c.input.phase = phase;
        c.evaluate(x.data(), true);
        EXPECT_EQ(c.status_record.flags, serial.flags);
        EXPECT_EQ(c.status_record.limited_ids, serial.limited_ids);
        EXPECT_EQ(c.status_record.crossing_time, serial.crossing_time);
        EXPECT_EQ(c.status_record.crossing_type, serial.crossing_type);
        EXPECT_EQ(c.status_record.crossing_ids, serial.crossing_ids);
        EXPECT_TRUE(c.status_record.valid);
    }
}

} // namespace

// The evaluation gathers each device's status in its own visit, on several threads: the record
// must be the one a serial walk after the evaluation gives (flags and limited ids of every
// piece, the earliest crossing with the highest type at that time and all devices tied on it).
TEST_F(setup, an_evaluation_on_several_threads_gathers_the_status_of_a_serial_walk) {
    using out = voltaic::devices::device_output;
    constexpr int csDevices = 3000; // many pieces of the parallel walk
    for (int k = 0; k < csDevices; ++k)
        two_pin("p" + std::to_string(k), "test_probe", "a", "0", "g", 1e-3);
    set_up();
    std::vector<solver_test::probe*> probes;
    for (int k = 0; k < csDevices; ++k) {
        auto& p = device<solver_test::probe>("p" + std::to_string(k));
        p.report = k % 97 == 5 ? out::evLimited | out::evNonConvergence
                               : (k % 211 == 7 ? out::evBeenLimited : 0u);
        // Earliest at 1 ns, reached by every tenth device, with three types among them.
        p.cross_time = 1e-9 * (1 + k % 10);
        p.cross_type = static_cast<out::et_cross_type>(1 + (k / 10) % 3);
        probes.push_back(&p);
    }
    out serial;
    for (auto* p : probes)
        p->update_status(serial);
    ASSERT_EQ(serial.crossing_type, out::evCrossTransition);
    ASSERT_EQ(serial.crossing_ids.size(), 100u);
    ASSERT_EQ(serial.limited_ids.size(), 31u);

    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism, 4);
    expect_evaluations_gather(c, serial);
    EXPECT_EQ(probes.front()->dc_calls, 1);
    EXPECT_EQ(probes.back()->all_calls, 1);
}

// The same over device classes of either length: a short class is visited on the calling
// thread with the evaluation's own visitor, a long one in pieces on copies, and each class's
// record is merged into the one the circuit keeps.
TEST_F(setup, an_evaluation_gathers_the_status_of_short_and_long_classes_as_a_serial_walk) {
    using out = voltaic::devices::device_output;
    struct row {
        char const* why;
        int probes;       // in "nonlinear"
        int event_probes; // in "nonlinear" and "event_source"
    };
    row const rows[] = {
        {"one short class", 40, 0},
        {"two short classes", 40, 60},
        {"a short and a long class", 40, 3000},
        {"a long and a short class", 3000, 60},
    };
    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism, 4);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::circuit::flattened local;
        circuit lc;
        use(local, lc);
        std::vector<std::string> names;
        for (int k = 0; k < r.probes + r.event_probes; ++k) {
            names.push_back("p" + std::to_string(k));
            two_pin(names.back(), k < r.probes ? "test_probe" : "test_event_probe", "a", "0", "g",
                    1e-3);
        }
        finish_expansion();
        ASSERT_TRUE(lc.preprocess());
        lc.create_internal_nodes();
        ASSERT_TRUE(lc.stamp_devices());
        ASSERT_TRUE(lc.stamp_matrices());
        std::vector<solver_test::probe*> probes;
        out serial;
        for (int k = 0; k < static_cast<int>(names.size()); ++k) {
            auto* p = static_cast<solver_test::probe*>(lc.find_device(names[k]));
            ASSERT_NE(p, nullptr) << names[k];
            p->report = k % 13 == 5 ? out::evLimited | out::evNonConvergence
                                    : (k % 17 == 7 ? out::evBeenLimited : 0u);
            // The earliest crossing is reached by every seventh device, with two types.
            p->cross_time = 1e-9 * (1 + k % 7);
            p->cross_type = static_cast<out::et_cross_type>(1 + (k / 7) % 2);
            p->update_status(serial);
            probes.push_back(p);
        }
        ASSERT_GT(serial.crossing_ids.size(), 1u);
        ASSERT_GT(serial.limited_ids.size(), 1u);
        expect_evaluations_gather(lc, serial);
        for (auto const* p : probes) {
            EXPECT_EQ(p->dc_calls, 1) << p->get_id().get_name();
            EXPECT_EQ(p->all_calls, 1) << p->get_id().get_name();
        }
    }
}

// A status walk after an evaluation or an event check reports what the devices say at that
// walk: nothing of an earlier walk's crossing, flags or ids comes back once the circuit's own
// record was reset, whichever way (evaluation, event check, masked walk) came before.
TEST_F(setup, each_status_walk_reports_only_what_the_devices_say_at_it) {
    using out = voltaic::devices::device_output;
    two_pin("p1", "test_event_probe", "a", "0", "g", 1e-3);
    two_pin("p2", "test_event_probe", "b", "0", "g", 1e-3);
    set_up();
    auto& p1 = device<solver_test::probe>("p1");
    auto& p2 = device<solver_test::probe>("p2");
    std::vector<double> x(c.equation_count, 0.0);
    std::vector<std::uint8_t> latent(c.equation_count + 1, 0);
    struct row {
        char const* why;
        void (*walk)(circuit&, double*, std::uint8_t*);
        bool flags_reset; // an event check keeps the evaluation's limiting flags
    };
    row const rows[] = {
        {"after a right-hand side evaluation",
         [](circuit& cc, double* v, std::uint8_t*) { cc.evaluate_rhs(v); }, true},
        {"after an event check", [](circuit& cc, double* v, std::uint8_t*) { cc.check_event(v); },
         false},
        {"after a masked walk and an evaluation",
         [](circuit& cc, double* v, std::uint8_t* l) {
             cc.evaluate_rhs_dmu(v, v, l);
             cc.evaluate_rhs(v);
         },
         true},
    };
    // Walked through the containers, and from the list an analysis makes at its start.
    for (bool const listed : {false, true}) {
        if (listed)
            c.init_analysis();
        for (auto const& r : rows) {
            SCOPED_TRACE(r.why);
            SCOPED_TRACE(listed ? "listed" : "walked");
            p1.report = out::evLimited | out::evNonConvergence;
            p1.cross_time = 1e-9;
            p2.report = 0;
            p2.cross_time = 0.0;
            c.evaluate_rhs(x.data());
            ASSERT_EQ(c.status_record.crossing_time, 1e-9);
            ASSERT_EQ(c.status_record.limited_ids, out::id_set{p1.get_id()});

            p1.report = 0;
            p1.cross_time = 0.0;
            p2.report = out::evBeenLimited;
            p2.cross_time = 3e-9;
            r.walk(c, x.data(), latent.data());
            if (r.flags_reset) {
                EXPECT_EQ(c.status_record.flags & (out::evLimited | out::evNonConvergence), 0u);
            }
            EXPECT_NE(c.status_record.flags & out::evBeenLimited, 0u);
            EXPECT_TRUE(c.status_record.limited_ids.empty());
            EXPECT_EQ(c.status_record.crossing_time, 3e-9);
            EXPECT_EQ(c.status_record.crossing_ids, out::id_set{p2.get_id()});
            EXPECT_TRUE(c.status_record.valid);
        }
    }
    c.end_analysis();
}

TEST_F(setup, group_operations_on_empty_groups_give_their_neutral_answers) {
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    set_up();
    EXPECT_FALSE(c.is_selfheating());
    auto const bound = c.get_boundstep();
    EXPECT_TRUE(bound.ids.empty());
    EXPECT_EQ(bound.step, std::numeric_limits<double>::max());
    auto const step = c.check_src_step(0.0, 1e-9);
    EXPECT_TRUE(step.ids.empty());
    EXPECT_EQ(step.step, std::numeric_limits<double>::max());
    auto const start = c.check_src_tran_init();
    EXPECT_EQ(start.value, 0.0);
    EXPECT_FALSE(start.error);
    EXPECT_EQ(c.sum_total_noise(), 0.0);
    voltaic::save_restore store;
    store.circuit_data[id()] = "stale";
    EXPECT_TRUE(c.save_device_restart(store));
    EXPECT_TRUE(store.circuit_data.empty());
    EXPECT_TRUE(c.restore_device_restart(store));
    c.create_id_flag_map();
    EXPECT_TRUE(c.input.id_flags.empty());
}

TEST_F(setup, the_step_limits_follow_a_rebuilt_group_table_and_a_new_circuit) {
    // The transient clients ask for these at every point, so the group is kept between calls:
    // it must not outlive the table it was found in.
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    finish_expansion();
    EXPECT_FALSE(c.get_boundstep().bounded) << "no device of the group yet";
    two_pin("p1", "test_probe", "a", "0", "g", 1e-3);
    finish_expansion(); // the new kind's container joins the group
    auto const first = c.get_boundstep();
    EXPECT_TRUE(first.bounded);
    EXPECT_EQ(first.step, 1e-9);
    EXPECT_EQ(first.ids, voltaic::devices::id_set{device<solver_test::probe>("p1").get_id()});

    granite::circuit::flattened other;
    circuit unused;
    use(other, unused);
    two_pin("p2", "test_probe", "b", "0", "g", 1e-3);
    finish_expansion();
    c.fc = &other; // the same solver circuit on another flattened circuit
    auto const second = c.get_boundstep();
    ASSERT_EQ(second.ids.size(), 1u);
    EXPECT_EQ(second.ids.begin()->get_name(), "p2");
    c.fc = &fc;
    EXPECT_EQ(c.get_boundstep().ids, first.ids);
    EXPECT_EQ(c.check_src_step(0.0, 1e-9).step, std::numeric_limits<double>::max())
        << "no source in the circuit";
}

TEST_F(setup, the_evaluations_follow_a_rebuilt_group_table_and_a_new_circuit) {
    // The evaluations and the status gathered after them keep the groups they walk at every
    // Newton iteration between calls: a group table rebuilt meanwhile (a kind joining the
    // group) and another circuit must be followed, never the entries found before.
    using out = voltaic::devices::device_output;
    using voltaic::devices::device_input;
    std::vector<double> x(8, 0.0);
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    finish_expansion();
    c.evaluate(x.data(), false);
    EXPECT_EQ(c.status_record.flags & out::evNonConvergence, 0u) << "no nonlinear device yet";

    two_pin("p1", "test_probe", "a", "0", "g", 1e-3);
    finish_expansion(); // the new kind's container joins "nonlinear"
    auto& p1 = device<solver_test::probe>("p1");
    p1.report = out::evNonConvergence;
    struct row {
        char const* why;
        device_input::et_analysis kind;
        device_input::et_phase phase;
    };
    row const rows[] = {
        {"DC evaluation, status in the visit", device_input::evDc, device_input::evRunning},
        {"transient evaluation, status in the visit", device_input::evTran,
         device_input::evRunning},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        c.input.analysis_kind = r.kind;
        c.input.phase = r.phase;
        int const before = p1.dc_calls + p1.all_calls;
        c.evaluate(x.data(), false);
        EXPECT_EQ(p1.dc_calls + p1.all_calls, before + 1);
        EXPECT_NE(c.status_record.flags & out::evNonConvergence, 0u);
    }
    c.input.analysis_kind = device_input::evDc;

    granite::circuit::flattened other;
    circuit unused;
    use(other, unused);
    two_pin("p2", "test_probe", "b", "0", "g", 1e-3);
    finish_expansion();
    c.fc = &other; // the same solver circuit on another flattened circuit
    auto& p2 = device<solver_test::probe>("p2");
    int const p1_calls = p1.dc_calls;
    c.evaluate(x.data(), false);
    EXPECT_EQ(p2.dc_calls, 1);
    EXPECT_EQ(p1.dc_calls, p1_calls);
    EXPECT_EQ(c.status_record.flags & out::evNonConvergence, 0u) << "p2 reports nothing";
    c.fc = &fc;
    c.evaluate(x.data(), false);
    EXPECT_EQ(p1.dc_calls, p1_calls + 1);
    EXPECT_NE(c.status_record.flags & out::evNonConvergence, 0u);
}

// During an analysis the step queries call the devices they listed at init_analysis instead of
// walking the group: the answers must be the walk's (smallest step, every tied device, a step
// that is no number never replacing one), and a group table rebuilt meanwhile is followed.
TEST_F(setup, the_step_limits_during_an_analysis_are_those_of_the_group_walk) {
    constexpr double csNan = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 5; ++k)
        two_pin("p" + std::to_string(k), "test_probe", "a", "0", "g", 1e-3);
    set_up();
    std::vector<solver_test::probe*> probes;
    for (int k = 0; k < 5; ++k)
        probes.push_back(&device<solver_test::probe>("p" + std::to_string(k)));
    struct row {
        char const* why;
        std::vector<double> steps; // of p0 ... p4
    };
    row const rows[] = {
        {"one smallest", {3e-9, 1e-9, 2e-9, 4e-9, 5e-9}},
        {"ties on the smallest", {2e-9, 1e-9, 1e-9, 3e-9, 1e-9}},
        {"all tied", {1e-9, 1e-9, 1e-9, 1e-9, 1e-9}},
        {"no number first and among them", {csNan, 2e-9, csNan, 1e-9, 1e-9}},
        {"no number only", {csNan, csNan, csNan, csNan, csNan}},
        {"the largest double", {std::numeric_limits<double>::max(), 7e-9, 7e-9, 8e-9, 9e-9}},
    };
    auto const same = [](voltaic::devices::boundstep_return const& a,
                         voltaic::devices::boundstep_return const& b) {
        EXPECT_EQ(a.ids, b.ids);
        EXPECT_EQ(a.bounded, b.bounded);
        EXPECT_TRUE(a.step == b.step || (std::isnan(a.step) && std::isnan(b.step)))
            << a.step << " " << b.step;
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        for (std::size_t k = 0; k < probes.size(); ++k)
            probes[k]->step = r.steps[k];
        auto const walked = c.get_boundstep();
        auto const walked_source = c.check_src_step(0.0, 1e-9);
        c.init_analysis();
        same(c.get_boundstep(), walked);
        EXPECT_EQ(c.check_src_step(0.0, 1e-9).step, walked_source.step)
            << "no source: the neutral answer";
        c.end_analysis();
        same(c.get_boundstep(), walked);
    }

    // A device added and the table rebuilt within an analysis: the new device answers.
    for (auto* p : probes)
        p->step = 1e-9;
    c.init_analysis();
    two_pin("late", "test_probe", "a", "0", "g", 1e-3);
    finish_expansion();
    auto& late = device<solver_test::probe>("late");
    late.step = 1e-12;
    EXPECT_EQ(c.get_boundstep().ids, voltaic::devices::id_set{late.get_id()});
    c.end_analysis();
}

// The bound for a client that reads the ids of a bounded answer only: the full fold's step and
// bound, its ids when bounded and none otherwise, whether the devices are walked or listed.
TEST_F(setup, the_limiting_bound_step_keeps_the_ids_of_a_bounded_answer_only) {
    constexpr double csNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double csLargest = std::numeric_limits<double>::max();
    for (int k = 0; k < 4; ++k)
        two_pin("p" + std::to_string(k), "test_probe", "a", "0", "g", 1e-3);
    set_up();
    std::vector<solver_test::probe*> probes;
    for (int k = 0; k < 4; ++k)
        probes.push_back(&device<solver_test::probe>("p" + std::to_string(k)));
    struct answer {
        double step;
        bool bounded;
    };
    struct row {
        char const* why;
        std::vector<answer> answers; // of p0 ... p3
    };
    row const rows[] = {
        {"none bounded",
         {{csLargest, false}, {csLargest, false}, {csLargest, false}, {csLargest, false}}},
        {"one bounded among the others",
         {{csLargest, false}, {2e-9, true}, {csLargest, false}, {csLargest, false}}},
        {"ties on the bound", {{1e-9, true}, {csLargest, false}, {1e-9, true}, {3e-9, true}}},
        {"a bound at the largest double",
         {{csLargest, false}, {csLargest, true}, {csLargest, false}, {csLargest, false}}},
        {"a smaller step without a bound",
         {{5e-9, true}, {1e-9, false}, {csLargest, false}, {5e-9, true}}},
        {"no number among them", {{csNan, true}, {csLargest, false}, {4e-9, true}, {csNan, false}}},
    };
    for (bool const listed : {false, true}) {
        if (listed)
            c.init_analysis();
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.why) + (listed ? ", listed" : ", walked"));
            for (std::size_t k = 0; k < probes.size(); ++k) {
                probes[k]->step = r.answers[k].step;
                probes[k]->bounded = r.answers[k].bounded;
            }
            auto const full = c.get_boundstep();
            auto const limiting = c.get_limiting_boundstep();
            EXPECT_EQ(limiting.step, full.step);
            EXPECT_EQ(limiting.bounded, full.bounded);
            if (full.bounded) {
                EXPECT_EQ(limiting.ids, full.ids);
            } else {
                EXPECT_TRUE(limiting.ids.empty());
            }
        }
        if (listed)
            c.end_analysis();
    }
}

// The step check for a client that reads the ids of a limiting answer only: below the asked
// step the full fold's step and ids, otherwise no ids and a step not below; the same whether
// the devices are walked or listed during an analysis.
TEST_F(setup, the_limiting_source_step_check_keeps_the_ids_of_a_step_below_the_asked_one) {
    constexpr double csNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double csAsked = 1e-9;
    for (int k = 0; k < 4; ++k)
        two_pin("i" + std::to_string(k), "isource", "a", "0", "i", 1e-3);
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    set_up();
    std::vector<solver_test::current_source*> sources;
    for (int k = 0; k < 4; ++k)
        sources.push_back(&device<solver_test::current_source>("i" + std::to_string(k)));
    struct row {
        char const* why;
        std::vector<double> limits; // of i0 ... i3, 0 for the asked step
    };
    row const rows[] = {
        {"none limits: every source ties at the asked step", {0.0, 0.0, 0.0, 0.0}},
        {"one below", {0.0, 4e-10, 0.0, 0.0}},
        {"ties below", {3e-10, 0.0, 3e-10, 5e-10}},
        {"above the asked step", {2e-9, 0.0, 3e-9, 0.0}},
        {"no number among them", {csNan, 6e-10, csNan, 0.0}},
        {"no number only", {csNan, csNan, csNan, csNan}},
    };
    for (bool const listed : {false, true}) {
        if (listed)
            c.init_analysis();
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.why) + (listed ? ", listed" : ", walked"));
            for (std::size_t k = 0; k < sources.size(); ++k)
                sources[k]->limit = r.limits[k];
            auto const full = c.check_src_step(0.0, csAsked);
            auto const limiting = c.check_limiting_src_step(0.0, csAsked);
            if (full.step < csAsked) {
                EXPECT_EQ(limiting.step, full.step);
                EXPECT_EQ(limiting.ids, full.ids);
            } else {
                EXPECT_FALSE(limiting.step < csAsked) << limiting.step;
                EXPECT_TRUE(limiting.ids.empty());
            }
        }
        if (listed)
            c.end_analysis();
    }
}

TEST_F(setup, evaluations_choose_the_device_operation_and_gather_the_status_of_their_group) {
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    two_pin("p1", "test_probe", "a", "0", "g", 1e-3);
    two_pin("p2", "test_probe", "a", "0", "g", 1e-3);
    set_up();
    auto& p1 = device<solver_test::probe>("p1");
    auto& p2 = device<solver_test::probe>("p2");
    std::vector<double> x(c.equation_count, 0.0);
    p1.report = voltaic::devices::device_output::evLimited;

    c.input.analysis_kind = voltaic::devices::device_input::evTran;
    c.input.phase = voltaic::devices::device_input::evInitOp;
    c.evaluate(x.data(), true);
    EXPECT_EQ(p1.dc_calls, 1) << "a transient outside its running phase evaluates at DC";
    EXPECT_EQ(p1.all_calls, 0);
    EXPECT_NE(c.input.mode_flags & voltaic::devices::device_input::evLimiting, 0u);
    EXPECT_NE(c.status_record.flags & voltaic::devices::device_output::evLimited, 0u)
        << "status of \"nonlinear\"";
    c.input.phase = voltaic::devices::device_input::evRunning;
    c.evaluate(x.data(), false);
    EXPECT_EQ(p1.all_calls, 1);
    EXPECT_EQ(c.input.mode_flags & voltaic::devices::device_input::evLimiting, 0u);
    // evaluate_all gathers over "event_source", which the probes are not in: the status resets.
    c.evaluate_all(x.data(), false);
    EXPECT_EQ(c.status_record.flags & voltaic::devices::device_output::evLimited, 0u);
    EXPECT_EQ(c.num_full_evals, 3u);

    // Equal smallest steps name both devices; end_analysis reaches "init_analysis" only.
    p1.step = p2.step = 1e-10;
    auto const bound = c.get_boundstep();
    EXPECT_EQ(bound.step, 1e-10);
    EXPECT_EQ(bound.ids.size(), 2u);
    EXPECT_TRUE(bound.bounded);
    p2.step = 1e-11;
    EXPECT_EQ(c.get_boundstep().ids, voltaic::devices::id_set{p2.get_id()});
    c.end_analysis();
    EXPECT_EQ(p1.end_calls + p2.end_calls, 2);

    voltaic_test::stdout_capture out;
    c.reset_timer();
    c.evaluate(x.data(), false);
    c.print_timer();
    EXPECT_EQ(out.text(),
              "#EvalAll = 1, #EvalRhs = 0, #EvalRhsQ = 0\n#EvalDmuAll = 0, #EvalDmuRhs = 0\n"
              "#nz_gl = 1, #nz_cl = 0, #nz_gnl = 1, #nz_gcl = 0\n");
}

// The trait behind the notes: a class keeps the base's small-signal evaluation unless it or a
// class between it and the base declares its own.
static_assert(!voltaic::devices::ac_evaluation::csOwn<solver_test::conductance>);
static_assert(voltaic::devices::ac_evaluation::csOwn<solver_test::probe>);
namespace {
class derived_probe : public solver_test::probe {};
} // namespace
static_assert(voltaic::devices::ac_evaluation::csOwn<derived_probe>);

TEST_F(setup, the_small_signal_evaluation_passes_by_only_the_types_noted_as_keeping_the_base) {
    // Three kinds of one counting class: noted from the class (it evaluates), never noted, and
    // noted by hand as keeping the base's; only the last is passed by.
    static bool const registered = [] {
        for (char const* type : {"test_ac_noted", "test_ac_unnoted", "test_ac_plain"})
            solver_test::register_two_pin<solver_test::probe>(type, "g");
        voltaic::devices::ac_evaluation::note<solver_test::probe>("test_ac_noted");
        voltaic::devices::ac_evaluation::note("test_ac_plain", false);
        return true;
    }();
    ASSERT_TRUE(registered);
    EXPECT_TRUE(voltaic::devices::ac_evaluation::needs_visit("test_ac_noted"));
    EXPECT_TRUE(voltaic::devices::ac_evaluation::needs_visit("test_ac_unnoted"));
    EXPECT_FALSE(voltaic::devices::ac_evaluation::needs_visit("test_ac_plain"));
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    two_pin("n1", "test_ac_noted", "a", "0", "g", 1e-3);
    two_pin("u1", "test_ac_unnoted", "a", "0", "g", 1e-3);
    two_pin("q1", "test_ac_plain", "a", "0", "g", 1e-3);
    set_up();
    std::vector<double> x(c.equation_count, 0.0);
    c.reset_timer();
    c.evaluate_ac(x.data());
    c.evaluate_ac(x.data());
    EXPECT_EQ(device<solver_test::probe>("n1").ac_calls, 2);
    EXPECT_EQ(device<solver_test::probe>("u1").ac_calls, 2);
    EXPECT_EQ(device<solver_test::probe>("q1").ac_calls, 0);
    EXPECT_EQ(c.num_rhs_evals, 2u) << "every small-signal evaluation counts, whatever it visited";
}

TEST_F(setup, partial_update_records_of_the_nonlinear_nodes) {
    // b - c - d chained by cubic devices; a is linear. Node b's devices couple it to c only.
    two_pin("v1", "vsource", "a", "0", "v", 1.0);
    two_pin("ra", "test_g", "a", "b", "g", 1e-3);
    add("n1", "test_cubic", {{"b", "p"}, {"c", "n"}});
    add("n2", "test_cubic", {{"c", "p"}, {"d", "n"}});
    two_pin("rd", "test_g", "d", "0", "g", 1e-3);
    set_up();
    ASSERT_EQ(listed(c.node_upd_checker),
              (std::vector<std::uint64_t>{index_of("b"), index_of("c"), index_of("d")}));
    EXPECT_EQ(c.build_dmu_nodes(), 4u); // b: n1; c: n1, n2; d: n2
    ASSERT_EQ(c.dmu_nodes.size(), 3u);
    EXPECT_EQ(c.dmu_nodes[0]->node, index_of("b"));
    EXPECT_EQ(c.dmu_nodes[0]->coupled, (std::vector<std::uint64_t>{index_of("b"), index_of("c")}));
    EXPECT_EQ(c.dmu_nodes[1]->coupled,
              (std::vector<std::uint64_t>{index_of("b"), index_of("c"), index_of("d")}));
    EXPECT_EQ(c.dmu_nodes[0]->checker, c.node_upd_checker);
    EXPECT_TRUE(c.always_update_nodes.empty()) << "the cubic devices are partial-capable";
    EXPECT_TRUE(c.create_dmu_nodes());
}

TEST_F(setup, a_long_bank_gives_the_same_lists_records_and_right_sides_on_one_and_four_threads) {
    // Stages s - a<i> (a cubic device) with a<i> - 0 linear: long enough that the records are
    // made in pieces. n7 is always evaluated (its nodes join the always-updated list instead
    // of being coupled), n11 is left out of the links.
    constexpr int stages = 17000;
    two_pin("v1", "vsource", "s", "0", "v", 1.0);
    for (int i = 0; i < stages; ++i) {
        std::string const a = "a" + std::to_string(i);
        add("n" + std::to_string(i), "test_cubic", {{"s", "p"}, {a, "n"}});
        two_pin("r" + std::to_string(i), "test_g", a, "0", "g", 1e-3);
    }
    set_up();
    using ddevice = voltaic::devices::device;
    auto* always = static_cast<ddevice*>(c.find_device("n7"));
    auto* left_out = static_cast<ddevice*>(c.find_device("n11"));
    ASSERT_NE(always, nullptr);
    ASSERT_NE(left_out, nullptr);
    always->flags |= ddevice::evAlwaysEvaluate;
    left_out->flags |= ddevice::evOutOfEvaluation;

    // The KCL nodes, tested in pieces on four threads, come in the serial order.
    std::vector<std::vector<std::uint64_t>> kcl;
    for (int threads : {1, 4}) {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
        c.mark_kcl_nodes(false);
        kcl.push_back(listed(c.kcl_checker));
    }
    EXPECT_EQ(kcl[1], kcl[0]);
    EXPECT_EQ(kcl[0], listed(c.node_upd_checker)) << "every nonlinear node has two links or more";

    struct record {
        std::uint64_t node;
        voltaic::solver::node_checker const* checker;
        voltaic::solver::node_checker const* kcl;
        std::vector<granite::circuit::device*> devices;
        std::vector<std::uint64_t> coupled;
        bool operator==(record const&) const = default;
    };
    auto build = [&](int threads, std::uint64_t& links) {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
        links = c.build_dmu_nodes();
        std::vector<record> out;
        for (auto const* d : c.dmu_nodes)
            out.push_back({d->node, d->checker, d->kcl_checker, d->devices, d->coupled});
        return out;
    };
    std::uint64_t serial_links = 0;
    std::uint64_t parallel_links = 0;
    auto const serial = build(1, serial_links);
    auto const serial_always = c.always_update_nodes;
    auto const parallel = build(4, parallel_links);
    EXPECT_EQ(parallel_links, serial_links);
    EXPECT_TRUE(parallel == serial) << "the records depend on the thread count";
    EXPECT_EQ(c.always_update_nodes, serial_always);

    // Each linked device counts once under each of its two nodes.
    EXPECT_EQ(serial_links, 2u * (stages - 2));
    ASSERT_EQ(serial.size(), stages + 1u) << "s and every a<i>";
    std::uint64_t const s = index_of("s");
    auto const of = [&](std::uint64_t node) {
        auto const found = std::find_if(serial.begin(), serial.end(),
                                        [&](record const& r) { return r.node == node; });
        EXPECT_NE(found, serial.end()) << node;
        return found == serial.end() ? record{} : *found;
    };
    record const shared = of(s);
    EXPECT_EQ(shared.devices.size(), stages - 1u) << "every device of s but n11";
    EXPECT_EQ(shared.devices[7], static_cast<granite::circuit::device*>(always));
    EXPECT_EQ(shared.coupled.size(), stages - 1u) << "s and every a<i> but a7 and a11";
    EXPECT_TRUE(std::is_sorted(shared.coupled.begin(), shared.coupled.end()));
    EXPECT_EQ(std::count(shared.coupled.begin(), shared.coupled.end(), index_of("a7")), 0);
    EXPECT_EQ(std::count(shared.coupled.begin(), shared.coupled.end(), index_of("a11")), 0);
    std::uint64_t const a5 = index_of("a5");
    EXPECT_EQ(of(a5).coupled, (std::vector<std::uint64_t>{std::min(s, a5), std::max(s, a5)}));
    EXPECT_EQ(of(a5).devices, std::vector<granite::circuit::device*>{c.find_device("n5")});
    EXPECT_TRUE(of(index_of("a7")).coupled.empty());
    EXPECT_TRUE(of(index_of("a11")).devices.empty());
    EXPECT_EQ(serial_always, (std::vector<std::uint64_t>{std::min(s, index_of("a7")),
                                                         std::max(s, index_of("a7"))}));

    // The transient right sides of this length are cleared in pieces before each load: what
    // they held before must not survive anywhere.
    std::uint64_t const n = c.num_nodes();
    auto load_over = [&](double stale) {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, 4);
        for (double* v : {c.rhs_vector.get(), c.charge_rhs_vector.get(), c.abs_rhs_vector.get()})
            std::fill_n(v, n, stale);
        c.load_stamps_tran_rhs(true);
        std::vector<double> loaded;
        for (double const* v :
             {c.rhs_vector.get(), c.charge_rhs_vector.get(), c.abs_rhs_vector.get()})
            loaded.insert(loaded.end(), v, v + n);
        return loaded;
    };
    EXPECT_TRUE(load_over(7.0) == load_over(0.0));
}

// A long bank's transient right-hand sides on four threads, where the evaluations of the
// running transient make the loaders' copies part by part in their walk, are what one thread
// loads from the slots after the same evaluation, bit for bit, for each Newton evaluation and
// at a second solution and source value. Faults caught: copies left from the last evaluation
// taken as made, the source's slot (in no device part) not copied.
TEST_F(setup, a_long_banks_transient_right_sides_read_the_copies_its_evaluations_made) {
    constexpr int stages = 17000;
    two_pin("v1", "vsource", "s", "0", "v", 1.0);
    for (int i = 0; i < stages; ++i) {
        std::string const a = "a" + std::to_string(i);
        add("n" + std::to_string(i), "test_cubic", {{"s", "p"}, {a, "n"}},
            {{"a", 1e-3 * (1 + i % 5)}, {"c", 1e-12 * (1 + i % 3)}});
        two_pin("r" + std::to_string(i), "test_g", a, "0", "g", 1e-3);
    }
    set_up();
    c.input.analysis_kind = voltaic::devices::device_input::evTran;
    c.input.phase = voltaic::devices::device_input::evRunning;
    std::uint64_t const n = c.num_nodes();
    ASSERT_GE(n, 16384u);
    std::vector<double> x(c.equation_count, 0.0);
    std::vector<double> dx(c.equation_count, 0.0);
    std::vector<std::uint8_t> active(c.equation_count, 1);
    struct row {
        char const* name;
        void (*evaluate)(circuit&, double*, double*, std::uint8_t*);
    };
    std::vector<row> const rows{
        {"all", [](circuit& k, double* at, double*, std::uint8_t*) { k.evaluate(at, false); }},
        {"rhs", [](circuit& k, double* at, double*, std::uint8_t*) { k.evaluate_rhs(at); }},
        {"all, latency",
         [](circuit& k, double* at, double* d, std::uint8_t* l) { k.evaluate_dmu(at, d, l); }},
        {"rhs, latency",
         [](circuit& k, double* at, double* d, std::uint8_t* l) { k.evaluate_rhs_dmu(at, d, l); }},
    };
    auto const loaded = [&](int threads, row const& r) {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
        r.evaluate(c, x.data(), dx.data(), active.data());
        c.load_stamps_tran_rhs(true);
        std::vector<double> out;
        for (double const* v :
             {c.rhs_vector.get(), c.charge_rhs_vector.get(), c.abs_rhs_vector.get()})
            out.insert(out.end(), v, v + n);
        return out;
    };
    {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, 4);
        c.set_loader_parts();
        ASSERT_TRUE(c.static_rhs_loader->copies_in_parts());
    }
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            for (std::size_t k = 1; k < x.size(); ++k)
                x[k] = 0.5 + 0.25 * std::sin(static_cast<double>(k * (round + 2)));
            device<solver_test::voltage_source>("v1").set_dc_sweep_param(1.0 + round);
            std::vector<double> const four = loaded(4, r);
            std::vector<double> const one = loaded(1, r);
            ASSERT_TRUE(four == one);
        }
    }
}

TEST_F(setup, the_bias_resistors_evaluate_and_the_linear_store_follows) {
    two_pin("rb", "bias_resistor", "a", "b", "g", 1e-3);
    two_pin("ra", "test_g", "a", "0", "g", 1e-3);
    two_pin("r0", "test_g", "b", "0", "g", 1e-3);
    set_up();
    double const* slot = c.ija_linear_static.find_element(static_cast<int>(index_of("a")),
                                                          static_cast<int>(index_of("b")));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, -1e-3);
    device<solver_test::bias_resistor>("rb").next = 2e-3;
    c.update_bias_resistors();
    EXPECT_EQ(*slot, -2e-3);
}

TEST_F(setup, an_initial_guess_file_takes_the_first_value_of_a_node_and_skips_what_it_cannot_use) {
    two_pin("r1", "test_g", "a", "0", "g", 1e-3);
    two_pin("r2", "test_g", "a", "b", "g", 1e-3);
    set_up();
    std::string const file = ::testing::TempDir() + "eng_guess.txt";
    {
        std::ofstream out(file);
        out << "+ a 1.5\n+ a 2.0\nb 4.0\n+ zz 3\n+ b many\n";
    }
    std::vector<double> x(c.equation_count, 0.0);
    voltaic_test::message_capture cap;
    voltaic_test::stdout_capture out;
    c.get_initial_guess(x.data(), file);
    EXPECT_EQ(x[index_of("a")], 1.5);
    EXPECT_EQ(x[index_of("b")], 0.0)
        << "a line without \"+ \" and a value that is no number are skipped";
    EXPECT_EQ(out.text(), "a (" + std::to_string(index_of("a")) + ") = 1.5\n");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning IC-9 zz"});
    std::remove(file.c_str());
    cap.seen.clear();
    c.get_initial_guess(x.data(), file);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning IC-8 " + file});
}

TEST_F(setup, isolated_nets_through_the_topology_step_by_option) {
    // r1 and r2 hang between a and b, cut off from ground; r0 keeps ground connected.
    struct row {
        char const* isolated;
        std::int32_t result;
        bool a_kept;
        bool a_dangling;
    };
    for (auto const& r : {row{"warning", 0, true, true}, row{"prune", 0, false, false},
                          row{"error", 1, true, false}}) {
        SCOPED_TRACE(r.isolated);
        granite::circuit::flattened local;
        circuit lc;
        use(local, lc);
        two_pin("r0", "test_g", "c", "0", "g", 1e-3);
        two_pin("r1", "test_g", "a", "b", "g", 1e-3);
        two_pin("r2", "test_g", "a", "b", "g", 1e-3);
        finish_expansion();
        opts().set_option_as<std::string>("isolated_nets", r.isolated);
        ASSERT_TRUE(lc.preprocess());
        voltaic_test::message_capture cap;
        EXPECT_EQ(lc.topology_check(), r.result);
        auto const& a = local.get_names().lookup_id(id::evNet, "a");
        auto const* na = local.get_nodes().find_node(a);
        EXPECT_EQ(na != nullptr, r.a_kept);
        if (na != nullptr) {
            EXPECT_EQ(na->is_type(node::evDangling), r.a_dangling);
        }
        if (r.result == 1) {
            bool printed = false;
            for (auto const& m : cap.seen)
                printed = printed || m.str() == "vlt/error TOPOLOGY-52.2 a";
            EXPECT_TRUE(printed);
        }
    }
}

TEST_F(setup, source_preview_keeps_only_the_sources_and_their_nodes) {
    two_pin("v1", "vsource", "a", "0", "v", 1.0);
    two_pin("i1", "isource", "b", "0", "i", 1e-3);
    two_pin("r1", "test_g", "a", "b", "g", 1e-3);
    two_pin("r2", "test_g", "b", "c", "g", 1e-3);
    two_pin("r3", "test_g", "c", "0", "g", 1e-3);
    finish_expansion();
    opts().set_option_as<bool>("cml::previewsource", true);
    ASSERT_TRUE(c.preprocess());
    c.create_internal_nodes();
    voltaic_test::message_capture cap;
    EXPECT_EQ(c.topology_check(), 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/message TOPOLOGY-56"});
    auto const& g = fc.get_topology_graph();
    for (char const* name : {"r1", "r2", "r3"})
        EXPECT_FALSE(g.has_device(fc.get_names().lookup_id(id::evDevice, name))) << name;
    for (char const* name : {"v1", "i1"})
        EXPECT_TRUE(g.has_device(fc.get_names().lookup_id(id::evDevice, name))) << name;
    std::vector<std::string> kept;
    for (std::uint64_t i = 1; i < fc.get_nodes().get_num_nodes(); ++i)
        kept.emplace_back(fc.get_nodes().get_id(i).get_name());
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(opts().get_option_as<bool>("check_dcmax"));
    EXPECT_EQ(opts().get_option_as<std::string>("punch_select"), "warning");
}

TEST_F(setup, the_internal_nodes_step_leaves_the_graphs_listings_whole_or_passes_a_failure_on) {
    // With threads the step lists the graph's devices and nets in name order on a worker while
    // the hooks run; with one the listings are made when asked for. The devices are made out
    // of name order; the hook of the first source made or of the last one fails.
    struct row {
        char const* failing; // the source whose hook throws; none when empty
        char const* why;
    };
    std::vector<row> const rows = {
        {"", "every hook runs"},
        {"v9", "the first source made fails"},
        {"v1", "the last source made fails"},
    };
    auto const names = [](std::vector<id> const& ids) {
        std::vector<std::string> out;
        for (id const& i : ids)
            out.emplace_back(i.get_name());
        return out;
    };
    for (std::size_t const count : {1U, 4U}) {
        tbb::global_control const threads(tbb::global_control::max_allowed_parallelism, count);
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.why) + ", threads " + std::to_string(count));
            granite::circuit::flattened other;
            circuit solver;
            use(other, solver);
            two_pin("v9", "vsource", "c", "0", "v", 2.0);
            two_pin("r3", "test_g", "c", "b", "g", 1e-3);
            two_pin("r10", "test_g", "b", "a", "g", 1e-3);
            two_pin("v1", "vsource", "a", "0", "v", 1.0);
            two_pin("c2", "test_c", "b", "0", "c", 1e-12);
            finish_expansion();
            if (*r.failing != '\0') {
                auto* source =
                    static_cast<solver_test::voltage_source*>(solver.find_device(r.failing));
                ASSERT_NE(source, nullptr) << r.failing;
                source->fail_internal = true;
            }
            ASSERT_TRUE(solver.preprocess());
            if (*r.failing != '\0') {
                EXPECT_THROW(solver.create_internal_nodes(), std::runtime_error);
            } else {
                solver.create_internal_nodes();
            }
            auto const& g = other.get_topology_graph();
            EXPECT_EQ(names(g.device_ids_by_name()),
                      (std::vector<std::string>{"c2", "r10", "r3", "v1", "v9"}));
            EXPECT_EQ(names(g.net_ids_by_name()), (std::vector<std::string>{"0", "a", "b", "c"}));
        }
    }
}

TEST_F(setup, the_reducer_times_print_between_their_rule_lines_even_unused) {
    c.reset_reduction_timer();
    std::ostringstream out;
    c.print_reduction_timer(out);
    std::string const text = out.str();
    EXPECT_EQ(text.rfind("-------------------- runtime statistics --------------------\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 61), std::string(60, '-') + "\n");
    for (char const* name : {"Reducer: Init", "Reducer: Run", "Reducer: Print", "Reducer: Report"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST_F(setup, capacitances_by_node_and_the_truncation_error_nodes) {
    // "a" has 1 pF to ground and 2 pF to "b"; "c" is resistive; v1's branch is a current.
    two_pin("v1", "vsource", "c", "0", "v", 1.0);
    two_pin("r1", "test_g", "c", "a", "g", 1e-3);
    two_pin("r2", "test_g", "b", "0", "g", 1e-3);
    two_pin("c1", "test_c", "a", "0", "c", 1e-12);
    two_pin("c2", "test_c", "a", "b", "c", 2e-12);
    opts().set_option_as<bool>("cap", true);
    set_up();
    EXPECT_NEAR(c.capacitances.get_node_cap(&node_of("a")), 3e-12, 1e-24);
    EXPECT_NEAR(c.capacitances.get_node_cap(&node_of("b")), 2e-12, 1e-24);
    EXPECT_EQ(c.capacitances.get_node_cap(&node_of("c")), 0.0);
    // Stamping the matrices again rebuilds the table instead of adding to it.
    ASSERT_TRUE(c.stamp_matrices());
    EXPECT_NEAR(c.capacitances.get_node_cap(&node_of("a")), 3e-12, 1e-24);
    EXPECT_NEAR(c.capacitances.get_node_cap(&node_of("b")), 2e-12, 1e-24);
    EXPECT_TRUE(node_of("a").is_type(node::evDynamic));
    EXPECT_FALSE(node_of("c").is_type(node::evDynamic));

    // Only the dynamic nodes, or every voltage node; never the branch current.
    struct row {
        bool only_dynamic;
        std::vector<std::string> nodes;
    };
    auto check = [&](std::vector<row> const& rows) {
        for (row const& r : rows) {
            c.mark_lte_nodes(r.only_dynamic);
            ASSERT_NE(c.lte_checker, nullptr);
            EXPECT_EQ(c.lte_checker, c.lte_nodes.get());
            std::vector<std::string> names;
            for (auto const i : listed(c.lte_checker))
                names.push_back(c.get_node_name(i));
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, r.nodes) << r.only_dynamic;
        }
    };
    check({row{true, {"a", "b"}}, row{false, {"a", "b", "c"}}});
    // Classes the devices declared: the test forced on the resistive "c", excluded on the
    // dynamic "b"; ground's entry names no listed node.
    c.node_classes.set_node_flag(index_of("c"), 0);
    c.node_classes.set_node_flag(index_of("b"), 1);
    c.node_classes.set_node_flag(0, 0);
    check({row{true, {"a", "c"}}, row{false, {"a", "c"}}});
}

TEST_F(setup, a_parameter_change_reloads_the_linear_stores_and_outdates_the_saved_point) {
    two_pin("v1", "vsource", "a", "0", "v", 10.0);
    two_pin("r1", "test_g", "a", "b", "g", 1e-3);
    two_pin("r2", "test_g", "b", "0", "g", 1.0 / 3000.0);
    set_up();
    auto& r1 = device<solver_test::conductance>("r1");
    // A device value changed past the stores, and the store emptied: the change loads the
    // store again from what the devices hold.
    r1.value = 2e-3;
    c.ija_linear_static.clear();
    std::uint64_t const version = c.get_value_version();
    ASSERT_TRUE(c.apply_param_change(false));
    EXPECT_GT(c.get_value_version(), version);
    double diagonal = 0.0;
    auto const& g = c.ija_linear_static;
    std::uint64_t const b = index_of("b");
    // Rows count from 1: row b holds the positions row_starts[b - 1] up to row_starts[b] - 1.
    for (int k = g.row_starts[b - 1]; k < g.row_starts[b]; ++k)
        if (static_cast<std::uint64_t>(g.col_index[k]) == b)
            diagonal = g.values[k];
    EXPECT_NEAR(diagonal, 2e-3 + 1.0 / 3000.0, 1e-15);
}

TEST_F(setup, the_network_reduction_folds_a_resistor_network_into_the_same_load) {
    // 10 V over 1 kOhm into "b", and 3 kOhm twice from "b" to ground: the parallel pair merges
    // to 1.5 kOhm and the node "b", touching resistors only, is eliminated, leaving 2.5 kOhm
    // across the source; it carries 10 / 2500 = 4 mA either way.
    two_pin("v1", "vsource", "a", "0", "v", 10.0);
    two_pin("r1", "test_r", "a", "b", "r", 1000.0);
    two_pin("r2", "test_r", "b", "0", "r", 3000.0);
    two_pin("r3", "test_r", "b", "0", "r", 3000.0);
    finish_expansion();
    c.run_network_reduction();
    EXPECT_EQ(fc.get_topology_graph().get_num_devices(), 2U);
    for (char const* name : {"r1", "r2", "r3"})
        EXPECT_EQ(c.find_device(name), nullptr) << name;
    ASSERT_NE(c.find_device("v1"), nullptr);
    ASSERT_TRUE(c.preprocess());
    c.create_internal_nodes();
    ASSERT_EQ(c.topology_check(), 0);
    ASSERT_TRUE(c.stamp_devices());
    ASSERT_TRUE(c.stamp_matrices());
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.init_matrix(solver, false));
    voltaic::solver::linsys system;
    system.jacobian = &solver;
    voltaic::solver::results r(1, 1);
    r.size = c.equation_count;
    r.allocate_solution_mem();
    voltaic::newton::newton_op n(r);
    n.init(&c, &system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    ASSERT_TRUE(n.loop());
    EXPECT_NEAR(r.solutions[0][index_of("a")], 10.0, 10.0 * 1e-12);
    EXPECT_NEAR(std::fabs(r.solutions[0][index_of("v1.branch")]), 4e-3, 4e-3 * 1e-12);
}

TEST_F(setup,
       the_node_and_capacitance_tables_are_published_and_a_capacitance_over_capmax_is_an_error) {
    two_pin("v1", "vsource", "a", "0", "v", 1.0);
    two_pin("r1", "test_g", "a", "b", "g", 1e-3);
    two_pin("c1", "test_c", "b", "0", "c", 3e-12);
    opts().set_option_as<bool>("cap", true);
    opts().set_option_as<bool>("node", true);
    opts().set_option_as<double>("capmax", 2.5e-12);
    set_up();
    std::vector<voltaic::output::capacitance_listing> caps;
    std::vector<std::string> titles;
    std::vector<voltaic::output::node_table_listing> nodes;
    std::vector<boost::signals2::connection> links;
    links.push_back(voltaic::output::events::nsNodeCapacitance.connect(
        [&](voltaic::output::capacitance_listing* t, std::string const* title, double capmax) {
            caps.push_back(*t);
            titles.push_back(*title);
            EXPECT_EQ(capmax, 2.5e-12);
        }));
    links.push_back(voltaic::output::events::nsNodeTable.connect(
        [&](voltaic::output::node_table_listing* t, bool is_change, std::uint64_t change) {
            nodes.push_back(*t);
            EXPECT_TRUE(is_change);
            EXPECT_EQ(change, 2U);
        }));
    voltaic_test::message_capture messages;
    EXPECT_TRUE(c.output_cap_table("OPERATING POINT"));
    c.output_node_table(true, 2);
    for (auto& l : links)
        l.disconnect();
    ASSERT_EQ(caps.size(), 1U);
    EXPECT_EQ(titles, std::vector<std::string>{"OPERATING POINT"});
    EXPECT_NEAR(caps[0].at("b"), 3e-12, 1e-24);
    ASSERT_EQ(messages.seen.size(), 1U);
    EXPECT_EQ(messages.lines()[0].rfind("vlt/error ANAL-14 ", 0), 0U) << messages.lines()[0];
    ASSERT_EQ(nodes.size(), 1U);
    std::set<std::pair<std::string, std::set<std::string>>> const expected{{"a", {"r1", "v1"}},
                                                                           {"b", {"c1", "r1"}}};
    std::set<std::pair<std::string, std::set<std::string>>> named;
    for (auto const& entry : nodes[0])
        if (entry.first != "0")
            named.insert(entry);
    EXPECT_EQ(named, expected);

    // Within the limit the table is still published, and no error is sent.
    opts().set_option_as<double>("capmax", 1e-9);
    voltaic_test::message_capture quiet;
    EXPECT_FALSE(c.output_cap_table("OPERATING POINT"));
    EXPECT_TRUE(quiet.seen.empty());
}

// The matrix set-up of RC meshes of about 10^3, 10^4 and 10^5 nodes (a source at one corner,
// a conductance to each neighbour, a capacitance to ground at every node, and from every tenth
// node a conductance to one bus node, whose row holds a tenth of the nodes): what it visits,
// counted in its own loops (the stamps walked, the entries inserted, sorted and mapped, the
// store places read while binding, the node records read), grows with the circuit, at
// most 15 times per 10 times the nodes. A per-entry search through a list, a sort that is not
// linear in its positions or a walk over every node per device would pass that bound.
TEST_F(setup, the_matrix_set_up_work_grows_with_the_mesh_and_no_faster) {
    struct mesh_work {
        std::uint64_t nodes;
        circuit::setup_work work;
    };
    std::vector<mesh_work> sizes;
    for (int const side : {32, 100, 316}) {
        SCOPED_TRACE(side);
        granite::circuit::flattened mesh;
        circuit solver;
        use(mesh, solver);
        auto const name = [](int i, int j) {
            return "m" + std::to_string(i) + "_" + std::to_string(j);
        };
        two_pin("v1", "vsource", "in", "0", "v", 1.0);
        two_pin("rs", "test_g", "in", name(0, 0), "g", 1e-3);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                std::string const at = name(i, j);
                std::string const tag = std::to_string(i) + "_" + std::to_string(j);
                two_pin("c" + tag, "test_c", at, "0", "c", 1e-12);
                if ((i * side + j) % 10 == 0)
                    two_pin("rb" + tag, "test_g", at, "bus", "g", 1e-6);
                if (i + 1 < side)
                    two_pin("rv" + tag, "test_g", at, name(i + 1, j), "g", 1e-3);
                if (j + 1 < side)
                    two_pin("rh" + tag, "test_g", at, name(i, j + 1), "g", 1e-3);
            }
        solver_test::finish_expansion(mesh);
        ASSERT_TRUE(solver.preprocess());
        solver.create_internal_nodes();
        ASSERT_EQ(solver.topology_check(), 0);
        ASSERT_TRUE(solver.stamp_devices());
        ASSERT_TRUE(solver.stamp_matrices());
        sizes.push_back({solver.num_nodes(), solver.work});
        // Every entry was bound: each stamp visited, each store entry at least once.
        EXPECT_GE(solver.work.probes,
                  static_cast<std::uint64_t>(solver.ija_linear_static.nonzeros));
        EXPECT_GE(solver.work.nodes, solver.num_nodes());
    }
    using field = std::uint64_t circuit::setup_work::*;
    struct counted {
        char const* what;
        field count;
    };
    for (std::size_t k = 1; k < sizes.size(); ++k) {
        double const grown = static_cast<double>(sizes[k].nodes) / sizes[k - 1].nodes;
        for (counted const row : {counted{"stamps", &circuit::setup_work::stamps},
                                  counted{"entries", &circuit::setup_work::entries},
                                  counted{"probes", &circuit::setup_work::probes},
                                  counted{"nodes", &circuit::setup_work::nodes}}) {
            SCOPED_TRACE(std::string(row.what) + " from " + std::to_string(sizes[k - 1].nodes) +
                         " to " + std::to_string(sizes[k].nodes) + " nodes");
            auto const before = sizes[k - 1].work.*row.count;
            auto const after = sizes[k].work.*row.count;
            ASSERT_GT(before, 0U);
            EXPECT_LE(static_cast<double>(after) / before, 1.5 * grown);
        }
    }
}

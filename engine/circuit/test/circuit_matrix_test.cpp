// The solver circuit's store assembly and matrix ordering on fixture flattened circuits whose
// entries a test conductance "device" (the fixture) reserves: closed-form solutions, the
// stamp check, the damping, Norton circuits, ordering failures and the fill-in retry, and the
// hypergraph partitioning.
#include "voltaic/solver/circuit.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/simulation/option_table.h"

#include "granite/circuit/flattened/flattened.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"
#include "osprey/os/os.h"
#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

using granite::circuit::id;
using granite::circuit::node;
using voltaic::solver::circuit;
namespace fs = std::filesystem;

namespace {

// A flattened circuit of n nodes ("0", "n1" ...) and the solver circuit over it; conductances
// and currents are value slots the fixture owns, as a device owns its own.
class fixture : public ::testing::Test {
protected:
    void SetUp() override { circuit::reset_matrix_counters(); }
    void make_nodes(std::uint64_t n) {
        auto& nets = fc.get_names().get_map(id::evNet);
        for (std::uint64_t i = 1; i < n; ++i)
            fc.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        c.fc = &fc;
        c.input.gmin = 1e-12;
    }
    // Two nodes, each with 1 S to ground, assembled, with their right-hand side's loaders.
    void two_grounded_nodes_with_rhs_loaders() {
        make_nodes(3);
        conductance(1, 0, 1.0);
        conductance(2, 0, 1.0);
        assemble();
        c.create_node_vectors();
        c.setup_static_rhs_pairs_loader();
        c.setup_dynamic_rhs_pairs_loader();
    }
    // A resistor between a and b (0 is ground), kind 0.
    void conductance(std::uint64_t a, std::uint64_t b, double g) {
        slots.push_back(g);
        c.entries.get_quartet(a, b, a, b, &slots.back(), voltaic::stamp_id::linear_static);
    }
    void capacitor(std::uint64_t a, std::uint64_t b, double cap) {
        slots.push_back(cap);
        c.entries.get_quartet(a, b, a, b, &slots.back(), voltaic::stamp_id::linear_dynamic);
    }
    // Builds the stores as the set-up does for the lists used here.
    void assemble() {
        ASSERT_TRUE(c.check_stamps());
        c.stamp_ija(c.entries.linear_static, c.ija_linear_static);
        c.stamp_ija(c.entries.linear_dynamic, c.ija_linear_dynamic);
        c.create_gdamp_dial(); // the stores hold the slot values they were built with
    }

    voltaic_test::option_guard options;
    granite::circuit::flattened fc;
    circuit c;
    std::deque<double> slots; // stable addresses
};

} // namespace

TEST_F(fixture, a_new_circuit_holds_nothing_and_reports_an_empty_server) {
    EXPECT_EQ(c.fc, nullptr);
    EXPECT_EQ(c.sim_interface, nullptr);
    EXPECT_FALSE(c.graph || c.partitioner || c.parts_map || c.partitioned_matrix);
    EXPECT_FALSE(c.rhs_vector || c.abs_rhs_vector || c.charge_rhs_vector);
    EXPECT_EQ(c.temperature, 100.0);
    EXPECT_FALSE(c.partial_load);
    EXPECT_EQ(c.input.analysis_kind, 9);
    EXPECT_EQ(c.ic_languages, (std::vector<granite::language::et_id>{
                                  granite::language::evIdVoltaic3, granite::language::evIdPspice,
                                  granite::language::evIdIsspice}));
    osprey::mem_info report("circuit");
    c.extract_mem_usage(report);
    ASSERT_NE(report.find_member("sim_interface"), nullptr);
    EXPECT_EQ(report.find_member("sim_interface")->get_size(), 0u);
    EXPECT_NE(report.find_member("matrix")->find_member("ija"), nullptr);
    EXPECT_GE(report.get_size(), sizeof(circuit));
}

TEST_F(fixture, a_divider_orders_and_solves_to_its_closed_form) {
    make_nodes(3);
    conductance(1, 2, 1e-3); // 1 kOhm
    conductance(2, 0, 5e-4); // 2 kOhm
    assemble();
    for (bool on_copy : {true, false}) {
        SCOPED_TRACE(on_copy);
        osprey::options::instance().set_option_as<bool>("cml::fs", on_copy);
        voltaic::matrix::asmp solver;
        voltaic_test::message_capture cap;
        ASSERT_TRUE(c.reorder_matrix(solver, false));
        // The in-place ordering always reports its statistics; the copy only with "cml::stats".
        EXPECT_EQ(cap.lines().size(), on_copy ? 0u : 1u);
        if (!on_copy) {
            EXPECT_EQ(cap.seen[0].id, "SOLVER-2");
        }
        // 1 mA into node 1: V1 = 3 V, V2 = 2 V.
        std::vector<double> b{0.0, 1e-3, 0.0};
        solver.solve(b.data());
        EXPECT_NEAR(b[1], 3.0, 1e-9);
        EXPECT_NEAR(b[2], 2.0, 1e-9);
    }
}

TEST_F(fixture, the_stamp_check_names_unreached_nodes_and_refuses_foreign_ones) {
    make_nodes(4);
    conductance(1, 0, 1.0);
    double g = 1.0;
    c.entries.get_singleton(2, 3, &g, voltaic::stamp_id::linear_static); // node 3 only as a column
    voltaic_test::message_capture cap;
    EXPECT_TRUE(c.check_stamps());
    EXPECT_TRUE(cap.lines().empty());

    circuit other;
    other.fc = &fc;
    other.entries.get_singleton(1, 1, &g, voltaic::stamp_id::linear_static);
    EXPECT_FALSE(other.check_stamps());
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"vlt/error INTERNAL-7 2|n2", "vlt/error INTERNAL-7 3|n3"}));

    circuit beyond;
    beyond.fc = &fc;
    beyond.entries.get_singleton(7, 7, &g, voltaic::stamp_id::linear_static);
    cap.seen.clear();
    EXPECT_FALSE(beyond.check_stamps());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error INTERNAL-6"});
}

TEST_F(fixture,
       singular_and_failed_orderings_name_their_node_and_leave_debug_files_for_small_circuits) {
    auto const dir = fs::temp_directory_path() / ("circuit_order_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto const old = fs::current_path();
    fs::current_path(dir);
    osprey::options::instance().set_option_as<int>("diag_damp", 0);
    for (std::uint64_t n : {300u, 301u}) {
        SCOPED_TRACE(n);
        granite::circuit::flattened f;
        auto& nets = f.get_names().get_map(id::evNet);
        for (std::uint64_t i = 1; i < n; ++i)
            f.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        circuit k;
        k.fc = &f;
        std::deque<double> g;
        for (std::uint64_t i = 1; i + 1 < n; ++i) {
            g.push_back(1.0);
            k.entries.get_quartet(i, 0, i, 0, &g.back(), voltaic::stamp_id::linear_static);
        }
        g.push_back(1.0);
        k.entries.get_singleton(n - 2, n - 1, &g.back(),
                                voltaic::stamp_id::linear_static); // column n-1 only
        ASSERT_TRUE(k.check_stamps());
        k.stamp_ija(k.entries.linear_static, k.ija_linear_static);
        k.create_gdamp_dial();
        fs::remove("jac.dat");
        fs::remove("vlt4_nodes.dat");
        {
            // The singular row gets a substitute pivot: the ordering succeeds, with a warning
            // that names the node.
            voltaic::matrix::asmp solver;
            voltaic_test::message_capture cap;
            ASSERT_TRUE(k.init_matrix(solver, false));
            ASSERT_EQ(cap.seen.size(), 1u);
            EXPECT_EQ(cap.seen[0].channel, "vlt/warning");
            EXPECT_EQ(cap.seen[0].id, "SOLVER-15");
            ASSERT_EQ(cap.seen[0].args.size(), 3u);
            EXPECT_EQ(cap.seen[0].args[0], "1");
            EXPECT_EQ(cap.seen[0].args[2], "n" + cap.seen[0].args[1]);
            EXPECT_FALSE(fs::exists("jac.dat"));
        }
        {
            // A value that is no number cannot be ordered at all.
            k.ija_linear_static.values[0] = std::nan("");
            voltaic::matrix::asmp solver;
            voltaic_test::message_capture cap;
            voltaic_test::stdout_capture out;
            EXPECT_FALSE(k.reorder_matrix(solver, false));
            ASSERT_FALSE(cap.seen.empty());
            EXPECT_EQ(cap.lines()[0], "vlt/error SOLVER-1");
            EXPECT_EQ(fs::exists("jac.dat"), n == 300);
            EXPECT_EQ(fs::exists("vlt4_nodes.dat"), n == 300);
        }
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

TEST_F(fixture, gmin_raises_only_the_damped_diagonals_below_it) {
    make_nodes(4);
    conductance(1, 0, 1e-15); // below gmin
    conductance(2, 0, 1.0);   // above it
    conductance(3, 0, 1e-15);
    fc.get_nodes().get_node_at(3)->set_type(node::evBranch); // a branch is never damped
    osprey::options::instance().set_option_as<int>("diag_damp", 2);
    assemble();
    c.input.gmin = 1e-9;
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.init_matrix(solver, false));
    EXPECT_EQ(*c.system_matrix.find_element(1, 1, false), 1e-9);
    EXPECT_EQ(*c.system_matrix.find_element(2, 2, false), 1.0);
    EXPECT_EQ(*c.system_matrix.find_element(3, 3, false), 1e-15);
    // Mode 1 damps only the nonlinear nodes: none here.
    circuit lin;
    lin.fc = &fc;
    osprey::options::instance().set_option_as<int>("diag_damp", 1);
    lin.create_gdamp_dial();
    EXPECT_EQ(lin.ija_gdamp.nonzeros, 0);
    EXPECT_NE(lin.system_matrix.find_element(2, 2, false),
              nullptr); // the diagonal exists all the same
}

TEST_F(fixture, the_jacobian_look_finds_a_bad_value_at_either_end_of_any_piece) {
    // Two long static stores, looked at as one: a value that is no number at the first or the
    // last position of any home range (and on either side of the stores' seam) is found, plain
    // and inside a region whose held threads take the ranges.
    std::uint64_t const n = 6001;
    make_nodes(n);
    for (std::uint64_t i = 1; i + 1 < n; ++i)
        conductance(i, i + 1, 1.0);
    for (std::uint64_t i = 1; i < n; ++i) {
        slots.push_back(1.0);
        c.entries.get_singleton(i, i, &slots.back(), voltaic::stamp_id::nonlinear_static);
    }
    assemble();
    c.stamp_ija(c.entries.nonlinear_static, c.ija_nonlinear_static);
    voltaic::matrix::ija& linear = c.ija_linear_static;
    voltaic::matrix::ija& nonlinear = c.ija_nonlinear_static;
    auto const stored = [](voltaic::matrix::ija const& s) {
        return static_cast<std::size_t>(s.row_starts[s.rows] - s.row_starts[0]);
    };
    std::size_t const na = stored(linear);
    std::size_t const total = na + stored(nonlinear);
    ASSERT_GE(total, 16384u); // long enough to be looked at in pieces
    auto const value = [&](std::size_t k) -> double& {
        return k < na ? linear.values[linear.row_starts[0] + k]
                      : nonlinear.values[nonlinear.row_starts[0] + k - na];
    };
    tbb::task_arena arena(4);
    for (bool const in_region : {false, true}) {
        SCOPED_TRACE(in_region ? "in a region" : "plain");
        arena.execute([&] {
            osprey::slot_region const region(in_region);
            ASSERT_EQ(osprey::slot_region::is_open_here(), in_region);
            std::size_t const parts = osprey::slot_part_count();
            std::vector<std::size_t> at = {na - 1, na};
            for (std::size_t p = 0; p < parts; ++p) {
                at.push_back(osprey::slot_range_start(p, parts, total));
                at.push_back(osprey::slot_range_start(p + 1, parts, total) - 1);
            }
            EXPECT_TRUE(c.jacobian_finite());
            for (std::size_t k : at)
                for (double bad : {std::nan(""), -std::numeric_limits<double>::infinity()}) {
                    SCOPED_TRACE(k);
                    double const kept = value(k);
                    value(k) = bad;
                    EXPECT_FALSE(c.jacobian_finite());
                    c.check_jacobian(); // walks the stores; reports nothing
                    value(k) = kept;
                }
            EXPECT_TRUE(c.jacobian_finite());
        });
    }
}

TEST_F(fixture, dynamic_entries_enter_only_with_a_positive_factor) {
    make_nodes(2);
    conductance(1, 0, 2.0);
    capacitor(1, 0, 3.0);
    assemble();
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.init_matrix(solver, false, 0.0, 0.0));
    EXPECT_EQ(*c.system_matrix.find_element(1, 1, false), 2.0);
    ASSERT_TRUE(c.init_matrix(solver, false, 0.0, 10.0));
    EXPECT_EQ(*c.system_matrix.find_element(1, 1, false), 32.0);
    std::vector<double> b{0.0, 64.0};
    solver.solve(b.data());
    EXPECT_NEAR(b[1], 2.0, 1e-12);
}

TEST_F(fixture, a_norton_set_off_the_pattern_is_added_and_loaded) {
    make_nodes(3);
    conductance(1, 0, 1.0);
    conductance(2, 0, 1.0);
    assemble();
    voltaic::solver::initial_values ic;
    ic.set_ic_voltage(2, 1, 0.5, "initial_condition", voltaic::solver::initial_values::native);
    c.build_initial_value_stamps(ic);
    ASSERT_EQ(ic.entries.norton.size(), 1u);
    EXPECT_EQ(c.system_matrix.find_element(1, 2, false), nullptr); // off the pattern
    c.setup_norton_ckts(ic.entries);
    ASSERT_NE(c.system_matrix.find_element(1, 2, false), nullptr);
    EXPECT_EQ(c.ija_norton.get_unmapped(), 0);
    EXPECT_EQ(c.norton_rhs_pairs.size(), 1u);
    // Solve with the forcing: V2 - V1 is pulled to 0.5 V through 1000 S.
    voltaic::matrix::asmp solver;
    ASSERT_TRUE(c.reorder_matrix(solver, false));
    std::vector<double> b(3, 0.0);
    for (auto* p : c.norton_rhs_pairs)
        p->load(b.data());
    solver.solve(b.data());
    double const g = 1000.0;
    // Closed form: (1+g)V1 - gV2 = -0.5g, -gV1 + (1+g)V2 = 0.5g.
    double const v2 = 0.5 * g / (1 + 2 * g);
    EXPECT_NEAR(b[2], v2, 1e-9);
    EXPECT_NEAR(b[1], -v2, 1e-9);
    // Two empty sets change nothing; clearing drops the list.
    voltaic::solver::stamps none1, none2;
    c.setup_norton_ckts(none1, none2);
    EXPECT_EQ(c.norton_rhs_pairs.size(), 1u);
    c.clear_norton_ckts();
    EXPECT_TRUE(c.norton_rhs_pairs.empty());
}

// An ordering serves the solver matrix it was made into while the pattern it was made for
// stands and every store is mapped onto that matrix; each step below is applied in turn.
TEST_F(fixture, an_ordering_holds_until_its_pattern_or_its_mapping_moves) {
    make_nodes(3);
    conductance(1, 2, 1e-3);
    conductance(2, 0, 5e-4);
    capacitor(2, 0, 1e-6);
    assemble();
    voltaic::matrix::asmp solver;
    voltaic::matrix::asmp other;
    voltaic::solver::initial_values ic;
    ic.set_ic_voltage(2, 1, 0.5, "initial_condition", voltaic::solver::initial_values::native);
    c.build_initial_value_stamps(ic);
    struct step {
        char const* why;
        std::function<void()> act;
        bool holds;
    };
    step const steps[] = {
        {"nothing ordered yet", [] {}, false},
        {"the set-up's ordering", [&] { ASSERT_TRUE(c.init_matrix(solver, false)); }, true},
        {"the stores loaded onto the system matrix", [&] { c.map_jacobian(c.system_matrix); },
         false},
        {"and mapped back, as the DC flow restores them", [&] { c.map_jacobian(solver); }, true},
        {"a Norton set, mapped onto the system matrix", [&] { c.setup_norton_ckts(ic.entries); },
         false},
        {"mapped back", [&] { c.map_jacobian(solver); }, true},
        {"ordered with the Norton set loaded",
         [&] { ASSERT_TRUE(c.reorder_matrix(solver, false)); }, true},
        {"the Norton set cleared: its conductances chose those pivots",
         [&] { c.clear_norton_ckts(); }, false},
        {"ordered again", [&] { ASSERT_TRUE(c.reorder_matrix(solver, false)); }, true},
        {"the complex ordering of the system matrix",
         [&] { ASSERT_TRUE(c.setup_complex_matrix()); }, false},
        {"mapping back does not bring the real ordering back", [&] { c.map_jacobian(solver); },
         false},
        {"ordered again", [&] { ASSERT_TRUE(c.reorder_matrix(solver, false)); }, true},
        {"a capacitance floor adds diagonals", [&] { c.fix_cl_diag(1e-15); }, false},
        {"ordered again", [&] { ASSERT_TRUE(c.reorder_matrix(solver, false)); }, true},
        {"its core released", [&] { solver.free_mem(); }, false},
    };
    for (step const& s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        EXPECT_EQ(c.holds_ordering(solver), s.holds);
        EXPECT_FALSE(c.holds_ordering(other)); // never a matrix it did not order
    }
}

namespace {

// An RC mesh of side x side nodes: 1 S between neighbours, 1e-3 S from every node to ground.
void mesh(std::uint64_t side,
          std::function<void(std::uint64_t, std::uint64_t, double)> const& add) {
    auto at = [side](std::uint64_t r, std::uint64_t k) { return r * side + k + 1; };
    for (std::uint64_t r = 0; r < side; ++r)
        for (std::uint64_t k = 0; k < side; ++k) {
            add(at(r, k), 0, 1e-3);
            if (k + 1 < side)
                add(at(r, k), at(r, k + 1), 1.0);
            if (r + 1 < side)
                add(at(r, k), at(r + 1, k), 1.0);
        }
}

} // namespace

TEST_F(fixture, a_mesh_that_hits_the_fill_limit_raises_it_with_one_warning_and_solves) {
    // The large mesh through the default path (ordering a copy), a small one in place.
    struct row {
        std::uint64_t side;
        bool on_copy;
        int fill_factor;
    };
    for (row const r : {row{316, true, 8}, row{40, false, 1}}) {
        SCOPED_TRACE(r.side);
        granite::circuit::flattened f;
        auto& nets = f.get_names().get_map(id::evNet);
        std::uint64_t const n = r.side * r.side + 1;
        for (std::uint64_t i = 1; i < n; ++i)
            f.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        circuit k;
        k.fc = &f;
        std::deque<double> g;
        mesh(r.side, [&](std::uint64_t a, std::uint64_t b, double v) {
            g.push_back(v);
            k.entries.get_quartet(a, b, a, b, &g.back(), voltaic::stamp_id::linear_static);
        });
        k.stamp_ija(k.entries.linear_static, k.ija_linear_static);
        k.create_gdamp_dial();
        osprey::options::instance().set_option_as<int>("fillctrl", r.fill_factor);
        osprey::options::instance().set_option_as<bool>("cml::fs", r.on_copy);
        voltaic::matrix::asmp solver;
        voltaic_test::message_capture cap;
        voltaic_test::stdout_capture out; // the ordering's own fill-in notes
        ASSERT_TRUE(k.init_matrix(solver, false));
        std::size_t warnings = 0;
        for (auto const& m : cap.seen)
            warnings += m.id == "SOLVER-11" ? 1 : 0;
        EXPECT_EQ(warnings, 1u);
        // Uniform injection of 1 mA per node: every node at 1 V (no current between nodes).
        std::vector<double> b(n, 1e-3);
        b[0] = 0.0;
        solver.solve(b.data());
        double worst = 0.0;
        for (std::uint64_t i = 1; i < n; ++i)
            worst = std::max(worst, std::abs(b[i] - 1.0));
        EXPECT_LT(worst, 1e-9);
    }
}

TEST_F(fixture, a_minimum_degree_pre_order_is_taken_only_when_asked_for) {
    // A mesh of 10^4 nodes, ordered in place (which always reports its fill-ins): the default
    // keeps the Markowitz search's pivots; "minimum_degree" leaves less fill, and both solve.
    std::uint64_t const side = 100;
    auto fills = [&](std::string const& ordering) {
        granite::circuit::flattened f;
        auto& nets = f.get_names().get_map(id::evNet);
        std::uint64_t const n = side * side + 1;
        for (std::uint64_t i = 1; i < n; ++i)
            f.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        circuit k;
        k.fc = &f;
        std::deque<double> g;
        mesh(side, [&](std::uint64_t a, std::uint64_t b, double v) {
            g.push_back(v);
            k.entries.get_quartet(a, b, a, b, &g.back(), voltaic::stamp_id::linear_static);
        });
        k.stamp_ija(k.entries.linear_static, k.ija_linear_static);
        k.create_gdamp_dial();
        if (!ordering.empty())
            osprey::options::instance().set_option_as<std::string>("matrix_ordering", ordering);
        osprey::options::instance().set_option_as<bool>("cml::fs", false);
        voltaic::matrix::asmp solver;
        voltaic_test::message_capture cap;
        voltaic_test::stdout_capture out;
        EXPECT_TRUE(k.init_matrix(solver, false));
        std::vector<double> b(n, 1e-3);
        b[0] = 0.0;
        solver.solve(b.data());
        double worst = 0.0;
        for (std::uint64_t i = 1; i < n; ++i)
            worst = std::max(worst, std::abs(b[i] - 1.0));
        EXPECT_LT(worst, 1e-9) << ordering;
        for (std::string const& line : cap.lines()) {
            if (line.find(" SOLVER-2 ") != std::string::npos)
                return static_cast<std::uint64_t>(std::stoull(line.substr(line.rfind('|') + 1)));
        }
        ADD_FAILURE() << "no SOLVER-2 for " << ordering;
        return std::uint64_t{0};
    };
    std::uint64_t const by_default = fills("");
    EXPECT_EQ(fills("markowitz"), by_default);
    std::uint64_t const minimum_degree = fills("minimum_degree");
    EXPECT_GT(minimum_degree, 0u);
    EXPECT_LT(minimum_degree, by_default);
}

TEST_F(fixture, auto_partitioning_needs_two_processors_and_starts_at_eight_parts) {
    constexpr std::uint64_t side = 40;
    make_nodes(side * side + 1);
    mesh(side, [this](std::uint64_t a, std::uint64_t b, double v) { conductance(a, b, v); });
    assemble();
    auto& o = osprey::options::instance();
    o.set_option_as<std::string>("cml::pms", "auto");
    o.set_option_as<bool>("cml::stats", true);
    auto const cpus = osprey::os::get_num_cpus();
    {
        osprey::os::set_num_cpus(1);
        voltaic::matrix::p_asmp solver;
        voltaic_test::stdout_capture out;
        EXPECT_FALSE(c.init_matrix(solver, true));
        EXPECT_EQ(out.text().find("hypergraph partition result"), std::string::npos);
    }
    {
        osprey::os::set_num_cpus(12);
        voltaic::matrix::p_asmp solver;
        voltaic_test::stdout_capture out;
        voltaic_test::message_capture cap;
        bool const ok = c.init_matrix(solver, true);
        std::string const text = out.text();
        if (osprey::os::get_num_cpus() >= 8) {
            // The first split tried has eight parts.
            auto const first = text.find("hypergraph partition result:");
            ASSERT_NE(first, std::string::npos);
            auto const second = text.find("hypergraph partition result:", first + 1);
            std::string const report = text.substr(
                first, second == std::string::npos ? std::string::npos : second - first);
            EXPECT_NE(report.find("Size of SubMat 7 = "), std::string::npos);
            EXPECT_EQ(report.find("Size of SubMat 8 = "), std::string::npos);
        }
        if (ok) {
            // A used split passed the cost test, and its statistics went out.
            bool stats = false;
            for (auto const& m : cap.seen)
                stats = stats || m.id == "SOLVER-2";
            EXPECT_TRUE(stats);
            std::vector<double> b(side * side + 1, 1e-3);
            b[0] = 0.0;
            solver.solve(b.data());
            EXPECT_NEAR(b[side * side / 2], 1.0, 1e-9);
        }
    }
    osprey::os::set_num_cpus(cpus);
}

TEST_F(fixture, a_split_is_accepted_by_its_cost) {
    constexpr std::uint64_t side = 30;
    make_nodes(side * side + 1);
    mesh(side, [this](std::uint64_t a, std::uint64_t b, double v) { conductance(a, b, v); });
    assemble();
    c.system_matrix.preorder();
    c.graph.reset(c.system_matrix.create_hypergraph());
    osprey::options::instance().set_option_as<bool>("cml::stats", true);
    for (std::int32_t parts : {2, 4, 8}) {
        SCOPED_TRACE(parts);
        voltaic_test::stdout_capture out;
        bool const accepted = c.partition_hypergraph(parts);
        // Recompute the cost from the report: the largest part plus the border once per part.
        std::istringstream in(out.text());
        std::string line;
        long largest = 0;
        long border = -1;
        int listed = 0;
        while (std::getline(in, line)) {
            if (line.rfind("Size of SubMat ", 0) == 0) {
                largest = std::max(largest, std::stol(line.substr(line.find(" = ") + 3)));
                ++listed;
            } else if (line.rfind("Border Size = ", 0) == 0) {
                border = std::stol(line.substr(14));
            }
        }
        ASSERT_EQ(listed, parts);
        ASSERT_GE(border, 0);
        EXPECT_EQ(accepted, largest + parts * border <= static_cast<long>(side * side + 1));
        EXPECT_EQ(static_cast<bool>(c.partitioner), accepted);
        EXPECT_TRUE(c.parts_map);
    }
    osprey::options::instance().set_option_as<bool>("cml::stats", false);
    voltaic_test::stdout_capture quiet;
    (void)c.partition_hypergraph(2);
    EXPECT_TRUE(quiet.text().empty());
}

TEST_F(fixture, the_node_list_shows_each_node_class) {
    make_nodes(4);
    fc.get_nodes().get_node_at(1)->set_type(node::evNonlinear);
    fc.get_nodes().get_node_at(2)->set_type(node::evBranch);
    fc.get_nodes().get_node_at(3)->set_type(node::evDynamic);
    std::ostringstream os;
    c.print_nodes_to_stream(os);
    EXPECT_EQ(
        os.str(),
        "Node 1 vol non sta ---> n1\nNode 2 cur lin sta ---> n2\nNode 3 vol lin dyn ---> n3\n");
    circuit empty;
    std::ostringstream none;
    empty.print_nodes_to_stream(none);
    EXPECT_TRUE(none.str().empty());
}

TEST_F(fixture, the_jacobian_dump_leaves_dynamic_entries_out_at_an_operating_point) {
    make_nodes(2);
    conductance(1, 0, 2.0);
    capacitor(1, 0, 1e-12);
    assemble();
    auto const path =
        (fs::temp_directory_path() / ("jac_" + std::to_string(::getpid()) + ".m")).string();
    c.input.analysis_kind = voltaic::devices::device_input::evOp;
    voltaic_test::stdout_capture out;
    c.output_jacobian(path);
    EXPECT_EQ(out.text(), "Outputting Jacobian matrix to file " + path + "\n");
    EXPECT_EQ(*c.system_matrix.find_element(1, 1, false), 2.0);
    c.input.analysis_kind = voltaic::devices::device_input::evTran;
    c.input.phase = voltaic::devices::device_input::evRunning;
    c.output_jacobian(path);
    EXPECT_NEAR(*c.system_matrix.find_element(1, 1, false), 2.0 + 0.2, 1e-12);
    fs::remove(path);
}

TEST_F(fixture, the_right_hand_sides_are_loaded_as_the_devices_wrote_them) {
    make_nodes(3);
    conductance(1, 0, 1.0);
    conductance(2, 0, 1.0);
    double source = 2.0;  // a source that already scaled itself
    double leak = -0.25;  // a static pair: current from 2 into 1
    double charge = 1e-3; // a dynamic pair
    c.entries.get_rhs_single(1, &source, voltaic::stamp_id::source);
    c.entries.get_rhs_pair(2, 1, &leak, voltaic::stamp_id::nonlinear_static);
    c.entries.get_rhs_pair(0, 2, &charge, voltaic::stamp_id::nonlinear_dynamic);
    assemble();
    c.create_node_vectors();
    c.setup_static_rhs_pairs_loader();
    c.setup_dynamic_rhs_pairs_loader();
    c.input.mode_flags |= voltaic::devices::device_input::evSourceScale;
    c.input.source_scale_ratio = 0.5;
    c.load_stamps_rhs();
    std::vector<double> const dc(c.rhs_vector.get(), c.rhs_vector.get() + 3);
    std::vector<double> const dc_abs(c.abs_rhs_vector.get(), c.abs_rhs_vector.get() + 3);
    // The pair takes its value out of its first node and puts it into its second.
    EXPECT_EQ(dc[1], 2.0 - 0.25);
    EXPECT_EQ(dc[2], 0.25);
    EXPECT_EQ(dc_abs[1], 2.0 + 0.25);
    EXPECT_EQ(dc_abs[2], 0.25);
    c.load_stamps_charge_rhs();
    EXPECT_EQ(c.charge_rhs[2], 1e-3);
    c.load_stamps_tran_rhs(true);
    EXPECT_EQ(std::vector<double>(c.rhs_vector.get() + 1, c.rhs_vector.get() + 3),
              std::vector<double>(dc.begin() + 1, dc.end()));
    EXPECT_EQ(std::vector<double>(c.abs_rhs_vector.get() + 1, c.abs_rhs_vector.get() + 3),
              std::vector<double>(dc_abs.begin() + 1, dc_abs.end()));
    EXPECT_EQ(c.charge_rhs[2], 1e-3);
}

// A long system (its rows loaded in parallel): every row of the DC right-hand side holds what
// its pairs put into it and every absolute sum their magnitudes, a pair's value leaving its
// first node and entering its second. Values are quarters, so every sum is exact in any order.
TEST_F(fixture, a_long_dc_right_hand_side_holds_every_pair) {
    constexpr std::uint64_t csNodes = 4001;
    make_nodes(csNodes);
    for (std::uint64_t k = 1; k < csNodes; ++k)
        conductance(k, 0, 1.0);
    std::vector<double> want(csNodes, 0.0);
    std::vector<double> want_abs(csNodes, 0.0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> quarters(-40, 40);
    std::uniform_int_distribution<std::uint64_t> node_of(0, csNodes - 1);
    for (std::uint64_t k = 0; k < 3 * csNodes; ++k) {
        std::uint64_t const from = node_of(rng);
        std::uint64_t to = node_of(rng);
        if (to == from)
            to = (to + 1) % csNodes;
        slots.push_back(0.25 * quarters(rng));
        double const v = slots.back();
        c.entries.get_rhs_pair(from, to, &slots.back(), voltaic::stamp_id::nonlinear_static);
        want[from] -= v;
        want[to] += v;
        want_abs[from] += std::fabs(v);
        want_abs[to] += std::fabs(v);
    }
    assemble();
    c.create_node_vectors();
    c.setup_static_rhs_pairs_loader();
    c.setup_dynamic_rhs_pairs_loader();
    c.load_stamps_rhs();
    for (std::uint64_t r = 1; r < csNodes; ++r) {
        ASSERT_EQ(c.rhs_vector[r], want[r]) << r;
        ASSERT_EQ(c.abs_rhs_vector[r], want_abs[r]) << r;
    }
}

// A long transient right-hand side loads its rows apart: loaded range by range, in any split
// and any order of the ranges, every row of rhs, its absolute sums and the charge rhs is what
// the whole load gives, bit for bit, over vectors that held other values before. A short
// system, partial loading and transient noise load whole.
TEST_F(fixture, a_long_transient_right_hand_side_loads_the_same_in_any_ranges_of_rows) {
    constexpr std::uint64_t csNodes = 16500;
    make_nodes(csNodes);
    for (std::uint64_t k = 1; k < csNodes; ++k)
        conductance(k, 0, 1.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<std::uint64_t> node_of(0, csNodes - 1);
    for (std::uint64_t k = 0; k < 2 * csNodes; ++k) {
        std::uint64_t const from = node_of(rng);
        std::uint64_t const to = (from + 1 + node_of(rng) % (csNodes - 1)) % csNodes;
        slots.push_back(value(rng));
        c.entries.get_rhs_pair(from, to, &slots.back(),
                               k % 2 == 0 ? voltaic::stamp_id::nonlinear_static
                                          : voltaic::stamp_id::nonlinear_dynamic);
    }
    assemble();
    c.create_node_vectors();
    c.setup_static_rhs_pairs_loader();
    c.setup_dynamic_rhs_pairs_loader();
    ASSERT_TRUE(c.loads_tran_rhs_by_rows());
    auto const vectors = [&] {
        return std::vector<std::vector<double>>{
            {c.rhs_vector.get(), c.rhs_vector.get() + csNodes},
            {c.abs_rhs_vector.get(), c.abs_rhs_vector.get() + csNodes},
            {c.charge_rhs_vector.get(), c.charge_rhs_vector.get() + csNodes}};
    };
    auto const spoil = [&] {
        for (double* v : {c.rhs_vector.get(), c.abs_rhs_vector.get(), c.charge_rhs_vector.get()})
            std::fill(v, v + csNodes, 7.0);
    };
    for (bool const with_abs : {true, false}) {
        SCOPED_TRACE(with_abs);
        spoil();
        c.load_stamps_tran_rhs(with_abs);
        auto const whole = vectors();
        // Ranges from one row to most of the system, the last past every row.
        std::vector<std::uint64_t> const cuts{0, 1, 2, 9, 4096, 4097, 12000, csNodes - 1, csNodes};
        std::vector<std::size_t> order(cuts.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::shuffle(order.begin(), order.end(), rng);
        spoil();
        for (std::size_t k : order)
            c.load_stamps_tran_rhs_rows(
                with_abs, cuts[k],
                k + 1 < cuts.size() ? cuts[k + 1] : std::numeric_limits<std::uint64_t>::max());
        auto const ranges = vectors();
        EXPECT_EQ(ranges[0], whole[0]);
        EXPECT_EQ(ranges[2], whole[2]);
        if (with_abs) {
            EXPECT_EQ(ranges[1], whole[1]);
        }
    }
    c.input.mode_flags |= voltaic::devices::device_input::evTranNoise;
    EXPECT_FALSE(c.loads_tran_rhs_by_rows());
    c.input.mode_flags &= ~voltaic::devices::device_input::evTranNoise;
    std::vector<std::int32_t> mask(csNodes, 1);
    c.set_partial(mask.data());
    EXPECT_FALSE(c.loads_tran_rhs_by_rows());
    c.unset_partial();
    EXPECT_TRUE(c.loads_tran_rhs_by_rows());
}

TEST_F(fixture, a_short_transient_right_hand_side_loads_whole) {
    two_grounded_nodes_with_rhs_loaders();
    EXPECT_FALSE(c.loads_tran_rhs_by_rows());
}

TEST_F(fixture, partial_loading_never_selects_ground) {
    two_grounded_nodes_with_rhs_loaders();
    c.setup_nonlinear_static_loader();
    c.setup_nonlinear_dynamic_loader();
    std::vector<std::int32_t> mask{1, 1, 0};
    c.set_partial(mask.data());
    EXPECT_TRUE(c.partial_load);
    EXPECT_EQ(mask, (std::vector<std::int32_t>{0, 1, 0}));
    c.unset_partial();
    EXPECT_FALSE(c.partial_load);
}

TEST_F(fixture, shunts_go_on_every_net_for_a_positive_rshunt_only) {
    make_nodes(4);
    // n1 and n2 are nets of the graph; n3 is an internal node without one.
    fc.get_topology_graph().set_not_dangling(fc.get_nodes().get_id(1));
    fc.get_topology_graph().set_not_dangling(fc.get_nodes().get_id(2));
    fc.get_nodes().get_node_at(2)->set_type(node::evDangling);
    auto& o = osprey::options::instance();
    struct row {
        double rshunt;
        bool dangling;
        std::size_t entries;
        double conductance;
    };
    row const rows[] = {
        {1e6, false, 2, 1e-6}, {-1.0, false, 0, 0.0}, {0.0, false, 0, 0.0}, {-1.0, true, 1, 0.0}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.rshunt);
        circuit k;
        k.fc = &fc;
        k.input.gmin = 1e-12;
        o.set_option_as<double>("rshunt", r.rshunt);
        o.set_option_as<bool>("allow_dangling_nets", r.dangling);
        k.add_shunts();
        EXPECT_EQ(k.entries.linear_static.size(), r.entries);
        EXPECT_EQ(k.shunt_conductance, r.conductance);
        for (auto* s : k.entries.linear_static)
            EXPECT_EQ(s->get_row1(), s->get_col1());
        if (r.dangling) {
            ASSERT_EQ(k.entries.linear_static.size(), 1u);
            EXPECT_EQ(k.entries.linear_static[0]->get_row1(), 2u);
            EXPECT_EQ(k.dangling_conductance, 1e-12);
        }
    }
}

namespace {

// Records what entries insert, in order, for the model the stores are checked against.
class recording_matrix : public voltaic::matrix::matrix {
public:
    [[nodiscard]] int rows() const override { return 0; }
    [[nodiscard]] int nonzeros() const override { return static_cast<int>(seen.size()); }
    void insert_element(int row, int col, double value) override {
        seen.push_back({row, col, value});
    }
    struct insertion {
        int row;
        int col;
        double value;
    };
    std::vector<insertion> seen;
};

} // namespace

// A list's store holds each position of its entries once, rows and then columns in increasing
// order, with the values of a repeated position summed in the order they were inserted;
// positions on ground are none, rows named only as columns stay empty, and every entry finds
// its elements in the store.
TEST_F(fixture, a_store_holds_each_position_once_in_order_with_its_values_summed_as_inserted) {
    using voltaic::stamp_id::linear_static;
    // A circuit of its own for each case, built as the fixture builds its one.
    struct bench {
        granite::circuit::flattened fc;
        circuit c;
        std::deque<double> slots;
    };
    struct store_case {
        char const* name;
        std::uint64_t nodes;
        std::function<void(bench&)> make;
    };
    auto value = [](bench& f, double v) {
        f.slots.push_back(v);
        return &f.slots.back();
    };
    std::vector<store_case> const cases = {
        {"a chain in order", 6,
         [&](bench& f) {
             for (std::uint64_t k = 1; k + 1 < 6; ++k)
                 f.c.entries.get_quartet(k, k + 1, k, k + 1, value(f, 1.0 / static_cast<double>(k)),
                                         linear_static);
             for (std::uint64_t k = 1; k < 6; ++k)
                 f.c.entries.get_singleton(k, k, value(f, 0.5), linear_static);
         }},
        {"a chain backwards, grounded ends", 6,
         [&](bench& f) {
             f.c.entries.get_quartet(5, 0, 5, 0, value(f, 2.0), linear_static);
             for (std::uint64_t k = 5; k > 1; --k)
                 f.c.entries.get_quartet(k, k - 1, k, k - 1, value(f, 3.0), linear_static);
             f.c.entries.get_quartet(0, 1, 0, 1, value(f, 4.0), linear_static);
         }},
        {"sums in insertion order", 3,
         [&](bench& f) {
             // (1 + 1e16) - 1e16 is 0 in doubles; summed the other way round it would be 1.
             f.c.entries.get_singleton(2, 1, value(f, 1.0), linear_static);
             f.c.entries.get_singleton(2, 1, value(f, 1e16), linear_static);
             f.c.entries.get_neg_singleton(2, 1, value(f, 1e16), linear_static);
             f.c.entries.get_singleton(1, 1, value(f, -0.0), linear_static);
             f.c.entries.get_singleton(2, 2, value(f, 1.0), linear_static);
         }},
        {"rows named only as columns", 10,
         [&](bench& f) {
             f.c.entries.get_row_doublet(1, 5, 7, value(f, 1.5), linear_static);
             f.c.entries.get_row_doublet(4, 9, 2, value(f, 2.5), linear_static);
             f.c.entries.get_col_doublet(3, 4, 8, value(f, 0.25), linear_static);
             f.c.entries.get_singleton(0, 6, value(f, 7.0),
                                       linear_static); // on ground: kept out of the pattern
         }},
        {"scattered and repeated", 31,
         [&](bench& f) {
             std::mt19937 rng(5);
             std::uniform_int_distribution<std::uint64_t> pick(0, 30);
             for (int k = 0; k < 400; ++k) {
                 std::uint64_t const a = pick(rng);
                 std::uint64_t const b = pick(rng);
                 if (a == b)
                     continue;
                 f.c.entries.get_quartet(a, b, a, b, value(f, 1.0 + k % 7), linear_static);
             }
         }},
    };
    for (store_case const& sc : cases) {
        SCOPED_TRACE(sc.name);
        circuit::reset_matrix_counters();
        bench f;
        auto& nets = f.fc.get_names().get_map(id::evNet);
        for (std::uint64_t i = 1; i < sc.nodes; ++i)
            f.fc.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        f.c.fc = &f.fc;
        f.c.input.gmin = 1e-12;
        sc.make(f);
        recording_matrix recorded;
        for (auto* s : f.c.entries.linear_static)
            s->insert_elements(recorded);
        std::map<std::pair<int, int>, double> expected;
        for (auto const& e : recorded.seen) {
            if (e.row <= 0 || e.col <= 0)
                continue;
            auto const [at, added] = expected.try_emplace({e.row, e.col}, e.value);
            if (!added)
                at->second += e.value;
        }
        f.c.stamp_ija(f.c.entries.linear_static, f.c.ija_linear_static);
        voltaic::matrix::ija const& store = f.c.ija_linear_static;
        ASSERT_EQ(store.size, sc.nodes);
        ASSERT_EQ(store.nonzeros, static_cast<int>(expected.size()));
        ASSERT_EQ(store.rows, expected.empty() ? 0 : expected.rbegin()->first.first);
        std::map<std::pair<int, int>, double> found;
        int previous_end = 0;
        for (int r = 1; r <= store.rows; ++r) {
            ASSERT_EQ(store.row_starts[r - 1], previous_end) << "row " << r;
            int previous_col = 0;
            for (int k = store.row_starts[r - 1]; k < store.row_starts[r]; ++k) {
                EXPECT_GT(store.col_index[k], previous_col) << "row " << r;
                previous_col = store.col_index[k];
                found[{r, store.col_index[k]}] = store.values[k];
            }
            previous_end = store.row_starts[r];
        }
        EXPECT_EQ(previous_end, store.nonzeros);
        ASSERT_EQ(found.size(), expected.size());
        for (auto const& [position, sum] : expected) {
            ASSERT_TRUE(found.count(position)) << position.first << "," << position.second;
            EXPECT_EQ(std::signbit(found[position]), std::signbit(sum));
            EXPECT_EQ(found[position], sum) << position.first << "," << position.second;
        }
        for (auto* s : f.c.entries.linear_static)
            EXPECT_TRUE(s->is_valid());
        // Each entry is bound where a search of the store binds it, the spare slot for ground
        // included: loaded alone, it writes the same values to the same places either way.
        voltaic::matrix::ija& bound = f.c.ija_linear_static;
        auto const loaded = [&bound](voltaic::solver::stamp* s) {
            std::fill(bound.values, bound.values + bound.nonzeros + 1, 0.0);
            s->load();
            return std::vector<double>(bound.values, bound.values + bound.nonzeros + 1);
        };
        for (auto* s : f.c.entries.linear_static) {
            std::vector<double> const as_bound = loaded(s);
            s->find_elements(bound);
            EXPECT_EQ(as_bound, loaded(s));
        }
    }
}

// The seven lists stamped side by side make what stamp_ija makes list after list: each store,
// the slots every entry is bound to, the system matrix's insertions in list order and the
// counts of the work done. Lists share positions, some are empty, and the largest are long
// enough to be cut into pieces by any thread.
TEST_F(fixture, the_lists_stamped_side_by_side_make_the_stores_of_one_list_after_another) {
    namespace sid = voltaic::stamp_id;
    struct bench {
        granite::circuit::flattened fc;
        circuit c;
        std::deque<double> slots;
    };
    std::uint64_t const n = 400;
    auto const make = [n](bench& f, bool with_dynamic) {
        auto& nets = f.fc.get_names().get_map(id::evNet);
        for (std::uint64_t i = 1; i < n; ++i)
            f.fc.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
        f.c.fc = &f.fc;
        auto value = [&f](double v) {
            f.slots.push_back(v);
            return &f.slots.back();
        };
        std::mt19937 rng(11);
        std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
        // Every kind on the same nodes: a position is inserted by several lists.
        std::vector<voltaic::stamp_id::et_kind> const kinds = {
            sid::linear_static,     sid::parallel_gmin, sid::nonlinear_static, sid::linear_dynamic,
            sid::nonlinear_dynamic, sid::freq_static,   sid::freq_dynamic};
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (!with_dynamic && (kinds[k] == sid::linear_dynamic || kinds[k] == sid::freq_dynamic))
                continue;
            int const count = k == 0 ? 3000 : 200 * static_cast<int>(k);
            for (int e = 0; e < count; ++e) {
                std::uint64_t const a = pick(rng);
                std::uint64_t const b = pick(rng);
                double const v = 1.0 + static_cast<double>((e * 7 + static_cast<int>(k)) % 13);
                if (e % 3 == 0)
                    f.c.entries.get_singleton(a, a, value(v), kinds[k]);
                else
                    f.c.entries.get_quartet(a, b, a, b, value(v), kinds[k]);
            }
        }
    };
    auto const stores = [](circuit& of) {
        return std::vector<std::pair<std::vector<voltaic::solver::stamp*>*, voltaic::matrix::ija*>>{
            {&of.entries.linear_static, &of.ija_linear_static},
            {&of.entries.parallel_gmin, &of.ija_parallel_gmin},
            {&of.entries.nonlinear_static, &of.ija_nonlinear_static},
            {&of.entries.linear_dynamic, &of.ija_linear_dynamic},
            {&of.entries.nonlinear_dynamic, &of.ija_nonlinear_dynamic},
            {&of.entries.freq_static, &of.ija_freq_static},
            {&of.entries.freq_dynamic, &of.ija_freq_dynamic}};
    };
    tbb::task_arena arena(4);
    for (bool const with_dynamic : {true, false}) {
        SCOPED_TRACE(with_dynamic ? "every list" : "two lists empty");
        bench one_by_one;
        bench side_by_side;
        make(one_by_one, with_dynamic);
        make(side_by_side, with_dynamic);
        circuit& a = one_by_one.c;
        circuit& b = side_by_side.c;
        for (auto [list, store] : stores(a))
            a.stamp_ija(*list, *store);
        arena.execute([&b] { b.stamp_all_ija(); });

        auto const& ia = a.system_matrix.insertions();
        auto const& ib = b.system_matrix.insertions();
        ASSERT_EQ(ia.size(), ib.size());
        for (std::size_t k = 0; k < ia.size(); ++k) {
            ASSERT_EQ(ia[k].row, ib[k].row) << k;
            ASSERT_EQ(ia[k].col, ib[k].col) << k;
            ASSERT_EQ(ia[k].value, ib[k].value) << k;
        }
        EXPECT_EQ(a.work.stamps, b.work.stamps);
        EXPECT_EQ(a.work.entries, b.work.entries);
        EXPECT_EQ(a.work.probes, b.work.probes);

        auto const sa = stores(a);
        auto const sb = stores(b);
        for (std::size_t g = 0; g < sa.size(); ++g) {
            SCOPED_TRACE(g);
            voltaic::matrix::ija& x = *sa[g].second;
            voltaic::matrix::ija& y = *sb[g].second;
            ASSERT_EQ(x.size, y.size);
            ASSERT_EQ(x.rows, y.rows);
            ASSERT_EQ(x.nonzeros, y.nonzeros);
            if (x.nonzeros == 0)
                continue;
            EXPECT_TRUE(std::equal(x.row_starts, x.row_starts + x.rows + 1, y.row_starts));
            EXPECT_TRUE(std::equal(x.col_index, x.col_index + x.nonzeros, y.col_index));
            EXPECT_TRUE(std::equal(x.values, x.values + x.nonzeros + 1, y.values));
            // Each entry, loaded alone, writes the same slots of its store in both.
            auto const loaded = [](voltaic::matrix::ija& s, voltaic::solver::stamp* e) {
                std::fill(s.values, s.values + s.nonzeros + 1, 0.0);
                e->load();
                return std::vector<double>(s.values, s.values + s.nonzeros + 1);
            };
            std::vector<voltaic::solver::stamp*> const& la = *sa[g].first;
            std::vector<voltaic::solver::stamp*> const& lb = *sb[g].first;
            ASSERT_EQ(la.size(), lb.size());
            for (std::size_t k = 0; k < la.size(); ++k)
                ASSERT_EQ(loaded(x, la[k]), loaded(y, lb[k])) << k;
        }
    }
}

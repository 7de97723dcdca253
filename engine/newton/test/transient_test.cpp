// The transient Newton solver: integration, truncation-error estimate, result flags and
// restart data, on fixture circuits.
#include "voltaic/newton/newton_tran.h"

#include "newton_test_support.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic_test/capture.h"

#include "voltaic/newton/node_checker.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using newton_test::fixture_circuit;
using newton_test::newton_circuit;
using voltaic::newton::newton_input;
using voltaic::newton::newton_result;
using voltaic::newton::newton_tran;
using voltaic::solver::node_checker;

using TransientNewton = newton_test::NewtonTest;

// A record's bytes as the file would hold them (the store keeps the solver's in pieces).
std::string record_of(voltaic::save_restore const& store, std::string const& name) {
    std::string joined;
    std::string const* found = store.find_record(name, joined);
    return found != nullptr ? *found : std::string();
}

// 1 V through 1 kOhm (Norton form) charging 1 uF at node a: RC = 1 ms.
struct rc_circuit {
    explicit rc_circuit(double volts = 1.0, std::uint32_t flags = 0) : c({{"a", flags}}, 4) {
        c.add<newton_test::current_source>(0, 1, volts * 1e-3);
        c.add<newton_test::resistor>(1, 0, 1e-3);
        c.add<newton_test::capacitor>(1, 0, 1e-6);
        c.build();
        // An LTE tolerance that never fails unless a test sets one.
        c.lte->set_tolerances(1.0, 0.0);
        c.results.steps[0] = c.results.steps[1] = c.results.steps[2] = 1e-4;
    }
    fixture_circuit c;
};

newton_input point(std::uint64_t integration_order = 1) {
    newton_input in;
    in.mxit = 20;
    in.ordi = integration_order;
    in.ordp = 0; // the predictor is the previous point
    return in;
}

TEST_F(TransientNewton, BackwardEulerStepOfAnRcCircuit) {
    rc_circuit f;
    newton_tran t(f.c.results);
    t.init(&f.c, &f.c.system);
    newton_result const r = t.loop(point());
    EXPECT_FALSE(r.fail);
    // v1 = (v0 + h / RC) / (1 + h / RC) with v0 = 0, h / RC = 0.1.
    EXPECT_NEAR(f.c.results.solutions[0][1], 1.0 / 11.0, 1e-12);
    EXPECT_EQ(r.iters, 1U);
    EXPECT_EQ(f.c.source_updates, 1);
    // The charge of the point: q = C v.
    EXPECT_NEAR(f.c.results.charges[0][1], 1e-6 / 11.0, 1e-18);
}

TEST_F(TransientNewton, SecondOrderStepUsesTheBdf2Coefficients) {
    rc_circuit f;
    double const h = 1e-4;
    double const v1 = 0.2, v2 = 0.1;
    f.c.results.solutions[1][1] = v1;
    f.c.results.solutions[2][1] = v2;
    f.c.results.charges[1][1] = 1e-6 * v1;
    f.c.results.charges[2][1] = 1e-6 * v2;
    newton_tran t(f.c.results);
    t.init(&f.c, &f.c.system);
    newton_result const r = t.loop(point(2));
    EXPECT_FALSE(r.fail);
    EXPECT_DOUBLE_EQ(f.c.results.time_coefs[0], 3.0 / (2.0 * h));
    EXPECT_DOUBLE_EQ(f.c.results.time_coefs[1], -2.0 / h);
    EXPECT_DOUBLE_EQ(f.c.results.time_coefs[2], 1.0 / (2.0 * h));
    // C (3 v - 4 v1 + v2) / (2 h) = (1 - v) / R.
    double const c = 1e-6, g = 1e-3;
    double const expected = (g + c * (4 * v1 - v2) / (2 * h)) / (g + 3 * c / (2 * h));
    EXPECT_NEAR(f.c.results.solutions[0][1], expected, 1e-12);
}

TEST_F(TransientNewton, TruncationErrorMarginDecidesThePoint) {
    struct row {
        double abstol; // the LTE tolerance at the node
        bool fail;
        double margin;
        bool ltefree;
        char const* why;
    };
    // |x - p| = 1/11 at the node (the predictor is the previous point, 0).
    double const error = 1.0 / 11.0;
    for (auto const& t : std::vector<row>{
             {1e-4 * error, true, newton_tran::csMarginFloor, false,
              "a margin of 1e-4 is reported as the floor"},
             {0.007 * error, true, 0.007, false, "below 0.008 fails"},
             {0.009 * error, false, 0.009, false, "above 0.008 passes"},
             {2.0 * error, false, 2.0, true, "a ratio below 0.729 is free of truncation error"}}) {
        SCOPED_TRACE(t.why);
        rc_circuit f;
        f.c.lte->set_tolerances(t.abstol, 0.0);
        newton_tran n(f.c.results);
        n.init(&f.c, &f.c.system);
        newton_result const r = n.loop(point());
        EXPECT_EQ(r.fail, t.fail);
        EXPECT_EQ(r.ltef, t.fail);
        EXPECT_NEAR(r.terat, t.margin, 1e-9 * t.margin);
        EXPECT_EQ(r.ltefree, t.ltefree);
        EXPECT_EQ(r.mxlte, 1U);
        if (t.fail) {
            EXPECT_EQ(r.falind, 1U);
        }
    }
    // Without LTE nodes the margin is 1 / 0.729 and the point is free of truncation error.
    rc_circuit f;
    f.c.lte->count = 0;
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    newton_result const r = n.loop(point());
    EXPECT_DOUBLE_EQ(r.terat, 1.371742112);
    EXPECT_TRUE(r.ltefree);
    EXPECT_FALSE(r.fail);
}

TEST_F(TransientNewton, FirstUpdateAboveTheLimitFailsThePoint) {
    rc_circuit f(1000.0); // the first update is 1000 / 11 V
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    newton_result const r = n.loop(point());
    EXPECT_TRUE(r.fail);
    EXPECT_TRUE(r.updf);
    EXPECT_EQ(r.msg.rfind("delta maxed out: 90.90909090909", 0), 0U) << r.msg;
    EXPECT_NE(r.msg.find("  10"), std::string::npos) << r.msg;
    n.max_update_limit = 1e9;
    EXPECT_FALSE(n.loop(point()).fail);
}

TEST_F(TransientNewton, NanInTheSolutionFailsWithItsFlagAndMessage) {
    newton_test::cubic_circuit f(true, 4, 1e-6);
    f.c.lte->set_tolerances(1.0, 0.0);
    f.c.results.steps[0] = f.c.results.steps[1] = 1e-4;
    f.device->nan_current = true;
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    newton_result const r = n.loop(point());
    EXPECT_TRUE(r.nanf);
    EXPECT_TRUE(r.fail);
    EXPECT_EQ(r.msg, "nan in solution");
}

TEST_F(TransientNewton, LimitingDevicesExtendTheIterationLimit) {
    newton_test::cubic_circuit f(true, 4, 1e-6);
    f.c.lte->set_tolerances(1.0, 0.0);
    f.c.results.steps[0] = f.c.results.steps[1] = 1e-4;
    f.device->limiting_evaluations = 4;
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    newton_input in = point();
    in.lim = true;
    in.mxit = 3;
    newton_result const r = n.loop(in);
    // Limiting in evaluations 1 to 4 raised the limit to 100; when it stopped at iteration 5
    // the limit became min(100, 5 + 3).
    EXPECT_FALSE(r.lim); // evBeenLimited was never reported
    EXPECT_EQ(n.limiting_state, 2U);
    EXPECT_EQ(n.max_iterations, 8U);
    EXPECT_FALSE(r.inlimt);
}

// The section starts with lte_ratio and the worst node as 16 little-endian bytes; then come,
// each behind its length, the running states of the four convergence tests, the latency
// state and the nonlinear capacitance values, which a solver of the same circuit takes back once
// its tests exist. A length past the section's end is a damaged section.
TEST_F(TransientNewton, RestartSectionIsSixteenLittleEndianBytesThenTheRunningStates) {
    rc_circuit f;
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.lte_ratio = 0.375;
    n.worst_lte_node = 0x1'0000'0007ULL; // only the low 32 bits are kept
    ASSERT_FALSE(n.dx.empty());
    n.dx.back() = 0.125;
    voltaic::solver::node_checker* kcl = f.c.kcl_checker;
    ASSERT_NE(kcl, nullptr);
    kcl->own_values(); // a linear circuit's test lists no node and has no values of its own
    kcl->tolerance.back() = 2.5e-9;
    voltaic::save_restore store;
    ASSERT_TRUE(n.save(store));
    std::string const bytes = record_of(store, "_newton_tran_");
    ASSERT_GT(bytes.size(), 16U);
    double ratio = 0.0;
    std::memcpy(&ratio, bytes.data(), 8);
    EXPECT_EQ(ratio, 0.375);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 7U);
    for (int k = 9; k < 16; ++k)
        EXPECT_EQ(bytes[static_cast<std::size_t>(k)], '\0') << k;
    std::size_t at = 16;
    for (int part = 0; part < 6; ++part) {
        ASSERT_LE(at + 8, bytes.size()) << part;
        std::uint64_t length = 0;
        std::memcpy(&length, bytes.data() + at, 8);
        at += 8 + length;
    }
    EXPECT_EQ(at, bytes.size()) << "six parts fill the section";

    voltaic_test::message_capture messages;
    EXPECT_FALSE(n.save(store));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error RESTART-2 newton data"}));

    newton_tran back(f.c.results);
    ASSERT_TRUE(back.restore(store));
    EXPECT_EQ(back.lte_ratio, 0.375);
    EXPECT_EQ(back.worst_lte_node, 7U);
    EXPECT_EQ(back.result.mxlte, 7U);
    kcl->tolerance.back() = 0.0;
    back.init(&f.c, &f.c.system); // the continued run's set-up: fresh tests and updates
    ASSERT_TRUE(back.restore_running_state());
    EXPECT_EQ(back.dx.back(), 0.125);
    EXPECT_EQ(kcl->tolerance.back(), 2.5e-9);

    store.clear();
    store.set_data("_newton_tran_", bytes.substr(0, 30));
    EXPECT_FALSE(newton_tran(f.c.results).restore(store)) << "a length past the end";
}

// A capacitance between a and b that the device re-evaluates (its entry goes to the nonlinear
// capacitance matrix).
class varying_capacitor : public newton_test::test_device {
public:
    varying_capacitor(std::uint64_t a, std::uint64_t b) : a_(a), b_(b) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_quartet(a_, b_, a_, b_, &c_, voltaic::stamp_id::nonlinear_dynamic);
    }
    void evaluate(newton_test::eval_inputs const&, bool) override {}
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, b_}; }

private:
    std::uint64_t a_, b_;
    double c_ = 1e-9;
};

// The first iteration of a point with fresh KCL tolerances weighs its step by the nonlinear
// capacitances of the last Jacobian load, before the point loads its own: an interrupted run
// goes back to the values of its last accepted point, its restart section carries them, and
// the continued run's solver puts them back over what its set-up loaded; a count that is not
// this matrix's is refused.
TEST_F(TransientNewton, NonlinearCapacitancesOfTheLastLoadGoThroughTheRestartSection) {
    fixture_circuit c({{"a", 0}, {"b", 0}}, 6);
    c.add<newton_test::current_source>(0, 1, 1e-3);
    c.add<newton_test::resistor>(1, 2, 1e-3);
    c.add<newton_test::resistor>(2, 0, 1e-3);
    c.add<varying_capacitor>(1, 2);
    c.build();
    voltaic::matrix::ija* cnl = c.nonlinear_capacitance;
    ASSERT_NE(cnl, nullptr);
    ASSERT_GT(cnl->nonzeros, 0);
    auto const n_values = static_cast<std::size_t>(cnl->nonzeros);
    auto fill = [cnl, n_values](double base) {
        for (std::size_t k = 0; k < n_values; ++k)
            cnl->values[k] = base + static_cast<double>(k);
    };
    auto values = [cnl, n_values] {
        return std::vector<double>(cnl->values, cnl->values + n_values);
    };

    newton_tran n(c.results);
    n.init(&c, &c.system);
    fill(1.5e-12); // the accepted point's last load
    std::vector<double> const accepted = values();
    n.keep_running_state();
    fill(7.0e-12); // the pending point's, when the interrupt comes
    n.return_running_state();
    EXPECT_EQ(values(), accepted);

    voltaic::save_restore store;
    ASSERT_TRUE(n.save(store));
    fill(0.0); // the continued run's set-up
    newton_tran back(c.results);
    ASSERT_TRUE(back.restore(store));
    back.init(&c, &c.system);
    ASSERT_TRUE(back.restore_running_state());
    EXPECT_EQ(values(), accepted);

    // The last part with a count one more than the matrix holds.
    std::string bytes = record_of(store, "_newton_tran_");
    std::size_t const last = bytes.size() - 8 * (n_values + 1);
    std::uint64_t const wrong = n_values + 1;
    std::memcpy(bytes.data() + last, &wrong, 8);
    store.clear();
    store.set_data("_newton_tran_", bytes);
    fill(0.0);
    std::vector<double> const set_up = values();
    newton_tran cut(c.results);
    ASSERT_TRUE(cut.restore(store));
    cut.init(&c, &c.system);
    EXPECT_FALSE(cut.restore_running_state());
    EXPECT_EQ(values(), set_up) << "nothing taken from a wrong count";
}

TEST_F(TransientNewton, MissingOrShortRestartSectionsKeepTheDefaults) {
    rc_circuit f;
    for (std::size_t length : {0U, 8U, 15U}) {
        SCOPED_TRACE(length);
        voltaic::save_restore store;
        if (length > 0)
            store.set_data("_newton_tran_", std::string(length, '\x7f'));
        newton_tran n(f.c.results);
        EXPECT_TRUE(n.restore(store));
        EXPECT_EQ(n.lte_ratio, 0.0);
        EXPECT_EQ(n.worst_lte_node, 0U);
    }
}

TEST_F(TransientNewton, TraceFormsOfTheRecords) {
    newton_input in;
    in.mxit = 7;
    in.lim = true;
    std::ostringstream a;
    a << in;
    EXPECT_EQ(a.str(),
              "newton_input(tslw=0,tsup=0,last=0,mxit=7,ordp=0,ordi=0,dordp=0,dordi=0,turby=0,dis="
              "0,lim=1,"
              "dslat=0,dslte=0,ddslte=0,coupl=0,newkt=1,chkrn=0,apnrt=0,consv=0,turbo=0,dmu=0)");
    newton_result r;
    r.iters = 3;
    r.msg = "vsectol";
    std::ostringstream b;
    b << r;
    EXPECT_EQ(
        b.str(),
        "newton_result(modts=0,terat=0,ltetg=0,iters=3,mxlte=0,falind=0,hmodt=0,fail=0,ltef=0,kclf="
        "0,"
        "updf=0,nanf=0,mxitf=0,rndfa=0,dltmx=0,divrg=0,ltefree=0,lim=0,inlimt=0,msg=vsectol)");
}

TEST_F(TransientNewton, DiscontinuousNodesAreProjectedLinearly) {
    rc_circuit f;
    f.c.results.solutions[1][1] = 2.0;
    f.c.results.solutions[2][1] = 1.0;
    f.c.results.steps[0] = 2e-4;
    f.c.results.steps[1] = 1e-4;
    std::set<std::uint64_t> nodes{1};
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.discontinuous_nodes = &nodes;
    n.input.ordp = 2;
    n.input.dordp = 1;
    n.discon_nodes_projection();
    EXPECT_DOUBLE_EQ(f.c.results.prediction[1], 4.0); // (1 + 2) 2 - 2 * 1
    n.input.dordp = 0;
    n.discon_nodes_projection();
    EXPECT_DOUBLE_EQ(f.c.results.prediction[1], 2.0);
}

TEST_F(TransientNewton, LongSystemsRightHandSideInParallelPiecesGivesTheClosedForm) {
    // Enough unknowns for the right-hand side's products to be taken row by row inside its
    // parallel element pass: pairs of nodes a, b, each fed a current i of its own through
    // 1 mS to ground with 1 uF, the two joined by gc. One backward Euler step of h from 0 V
    // solves (A, -gc; -gc, A) (va, vb) = (ia, ib) with A = C / h + g + gc. Faults caught: a
    // product row shifted against the element pass, a piece without its products, rows left
    // out at the ends of the pieces or of the system.
    constexpr std::uint64_t pairs = 12000;
    double const g = 1e-3, gc = 5e-4, cap = 1e-6, h = 1e-4;
    std::vector<newton_test::node_info> nodes;
    for (std::uint64_t k = 1; k <= 2 * pairs; ++k)
        nodes.push_back({"n" + std::to_string(k), 0});
    fixture_circuit c(nodes, 4);
    auto const current = [](std::uint64_t node) {
        return 1e-3 * (1.0 + static_cast<double>(node % 97) / 97.0);
    };
    for (std::uint64_t k = 0; k < pairs; ++k) {
        std::uint64_t const a = 2 * k + 1, b = a + 1;
        for (std::uint64_t node : {a, b}) {
            c.add<newton_test::current_source>(0, node, current(node));
            c.add<newton_test::resistor>(node, 0, g);
            c.add<newton_test::capacitor>(node, 0, cap);
        }
        c.add<newton_test::resistor>(a, b, gc);
    }
    c.build();
    c.lte->set_tolerances(1.0, 0.0);
    c.results.steps[0] = c.results.steps[1] = c.results.steps[2] = h;
    tbb::global_control threads{tbb::global_control::max_allowed_parallelism, 4};
    newton_tran t(c.results);
    t.init(&c, &c.system);
    newton_result const r = t.loop(point());
    ASSERT_FALSE(r.fail);
    double const big = cap / h + g + gc, det = big * big - gc * gc;
    double worst = 0.0;
    for (std::uint64_t k = 0; k < pairs; ++k) {
        std::uint64_t const a = 2 * k + 1, b = a + 1;
        double const va = (big * current(a) + gc * current(b)) / det;
        double const vb = (big * current(b) + gc * current(a)) / det;
        worst = std::max({worst, std::fabs(c.results.solutions[0][a] - va) / va,
                          std::fabs(c.results.solutions[0][b] - vb) / vb});
    }
    EXPECT_LT(worst, 1e-9);
    // The charges of the point: q = C v at every node.
    for (std::uint64_t node : {std::uint64_t{1}, pairs, 2 * pairs})
        EXPECT_NEAR(c.results.charges[0][node], cap * c.results.solutions[0][node], 1e-18);
}

namespace {
// Counts the KCL checks whose tolerances the right-hand side's pass renewed; apart, it
// renews none there.
class counted_tran : public newton_tran {
public:
    counted_tran(voltaic::solver::results& r, bool apart) : newton_tran(r), apart_(apart) {}
    bool renews_kcl_after_rhs() override { return !apart_ && newton_tran::renews_kcl_after_rhs(); }
    void check_kcl() override {
        renewed_before += kcl_from_rhs.renewed ? 1u : 0u;
        newton_tran::check_kcl();
    }
    std::uint64_t renewed_before = 0;

private:
    bool apart_;
};

// The long system of the tests below: at each node k a current source, a resistor and a
// capacitor to ground, and whatever extra(k) adds; then built, with a step of 1e-4 s and a
// previous solution, for one point.
template <class Extra>
void build_long_system(fixture_circuit& c, std::uint64_t nodes, Extra const& extra) {
    for (std::uint64_t k = 1; k <= nodes; ++k) {
        c.add<newton_test::current_source>(0, k, 1e-3 * (1.0 + static_cast<double>(k % 89)));
        c.add<newton_test::resistor>(k, 0, 1e-3);
        c.add<newton_test::capacitor>(k, 0, 1e-6 * (1.0 + static_cast<double>(k % 7)));
        extra(k);
    }
    c.build();
    c.lte->set_tolerances(1.0, 0.0);
    c.results.steps[0] = c.results.steps[1] = c.results.steps[2] = 1e-4;
    for (std::uint64_t k = 1; k <= nodes; ++k)
        c.results.solutions[1][k] = 1e-3 * static_cast<double>(k % 13);
}
} // namespace

// A long system whose capacitors also join nodes half the system apart (rows of different
// parallel pieces): one point on one thread with the right-hand side loaded whole, and on four
// threads loaded whole or row range by row range in the element pass, with the KCL tolerances
// renewed in the right-hand side's pass or in their own, gives the same solution, charges and
// KCL tolerances, bit for bit. Faults caught: a piece's |C| v reading another piece's charge
// tolerance made differently (or not yet made), a row range loaded twice or not at all, its
// clearing lost, the tolerances renewed ahead of the rows' right-hand side or its magnitudes.
TEST_F(TransientNewton, LongSystemsKclTolerancesAndLoadsInPiecesAreTheSerialOnes) {
    constexpr std::uint64_t csNodes = 18000;
    struct outcome {
        std::vector<double> solution, charges, tolerances;
        std::uint64_t iterations = 0;
        std::uint64_t renewed_with_rhs = 0;
        std::uint64_t rows_started = 0;
    };
    auto const run = [](int threads, bool rows_apart, bool kcl_apart = true,
                        bool from_copies = false) {
        std::vector<newton_test::node_info> nodes;
        for (std::uint64_t k = 1; k <= csNodes; ++k)
            nodes.push_back({"n" + std::to_string(k)});
        fixture_circuit c(nodes, 4);
        c.rows_apart = rows_apart;
        c.rows_from_copies = from_copies;
        build_long_system(c, csNodes, [&c](std::uint64_t k) {
            if (k <= csNodes / 2)
                c.add<newton_test::capacitor>(k, k + csNodes / 2, 3e-7);
        });
        tbb::global_control limit{tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads)};
        counted_tran t(c.results, kcl_apart);
        t.init(&c, &c.system);
        t.setup_node_tolerance_source("pointlocal", "pointlocal");
        newton_result const r = t.loop(point());
        EXPECT_FALSE(r.fail);
        outcome o;
        o.renewed_with_rhs = t.renewed_before;
        o.solution.assign(c.results.solutions[0] + 1, c.results.solutions[0] + 1 + csNodes);
        o.charges.assign(c.results.charges[0] + 1, c.results.charges[0] + 1 + csNodes);
        o.tolerances.assign(c.kcl->tolerance.begin(), c.kcl->tolerance.end());
        o.iterations = t.iterations;
        o.rows_started = c.rows_started;
        return o;
    };
    outcome const serial = run(1, false);
    ASSERT_GT(serial.iterations, 0u);
    EXPECT_EQ(serial.renewed_with_rhs, 0u);
    struct mode {
        int threads;
        bool rows_apart, kcl_apart, from_copies;
    };
    for (mode const m :
         {mode{4, false, true, false}, mode{4, true, true, false}, mode{4, false, false, false},
          mode{4, true, false, false}, mode{1, true, false, false}, mode{4, true, true, true},
          mode{4, true, false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << m.threads << " threads, rows apart " << m.rows_apart << ", kcl apart "
                     << m.kcl_apart << ", from copies " << m.from_copies);
        outcome const pieces = run(m.threads, m.rows_apart, m.kcl_apart, m.from_copies);
        EXPECT_EQ(pieces.iterations, serial.iterations);
        EXPECT_EQ(pieces.solution, serial.solution);
        EXPECT_EQ(pieces.charges, serial.charges);
        EXPECT_EQ(pieces.tolerances, serial.tolerances);
        // The point takes new tolerances (newkt): every iteration's check renews them.
        EXPECT_EQ(pieces.renewed_with_rhs, m.kcl_apart ? 0u : serial.iterations);
        // Each pass of row loads starts after the evaluation it loads (copies refreshed).
        EXPECT_EQ(pieces.rows_started, m.rows_apart ? serial.iterations : 0u);
    }
}

// A long system's point on one thread and on four, where the update test's tolerances and the
// truncation estimate's may be renewed in the update's own pass: after a point that ends before
// the test (a NaN in the solution, an update over its limit, a truncation error over its
// tolerance, or devices limiting), after a return to the kept state and after a point that
// converges, both checkers' tolerances and running states, the estimate, the solution and the
// outcome are the serial ones. Faults caught: a renewal kept whatever the point's end, its
// tolerances, its failing node or its worst node made differently.
TEST_F(TransientNewton, LongSystemsUpdateTestsAfterEveryEndOfAPointAreTheSerialOnes) {
    constexpr std::uint64_t csNodes = 18000;
    enum et_end : std::uint8_t { converges, insane, maxed, lte, limiting };
    struct record {
        std::vector<double> tolerances;
        std::vector<std::uint64_t> solution; // bits: a NaN equals itself
        std::string state;
        std::vector<double> lte_tolerances;
        std::string lte_state;
        std::array<std::uint64_t, 3> estimate{}; // bits of the ratio and error, the worst node
        bool fail = false;
        std::uint64_t iterations = 0;
    };
    auto const run = [](int threads, et_end end) {
        std::vector<newton_test::node_info> nodes;
        for (std::uint64_t k = 1; k <= csNodes; ++k)
            nodes.push_back({"n" + std::to_string(k)});
        fixture_circuit c(nodes, 4);
        newton_test::cubic* odd = nullptr;
        build_long_system(c, csNodes, [&c, &odd](std::uint64_t k) {
            if (k % 1000 == 7)
                odd = &c.add<newton_test::cubic>(k, 1e-4);
        });
        tbb::global_control limit{tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads)};
        newton_tran t(c.results);
        t.init(&c, &c.system);
        t.setup_node_tolerance_source("pointlocal", "pointlocal");
        // Tolerances of an earlier point, kept; the estimate's relative to the prediction.
        std::vector<double> earlier(csNodes + 1, 0.5);
        c.lte->set_tolerances(1.0, 1e-3);
        for (node_checker* k : {c.node_upd.get(), c.lte.get()}) {
            k->update_reference(earlier.data());
            k->keep_running();
        }
        if (end == insane)
            odd->nan_current = true;
        else if (end == maxed)
            t.max_update_limit = 1e-6;
        else if (end == lte)
            c.lte->set_tolerances(1e-18, 0.0);
        else if (end == limiting)
            odd->limiting_evaluations = 1;
        std::vector<record> records;
        auto const note = [&](newton_result const& r) {
            std::vector<std::uint64_t> bits;
            for (std::uint64_t k = 0; k <= csNodes; ++k)
                bits.push_back(std::bit_cast<std::uint64_t>(c.results.solutions[0][k]));
            records.push_back(
                {c.node_upd->tolerance,
                 bits,
                 c.node_upd->running_state(),
                 c.lte->tolerance,
                 c.lte->running_state(),
                 {std::bit_cast<std::uint64_t>(t.lte_ratio),
                  std::bit_cast<std::uint64_t>(t.max_prediction_error), t.worst_lte_node},
                 r.fail,
                 t.iterations});
        };
        note(t.loop(point()));
        for (node_checker* k : {c.node_upd.get(), c.lte.get()})
            k->take_running();
        note(newton_result{});
        odd->nan_current = false;
        t.max_update_limit = 1e9;
        c.lte->set_tolerances(1.0, 1e-3);
        for (node_checker* k : {c.node_upd.get(), c.lte.get()})
            k->keep_running();
        note(t.loop(point()));
        return records;
    };
    for (et_end const end : {converges, insane, maxed, lte, limiting}) {
        SCOPED_TRACE(testing::Message() << "end " << static_cast<int>(end));
        std::vector<record> const serial = run(1, end);
        std::vector<record> const pieces = run(4, end);
        ASSERT_EQ(pieces.size(), serial.size());
        for (std::size_t k = 0; k < serial.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "record " << k);
            EXPECT_EQ(pieces[k].tolerances, serial[k].tolerances);
            EXPECT_EQ(pieces[k].state, serial[k].state);
            EXPECT_EQ(pieces[k].lte_tolerances, serial[k].lte_tolerances);
            EXPECT_EQ(pieces[k].lte_state, serial[k].lte_state);
            EXPECT_EQ(pieces[k].estimate, serial[k].estimate);
            EXPECT_EQ(pieces[k].solution, serial[k].solution);
            EXPECT_EQ(pieces[k].fail, serial[k].fail);
            EXPECT_EQ(pieces[k].iterations, serial[k].iterations);
        }
        // The point with the fault ends as its kind does, the next one converges.
        EXPECT_EQ(serial[0].fail, end != converges && end != limiting);
        EXPECT_FALSE(serial[2].fail);
    }
}

// A junction from a to ground, i = is (exp(v / vt) - 1), continued by its tangent above
// vmax as diode models bound the exponential.
class junction : public newton_test::test_device {
public:
    explicit junction(std::uint64_t a) : a_(a) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_singleton(a_, a_, &g_, voltaic::stamp_id::nonlinear_static);
        st.get_rhs_pair(a_, 0, &i_, voltaic::stamp_id::nonlinear_static);
    }
    void evaluate(newton_test::eval_inputs const& in, bool rhs_only) override {
        double const v = in.x[a_];
        double const e = std::exp(std::min(v, csVmax) / csVt);
        i_ = csIs * (e * (1.0 + std::max(v - csVmax, 0.0) / csVt) - 1.0);
        if (!rhs_only)
            g_ = csIs * e / csVt;
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, 0}; }
    static double current(double v) { return csIs * (std::exp(v / csVt) - 1.0); }
    static constexpr double csIs = 1e-14, csVt = 0.025865, csVmax = 1.0;

private:
    std::uint64_t a_;
    double g_ = 0.0, i_ = 0.0;
};

// 1 mA into a junction at a node without capacitance, from a guess 50 V in forward bias (a
// predictor that overshot a fast edge): the first evaluation's currents are some 1e6 A, the
// update tolerance from the previous point 50 mV, larger than the steps of about vt that
// Newton takes down the exponential. A point the solver declares converged must balance its
// currents at the node to the KCL tolerance of that point, not to one taken at the guess.
TEST_F(TransientNewton, ConvergedPointBalancesTheCurrentsAfterAGuessFarInForwardBias) {
    double const source = 1e-3;
    fixture_circuit c({{"a", newton_test::newton_circuit::node_nonlinear}}, 4);
    c.add<newton_test::current_source>(0, 1, source);
    c.add<junction>(1);
    c.build();
    c.lte->set_tolerances(1e9, 0.0); // an algebraic node: no truncation-error test
    c.results.steps[0] = c.results.steps[1] = c.results.steps[2] = 1e-9;
    c.results.solutions[1][1] = 50.0; // the predictor is the previous point
    newton_tran t(c.results);
    t.init(&c, &c.system);
    t.setup_node_tolerance_source("pointlocal", "pointlocal");
    t.max_update_limit = 500.0; // the analysis' bound, 10 x voltmax
    newton_input in = point();
    in.mxit = 100;
    // Coupled step control, as the analysis runs it, with the step held: the update
    // tolerances take the previous point as reference too.
    in.coupl = true;
    in.tslw = in.tsup = 1e-9;
    newton_result const r = t.loop(in);
    ASSERT_FALSE(r.fail) << "100 iterations reach the solution";
    double const v = c.results.solutions[0][1];
    double const expected = junction::csVt * std::log1p(source / junction::csIs);
    EXPECT_NEAR(v, expected, 1e-3) << "the closed form of the junction voltage";
    double const residual = std::fabs(junction::current(v) - source);
    // reltol times the magnitudes at the node, the source's and the junction's.
    EXPECT_LT(residual, 2e-3 * source) << "KCL at the node, v = " << v;
}

TEST_F(TransientNewton, VsectolFailsAPointWhoseErrorOverTheStepIsTooLarge) {
    rc_circuit f;
    f.c.input.previous_step = 1e-3;
    newton_tran n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.vsectol = 1e-6; // 1/11 V times 1 ms is far above
    newton_result const r = n.loop(point());
    EXPECT_TRUE(r.fail);
    EXPECT_EQ(r.msg, "vsectol");
    EXPECT_FALSE(r.kclf);
}

// i = 1e-3 v^3 from a to ground, as newton_test::cubic, which at its evaluation number `at`
// either reports `value` as its current or writes `value` into the solution at node b (as a
// device holding the solution vector could). Node b holds only its conductance g, stamped in
// the Jacobian alone: nothing the right-hand side or the checks read depends on x[b].
class faulty_cubic : public newton_test::test_device {
public:
    enum et_fault { evNone, evCurrent, evSolution };
    faulty_cubic(std::uint64_t a, std::uint64_t b) : a_(a), b_(b) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_singleton(a_, a_, &g_, voltaic::stamp_id::nonlinear_static);
        st.get_rhs_pair(a_, 0, &i_, voltaic::stamp_id::nonlinear_static);
        st.get_singleton(b_, b_, &gb_, voltaic::stamp_id::nonlinear_static);
    }
    void evaluate(newton_test::eval_inputs const& in, bool rhs_only) override {
        ++evaluations;
        double const v = in.x[a_];
        i_ = 1e-3 * v * v * v;
        if (!rhs_only)
            g_ = 3e-3 * v * v;
        if (evaluations != at)
            return;
        if (fault == evCurrent)
            i_ = value;
        else if (fault == evSolution)
            const_cast<double*>(in.x)[b_] = value;
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, b_}; }
    et_fault fault = evNone;
    int at = 0;
    double value = 0.0;
    int evaluations = 0;

private:
    std::uint64_t a_, b_;
    double g_ = 0.0, i_ = 0.0, gb_ = 1e-3;
};

// A NaN or an infinity from a device, as its current or written into the solution, at any
// evaluation of a point, on one thread and in parallel pieces, fails the point with the NaN
// flag and message, whichever check finds it first: the update's scan of the sum, the KCL
// check, or the loop's finite test of a point that converged on its KCL check after that
// evaluation. Clean, the point converges on the KCL check after its last evaluation (the case
// only the finite test sees), and the point before it on its update. Faults caught: the
// finite test taken as passed after a KCL convergence, or after a point of a solver whose
// previous point converged on its update.
TEST_F(TransientNewton, NanFromADeviceAtAnyEvaluationFailsThePointOnOneAndEightThreads) {
    constexpr std::uint64_t csCells = 9000; // two unknowns each: a long system
    struct outcome {
        bool fail = false, nanf = false, kclf = false, updf = false, divrg = false;
        std::string msg;
        std::uint64_t iterations = 0;
        bool devices_current = false;
    };
    struct run_of {
        int threads;
        faulty_cubic::et_fault fault;
        int at;
        double value;
    };
    // Two points: the first clean, the second with the fault.
    auto const run = [](run_of const& r, outcome& first) {
        std::vector<newton_test::node_info> nodes;
        // Node b of each cell is linear: neither the KCL nor the update test lists it.
        for (std::uint64_t k = 1; k <= 2 * csCells; ++k)
            nodes.push_back(
                {"n" + std::to_string(k),
                 k % 2 == 1 ? std::uint32_t{newton_circuit::node_nonlinear} : std::uint32_t{0}});
        fixture_circuit c(nodes, 4);
        std::vector<faulty_cubic*> cubics;
        std::vector<newton_test::current_source*> sources;
        for (std::uint64_t k = 0; k < csCells; ++k) {
            std::uint64_t const a = 2 * k + 1;
            sources.push_back(&c.add<newton_test::current_source>(
                0, a, 1e-3 * (1.0 + static_cast<double>(k % 5))));
            c.add<newton_test::resistor>(a, 0, 1e-3);
            c.add<newton_test::capacitor>(a, 0, 1e-9);
            cubics.push_back(&c.add<faulty_cubic>(a, a + 1));
        }
        c.build();
        c.lte->set_tolerances(1.0, 0.0);
        c.results.steps[0] = c.results.steps[1] = c.results.steps[2] = 1e-6;
        tbb::global_control limit{tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(r.threads)};
        newton_tran t(c.results);
        t.init(&c, &c.system);
        t.setup_node_tolerance_source("pointlocal", "pointlocal");
        auto const point_of = [&] {
            newton_result const res = t.loop(point());
            return outcome{res.fail,
                           res.nanf,
                           res.kclf,
                           res.updf,
                           res.divrg,
                           res.msg,
                           t.iterations,
                           (t.status.flags & voltaic::newton::newton_status::devices_current) != 0};
        };
        first = point_of();
        // The first point's solution is the second's previous one; the second point's
        // sources are twice as strong.
        std::copy(c.results.solutions[0], c.results.solutions[0] + c.results.size,
                  c.results.solutions[1]);
        for (newton_test::current_source* source : sources)
            source->i_ *= 2.0;
        // A loose update test: an update passes it before the currents pass theirs.
        t.vntol = 1e-2;
        t.setup_node_tolerance_source("pointlocal", "pointlocal");
        faulty_cubic* const faulty = cubics[csCells - 2];
        faulty->evaluations = 0;
        faulty->fault = r.fault;
        faulty->at = r.at;
        faulty->value = r.value;
        return point_of();
    };
    for (int const threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        outcome first;
        outcome const clean = run({threads, faulty_cubic::evNone, 0, 0.0}, first);
        ASSERT_FALSE(first.fail);
        EXPECT_FALSE(first.devices_current) << "the first point converges on its update";
        ASSERT_FALSE(clean.fail);
        ASSERT_GE(clean.iterations, 3u);
        EXPECT_TRUE(clean.devices_current) << "the second point converges on its KCL check";
        auto const last = static_cast<int>(clean.iterations);
        double const nan = std::numeric_limits<double>::quiet_NaN();
        double const inf = std::numeric_limits<double>::infinity();
        for (auto const fault : {faulty_cubic::evCurrent, faulty_cubic::evSolution})
            for (double const value : {nan, inf, -inf})
                for (int at = 1; at <= last; ++at) {
                    SCOPED_TRACE(testing::Message()
                                 << (fault == faulty_cubic::evCurrent ? "current " : "solution ")
                                 << value << " at evaluation " << at << " of " << last);
                    outcome ignored;
                    outcome const o = run({threads, fault, at, value}, ignored);
                    EXPECT_TRUE(o.fail);
                    EXPECT_TRUE(o.nanf);
                    EXPECT_TRUE(o.divrg);
                    EXPECT_EQ(o.msg, "nan in solution");
                    EXPECT_EQ(o.iterations, static_cast<std::uint64_t>(at));
                    // Before the last evaluation the update's scan finds it; at the last, a
                    // NaN or infinite current fails the KCL test, which a solution written by
                    // the device passes: the finite test after the loop finds that one.
                    bool const by_finite_test = fault == faulty_cubic::evSolution && at == last;
                    EXPECT_EQ(o.kclf, !by_finite_test);
                    EXPECT_EQ(o.updf, at < last || by_finite_test);
                    EXPECT_EQ(o.devices_current, by_finite_test);
                }
    }
}

} // namespace

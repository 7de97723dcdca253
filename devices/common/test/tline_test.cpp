// The lossless line: at DC a pair of wires, in the small-signal solution the delay's phase,
// in the time domain its history (interpolation, seeding, pruning, corners, step bounds,
// restart records) and waves that arrive one delay later, driven here point by point through
// the solver circuit's Newton iteration; its checks and its multiplicity.
#include "xline_fixture.h"

#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <cstring>
#include <functional>

namespace {

using namespace xline_test;
using voltaic::devices::delay;
using voltaic::plugin::device::tline;

constexpr double csTol = 1e-12;
using params_list = std::vector<std::pair<std::string, double>>;

// 1 V (AC 1) behind 50 Ohm into port 1 of a 50 Ohm, 10 ns line; port 2 loaded by `load` Ohm
// (none when 0).
void matched_line(test_circuit& t, double m = 1.0, double load = 50.0,
                  std::vector<value> extra = {}) {
    t.two_pin("vs", "vsource", "s", "0", {num("dc", 1.0), num("acmag", 1.0)});
    t.two_pin("rs", "resistor", "s", "a", {num("r", 50.0)});
    std::vector<value> values{num("z0", 50.0), num("td", 10e-9), num("m", m)};
    values.insert(values.end(), extra.begin(), extra.end());
    t.add("t1", "tline", {{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}}, values);
    if (load > 0.0) {
        t.two_pin("rl", "resistor", "b", "0", {num("r", load)});
    }
}

// The fewest iterations the operating point takes with any device of the nonlinear group: a
// linear law in a nonlinear source (the relaxed start adds a pass of its own).
std::uint64_t fewest_iterations() {
    circuit u;
    u.two_pin("vs", "vsource", "s", "0", {num("dc", 1.0)});
    u.two_pin("rs", "resistor", "s", "a", {num("r", 50.0)});
    u.add("g1", "nonlinear_vccs", {{"a", "p"}, {"0", "n"}}, {}, "0.02*v(a)");
    EXPECT_TRUE(u.solve());
    return u.iterations;
}

TEST(tline, is_a_pair_of_wires_at_dc_in_the_fewest_newton_iterations) {
    // The entries agree with the residual at any m: no iteration beyond an exact Jacobian's.
    std::uint64_t const fewest = fewest_iterations();
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        circuit t;
        matched_line(t, m);
        ASSERT_TRUE(t.solve());
        EXPECT_LE(t.iterations, fewest);
        EXPECT_NEAR(t.v("a"), 0.5, csTol);
        EXPECT_NEAR(t.v("b"), 0.5, csTol);
        // m lines share the 10 mA: each one carries 10/m.
        EXPECT_NEAR(out(t, "t1", "i1"), 10e-3 / m, csTol);
        EXPECT_NEAR(out(t, "t1", "i2"), -10e-3 / m, csTol);
        EXPECT_NEAR(out(t, "t1", "ip"), 10e-3 / m, csTol);
        EXPECT_NEAR(out(t, "t1", "in"), -10e-3 / m, csTol);
        EXPECT_NEAR(out(t, "t1", "v12"), 0.0, csTol);
        EXPECT_NEAR(out(t, "t1", "p"), 0.0, csTol);
    }
}

TEST(tline, m_two_is_two_parallel_copies) {
    circuit one;
    matched_line(one, 2.0, 20.0);
    circuit two;
    matched_line(two, 1.0, 20.0);
    two.add("t2", "tline", {{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}},
            {num("z0", 50.0), num("td", 10e-9)});
    ASSERT_TRUE(one.solve());
    ASSERT_TRUE(two.solve());
    EXPECT_NEAR(one.v("b"), 20.0 / 70.0, csTol);
    EXPECT_NEAR(two.v("b"), one.v("b"), csTol);
    // Two wires in parallel at DC share the current in no fixed way: their sum is m lines'.
    EXPECT_NEAR(out(two, "t1", "i1") + out(two, "t2", "i1"), 2.0 * out(one, "t1", "i1"), csTol);
    // The port conductances and sources hold m lines.
    EXPECT_DOUBLE_EQ(one.device<tline>("t1").conductance(), 2.0 / 50.0);
}

TEST(tline, delays_the_small_signal_wave_by_its_phase) {
    // 25 MHz is a quarter period of 10 ns: the far end lags the near end by -j (m lines in
    // parallel are one line of Z0/m, matched by 50/m).
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        circuit t;
        matched_line(t, m, 50.0 / m);
        ASSERT_TRUE(t.set_up());
        auto& line = t.device<tline>("t1");
        voltaic::devices::device_input input;
        input.frequency = 25e6;
        line.evaluate_ac(nullptr, input);
        EXPECT_NEAR(line.ac_coupling().real(), 0.0, 1e-15);
        EXPECT_DOUBLE_EQ(line.ac_coupling().imag(), -m);
        EXPECT_DOUBLE_EQ(line.ac_current().imag(), m * 50.0);
        EXPECT_EQ(line.coupling(), 0.0);
        ac_solution ac(t, 25e6);
        ac.excite(engine_device(t, "vs"));
        std::vector<cplx> const x = ac.solve();
        cplx const ratio = x[t.index_of("b")] / x[t.index_of("a")];
        EXPECT_NEAR(ratio.real(), 0.0, 1e-9);
        EXPECT_NEAR(ratio.imag(), -1.0, 1e-9);
        EXPECT_NEAR(std::abs(x[t.index_of("a")]), 1.0 / (1.0 + m), 1e-9)
            << "matched: no reflection";
    }
}

TEST(tline, the_history_interpolates_a_parabola_one_delay_back) {
    delay h;
    h.delay_time = 0.5;
    h.points = {{0.0, 0.0, 0.0}, {1.0, 1.0, 2.0}, {2.0, 4.0, 8.0}};
    double first = 0.0;
    double second = 0.0;
    h.get_coefs(2.0, first, second);
    EXPECT_DOUBLE_EQ(first, 2.25);
    EXPECT_DOUBLE_EQ(second, 4.5);
    // Past three points the three around t - delay are used: cubic samples, each triple's
    // parabola differs, so the value tells which three were chosen.
    delay c;
    c.delay_time = 1.0;
    for (double t : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
        c.points.push_back({t, t * t * t, 0.0});
    }
    auto parabola = [](double x, double t0) {
        // Through (t0, t0³), (t0+1, ...), (t0+2, ...) at x.
        auto f = [](double t) { return t * t * t; };
        double const t1 = t0 + 1.0;
        double const t2 = t0 + 2.0;
        return f(t0) * (x - t1) * (x - t2) / 2.0 - f(t1) * (x - t0) * (x - t2) +
               f(t2) * (x - t0) * (x - t1) / 2.0;
    };
    struct row {
        double time;
        double t0; // first point of the triple
    };
    for (row const& r :
         {row{3.5, 1.0}, row{4.0, 1.0}, row{4.2, 2.0}, row{9.0, 3.0}, row{0.5, 0.0}}) {
        SCOPED_TRACE(r.time);
        c.get_coefs(r.time, first, second);
        EXPECT_NEAR(first, parabola(r.time - 1.0, r.t0), 1e-12);
    }
}

TEST(tline, the_history_keeps_three_points_before_its_window) {
    delay h;
    h.delay_time = 2.0;
    for (double t = 0.0; t <= 10.0; t += 1.0) {
        h.add(t, t, -t);
    }
    // Window from 8: 5, 6, 7 stay before it.
    ASSERT_EQ(h.points.size(), 6U);
    EXPECT_EQ(h.points.front().time, 5.0);
    EXPECT_EQ(h.points.back().time, 10.0);
}

// A line on four distinct nodes, set up, and a solution vector that gives the waves w2, w1.
struct bare_line {
    explicit bare_line(std::vector<value> extra = {},
                       granite::language::et_id dialect = granite::language::evIdVoltaic3) {
        std::vector<value> values{num("z0", 50.0), num("td", 1e-9)};
        values.insert(values.end(), extra.begin(), extra.end());
        t.add("t1", "tline", {{"a", "ip"}, {"c", "in"}, {"b", "op"}, {"d", "on"}}, values, {},
              dialect);
        for (char const* n : {"a", "b", "c", "d"}) {
            t.two_pin(std::string("r") + n, "resistor", n, "0", {num("r", 1e3)});
        }
        ok = t.set_up();
        x.assign(t.c.num_nodes(), 0.0);
    }
    tline& line() { return t.device<tline>("t1"); }
    double* waves(double w2, double w1) {
        x[line().node(tline::evB2)] = -w2 / 50.0;
        x[line().node(tline::evB1)] = -w1 / 50.0;
        return x.data();
    }
    void accept(double time, double w2, double w1) {
        voltaic::devices::device_input input;
        input.time = time;
        line().accept_timepoint(waves(w2, w1), input, breaks);
    }
    circuit t;
    bool ok = false;
    std::vector<double> x;
    voltaic::analysis::breakpoints breaks;
};

TEST(tline, starts_as_if_the_first_solution_had_held_for_two_delays) {
    for (double m : {1.0, 3.0}) {
        bare_line b({num("m", m)});
        ASSERT_TRUE(b.ok);
        b.accept(0.0, 0.25, -0.5);
        auto const& points = b.line().history().points;
        ASSERT_EQ(points.size(), 3U);
        EXPECT_DOUBLE_EQ(points[0].time, -2e-9);
        EXPECT_DOUBLE_EQ(points[1].time, -1e-9);
        EXPECT_DOUBLE_EQ(points[2].time, 0.0);
        for (auto const& p : points) {
            EXPECT_DOUBLE_EQ(p.first, 0.25);
            EXPECT_DOUBLE_EQ(p.second, -0.5);
        }
        voltaic::devices::device_input input;
        input.analysis_kind = voltaic::devices::device_input::evTran;
        input.phase = voltaic::devices::device_input::evRunning;
        for (double time : {0.3e-9, 1e-9}) {
            input.time = time;
            b.line().evaluate_all(b.x.data(), input);
            EXPECT_NEAR(b.line().source_1(), m * 0.25, 1e-15);
            EXPECT_NEAR(b.line().source_2(), m * -0.5, 1e-15);
            EXPECT_EQ(b.line().coupling(), 0.0);
            EXPECT_EQ(b.line().coupling_current(), 0.0);
        }
        // At time 0, and outside the stepping phase, the line is its DC self.
        for (auto const& [phase, time] :
             {std::pair{voltaic::devices::device_input::evRunning, 0.0},
              std::pair{voltaic::devices::device_input::evMatrix, 1e-9}}) {
            input.phase = phase;
            input.time = time;
            b.line().evaluate_all(b.waves(0.125, 0.0), input);
            EXPECT_DOUBLE_EQ(b.line().coupling(), m);
            EXPECT_NEAR(b.line().source_1(), m * 0.125, 1e-15);
        }
        // The right-hand-side pass reads the history and leaves the coupling entries alone.
        input.phase = voltaic::devices::device_input::evRunning;
        input.time = 0.5e-9;
        b.line().evaluate_rhs(b.x.data(), input);
        EXPECT_NEAR(b.line().source_1(), m * 0.25, 1e-15);
        EXPECT_NEAR(b.line().source_2(), m * -0.5, 1e-15);
        EXPECT_DOUBLE_EQ(b.line().coupling(), m);
    }
}

TEST(tline, a_slope_corner_schedules_a_breakpoint_one_delay_later) {
    // With the default rel 2 and abs 1e-12 no corner is ever found.
    {
        bare_line b;
        b.accept(0.0, 0.0, 0.0);
        b.accept(1e-10, 0.0, 0.0);
        b.accept(2e-10, 5.0, 0.0);
        EXPECT_TRUE(b.line().corners().empty());
        EXPECT_EQ(b.line().next_corner(), -1.0);
    }
    bare_line b({num("rel", 0.5), num("abs", 0.5)});
    b.accept(0.0, 0.0, 0.0);
    b.accept(1e-10, 0.0, 0.0);
    b.accept(2e-10, 0.0, 2e8 * 1e-10); // the slope of `second` jumps at 1e-10
    ASSERT_EQ(b.line().corners().size(), 1U);
    EXPECT_DOUBLE_EQ(b.line().corners().front(), 1e-10 + 1e-9);
    EXPECT_NEAR(b.line().next_corner(), 1.1e-9 - 2e-10, 1e-21);
    voltaic::devices::device_input input;
    auto bound = b.line().get_boundstep(input);
    EXPECT_TRUE(bound.bounded);
    EXPECT_NEAR(bound.step, 0.9e-9, 1e-21);
    EXPECT_EQ(bound.ids.count(b.line().get_id()), 1U);
    // Once the corner's time is accepted it is dropped; the delay still bounds the step.
    b.accept(b.line().corners().front(), 0.0, 0.2);
    EXPECT_TRUE(b.line().corners().empty());
    EXPECT_EQ(b.line().next_corner(), -1.0);
    bound = b.line().get_boundstep(input);
    EXPECT_TRUE(bound.bounded);
    EXPECT_DOUBLE_EQ(bound.step, 1e-9);
    // A reset empties the history, not the pending corners.
    b.accept(1.2e-9, 0.0, 0.0);
    b.accept(1.3e-9, 0.0, 0.5);
    std::size_t const pending = b.line().corners().size();
    EXPECT_GT(pending, 0U);
    b.line().reset_state();
    EXPECT_TRUE(b.line().history().points.empty());
    EXPECT_EQ(b.line().history().delay_time, 0.0);
    EXPECT_EQ(b.line().corners().size(), pending);
}

TEST(tline, the_restart_record_round_trips_and_refuses_damage) {
    bare_line b;
    b.accept(0.0, 0.25, -0.5);
    std::string const record = b.line().restart_record();
    ASSERT_EQ(record.size(), 88U);
    // Little-endian words: the delay first, then the count 3.
    EXPECT_EQ(static_cast<unsigned char>(record[8]), 3U);
    EXPECT_EQ(std::memcmp(record.data() + 9, std::string(7, '\0').data(), 7), 0);
    voltaic::devices::save_restore_return saved = b.line().save_restart_data();
    EXPECT_TRUE(saved.ok);
    ASSERT_EQ(saved.data.count(b.line().get_id()), 1U);
    EXPECT_EQ(saved.data.at(b.line().get_id()), record);

    voltaic::save_restore store;
    store.circuit_data[b.line().get_id()] = record;
    b.line().reset_state();
    ASSERT_TRUE(b.line().restore_restart_data(store));
    auto const& points = b.line().history().points;
    ASSERT_EQ(points.size(), 3U);
    EXPECT_DOUBLE_EQ(b.line().history().delay_time, 1e-9);
    EXPECT_DOUBLE_EQ(points[0].time, -2e-9);
    EXPECT_DOUBLE_EQ(points[2].second, -0.5);

    std::string huge(16, '\0');
    huge[15] = 0x10; // count 2^60
    for (std::string const& bad :
         {std::string(), record.substr(0, 87), record.substr(0, 16), huge, record + "x"}) {
        SCOPED_TRACE(bad.size());
        store.circuit_data[b.line().get_id()] = bad;
        voltaic_test::message_capture messages({"vlt/error"});
        EXPECT_FALSE(b.line().restore_restart_data(store));
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error RESTART-4 t1"});
        EXPECT_EQ(b.line().history().points.size(), 3U) << "the history read before stays";
    }
    // No record at all under the line's id.
    voltaic::save_restore empty;
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_FALSE(b.line().restore_restart_data(empty));
    EXPECT_EQ(messages.lines().size(), 1U);
}

TEST(tline, initial_values_are_the_branch_rows_right_sides) {
    bare_line b({num("icv2", 1.0), num("ici2", 0.01)});
    ASSERT_TRUE(b.ok);
    voltaic::solver::initial_values values;
    b.line().get_initial_conditions(values);
    ASSERT_EQ(values.currents.count(b.line().node(tline::evB1)), 1U);
    EXPECT_DOUBLE_EQ(values.currents.at(b.line().node(tline::evB1)).value, 1.5);
    EXPECT_DOUBLE_EQ(values.currents.at(b.line().node(tline::evB2)).value, 0.0);
    bare_line none;
    voltaic::solver::initial_values untouched;
    none.line().get_initial_conditions(untouched);
    EXPECT_TRUE(untouched.currents.empty());
}

TEST(tline, delay_from_frequency_and_tolerances_by_dialect) {
    circuit t;
    t.add("t1", "tline", {{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}}, {num("f", 1e9)});
    t.add("t2", "tline", {{"a", "ip"}, {"0", "in"}, {"c", "op"}, {"0", "on"}}, {num("td", 1e-9)},
          {}, granite::language::evIdPspice);
    t.add("t3", "tline", {{"a", "ip"}, {"0", "in"}, {"d", "op"}, {"0", "on"}}, {num("td", 1e-9)});
    ASSERT_TRUE(t.set_up());
    EXPECT_DOUBLE_EQ(t.device<tline>("t1").get_value(tline::evTd), 0.25 / 1e9);
    EXPECT_FALSE(t.device<tline>("t1").is_given(tline::evTd));
    auto& pspice = t.device<tline>("t2");
    EXPECT_TRUE(pspice.is_given(tline::evRel));
    EXPECT_TRUE(pspice.is_given(tline::evAbs));
    EXPECT_EQ(pspice.get_value(tline::evRel), 0.5);
    EXPECT_EQ(pspice.get_value(tline::evAbs), 0.5);
    auto& native = t.device<tline>("t3");
    EXPECT_FALSE(native.is_given(tline::evRel));
    EXPECT_EQ(native.get_value(tline::evRel), 2.0);
    EXPECT_EQ(native.get_value(tline::evAbs), 1e-12);
    EXPECT_THROW(static_cast<void>(native.is_given(11)), std::out_of_range);
    EXPECT_THROW(native.set_value(11, 1.0, true), std::out_of_range);
    EXPECT_GT(native.get_dev_mem_usage(), 0);
}

TEST(tline, refuses_what_is_no_line) {
    struct row {
        pins on;
        std::vector<value> values;
        std::vector<std::string> expected;
    };
    pins const apart{{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}};
    for (row const& r : std::vector<row>{
             {apart, {}, {"vlt/error TLINE-3 t1"}},
             {apart, {num("z0", 0.0)}, {"vlt/error TLINE-2 t1|z0|<= 0|0", "vlt/error TLINE-3 t1"}},
             {apart, {num("td", 0.0)}, {"vlt/error TLINE-2 t1|td|<= 0|0"}},
             {apart, {num("f", 1e9), num("nl", 0.0)}, {"vlt/error TLINE-2 t1|nl|<= 0|0"}},
             {{{"a", "ip"}, {"0", "in"}, {"a", "op"}, {"0", "on"}},
              {num("td", 1e-9)},
              {"vlt/error TLINE-1 t1"}},
             {{{"a", "ip"}, {"0", "in"}, {"0", "op"}, {"a", "on"}},
              {num("td", 1e-9)},
              {"vlt/error TLINE-1 t1"}}}) {
        circuit t;
        t.two_pin("ra", "resistor", "a", "0", {num("r", 1.0)});
        t.two_pin("rb", "resistor", "b", "0", {num("r", 1.0)});
        t.add("t1", "tline", r.on, r.values);
        voltaic_test::message_capture messages({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        EXPECT_EQ(messages.lines(), r.expected);
    }
}

// A tline model card with the given values, through the model store.
granite::circuit::model* tline_model(test_circuit& t, std::string const& name,
                                     params_list const& values, bool& ok) {
    auto& names = t.fc.get_names().get_map(granite::circuit::id::evModel);
    auto const& table = granite::circuit::devices::get_model_parameter_table("tline");
    granite::circuit::model* card = t.fc.get_models().create_model_full(names.add_name(name), 64);
    card->set_name(name);
    card->set_parameter_table(&table);
    card->set_preprocessor(granite::circuit::devices::get_model_preprocessor("tline"));
    for (auto const& [key, v] : values) {
        card->get_scope().set_param(key, v, false);
    }
    ok = card->extract_parameters(true);
    return card;
}

TEST(tline, model_values_are_checked_and_used) {
    {
        circuit t;
        voltaic_test::message_capture messages({"vlt/error"});
        bool ok = true;
        static_cast<void>(tline_model(t, "bad", {{"z0", -5.0}, {"td", 0.0}}, ok));
        EXPECT_FALSE(ok);
        auto const seen = messages.lines();
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "vlt/error TLINE-4 bad|z0|<= 0|-5"),
                  seen.end());
    }
    circuit t;
    bool ok = false;
    static_cast<void>(tline_model(t, "l75", {{"z0", 75.0}, {"td", 2e-9}}, ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(create_checked(t, "t1", "tline", {{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}},
                             {num("m", 3.0)}, "l75")
                  .state,
              granite::status::evOk);
    t.two_pin("ra", "resistor", "a", "0", {num("r", 1.0)});
    t.two_pin("rb", "resistor", "b", "0", {num("r", 1.0)});
    ASSERT_TRUE(t.set_up());
    auto& line = t.device<tline>("t1");
    EXPECT_DOUBLE_EQ(line.impedance(), 75.0);
    EXPECT_DOUBLE_EQ(line.conductance(), 3.0 / 75.0);
    EXPECT_DOUBLE_EQ(line.get_value(tline::evTd), 2e-9);
}

// The time domain through the solver circuit: at each time point the Newton iteration of the
// time-stepping phase, then the accepted point handed to the devices of "accept_timepoint".
class stepper {
public:
    stepper(test_circuit& t, std::function<double(double)> source)
        : t_(t), source_(std::move(source)) {}

    // Runs to `stop` with step h; calls `check` with each accepted time.
    bool run(double h, double stop, std::function<void(double)> const& check) {
        if (!t_.set_up() || !t_.c.stamp_matrices() || !t_.c.init_matrix(t_.matrix, false)) {
            return false;
        }
        t_.system.jacobian = &t_.matrix;
        t_.results = std::make_unique<voltaic::solver::results>(1, 1);
        t_.results->size = t_.c.equation_count;
        t_.results->allocate_solution_mem();
        auto& line = t_.device<tline>("t1");
        auto& vs = t_.device<voltaic::plugin::device::vsource>("vs");
        voltaic::analysis::breakpoints breaks;
        std::uint64_t const count = static_cast<std::uint64_t>(std::llround(stop / h));
        for (std::uint64_t k = 0; k <= count; ++k) {
            double const time = static_cast<double>(k) * h;
            vs.set_value(voltaic::plugin::device::evSrcDc, source_(time), true);
            static_cast<void>(vs.preprocess(300.15, &t_.fc));
            t_.c.input.analysis_kind = voltaic::devices::device_input::evTran;
            t_.c.input.phase = voltaic::devices::device_input::evRunning;
            t_.c.input.time = time;
            // The step never passes the line's bound.
            if (k > 0 && h > line.get_boundstep(t_.c.input).step) {
                return false;
            }
            voltaic::newton::newton_op n(*t_.results);
            n.init(&t_.c, &t_.system);
            n.setup_node_tolerance_source("pointlocal", "pointlocal");
            if (!n.loop()) {
                return false;
            }
            line.accept_timepoint(t_.results->solutions[0], t_.c.input, breaks);
            check(time);
        }
        return true;
    }

private:
    test_circuit& t_;
    std::function<double(double)> source_;
};

double ramp(double t, double start, double rise) {
    return t <= start ? 0.0 : t >= start + rise ? 1.0 : (t - start) / rise;
}

TEST(tline, an_edge_reaches_the_matched_far_end_one_delay_later) {
    circuit t;
    matched_line(t);
    stepper s(t, [](double time) { return ramp(time, 5e-9, 1e-9); });
    std::uint64_t checked = 0;
    ASSERT_TRUE(s.run(0.25e-9, 30e-9, [&](double time) {
        // Half the source at the near end now, at the far end 10 ns later; no reflection.
        EXPECT_NEAR(t.v("a"), 0.5 * ramp(time, 5e-9, 1e-9), 1e-3) << time;
        EXPECT_NEAR(t.v("b"), 0.5 * ramp(time, 15e-9, 1e-9), 1e-3) << time;
        ++checked;
    }));
    EXPECT_EQ(checked, 121U);
}

TEST(tline, m_two_carries_the_waves_of_two_parallel_copies) {
    // Two 50 Ohm lines in parallel are one 25 Ohm line: a third of the source arrives at its
    // matched 25 Ohm end one delay later.
    auto source = [](double time) { return ramp(time, 2e-9, 1e-9); };
    circuit one;
    matched_line(one, 2.0, 25.0);
    circuit two;
    matched_line(two, 1.0, 25.0);
    two.add("t2", "tline", {{"a", "ip"}, {"0", "in"}, {"b", "op"}, {"0", "on"}},
            {num("z0", 50.0), num("td", 10e-9)});
    std::vector<double> far_one;
    std::vector<double> far_two;
    stepper s1(one, source);
    ASSERT_TRUE(s1.run(0.5e-9, 20e-9, [&](double time) {
        far_one.push_back(one.v("b"));
        EXPECT_NEAR(one.v("b"), ramp(time, 12e-9, 1e-9) / 3.0, 1e-3) << time;
    }));
    // Both copies' histories advance: the stepper accepts the first line only, so the second
    // is accepted alongside it.
    voltaic::analysis::breakpoints breaks;
    stepper s2(two, source);
    ASSERT_TRUE(s2.run(0.5e-9, 20e-9, [&](double) {
        two.device<tline>("t2").accept_timepoint(two.results->solutions[0], two.c.input, breaks);
        far_two.push_back(two.v("b"));
    }));
    ASSERT_EQ(far_one.size(), far_two.size());
    for (std::size_t k = 0; k < far_one.size(); ++k) {
        EXPECT_NEAR(far_one[k], far_two[k], 1e-9) << k;
    }
}

TEST(tline, an_open_end_doubles_the_wave_from_its_arrival) {
    circuit t;
    matched_line(t, 1.0, 0.0);
    t.two_pin("rl", "resistor", "b", "0", {num("r", 1e12)});
    stepper s(t, [](double time) { return ramp(time, 0.0, 2e-9); });
    ASSERT_TRUE(s.run(0.25e-9, 40e-9, [&](double time) {
        if (time >= 12e-9) {
            EXPECT_NEAR(t.v("b"), 1.0, 1e-3) << time;
        }
        if (time <= 10e-9) {
            EXPECT_NEAR(t.v("b"), 0.0, 1e-3) << time;
        }
        // The reflection comes back to the matched source after two delays and stays there.
        if (time >= 22e-9) {
            EXPECT_NEAR(t.v("a"), 1.0, 1e-3) << time;
        }
    }));
}

TEST(tline, a_sine_into_an_open_end_stays_bounded_over_a_hundred_periods) {
    circuit t;
    matched_line(t, 1.0, 0.0);
    t.two_pin("rl", "resistor", "b", "0", {num("r", 1e12)});
    double const f = 37e6;
    stepper s(t, [f](double time) { return std::sin(2.0 * M_PI * f * time); });
    double peak = 0.0;
    // A step that does not divide the delay, so the history is interpolated.
    ASSERT_TRUE(
        s.run(0.3e-9, 100.0 / f, [&](double) { peak = std::max(peak, std::fabs(t.v("b"))); }));
    EXPECT_LE(peak, 1.01);
    EXPECT_GE(peak, 0.99);
}

} // namespace

// The assertions of the measurement store advanced together from their group's states at the
// points that only move their numbers on, against every assertion evaluating itself at every
// point (measurements::csBatchLevels off): over node signals that cross every limit several
// times, hold NaN at one point and a complex number at another, and repeat one time point,
// both ways give the same reports in the same order, the same messages, the same status at
// every point, and the same integrals and report totals to the bit.
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_integral.h"
#include "voltaic/assertions/report.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/collection.h"

#include "output_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>
#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return std::to_string(b);
}

// Everything a record says, numbers as bits.
std::string record_text(vo::assert_data const& d) {
    std::string text = d.assert_name + " at " + bits(d.sweep_value) + (d.dynamic ? " d" : " s") +
                       (d.integral ? " i" : "") + " " + d.settings_text + " " + d.integrate_check +
                       " " + d.integral_message;
    for (auto const& [name, v] : d.settings)
        text += " " + name + "=" + bits(v);
    for (auto const& [name, v] : d.results)
        text += " " + name + "=" + bits(v);
    for (auto const& [name, e] : d.integrals)
        text += " " + name + ":" + e;
    return text;
}

struct store_run {
    std::vector<std::string> records;
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> statuses; // per point: state, code
    std::vector<std::string> finals;           // integrals, report totals, final status
    std::size_t most_batched = 0;
};

// One statement: its parameters ('=' marks an expression).
using statement = std::vector<std::pair<char const*, char const*>>;

class assert_point_group : public output_test::circuit_fixture {
protected:
    // chunk: the store's csSerialLevelSize for the run (1: every list of more than one
    // measure is evaluated in tasks).
    store_run run_store(bool batched, std::size_t chunk = vo::measurements::csSerialLevelSize) {
        bool const was = vo::measurements::csBatchLevels;
        std::size_t const was_chunk = vo::measurements::csSerialLevelSize;
        vo::measurements::csBatchLevels = batched;
        vo::measurements::csSerialLevelSize = chunk;
        store_run out;
        {
            voltaic_test::message_capture seen;
            run_points(out);
            out.messages = seen.lines();
        }
        vo::measurements::csBatchLevels = was;
        vo::measurements::csSerialLevelSize = was_chunk;
        return out;
    }

    void run_points(store_run& out) {
        granite::scope accumulate;
        accumulate.set_param("accumulate", std::string("yes"), false);
        vo::report r1("r1", accumulate);
        vo::assert_factory::report_table const reports{{"r1", &r1}};
        vo::collection owner;
        vo::measurements& store = owner.measurements;
        store.circuit = circuit.get();
        std::vector<std::string> names;
        for (auto const& [name, params] : statements()) {
            vo::assert_factory f(name);
            for (auto const& [key, value] : params) {
                if (value[0] == '=')
                    f.statement_scope.set_param(key, granite::expression(value + 1), false);
                else
                    f.statement_scope.set_param(key, std::string(value), false);
            }
            vo::measure* m =
                f.create_assert({}, {vo::measure_scope::evTop, ""}, granite::scope(), reports);
            ASSERT_NE(m, nullptr) << name;
            ASSERT_FALSE(m->invalid) << name;
            store.save_measure(m);
            names.push_back(m->get_name());
        }
        ASSERT_FALSE(store.build_measure_dependencies().failed());
        granite::expression_value* v_out = store.get_node_voltage_storage("out");
        granite::expression_value* v_mid = store.get_node_voltage_storage("mid");
        ASSERT_NE(v_out, nullptr);
        ASSERT_NE(v_mid, nullptr);
        osprey::event::tracker heard;
        std::mutex records_lock; // the members evaluating themselves in tasks report from them
        heard.track(vo::events::nsAssertData.connect(
            [&out, &records_lock](osprey::id const&, vo::output_id const&, vo::assert_data* d) {
                std::string text = record_text(*d);
                std::lock_guard guard(records_lock);
                out.records.push_back(std::move(text));
            }));
        osprey::id const run("assert_group_run");
        vo::output_id const oid(1, "transient", "", voltaic::anal_id::evTran);
        double t = 0.0;
        for (int k = 0; k < 400; ++k) {
            // Uneven steps, and one repeated time point.
            if (k != 250)
                t += 1e-5 * (1.0 + 0.3 * std::sin(1.3 * k));
            v_out->set_double(0.9 * std::sin(0.05 * k) + 0.05 * std::sin(0.9 * k));
            v_mid->set_double(0.8 * std::cos(0.07 * k));
            if (k == 100)
                v_out->set_double(std::nan(""));
            if (k == 200)
                v_mid->set_complex({0.5, 0.25});
            vo::sweep_point p(oid, 1);
            p.values[0].name = "time";
            p.values[0].value = t;
            p.is_time_point = true;
            granite::status const s = store.evaluate_measures(run, oid, p);
            out.statuses.emplace_back(s.state, s.code);
            out.most_batched = std::max(out.most_batched, store.batched_measures());
        }
        granite::status const f = store.finalize_measures(run);
        out.finals.push_back("final " + std::to_string(f.state) + " " + std::to_string(f.code));
        for (auto const& name : names) {
            auto const& held = store.get_tree().measures;
            auto const at = held.find(name);
            ASSERT_NE(at, held.end()) << name;
            auto const* a = dynamic_cast<vo::assert_integral const*>(at->second);
            if (a == nullptr)
                continue;
            std::string text = name + " final=" + bits(a->final_value);
            for (auto const& [integrand, slot] : a->integral_table)
                text += " " + integrand + "=" + bits(slot.expr.integral_value);
            out.finals.push_back(text);
        }
        out.finals.push_back("r1 " + bits(r1.totals.total));
        for (auto const& [name, v] : r1.totals.name_totals)
            out.finals.push_back("r1 " + name + " " + bits(v));
    }

    static std::vector<std::pair<std::string, statement>> statements() {
        std::pair<char const*, char const*> const rep{"report", "r1"};
        std::pair<char const*, char const*> const msg{"trigger_message", "m"};
        return {
            {"m_hi",
             {{"param", "out"},
              {"trigger_max", "=0.5"},
              msg,
              {"integrate[e]", "=v(out)-0.5"},
              {"integrate_final", "=e"},
              rep}},
            {"m_band",
             {{"param", "out"},
              {"trigger_min", "=-0.3"},
              {"trigger_max", "=0.8"},
              {"trigger_level", "error"},
              msg,
              {"integrate[e]", "=v(out)"},
              {"integrate[f]", "=0.2-v(out)"},
              {"integrate_final", "=e+f"},
              rep}},
            {"x_hi",
             {{"expr", "=v(out)>0.2"},
              {"trigger_level", "warn"},
              {"integrate[e]", "=v(out)-0.2"},
              {"integrate_final", "=e"},
              rep}},
            {"x_lo",
             {{"expr", "=0.1>=v(mid)"},
              {"integrate[e]", "=v(mid)+0.1"},
              {"integrate_final", "=e"},
              {"integrate_check", "=e>1e-5"},
              {"integrate_message", "low"},
              rep}},
            {"x_check",
             {{"expr", "=v(out)>0.6"},
              {"integrate[e]", "=v(out)-0.6"},
              {"integrate_check", "=e>1e-6"},
              {"integrate_message", "big"}}},
            {"x_held",
             {{"expr", "=v(out)>0.3"},
              {"trigger_duration", "=2e-4"},
              {"integrate[e]", "=v(out)-0.3"},
              {"integrate_final", "=e"},
              rep}},
            {"x_square",
             {{"expr", "=abs(v(out))>0.7"},
              {"integrate[e]", "=v(out)*v(out)"},
              {"integrate_final", "=e"},
              rep}},
            {"mm_expr",
             {{"expr", "=v(out)"},
              {"trigger_max", "=0.45"},
              msg,
              {"integrate[e]", "=v(out)"},
              {"integrate_final", "=e"},
              rep}},
            {"p_mid", {{"param", "mid"}, {"trigger_max", "=0.4"}, msg}},
            {"e_mid", {{"expr", "=v(mid)<-0.2"}, {"trigger_level", "error"}, msg}},
            {"p_exit",
             {{"param", "mid"}, {"trigger_max", "=0.75"}, {"trigger_level", "exit"}, msg}},
        };
    }
};

TEST_F(assert_point_group, batched_states_and_own_evaluation_report_alike_to_the_bit) {
    store_run const own = run_store(false);
    EXPECT_EQ(own.most_batched, 0U);
    store_run const batched = run_store(true);
    // The states carry the plain, the min/max, expression and integral kinds between their
    // violations and inside the integral kinds' confirmed ones.
    EXPECT_GE(batched.most_batched, 6U);
    ASSERT_GT(own.records.size(), 40U) << "the signals cross the limits often";
    EXPECT_EQ(batched.records, own.records);
    EXPECT_EQ(batched.messages, own.messages);
    EXPECT_EQ(batched.statuses, own.statuses);
    EXPECT_EQ(batched.finals, own.finals);
    bool error_seen = false;
    for (auto const& [state, code] : own.statuses)
        error_seen = error_seen || code == vo::assert_base::csAssertExitCode;
    EXPECT_TRUE(error_seen) << "an error-level violation raised its status";
}

// The members handed out for their own evaluation at a point run in tasks when there are many:
// the same reports and messages (their order between assertions is the tasks' own), statuses
// and results. (One assertion alone sends messages while it evaluates, the exit level's.)
TEST_F(assert_point_group, members_evaluating_themselves_in_tasks_report_alike) {
    store_run const own = run_store(false);
    store_run const tasks = run_store(true, 1);
    EXPECT_GE(tasks.most_batched, 6U);
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(tasks.records), sorted(own.records));
    EXPECT_EQ(sorted(tasks.messages), sorted(own.messages));
    EXPECT_EQ(tasks.statuses, own.statuses);
    EXPECT_EQ(tasks.finals, own.finals);
}

} // namespace

// The assertions of the measurement store advanced together from their group's states at the
// points that only move their numbers on, against every assertion evaluating itself at every
// point (measurements::csBatchLevels off): over node signals that cross every limit several
// times, hold NaN at one point and a complex number at another, and repeat one time point,
// both ways give the same reports in the same order, the same messages, the same status at
// every point, and the same times to the bit. The integrals, report totals and results, which
// the group takes from running sums per signal, agree within 1e-12 of the largest of them.
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_integral.h"
#include "voltaic/assertions/assert_minmax.h"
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
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return std::to_string(b);
}

// A text with the figures that may differ in their last bits taken out ("#" in their place).
struct figured {
    std::string text;
    std::vector<double> figures;
    void add(std::string const& name, double v) {
        text += " " + name + "=#";
        figures.push_back(v);
    }
};

// Everything a record says, times and settings as bits, results as figures.
figured record_text(vo::assert_data const& d) {
    figured out;
    out.text = d.assert_name + " at " + bits(d.sweep_value) + (d.dynamic ? " d" : " s") +
               (d.integral ? " i" : "") + " " + d.settings_text + " " + d.integrate_check + " " +
               d.integral_message;
    for (auto const& [name, v] : d.settings)
        out.text += " " + name + "=" + bits(v);
    for (auto const& [name, v] : d.results)
        out.add(name, v);
    for (auto const& [name, e] : d.integrals)
        out.text += " " + name + ":" + e;
    return out;
}

struct store_run {
    std::vector<figured> records;
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> statuses; // per point: state, code
    std::vector<figured> finals;               // integrals, report totals, final status
    std::size_t most_batched = 0;
    bool fill_watched = false; // a point group tested node values in the store's fill
    std::size_t unwritten = 0; // points whose fill left v(mid)'s cell as it was
    std::size_t misread = 0;   // points at which another reader saw v(mid) not as solved
    // With the integrand node: the points whose fill left v(a)'s cell as it was, those of them
    // that followed a point at which x_a was not inside its violation, and how many runs of
    // consecutive points they make.
    std::size_t integrand_unwritten = 0;
    std::size_t integrand_unwritten_idle = 0;
    std::size_t integrand_unwritten_runs = 0;
};

std::vector<std::string> texts(std::vector<figured> const& v) {
    std::vector<std::string> out;
    for (auto const& f : v)
        out.push_back(f.text);
    return out;
}

// The same texts, and every figure within 1e-12 of the largest of either run (a figure that is
// no number in both is alike).
void expect_alike(std::vector<figured> const& got, std::vector<figured> const& want) {
    ASSERT_EQ(texts(got), texts(want));
    double largest = 0.0;
    for (auto const* run : {&got, &want})
        for (auto const& f : *run)
            for (double const v : f.figures)
                if (std::isfinite(v))
                    largest = std::max(largest, std::abs(v));
    double const tolerance = 1e-12 * largest;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].figures.size(), want[i].figures.size()) << got[i].text;
        for (std::size_t k = 0; k < got[i].figures.size(); ++k) {
            double const a = got[i].figures[k];
            double const b = want[i].figures[k];
            if (std::isnan(a) && std::isnan(b))
                continue;
            EXPECT_NEAR(a, b, tolerance) << got[i].text << " figure " << k;
        }
    }
}

// Two runs alike: reports, messages, statuses and results.
void expect_runs_alike(store_run const& got, store_run const& want) {
    expect_alike(got.records, want.records);
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_EQ(got.statuses, want.statuses);
    expect_alike(got.finals, want.finals);
}

// One statement: its parameters ('=' marks an expression).
using statement = std::vector<std::pair<char const*, char const*>>;

class assert_point_group : public output_test::circuit_fixture {
protected:
    bool many_ = false;
    bool at_limits_ = false; // with many_: v(out) exactly at one of the limits now and then
    // The node values reach the cells through the store's fill of a solution (but at the
    // point where v(mid) is complex), and a general check fails where a fused one does.
    bool through_fill_ = false;
    // With through_fill_: the run takes the cells from two assertions (v(out) from m_hi, v(mid)
    // from p_mid), so only measures read them, the point at which v(mid) is complex filled as
    // any other. Then another reader of v(mid): the run itself through the store, as an output
    // does, checking the value after the fill and after each point; or an assertion that
    // evaluates itself at every point.
    bool measures_only_ = false;
    // With many_ and through_fill_: limits above zero only (a constant written with a sign
    // is no constant of the lazy states), no assertion that evaluates itself at every point
    // and no complex point, so that at many points every state is lazy.
    bool all_lazy_ = false;
    bool run_reads_mid_ = false;
    bool own_mid_reader_ = false;
    // With through_fill_: v(a), filled from the solution, read only as the integrand of x_a,
    // whose trigger reads v(out) (above csIntegrandLimit, the constant in its text). No limit
    // of the group's is ever put on v(a): its watch in the fill comes and goes with x_a's
    // violations alone.
    bool integrand_node_ = false;
    static constexpr double csIntegrandLimit = 0.6;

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
        auto signal_cell = [&store](std::string const& name) -> granite::expression_value* {
            auto const& held = store.get_tree().measures;
            auto const at = held.find(name);
            auto const* a =
                at != held.end() ? dynamic_cast<vo::assert_minmax*>(at->second) : nullptr;
            return a != nullptr ? a->value : nullptr;
        };
        granite::expression_value* v_out =
            measures_only_ ? signal_cell("m_hi") : store.get_node_voltage_storage("out");
        granite::expression_value* v_mid =
            measures_only_ ? signal_cell("p_mid") : store.get_node_voltage_storage("mid");
        granite::expression_value const* seen_mid =
            run_reads_mid_ ? store.get_node_voltage_storage("mid") : nullptr;
        ASSERT_NE(v_out, nullptr);
        ASSERT_NE(v_mid, nullptr);
        // v(a)'s cell as x_a reads it, once its integrand has been evaluated (asking the store
        // for it would make the test a reader the fill always writes for).
        granite::expression_value const* v_a = nullptr;
        auto integrand_cell = [&store]() -> granite::expression_value const* {
            auto const& held = store.get_tree().measures;
            auto const at = held.find("x_a");
            auto const* a =
                at != held.end() ? dynamic_cast<vo::assert_integral const*>(at->second) : nullptr;
            return a != nullptr && a->integral_table.size() == 1
                       ? a->integral_table.begin()->second.expr.direct.cell
                       : nullptr;
        };
        auto index = [this](char const* net) {
            return circuit->get_nodes().find_node(id(net))->get_index();
        };
        std::size_t const i_out = index("out");
        std::size_t const i_mid = index("mid");
        std::size_t const i_a = index("a");
        std::vector<double> solution(std::max({i_out, i_mid, i_a}) + 1, 0.0);
        double const* const solution_data = solution.data();
        osprey::event::tracker heard;
        std::mutex records_lock; // the members evaluating themselves in tasks report from them
        heard.track(vo::events::nsAssertData.connect(
            [&out, &records_lock](osprey::id const&, vo::output_id const&, vo::assert_data* d) {
                figured text = record_text(*d);
                std::lock_guard guard(records_lock);
                out.records.push_back(std::move(text));
            }));
        osprey::id const run("assert_group_run");
        vo::output_id const oid(1, "transient", "", voltaic::anal_id::evTran);
        double t = 0.0;
        double last_out = 0.0;
        bool out_was_above = false; // v(out) above csIntegrandLimit at the point before
        bool a_was_unwritten = false;
        for (int k = 0; k < 400; ++k) {
            // Uneven steps, and one repeated time point.
            if (k != 250)
                t += 1e-5 * (1.0 + 0.3 * std::sin(1.3 * k));
            v_out->set_double(0.9 * std::sin(0.05 * k) + 0.05 * std::sin(0.9 * k));
            v_mid->set_double(0.8 * std::cos(0.07 * k));
            if (many_ && k % 40 == 20) // a jump across the whole of some bands
                v_out->set_double(-v_out->get_double());
            if (at_limits_ && k % 20 == 10) {
                // Exactly at the nearest limit above the last value (as its statement's text
                // gives it), no other limit between; strict and inclusive ones among them.
                double next = std::numeric_limits<double>::infinity();
                for (int i = 0; i < 60; ++i) {
                    double const c = std::stod(std::to_string(-0.85 + 1.7 * i / 59.0));
                    if (i % 3 != 2 && c > last_out)
                        next = std::min(next, c);
                }
                if (std::isfinite(next))
                    v_out->set_double(next);
            }
            last_out = v_out->get_double();
            if (k == 100)
                v_out->set_double(std::nan(""));
            bool const complex_point = k == 200 && !measures_only_ && !all_lazy_;
            if (complex_point)
                v_mid->set_complex({0.5, 0.25});
            bool const out_above = v_out->get_double() > csIntegrandLimit;
            if (through_fill_ && !complex_point) {
                solution[i_out] = v_out->get_double();
                solution[i_mid] = v_mid->get_double();
                solution[i_a] = 0.3 + 0.4 * std::sin(0.11 * k); // new at every point
                v_out->set_double(-7.0);                        // the fill writes them again
                v_mid->set_double(-7.0);
                store.set_node_voltage_values(&solution_data);
                out.unwritten += v_mid->get_double() == -7.0 ? 1 : 0;
                bool const a_unwritten =
                    v_a != nullptr && bits(v_a->get_double()) != bits(solution[i_a]);
                if (a_unwritten) {
                    ++out.integrand_unwritten;
                    out.integrand_unwritten_idle += out_was_above ? 0 : 1;
                    out.integrand_unwritten_runs += a_was_unwritten ? 0 : 1;
                }
                a_was_unwritten = a_unwritten;
            }
            out_was_above = out_above;
            auto misread = [&]() {
                return seen_mid != nullptr && bits(seen_mid->get_double()) != bits(solution[i_mid]);
            };
            bool misread_here = misread();
            vo::sweep_point p(oid, 1);
            p.values[0].name = "time";
            p.values[0].value = t;
            p.is_time_point = true;
            granite::status const s = store.evaluate_measures(run, oid, p);
            if (integrand_node_ && v_a == nullptr)
                v_a = integrand_cell();
            misread_here = misread_here || misread();
            out.misread += misread_here ? 1 : 0;
            out.statuses.emplace_back(s.state, s.code);
            out.most_batched = std::max(out.most_batched, store.batched_measures());
            out.fill_watched = out.fill_watched || store.voltage_fill_watched();
        }
        if (integrand_node_) {
            ASSERT_NE(v_a, nullptr) << "x_a reads v(a) directly";
        }
        granite::status const f = store.finalize_measures(run);
        if (measures_only_) // what is read after the run
            out.misread += bits(v_mid->get_double()) != bits(solution[i_mid]) ? 1 : 0;
        out.finals.push_back(
            {"final " + std::to_string(f.state) + " " + std::to_string(f.code), {}});
        for (auto const& name : names) {
            auto const& held = store.get_tree().measures;
            auto const at = held.find(name);
            ASSERT_NE(at, held.end()) << name;
            auto const* a = dynamic_cast<vo::assert_integral const*>(at->second);
            if (a == nullptr)
                continue;
            figured text{name, {}};
            text.add("final", a->final_value);
            for (auto const& [integrand, slot] : a->integral_table)
                text.add(integrand, slot.expr.integral_value);
            out.finals.push_back(text);
        }
        figured totals{"r1", {}};
        totals.add("total", r1.totals.total);
        for (auto const& [name, v] : r1.totals.name_totals)
            totals.add(name, v);
        out.finals.push_back(totals);
    }

    // The statements of the run: the mixed set, or the many-limits one.
    std::vector<std::pair<std::string, statement>> statements() const {
        auto out = many_ ? many_limits(all_lazy_) : mixed();
        if (measures_only_) {
            // Of v(mid)'s readers, the one that never goes lazy.
            out.erase(std::remove_if(out.begin(), out.end(),
                                     [](auto const& s) { return s.first == "e_mid"; }),
                      out.end());
        }
        if (through_fill_ && !all_lazy_) {
            // Through its own evaluation at every point, violated where x_check (tested in
            // the fill) is.
            out.push_back({"x_general",
                           {{"expr", "=v(out)*1>0.6"},
                            {"integrate[e]", "=v(out)-0.6"},
                            {"integrate_check", "=e>1e-6"},
                            {"integrate_message", "big"}}});
        }
        if (integrand_node_) {
            out.push_back({"x_a",
                           {{"expr", "=v(out)>0.6"},
                            {"integrate[e]", "=v(a)"},
                            {"integrate_final", "=e"},
                            {"report", "r1"}}});
        }
        if (own_mid_reader_) {
            out.push_back({"x_mid_own",
                           {{"expr", "=v(mid)*1<-0.5"},
                            {"trigger_message", "own"},
                            {"integrate[e]", "=v(mid)*1+0.5"},
                            {"integrate_final", "=e"},
                            {"report", "r1"}}});
        }
        return out;
    }

    // Sixty integral assertions with limits spread over both signals' ranges, every kind of limit
    // the lazy states take (upper and lower, strict and inclusive, the constant on either
    // side, a band) and integrands of every linear form, some of level error.
    // With positive, the limits lie in (0.05, 0.85) and every assertion integrates.
    static std::vector<std::pair<std::string, statement>> many_limits(bool positive) {
        static std::vector<std::string> texts;
        texts.clear();
        texts.reserve(60 * 8);
        std::vector<std::pair<std::string, statement>> out;
        auto keep = [](std::string t) -> char const* {
            texts.push_back(std::move(t));
            return texts.back().c_str();
        };
        for (int i = 0; i < 60; ++i) {
            std::string const node = i % 3 == 2 ? "mid" : "out";
            std::string const v = "v(" + node + ")";
            std::string const c =
                std::to_string(positive ? 0.05 + 0.8 * i / 59.0 : -0.85 + 1.7 * i / 59.0);
            std::string const integrands[] = {v + "-" + c, c + "-" + v, v + "+" + c, v};
            statement st;
            switch (i % 6) {
            case 0:
                st = {{"param", keep(node)}, {"trigger_max", keep("=" + c)}};
                break;
            case 1:
                st = {{"param", keep(node)}, {"trigger_min", keep("=" + c)}};
                break;
            case 2:
                st = {{"param", keep(node)},
                      {"trigger_min", keep("=" + c + "-0.3")},
                      {"trigger_max", keep("=" + c + "+0.2")}};
                break;
            case 3:
                st = {{"expr", keep("=" + v + " >= " + c)}};
                break;
            case 4:
                st = {{"expr", keep("=" + c + ">" + v)}};
                break;
            default:
                st = {{"expr", keep("=" + c + " >= " + v)}};
                break;
            }
            st.emplace_back("trigger_message", "m");
            if (positive || i % 4 != 1) {
                // The plain kinds report each violation (and evaluate themselves inside it);
                // these only by their check.
                st.emplace_back("integrate[e]", keep("=" + integrands[i % 4]));
                if (i % 5 == 0)
                    st.emplace_back("integrate[g]", keep("=" + v));
                st.emplace_back("integrate_final", i % 5 == 0 ? "=e+g" : "=e");
                st.emplace_back("report", "r1");
                if (i % 3 == 0) {
                    st.emplace_back("integrate_check", "=e>1e-5");
                    st.emplace_back("integrate_message", "big");
                }
            }
            if (i % 7 == 3)
                st.emplace_back("trigger_level", "error");
            out.emplace_back("l" + std::to_string(i), std::move(st));
        }
        return out;
    }

    static std::vector<std::pair<std::string, statement>> mixed() {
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

TEST_F(assert_point_group, batched_states_and_own_evaluation_report_alike) {
    store_run const own = run_store(false);
    EXPECT_EQ(own.most_batched, 0U);
    store_run const batched = run_store(true);
    // The states carry the plain, the min/max, expression and integral kinds between their
    // violations and inside the integral kinds' confirmed ones.
    EXPECT_GE(batched.most_batched, 6U);
    ASSERT_GT(own.records.size(), 40U) << "the signals cross the limits often";
    expect_runs_alike(batched, own);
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
    auto by_text = [](std::vector<figured> v) {
        std::stable_sort(v.begin(), v.end(),
                         [](figured const& a, figured const& b) { return a.text < b.text; });
        return v;
    };
    expect_alike(by_text(tasks.records), by_text(own.records));
    EXPECT_EQ(sorted(tasks.messages), sorted(own.messages));
    EXPECT_EQ(tasks.statuses, own.statuses);
    expect_alike(tasks.finals, own.finals);
}

// Many assertions on two signals, lazy between the points where their triggers change, the
// windows opening and closing between points, across sign changes, the NaN, the complex value
// and the repeated point: the same reports, messages and statuses as every assertion's own
// evaluation, the integrals within the tolerance.
TEST_F(assert_point_group, many_limits_on_few_signals_report_alike) {
    many_ = true;
    store_run const own = run_store(false);
    store_run const batched = run_store(true);
    EXPECT_GE(batched.most_batched, 30U);
    ASSERT_GT(own.records.size(), 60U) << "the signals cross the limits often";
    expect_runs_alike(batched, own);
    bool error_seen = false;
    for (auto const& [state, code] : own.statuses)
        error_seen = error_seen || code == vo::assert_base::csAssertExitCode;
    EXPECT_TRUE(error_seen) << "an error-level violation raised its status";
    many_ = false;
}

// The same with v(out) now and then exactly at the nearest limit above its last value (a strict
// limit met is no violation, an inclusive one is): the same reports, messages and statuses.
TEST_F(assert_point_group, values_exactly_at_limits_report_alike) {
    many_ = true;
    at_limits_ = true;
    store_run const own = run_store(false);
    store_run const batched = run_store(true);
    EXPECT_GE(batched.most_batched, 30U);
    ASSERT_GT(own.records.size(), 60U);
    expect_runs_alike(batched, own);
    many_ = false;
    at_limits_ = false;
}

// A node voltage only lazy states of the group read is left unwritten by the fill; a cell with
// any other reader (one the store cannot name, or an assertion evaluating itself) is written
// at every point. Against every assertion's own evaluation without the group's fill: reports,
// messages, statuses and results alike, and the other reader sees every solved value.
TEST_F(assert_point_group, node_values_left_unwritten_only_where_no_one_else_reads) {
    through_fill_ = true;
    measures_only_ = true;
    struct variant {
        bool run_reads;
        bool own_reader;
        bool unwritten; // whether the fill leaves v(mid) unwritten at some points
    };
    for (auto const& [run_reads, own_reader, unwritten] :
         {variant{false, false, true}, variant{true, false, false}, variant{false, true, false},
          variant{true, true, false}}) {
        run_reads_mid_ = run_reads;
        own_mid_reader_ = own_reader;
        store_run const own = run_store(false);
        store_run const batched = run_store(true);
        SCOPED_TRACE(std::to_string(run_reads) + std::to_string(own_reader));
        EXPECT_TRUE(batched.fill_watched);
        EXPECT_EQ(own.unwritten, 0U);
        EXPECT_EQ(batched.unwritten != 0, unwritten) << batched.unwritten;
        EXPECT_EQ(own.misread, 0U);
        EXPECT_EQ(batched.misread, 0U);
        ASSERT_GT(own.records.size(), 40U);
        expect_runs_alike(batched, own);
    }
}

// The node values filled from a solution, the point group testing them in the fill: the same
// reports in the same order (a general check failing at the points a fused one does among
// them), messages, statuses and results as every assertion's own evaluation.
TEST_F(assert_point_group, node_values_tested_in_the_fill_report_alike) {
    through_fill_ = true;
    for (bool const many : {false, true}) {
        many_ = many;
        store_run const own = run_store(false);
        store_run const batched = run_store(true);
        EXPECT_FALSE(own.fill_watched);
        EXPECT_TRUE(batched.fill_watched);
        EXPECT_GE(batched.most_batched, many ? 30U : 6U);
        ASSERT_GT(own.records.size(), 40U);
        expect_runs_alike(batched, own);
        if (!many) {
            // x_general reports where x_check does (each right after it), with its numbers.
            std::vector<figured const*> pair;
            for (auto const& r : own.records)
                if (r.text.rfind("x_check ", 0) == 0 || r.text.rfind("x_general ", 0) == 0)
                    pair.push_back(&r);
            ASSERT_EQ(pair.size() % 2, 0U);
            std::size_t together = 0;
            for (std::size_t i = 0; i + 1 < pair.size(); i += 2) {
                EXPECT_EQ(pair[i]->text.rfind("x_check ", 0), 0U) << i;
                EXPECT_EQ(pair[i + 1]->text.substr(9), pair[i]->text.substr(7)) << i;
                EXPECT_EQ(pair[i + 1]->figures, pair[i]->figures) << i;
                ++together;
            }
            EXPECT_GE(together, 2U) << "both fail at the same point";
        }
    }
    many_ = false;
    through_fill_ = false;
}

// A node voltage read only as the integrand of one assertion whose trigger reads another node:
// its watch in the fill starts and ends with that assertion's violations, at points where no
// limit on it moves. The integral, over the violations after the first too, agrees with the
// assertion's own evaluation, and the fill leaves the node's cell unwritten only while the
// assertion is inside a violation.
TEST_F(assert_point_group, node_read_only_as_an_integrand_watched_while_integrated) {
    through_fill_ = true;
    integrand_node_ = true;
    store_run const own = run_store(false);
    store_run const batched = run_store(true);
    EXPECT_TRUE(batched.fill_watched);
    EXPECT_EQ(own.integrand_unwritten, 0U);
    // Left unwritten inside more than one of x_a's violations.
    EXPECT_GE(batched.integrand_unwritten_runs, 2U) << batched.integrand_unwritten;
    EXPECT_EQ(batched.integrand_unwritten_idle, 0U);
    expect_runs_alike(batched, own);
    integrand_node_ = false;
    through_fill_ = false;
}

// The node values tested in the fill, as in node_values_tested_in_the_fill_report_alike, where
// the states are all lazy at most points, so that such a point only moves the sums on (the fill
// has found every node value inside its signal's limits): reports, messages, statuses and
// results as every assertion's own evaluation.
TEST_F(assert_point_group, points_with_every_state_lazy_report_alike) {
    through_fill_ = true;
    all_lazy_ = true;
    many_ = true;
    store_run const own = run_store(false);
    store_run const batched = run_store(true);
    EXPECT_TRUE(batched.fill_watched);
    EXPECT_GE(batched.most_batched, 30U);
    ASSERT_GT(own.records.size(), 10U) << "the signals cross the limits often";
    expect_runs_alike(batched, own);
    many_ = false;
    all_lazy_ = false;
    through_fill_ = false;
}

} // namespace

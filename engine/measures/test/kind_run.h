// What the kinds' tests share: a point of a transient, a listener of the published results and
// a measure made by the factory from a statement and fed samples as its signal.
#pragma once

#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output_control/collection.h"

#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kinds_test {

namespace vo = voltaic::output;

inline vo::sweep_point point_at(double x) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0] = {"time", "seconds", "", x};
    p.is_time_point = true; // fixed-time triggers fire at the first point at or after them
    return p;
}

// The results sent as "output::measure_result", by measure name.
class result_listener : public osprey::event::tracker {
public:
    result_listener() {
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                ++counts[r->name];
                kinds[r->name] = r->kind_text;
                if (!r->values.empty())
                    values[r->name] = r->values.front();
                if (!r->complex_values.empty())
                    complex_values[r->name] = r->complex_values.front();
            }));
    }
    ~result_listener() override { disconnect_all(); }
    std::map<std::string, int> counts;
    std::map<std::string, std::string> kinds;
    std::map<std::string, double> values;
    std::map<std::string, std::complex<double>> complex_values;
};

// A statement with the given function and numeric parameters, made into a measure of a
// collection's store; the samples are fed as its signal (the statement names none).
class kind_run {
public:
    kind_run(char const* function, std::vector<std::pair<char const*, double>> const& numbers,
             std::string name = "m") {
        vo::measure_factory f(name);
        f.parameters.set_param("function", std::string(function), false);
        for (auto const& [key, value] : numbers)
            f.parameters.set_param(key, value, false);
        auto* made = f.create_measure(name, vo::measure_scope(vo::measure_scope::evTop, ""),
                                      granite::scope());
        m = dynamic_cast<vo::measure_func*>(made);
        EXPECT_NE(m, nullptr) << function;
        if (m == nullptr) {
            delete made;
            return;
        }
        m->set_result_id({7, 0});
        owner.measurements.save_measure(m);
        EXPECT_FALSE(owner.measurements.build_measure_dependencies().failed());
    }
    // Feeds (x, y) samples; returns the measure's cell after each.
    std::vector<double> feed(std::vector<std::pair<double, double>> const& samples) {
        std::vector<double> cells;
        for (auto const& [x, y] : samples) {
            m->signal_cell.set_double(y);
            last = point_at(x);
            EXPECT_EQ(m->evaluate(last).state, 0);
            cells.push_back(cell());
        }
        return cells;
    }
    void feed_complex(std::vector<std::pair<double, std::complex<double>>> const& samples) {
        for (auto const& [x, y] : samples) {
            m->signal_cell.set_complex(y);
            last = point_at(x);
            EXPECT_EQ(m->evaluate(last).state, 0);
        }
    }
    double finish() {
        EXPECT_EQ(m->finalize(last).state, 0);
        return cell();
    }
    // The status of the finalize, for the kinds that fail there.
    granite::status finish_status() { return m->finalize(last); }
    [[nodiscard]] double cell() {
        auto const* c = owner.measurements.get_measure_storage(m->get_name());
        return c->is_real() ? c->get_double() : std::nan("");
    }

    vo::collection owner;
    vo::measure_func* m = nullptr;
    vo::sweep_point last;
};

// y = f(x) at the points x0, x0 + h, ..., x1.
inline std::vector<std::pair<double, double>> samples(double x0, double x1, int steps,
                                                      double (*f)(double)) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i <= steps; ++i) {
        double const x = x0 + (x1 - x0) * i / steps;
        out.emplace_back(x, f(x));
    }
    return out;
}

} // namespace kinds_test

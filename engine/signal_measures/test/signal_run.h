// What the signal-analysis tests share: a point of a transient, listeners of the published
// records, and a measure made by the factory from a statement, stored in a collection whose
// analysis stops at a given time, and fed samples as its signal.
#pragma once

#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/expression.h>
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

namespace signal_test {

namespace vo = voltaic::output;

inline vo::sweep_point point_at(double x) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0] = {"time", "seconds", "", x};
    p.is_time_point = true;
    return p;
}

// Every record sent as "output::measure_result" and "output::measure_fourier_results", by name.
class record_listener : public osprey::event::tracker {
public:
    record_listener() {
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                records[r->name] = *r;
                ++counts[r->name];
            }));
        track(vo::events::nsMonteCarloRunOutput.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                ++monte_carlo[r->name];
            }));
        track(vo::events::nsMeasureFourierResults.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_results* r) {
                fourier.push_back(*r);
            }));
    }
    ~record_listener() override { disconnect_all(); }
    // The one value of a list record; NaN when there is none.
    [[nodiscard]] double single(std::string const& name) const {
        auto const it = records.find(name);
        if (it == records.end() || it->second.values.size() != 1)
            return std::nan("");
        return it->second.values.front();
    }
    std::map<std::string, vo::measure_result> records;
    std::map<std::string, int> counts;
    std::map<std::string, int> monte_carlo;
    std::vector<vo::measure_results> fourier;
};

using numbers = std::vector<std::pair<char const*, double>>;
using texts = std::vector<std::pair<char const*, std::string>>;

// A statement with the given function and numeric parameters in an analysis whose scope holds
// `analysis` ("tstop" and the like).
class signal_run {
public:
    signal_run(char const* function, numbers const& parameters, numbers const& analysis_values = {},
               std::string measure_name = "m", texts const& strings = {},
               texts const& expressions = {})
        : name(std::move(measure_name)) {
        vo::register_signal_measures();
        for (auto const& [key, value] : analysis_values)
            analysis.set_param(key, value, false);
        owner.measurements.analysis_scope = &analysis;
        vo::measure_factory f(name);
        f.parameters.set_param("function", std::string(function), false);
        for (auto const& [key, value] : parameters)
            f.parameters.set_param(key, value, false);
        for (auto const& [key, value] : strings)
            f.parameters.set_param(key, value, false);
        for (auto const& [key, value] : expressions) {
            granite::expression e;
            e.set_expstr(value);
            f.parameters.set_param(key, e, false);
        }
        made = f.create_measure(name, vo::measure_scope(vo::measure_scope::evTop, ""),
                                granite::scope());
        m = dynamic_cast<vo::measure_func*>(made);
    }
    ~signal_run() {
        if (!saved)
            delete made;
    }
    signal_run(signal_run const&) = delete;
    signal_run& operator=(signal_run const&) = delete;
    // Stores the measure (its storage resolved); false, and the measure gone, when that throws.
    bool save() {
        if (m == nullptr)
            return false;
        m->set_result_id({7, 0});
        saved = true; // the store owns it from here, also when it throws
        try {
            owner.measurements.save_measure(m);
        } catch (vo::invalid const&) {
            m = nullptr;
            return false;
        }
        EXPECT_FALSE(owner.measurements.build_measure_dependencies().failed());
        return true;
    }
    void feed(std::vector<std::pair<double, double>> const& samples) {
        for (auto const& [x, y] : samples) {
            m->signal_cell.set_double(y);
            last = point_at(x);
            EXPECT_EQ(m->evaluate(last).state, 0);
        }
    }
    void feed_complex(std::vector<std::pair<double, std::complex<double>>> const& samples) {
        for (auto const& [x, z] : samples) {
            m->signal_cell.set_complex(z);
            last = point_at(x);
            EXPECT_EQ(m->evaluate(last).state, 0);
        }
    }
    granite::status finish() { return m->finalize(last); }
    [[nodiscard]] double cell() {
        auto const* c = owner.measurements.get_measure_storage(name);
        return c->is_real() ? c->get_double() : std::nan("");
    }

    std::string name;
    granite::scope analysis;
    vo::collection owner;
    vo::measure* made = nullptr;
    bool saved = false;
    vo::measure_func* m = nullptr;
    vo::sweep_point last;
};

// y = f(x) at x0, x0 + (x1 - x0)/steps, ..., x1.
template <class function>
std::vector<std::pair<double, double>> samples(double x0, double x1, int steps, function f) {
    std::vector<std::pair<double, double>> out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        double const x = x0 + (x1 - x0) * i / steps;
        out.emplace_back(x, f(x));
    }
    return out;
}

} // namespace signal_test

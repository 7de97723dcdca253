/*
 * Sets a flag to 1 once a signal's envelope has stayed inside a height band over a given width of
 * the sweep. Points inside the window are buffered and reduced to envelope points, and the most
 * recent stretch of those is then tested. Storage must be resolved first, since that zeroes the
 * flag, turns textual parameters into numbers and reads the stop time on which most defaults
 * depend.
 */
#include "voltaic/measures/measure_settleflag.h"

#include "measure_window.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <algorithm>
#include <limits>

namespace voltaic::output {

measure_settleflag::~measure_settleflag() = default;

// The array order must match the et_param values used as indexes here and in get_param. There is
// no range check, so index must be below 4.
granite::expression_value& measure_settleflag::param(std::size_t index) {
    granite::expression_value* const all[] = {&tmin, &tmax, &width, &height};
    return *all[index];
}

granite::expression_value const& measure_settleflag::param(std::size_t index) const {
    granite::expression_value const* const all[] = {&tmin, &tmax, &width, &height};
    return *all[index];
}

measure* measure_settleflag::create_measure(std::string const& name, measure_scope const& where,
                                            granite::scope const& parameters) {
    auto* m = new measure_settleflag(name);
    m->populate_measure_func(where, parameters);
    struct key {
        char const* name;
        et_param index;
    };
    for (key const& k : {key{"args_width", evWidth}, key{"args_height", evHeight},
                         key{"args_tmax", evTmax}, key{"args_tmin", evTmin}}) {
        if (parameters.find_entry(k.name) == nullptr)
            continue;
        // Numbers are stored at once, while expressions are kept as text until storage is
        // resolved. An entry of another kind leaves its given bit clear, so the default applies.
        if (parameters.is_double(k.name)) {
            m->param(k.index).set_double(parameters.get_double(k.name));
            m->given_parameters.set(k.index);
        } else if (parameters.is_expression(k.name)) {
            m->param(k.index).set_string(parameters.get_expression(k.name).get_text());
            m->given_parameters.set(k.index);
        }
    }
    return m;
}

void measure_settleflag::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_settleflag_storage(store);
}

void measure_settleflag::resolve_settleflag_storage(measurements& store) {
    result_cell = store.get_measure_storage(get_name());
    result_cell->set_double(0.0);
    if (control && control->recurring)
        control->counting_state = measure_control::csNotCounting;
    for (std::size_t i = 0; i < 4; ++i) {
        granite::expression_value& p = param(i);
        // Numeric parameters need no work, and this includes texts that an earlier call already
        // turned into numbers.
        if (!given_parameters.test(i) || !p.is_text())
            continue;
        granite::expression e(p.get_string());
        (void)store.resolve_expression(e, get_name());
        granite::expression_value const* value = e.eval(0);
        // An expression must yield a real value above zero. Otherwise its given bit is cleared and
        // get_param falls back to the default.
        if (value != nullptr && value->is_real() && value->get_double() > 0)
            p.set_double(value->get_double());
        else
            given_parameters.reset(i);
    }
    auto const [cell, fixed] =
        store.fetch_storage(signal{"tstop", "", evAnalysisParameter}, get_name());
    (void)fixed;
    stop_time = window::real_of(cell);
}

double measure_settleflag::get_param(std::size_t index) const {
    if (given_parameters.test(index)) {
        granite::expression_value const& p = param(index);
        return p.is_real() ? p.get_double() : 0.0;
    }
    // Defaults scale with the stop time, except the height, which is a fixed 0.01. A stop time of
    // 10 gives tmin 0.005, tmax 0.2 and width 0.1.
    switch (index) {
    case evTmin:
        return 0.0005 * stop_time;
    case evTmax:
        return 0.02 * stop_time;
    case evWidth:
        return 0.01 * stop_time;
    default:
        return 0.01;
    }
}

void measure_settleflag::check_envelope(sweep_point const& point) {
    double const x = window::sweep_x(point);
    double const y = get_signal_value();
    measure_utils::save_point(sample_buffer, x, y);
    // A first sample at x = 0 becomes an envelope point directly, without waiting for the buffer
    // to fill.
    if (x == 0 && envelope_points.empty()) {
        envelope_points.push_back({x, y});
        return;
    }
    if (!measure_utils::is_buffer_ready(sample_buffer, previous_envelope.x, get_param(evTmin)))
        return;
    measure_sample e;
    int const r = measure_utils::find_envelope(sample_buffer, e, previous_envelope,
                                               get_param(evTmin), get_param(evTmax));
    // Result 1 accepts the new candidate. Result 2 accepts the previous one and keeps the new one
    // pending; other results add no point.
    if (r == 1) {
        envelope_points.push_back(e);
        previous_envelope = e;
    } else if (r == 2) {
        envelope_points.push_back(previous_envelope);
        previous_envelope = e;
    }
    // Until a first point is accepted, the latest candidate stands for the previous one.
    if (previous_envelope.x == 0)
        previous_envelope = e;
}

bool measure_settleflag::check_settle() const {
    if (envelope_points.empty())
        return false;
    double const w = get_param(evWidth);
    measure_sample const& last = envelope_points.back();
    // The envelope must span more than the width before it can be judged; a span equal to w is not
    // enough.
    if (!(last.x - envelope_points.front().x > w))
        return false;
    // lowest() is needed because min() for double is the smallest positive value, which would be
    // wrong for negative signals.
    double high = std::numeric_limits<double>::lowest();
    double low = std::numeric_limits<double>::max();
    // Walks back from the newest point and stops after including the first one at least w older.
    // With w = 1 and points (0,5), (2,1.004), (2.5,1.0), (3,1.002), it stops at x = 2; the band is
    // 0.004, which is below a height of 0.01, so the signal has settled.
    for (auto it = envelope_points.rbegin(); it != envelope_points.rend(); ++it) {
        high = std::max(high, it->y);
        low = std::min(low, it->y);
        if (last.x - it->x >= w)
            break;
    }
    return get_param(evHeight) > high - low;
}

void measure_settleflag::advance(sweep_point const& point) {
    check_envelope(point);
    if (check_settle()) {
        result_cell->set_double(1.0);
        // Keeps evaluate_func and evaluate_end_func from sampling any further points.
        settled = true;
    }
}

// Standby points are not buffered, so the signal before the window cannot influence the envelope.
granite::status measure_settleflag::evaluate_standby_func(sweep_point const& /*point*/) {
    return {};
}

granite::status measure_settleflag::evaluate_begin_func(sweep_point const& point) {
    // A point at or before the window's start trigger is not sampled.
    if (window::sweep_x(point) - window::start_time(*this) <= 0) {
        result_cell->set_double(0.0);
        return {};
    }
    advance(point);
    return {};
}

granite::status measure_settleflag::evaluate_func(sweep_point const& point) {
    if (!settled)
        advance(point);
    return {};
}

granite::status measure_settleflag::evaluate_end_func(sweep_point const& point) {
    if (!settled)
        advance(point);
    return {};
}

void measure_settleflag::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    (void)add_waveform_column(h, "settle flag");
}

void measure_settleflag::get_values(measure_values& values) {
    add_waveform_value(values, result_cell);
}

std::uint64_t measure_settleflag::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value) +
           (sample_buffer.size() + envelope_points.size()) * sizeof(measure_sample);
}

} // namespace voltaic::output

/*
 * Follows the envelope of a signal during the run and offers its latest value as a waveform
 * column, rather than sending one result at the end. Each sample inside the window goes into a
 * point buffer, and once the buffer is ready a search compares it with the last accepted peak,
 * using a shortest and a longest time. A new envelope point updates a cell in the measurement
 * store, which keeps its value until the next one. Storage must be resolved before any sample
 * arrives, since the callbacks write to that cell without a check.
 */
#include "voltaic/signal_measures/measure_envelope.h"

#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <algorithm>

namespace voltaic::output {

namespace {

double real_of(granite::expression_value const& v) {
    return v.is_real() ? v.get_double() : 0.0;
}

} // namespace

measure_envelope::measure_envelope(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "envelope") {
    tmax_value.set_double(0.0);
    tmin_value.set_double(0.0);
}

measure_envelope::~measure_envelope() = default;

measure* measure_envelope::create_measure(std::string const& name, measure_scope const& where,
                                          granite::scope const& parameters) {
    auto* m = new measure_envelope(name);
    m->populate_measure_func(where, parameters);
    // A number is stored at once, while an expression is kept as text because it can be evaluated
    // only when the store is at hand. An entry of another kind counts as not given.
    auto read = [&](char const* key, granite::expression_value& value, bool& given) {
        if (parameters.find_entry(key) == nullptr)
            return;
        if (parameters.is_double(key)) {
            value.set_double(parameters.get_double(key));
            given = true;
        } else if (parameters.is_expression(key)) {
            value.set_string(parameters.get_expression(key).get_text());
            given = true;
        }
    };
    read("args_tmax", m->tmax_value, m->has_tmax);
    read("args_tmin", m->tmin_value, m->has_tmin);
    return m;
}

void measure_envelope::resolve_storage(measurements& store) {
    // The signal's expression is examined before resolve_func_storage gets to work on it.
    bool const pin_current = reads_hier_pin_current();
    resolve_func_storage(store);
    // Only a bare pin current (no arithmetic on it) keeps the current's header.
    if (pin_current && signal_source != nullptr)
        type_text = "hier_pin_current";
    resolve_envelope_storage(store);
}

// Adds up the names of all kinds and asks for exactly one, which must be a pin current. A pin
// current together with a node voltage makes two names and is turned down.
bool measure_envelope::reads_hier_pin_current() const {
    if (!has_signal)
        return false;
    std::size_t names = 0;
    bool pin = false;
    for (auto const& [kind, list] : signal_expression.get_full_param_map(false)) {
        names += list.size();
        pin = pin || (kind == granite::expression_impl::param::evHierCurrent && !list.empty());
    }
    return pin && names == 1;
}

void measure_envelope::resolve_envelope_storage(measurements& store) {
    value_slot = store.get_measure_storage(get_name());
    value_slot->set_double(0.0);
    // The envelope follows every window the trigger opens, without a count.
    if (control && control->recurring)
        control->counting_state = measure_control::csNotCounting;
    // Only text needs evaluating; a number passes through unchanged. Text that yields no real
    // value above 0 is treated as not given, so the getters fall back to their share of the stop
    // time.
    auto evaluate = [&](granite::expression_value& value, bool& given) {
        if (!given || !value.is_text())
            return;
        granite::expression e(value.get_string());
        (void)store.resolve_expression(e, get_name());
        granite::expression_value const* got = e.eval(0);
        if (got != nullptr && got->is_real() && got->get_double() > 0)
            value.set_double(got->get_double());
        else
            given = false;
    };
    evaluate(tmax_value, has_tmax);
    evaluate(tmin_value, has_tmin);
    auto const [cell, fixed] =
        store.fetch_storage(signal{"tstop", "", evAnalysisParameter}, get_name());
    (void)fixed;
    // Copied as a number here, so the default times rest on the stop time as it stands at this
    // point.
    tstop = cell != nullptr ? real_of(*cell) : 0.0;
}

// The defaults scale with the stop time: for 1 ms the shortest time is 0.5 us and the longest, in
// get_tmax, is 20 us.
double measure_envelope::get_tmin() const {
    return has_tmin ? real_of(tmin_value) : 0.0005 * tstop;
}

double measure_envelope::get_tmax() const {
    return has_tmax ? real_of(tmax_value) : 0.02 * tstop;
}

// The point is saved even when the search cannot run yet, because that is how the buffer fills up.
void measure_envelope::check_envelope(double x, double y) {
    measure_utils::save_point(points, x, y);
    double const tmin = get_tmin();
    if (!measure_utils::is_buffer_ready(points, last_peak.x, tmin))
        return;
    measure_sample found;
    int const code = measure_utils::find_envelope(points, found, last_peak, tmin, get_tmax());
    // In both accepted cases the cell is written before last_peak is replaced. For code 2 this
    // order matters, as the value comes from the old peak and would otherwise be that of the new
    // one.
    if (code == 1) {
        value_slot->set_double(found.y);
        peak_found = true;
        last_peak = found;
    } else if (code == 2) {
        // The maximum becomes the reference; the value stays that of the last envelope point.
        value_slot->set_double(last_peak.y);
        peak_found = true;
        // With neither code, a reference still at x = 0 is replaced by the found point, and the
        // value stays as it was.
        last_peak = found;
    } else if (last_peak.x == 0) {
        last_peak = found;
    }
}

granite::status measure_envelope::evaluate_standby_func(sweep_point const& /*point*/) {
    return {};
}

granite::status measure_envelope::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    // A sample at or before the start position only presets the cell; it enters neither the buffer
    // nor the reference.
    if (x - frame::start_position(*this) <= 0) {
        value_slot->set_double(y);
        return {};
    }
    // Set before the check, which measures the buffer against last_peak.x.
    last_peak = {x, y};
    check_envelope(x, y);
    return {};
}

granite::status measure_envelope::evaluate_func(sweep_point const& point) {
    check_envelope(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_envelope::evaluate_end_func(sweep_point const& point) {
    // The window may open again: the buffer and the last envelope point go on.
    check_envelope(frame::sweep_x(point), get_signal_value());
    return {};
}

void measure_envelope::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    result_header* column = add_waveform_column(h, "envelope");
    // No column means nothing to adjust, and any other signal keeps the header that
    // add_waveform_column made.
    if (column == nullptr || type_text != "hier_pin_current")
        return;
    // The envelope of a pin current reads as a current of the instance's pin.
    column->kind = evHierPinCurrent;
    column->units = "amps";
    // A name such as a:b becomes a,b.
    std::replace(column->name.begin(), column->name.end(), ':', ',');
}

void measure_envelope::get_values(measure_values& values) {
    // Nothing is added before the first envelope point, so the preset in the cell is not shown as
    // a result.
    if (peak_found)
        add_waveform_value(values, value_slot);
}

std::uint64_t measure_envelope::get_child_mem_size() const {
    return measure_func::get_child_mem_size() +
           (value_slot != nullptr ? sizeof(granite::expression_value) : 0);
}

} // namespace voltaic::output

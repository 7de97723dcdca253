/*
 * Shared support for the signal measures: registers their create functions by type name, and in
 * frame works out the trigger window, reports errors, sends single values and gathers samples. The
 * sample calls standby, begin, inside and end each finish by storing their point as the previous
 * one, from which begin or end can work out a sample at a window edge that falls between two
 * points.
 */
#include "voltaic/signal_measures/signal_frame.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measure_trigger.h"
#include "voltaic/signal_measures/measure_ac_gain.h"
#include "voltaic/signal_measures/measure_bandgap_temp_range.h"
#include "voltaic/signal_measures/measure_data_jitter.h"
#include "voltaic/signal_measures/measure_dynamic_range.h"
#include "voltaic/signal_measures/measure_em.h"
#include "voltaic/signal_measures/measure_envelope.h"
#include "voltaic/signal_measures/measure_fir.h"
#include "voltaic/signal_measures/measure_fourier.h"
#include "voltaic/signal_measures/measure_fsnr.h"
#include "voltaic/signal_measures/measure_histogram.h"
#include "voltaic/signal_measures/measure_iir.h"
#include "voltaic/signal_measures/measure_intnoise.h"
#include "voltaic/signal_measures/measure_pll.h"
#include "voltaic/signal_measures/measure_regulator_dropout_voltage.h"
#include "voltaic/signal_measures/measure_tsnr.h"

#include <granite/params/expression_value.h>

namespace voltaic::output {

void register_signal_measures() {
    // The initializer of a function-local static runs once, even with concurrent callers, so
    // repeated calls register nothing twice.
    static bool const registered = [] {
        measure_factory::register_measure_constructor("fourier", &measure_fourier::create_measure);
        measure_factory::register_measure_constructor("pll", &measure_pll::create_measure);
        measure_factory::register_measure_constructor("data_jitter",
                                                      &measure_data_jitter::create_measure);
        measure_factory::register_measure_constructor("histogram",
                                                      &measure_histogram::create_measure);
        measure_factory::register_measure_constructor("envelope",
                                                      &measure_envelope::create_measure);
        measure_factory::register_measure_constructor("em", &measure_em::create_measure);
        measure_factory::register_measure_constructor("tsnr", &measure_tsnr::create_measure);
        measure_factory::register_measure_constructor("fsnr", &measure_fsnr::create_measure);
        measure_factory::register_measure_constructor("intnoise",
                                                      &measure_intnoise::create_measure);
        measure_factory::register_measure_constructor("fir", &measure_fir::create_measure);
        measure_factory::register_measure_constructor("iir", &measure_iir::create_measure);
        measure_factory::register_measure_constructor("ac_gain", &measure_ac_gain::create_measure);
        measure_factory::register_measure_constructor("dynamic_range",
                                                      &measure_dynamic_range::create_measure);
        measure_factory::register_measure_constructor("bandgap_temp_range",
                                                      &measure_bandgap_temp_range::create_measure);
        measure_factory::register_measure_constructor(
            "regulator_dropout_voltage", &measure_regulator_dropout_voltage::create_measure);
        return true;
    }();
    (void)registered;
}

namespace frame {

namespace {

// A missing trigger and one whose cell is not a real value both read as 0.
double time_of(measure_trigger const* t) {
    return t != nullptr && t->time_cell.is_real() ? t->time_cell.get_double() : 0.0;
}

} // namespace

double sweep_x(sweep_point const& point) {
    return point.values.empty() ? 0.0 : point.values.back().value;
}

bool has_start_trigger(measure_func const& m) {
    return m.control && m.control->start_trigger != nullptr;
}

bool has_end_trigger(measure_func const& m) {
    return m.control && m.control->end_trigger != nullptr;
}

double start_position(measure_func const& m) {
    return m.control ? time_of(m.control->start_trigger.get()) : 0.0;
}

// Without an end trigger the result is -1, which for a sweep from 0 up lies before its points, so
// window_samples::end adds no sample.
double end_position(measure_func const& m) {
    return has_end_trigger(m) ? time_of(m.control->end_trigger.get()) : -1.0;
}

// Without a start trigger the window opens at the point in hand, x.
double window_start(measure_func const& m, double x) {
    return has_start_trigger(m) ? start_position(m) : x;
}

// A code set earlier is kept; only a code of 0 is replaced.
void fail(granite::status& s) {
    s.raise(granite::status::evError);
    if (s.code == 0)
        s.code = csMeasureExitCode;
}

granite::status failure(std::string const& text) {
    voltaic::glStdoutStr.output(text);
    return {granite::status::evError, csMeasureExitCode};
}

// The value is appended, not assigned, so a second call with the same record would send both
// values.
void send_value(measure_func& m, measure_result& r, double value, bool monte_carlo) {
    r.value_form = measure_result::evReal;
    r.result_form = measure_result::evSingle;
    r.values.push_back(value);
    m.send_measure_result(r, monte_carlo);
}

void window_samples::standby(double x, double y) const {
    prev_x = x;
    prev_y = y;
}

// Adds one sample for the window's start. After an earlier point it sits at p, and value_at gets p
// and both points to work out y: an earlier x of 1, a start of 2 and a point at 3 store x = 2.
// With no earlier point y is taken as it is, and first decides between x and p.
void window_samples::begin(double x, double y, et_first_sample first) const {
    double const p = window_start(m, x);
    if (prev_x == csUnset) {
        x_data.push_back(first == et_first_sample::at_point ? x : p);
        y_data.push_back(y);
    } else {
        x_data.push_back(p);
        y_data.push_back(value_at(p, prev_x, prev_y, x, y));
    }
    standby(x, y);
}

void window_samples::inside(double x, double y) const {
    x_data.push_back(x);
    y_data.push_back(y);
    standby(x, y);
}

// Adds a sample at the window's end only if that lies past the previous point, so an end on the
// last sample is not stored twice: after x = 4, an end of 5 adds x = 5 and an end of 4 adds
// nothing. standby comes last because value_at needs the old previous point.
void window_samples::end(double x, double y) const {
    double const p = end_position(m);
    if (p > prev_x) {
        x_data.push_back(p);
        y_data.push_back(value_at(p, prev_x, prev_y, x, y));
    }
    standby(x, y);
}

} // namespace frame

} // namespace voltaic::output

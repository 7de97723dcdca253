/*
 * Reads a measure's window edges from its control's triggers and sends its single real result.
 */
#include "measure_window.h"

#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measure_trigger.h"

namespace voltaic::output::window {

namespace {

// A 0.0 can mean no trigger, no real number or a true time 0, so begin_time asks has_start_trigger
// first.
double time_of(measure_trigger const* t) {
    return t != nullptr ? real_of(&t->time_cell) : 0.0;
}

} // namespace

bool has_start_trigger(measure_func const& m) {
    return m.control && m.control->start_trigger != nullptr;
}

bool has_end_trigger(measure_func const& m) {
    return m.control && m.control->end_trigger != nullptr;
}

double start_time(measure_func const& m) {
    return m.control ? time_of(m.control->start_trigger.get()) : 0.0;
}

double end_time(measure_func const& m) {
    return m.control ? time_of(m.control->end_trigger.get()) : 0.0;
}

void send_real_result(measure_func& m, double value) {
    // Nothing is built or sent without output.
    if (!m.output_flag)
        return;
    // A function_name of "avg" gives "measure_avg".
    measure_result r(m.get_name(), "measure_" + m.function_name);
    r.value_form = measure_result::evReal;
    r.result_form = measure_result::evSingle;
    r.values.push_back(value);
    m.send_measure_result(r, true);
}

} // namespace voltaic::output::window

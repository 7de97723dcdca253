#include "voltaic/measures/measure_vavo.h"

#include "voltaic/output/events.h"

namespace voltaic::output {

measure_vavo::~measure_vavo() = default;

measure* measure_vavo::copy() const {
    return new measure_vavo(*this);
}

granite::status measure_vavo::evaluate(sweep_point const& point) {
    // A net's voltage or a resistor's current is one plain variable: its cell is copied, as
    // the expression would copy it, without running the expression at every point of every
    // net and resistor.
    if (signal_source != nullptr && signal_state == evSignalEveryPoint && !square_source &&
        signal_source->is_real())
        signal_cell.set_double(signal_source->get_double());
    else
        evaluate_sig_expr();
    if (point.values.empty()) {
        return {};
    }
    double const x = point.values.back().value;
    double const y = get_signal_value();
    // The window opens at the first point, wherever the sweep starts (a DC sweep from -1 V
    // counts its points below 0 too), with no delay.
    if (results.state == vavo_results::evWaiting)
        results.startx = x;
    if (results.type == vavo_results::evNodeVoltage) {
        results.add_node_value(x, y);
    } else if (results.type == vavo_results::evResistorCurrent) {
        results.add_resistor_value(x, y);
    }
    return {};
}

granite::status measure_vavo::finalize(sweep_point const& /*point*/) {
    results.finalize_results();
    vavo_results* payload = &results;
    events::nsVavoResults.fire(run_id, output, payload);
    return {};
}

void measure_vavo::get_headers(header& /*h*/, osprey::id const& run) {
    run_id = run;
}

} // namespace voltaic::output

/*
 * Runs as an integral assertion with its own headers and values, and names its targets in the
 * record just before the integrals are finalized.
 */
#include "voltaic/assertions/age_measure.h"

namespace voltaic::output {

age_measure::~age_measure() = default;

measure* age_measure::copy() const {
    return new age_measure(*this);
}

void age_measure::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_integral_headers(h);
}

void age_measure::get_values(measure_values& values) {
    get_integral_values(values);
}

void age_measure::finalize_integrals(sweep_point const& point) {
    // The set merges repeated targets, so each name stands there once.
    record().integral_names.insert(targets.begin(), targets.end());
    assert_integral::finalize_integrals(point);
}

} // namespace voltaic::output

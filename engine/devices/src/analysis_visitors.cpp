/*
 * Adapters that let a walk over a circuit's devices run one analysis step on each. A call operator
 * converts the circuit-level device with engine_device and forwards the visitor's own members to
 * the matching device operation. Those members must be filled in before the walk; answers come
 * back through them or gather in result.
 */
#include "voltaic/devices/analysis_visitors.h"

#include "engine_device.h"

namespace voltaic::devices {

void update_ac_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).update_ac(x);
}

void count_ac_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).count_ac(*sources);
}

void xf_output_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).xf_output(*outputs, *names);
}

void init_ac_noise_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).init_noise();
}

void init_tran_noise_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).init_noise(*store);
}

void evaluate_noise_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).evaluate_noise(*results, *input);
}

void total_noise_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).sum_total_noise(result);
}

void noise_and_total_visitor::operator()(granite::circuit::device& d) {
    device& e = engine_device(d);
    // The noise is evaluated before it is summed, so the total is taken from this pass's
    // evaluation.
    e.evaluate_noise(*results, *input);
    e.sum_total_noise(result);
}

void save_restart_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).save_restart_data());
}

void restore_restart_visitor::operator()(granite::circuit::device& d) {
    // A single refusal clears the flag and later successes do not set it again.
    if (!engine_device(d).restore_restart_data(*store)) {
        result.all_true = false;
    }
}

void output_parameters_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).output_parameters(*report);
}

void model_map_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).build_model_map(*report);
}

} // namespace voltaic::devices

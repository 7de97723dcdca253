/*
 * Carries the per-timepoint questions and notices of a simulation step to each device a walk
 * passes in. Answers are folded into result by merge or by a logical or, while notices go straight
 * to the device with the shared input and solution x. The pointer members must be set before the
 * walk.
 */
#include "voltaic/devices/step_visitors.h"

#include "engine_device.h"

namespace voltaic::devices {

void timepoint_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).accept_timepoint(x, *input, *breakpoints);
}

void timepoint_work_visitor::operator()(granite::circuit::device& d) {
    // Every device takes its own part, whatever an earlier one answered.
    if (engine_device(d).accept_own_timepoint(*input))
        result = true;
}

void running_work_visitor::operator()(granite::circuit::device& d) {
    // Testing result first means that once one device has work, the remaining ones are not asked.
    if (!result && !engine_device(d).passes_running_points(*input))
        result = true;
}

void breakpoints_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_breakpoints(*breakpoints, *input);
}

void evaluate_dvdt_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).evaluate_dvdt(x, *input));
}

void limiting_dvdt_visitor::operator()(granite::circuit::device& d) {
    max_double_return const answer = engine_device(d).evaluate_dvdt(x, *input);
    // Zero, negative and NaN answers are kept out, because merge adds the ids of an answer equal
    // to the current maximum and would list devices that limit nothing.
    if (answer.value > 0.0)
        merge(result, answer);
}

void boundstep_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).get_boundstep(*input));
}

void check_step_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).check_step(a, b, *input));
}

void check_src_tran_init_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).check_src_tran_init(*input));
}

void load_dvdt_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).load_dvdt(*input, x);
}

void max_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_max(*value);
}

void check_selfheating_visitor::operator()(granite::circuit::device& d) {
    // The call stands left of the or, so each visited device is asked even when result is already
    // true.
    result = engine_device(d).is_selfheating() || result;
}

} // namespace voltaic::devices

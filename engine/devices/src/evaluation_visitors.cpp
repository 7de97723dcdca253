/*
 * Forwards each visited circuit device to the matching method of the engine device, passing the
 * visitor's own members; the downcast is unchecked, so only engine devices may be visited.
 */
#include "voltaic/devices/evaluation_visitors.h"

#include "engine_device.h"

namespace voltaic::devices {

void evaluate_discrete_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).evaluate_discrete(x, *input, *flags_by_id);
}

void update_status_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).update_status(result);
}

void update_status_dmu_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).update_status_dmu(result, mask);
}

} // namespace voltaic::devices

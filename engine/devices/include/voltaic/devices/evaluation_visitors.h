// Device visitors of the Newton iterations. The evaluation visitors run in parallel on one
// shared object: they only forward the caller's solution and input to the device, with no
// allocation or look-up per device. The status visitors run serially and gather what the
// devices report into one device_output.
//
//   visitor                      device operation        group, mode
//   evaluate_dc_visitor          evaluate_dc             "nonlinear", "eval_uic", "bias_resistor"; parallel
//   evaluate_all_visitor         evaluate_all            "nonlinear"; parallel
//   evaluate_rhs_visitor         evaluate_rhs            "nonlinear"; parallel
//   evaluate_charge_rhs_visitor  evaluate_charge_rhs     "nonlinear"; parallel
//   evaluate_ac_visitor          evaluate_ac             all devices; serial
//   evaluate_all_dmu_visitor     evaluate_all_dmu        "nonlinear"; parallel
//   evaluate_rhs_dmu_visitor     evaluate_rhs_dmu        "nonlinear"; parallel
//   evaluate_discrete_visitor    evaluate_discrete       "stick_slip"; parallel
//   update_status_visitor        update_status           the status group; serial
//   update_status_dmu_visitor    update_status_dmu       "event_source"; serial
//   debug_check_state_visitor    debug_check_eval_state  (no engine operation)
#pragma once

#include "voltaic/devices/device_output.h"
#include "voltaic/devices/visitor_shapes.h"

namespace voltaic::devices {

using evaluate_dc_visitor = solution_visitor<&device::evaluate_dc>;
using evaluate_all_visitor = solution_visitor<&device::evaluate_all>;
using evaluate_rhs_visitor = solution_visitor<&device::evaluate_rhs>;
using evaluate_charge_rhs_visitor = solution_visitor<&device::evaluate_charge_rhs>;
using evaluate_ac_visitor = solution_visitor<&device::evaluate_ac>;
using evaluate_all_dmu_visitor = dmu_visitor<&device::evaluate_all_dmu>;
using evaluate_rhs_dmu_visitor = dmu_visitor<&device::evaluate_rhs_dmu>;
using debug_check_state_visitor = input_visitor<&device::debug_check_eval_state>;

class evaluate_discrete_visitor : public basic_visitor<evaluate_discrete_visitor> {
public:
    evaluate_discrete_visitor(double* solution, device_input const& in, device::id_flag_map& m)
        : x(solution), input(&in), flags_by_id(&m) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
    device_input const* input;
    device::id_flag_map* flags_by_id;
};

// The result starts in the reset state; devices write into it one after another.
class update_status_visitor : public result_visitor<update_status_visitor, device_output> {
public:
    void operator()(granite::circuit::device& d) override;
};

class update_status_dmu_visitor : public result_visitor<update_status_dmu_visitor, device_output> {
public:
    explicit update_status_dmu_visitor(bool const* node_mask) : mask(node_mask) {}
    void operator()(granite::circuit::device& d) override;
    bool const* mask;
};

} // namespace voltaic::devices

// Device visitors of the Newton iterations. The evaluation visitors run in parallel on one
// shared object: they only forward the caller's solution and input to the device, with no
// allocation or look-up per device. The status visitors gather what the devices report into
// one device_output; the evaluation-and-status visitors do both in one visit, in parallel on
// reset copies whose records are merged afterwards.
//
//   visitor                      device operation        group, mode
//   evaluate_dc_visitor          evaluate_dc             "nonlinear", "eval_uic", "bias_resistor";
//                                parallel
//   evaluate_all_visitor         evaluate_all (by runs)  "nonlinear"; parallel
//   evaluate_rhs_visitor         evaluate_rhs            "nonlinear"; parallel
//   evaluate_charge_rhs_visitor  evaluate_charge_rhs     "nonlinear"; parallel
//   evaluate_ac_visitor          evaluate_ac             all devices; parallel
//   evaluate_all_dmu_visitor     evaluate_all_dmu (by runs)  "nonlinear"; parallel
//   evaluate_rhs_dmu_visitor     evaluate_rhs_dmu        "nonlinear"; parallel
//   evaluate_discrete_visitor    evaluate_discrete       "stick_slip"; parallel
//   update_status_visitor        update_status           the status group; serial
//   update_status_dmu_visitor    update_status_dmu       "event_source"; serial
//   evaluate_dc_status_visitor   evaluate_dc, update_status   "nonlinear"; parallel, merged
//   evaluate_all_status_visitor  evaluate_all, update_status (by runs)  "nonlinear"; parallel,
//                                merged
//   debug_check_state_visitor    debug_check_eval_state  (no engine operation)
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/devices/visitor_shapes.h"

#include <cstdint>
#include <string>

namespace voltaic::devices {

using evaluate_dc_visitor = solution_visitor<&device::evaluate_dc>;
// evaluate_all; a container's run of side-by-side devices goes to the first one's
// evaluate_all_run.
class VOLTAIC_SOLVER_API evaluate_all_visitor : public basic_visitor<evaluate_all_visitor> {
public:
    evaluate_all_visitor(double* solution, device_input const& in) : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        static_cast<device&>(d).evaluate_all(x, *input);
    }
    void visit_run(std::string const& /*type_name*/, granite::circuit::device& first,
                   std::uint64_t count, std::uint64_t stride) override {
        static_cast<device&>(first).evaluate_all_run(count, stride, x, *input, nullptr);
    }
    double* x;
    device_input const* input;
};
using evaluate_rhs_visitor = solution_visitor<&device::evaluate_rhs>;
using evaluate_charge_rhs_visitor = solution_visitor<&device::evaluate_charge_rhs>;
using evaluate_ac_visitor = solution_visitor<&device::evaluate_ac>;
// evaluate_all_dmu; a container's run goes to the first device's evaluate_all_dmu_run.
class VOLTAIC_SOLVER_API evaluate_all_dmu_visitor : public basic_visitor<evaluate_all_dmu_visitor> {
public:
    evaluate_all_dmu_visitor(double* solution, double* update, bool const* node_mask,
                             device_input const& in)
        : x(solution), x2(update), mask(node_mask), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        static_cast<device&>(d).evaluate_all_dmu(x, x2, mask, *input);
    }
    void visit_run(std::string const& /*type_name*/, granite::circuit::device& first,
                   std::uint64_t count, std::uint64_t stride) override {
        static_cast<device&>(first).evaluate_all_dmu_run(count, stride, x, x2, mask, *input);
    }
    double* x;
    double* x2;
    bool const* mask;
    device_input const* input;
};
using evaluate_rhs_dmu_visitor = dmu_visitor<&device::evaluate_rhs_dmu>;
using debug_check_state_visitor = input_visitor<&device::debug_check_eval_state>;

class VOLTAIC_SOLVER_API evaluate_discrete_visitor
    : public basic_visitor<evaluate_discrete_visitor> {
public:
    evaluate_discrete_visitor(double* solution, device_input const& in, device::id_flag_map& m)
        : x(solution), input(&in), flags_by_id(&m) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
    device_input const* input;
    device::id_flag_map* flags_by_id;
};

// The result starts in the reset state; devices write into it one after another.
class VOLTAIC_SOLVER_API update_status_visitor
    : public result_visitor<update_status_visitor, device_output> {
public:
    void operator()(granite::circuit::device& d) override;
};

class VOLTAIC_SOLVER_API update_status_dmu_visitor
    : public result_visitor<update_status_dmu_visitor, device_output> {
public:
    explicit update_status_dmu_visitor(bool const* node_mask) : mask(node_mask) {}
    void operator()(granite::circuit::device& d) override;
    bool const* mask;
};

// One operation taking the solution and the input, then the device's status, in the same
// visit: the device is still in cache, where a second walk over the group would fetch it again
// (at 1e5 diodes that walk took 40 % of the evaluation, serially). A device's status depends
// on its own state alone and the merge keeps the earliest times, the smallest step and the
// union of flags and ids, so the record is the serial walk's whatever the pieces.
template <void (device::*Operation)(double*, device_input const&)>
class VOLTAIC_SOLVER_API solution_status_visitor
    : public result_visitor<solution_status_visitor<Operation>, device_output> {
public:
    solution_status_visitor(double* solution, device_input const& in) : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        auto& e = static_cast<device&>(d);
        (e.*Operation)(x, *input);
        e.update_status(this->result);
    }
    double* x;
    device_input const* input;
};

using evaluate_dc_status_visitor = solution_status_visitor<&device::evaluate_dc>;

// evaluate_all and the status in one visit, as above; a container's run of side-by-side
// devices goes to the first one's evaluate_all_run.
class VOLTAIC_SOLVER_API evaluate_all_status_visitor
    : public result_visitor<evaluate_all_status_visitor, device_output> {
public:
    evaluate_all_status_visitor(double* solution, device_input const& in)
        : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        auto& e = static_cast<device&>(d);
        e.evaluate_all(x, *input);
        e.update_status(this->result);
    }
    void visit_run(std::string const& /*type_name*/, granite::circuit::device& first,
                   std::uint64_t count, std::uint64_t stride) override {
        static_cast<device&>(first).evaluate_all_run(count, stride, x, *input, &this->result);
    }
    double* x;
    device_input const* input;
};

} // namespace voltaic::devices

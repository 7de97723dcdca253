// Device visitors of time steps, events and accepted points. The step queries fold the
// devices' proposals into one bound with the ids of the devices that impose it.
//
//   visitor                       device operation       group, mode
//   check_event_visitor           check_event            "event_source"; parallel
//   timepoint_visitor             accept_timepoint       "accept_timepoint"; serial
//   timepoint_work_visitor        accept_own_timepoint   "accept_timepoint"; parallel (OR)
//   running_work_visitor          passes_running_points  "accept_timepoint"; parallel (OR)
//   catch_up_timepoint_visitor    catch_up_timepoint     "accept_timepoint"; parallel
//   dcpoint_visitor               accept_dcpoint         "hdl"; serial
//   breakpoints_visitor           get_breakpoints        "source"; serial
//   evaluate_dvdt_visitor         evaluate_dvdt          all devices; serial (largest rate)
//   limiting_dvdt_visitor         evaluate_dvdt          all devices; serial (largest rate
//                                                        above 0)
//   boundstep_visitor             get_boundstep          "boundstep"; serial (smallest step)
//   check_step_visitor            check_step             "source"; serial (smallest step)
//   check_src_tran_init_visitor   check_src_tran_init    "source"; serial
//   load_dvdt_visitor             load_dvdt              "vsource", "isource"; serial
//   update_source_value_visitor   update_source_value    "source"; serial
//   max_visitor                   get_max                "vsource", "port"; serial
//   check_selfheating_visitor     is_selfheating         "selfheating"; serial (OR)
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/devices/visitor_shapes.h"

namespace voltaic::analysis {
class breakpoints;
}

namespace voltaic::devices {

using check_event_visitor = solution_visitor<&device::check_event>;
using dcpoint_visitor = solution_visitor<&device::accept_dcpoint>;
using update_source_value_visitor = input_visitor<&device::update_source_value>;
using catch_up_timepoint_visitor = input_visitor<&device::catch_up_timepoint>;

class VOLTAIC_SOLVER_API timepoint_visitor : public basic_visitor<timepoint_visitor> {
public:
    timepoint_visitor(double* solution, device_input const& in, analysis::breakpoints& b)
        : x(solution), input(&in), breakpoints(&b) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
    device_input const* input;
    analysis::breakpoints* breakpoints;
};

// Accepts the point's own-state part of each device visited; the result says whether any
// still needs accept_timepoint at this point.
class VOLTAIC_SOLVER_API timepoint_work_visitor
    : public result_visitor<timepoint_work_visitor, bool> {
public:
    explicit timepoint_work_visitor(device_input const& in) : input(&in) {}
    void operator()(granite::circuit::device& d) override;
    device_input const* input;
};

// Whether any device visited may have accept_timepoint work at an accepted point of this
// transient after its start.
class VOLTAIC_SOLVER_API running_work_visitor : public result_visitor<running_work_visitor, bool> {
public:
    explicit running_work_visitor(device_input const& in) : input(&in) {}
    void operator()(granite::circuit::device& d) override;
    device_input const* input;
};

class VOLTAIC_SOLVER_API breakpoints_visitor : public basic_visitor<breakpoints_visitor> {
public:
    breakpoints_visitor(analysis::breakpoints& b, device_input const& in)
        : breakpoints(&b), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    analysis::breakpoints* breakpoints;
    device_input const* input;
};

class VOLTAIC_SOLVER_API evaluate_dvdt_visitor
    : public result_visitor<evaluate_dvdt_visitor, max_double_return> {
public:
    evaluate_dvdt_visitor(double* solution, device_input const& in) : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
    device_input const* input;
};

// The fold of evaluate_dvdt_visitor without the answers at rate 0 or below: the same largest
// rate, and the same ids whenever that rate is above 0; none at 0. Every device without a
// waveform answers 0 with its own id, so the full fold of a large circuit keeps them all (a
// tree of 20000 ids on the 10k ladder, 1.3 MB at the first time step, the run's peak) for a
// client that reads the ids of a positive rate only.
class VOLTAIC_SOLVER_API limiting_dvdt_visitor
    : public result_visitor<limiting_dvdt_visitor, max_double_return> {
public:
    limiting_dvdt_visitor(double* solution, device_input const& in) : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
    device_input const* input;
};

class VOLTAIC_SOLVER_API boundstep_visitor
    : public result_visitor<boundstep_visitor, boundstep_return> {
public:
    explicit boundstep_visitor(device_input const& in) : input(&in) {}
    void operator()(granite::circuit::device& d) override;
    device_input const* input;
};

// a and b: the transient step client passes a time offset and the proposed step.
class VOLTAIC_SOLVER_API check_step_visitor
    : public result_visitor<check_step_visitor, check_step_return> {
public:
    check_step_visitor(double first, double second, device_input const& in)
        : a(first), b(second), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    double a;
    double b;
    device_input const* input;
};

class VOLTAIC_SOLVER_API check_src_tran_init_visitor
    : public result_visitor<check_src_tran_init_visitor, check_src_tran_init_return> {
public:
    explicit check_src_tran_init_visitor(device_input const& in) : input(&in) {}
    void operator()(granite::circuit::device& d) override;
    device_input const* input;
};

class VOLTAIC_SOLVER_API load_dvdt_visitor : public basic_visitor<load_dvdt_visitor> {
public:
    load_dvdt_visitor(device_input const& in, double* solution) : input(&in), x(solution) {}
    void operator()(granite::circuit::device& d) override;
    device_input const* input;
    double* x;
};

class VOLTAIC_SOLVER_API max_visitor : public basic_visitor<max_visitor> {
public:
    explicit max_visitor(double& v) : value(&v) {}
    void operator()(granite::circuit::device& d) override;
    double* value;
};

class VOLTAIC_SOLVER_API check_selfheating_visitor
    : public result_visitor<check_selfheating_visitor, bool> {
public:
    check_selfheating_visitor() : result_visitor<check_selfheating_visitor, bool>(false) {}
    void operator()(granite::circuit::device& d) override;
};

} // namespace voltaic::devices

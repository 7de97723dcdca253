// Device visitors of analysis start and end, small-signal sources, noise, restart data and the
// parameter reports.
//
//   visitor                     device operation         group, mode
//   init_analysis_visitor       init_analysis            "init_analysis"; parallel
//   end_analysis_visitor        end_analysis             "init_analysis"; parallel
//   reset_state_visitor         reset_state              all devices; parallel
//   update_ac_visitor           update_ac                "source"; serial
//   count_ac_visitor            count_ac                 "source"; serial
//   xf_output_visitor           xf_output                "source"; serial
//   init_ac_noise_visitor       init_noise()             "noisy"; serial
//   init_tran_noise_visitor     init_noise(stamps)       "noisy"; serial
//   evaluate_noise_visitor      evaluate_noise           "noisy"; parallel
//   total_noise_visitor         sum_total_noise          "noisy"; copies, summed exactly
//   noise_and_total_visitor     evaluate_noise, then     "noisy"; copies, summed exactly
//                               sum_total_noise
//   save_restart_visitor        save_restart_data        "non-analytical"; copies
//   restore_restart_visitor     restore_restart_data     "non-analytical"; copies
//   output_parameters_visitor   output_parameters        all devices; serial
//   model_map_visitor           build_model_map          all devices; serial
//
// The total noise is kept as an exact sum, so its rounded value is the same whichever way a
// parallel walk splits the devices (and the same as a serial walk).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/exact_sum.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/devices/visitor_shapes.h"

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace voltaic {
class save_restore;
}

namespace voltaic::solver {
class results;
class stamps;
} // namespace voltaic::solver

namespace voltaic::devices {

using init_analysis_visitor = input_visitor<&device::init_analysis>;
using end_analysis_visitor = input_visitor<&device::end_analysis>;
using reset_state_visitor = plain_visitor<&device::reset_state>;

class VOLTAIC_SOLVER_API update_ac_visitor : public basic_visitor<update_ac_visitor> {
public:
    explicit update_ac_visitor(double* solution) : x(solution) {}
    void operator()(granite::circuit::device& d) override;
    double* x;
};

class VOLTAIC_SOLVER_API count_ac_visitor : public basic_visitor<count_ac_visitor> {
public:
    explicit count_ac_visitor(std::set<granite::circuit::id>& s) : sources(&s) {}
    void operator()(granite::circuit::device& d) override;
    std::set<granite::circuit::id>* sources;
};

class VOLTAIC_SOLVER_API xf_output_visitor : public basic_visitor<xf_output_visitor> {
public:
    xf_output_visitor(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& o,
                      std::map<std::string, std::string>& n)
        : outputs(&o), names(&n) {}
    void operator()(granite::circuit::device& d) override;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>* outputs;
    std::map<std::string, std::string>* names;
};

class VOLTAIC_SOLVER_API init_ac_noise_visitor : public basic_visitor<init_ac_noise_visitor> {
public:
    void operator()(granite::circuit::device& d) override;
};

class VOLTAIC_SOLVER_API init_tran_noise_visitor : public basic_visitor<init_tran_noise_visitor> {
public:
    explicit init_tran_noise_visitor(solver::stamps& s) : store(&s) {}
    void operator()(granite::circuit::device& d) override;
    solver::stamps* store;
};

class VOLTAIC_SOLVER_API evaluate_noise_visitor : public basic_visitor<evaluate_noise_visitor> {
public:
    evaluate_noise_visitor(solver::results const& r, device_input const& in)
        : results(&r), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    solver::results const* results;
    device_input const* input;
};

class VOLTAIC_SOLVER_API total_noise_visitor
    : public result_visitor<total_noise_visitor, exact_sum> {
public:
    void operator()(granite::circuit::device& d) override;
};

// One walk for both steps of a noise point: a device's total is its own, complete once it has
// evaluated, and the exact sum gives the bits of two separate walks.
class VOLTAIC_SOLVER_API noise_and_total_visitor
    : public result_visitor<noise_and_total_visitor, exact_sum> {
public:
    noise_and_total_visitor(solver::results const& r, device_input const& in)
        : results(&r), input(&in) {}
    void operator()(granite::circuit::device& d) override;
    solver::results const* results;
    device_input const* input;
};

class VOLTAIC_SOLVER_API save_restart_visitor
    : public result_visitor<save_restart_visitor, save_restore_return> {
public:
    void operator()(granite::circuit::device& d) override;
};

class VOLTAIC_SOLVER_API restore_restart_visitor
    : public result_visitor<restore_restart_visitor, all_true_return> {
public:
    explicit restore_restart_visitor(save_restore& s) : store(&s) {}
    void operator()(granite::circuit::device& d) override;
    save_restore* store;
};

class VOLTAIC_SOLVER_API output_parameters_visitor
    : public basic_visitor<output_parameters_visitor> {
public:
    explicit output_parameters_visitor(device::parameter_report& r) : report(&r) {}
    void operator()(granite::circuit::device& d) override;
    device::parameter_report* report;
};

class VOLTAIC_SOLVER_API model_map_visitor : public basic_visitor<model_map_visitor> {
public:
    explicit model_map_visitor(device::parameter_report& r) : report(&r) {}
    void operator()(granite::circuit::device& d) override;
    device::parameter_report* report;
};

} // namespace voltaic::devices

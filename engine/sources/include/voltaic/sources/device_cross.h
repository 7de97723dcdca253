// Branch-change search for source functions that switch between branches (tables driven by a
// control input, conditional and equation functions) and for the controlled sources that
// evaluate them. The tracker keeps short histories of the function's control inputs at the
// accepted time points and, given a trial time, finds by bisection when the function left the
// branch it was on at the last accepted point.
//
//   cross.add_ctrl_name("ctrl", 0); cross.prepare();         // the function's set-up
//   at each accepted point: accept_point(t, values, n) (or accept_history(t, accepted_times),
//                           accept_history(value, history) one by one),
//                           cross.last_value = the function's value;
//   before a step:          cross.search_event(function, t_new, inputs);
//   then a change of branch lies in (lower_time, upper_time].
//
// The function type supplies eval_cross(cross_xdata&, double* inputs, expression_value const&
// last_value): it copies the given values into `inputs`, evaluates itself and sets same_branch.
#pragma once

#include "voltaic/base/export.h"

#include <granite/params/expression_value.h>
#include <granite/util/math.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voltaic::devices {

// The input of one crossing test and the function's answer.
struct VOLTAIC_SOLVER_API cross_xdata {
    bool same_branch = true;
    std::vector<double> values; // one per control input, by input index
};

class VOLTAIC_SOLVER_API device_cross {
public:
    device_cross() = default;
    device_cross(device_cross const&) = default;
    device_cross& operator=(device_cross const&) = default;
    virtual ~device_cross();

    // Registers a control input; its history becomes empty (made when absent).
    void add_ctrl_name(std::string const& name, std::uint64_t index);
    // One zero per registered input in new_inputs and in previous; call once after the inputs.
    void prepare();
    // Forgets the inputs (names, histories, new_inputs, previous and current values); the
    // accepted times, the last value and the bracket stay.
    void clear();
    // Appends value to the history, dropping the oldest value once it holds history_length.
    void accept_history(double value, std::vector<double>& history) const;
    // An accepted point: time into accepted_times and values[i] into the history of input i
    // for every i < count (made when absent), as accept_history one by one. The count is the
    // functions' own (a double).
    void accept_point(double time, double const* values, double count);

    // Whether the function f left its branch between the last accepted point and time t, and
    // if so where (see the file comment). A time of exactly 0 does nothing. `inputs` holds the
    // control values at t on entry and those of f's last test on return.
    template <typename Function> void search_event(Function& f, double t, double* inputs);
    // Halves (lower_time, upper_time] until it is at most csCross_Ttol wide or
    // csCross_MaxIter halvings were made, the inputs interpolated linearly in time.
    template <typename Function> void binary_search(Function& f, double* inputs);
    // The inputs at time t, on the line from the last accepted point to (t_new, current).
    [[nodiscard]] cross_xdata interp_linear(double t_new, double t) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // s, 1e-12 until a transient run sets its own time resolution at its start.
    static double csCross_Ttol;
    static std::uint64_t const csCross_MaxIter; // 50

    std::uint64_t history_length = 3;
    std::vector<std::string> ctrl_names;
    std::vector<double> accepted_times;                     // the last history_length, oldest first
    std::map<std::uint64_t, std::vector<double>> histories; // per input, oldest first
    double new_time = 0.0;
    std::vector<double> new_inputs;
    double lower_time = 0.0;              // latest time known on the old branch
    double upper_time = -1.0;             // earliest time known on the new branch
    cross_xdata previous;                 // inputs at the last accepted time
    cross_xdata current;                  // inputs at new_time, with the function's answer
    bool at_start = false;                // the last bisection never moved lower_time
    granite::expression_value last_value; // the function's value at the last accepted point
};

template <typename Function>
void device_cross::search_event(Function& f, double t, double* inputs) {
    if (t == 0.0) {
        return;
    }
    new_time = t;
    std::size_t const n = histories.size();
    if (new_inputs.size() < n) {
        new_inputs.resize(n, 0.0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        new_inputs[i] = inputs[i];
    }
    cross_xdata tested;
    tested.values = new_inputs;
    f.eval_cross(tested, inputs, last_value);
    if (tested.same_branch) {
        lower_time = t;
        return;
    }
    upper_time = t;
    if (accepted_times.empty()) {
        return;
    }
    lower_time = accepted_times.back();
    if (previous.values.size() < n) {
        previous.values.resize(n, 0.0);
    }
    std::size_t i = 0;
    for (auto const& entry : histories) {
        previous.values[i++] = entry.second.empty() ? 0.0 : entry.second.back();
    }
    current = tested;
    binary_search(f, inputs);
}

template <typename Function> void device_cross::binary_search(Function& f, double* inputs) {
    double const start = lower_time;
    std::uint64_t halvings = 0;
    while (upper_time - lower_time > csCross_Ttol && halvings < csCross_MaxIter) {
        double const mid = (lower_time + upper_time) * 0.5;
        cross_xdata tested = interp_linear(new_time, mid);
        f.eval_cross(tested, inputs, last_value);
        if (tested.same_branch) {
            lower_time = mid;
        } else {
            upper_time = mid;
        }
        ++halvings;
    }
    at_start = lower_time == start && halvings > 0 && halvings < csCross_MaxIter;
}

} // namespace voltaic::devices

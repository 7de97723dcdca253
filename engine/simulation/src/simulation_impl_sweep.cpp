/*
 * Checks the settings of a sweep and builds the sweep_info made from them. Both check overloads
 * end in check_settings, which reads the sweep's own parameters and reports errors by packet. Both
 * create_sweep_info overloads end in the free function of that name, which gets a task_lookup to
 * find out what the variable refers to in the task.
 */
#include "voltaic/simulation/simulation_impl/sweep.h"

#include "voltaic/analyses/sweep_request.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/simulation/simulation_impl/task_link_adapter.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/hierarchical/hierarchical.h>

namespace voltaic::simulation_impl {

namespace {

constexpr double absolute_zero_celsius = -273.15;

// The names a sweep may name, in the task it belongs to.
class task_lookup : public voltaic::analysis::sweep_lookup {
public:
    // Keeps a reference, so the look-up must not outlive the task; create_sweep_info uses it only
    // as a temporary within one call.
    explicit task_lookup(task& t) : task_(t) {}
    [[nodiscard]] bool has_global_parameter(std::string const& name) const override {
        return task_.hco != nullptr && task_.hco->global_scope.find_entry(name) != nullptr;
    }
    // Null before the task has a solver circuit, and also when the object found is not a
    // devices::device.
    [[nodiscard]] devices::device* find_device(std::string const& name) const override {
        if (!task_.solver_circuit)
            return nullptr;
        return dynamic_cast<devices::device*>(task_.solver_circuit->find_device(name));
    }

private:
    task& task_;
};

} // namespace

sweep::~sweep() = default;

std::string sweep::get_type_word() const {
    return find_entry("type") != nullptr ? get_string("type") : std::string("linear");
}

bool sweep::check(task& /*t*/) const {
    return check_settings();
}

bool sweep::check(voltaic::analysis::task_link& /*t*/) const {
    return check_settings();
}

// The caller owns the raw pointer, as release gives up the smart pointer's hold; the overload
// below wraps it again.
voltaic::analysis::sweep_info* sweep::create_sweep_info(task& t) const {
    return voltaic::analysis::create_sweep_info(*this, var_name, var_type, task_lookup(t))
        .release();
}

std::unique_ptr<voltaic::analysis::sweep_info>
sweep::create_sweep_info(voltaic::analysis::task_link& t) const {
    // Only the adapter can hand out its task, so another kind of link yields null.
    auto* adapter = dynamic_cast<task_link_adapter*>(&t);
    if (adapter == nullptr)
        return nullptr;
    return std::unique_ptr<voltaic::analysis::sweep_info>(create_sweep_info(adapter->get_task()));
}

// Checking goes on after an error, so one call can report several; ok only ever turns false.
bool sweep::check_settings() const {
    std::string const type = get_type_word();
    bool ok = true;
    double start = 0.0;
    double stop = 0.0;
    if (type != "points") {
        if (find_entry("start") == nullptr) {
            glError.do_named_packet("SWEEP-19");
            ok = false;
        } else {
            start = get_double("start");
        }
        if (find_entry("stop") == nullptr) {
            glError.do_named_packet("SWEEP-19");
            ok = false;
        } else {
            stop = get_double("stop");
        }
    }

    double np = 0.0;
    // A given "np" takes precedence, and "step" is then not looked at.
    if (find_entry("np") == nullptr) {
        if (find_entry("step") == nullptr) {
            glError.do_named_packet("SWEEP-12", var_name);
            ok = false;
        } else if (double const step = get_double("step"); step == 0.0) {
            glError.do_named_packet("SWEEP-9", step, var_name);
            ok = false;
        }
    } else {
        np = get_double("np");
        if (np <= 0.0) {
            glError.do_named_packet("SWEEP-8", np, var_name);
            ok = false;
        }
    }

    if (type == "octave" || type == "decade") {
        // One product tests both bounds: it is zero when either is zero and negative when the
        // signs differ. Bounds of 1 and 100 give 100 and pass, -1 and 100 give -100 and fail,
        // while -100 and -1 give 100 and pass this test.
        double const p = start * stop;
        if (p == 0.0) {
            glError.do_named_packet("SWEEP-7", start, stop, var_name);
            ok = false;
        } else if (p < 0.0 && var_type != var_freq) {
            // A frequency sweep reports its bounds below instead.
            glError.do_named_packet("SWEEP-6", start, stop, var_name);
            ok = false;
        }
    }

    // The listed points, or the bounds, of a frequency or temperature sweep; the name decides,
    // not the type. The point loops stop at the first bad point.
    auto check_bounds = [&](double limit, bool inclusive, char const* point_id,
                            char const* bound_id) {
        // A frequency of exactly 0 is bad, whereas a temperature of exactly -273.15 is accepted.
        auto bad = [&](double v) { return inclusive ? v <= limit : v < limit; };
        if (type == "points") {
            for (std::uint64_t i = 1; static_cast<double>(i) <= np; ++i) {
                std::string const name = "point_" + std::to_string(i);
                bool const given = find_entry(name) != nullptr;
                // A missing point counts as 0.0, which is bad for a frequency but passes for a
                // temperature. With "type", "np" and three points the scope holds 5 parameters, so
                // a temperature sweep with an "np" of 1e9 passes the missing point_4 and point_5
                // and leaves the loop at point_6.
                double const v = given ? get_double(name) : 0.0;
                if (bad(v)) {
                    glError.do_named_packet(point_id, v);
                    ok = false;
                    break;
                }
                // Past the scope's own parameter count no later point can exist: a huge
                // "np" must not keep the loop going.
                if (!given && i > get_params().size())
                    break;
            }
        } else if (bad(start) || bad(stop)) {
            glError.do_named_packet(bound_id, start, stop);
            ok = false;
        }
    };
    if (var_name == "freq")
        check_bounds(0.0, true, "SWEEP-14", "SWEEP-10");
    if (var_name == "temp")
        check_bounds(absolute_zero_celsius, false, "SWEEP-15", "SWEEP-11");
    return ok;
}

std::uint64_t sweep::get_mem_usage() const {
    return scope::get_mem_usage() + var_name.capacity();
}

} // namespace voltaic::simulation_impl

// Helpers of the source-function tests: function records with parameters, a device input for
// a transient, breakpoint listings.
#pragma once

#include "voltaic/base/device_input.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

#include <osprey/options.h>

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>

#include <string>
#include <utility>
#include <vector>

namespace sources_test {

// A function record of the given definition name with real parameters.
inline granite::circuit::expansion::function
record(std::string const& name, std::vector<std::pair<std::string, double>> const& values) {
    granite::circuit::expansion::function r;
    r.name = name;
    for (auto const& [key, value] : values)
        r.parameters.set_param(key, value, false);
    return r;
}

// A transient's device input.
inline voltaic::devices::device_input tran(double tstop, double tstep = 1e-9, double tmin = 1e-15,
                                           double tshift = 0.0) {
    // The record reads the conductance options when it is made.
    voltaic::register_options(osprey::options::instance());
    voltaic::devices::device_input in;
    in.analysis_kind = voltaic::devices::device_input::evTran;
    in.stop_time = tstop;
    in.print_step = tstep;
    in.min_step = tmin;
    in.time_shift = tshift;
    return in;
}

// One listed breakpoint: its time and whether it repeats.
struct listed {
    double time;
    bool periodic;
};

// Every breakpoint of the list (merged ones after their entry), in time order.
inline std::vector<listed> listing(voltaic::analysis::breakpoints const& list) {
    std::vector<listed> out;
    auto add = [&out](auto const& self, voltaic::analysis::breakpoint const& b) -> void {
        out.push_back({b.time, b.scheduler != nullptr});
        for (auto const& m : b.merged)
            self(self, m);
    };
    for (auto const& [t, b] : list.entries)
        add(add, b);
    return out;
}

inline granite::circuit::owned_name_text const& owner_text() {
    static granite::circuit::owned_name_text const name("v1");
    return name;
}
inline granite::circuit::id owner() {
    return granite::circuit::id(owner_text().get(), granite::circuit::id::evDevice);
}

} // namespace sources_test

// Fixtures of the step-control tests: a small circuit whose device step queries answer what
// the test sets, and a client whose answers the test scripts.
#pragma once

#include "voltaic/devices/visitor_returns.h"
#include "voltaic/transient/timestep_client.h"

#include "dc_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace transient_test {

// The analyses' fixture circuit with scripted step queries; it counts the calls.
class step_circuit : public analyses_test::dc_circuit {
public:
    step_circuit() : dc_circuit({{"a"}}) {}

    voltaic::devices::boundstep_return get_boundstep() override {
        ++boundstep_calls;
        return boundstep;
    }
    voltaic::devices::check_step_return check_src_step(double last_time, double step) override {
        src_step_args.emplace_back(last_time, step);
        return src_step;
    }
    voltaic::devices::max_double_return evaluate_dvdt(double* x) override {
        dvdt_solutions.push_back(x);
        return dvdt;
    }

    voltaic::devices::boundstep_return boundstep;
    voltaic::devices::check_step_return src_step;
    voltaic::devices::max_double_return dvdt;
    int boundstep_calls = 0;
    std::vector<std::pair<double, double>> src_step_args;
    std::vector<double*> dvdt_solutions;
};

// A client whose proposals and checks are set by the test; it counts its calls.
class scripted_client : public voltaic::analysis::timestep_client {
public:
    using step_fn = std::function<timestep(scripted_client&)>;
    using check_fn = std::function<timestep(scripted_client&, timestep const&)>;

    timestep get_first_step() override {
        return first ? first(*this) : timestep_client::get_first_step();
    }
    timestep check_first_step(timestep const& p) override {
        return check ? check(*this, p) : timestep_client::check_first_step(p);
    }
    timestep get_forward_step(timestep_input const& in) override {
        return forward ? forward(*this) : timestep_client::get_forward_step(in);
    }
    timestep check_forward_step(timestep_input const& in, timestep const& p) override {
        ++checks;
        return check ? check(*this, p) : timestep_client::check_forward_step(in, p);
    }
    timestep get_backup_step(timestep const& f, timestep const& l,
                             timepoint_result const& r) override {
        return backup_step ? backup_step(*this) : timestep_client::get_backup_step(f, l, r);
    }
    backup get_backup(backup_input const&, timestep const&, timestep const&) override {
        backup b(id);
        b.discon = ask_discon;
        b.search = ask_search;
        return b;
    }
    bool allowed_to_output() override {
        ++output_questions;
        return output_ok;
    }
    bool is_last_step(timestep const&) override {
        ++last_questions;
        return last;
    }

    // A valid proposal of this client with the devices.
    timestep make(double step, voltaic::devices::id_set devices = {}) const {
        timestep t = propose(step);
        t.device_ids.insert(devices.begin(), devices.end());
        return t;
    }

    step_fn first, forward, backup_step;
    check_fn check;
    bool ask_discon = false, ask_search = false, output_ok = true, last = false;
    int checks = 0, output_questions = 0, last_questions = 0;
};

} // namespace transient_test

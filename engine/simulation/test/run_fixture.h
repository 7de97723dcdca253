// Whole jobs through voltaic::simulation for the run tests: the element kinds of
// run_devices.h, an analysis kind of the tests' own whose behaviour each test sets, and
// recorders of what a job printed and published.
#pragma once

#include "task_fixture.h"

#include "run_devices.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/simulation_impl/analysis.h"
#include "voltaic/simulation/simulation_impl/task.h"

#include "osprey/exception/signal_stack.h"

#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <csignal>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace run_testing {

// What the tests' analysis does; the tests set it before the job runs.
struct script {
    bool check = true;
    bool prepare = true;
    bool succeed = true;
    bool writes = true;
    std::int32_t state_after_run = 0; // 2 or 3: the analysis stops the run
    std::uint32_t exit_code = 24;
    int raise_signal = 0;                    // raised during run (0: none)
    std::vector<std::string>* log = nullptr; // "<name> <step>" per call
};

// The tests' analysis kind: it does what its script says and logs each call.
class scripted_analysis : public voltaic::analysis::analysis {
public:
    scripted_analysis(voltaic::analysis::statement_view const& view,
                      voltaic::analysis::task_link& t, script s)
        : analysis(view, t), script_(std::move(s)) {
        if (table().get_parameters().empty())
            granite::circuit::parameter_table_easy_init(&table(), "scripted")("x", 0)
                .def(0.0)
                .finish();
        size_parameters(table());
        init_memory();
    }
    bool check() override { return note("check", script_.check); }
    bool prepare_run() override { return note("prepare", script_.prepare); }
    std::pair<bool, bool> run() override {
        note("run", true);
        // raise() delivers to this thread before it returns, so the watch has seen it.
        if (script_.raise_signal != 0)
            std::raise(script_.raise_signal);
        if (script_.state_after_run != 0) {
            status.state = script_.state_after_run;
            exit_code = script_.exit_code;
        }
        has_output = script_.writes;
        return {script_.succeed, script_.writes};
    }
    void end_analysis() override { note("end", true); }
    void process_interactions() override { note("interactions", true); }
    std::string get_alf_analysis_settings_string() override { return name; }
    granite::circuit::parameter_table& get_parameter_table() override { return table(); }

private:
    static granite::circuit::parameter_table& table() {
        static granite::circuit::parameter_table fsTable;
        return fsTable;
    }
    bool note(char const* step, bool result) {
        if (script_.log != nullptr)
            script_.log->push_back(name + " " + step);
        return result;
    }
    script script_;
};

// Registers the scripted kind for an analysis kind while it lives; the row the kind had
// before comes back afterwards. Scripts are looked up by label ("" for every other label).
class scripted_kind {
public:
    explicit scripted_kind(voltaic::anal_id::et_anal kind) : kind_(kind) {
        saved_ = voltaic::actions::analyses::find_analysis_constructor(kind);
        voltaic::actions::analyses::register_analysis_constructor(
            kind,
            [this](voltaic::simulation_impl::analysis const& r, voltaic::simulation_impl::task& t) {
                voltaic::analysis::statement_view const view{&r.scope, r.name, r.label, r.label,
                                                             r.kind};
                auto const found = scripts.find(r.label);
                return new scripted_analysis(view, t.link(),
                                             found != scripts.end() ? found->second : scripts[""]);
            });
    }
    scripted_kind(scripted_kind const&) = delete;
    scripted_kind& operator=(scripted_kind const&) = delete;
    ~scripted_kind() { voltaic::actions::analyses::register_analysis_constructor(kind_, saved_); }

    std::map<std::string, script> scripts;

private:
    voltaic::anal_id::et_anal kind_;
    voltaic::actions::analyses::constructor saved_;
};

// A statement of the kind under that label, as the netlist walker would add it.
inline voltaic::simulation_impl::analysis statement(std::string const& kind_name,
                                                    std::string const& label) {
    voltaic::simulation_impl::analysis r(kind_name);
    r.label = label;
    return r;
}

// The operating-point values the init events publish, by node name, per output stream.
class op_recorder {
public:
    op_recorder() {
        namespace ev = voltaic::output::events;
        connections_.push_back(ev::nsOpPointHeaders.connect(
            [this](osprey::id, voltaic::output::output_id oid, voltaic::output::header* h) {
                for (auto const& column : h->results)
                    names_[oid.serial][column] = column.name;
            }));
        connections_.push_back(ev::nsInit.node_values.connect(
            [this](osprey::id, voltaic::output::output_id oid, voltaic::output::sweep_point const*,
                   voltaic::output::node_results* r) {
                for (auto const& [id, v] : r->voltages)
                    values[names_[oid.serial][id]].push_back(v);
            }));
    }
    op_recorder(op_recorder const&) = delete;
    op_recorder& operator=(op_recorder const&) = delete;
    ~op_recorder() {
        for (auto& c : connections_)
            c.disconnect();
    }
    std::map<std::string, std::vector<double>> values;

private:
    std::map<std::uint64_t, std::map<voltaic::output::result_id, std::string>> names_;
    std::vector<boost::signals2::connection> connections_;
};

// The node voltages the result events publish at each sweep point, by node name: the sweep
// values of every point and the voltages in point order.
class sweep_recorder {
public:
    sweep_recorder() {
        namespace ev = voltaic::output::events;
        connections_.push_back(ev::nsHeaders.connect(
            [this](osprey::id, voltaic::output::output_id, voltaic::output::header* h) {
                for (auto const& column : h->results)
                    names_[column] = column.name;
            }));
        connections_.push_back(ev::nsSweepPointBegin.connect(
            [this](osprey::id, voltaic::output::output_id, voltaic::output::sweep_point const* p) {
                std::vector<double> point;
                for (auto const& v : p->values)
                    point.push_back(v.value);
                points.push_back(point);
            }));
        connections_.push_back(ev::nsNodeResults.connect(
            [this](osprey::id, voltaic::output::output_id, voltaic::output::node_results* r) {
                for (auto const& [id, v] : r->voltages)
                    values[names_[id]].push_back(v);
            }));
    }
    sweep_recorder(sweep_recorder const&) = delete;
    sweep_recorder& operator=(sweep_recorder const&) = delete;
    ~sweep_recorder() {
        for (auto& c : connections_)
            c.disconnect();
    }
    std::vector<std::vector<double>> points;
    std::map<std::string, std::vector<double>> values;

private:
    std::map<voltaic::output::result_id, std::string> names_;
    std::vector<boost::signals2::connection> connections_;
};

} // namespace run_testing

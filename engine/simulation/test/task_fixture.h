// A simulation built from a native netlist text for the task tests: the netlist goes through
// the simulation's own parse (parser task, tree walk into the hierarchical circuit), and the
// test element kinds of the expansion walker's tests stand in for device plug-ins.
#pragma once

#include "voltaic/output/events.h"
#include "voltaic/simulation/simulation.h"

#include <ast2hco_testing/conversion.h>
#include <hco2fco_testing/chain.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace task_testing {

// Collects everything printed on the simulation's standard-output text channel.
class text_capture {
public:
    text_capture() {
        connection_ = osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
            text += boost::any_cast<std::string const&>(a);
        });
    }
    text_capture(text_capture const&) = delete;
    text_capture& operator=(text_capture const&) = delete;
    ~text_capture() { connection_.disconnect(); }
    std::string text;

private:
    boost::signals2::connection connection_;
};

// The result events of a job, in order: "sim_begin", "task_begin <name> <kind> <description>",
// "task_end", "sim_end", "finish_output".
class event_log {
public:
    event_log() {
        namespace ev = voltaic::output::events;
        track(ev::nsSimBegin.connect([this](osprey::id) { seen.emplace_back("sim_begin"); }));
        track(ev::nsSimEnd.connect([this](osprey::id) { seen.emplace_back("sim_end"); }));
        track(
            ev::nsFinishOutput.connect([this](osprey::id) { seen.emplace_back("finish_output"); }));
        track(ev::nsTaskBegin.connect([this](osprey::id task, std::string const& name,
                                             voltaic::output::et_task_type kind,
                                             std::string const& description) {
            seen.push_back("task_begin " + name + " " + std::to_string(kind) + " " + description);
            task_ids.push_back(task);
        }));
        track(ev::nsTaskEnd.connect([this](osprey::id) { seen.emplace_back("task_end"); }));
    }
    event_log(event_log const&) = delete;
    event_log& operator=(event_log const&) = delete;
    ~event_log() {
        for (auto& c : connections_)
            c.disconnect();
    }
    std::vector<std::string> seen;
    std::vector<osprey::id> task_ids;

private:
    void track(boost::signals2::connection c) { connections_.push_back(std::move(c)); }
    std::vector<boost::signals2::connection> connections_;
};

// Queues the text as the simulation's netlist (native dialect).
inline void queue_netlist(voltaic::simulation& sim, std::string const& text) {
    ast2hco_testing::load_native_dialect();
    hco2fco_testing::register_test_devices();
    ASSERT_TRUE(sim.parser.add_netlist_string(text, "t.vlt", "voltaic3"));
}

// Queues and parses the text; the test fails when the job cannot be built.
inline void load_netlist(voltaic::simulation& sim, std::string const& text) {
    queue_netlist(sim, text);
    ASSERT_TRUE(sim.parse_netlists());
}

} // namespace task_testing

/*
 * Runs dc sweep analyses on a one-resistor circuit whose voltage is known in closed form, and
 * compares solutions, output calls, sweep events and error messages with expected values. The
 * fixture builds circuit, sweep descriptions and task afresh, and make() turns a list of sweep
 * requests into an analysis. The knob drives one current source and the task's parameter hook
 * drives the other, so a solved voltage shows which pair of sweep values was in force. Options are
 * shared by the whole process, so they are saved before a test and put back after it.
 */
#include "voltaic/analyses/analysis_dc.h"

#include "analysis_fixtures.h"
#include "dc_fixture.h"

#include "voltaic/devices/device.h"

#include "voltaic_test/capture.h"

#include "osprey/event/transmitter.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using analyses_test::dc_circuit;
using analyses_test::fixed_request;
using analyses_test::fixture_task;
using analyses_test::swept_current;
using newton_test::node_info;
using voltaic::analysis::analysis_dc;
using voltaic::analysis::statement_view;
using voltaic::analysis::sweep_info;
using voltaic::solver::newton_circuit;

osprey::options& opts() {
    return osprey::options::instance();
}

// Records the nested-sweep events.
class sweep_events {
public:
    sweep_events() {
        // The handlers receive their ids wrapped in boost::any; a payload of another type makes
        // any_cast throw. The child's name comes before the parent's in the logged line.
        connections_.push_back(osprey::event::connect(
            "output::nested_sweep_begin", [this](boost::any& child, boost::any& parent) {
                log.push_back("begin " + boost::any_cast<osprey::id>(child).get_name() + " " +
                              boost::any_cast<osprey::id>(parent).get_name());
            }));
        connections_.push_back(
            osprey::event::connect("output::nested_sweep_end", [this](boost::any& child) {
                log.push_back("end " + boost::any_cast<osprey::id>(child).get_name());
            }));
    }
    // A signals2 connection does not disconnect when it is destroyed, and the handlers capture
    // this, so they must be cut here before log goes away.
    ~sweep_events() {
        for (auto& c : connections_)
            c.disconnect();
    }
    // A copy would share the connections, whose handlers still write to the first object's log,
    // and its destructor would cut them for both.
    sweep_events(sweep_events const&) = delete;
    sweep_events& operator=(sweep_events const&) = delete;
    std::vector<std::string> log;

private:
    std::vector<boost::signals2::connection> connections_;
};

class dc_analysis : public ::testing::Test {
protected:
    // The options are saved after the solver options are registered and before a test changes one,
    // so TearDown returns to exactly this state.
    void SetUp() override {
        newton_test::register_solver_options();
        saved_.clone(opts());
        // I1 (swept) and I2 (the parameter "i2") into "out" over 1 kOhm: V = 1000 (I1 + I2).
        circuit = std::make_unique<dc_circuit>(std::vector<node_info>{{"out", 0}});
        i1 = &circuit->add<newton_test::current_source>(0, 1, 0.0);
        i2 = &circuit->add<newton_test::current_source>(0, 1, 0.0);
        // The last argument is a conductance: 1e-3 S is the 1 kOhm named above.
        circuit->add<newton_test::resistor>(1, 0, 1e-3);
        // The sources and the resistor must be in place before build(), which sets up the inner
        // circuit and copies its pointers into the wrapper.
        circuit->build();
        task.circuit = circuit.get();
        task.matrix = &circuit->inner.matrix;
        // The fixture task calls this hook on its root task, so a parameter set in a child task
        // still reaches i2. Other names are ignored.
        task.on_parameter = [this](std::string const& name, double v) {
            if (name == "i2")
                i2->i_ = v;
        };
        knob = std::make_unique<swept_current>(*i1);
        device.var_name = "i1";
        // A raw pointer, also carried by copies of the description, so knob has to outlive the
        // sweeps that use it.
        device.device = knob.get();
        // 0 to 10 mA in steps of 1 mA gives 11 points, with both ends included.
        device.start = 0.0;
        device.stop = 10e-3;
        device.step = 1e-3;
        param.var_name = "i2";
        param.var_type = sweep_info::evParameter;
        param.set_sweep_type("points");
        param.sweep_points = {0.0, 5e-3};
    }
    void TearDown() override { opts().clone(saved_); }

    // The analysis gets pointers to the requests and to the statement, so the tests declare their
    // requests before the analysis. Statement parameters have to be set before this call.
    std::unique_ptr<analysis_dc>
    make(std::vector<voltaic::analysis::sweep_request const*> requests) {
        statement_view s{&statement, "dc", "dc1", "", 1};
        return std::make_unique<analysis_dc>(s, std::move(requests), task);
    }

    osprey::options saved_;
    std::unique_ptr<dc_circuit> circuit;
    newton_test::current_source* i1 = nullptr;
    newton_test::current_source* i2 = nullptr;
    std::unique_ptr<swept_current> knob;
    sweep_info device;
    sweep_info param;
    fixture_task task;
    granite::scope statement;
};

// A device sweep needs no task per value: the 11 points run in the single child task1#1, and the
// write-init and write-final files are written once for the sweep, not once per point.
TEST_F(dc_analysis, device_sweep_in_one_sweep_point_task) {
    opts().set_option_as<std::string>("cml::id", "run7");
    fixed_request r(&device);
    auto a = make({&r});
    EXPECT_TRUE(a->check());
    EXPECT_EQ(r.checks, 1);
    sweep_events events;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    auto const [ok, written] = a->run();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_TRUE(messages.seen.empty());
    ASSERT_EQ(task.out.solutions.size(), 11U);
    // At point k the current is k mA, so 1 kOhm gives k volts: point 3 has 3 mA and 3 V. Entry 1
    // is node "out"; entry 0 is ground.
    for (std::size_t k = 0; k < 11; ++k)
        EXPECT_NEAR(task.out.solutions[k][1], static_cast<double>(k), 1e-9) << k;
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin task1#1 task1", "end task1#1"}));
    EXPECT_EQ(task.out.count("init run7.init.dc"), 1U);
    EXPECT_EQ(task.out.count("final run7.final.dc"), 1U);
    EXPECT_EQ(task.out.count("start"), 1U);
    EXPECT_EQ(task.out.count("stop"), 1U);
    ASSERT_EQ(task.out.headers.size(), 1U);
    EXPECT_EQ(task.out.headers[0].sweep_names, std::vector<std::string>{"i1"});
    EXPECT_EQ(task.out.headers[0].sweep_sizes, std::vector<std::uint64_t>{11});
    EXPECT_EQ(task.out.headers[0].x_end, 10e-3);
    EXPECT_EQ(task.out.headers[0].reltol, 1e-4);
    // No parameter was changed, so there is no global scope to restore.
    EXPECT_TRUE(circuit->scope_restores.empty());
    EXPECT_EQ(a->get_alf_analysis_settings_string(), "0:dc[]");
}

// A parameter sweep around the device sweep: one sweep-point task per parameter value, each
// with the full device sweep; the global scope is restored afterwards.
TEST_F(dc_analysis, parameter_sweep_makes_one_task_per_value) {
    fixed_request dev(&device);
    fixed_request par(&param);
    auto a = make({&dev, &par});
    sweep_events events;
    ASSERT_TRUE(a->prepare_run());
    ASSERT_TRUE(a->run().first);
    ASSERT_EQ(task.out.solutions.size(), 22U);
    // Task t holds the solutions from 11 * t on. For t = 1 and k = 3 that is index 14, where 3 mA
    // + 5 mA give 8 V.
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < 11; ++k)
            EXPECT_NEAR(task.out.solutions[11 * t + k][1],
                        static_cast<double>(k) + 5.0 * static_cast<double>(t), 1e-9)
                << t << " " << k;
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin task1#1 task1", "end task1#1",
                                                    "begin task1#2 task1", "end task1#2"}));
    // One restore serves the whole sweep, although two parameter values were set.
    EXPECT_EQ(circuit->scope_restores, std::vector<bool>{false});
    EXPECT_EQ(task.out.count("init " + a->get_wrinit()), 1U);
    EXPECT_EQ(task.out.count("final spice.final.dc"), 1U);
    // The values sit at their statement positions: the device value first.
    EXPECT_EQ(task.out.points[12].values[0].name, "i1");
    // Index 12 is 11 + 1, the second point of the second task, so i2 has its second value, 5 mA.
    EXPECT_EQ(task.out.points[12].values[1].name, "i2");
    EXPECT_EQ(task.out.points[12].values[1].value, 5e-3);
}

// In these three cases prepare_run() still returns true; the error shows in failed(), so a caller
// must not take the return value alone as success.
TEST_F(dc_analysis, statement_without_usable_sweeps) {
    {
        auto a = make({});
        voltaic_test::message_capture messages;
        EXPECT_TRUE(a->prepare_run());
        EXPECT_TRUE(a->failed());
        EXPECT_EQ(a->exit_code, 24U);
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error SWEEP-16 dc"});
    }
    {
        // The null description cannot be built, and this request also fails its check. One such
        // request fails the analysis even though the other sweep is usable.
        fixed_request broken(nullptr, false);
        fixed_request dev(&device);
        auto a = make({&broken, &dev});
        EXPECT_FALSE(a->check());
        EXPECT_EQ(dev.checks, 1); // the later request is checked too
        // Created after check(), so the expected lines are those of prepare_run() alone.
        voltaic_test::message_capture messages;
        EXPECT_TRUE(a->prepare_run());
        EXPECT_TRUE(a->failed());
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error SWEEP-13 dc"});
    }
    {
        // With neither a step nor a point count there is no way to get from 0 to 10 mA. The sweep
        // is reported by its variable name, and then the statement is reported as in the case
        // without requests.
        sweep_info never = device;
        never.step = 0.0;
        never.points = 0;
        fixed_request r(&never);
        auto a = make({&r});
        voltaic_test::message_capture messages;
        EXPECT_TRUE(a->prepare_run());
        EXPECT_TRUE(a->failed());
        EXPECT_EQ(messages.lines(),
                  (std::vector<std::string>{"vlt/error SWEEP-20 i1", "vlt/error SWEEP-16 dc"}));
    }
}

// Tolerances: a given one stays, the others come from the options; the files get the
// change extension in a change task.
TEST_F(dc_analysis, tolerances_and_file_names) {
    // The option is moved away from its registered 1e-4; otherwise the statement's 1e-4 could not
    // be told from it.
    opts().set_option_as<double>("reltol", 1e-3);
    statement.set_param("reltol", 1e-4, false);
    statement.set_param("wrinit", std::string("out.ic"), false);
    task.kind = 1;
    task.name = "c1";
    fixed_request r(&device);
    // Neither check() nor prepare_run() is called below: tolerances, file names and header are
    // already settled by construction.
    auto a = make({&r});
    EXPECT_EQ(a->parameters.get_dbl(analysis_dc::evReltol), 1e-4);
    EXPECT_EQ(a->parameters.get_dbl(analysis_dc::evVabstol), 1e-6);
    EXPECT_EQ(a->get_wrinit(), "out.ic.c1");
    EXPECT_EQ(a->parameters.get_str(analysis_dc::evWrfinal), "spice.final.dc.c1");
    EXPECT_EQ(a->header.reltol, 1e-4);
}

} // namespace

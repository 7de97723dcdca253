/*
 * Runs operating point analyses on a voltage divider and checks node voltages, the sequence of
 * output calls, the printed text, messages and exit codes. use_divider() builds the circuit and
 * links it to the task, which has to happen before the analysis runs; make() then creates the
 * analysis from the statement and checks it. The recorder inside the task keeps what the analysis
 * sends. The circuit's evaluation counter shows whether a solve took place, which is how reused
 * and handed-over results are told from solved ones.
 */
#include "voltaic/analyses/analysis_op.h"

#include "analysis_fixtures.h"
#include "dc_fixture.h"

#include "voltaic_test/capture.h"

#include "osprey/event/transmitter.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using analyses_test::dc_circuit;
using analyses_test::fixture_task;
using newton_test::node_info;
using voltaic::analysis::analysis_op;
using voltaic::analysis::statement_view;
using voltaic::solver::newton_circuit;

osprey::options& opts() {
    return osprey::options::instance();
}

// Every text sent to "vlt/stdout_string", joined.
class stdout_text {
public:
    // Appends the pieces in the order they are sent. The handler captures this, so the destructor
    // must disconnect it and the object must not be copied.
    stdout_text()
        : connection_(osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
              text += boost::any_cast<std::string>(a);
          })) {}
    ~stdout_text() { connection_.disconnect(); }
    stdout_text(stdout_text const&) = delete;
    stdout_text& operator=(stdout_text const&) = delete;
    // Declared before connection_, so the string already exists when the handler is connected.
    std::string text;

private:
    boost::signals2::connection connection_;
};

// Compared with the end of the captured text, blank line included, so nothing may be printed after
// it.
char const* const nsBanner = "\n********************************************\n"
                             "**  Operating Point simulation completed  **\n"
                             "********************************************\n\n";

class op_analysis : public ::testing::Test {
protected:
    void SetUp() override {
        newton_test::register_solver_options();
        saved_.clone(opts());
    }
    void TearDown() override { opts().clone(saved_); }

    // The source feeds "in", r1 joins "in" to "out", and r2 joins "out" to ground, so V(out) = v *
    // r2 / (r1 + r2). Entries 1, 2 and 3 are "in", "out" and the source's branch; 0 is ground. The
    // resistors take conductances, hence the reciprocals.
    void use_divider(double v, double r1, double r2) {
        circuit = std::make_unique<dc_circuit>(std::vector<node_info>{
            {"in", 0}, {"out", 0}, {"v1#branch", newton_circuit::node_branch}});
        circuit->add<newton_test::voltage_source>(1, 3, v);
        circuit->add<newton_test::resistor>(1, 2, 1.0 / r1);
        circuit->add<newton_test::resistor>(2, 0, 1.0 / r2);
        circuit->build();
        task.circuit = circuit.get();
        task.matrix = &circuit->inner.matrix;
    }
    // Statement parameters must be set before this call. A failed check is recorded but does not
    // stop the test.
    std::unique_ptr<analysis_op> make() {
        statement_view s{&statement, "op", "op1", "", 4};
        auto a = std::make_unique<analysis_op>(s, task);
        EXPECT_TRUE(a->check());
        return a;
    }

    osprey::options saved_;
    std::unique_ptr<dc_circuit> circuit;
    fixture_task task;
    granite::scope statement;
};

TEST_F(op_analysis, divider_publishes_its_closed_form) {
    use_divider(10.0, 1e3, 3e3);
    opts().set_option_as<std::string>("cml::id", "run1");
    auto a = make();
    stdout_text out;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    EXPECT_EQ(a->get_alf_analysis_settings_string(), "0:op[]");
    auto const [ok, written] = a->run();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_EQ(a->status.state, 0);
    EXPECT_TRUE(messages.seen.empty());

    ASSERT_EQ(task.out.solutions.size(), 1U);
    EXPECT_NEAR(task.out.solutions[0][1], 10.0, 1e-11);
    // 10 V * 3k / (1k + 3k) = 7.5 V; the tolerance is 1e-12 of the value, as for the 10 V above.
    EXPECT_NEAR(task.out.solutions[0][2], 7.5, 7.5e-12);
    // The whole sequence is compared: the write-init file comes after the point is opened and
    // before the results, and the stream is closed last.
    EXPECT_EQ(task.out.calls,
              (std::vector<std::string>{"register op:op1", "start", "header", "point",
                                        "init run1.init.op", "results", "stop_point", "stop"}));
    ASSERT_EQ(task.out.headers.size(), 1U);
    EXPECT_EQ(task.out.headers[0].reltol, 1e-4);
    EXPECT_EQ(task.out.headers[0].vabstol, 1e-6);
    EXPECT_EQ(task.out.headers[0].abstol, 1e-12);
    EXPECT_NEAR(task.out.headers[0].temperature, 27.0, 1e-12);
    ASSERT_EQ(task.out.points.size(), 1U);
    ASSERT_EQ(task.out.points[0].values.size(), 1U);
    // Without a sweep the point still carries one value, named "none".
    EXPECT_EQ(task.out.points[0].values[0].name, "none");
    EXPECT_EQ(task.out.points[0].values[0].unit, "none");

    EXPECT_NE(out.text.find("Operating Point"), std::string::npos);
    // The three numbers searched for are the reltol, vabstol and abstol of the header, in their
    // printed form.
    EXPECT_NE(out.text.find("0.0001"), std::string::npos);
    EXPECT_NE(out.text.find("1e-06"), std::string::npos);
    EXPECT_NE(out.text.find("1e-12"), std::string::npos);
    // The divider is linear, so one iteration is enough.
    EXPECT_NE(out.text.find("DC algorithms converged (#iter=1).\n"), std::string::npos);
    EXPECT_EQ(out.text.substr(out.text.size() - std::string(nsBanner).size()), nsBanner);

    // A second operating point on the unchanged circuit reuses the saved one.
    auto b = make();
    // Read after the first run, so an unchanged count proves that the second run did not evaluate
    // the circuit.
    int const evaluations = circuit->full_evaluations;
    ASSERT_TRUE(b->prepare_run());
    EXPECT_TRUE(b->run().first);
    EXPECT_EQ(circuit->full_evaluations, evaluations);
    EXPECT_NEAR(task.out.solutions.back()[2], 7.5, 7.5e-12);
}

// Beyond "voltmax": ANAL-3 alone, exit 31, the banner, no node results, and the output
// stream closed once.
TEST_F(op_analysis, failed_solve_closes_the_stream_and_reports) {
    // With r2 at 1 GOhm "out" also lies near 100 V, beyond the limit of 50, yet the single message
    // below names "in".
    use_divider(100.0, 1e3, 1e9);
    auto a = make();
    stdout_text out;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    auto const [ok, written] = a->run();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(written);
    EXPECT_EQ(a->exit_code, 31U);
    EXPECT_EQ(a->status.state, 2);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error ANAL-3 100|in|50"}));
    EXPECT_TRUE(task.out.solutions.empty());
    // The stream was opened before the solve failed, so it still has to be closed, and not twice.
    EXPECT_EQ(task.out.count("stop"), 1U);
    EXPECT_EQ(out.text.substr(out.text.size() - std::string(nsBanner).size()), nsBanner);

    // Without the limit check the same circuit gives its 100 V.
    opts().set_option_as<bool>("check_dcmax", false);
    auto b = make();
    ASSERT_TRUE(b->prepare_run());
    EXPECT_TRUE(b->run().first);
    EXPECT_NEAR(task.out.solutions.back()[1], 100.0, 1e-9);
}

// A statement's own tolerances win over the registry's; without "cml::id" or "wrinit" the
// write-init file is "spice.init.op", with the change extension in a change task.
TEST_F(op_analysis, statement_values_and_file_names) {
    use_divider(10.0, 1e3, 3e3);
    // Differs from the registered 1e-4, so the header shows which source was used; vabstol is not
    // given and falls back to the option.
    statement.set_param("reltol", 1e-3, false);
    task.kind = 1;
    task.name = "c1";
    auto a = make();
    // Kind 1 makes this a change task, so its name "c1" is appended to the default file name.
    EXPECT_EQ(a->get_wrinit(), "spice.init.op.c1");
    EXPECT_EQ(a->get_initerror(), "warn");
    ASSERT_TRUE(a->prepare_run());
    ASSERT_TRUE(a->run().first);
    EXPECT_EQ(task.out.headers[0].reltol, 1e-3);
    EXPECT_EQ(task.out.headers[0].vabstol, 1e-6);
    EXPECT_EQ(circuit->nodeset_requests, std::vector<std::string>{"op|"});
}

// An operating point handed over is published without solving or touching the results.
TEST_F(op_analysis, handed_over_result_is_published_as_it_is) {
    use_divider(10.0, 1e3, 3e3);
    auto a = make();
    voltaic::solver::results given(1, 1);
    // The size has to be set before the memory is allocated: four entries for ground, "in", "out"
    // and the branch.
    given.size = 4;
    given.allocate_solution_mem();
    // Deliberately not the 7.5 V of a solve, so a solved value could not pass for the given one.
    given.solutions[0][2] = 4.25;
    a->set_dc_op_result(given);
    ASSERT_TRUE(a->prepare_run());
    EXPECT_TRUE(a->run().first);
    EXPECT_EQ(circuit->full_evaluations, 0);
    EXPECT_TRUE(circuit->nodeset_requests.empty());
    EXPECT_EQ(task.out.solutions.back()[2], 4.25);
    // The task still receives the result, just as it is.
    EXPECT_EQ(task.dc_results_handed, 1);
}

// An output controller in an error state when the analysis starts: ANAL-13 and its code.
TEST_F(op_analysis, output_controller_errors_fail_with_its_code) {
    use_divider(10.0, 1e3, 3e3);
    // State 2 is the error state and 37 the code expected as exit code. The recorder takes this
    // status when the analysis starts, so it must be set before the run.
    task.out.on_start = granite::status(2, 37);
    auto a = make();
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    EXPECT_FALSE(a->run().first);
    EXPECT_EQ(a->exit_code, 37U);
    ASSERT_FALSE(messages.seen.empty());
    EXPECT_EQ(messages.seen[0].str(), "vlt/error ANAL-13");
    // The failure comes before the circuit is evaluated.
    EXPECT_EQ(circuit->full_evaluations, 0);
}

} // namespace

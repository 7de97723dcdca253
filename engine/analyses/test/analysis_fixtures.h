// Test fixtures of the analyses: an output controller that records what it is sent, and a
// task that hands out it and a circuit.
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/analysis_task_sweep.h"
#include "voltaic/analyses/sweep_info.h"
#include "voltaic/analyses/task_link.h"
#include "voltaic/circuit/results.h"
#include "voltaic/output/header.h"
#include "voltaic/output/sweep_point.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace analyses_test {

// Records every call as a line ("register op:op", "start", "header", "point", "results",
// "init <file>", "final <file>", "stop_point", "stop") and the last values sent.
class recording_output : public voltaic::analysis::output_port {
public:
    // The serial counts up from 0, so two registrations with the same kind and title still get
    // different ids.
    voltaic::output::output_id register_analysis(osprey::id const& /*task*/,
                                                 std::string const& kind_name,
                                                 std::string const& title, std::int32_t kind,
                                                 granite::scope const* /*scope*/) override {
        calls.push_back("register " + kind_name + ":" + title);
        return voltaic::output::output_id(next_serial++, kind_name, title, kind);
    }
    // Replaces the current status by the one a test prepared, which is how a controller failure at
    // the start is simulated. With on_start untouched, the status becomes a default one.
    void start_analysis(osprey::id const&, voltaic::output::output_id const&) override {
        calls.emplace_back("start");
        status = on_start;
    }
    // Stores a copy, so later changes to the caller's header do not alter the record. The header
    // itself is left unchanged although the interface would let it be modified.
    void send_header(osprey::id const&, voltaic::output::output_id const&,
                     voltaic::output::header& h) override {
        calls.emplace_back("header");
        headers.push_back(h);
    }
    // Shares the headers list with send_header(); the order of the lines in calls tells which kind
    // an entry is.
    void send_init_header(osprey::id const&, voltaic::output::output_id const&,
                          voltaic::output::header& h) override {
        calls.emplace_back("init_header");
        headers.push_back(h);
    }
    void start_sweep_point(osprey::id const&, voltaic::output::output_id const&,
                           voltaic::output::sweep_point const& p) override {
        calls.emplace_back("point");
        points.push_back(p);
    }
    void stop_sweep_point(osprey::id const&, voltaic::output::output_id const&) override {
        calls.emplace_back("stop_point");
    }
    // Copies r.size values of the first solution vector, so the record does not depend on the life
    // of the results. That vector must be allocated and hold at least r.size values.
    void send_results(osprey::id const&, voltaic::output::output_id const&,
                      voltaic::output::sweep_point const&,
                      voltaic::solver::results const& r) override {
        calls.emplace_back("results");
        solutions.emplace_back(r.solutions[0], r.solutions[0] + r.size);
    }
    // The file name is recorded but no file is written and the values are not kept. The results go
    // to solutions through send_results() alone.
    void send_init_results(osprey::id const&, voltaic::output::output_id const&,
                           voltaic::output::sweep_point const&, voltaic::solver::results const&,
                           std::string const& file) override {
        calls.push_back("init " + file);
    }
    void send_final_results(osprey::id const&, voltaic::output::output_id const&,
                            voltaic::output::sweep_point const&, voltaic::solver::results const&,
                            std::string const& file) override {
        calls.push_back("final " + file);
    }
    void send_analysis_results(osprey::id const&, voltaic::output::output_id const&,
                               voltaic::output::analysis_results const&) override {
        calls.emplace_back("analysis_results");
    }
    // Takes the second prepared status, so a failure at closing can be simulated apart from one at
    // the start.
    void stop_analysis(osprey::id const&, voltaic::output::output_id const&) override {
        calls.emplace_back("stop");
        status = on_stop;
    }
    [[nodiscard]] granite::status const& get_status() const override { return status; }

    // Compares whole lines: "init" does not match "init run7.init.dc", so the file name has to be
    // part of the argument.
    [[nodiscard]] std::size_t count(std::string const& call) const {
        std::size_t n = 0;
        for (auto const& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    // The lines stay in call order, which lets a test compare the complete sequence.
    std::vector<std::string> calls;
    std::vector<voltaic::output::header> headers;
    std::vector<voltaic::output::sweep_point> points;
    std::vector<std::vector<double>> solutions;
    std::uint64_t next_serial = 0;
    granite::status status;
    granite::status on_start; // the status the controller takes when the analysis starts
    granite::status on_stop;
};

// A request that hands out a prepared description (null: it cannot be built).
class fixed_request : public voltaic::analysis::sweep_request {
public:
    // The description is not owned and has to outlive the request. The check result is set
    // independently of it, so a request can pass its check and still yield no description.
    explicit fixed_request(voltaic::analysis::sweep_info const* i, bool ok = true)
        : info(i), passes(ok) {}
    [[nodiscard]] bool check(voltaic::analysis::task_link&) const override {
        ++checks;
        return passes;
    }
    // The caller owns a fresh copy made at the time of the call, so a change to the original shows
    // in the next copy but not in earlier ones. The device pointer inside is copied as a pointer.
    [[nodiscard]] std::unique_ptr<voltaic::analysis::sweep_info>
    create_sweep_info(voltaic::analysis::task_link&) const override {
        return info != nullptr ? std::make_unique<voltaic::analysis::sweep_info>(*info) : nullptr;
    }
    voltaic::analysis::sweep_info const* info;
    bool passes;
    // Mutable because check() is const but still has to count its calls.
    mutable int checks = 0;
};

// A task as the driver runs it: children share the circuit, matrix and output controller;
// run() prepares and runs every analysis in order and stops at one that fails in error.
class fixture_task : public voltaic::analysis::task_link {
public:
    [[nodiscard]] osprey::id const& get_id() const override { return id; }
    // A child reports the id it was given through set_output_task_id(), and "task1" until then; a
    // root reports its own id.
    [[nodiscard]] osprey::id const& get_output_task_id() const override {
        return parent != nullptr ? output_task : id;
    }
    [[nodiscard]] std::int32_t get_kind() const override { return kind; }
    [[nodiscard]] std::string const& get_name() const override { return name; }
    [[nodiscard]] voltaic::analysis::circuit_link* get_solver_circuit() override { return circuit; }
    [[nodiscard]] voltaic::matrix::matrix* get_matrix() override { return matrix; }
    // Climbs to the root's recorder, so a test finds the output of child tasks in the root's out,
    // and a child's own out stays unused.
    [[nodiscard]] voltaic::analysis::output_port& get_output() override {
        return parent != nullptr ? parent->get_output() : out;
    }
    // Counted on the task that is called, not on the root.
    void set_dc_results(voltaic::solver::results const&) override { ++dc_results_handed; }

    // Names follow the counter: the first child of "task1" is "task1#1", the next "task1#2". The
    // child keeps a raw pointer to this task, which must outlive it. Kind, flags and name are not
    // inherited.
    std::unique_ptr<voltaic::analysis::task_link> create_child_task() override {
        auto child = std::make_unique<fixture_task>();
        child->id = osprey::id(id.get_name() + "#" + std::to_string(++children));
        child->parent = this;
        child->circuit = circuit;
        child->matrix = matrix;
        child->has_circuit = has_circuit;
        child_log.push_back("child " + child->id.get_name());
        return child;
    }
    void set_kind(std::int32_t k) override { kind = k; }
    void add_flags(std::uint32_t f) override { flags |= f; }
    void set_output_task_id(osprey::id const& i) override { output_task = i; }
    // Log and hook belong to the root, so a change made in a child is seen there. std::to_string
    // writes six decimals: 5e-3 for "i2" is logged as "i2=0.005000". Clearing has_circuit makes
    // the call report false, though the hook still runs.
    bool set_global_parameter(std::string const& n, double v) override {
        root().child_log.push_back(n + "=" + std::to_string(v));
        if (root().on_parameter)
            root().on_parameter(n, v);
        return has_circuit;
    }
    // Takes ownership; the order of adding is the order in which run() goes through the analyses.
    void add_full_analysis(std::string const&,
                           std::unique_ptr<voltaic::analysis::analysis> a) override {
        analyses.push_back(std::move(a));
    }
    // The pointers stay owned by this task, except for those that remove_small_signal_analyses()
    // later gives up.
    [[nodiscard]] std::vector<voltaic::analysis::analysis*> get_analyses() override {
        std::vector<voltaic::analysis::analysis*> out_list;
        for (auto& a : analyses)
            out_list.push_back(a.get());
        return out_list;
    }
    // release() gives up ownership without deleting, so the caller must have taken the pointers
    // through get_analyses() beforehand. The analyses that stay keep their order.
    void remove_small_signal_analyses() override {
        std::vector<std::unique_ptr<voltaic::analysis::analysis>> kept;
        for (auto& a : analyses)
            if (a->is_small_signal())
                static_cast<void>(a.release()); // the caller owns it now
            else
                kept.push_back(std::move(a));
        analyses = std::move(kept);
    }
    void set_tpunch_point(double t) override {
        for (auto& a : analyses)
            a->set_tpunch_point(t);
    }
    // Reaches the analyses present now; one added later does not get the result.
    void set_dc_op_result(voltaic::solver::results const& r) override {
        for (auto& a : analyses)
            a->set_dc_op_result(r);
    }
    voltaic::analysis::task_result run() override {
        voltaic::analysis::task_result r;
        for (auto& a : analyses) {
            // A refused preparation ends the task with code 24, but still reports output written
            // by earlier analyses.
            if (!a->prepare_run())
                return {24, r.has_output};
            auto const [ok, written] = a->run();
            r.has_output = r.has_output || written;
            // A run that returns false without failed() does not stop the task: the analysis is
            // ended normally and the next one follows. After a real failure, end_analysis() is not
            // called.
            if (!ok && a->failed())
                return {a->exit_code, r.has_output};
            a->end_analysis();
        }
        return r;
    }
    void print_memory_report(std::string const& title) override {
        root().child_log.push_back("memory " + title);
    }

    // Follows the parents up through several levels, so a grandchild such as "task1#1#1" also logs
    // to "task1".
    fixture_task& root() { return parent != nullptr ? parent->root() : *this; }

    osprey::id id{"task1"};
    osprey::id output_task{"task1"};
    std::int32_t kind = 0;
    std::uint32_t flags = 0;
    // Null marks the root task; it decides where output, the parameter log and the hook are looked
    // up.
    fixture_task* parent = nullptr;
    // Sets the return value of set_global_parameter() and is separate from the circuit pointer.
    bool has_circuit = true;
    // Counts up and is not reduced when a child is destroyed, so child names do not repeat.
    int children = 0;
    std::vector<std::string> child_log;
    // May stay empty; a parameter change is then logged without further effect.
    std::function<void(std::string const&, double)> on_parameter; // what a parameter change does
    std::vector<std::unique_ptr<voltaic::analysis::analysis>> analyses;
    std::string name = "unknown";
    voltaic::analysis::circuit_link* circuit = nullptr;
    voltaic::matrix::matrix* matrix = nullptr;
    recording_output out;
    int dc_results_handed = 0;
};

} // namespace analyses_test

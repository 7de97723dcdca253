// The visualisation converter's Monte Carlo experiments: the tables of drawn values and output
// measures per run, the descriptions of the variables and objectives, runs that did not execute,
// run names beyond the tables' width, and the Monte-Carlo-only file.
#include "resdb2wavx_tree.h"
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2wavx.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/repository.h>
#include <resdbapi/result_point.h>
#include <resdbapi/set.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <wavxapi/context_acs_experiment.h>
#include <wavxapi/wavxfile.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace fx = resdb2xxx_fixture;
using resdb2wavx_test::at;
using resdb2wavx_test::read_tree;
using resdb2wavx_test::tree;

namespace {

struct run_value {
    std::string name;
    std::string role;       // "input" or "output"
    std::string input_type; // "mismatch", "snd", "user"
    double value;
};

// A Monte Carlo set as the output plug-in writes it: one result listing the registered runs'
// set names, one nested run set per executed run with a result per variable and measure.
class monte_carlo {
public:
    explicit monte_carlo(resdbapi::set& task, std::string const& name = "Monte Carlo") {
        set_ = &task.create_set("mc:" + name);
        set_->name = name;
        set_->tool = "voltaic";
        set_->type = "monte_carlo";
        set_->create_structure("run_index").add_int_member("run_index");
        set_->create_structure("set_name").add_string_member("set_name");
        set_->sweep_structure = "run_index";
    }
    // A result listing the names (the plug-in makes one; tests make more).
    void list(std::vector<std::string> const& run_names, std::string const& result = "set_name") {
        resdbapi::result& r = set_->create_result(result, "set_name");
        for (std::size_t i = 0; i < run_names.size(); ++i) {
            resdbapi::result_point p;
            p.sweep = set_->create_structure_container("run_index");
            p.sweep.set_value<int>("run_index", static_cast<int>(i + 1));
            auto y = set_->create_structure_container("set_name");
            y.set_value<std::string>("set_name", run_names[i]);
            p.values[r.get_id()] = y;
            set_->add_result_point(p);
        }
    }
    void run(std::string const& name, std::vector<run_value> const& values) {
        resdbapi::set& s = set_->create_set(name);
        s.name = name;
        s.tool = "voltaic";
        s.type = "monte_carlo_run";
        s.create_structure("run_index").add_int_member("run_index");
        s.create_structure("input").add_double_member("input");
        s.create_structure("output").add_double_member("output");
        s.sweep_structure = "run_index";
        resdbapi::result_point p;
        p.sweep = s.create_structure_container("run_index");
        p.sweep.set_value<int>("run_index", 1);
        for (auto const& v : values) {
            resdbapi::result& r = s.create_result(v.name, v.role);
            r.set_property("role", v.role);
            if (v.role == "input")
                r.set_property("input_type", v.input_type);
            auto y = s.create_structure_container(v.role);
            y.set_value<double>(v.role, v.value);
            p.values[r.get_id()] = y;
        }
        s.add_result_point(p);
        s.finish();
    }
    void finish() { set_->finish(); }
    resdbapi::set& get() { return *set_; }

private:
    resdbapi::set* set_;
};

class warnings : public osprey::event::tracker {
public:
    warnings() {
        track(osprey::event::connect("osprey/warn", [this](boost::any& a) {
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                std::lock_guard guard(lock_);
                ids.push_back((*p)->get_format_name());
            }
        }));
    }
    std::vector<std::string> ids;

private:
    std::mutex lock_;
};

class resdb2wavx_monte_carlo : public resdb2xxx_test::scratch {
protected:
    tree convert(resdbapi::repository& repo, bool monte_carlo_only = false) {
        {
            resdb2xxx::resdb2xxx base(&repo);
            base.add_converter(new resdb2xxx::resdb2wavx(path("x.wavx"), true, monte_carlo_only));
            base.run();
        }
        return read_tree(path("x.wavx"));
    }
};

std::vector<double> cells(tree const& t, std::string const& context, std::string const& block,
                          std::uint32_t rows, std::uint32_t columns) {
    auto const& b = at(t, context).blocks.at(block);
    EXPECT_EQ(b.group, 3);
    EXPECT_EQ(b.rows, rows);
    EXPECT_EQ(b.columns, columns);
    return b.doubles;
}

// Three registered runs with two mismatch variables and one measure; the second run did not
// execute. Would catch: tables of the wrong shape, values in the wrong cells, an unexecuted
// run's column left undefined, descriptions of the wrong rows.
TEST_F(resdb2wavx_monte_carlo, three_runs_two_variables_one_measure) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    monte_carlo mc(task);
    mc.list({"mcrun1", "mcrun2", "mcrun3"});
    mc.run("mcrun1", {{"R1:dr", "input", "mismatch", 0.1},
                      {"R2:dr", "input", "mismatch", 0.2},
                      {"tran: vmax", "output", "", 1.5}});
    mc.run("mcrun3", {{"R1:dr", "input", "mismatch", 0.3},
                      {"R2:dr", "input", "mismatch", 0.4},
                      {"tran: vmax", "output", "", 2.5}});
    mc.finish();
    task.finish();
    tree const t = convert(repo);
    std::string const c = "base/Monte Carlo/Monte Carlo";
    EXPECT_EQ(at(t, "base/Monte Carlo").kind, "set");
    EXPECT_EQ(at(t, c).kind, "acs monte carlo");
    // Row-major: variable i of run c at i * 3 + c.
    EXPECT_EQ(cells(t, c, "VarDoubles", 2, 3), (std::vector<double>{0.1, 0.0, 0.3, 0.2, 0.0, 0.4}));
    EXPECT_EQ(cells(t, c, "Results", 1, 3), (std::vector<double>{1.5, 0.0, 2.5}));
    auto const& p = at(t, c).props;
    EXPECT_EQ(p.at("Variables/R1:dr/Description"), "s:R1:dr");
    EXPECT_EQ(p.at("Variables/R1:dr/Source"), "s:Mismatch");
    EXPECT_EQ(p.at("Variables/R1:dr/Type"), "i:1");
    EXPECT_EQ(p.at("Variables/R1:dr/Row"), "u:0");
    EXPECT_EQ(p.at("Variables/R2:dr/Row"), "u:1");
    EXPECT_EQ(p.at("VarDblRows/0"), "s:R1:dr");
    EXPECT_EQ(p.at("VarDblRows/1"), "s:R2:dr");
    EXPECT_EQ(p.at("Objectives/tran: vmax/Bounds"), "s:none");
    EXPECT_EQ(p.at("Objectives/tran: vmax/Row"), "u:0");
    EXPECT_EQ(p.at("ObjectiveRows/0"), "s:tran: vmax");
    // Described once, from the first run.
    EXPECT_EQ(p.count("VarDblRows/2"), 0u);
    // The runs get no contexts of their own.
    EXPECT_EQ(t.count("base/Monte Carlo/mcrun1"), 0u);

    // The experiment's own reader finds the same.
    wavxapi::wavxfile f(path("x.wavx"), wavxapi::wavxfile::access_read_only);
    auto* e = dynamic_cast<wavxapi::context_acs_experiment*>(
        f.contexts.at("base")->contexts.at("Monte Carlo")->contexts.at("Monte Carlo"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_num_variables_double(), 2u);
    EXPECT_EQ(e->get_num_objectives(), 1u);
    EXPECT_EQ(e->get_num_runs(), 3u);
    EXPECT_EQ(e->get_variable_num("R2:dr"), 1u);
    EXPECT_EQ(e->get_variable_source("R1:dr"), "Mismatch");
    EXPECT_EQ(e->get_input_double("R2:dr", 2), 0.4);
    EXPECT_EQ(e->get_input_double("R2:dr", 1), 0.0);
}

TEST_F(resdb2wavx_monte_carlo, sources_of_the_variables) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    monte_carlo mc(task);
    mc.list({"mcrun1"});
    mc.run("mcrun1",
           {{"a", "input", "snd", 1.0}, {"b", "input", "user", 2.0}, {"c", "input", "other", 3.0}});
    mc.finish();
    task.finish();
    tree const t = convert(repo);
    auto const& p = at(t, "base/Monte Carlo/Monte Carlo").props;
    EXPECT_EQ(p.at("Variables/a/Source"), "s:Process");
    EXPECT_EQ(p.at("Variables/b/Source"), "s:User");
    EXPECT_EQ(p.at("Variables/c/Source"), "s:other");
    EXPECT_EQ(cells(t, "base/Monte Carlo/Monte Carlo", "Results", 0, 1), std::vector<double>{});
}

TEST_F(resdb2wavx_monte_carlo, a_set_without_runs) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    monte_carlo mc(task);
    mc.finish();
    task.finish();
    tree const t = convert(repo);
    std::string const c = "base/Monte Carlo/Monte Carlo";
    EXPECT_EQ(cells(t, c, "VarDoubles", 0, 0), std::vector<double>{});
    EXPECT_EQ(cells(t, c, "Results", 0, 0), std::vector<double>{});
    for (auto const& [name, value] : at(t, c).props)
        EXPECT_EQ(name.find("Variables/"), std::string::npos) << name;
}

// More run names than the tables' width (a last result of fewer points): the runs beyond it
// are left out with one warning, and nothing is stored outside the tables.
TEST_F(resdb2wavx_monte_carlo, run_names_beyond_the_tables) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    monte_carlo mc(task);
    mc.list({"mcrun1", "mcrun2", "mcrun3"});
    mc.list({"mcrun1"}, "again");
    for (std::string const run : {"mcrun1", "mcrun2", "mcrun3"})
        mc.run(run, {{"a", "input", "mismatch", 1.0}, {"m", "output", "", 2.0}});
    mc.finish();
    task.finish();
    warnings w;
    tree const t = convert(repo);
    std::string const c = "base/Monte Carlo/Monte Carlo";
    EXPECT_EQ(cells(t, c, "VarDoubles", 1, 1), std::vector<double>{1.0});
    EXPECT_EQ(cells(t, c, "Results", 1, 1), std::vector<double>{2.0});
    EXPECT_EQ(w.ids, std::vector<std::string>{"RESDB2XXX-3"});
}

// Monte-Carlo-only: the change sets and the experiments, no analysis result; an experiment
// inside a change set is placed under its context, one outside every change set under the root.
TEST_F(resdb2wavx_monte_carlo, the_monte_carlo_only_file) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis op(task, 1, "op", "op", {}, {{fx::et_signal::node_voltage, "double", "a"}});
    op.add_point(0.0, {1.0});
    op.finish();
    monte_carlo outer(task, "Outer");
    outer.list({"mcrun1"});
    outer.run("mcrun1", {{"a", "input", "mismatch", 5.0}});
    outer.finish();
    resdbapi::set& change = fx::add_task(task, "c1", "change1", "change");
    monte_carlo inner(change, "Inner");
    inner.list({"mcrun1"});
    inner.run("mcrun1", {{"a", "input", "mismatch", 6.0}});
    inner.finish();
    change.finish();
    task.finish();
    tree t = convert(repo, true);
    t.erase("");
    std::vector<std::string> paths;
    for (auto const& [p, n] : t)
        paths.push_back(p + " " + n.kind);
    EXPECT_EQ(paths, (std::vector<std::string>{"Outer acs monte carlo", "change1 set",
                                               "change1/Inner acs monte carlo"}));
    EXPECT_EQ(cells(t, "change1/Inner", "VarDoubles", 1, 1), std::vector<double>{6.0});
}

} // namespace

// The check harness on real device kinds: a resistor and a diode built once by the harness's
// one-device driver, loaded from a check's parameters, run through the drivers against golden
// values (closed forms at 27 degrees Celsius); and every refusal with its line.
#include "voltaic/testing/device_tester.h"
#include "voltaic/testing/one_device.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include "voltaic/circuit/stamp.h"
#include "voltaic/devpack_bjt/bjt.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_diode/diode.h"
#include "voltaic/simulation/option_table.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace gc = granite::circuit;
using voltaic::device_tester;
using voltaic::one_device;
using voltaic::test;
using voltaic::devices::device;
using voltaic_test::stdout_capture;

void register_kinds() {
    static bool const done = [] {
        voltaic::plugin::device::resistor::init_device();
        voltaic::plugin::device::diode::init_device();
        voltaic::plugin::device::bjt::init_device();
        return true;
    }();
    static_cast<void>(done);
}

std::string temp_file(std::string const& tag, std::string const& text) {
    std::string const path =
        testing::TempDir() + "harness_" + tag + "_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << text;
    return path;
}

// Callables that put the check's "v" across pins 0 and 1 and count the device calls.
struct probe {
    int calls = 0;
    void install(device_tester& h, std::function<void(device&, test&)> testing) {
        h.set_node_index = [](device&) {};
        h.set_solution_array = [](double* x, test& t, device& d) {
            auto const v = t.golden.find("v");
            x[d.node_indices[0]] = v == t.golden.end() ? 0.0 : v->second;
            x[d.node_indices[1]] = 0.0;
        };
        h.set_device_status = [](voltaic::devices::device_input&, test&) {};
        h.set_testing = [this, testing](device& d, test& t) {
            ++calls;
            testing(d, t);
        };
    }
};

// The current the device's pairs carry out of pin 0.
double pin_current(device const& d) {
    double i = 0.0;
    for (voltaic::solver::rhs_pair const* p : d.lists().rhs_pairs) {
        if (p->row1 == d.node_indices[0]) {
            i += *p->value;
        }
        if (p->row2 == d.node_indices[0]) {
            i -= *p->value;
        }
    }
    return i;
}

TEST(device_tester, resistor_model_and_conductance) {
    register_kinds();
    voltaic_test::option_guard options;
    // The cards outlive the device that points at them.
    std::unique_ptr<gc::model_full> model;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("r1");
    ASSERT_NE(t, nullptr);
    t->add_parameters("r=1k");
    auto const& table = gc::devices::get_model_parameter_table("resistor");
    {
        stdout_capture out;
        model.reset(h.create_model("r1", "resistor", true));
        ASSERT_NE(model, nullptr);
        std::string const head =
            "resistor table size = " + std::to_string(table.get_parameters().size()) +
            "\nset user param r = 1000 index = " + std::to_string(table.get_parameter("r").id) +
            "\n";
        EXPECT_EQ(out.text().substr(0, head.size()), head) << out.text();
        EXPECT_NE(out.text().find("proxy table size = "), std::string::npos);
    }
    EXPECT_EQ(model->get_polarity(), gc::model::evNType);
    EXPECT_TRUE(model->is_user_parameter(table.get_parameter("r").id));
    EXPECT_EQ(model->get_double_parameter(table.get_parameter("r").id), 1000.0);
    // The card's "r" is the resistor model's second name for "scale", which multiplies the
    // instance's resistance: a card from this check would make 1 Mohm of the instance's 1k.
    // The device gets a card of the defaults alone.
    ASSERT_NE(h.create_test("card"), nullptr);
    {
        stdout_capture out;
        model.reset(h.create_model("card", "resistor", true));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(out.text().find("set user param"), std::string::npos);
        EXPECT_EQ(model->get_double_parameter(table.get_parameter("scale").id), 1.0);
    }
    {
        stdout_capture out;
        h.create_device("r1", built.device(), model.get());
        EXPECT_NE(out.text().find("loading scope: param r = 1000\nset device type = N\n"),
                  std::string::npos)
            << out.text();
    }
    probe p;
    auto& r = static_cast<voltaic::plugin::device::resistor&>(built.device());
    p.install(h, [&r](device&, test& check) { check.parameters = {{"g", r.total_conductance()}}; });
    t->add_golden("temp=27 g=0.001");
    {
        stdout_capture out;
        EXPECT_TRUE(h.pre_test("r1", built.device())) << out.text();
        EXPECT_TRUE(h.dc_test("r1", built.device())) << out.text();
        EXPECT_NE(out.text().find("parameter g = 0.001 OK!"), std::string::npos);
    }
    t->golden.clear();
    t->add_golden("temp=27 g=0.0011");
    {
        stdout_capture out;
        EXPECT_FALSE(h.dc_test("r1", built.device()));
        EXPECT_NE(out.text().find("Error! Parameter NOT match -->   g   Golden_expectation = "
                                  "0.0011, found = 0.001\n"),
                  std::string::npos)
            << out.text();
    }
    EXPECT_EQ(p.calls, 3);
}

// Two golden files run set by set: every line of more than one character is one set, in file
// order, a carriage return before the line feed is trimmed, the last line of a file needs no
// line feed, a name given twice keeps its last value, and each set prints its header and one
// line per produced value in key order.
TEST(device_tester, golden_files_print_every_set) {
    register_kinds();
    voltaic_test::option_guard options;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("r1");
    probe p;
    auto& r = static_cast<voltaic::plugin::device::resistor&>(built.device());
    // The produced "v" echoes the golden one, so the numbers read from the lines are printed.
    p.install(h, [&r](device&, test& check) {
        check.parameters = {{"g", r.total_conductance()}, {"v", check.golden.at("v")}};
    });
    std::string const first =
        temp_file("first", "TEMP=27  G=1m V=0.5\r\n\nx\ng = 1D-3 == v=-0\n\nv=1e-320 g=1m ");
    std::string const second = temp_file("second", "v=5 g=2m G=0.0011 v=123456789");
    t->golden_files = {first, second};
    t->golden_state = test::evGoldenFiles;
    std::ostringstream error;
    error << std::fabs(0.0011 - 0.001);
    std::string const set = "*** running test for device evaluate *** \n";
    {
        stdout_capture out;
        EXPECT_FALSE(h.dc_test("r1", built.device()));
        EXPECT_EQ(out.text(), set + "parameter g = 0.001 OK!\nparameter v = 0.5 OK!\n" + set +
                                  "parameter g = 0.001 OK!\nparameter v = -0 OK!\n" + set +
                                  "parameter g = 0.001 OK!\nparameter v = 9.99989e-321 OK!\n" +
                                  set + "\nAbs error is above tolerance. Error = " + error.str() +
                                  ", tol =1e-09\nError! Parameter NOT match -->   g   "
                                  "Golden_expectation = 0.0011, found = 0.001\n"
                                  "parameter v = 1.23457e+08 OK!\n");
    }
    EXPECT_EQ(p.calls, 4);
    EXPECT_EQ(t->golden, (std::map<std::string, double>{{"g", 0.0011}, {"v", 123456789.0}}));
    // An unreadable file among readable ones: no set runs.
    std::string const missing = testing::TempDir() + "no_such_golden_file";
    t->golden_files = {first, missing};
    t->golden_state = test::evGoldenFiles;
    {
        stdout_capture out;
        EXPECT_FALSE(h.dc_test("r1", built.device()));
        EXPECT_EQ(out.text(), "Error! Cannot open file " + missing + "\n");
    }
    EXPECT_EQ(p.calls, 4);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// Every run hands the callable a solution array of zeros, whatever the run before it left in
// its own: the callable fills all of it with a mark after checking.
TEST(device_tester, solution_array_starts_at_zero) {
    register_kinds();
    voltaic_test::option_guard options;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("r1");
    probe p;
    p.install(h, [](device&, test& check) { check.parameters = {{"v", check.golden.at("v")}}; });
    int nonzero = 0;
    int runs = 0;
    h.set_solution_array = [&nonzero, &runs](double* x, test& check, device& d) {
        ++runs;
        for (std::size_t k = 0; k < device_tester::csSolutionSize; ++k) {
            nonzero += x[k] == 0.0 ? 0 : 1;
            x[k] = 7.5;
        }
        x[d.node_indices[0]] = check.golden.at("v");
        x[d.node_indices[1]] = 0.0;
    };
    std::string const path = temp_file("zeros", "v=1\nv=2\nv=3\n");
    t->golden_files = {path};
    t->golden_state = test::evGoldenFiles;
    {
        stdout_capture out;
        EXPECT_TRUE(h.dc_test("r1", built.device()));
        EXPECT_TRUE(h.run_device_eval(*t, built.device()));
    }
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(nonzero, 0);
    std::remove(path.c_str());
}

// The golden values each set of a file runs with are those of its line alone, whatever the
// sets before named, the order of the names, a name given twice, or what a callable added to
// the golden values; a value that is no number stops the run with the framework's error,
// the line's earlier pairs loaded.
TEST(device_tester, golden_sets_hold_their_own_line_alone) {
    register_kinds();
    voltaic_test::option_guard options;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("r1");
    probe p;
    using golden_map = std::map<std::string, double>;
    std::vector<golden_map> seen;
    p.install(h, [&seen](device&, test& check) {
        seen.push_back(check.golden);
        check.golden["added"] = 1.0; // gone by the next set
        check.parameters = {{"v", check.golden.at("v")}};
    });
    std::string const path = temp_file("names", "temp=27 v=1 g=1m\n"
                                                "g=2m v=2\n"
                                                "x=3 v=4 g=1m v=5\n"
                                                "v=6 x=7 g=8\n"
                                                "v=9\n"
                                                "a1=1 a2=2 a3=3 a4=4 a5=5 a6=6 a7=7 a8=8 a9=9 "
                                                "a10=10 v=11 a2=12\n"
                                                "a2=20 v=21 a10=22\n"
                                                "v=10 x=11 y=abc z=12\n");
    t->golden_files = {path};
    t->golden_state = test::evGoldenFiles;
    {
        stdout_capture out;
        EXPECT_THROW(static_cast<void>(h.dc_test("r1", built.device())), std::runtime_error);
    }
    std::vector<golden_map> const expected = {
        {{"temp", 27.0}, {"v", 1.0}, {"g", 1e-3}},
        {{"g", 2e-3}, {"v", 2.0}},
        {{"x", 3.0}, {"v", 5.0}, {"g", 1e-3}},
        {{"v", 6.0}, {"x", 7.0}, {"g", 8.0}},
        {{"v", 9.0}},
        // More names than a walk takes, then few again: each name found by its own bytes.
        {{"a1", 1.0},
         {"a2", 12.0},
         {"a3", 3.0},
         {"a4", 4.0},
         {"a5", 5.0},
         {"a6", 6.0},
         {"a7", 7.0},
         {"a8", 8.0},
         {"a9", 9.0},
         {"a10", 10.0},
         {"v", 11.0}},
        {{"a2", 20.0}, {"v", 21.0}, {"a10", 22.0}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(t->golden, (golden_map{{"v", 10.0}, {"x", 11.0}}));
    EXPECT_EQ(t->golden_state, test::evGoldenNone);
    std::remove(path.c_str());
}

// A golden file that tells no size (a pipe) is read to its end block by block, every set of it
// run, the same as from a file of the same lines.
TEST(device_tester, golden_file_from_a_pipe) {
    register_kinds();
    voltaic_test::option_guard options;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("r1");
    probe p;
    double sum = 0.0;
    p.install(h, [&sum](device&, test& check) {
        sum += check.golden.at("v");
        check.parameters = {{"g", check.golden.at("g")}};
    });
    // Far more than one block of 64 KiB.
    constexpr int csSets = 20000;
    std::string text;
    for (int k = 1; k <= csSets; ++k) {
        text += "v=" + std::to_string(k) + " g=1m\n";
    }
    std::string const path =
        testing::TempDir() + "harness_pipe_" + std::to_string(getpid()) + ".fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader that stops early must fail the counts below, not end the program.
    auto const was = std::signal(SIGPIPE, SIG_IGN);
    std::jthread writer([&path, &text] { std::ofstream(path, std::ios::binary) << text; });
    t->golden_files = {path};
    t->golden_state = test::evGoldenFiles;
    bool passed = false;
    {
        stdout_capture out;
        passed = h.dc_test("r1", built.device());
    }
    writer.join();
    std::signal(SIGPIPE, was);
    EXPECT_TRUE(passed);
    EXPECT_EQ(p.calls, csSets);
    EXPECT_EQ(sum, 0.5 * csSets * (csSets + 1.0));
    std::remove(path.c_str());
}

// 1e-14 * (exp(0.7 / vt) - 1) at vt = k/q * 300.15 K; ngspice 39 gives 5.670347e-3 A for the
// same diode, its thermal voltage differing by 1.7e-4 relative.
constexpr double csDiodeCurrent = 5.674683446e-3;

TEST(device_tester, diode_current_from_golden_files) {
    register_kinds();
    voltaic_test::option_guard options;
    double const vt = 8.617086918058125e-5 * 300.15;
    EXPECT_NEAR(1e-14 * std::expm1(0.7 / vt), csDiodeCurrent, 1e-12);
    struct row {
        double is;
        bool passes;
    };
    for (row const r : {row{1e-14, true}, row{1.1e-14, false}}) {
        SCOPED_TRACE(r.is);
        std::unique_ptr<gc::model_full> model; // outlives the device that points at it
        one_device built("diode", {"a", "k"}, {}, {{"is", r.is}});
        ASSERT_TRUE(built.built()) << built.failed_step();
        device_tester h;
        test* t = h.create_test("d1");
        t->add_parameters("is=" + std::to_string(r.is));
        t->abs_tol = 1e-12;
        t->rel_tol = 1e-9;
        {
            stdout_capture out;
            model.reset(h.create_model("d1", "diode", true));
            ASSERT_NE(model, nullptr);
            h.create_device("d1", built.device(), model.get());
        }
        probe p;
        p.install(h, [](device& d, test& check) { check.parameters = {{"id", pin_current(d)}}; });
        // With gmin 1e-12 S across the junction: 7e-13 A more.
        std::string const path = temp_file("diode", "v=0.7 id=5.6746834467e-3\n\nx\nv=0 id=0\n");
        t->golden_files = {path};
        t->golden_state = test::evGoldenFiles;
        stdout_capture out;
        EXPECT_EQ(h.dc_test("d1", built.device()), r.passes) << out.text();
        EXPECT_EQ(p.calls, 2) << "every line of more than one character runs";
        EXPECT_EQ(t->golden_state, test::evGoldenLoaded);
        EXPECT_EQ(t->golden.count("v"), 1U);
        EXPECT_EQ(t->golden.at("v"), 0.0) << "the last qualifying line stays loaded";
        if (!r.passes) {
            EXPECT_NE(out.text().find("Error! Parameter NOT match -->   id   Golden_expectation = "
                                      "0.0056746834467, found = "),
                      std::string::npos)
                << out.text();
        }
        std::remove(path.c_str());
    }
}

// A forward-biased transistor (vce 5 V, vbe 0.7 V, no series resistances, no Early voltage,
// no high-injection knee): the collector current is is * (e^(vbe/vt) - e^(vbc/vt)) - is/br *
// (e^(vbc/vt) - 1), within 1e-6 of is * (e^(vbe/vt) - 1) + 2 is; the base current is that
// of the base-emitter junction over bf.
TEST(device_tester, bjt_forward_currents) {
    register_kinds();
    voltaic_test::option_guard options;
    std::unique_ptr<gc::model_full> model; // outlives the device that points at it
    one_device built("bjt", {"c", "b", "e", "s"}, {},
                     {{"tnom", 27.0}, {"is", 1e-15}, {"bf", 100.0}, {"br", 1.0}});
    ASSERT_TRUE(built.built()) << built.failed_step();
    device_tester h;
    test* t = h.create_test("q1");
    t->add_parameters("tnom=27 is=1e-15 bf=100 br=1");
    t->rel_tol = 1e-6;
    {
        stdout_capture out;
        model.reset(h.create_model("q1", "bjt", true));
        ASSERT_NE(model, nullptr);
        h.create_device("q1", built.device(), model.get());
    }
    probe p;
    p.install(h, [](device& d, test& check) { check.parameters = {{"ic", pin_current(d)}}; });
    h.set_solution_array = [](double* x, test&, device& d) {
        x[d.node_indices[0]] = 5.0;
        x[d.node_indices[1]] = 0.7;
    };
    double const vt = 8.617086918058125e-5 * 300.15;
    double const ic = 1e-15 * (std::expm1(0.7 / vt) + 2.0);
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "ic=%.12e", ic);
    t->add_golden(line.data());
    stdout_capture out;
    EXPECT_TRUE(h.dc_test("q1", built.device())) << out.text();
    std::snprintf(line.data(), line.size(), "ic=%.12e", ic * (1.0 + 1e-5));
    t->add_golden(line.data());
    EXPECT_FALSE(h.dc_test("q1", built.device())) << "a golden value 1e-5 off";
}

TEST(device_tester, refusals) {
    register_kinds();
    voltaic_test::option_guard options;
    one_device built("resistor", {"a", "b"}, {{"r", 1000.0}}, {});
    ASSERT_TRUE(built.built());
    device& d = built.device();
    device_tester h;
    {
        stdout_capture out;
        test* first = h.create_test("r1");
        EXPECT_EQ(h.create_test("r1"), nullptr);
        EXPECT_EQ(h.tests.at("r1").get(), first);
        EXPECT_EQ(h.create_model("x", "resistor", true), nullptr);
        EXPECT_FALSE(h.run_test("x"));
        EXPECT_FALSE(h.dc_test("x", d));
        EXPECT_EQ(out.text(), "Error! Test r1 already existed!\n"
                              "Error! Test x does not exist!\n"
                              "Error! No test x exists!\n"
                              "Error! No test x exists!\n");
    }
    // The callables in the order they are checked, the last line without "!".
    probe p;
    p.install(h, [](device&, test&) {});
    struct row {
        std::function<void()> remove;
        bool need_voltages;
        char const* printed;
    };
    row const rows[] = {
        {[&] { h.set_node_index = nullptr; }, false, "Error! No set_node_index() defined!\n"},
        {[&] { h.set_solution_array = nullptr; }, false,
         "Error! No set_solution_array() defined!\n"},
        {[&] { h.set_device_status = nullptr; }, false, "Error! No set_device_status() defined!\n"},
        {[] {}, true, "Error! No set_voltages() defined!\n"},
        {[&] { h.set_testing = nullptr; }, false, "Error! No set_testing() defined\n"},
    };
    for (row const& r : rows) {
        probe fresh;
        fresh.install(h, [](device&, test&) {});
        r.remove();
        stdout_capture out;
        EXPECT_FALSE(h.check_funcptr(r.need_voltages));
        EXPECT_EQ(out.text(), r.printed);
    }
    p.install(h, [](device&, test& t) { t.parameters = {{"g", 1e-3}}; });
    test& t = *h.tests.at("r1");
    {
        stdout_capture out;
        EXPECT_TRUE(h.check_funcptr(false));
        EXPECT_FALSE(h.dc_test("r1", d));
        EXPECT_FALSE(h.charge_test("r1", d)) << "no set_voltages";
        EXPECT_EQ(out.text(),
                  "Error! No golden data available\nError! No set_voltages() defined!\n");
    }
    t.add_golden("g=1m");
    {
        stdout_capture out;
        EXPECT_FALSE(h.pre_test("r1", d));
        EXPECT_EQ(out.text(),
                  "Error! Cannot find 'temp' in the golden. Required to run preprocess()\n");
    }
    std::string const missing = testing::TempDir() + "no_such_golden_file";
    t.golden_files = {missing};
    t.golden_state = test::evGoldenFiles;
    {
        stdout_capture out;
        EXPECT_FALSE(h.dc_test("r1", d));
        EXPECT_EQ(out.text(), "Error! Cannot open file " + missing + "\n");
    }
    std::string const short_lines = temp_file("short", "\nx\n\n");
    t.golden_files = {short_lines};
    int const before = p.calls;
    EXPECT_TRUE(h.dc_test("r1", d)) << "no line qualifies";
    EXPECT_EQ(p.calls, before);
    std::remove(short_lines.c_str());
    // A set_testing left empty is called all the same by a run.
    h.set_testing = nullptr;
    t.add_golden("g=1m");
    stdout_capture out;
    EXPECT_THROW(h.run_device_eval(t, d), std::bad_function_call);
}

TEST(device_tester, model_refusals) {
    register_kinds();
    voltaic_test::option_guard options;
    device_tester h;
    test* t = h.create_test("d1");
    t->add_parameters("nosuch=1");
    stdout_capture out;
    EXPECT_THROW(static_cast<void>(h.create_model("d1", "diode", false)), std::exception);
}

TEST(device_tester, options_before_and_after_the_engine) {
    voltaic_test::option_guard options;
    osprey::options& registry = osprey::options::instance();
    registry.clear();
    EXPECT_NO_THROW(device_tester());
    EXPECT_NO_THROW(voltaic::register_options(registry));
    EXPECT_EQ(registry.get_option_as<std::string>("kcl_check"), "selective");
    EXPECT_EQ(registry.get_option_as<bool>("check_pnjunc"), false);
    registry.clear();
    voltaic::register_options(registry);
    EXPECT_NO_THROW(device_tester());
    EXPECT_EQ(registry.get_option_as<int>("numdgt"), 8);
    EXPECT_EQ(registry.get_option_as<std::string>("simenv_tool"), "VoltaicD");
    EXPECT_EQ(registry.get_option_as<double>("tnom"), 27.0);
    // An option registered with another type than the harness's keeps that type.
    registry.clear();
    registry.set_option_as<int>("gmin", 0);
    registry.set_option_as<double>("list", 0.0);
    EXPECT_NO_THROW(device_tester());
    EXPECT_EQ(registry.find("gmin")->get_type(), osprey::option::integer);
    EXPECT_EQ(registry.get_option_as<double>("list"), 0.0);
}

} // namespace

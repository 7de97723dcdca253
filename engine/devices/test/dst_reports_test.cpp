// The derivative self-check on a consistent and on deliberately inconsistent device models, the
// instance and model parameter reports, the node listing, the restart defaults and the set-up
// hooks of the device-model check harness.
#include "device_fixture.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/dst.h"
#include "voltaic/devices/visitor_returns.h"

#include "voltaic/circuit/stamps.h"

#include <voltaic/circuit/save_restore.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace devices_test;
namespace vd = voltaic::devices;

namespace {

// evaluate_rhs disagrees with evaluate_all by a relative 1e-6.
class rhs_drift_device : public cubic_device {
public:
    // Only the current i is scaled, and only on this path: evaluate_all still gives the exact
    // cubic current, so a check that compares the two evaluations sees a relative difference of
    // 1e-6.
    void evaluate_rhs(double* x, vd::device_input const& input) override {
        cubic_device::evaluate_rhs(x, input);
        i *= 1.0 + 1e-6;
    }
};

// Its conductance stamp is twice the derivative of its current.
class wrong_slope_device : public cubic_device {
public:
    // The current comes unchanged from the base class and g is doubled afterwards. Both evaluation
    // paths therefore agree on i, and only a check of the slope against a moved bias can tell that
    // g is off.
    void evaluate_all(double* x, vd::device_input const& input) override {
        cubic_device::evaluate_all(x, input);
        g *= 2.0;
    }
};

// Gives each test its own report directory, stamp store and device input. Every check of one test
// writes through the same config, so a report written by an earlier check is still on disk when a
// later one runs.
class dst : public circuit_fixture {
protected:
    void SetUp() override {
        circuit_fixture::SetUp();
        // The running test's name is part of the path, so tests run side by side in separate
        // processes do not read or delete each other's report.
        dir = std::filesystem::temp_directory_path() /
              ("voltaic_dst_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only the directory is made here, not the report file. The file's existence therefore
        // shows that a check failed.
        std::filesystem::create_directories(dir);
        config.report_file = (dir / "dst_report").string();
        input = std::make_unique<vd::device_input>();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Binds the device to n1 (index from the node table) and ground, and stamps it.
    template <typename T> T& stamped(T& d) {
        // The circuit builds a plain cubic_device to get a real id and real nodes. The device
        // under check is the caller's local object, which borrows both, so reports name it c1
        // although the circuit never created it.
        auto* made =
            create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
        d.set_id(made->get_id());
        d.pin_nodes = made->pin_nodes;
        // The indices must be in place before get_stamp, which lays out the matrix entries from
        // them. Ground takes index 0.
        d.node_indices = {made->pin_nodes[0]->get_index(), 0};
        static_cast<void>(d.get_stamp(store, circuit.get()));
        return d;
    }

    // Reads the whole report. A file that was never written gives an empty string, so a search in
    // it simply fails.
    [[nodiscard]] std::string report() const {
        std::ifstream in(config.report_file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir;
    vd::dst_config config;
    voltaic::solver::stamps store;
    std::unique_ptr<vd::device_input> input;
};

TEST_F(dst, a_consistent_device_passes_every_check_and_is_left_evaluated) {
    cubic_device d;
    stamped(d);
    // Sized by the highest node index the device uses plus one, so that index is itself valid.
    // Entry 0 is ground and stays 0.0.
    std::vector<double> x(d.dst_max_node_index() + 1, 0.0);
    x[d.node_indices[0]] = 0.6;
    voltaic_test::stdout_capture out;
    d.dst_rhs(x.data(), *input, config);
    d.dst_jac(x.data(), *input, config);
    d.dst_dmu(x.data(), *input, config);
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(std::filesystem::exists(config.report_file));
    // The checks move the bias to form differences. If the last one left the device at a moved
    // bias, i would differ from a * 0.216.
    EXPECT_DOUBLE_EQ(d.i, d.a * 0.6 * 0.6 * 0.6) << "evaluated at the solution at the end";
}

TEST_F(dst, a_drifting_right_hand_side_is_reported_with_the_bias) {
    rhs_drift_device d;
    stamped(d);
    std::vector<double> x(d.dst_max_node_index() + 1, 0.0);
    x[d.node_indices[0]] = 0.5;
    voltaic_test::stdout_capture out;
    // At 0.5 the current is 0.001 * 0.125 = 1.25e-4, so the drift amounts to 1.25e-10. The
    // tolerance has to lie below that for the difference to count.
    config.tolerance = 1e-12;
    d.dst_rhs(x.data(), *input, config);
    EXPECT_EQ(out.text(), "DST error! Writing to the error report!\n");
    std::string const text = report();
    // The bias line lists the terminal voltages in pin order: 0.5 at n1, then 0 at ground.
    EXPECT_NE(text.find("!! DST error: device = c1\n  bias = 0.5 0 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("  error info:  failed in RHS stamp testing: stamp index=0, "
                        "golden=0.000125 actual_rhs=0.000125000125"),
              std::string::npos)
        << text;
}

TEST_F(dst, a_wrong_slope_fails_the_re_evaluation_check_at_the_first_node) {
    wrong_slope_device d;
    stamped(d);
    std::vector<double> x(d.dst_max_node_index() + 1, 0.0);
    std::uint64_t const n1 = d.node_indices[0];
    x[n1] = 0.5;
    voltaic_test::stdout_capture out;
    d.dst_jac(x.data(), *input, config);
    std::string const text = report();
    // The expected text stops at "golden=" because the numbers after it depend on the size of the
    // perturbation, while the node and index are fixed by the set-up.
    std::string const head =
        "failed in JAC static rhs testing: node=n1, index=" + std::to_string(n1) +
        ", perturb_node=n1, golden=";
    EXPECT_NE(text.find(head), std::string::npos) << text;
    EXPECT_EQ(out.text(), "DST error! Writing to the error report!\n")
        << "one report: the check stops";
    // The stamps' own prediction agrees with the (wrong) update: the partial-update check
    // cannot see this fault.
    voltaic_test::stdout_capture quiet;
    // The report file from dst_jac already exists, so silence is judged on standard output,
    // through a second capture opened while the first is still active.
    d.dst_dmu(x.data(), *input, config);
    EXPECT_EQ(quiet.text(), "");
}

TEST_F(dst, perturbation_helper) {
    // The constructor argument is the number of controlling variables. perturb adds delta to the
    // one at position selected, and only if it is given exactly that many pointers.
    vd::dst_perturb p(2);
    p.delta = 0.5;
    p.selected = 1;
    double a = 1.0;
    double b = 2.0;
    p.perturb({&a});
    EXPECT_EQ(b, 2.0) << "a count other than 2 changes nothing";
    p.perturb({&a, &b});
    // Holds for both calls above: the one-pointer list was ignored, and in the two-pointer list
    // selected = 1 picks b, which goes from 2.0 to 2.5.
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.5);
    // Entry 0 agrees in both lists. Entry 1 differs by 0.5, beyond the tolerance of 0.1, so only
    // gds is printed.
    p.evaluated = {0.25, 1.0};
    p.predicted = {0.25, 1.5};
    p.names = {{"gm", 0}, {"gds", 1}};
    voltaic_test::stdout_capture out;
    // The checks return true when they find an error. check_jac divides the change by delta, here
    // 0.25 / 0.5 = 0.5, and compares that with the derivative it is given. Its first argument
    // selects the entry, while the third is only the label that is printed.
    EXPECT_TRUE(p.check_dmu(0.1, 0.0));
    EXPECT_FALSE(p.check_jac("gm", 0.5, "gm", 1e-9, 0.0)) << "0.25 / 0.5";
    EXPECT_TRUE(p.check_jac("new", 0.4, "label", 1e-9, 0.0)) << "an unknown name compares index 0";
    EXPECT_EQ(out.text(), "DMU Error: gds: DMU=1.5, Eval=1, Tol=0.1\nJacobian Error: label : "
                          "deriv=0.4 != numeric=0.5\n");
}

class reports : public circuit_fixture {};

TEST_F(reports, instance_map_with_terminals_first_and_one_entry_per_device) {
    // Terminal c is tied to ground and r is given. The second device leaves r out, so its report
    // has to show the default of 1000.
    create<star_device>(
        expanded("r1", star_device::csType, {{"na", "a"}, {"nb", "b"}, {"0", "c"}}, {{"r", 50.0}}));
    create<star_device>(
        expanded("r2", star_device::csType, {{"na", "a"}, {"nb", "b"}, {"nc", "c"}}));
    finish_expansion();
    vd::device::parameter_report instances;
    // The visitor fills the caller's map by reference while the group is walked. The map is keyed
    // by device type text, then instance name, then parameter name.
    vd::output_parameters_visitor list(instances);
    circuit->get_devices().foreach_group("granite::all_devices", list);
    ASSERT_EQ(instances.size(), 1U) << "one device type text";
    auto const& by_device = instances.begin()->second;
    ASSERT_EQ(by_device.size(), 2U);
    auto const& r1 = by_device.at("r1");
    // Terminals appear under "T" followed by the terminal's name. Each any_cast throws unless the
    // stored type matches exactly, so these lines check the type of an entry as well as its value.
    EXPECT_EQ(boost::any_cast<std::string>(r1.at("Ta")), "na");
    EXPECT_EQ(boost::any_cast<std::string>(r1.at("Tc")), "0");
    EXPECT_EQ(boost::any_cast<double>(r1.at("r")), 50.0);
    EXPECT_EQ(boost::any_cast<std::int32_t>(r1.at("level")), 1);
    EXPECT_EQ(boost::any_cast<std::string>(r1.at("label")), "star");
    EXPECT_EQ(r1.count("model"), 0U) << "no model, no entry";
    EXPECT_EQ(boost::any_cast<double>(by_device.at("r2").at("r")), 1000.0);

    vd::device::parameter_report models;
    vd::model_map_visitor model_list(models);
    circuit->get_devices().foreach_group("granite::all_devices", model_list);
    EXPECT_TRUE(models.empty()) << "devices without a model add nothing";
}

TEST_F(reports, node_listing_and_restart_defaults) {
    cubic_device& d =
        *create<cubic_device>(expanded("c9", cubic_device::csType, {{"n1", "p"}, {"n2", "n"}}));
    d.node_indices = {d.pin_nodes[0]->get_index(), d.pin_nodes[1]->get_index()};
    voltaic::solver::stamps store;
    // print_nodes lists the matrix rows of the stamps, so they have to be laid out first, from the
    // indices set just above.
    static_cast<void>(d.get_stamp(store, circuit.get()));
    {
        voltaic_test::stdout_capture out;
        d.print_nodes();
        std::string const a = std::to_string(d.node_indices[0]);
        std::string const b = std::to_string(d.node_indices[1]);
        // Two quartets (conductance and capacitance), two rows each.
        EXPECT_EQ(out.text(),
                  "---- device name: c9\n-------- node name: n1 ---- global index: " + a +
                      "\n-------- node name: n2 ---- global index: " + b + "\nRow1=" + a +
                      "\nRow2=" + b + "\nRow1=" + a + "\nRow2=" + b + "\n");
    }
    voltaic_test::message_capture messages;
    // The default hooks support no restart: saving returns not ok with no data, and restoring
    // returns false. Both use the same message id, but the save only warns while the restore is an
    // error.
    vd::save_restore_return const saved = d.save_restart_data();
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.data.empty());
    voltaic::save_restore restart;
    EXPECT_FALSE(d.restore_restart_data(restart));
    ASSERT_EQ(messages.lines().size(), 2U);
    EXPECT_EQ(messages.lines()[0], "vlt/warning RESTART-3 c9");
    EXPECT_EQ(messages.lines()[1], "vlt/error RESTART-3 c9");
}

} // namespace

namespace {

// Records what the harness hooks hand to the device model.
class harness_device : public star_device {
public:
    // find_entry gives null for a missing name, so scoped turns true only if the scope handed over
    // really holds "gain".
    void set_scope(granite::scope const& s) override { scoped = s.find_entry("gain") != nullptr; }
    void extra_setup(granite::circuit::expansion::device const& e, granite::status&,
                     granite::circuit::flattened&) override {
        extra_kind = static_cast<int>(e.type);
    }
    bool scoped = false;
    // Starts at -1 so that a hook that was never called can be told from one that received a kind.
    int extra_kind = -1;
};

class harness : public circuit_fixture {};

TEST_F(harness, polarity_values_and_unknown_names_from_bare_scopes) {
    auto& model_names = circuit->get_names().get_map(granite::circuit::id::evModel);
    granite::circuit::model* pch =
        circuit->get_models().create_model_full(model_names.add_name("pch"), 0);
    pch->set_polarity(2);
    granite::circuit::model* nch =
        circuit->get_models().create_model_full(model_names.add_name("nch"), 0);
    nch->set_polarity(1);
    struct row {
        granite::circuit::model const* model;
        std::uint32_t start;
        char const* printed;
        bool n_type;
    };
    // Each model row starts with the flag opposite to the expected result: pch must clear a set
    // bit and nch must set a cleared one. A set-up that wrote the flag in one direction only would
    // fail one of them.
    row const rows[] = {
        {pch, star_device::evNPolarity, "set device type = P\n", false},
        {nch, 0U, "set device type = N\n", true},
        {nullptr, 0U, "", false}, // no model: nothing printed, flags untouched
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.printed);
        harness_device d;
        // The device is constructed directly rather than through the circuit, so its type name has
        // to be given by hand.
        d.set_type_name(star_device::csType);
        d.flags = r.start;
        granite::scope values;
        values.set_param("r", 250.0, false);
        // No parameter has this name. It must yield exactly one message and must not stop r from
        // being taken.
        values.set_param("nosuch", 1.0, false);
        voltaic_test::stdout_capture out;
        voltaic_test::message_capture messages;
        // Defaults are taken and the scope's values applied over them: r ends at 250 while level,
        // which the scope does not name, keeps 1.
        d.unittest_init(values, r.model);
        EXPECT_EQ(out.text(), r.printed);
        EXPECT_EQ((d.flags & star_device::evNPolarity) != 0, r.n_type);
        EXPECT_EQ(d.r, 250.0);
        EXPECT_EQ(d.level, 1) << "defaults are taken";
        EXPECT_EQ(d.pin_nodes.size(), 4U) << "sized by the model's allocate_nodes";
        ASSERT_EQ(messages.seen.size(), 1U);
        EXPECT_EQ(messages.seen[0].id, "DEVICE-17");
    }
}

TEST_F(harness, scope_extra_setup_parameters_and_nodes) {
    harness_device d;
    d.set_type_name(star_device::csType);
    granite::scope expressions;
    expressions.set_param("gain", 2.0, false);
    d.unittest_set_scope(expressions);
    EXPECT_TRUE(d.scoped);
    d.unittest_extra_setup();
    // No longer the initial -1, so the hook ran and received an expansion device supplied by the
    // harness.
    EXPECT_EQ(d.extra_kind, 2);

    voltaic_test::stdout_capture out;
    // The value arrives as a double and is truncated toward zero for an integer parameter: 2.9
    // gives 2 and -2.9 gives -2, where rounding down would give -3.
    EXPECT_TRUE(d.unittest_set_parameters("level", 2.9));
    EXPECT_EQ(d.level, 2);
    EXPECT_TRUE(d.unittest_set_parameters("level", -2.9));
    EXPECT_EQ(d.level, -2);
    EXPECT_TRUE(d.unittest_set_parameters("r", 10.0));
    EXPECT_EQ(d.r, 10.0);
    // Setting a value also marks it as given, as a netlist value would be.
    EXPECT_TRUE(d.r_given);
    EXPECT_FALSE(d.unittest_set_parameters("res", 5.0)) << "aliases are not consulted";
    // A string parameter cannot take a number. As with the unknown name, the call returns false
    // and prints one line.
    EXPECT_FALSE(d.unittest_set_parameters("label", 1.0));
    EXPECT_EQ(out.text(), "Invalid parameter res\nInvalid parameter type for label\n");

    harness_device bare;
    // Puts index 17 at position 3 and leaves the other positions at 0. No circuit node stands
    // behind any of them, so the node pointers are all null.
    bare.unittest_set_nodes(3, 17);
    EXPECT_EQ(bare.node_indices, (vd::device::index_list{0, 0, 0, 17, 0}));
    EXPECT_EQ(bare.pin_nodes, (vd::device::node_list(5, nullptr)));
}

} // namespace

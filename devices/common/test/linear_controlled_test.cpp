// The linear controlled sources in solved circuits (closed forms within 1e-12), their
// refusals, their multiplicity, their topology entries and their parameter storage.
#include "controlled_fixture.h"

#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/check_results.h>

#include <boost/any.hpp>

#include <complex>
#include <stdexcept>

namespace {

using namespace controlled_test;
using voltaic::plugin::device::cccs;
using voltaic::plugin::device::ccvs;
using voltaic::plugin::device::vccs;
using voltaic::plugin::device::vcvs;

constexpr double csTol = 1e-12;

// A controlling voltage on net c, a controlling current of -1 mA through v1 (1 V over
// 1 kOhm from a), and a 1 kOhm load on out.
void controls(test_circuit& t, double vc) {
    t.two_pin("vc", "vsource", "c", "0", {num("dc", vc)});
    t.two_pin("v1", "vsource", "a", "0", {num("dc", 1.0)});
    t.two_pin("r1", "resistor", "a", "0", {num("r", 1000.0)});
    t.two_pin("rl", "resistor", "out", "0", {num("r", 1000.0)});
}

// The source under test from out to ground, controlled by V(c) or by the current of v1.
void source(test_circuit& t, std::string const& name, std::string const& kind, double gain,
            double m, std::string const& control = "v1") {
    if (kind[0] == 'v') {
        t.add(name, kind, {{"out", "p"}, {"0", "n"}, {"c", "cp"}, {"0", "cn"}},
              {num("coeff", gain), num("m", m)});
    } else {
        t.two_pin(name, kind, "out", "0", {num("coeff", gain), num("m", m), str("vctrl", control)});
    }
}

double read(test_circuit& t, std::string const& device, std::string const& output) {
    auto* d = dynamic_cast<vd::device*>(t.c.find_device(device));
    EXPECT_NE(d, nullptr) << device;
    auto const& table =
        granite::circuit::device_info::manifest::lookup(d->get_type_name()).real_outputs;
    auto const reader =
        boost::any_cast<voltaic::plugin::device::real_output>(table.parameters.at(output).reader);
    return reader(*d, *t.results);
}

struct solved_row {
    char const* kind;
    double gain;
    double m;
    double v_out;   // V(out) over the 1 kOhm load
    double current; // the source's "i"
};

TEST(linear_controlled,
     each_kind_drives_its_load_to_the_closed_form_and_m_adds_parallel_instances) {
    // vcvs: V = gain·1.5 whatever m, "i" one instance's share of -V/RL. vccs: the total
    // current gain·m·1 V leaves out. cccs: gain·m·(-1 mA) leaves out, "i" the total. ccvs:
    // V = gain·(-1 mA) whatever m, "i" one instance's share.
    for (solved_row const& row : std::vector<solved_row>{{"vcvs", 2.0, 1.0, 3.0, -3e-3},
                                                         {"vcvs", 2.0, 3.0, 3.0, -1e-3},
                                                         {"vccs", 1e-3, 1.0, -1.0, 1e-3},
                                                         {"vccs", 1e-3, 2.0, -2.0, 2e-3},
                                                         {"cccs", 2.0, 1.0, 2.0, -2e-3},
                                                         {"cccs", 2.0, 3.0, 6.0, -6e-3},
                                                         {"ccvs", 1000.0, 1.0, -1.0, 1e-3},
                                                         {"ccvs", 1000.0, 2.0, -1.0, 0.5e-3}}) {
        SCOPED_TRACE(std::string(row.kind) + " m " + std::to_string(row.m));
        test_circuit t;
        controls(t, std::string(row.kind) == "vcvs" ? 1.5 : 1.0);
        source(t, "x1", row.kind, row.gain, row.m);
        ASSERT_TRUE(t.solve());
        EXPECT_NEAR(t.v("out"), row.v_out, csTol);
        EXPECT_NEAR(t.v("v1.p"), -1e-3, csTol);
        EXPECT_NEAR(read(t, "x1", "i"), row.current, csTol);
        EXPECT_NEAR(read(t, "x1", "v"), row.v_out, csTol);
        EXPECT_NEAR(read(t, "x1", "p"), row.current * row.v_out, csTol);
    }
}

// The readers every kind takes from its shared frame, in both tables: pin "p" is "i" and pin
// "n" its negative, the power entry and "p" are i·v, the control is V(c) or the current of
// v1, and the controlling pins of a voltage-controlled kind carry nothing. The small-signal
// table reads a phasor solution s·x of the real one: each quantity s times its real value,
// the power s² times (plain products, no conjugate). Catches a shared reader wired to the
// wrong slot, sign or table in one of the kinds.
TEST(linear_controlled, every_kind_reads_the_same_quantities_in_both_tables) {
    using voltaic::plugin::device::complex_output;
    using voltaic::plugin::device::real_output;
    std::complex<double> const s{0.5, 2.0};
    for (char const* kind : {"vcvs", "vccs", "cccs", "ccvs"}) {
        SCOPED_TRACE(kind);
        bool const voltage_controlled = kind[0] == 'v';
        test_circuit t;
        controls(t, 1.0);
        source(t, "x1", kind, 2.0, 2.0);
        ASSERT_TRUE(t.solve());
        auto* d = dynamic_cast<vd::device*>(t.c.find_device("x1"));
        ASSERT_NE(d, nullptr);
        auto const& m = granite::circuit::device_info::manifest::lookup(kind);
        auto real = [&](granite::circuit::device_info::output_parameter const& entry) {
            return boost::any_cast<real_output>(entry.reader)(*d, *t.results);
        };
        double const i = read(t, "x1", "i");
        double const v = read(t, "x1", "v");
        double const control = voltage_controlled ? 1.0 : -1e-3;
        EXPECT_NE(i, 0.0);
        EXPECT_NEAR(real(m.real_outputs.pin_currents.at("p")), i, csTol);
        EXPECT_NEAR(real(m.real_outputs.pin_currents.at("n")), -i, csTol);
        EXPECT_NEAR(real(m.real_outputs.get_power()), i * v, csTol);
        EXPECT_NEAR(read(t, "x1", "p"), i * v, csTol);
        EXPECT_NEAR(read(t, "x1", voltage_controlled ? "cv" : "ci"), control, csTol);
        if (voltage_controlled) {
            EXPECT_EQ(real(m.real_outputs.pin_currents.at("cp")), 0.0);
            EXPECT_EQ(real(m.real_outputs.pin_currents.at("cn")), 0.0);
        }

        voltaic::solver::results ac(1, 2);
        ac.size = t.c.equation_count;
        ac.allocate_solution_mem();
        for (std::uint64_t k = 0; k < t.c.equation_count; ++k) {
            std::complex<double> const phasor = s * t.results->solutions[0][k];
            ac.solutions[0][2 * k] = phasor.real();
            ac.solutions[0][2 * k + 1] = phasor.imag();
        }
        auto phasor = [&](granite::circuit::device_info::output_parameter const& entry) {
            return boost::any_cast<complex_output>(entry.reader)(*d, ac);
        };
        auto expect_phasor = [&](std::complex<double> got, std::complex<double> want,
                                 char const* what) {
            EXPECT_NEAR(std::abs(got - want), 0.0, csTol) << what;
        };
        auto const& c = m.complex_outputs;
        expect_phasor(phasor(c.parameters.at("i")), s * i, "i");
        expect_phasor(phasor(c.parameters.at("v")), s * v, "v");
        expect_phasor(phasor(c.parameters.at("p")), s * s * i * v, "p");
        expect_phasor(phasor(c.get_power()), s * s * i * v, "power");
        expect_phasor(phasor(c.pin_currents.at("p")), s * i, "pin p");
        expect_phasor(phasor(c.pin_currents.at("n")), -s * i, "pin n");
        expect_phasor(phasor(c.parameters.at(voltage_controlled ? "cv" : "ci")), s * control,
                      "control");
        if (voltage_controlled) {
            expect_phasor(phasor(c.pin_currents.at("cp")), 0.0, "pin cp");
        }
    }
}

TEST(linear_controlled, m_two_is_two_parallel_copies_of_m_one) {
    // Two current outputs in parallel add; two voltage outputs in parallel would be a loop of
    // voltage sources, so m = 2 keeps the voltage of m = 1 and halves each instance's current.
    for (char const* kind : {"vcvs", "vccs", "cccs", "ccvs"}) {
        SCOPED_TRACE(kind);
        bool const voltage = kind[2] == 'v';
        test_circuit one;
        controls(one, 1.0);
        source(one, "x1", kind, 0.5, 2.0);
        test_circuit two;
        controls(two, 1.0);
        source(two, "x1", kind, 0.5, 1.0);
        if (!voltage) {
            source(two, "x2", kind, 0.5, 1.0);
        }
        ASSERT_TRUE(one.solve());
        ASSERT_TRUE(two.solve());
        EXPECT_NEAR(one.v("out"), two.v("out"), csTol);
        EXPECT_NE(one.v("out"), 0.0);
        if (voltage) {
            EXPECT_NEAR(one.v("x1.p"), two.v("x1.p") / 2.0, csTol);
        }
    }
}

TEST(linear_controlled, a_parameter_change_rescales_the_entries_once) {
    // preprocess rewrites one instance's slots, the base scales them once: m, never m².
    test_circuit t;
    controls(t, 1.0);
    source(t, "g1", "vccs", 1e-3, 2.0);
    source(t, "f1", "cccs", 2.0, 3.0);
    ASSERT_TRUE(t.set_up());
    auto& g = t.device<vccs>("g1");
    auto& f = t.device<cccs>("f1");
    EXPECT_DOUBLE_EQ(g.effective_gain, 2e-3);
    EXPECT_DOUBLE_EQ(f.effective_gain, 6.0);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(g.preprocess(300.15, &t.fc).all_true);
        EXPECT_EQ(g.apply_multiplicity_linear(), 2.0);
        ASSERT_TRUE(f.preprocess(300.15, &t.fc).all_true);
        f.apply_multiplicity_linear();
    }
    EXPECT_DOUBLE_EQ(g.effective_gain, 2e-3);
    EXPECT_DOUBLE_EQ(f.effective_gain, 6.0);
}

TEST(linear_controlled, a_vccs_read_as_a_current_gets_a_branch_node_and_keeps_its_output) {
    // h1 reads g1's branch current: one instance's 1 mA, so V(h) = 1000 · 1 mA.
    test_circuit t;
    controls(t, 1.0);
    source(t, "g1", "vccs", 1e-3, 2.0);
    t.two_pin("h1", "ccvs", "h", "0", {num("coeff", 1000.0), str("vctrl", "g1")});
    t.two_pin("rh", "resistor", "h", "0", {num("r", 1000.0)});
    voltaic_test::message_capture warnings({"vlt/warning"});
    ASSERT_TRUE(t.solve());
    EXPECT_NE(t.index_of("g1.p"), 0U);
    EXPECT_TRUE(t.device<vccs>("g1").has_branch());
    EXPECT_NEAR(t.v("out"), -2.0, csTol);
    EXPECT_NEAR(t.v("g1.p"), 1e-3, csTol);
    EXPECT_NEAR(t.v("h"), 1.0, csTol);
    EXPECT_NEAR(read(t, "g1", "i"), 2e-3, csTol) << "the total current";
    EXPECT_TRUE(warnings.seen.empty()) << "no node of a connected source is left unstamped";
}

TEST(linear_controlled, controls_that_cannot_serve_are_refused_by_name) {
    {
        // A current source has no current unknown: DEVICE-33, not a singular matrix.
        test_circuit t;
        controls(t, 1.0);
        t.two_pin("i1", "isource", "b", "0", {num("dc", 1e-3)});
        t.two_pin("rb", "resistor", "b", "0", {num("r", 1000.0)});
        source(t, "f1", "cccs", 2.0, 1.0, "i1");
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        ASSERT_EQ(errors.seen.size(), 1U);
        EXPECT_EQ(errors.seen[0].id, "DEVICE-33");
        EXPECT_EQ(errors.seen[0].args, (std::vector<std::string>{"i1", "f1"}));
    }
    for (auto const& [kind, text] : {std::pair{"cccs", "CCCS"}, std::pair{"ccvs", "CCVS"}}) {
        test_circuit t;
        controls(t, 1.0);
        source(t, "x1", kind, 2.0, 1.0, "nothing");
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        ASSERT_EQ(errors.seen.size(), 1U) << kind;
        EXPECT_EQ(errors.seen[0].id, "CCS-4");
        EXPECT_EQ(errors.seen[0].args, (std::vector<std::string>{"nothing", text, "x1"}));
    }
}

TEST(linear_controlled, a_vcvs_on_its_own_controlling_pins_is_refused_but_crossed_pins_pass) {
    test_circuit t;
    t.add("e1", "vcvs", {{"a", "p"}, {"b", "n"}, {"a", "cp"}, {"b", "cn"}}, {num("coeff", 2.0)});
    t.add("e2", "vcvs", {{"a", "p"}, {"b", "n"}, {"b", "cp"}, {"a", "cn"}}, {num("coeff", 2.0)});
    t.fc.get_topology_graph().update_device_mapping(t.fc.get_devices().optimize_devices());
    voltaic_test::message_capture errors({"vlt/error"});
    EXPECT_FALSE(t.device<vcvs>("e1").preprocess(300.15, &t.fc).all_true);
    EXPECT_TRUE(t.device<vcvs>("e2").preprocess(300.15, &t.fc).all_true);
    ASSERT_EQ(errors.seen.size(), 1U);
    EXPECT_EQ(errors.seen[0].id, "VCS-4");
    EXPECT_EQ(errors.seen[0].args, (std::vector<std::string>{"e1"}));
}

TEST(linear_controlled, voltage_outputs_mark_the_side_facing_ground_and_enter_their_branch) {
    test_circuit t;
    controls(t, 1.0);
    t.add("e1", "vcvs", {{"out", "p"}, {"0", "n"}, {"c", "cp"}, {"0", "cn"}}, {num("coeff", 1.0)});
    t.add("e2", "vcvs", {{"0", "p"}, {"q", "n"}, {"c", "cp"}, {"0", "cn"}}, {num("coeff", 1.0)});
    t.add("e3", "vcvs", {{"s", "p"}, {"s", "n"}, {"c", "cp"}, {"0", "cn"}}, {num("coeff", 1.0)});
    t.two_pin("h1", "ccvs", "u", "0", {num("coeff", 1.0), str("vctrl", "v1")});
    t.fc.get_topology_graph().update_device_mapping(t.fc.get_devices().optimize_devices());
    t.fc.get_devices().update_device_groups();
    ASSERT_TRUE(t.c.preprocess());
    t.c.create_internal_nodes();
    auto type9 = [&](std::string const& net) {
        return t.fc.get_nodes()
            .get_node(t.fc.get_names().lookup_id(gc::id::evNet, net))
            ->is_type(gc::node::evGroundedControl);
    };
    EXPECT_TRUE(type9("out"));
    EXPECT_TRUE(type9("q"));
    EXPECT_TRUE(type9("u"));
    EXPECT_FALSE(type9("s")) << "neither pin of e3 is ground";
    gc::topology::check check;
    for (char const* name : {"e1", "e2", "e3", "h1"}) {
        t.device<vd::device>(name).check_topology(t.fc.get_topology_graph(), check);
    }
    EXPECT_EQ(check.short_loop_branches.size(), 3U) << "e3 with both pins on s is no branch";
    EXPECT_EQ(check.referrers.at("v1"), (std::set<std::string>{"h1"}));
    auto& removed = t.device<vd::device>("e1");
    removed.flags |= vd::device::evOutOfEvaluation;
    gc::topology::check again;
    removed.check_topology(t.fc.get_topology_graph(), again);
    EXPECT_TRUE(again.short_loop_branches.empty());
    EXPECT_TRUE(again.net_links.empty());
}

struct load_row {
    std::string p, n;   // the cccs pins
    std::string vp, vn; // its controlling source's pins
    double gain;
    bool finding;
    bool referred;
};

TEST(linear_controlled, a_cccs_loading_its_own_controlling_source_is_a_topology_finding) {
    for (load_row const& row : std::vector<load_row>{{"a", "0", "a", "z", -1.0, true, false},
                                                     {"a", "0", "a", "z", 0.0, true, false},
                                                     {"a", "0", "a", "z", 1.0, false, true},
                                                     {"0", "a", "z", "a", -1.0, true, true},
                                                     {"0", "a", "z", "a", 1.0, false, true},
                                                     {"a", "b", "a", "z", -1.0, false, true}}) {
        SCOPED_TRACE(row.p + row.n + " gain " + std::to_string(row.gain));
        test_circuit t;
        t.two_pin("v9", "vsource", row.vp, row.vn, {num("dc", 1.0)});
        t.two_pin("f1", "cccs", row.p, row.n, {num("coeff", row.gain), str("vctrl", "v9")});
        t.fc.get_topology_graph().update_device_mapping(t.fc.get_devices().optimize_devices());
        gc::topology::check check;
        t.device<vd::device>("f1").check_topology(t.fc.get_topology_graph(), check);
        EXPECT_EQ(check.results.get(gc::topology::check_results::cccs_load).size(),
                  row.finding ? 1U : 0U);
        EXPECT_EQ(check.referrers.count("v9"), row.referred ? 1U : 0U);
    }
}

TEST(linear_controlled, unstamped_nodes_warn_except_the_sensed_ones) {
    test_circuit t;
    controls(t, 1.0);
    source(t, "g1", "vccs", 1e-3, 1.0);
    source(t, "f1", "cccs", 1.0, 1.0);
    ASSERT_TRUE(t.set_up());
    auto& g = t.device<vccs>("g1");
    voltaic_test::message_capture warnings({"vlt/warning"});
    g.print_node_without_stamp({{g.node(2), "c"}, {g.node(0), "out"}});
    auto& f = t.device<cccs>("f1");
    f.print_node_without_stamp({{f.node(2), "v1.p"}});
    ASSERT_EQ(warnings.seen.size(), 1U);
    EXPECT_EQ(warnings.seen[0].id, "DEVICE-36");
    EXPECT_EQ(warnings.seen[0].args, (std::vector<std::string>{"out", "g1"}));
}

TEST(linear_controlled, the_listing_names_the_controlling_nets_and_keeps_given_keys) {
    // Only the voltage-controlled kinds have controlling nets to list; the current-controlled
    // ones list what the device base lists.
    for (char const* kind : {"vccs", "vcvs", "cccs", "ccvs"}) {
        SCOPED_TRACE(kind);
        test_circuit t;
        controls(t, 1.0);
        source(t, "x1", kind, 1e-3, 1.0);
        auto& d = t.device<vd::device>("x1");
        vd::device::parameter_map listing{{"nc+", boost::any(std::string("kept"))}};
        d.get_additional_device_parameters(listing);
        vd::device::parameter_map base{{"nc+", boost::any(std::string("kept"))}};
        d.vd::device::get_additional_device_parameters(base);
        EXPECT_EQ(boost::any_cast<std::string>(listing.at("nc+")), "kept");
        if (kind[0] == 'v') {
            EXPECT_EQ(boost::any_cast<std::string>(listing.at("nc-")), "0");
            EXPECT_EQ(listing.size(), base.size() + 1) << "the model and terminal names, then nc-";
        } else {
            EXPECT_EQ(listing.count("nc-"), 0U);
            EXPECT_EQ(listing.size(), base.size()) << "the model and terminal names only";
        }
        EXPECT_GT(base.size(), 1U);
    }
}

// The answers each kind's frame gives from the kind itself: its own instance table, its own
// object size, and a memory figure that counts the text slots only where they hold a
// controlling name. Catches a frame that answers with another kind's table or size.
TEST(linear_controlled, each_kind_answers_with_its_own_table_size_and_memory) {
    register_kinds();
    vccs g;
    vcvs e;
    cccs f;
    ccvs h;
    struct row {
        vd::device* d;
        char const* kind;
        std::uint64_t size;
        bool counts_texts;
    };
    for (row const& r : std::vector<row>{{&g, "vccs", sizeof(vccs), false},
                                         {&e, "vcvs", sizeof(vcvs), false},
                                         {&f, "cccs", sizeof(cccs), true},
                                         {&h, "ccvs", sizeof(ccvs), true}}) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(r.d->get_parameter_table(), &gc::devices::get_instance_parameter_table(r.kind));
        EXPECT_EQ(r.d->get_self_size(), r.size);
        r.d->set_value(0, std::string(100, 'x'), true);
        if (r.counts_texts) {
            EXPECT_GE(r.d->get_dev_mem_usage(), 100);
        } else {
            EXPECT_EQ(r.d->get_dev_mem_usage(), 0) << "the device base's figure";
        }
    }
}

TEST(linear_controlled, the_parameter_store_checks_every_id) {
    vccs g;
    vcvs e;
    cccs f;
    ccvs h;
    for (vd::device* d : std::vector<vd::device*>{&g, &e, &f, &h}) {
        for (std::uint64_t id = 0; id < 6; ++id) {
            EXPECT_FALSE(d->is_given(id));
        }
        try {
            static_cast<void>(d->is_given(6));
            ADD_FAILURE() << "id 6 accepted";
        } catch (std::out_of_range const& e6) {
            EXPECT_NE(std::string(e6.what()).find("bitset::test"), std::string::npos);
        }
        EXPECT_THROW(d->set_value(6, 1.0, true), std::out_of_range);
        EXPECT_THROW(static_cast<void>(d->get_value(6)), std::out_of_range);
        EXPECT_EQ(d->get_sweep_units(), "gain");
        EXPECT_EQ(d->get_num_nodes(), 2);
    }
    // An id no linear table declares is still storage (the nonlinear forms use it).
    g.set_value(3, 4.5, true);
    EXPECT_TRUE(g.is_given(3));
    EXPECT_EQ(g.get_value(3), 4.5);
    // A default after a netlist value keeps the given mark.
    g.set_value(1, 2.0, true);
    g.set_value(1, 1.0, false);
    EXPECT_TRUE(g.is_given(1));
    EXPECT_EQ(g.get_value(1), 1.0);
    EXPECT_THROW(static_cast<void>(g.is_given_str(1)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(e.is_given_str(1)), std::out_of_range);
    EXPECT_FALSE(f.is_given_str(1));
    EXPECT_FALSE(h.is_given_str(1));
    EXPECT_THROW(f.set_value(2, std::string("x"), true), std::out_of_range);
    f.set_value(0, std::string(), true);
    EXPECT_TRUE(f.is_given_str(0)) << "an empty text given is given";
    EXPECT_EQ(f.get_dev_mem_usage(), 0) << "short texts reserve nothing of their own";
    h.set_value(1, std::string(100, 'x'), true);
    EXPECT_GE(h.get_dev_mem_usage(), 100);
    // Current availability: only the cccs cannot give its current; a vccs remembers the
    // request, and a copy keeps it.
    EXPECT_FALSE(f.is_current_available());
    EXPECT_TRUE(e.is_current_available());
    EXPECT_TRUE(h.is_current_available());
    EXPECT_FALSE(g.has_branch());
    EXPECT_TRUE(g.is_current_available());
    vccs copy;
    copy = g;
    EXPECT_TRUE(copy.has_branch());
    EXPECT_TRUE(copy.is_given(3));
    EXPECT_EQ(copy.get_value(3), 4.5);
    copy = copy;
    EXPECT_TRUE(copy.has_branch());
}

TEST(linear_controlled, the_current_controlled_kinds_expand_their_control_inside_a_subcircuit) {
    for (char const* kind : {"cccs", "ccvs"}) {
        SCOPED_TRACE(kind);
        test_circuit t;
        gc::expansion::full_device d("x1.f1", "");
        d.master = kind;
        d.pins.emplace_back("out", "p");
        d.pins.emplace_back("0", "n");
        d.parameters.set_param("vctrl", std::string("v1"), false);
        granite::status status;
        auto* made = dynamic_cast<vd::device*>(t.fc.create_device(d, status));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->is_given_str(0));
        EXPECT_EQ(made->get_value_str(0), made->get_expanded_name("v1"));
    }
}

} // namespace

// Stamp bookkeeping beyond multiplicity (invalid stamps, the capacitance table, the stamp
// listing, the right-hand-side values) and the partial-update decisions per device.
#include "device_fixture.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/device_output.h"

#include "voltaic/circuit/capacitance_table.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/circuit/stamps.h"

using namespace devices_test;
namespace vd = voltaic::devices;

namespace {

// Counts which path each partial-update entry took.
class counting_cubic : public cubic_device {
public:
    // Each evaluation override counts and then forwards, so the device still computes its real
    // values while the test sees which path was chosen.
    void evaluate_all(double* x, vd::device_input const& in) override {
        ++full;
        cubic_device::evaluate_all(x, in);
    }
    void evaluate_rhs(double* x, vd::device_input const& in) override {
        ++rhs;
        cubic_device::evaluate_rhs(x, in);
    }
    void update_dmu(double* dx) override {
        ++updates;
        cubic_device::update_dmu(dx);
    }
    // Does not forward: only the call matters here, and the output stays untouched.
    void update_status(vd::device_output& /*out*/) override { ++statuses; }
    int full = 0;
    int rhs = 0;
    int updates = 0;
    int statuses = 0;
};

class stamps_dmu : public circuit_fixture {
protected:
    // Prepares a device by hand, without the registry. The node indices must be in place before
    // get_stamp, since they become the stamp rows: the listing test reads a and b back as row1 and
    // row2. The concrete type is returned so that callers keep access to their own members.
    template <typename T> T& bound(T& d, std::uint64_t a, std::uint64_t b) {
        d.set_type_name(cubic_device::csType);
        d.allocate_nodes();
        d.node_indices = {a, b};
        static_cast<void>(d.get_stamp(store, circuit.get()));
        return d;
    }
    // A fixture member, so it outlives the local devices whose stamps it holds.
    voltaic::solver::stamps store;
};

TEST_F(stamps_dmu, partial_update_takes_the_full_path_only_for_active_devices) {
    vd::device_input input;
    double x[] = {0.0, 0.4, 0.1, 0.0};
    double dx[] = {0.0, 0.01, 0.0, 0.0};
    struct row {
        bool always;
        // Indexed by node index, not by pin. The device sits on nodes 1 and 2, so the last row,
        // which marks 0 and 3, leaves it latent.
        bool mask[4];
        bool active;
        char const* why;
    };
    row const rows[] = {
        {false, {false, false, false, false}, false, "all nodes latent"},
        {true, {false, false, false, false}, true, "always evaluated whatever the mask"},
        {false, {false, false, true, false}, true, "one active node is enough"},
        {false, {true, false, false, true}, false, "only the device's own nodes count"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        counting_cubic d;
        bound(d, 1, 2);
        if (r.always) {
            // Or-ed in, so the flags the device already has are kept.
            d.flags |= vd::device::evAlwaysEvaluate;
        }
        EXPECT_EQ(d.is_active(r.mask), r.active);
        d.evaluate_all_dmu(x, dx, r.mask, input);
        d.evaluate_rhs_dmu(x, dx, r.mask, input);
        vd::device_output out;
        d.update_status_dmu(out, r.mask);
        EXPECT_EQ(d.full, r.active ? 1 : 0);
        EXPECT_EQ(d.rhs, r.active ? 1 : 0);
        // A latent device replaces both evaluations with an update, one from each dmu call, hence
        // 2. The status step has no such replacement and is simply skipped.
        EXPECT_EQ(d.updates, r.active ? 0 : 2);
        EXPECT_EQ(d.statuses, r.active ? 1 : 0);
    }
    // Never bound, so it has no node indices and the single true entry of the mask cannot make it
    // active.
    counting_cubic none;
    bool const mask[] = {true};
    EXPECT_FALSE(none.is_active(mask)) << "no nodes, not always evaluated";
}

TEST_F(stamps_dmu, a_zero_update_changes_nothing_and_the_pairs_carry_every_stamp) {
    cubic_device d;
    bound(d, 1, 2);
    double x[] = {0.0, 0.8, 0.3};
    vd::device_input input;
    d.evaluate_all(x, input);
    double const i = d.i;
    double const q = d.q;
    double zero[] = {0.0, 0.0, 0.0};
    // The results are compared exactly, without a tolerance, because a zero step may not even
    // cause rounding.
    d.update_dmu(zero);
    EXPECT_EQ(d.i, i);
    EXPECT_EQ(d.q, q);
    EXPECT_TRUE(d.check_dmu_rules());
    // A static stamp on rows the pairs do not have.
    d.own_lists().nl_static_stamps.push_back(
        store.get_quartet(1, 3, 1, 3, &d.g, voltaic::stamp_id::nonlinear_static));
    // The added quartet uses row 3, while the pairs cover only rows 1 and 2, so an update through
    // the pairs would miss part of it.
    EXPECT_FALSE(d.check_dmu_rules());
    cubic_device bare;
    EXPECT_TRUE(bare.check_dmu_rules()) << "no nonlinear stamps";
}

TEST_F(stamps_dmu, invalid_stamps_and_values_behind_the_pairs) {
    cubic_device d;
    bound(d, 1, 2);
    // Starts with a foreign value, so the exact match below also shows that old content is
    // replaced and not appended to. The static current comes before the dynamic charge.
    std::vector<double> values{7.0};
    d.i = 1.5;
    d.q = -2.5;
    d.get_rhs_stamp_values(values);
    EXPECT_EQ(values, (std::vector<double>{1.5, -2.5}));
    cubic_device bare;
    bare.get_rhs_stamp_values(values);
    EXPECT_TRUE(values.empty()) << "cleared first";

    star_device s;
    // The multiplicity must be set before stamping, which applies it once. The explicit call
    // applies it again: 1/r becomes 2/r, then 4/r.
    s.m = 2.0;
    s.allocate_nodes();
    s.node_indices = {1, 2, 3, 4};
    ASSERT_TRUE(s.preprocess(300.0, circuit.get()).all_true);
    ASSERT_TRUE(s.get_stamp(store, circuit.get()).all_true);
    ASSERT_EQ(s.linear_stamps.size(), 3U);
    // Placed between valid stamps, so the loop has to carry on past a null and not stop there.
    s.linear_stamps.insert(s.linear_stamps.begin() + 1, nullptr);
    EXPECT_EQ(s.apply_multiplicity_linear(), 2.0) << "the null entry is skipped";
    EXPECT_EQ(s.g[0], 4.0 / s.r) << "scaled twice by now: stamping and this call";
    s.remove_invalid_stamps();
    // All four entries go: the null one and the three real stamps.
    EXPECT_EQ(s.linear_stamps.size(), 0U) << "no stamp got its matrix positions";
}

TEST_F(stamps_dmu, capacitance_table_by_node) {
    auto* d =
        create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"n2", "n"}}));
    // The indices are filled from the real pin nodes by hand, as no set-up walk runs in this test.
    d->node_indices = {d->pin_nodes[0]->get_index(), d->pin_nodes[1]->get_index()};
    static_cast<void>(d->get_stamp(store, circuit.get()));
    // Set after stamping, so the table must pick up the present value when it is built.
    d->cap = 2e-12;
    voltaic::solver::capacitance_table const t = d->build_capacitance_table();
    ASSERT_EQ(t.table.size(), 2U);
    EXPECT_EQ(t.get_node_cap(d->pin_nodes[0]), 2e-12);
    EXPECT_EQ(t.get_node_cap(d->pin_nodes[1]), 2e-12);

    auto* shorted =
        create<cubic_device>(expanded("c2", cubic_device::csType, {{"n3", "p"}, {"n3", "n"}}));
    shorted->node_indices = {shorted->pin_nodes[0]->get_index(),
                             shorted->pin_nodes[1]->get_index()};
    // A separate store keeps the stamps of the first device out of this case.
    voltaic::solver::stamps own;
    static_cast<void>(shorted->get_stamp(own, circuit.get()));
    // Without a shared node the single entry expected below would test nothing.
    ASSERT_EQ(shorted->pin_nodes[0], shorted->pin_nodes[1]);
    ASSERT_EQ(shorted->lists().nl_dynamic_stamps.size(), 1U);
    EXPECT_EQ(shorted->build_capacitance_table().table.size(), 1U)
        << "two pins on one node: one entry";
}

TEST_F(stamps_dmu, stamp_listing) {
    cubic_device d;
    // The listing starts with the device's name, so this local device borrows the id of a
    // registered one called c7.
    d.set_id(create<cubic_device>(expanded("c7", cubic_device::csType, {{"n1", "p"}}))->get_id());
    bound(d, 1, 2);
    voltaic_test::stdout_capture out;
    d.print_stamps();
    std::string const text = out.text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("c7: stamps and rhs terms \n static stamps \n", 0), 0U) << text;
    // The pairs and the next heading are matched as one string, which also fixes their order.
    EXPECT_NE(text.find(" static rhs pairs \nrow1 = 1, row2 = 2\n dynamic stamps \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" dynamic rhs pairs \nrow1 = 1, row2 = 2\n"), std::string::npos) << text;
}

} // namespace

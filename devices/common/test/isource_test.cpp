// The independent current source: the current it drives into a resistor (and m of them in
// parallel), its limits against curmax, the polarity finding on lone junctions, the AC
// excitation, the preview load and its transfer-function rows.
#include "source_fixture.h"

#include <voltaic/circuit/stamp.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/topology/check.h>

#include <cmath>
#include <complex>

using namespace source_test;
using voltaic::plugin::device::isource;
namespace vd = voltaic::devices;

namespace {

// Two- and three-pin stand-ins for the junction kinds of other plug-ins, by type name.
class junction : public vd::device {
public:
    // One class serves both registered type names, so the pin count comes from the name: 3 for
    // "bjt", 2 for anything else. allocate_nodes sizes both node arrays from this answer.
    std::int32_t get_num_nodes() override { return get_type_name() == "bjt" ? 3 : 2; }
    void allocate_nodes() override {
        pin_nodes.assign(static_cast<std::size_t>(get_num_nodes()), nullptr);
        node_indices.assign(pin_nodes.size(), 0);
    }
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(get_type_name());
    }
    // The id is ignored, which works only because p_type is the sole parameter registered for
    // these types. Zero leaves the flag as it was, so a device cannot be turned back to n-type by
    // setting 0.
    void set_value(std::uint64_t, double value, bool) override {
        // "p_type" 1 clears the n-type flag.
        if (value != 0.0) {
            flags &= ~evNPolarity;
        }
    }
    using vd::device::set_value;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
};

// Registration goes into tables looked up by type name and shared by the whole process. The
// function-local static runs the lambda on the first call only, so a repeated call registers
// nothing twice.
void register_junctions() {
    static bool const done = [] {
        for (char const* type : {"diode", "bjt"}) {
            granite::circuit::devices::register_device<junction>(type);
            granite::circuit::devices::add_instance_parameters(type)("p_type", 0).def(0.0).finish();
            auto& m = granite::circuit::device_info::manifest::lookup(type);
            for (char const* pin : {"p0", "p1", "p2"}) {
                // A diode stops after p0 and p1, which keeps the manifest's pin list in step with
                // the two nodes get_num_nodes reports.
                if (std::string(type) == "diode" && std::string(pin) == "p2") {
                    break;
                }
                m.pins.add_pin(granite::circuit::device_info::pin(pin));
            }
        }
        return true;
    }();
    static_cast<void>(done);
}

class isources : public solved_circuit {};

TEST_F(isources, drives_its_current_into_a_resistor_m_times) {
    struct row {
        double m;
        // Expected V(out) = m · 1 mA · 1 kOhm, so m = 3 gives 3 V.
        double out;
    };
    for (row const r : {row{1.0, 1.0}, row{3.0, 3.0}}) {
        SCOPED_TRACE(r.m);
        begin();
        // p sits on ground and n on out. The current runs through the source from p to n, so it
        // enters out and makes that net positive.
        two("i1", "isource", "0", "out", {{"dc", 1e-3}, {"m", r.m}});
        two("r1", "resistor", "out", "0", {{"r", 1000.0}});
        ASSERT_TRUE(set_up_all());
        ASSERT_TRUE(solve());
        EXPECT_NEAR(v("out"), r.out, 1e-12);
        auto& i1 = device<isource>("i1");
        EXPECT_NEAR(i1.source_scale(), r.m, 1e-15);
        // The current readers give one instance's share, so the expected 1 mA is the same in both
        // rows although the resistor carries m times as much.
        EXPECT_NEAR(isource::output_funcs::get_current(i1, solution()), 1e-3, 1e-18)
            << "one instance";
        EXPECT_NEAR(isource::output_funcs::get_reverse_current(i1, solution()), -1e-3, 1e-18);
        // The voltage is read from p to n, hence 0 - V(out). For m = 3 that is -3 V, and one
        // instance's power is -3 V · 1 mA = -3 mW, negative because the source delivers it.
        EXPECT_NEAR(isource::output_funcs::get_voltage(i1, solution()), -r.out, 1e-12);
        EXPECT_NEAR(isource::output_funcs::get_power(i1, solution()), -r.out * 1e-3, 1e-15);
    }
}

TEST_F(isources, limits_against_curmax) {
    passive_test::passive_circuit::set<double>("curmax", 1.0);
    struct row {
        char const* why;
        granite::language::et_id dialect;
        double largest;
        bool ok;
        std::vector<std::string> expected;
    };
    row const rows[] = {
        {"a 2 A pulse over curmax 1",
         granite::language::evIdNone,
         2.0,
         false,
         {"vlt/error ISOURCE-1 2|i1|1"}},
        {"within curmax", granite::language::evIdNone, 0.5, true, {}},
        {"the PSpice dialect does not check", granite::language::evIdPspice, 2.0, true, {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        isource d;
        // The device is built outside the circuit, so it gets a registered name here; the expected
        // message has to print i1.
        d.set_id(circuit->get_names().get_map(granite::circuit::id::evDevice).add_name("i1"));
        d.set_language(r.dialect);
        d.set_function_ptr(new ramp_waveform(vd::function::evPulse, 0.0, 0.0, r.largest));
        // The capture has to exist before error_check runs, or the message would not be collected.
        voltaic_test::message_capture messages;
        EXPECT_EQ(d.error_check(), r.ok);
        EXPECT_EQ(messages.lines(), r.expected);
    }
    // A dc value over the limit is handled differently from the pulse above: preprocess still
    // succeeds and only a warning appears, with the value, the device name and the limit as its
    // arguments.
    auto* big = two("i2", "isource", "a", "0", {{"dc", 2.0}});
    voltaic_test::message_capture messages;
    EXPECT_TRUE(big->preprocess(300.15, circuit.get()).all_true);
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning ISOURCE-1 2|i2|1"});
}

// A positive dc draws current out of x and pushes it into y. With a diode's anode on x, 2 mA would
// have to leave through the anode, against its forward direction, so the row is a finding; -2 mA
// enters the anode and is not. The transistor rows follow the same reasoning: an npn base or a pnp
// emitter takes current in, an npn emitter or a pnp base gives it out.
TEST_F(isources, a_lone_junction_driven_backwards_is_found_once) {
    register_junctions();
    struct row {
        char const* why;
        std::string kind;
        std::vector<std::pair<std::string, std::string>> pins; // the junction's pins
        // Non-zero makes the junction p-type, which reverses the expected answer for the same pin
        // and current: compare the two emitter rows.
        double p_type;
        double dc;
        bool found;
    };
    // The source runs from net x (its p) to net y (its n); the junction's other pins go to
    // ground (or a net of its own).
    row const rows[] = {
        {"diode anode on p, positive", "diode", {{"x", "p0"}, {"0", "p1"}}, 0.0, 2e-3, true},
        {"diode anode on p, negative", "diode", {{"x", "p0"}, {"0", "p1"}}, 0.0, -2e-3, false},
        {"diode cathode on n, positive", "diode", {{"w", "p0"}, {"y", "p1"}}, 0.0, 2e-3, true},
        {"diode cathode on p, positive", "diode", {{"0", "p0"}, {"x", "p1"}}, 0.0, 2e-3, false},
        {"no dc", "diode", {{"x", "p0"}, {"0", "p1"}}, 0.0, 0.0, false},
        {"npn base on p, positive",
         "bjt",
         {{"w", "p0"}, {"x", "p1"}, {"0", "p2"}},
         0.0,
         1e-3,
         true},
        {"npn emitter on p, positive",
         "bjt",
         {{"w", "p0"}, {"z", "p1"}, {"x", "p2"}},
         0.0,
         1e-3,
         false},
        {"pnp base on p, negative",
         "bjt",
         {{"w", "p0"}, {"x", "p1"}, {"0", "p2"}},
         1.0,
         -1e-3,
         true},
        {"pnp emitter on p, positive",
         "bjt",
         {{"w", "p0"}, {"z", "p1"}, {"x", "p2"}},
         1.0,
         1e-3,
         true},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        begin();
        auto* src = static_cast<isource*>(two("i1", "isource", "x", "y", {{"dc", r.dc}}));
        add("q1", r.kind, r.pins, {{"p_type", r.p_type}});
        // y (or x) needs another connection to be examined only where the row means it.
        granite::circuit::topology::check check;
        // The check is called directly on the topology graph, with no solve, so rows whose
        // junction blocks the current need no operating point.
        src->check_topology(circuit->get_topology_graph(), check);
        // The size is compared with exactly 1, so a finding reported once for each net of the
        // source would fail.
        EXPECT_EQ(
            check.results.get(granite::circuit::topology::check_results::isrc_polarity).size(),
            r.found ? 1U : 0U);
        EXPECT_TRUE(check.dc_links.empty()) << "a current source links nothing";
    }
    // A third connection on the net keeps it from being examined.
    begin();
    auto* src = static_cast<isource*>(two("i1", "isource", "x", "y", {{"dc", 2e-3}}));
    add("d1", "diode", {{"x", "p0"}, {"0", "p1"}});
    // The diode and the 2 mA are those of the first row, which is a finding; r1 is the only
    // difference, and it gives the current another path from x.
    two("r1", "resistor", "x", "0", {{"r", 1.0}});
    granite::circuit::topology::check check;
    src->check_topology(circuit->get_topology_graph(), check);
    EXPECT_FALSE(check.results.has(granite::circuit::topology::check_results::isrc_polarity));
}

TEST_F(isources, ac_excitation_preview_and_transfer_rows) {
    // 1 mA at 90 degrees is the phasor j·1 mA, so the excitation is purely imaginary, and m = 2
    // doubles it to j·2 mA in total.
    auto* d = static_cast<isource*>(
        two("i1", "isource", "a", "b", {{"acmag", 1e-3}, {"acphase", 90.0}, {"m", 2.0}}));
    ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
    std::set<granite::circuit::id> excited;
    d->count_ac(excited);
    EXPECT_EQ(excited.size(), 1U);
    // Each node takes two neighbouring slots, real part at 2k and imaginary part at 2k + 1, so the
    // vector must reach the higher of the two node indices.
    std::vector<double> rhs(2 * (std::max(d->node(0), d->node(1)) + 1), 0.0);
    d->update_ac(rhs.data());
    EXPECT_NEAR(rhs[2 * d->node(0) + 1], -2e-3, 1e-18) << "m instances leave p";
    EXPECT_NEAR(rhs[2 * d->node(1) + 1], 2e-3, 1e-18);
    // An empty result set is passed, so the reader has to take the current from the source's own
    // excitation and not from a solution.
    EXPECT_NEAR(
        std::abs(isource::output_funcs::get_complex_current(*d, voltaic::solver::results()) -
                 std::complex<double>(0.0, 1e-3)),
        0.0, 1e-18)
        << "one instance's phasor";

    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rows;
    std::map<std::string, std::string> units;
    d->xf_output(rows, units);
    // The pair is ordered p, then n.
    EXPECT_EQ(rows.at("i1"), std::make_pair(d->node(0), d->node(1)));
    EXPECT_EQ(units.at("i1"), "V/A");

    // The returned index is kept because the single stamp fetched next must sit on that row.
    std::uint64_t const own = d->source_preview(circuit.get());
    static_cast<void>(d->get_stamp(store, circuit.get()));
    ASSERT_EQ(d->linear_stamps.size(), 1U);
    EXPECT_EQ(d->linear_stamps[0]->get_row1(), own);
    EXPECT_EQ(*d->linear_stamps[0]->value, -1.0) << "the node voltage equals the current";
    d->check_nodes(); // no DEVICE-36 for a source without matrix rows
    // This source holds no waveform; the sources in the next test do, and report more than zero.
    EXPECT_EQ(d->get_dev_mem_usage(), 0);
}

// The waveform starts at 1.0 and m is 2, so the PSpice source presents 2 · 1.0 = 2.0, the total of
// its instances. Without that dialect the missing dc counts as 0.
TEST_F(isources, a_pspice_source_without_dc_takes_its_waveform_at_zero) {
    struct row {
        granite::language::et_id dialect;
        double expected;
    };
    for (row const r :
         {row{granite::language::evIdPspice, 2.0}, row{granite::language::evIdNone, 0.0}}) {
        isource d;
        d.set_language(r.dialect);
        d.set_value(voltaic::plugin::device::evSrcM, 2.0, false);
        d.set_function_ptr(new ramp_waveform(vd::function::evPulse, 1.0, 0.0, 5.0));
        ASSERT_TRUE(d.preprocess(300.15, circuit.get()).all_true);
        EXPECT_EQ(d.present(), r.expected);
        EXPECT_GT(d.get_dev_mem_usage(), 0);
    }
}

} // namespace

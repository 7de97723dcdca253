// Helpers the device kinds share: the transition waveform of the switches, the range messages
// against a broken limit, and the initial-condition voltage between two nodes.
#include "device_fixture.h"

#include "voltaic/devices/device_transition.h"

#include "voltaic/circuit/initial_values.h"

#include <gtest/gtest.h>

using namespace devices_test;
using voltaic::devices::device_transition;

namespace {

TEST(device_transition, ramps_cut_and_held) {
    device_transition t;
    t.rise = 1.0;
    t.fall = 2.0;
    t.add(0.0, 0.0);
    EXPECT_EQ(t.points, (std::deque<device_transition::point>{{0.0, 0.0}}));
    // The old value is held until the change at 5, then the ramp takes the rise time: 5 + 1 = 6.
    t.add(5.0, 1.0);
    EXPECT_EQ(t.points, (std::deque<device_transition::point>{{0.0, 0.0}, {5.0, 0.0}, {6.0, 1.0}}));
    // The change comes halfway up the ramp, so the point at 6 is replaced by one at 5.5 with the
    // value reached there, 0.5. The fall still takes its full time from that value, ending at 5.5
    // + 2 = 7.5.
    t.add(5.5, 0.0);
    EXPECT_EQ(t.points, (std::deque<device_transition::point>{
                            {0.0, 0.0}, {5.0, 0.0}, {5.5, 0.5}, {7.5, 0.0}}));

    device_transition hold;
    hold.add(0.0, 1.0);
    hold.add(1.0, 2.0);
    hold.add(3.0, 2.0);
    EXPECT_EQ(hold.points.size(), 3U) << "the point before the last has another value: kept";
    device_transition same;
    same.add(0.0, 1.0);
    same.add(1.0, 1.0); // equal: nothing appended
    EXPECT_EQ(same.points.size(), 1U);

    device_transition lone;
    lone.add(2.0, 1.0);
    lone.glitch(1.0);
    EXPECT_EQ(lone.points.size(), 1U) << "one point: nothing to cut";
    device_transition flat;
    // Both points share one time, so there is no slope to interpolate with and the ramp has to be
    // left as it is.
    flat.points = {{1.0, 0.0}, {1.0, 1.0}};
    flat.glitch(0.5);
    EXPECT_EQ(flat.points.back(), (device_transition::point{1.0, 1.0})) << "a ramp of no length";
}

TEST(initial_values, a_voltage_is_kept_for_the_higher_node) {
    voltaic::solver::initial_values values;
    // The pair is stored with the higher node first, so 1.5 from node 3 to node 7 becomes -1.5
    // from 7 to 3, with orientation -1.
    values.set_ic_voltage(3, 7, 1.5, "c1", voltaic::solver::initial_values::native);
    // The lookup uses orientation 1.0 and still finds the entry stored with -1, so orientation
    // takes no part in the key's order.
    auto const first = values.voltages.find(voltaic::solver::node_pair{7, 3, 1.0});
    ASSERT_NE(first, values.voltages.end());
    EXPECT_EQ(first->first.orientation, -1.0);
    EXPECT_EQ(first->second.value, -1.5);
    // Names the same pair the other way round. It replaces the value, the text and the source of
    // the existing entry, and needs no sign change.
    values.set_ic_voltage(7, 3, 2.0, "c2", voltaic::solver::initial_values::pspice);
    auto const second = values.voltages.find(voltaic::solver::node_pair{7, 3, 1.0});
    EXPECT_EQ(second->second.value, 2.0);
    EXPECT_EQ(second->second.text, "c2");
    EXPECT_EQ(second->second.source, voltaic::solver::initial_values::pspice);
}

class range_messages : public circuit_fixture {};

TEST_F(range_messages, with_and_without_a_model) {
    auto* d = create<star_device>(expanded("s1", star_device::csType, {{"n", "a"}}));
    voltaic_test::message_capture messages;
    // Both calls use one message id and differ in severity. The text starts with the instance name
    // and keeps the argument order.
    d->range_warn("capacitance", -1e-12, "<", "0.0");
    d->range_error("temp", -300.0, "less than", "absolute zero");
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{
                                    "vlt/warning DEVICE-20 s1|capacitance|-1e-12|<|0.0",
                                    "vlt/error DEVICE-20 s1|temp|-300|less than|absolute zero"}));
}

} // namespace

// The MOS restart record (levels 1, 2 and 3, one shape): a continued run starts its next point
// from the state the accepted point's last evaluation left (the bias limiting starts from and
// its second references, the results and slots, the limited bits), not from the state of a
// point solved after it nor from an evaluation at the restored solution.
#include "mos3_fixture.h"

#include "voltaic/devpack_mos123/mos1.h"
#include "voltaic/devpack_mos123/mos2.h"
#include "voltaic/devpack_mos123/mos3.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace mos_restart_test {
namespace {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using voltaic::plugin::device::mos1;
using voltaic::plugin::device::mos3;
using voltaic_test::device_check;
using params = std::vector<std::pair<std::string, double>>;

// What the next evaluation reads of the last one, at every level: the slots, the bias used,
// the turn-on voltage, the region and the limited bit.
struct seen_state {
    std::array<double, 31> slots{};
    std::array<double, 6> bias{}; // vgs, vgd, vbs, vbd, vgb, von
    std::int32_t region = 0;
    std::uint32_t limited = 0;
    bool operator==(seen_state const&) const = default;
};

template <class Record> seen_state state_of(vd::device& d) {
    auto const& r = dynamic_cast<Record&>(d);
    auto const e = r.last_evaluation();
    return {r.slot_values(),
            {e.vgs, e.vgd, e.vbs, e.vbd, e.vgb, e.von},
            e.region,
            r.state_bits() & mos1::evLimitedNow};
}

struct level {
    char const* name;
    char const* type;
    seen_state (*state)(vd::device&);
};

params const csCard = {{"vto", 0.7},    {"kp", 5e-5},    {"lambda", 0.02}, {"tox", 2e-8},
                       {"cgso", 1e-10}, {"cgdo", 1e-10}, {"cj", 1e-4},     {"tnom", 27.0}};
params const csGeometry = {{"w", 10e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"as", 1e-11}};

device_check make_check(char const* type) {
    mos3_fixture::register_kinds();
    return device_check(type, {"d", "g", "s", "b"}, csGeometry, csCard, gc::model::evNType);
}

// The record holds the copy kept at the acceptance, not the pending point's state, and gives
// it back to a device of another circuit evaluated elsewhere; that device's next limited
// evaluation is then the one the whole run makes. A cut record is refused with RESTART-4 and a
// file without one keeps the evaluated state.
TEST(mos_restart, the_accepted_state_comes_back_from_the_record) {
    level const levels[] = {{"level 1", mos1::csType, &state_of<mos1>},
                            {"level 2", voltaic::plugin::device::mos2::csType, &state_of<mos1>},
                            {"level 3", mos3::csType, &state_of<mos3>}};
    device_check::bias const accepted{"accepted", {2.0, 1.2, 0.0, 0.0}};
    device_check::bias const pending{"pending", {0.5, 3.0, 0.0, -1.0}};
    device_check::bias const elsewhere{"elsewhere", {4.0, 0.3, 0.0, 0.0}};
    // A gate step of several volts from the accepted bias: limited.
    device_check::bias const far{"far", {3.0, 4.5, 0.0, 0.0}};
    voltaic::analysis::breakpoints bp;
    for (level const& lv : levels) {
        SCOPED_TRACE(lv.name);
        device_check s = make_check(lv.type);
        ASSERT_TRUE(s.built()) << s.failed_step();
        s.input().mode_flags |= vd::device_input::evLimiting;
        s.evaluate(accepted, device_check::evAll);
        std::vector<double> x = s.solution(accepted);
        s.device().accept_timepoint(x.data(), s.input(), bp);
        seen_state const kept = lv.state(s.device());
        s.evaluate(pending, device_check::evAll); // the point an interrupt cut short
        ASSERT_NE(lv.state(s.device()), kept);
        auto const record = s.device().save_restart_data();
        ASSERT_TRUE(record.ok);
        ASSERT_EQ(record.data.size(), 1U);

        device_check t = make_check(lv.type);
        ASSERT_TRUE(t.built()) << t.failed_step();
        t.input().mode_flags |= vd::device_input::evLimiting;
        t.evaluate(elsewhere, device_check::evAll);
        voltaic::save_restore store;
        store.circuit_data[t.device().get_id()] = record.data.begin()->second;
        ASSERT_TRUE(t.device().restore_restart_data(store));
        EXPECT_EQ(lv.state(t.device()), kept);

        // The whole run: the accepted point's evaluation, then the next point's limited one.
        device_check u = make_check(lv.type);
        ASSERT_TRUE(u.built()) << u.failed_step();
        u.input().mode_flags |= vd::device_input::evLimiting;
        u.evaluate(accepted, device_check::evAll);
        u.evaluate(far, device_check::evAll);
        t.evaluate(far, device_check::evAll);
        seen_state const whole = lv.state(u.device());
        EXPECT_EQ(lv.state(t.device()), whole);
        EXPECT_NE(whole.limited, 0U) << "the gate step is limited";
        EXPECT_LT(whole.bias[0], 4.0) << "the gate step is limited";

        voltaic_test::message_capture seen;
        store.circuit_data[t.device().get_id()] = record.data.begin()->second.substr(0, 40);
        EXPECT_FALSE(t.device().restore_restart_data(store));
        EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
        store.circuit_data.clear();
        seen_state const evaluated = lv.state(t.device());
        EXPECT_TRUE(t.device().restore_restart_data(store)) << "a file from before the record";
        EXPECT_EQ(lv.state(t.device()), evaluated);
    }
}

} // namespace
} // namespace mos_restart_test

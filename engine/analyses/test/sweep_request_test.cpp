/*
 * Checks how create_sweep_info turns a settings scope, a swept name and a variable kind into a
 * sweep description, or into null plus one captured message. A stub device and a stub lookup stand
 * in for the circuit, so the names each test can resolve are fixed here. The first test varies
 * name and kind over constant linear settings; the second fixes the kind and varies the settings.
 */
#include "voltaic/analyses/sweep_request.h"

#include "voltaic/devices/device.h"

#include "voltaic_test/capture.h"

#include "granite/params/scope.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using voltaic::analysis::sweep_info;

class knob : public voltaic::devices::device {
public:
    explicit knob(bool can_sweep) : sweepable(can_sweep) {}
    std::int32_t get_num_nodes() override { return 0; }
    void allocate_nodes() override {}
    granite::circuit::parameter_table const* get_parameter_table() override { return nullptr; }
    [[nodiscard]] bool is_sweepable() const override { return sweepable; }
    bool sweepable;
};

// Holds plain device pointers without owning them, so the devices must outlive the lookup; the
// first test declares its knobs before it for that reason.
class lookup : public voltaic::analysis::sweep_lookup {
public:
    [[nodiscard]] bool has_global_parameter(std::string const& name) const override {
        return parameters.count(name) != 0;
    }
    [[nodiscard]] voltaic::devices::device* find_device(std::string const& name) const override {
        auto const f = devices.find(name);
        return f == devices.end() ? nullptr : f->second;
    }
    std::set<std::string> parameters{"vdd", "temp2"};
    std::map<std::string, voltaic::devices::device*> devices;
};

// How the swept name is resolved, by the request's word for it.
TEST(sweep_request, swept_item_resolution) {
    knob source(true);
    knob fixed(false);
    lookup l;
    // "temp" is deliberately a device name too: with the kind unset the device wins, while
    // evVarTemp selects the temperature despite it.
    l.devices = {{"v1", &source}, {"r1", &fixed}, {"temp", &source}};
    struct row {
        char const* name;
        std::int32_t var;
        int kind; // -1: no description
        char const* message;
    };
    using voltaic::analysis::evVarDev;
    using voltaic::analysis::evVarParam;
    using voltaic::analysis::evVarTemp;
    using voltaic::analysis::evVarUnset;
    // An unset kind tries several meanings, whereas an explicit one confines the search: "vdd" is
    // a parameter, yet evVarDev gives SWEEP-5. "r1" is found but not sweepable, hence SWEEP-18
    // instead.
    for (row const r : {row{"v1", evVarUnset, sweep_info::evDevice, ""},
                        row{"vdd", evVarUnset, sweep_info::evParameter, ""},
                        row{"temp", evVarUnset, sweep_info::evDevice, ""},
                        row{"temp", evVarTemp, sweep_info::evTemperature, ""},
                        row{"freq", evVarUnset, sweep_info::evFrequency, ""},
                        row{"nothing", evVarUnset, -1, "vlt/error SWEEP-5 nothing"},
                        row{"r1", evVarDev, -1, "vlt/error SWEEP-18 "},
                        row{"r1", evVarUnset, -1, "vlt/error SWEEP-18 "},
                        row{"vdd", evVarDev, -1, "vlt/error SWEEP-5 vdd"},
                        row{"v1", evVarParam, -1, "vlt/error SWEEP-5 v1"}}) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.var));
        granite::scope settings;
        settings.set_param("start", 0.0, false);
        settings.set_param("stop", 1.0, false);
        settings.set_param("step", 0.5, false);
        // Made anew for each row and before the call, so a row sees its own messages only.
        voltaic_test::message_capture messages;
        auto info = voltaic::analysis::create_sweep_info(settings, r.name, r.var, l);
        if (r.kind < 0) {
            EXPECT_EQ(info, nullptr);
            EXPECT_EQ(messages.lines(), std::vector<std::string>{r.message});
            // The checks below dereference info, which is null for these rows.
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->var_type, r.kind);
        EXPECT_TRUE(messages.seen.empty());
        EXPECT_EQ(info->start, 0.0);
        EXPECT_EQ(info->stop, 1.0);
        EXPECT_EQ(info->step, 0.5);
        // The scope sets no "type", so linear is the default.
        EXPECT_EQ(info->sweep_type, sweep_info::evLinear);
    }
}

TEST(sweep_request, settings) {
    lookup l;
    granite::scope listed;
    listed.set_param("type", std::string("points"), false);
    listed.set_param("np", 3.0, false);
    // Sets four points while "np" is 3: the expected list stops at 30 and point_4 is left out.
    for (int i = 1; i <= 4; ++i)
        listed.set_param("point_" + std::to_string(i), 10.0 * i, false);
    // The value is 0, yet hysteresis is expected on: the setting's presence counts, not its
    // number.
    listed.set_param("hyst", 0.0, false);
    auto p = voltaic::analysis::create_sweep_info(listed, "vdd", voltaic::analysis::evVarParam, l);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sweep_type, sweep_info::evPoints);
    EXPECT_EQ(p->sweep_points, (std::vector<double>{10, 20, 30}));
    EXPECT_TRUE(p->hysteresis);

    granite::scope counted;
    counted.set_param("type", std::string("decade"), false);
    counted.set_param("np", 5.0, false);
    // A decade sweep takes its spacing from "np", so this 7 must not reach the description, whose
    // step stays 0.
    counted.set_param("step", 7.0, false);
    counted.set_param("start", 1.0, false);
    counted.set_param("stop", 1e3, false);
    auto d = voltaic::analysis::create_sweep_info(counted, "freq", voltaic::analysis::evVarFreq, l);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sweep_type, sweep_info::evDecade);
    EXPECT_EQ(d->points, 5U);
    EXPECT_EQ(d->step, 0.0);
    EXPECT_FALSE(d->hysteresis);
}

} // namespace

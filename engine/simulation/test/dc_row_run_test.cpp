// The DC analysis's row end to end: a native netlist's .DC statement sweeps the global
// parameter that sets the divider's source (each point a sweep-point task), and every point's
// output voltage, asked for by the netlist's output statement, is the closed form 3k / (1k + 3k)
// of the source.
#include "run_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The node voltages every sweep point publishes, by node name.
class sweep_recorder {
public:
    sweep_recorder() {
        namespace ev = voltaic::output::events;
        connections_.push_back(ev::nsHeaders.connect(
            [this](osprey::id, voltaic::output::output_id oid, voltaic::output::header* h) {
                for (auto const& column : h->results)
                    names_[oid.serial][column] = column.name;
            }));
        connections_.push_back(ev::nsNodeResults.connect(
            [this](osprey::id, voltaic::output::output_id oid, voltaic::output::node_results* r) {
                for (auto const& [id, v] : r->voltages)
                    values[names_[oid.serial][id]].push_back(v);
            }));
    }
    sweep_recorder(sweep_recorder const&) = delete;
    sweep_recorder& operator=(sweep_recorder const&) = delete;
    ~sweep_recorder() {
        for (auto& c : connections_)
            c.disconnect();
    }
    std::map<std::string, std::vector<double>> values;

private:
    std::map<std::uint64_t, std::map<voltaic::output::result_id, std::string>> names_;
    std::vector<boost::signals2::connection> connections_;
};

TEST(dc_row, a_source_sweep_of_the_divider_follows_its_closed_form) {
    voltaic_test::option_guard options;
    run_testing::register_run_devices();
    osprey::options::instance().set_option_as<std::string>("cml::id", "dc_row_test");
    ast2hco_testing::load_native_dialect();
    voltaic::simulation sim;
    ASSERT_TRUE(sim.parser.add_netlist_string(
        "divider\n.param vs=10\nv1 in 0 dc {vs}\nr1 in out 1k\nr2 out 0 3k\n"
        ".dc sweep var=vs start=0 stop=10 step=1\n.punch dc v(out)\n.end\n",
        "t.vlt", "voltaic3"));
    sweep_recorder sweep;
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_EQ(sim.run(), 0);
    EXPECT_TRUE(messages.lines().empty()) << testing::PrintToString(messages.lines());
    auto const& out = sweep.values["out"];
    ASSERT_EQ(out.size(), 11U);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], 0.75 * static_cast<double>(i), 1e-12) << i;
}

} // namespace

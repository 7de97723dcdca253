// What co-simulation clients receive from the small-signal analyses: the AC results, handed
// over once they are sized and allocated for the circuit.
#include "small_signal_run.h"

#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/results.h"
#include "voltaic_test/quiet_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using small_signal_test::job;
using voltaic::simulation_impl::sim_interface_server;

// What one set_ac_results call saw of the results it was given.
struct handed {
    std::uint64_t size = 0;
    bool allocated = false;
};
std::vector<handed> gAcResults;

// A client that keeps what it is told of the AC results and does nothing else.
class results_probe : public voltaic_test::quiet_client {
public:
    void set_ac_results(voltaic::solver::results const& r) override {
        gAcResults.push_back({r.size, r.solutions[0] != nullptr});
    }
};

// Registers the probe for one test and takes it out again.
class cosim_run : public ::testing::Test {
protected:
    void SetUp() override {
        gAcResults.clear();
        sim_interface_server::register_client("results_probe", [] { return new results_probe; });
    }
    void TearDown() override { sim_interface_server::csClientConstructors.erase("results_probe"); }
};

// The RC low-pass: nodes 0, in, out and the source's branch.
std::string const csRc = "rc\nv1 in 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n";
constexpr std::uint64_t csRcSize = 4;

} // namespace

// AC and pole-zero both hand their AC results over, sized for the circuit and with their
// storage in place (handed before the sizing, a client would keep a stale size and storage
// that is freed next); the stability analysis hands none.
TEST_F(cosim_run, small_signal_analyses_hand_their_ac_results_to_the_clients) {
    struct row {
        std::string netlist;
        std::size_t calls;
        std::uint64_t size;
        char const* why;
    };
    // The stability loop: nodes 0, a, b, c and the branches of e1 and vp.
    std::string const loop =
        "loop\ne1 a 0 0 b 1000\nr1 a c 1k\nc1 c 0 159.15494309189535n\nvp c b 0\n";
    std::vector<row> const rows = {
        {csRc + ".ac dec 2 1 100\n", 1, csRcSize, "the AC sweep"},
        {csRc + ".pz in 0 out 0 vol\n", 1, csRcSize, "the pole-zero analysis"},
        {loop + ".stb dec 2 1 100 probe=vp\n", 0, 0, "the stability sweep"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        gAcResults.clear();
        job j;
        ASSERT_EQ(j.run(r.netlist + ".end\n"), 0) << testing::PrintToString(j.messages.lines());
        ASSERT_EQ(gAcResults.size(), r.calls);
        for (auto const& h : gAcResults) {
            EXPECT_EQ(h.size, r.size);
            EXPECT_TRUE(h.allocated);
        }
    }
}

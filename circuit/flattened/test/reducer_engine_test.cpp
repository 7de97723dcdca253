/*
 * Runs the complete reducer on small networks and compares its report, turned into sorted text
 * lines, with expected lines. The helper builds an engine on a network's graph, chooses the walk,
 * runs it and returns the report that the engine filled. Hand-made networks cover the single
 * reductions, switches, locks and thresholds. Seeded random ones check that the fast walk and the
 * restarting walk agree exactly.
 */
#include "granite/circuit/flattened/reducer/config.h"
#include "granite/circuit/flattened/reducer/engine.h"
#include "granite/circuit/flattened/reducer/report.h"

#include "reducer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::test::network;
using granite::circuit::test::readable;
namespace reducer = granite::circuit::reducer;
using lines = std::multiset<std::string>;

// The engine writes into the report passed to it, and the walk must be chosen before the run. The
// network's graph is left as it was, which lets tests reduce one network several times with
// different settings.
reducer::report reduce(network& n, reducer::config const& settings, bool restart = false) {
    reducer::report out;
    reducer::engine e(n.graph, settings, out);
    e.get_reducer_topology_ptr()->set_restart_walk(restart);
    e.run_reducer();
    return out;
}

// Networks under the standard settings. Devices of other kinds fix their nets, which decides what
// may be eliminated and what must stay.
TEST(reducer_engine, callers_settings) {
    struct row {
        char const* why;
        std::function<void(network&)> build;
        lines expected;
    };
    std::vector<row> const rows{
        {"parallel pair: the survivor is replaced, the absorbed one removed",
         [](network& n) {
             // Both nets are fixed, so merging the pair is all that can happen: 1000 parallel to
             // 1000 gives 500. As r1 changes its value, it is reported as removed and as a new
             // device.
             n.other("v1", "a", "0");
             n.other("v2", "b", "0");
             n.r("r1", "a", "b", 1000.0);
             n.r("r2", "a", "b", 1000.0);
         },
         {"device r1", "device r2", "new R a-b 500"}},
        {"series chain between fixed nets: one summed resistor",
         [](network& n) {
             // x goes first, 1000 + 2000 = 3000 between a and y; then y goes, 3000 + 3000 = 6000
             // between a and b.
             n.other("v1", "a", "0");
             n.other("v2", "b", "0");
             n.r("r1", "a", "x", 1000.0);
             n.r("r2", "x", "y", 2000.0);
             n.r("r3", "y", "b", 3000.0);
         },
         // REDUCER_DEV_1 (a-y) is made and eliminated again: reported nowhere.
         {"node x", "node y", "device r1", "device r2", "device r3", "new R a-b 6000"}},
        {"chain to an open end disappears",
         [](network& n) {
             // Removal works back from the open end: z has one device, without r2 so has y,
             // without c1 so has x. The fixed net a stops it.
             n.other("v1", "a", "0");
             n.r("r1", "a", "x", 1.0);
             n.c("c1", "x", "y", 1e-12);
             n.r("r2", "y", "z", 1.0);
         },
         {"node x", "node y", "node z", "device r1", "device c1", "device r2"}},
        {"ground is never reduced",
         [](network& n) {
             // Ground joins r1 and r2 like an ordinary series node but stays. Net c is free and
             // goes, 2 + 3 = 5; r1 is unchanged and so not listed.
             n.other("v1", "a", "b");
             n.r("r1", "b", "0", 1.0);
             n.r("r2", "0", "c", 2.0);
             n.r("r3", "c", "a", 3.0);
         },
         {"node c", "device r2", "device r3", "new R 0-a 5"}},
        {"capacitive divider node",
         [](network& n) {
             // Capacitors in series: 2e-12 * 2e-12 / 4e-12 = 1e-12.
             n.other("v1", "a", "0");
             n.c("c1", "a", "x", 2e-12);
             n.c("c2", "x", "0", 2e-12);
         },
         {"node x", "device c1", "device c2", "new C 0-a 1e-12"}},
        {"nothing to reduce: no resistor or capacitor",
         [](network& n) { n.other("q1", "a", "0"); },
         {}},
        {"an unchanged device between fixed nets is not reported",
         [](network& n) {
             // Nothing merges and both ends stay, so r1 must not turn up as removed and added
             // again.
             n.other("v1", "a", "0");
             n.other("v2", "b", "0");
             n.r("r1", "a", "b", 1.0);
         },
         {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        network n;
        r.build(n);
        reducer::report const out = reduce(n, reducer::value_config::standard());
        EXPECT_EQ(readable(out), r.expected);
        std::set<reducer::et_dev_type> kinds;
        for (reducer::device const& d : out.new_devices) {
            kinds.insert(d.type);
            EXPECT_EQ(d.ports.size(), 2U);
        }
        // The report's set of kinds must match its new devices exactly, and be empty when there
        // are none.
        EXPECT_EQ(out.kinds_used, kinds);
        // A run describes the changes; it does not mark them as carried out.
        EXPECT_FALSE(out.applied);
    }
}

TEST(reducer_engine, flow_switches) {
    // Every switch off: dangling nodes still go.
    reducer::value_config off;
    // The dangling-node switch is turned off with the others, yet the chain x, y is expected to
    // go.
    off.parallel_merging = off.dangling_node_remove = off.r_only_reduction = false;
    off.c_only_reduction = off.pure_rc_reduction = off.gmin_operation = false;
    off.gmax_operation = off.rc_reduction = false;

    network n;
    n.other("v1", "a", "0");
    n.r("r1", "a", "x", 1.0);
    n.r("r2", "x", "y", 1.0);
    // r3 and r4 are a parallel pair that stays unmerged, which shows that the merging switch is
    // obeyed.
    n.r("r3", "a", "0", 1.0);
    n.r("r4", "a", "0", 1.0);
    EXPECT_EQ(readable(reduce(n, off)), (lines{"node x", "node y", "device r1", "device r2"}));

    // Locks: a locked net survives; the locked-net switch off ignores the list.
    network m;
    m.other("v1", "a", "0");
    m.r("r1", "a", "x", 1.0);
    m.r("r2", "x", "0", 1.0);
    reducer::value_config locked = reducer::value_config::standard();
    // The list is filled while its switch is still off, so x is eliminated in the first run and
    // kept in the second.
    locked.locked_nets = {m.net("x")};
    EXPECT_EQ(readable(reduce(m, locked)).count("node x"), 1U);
    locked.locked_net = true;
    EXPECT_TRUE(readable(reduce(m, locked)).empty());
    reducer::value_config by_device = reducer::value_config::standard();
    // Locking r2 also fixes the nets at its ends, among them x, so the series pair stays as it is.
    by_device.locked_dev = true;
    by_device.locked_devices = {m.dev("r2")};
    EXPECT_TRUE(readable(reduce(m, by_device)).empty());
}

// Resistors beyond the conductance limits are opened or shorted before the rest is reduced. Net b
// is fixed and therefore survives the merge with m.
TEST(reducer_engine, thresholds_in_the_flow) {
    reducer::value_config all; // every step on, default values
    network n;
    n.other("v1", "a", "0");
    n.other("v2", "b", "0");
    n.r("big", "a", "b", 1e16);    // opened: above 1/gmin
    n.r("small", "b", "m", 1e-16); // shorted into b
    n.r("r1", "m", "a", 5.0);
    reducer::report const out = reduce(n, all);
    // m is merged into b; r1 then joins a and b and is reported anew.
    EXPECT_EQ(readable(out),
              (lines{"node m", "device big", "device small", "device r1", "new R a-b 5"}));
}

// A seeded random sparse RC network: a random tree with some extra branches, nodes of
// resistive, capacitive and mixed flavour (so that pure nodes are common), values spread over
// many decades (so that time constants fall on both sides of the thresholds), some fixed nets.
void random_network(network& n, unsigned seed, int nodes) {
    // The same seed gives the same network within one build, which the comparison of the two walks
    // depends on.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto name = [](int i) { return i == 0 ? std::string("0") : "n" + std::to_string(i); };
    std::vector<int> flavour(static_cast<std::size_t>(nodes));
    for (int& f : flavour) {
        // The product lies between 0 and 3 and is cut to a whole number: 0.5 gives 1, capacitive.
        f = static_cast<int>(unit(random) * 3.0); // 0 resistive, 1 capacitive, 2 mixed
    }
    int count = 0;
    // Two capacitive ends get a capacitor. A resistive end with a resistive or mixed one gets a
    // resistor. The remaining pairs, such as resistive with capacitive, keep the random choice.
    auto branch = [&](int a, int b) {
        int const fa = flavour[static_cast<std::size_t>(a)];
        int const fb = flavour[static_cast<std::size_t>(b)];
        bool resistor = unit(random) < 0.5; // a mixed pair
        if (fa == 1 && fb == 1) {
            resistor = false;
        } else if (fa != 1 && fb != 1 && (fa == 0 || fb == 0)) {
            resistor = true;
        }
        std::string const dname = "d" + std::to_string(count++);
        if (resistor) {
            // From 1 to 1e6 ohms, spread evenly over the decades.
            n.r(dname, name(a), name(b), std::pow(10.0, 6.0 * unit(random)));
        } else {
            // From 1e-16 to 1e-6 farads.
            n.c(dname, name(a), name(b), std::pow(10.0, -16.0 + 10.0 * unit(random)));
        }
    };
    for (int i = 1; i < nodes; ++i) {
        // Joins node i to one with a smaller number, so every node has a path to node 0, which is
        // ground.
        branch(i, static_cast<int>(unit(random) * i));
    }
    for (int k = 0; k < nodes / 2; ++k) {
        // Both ends are drawn freely, so a branch may start and end on the same net or repeat a
        // pair, which gives the reducer shorted and parallel devices as well.
        branch(static_cast<int>(unit(random) * nodes), static_cast<int>(unit(random) * nodes));
    }
    // With 120 nodes this fixes 13 nets: 5, 14, 23 and so on up to 113.
    for (int i = 5; i < nodes; i += 9) {
        n.other("v" + std::to_string(i), name(i), "0");
    }
}

// The restarting walk serves as the reference for the fast one, over twelve networks and two
// settings each.
TEST(reducer_engine, fast_walk_matches_the_restarting_walk) {
    reducer::value_config ticer; // every step on
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        reducer::value_config const standard = reducer::value_config::standard();
        for (bool const every_step : {true, false}) {
            reducer::value_config const& s = every_step ? ticer : standard;
            network fast_net;
            random_network(fast_net, seed, 120);
            network slow_net;
            // Built a second time from the same seed, so the two engines share no graph or
            // devices.
            random_network(slow_net, seed, 120);
            reducer::report const fast = reduce(fast_net, s, false);
            reducer::report const slow = reduce(slow_net, s, true);
            // Same eliminations in the same order: identical entries, bit for bit.
            EXPECT_EQ(readable(fast), readable(slow));
            // Must stop the test on a difference, since the loop indexes both lists with one
            // counter.
            ASSERT_EQ(fast.new_devices.size(), slow.new_devices.size());
            for (std::size_t i = 0; i < fast.new_devices.size(); ++i) {
                // readable() rounds to 12 digits, so the exact values are compared here.
                EXPECT_EQ(fast.new_devices[i].value, slow.new_devices[i].value);
                // readable() also sorts the two port names and would hide a device made the other
                // way round.
                EXPECT_EQ(fast.new_devices[i].ports.at("p").get_name(),
                          slow.new_devices[i].ports.at("p").get_name());
            }
            EXPECT_GT(fast.removed_nodes.size(), 30U); // the walks did real work
        }
    }
}

// Node x goes and leaves 1 + 2 = 3 ohms between a and ground.
TEST(reducer_engine, report_dump) {
    network n;
    n.other("v1", "a", "0");
    n.r("r1", "a", "x", 1.0);
    n.r("r2", "x", "0", 2.0);
    reducer::report out;
    reducer::value_config const settings = reducer::value_config::standard();
    reducer::engine e(n.graph, settings, out);
    e.run_reducer();
    testing::internal::CaptureStdout();
    e.print_report();
    std::string const text = testing::internal::GetCapturedStdout();
    // Removed ids come in identity order: compare the lines as a multiset. The new resistor
    // runs from x's first neighbour by name ("0") to its second ("a").
    lines seen;
    std::string::size_type start = 0;
    // Takes one line for each newline found; start then points behind the last newline.
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        seen.insert(text.substr(start, end - start));
        start = end + 1;
    }
    // Equality means that no text follows the last newline, so the last line is complete too.
    EXPECT_EQ(start, text.size());
    EXPECT_EQ(seen, (lines{" Deleted Node : x", " Deleted Device : r1", " Deleted Device : r2",
                           " Added Device Type : 1 Value : 3 Port P : 0 Port N : a"}));
}

} // namespace

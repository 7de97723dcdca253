/*
 * Checks what topology findings print and how they store their ids. The fixture makes net and
 * device ids from names and records sent messages in messages.seen, where a line holds the
 * channel, the identifier and the arguments joined by "|". The tests fill findings, print them and
 * compare these lines, including cases with missing, repeated or nameless ids. Others copy a
 * finding into a plain check_result and make the specific class from it again, which must keep ids
 * and text.
 */
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/check_results.h"
#include "granite/circuit/flattened/topology/topo_isrc_polarity.h"

#include "topology_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::test::topology_messages;
namespace topology = granite::circuit::topology;

// Copies the ids into a vector, so that comparisons cover order and repeats whatever container the
// result returns.
std::vector<id> ids_of(topology::check_result const& r) {
    return {r.get_ids().begin(), r.get_ids().end()};
}

class check_results_test : public ::testing::Test {
protected:
    // Tests call this again with the same name and expect an id equal to the earlier one.
    id net(std::string const& name) { return names.get_map(id::evNet).add_name(name); }
    id dev(std::string const& name) { return names.get_map(id::evDevice).add_name(name); }

    granite::circuit::names names;
    topology_messages messages;
};

// Every finding class with ids (d1, n1) and the text "k1 ": what each print sends.
TEST_F(check_results_test, each_finding_sends_its_identifier_on_its_channel) {
    // A maker is stored instead of a finding, so a row gets a fresh object of its own class behind
    // the base pointer.
    struct row {
        char const* what;
        std::function<std::unique_ptr<topology::check_result>()> make;
        std::vector<std::string> expected; // warning first, then error
    };
    std::vector<row> const rows{
        {"floating net",
         [] { return std::make_unique<topology::topo_floating_net>(); },
         {"warn TOPOLOGY-1 d1"}},
        {"dangling net",
         [] { return std::make_unique<topology::topo_dangling_net>(); },
         {"warn TOPOLOGY-2 d1", "error TOPOLOGY-3 d1"}},
        {"O-named net: no arguments",
         [] { return std::make_unique<topology::topo_onamed_net>(); },
         {"warn TOPOLOGY-11"}},
        {"shorted device",
         [] { return std::make_unique<topology::topo_shorted_device>(); },
         {"warn TOPOLOGY-4 d1|n1"}},
        {"no DC path",
         [] { return std::make_unique<topology::topo_dc_path>(); },
         {"warn TOPOLOGY-6 d1", "error TOPOLOGY-7 d1"}},
        {"short loop: error only, names joined",
         [] { return std::make_unique<topology::topo_short_loop>(); },
         {"error TOPOLOGY-8 d1 n1 "}},
        {"constant net: information only",
         [] { return std::make_unique<topology::topo_dc_const>(); },
         {}},
        {"source output: information only",
         [] { return std::make_unique<topology::topo_vsrc_output>(); },
         {}},
        {"no ground path: one identifier on both channels",
         [] { return std::make_unique<topology::topo_ground_path>(); },
         {"warn TOPOLOGY-17 d1", "error TOPOLOGY-17 d1"}},
        {"dangling chain",
         [] { return std::make_unique<topology::topo_dangling_chain>(); },
         {"warn TOPOLOGY-18 d1 n1 ", "error TOPOLOGY-18 d1 n1 "}},
        {"digital net",
         [] { return std::make_unique<topology::topo_digital_net>(); },
         {"warn TOPOLOGY-19 d1|n1", "error TOPOLOGY-19 d1|n1"}},
        {"dangling branch: device and text",
         [] { return std::make_unique<topology::topo_dangling_branch>(); },
         {"warn TOPOLOGY-20 d1|k1 ", "error TOPOLOGY-20 d1|k1 "}},
        {"reversed current source: warning only",
         [] { return std::make_unique<topology::topo_isrc_polarity>(); },
         {"warn TOPOLOGY-10 d1"}},
        {"plain result", [] { return std::make_unique<topology::check_result>(); }, {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        // Messages pile up over the fixture's life; without this a row would also see those of the
        // rows before it.
        messages.seen.clear();
        auto const finding = r.make();
        // The device goes in first, so findings that name one id print d1 and those that name two
        // print d1|n1.
        finding->add_id(dev("d1"));
        finding->add_id(net("n1"));
        finding->set_text("k1 ");
        // Both prints run for every row, so a finding that must stay silent on a channel is
        // checked by the absence of a line.
        finding->print_warning();
        finding->print_error();
        EXPECT_EQ(messages.seen, r.expected);
    }
}

// A digital net no output drives names the net and a device that reads it, on either channel.
TEST_F(check_results_test, an_undriven_digital_net_sends_its_own_identifier) {
    topology::topo_digital_net undriven;
    undriven.add_id(net("n1"));
    undriven.add_id(dev("u1"));
    // This text selects the identifier: with it the finding sends TOPOLOGY-21, while the table
    // above, with the text "k1 ", expects TOPOLOGY-19.
    undriven.set_text(topology::topo_digital_net::csUndriven);
    undriven.print_warning();
    // Goes through a plain copy, so the text has to survive the conversion for the error to use
    // the same identifier as the warning.
    topology::topo_digital_net{topology::check_result(undriven)}.print_error();
    EXPECT_EQ(messages.seen,
              (std::vector<std::string>{"warn TOPOLOGY-21 n1|u1", "error TOPOLOGY-21 n1|u1"}));
}

TEST_F(check_results_test, short_loop_keeps_distinct_ids_in_name_order) {
    topology::topo_short_loop loop;
    for (char const* name : {"vdd", "lbias", "vdd"}) {
        loop.add_id(dev(name));
    }
    // Three ids were added, but the second vdd is dropped and lbias sorts before it.
    EXPECT_EQ(ids_of(loop), (std::vector<id>{dev("lbias"), dev("vdd")}));
    loop.print_error();
    // Each joined name is followed by a space, hence the one at the end.
    EXPECT_EQ(messages.seen, std::vector<std::string>{"error TOPOLOGY-8 lbias vdd "});

    // The finding made again from a stored copy keeps the set: a repeat adds nothing.
    topology::topo_short_loop again{topology::check_result(loop)};
    // The first id is already held and changes nothing; a0 is new and moves to the front, so the
    // order is kept on later additions too.
    again.add_id(dev("lbias"));
    again.add_id(dev("a0"));
    EXPECT_EQ(ids_of(again), (std::vector<id>{dev("a0"), dev("lbias"), dev("vdd")}));
}

// Unlike a short loop, a chain records a path, so neither sorting nor dropping of repeats may
// happen.
TEST_F(check_results_test, chain_keeps_ids_in_order_added_with_repeats) {
    topology::topo_dangling_chain chain;
    for (char const* name : {"r2", "c1", "r2"}) {
        chain.add_id(dev(name));
    }
    EXPECT_EQ(ids_of(chain), (std::vector<id>{dev("r2"), dev("c1"), dev("r2")}));
}

TEST_F(check_results_test, missing_ids) {
    // A finding that names its first id cannot print without one, and sends nothing.
    std::vector<std::function<void()>> const need_an_id{
        [] { topology::topo_floating_net().print_warning(); },
        [] { topology::topo_dangling_net().print_error(); },
        [] { topology::topo_shorted_device().print_warning(); },
        [] { topology::topo_dc_path().print_error(); },
        [] { topology::topo_ground_path().print_warning(); },
        [] { topology::topo_digital_net().print_error(); },
        [] { topology::topo_dangling_branch().print_warning(); },
        [] { topology::topo_isrc_polarity().print_warning(); },
    };
    for (auto const& print : need_an_id) {
        EXPECT_THROW(print(), std::out_of_range);
    }
    // The exception has to come before the send, or a partly filled message would be recorded
    // here.
    EXPECT_TRUE(messages.seen.empty());

    // The joined-name findings send an empty text.
    topology::topo_short_loop().print_error();
    // Neither call throws: with no names to join, the argument is empty and the space after the
    // identifier is all that is left of it.
    topology::topo_dangling_chain().print_warning();
    EXPECT_EQ(messages.seen, (std::vector<std::string>{"error TOPOLOGY-8 ", "warn TOPOLOGY-18 "}));
}

TEST_F(check_results_test, one_id_is_named_twice_and_a_nameless_id_prints_empty) {
    topology::topo_shorted_device shorted;
    shorted.add_id(dev("r9"));
    shorted.print_warning();
    // A default id counts as an id, so the print does not throw as it does for an empty finding;
    // its name is just empty.
    topology::topo_dangling_net nameless{id()};
    nameless.print_warning();
    EXPECT_EQ(messages.seen,
              (std::vector<std::string>{"warn TOPOLOGY-4 r9|r9", "warn TOPOLOGY-2 "}));
}

TEST_F(check_results_test, stored_results_are_plain_copies) {
    topology::check_results results;
    topology::topo_dangling_net original(net("b"));
    original.set_text("ams_power");
    // The list keeps the check_result part of the finding. Ids and text are stored, but the
    // printing of the derived class is not.
    results.add_result(topology::check_results::dangling_net, original);
    results.add_result(topology::check_results::dangling_net,
                       topology::topo_dangling_net(net("a")));

    topology::check_results::result_list const& stored =
        results.get(topology::check_results::dangling_net);
    ASSERT_EQ(stored.size(), 2U);
    // In the order added, with their data.
    EXPECT_EQ(ids_of(stored[0]), std::vector<id>{net("b")});
    EXPECT_EQ(stored[0].get_text(), "ams_power");
    EXPECT_EQ(ids_of(stored[1]), std::vector<id>{net("a")});

    stored[0].print_warning();
    stored[0].print_error();
    // The stored copies print as the base class, which sends nothing on either channel.
    EXPECT_TRUE(messages.seen.empty());
    // Storing has left the original unchanged, and it still prints on both channels.
    original.print_warning();
    original.print_error();
    // The engine prints a stored copy through the class it makes from it.
    topology::topo_dangling_net(stored[1]).print_warning();
    EXPECT_EQ(messages.seen, (std::vector<std::string>{"warn TOPOLOGY-2 b", "error TOPOLOGY-3 b",
                                                       "warn TOPOLOGY-2 a"}));

    // Asking for a kind without results gives an empty list instead of failing.
    EXPECT_TRUE(results.get(topology::check_results::short_loop).empty());
    EXPECT_FALSE(results.has(topology::check_results::short_loop));
    // Two results are stored, and the memory reported must exceed their bare object size.
    EXPECT_GT(results.get_mem_usage(), 2 * sizeof(topology::check_result));
}

} // namespace

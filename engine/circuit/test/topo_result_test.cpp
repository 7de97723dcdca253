// Topology findings: which message each type and print flag sends, on which channel, with
// which names.
#include "voltaic/solver/topo_result.h"

#include "granite/circuit/flattened/names.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

using granite::circuit::id;
using granite::circuit::topology::check_result;
using voltaic::solver::topo_result;

namespace {

// Every channel a finding can go to: the engine's and the flattened circuit's.
std::vector<std::string> const gChannels{"vlt/error", "vlt/warning", "granite/topology/warn",
                                         "granite/topology/error"};

// Builds findings from names and collects what printing them sends. The test framework makes a new
// object for each test, so the name table starts fresh each time.
class topo_findings : public ::testing::Test {
protected:
    // Adds the ids in the order of the names. That order shows in the messages: some name the
    // first id only, others list them all.
    check_result with(std::initializer_list<char const*> names, id::et_type kind) {
        check_result r;
        for (char const* n : names)
            r.add_id(table.get_map(kind).add_name(n));
        return r;
    }
    // The capture has to be open before print runs. It listens on all the channels above, so a
    // message sent on the wrong one of them appears as a differing line instead of going
    // unnoticed.
    std::vector<std::string> sent(topo_result const& r) const {
        voltaic_test::message_capture cap(gChannels);
        r.print();
        return cap.lines();
    }
    granite::circuit::names table;
};

} // namespace

TEST_F(topo_findings, each_type_and_flag_sends_its_message) {
    struct row {
        topo_result::et_type type;
        topo_result::et_print_flag flag;
        // Each text is the channel, the message id and the names; an empty list means that nothing
        // may be sent.
        std::vector<std::string> lines;
    };
    // All rows print the same two ids. Messages about one net or device use the first, n1, while
    // those for pruned devices and dangling chains list both and leave a blank after each name.
    // The flag can change the message and not just the channel: an isolated net has 52.2 as an
    // error and 52.1 as a warning, and an isolated device without action has 57 instead of 53. The
    // types 12 and -1 have no message and must print nothing.
    row const rows[] = {
        {topo_result::isolated_net, topo_result::error, {"vlt/error TOPOLOGY-52.2 n1"}},
        {topo_result::isolated_net, topo_result::warning, {"vlt/warning TOPOLOGY-52.1 n1"}},
        {topo_result::isolated_net, topo_result::warning_no_action, {}},
        {topo_result::isolated_net, topo_result::silent, {}},
        {topo_result::hdl_dcpath, topo_result::error, {"vlt/error HDL-20 n1"}},
        {topo_result::hdl_dcpath, topo_result::warning, {"vlt/warning HDL-20 n1"}},
        {topo_result::hdl_dangling, topo_result::error, {"vlt/error HDL-19 n1"}},
        {topo_result::hdl_dangling, topo_result::warning, {"vlt/warning HDL-19 n1"}},
        {topo_result::dangling_net_after_prune, topo_result::error, {"vlt/error TOPOLOGY-51 n1"}},
        {topo_result::dangling_net_after_prune,
         topo_result::warning,
         {"vlt/warning TOPOLOGY-51 n1"}},
        {topo_result::isolated_device, topo_result::error, {"vlt/error TOPOLOGY-53 n1"}},
        {topo_result::isolated_device, topo_result::warning, {"vlt/warning TOPOLOGY-53 n1"}},
        {topo_result::isolated_device,
         topo_result::warning_no_action,
         {"vlt/warning TOPOLOGY-57 n1"}},
        {topo_result::pruned_device, topo_result::error, {"vlt/error TOPOLOGY-50 n1 n2 "}},
        {topo_result::pruned_device, topo_result::warning, {"vlt/warning TOPOLOGY-50 n1 n2 "}},
        {topo_result::pruned_device,
         topo_result::warning_no_action,
         {"vlt/warning TOPOLOGY-58 n1 n2 "}},
        // The flattened circuit's classes: their own channels; no error form for 0 and 8.
        {topo_result::floating_net, topo_result::warning, {"granite/topology/warn TOPOLOGY-1 n1"}},
        {topo_result::floating_net, topo_result::error, {}},
        {topo_result::shorted_device, topo_result::error, {}},
        {topo_result::dangling_net, topo_result::error, {"granite/topology/error TOPOLOGY-3 n1"}},
        {topo_result::dangling_net, topo_result::warning_no_action, {}},
        {topo_result::dc_path, topo_result::warning, {"granite/topology/warn TOPOLOGY-6 n1"}},
        {topo_result::ground_path, topo_result::error, {"granite/topology/error TOPOLOGY-17 n1"}},
        {topo_result::dangling_chain,
         topo_result::warning,
         {"granite/topology/warn TOPOLOGY-18 n1 n2 "}},
        {static_cast<topo_result::et_type>(12), topo_result::error, {}},
        {static_cast<topo_result::et_type>(-1), topo_result::error, {}},
    };
    // Net ids serve for the device types as well, because printing uses only the names.
    check_result const stored = with({"n1", "n2"}, id::evNet);
    for (auto const& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.flag));
        EXPECT_EQ(sent(topo_result(stored, r.type, r.flag, topo_result::action_0, 0)), r.lines);
    }
}

TEST_F(topo_findings, a_default_finding_is_silent_and_keeps_its_defaults) {
    // Type 0 is also the value of a real finding, so it is the silent flag that keeps a default
    // record from printing; its result has no ids to name.
    topo_result const r;
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.print_flag, topo_result::silent);
    EXPECT_EQ(r.action_flag, topo_result::action_2);
    EXPECT_EQ(r.priority, 0u);
    EXPECT_TRUE(r.result.get_ids().empty());
    EXPECT_TRUE(sent(r).empty());
}

TEST_F(topo_findings, a_pruned_chain_names_every_device_and_the_record_keeps_a_copy) {
    check_result stored = with({"r1", "c2", "x1.l3"}, id::evDevice);
    // The priority is stored just as it is passed. Choosing it by type is done by
    // topology::add_result, not by this record.
    topo_result const r(stored, topo_result::pruned_device, topo_result::warning,
                        topo_result::action_1, 9);
    stored.add_id(table.get_map(id::evDevice).add_name("later")); // not in the record's copy
    // The dot in x1.l3 is part of the name, and the list ends with a blank after the last device.
    EXPECT_EQ(sent(r), std::vector<std::string>{"vlt/warning TOPOLOGY-50 r1 c2 x1.l3 "});
    EXPECT_EQ(r.priority, 9u);
    // An id without a name reads as the placeholder name.
    check_result nameless;
    // This result does hold an id, so printing finds a first one and can go on; the empty result
    // below has none and throws.
    nameless.add_id(id());
    EXPECT_EQ(sent(topo_result(nameless, topo_result::isolated_net, topo_result::error,
                               topo_result::action_0, 0)),
              std::vector<std::string>{"vlt/error TOPOLOGY-52.2 " + id::csBadName});
    // A finding without ids cannot name its net.
    EXPECT_THROW(topo_result(check_result(), topo_result::isolated_net, topo_result::error,
                             topo_result::action_0, 0)
                     .print(),
                 std::out_of_range);
}

// The device time-step client: made by its factory for a solver circuit, it answers every
// question of the time-step server neutrally; the server adopts it only once its factory is
// registered (the plug-in entry registers none).
#include "xline_fixture.h"

#include "voltaic/devpack_common/device_timestep_client.h"

#include <voltaic/circuit/save_restore.h>
#include <voltaic/transient/timestep_server.h>

#include <limits>
#include <memory>

namespace {

using namespace xline_test;
using voltaic::plugin::device::device_timestep_client;
namespace va = voltaic::analysis;

// Checks that the device time-step client places no restriction on a transient run, and that a
// time-step server owns one only after the factory has been registered. The first test calls the
// client directly with default-built inputs, while the second goes through a server's
// construction. The factory list is static and shared between servers, so the second test
// registers the factory before building its server and clears the list at the end.
TEST(device_timestep_client, answers_every_question_neutrally) {
    circuit t;
    std::unique_ptr<va::timestep_client> client(
        device_timestep_client::create_device_timestep_client(t.c));
    ASSERT_NE(client, nullptr);
    auto const* bound = dynamic_cast<device_timestep_client const*>(client.get());
    ASSERT_NE(bound, nullptr);
    // Compared by address: the client must refer to the very circuit handed to the factory.
    EXPECT_EQ(&bound->get_circuit(), &t.c);
    EXPECT_EQ(client->debug_level, 0);
    va::timestep_client::timestep_input input;
    va::timestep_client::timestep const proposal;
    va::timestep_client::timepoint_result const result;
    // The first, forward, maximum and backup step questions share one neutral answer: the largest
    // double, which as a limit restricts nothing, with no device named as its cause and no flag
    // set.
    for (auto const& step : {client->get_first_step(), client->check_first_step(proposal),
                             client->get_forward_step(input), client->get_optimal_max_step(input),
                             client->check_forward_step(input, proposal),
                             client->check_optimal_max_step(input, proposal),
                             client->get_backup_step(proposal, proposal, result)}) {
        EXPECT_EQ(step.step, 1.7976931348623157e308);
        EXPECT_EQ(step.step, std::numeric_limits<double>::max());
        EXPECT_TRUE(step.device_ids.empty());
        EXPECT_FALSE(step.at_min || step.kept || step.raised || step.optimal || step.valid);
    }
    va::timestep_client::backup_input const backup_input;
    // Neither the ordinary nor the cosimulation backup asks for a discontinuity or a search.
    for (auto const& b : {client->get_backup(backup_input, proposal, proposal),
                          client->get_cosim_backup(backup_input, proposal, proposal)}) {
        EXPECT_FALSE(b.discon);
        EXPECT_FALSE(b.search);
    }
    EXPECT_TRUE(client->allowed_to_output());
    EXPECT_TRUE(client->allowed_to_trnoise());
    // The client does not claim that the run is over, so the end is left for others to decide.
    EXPECT_FALSE(client->is_last_step(proposal));
    EXPECT_FALSE(client->at_end());
    voltaic::save_restore store;
    // Saving and restoring must both report success, even though the store is new and empty.
    EXPECT_TRUE(client->save(store));
    EXPECT_TRUE(client->restore(store));
}

TEST(device_timestep_client, a_server_adopts_it_only_once_its_factory_is_registered) {
    circuit t;
    {
        // Lives in its own block, so that it is gone before the factory is registered.
        va::timestep_server unregistered(t.c);
        EXPECT_TRUE(unregistered.owned_clients.empty())
            << "nothing registers the factory by itself";
    }
    va::timestep_server::register_dynamic_client(
        "devices", &device_timestep_client::create_device_timestep_client);
    // Built after the registration, because the server already owns its clients when its
    // constructor returns.
    va::timestep_server server(t.c);
    ASSERT_EQ(server.owned_clients.size(), 1U);
    va::timestep_client* client = server.owned_clients.front();
    ASSERT_NE(dynamic_cast<device_timestep_client*>(client), nullptr);
    // The client's step bounds nothing: the server's forward step is unlimited.
    va::timestep_client::timestep_input input;
    EXPECT_EQ(client->get_forward_step(input).step, std::numeric_limits<double>::max());
    // The step is tagged with the client's own id, so it can be traced back to the client that
    // proposed it.
    EXPECT_TRUE(client->get_forward_step(input).carries(client->id));
    EXPECT_TRUE(server.allowed_to_output());
    EXPECT_FALSE(server.at_end());
    // The list outlives this test. Left in place, the factory would give a client to servers built
    // later in the same process, and the check on an unregistered server would fail if it ran
    // again.
    va::timestep_server::csDynamicClients.clear();
}

} // namespace

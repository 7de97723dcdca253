/*
 * Checks that calls posted by a worker run in order on the thread that pumps the dispatcher, and
 * that closing it frees a blocked worker without running its call. Each dispatcher test builds its
 * own dispatcher on the test thread, which plays the main thread. The last test compares processor
 * facts with the system's.
 */
#include "host/platform/cpu_facts.h"
#include "host/platform/main_dispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using host::platform::main_dispatcher;

TEST(MainDispatcher, WorkerCallsRunOnTheMainThreadInOrder) {
    main_dispatcher dispatcher;
    auto const main_id = std::this_thread::get_id();
    std::vector<int> order;
    bool on_main = true;
    bool waited = false;
    std::thread worker([&] {
        dispatcher.post([&] { order.push_back(1); });
        waited = dispatcher.post_and_wait([&] {
            on_main = on_main && std::this_thread::get_id() == main_id;
            order.push_back(2);
        });
        // Runs only after the waited call: the worker was held until then.
        dispatcher.post([&] { order.push_back(3); });
    });
    while (order.size() < 3) {
        dispatcher.run_for(std::chrono::milliseconds(50));
    }
    // The worker writes waited, so it is read only after the join.
    worker.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(on_main);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainDispatcher, MainThreadCallsRunDirectly) {
    main_dispatcher dispatcher;
    int ran = 0;
    EXPECT_TRUE(dispatcher.post_and_wait([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(dispatcher.queued(), 0u);
}

TEST(MainDispatcher, CloseReleasesAWaitingWorker) {
    main_dispatcher dispatcher;
    int ran = 0;
    // Starts true so that only a false return from post_and_wait can satisfy the check below.
    bool result = true;
    std::thread worker([&] { result = dispatcher.post_and_wait([&] { ++ran; }); });
    // Closing before the call is queued would test a late post, not a worker already waiting.
    while (dispatcher.queued() == 0) {
        std::this_thread::yield();
    }
    dispatcher.close();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(dispatcher.post([&] { ++ran; }));
    EXPECT_EQ(dispatcher.run_pending(), 0u);
}

TEST(CpuFacts, AgreeWithTheSystem) {
    EXPECT_EQ(host::platform::online_processor_count(), sysconf(_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__)
    // Every x86-64 processor runs in long mode, and announces it.
    EXPECT_TRUE(host::platform::cpuid_available());
    // The long-mode bit sits in extended leaf 0x80000001, so that leaf has to exist.
    EXPECT_GE(host::platform::highest_extended_leaf(), 0x80000001u);
    EXPECT_TRUE(host::platform::cpuid_long_mode_bit());
#endif
}

} // namespace

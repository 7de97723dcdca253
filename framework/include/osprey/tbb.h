// Holder of the task scheduler (oneTBB). start() limits oneTBB to os::get_num_cpus() threads;
// the framework calls it after the command line is parsed, tools that bypass the start-up call
// it themselves. Parallel loops then use tbb::parallel_for / parallel_reduce as usual.
//
// Inside namespace osprey, the name `tbb` means this class: write ::tbb:: for the library.
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <memory>

namespace osprey {

class OSPREY_API tbb {
public:
    // The holder, created on first use.
    static tbb& instance();
    // Starts (or restarts, with the current count) the scheduler with get_num_cpus() threads.
    static void start();
    // Makes the calling thread known to oneTBB now rather than at its first parallel loop.
    // The framework calls it for the main thread before any plug-in is loaded: oneTBB then
    // looks up the thread's stack in the process's memory map, read line by line, which the
    // plug-ins' libraries make several times longer. It sets no limit and starts no thread.
    static void attach_thread();
    // Deletes the holder. Its thread limit stays in force until the next start or the end of
    // the process: lifting it would make oneTBB start workers that nothing runs on.
    static void shutdown();
    // Whether start() has run since the last shutdown.
    [[nodiscard]] static bool is_started();
    // The thread count given to the scheduler (0 when not started).
    [[nodiscard]] static std::size_t get_thread_count();

    tbb(tbb const&) = delete;
    tbb& operator=(tbb const&) = delete;
    ~tbb();

private:
    tbb();
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace osprey

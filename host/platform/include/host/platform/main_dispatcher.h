// The host's main thread as a queue of calls: worker threads post a call (and may wait for it)
// and the main thread runs the queue from its loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace host::platform {

class main_dispatcher {
public:
    // The thread that constructs the dispatcher is its main thread.
    main_dispatcher();
    ~main_dispatcher();
    main_dispatcher(main_dispatcher const&) = delete;
    main_dispatcher& operator=(main_dispatcher const&) = delete;

    [[nodiscard]] bool on_main_thread() const;

    // Queues the call for the main thread; false (call dropped) once the dispatcher is closed.
    bool post(std::function<void()> call);
    // Runs the call on the main thread and returns when it has run: directly when called from
    // the main thread, else queued. False when the dispatcher is or becomes closed before the
    // call ran, so a worker never waits on a main thread that has stopped serving it.
    bool post_and_wait(std::function<void()> call);

    // Main thread: runs the calls queued now (and those they queue); the number run.
    std::size_t run_pending();
    // Main thread: waits up to the timeout for a call, then runs what is queued.
    std::size_t run_for(std::chrono::milliseconds timeout);

    // Refuses new calls, releases every waiter with false and drops what is queued.
    void close();
    [[nodiscard]] bool closed() const;
    // The calls queued and not yet run.
    [[nodiscard]] std::size_t queued() const;

private:
    struct task {
        std::function<void()> call;
        // Set for post_and_wait: done or dropped, under mutex_.
        std::shared_ptr<int> state; // 0 waiting, 1 ran, 2 dropped
    };

    std::thread::id main_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<task> tasks_;
    bool closed_ = false;
};

} // namespace host::platform

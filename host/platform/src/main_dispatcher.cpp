#include "host/platform/main_dispatcher.h"

namespace host::platform {

main_dispatcher::main_dispatcher() : main_(std::this_thread::get_id()) {}

main_dispatcher::~main_dispatcher() {
    close();
}

bool main_dispatcher::on_main_thread() const {
    return std::this_thread::get_id() == main_;
}

bool main_dispatcher::post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.push_back({std::move(call), nullptr});
    queued_.notify_all();
    return true;
}

bool main_dispatcher::post_and_wait(std::function<void()> call) {
    if (on_main_thread()) {
        if (closed()) {
            return false;
        }
        call();
        return true;
    }
    auto state = std::make_shared<int>(0);
    std::unique_lock lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.push_back({std::move(call), state});
    queued_.notify_all();
    finished_.wait(lock, [&state] { return *state != 0; });
    return *state == 1;
}

std::size_t main_dispatcher::run_pending() {
    std::size_t count = 0;
    for (;;) {
        task t;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty() || closed_) {
                return count;
            }
            t = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A call that throws still releases its waiter; the exception goes to the loop.
        struct release {
            main_dispatcher& d;
            std::shared_ptr<int> const& state;
            ~release() {
                if (state) {
                    std::lock_guard lock(d.mutex_);
                    *state = 1;
                    d.finished_.notify_all();
                }
            }
        } done{*this, t.state};
        t.call();
        ++count;
    }
}

std::size_t main_dispatcher::run_for(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        queued_.wait_for(lock, timeout, [this] { return !tasks_.empty() || closed_; });
    }
    return run_pending();
}

void main_dispatcher::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (task& t : tasks_) {
        if (t.state) {
            *t.state = 2;
        }
    }
    tasks_.clear();
    finished_.notify_all();
    queued_.notify_all();
}

bool main_dispatcher::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t main_dispatcher::queued() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace host::platform

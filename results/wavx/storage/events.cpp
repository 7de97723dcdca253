/*
 * Publishes named events through boost signals held in static registries, one registry for each
 * argument count. Connecting creates the signal for a name on demand, while firing and asking only
 * look it up, so an event without a signal costs one lookup and leaves no entry behind. The
 * registry lock covers the map alone: it is released before a handler is connected or called, so a
 * handler may itself connect or fire.
 */
#include "wavxapi/events.h"

#include <boost/signals2/signal.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace wavxapi {

namespace {

template <class Signature> class event_registry {
public:
    using signal_type = boost::signals2::signal<Signature>;

    signal_type& obtain(std::string const& name) {
        std::unique_lock const lock(mutex_);
        // A new name first gets a null slot, which is filled while the exclusive lock is still
        // held, so two threads connecting to one name share one signal.
        auto& slot = signals_[name];
        if (!slot) {
            slot = std::make_unique<signal_type>();
        }
        return *slot;
    }

    // Signals are never removed, so the pointer stays valid after the lock is released.
    signal_type* find(std::string const& name) const {
        std::shared_lock const lock(mutex_);
        auto const it = signals_.find(name);
        return it == signals_.end() ? nullptr : it->second.get();
    }

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::unique_ptr<signal_type>> signals_;
};

event_registry<void(std::any&)>& nsEvents1Arg() {
    static event_registry<void(std::any&)> registry;
    return registry;
}

event_registry<void(std::any&, std::any&)>& nsEvents2Arg() {
    static event_registry<void(std::any&, std::any&)> registry;
    return registry;
}

event_registry<void(std::any&, std::any&, std::any&)>& nsEvents3Arg() {
    static event_registry<void(std::any&, std::any&, std::any&)> registry;
    return registry;
}

} // namespace

boost::signals2::connection connect_event(std::string const& name, event_handler1 handler) {
    return nsEvents1Arg().obtain(name).connect(std::move(handler));
}

boost::signals2::connection connect_event(std::string const& name, event_handler2 handler) {
    return nsEvents2Arg().obtain(name).connect(std::move(handler));
}

boost::signals2::connection connect_event(std::string const& name, event_handler3 handler) {
    return nsEvents3Arg().obtain(name).connect(std::move(handler));
}

boost::signals2::connection connect_progress_event(event_handler2 handler) {
    return connect_event("wavx:progress", std::move(handler));
}

void fire_event(std::string const& name, std::any first, std::any second) {
    // first and second are this call's own copies: a handler's change to them reaches the handlers
    // run after it, but not the caller.
    if (auto* signal = nsEvents2Arg().find(name)) {
        (*signal)(first, second);
    }
}

void fire_progress_event(std::string const& text, double fraction) {
    if (auto* signal = nsEvents2Arg().find("wavx:progress")) {
        // Handlers must cast the first argument to std::string and the second to double, the exact
        // types stored here.
        std::any what = text;
        std::any done = fraction;
        (*signal)(what, done);
    }
}

// A signal outlives its connections, so the answer stays true after the last handler has
// disconnected.
bool has_event_signal(std::string const& name, int arguments) {
    switch (arguments) {
    case 1:
        return nsEvents1Arg().find(name) != nullptr;
    case 2:
        return nsEvents2Arg().find(name) != nullptr;
    case 3:
        return nsEvents3Arg().find(name) != nullptr;
    default:
        return false;
    }
}

} // namespace wavxapi

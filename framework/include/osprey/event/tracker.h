// Subscriber base: holds the connections a subscriber made and drops them when it is
// destroyed, so no handler outlives the object it calls.
#pragma once

#include "osprey/export.h"

#include <boost/signals2/connection.hpp>

#include <mutex>
#include <vector>

namespace osprey::event {

class OSPREY_API tracker {
public:
    tracker() = default;
    tracker(tracker const&) = delete;
    tracker& operator=(tracker const&) = delete;
    virtual ~tracker() { disconnect_all(); }

    // Keeps c so that it is disconnected with this object.
    void track(boost::signals2::connection const& c) {
        std::lock_guard lock(lock_);
        connections_.push_back(c);
    }
    // Disconnects every tracked connection (those whose signal is gone are skipped).
    void disconnect_all() {
        std::lock_guard lock(lock_);
        for (auto& c : connections_)
            c.disconnect();
        connections_.clear();
    }
    [[nodiscard]] std::size_t connection_count() const {
        std::lock_guard lock(lock_);
        return connections_.size();
    }

private:
    mutable std::mutex lock_;
    std::vector<boost::signals2::connection> connections_;
};

} // namespace osprey::event

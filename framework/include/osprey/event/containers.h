// Keyed event containers: a hash map from a key (text or an enumeration) to a shared signal
// whose slots take N boost::any& (N from 0 to 5). Used where a component publishes many
// events of one family, such as one per item kind of the circuit expander.
#pragma once

#include "osprey/export.h"

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace osprey::event {

template <class Key, class Signature> class OSPREY_API keyed_container {
public:
    using signal_type = boost::signals2::signal<Signature>;

    keyed_container() = default;
    keyed_container(keyed_container const&) = delete;
    keyed_container& operator=(keyed_container const&) = delete;
    ~keyed_container() { clear(); }

    // Appends a slot; the key's signal is created on first use. (Handlers pass through
    // std::function: g++ 12 misreports empty lambdas stored in boost::function.)
    template <class F> boost::signals2::connection connect(Key const& key, F&& handler) {
        return connect_slot(key, std::function<Signature>(std::forward<F>(handler)));
    }
    boost::signals2::connection connect_slot(Key const& key,
                                             typename signal_type::slot_type const& slot) {
        std::shared_ptr<signal_type> s;
        {
            std::lock_guard lock(lock_);
            auto& p = signals_[key];
            if (!p)
                p = std::make_shared<signal_type>();
            s = p;
        }
        return s->connect(slot);
    }

    // Fires the key's signal; an unknown key does nothing.
    template <class... A> void fire(Key const& key, A&&... args) const {
        std::shared_ptr<signal_type> s;
        {
            std::lock_guard lock(lock_);
            auto it = signals_.find(key);
            if (it == signals_.end())
                return;
            s = it->second;
        }
        (*s)(std::forward<A>(args)...);
    }

    [[nodiscard]] bool has(Key const& key) const {
        std::lock_guard lock(lock_);
        auto it = signals_.find(key);
        return it != signals_.end() && !it->second->empty();
    }

    // Disconnects and frees every signal.
    void clear() {
        std::unordered_map<Key, std::shared_ptr<signal_type>> old;
        {
            std::lock_guard lock(lock_);
            old.swap(signals_);
        }
        for (auto& [k, s] : old)
            s->disconnect_all_slots();
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<Key, std::shared_ptr<signal_type>> signals_;
};

template <class Key> using container_0arg = keyed_container<Key, void()>;
template <class Key> using container_1arg = keyed_container<Key, void(boost::any&)>;
template <class Key> using container_2arg = keyed_container<Key, void(boost::any&, boost::any&)>;
template <class Key>
using container_3arg = keyed_container<Key, void(boost::any&, boost::any&, boost::any&)>;
template <class Key>
using container_4arg =
    keyed_container<Key, void(boost::any&, boost::any&, boost::any&, boost::any&)>;
template <class Key>
using container_5arg =
    keyed_container<Key, void(boost::any&, boost::any&, boost::any&, boost::any&, boost::any&)>;

} // namespace osprey::event

// Named events: a registry of signals by name and argument count (0 to 5 type-erased
// arguments). Publishers fire a name with values; subscribers connect handlers to a name.
//
//   osprey::event::connect("output::task_begin", [](boost::any& id) { ... });
//   osprey::event::fire("output::task_begin", run_id);
//
// Arguments are copied into boost::any values (character strings become std::string), the
// slots run synchronously on the firing thread in connection order, and exceptions thrown by
// slots reach the caller. Firing an absent name does nothing and copies no argument. fire may
// be called from parallel loops; connect takes a lock.
#pragma once

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace osprey::event {

namespace detail {
// Character strings travel as std::string so subscribers need only one case.
template <class T> auto to_any(T const& v) {
    if constexpr (std::is_convertible_v<T const&, char const*>) return boost::any(std::string(v));
    else return boost::any(v);
}
} // namespace detail

class transmitter {
public:
    using signal_0 = boost::signals2::signal<void()>;
    using signal_1 = boost::signals2::signal<void(boost::any&)>;
    using signal_2 = boost::signals2::signal<void(boost::any&, boost::any&)>;
    using signal_3 = boost::signals2::signal<void(boost::any&, boost::any&, boost::any&)>;
    using signal_4 = boost::signals2::signal<void(boost::any&, boost::any&, boost::any&, boost::any&)>;
    using signal_5 =
        boost::signals2::signal<void(boost::any&, boost::any&, boost::any&, boost::any&, boost::any&)>;

    transmitter();
    virtual ~transmitter();
    transmitter(transmitter const&) = delete;
    transmitter& operator=(transmitter const&) = delete;

    // Connects a handler taking N boost::any& (N from 0 to 5, deduced from the handler).
    template <class F> boost::signals2::connection connect(std::string const& name, F&& handler);

    boost::signals2::connection connect_0(std::string const& name, signal_0::slot_type const& s);
    boost::signals2::connection connect_1(std::string const& name, signal_1::slot_type const& s);
    boost::signals2::connection connect_2(std::string const& name, signal_2::slot_type const& s);
    boost::signals2::connection connect_3(std::string const& name, signal_3::slot_type const& s);
    boost::signals2::connection connect_4(std::string const& name, signal_4::slot_type const& s);
    boost::signals2::connection connect_5(std::string const& name, signal_5::slot_type const& s);

    // Fires name with copies of args on the signal of that argument count.
    template <class... A> void fire(std::string const& name, A const&... args) const;

    // Whether any handler is connected to name with n arguments.
    [[nodiscard]] bool has_event(std::string const& name, int n) const;
    // Drops every signal (handlers are disconnected).
    void clear();

private:
    template <class S> using table = std::unordered_map<std::string, std::shared_ptr<S>>;

    std::shared_ptr<signal_0> find_0(std::string const& n) const;
    std::shared_ptr<signal_1> find_1(std::string const& n) const;
    std::shared_ptr<signal_2> find_2(std::string const& n) const;
    std::shared_ptr<signal_3> find_3(std::string const& n) const;
    std::shared_ptr<signal_4> find_4(std::string const& n) const;
    std::shared_ptr<signal_5> find_5(std::string const& n) const;

    mutable std::shared_mutex lock_;
    table<signal_0> t0_;
    table<signal_1> t1_;
    table<signal_2> t2_;
    table<signal_3> t3_;
    table<signal_4> t4_;
    table<signal_5> t5_;
};

// The global transmitter every component publishes on.
extern transmitter nsTransmitter;

template <class F>
boost::signals2::connection transmitter::connect(std::string const& name, F&& h) {
    // Handlers pass through std::function: g++ 12 reports a false "used uninitialized" when
    // an empty lambda is stored in boost::function directly.
    using a = boost::any&;
    if constexpr (std::is_invocable_v<F, a, a, a, a, a>)
        return connect_5(name, std::function<void(a, a, a, a, a)>(std::forward<F>(h)));
    else if constexpr (std::is_invocable_v<F, a, a, a, a>)
        return connect_4(name, std::function<void(a, a, a, a)>(std::forward<F>(h)));
    else if constexpr (std::is_invocable_v<F, a, a, a>)
        return connect_3(name, std::function<void(a, a, a)>(std::forward<F>(h)));
    else if constexpr (std::is_invocable_v<F, a, a>)
        return connect_2(name, std::function<void(a, a)>(std::forward<F>(h)));
    else if constexpr (std::is_invocable_v<F, a>)
        return connect_1(name, std::function<void(a)>(std::forward<F>(h)));
    else {
        static_assert(std::is_invocable_v<F>, "event handlers take 0 to 5 boost::any& arguments");
        return connect_0(name, std::function<void()>(std::forward<F>(h)));
    }
}

template <class... A> void transmitter::fire(std::string const& name, A const&... args) const {
    constexpr auto n = sizeof...(A);
    static_assert(n <= 5, "events carry at most 5 arguments");
    // The name is looked up first: an event nobody subscribed to copies no argument.
    if constexpr (n == 0) {
        if (auto s = find_0(name)) (*s)();
    } else if constexpr (n == 1) {
        if (auto s = find_1(name)) {
            boost::any v[n] = {detail::to_any(args)...};
            (*s)(v[0]);
        }
    } else if constexpr (n == 2) {
        if (auto s = find_2(name)) {
            boost::any v[n] = {detail::to_any(args)...};
            (*s)(v[0], v[1]);
        }
    } else if constexpr (n == 3) {
        if (auto s = find_3(name)) {
            boost::any v[n] = {detail::to_any(args)...};
            (*s)(v[0], v[1], v[2]);
        }
    } else if constexpr (n == 4) {
        if (auto s = find_4(name)) {
            boost::any v[n] = {detail::to_any(args)...};
            (*s)(v[0], v[1], v[2], v[3]);
        }
    } else {
        if (auto s = find_5(name)) {
            boost::any v[n] = {detail::to_any(args)...};
            (*s)(v[0], v[1], v[2], v[3], v[4]);
        }
    }
}

// Connects to the global transmitter.
template <class F> boost::signals2::connection connect(std::string const& name, F&& handler) {
    return nsTransmitter.connect(name, std::forward<F>(handler));
}

// Fires on the global transmitter.
template <class... A> void fire(std::string const& name, A const&... args) {
    nsTransmitter.fire(name, args...);
}

} // namespace osprey::event

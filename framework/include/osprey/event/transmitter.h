// Named events: a registry of signals by name and argument count (0 to 5 type-erased
// arguments). Publishers fire a name with values; subscribers connect handlers to a name.
//
//   osprey::event::connect("output::task_begin", [](boost::any& id) { ... });
//   osprey::event::fire("output::task_begin", run_id);
//
// A publisher that fires one name often looks it up once and fires through the handle:
//
//   auto h = osprey::event::nsTransmitter.get_handle<2>("output::sweep_point_end");
//   h.fire(run, oid);   // as nsTransmitter.fire("output::sweep_point_end", run, oid)
//
// Arguments are copied into boost::any values (character strings become std::string), the
// slots run synchronously on the firing thread in connection order, and exceptions thrown by
// slots reach the caller. Firing an absent name does nothing and copies no argument. fire may
// be called from parallel loops; connect takes a lock.
#pragma once

#include "osprey/export.h"

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace osprey::event {

namespace detail {
// Character strings travel as std::string so subscribers need only one case.
template <class T> auto to_any(T const& v) {
    if constexpr (std::is_convertible_v<T const&, char const*>)
        return boost::any(std::string(v));
    else
        return boost::any(v);
}

template <std::size_t> using any_ref = boost::any&;
template <class Seq> struct signal_for;
template <std::size_t... I> struct OSPREY_API signal_for<std::index_sequence<I...>> {
    using type = boost::signals2::signal<void(any_ref<I>...)>;
};
template <std::size_t N> using signal_n = typename signal_for<std::make_index_sequence<N>>::type;

// One name of one argument count. The entry lives as long as its transmitter, so a handle
// that points at it sees the signal the first connection makes and the clearing that drops it.
template <class S> struct OSPREY_API entry {
    std::atomic<S*> signal{nullptr}; // null: nothing connected since the start or the last clear
    std::shared_ptr<S> owner;        // under the transmitter's lock
};

// Copies the arguments and calls the signal (which may be null: nothing happens).
template <class S, class... A> void emit(S* s, A const&... args) {
    if (s == nullptr)
        return;
    if constexpr (sizeof...(A) == 0) {
        (*s)();
    } else {
        boost::any v[sizeof...(A)] = {to_any(args)...};
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (*s)(v[I]...);
        }
        (std::index_sequence_for<A...>{});
    }
}
} // namespace detail

class OSPREY_API transmitter {
public:
    using signal_0 = detail::signal_n<0>;
    using signal_1 = detail::signal_n<1>;
    using signal_2 = detail::signal_n<2>;
    using signal_3 = detail::signal_n<3>;
    using signal_4 = detail::signal_n<4>;
    using signal_5 = detail::signal_n<5>;

    // A name of N arguments, looked up once. Firing through it is firing the name on its
    // transmitter, without the look-up: it reaches the handlers connected before or after the
    // handle was made, in connection order, and none after a disconnection or a clear. A default
    // handle fires nothing. A handle must not outlive its transmitter; copies are cheap.
    template <std::size_t N> class handle {
    public:
        handle() = default;

        template <class... A> void fire(A const&... args) const {
            static_assert(sizeof...(A) == N, "a handle fires its own number of arguments");
            if (entry_ != nullptr)
                detail::emit(entry_->signal.load(std::memory_order_acquire), args...);
        }
        // Whether any handler is connected now.
        [[nodiscard]] bool has_handlers() const {
            auto const* s =
                entry_ != nullptr ? entry_->signal.load(std::memory_order_acquire) : nullptr;
            return s != nullptr && !s->empty();
        }

    private:
        friend class transmitter;
        explicit handle(detail::entry<detail::signal_n<N>>* e) : entry_(e) {}
        detail::entry<detail::signal_n<N>>* entry_ = nullptr;
    };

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

    // The handle of name with N arguments (N from 0 to 5); whether anybody is connected or not.
    template <std::size_t N> handle<N> get_handle(std::string const& name);

    // Whether any handler is connected to name with n arguments.
    [[nodiscard]] bool has_event(std::string const& name, int n) const;
    // Drops every signal (handlers are disconnected); handles stay valid.
    void clear();

private:
    template <class S>
    using table = std::unordered_map<std::string, std::unique_ptr<detail::entry<S>>>;
    using tables = std::tuple<table<signal_0>, table<signal_1>, table<signal_2>, table<signal_3>,
                              table<signal_4>, table<signal_5>>;

    // The signal of name with N arguments, or null.
    template <std::size_t N> detail::signal_n<N>* find(std::string const& name) const;
    template <std::size_t N> detail::entry<detail::signal_n<N>>* entry_of(std::string const& name);
    template <std::size_t N>
    boost::signals2::connection connect_n(std::string const& name,
                                          typename detail::signal_n<N>::slot_type const& slot);

    mutable std::shared_mutex lock_;
    tables tables_;
    // Signals dropped by clear: a fire that read one before the clear may still be calling it.
    std::vector<std::shared_ptr<void>> dropped_;
};

// The global transmitter every component publishes on.
OSPREY_API extern transmitter nsTransmitter;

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
    static_assert(sizeof...(A) <= 5, "events carry at most 5 arguments");
    // The name is looked up first: an event nobody subscribed to copies no argument.
    detail::emit(find<sizeof...(A)>(name), args...);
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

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
//
// A handler connected with its argument types (connect_typed, as the typed result events do)
// is also kept as a call of those types: a handle firing exactly those types at a name whose
// handlers are all typed so calls them directly, without copying the arguments or taking the
// signal's locks; any other fire goes through the signal as before.
#pragma once

#include "osprey/export.h"

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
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
template <class> using any_ref_of = boost::any&;
template <class Seq> struct signal_for;
template <std::size_t... I> struct OSPREY_API signal_for<std::index_sequence<I...>> {
    using type = boost::signals2::signal<void(any_ref<I>...)>;
};
template <std::size_t N> using signal_n = typename signal_for<std::make_index_sequence<N>>::type;

// The call of a typed handler: its arguments by constant reference.
template <class... A> using typed_call = std::function<void(A const&...)>;

// One connected handler as the lane keeps it.
struct lane_slot {
    std::shared_ptr<void const> typed;     // a typed_call, or null for a handler of boxed values
    std::type_info const* types = nullptr; // typeid of that typed_call
    std::atomic<bool> connected{true};     // false once the signal released the handler
};

// The handlers of a name as one fire sees them, in connection order; never changed once
// published.
struct OSPREY_API lane_view {
    std::vector<std::shared_ptr<lane_slot>> slots;
    std::type_info const* types = nullptr; // every slot's typed call's, or null (none, or mixed)
    mutable std::atomic<std::type_info const*> seen{nullptr}; // another object found equal

    // Whether every handler has a typed call of type t (typeinfo objects of one type may differ
    // between libraries; the names are compared once).
    [[nodiscard]] bool typed_as(std::type_info const& t) const {
        if (types == nullptr)
            return false;
        if (types == &t || seen.load(std::memory_order_relaxed) == &t)
            return true;
        if (*types != t)
            return false;
        seen.store(&t, std::memory_order_relaxed);
        return true;
    }
};

// The handlers of one name and argument count, kept beside its signal: added when connected,
// dropped when the signal releases the handler (a disconnection or a clear; the release of a
// handler the signal is calling waits for the call).
class OSPREY_API lane {
public:
    lane() = default;
    lane(lane const&) = delete;
    lane& operator=(lane const&) = delete;
    ~lane();

    // A fire's hold on the current view: no view is freed while a hold that may see it lasts.
    class hold {
    public:
        explicit hold(lane const& l) : lane_(l) {
            lane_.readers_.fetch_add(1, std::memory_order_seq_cst);
            view_ = lane_.view_.load(std::memory_order_seq_cst);
        }
        hold(hold const&) = delete;
        hold& operator=(hold const&) = delete;
        ~hold() { lane_.readers_.fetch_sub(1, std::memory_order_release); }
        [[nodiscard]] lane_view const* view() const { return view_; }

    private:
        lane const& lane_;
        lane_view const* view_ = nullptr;
    };

    // Under the transmitter's lock, in the signal's connection order.
    std::shared_ptr<lane_slot> add(std::shared_ptr<void const> typed, std::type_info const* types);
    void drop(lane_slot& s);
    [[nodiscard]] bool empty() const { return size_.load(std::memory_order_acquire) == 0; }
    [[nodiscard]] std::size_t size() const { return size_.load(std::memory_order_acquire); }
    // The count size() reads, kept as handlers connect and disconnect, as long as the lane.
    [[nodiscard]] std::atomic<std::size_t> const& counter() const { return size_; }

private:
    void publish(); // under lock_

    std::mutex lock_;
    std::vector<std::shared_ptr<lane_slot>> slots_;
    std::unique_ptr<lane_view const> current_;
    std::vector<std::unique_ptr<lane_view const>> retired_; // freed when no hold is left
    std::atomic<lane_view const*> view_{nullptr};
    mutable std::atomic<std::size_t> readers_{0};
    std::atomic<std::size_t> size_{0};
};

// One name of one argument count. The entry lives as long as its transmitter, so a handle
// that points at it sees the signal the first connection makes and the clearing that drops it.
template <class S> struct OSPREY_API entry {
    std::atomic<S*> signal{nullptr}; // null: nothing connected since the start or the last clear
    std::shared_ptr<S> owner;        // under the transmitter's lock
    std::shared_ptr<lane> handlers = std::make_shared<lane>();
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
            if (entry_ == nullptr)
                return;
            if (entry_->handlers->empty())
                return;
            detail::lane::hold const held(*entry_->handlers);
            auto const* view = held.view();
            using call = detail::typed_call<A...>;
            if (view != nullptr && view->typed_as(typeid(call))) {
                for (auto const& s : view->slots) {
                    if (s->connected.load(std::memory_order_acquire))
                        (*static_cast<call const*>(s->typed.get()))(args...);
                }
                return;
            }
            detail::emit(entry_->signal.load(std::memory_order_acquire), args...);
        }
        // Whether any handler is connected now.
        [[nodiscard]] bool has_handlers() const {
            return entry_ != nullptr && !entry_->handlers->empty();
        }
        // How many handlers are connected now.
        [[nodiscard]] std::size_t handler_count() const {
            return entry_ != nullptr ? entry_->handlers->size() : 0;
        }
        // The count handler_count reads, which follows every connection and disconnection and
        // lives as long as the transmitter (its entries stay through a clear); null for a
        // default handle.
        [[nodiscard]] std::atomic<std::size_t> const* handler_counter() const {
            return entry_ != nullptr ? &entry_->handlers->counter() : nullptr;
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

    // Connects a handler taking the arguments of types A (by constant reference); a fire of
    // other types or by name reaches it through boost::any values of those types.
    template <class... A, class F>
    boost::signals2::connection connect_typed(std::string const& name, F&& handler);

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
    boost::signals2::connection
    connect_n(std::string const& name, typename detail::signal_n<N>::slot_type const& slot,
              std::shared_ptr<void const> typed, std::type_info const* types);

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

template <class... A, class F>
boost::signals2::connection transmitter::connect_typed(std::string const& name, F&& handler) {
    constexpr std::size_t n = sizeof...(A);
    static_assert(n <= 5, "events carry at most 5 arguments");
    auto call = std::make_shared<detail::typed_call<A...> const>(std::forward<F>(handler));
    std::function<void(detail::any_ref_of<A>...)> boxed = [call](detail::any_ref_of<A>... a) {
        (*call)(boost::any_cast<A const&>(a)...);
    };
    return connect_n<n>(name, boxed, call, &typeid(detail::typed_call<A...>));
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

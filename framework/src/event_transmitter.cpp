/*
 * Connects handlers to events known by name and argument count, 0 to 5, one table for each count.
 * An entry holds a boost signal, made at the first connection, and a lane that lists the same
 * handlers for readers who take a snapshot instead of a lock. connect_n enters a handler in the
 * lane, then in the signal, wrapped with a hook that takes it out of the lane when the signal lets
 * go of it. The tables are guarded by the transmitter's lock and each lane by its own, which is
 * taken inside the former when connecting. clear() empties the entries but leaves them in place.
 */
#include "osprey/event/transmitter.h"

#include <mutex>

namespace osprey::event {

transmitter nsTransmitter;

transmitter::transmitter() = default;
transmitter::~transmitter() = default;

namespace {
// An empty list of the signals of table t.
template <class S>
std::vector<std::shared_ptr<S>>
signals_of(std::unordered_map<std::string, std::unique_ptr<detail::entry<S>>> const&) {
    return {};
}

// Moves the signals out of the entries of t (under the lock): handles see nothing connected.
template <class T, class S> void take(T& t, std::vector<std::shared_ptr<S>>& out) {
    for (auto& [name, e] : t) {
        // No owner means that nobody has connected yet, or that an earlier clear() took the
        // signal.
        if (!e->owner)
            continue;
        e->signal.store(nullptr, std::memory_order_release);
        out.push_back(std::move(e->owner));
    }
}

template <class S> void disconnect_all(std::vector<std::shared_ptr<S>> const& list) {
    for (auto const& s : list)
        s->disconnect_all_slots();
}

// A shared_ptr<void> keeps the deleter of the real type, so signals of all argument counts fit in
// one list.
template <class S>
void keep(std::vector<std::shared_ptr<S>>& list, std::vector<std::shared_ptr<void>>& into) {
    into.insert(into.end(), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.end()));
}

// Drops its handler from the lane when the signal releases the handler's last copy.
struct release_hook {
    // Shared ownership keeps the lane alive for the drop even if the entry goes before the last
    // copy of the slot.
    std::shared_ptr<detail::lane> handlers;
    std::shared_ptr<detail::lane_slot> slot;
    release_hook(std::shared_ptr<detail::lane> l, std::shared_ptr<detail::lane_slot> s)
        : handlers(std::move(l)), slot(std::move(s)) {}
    // A copied hook would drop the handler twice, the first time while it is still connected; the
    // copies of a slot share one hook by pointer instead.
    release_hook(release_hook const&) = delete;
    release_hook& operator=(release_hook const&) = delete;
    ~release_hook() { handlers->drop(*slot); }
};

// A connected slot: the caller's, with the hook its copies share.
template <class Slot> struct hooked {
    Slot inner;
    std::shared_ptr<release_hook> hook;
    // The slot's function itself: the connected slot tracks the caller's tracked objects.
    template <class... X> void operator()(X&... x) const { inner.slot_function()(x...); }
};
} // namespace

namespace detail {

// A handler without a typed form gets no type either, whatever the caller passed, and publish()
// relies on that null. The slot returned is the key for drop().
std::shared_ptr<lane_slot> lane::add(std::shared_ptr<void const> typed,
                                     std::type_info const* types) {
    auto s = std::make_shared<lane_slot>();
    s->typed = std::move(typed);
    s->types = s->typed != nullptr ? types : nullptr;
    std::lock_guard lock(lock_);
    slots_.push_back(s);
    publish();
    return s;
}

void lane::drop(lane_slot& s) {
    std::lock_guard lock(lock_);
    // A reader with an older view still has this slot in its list, so the flag is what tells it
    // that the handler is gone.
    s.connected.store(false, std::memory_order_release);
    std::erase_if(slots_, [&](auto const& p) { return p.get() == &s; });
    publish();
}

// Call with the lane's lock held. Readers get a new immutable list at each change instead of
// seeing slots_ move under them. The view's types is set only when all handlers have the same
// typed form: with types A, A and null, or A and B, it becomes null.
void lane::publish() {
    auto v = std::make_unique<lane_view>();
    v->slots = slots_;
    if (!slots_.empty()) {
        v->types = slots_.front()->types;
        for (auto const& s : slots_) {
            // The type_info objects are compared, not their addresses, since one type may have
            // several of them across shared libraries.
            if (s->types == nullptr || (v->types != nullptr && *s->types != *v->types)) {
                v->types = nullptr;
                break;
            }
        }
    }
    // A hold that began before this store may see the old view; one that begins after the
    // count below reads zero sees the new one (both orders are sequentially consistent).
    view_.store(v.get(), std::memory_order_seq_cst);
    size_.store(slots_.size(), std::memory_order_release);
    // The replaced view may still be in use, so it is parked rather than freed here.
    if (current_ != nullptr)
        retired_.push_back(std::move(current_));
    current_ = std::move(v);
    // If a reader is active, the parked views wait for a later publish that finds none.
    if (readers_.load(std::memory_order_seq_cst) == 0)
        retired_.clear();
}

lane::~lane() = default;

} // namespace detail

// Gives null for an unknown name and for an entry without a signal, and creates nothing, so the
// shared lock is enough. The relaxed load is ordered by the lock, as connect_n and clear() store
// the pointer under the unique one.
template <std::size_t N> detail::signal_n<N>* transmitter::find(std::string const& name) const {
    std::shared_lock lock(lock_);
    auto const& t = std::get<N>(tables_);
    auto it = t.find(name);
    // The pointer stays callable after the lock: a clear keeps what it drops until destruction.
    return it == t.end() ? nullptr : it->second->signal.load(std::memory_order_relaxed);
}

// Entries are held by pointer, so their addresses survive a rehash of the table, and a handle can
// keep one.
template <std::size_t N>
detail::entry<detail::signal_n<N>>* transmitter::entry_of(std::string const& name) {
    // Under the unique lock.
    auto& e = std::get<N>(tables_)[name];
    if (!e)
        e = std::make_unique<detail::entry<detail::signal_n<N>>>();
    return e.get();
}

// Makes the entry even when nobody has connected, so that a later connect_n fills in the signal of
// the very entry this handle points at.
template <std::size_t N> transmitter::handle<N> transmitter::get_handle(std::string const& name) {
    std::unique_lock lock(lock_);
    return handle<N>(entry_of<N>(name));
}

template <std::size_t N>
boost::signals2::connection
transmitter::connect_n(std::string const& name, typename detail::signal_n<N>::slot_type const& slot,
                       std::shared_ptr<void const> typed, std::type_info const* types) {
    using slot_type = typename detail::signal_n<N>::slot_type;
    // The lane and the signal take the handler under one lock: both keep connection order.
    std::unique_lock lock(lock_);
    auto* e = entry_of<N>(name);
    // Also true after clear(): the next connection puts a fresh signal into the old entry, and
    // existing handles find it there.
    if (!e->owner) {
        e->owner = std::make_shared<detail::signal_n<N>>();
        e->signal.store(e->owner.get(), std::memory_order_release);
    }
    // Once made, the hook answers for the lane's entry: if connecting fails below, its destructor
    // takes the handler out again.
    auto hook =
        std::make_shared<release_hook>(e->handlers, e->handlers->add(std::move(typed), types));
    slot_type connected(hooked<slot_type>{slot, std::move(hook)});
    // The wrapper hides the caller's slot from the signal, so its tracked objects are passed on
    // here. Without this a handler would still be called after its object had expired.
    connected.track(slot);
    return e->owner->connect(connected);
}

// clang-format off
boost::signals2::connection transmitter::connect_0(std::string const& n, signal_0::slot_type const& s) { return connect_n<0>(n, s, nullptr, nullptr); }
// A plain slot has no typed form, so one of them is enough to make the types of the whole lane
// null.
boost::signals2::connection transmitter::connect_1(std::string const& n, signal_1::slot_type const& s) { return connect_n<1>(n, s, nullptr, nullptr); }
boost::signals2::connection transmitter::connect_2(std::string const& n, signal_2::slot_type const& s) { return connect_n<2>(n, s, nullptr, nullptr); }
boost::signals2::connection transmitter::connect_3(std::string const& n, signal_3::slot_type const& s) { return connect_n<3>(n, s, nullptr, nullptr); }
boost::signals2::connection transmitter::connect_4(std::string const& n, signal_4::slot_type const& s) { return connect_n<4>(n, s, nullptr, nullptr); }
boost::signals2::connection transmitter::connect_5(std::string const& n, signal_5::slot_type const& s) { return connect_n<5>(n, s, nullptr, nullptr); }
// clang-format on

bool transmitter::has_event(std::string const& name, int n) const {
    // A signal outlives its connections, so a pointer alone does not show that anybody listens.
    auto non_empty = [](auto const* s) { return s != nullptr && !s->empty(); };
    // The count is a template argument of find, so the run-time number has to be mapped case by
    // case; numbers outside 0 to 5 have no table.
    switch (n) {
    case 0:
        return non_empty(find<0>(name));
    case 1:
        return non_empty(find<1>(name));
    case 2:
        return non_empty(find<2>(name));
    case 3:
        return non_empty(find<3>(name));
    case 4:
        return non_empty(find<4>(name));
    case 5:
        return non_empty(find<5>(name));
    default:
        return false;
    }
}

void transmitter::clear() {
    // Disconnect outside the lock: a slot's destructor may fire or connect. The entries stay
    // for the handles that point at them.
    auto taken =
        std::apply([](auto const&... t) { return std::make_tuple(signals_of(t)...); }, tables_);
    {
        std::unique_lock lock(lock_);
        // Pairs each table with the list at the same index, so all tables are emptied under one
        // hold of the lock.
        [&]<std::size_t... N>(std::index_sequence<N...>) {
            (take(std::get<N>(tables_), std::get<N>(taken)), ...);
        }
        (std::make_index_sequence<std::tuple_size_v<tables>>{});
    }
    // A handler connected from here on goes to a new signal in its entry and is not touched by
    // this clear. Until the lists are stored below, the local tuple alone keeps the old signals
    // alive.
    std::apply([](auto&... list) { (disconnect_all(list), ...); }, taken);
    std::unique_lock lock(lock_);
    std::apply([&](auto&... list) { (keep(list, dropped_), ...); }, taken);
}

// The templates are defined in this source file, so each argument count used elsewhere must be
// instantiated here; a further count needs a line in all three groups.
template detail::signal_n<0>* transmitter::find<0>(std::string const&) const;
template detail::signal_n<1>* transmitter::find<1>(std::string const&) const;
template detail::signal_n<2>* transmitter::find<2>(std::string const&) const;
template detail::signal_n<3>* transmitter::find<3>(std::string const&) const;
template detail::signal_n<4>* transmitter::find<4>(std::string const&) const;
template detail::signal_n<5>* transmitter::find<5>(std::string const&) const;
template transmitter::handle<0> transmitter::get_handle<0>(std::string const&);
template transmitter::handle<1> transmitter::get_handle<1>(std::string const&);
template transmitter::handle<2> transmitter::get_handle<2>(std::string const&);
template transmitter::handle<3> transmitter::get_handle<3>(std::string const&);
template transmitter::handle<4> transmitter::get_handle<4>(std::string const&);
template transmitter::handle<5> transmitter::get_handle<5>(std::string const&);
// clang-format off
template boost::signals2::connection transmitter::connect_n<0>(std::string const&, signal_0::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
template boost::signals2::connection transmitter::connect_n<1>(std::string const&, signal_1::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
template boost::signals2::connection transmitter::connect_n<2>(std::string const&, signal_2::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
template boost::signals2::connection transmitter::connect_n<3>(std::string const&, signal_3::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
template boost::signals2::connection transmitter::connect_n<4>(std::string const&, signal_4::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
template boost::signals2::connection transmitter::connect_n<5>(std::string const&, signal_5::slot_type const&, std::shared_ptr<void const>, std::type_info const*);
// clang-format on

} // namespace osprey::event

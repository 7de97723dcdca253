#include "osprey/event/transmitter.h"

#include <mutex>

namespace osprey::event {

transmitter nsTransmitter;

transmitter::transmitter() = default;
transmitter::~transmitter() = default;

namespace {
template <class S, class T>
std::shared_ptr<S> find_in(std::shared_mutex& m, T const& t, std::string const& n) {
    std::shared_lock lock(m);
    auto it = t.find(n);
    return it == t.end() ? nullptr : it->second;
}

template <class S, class T>
boost::signals2::connection connect_in(std::shared_mutex& m, T& t, std::string const& n,
                                       typename S::slot_type const& slot) {
    std::shared_ptr<S> sig;
    {
        std::unique_lock lock(m);
        auto& p = t[n];
        if (!p) p = std::make_shared<S>();
        sig = p;
    }
    return sig->connect(slot);
}
} // namespace

// clang-format off
std::shared_ptr<transmitter::signal_0> transmitter::find_0(std::string const& n) const { return find_in<signal_0>(lock_, t0_, n); }
std::shared_ptr<transmitter::signal_1> transmitter::find_1(std::string const& n) const { return find_in<signal_1>(lock_, t1_, n); }
std::shared_ptr<transmitter::signal_2> transmitter::find_2(std::string const& n) const { return find_in<signal_2>(lock_, t2_, n); }
std::shared_ptr<transmitter::signal_3> transmitter::find_3(std::string const& n) const { return find_in<signal_3>(lock_, t3_, n); }
std::shared_ptr<transmitter::signal_4> transmitter::find_4(std::string const& n) const { return find_in<signal_4>(lock_, t4_, n); }
std::shared_ptr<transmitter::signal_5> transmitter::find_5(std::string const& n) const { return find_in<signal_5>(lock_, t5_, n); }

boost::signals2::connection transmitter::connect_0(std::string const& n, signal_0::slot_type const& s) { return connect_in<signal_0>(lock_, t0_, n, s); }
boost::signals2::connection transmitter::connect_1(std::string const& n, signal_1::slot_type const& s) { return connect_in<signal_1>(lock_, t1_, n, s); }
boost::signals2::connection transmitter::connect_2(std::string const& n, signal_2::slot_type const& s) { return connect_in<signal_2>(lock_, t2_, n, s); }
boost::signals2::connection transmitter::connect_3(std::string const& n, signal_3::slot_type const& s) { return connect_in<signal_3>(lock_, t3_, n, s); }
boost::signals2::connection transmitter::connect_4(std::string const& n, signal_4::slot_type const& s) { return connect_in<signal_4>(lock_, t4_, n, s); }
boost::signals2::connection transmitter::connect_5(std::string const& n, signal_5::slot_type const& s) { return connect_in<signal_5>(lock_, t5_, n, s); }
// clang-format on

bool transmitter::has_event(std::string const& name, int n) const {
    auto non_empty = [](auto const& s) { return s && !s->empty(); };
    switch (n) {
    case 0: return non_empty(find_0(name));
    case 1: return non_empty(find_1(name));
    case 2: return non_empty(find_2(name));
    case 3: return non_empty(find_3(name));
    case 4: return non_empty(find_4(name));
    case 5: return non_empty(find_5(name));
    default: return false;
    }
}

void transmitter::clear() {
    // Disconnect outside the lock: a slot's destructor may fire or connect.
    table<signal_0> a;
    table<signal_1> b;
    table<signal_2> c;
    table<signal_3> d;
    table<signal_4> e;
    table<signal_5> f;
    {
        std::unique_lock lock(lock_);
        a.swap(t0_);
        b.swap(t1_);
        c.swap(t2_);
        d.swap(t3_);
        e.swap(t4_);
        f.swap(t5_);
    }
    for (auto& [k, s] : a) s->disconnect_all_slots();
    for (auto& [k, s] : b) s->disconnect_all_slots();
    for (auto& [k, s] : c) s->disconnect_all_slots();
    for (auto& [k, s] : d) s->disconnect_all_slots();
    for (auto& [k, s] : e) s->disconnect_all_slots();
    for (auto& [k, s] : f) s->disconnect_all_slots();
}

} // namespace osprey::event

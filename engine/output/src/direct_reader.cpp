/*
 * Keeps a process-wide list that pairs a plain reader function with a resolver, which can supply a
 * direct reader for one given device. Registration and lookup share the list under one mutex. The
 * epoch is a separate atomic counter: registering a resolver does not move it, only
 * advance_direct_reader_epoch does.
 */
#include "voltaic/output/direct_reader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace voltaic::output {

namespace {

struct registry {
    std::mutex lock;
    std::vector<std::pair<plain_real_function, direct_resolver>> entries;
};

// Plug-ins register while they load, tables resolve while they are built: a few entries, looked
// up once per device and table.
registry& resolvers() {
    static registry r;
    return r;
}

std::atomic<std::uint64_t> glDirectReaderEpoch{0};

} // namespace

std::uint64_t direct_reader_epoch() {
    return glDirectReaderEpoch.load(std::memory_order_acquire);
}

void advance_direct_reader_epoch() {
    glDirectReaderEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// The list holds at most one entry per reader: registering again replaces the resolver, and a null
// resolver removes the entry.
void register_direct_reader(plain_real_function reader, direct_resolver resolver) {
    if (reader == nullptr) {
        return;
    }
    registry& r = resolvers();
    std::lock_guard<std::mutex> const guard(r.lock);
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [reader](auto const& e) { return e.first == reader; });
    if (resolver == nullptr) {
        if (it != r.entries.end()) {
            r.entries.erase(it);
        }
    } else if (it != r.entries.end()) {
        it->second = resolver;
    } else {
        r.entries.emplace_back(reader, resolver);
    }
}

bool resolve_direct_reader(plain_real_function reader, devices::device const& device,
                           direct_real_reader& out) {
    out = direct_real_reader{};
    direct_resolver resolver = nullptr;
    {
        registry& r = resolvers();
        std::lock_guard<std::mutex> const guard(r.lock);
        for (auto const& e : r.entries) {
            if (e.first == reader) {
                resolver = e.second;
                break;
            }
        }
    }
    // The resolver runs after the lock is released, so it may itself register or resolve without
    // deadlocking on the mutex. A resolver that fails may have filled part of out, hence the
    // second reset.
    if (resolver == nullptr || !resolver(device, out) || out.read == nullptr) {
        out = direct_real_reader{};
        return false;
    }
    return true;
}

} // namespace voltaic::output

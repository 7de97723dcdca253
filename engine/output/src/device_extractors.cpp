#include "voltaic/output/device_extractor.h"

#include <algorithm>

namespace voltaic::output {

namespace {
// A map node of the extractor map beside its key and value.
constexpr std::uint64_t csMapEntryBytes = 48;
} // namespace

device_extractors& device_extractors::operator=(device_extractors const& other) {
    if (this != &other) {
        store_.reset();
    }
    return *this;
}

device_extractors::~device_extractors() = default;

device& device_extractors::get_extractor(output_id const& oid) {
    if (!store_) {
        store_ = std::make_unique<store>();
    }
    if (store_->cached_extractor != nullptr && oid == store_->cached_output_id) {
        return *store_->cached_extractor;
    }
    auto [it, inserted] = store_->extractors.try_emplace(oid, nullptr);
    if (inserted) {
        if (!store_->free_slots.empty()) {
            it->second = store_->free_slots.back();
            store_->free_slots.pop_back();
        } else {
            it->second = store_->pool.append();
        }
    }
    store_->cached_extractor = it->second;
    store_->cached_output_id = oid;
    return *store_->cached_extractor;
}

void device_extractors::remove_extractor(output_id const& oid) {
    if (!store_) {
        return; // no extractor was ever made, so none is cached
    }
    if (oid == store_->cached_output_id) {
        store_->cached_output_id = output_id();
        store_->cached_extractor = nullptr;
    }
    auto it = store_->extractors.find(oid);
    if (it == store_->extractors.end()) {
        return;
    }
    device* slot = it->second;
    store_->extractors.erase(it);
    if (store_->cached_extractor == slot) {
        store_->cached_extractor = nullptr;
        store_->cached_output_id = output_id();
    }
    slot->clear();
    *slot = device(); // a reused slot starts as a new extractor (no assertions, no type)
    store_->free_slots.push_back(slot);
    release_free_chunk(slot);
}

device* device_extractors::cache_extractor(output_id const& oid) {
    if (!store_) {
        return nullptr; // nothing was ever made, so nothing is cached
    }
    store_->cached_extractor = nullptr;
    if (auto it = store_->extractors.find(oid); it != store_->extractors.end()) {
        store_->cached_extractor = it->second;
        store_->cached_output_id = oid;
    }
    return store_->cached_extractor;
}

device_extractors::extractor_map const& device_extractors::get_extractors() const {
    static extractor_map const csNone;
    return store_ ? store_->extractors : csNone;
}

output_id const& device_extractors::get_cached_output_id() const {
    static output_id const csNone;
    return store_ ? store_->cached_output_id : csNone;
}

std::uint64_t device_extractors::get_pool_chunk_count() const {
    return store_ ? store_->pool.chunk_count() : 0;
}

// Erasing the last slot in use of a chunk moves no element, so a chunk whose slots are all
// free is released from its top down without touching any extractor still in use.
void device_extractors::release_free_chunk(device* slot) {
    osprey::chunk_list<device>& pool = store_->pool;
    std::vector<device*>& free_slots = store_->free_slots;
    for (std::uint64_t i = 0; i < pool.chunk_count(); ++i) {
        osprey::chunk<device>* c = pool.get_chunk(i);
        device* const base = c->data();
        if (slot < base || slot >= base + c->capacity()) {
            continue;
        }
        std::uint64_t const used = c->size();
        for (std::uint64_t k = 0; k < used; ++k) {
            if (std::find(free_slots.begin(), free_slots.end(), base + k) == free_slots.end()) {
                return; // a slot of the chunk still holds an extractor
            }
        }
        std::erase_if(free_slots, [&](device* s) { return s >= base && s < base + used; });
        for (std::uint64_t k = used; k-- > 0;) {
            c->erase(base + k); // the last erase deletes the chunk
        }
        return;
    }
}

// A set without a store counts its own size alone: it holds no identifier yet.
std::uint64_t device_extractors::get_mem_usage() const {
    std::uint64_t bytes = sizeof(device_extractors);
    if (!store_) {
        return bytes;
    }
    bytes += sizeof(store);
    for (auto const& [oid, extractor] : store_->extractors) {
        bytes += oid.name.capacity() + oid.title.capacity() + csMapEntryBytes;
        if (extractor != nullptr) {
            bytes += extractor->get_mem_usage();
        }
    }
    return bytes + store_->cached_output_id.name.capacity() +
           store_->cached_output_id.title.capacity();
}

} // namespace voltaic::output

#include "voltaic/output/device_extractor.h"

#include <algorithm>

namespace voltaic::output {

namespace {
// A map node of the extractor map beside its key and value.
constexpr std::uint64_t csMapEntryBytes = 48;
} // namespace

device_extractors& device_extractors::operator=(device_extractors const& other)
{
    if (this != &other) {
        extractors.clear();
        free_slots_.clear();
        pool.clear();
        cached_extractor = nullptr;
        cached_output_id = output_id();
    }
    return *this;
}

device_extractors::~device_extractors() = default;

device& device_extractors::get_extractor(output_id const& oid)
{
    if (cached_extractor != nullptr && oid == cached_output_id) {
        return *cached_extractor;
    }
    auto [it, inserted] = extractors.try_emplace(oid, nullptr);
    if (inserted) {
        if (!free_slots_.empty()) {
            it->second = free_slots_.back();
            free_slots_.pop_back();
        } else {
            it->second = pool.append();
        }
    }
    cached_extractor = it->second;
    cached_output_id = oid;
    return *cached_extractor;
}

void device_extractors::remove_extractor(output_id const& oid)
{
    if (oid == cached_output_id) {
        cached_output_id = output_id();
        cached_extractor = nullptr;
    }
    auto it = extractors.find(oid);
    if (it == extractors.end()) {
        return;
    }
    device* slot = it->second;
    extractors.erase(it);
    if (cached_extractor == slot) {
        cached_extractor = nullptr;
        cached_output_id = output_id();
    }
    slot->clear();
    *slot = device(); // a reused slot starts as a new extractor (no assertions, no type)
    free_slots_.push_back(slot);
    release_free_chunk(slot);
}

device* device_extractors::cache_extractor(output_id const& oid)
{
    cached_extractor = nullptr;
    if (auto it = extractors.find(oid); it != extractors.end()) {
        cached_extractor = it->second;
        cached_output_id = oid;
    }
    return cached_extractor;
}

// Erasing the last slot in use of a chunk moves no element, so a chunk whose slots are all
// free is released from its top down without touching any extractor still in use.
void device_extractors::release_free_chunk(device* slot)
{
    for (std::uint64_t i = 0; i < pool.chunk_count(); ++i) {
        osprey::chunk<device>* c = pool.get_chunk(i);
        device* const base = c->data();
        if (slot < base || slot >= base + c->capacity()) {
            continue;
        }
        std::uint64_t const used = c->size();
        for (std::uint64_t k = 0; k < used; ++k) {
            if (std::find(free_slots_.begin(), free_slots_.end(), base + k) == free_slots_.end()) {
                return; // a slot of the chunk still holds an extractor
            }
        }
        std::erase_if(free_slots_, [&](device* s) { return s >= base && s < base + used; });
        for (std::uint64_t k = used; k-- > 0;) {
            c->erase(base + k); // the last erase deletes the chunk
        }
        return;
    }
}

std::uint64_t device_extractors::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(device_extractors);
    for (auto const& [oid, extractor] : extractors) {
        bytes += oid.name.capacity() + oid.title.capacity() + csMapEntryBytes;
        if (extractor != nullptr) {
            bytes += extractor->get_mem_usage();
        }
    }
    return bytes + cached_output_id.name.capacity() + cached_output_id.title.capacity();
}

} // namespace voltaic::output

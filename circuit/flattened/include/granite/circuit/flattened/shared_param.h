// Derived values shared by devices whose model and relevant instance parameters are equal
// (for a MOS model, what depends only on width, length and temperature), computed once.
// Device plug-ins derive from shared_param to hold their values; the store of a circuit
// (shared_params) keeps one set per key text and owns it.
//
// Preprocessing contract for deriving classes: the first device that finds
// needs_preprocessing() true takes get_preprocess_lock(), tests again, computes the values,
// calls set_preprocessed() and releases the lock; every other device uses the values as they
// are.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace granite::circuit {

class shared_params;

class GRANITE_CIRCUIT_FLATTENED_API shared_param {
public:
    shared_param() = default;
    shared_param(shared_param const&) = delete;
    shared_param& operator=(shared_param const&) = delete;

    // The size of the object; a deriving class returns its own size.
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    virtual ~shared_param();

    [[nodiscard]] std::string const& get_key() const { return key_; }

    // Devices currently using the set, guarded by the set's count lock.
    void add_use();
    void remove_use();
    [[nodiscard]] std::uint64_t get_use_count() const;

    // A set marked so is never flushed.
    void set_do_not_flush(bool keep) { keep_ = keep; }
    [[nodiscard]] bool is_do_not_flush() const { return keep_; }

    [[nodiscard]] std::mutex& get_preprocess_lock() { return preprocess_lock_; }
    [[nodiscard]] bool needs_preprocessing() const { return needs_preprocessing_.load(); }
    void set_preprocessed() { needs_preprocessing_.store(false); }

private:
    friend class shared_params;

    std::string key_;
    std::mutex preprocess_lock_;
    mutable std::mutex count_lock_;
    std::uint64_t use_count_ = 0;
    bool keep_ = false;
    std::atomic<bool> needs_preprocessing_{true};
};

// The shared parameter sets of one circuit by key text.
class GRANITE_CIRCUIT_FLATTENED_API shared_params {
public:
    using set_map = std::map<std::string, std::unique_ptr<shared_param>>;

    shared_params() = default;
    shared_params(shared_params const&) = delete;
    shared_params& operator=(shared_params const&) = delete;
    ~shared_params();

    // The set of class T under the key, created when absent, with one more user. Safe from
    // several threads: the store lock is held throughout, the set's count lock inside it.
    template <typename T> shared_param* acquire(std::string const& key) {
        std::lock_guard<std::mutex> const hold(lock_);
        return acquire_locked(key, [] { return std::unique_ptr<shared_param>(new T()); });
    }

    // Deletes every set that no device uses and that is not kept. Takes no lock: only after
    // the parallel phases.
    void flush_unused();

    [[nodiscard]] set_map const& get_sets() const { return sets_; }
    // The store, plus per set both key capacities, its own size and its map entry.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    template <typename Make> shared_param* acquire_locked(std::string const& key, Make make) {
        auto const [entry, inserted] = sets_.try_emplace(key);
        if (inserted) {
            try {
                entry->second = make();
            } catch (...) {
                sets_.erase(entry);
                throw;
            }
            entry->second->key_ = key;
        }
        entry->second->add_use();
        return entry->second.get();
    }

    set_map sets_;
    std::mutex lock_;
};

} // namespace granite::circuit

// The device storage every device plug-in instantiates for each of its device classes:
//
//   devices::register_device<resistor>("resistor");   // once, from the class's init_device
//
// registers a factory<resistor>, which gives every flattened circuit that needs the type one
// container<resistor>. The container owns the circuit's devices of the class by value in
// chunked lists (no allocation per device; a chunk's devices lie side by side):
//
//   collecting   (while the circuit is expanded) a device with a shared parameter set goes to
//                that set's own list, any other to the general list;
//   compacted    (after optimize_devices, once) every device is in the general list, those of
//                each set side by side; later devices are appended there.
//
// The walks, size and remove_devices see the general list only, so the circuit compacts every
// container right after its expansion. T derives from granite::circuit::device and is
// default-constructible and copy-assignable: compaction and removal copy devices by
// assignment, which changes their addresses (optimize_devices says where they went).
#pragma once

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/device_visitor.h"
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/devices_impl/container_base.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/export.h"

#include <osprey/chunk_list.h>
#include <osprey/mem_info.h>
#include <osprey/slot_parts.h>

#include <boost/any.hpp>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace granite::circuit::devices_impl {

template <typename T> class GRANITE_CIRCUIT_FLATTENED_API container : public container_base {
    static_assert(std::is_base_of_v<circuit::device, T>, "containers hold devices");

public:
    // Chunk sizes: the general list grows 64 devices at a time; a shared set's list one at a
    // time (it only waits for the compaction).
    static constexpr std::uint64_t csGeneralChunk = 64;
    static constexpr std::uint64_t csSharedChunk = 1;
    // Fewer devices are visited on the calling thread by the parallel visits: a visit of a
    // device costs some ten to a few hundred nanoseconds, and waking the workers and waiting
    // for the last of them costs more than a visit of a thousand devices saves (a small
    // circuit's Newton iterations were slower on eight threads than on one).
    static constexpr std::uint64_t csParallelDevices = 1024;

    using list_type = osprey::chunk_list<T>;
    using range_type = osprey::chunk_list_range<T>;

    explicit container(std::string type_name) : container_base(std::move(type_name)) {}
    // The shared sets' lists first, then the general list.
    ~container() override { shared_lists_.clear(); }

    circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                shared_param* shared, granite::status& status,
                                flattened& circuit) override {
        circuit::device& d = place(device_id, expanded, shared);
        d.init(expanded, status, circuit);
        return &d;
    }
    circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                shared_param* shared, granite::status& status, flattened& circuit,
                                boost::any const& first) override {
        circuit::device& d = place(device_id, expanded, shared);
        d.init(expanded, status, circuit);
        d.extra_init(expanded, status, circuit, first);
        return &d;
    }
    circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                shared_param* shared, granite::status& status, flattened& circuit,
                                boost::any const& first, boost::any const& second) override {
        circuit::device& d = place(device_id, expanded, shared);
        d.init(expanded, status, circuit);
        d.extra_init(expanded, status, circuit, first, second);
        return &d;
    }
    circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                shared_param* shared, granite::status& status, flattened& circuit,
                                boost::any const& first, boost::any const& second,
                                boost::any const& third) override {
        circuit::device& d = place(device_id, expanded, shared);
        d.init(expanded, status, circuit);
        d.extra_init(expanded, status, circuit, first, second, third);
        return &d;
    }

    void foreach (std::string const& name, device_visitor & visitor) override {
        for (T& d : general_) {
            visitor(name, d);
        }
    }
    void foreach (std::string const& name, device_const_visitor & visitor) const override {
        for (T const& d : general_) {
            visitor(name, d);
        }
    }

    void parallel_foreach(std::string const& name, device_visitor& visitor) override {
        parallel_foreach_after_parts(name, visitor, part_hook());
    }

    bool parallel_foreach_after_parts(std::string const& name, device_visitor& visitor,
                                      part_hook const& after_part) override {
        if (general_.size() < csParallelDevices) {
            range_type const range(general_, 1);
            if (!range.empty()) {
                container_apply_visitor const body{&name, &visitor};
                body(range);
            }
            return false;
        }
        for_each_part(
            [&](std::size_t, chunk_type const& c) {
                if (c.size() != 0) {
                    visitor.visit_run(name, c.data()[0], c.size(), sizeof(T));
                }
            },
            after_part);
        return true;
    }

    void parallel_foreach_return(std::string const& name, device_visitor& visitor,
                                 visitor_copies& copies) override {
        parallel_foreach_return_after_parts(name, visitor, copies, part_hook());
    }

    bool parallel_foreach_return_after_parts(std::string const& name, device_visitor& visitor,
                                             visitor_copies& copies,
                                             part_hook const& after_part) override {
        if (general_.size() >= csParallelDevices) {
            // A reset copy per part, handed over in part order.
            std::vector<std::unique_ptr<device_visitor>> own(part_count());
            for (auto& copy : own) {
                copy = visitor.copy();
                copy->reset_return();
            }
            for_each_part(
                [&](std::size_t part, chunk_type const& c) {
                    if (c.size() != 0) {
                        own[part]->visit_run(name, c.data()[0], c.size(), sizeof(T));
                    }
                },
                after_part);
            for (auto& copy : own) {
                copies.push_back(std::move(copy));
            }
            return true;
        }
        container_apply_visitor_return body(&name, &visitor);
        range_type const range(general_, 1);
        if (!range.empty()) {
            // One copy visits them all, as an unsplit reduction would.
            body(range);
        }
        for (auto& copy : body.copies) {
            copies.push_back(std::move(copy));
        }
        return false;
    }

    bool visit_as_one_piece(std::string const& name, device_visitor& visitor) override {
        if (general_.size() >= csParallelDevices) {
            return false;
        }
        range_type const range(general_, 1);
        if (!range.empty()) {
            visit_runs(range, name, visitor);
        }
        return true;
    }

    void part_spans(std::vector<device_span>& spans) const override {
        if (general_.size() < csParallelDevices) {
            return;
        }
        std::size_t const parts = part_count();
        std::uint64_t const chunks = general_.chunk_count();
        for (std::size_t part = 0; part < parts; ++part) {
            for (std::uint64_t c = part * chunks / parts; c < (part + 1) * chunks / parts; ++c) {
                chunk_type const& k = *general_.get_chunk(c);
                spans.push_back({k.data(), k.data() + k.size(), part});
            }
        }
    }

    // Survivors keep their order, so their old addresses, taken before the walk, pair with
    // their new ones in order afterwards.
    device_map remove_devices(std::set<id> const& ids) override {
        device_map moved;
        if (ids.empty()) {
            return moved;
        }
        std::vector<circuit::device*> before;
        bool any = false;
        for (T& d : general_) {
            if (ids.count(d.get_id()) == 0) {
                before.push_back(&d);
            } else {
                any = true;
            }
        }
        if (!any) {
            return moved;
        }
        for (auto it = general_.begin(); it != general_.end();) {
            if (ids.count(it->get_id()) != 0) {
                it = general_.erase(it);
            } else {
                ++it;
            }
        }
        std::size_t k = 0;
        for (T& d : general_) {
            if (before[k] != &d) {
                moved.emplace(before[k], &d);
            }
            ++k;
        }
        return moved;
    }

    [[nodiscard]] std::uint64_t size() const override { return general_.size(); }

    device_map optimize_devices() override {
        device_map moved;
        for (auto& list : shared_lists_) {
            for (T& d : *list) {
                T* slot = general_.append();
                *slot = d;
                moved.emplace(&d, slot);
            }
            list.reset();
        }
        shared_lists_.clear();
        shared_index_.clear();
        optimized_ = true;
        return moved;
    }

    void extract_mem_usage(osprey::mem_info& report) const override {
        osprey::mem_info& member = report.get_member(get_type_name());
        for (auto const& list : shared_lists_) {
            for (T const& d : *list) {
                d.extract_mem_usage(member);
            }
            member.size += list_bytes(*list);
        }
        member.size += sizeof(*this) + shared_lists_.capacity() * sizeof(void*) +
                       get_type_name().capacity() +
                       shared_index_.size() * (sizeof(shared_param*) + sizeof(std::uint64_t));
        member.size += list_bytes(general_);
        for (T const& d : general_) {
            d.extract_mem_usage(member);
        }
    }

    // The position of the set's list, made on first use.
    std::uint64_t translate_shared_param_id(shared_param* shared) {
        auto const [entry, inserted] = shared_index_.emplace(shared, shared_lists_.size());
        if (inserted) {
            try {
                shared_lists_.push_back(std::make_unique<list_type>(csSharedChunk));
            } catch (...) {
                shared_index_.erase(entry);
                throw;
            }
        }
        return entry->second;
    }

    [[nodiscard]] list_type const& get_general_list() const { return general_; }
    [[nodiscard]] std::uint64_t get_num_shared_lists() const { return shared_lists_.size(); }
    [[nodiscard]] bool is_optimized() const { return optimized_; }

private:
    using chunk_type = osprey::chunk<T>;

    // The parallel walks split the chunks into runs with home threads (osprey/slot_parts.h),
    // so that each device is mostly visited on the same thread walk after walk.
    [[nodiscard]] static std::size_t part_count() { return osprey::slot_part_count(); }

    // after_part (if any) follows each part's visits on the part's thread.
    template <class Visit> void for_each_part(Visit const& visit, part_hook const& after_part) {
        std::size_t const parts = part_count();
        std::uint64_t const chunks = general_.chunk_count();
        osprey::for_each_slot_part(parts, [&](std::size_t part) {
            for (std::uint64_t c = part * chunks / parts; c < (part + 1) * chunks / parts; ++c) {
                visit(part, *general_.get_chunk(c));
            }
            if (after_part) {
                after_part(part);
            }
        });
    }

    // Hands the range to the visitor as runs of devices that lie side by side (the devices
    // of one chunk), in order.
    static void visit_runs(range_type const& range, std::string const& name,
                           device_visitor& visitor) {
        T* first = nullptr;
        osprey::chunk<T> const* run_chunk = nullptr;
        std::uint64_t count = 0;
        for (auto it = range.begin(); it != range.end(); ++it) {
            T* const d = it.get_current();
            if (count != 0 && it.get_chunk() == run_chunk && d == first + count) {
                ++count;
                continue;
            }
            if (count != 0) {
                visitor.visit_run(name, *first, count, sizeof(T));
            }
            first = d;
            run_chunk = it.get_chunk();
            count = 1;
        }
        if (count != 0) {
            visitor.visit_run(name, *first, count, sizeof(T));
        }
    }

    // The body of parallel_foreach: every piece calls the one visitor.
    struct container_apply_visitor {
        std::string const* name;
        device_visitor* visitor;

        void operator()(range_type const& range) const { visit_runs(range, *name, *visitor); }
    };

    // The body of parallel_foreach_return: each piece visits with its own reset copy. New
    // copies are made from the caller's visitor, which no piece runs or changes, so a split
    // never reads a copy another thread is writing.
    struct container_apply_visitor_return {
        container_apply_visitor_return(std::string const* walk_name, device_visitor* proto)
            : name(walk_name), prototype(proto) {
            start();
        }
        container_apply_visitor_return(container_apply_visitor_return& other, ::tbb::split)
            : name(other.name), prototype(other.prototype) {
            start();
        }

        void operator()(range_type const& range) { visit_runs(range, *name, *current); }
        void join(container_apply_visitor_return& other) {
            for (auto& copy : other.copies) {
                copies.push_back(std::move(copy));
            }
            other.copies.clear();
        }

        std::string const* name;
        device_visitor const* prototype;
        device_visitor* current = nullptr;
        visitor_copies copies;

    private:
        void start() {
            std::unique_ptr<device_visitor> copy = prototype->copy();
            copy->reset_return();
            current = copy.get();
            copies.push_back(std::move(copy));
        }
    };

    circuit::device& place(id const& device_id, expansion::device const& expanded,
                           shared_param* shared) {
        list_type& list = optimized_ || shared == nullptr
                              ? general_
                              : *shared_lists_[translate_shared_param_id(shared)];
        T* d = list.append();
        d->set_interned_type_name(get_interned_type_name());
        d->set_language(expanded.language);
        d->set_id(device_id);
        d->set_shared_param(shared);
        return *d;
    }

    static std::uint64_t list_bytes(list_type const& list) {
        std::uint64_t bytes = sizeof(list);
        for (auto const* c = list.first_chunk(); c != nullptr; c = c->get_next()) {
            bytes += sizeof(*c) + (c->data() != nullptr ? c->capacity() * sizeof(T) : 0);
        }
        return bytes;
    }

    std::vector<std::unique_ptr<list_type>> shared_lists_;
    std::map<shared_param*, std::uint64_t> shared_index_;
    list_type general_{csGeneralChunk};
    bool optimized_ = false;
};

// Makes the containers of one device class.
template <typename T> class GRANITE_CIRCUIT_FLATTENED_API factory : public factory_base {
public:
    [[nodiscard]] std::unique_ptr<container_base> create_container() const override {
        return std::make_unique<container<T>>(get_type_name());
    }
};

} // namespace granite::circuit::devices_impl

namespace granite::circuit {

template <typename T> void devices::register_device(std::string const& type) {
    register_device_factory(type, std::make_unique<devices_impl::factory<T>>());
}

} // namespace granite::circuit

// A small device container for the registry tests: devices with a shared set wait in a list
// of their own until compaction, as the real containers do, so that the registry's walks,
// compaction and removal can be seen at work. Walks are serial.
#pragma once

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/device_visitor.h"
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/devices_impl/container_base.h"
#include "granite/circuit/flattened/expansion/device.h"

#include <osprey/mem_info.h>

#include <granite/util/status.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit::test {

// The test devices never read the circuit they are given.
inline flattened& no_circuit() {
    // No flattened object is constructed here: the storage just gives the reference an address, so
    // the result may be passed along but not used.
    alignas(64) static unsigned char storage[64];
    return *reinterpret_cast<flattened*>(storage);
}

// Records what the container handed it: the expanded device's name and the extra values.
class recording_device : public device {
public:
    void init(expansion::device const& expanded, granite::status& status,
              flattened& /*circuit*/) override {
        expanded_name = expanded.name;
        // The model name "fail" is how a test makes init report an error. The device's name is
        // recorded before that, so it can be checked either way.
        if (expanded.model == "fail") {
            status.raise(granite::status::evError);
        }
    }
    void extra_init(expansion::device const& expanded, granite::status& status, flattened& circuit,
                    boost::any const& first) override {
        // Tells which overload was called; it stays 0 if none was.
        extras = 1;
        static_cast<void>(expanded), static_cast<void>(status), static_cast<void>(circuit);
        // The address shows whether the caller's own object came through uncopied. It is good only
        // as long as that object lives, so the value is copied as well.
        first_seen = &first;
        first_value = first;
    }
    // Records the number of values and nothing else: first_seen stays null here and in the
    // overload for three.
    void extra_init(expansion::device const& expanded, granite::status& status, flattened& circuit,
                    boost::any const& first, boost::any const& second) override {
        extras = 2;
        static_cast<void>(expanded), static_cast<void>(status), static_cast<void>(circuit);
        static_cast<void>(first), static_cast<void>(second);
    }
    void extra_init(expansion::device const& expanded, granite::status& status, flattened& circuit,
                    boost::any const& first, boost::any const& second,
                    boost::any const& third) override {
        extras = 3;
        static_cast<void>(expanded), static_cast<void>(status), static_cast<void>(circuit);
        static_cast<void>(first), static_cast<void>(second), static_cast<void>(third);
    }
    [[nodiscard]] std::string get_display_device_type() const override {
        return "TEST " + get_type_name();
    }

    std::string expanded_name;
    int extras = 0;
    boost::any const* first_seen = nullptr; // the one extra value as the device got it
    boost::any first_value;
};

// Devices in general_ are the ones that walks, size and removal see; those in waiting_ join them
// through optimize_devices. Both lists are deques, so appending a device leaves pointers to the
// earlier ones valid.
class small_container : public devices_impl::container_base {
public:
    using container_base::container_base;

    // The device is placed before init runs and stays in the container even if init raises an
    // error; the caller learns of that from the status. The returned pointer holds until
    // compaction or removal moves the device, and the maps those return give the new address.
    device* add_device(id const& device_id, expansion::device const& expanded, shared_param* shared,
                       granite::status& status, flattened& circuit) override {
        recording_device& d = place(device_id, expanded, shared);
        d.init(expanded, status, circuit);
        return &d;
    }
    device* add_device(id const& device_id, expansion::device const& expanded, shared_param* shared,
                       granite::status& status, flattened& circuit,
                       boost::any const& first) override {
        device* d = add_device(device_id, expanded, shared, status, circuit);
        // Runs after init whatever the status says, as the status is not looked at in between.
        d->extra_init(expanded, status, circuit, first);
        return d;
    }
    device* add_device(id const& device_id, expansion::device const& expanded, shared_param* shared,
                       granite::status& status, flattened& circuit, boost::any const& first,
                       boost::any const& second) override {
        device* d = add_device(device_id, expanded, shared, status, circuit);
        d->extra_init(expanded, status, circuit, first, second);
        return d;
    }
    device* add_device(id const& device_id, expansion::device const& expanded, shared_param* shared,
                       granite::status& status, flattened& circuit, boost::any const& first,
                       boost::any const& second, boost::any const& third) override {
        device* d = add_device(device_id, expanded, shared, status, circuit);
        d->extra_init(expanded, status, circuit, first, second, third);
        return d;
    }

    // The name is the caller's and goes to the visitor as given. Devices still waiting are not
    // visited.
    void foreach (std::string const& name, device_visitor & visitor) override {
        for (recording_device& d : general_) {
            visitor(name, d);
        }
    }
    void foreach (std::string const& name, device_const_visitor & visitor) const override {
        for (recording_device const& d : general_) {
            visitor(name, d);
        }
    }
    void parallel_foreach(std::string const& name, device_visitor& visitor) override {
        foreach (name, visitor)
            ;
    }
    void parallel_foreach_return(std::string const& name, device_visitor& visitor,
                                 visitor_copies& copies) override {
        // Two pieces, as a split would give, so that folding several copies is exercised.
        std::unique_ptr<device_visitor> first = visitor.copy();
        // Both copies are reset before they visit anything, so that neither starts from a result
        // the visitor already holds.
        first->reset_return();
        std::unique_ptr<device_visitor> second = visitor.copy();
        second->reset_return();
        std::size_t i = 0;
        // Devices alternate between the copies: of five, the first gets numbers 0, 2 and 4 and the
        // second 1 and 3. The visitor passed in sees none itself; the results are in the copies.
        for (recording_device& d : general_) {
            (i++ % 2 == 0 ? *first : *second)(name, d);
        }
        copies.push_back(std::move(first));
        // An empty container hands back one copy. With a single device the second copy is handed
        // back without having visited any, so folding meets that case too.
        if (!general_.empty()) {
            copies.push_back(std::move(second));
        }
    }
    device_map remove_devices(std::set<id> const& ids) override {
        // Every survivor is copied into a new store: all of them move.
        device_map moved;
        std::deque<recording_device> kept;
        for (recording_device const& d : general_) {
            if (ids.count(d.get_id()) == 0) {
                kept.push_back(d);
            }
        }
        std::vector<recording_device*> old;
        // Uses the same test and order as the loop above, so old[k] and the k-th kept copy are the
        // same device. With a, b, c and b removed, old holds a and c, and so does kept.
        for (recording_device& d : general_) {
            if (ids.count(d.get_id()) == 0) {
                old.push_back(&d);
            }
        }
        // Swapping deques leaves pointers to their elements valid, so the addresses in old now
        // refer to devices in kept.
        general_.swap(kept);
        for (std::size_t k = 0; k < old.size(); ++k) {
            // The old addresses serve as lookup keys only: those devices are destroyed with kept
            // on return. Removed devices have no entry.
            moved.emplace(old[k], &general_[k]);
        }
        return moved;
    }
    [[nodiscard]] std::uint64_t size() const override { return general_.size(); }
    // Appends the waiting devices to the general list and returns old address to new. Devices
    // already in general_ stay where they are and are not in the map, and a second call returns an
    // empty one.
    device_map optimize_devices() override {
        device_map moved;
        for (recording_device& d : waiting_) {
            general_.push_back(d);
            // The address stays good while the loop goes on, because push_back on a deque does not
            // move existing elements.
            moved[&d] = &general_.back();
        }
        // Destroys the originals, so from here on the map's keys must not be followed.
        waiting_.clear();
        // From now on place() puts devices with a shared set straight into the general list.
        optimized_ = true;
        return moved;
    }
    void extract_mem_usage(osprey::mem_info& report) const override {
        // Adds to the member named after the type, so containers of one type sum up. Each general
        // device is charged a fixed amount: three add 300.
        report.get_member(get_type_name()).size += sizeof(*this) + 100 * general_.size();
    }

    [[nodiscard]] std::deque<recording_device> const& devices() const { return general_; }

private:
    recording_device& place(id const& device_id, expansion::device const& expanded,
                            shared_param* shared) {
        // The condition covers both tests: a device goes to general_ if compaction has run or it
        // has no shared set, and otherwise waits.
        std::deque<recording_device>& list = optimized_ || shared == nullptr ? general_ : waiting_;
        list.emplace_back();
        recording_device& d = list.back();
        // Type, language, id and shared set are in place before the caller runs init, so init may
        // rely on them.
        d.set_type_name(get_type_name());
        d.set_language(expanded.language);
        d.set_id(device_id);
        d.set_shared_param(shared);
        return d;
    }

    std::deque<recording_device> general_;
    std::deque<recording_device> waiting_;
    bool optimized_ = false;
};

class small_factory : public devices_impl::factory_base {
public:
    [[nodiscard]] std::unique_ptr<devices_impl::container_base> create_container() const override {
        // The container gets the factory's type name, which place() then stamps on each device.
        return std::make_unique<small_container>(get_type_name());
    }
};

// Registers a type served by small containers.
inline void register_small_type(std::string const& type) {
    // The registry takes ownership of the factory. The call is static, so the type is not tied to
    // one devices object.
    devices::register_device_factory(type, std::make_unique<small_factory>());
}

} // namespace granite::circuit::test

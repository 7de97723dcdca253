// The interfaces through which the registry and the engine reach the devices of one device
// type in one circuit (the container) and create that container (the factory). Device plug-ins
// instantiate `container<T>` and `factory<T>` for their classes; nothing here knows a class.
//
// A container's life: `add_device` for every expanded device while the circuit is built,
// `optimize_devices` once after expansion, then any number of walks, `size`,
// `remove_devices` and `extract_mem_usage`; it dies with its circuit.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace boost {
class any;
}

namespace osprey {
class mem_info;
}

namespace granite {
class status;
}

namespace granite::circuit {

class device;
class device_visitor;
class device_const_visitor;
class flattened;
class shared_param;

namespace expansion {
class device;
}

namespace devices_impl {

class GRANITE_CIRCUIT_FLATTENED_API container_base {
public:
    // Old device address to new, as compaction moves devices.
    using device_map = std::map<circuit::device*, circuit::device*>;
    using visitor_copies = std::vector<std::unique_ptr<device_visitor>>;

    explicit container_base(std::string type_name = {});
    container_base(container_base const&) = delete;
    container_base& operator=(container_base const&) = delete;
    virtual ~container_base();

    // Creates, sets up (type name, language, id, shared set, then init and the extra_init of as
    // many values) and keeps a device; returns it, or null when none was created.
    virtual circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                        shared_param* shared, granite::status& status,
                                        flattened& circuit) = 0;
    virtual circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                        shared_param* shared, granite::status& status,
                                        flattened& circuit, boost::any const& first) = 0;
    virtual circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                        shared_param* shared, granite::status& status,
                                        flattened& circuit, boost::any const& first,
                                        boost::any const& second) = 0;
    virtual circuit::device* add_device(id const& device_id, expansion::device const& expanded,
                                        shared_param* shared, granite::status& status,
                                        flattened& circuit, boost::any const& first,
                                        boost::any const& second, boost::any const& third) = 0;

    // Every device in storage order, on the calling thread; `name` is passed to the visitor.
    virtual void foreach (std::string const& name, device_visitor & visitor) = 0;
    virtual void foreach (std::string const& name, device_const_visitor & visitor) const = 0;
    // Every device once, in parallel pieces that all call the one visitor.
    virtual void parallel_foreach(std::string const& name, device_visitor& visitor) = 0;
    // Every device once, in parallel pieces each with its own reset copy of the visitor; the
    // copies (at least one, also for no device) are appended to `copies`, which owns them.
    virtual void parallel_foreach_return(std::string const& name, device_visitor& visitor,
                                         visitor_copies& copies) = 0;
    // When the container's parallel walks visit its devices on the calling thread, visits them
    // as the one piece of parallel_foreach_return would, but with the visitor itself, and
    // answers true; otherwise visits nothing and answers false. A caller that resets the
    // visitor's result first and folds it afterwards spares the copy, a heap block taken and
    // given back at every walk (an evaluation of a small circuit makes one per device class).
    virtual bool visit_as_one_piece(std::string const& /*name*/, device_visitor& /*visitor*/) {
        return false;
    }

    // parallel_foreach and parallel_foreach_return with after_part(k) called once part k (of
    // the parts part_spans names) has visited its devices, on the thread that visited them,
    // while other threads may still visit other parts. True when every part's call was made;
    // false, with no call, when the walk visited on the calling thread (as these do).
    using part_hook = std::function<void(std::size_t)>;
    virtual bool parallel_foreach_after_parts(std::string const& name, device_visitor& visitor,
                                              part_hook const& after_part);
    virtual bool parallel_foreach_return_after_parts(std::string const& name,
                                                     device_visitor& visitor,
                                                     visitor_copies& copies,
                                                     part_hook const& after_part);

    // The storage of the devices the parallel walks visit and the part of the walk (0 up to
    // the thread count) that visits them, appended to `spans`; nothing for a container its
    // walks visit on the calling thread. Valid until devices are added or removed.
    struct device_span {
        void const* begin;
        void const* end;
        std::size_t part;
    };
    virtual void part_spans(std::vector<device_span>& /*spans*/) const {}

    // Drops the devices whose ids are in the set; returns where the devices that moved up
    // behind them went (old address to new), as optimize_devices does.
    virtual device_map remove_devices(std::set<id> const& ids) = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Compacts the devices into one list and returns the moves.
    virtual device_map optimize_devices() = 0;
    virtual void extract_mem_usage(osprey::mem_info& report) const = 0;

    [[nodiscard]] std::string const& get_type_name() const { return type_name_; }
    void set_type_name(std::string const& type_name);
    // The process's shared copy of the type name, which the container's devices point at.
    [[nodiscard]] std::string const& get_interned_type_name() const { return *interned_type_name_; }

private:
    std::string type_name_;
    std::string const* interned_type_name_;
};

class GRANITE_CIRCUIT_FLATTENED_API factory_base {
public:
    factory_base() = default;
    factory_base(factory_base const&) = delete;
    factory_base& operator=(factory_base const&) = delete;
    virtual ~factory_base();

    // A new empty container of the factory's type name, owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<container_base> create_container() const = 0;

    [[nodiscard]] std::string const& get_type_name() const { return type_name_; }
    void set_type_name(std::string const& type_name) { type_name_ = type_name; }

private:
    std::string type_name_;
};

} // namespace devices_impl
} // namespace granite::circuit

// The root class of every device of a flattened circuit. The device container of a device
// kind creates each device, sets the fields below (type name, id, shared parameter set,
// netlist language) and then calls `init`; device plug-ins derive from this class (through
// the engine's device base) and override the hooks they need.
//
// Hooks the circuit libraries call, with their base behaviour:
//   get_display_device_type   the type name                  (circuit report and summaries)
//   dump_report               writes nothing                 (the device's report line)
//   update_topology           nothing                        (after the graph changed)
//   check_topology            nothing                        (records the device's electrical
//                                                              role in the topology check)
//   get_reducer_device_type   reducer::evOther               (resistor 1, capacitor 2)
//   get_reducer_rc_val        0.0                            (ohms or farads)
// None of them fails. Devices are copied member by member when a container compacts itself,
// so a device class must stay default-constructible and copy-assignable.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/reducer/dev_type.h"

#include <granite/language/id.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>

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

class flattened;
class shared_param;

namespace expansion {
class device;
}

namespace topology {
class check;
class graph;
} // namespace topology

class GRANITE_CIRCUIT_FLATTENED_API device {
public:
    device() = default;
    device(device const&) = default;
    device& operator=(device const&) = default;

    // The display type: a copy of the type name.
    [[nodiscard]] virtual std::string get_display_device_type() const;

    // Sets the device up from its expanded record; reports problems by raising the status
    // (to 2 unless it is 3). Called once, right after the container set the fields below.
    virtual void init(expansion::device const& expanded, granite::status& status,
                      flattened& circuit) = 0;
    // Set-up with extra values, called after init by containers given them; the base does
    // nothing.
    virtual void extra_init(expansion::device const& expanded, granite::status& status,
                            flattened& circuit, boost::any const& first);
    virtual void extra_init(expansion::device const& expanded, granite::status& status,
                            flattened& circuit, boost::any const& first, boost::any const& second);
    virtual void extra_init(expansion::device const& expanded, granite::status& status,
                            flattened& circuit, boost::any const& first, boost::any const& second,
                            boost::any const& third);

    // Writes the device's own part of its circuit report line; the base writes nothing.
    virtual void dump_report(std::ostream& os) const;
    // Refreshes what the device keeps of the topology graph; the base does nothing.
    virtual void update_topology();
    // Enters the device's pin relations into the topology check; the base does nothing.
    virtual void check_topology(topology::graph const& graph, topology::check& check);
    // The device's kind for the RC reducer; the base is not reducible.
    [[nodiscard]] virtual reducer::et_dev_type get_reducer_device_type() const;
    // Resistance in ohms (resistor) or capacitance in farads (capacitor); 0.0 in the base.
    [[nodiscard]] virtual double get_reducer_rc_val() const;

    // Adds the device's bytes beyond its own object (the base: none, its type name is shared).
    virtual void extract_mem_usage(osprey::mem_info& report) const;
    // The size of the object itself; every device class returns the size of its own class.
    [[nodiscard]] virtual std::uint64_t get_self_size() const;

    virtual ~device();

    // Fields the container sets before init. The type name is kept once per kind for the
    // process (a large circuit has a device object per element, and a text in each was a
    // twentieth of a resistor); the device holds only its number among the process's kinds.
    // The first form looks the text up, the second takes one that `intern_type_name` gave.
    void set_type_name(std::string const& type_name);
    void set_interned_type_name(std::string const& interned) {
        // A container gives its devices one interned text after another: the last text's
        // number answers nearly every call without the lock.
        auto const address =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&interned));
        std::uint64_t const last = csLastKind.load(std::memory_order_relaxed);
        if ((last >> csNumberBits) == address) {
            type_index_ = static_cast<std::uint16_t>(last);
            return;
        }
        look_up_interned_type_name(interned);
    }
    // The process's one copy of a type name, made on first use; never freed or moved. Safe
    // from any thread. A process knows at most 65535 kinds (std::length_error beyond).
    [[nodiscard]] static std::string const& intern_type_name(std::string const& type_name);
    void set_id(id const& device_id) { id_ = device_id; }
    void set_shared_param(shared_param* shared) { shared_param_ = shared; }
    // Identifiers outside 16 bits (none is registered) raise std::out_of_range.
    void set_language(language::et_id language) {
        if (language < std::numeric_limits<std::int16_t>::min() ||
            language > std::numeric_limits<std::int16_t>::max()) {
            throw_language_out_of_range(language);
        }
        language_ = static_cast<std::int16_t>(language);
    }

    [[nodiscard]] std::string const& get_type_name() const {
        return type_index_ == 0 ? csNoTypeName
                                : *csKindTexts[type_index_].load(std::memory_order_acquire);
    }
    // The device's id; its name is the device's full hierarchical name.
    [[nodiscard]] id const& get_id() const { return id_; }
    [[nodiscard]] std::string_view get_name() const { return id_.get_name(); }
    // The shared (size-dependent) parameter set; null for a device without one.
    [[nodiscard]] shared_param* get_shared_param() const { return shared_param_; }
    // The netlist dialect the device was written in; evIdNone until the container sets it.
    [[nodiscard]] language::et_id get_language() const {
        return static_cast<language::et_id>(language_);
    }

private:
    static std::string const csNoTypeName; // empty: the name of a device no one named
    static constexpr unsigned csNumberBits = 16;
    static constexpr std::size_t csMostKinds = std::size_t{1} << csNumberBits;
    // The kinds' texts by number; number 0 is csNoTypeName. A slot is written once, under the
    // intern lock, before any device can hold its number, and read without it. Zero at start:
    // only the pages of the kinds in use are ever touched.
    static std::array<std::atomic<std::string const*>, csMostKinds> csKindTexts;
    // The last interned text given to set_interned_type_name and its number, in one word (the
    // text's address, below 2^48, above the number), so that any thread reads a matching pair.
    static std::atomic<std::uint64_t> csLastKind;

    void look_up_interned_type_name(std::string const& interned);
    [[noreturn]] static void throw_language_out_of_range(language::et_id language);

    // The language and the type name's number lie in the padding after the id's kind (a
    // large circuit has a device object per element).
    [[no_unique_address]] id id_;
    std::int16_t language_ = language::evIdNone;
    std::uint16_t type_index_ = 0; // 0: no type name given (the empty text)
    shared_param* shared_param_ = nullptr;
};

} // namespace granite::circuit

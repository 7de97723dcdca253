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

#include "granite/circuit/id.h"
#include "granite/circuit/reducer/dev_type.h"

#include <granite/language/id.h>

#include <cstdint>
#include <iosfwd>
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

class device {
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
    // twentieth of a resistor): the first form looks the text up, the second takes one that
    // `intern_type_name` gave.
    void set_type_name(std::string const& type_name) { type_name_ = &intern_type_name(type_name); }
    void set_interned_type_name(std::string const& interned) { type_name_ = &interned; }
    // The process's one copy of a type name, made on first use; never freed or moved. Safe
    // from any thread.
    [[nodiscard]] static std::string const& intern_type_name(std::string const& type_name);
    void set_id(id const& device_id) { id_ = device_id; }
    void set_shared_param(shared_param* shared) { shared_param_ = shared; }
    void set_language(language::et_id language) { language_ = language; }

    [[nodiscard]] std::string const& get_type_name() const { return *type_name_; }
    // The device's id; its name is the device's full hierarchical name.
    [[nodiscard]] id const& get_id() const { return id_; }
    [[nodiscard]] std::string_view get_name() const { return id_.get_name(); }
    // The shared (size-dependent) parameter set; null for a device without one.
    [[nodiscard]] shared_param* get_shared_param() const { return shared_param_; }
    // The netlist dialect the device was written in; evIdNone until the container sets it.
    [[nodiscard]] language::et_id get_language() const { return language_; }

private:
    static std::string const csNoTypeName; // empty: the name of a device no one named

    std::string const* type_name_ = &csNoTypeName;
    // The language lies in the padding after the id's kind (a large circuit has a device
    // object per element).
    [[no_unique_address]] id id_;
    language::et_id language_ = language::evIdNone;
    shared_param* shared_param_ = nullptr;
};

} // namespace granite::circuit

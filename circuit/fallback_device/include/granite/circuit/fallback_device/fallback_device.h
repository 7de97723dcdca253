// The fallback device kind "granite::fallback": the device registry sends every expanded device
// whose kind has no factory of its own to this kind's container, and answers model-table
// look-ups of such kinds with this kind's (empty) table. With both registered, a netlist of any
// device kinds expands into a complete flattened circuit without device plug-ins:
//
//   fallback_device::register_device();   // once per process, before any expansion
//   fallback_model::register_model();
//   ... expand ...                        // unknown kinds become fallback devices
//
// A fallback device keeps what the expander gave it (kind, model name, instance parameters,
// function part) without interpreting it, and reports it in the circuit's text report. Derived
// classes (the netlist tool's reducible resistor and capacitor) add answers, no data.
#pragma once

#include "granite/circuit/fallback_device/export.h"

#include <granite/circuit/flattened/device.h>
#include <granite/params/scope.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace granite::circuit::devices_impl {

class GRANITE_FALLBACK_DEVICE_API fallback_device : public circuit::device {
public:
    fallback_device();
    fallback_device(fallback_device const& other);
    // Every member, the base's included: containers copy devices when they compact or remove.
    fallback_device& operator=(fallback_device const& other);
    ~fallback_device() override;

    // Keeps the expanded device's kind, model name and function part, and (for a full device)
    // its instance parameters; the instance and first function scopes get the parameter scope
    // of the device's subcircuit as parent. A partial device keeps no instance parameters. A
    // record that is neither full nor partial, or a subcircuit the circuit does not hold
    // ("EXPANDER-64" on "granite/expander/error", naming the device), raises the status to 2;
    // the device stays in the circuit.
    void init(expansion::device const& expanded, granite::status& status,
              flattened& circuit) override;
    // "fallback - <kind> <model> <instance scope>", then " - function - <name> <first scope>
    // <second scope>" when the device has a function part; no line end.
    void dump_report(std::ostream& os) const override;
    // The bytes its scopes, texts and function part hold outside the object (the object itself
    // is the container's).
    void extract_mem_usage(osprey::mem_info& report) const override;
    [[nodiscard]] std::uint64_t get_self_size() const override;

    // Registers the kind "granite::fallback"; a second call throws duplicate_device_type.
    static void register_device();

    [[nodiscard]] granite::scope const& get_instance_scope() const { return instance_scope_; }
    // The function part's scopes and name; empty ones for a device without a function part.
    [[nodiscard]] granite::scope const& get_function_scope() const;
    [[nodiscard]] granite::scope const& get_function_model_scope() const;
    [[nodiscard]] std::string const& get_function_name() const;
    // The kind as the expander named it ("inductor"), which the registry did not know.
    [[nodiscard]] std::string const& get_device_type() const { return device_type_; }
    [[nodiscard]] std::string const& get_model_name() const { return model_name_; }

private:
    // Few devices have a function part (a source's waveform): it is held apart, so that the
    // many others do not carry two empty scopes each.
    struct function_part {
        granite::scope parameters;       // parent: the device's subcircuit scope
        granite::scope model_parameters; // no parent
        std::string name;
    };

    granite::scope instance_scope_;
    std::unique_ptr<function_part> function_; // null: no function part
    std::string device_type_;
    std::string model_name_;
};

// The empty model parameter table of "granite::fallback".
class GRANITE_FALLBACK_DEVICE_API fallback_model {
public:
    static void register_model();
};

} // namespace granite::circuit::devices_impl

// Findings of the topology check: each finding is a small record of the circuit ids involved
// and an optional text, and each finding class can send its finding as a numbered message on
// "granite/topology/warn" (print_warning) or "granite/topology/error" (print_error). Names in
// messages are the ids' printable names (the empty text for an id without a name).
//
// Stored results are plain `check_result` copies (a copy keeps the data, not the class), so
// printing a stored copy sends nothing; to print one, make the finding class from it:
//
//   for (check_result const& stored : results.get(check_results::dangling_net))
//       topo_dangling_net(stored).print_warning();      // TOPOLOGY-2
//
// A print operation that names the first id throws std::out_of_range for a finding without
// ids and sends nothing; the joined-name messages (TOPOLOGY-8, TOPOLOGY-18) send an empty
// text instead.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit::topology {

class GRANITE_CIRCUIT_FLATTENED_API check_result {
public:
    // Nearly every finding names one id (a circuit has a finding per unused placeholder
    // node): that one lies in the record itself, so a finding costs no allocation of its own.
    using id_list = boost::container::small_vector<circuit::id, 1>;

    check_result() = default;
    // Copies ids and text only: the copy of a derived finding is a plain check_result.
    check_result(check_result const& other) : ids_(other.ids_), text_(other.text_) {}
    // Moves ids and text: findings come by the thousand (one per unused placeholder node), and
    // their lists and maps would copy every one again as they grow.
    check_result(check_result&& other) noexcept
        : ids_(std::move(other.ids_)), text_(std::move(other.text_)) {}
    check_result& operator=(check_result const& other);
    check_result& operator=(check_result&& other) noexcept;
    virtual ~check_result();

    // Send the finding as a warning (error); the base sends nothing.
    virtual void print_warning() const;
    virtual void print_error() const;
    // Appends the id (topo_short_loop keeps a sorted set instead).
    virtual void add_id(circuit::id const& value);
    // Bytes: the text's capacity, an id per reserved place and the object itself.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;

    [[nodiscard]] id_list const& get_ids() const { return ids_; }
    [[nodiscard]] std::string const& get_text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }

protected:
    // The printable name of the id at the position; std::out_of_range beyond the ids.
    [[nodiscard]] std::string_view name_at(std::size_t position) const;
    // The name of every id, each followed by one blank.
    [[nodiscard]] std::string joined_names() const;

    id_list ids_;
    std::string text_;
};

// A net without connections, or a placeholder node no pin uses. TOPOLOGY-1 (net).
class GRANITE_CIRCUIT_FLATTENED_API topo_floating_net : public check_result {
public:
    topo_floating_net() = default;
    explicit topo_floating_net(circuit::id const& net_id);
    explicit topo_floating_net(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
};

// A net with a single device. TOPOLOGY-2 warning, TOPOLOGY-3 error (net).
class GRANITE_CIRCUIT_FLATTENED_API topo_dangling_net : public check_result {
public:
    topo_dangling_net() = default;
    explicit topo_dangling_net(circuit::id const& net_id);
    explicit topo_dangling_net(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// A net named with the letter O instead of the digit 0. TOPOLOGY-11 (no arguments).
class GRANITE_CIRCUIT_FLATTENED_API topo_onamed_net : public check_result {
public:
    topo_onamed_net() = default;
    explicit topo_onamed_net(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
};

// A device with every pin on one net: ids device, net. TOPOLOGY-4 (device, net).
class GRANITE_CIRCUIT_FLATTENED_API topo_shorted_device : public check_result {
public:
    topo_shorted_device() = default;
    explicit topo_shorted_device(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
};

// A net without a DC path to ground. TOPOLOGY-6 warning, TOPOLOGY-7 error (net).
class GRANITE_CIRCUIT_FLATTENED_API topo_dc_path : public check_result {
public:
    topo_dc_path() = default;
    explicit topo_dc_path(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// A loop of voltage-defined branches: its distinct devices in name order. TOPOLOGY-8 error
// (the names joined).
class GRANITE_CIRCUIT_FLATTENED_API topo_short_loop : public check_result {
public:
    topo_short_loop() = default;
    explicit topo_short_loop(check_result const& stored);
    void print_error() const override;
    // Inserts the id into the set (duplicates ignored) and rebuilds the ids from it.
    void add_id(circuit::id const& value) override;

private:
    std::set<circuit::id, circuit::id::less_than_value_type> unique_ids_;
};

// A voltage-defined branch (a voltage source, an inductor, a controlled source with a voltage
// output) with both ends on one net. TOPOLOGY-60 error (device, net).
class GRANITE_CIRCUIT_FLATTENED_API topo_shorted_branch : public check_result {
public:
    topo_shorted_branch() = default;
    explicit topo_shorted_branch(check_result const& stored) : check_result(stored) {}
    void print_error() const override;
};

// A net held at a constant voltage (ground included); information for the engine only.
class GRANITE_CIRCUIT_FLATTENED_API topo_dc_const : public check_result {
public:
    topo_dc_const() = default;
    explicit topo_dc_const(check_result const& stored) : check_result(stored) {}
};

// A net driven by a voltage source; information for the engine only.
class GRANITE_CIRCUIT_FLATTENED_API topo_vsrc_output : public check_result {
public:
    topo_vsrc_output() = default;
    explicit topo_vsrc_output(check_result const& stored) : check_result(stored) {}
};

// A net with no connection path to ground. TOPOLOGY-17 on either channel (net).
class GRANITE_CIRCUIT_FLATTENED_API topo_ground_path : public check_result {
public:
    topo_ground_path() = default;
    explicit topo_ground_path(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// Devices in series hanging from a dangling net, in walking order. TOPOLOGY-18 on either
// channel (the names joined).
class GRANITE_CIRCUIT_FLATTENED_API topo_dangling_chain : public check_result {
public:
    topo_dangling_chain() = default;
    explicit topo_dangling_chain(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// A digital net that reaches an analogue device: ids net, device. TOPOLOGY-19 on either
// channel (net, device). With the text csUndriven, a digital net no digital output drives:
// ids net, a device that reads it; TOPOLOGY-21 (net, device).
class GRANITE_CIRCUIT_FLATTENED_API topo_digital_net : public check_result {
public:
    static constexpr char const* csUndriven = "undriven";
    topo_digital_net() = default;
    explicit topo_digital_net(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// A dangling chain that ends at a branch other devices refer to: id the device, text the
// referring devices. TOPOLOGY-20 on either channel (device, text).
class GRANITE_CIRCUIT_FLATTENED_API topo_dangling_branch : public check_result {
public:
    topo_dangling_branch() = default;
    explicit topo_dangling_branch(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
    void print_error() const override;
};

// A junction that the fixed node voltages bias forward: the device is the first id, its text
// names the junction device's kind, which picks the message: "diode" TOPOLOGY-5, "bjt"
// TOPOLOGY-13, "mosfet" TOPOLOGY-14, "jfet" TOPOLOGY-15, any other kind TOPOLOGY-16 (device,
// kind). No check of this library finds one; a device's topology hook may add it.
class GRANITE_CIRCUIT_FLATTENED_API topo_forward_bias : public check_result {
public:
    topo_forward_bias() = default;
    topo_forward_bias(circuit::id const& device_id, std::string kind);
    explicit topo_forward_bias(check_result const& stored) : check_result(stored) {}
    void print_warning() const override;
};

} // namespace granite::circuit::topology

// What the digital kinds share as devices of the analog engine: their parameter store, the
// output stage, the input load, the node marks, the topology registration and the step bound.
//
// Output stage: each digital output drives its pin as an ideal voltage source to ground behind
// a branch node of its own, whose value is the logic value as a double (0, 1 or 2 V):
//
//   row (br, out, ground, 1)   column (out, ground, br, 1)   rhs single at br = value (source)
//   quartet (out, ground, out, ground, output load)
//
// All matrix entries are linear and constant; only the right-hand-side values move. The
// outputs never scale with source stepping: a level scaled by the ratio would read as another
// logic value. Digital nodes carry node type 15 (kept out of the truncation-error and KCL
// tests) and the pin nodes node type 1.
//
// Every transient starts with clean digital state: the kinds clear their queues, crossing
// state and schedules at the initial operating point of a transient (group "init_analysis"),
// and again at the accepted point at time 0 (which a run skipping its operating point also
// has), so that a second transient of a sweep never replays the first one's events.
//
// A continued transient takes its digital state back from the restart file: each kind writes
// one record (digital_record.h) of its queues, crossing state and schedule as they stood at the
// last accepted point, and a record that is missing, of another kind or shape, short or
// overlong is refused with "RESTART-4" (device name), the state then unchanged.
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/export.h"

#include <voltaic/devices/device.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

class DEVPACK_DIGITAL_API digital_device : public voltaic::devices::device {
public:
    digital_device(std::uint64_t n_double, std::uint64_t n_int, std::uint64_t n_text);

    // Parameters by identifier; an identifier beyond its kind's count raises std::out_of_range
    // ("bitset::test" when asked, "bitset::set" when stored with its given flag) and nothing
    // is stored.
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;

    // A digital device's matrix is constant: a full and a right-hand-side evaluation both
    // refresh the output values.
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    void reset_state() override;
    void init_analysis(voltaic::devices::device_input const& input) override;
    // The inputs of a digital device have no matrix entries by design: no warning.
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    // The rule of digital::pending_boundstep on next_event.
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;

    // Clears the state one transient leaves for the next.
    virtual void clear_run_state() = 0;

    // The restart record of restart_record(), read back by read_restart_record().
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;
    // The kind's record of its state at the last accepted point.
    [[nodiscard]] virtual std::string restart_record() const = 0;
    // Takes a record back; false (the state unchanged) when it is not a whole record of this
    // device's kind and shape.
    virtual bool read_restart_record(std::string const& record) = 0;

    // The node voltage at a position (0 for ground or an empty slot).
    [[nodiscard]] double voltage(double const* x, std::uint64_t position) const;

    // The time from the last accepted point (or check) to the next expected change; -1: none.
    double next_event = -1.0;

protected:
    // Registration helpers for the kinds.
    static void add_groups(char const* type, std::initializer_list<char const*> groups);

    // The output stage at (output pin, branch slot); nothing for an output on ground.
    void stamp_output(voltaic::solver::stamps& store, std::uint64_t out_position,
                      std::uint64_t branch_position, double* value, double* one, double* load);
    // The conductance from an analog input to ground.
    void stamp_input_load(voltaic::solver::stamps& store, std::uint64_t in_position, double* load);
    // The branch node of the output, named `local` within the device, at the slot; nothing
    // when the output pin is on ground or not connected.
    void make_branch_node(granite::circuit::flattened* circuit, std::uint64_t out_position,
                          std::uint64_t slot, std::string const& local);
    // Node type 15 (and with `nonlinear` node type 1) on the node at the position, if any.
    void mark_node(std::uint64_t position, bool digital, bool nonlinear);
    // Enters the device among the digital devices, ties every listed pin's net to ground in
    // both adjacency maps, enters the listed digital pins' nets as digital nets and the
    // driven pins' nets (its digital outputs) as driven ones.
    void register_topology(granite::circuit::topology::graph const& graph,
                           granite::circuit::topology::check& check,
                           std::vector<std::uint64_t> const& pins,
                           std::vector<std::uint64_t> const& digital_pins,
                           std::vector<std::uint64_t> const& driven_pins);

    std::vector<double> doubles_;
    std::vector<std::int32_t> ints_;
    std::vector<std::string> texts_;
    std::vector<bool> given_doubles_;
    std::vector<bool> given_ints_;
    std::vector<bool> given_texts_;
};

} // namespace voltaic::plugin::device

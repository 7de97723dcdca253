// Device visitors of the solver circuit's set-up and topology work. Each holds pointers to the
// caller's arguments (the caller keeps them alive for the walk) and calls one device
// operation; result visitors fold the answers (voltaic/devices/visitor_returns.h).
//
//   visitor                            device operation                 group, mode
//   preprocess_visitor                 preprocess                       all devices, serial
//   internal_nodes_visitor             create_internal_nodes            all devices, serial
//   get_unneeded_pins_visitor          get_unneeded_pins                all devices, serial
//   stamps_visitor                     node clean-up, get_stamp,        all devices, serial
//                                      check_nodes
//   check_fatal_visitor                check_fatal                      "check_fatal", serial
//   check_pnjunc_visitor               check_pnjunc                     "check_pnjunc", serial
//   fixed_bias_visitor                 get_fixed_bias                   "vsource", "diode", serial
//   link_device_visitor                link_device                      "nonlinear", serial
//   create_id_flag_map_visitor         create_id_flag_map               "stick_slip", serial
//   remove_invalid_stamps_visitor      remove_invalid_stamps            all devices, parallel
//   capacitance_table_visitor          build_capacitance_table          "dynamic", copies
//   get_nodes_visitor                  get_nodes                        all devices, serial
//   ic_visitor                         get_initial_conditions           "initial_value"/"nodeset"
//   device_stats_visitor               get_stats                        all devices, serial
//   clear_memory_visitor               clear_memory                     all devices, serial
//   apply_param_change_visitor         apply_param_change               all devices, copies
//   reset_instance_parameters_visitor  reset_instance_parameters        (no engine operation)
//   apply_multiplicity_linear_visitor  apply_multiplicity_linear        (no engine operation)
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/devices/visitor_shapes.h"

#include "voltaic/circuit/capacitance_table.h"

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace granite::circuit {
class flattened;
}

namespace voltaic::solver {
class initial_values;
class stamps;

// The registry's fold of capacitance tables from visitor copies.
inline void merge_visitor_return(capacitance_table& into, capacitance_table const& copy) {
    into += copy;
}
} // namespace voltaic::solver

namespace voltaic::devices {

class nodes;

class VOLTAIC_SOLVER_API preprocess_visitor
    : public result_visitor<preprocess_visitor, all_true_return> {
public:
    preprocess_visitor(double kelvin, granite::circuit::flattened* c)
        : temperature(kelvin), circuit(c) {}
    void operator()(granite::circuit::device& d) override;
    double temperature;
    granite::circuit::flattened* circuit;
};

class VOLTAIC_SOLVER_API internal_nodes_visitor : public basic_visitor<internal_nodes_visitor> {
public:
    explicit internal_nodes_visitor(granite::circuit::flattened* c) : circuit(c) {}
    void operator()(granite::circuit::device& d) override;
    granite::circuit::flattened* circuit;
};

class VOLTAIC_SOLVER_API get_unneeded_pins_visitor
    : public result_visitor<get_unneeded_pins_visitor, unneeded_pins_return> {
public:
    void operator()(granite::circuit::device& d) override;
};

// Before get_stamp: drops the placeholder nodes still in the device's node list and rebuilds
// the index list from the remaining nodes (an empty slot keeps index 0); after it, check_nodes
// whatever get_stamp answered.
class VOLTAIC_SOLVER_API stamps_visitor : public result_visitor<stamps_visitor, all_true_return> {
public:
    stamps_visitor(solver::stamps& s, granite::circuit::flattened* c) : store(&s), circuit(c) {}
    void operator()(granite::circuit::device& d) override;
    solver::stamps* store;
    granite::circuit::flattened* circuit;
};

class VOLTAIC_SOLVER_API check_fatal_visitor
    : public result_visitor<check_fatal_visitor, all_true_return> {
public:
    void operator()(granite::circuit::device& d) override;
};

class VOLTAIC_SOLVER_API check_pnjunc_visitor : public basic_visitor<check_pnjunc_visitor> {
public:
    explicit check_pnjunc_visitor(std::map<granite::circuit::id, double>& j) : junctions(&j) {}
    void operator()(granite::circuit::device& d) override;
    std::map<granite::circuit::id, double>* junctions;
};

class VOLTAIC_SOLVER_API fixed_bias_visitor : public basic_visitor<fixed_bias_visitor> {
public:
    fixed_bias_visitor(std::map<granite::circuit::id, double>& b, std::int32_t& n)
        : bias(&b), count(&n) {}
    void operator()(granite::circuit::device& d) override;
    std::map<granite::circuit::id, double>* bias;
    std::int32_t* count;
};

class VOLTAIC_SOLVER_API link_device_visitor : public basic_visitor<link_device_visitor> {
public:
    explicit link_device_visitor(std::vector<std::pair<std::uint64_t, granite::circuit::id>>& l)
        : links(&l) {}
    void operator()(granite::circuit::device& d) override;
    std::vector<std::pair<std::uint64_t, granite::circuit::id>>* links;
};

class VOLTAIC_SOLVER_API create_id_flag_map_visitor
    : public basic_visitor<create_id_flag_map_visitor> {
public:
    explicit create_id_flag_map_visitor(device::id_flag_map& m) : flags_by_id(&m) {}
    void operator()(granite::circuit::device& d) override;
    device::id_flag_map* flags_by_id;
};

using remove_invalid_stamps_visitor = plain_visitor<&device::remove_invalid_stamps>;

class VOLTAIC_SOLVER_API capacitance_table_visitor
    : public result_visitor<capacitance_table_visitor, solver::capacitance_table> {
public:
    void operator()(granite::circuit::device& d) override;
};

class VOLTAIC_SOLVER_API get_nodes_visitor : public basic_visitor<get_nodes_visitor> {
public:
    explicit get_nodes_visitor(nodes& n) : marks(&n) {}
    void operator()(granite::circuit::device& d) override;
    nodes* marks;
};

class VOLTAIC_SOLVER_API ic_visitor : public basic_visitor<ic_visitor> {
public:
    explicit ic_visitor(solver::initial_values& v) : values(&v) {}
    void operator()(granite::circuit::device& d) override;
    solver::initial_values* values;
};

class VOLTAIC_SOLVER_API device_stats_visitor : public basic_visitor<device_stats_visitor> {
public:
    explicit device_stats_visitor(device_stats& s) : stats(&s) {}
    void operator()(granite::circuit::device& d) override;
    device_stats* stats;
};

using clear_memory_visitor = plain_visitor<&device::clear_memory>;

// Every device preprocesses again when `changed` (a new temperature, a forced change); with
// `cards_changed` (the model cards were extracted again) every device bound to a card does,
// since what it derived from the card's old values is stale; the others only when their own
// parameters changed.
class VOLTAIC_SOLVER_API apply_param_change_visitor
    : public result_visitor<apply_param_change_visitor, all_true_return> {
public:
    apply_param_change_visitor(granite::circuit::flattened* c, double kelvin, bool force,
                               bool cards = false)
        : circuit(c), temperature(kelvin), changed(force), cards_changed(cards) {}
    void operator()(granite::circuit::device& d) override;
    granite::circuit::flattened* circuit;
    double temperature;
    bool changed;
    bool cards_changed;
};

class VOLTAIC_SOLVER_API reset_instance_parameters_visitor
    : public basic_visitor<reset_instance_parameters_visitor> {
public:
    explicit reset_instance_parameters_visitor(granite::circuit::flattened* c) : circuit(c) {}
    void operator()(granite::circuit::device& d) override;
    granite::circuit::flattened* circuit;
};

class VOLTAIC_SOLVER_API apply_multiplicity_linear_visitor
    : public basic_visitor<apply_multiplicity_linear_visitor> {
public:
    void operator()(granite::circuit::device& d) override;
};

} // namespace voltaic::devices

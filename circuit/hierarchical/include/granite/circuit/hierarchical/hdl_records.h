// The smaller hardware-description records: parameter sets and connect rules found in HDL
// files, the connect-module and control settings a netlist gives, and a placeholder for a
// co-simulation interface.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace granite::circuit::hierarchy {

// A named variant of a module.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_paramset {
public:
    hdl_paramset() = default;
    explicit hdl_paramset(std::string paramset_name) : name(std::move(paramset_name)) {}
    hdl_paramset(hdl_paramset const&) = default;
    hdl_paramset& operator=(hdl_paramset const&) = default;
    virtual ~hdl_paramset();

    // Empties name, module, key and file; the file key stays.
    void clear();
    // Name, module and file.
    void copy_data(hdl_paramset const& other);
    // All five fields.
    void clone(hdl_paramset const& other);

    std::string name;
    std::string module; // the module it is a variant of
    std::string key;
    std::string file;
    std::string file_key;
};

// A Verilog-AMS connect-rules declaration.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_connect_rules {
public:
    hdl_connect_rules() = default;
    explicit hdl_connect_rules(std::string rules_name) : name(std::move(rules_name)) {}
    hdl_connect_rules(hdl_connect_rules const&) = default;
    hdl_connect_rules& operator=(hdl_connect_rules const&) = default;
    virtual ~hdl_connect_rules();

    // Empties name, key and file; the file key stays.
    void clear();
    void clone(hdl_connect_rules const& other);

    std::string name;
    std::string key;
    std::string file;
    std::string file_key;
};

// The connect-module settings of a netlist: the connect module's parameters and its type.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_connect_module {
public:
    ~hdl_connect_module();

    granite::scope parameters;
    std::string type;
    bool type_given = false;
};

// One hardware-description control statement.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_control {
public:
    hdl_control() = default;
    hdl_control(hdl_control const&) = default;
    hdl_control& operator=(hdl_control const&) = default;
    ~hdl_control();

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::list<std::string> high_set; // high supply nets
    std::list<std::string> low_set;
    std::unordered_map<std::string, std::string> high_map; // named high supplies
    std::unordered_map<std::string, std::string> low_map;
    std::string name;
    std::string instance;
    std::string default_high;
    std::string default_low;
    std::string digital_wrapper;
};

// An empty co-simulation interface slot; nothing creates or calls it.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_dummy_sim_interface {
public:
    hdl_dummy_sim_interface() = default;
    ~hdl_dummy_sim_interface();

    void init() {}
    hdl_dummy_sim_interface* get_sim_interface() { return this; }

    std::int32_t value = 0;
};

} // namespace granite::circuit::hierarchy

// The settings of one RC network reduction. A caller derives from `config` and returns its own
// values; the base returns the defaults noted below. The engine reads the switches and values
// when it runs (granite/circuit/flattened/reducer/engine.h).
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstdint>
#include <vector>

namespace granite::circuit::reducer {

class GRANITE_CIRCUIT_FLATTENED_API config {
public:
    config() = default;
    config(config const&) = default;
    config& operator=(config const&) = default;
    virtual ~config();

    // Largest degree for the time-constant elimination; the flow passes 10 itself. Default 10.
    [[nodiscard]] virtual std::uint64_t get_max_deg() const;
    // Highest and lowest frequency of interest (hertz) of the time-constant elimination.
    // Defaults 1e10 and 1000.
    [[nodiscard]] virtual double get_fmax() const;
    [[nodiscard]] virtual double get_fmin() const;
    // Both tolerances of the time-constant elimination. Default 1.
    [[nodiscard]] virtual double get_tol() const;
    // Conductances (siemens) below which a resistor is opened, above which one is shorted.
    // Defaults 1e-15 and 1e15.
    [[nodiscard]] virtual double get_gmin_val() const;
    [[nodiscard]] virtual double get_gmax_val() const;

    // The steps of the flow; all default to true.
    [[nodiscard]] virtual bool get_parallel_merging_flag() const;
    [[nodiscard]] virtual bool get_dangling_node_remove_flag() const;
    // Pure-resistor (pure-capacitor) elimination; runs only with the pure RC switch on too.
    [[nodiscard]] virtual bool get_r_only_reduction_flag() const;
    [[nodiscard]] virtual bool get_c_only_reduction_flag() const;
    [[nodiscard]] virtual bool get_pure_rc_reduction_flag() const;
    [[nodiscard]] virtual bool get_gmin_operation_flag() const;
    [[nodiscard]] virtual bool get_gmax_operation_flag() const;
    [[nodiscard]] virtual bool get_rc_reduction_flag() const;
    // Whether the locked nets (devices) apply; default false. A configuration that switches
    // one on returns its list from the matching getter below.
    [[nodiscard]] virtual bool get_locked_net_flag() const;
    [[nodiscard]] virtual bool get_locked_dev_flag() const;
    // The locked nets (devices); null by default.
    [[nodiscard]] virtual std::vector<circuit::id> const* get_locked_net_list_ptr() const;
    [[nodiscard]] virtual std::vector<circuit::id> const* get_locked_dev_list_ptr() const;
};

// A configuration that returns stored values, the base defaults until changed.
class GRANITE_CIRCUIT_FLATTENED_API value_config : public config {
public:
    // The settings both callers of the reducer use: parallel merging, dangling-node removal and
    // pure RC elimination on, every other step off, default values, no locks.
    [[nodiscard]] static value_config standard();

    [[nodiscard]] std::uint64_t get_max_deg() const override { return max_deg; }
    [[nodiscard]] double get_fmax() const override { return fmax; }
    [[nodiscard]] double get_fmin() const override { return fmin; }
    [[nodiscard]] double get_tol() const override { return tol; }
    [[nodiscard]] double get_gmin_val() const override { return gmin; }
    [[nodiscard]] double get_gmax_val() const override { return gmax; }
    [[nodiscard]] bool get_parallel_merging_flag() const override { return parallel_merging; }
    [[nodiscard]] bool get_dangling_node_remove_flag() const override {
        return dangling_node_remove;
    }
    [[nodiscard]] bool get_r_only_reduction_flag() const override { return r_only_reduction; }
    [[nodiscard]] bool get_c_only_reduction_flag() const override { return c_only_reduction; }
    [[nodiscard]] bool get_pure_rc_reduction_flag() const override { return pure_rc_reduction; }
    [[nodiscard]] bool get_gmin_operation_flag() const override { return gmin_operation; }
    [[nodiscard]] bool get_gmax_operation_flag() const override { return gmax_operation; }
    [[nodiscard]] bool get_rc_reduction_flag() const override { return rc_reduction; }
    [[nodiscard]] bool get_locked_net_flag() const override { return locked_net; }
    [[nodiscard]] bool get_locked_dev_flag() const override { return locked_dev; }
    [[nodiscard]] std::vector<circuit::id> const* get_locked_net_list_ptr() const override {
        return &locked_nets;
    }
    [[nodiscard]] std::vector<circuit::id> const* get_locked_dev_list_ptr() const override {
        return &locked_devices;
    }

    std::uint64_t max_deg = 10;
    double fmax = 1e10;   // hertz
    double fmin = 1000.0; // hertz
    double tol = 1.0;
    double gmin = 1e-15; // siemens
    double gmax = 1e15;  // siemens
    bool parallel_merging = true;
    bool dangling_node_remove = true;
    bool r_only_reduction = true;
    bool c_only_reduction = true;
    bool pure_rc_reduction = true;
    bool gmin_operation = true;
    bool gmax_operation = true;
    bool rc_reduction = true;
    bool locked_net = false;
    bool locked_dev = false;
    std::vector<circuit::id> locked_nets;
    std::vector<circuit::id> locked_devices;
};

} // namespace granite::circuit::reducer

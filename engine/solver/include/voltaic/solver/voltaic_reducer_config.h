// The solver's settings of the RC network reduction: fixed values the reduction engine of the
// flattened circuit library reads through its configuration interface. Only pure RC networks
// are reduced, with parallel merging and dangling-node removal; nothing is locked.
#pragma once

#include "granite/circuit/flattened/reducer/config.h"
#include "voltaic/base/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::solver {

// Each getter hands back one public field unchanged, read at the moment of the call, so a caller
// adjusts the reduction by assigning fields on the object before passing it on. The fields do not
// influence one another: setting locked_nets, for example, leaves locked_net_list null until it is
// assigned too.
class VOLTAIC_SOLVER_API voltaic_reducer_config : public granite::circuit::reducer::config {
public:
    [[nodiscard]] std::uint64_t get_max_deg() const override { return max_degree; }
    [[nodiscard]] double get_fmax() const override { return fmax; }
    [[nodiscard]] double get_fmin() const override { return fmin; }
    [[nodiscard]] double get_tol() const override { return tolerance; }
    [[nodiscard]] double get_gmin_val() const override { return gmin; }
    [[nodiscard]] double get_gmax_val() const override { return gmax; }
    [[nodiscard]] bool get_parallel_merging_flag() const override { return parallel_merging; }
    [[nodiscard]] bool get_dangling_node_remove_flag() const override {
        return dangling_node_removal;
    }
    [[nodiscard]] bool get_r_only_reduction_flag() const override { return r_only_reduction; }
    [[nodiscard]] bool get_c_only_reduction_flag() const override { return c_only_reduction; }
    [[nodiscard]] bool get_pure_rc_reduction_flag() const override { return pure_rc_reduction; }
    [[nodiscard]] bool get_gmin_operation_flag() const override { return gmin_operation; }
    [[nodiscard]] bool get_gmax_operation_flag() const override { return gmax_operation; }
    [[nodiscard]] bool get_rc_reduction_flag() const override { return rc_reduction; }
    [[nodiscard]] bool get_locked_net_flag() const override { return locked_nets; }
    [[nodiscard]] bool get_locked_dev_flag() const override { return locked_devices; }
    // The list is lent, not handed over: the pointer is null by default, and a vector assigned to
    // the field has to outlive its use through this getter.
    [[nodiscard]] std::vector<granite::circuit::id> const*
    get_locked_net_list_ptr() const override {
        return locked_net_list;
    }
    [[nodiscard]] std::vector<granite::circuit::id> const*
    get_locked_dev_list_ptr() const override {
        return locked_device_list;
    }

    std::uint64_t max_degree = 10;
    // With fmin below, the default band runs from 1 kHz to 10 GHz, seven decades.
    double fmax = 1e10;   // Hz
    double fmin = 1000.0; // Hz
    double tolerance = 1.0;
    // As resistances the two limits are 1e15 ohm for gmin and 1e-15 ohm for gmax. Both are
    // reported even while gmin_operation and gmax_operation are false, as they are by default.
    double gmin = 1e-15; // S
    double gmax = 1e15;  // S
    bool parallel_merging = true;
    bool dangling_node_removal = true;
    bool r_only_reduction = false;
    bool c_only_reduction = false;
    bool pure_rc_reduction = true;
    bool gmin_operation = false;
    bool gmax_operation = false;
    bool rc_reduction = false;
    bool locked_nets = false;
    bool locked_devices = false;
    // Neither list is owned: copying the configuration copies the pointers, so both copies then
    // refer to the same vectors.
    std::vector<granite::circuit::id> const* locked_net_list = nullptr;
    std::vector<granite::circuit::id> const* locked_device_list = nullptr;
};

} // namespace voltaic::solver

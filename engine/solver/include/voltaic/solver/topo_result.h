// The solver's topology findings: one record per finding that the topology checker keeps
// (at most one per net and one per device), printed by the class of its type, and the six
// finding classes of the solver itself. The other types print through the flattened
// circuit's own finding classes.
//
//   topo_result r(stored, topo_result::isolated_net, topo_result::error, topo_result::remove, 7);
//   r.print();   // "TOPOLOGY-52.2" with the net's name on "vlt/error"
#pragma once

#include "granite/circuit/flattened/topology/check_result.h"
#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API topo_result {
public:
    enum et_type : std::int32_t {
        floating_net = 0, // nets (first id) ...
        dangling_net = 1,
        dc_path = 2,
        ground_path = 3,
        isolated_net = 4,
        dangling_net_after_prune = 5,
        hdl_dangling = 6,
        hdl_dcpath = 7,
        shorted_device = 8, // ... devices (first id)
        dangling_chain = 9,
        pruned_device = 10,
        isolated_device = 11,
    };
    enum et_print_flag : std::uint32_t {
        warning = 0,
        warning_no_action = 1, // only the pruned and isolated devices have such a form
        error = 2,
        silent = 3,
    };
    // What the checker's post-processing does with the net or device; see the checker.
    enum et_action_flag : std::uint32_t { action_0 = 0, action_1 = 1, action_2 = 2 };

    topo_result() = default;
    topo_result(granite::circuit::topology::check_result const& result, et_type type,
                et_print_flag print_flag, et_action_flag action_flag, std::uint64_t priority);

    // Sends the finding through the class of its type, as the print flag says. A type
    // above 11 prints nothing.
    void print() const;

    granite::circuit::topology::check_result result;
    et_type type = floating_net;
    et_print_flag print_flag = silent;
    et_action_flag action_flag = action_2;
    std::uint64_t priority = 0;
};

// A net of hardware-description instances without a DC path: "HDL-20" (net).
class VOLTAIC_SOLVER_API topo_hdl_dcpath : public granite::circuit::topology::check_result {
public:
    explicit topo_hdl_dcpath(check_result const& stored) : check_result(stored) {}
    ~topo_hdl_dcpath() override;
    void print_warning() const override;
    void print_error() const override;
};

// A dangling net of hardware-description instances: "HDL-19" (net).
class VOLTAIC_SOLVER_API topo_hdl_dangling : public granite::circuit::topology::check_result {
public:
    explicit topo_hdl_dangling(check_result const& stored) : check_result(stored) {}
    ~topo_hdl_dangling() override;
    void print_warning() const override;
    void print_error() const override;
};

// A net cut off from the rest of the circuit: "TOPOLOGY-52.1" warning, "TOPOLOGY-52.2" error.
class VOLTAIC_SOLVER_API topo_isolated_net : public granite::circuit::topology::check_result {
public:
    explicit topo_isolated_net(check_result const& stored) : check_result(stored) {}
    ~topo_isolated_net() override;
    void print_warning() const override;
    void print_error() const override;
};

// Devices pruned as a dangling chain: "TOPOLOGY-50", or "TOPOLOGY-58" when nothing is done
// about them; the text names every device, each followed by a blank.
class VOLTAIC_SOLVER_API topo_pruned_device : public granite::circuit::topology::check_result {
public:
    explicit topo_pruned_device(check_result const& stored) : check_result(stored) {}
    ~topo_pruned_device() override;
    void print_warning() const override;
    void print_error() const override;
    void print_warning_no_action() const;
};

// A device on an isolated net: "TOPOLOGY-53", or "TOPOLOGY-57" when it is left in place.
class VOLTAIC_SOLVER_API topo_isolated_device : public granite::circuit::topology::check_result {
public:
    explicit topo_isolated_device(check_result const& stored) : check_result(stored) {}
    ~topo_isolated_device() override;
    void print_warning() const override;
    void print_error() const override;
    void print_warning_no_action() const;
};

// A net left dangling once the chains hanging from it were pruned: "TOPOLOGY-51" (net).
class VOLTAIC_SOLVER_API topo_dangling_net_after_prune
    : public granite::circuit::topology::check_result {
public:
    explicit topo_dangling_net_after_prune(check_result const& stored) : check_result(stored) {}
    ~topo_dangling_net_after_prune() override;
    void print_warning() const override;
    void print_error() const override;
};

} // namespace voltaic::solver

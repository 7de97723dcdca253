// A current-controlled device (current-controlled current source or switch) whose controlling
// voltage source it loads: the controlled device is the first id, the controlling source the
// second. The devices' topology hooks add it under finding kind 5; TOPOLOGY-9 warning.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/topology/check_result.h"

namespace granite::circuit::topology {

class GRANITE_CIRCUIT_FLATTENED_API topo_cccs_load : public check_result {
public:
    topo_cccs_load() = default;
    topo_cccs_load(circuit::id const& controlled, circuit::id const& controlling);
    explicit topo_cccs_load(check_result const& stored) : check_result(stored) {}
    // The two names (the first again when there is only one); a finding without ids throws
    // std::out_of_range and sends nothing.
    void print_warning() const override;
};

} // namespace granite::circuit::topology

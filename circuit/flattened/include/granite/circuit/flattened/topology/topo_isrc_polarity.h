// A current source whose connection looks reversed: the source is the finding's one id. The
// current source's topology hook adds it under finding kind 6; TOPOLOGY-10 warning.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/topology/check_result.h"

namespace granite::circuit::topology {

class GRANITE_CIRCUIT_FLATTENED_API topo_isrc_polarity : public check_result {
public:
    topo_isrc_polarity() = default;
    explicit topo_isrc_polarity(circuit::id const& source);
    explicit topo_isrc_polarity(check_result const& stored) : check_result(stored) {}
    // The source's name; a finding without an id throws std::out_of_range and sends nothing.
    void print_warning() const override;
};

} // namespace granite::circuit::topology

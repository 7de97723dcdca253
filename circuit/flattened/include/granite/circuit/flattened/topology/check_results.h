// The findings of one topology check, by type. Every result is stored as a plain
// `check_result` copy (granite/circuit/flattened/topology/check_result.h); results of one type keep
// the order in which they were added.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/topology/check_result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace granite::circuit::topology {

class GRANITE_CIRCUIT_FLATTENED_API check_results {
public:
    enum et_type : std::int32_t {
        floating_net = 0,
        dangling_net = 1,
        onamed_net = 2,
        shorted_device = 3,
        forward_pnjunc = 4, // read by the engine; no check of this library adds it
        cccs_load = 5,      // added by the current-controlled sources' topology hooks
        isrc_polarity = 6,  // added by the current source's topology hook
        dc_path = 7,
        short_loop = 8,
        dc_const = 9,
        vsrc_output = 10,
        ground_path = 11,
        dangling_chain = 12,
        digital_net = 13,
        dangling_branch = 14,
        shorted_branch = 15,
    };
    using result_list = std::vector<check_result>;
    using result_map = std::map<et_type, result_list>;

    // Appends a plain copy of the result under its type.
    void add_result(et_type type, check_result const& result);
    // The same for a finding made for the call: its ids and text are moved in.
    void add_result(et_type type, check_result&& result);

    // Room for that many more results of the type, which are to be added next; nothing for
    // none.
    void reserve(et_type type, std::size_t count);

    [[nodiscard]] result_map const& get_results() const { return results_; }
    // The results of one type; an empty list when there are none.
    [[nodiscard]] result_list const& get(et_type type) const;
    [[nodiscard]] bool has(et_type type) const { return results_.count(type) != 0; }

    // Per type: the key, a result record per reserved place and each result's own estimate.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    result_map results_;
};

} // namespace granite::circuit::topology

// The outcome record of a Newton run (voltaic::newton::newton_status) and the failure records
// it keeps.
#pragma once

#include "voltaic/base/export.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>

namespace voltaic::newton {

// Failure kinds, printed by the diagnostics as "kcl", "update", "lte", "Solution", "round";
// 5 (an entry of the best-solution history), 6 (none yet) and others print as "unknown".
enum et_fail_kind : std::int32_t {
    fail_kcl = 0,
    fail_update = 1,
    fail_lte = 2,
    fail_solution = 3,
    fail_round = 4,
    fail_best = 5,
    fail_none = 6,
};

struct VOLTAIC_SOLVER_API fail_node {
    std::int32_t kind = fail_none;
    std::uint64_t node = 0; // equation index
    std::uint64_t iteration = 0;
    double value = 0.0;
    double reference = 0.0;
};

// Orders failure records by node alone.
inline bool operator<(fail_node const& a, fail_node const& b) {
    return a.node < b.node;
}

// Orders failure records by ascending value.
struct VOLTAIC_SOLVER_API abs_sort {
    bool operator()(fail_node const& a, fail_node const& b) const { return a.value < b.value; }
};

class VOLTAIC_SOLVER_API newton_status {
public:
    // Outcome bits of `flags`; converged means update, KCL and sanity all set.
    enum et_flag : std::uint32_t {
        update_ok = 0x01,
        kcl_ok = 0x02,
        solution_sane = 0x04,
        lte_ok = 0x08,
        finite = 0x10,
        devices_current = 0x20,
        ams_done = 0x40,
        solve_usable = 0x80,
    };
    // Bit 0 of `flags2`: a device reported evBeenLimited in a transient evaluation.
    static constexpr std::uint32_t been_limited = 0x01;

    newton_status() = default;
    newton_status(newton_status const&) = default;
    newton_status& operator=(newton_status const&) = default;
    virtual ~newton_status() = default;

    // Counts one iteration under the latest failure kind (kinds outside 0..6 are not counted).
    void count_kind();

    std::uint64_t history_capacity = 30;
    std::uint32_t flags = 0;
    std::uint32_t flags2 = 0;
    std::deque<fail_node> failure_history; // oldest first
    std::uint64_t fail_node_index = 0;
    std::int32_t fail_kind = fail_none;
    double fail_value = 0.0;
    std::array<std::uint64_t, 7> kind_counts{};
    std::map<fail_node, std::uint64_t> node_fail_counts;
    std::deque<fail_node> best_history; // smallest value first
};

} // namespace voltaic::newton

// Sub-tolerances: convergence tolerances of their own for chosen nodes (by a name pattern or
// the nodes of a subcircuit's instances), as absolute values or ratios to the global ones.
//
//   subtols statements;                    // one parameter scope per statement
//   subtol& s = circuit's sub-tolerances;  // node index -> its settings
//   if (!s.setup(statements, &flattened)) ... // SUBTOL-1 sent; the set-up fails
//   s.apply_subtol(node_upd_checker, subtol::evVoltage);   // at the start of a transient
//
// Statements that select the same node are merged while they give different parameters; a
// parameter given twice for one node is a conflict ("SUBTOL-3").
#pragma once

#include "voltaic/analyses/params.h"
#include "voltaic/base/export.h"

#include "granite/params/scope.h"
#include "osprey/chunk_list.h"

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit {
class flattened;
}
namespace voltaic::solver {
class node_checker;
}

namespace voltaic::analysis {

// One node's settings: numbers vabstol, iabstol, reltol, kcltol, vabsratio, iabsratio,
// relratio, kclratio (indices 0..7) and the text relref (0, "pointlocal" until given).
class VOLTAIC_SOLVER_API subnode {
public:
    enum et_number : std::uint64_t {
        evVabstol = 0,
        evIabstol = 1,
        evReltol = 2,
        evKcltol = 3,
        evVabsratio = 4,
        evIabsratio = 5,
        evRelratio = 6,
        evKclratio = 7,
    };
    static constexpr std::uint64_t csNumberCount = 8;
    static char const* const csNumberNames[csNumberCount];

    subnode();
    subnode(subnode const& other);
    subnode& operator=(subnode const& other);

    params parameters;
};

// The statements as the netlist gave them, in order.
class VOLTAIC_SOLVER_API subtols {
public:
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    osprey::chunk_list<granite::scope> statements{16};
};

class VOLTAIC_SOLVER_API subtol {
public:
    enum et_abstol_type : std::int32_t { evVoltage = 0, evCurrent = 1, evKcl = 2 };

    subtol() = default;
    subtol(subtol const&) = delete;
    subtol& operator=(subtol const&) = delete;
    ~subtol();

    // Every statement in order through populate_subtol. The first failure sends "SUBTOL-1"
    // (the statement's "name", the reason: the pattern library's text for a bad pattern, else
    // empty) and returns false; otherwise "SUBTOL-5" with the entry count.
    bool setup(subtols const& statements, granite::circuit::flattened const* fc);

    // Adds the entries of one statement; false on a failed check, a conflict or a pattern
    // the regular-expression library refuses (its text in last_error).
    bool populate_subtol(granite::scope const& statement, granite::circuit::flattened const* fc);
    // "name" present, and no absolute tolerance given with its own ratio ("SUBTOL-4").
    bool check_scope(granite::scope const& statement);
    // The nodes whose names contain a match of the pattern (case-insensitive); true when none
    // matches; otherwise the outcome of the last matching node.
    bool find_subnodes(std::string const& pattern, granite::circuit::flattened const* fc,
                       granite::scope const& statement);
    bool set_subnode(std::uint64_t index, granite::scope const& statement,
                     granite::circuit::flattened const* fc);
    // The first parameter the node's entry has and the statement gives too, or "".
    [[nodiscard]] std::string check_conflict(std::uint64_t index,
                                             granite::scope const& statement) const;

    // Writes the entries into the checker's listed nodes: the absolute tolerance of the kind,
    // the relative tolerance and, when an entry gives it, the reference mode of the checker.
    void apply_subtol(solver::node_checker& checker, et_abstol_type kind) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;
    [[nodiscard]] bool empty() const { return nodes.empty(); }
    [[nodiscard]] std::uint64_t size() const { return nodes.size(); }

    std::map<std::uint64_t, subnode> nodes;
    // Why the last populate_subtol failed on a pattern (empty otherwise).
    std::string last_error;
};

} // namespace voltaic::analysis

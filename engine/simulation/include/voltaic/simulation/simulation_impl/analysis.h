// One analysis statement as the job keeps it before any analysis object exists: its kind, its
// label, the dialect it came from, the named values of the statement (a parameter scope) and
// its sweeps in netlist order. A value: the netlist walker fills one, the analyses action keeps
// a copy, and each task points its scopes at the task's circuit scope and resolves them
// (set_parent_scope, then resolve_expressions) before it creates the analysis object.
#pragma once

#include "voltaic/base/anal_id.h"
#include "voltaic/base/export.h"
#include "voltaic/simulation/simulation_impl/sweep.h"

#include "granite/params/scope.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::simulation_impl {

class VOLTAIC_SOLVER_API analysis {
public:
    // No sweeps, empty scope and texts, kind -1.
    analysis() = default;
    // Also the kind and the stored name from the statement name, compared exactly: "ac",
    // "dc", "lf", "noise", "op", "pz", "stb", "xf", and "tran" or "transient" (stored as
    // "transient"); any other name leaves the name empty and the kind -1.
    explicit analysis(std::string const& statement_name);
    analysis(analysis const&) = default;
    analysis& operator=(analysis const&) = default;
    ~analysis();

    // Makes parent the parent of the statement's scope and of every sweep's scope.
    void set_parent_scope(granite::scope const& parent);
    // Drops any earlier resolution of the statement's scope and every sweep's scope, then
    // resolves each again; true when all resolved. Every scope is resolved after a failure too.
    [[nodiscard]] bool resolve_expressions();
    // True when a sweep is of type "param", or of no type over a name that the given scope
    // itself (not its parents) defines.
    [[nodiscard]] bool has_param_sweep(granite::scope const& globals) const;
    // True when a sweep is of type "temp", or of no type over the name "temp".
    [[nodiscard]] bool has_temp_sweep() const;
    // Bytes: the record, the sweep storage, each sweep's scope and name, the statement's scope
    // and the reserved storage of the three texts.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<sweep> sweeps;
    granite::scope scope;
    std::string name;     // the kind name, empty outside the kind table
    std::string label;    // the statement's own name; the analyses action fills an empty one
    std::string language; // the netlist language of the statement
    anal_id::et_anal kind = anal_id::evNone;
};

} // namespace voltaic::simulation_impl

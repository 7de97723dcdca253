/*
 * Maps an analysis statement to its kind and evaluates the parameter expressions of the analysis
 * and its sweeps. The constructor looks the statement up in a fixed table, set_parent_scope links
 * the scopes to a common parent, and resolve_expressions evaluates them. The sweep queries
 * recognise temperature and parameter sweeps even when no type was set.
 */
#include "voltaic/simulation/simulation_impl/analysis.h"

#include <array>
#include <utility>

namespace voltaic::simulation_impl {

namespace {

struct kind_row {
    char const* statement;
    char const* name;
    anal_id::et_anal kind;
};

constexpr std::array<kind_row, 10> kind_table{{
    {"ac", "ac", anal_id::evAc},
    {"dc", "dc", anal_id::evDc},
    {"lf", "lf", anal_id::evLf},
    {"noise", "noise", anal_id::evNoise},
    {"op", "op", anal_id::evOp},
    {"pz", "pz", anal_id::evPz},
    {"stb", "stb", anal_id::evStb},
    {"tran", "transient", anal_id::evTran},
    {"transient", "transient", anal_id::evTran},
    {"xf", "xf", anal_id::evXf},
}};

} // namespace

// Both "tran" and "transient" give the name "transient", so later code meets one spelling. An
// unlisted statement leaves name and kind at their initial values.
analysis::analysis(std::string const& statement_name) {
    for (auto const& row : kind_table)
        if (statement_name == row.statement) {
            name = row.name;
            kind = row.kind;
            return;
        }
}

analysis::~analysis() = default;

// Reaches only the sweeps present now; one added later needs its parent set separately.
void analysis::set_parent_scope(granite::scope const& parent) {
    scope.set_parent(&parent);
    for (auto& s : sweeps)
        s.set_parent(&parent);
}

// Earlier results are dropped first, so a repeated call works from current values. A failure does
// not end the loop: the remaining scopes are still resolved.
bool analysis::resolve_expressions() {
    bool ok = true;
    auto resolve = [&ok](granite::scope& s) {
        s.unresolve_expressions();
        if (!s.resolve_expressions(0))
            ok = false;
    };
    resolve(scope);
    for (auto& s : sweeps)
        resolve(s);
    return ok;
}

bool analysis::has_param_sweep(granite::scope const& globals) const {
    for (auto const& s : sweeps) {
        if (s.var_type == sweep::var_param)
            return true;
        // Without a type the name decides, so the answer depends on the globals passed in.
        if (s.var_type == sweep::var_unset && globals.find_entry(s.var_name) != nullptr)
            return true;
    }
    return false;
}

bool analysis::has_temp_sweep() const {
    for (auto const& s : sweeps) {
        if (s.var_type == sweep::var_temp)
            return true;
        if (s.var_type == sweep::var_unset && s.var_name == "temp")
            return true;
    }
    return false;
}

std::uint64_t analysis::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + sweeps.capacity() * sizeof(sweep);
    for (auto const& s : sweeps)
        bytes += s.get_mem_usage();
    bytes += scope.get_mem_usage() + name.capacity() + label.capacity() + language.capacity();
    return bytes;
}

} // namespace voltaic::simulation_impl

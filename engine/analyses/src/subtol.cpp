/*
 * Turns tolerance statements for selected nodes into per-node entries and later writes them into a
 * node checker. setup must run first: it checks each statement, turns its name or subcircuit
 * instances into regular expressions, searches the node names and merges the statement's values
 * into the nodes map. apply_subtol then walks that map and overwrites or scales the checker's
 * tolerances. The given marks in each entry link the two phases, since they decide both what
 * conflicts during setup and what is written during apply.
 */
#include "voltaic/analyses/subtol.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/newton/node_checker.h"

#include "granite/circuit/flattened/flattened.h"

#include <osprey/regex.h>

#include <vector>

namespace voltaic::analysis {

// The position of a name is its index in parameters. apply_subtol reads the same slots through the
// subnode::ev constants, so a change of order here must be made there too.
char const* const subnode::csNumberNames[csNumberCount] = {
    "vabstol", "iabstol", "reltol", "kcltol", "vabsratio", "iabsratio", "relratio", "kclratio"};

namespace {

constexpr char const* nsRelref = "relref";

// An absolute number and its ratio, in the order the check reports them.
struct pair_names {
    char const* absolute;
    char const* ratio;
};
constexpr pair_names nsPairs[] = {{"vabstol", "vabsratio"},
                                  {"iabstol", "iabsratio"},
                                  {"reltol", "relratio"},
                                  {"kcltol", "kclratio"}};

bool sets(granite::scope const& s, std::string const& name) {
    return s.find_entry(name) != nullptr;
}

std::string node_name(granite::circuit::flattened const& fc, std::uint64_t index) {
    return std::string(fc.get_nodes().get_id(index).get_name());
}

} // namespace

subnode::subnode() {
    parameters.resize_numbers(csNumberCount);
    parameters.resize_integers(0);
    parameters.resize_texts(1);
    // Stored without a given mark, so apply_subtol leaves the checker's modes alone until a
    // statement sets relref.
    parameters.set_str(0, "pointlocal", false);
}

subnode::subnode(subnode const& other) {
    parameters.clone(other.parameters);
}

subnode& subnode::operator=(subnode const& other) {
    if (this != &other)
        parameters.clone(other.parameters);
    return *this;
}

std::uint64_t subtols::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& s : statements)
        bytes += s.get_mem_usage();
    return bytes;
}

subtol::~subtol() = default;

bool subtol::setup(subtols const& statements, granite::circuit::flattened const* fc) {
    // A netlist without statements has nothing to report.
    if (statements.statements.empty())
        return true;
    for (auto const& statement : statements.statements) {
        if (!populate_subtol(statement, fc)) {
            // The name is tested for again because a missing name is itself one of the reasons for
            // failure.
            std::string const name =
                sets(statement, "name") ? statement.get_string("name") : std::string();
            glError.do_named_packet("SUBTOL-1", name, last_error);
            return false;
        }
    }
    // Counts the nodes that have entries, not the statements: two statements on one node count
    // once.
    glMessage.do_named_packet("SUBTOL-5", static_cast<std::uint64_t>(nodes.size()));
    return true;
}

bool subtol::check_scope(granite::scope const& statement) {
    if (!sets(statement, "name"))
        return false;
    // Only a number and its own ratio exclude each other: vabstol with vabsratio fails, vabstol
    // with iabsratio passes.
    for (auto const& p : nsPairs) {
        if (sets(statement, p.absolute) && sets(statement, p.ratio)) {
            glError.do_named_packet("SUBTOL-4", std::string(p.absolute), std::string(p.ratio));
            return false;
        }
    }
    return true;
}

bool subtol::populate_subtol(granite::scope const& statement,
                             granite::circuit::flattened const* fc) {
    last_error.clear();
    if (!check_scope(statement))
        return false;
    std::string const name = statement.get_string("name");
    std::string const kind =
        sets(statement, "scope") ? statement.get_string("scope") : std::string("node");

    std::vector<std::string> patterns;
    try {
        if (kind == "node") {
            // The name is used as a regular expression, not as literal text.
            patterns.push_back(name);
        } else if (kind == "subcircuit") {
            // For an instance x1 the pattern becomes ^\Qx1\E\. which finds x1.out but not x10.out,
            // because the closing dot is required.
            std::vector<granite::circuit::id> instances;
            if (fc != nullptr)
                instances = fc->get_subcircuits().find_instances_of(name);
            if (instances.empty()) {
                glWarning.do_named_packet("SUBTOL-2", name);
                return true;
            }
            // The instance name is quoted so that its dots select only dots.
            for (auto const& inst : instances)
                patterns.push_back("^\\Q" + std::string(inst.get_name()) + "\\E\\.");
        } else {
            return true;
        }
        for (auto const& p : patterns)
            if (!find_subnodes(p, fc, statement))
                return false;
    } catch (std::runtime_error const& e) {
        // A pattern the library refuses, or one whose search grows past its complexity limit;
        // any other error goes on to the caller.
        if (!osprey::regex::is_pattern_error(e))
            throw;
        last_error = e.what();
        return false;
    }
    return true;
}

bool subtol::find_subnodes(std::string const& pattern, granite::circuit::flattened const* fc,
                           granite::scope const& statement) {
    if (pattern.empty() || fc == nullptr)
        return true;
    // A refused pattern throws here and is caught in populate_subtol, which keeps the text in
    // last_error for setup to report.
    osprey::regex::pattern const expression(
        pattern, osprey::regex::evPerl | osprey::regex::evIcase | osprey::regex::evNosubs);
    std::uint64_t const count = fc->get_nodes().get_num_nodes();
    if (count < 2)
        return true;
    bool result = true;
    for (std::uint64_t i = 1; i < count; ++i) {
        // search accepts a match anywhere in the name and ignores case: out also selects XOUT2
        // unless the pattern has ^ and $.
        if (expression.search(node_name(*fc, i)))
            result = set_subnode(i, statement, fc);
    }
    return result;
}

bool subtol::set_subnode(std::uint64_t index, granite::scope const& statement,
                         granite::circuit::flattened const* fc) {
    auto found = nodes.find(index);
    if (found == nodes.end()) {
        found = nodes.emplace(index, subnode()).first;
    } else {
        // The check comes before any write, so a rejected statement leaves the entry as it was.
        // Statements that set different names merge: vabstol from one and reltol from another end
        // up in the same entry.
        std::string const conflict = check_conflict(index, statement);
        if (!conflict.empty()) {
            glError.do_named_packet("SUBTOL-3", conflict,
                                    fc != nullptr ? node_name(*fc, index) : std::string());
            return false;
        }
    }
    params& p = found->second.parameters;
    for (std::uint64_t k = 0; k < subnode::csNumberCount; ++k) {
        if (sets(statement, subnode::csNumberNames[k]))
            p.set_dbl(k, statement.get_double(subnode::csNumberNames[k]), true);
    }
    if (sets(statement, nsRelref)) {
        p.set_str(0, statement.get_string(nsRelref), true);
        // set_str does not mark the text, and apply_subtol ignores relref without the mark.
        p.mark_str(0);
    }
    return true;
}

std::string subtol::check_conflict(std::uint64_t index, granite::scope const& statement) const {
    auto const found = nodes.find(index);
    if (found == nodes.end())
        return {};
    params const& p = found->second.parameters;
    // Names are compared, not values, so the same number given twice is still a conflict. The
    // first name found is returned; an empty string means none.
    for (std::uint64_t k = 0; k < subnode::csNumberCount; ++k) {
        if (p.is_given_dbl(k) && sets(statement, subnode::csNumberNames[k]))
            return subnode::csNumberNames[k];
    }
    if (p.is_given_str(0) && sets(statement, nsRelref))
        return nsRelref;
    return {};
}

void subtol::apply_subtol(solver::node_checker& checker, et_abstol_type kind) const {
    std::uint64_t absolute = 0;
    std::uint64_t ratio = 0;
    bool has_kind = true;
    switch (kind) {
    case evVoltage:
        absolute = subnode::evVabstol;
        ratio = subnode::evVabsratio;
        break;
    case evCurrent:
        absolute = subnode::evIabstol;
        ratio = subnode::evIabsratio;
        break;
    case evKcl:
        absolute = subnode::evKcltol;
        ratio = subnode::evKclratio;
        break;
    // Without a matching kind the absolute tolerances stay as they are, but the relative
    // tolerances and relref are still applied.
    default:
        has_kind = false;
        break;
    }
    // Every node with an entry inside the checker's range: a node the checker does not
    // monitor starts from zero tolerances. The entries are written per node.
    if (!nodes.empty())
        checker.own_values();
    for (auto const& [m, entry] : nodes) {
        if (m == 0 || m > checker.size || m >= checker.abstol.size())
            continue;
        params const& p = entry.parameters;
        bool const monitored = checker.positions.count(m) != 0;
        double const a = monitored ? checker.abstol[m] : 0.0;
        double const r = monitored ? checker.reltol[m] : 0.0;

        double new_a = a;
        if (has_kind) {
            // Both can be given when separate statements set them, as check_conflict looks at
            // equal names only; the absolute number then wins. A ratio scales the checker's
            // present value: vabsratio 10 turns 1e-6 into 1e-5, and leaves an unmonitored node at
            // 0.
            if (p.is_given_dbl(absolute))
                new_a = p.get_dbl(absolute);
            else if (p.is_given_dbl(ratio))
                new_a = p.get_dbl(ratio) * a;
        }
        if (new_a != a)
            checker.abstol[m] = new_a;

        double new_r = r;
        if (p.is_given_dbl(subnode::evReltol))
            new_r = p.get_dbl(subnode::evReltol);
        else if (p.is_given_dbl(subnode::evRelratio))
            new_r = p.get_dbl(subnode::evRelratio) * r;
        if (new_r != r)
            checker.reltol[m] = new_r;

        if (p.is_given_str(0)) {
            std::string const& word = p.get_str(0);
            std::int32_t mode = -1;
            if (word == "pointlocal") {
                mode = 0;
                checker.global_mode = false;
                checker.local_mode = false;
            } else if (word == "alllocal") {
                mode = 1;
                checker.local_mode = true;
                checker.global_mode = false;
            } else if (word == "allglobal") {
                mode = 2;
                checker.global_mode = true;
                checker.local_mode = false;
            }
            // One node's relref sets the mode of the whole checker, from 1 to size, so if nodes
            // differ the last one visited decides. An unknown word keeps mode at -1 and changes
            // nothing.
            if (mode >= 0)
                for (std::uint64_t i = 1; i <= checker.size && i < checker.mode.size(); ++i)
                    checker.mode[i] = mode;
        }
    }
}

// Estimates each entry as a tree node plus what its parameters report; with 8-byte pointers the
// links and colour word come to 32 bytes.
std::uint64_t subtol::get_mem_usage() const {
    std::uint64_t bytes = sizeof(nodes);
    // A red-black tree node: three links and a colour word besides its value.
    constexpr std::uint64_t tree_node =
        4 * sizeof(void*) + sizeof(std::pair<std::uint64_t const, subnode>);
    for (auto const& [index, node] : nodes) {
        (void)index;
        bytes += tree_node + node.parameters.get_mem_usage();
    }
    return bytes;
}

} // namespace voltaic::analysis

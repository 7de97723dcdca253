/*
 * Keeps one record per subcircuit instance and resolves the expressions of its scope within the
 * scope of its parent. The root's parameters are flattened into global_; other instances are added
 * with unresolved scopes until set_parent links and resolves them. The same call puts a
 * parent-to-child edge in graph_, from which build_parallel_order derives levels of records.
 * override_global_scope walks these levels to resolve everything again under another global scope.
 * order_ caches them as raw pointers to records owned by instances_ and is cleared when an
 * instance is added.
 */
#include "granite/circuit/flattened/subcircuits.h"

#include "granite/circuit/flattened/exceptions.h"

#include <osprey/mem_info.h>
#include <osprey/utils/string.h>

#include <osprey/regex.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <cstddef>
#include <utility>

namespace granite::circuit {

namespace {

// Resolution mode of every instance scope: controls may stay for later, the enclosing scopes
// are asked first, and run-time names need no value yet.
constexpr int csResolveMode = granite::scope::evModeControlsLater |
                              granite::scope::evModeParentFirst | granite::scope::evModeRuntime;

// Continues behind the inserted text, so a replacement that contains the searched text, as "\("
// contains "(", is not replaced again. The searched text must not be empty: it would match at
// every position and the loop would not end.
void replace_all(std::string& text, std::string const& what, std::string const& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

} // namespace

subcircuit::~subcircuit() = default;

subcircuits::subcircuits() = default;

subcircuits::~subcircuits() = default;

void subcircuits::set_root_subcircuit(circuit::id const& root_id, subcircuit const& record) {
    // A repeated id leaves the first record, root_ and global_ as they are, since try_emplace then
    // inserts nothing.
    auto const [entry, inserted] = instances_.try_emplace(root_id);
    if (inserted) {
        entry->second = std::make_unique<subcircuit>(record);
        entry->second->id = root_id;
        root_ = root_id;
        // The root's parameters, and whatever its scope inherits, become the global scope;
        // the root itself keeps an empty scope below it.
        record.scope.flatten_into(global_);
        entry->second->scope = granite::scope();
        entry->second->scope.set_parent(&global_);
        entry->second->scope.resolve_expressions(csResolveMode);
        graph_.add_vertex(root_id);
    }
    // The cached levels lack a newly added instance, so the next override_global_scope has to
    // build them again.
    order_.clear();
}

void subcircuits::add_subcircuit(circuit::id const& instance_id, subcircuit const& record) {
    auto const [entry, inserted] = instances_.try_emplace(instance_id);
    if (inserted) {
        entry->second = std::make_unique<subcircuit>(record);
        entry->second->id = instance_id;
        // Resolved once the parent is known.
        entry->second->scope.unresolve_expressions();
        graph_.add_vertex(instance_id);
    }
    order_.clear();
}

// Takes over the record's contents instead of copying them. With a repeated id the move does not
// happen, so the caller's record keeps its contents.
void subcircuits::add_subcircuit(circuit::id const& instance_id, subcircuit&& record) {
    auto const [entry, inserted] = instances_.try_emplace(instance_id);
    if (inserted) {
        entry->second = std::make_unique<subcircuit>(std::move(record));
        entry->second->id = instance_id;
        entry->second->scope.unresolve_expressions();
        graph_.add_vertex(instance_id);
    }
    order_.clear();
}

// Both instances must have been added before. The look-ups come ahead of all changes, so an
// unknown id throws with scope and graph untouched.
void subcircuits::set_parent(circuit::id const& child, circuit::id const& parent) {
    subcircuit* const child_record = find_subcircuit(child);
    if (child_record == nullptr) {
        throw invalid_id(child);
    }
    subcircuit* const parent_record = find_subcircuit(parent);
    if (parent_record == nullptr) {
        throw invalid_id(parent);
    }
    // Records are held by unique_ptr, so this address stays good while instances_ grows.
    child_record->scope.set_parent(&parent_record->scope);
    child_record->scope.unresolve_expressions();
    child_record->scope.resolve_expressions(csResolveMode);
    graph_.add_edge(parent, child);
}

// Appends to order_, so the caller must find it empty. With a and b under the root and c under a,
// the levels are {root}, {a, b} and {c}.
void subcircuits::build_parallel_order() {
    for (std::vector<circuit::id> const& level : graph_.parallel_topological_sort()) {
        std::vector<subcircuit*>& records = order_.emplace_back();
        records.reserve(level.size());
        for (circuit::id const& instance_id : level) {
            records.push_back(find_subcircuit(instance_id));
        }
    }
}

void subcircuits::override_global_scope(granite::scope const* global_scope) {
    subcircuit* const root = find_subcircuit(root_);
    if (root == nullptr) {
        return;
    }
    // Replaces the link to global_; the other instances get the new values through their chain of
    // parents.
    root->scope.set_parent(global_scope);
    if (order_.empty()) {
        build_parallel_order();
    }
    // Each level only reads the levels before it, which are finished when its loop starts.
    for (std::vector<subcircuit*> const& level : order_) {
        if (level.empty()) {
            continue;
        }
        ::tbb::parallel_for(
            ::tbb::blocked_range<std::size_t>(0, level.size(), 1),
            [&level](::tbb::blocked_range<std::size_t> const& range) {
                // The records of a level are distinct, so parallel tasks write to different
                // scopes.
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    granite::scope& s = level.at(i)->scope;
                    s.unresolve_expressions();
                    s.resolve_expressions(csResolveMode);
                }
            },
            ::tbb::auto_partitioner());
    }
}

// The key must equal the complete record name, unlike the pattern of find_instances_of, which
// stands for the part between "sub(" and ")".
std::vector<circuit::id> subcircuits::find_instances_of_hco(std::string const& key) const {
    std::vector<circuit::id> found;
    for (auto const& [instance_id, record] : instances_) {
        if (record->name == key) {
            found.push_back(instance_id);
        }
    }
    return found;
}

std::vector<circuit::id> subcircuits::find_instances_of(std::string const& pattern) const {
    // The master key with a placeholder for the name, its parentheses made literal, then the
    // pattern put in unescaped: "^sub\(" pattern "\)$". The pattern is a regular expression of
    // its own and meets the escaped master name.
    std::string const placeholder = "__replace_str__";
    std::string text = "sub(" + osprey::utils::string::escape_string(placeholder) + ")";
    replace_all(text, "(", "\\(");
    replace_all(text, ")", "\\)");
    // Comes after the escaping so that parentheses in the pattern remain groups: inv(1|2) gives
    // sub\(inv(1|2)\), which finds sub(inv1) and sub(inv2).
    replace_all(text, placeholder, pattern);
    osprey::regex::pattern const matcher("^" + text + "$",
                                         osprey::regex::evPerl | osprey::regex::evNosubs);

    std::vector<circuit::id> found;
    for (auto const& [instance_id, record] : instances_) {
        if (matcher.search(record->name)) {
            found.push_back(instance_id);
        }
    }
    return found;
}

std::set<circuit::id, circuit::id::less_than_value_type> subcircuits::get_subcircuit_ids() const {
    std::set<circuit::id, circuit::id::less_than_value_type> ids;
    for (auto const& entry : instances_) {
        ids.insert(entry.first);
    }
    return ids;
}

// An unknown id gives a null pointer. The container keeps ownership; the record is writable
// although the method is const, as constness stops at the unique_ptr.
subcircuit* subcircuits::find_subcircuit(circuit::id const& instance_id) const {
    auto const found = instances_.find(instance_id);
    return found == instances_.end() ? nullptr : found->second.get();
}

void subcircuits::extract_mem_usage(osprey::mem_info& report) const {
    // A map entry: the tree links and colour, the id and the record pointer.
    constexpr std::uint64_t csEntryBytes = 4 * sizeof(void*) + sizeof(circuit::id) + 8;
    report.size += sizeof(*this);
    osprey::mem_info& pins = report.get_member("pins");
    osprey::mem_info& scopes = report.get_member("scope");
    for (auto const& [instance_id, record] : instances_) {
        report.size += csEntryBytes + sizeof(subcircuit) + record->name.capacity();
        pins.size += record->pins.capacity() * sizeof(hierarchy::pin);
        for (hierarchy::pin const& p : record->pins) {
            pins.size += p.node.capacity() + p.name.capacity();
        }
        scopes.size += record->scope.get_mem_usage();
    }
    scopes.size += global_.get_mem_usage();
    // The levels point to records counted above, so here the pointers alone are added.
    for (std::vector<subcircuit*> const& level : order_) {
        report.size += sizeof(level) + level.capacity() * sizeof(subcircuit*);
    }
    report.get_member("id_graph").size += graph_.get_mem_usage();
}

} // namespace granite::circuit

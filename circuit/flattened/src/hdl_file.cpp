/*
 * Keeps, for each HDL file, alias maps and the descriptor tables their resolved names lead to, and
 * a collection of such records keyed by id. A query first sends the name through the matching
 * alias map, then looks for the result in the descriptor table; modules and paramsets try a second
 * alias step, and modules fall back to the connect modules. Copy construction and assignment both
 * go through clone, and destruction through clear. The collection's searches visit its records in
 * their stored order and pass over digital ones, save the listing of digital files, which wants
 * just those.
 */
#include "granite/circuit/flattened/hdl_file.h"

#include "granite/circuit/flattened/exceptions.h"

#include <algorithm>
#include <limits>

namespace granite::circuit {

namespace {

// The entries of an alias map replaced by the other's, its parent link left alone.
void copy_entries(granite::alias_map& to, granite::alias_map const& from) {
    to.aliases = from.aliases;
}

// Estimates a table keyed by strings; value_bytes is what each value owns beyond the entry itself.
// With 8 buckets and one key of capacity 15, a 64-bit build adds 64 bytes of buckets, the entry,
// 16 bytes of links and 15 of text to the table's own size. The capacity counts even where a short
// key lies inside the string object, so the result is not exact.
template <typename Map>
std::uint64_t text_table_bytes(Map const& table, std::uint64_t value_bytes) {
    // A hash node: the entry, its link and cached hash, and a bucket slot.
    std::uint64_t bytes = sizeof(table) + table.bucket_count() * sizeof(void*);
    for (auto const& entry : table) {
        bytes += sizeof(entry) + 2 * sizeof(void*) + entry.first.capacity() + value_bytes;
    }
    return bytes;
}

} // namespace

hdl_file::hdl_file(hdl_file const& other) {
    clone(other);
}

hdl_file& hdl_file::operator=(hdl_file const& other) {
    clone(other);
    return *this;
}

hdl_file::~hdl_file() {
    clear();
}

void hdl_file::clone(hdl_file const& other) {
    // Self-assignment skips the tables; the plain assignments further down are harmless when
    // source and target are the same.
    if (&other != this) {
        copy_entries(module_aliases, other.module_aliases);
        copy_entries(paramset_aliases, other.paramset_aliases);
        copy_entries(connect_module_aliases, other.connect_module_aliases);
        copy_entries(connect_rules_aliases, other.connect_rules_aliases);
        module_descriptors = other.module_descriptors;
        // The entries are copied but the descriptor arrays are shared, so an array lives until the
        // last record holding it lets go.
        paramset_descriptors = other.paramset_descriptors;
        connect_module_descriptors = other.connect_module_descriptors;
        connect_rules_descriptors = other.connect_rules_descriptors;
        macros.bodies = other.macros.bodies;
        macros.arguments = other.macros.arguments;
    }
    // copy_entries leaves the parent links out, so they are set here; the copy then hangs under
    // the same outer maps as its source.
    module_aliases.parent = other.module_aliases.parent;
    paramset_aliases.parent = other.paramset_aliases.parent;
    connect_module_aliases.parent = other.connect_module_aliases.parent;
    connect_rules_aliases.parent = other.connect_rules_aliases.parent;
    path = other.path;
    options = other.options;
    force = other.force;
    no_load = other.no_load;
    is_digital = other.is_digital;
}

// Empties the alias entries but keeps the maps' parent links, as well as the path and the digital
// mark. The library pointer is merely set to null: nothing is unloaded here.
void hdl_file::clear() {
    module_aliases.aliases.clear();
    paramset_aliases.aliases.clear();
    connect_module_aliases.aliases.clear();
    connect_rules_aliases.aliases.clear();
    module_descriptors.clear();
    paramset_descriptors.clear(); // releases this record's share of every array
    connect_module_descriptors.clear();
    connect_rules_descriptors.clear();
    macros.bodies.clear();
    options.clear();
    force = false;
    no_load = false;
    library = nullptr;
}

void hdl_file::profile() const {}

void hdl_file::compile() const {}

void hdl_file::compile_and_load() const {}

void hdl_file::fetch_manifest() const {}

std::string hdl_file::fetch_hash() const {
    return {};
}

bool hdl_file::run_oxhdlc(std::string const& /*arguments*/) const {
    return true;
}

// Takes one alias step and, unlike the descriptor queries, does not ask guarded() and throws when
// nothing is found. The exception carries the name as the caller wrote it, not the resolved key.
// The reference points into this record's table, so it must not outlive the entry.
granite::alias_map const& hdl_file::get_module_parameter_aliases(std::string const& module) const {
    std::string const& key = module_aliases.lookup(module, false);
    auto const found = module_parameter_aliases.find(key);
    if (found == module_parameter_aliases.end()) {
        throw invalid_hdl_object(module);
    }
    return found->second;
}

// Takes a single alias step. Null stands both for an unknown name and for a guarded record, so
// callers cannot tell the two apart.
void const* hdl_file::get_connect_module_descriptor(std::string const& name) const {
    if (guarded()) {
        return nullptr;
    }
    auto const found = connect_module_descriptors.find(connect_module_aliases.lookup(name, false));
    return found != connect_module_descriptors.end() ? found->second : nullptr;
}

void const* hdl_file::get_connect_rules_descriptor(std::string const& name) const {
    if (guarded()) {
        return nullptr;
    }
    auto const found = connect_rules_descriptors.find(connect_rules_aliases.lookup(name, false));
    return found != connect_rules_descriptors.end() ? found->second : nullptr;
}

// Follows at most two alias steps. With "a" leading to "b" and "b" to "c", and a descriptor under
// "c" alone, key1 is "b" and misses, then key2 is "c" and hits; a third step would not be
// followed. Each miss ends in the connect modules, searched with the original name so that their
// own alias map applies.
void const* hdl_file::get_module_descriptor(std::string const& name) const {
    if (guarded()) {
        return nullptr;
    }
    std::string const& key1 = module_aliases.lookup(name, false);
    auto found = module_descriptors.find(key1);
    if (found != module_descriptors.end()) {
        return found->second;
    }
    // The name resolved to itself, so a second lookup would give the same key again.
    if (key1 == name) {
        return get_connect_module_descriptor(name);
    }
    std::string const& key2 = module_aliases.lookup(key1, false);
    if (key2 == key1) {
        return get_connect_module_descriptor(name);
    }
    found = module_descriptors.find(key2);
    return found != module_descriptors.end() ? found->second : get_connect_module_descriptor(name);
}

// Same two alias steps as for modules but with no fallback. The pointer leads into the table and
// holds only while that entry stays there; both paramset getters rest on it, so array and count
// come from the same entry.
hdl_file::paramset_descriptors_entry const* hdl_file::find_paramset(std::string const& name) const {
    if (guarded()) {
        return nullptr;
    }
    std::string const& key1 = paramset_aliases.lookup(name, false);
    auto found = paramset_descriptors.find(key1);
    if (found != paramset_descriptors.end()) {
        return &found->second;
    }
    if (key1 == name) {
        return nullptr;
    }
    found = paramset_descriptors.find(paramset_aliases.lookup(key1, false));
    return found != paramset_descriptors.end() ? &found->second : nullptr;
}

// The array stays owned by the records that share it; the caller must neither free it nor use it
// after the last of them is cleared.
void const** hdl_file::get_paramset_descriptors(std::string const& name) const {
    paramset_descriptors_entry const* entry = find_paramset(name);
    return entry != nullptr ? entry->descriptors.get() : nullptr;
}

std::uint64_t hdl_file::get_paramset_descriptors_count(std::string const& name) const {
    paramset_descriptors_entry const* entry = find_paramset(name);
    return entry != nullptr ? entry->count : 0;
}

// The name must not be null, since a string is built from it. An unknown paramset gives a null
// array and a count of 0.
void hdl_file::tda_resolve_paramset(char const* name, void const*** descriptors, int* count) {
    std::string const text(name);
    *descriptors = get_paramset_descriptors(text);
    // The count is 64 bits wide and the result an int, so it is capped before the cast:
    // 3,000,000,000 entries would be reported as 2,147,483,647 where int has 32 bits, not as a
    // negative number.
    std::uint64_t const n = get_paramset_descriptors_count(text);
    *count = static_cast<int>(
        std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
}

std::uint64_t hdl_file::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (granite::alias_map const* aliases :
         {&module_aliases, &paramset_aliases, &connect_module_aliases, &connect_rules_aliases}) {
        bytes += aliases->get_mem_usage();
    }
    // The zero leaves the values' own memory out of the table estimate; the loop after it adds
    // what each inner map reports.
    bytes += text_table_bytes(module_parameter_aliases, 0);
    for (auto const& entry : module_parameter_aliases) {
        bytes += entry.second.get_mem_usage();
    }
    bytes += text_table_bytes(module_descriptors, 0);
    bytes += text_table_bytes(connect_module_descriptors, 0);
    bytes += text_table_bytes(connect_rules_descriptors, 0);
    bytes += text_table_bytes(paramset_descriptors, 0);
    // A shared array is counted in full by each record that holds it, so the sum over several
    // records can exceed the memory really in use.
    for (auto const& entry : paramset_descriptors) {
        bytes += entry.second.count * sizeof(void const*);
    }
    bytes += path.capacity() + options.capacity() + macros.get_mem_usage();
    return bytes;
}

// ---- hdl_files ---------------------------------------------------------------------------------

hdl_files::~hdl_files() = default;

// The first record under an id wins: a duplicate returns false and leaves the stored one as it
// was.
bool hdl_files::insert(id const& file_id, hdl_file const& record) {
    return records_.try_emplace(file_id, record).second;
}

hdl_file* hdl_files::find(id const& file_id) {
    auto const found = records_.find(file_id);
    return found != records_.end() ? &found->second : nullptr;
}

hdl_file const* hdl_files::find(id const& file_id) const {
    auto const found = records_.find(file_id);
    return found != records_.end() ? &found->second : nullptr;
}

std::vector<std::string> hdl_files::get_additional_digital_files() const {
    std::vector<std::string> paths;
    for (auto const& [file_id, record] : records_) {
        // A digital file is listed when it is barred from loading or has no library; one with a
        // library that may be loaded is left out.
        if (record.is_digital && (record.no_load || record.library == nullptr)) {
            paths.push_back(record.path);
        }
    }
    return paths;
}

void const* hdl_files::find_hdl_connect_module(std::string const& name) const {
    for (auto const& [file_id, record] : records_) {
        if (!record.is_digital) {
            if (void const* descriptor = record.get_connect_module_descriptor(name)) {
                return descriptor;
            }
        }
    }
    return nullptr;
}

// Steps through the connect rules with the last answer as cursor: null gives the first rule, and
// with rules A and B, A gives B and B gives null. A cursor that is not found also gives null. The
// tables must not change between calls, as an insertion may reorder a hash table, and each
// descriptor should occur once, because the walk resumes after the first match.
void const* hdl_files::get_next_hdl_connect_rule(void const* previous) const {
    bool take_next = previous == nullptr;
    for (auto const& [file_id, record] : records_) {
        if (record.is_digital) {
            continue;
        }
        if (!record.no_load && record.library == nullptr) {
            record.fetch_manifest();
        }
        for (auto const& [rules_name, descriptor] : record.connect_rules_descriptors) {
            if (take_next) {
                return descriptor;
            }
            // The flag outlives the inner loop, so the last rule of one record leads on to the
            // first rule of the next record that has one.
            take_next = descriptor == previous;
        }
    }
    return nullptr;
}

std::uint64_t hdl_files::get_mem_usage() const {
    std::uint64_t bytes = 48;
    for (auto const& [file_id, record] : records_) {
        bytes += 16 + record.get_mem_usage();
    }
    return bytes;
}

} // namespace granite::circuit

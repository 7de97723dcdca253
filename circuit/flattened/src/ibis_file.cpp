/*
 * Holds the buffer models of an IBIS file under their names, with lower-case aliases to reach
 * them, and a locked collection of such records keyed by canonical path. Model queries resolve the
 * name through the aliases first, so populate_aliases has to run after the models are filled in.
 * The collection's mutex guards its table, not the use of a record after it has been handed out.
 */
#include "granite/circuit/flattened/ibis_file.h"

#include "granite/circuit/flattened/file_system.h"

#include <locale>
#include <stdexcept>

namespace granite::circuit {

namespace {

std::uint64_t pins_bytes(std::vector<hierarchy::pin> const& pins) {
    std::uint64_t bytes = pins.capacity() * sizeof(hierarchy::pin);
    for (hierarchy::pin const& p : pins) {
        bytes += p.node.capacity() + p.name.capacity();
    }
    return bytes;
}

} // namespace

std::uint64_t ibis_buffer_model::get_mem_usage() const {
    std::uint64_t bytes =
        sizeof(*this) + name.capacity() + pins_bytes(first_pins) + pins_bytes(second_pins);
    for (ibis_vector const& table : tables) {
        bytes += table.get_heap_usage();
    }
    // A waveform is counted as a list node, with its object and two links; tables and series add
    // just their heap share.
    for (ibis_vtdata const& waveform : waveforms) {
        bytes += sizeof(waveform) + 2 * sizeof(void*) + waveform.get_heap_usage();
    }
    for (ibis_series_info const& block : series) {
        bytes += block.get_heap_usage();
    }
    return bytes;
}

std::mutex ibis_file::csMutex;

ibis_file::ibis_file(ibis_file const& other) {
    clone(other);
}

ibis_file& ibis_file::operator=(ibis_file const& other) {
    clone(other);
    return *this;
}

ibis_file::~ibis_file() = default;

void ibis_file::clone(ibis_file const& other) {
    if (&other != this) {
        buffer_models = other.buffer_models;
        aliases.aliases = other.aliases.aliases;
    }
    aliases.parent = other.aliases.parent;
    path = other.path;
    extracted = other.extracted;
}

void ibis_file::clear() {
    buffer_models.clear();
    aliases.aliases.clear();
    path.clear();
    extracted = false;
}

bool ibis_file::extract() {
    if (extracted) {
        return true;
    }
    // Marked before the check, so the path is examined once, even if that throws; later calls
    // return true until clear() resets the mark.
    extracted = true;
    return file_system::exists_or_throw(path);
}

// Maps the lower-case form to the stored name, "MyBuf" being reached as "mybuf". Names that differ
// only in case offer the same alias. Letters are folded by the global locale in force at the call.
void ibis_file::populate_aliases() {
    std::locale const locale;
    for (auto const& entry : buffer_models) {
        std::string alias = entry.first;
        for (char& c : alias) {
            c = std::tolower(c, locale);
        }
        aliases.insert_alias(alias, entry.first);
    }
}

bool ibis_file::has_buffer_model(std::string const& name) const {
    return buffer_models.count(aliases.lookup(name, false)) != 0;
}

ibis_buffer_model const& ibis_file::get_buffer_model(std::string const& name) const {
    auto const found = buffer_models.find(aliases.lookup(name, false));
    if (found == buffer_models.end()) {
        // Callers that cannot rule out an unknown name should ask has_buffer_model first, which
        // resolves it the same way.
        throw std::out_of_range("error");
    }
    return found->second;
}

std::uint64_t ibis_file::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + path.capacity() + aliases.get_mem_usage();
    for (auto const& [name, model] : buffer_models) {
        bytes += name.capacity() + model.get_mem_usage();
    }
    return bytes;
}

// ---- ibis_files
// ----------------------------------------------------------------------------------

ibis_files::~ibis_files() = default;

std::string ibis_files::key_of(std::string const& path) {
    // An unreadable directory on the way gives the written path, normalised.
    return file_system::canonical_key(path);
}

bool ibis_files::add_ibis_file(ibis_file const& record) {
    // The key is worked out before locking, so path resolution does not hold up other threads.
    std::string const key = key_of(record.path);
    std::lock_guard<std::mutex> const hold(lock_);
    return files_.try_emplace(key, record).second;
}

// The path is compared as given, without key_of, so it must already be in canonical form.
ibis_file const* ibis_files::find(std::string const& real_path) const {
    std::lock_guard<std::mutex> const hold(lock_);
    auto const found = files_.find(real_path);
    return found != files_.end() ? &found->second : nullptr;
}

std::size_t ibis_files::size() const {
    std::lock_guard<std::mutex> const hold(lock_);
    return files_.size();
}

std::uint64_t ibis_files::get_mem_usage() const {
    std::lock_guard<std::mutex> const hold(lock_);
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, record] : files_) {
        bytes += key.capacity() + record.get_mem_usage() + 2 * sizeof(void*);
    }
    return bytes;
}

} // namespace granite::circuit

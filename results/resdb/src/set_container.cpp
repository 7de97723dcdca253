/*
 * Manages the child sets of a container, by name, in memory and on disk. The container owns its
 * sets through sets_, and each one points back to it through its parent, so calls run in two
 * directions: make_storage climbs to the container without a parent and creates directories on the
 * way back down, while reading, unloading and walking go from a container into its sets. Entries
 * of sets_ are dereferenced without a null check, so an entry must not outlive a failed
 * construction.
 */
#include "resdbapi/set_container.h"

#include "directory_lock.h"
#include "files.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"
#include "resdbapi/utils.h"

#include <osprey/output/proxy.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace resdbapi {

set_container::set_container() = default;

set_container::set_container(set_container const& other) {
    clone(other);
}

set_container::~set_container() = default;

std::string set_container::get_unique_name() const {
    return {};
}
std::string set_container::get_filesystem_path() const {
    return {};
}
std::string set_container::get_lock_path() const {
    return {};
}
std::uint64_t set_container::get_mem_usage() const {
    return get_self_size() + get_container_size();
}
std::uint64_t set_container::get_self_size() const {
    return sizeof(set_container);
}

// Counts the capacity of the names, not their length, plus a flat 16 bytes for an entry, so the
// result is an estimate.
std::uint64_t set_container::get_container_size() const {
    std::uint64_t bytes = 0;
    for (auto const& [name, s] : sets_)
        bytes += s->get_mem_usage() + name.capacity() + 16;
    return bytes;
}

// Asking for a name that is already there returns the existing set unchanged, so callers need not
// look it up first.
set& set_container::create_set(std::string const& name) {
    // The entry goes in with a null pointer first, so that one lookup both finds a duplicate and
    // reserves the place.
    auto [it, inserted] = sets_.try_emplace(name);
    if (!inserted)
        return *it->second;
    try {
        it->second = std::make_unique<set>(name, get_repository());
    } catch (...) {
        // Without this the null entry would stay behind, and the next loop over the sets would
        // dereference it.
        sets_.erase(it);
        throw;
    }
    it->second->set_parent(this);
    return *it->second;
}

set& set_container::get_set(std::string const& name) {
    auto const it = sets_.find(name);
    if (it == sets_.end())
        throw invalid();
    return *it->second;
}

set const& set_container::get_set(std::string const& name) const {
    auto const it = sets_.find(name);
    if (it == sets_.end())
        throw invalid();
    return *it->second;
}

// Does nothing when the directory exists, even in a read-only repository, since that check comes
// later. With b inside a inside the root and none on disk, a call on b makes the root, then a,
// then b.
void set_container::make_storage() {
    std::string const dir = get_filesystem_path();
    switch (detail::path_kind(dir)) {
    case detail::et_path_kind::directory:
        return;
    case detail::et_path_kind::other:
        throw filesystem_error("ERROR: could not make dir: " + dir +
                               ": something else is in the way");
    case detail::et_path_kind::missing:
        break;
    }
    if (get_repository().is_read_only())
        throw filesystem_error("ERROR: could not make dir: " + dir +
                               ": the repository is opened read-only");
    // The topmost container has no parent directory to lock, and it alone reports storage_made.
    if (parent_ == nullptr) {
        detail::make_directories(dir);
        storage_made();
        return;
    }
    // The parent's directory has to exist before the lock on it is taken.
    parent_->make_storage();
    // Under the parent's lock; a directory another process made meanwhile is what we wanted.
    detail::directory_lock lock(parent_->get_filesystem_path());
    detail::make_directories(dir);
}

// A missing "sets" directory means no child sets and is no error.
void set_container::read_sets() {
    std::string const dir = utils::join_path(get_filesystem_path(), "sets");
    switch (detail::path_kind(dir)) {
    case detail::et_path_kind::missing:
        return;
    case detail::et_path_kind::other:
        throw corrupt_file(dir, "not a directory");
    case detail::et_path_kind::directory:
        break;
    }
    std::vector<std::string> entries;
    std::error_code ec;
    // The error_code overloads do not throw on a listing failure; they end the loop, and the check
    // after it reports the failure.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path().filename().string());
    if (ec)
        throw filesystem_error("cannot list " + dir + ": " + ec.message());
    // In name order, so that what reading says comes in the same order on every system.
    std::sort(entries.begin(), entries.end());
    for (auto const& entry : entries) {
        // A name that does not survive unescaping and escaping again would lead to a different
        // path than the one found here, so it is skipped with a warning.
        if (!utils::is_escaped_filename(entry)) {
            osprey::output::proxy("osprey/warn").do_named_packet("RESDB-1", entry, dir);
            continue;
        }
        set& s = create_set(utils::unescape_filename(entry));
        s.read_info();
        s.read_sets();
    }
}

void set_container::unload_sets() const {
    for (auto const& [name, s] : sets_)
        s->unload();
}

void set_container::clear() {
    sets_.clear();
    parent_ = nullptr;
}

// Merges rather than replaces: with a here and a and b in the other, this container keeps its own
// a and gains a copy of b.
void set_container::clone(set_container const& other) {
    if (this == &other)
        return;
    for (auto const& [name, s] : other.sets_) {
        if (sets_.count(name) != 0)
            continue;
        auto copy = std::make_unique<set>(*s);
        // The copy has to point to its new owner, not to the container it was copied from.
        copy->set_parent(this);
        sets_.emplace(name, std::move(copy));
    }
    parent_ = other.parent_;
}

void set_container::debug(std::string const& indent) const {
    std::cout << indent << "set_container: start" << std::endl;
    for (auto const& [name, s] : sets_)
        s->debug(indent + "    ");
    std::cout << indent << "set_container: done" << std::endl;
}

void set_container::walk_sets(bool marker) {
    for (auto& [name, s] : sets_)
        s->walk_hierarchy(marker);
}

void set_container::walk_sets(bool marker) const {
    // Constness does not pass through the owning pointer, so the cast is what selects the const
    // walk.
    for (auto const& [name, s] : sets_)
        static_cast<set const&>(*s).walk_hierarchy(marker);
}

void set_container::walk_sets_parallel(bool marker) {
    // The sets are started one after another; a set is finished before the next begins.
    for (auto& [name, s] : sets_)
        s->walk_hierarchy_parallel(marker);
}

void set_container::walk_sets_parallel(bool marker) const {
    for (auto const& [name, s] : sets_)
        static_cast<set const&>(*s).walk_hierarchy_parallel(marker);
}

} // namespace resdbapi

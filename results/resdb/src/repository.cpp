/*
 * Opens or creates a repository directory and decides when points held in memory move to disk. The
 * two constructors that take a directory set storage mode 1 and run init_disk(), which reads the
 * sets there or makes the storage. Afterwards the sets report what they hold in memory to
 * count_kept_bytes(), and the report that passes the limit makes the repository spill all of them.
 * The walks fire the repository's own events around those of its sets.
 */
#include "resdbapi/repository.h"

#include "block_supply.h"
#include "files.h"
#include "kept_points.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/names.h"
#include "resdbapi/set.h"
#include "resdbapi/utils.h"
#include "walk.h"

#include <osprey/os/os.h>

#include <cerrno>
#include <iostream>

namespace resdbapi {

namespace {

std::unique_ptr<detail::block_supply> make_kept_blocks() {
    return std::make_unique<detail::block_supply>(detail::kept_slots::csBlock,
                                                  detail::kept_slots::csMostAhead);
}

} // namespace

repository::repository() : kept_blocks_(make_kept_blocks()) {}

repository::repository(std::string dir)
    : path(std::move(dir)), storage_mode(1), kept_blocks_(make_kept_blocks()) {
    init_disk();
}

repository::repository(std::string dir, et_access access)
    : path(std::move(dir)), storage_mode(1), kept_blocks_(make_kept_blocks()), access_(access) {
    // is_read_only() is asked in here, so access_ has to be set in the initialiser list, before
    // this call.
    init_disk();
}

repository::~repository() {
    clear();
}

std::string repository::get_lock_path() const {
    return utils::build_lock_file_path_for_dir(path);
}

std::uint64_t repository::get_self_size() const {
    return sizeof(repository);
}

std::uint64_t repository::get_container_size() const {
    return set_container::get_container_size() + path.capacity();
}

void repository::init_disk() {
    switch (detail::path_kind(path)) {
    case detail::et_path_kind::directory:
        read_sets();
        // False for a directory without sets, even though it existed already.
        read_back_ = !get_sets().empty();
        return;
    case detail::et_path_kind::other:
        throw filesystem_error("not a repository directory: " + path);
    case detail::et_path_kind::missing:
        if (is_read_only())
            throw filesystem_error("no repository at " + path);
        // Points held in memory write nothing until they spill; on a file system that
        // discards freed blocks, removing a directory waits for the device.
        if (!keeps_points_in_memory())
            make_storage();
        return;
    }
}

void repository::storage_made() {
    // An empty marker_file means that no marker is wanted, and nothing is written.
    if (marker_file.empty())
        return;
    std::string const marker = utils::join_path(path, marker_file);
    if (!osprey::os::touch_file(marker))
        throw filesystem_error("cannot write the repository marker " + marker + ": " +
                               osprey::os::system_error_text(errno));
}

void repository::count_kept_bytes(std::uint64_t bytes) {
    kept_bytes_ += bytes;
    // The limit itself still fits: with 1000 bytes allowed, a count of 900 plus 100 stays in
    // memory, and the next byte spills.
    if (!keeps_points_in_memory() || kept_bytes_ <= private_memory_bytes)
        return;
    // Raised before the loop, so the sets' spill code already runs with it set.
    spilled_ = true;
    // Each set passes the spill on to its own inner sets.
    for (auto const& [name, s] : get_sets())
        s->spill_kept_points();
    kept_bytes_ = 0;
}

void repository::unload() {
    unload_sets();
}

void repository::debug(std::string const& indent) const {
    std::cout << indent << "repository: path(" << path << ")" << std::endl;
    set_container::debug(indent);
    std::cout << std::endl;
}

namespace {

// The repository's events around its sets' walks, for each of the four walk forms.
template <class R> void walk_repository(R* repo, bool marker, bool parallel) {
    // Nothing here catches an exception, so if a set's walk throws, the end event is not fired.
    detail::fire(names::events::repository_begin, repo);
    if (parallel)
        repo->walk_sets_parallel(marker);
    else
        repo->walk_sets(marker);
    detail::fire(names::events::repository_end, repo);
}

} // namespace

void repository::walk_hierarchy(bool marker) {
    walk_repository(this, marker, false);
}
void repository::walk_hierarchy(bool marker) const {
    walk_repository(this, marker, false);
}
void repository::walk_hierarchy_parallel(bool marker) {
    walk_repository(this, marker, true);
}
void repository::walk_hierarchy_parallel(bool marker) const {
    walk_repository(this, marker, true);
}

} // namespace resdbapi

// The results repository: the top set container, bound to a directory or held in memory.
//
//   resdbapi::repository repo("run.resdb");   // reads the sets there, or makes the directory
//   resdbapi::set& s = repo.create_set("1");   // ... fill and finish the set (set.h)
//
//   resdbapi::repository old("run.resdb", resdbapi::repository::et_access::read_only);
//   old.walk_hierarchy_parallel(false);         // subscribers get the walk events (names.h)
//
// Several processes may write one repository at the same time (the option "cml::shared_resdb"):
// directory creation and every file rewrite run under the directory's lock, and readers see
// whole files only. The sets the processes write must be distinct (one task set per process):
// two processes writing results into the same set would number them alike.
#pragma once

#include "resdbapi/export.h"
#include "resdbapi/set_container.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace resdbapi {

namespace detail {
class block_supply;
} // namespace detail

class RESDB_API repository : public set_container {
public:
    enum class et_access { read_write, read_only };

    // Held in memory (storage mode 0); touches no disk.
    repository();
    // Bound to the directory (storage mode 1), then init_disk.
    explicit repository(std::string dir);
    // read_only: the directory must exist (filesystem_error for a missing path or a file);
    // nothing is created, and storing a set raises filesystem_error.
    repository(std::string dir, et_access access);
    repository(repository const&) = delete;
    repository& operator=(repository const&) = delete;
    ~repository() override;

    [[nodiscard]] repository& get_repository() override { return *this; }
    [[nodiscard]] repository const& get_repository() const override { return *this; }
    [[nodiscard]] std::string get_filesystem_path() const override { return path; }
    [[nodiscard]] std::string get_lock_path() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_container_size() const override;

    // Reads the sets of an existing directory, or creates the directory; a repository that
    // keeps its points in memory makes it only when a set first goes to disk (a run that fits
    // in memory never does). filesystem_error when something other than a directory stands at
    // the path.
    void init_disk();
    // Every set drops the values it has loaded; the sets stay.
    void unload();
    [[nodiscard]] bool is_read_only() const { return access_ == et_access::read_only; }

    // "repository: path(<path>)", the sets, an empty line.
    void debug(std::string const& indent) const;

    // Marks are not kept: these do nothing, and the walks pass the flag down unexamined.
    void set_marker() {}
    void clear_marker() {}
    // "resdbapi:repository:begin", the sets in name order, "resdbapi:repository:end".
    void walk_hierarchy(bool marker);
    void walk_hierarchy(bool marker) const;
    void walk_hierarchy_parallel(bool marker);
    void walk_hierarchy_parallel(bool marker) const;
    void walk_unmarked() { walk_hierarchy(true); }
    void walk_unmarked() const { walk_hierarchy(true); }
    void walk_unmarked_parallel() { walk_hierarchy_parallel(true); }
    void walk_unmarked_parallel() const { walk_hierarchy_parallel(true); }

    // The directory ("" in memory) and how sets keep their results: 0 in memory, 1 on disk, 2 on
    // disk with a commit after every point. A caller may bind a default repository by setting
    // both and calling init_disk.
    std::string path;
    std::int32_t storage_mode = 0;
    // The members whose values a load from disk reads, by name; empty (the default): all. A
    // reader that needs only a few (the punch converter: the sweep and the value) names them,
    // and the arrays of the others are made empty, which spares making, filling and freeing
    // them. Values stay as loaded until unloaded, so a reader that changes this unloads first;
    // values held in memory are given whole either way.
    std::set<std::string> loaded_members;
    // Whether a walk loads a data file whose points are held in memory before its results'
    // events. A reader that takes their values from the rows itself (data_file::
    // read_kept_columns) clears it: a result it reads through get_data then loads its data file,
    // which the walk unloads after the data file's results, as always.
    bool walk_loads_kept_points = true;
    // Set by an owner whose walk reads the points held in memory for the last time (its run's
    // final conversion): a reader that has read all of a data file's rows gives them back
    // (set::give_back_kept_rows), and the supply's thread unmaps them while the walk goes on,
    // instead of the process's exit tearing them down after it.
    bool give_back_read_rows = false;
    // Storage mode 1 commits a set every 50 points, so that other processes reading the
    // repository see its points soon. A repository no other process opens while it is written
    // (a run's own temporary one, converted when its owner says) may set a byte bound instead:
    // a set then commits when the points it buffers take this many bytes, and otherwise only
    // when its owner commits or finishes it. 0 (the default): every 50 points.
    std::uint64_t private_commit_bytes = 0;
    // Such a repository may also keep its sets' points in memory, as compact columns of values
    // (set::add_result_point), rather than write them to disk: a reader that walks it in this
    // process reads them there, and nothing of the sets is written. Once the points held take
    // more than this many bytes, every set writes what it holds to disk and the repository
    // goes on there, as with a byte bound of 0 (the default): on disk from the start. A
    // repository that found sets in its directory keeps nothing in memory (theirs are on disk).
    // The bytes held are counted for the whole repository: its points are added by one thread
    // at a time (a spill writes every set).
    std::uint64_t private_memory_bytes = 0;
    // An empty file the repository makes in its directory when it makes the directory (its
    // owner's mark on the repositories it made); empty (the default): none. filesystem_error
    // when it cannot be made.
    std::string marker_file;
    [[nodiscard]] bool keeps_points_in_memory() const {
        return private_memory_bytes != 0 && !spilled_ && !read_back_ && storage_mode == 1;
    }
    // Adds to the bytes of the points held in memory; past private_memory_bytes every set
    // writes its points to disk (set::spill_kept_points).
    void count_kept_bytes(std::uint64_t bytes);
    [[nodiscard]] std::uint64_t get_kept_bytes() const { return kept_bytes_; }
    // Where the sets' points held in memory take their blocks from: pages written ahead by a
    // thread of its own, started by the first data file made to keep points.
    [[nodiscard]] detail::block_supply* get_kept_blocks() const { return kept_blocks_.get(); }

private:
    void storage_made() override;

    std::unique_ptr<detail::block_supply> kept_blocks_;
    std::uint64_t kept_bytes_ = 0;
    bool spilled_ = false;
    bool read_back_ = false;
    et_access access_ = et_access::read_write;
};

} // namespace resdbapi

// An owning container of named result sets, the base of the repository and of every set (so
// sets nest to any depth). Each container knows the container that created it (its parent).
#pragma once

#include "resdbapi/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace resdbapi {

class repository;
class set;

class RESDB_API set_container {
public:
    set_container();
    // An empty container, then clone of the other.
    set_container(set_container const& other);
    set_container& operator=(set_container const&) = delete;
    virtual ~set_container();

    [[nodiscard]] virtual repository& get_repository() = 0;
    [[nodiscard]] virtual repository const& get_repository() const = 0;
    // "" for a repository; "/<id>" below it, "/<parent id>/<id>" below that, ...
    [[nodiscard]] virtual std::string get_unique_name() const;
    // The container's directory ("" here).
    [[nodiscard]] virtual std::string get_filesystem_path() const;
    // The lock file of that directory ("" here).
    [[nodiscard]] virtual std::string get_lock_path() const;
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    [[nodiscard]] virtual std::uint64_t get_container_size() const;

    // The set of that name, created (in memory only) when new; its id and name are the name.
    set& create_set(std::string const& name);
    // The set of that name; resdbapi::invalid when there is none.
    [[nodiscard]] set& get_set(std::string const& name);
    [[nodiscard]] set const& get_set(std::string const& name) const;
    [[nodiscard]] std::map<std::string, std::unique_ptr<set>> const& get_sets() const {
        return sets_;
    }
    [[nodiscard]] set_container* get_parent() const { return parent_; }

    // Creates the container's directory when missing: the parent's first, then this one while
    // holding the parent's lock (a directory another process made meanwhile is success).
    // filesystem_error when it cannot be made.
    void make_storage();
    // Adds a set for every directory below "<dir>/sets" (a set already held reads itself
    // again) and lets each read its description and its own sets. A directory name that no set
    // name escapes to is skipped with the warning RESDB-1. Takes no lock.
    void read_sets();
    // Every set drops the values it has loaded.
    void unload_sets() const;
    // Deletes every set and forgets the parent.
    void clear();
    // Adds copies of the other's sets whose names this container does not hold, and takes the
    // other's parent.
    void clone(set_container const& other);
    // "set_container: start", each set's print four blanks further in, "set_container: done".
    void debug(std::string const& indent) const;

    // Each set walks itself, one after the other, in name order.
    void walk_sets(bool marker);
    void walk_sets(bool marker) const;
    void walk_sets_parallel(bool marker);
    void walk_sets_parallel(bool marker) const;

protected:
    void set_parent(set_container* parent) { parent_ = parent; }
    // Called when make_storage has made the directory of a container without a parent.
    virtual void storage_made() {}

private:
    std::map<std::string, std::unique_ptr<set>> sets_;
    set_container* parent_ = nullptr;
};

} // namespace resdbapi

// One named result of a set (a node voltage, a measure, ...): its id, name, the name of the
// set structure that lays out its values, the number of the data file that stores them, and
// its properties. The set creates and owns its results; a result never moves once created.
//
// Its values arrive as in-memory lists (a repository kept in memory: add_mem_data) or on disk
// through its data file; get_data gives them as arrays either way, loading the data file when
// needed, and unload drops the loaded arrays again.
#pragma once

#include "resdbapi/data.h"
#include "resdbapi/export.h"
#include "resdbapi/id.h"
#include "resdbapi/property_container.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>

namespace resdbapi {

class set;

class RESDB_API result : public property_container {
public:
    result() = default;
    explicit result(set* owner) : set_(owner) {}
    result(std::string name, std::string structure_name, set* owner);
    result(result const& other);
    result& operator=(result const& other);
    ~result() override;

    // Copies the other's properties, id, names, data file number, set and values.
    void clone(result const& other);
    // Drops the values (in memory and loaded); id, names and properties stay.
    void clear();

    [[nodiscard]] resdbapi::id get_id() const { return id_; }
    [[nodiscard]] std::string const& get_name() const { return name_; }
    [[nodiscard]] std::string const& get_structure_name() const { return structure_name_; }
    [[nodiscard]] std::uint64_t get_data_file_index() const { return data_file_index_; }
    // The owning set; null for a result made on its own.
    [[nodiscard]] resdbapi::set* get_set() const { return set_; }

    // The information record: the structure name, then the properties.
    void write_info(std::ostream& out) const;
    void read_info(std::istream& in);

    // Appends a point in memory (creating the lists at the first call).
    void add_mem_data(structure const& x, structure const& y);
    // Appends a point to the loaded arrays, which create_data has made.
    void add_disk_data(structure const& x, structure const& y) const;
    // Replaces the loaded arrays by empty ones with room for `points` points, laid out by the
    // set's sweep structure and this result's structure (invalid_structure when the set has
    // either not); with `only` not empty, only the members it names get room.
    void create_data(std::uint64_t points, std::set<std::string> const& only = {}) const;

    // The values as arrays: the loaded ones; else a copy of the in-memory lists, taken once;
    // else loaded from the data file (also when this result alone was unloaded); a result of a
    // set that never got a point has data of no points.
    [[nodiscard]] data& get_data();
    [[nodiscard]] data const& get_data() const;
    [[nodiscard]] bool has_data() const { return data_ != nullptr; }
    [[nodiscard]] mem_data const* get_mem_data() const { return mem_data_.get(); }
    // Drops the loaded arrays; the in-memory lists stay.
    void unload() const;

    // "result: id(#<n>) name(<name>) structure(<structure>)", the properties and the values.
    void debug(std::string const& indent) const;

    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_container_size() const override;

    // Fires "resdbapi:result" and, for a result of a set, the three names with the set's id,
    // tool, and tool and type; the argument is this result (read-only in the const form).
    void walk_hierarchy(bool marker);
    void walk_hierarchy(bool marker) const;

private:
    friend class set;
    friend class data_file;

    void read_info(detail::reader& in);
    void write_info(detail::writer& out) const;

    resdbapi::id id_;
    std::string name_;
    std::string structure_name_;
    std::uint64_t data_file_index_ = 0;
    std::unique_ptr<mem_data> mem_data_;
    mutable std::unique_ptr<data> data_;
    resdbapi::set* set_ = nullptr;
};

} // namespace resdbapi

// The record of one IBIS file an ibis_buffer instance names: its path, its buffer models by
// name, an alias table that finds models by their lower-case names, and whether the file has
// been looked at. No component reads IBIS text into these records: `extract` only asks
// whether the path exists, so no model table is ever filled and every buffer model look-up
// answers absent. The look-ups are complete for a filled record.
//
//   ibis_file f(real_path);
//   bool exists = f.extract();         // once: whether anything is at the path
//   f.populate_aliases();              // lower-case names as aliases
//   if (f.has_buffer_model(name)) { ibis_buffer_model const& m = f.get_buffer_model(name); }
//
// Copies are deep. A record takes no lock; the sets that hold records serialise changes.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/ibis_vector.h"

#include <granite/circuit/hierarchical/pin.h>
#include <granite/util/alias_map.h>

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite::circuit {

// One waveform of a buffer model: eight values, two tables and two more values.
struct GRANITE_CIRCUIT_FLATTENED_API ibis_vtdata {
    std::array<double, 8> values{};
    ibis_vector first;
    ibis_vector second;
    std::array<double, 2> trailing{};

    [[nodiscard]] std::uint64_t get_heap_usage() const {
        return first.get_heap_usage() + second.get_heap_usage();
    }
};

// A buffer model of an IBIS file. What its fields mean belongs to whatever reads IBIS files
// into it; the records only own, copy and measure them.
struct GRANITE_CIRCUIT_FLATTENED_API ibis_buffer_model {
    std::string name;
    // The pins an IBIS buffer instance takes as its master's pins.
    std::vector<hierarchy::pin> first_pins;
    std::vector<hierarchy::pin> second_pins;
    std::array<double, 56> values{};
    std::array<ibis_vector, 4> tables;
    std::list<ibis_vtdata> waveforms;
    std::array<ibis_series_info, 2> series;
    std::int32_t first_flag = 0;
    std::array<double, 2> reals{};
    std::array<std::int32_t, 3> integers{};

    // Its own size, the name, the pin lists, the tables and the waveforms.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

class GRANITE_CIRCUIT_FLATTENED_API ibis_file {
public:
    ibis_file() = default;
    explicit ibis_file(std::string file_path) : path(std::move(file_path)) {}
    // The default state, then clone.
    ibis_file(ibis_file const& other);
    ibis_file& operator=(ibis_file const& other);
    ~ibis_file();

    // Copies the other's models and alias entries (unless it is this record), and in every
    // case the alias map's parent link, path and extracted flag.
    void clone(ibis_file const& other);
    // Destroys the models and alias entries (the parent link stays); empty path, not extracted.
    void clear();

    // The first call marks the record extracted and answers whether anything (a file, a
    // directory, ...) exists at the path; every later call answers true. A failure of the
    // query other than a missing path raises boost::filesystem's error (still extracted).
    bool extract();
    // Enters every model's name, lower-cased character by character, as an alias of it.
    void populate_aliases();

    // The name resolved through the aliases (granite::duplicate_alias when an alias has two
    // entries) names a model.
    [[nodiscard]] bool has_buffer_model(std::string const& name) const;
    // That model; std::out_of_range ("error") when there is none.
    [[nodiscard]] ibis_buffer_model const& get_buffer_model(std::string const& name) const;

    // The models (name and model), the alias map and the path.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::unordered_map<std::string, ibis_buffer_model> buffer_models;
    granite::alias_map aliases;
    std::string path;
    bool extracted = false;

    // A class-wide lock for whoever serialises work on records across sets.
    static std::mutex csMutex;
};

// The IBIS file records of one circuit by real path, with a lock of their own.
class GRANITE_CIRCUIT_FLATTENED_API ibis_files {
public:
    ibis_files() = default;
    ibis_files(ibis_files const&) = delete;
    ibis_files& operator=(ibis_files const&) = delete;
    ~ibis_files();

    // The key of a path: made absolute, symbolic links and "." / ".." resolved as far as the
    // path exists (the rest normalised as written), in generic form. The expander's file cache
    // keys its records the same way, so one file is one record on both sides.
    [[nodiscard]] static std::string key_of(std::string const& path);
    // Keeps a copy of the record under the key of its path unless one is there already; true
    // when it was added.
    bool add_ibis_file(ibis_file const& record);
    // The record of a key (see key_of), or null.
    [[nodiscard]] ibis_file const* find(std::string const& real_path) const;
    [[nodiscard]] std::size_t size() const;

    // Per file the key's capacity, the record's figure and a map entry.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::unordered_map<std::string, ibis_file> files_;
    mutable std::mutex lock_;
};

} // namespace granite::circuit

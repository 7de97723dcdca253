// The flattened circuit's records of the hardware-description files its expansion used, one per
// file, and their set.
//
// A record copies what the hierarchical database knows of its file (the name alias tables,
// the macros, the options and flags) and is laid out to hold the descriptors a compiled model
// library of the file supplies (modules, paramsets, connect modules and rules, per-module
// parameter aliases). This simulator compiles nothing: no library is ever loaded, so every
// descriptor look-up answers absent (null, or 0 for a count). The look-up logic is complete
// for a record whose tables and library handle are filled:
//
//   the guard       no_load set or no library: absent, no table consulted
//   a name          one step through its alias map (granite::alias_map::lookup, duplicates
//                   refused: granite::duplicate_alias), modules a second step, then its table;
//                   a module not found falls back to the connect modules of the same file
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <granite/circuit/hierarchical/hdl_macros.h>
#include <granite/util/alias_map.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API hdl_file {
public:
    // A paramset's descriptors: `count` opaque pointers. Copies of a record share the array,
    // so it is released exactly once, with the last record holding it.
    struct paramset_descriptors_entry {
        std::uint64_t count = 0;
        std::shared_ptr<void const*[]> descriptors;
    };

    hdl_file() = default;
    explicit hdl_file(std::string file_path) : path(std::move(file_path)) {}
    // The default state, then clone: the module parameter aliases and the library handle are
    // not copied, so a copy answers every descriptor look-up with absent until a library is
    // set on it.
    hdl_file(hdl_file const& other);
    hdl_file& operator=(hdl_file const& other);
    virtual ~hdl_file();

    // Copies the other record's entries (unless it is this record), and in every case the
    // alias maps' parent links, path, options, force, no_load and is_digital.
    void clone(hdl_file const& other);
    // Empties the alias maps (their parents stay), the descriptor tables and the macro bodies;
    // options empty, flags false, no library. Path, is_digital, the module parameter aliases
    // and the macro argument lists stay.
    void clear();

    // The compiled-model side, empty in this simulator: they do nothing; no hash; every
    // compiler call succeeds without running anything.
    void profile() const;
    void compile() const;
    void compile_and_load() const;
    void fetch_manifest() const;
    [[nodiscard]] std::string fetch_hash() const;
    [[nodiscard]] bool run_oxhdlc(std::string const& arguments) const;

    // The parameter alias map of the module (its name resolved once); invalid_hdl_object
    // naming the module as requested when it has none (always, in this simulator).
    [[nodiscard]] granite::alias_map const&
    get_module_parameter_aliases(std::string const& module) const;
    [[nodiscard]] void const* get_module_descriptor(std::string const& name) const;
    [[nodiscard]] void const* get_connect_module_descriptor(std::string const& name) const;
    [[nodiscard]] void const* get_connect_rules_descriptor(std::string const& name) const;
    [[nodiscard]] void const** get_paramset_descriptors(std::string const& name) const;
    [[nodiscard]] std::uint64_t get_paramset_descriptors_count(std::string const& name) const;
    // The paramset look-up for a C caller: writes the array (null when absent) and its count
    // (0 when absent, at most the largest int). Both pointers must be valid.
    void tda_resolve_paramset(char const* name, void const*** descriptors, int* count);

    // Its own size, alias maps, descriptor tables, texts and macros.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    granite::alias_map module_aliases;
    granite::alias_map paramset_aliases;
    granite::alias_map connect_module_aliases;
    granite::alias_map connect_rules_aliases;
    std::unordered_map<std::string, granite::alias_map> module_parameter_aliases;
    std::unordered_map<std::string, void const*> module_descriptors;
    std::unordered_map<std::string, paramset_descriptors_entry> paramset_descriptors;
    std::unordered_map<std::string, void const*> connect_module_descriptors;
    std::unordered_map<std::string, void const*> connect_rules_descriptors;
    hierarchy::hdl_macros macros;
    std::string path;
    std::string options; // the "options" entry of the file statement
    bool force = false;  // the statement carried "force"
    bool no_load = false;
    void const* library = nullptr; // the loaded compiled library; never set here
    bool is_digital = false;       // Verilog, SystemVerilog or VHDL, or "is_digital" yes

private:
    [[nodiscard]] bool guarded() const { return no_load || library == nullptr; }
    [[nodiscard]] paramset_descriptors_entry const* find_paramset(std::string const& name) const;
};

// The records of a circuit by the id of their path (kind evHdlFile), in name order.
class GRANITE_CIRCUIT_FLATTENED_API hdl_files {
public:
    using record_map = std::map<id, hdl_file, id::less_than_value_type>;

    hdl_files() = default;
    hdl_files(hdl_files const&) = delete;
    hdl_files& operator=(hdl_files const&) = delete;
    ~hdl_files();

    // Inserts a copy under the id; an id that has a record keeps it (false).
    bool insert(id const& file_id, hdl_file const& record);
    // The record of the id, or null.
    [[nodiscard]] hdl_file* find(id const& file_id);
    [[nodiscard]] hdl_file const* find(id const& file_id) const;
    [[nodiscard]] record_map const& get_records() const { return records_; }
    [[nodiscard]] std::size_t size() const { return records_.size(); }

    // The paths of the digital files no loaded library covers, in id order: with no library
    // loaded anywhere, every digital file.
    [[nodiscard]] std::vector<std::string> get_additional_digital_files() const;
    // The first connect-module descriptor of the name among the analogue files, or null.
    [[nodiscard]] void const* find_hdl_connect_module(std::string const& name) const;
    // The connect-rules descriptors of all analogue files as one sequence: null gives the
    // first, each the one after it, the last (or one not in the sequence) null.
    [[nodiscard]] void const* get_next_hdl_connect_rule(void const* previous) const;

    // 48 bytes and per record 16 and the record's own figure.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    record_map records_;
};

} // namespace granite::circuit

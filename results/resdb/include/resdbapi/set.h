// One result set: the results of one analysis of one run, described by a tool, a type and
// properties, with the structures that lay out its values and, on disk, the data files that
// store them. A set holds sets of its own (set_container), so sets nest.
//
// Writing a set:
//   set& s = repo.create_set("tran1");          // described by the caller:
//   s.tool = "voltaic"; s.type = "transient"; s.set_property("sweep_name", "time");
//   structure& x = s.create_structure("xvals"); x.add_double_member("sweep_point");
//   s.create_structure("yvals").add_double_member("val_double");
//   s.sweep_structure = "xvals";
//   result_point p; p.sweep = s.create_structure_container("xvals");
//   p.values[s.create_result("V(out)", "yvals").get_id()] = s.create_structure_container("yvals");
//   for (each point) { fill p's records with set_value; s.add_result_point(p); }
//   s.finish();
// On disk the first point writes the set's directory, "lock", "data_files" and "info"; points are
// buffered and committed every 50 points (storage mode 1; by bytes buffered instead in a
// private repository, see repository::private_commit_bytes), after every point (mode 2), and at
// commit and finish. A set in a repository held in memory (mode 0) writes nothing, nor does one
// whose repository keeps its points in memory (repository::private_memory_bytes) until it
// writes them out.
//
// The set's "info" file: name, tool, type (strings), the property block, data_file_layout and
// info_option (8 bytes each), the structure count and per structure (in name order) its name and
// description, the sweep structure's name, and the data file count.
#pragma once

#include "resdbapi/data_file.h"
#include "resdbapi/export.h"
#include "resdbapi/id.h"
#include "resdbapi/property_container.h"
#include "resdbapi/result.h"
#include "resdbapi/result_point.h"
#include "resdbapi/set_container.h"
#include "resdbapi/structure.h"

#include <osprey/chunk_list.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace resdbapi {

class repository;

class RESDB_API set : public set_container, public property_container {
public:
    // Results per chunk of the result list: results never move once created.
    static constexpr std::uint64_t csResultChunk = 256;

    // A set of no repository: "unknown" id, name, tool and type. It behaves as a set kept in
    // memory.
    set();
    // A set of the repository whose id and name are `name`.
    set(std::string const& name, repository& repo);
    // The default state, then clone of the other.
    set(set const& other);
    set& operator=(set const&) = delete;
    ~set() override;

    [[nodiscard]] repository& get_repository() override;
    [[nodiscard]] repository const& get_repository() const override;
    [[nodiscard]] std::string get_unique_name() const override;
    // "<parent's directory>/sets/<escaped id>", or the escaped id alone without a parent.
    [[nodiscard]] std::string get_filesystem_path() const override;
    [[nodiscard]] std::string get_lock_path() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_container_size() const override;

    // Whether the set writes to disk (its repository's storage mode is 1 or 2).
    [[nodiscard]] bool is_on_disk() const;

    // The result of that name, created when new with the next id and the given structure name
    // (an existing result is returned whatever structure it names). On disk the result joins
    // the data file its id maps to (a new data file when that is the next one). duplicate_id
    // when the new id is in use; invalid_setting for a results_per_data_file of 0.
    result& create_result(std::string const& name, std::string const& structure_name);
    // Registers a result read back from data file `data_file_number`; duplicate_result when
    // the name is held. An id held already returns that result.
    result& create_result(resdbapi::id rid, std::string const& name,
                          std::uint64_t data_file_number);
    // invalid_result for a name that is not held, invalid_id for an id without a result.
    [[nodiscard]] result const& get_result(std::string const& name) const;
    [[nodiscard]] result& get_result(std::string const& name);
    // The result of an id, or null.
    [[nodiscard]] result const* find_result(resdbapi::id rid) const;
    [[nodiscard]] osprey::chunk_list<result> const& get_results() const { return results_; }
    [[nodiscard]] std::map<std::string, resdbapi::id> const& get_result_ids() const {
        return result_ids_;
    }

    // The structure of that name, created empty when new.
    structure& create_structure(std::string const& name);
    // A copy of the named structure to fill with one point's values; an empty structure when
    // there is none of that name.
    [[nodiscard]] structure create_structure_container(std::string const& name) const;
    // invalid_structure when there is none of that name.
    [[nodiscard]] structure& get_structure(std::string const& name);
    [[nodiscard]] structure const& get_structure(std::string const& name) const;
    [[nodiscard]] std::map<std::string, structure> const& get_structures() const {
        return structures_;
    }

    // The data file of a new result's id, by data_file_layout: 1 one per result, 3 all in data
    // file 0 (up to 2^32 - 1 results), otherwise results_per_data_file results per data file.
    [[nodiscard]] std::uint64_t get_data_file_index(resdbapi::id rid) const;
    [[nodiscard]] std::vector<data_file> const& get_data_files() const { return data_files_; }

    [[nodiscard]] std::uint64_t get_points_since_commit() const { return points_since_commit_; }
    [[nodiscard]] std::uint64_t get_next_result_id() const { return next_result_id_; }

    // Copies everything of the other set; the copies of its results and data files belong to
    // this set.
    void clone(set const& other);
    // Empties results, structures, data files, properties and sets, and forgets the parent;
    // id, name, tool, type, settings and counters stay.
    void clear();
    // Drops the values loaded from disk, here and in the nested sets.
    void unload() const;
    void debug(std::string const& indent) const;

    // Storage. write_info writes what is out of date (the data files' "info" files, then the
    // set's own, when it is dirty), making the set's directory first; a clean set takes no lock
    // and creates nothing. read_info reads the set back from its directory (nothing when it
    // has no "info"); corrupt_file for a file that cannot be a set's.
    void write_info();
    void read_info();
    void write_data_file_info();
    // std::out_of_range for a number past the last data file.
    void load_data_file(std::uint64_t number) const;
    // In memory: appends the point's values to its results (invalid_id for an id the set does
    // not hold). On disk: writes what is out of date, buffers the point in the data files and
    // commits when the storage mode says so.
    void add_result_point(result_point const& point);
    // Points as rows of slots (point_row): each result's slots are the double and int members
    // of its structure that its value type uses (get_row_slots), at its offset, results in the
    // order of get_results(); the last offset is the row's size. Offsets of results added later
    // follow; structures do not change once their results have points.
    [[nodiscard]] std::vector<std::uint64_t> const& get_row_offsets();
    // Per member of the structure of the result at the position, its slot from the result's
    // offset, or -1: a string, or a number its "value_type" property leaves at 0 ("double"
    // uses val_double, "int" val_int, "complex" val_complex_real and val_complex_imag; without
    // one of them, or those members, every number has a slot). Taken when the result's offset
    // is first given, and kept. The reference is valid until the next call.
    [[nodiscard]] std::vector<std::int64_t> const& get_row_slots(std::uint64_t position);
    // invalid_id when the set holds no result of that id.
    [[nodiscard]] std::uint64_t get_result_position(resdbapi::id rid) const;
    // Whether the set keeps a point row as it is, slot by slot (its repository keeps its
    // points in memory); elsewhere add_point_row makes it into records first.
    [[nodiscard]] bool keeps_point_rows() const;
    // Adds the point as add_result_point adds the same values as records; invalid_data for a
    // row whose sizes are not the set's, invalid_member_type for a text of a number member.
    void add_point_row(point_row const& row);
    void commit();
    // Commits, then gives back the room the buffers of the points took.
    void finish();
    // Writes the points held in memory (repository::private_memory_bytes) to disk with
    // everything the set has not written yet, here and in the nested sets.
    void spill_kept_points();
    // The rows of one of its data files' points held in memory, read for the last time (see
    // repository::give_back_read_rows), go back to the repository's block supply; nothing for
    // a data file of another set.
    void give_back_kept_rows(data_file const& f);

    // The set's events, its results (data file by data file on disk, each loaded for its
    // results and unloaded after) and its nested sets. The parallel form walks the data files
    // (or, in memory, the results) at the same time on the task scheduler.
    void walk_hierarchy(bool marker);
    void walk_hierarchy(bool marker) const;
    void walk_hierarchy_parallel(bool marker);
    void walk_hierarchy_parallel(bool marker) const;

    // The set's key in its container (its directory name, escaped), and its description.
    std::string id;
    std::string name;
    std::string tool = "unknown";
    std::string type = "unknown";
    // The structure of the sweep values of each point.
    std::string sweep_structure;
    std::int32_t data_file_layout = 2;
    // Stored and read back; nothing else uses it.
    std::int32_t info_option = 1;
    // Not stored: a set read back uses the default.
    std::uint64_t results_per_data_file = 32;

private:
    friend class data_file;

    [[nodiscard]] result& result_at(std::uint64_t position);
    [[nodiscard]] result const& result_at(std::uint64_t position) const;
    // Walk bodies shared by the four walk forms.
    template <class Self> static void walk(Self& self, bool marker, bool parallel);

    std::map<resdbapi::id, std::uint64_t> result_index_;
    osprey::chunk_list<result> results_{csResultChunk};
    std::map<std::string, resdbapi::id> result_ids_;
    std::map<std::string, structure> structures_;
    std::vector<data_file> data_files_;
    repository* repository_ = nullptr;
    // The data files made to keep points in memory that their repository's block supply expects
    // points of until the set is finished.
    std::uint64_t kept_takers_ = 0;
    std::uint64_t points_since_commit_ = 0;
    std::uint64_t next_result_id_ = 1;
    // The results' slot offsets in a point row, and the records a row is made into where the
    // set does not keep rows (reused from point to point).
    std::vector<std::uint64_t> row_offsets_{0};
    // The results' slot lists (get_row_slots), as indexes into the distinct lists.
    std::vector<std::vector<std::int64_t>> row_slot_lists_;
    std::vector<std::uint32_t> row_slots_of_;
    result_point row_point_;
};

} // namespace resdbapi

/*
 * Holds a set's results, structures and data files, takes in its points and brings them to disk.
 * Names lead to ids through result_ids_, ids to positions through result_index_, and positions to
 * results_; on disk, each result also belongs to a data file that keeps a pointer to it. A point
 * goes into the results' memory data, is kept in memory by the data files, or is buffered there
 * until commit() writes it. The set's description is stored by write_info() before points are
 * buffered. Spilling moves kept points to disk, and finish() commits and releases the buffers.
 */
#include "resdbapi/set.h"

#include "directory_lock.h"
#include "encoding.h"
#include "files.h"
#include "kept_points.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/names.h"
#include "resdbapi/repository.h"
#include "resdbapi/result_point.h"
#include "resdbapi/utils.h"
#include "walk.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace resdbapi {

namespace {

// Points between the automatic commits of storage mode 1.
constexpr std::uint64_t csCommitInterval = 50;

// The per-data-file step of a commit, one data file per position.
class data_file_commit_visitor {
public:
    explicit data_file_commit_visitor(std::vector<data_file>* files) : files_(files) {}
    void operator()(tbb::blocked_range<std::size_t> const& range) const {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            files_->at(i).commit();
    }

private:
    std::vector<data_file>* files_;
};

// Writes a data file's points held in memory to disk and gives back their room, data file by
// data file: the records of all of them at once would take several times the points' memory.
class data_file_spill_visitor {
public:
    explicit data_file_spill_visitor(std::vector<data_file>* files) : files_(files) {}
    void operator()(tbb::blocked_range<std::size_t> const& range) const {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            data_file& f = files_->at(i);
            f.spill_kept_points();
            f.commit();
            f.release_buffers();
        }
    }

private:
    std::vector<data_file>* files_;
};

// Runs the body over every data file: on the task scheduler, or directly for a single data
// file, where a parallel loop would only add its set-up to every point.
template <class Body> void for_each_data_file(std::vector<data_file>& files, Body const& body) {
    if (files.empty())
        return;
    if (files.size() == 1) {
        body(tbb::blocked_range<std::size_t>(0, 1, 1));
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size(), 1), body,
                      tbb::auto_partitioner());
}

// The number of data file directories below a set directory ("data_files/<a>/<b>/<n>").
std::uint64_t count_data_file_dirs(std::string const& set_dir) {
    std::uint64_t n = 0;
    std::error_code ec;
    // A directory that cannot be opened gives an empty list instead of an error. With three
    // directories in data_files/0/0 and two in data_files/0/1 the count is 5.
    auto dirs = [&ec](fs::path const& p) {
        std::vector<fs::path> out;
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                out.push_back(it->path());
        ec.clear();
        return out;
    };
    for (auto const& a : dirs(fs::path(utils::join_path(set_dir, "data_files"))))
        for (auto const& b : dirs(a))
            n += dirs(b).size();
    return n;
}

} // namespace

set::set() : id("unknown"), name("unknown") {}

set::set(std::string const& set_name, repository& repo)
    : id(set_name), name(set_name), repository_(&repo) {}

set::set(set const& other) : set_container(), property_container(), id("unknown"), name("unknown") {
    clone(other);
}

set::~set() {
    clear();
}

repository& set::get_repository() {
    if (repository_ == nullptr)
        throw invalid();
    return *repository_;
}

repository const& set::get_repository() const {
    if (repository_ == nullptr)
        throw invalid();
    return *repository_;
}

// Built recursively from the parents: below a parent named "/a", the set b is "/a/b". A set
// without a parent has an empty name.
std::string set::get_unique_name() const {
    if (get_parent() == nullptr)
        return {};
    return get_parent()->get_unique_name() + "/" + id;
}

std::string set::get_filesystem_path() const {
    if (get_parent() == nullptr)
        return utils::escape_filename(id);
    return utils::join_path(utils::join_path(get_parent()->get_filesystem_path(), "sets"),
                            utils::escape_filename(id));
}

std::string set::get_lock_path() const {
    return utils::build_lock_file_path_for_dir(get_filesystem_path());
}

// Also true while points are still held in memory: it tells the storage mode, not where the points
// are. A true answer means repository_ is not null, which callers rely on.
bool set::is_on_disk() const {
    return repository_ != nullptr && repository_->storage_mode != 0;
}

std::uint64_t set::get_mem_usage() const {
    return get_self_size() + get_container_size();
}

std::uint64_t set::get_self_size() const {
    return sizeof(set);
}

std::uint64_t set::get_container_size() const {
    std::uint64_t bytes =
        set_container::get_container_size() + property_container::get_container_size();
    bytes += 16 * result_index_.size();
    bytes += sizeof(results_) +
             results_.chunk_count() * (64 + results_.get_chunk_size() * sizeof(result));
    for (auto const& [result_name, rid] : result_ids_)
        bytes += result_name.capacity() + 16;
    for (auto const& [structure_name, s] : structures_)
        bytes += s.get_mem_usage() + structure_name.capacity() + 8;
    bytes += data_files_.capacity() * sizeof(data_file);
    for (auto const& f : data_files_)
        bytes += f.get_mem_usage();
    bytes += id.capacity() + name.capacity() + tool.capacity() + type.capacity() +
             sweep_structure.capacity();
    return bytes;
}

result& set::result_at(std::uint64_t position) {
    if (position >= results_.size())
        throw std::out_of_range("chunk_list::range_check");
    // Results are only appended, so every chunk before the last is full.
    std::uint64_t const chunk_size = results_.get_chunk_size();
    // For chunks of 4, position 9 is element 1 of chunk 2 (9 / 4 = 2, 9 % 4 = 1).
    return results_.get_chunk(position / chunk_size)->data()[position % chunk_size];
}

result const& set::result_at(std::uint64_t position) const {
    return const_cast<set&>(*this).result_at(position);
}

// Shifts the id down by one before dividing, with id 0 treated like id 1. Layout 1 gives each
// result its own data file, layout 3 puts 4294967295 results in one, and any other layout uses
// results_per_data_file: with 100, ids 1 to 100 go to data file 0 and id 101 to data file 1.
std::uint64_t set::get_data_file_index(resdbapi::id rid) const {
    std::uint64_t const k = rid.get_number() == 0 ? 0 : rid.get_number() - 1;
    switch (data_file_layout) {
    case 1:
        return k;
    case 3:
        return k / 4294967295ULL;
    default:
        if (results_per_data_file == 0)
            throw invalid_setting("results_per_data_file of set " + id +
                                  " is 0; it must be at least 1");
        return k / results_per_data_file;
    }
}

// A known name returns the result it already has, and structure_name is then ignored. For a new
// one, the id and data file are worked out before anything is appended, so an error there leaves
// the set unchanged.
result& set::create_result(std::string const& result_name, std::string const& structure_name) {
    if (auto const it = result_ids_.find(result_name); it != result_ids_.end()) {
        auto const pos = result_index_.find(it->second);
        if (pos == result_index_.end())
            throw invalid_id(it->second);
        return result_at(pos->second);
    }
    resdbapi::id const rid(next_result_id_);
    if (result_index_.count(rid) != 0)
        throw duplicate_id(rid);
    // The next data file at the most: a set read back may map a new id past it.
    std::uint64_t const file =
        is_on_disk() ? std::min<std::uint64_t>(get_data_file_index(rid), data_files_.size()) : 0;
    // results_ has to leave earlier results in place when it grows, because the data files hold
    // pointers to them.
    result* r = results_.append();
    // clone() also copies the temporary's id and data file index, so both are set after it.
    r->clone(result(result_name, structure_name, this));
    r->id_ = rid;
    r->data_file_index_ = file;
    result_index_.emplace(rid, results_.size() - 1);
    result_ids_.emplace(result_name, rid);
    ++next_result_id_;
    if (is_on_disk()) {
        // The minimum above keeps file at or below the size: with 3 data files, index 7 becomes 3
        // and opens one new data file, so the access by index below is in range.
        if (file == data_files_.size()) {
            data_files_.emplace_back(this, file);
            if (repository_->keeps_points_in_memory()) {
                repository_->get_kept_blocks()->expect_taker();
                // Counted so that finish() can withdraw exactly as many takers as were announced.
                ++kept_takers_;
            }
        }
        data_files_[file].add_result(r);
    }
    dirty = true;
    return *r;
}

// For results whose id and data file are already known, such as those read back: it neither adds
// the result to the data file's list nor marks the set dirty. A name may occur once; a known id
// with a new name makes that name an alias of the existing result. The structure name is left for
// the caller to fill. The id UINT64_MAX does not advance next_result_id_, since adding one would
// wrap to 0.
result& set::create_result(resdbapi::id rid, std::string const& result_name,
                           std::uint64_t data_file_number) {
    if (!result_ids_.emplace(result_name, rid).second)
        throw duplicate_result(result_name);
    if (auto const pos = result_index_.find(rid); pos != result_index_.end())
        return result_at(pos->second);
    result* r = results_.append();
    r->set_ = this;
    r->id_ = rid;
    r->name_ = result_name;
    r->data_file_index_ = data_file_number;
    result_index_.emplace(rid, results_.size() - 1);
    // New results continue after the ids read back, which a later run's results must not reuse.
    if (rid.get_number() >= next_result_id_ && rid.get_number() != UINT64_MAX)
        next_result_id_ = rid.get_number() + 1;
    return *r;
}

result const& set::get_result(std::string const& result_name) const {
    auto const it = result_ids_.find(result_name);
    if (it == result_ids_.end())
        throw invalid_result(result_name);
    auto const pos = result_index_.find(it->second);
    if (pos == result_index_.end())
        throw invalid_id(it->second);
    return result_at(pos->second);
}

result& set::get_result(std::string const& result_name) {
    return const_cast<result&>(static_cast<set const&>(*this).get_result(result_name));
}

result const* set::find_result(resdbapi::id rid) const {
    auto const pos = result_index_.find(rid);
    return pos == result_index_.end() ? nullptr : &result_at(pos->second);
}

structure& set::create_structure(std::string const& structure_name) {
    return structures_.try_emplace(structure_name, structure_name).first->second;
}

// Returns a copy for the caller to fill, and an empty structure for an unknown name, where
// get_structure() throws.
structure set::create_structure_container(std::string const& structure_name) const {
    auto const it = structures_.find(structure_name);
    return it == structures_.end() ? structure() : it->second;
}

structure& set::get_structure(std::string const& structure_name) {
    auto const it = structures_.find(structure_name);
    if (it == structures_.end())
        throw invalid_structure(structure_name);
    return it->second;
}

structure const& set::get_structure(std::string const& structure_name) const {
    auto const it = structures_.find(structure_name);
    if (it == structures_.end())
        throw invalid_structure(structure_name);
    return it->second;
}

void set::clone(set const& other) {
    if (this == &other)
        return;
    property_container::clone(other);
    set_container::clone(other);
    result_index_ = other.result_index_;
    results_ = other.results_;
    result_ids_ = other.result_ids_;
    structures_ = other.structures_;
    data_files_ = other.data_files_;
    id = other.id;
    name = other.name;
    tool = other.tool;
    type = other.type;
    sweep_structure = other.sweep_structure;
    repository_ = other.repository_;
    data_file_layout = other.data_file_layout;
    info_option = other.info_option;
    results_per_data_file = other.results_per_data_file;
    points_since_commit_ = other.points_since_commit_;
    next_result_id_ = other.next_result_id_;
    // The copies of the results and data files belong to this set, not to the other one.
    for (result& r : results_)
        r.set_ = this;
    // The copied data files still list the other set's results. Each is looked up by id in this
    // set's index and replaced by the copy, which is why results_ and result_index_ have to be
    // copied first.
    for (data_file& f : data_files_) {
        std::vector<result*> own;
        own.reserve(f.get_results().size());
        for (result const* r : f.get_results())
            own.push_back(&result_at(result_index_.at(r->get_id())));
        f.rebind(this, std::move(own));
    }
}

void set::clear() {
    // Data files go first, because they hold pointers into results_.
    data_files_.clear();
    result_index_.clear();
    results_.clear();
    result_ids_.clear();
    structures_.clear();
    property_container::clear();
    set_container::clear();
}

void set::unload() const {
    for (auto const& f : data_files_)
        f.unload();
    unload_sets();
}

void set::debug(std::string const& indent) const {
    std::cout << indent << "set: id(" << id << ") name(" << name << ") tool(" << tool << ") type("
              << type << ")" << std::endl;
    std::string const inner = indent + "    ";
    property_container::debug(inner);
    set_container::debug(inner);
    for (auto const& [structure_name, s] : structures_)
        s.debug(inner);
    for (result const& r : results_)
        r.debug(inner);
    std::cout << std::endl;
}

// Stores the description when something changed: the data files' infos first, then the set's own
// info file if the set itself is dirty. It runs before each point, so the checks at the top end it
// early when nothing is to be written. dirty is cleared at the very end, so a failed write is
// tried again on the next call.
void set::write_info() {
    // Points held in memory need no description on disk until they are written there.
    if (!is_on_disk() || repository_->keeps_points_in_memory())
        return;
    bool const files_dirty = std::any_of(data_files_.begin(), data_files_.end(),
                                         [](data_file const& f) { return f.is_dirty(); });
    if (!dirty && !files_dirty)
        return;
    if (repository_->is_read_only())
        throw filesystem_error("cannot store set " + get_filesystem_path() +
                               ": the repository is opened read-only");
    make_storage();
    // The data files first: a reader that finds the set's data file count finds each of those
    // data files described.
    write_data_file_info();
    if (!dirty)
        return;
    // Encoded in memory before the lock is taken, so the lock covers only the file work, and an
    // encoding error leaves the stored file as it was. The field order is what read_info()
    // expects; the results themselves are not listed here.
    std::string bytes;
    {
        detail::string_out sink(bytes);
        detail::writer out(sink.stream());
        out.str(name);
        out.str(tool);
        out.str(type);
        write_block(out);
        out.i32(data_file_layout);
        out.i32(info_option);
        out.u64(structures_.size());
        for (auto const& [structure_name, s] : structures_) {
            out.str(structure_name);
            s.write_info(out);
        }
        out.str(sweep_structure);
        out.u64(data_files_.size());
    }
    std::string const dir = get_filesystem_path();
    detail::directory_lock lock(dir);
    detail::make_directories(utils::join_path(dir, "data_files"));
    detail::write_file_replacing(utils::join_path(dir, "info"), bytes);
    dirty = false;
}

// Replaces what the set holds by the stored description and then lets each data file read its own.
// Without an info file the set is left as it is.
void set::read_info() {
    std::string const dir = get_filesystem_path();
    auto file = detail::input_file::open(utils::join_path(dir, "info"));
    if (!file)
        return;
    detail::reader in = file->make_reader();
    data_files_.clear();
    result_index_.clear();
    results_.clear();
    result_ids_.clear();
    structures_.clear();
    try {
        // Kept in locals until the whole header has been read and checked, so an error up to there
        // leaves the old name, tool, type and layout in place.
        std::string set_name = in.str("the set name");
        std::string set_tool = in.str("the tool");
        std::string set_type = in.str("the type");
        read_block(in);
        std::int32_t const layout = in.i32("the data file layout");
        std::int32_t const option = in.i32("the info option");
        // Each structure takes at least its name's length and its member count.
        std::uint64_t const n = in.count("the structure count", 16);
        for (std::uint64_t i = 0; i < n; ++i) {
            std::string structure_name = in.str("a structure name");
            structure s(structure_name);
            s.read_info(in);
            structures_.emplace(std::move(structure_name),
                                std::move(s)); // the first of two equal names stays
        }
        std::string sweep = in.str("the sweep structure name");
        std::uint64_t const files = in.u64("the data file count");
        // Data files take no bytes here; each has a directory, which bounds their number.
        if (files > 0) {
            // More directories than listed are accepted, as write_info() writes the data files
            // before the count: 3 listed with 4 present passes, 5 listed with 4 present fails.
            std::uint64_t const present = count_data_file_dirs(dir);
            if (files > present)
                in.fail("lists " + std::to_string(files) + " data files; " +
                        std::to_string(present) + " data file directories exist");
        }
        name = std::move(set_name);
        tool = std::move(set_tool);
        type = std::move(set_type);
        data_file_layout = layout;
        info_option = option;
        sweep_structure = std::move(sweep);
        // The check above bounds the count by the directories present, so the reservation stays in
        // proportion to what is stored.
        data_files_.reserve(files);
        for (std::uint64_t k = 0; k < files; ++k) {
            data_files_.emplace_back(this, k);
            data_files_.back().read_info();
        }
    } catch (...) {
        // A set that could not be read holds no results rather than some of them.
        data_files_.clear();
        result_index_.clear();
        results_.clear();
        result_ids_.clear();
        structures_.clear();
        throw;
    }
    dirty = false;
}

void set::write_data_file_info() {
    for (auto& f : data_files_)
        f.write_info();
}

void set::load_data_file(std::uint64_t number) const {
    data_files_.at(number).load();
}

// Takes one of three ways: without disk storage into the results' memory data, while the
// repository keeps points in memory into the data files' kept points, and otherwise into the data
// files' buffers, followed by a commit when one is due.
void set::add_result_point(result_point const& point) {
    if (!is_on_disk()) {
        for (auto const& [rid, values] : point.values) {
            auto const pos = result_index_.find(rid);
            if (pos == result_index_.end())
                throw invalid_id(rid);
            result_at(pos->second).add_mem_data(point.sweep, values);
        }
        return;
    }
    write_info();
    // For a read-only repository write_info() throws only when something is dirty, so the points
    // of an unchanged set are refused here.
    if (repository_->is_read_only())
        throw filesystem_error("cannot store a point of set " + get_filesystem_path() +
                               ": the repository is opened read-only");
    if (repository_->keeps_points_in_memory()) {
        std::uint64_t bytes = 0;
        for (data_file& f : data_files_)
            bytes += f.keep_point(point);
        // Called once after the loop, because it may spill this very set: by then each data file
        // has its share of the point.
        repository_->count_kept_bytes(bytes);
        return;
    }
    std::uint64_t const bound = repository_->private_commit_bytes;
    // Storage mode 2 commits each point. Otherwise private_commit_bytes decides: at 0 the points
    // are counted, so 49 are buffered and the 50th commits; above 0 the pending bytes are summed,
    // so with a bound of 1000 two data files with 600 and 450 bytes reach 1050 and commit.
    bool commit_now = repository_->storage_mode == 2;
    if (!commit_now && bound == 0 && ++points_since_commit_ >= csCommitInterval) {
        points_since_commit_ = 0;
        commit_now = true;
    }
    // Buffering a point is a few bytes per value: a parallel loop would cost each point more
    // than the copying it shares out, so the data files take it in turn.
    std::uint64_t pending = 0;
    for (data_file& f : data_files_) {
        f.add_result_point(point);
        pending += f.get_pending_bytes();
    }
    if (!commit_now && bound != 0) {
        ++points_since_commit_;
        commit_now = pending >= bound;
    }
    if (commit_now)
        commit();
}

// Returns where each result's values start in a point row, with the total at the end: results with
// 3 and 2 slots give 0, 3, 5. Only results added since the last call are worked out, and earlier
// entries are not looked at again, so a result's structure and value type must be settled before
// its first use here. row_offsets_ has to start with one entry, as the loop takes its size minus
// one as the next position.
std::vector<std::uint64_t> const& set::get_row_offsets() {
    std::string const property(names::properties::value_type);
    // The results of a set mostly follow one another with the same structure and value type,
    // and so with the last one's slot list.
    std::string const* last_structure = nullptr;
    std::string last_type;
    std::uint32_t last_list = 0;
    while (row_offsets_.size() <= results_.size()) {
        result const& r = result_at(row_offsets_.size() - 1);
        std::string value_type =
            r.has_property(property) ? r.get_property_as<std::string>(property) : std::string();
        if (last_structure == nullptr || *last_structure != r.get_structure_name() ||
            value_type != last_type) {
            // Stays empty for an unknown structure, which gives the result no slots.
            std::vector<std::int64_t> list;
            if (auto const it = structures_.find(r.get_structure_name()); it != structures_.end())
                list = detail::row_slots(it->second, value_type);
            auto const same = std::find(row_slot_lists_.begin(), row_slot_lists_.end(), list);
            last_list = static_cast<std::uint32_t>(same - row_slot_lists_.begin());
            if (same == row_slot_lists_.end())
                row_slot_lists_.push_back(std::move(list));
            last_structure = &r.get_structure_name();
            last_type = std::move(value_type);
        }
        row_slots_of_.push_back(last_list);
        auto const& slots = row_slot_lists_[last_list];
        // A negative entry is a member without a slot: the list 0, 1, -1 adds 2 to the offset.
        row_offsets_.push_back(row_offsets_.back() + static_cast<std::uint64_t>(std::count_if(
                                                         slots.begin(), slots.end(),
                                                         [](std::int64_t k) { return k >= 0; })));
    }
    return row_offsets_;
}

// Brings the row tables up to date first, so a result created after the last row has its list too.
std::vector<std::int64_t> const& set::get_row_slots(std::uint64_t position) {
    if (position >= results_.size())
        throw std::out_of_range("set::get_row_slots");
    (void)get_row_offsets();
    return row_slot_lists_[row_slots_of_[position]];
}

std::uint64_t set::get_result_position(resdbapi::id rid) const {
    auto const pos = result_index_.find(rid);
    if (pos == result_index_.end())
        throw invalid_id(rid);
    return pos->second;
}

bool set::keeps_point_rows() const {
    return is_on_disk() && repository_->keeps_points_in_memory();
}

namespace {

// A record's values from slots by the slot list (and the texts and numbers of its owner): what a
// point row stands for. Without a list (the sweep) every number has a slot, in member order.
void fill_record(structure& record, std::uint64_t const* slots,
                 std::vector<std::int64_t> const* slot_list, std::uint64_t owner,
                 point_row const& row) {
    // Used only for the sweep, where strings take no slot: with members double, string and int,
    // slot 0 goes to member 0 and slot 1 to member 2.
    std::uint64_t next = 0;
    for (std::uint64_t j = 0; j < record.size(); ++j) {
        structure::et_type const type = record.get_member_type(j);
        // A number without a slot starts at 0, and texts start empty below, so that a record used
        // again carries nothing over from an earlier point.
        std::uint64_t bits = 0;
        if (type != structure::type_string) {
            if (slot_list == nullptr)
                bits = slots[next++];
            else if (j < slot_list->size() && (*slot_list)[j] >= 0)
                bits = slots[(*slot_list)[j]];
        }
        switch (type) {
        case structure::type_double:
            record.set_value<double>(j, std::bit_cast<double>(bits));
            break;
        case structure::type_int:
            // Integers travel as 64-bit two's complement: a slot with all bits set becomes -1.
            record.set_value<int>(j, static_cast<int>(static_cast<std::int64_t>(bits)));
            break;
        case structure::type_string:
            record.set_value(j, std::string());
            break;
        }
    }
    for (point_row::text const& t : row.texts)
        if (t.owner == owner)
            record.set_value(t.member, t.value);
    for (point_row::number const& v : row.numbers) {
        if (v.owner != owner)
            continue;
        // A number listed separately must belong to a member without a slot. The sweep has no such
        // members, so any number listed for it is refused, as is one for a member past the end of
        // the list.
        if (slot_list == nullptr || v.member >= slot_list->size() || (*slot_list)[v.member] >= 0)
            throw invalid_data(); // a number with a slot is given in it
        if (record.get_member_type(v.member) == structure::type_int)
            record.set_value<int>(v.member, static_cast<int>(static_cast<std::int64_t>(v.bits)));
        else
            record.set_value<double>(v.member, std::bit_cast<double>(v.bits));
    }
}

} // namespace

// Accepts a point as flat arrays: one held flag per result and the values of all results back to
// back. While points stay in memory the row goes to the data files as it is; otherwise it is
// turned into a result_point and handed to add_result_point().
void set::add_point_row(point_row const& row) {
    std::vector<std::uint64_t> const& offsets = get_row_offsets();
    if (row.held.size() != results_.size() || row.values.size() != offsets.back())
        throw invalid_data();
    if (!keeps_point_rows()) {
        // Used again from call to call, so its structures need building only once; records of
        // earlier points are therefore overwritten or erased below.
        result_point& p = row_point_;
        if (p.sweep.get_name() != sweep_structure || p.sweep.size() == 0)
            p.sweep = create_structure_container(sweep_structure);
        std::uint64_t sweep_slots = 0;
        for (std::uint64_t j = 0; j < p.sweep.size(); ++j)
            sweep_slots += p.sweep.get_member_type(j) != structure::type_string ? 1 : 0;
        if (row.sweep.size() != sweep_slots)
            throw invalid_data();
        fill_record(p.sweep, row.sweep.data(), nullptr, 0, row);
        for (std::uint64_t k = 0; k < results_.size(); ++k) {
            result const& r = result_at(k);
            // Erasing stops the record of an earlier point from being stored for a result this
            // point does not hold.
            if (row.held[k] == 0) {
                p.values.erase(r.get_id());
                continue;
            }
            auto it = p.values.find(r.get_id());
            if (it == p.values.end())
                it =
                    p.values.emplace(r.get_id(), create_structure_container(r.get_structure_name()))
                        .first;
            // Owner 0 is the sweep, so results count from 1: with offsets 0, 3, 5 the result at
            // position 1 reads values 3 and 4 and has owner number 2.
            fill_record(it->second, row.values.data() + offsets[k], &get_row_slots(k), k + 1, row);
        }
        add_result_point(p);
        return;
    }
    if (repository_->is_read_only())
        throw filesystem_error("cannot store a point of set " + get_filesystem_path() +
                               ": the repository is opened read-only");
    // Whether the point holds everything in its slots is asked once, not per data file (and
    // by memchr, which looks at many bytes at a time).
    bool const whole =
        row.texts.empty() && row.numbers.empty() &&
        (row.held.empty() || std::memchr(row.held.data(), 0, row.held.size()) == nullptr);
    std::uint64_t bytes = 0;
    for (data_file& f : data_files_)
        bytes += f.keep_row(row, offsets, whole);
    repository_->count_kept_bytes(bytes);
}

// The address finds this set's own data file, through which the rows can be changed although f is
// const; a data file of another set changes nothing.
void set::give_back_kept_rows(data_file const& f) {
    for (data_file& d : data_files_)
        if (&d == &f)
            d.give_back_kept_rows();
}

void set::commit() {
    if (!is_on_disk() || repository_->keeps_points_in_memory())
        return;
    // The description goes first, so points are written only to data files that are already
    // described.
    write_info();
    if (repository_->is_read_only())
        return; // nothing can be pending: its points were refused
    for_each_data_file(data_files_, data_file_commit_visitor(&data_files_));
    points_since_commit_ = 0;
}

void set::finish() {
    commit();
    for (data_file& f : data_files_)
        f.release_buffers();
    // Withdraws the takers this set announced and then zeroes the count, so a second finish() does
    // not withdraw them twice.
    if (kept_takers_ != 0) {
        repository_->get_kept_blocks()->forget_takers(kept_takers_);
        kept_takers_ = 0;
    }
}

void set::spill_kept_points() {
    if (is_on_disk() && !repository_->keeps_points_in_memory() && !repository_->is_read_only()) {
        // While points were held in memory write_info() returned at once, so this can be the first
        // time the description is stored; it has to be there before the data files write their
        // points.
        write_info();
        for_each_data_file(data_files_, data_file_spill_visitor(&data_files_));
        points_since_commit_ = 0;
    } else {
        for (data_file& f : data_files_)
            f.spill_kept_points();
        commit();
        for (data_file& f : data_files_)
            f.release_buffers();
    }
    // Reaches the nested sets, as the repository calls only the sets in its own list.
    for (auto const& [set_name, inner] : get_sets())
        inner->spill_kept_points();
}

// Fires set begin, data begin, the results' events, data end, then the events of the inner sets,
// and set end. Self is set or set const, so one body serves all four public forms. In the parallel
// form the results are handed out to several tasks, so their events can come from different
// threads and in no fixed order.
template <class Self> void set::walk(Self& self, bool marker, bool parallel) {
    constexpr bool is_const = std::is_const_v<Self>;
    using result_type = detail::maybe_const_result<is_const>;
    detail::event_names const set_names(names::events::set_begin, self);
    detail::event_names const data_names(names::events::data_begin, self);
    // The parallel loops below share this object by address; it lives until the function ends, and
    // parallel_for returns only when its tasks are done.
    detail::event_names const result_names(names::events::result, self);
    detail::event_names const data_end_names(names::events::data_end, self);
    detail::event_names const set_end_names(names::events::set_end, self);
    detail::fire_begin(names::events::set_begin, set_names, &self);
    detail::fire_begin(names::events::data_begin, data_names, &self);
    if (self.is_on_disk()) {
        if (parallel && !self.data_files_.empty()) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, self.data_files_.size(), 1),
                              detail::basic_set_data_file_walk_visitor<is_const>(&self.data_files_,
                                                                                 &result_names),
                              tbb::auto_partitioner());
        } else if (!parallel) {
            for (auto& f : self.data_files_) {
                if (f.loads_in_walk())
                    f.load();
                for (result* r : f.get_results())
                    detail::fire_result(static_cast<result_type*>(r), &result_names);
                // Unloading before the next data file is loaded keeps a serial walk to about one
                // loaded data file at a time.
                f.unload();
            }
        }
    } else if (parallel && !self.results_.empty()) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, self.results_.size(), 1),
            detail::basic_set_result_walk_visitor<is_const>(&self.results_, &result_names),
            tbb::auto_partitioner());
    } else if (!parallel) {
        for (auto& r : self.results_)
            detail::fire_result(&r, &result_names);
    }
    detail::fire_end(names::events::data_end, data_end_names, &self);
    if (parallel)
        self.walk_sets_parallel(marker);
    else
        self.walk_sets(marker);
    detail::fire_end(names::events::set_end, set_end_names, &self);
}

void set::walk_hierarchy(bool marker) {
    walk(*this, marker, false);
}
void set::walk_hierarchy(bool marker) const {
    walk(*this, marker, false);
}
void set::walk_hierarchy_parallel(bool marker) {
    walk(*this, marker, true);
}
void set::walk_hierarchy_parallel(bool marker) const {
    walk(*this, marker, true);
}

} // namespace resdbapi

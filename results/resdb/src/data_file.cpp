#include "resdbapi/data_file.h"

#include "counts_file.h"
#include "directory_lock.h"
#include "encoding.h"
#include "files.h"
#include "kept_points.h"
#include "resdbapi/data.h"
#include "resdbapi/names.h"
#include "resdbapi/repository.h"
#include "resdbapi/result.h"
#include "resdbapi/result_point.h"
#include "resdbapi/set.h"
#include "resdbapi/utils.h"
#include "walk.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace resdbapi {

namespace {

std::array<std::uint64_t, 4> version_of(detail::file_identity const& f) {
    return {f.device, f.inode, static_cast<std::uint64_t>(f.size),
            static_cast<std::uint64_t>(f.modified_ns)};
}

// a * b + c, or the largest count when that does not fit (a bound no file reaches).
std::uint64_t mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    if (b != 0 && a > (top - c) / b)
        return top;
    return a * b + c;
}

// The result's value type (its "value_type" property), which says the numbers its records use.
std::string value_type_of(result const& r) {
    std::string const name(names::properties::value_type);
    return r.has_property(name) ? r.get_property_as<std::string>(name) : std::string();
}

// One member of a record read back: its type and the array of a result's data it is appended
// to (null: read past). Records are decoded straight into the arrays, without a structure and
// a visit per value in between.
struct column {
    structure::et_type type = structure::type_double;
    void* target = nullptr;
};

std::vector<column> columns_of(structure const& s) {
    std::vector<column> out(s.size());
    for (std::uint64_t i = 0; i < s.size(); ++i)
        out[i].type = s.get_member_type(i);
    return out;
}

// Points the columns at the arrays of the same members; the arrays were made from the same
// layout, so a type that differs is a fault of the data's making. A member the reader did not
// ask for (`only` not empty and not naming it) keeps no target: its values are read past.
void bind_columns(std::vector<column>& columns, std::vector<data::array_slot>& slots,
                  structure const& layout, std::set<std::string> const& only) {
    if (columns.size() > slots.size())
        throw std::out_of_range("data::member_range_check");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        void* target = nullptr;
        switch (columns[i].type) {
        case structure::type_double:
            target = std::get_if<osprey::array<double>>(&slots[i]);
            break;
        case structure::type_int:
            target = std::get_if<osprey::array<int>>(&slots[i]);
            break;
        case structure::type_string:
            target = std::get_if<osprey::array<std::string>>(&slots[i]);
            break;
        }
        if (target == nullptr)
            throw invalid_member_type(i);
        if (only.empty() || only.count(layout.get_member_name(i)) != 0)
            columns[i].target = target;
    }
}

// The values of one record, as read.
struct record_value {
    double real = 0.0;
    int integer = 0;
    std::string text;
};

void read_record(detail::block_reader& in, std::vector<column> const& columns,
                 std::vector<record_value>& out) {
    out.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        switch (columns[i].type) {
        case structure::type_double:
            out[i].real = in.f64("a double value");
            break;
        case structure::type_int:
            out[i].integer = in.i32("an int value");
            break;
        case structure::type_string:
            out[i].text = in.str("a string value");
            break;
        }
    }
}

// Reads a record into the columns' arrays (keep; a column without a target is read past) or
// past it.
void read_record(detail::block_reader& in, std::vector<column> const& columns, bool keep) {
    for (column const& c : columns) {
        bool const store = keep && c.target != nullptr;
        switch (c.type) {
        case structure::type_double: {
            double const v = in.f64("a double value");
            if (store)
                static_cast<osprey::array<double>*>(c.target)->append(v);
            break;
        }
        case structure::type_int: {
            int const v = in.i32("an int value");
            if (store)
                static_cast<osprey::array<int>*>(c.target)->append(v);
            break;
        }
        case structure::type_string: {
            if (!store) {
                in.skip_str("a string value");
                break;
            }
            std::string v = in.str("a string value");
            // The arrays are fresh: an empty string is there already (most values hold one).
            auto* a = static_cast<osprey::array<std::string>*>(c.target);
            if (v.empty())
                a->append_unchanged();
            else
                a->append(v);
            break;
        }
        }
    }
}

void append_record(std::vector<column> const& columns, std::vector<record_value> const& values) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        column const& c = columns[i];
        if (c.target == nullptr)
            continue;
        switch (c.type) {
        case structure::type_double:
            static_cast<osprey::array<double>*>(c.target)->append(values[i].real);
            break;
        case structure::type_int:
            static_cast<osprey::array<int>*>(c.target)->append(values[i].integer);
            break;
        case structure::type_string:
            static_cast<osprey::array<std::string>*>(c.target)->append(values[i].text);
            break;
        }
    }
}

// Calls add(i, record) for every result i of the data file with a value in the point, in the
// data file's result order.
template <class Add>
void for_each_value(result_point const& point, std::vector<std::uint64_t> const& ids,
                    bool ascending, Add&& add) {
    if (ascending) {
        // Both the results and the point's values are in id order: one pass matches them.
        auto it = point.values.lower_bound(id(ids.front()));
        auto const end = point.values.end();
        for (std::size_t i = 0; i < ids.size() && it != end; ++i) {
            while (it != end && it->first.get_number() < ids[i])
                ++it;
            if (it != end && it->first.get_number() == ids[i])
                add(i, it->second);
        }
    } else {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto const it = point.values.find(id(ids[i]));
            if (it != point.values.end())
                add(i, it->second);
        }
    }
}

} // namespace

data_file::data_file(set* owner, std::uint64_t index)
    : pending_(std::make_unique<detail::byte_buffer>()),
      counts_record_(std::make_unique<detail::byte_buffer>()), index_(index), set_(owner) {}

data_file::data_file(data_file const& other)
    : results_(other.results_), ids_(other.ids_), counts_(other.counts_),
      pending_counts_(other.pending_counts_), ascending_(other.ascending_),
      pending_(std::make_unique<detail::byte_buffer>(other.pending_ ? *other.pending_
                                                                    : detail::byte_buffer())),
      counts_record_(std::make_unique<detail::byte_buffer>()),
      kept_(other.kept_ ? std::make_unique<detail::kept_points>(*other.kept_) : nullptr),
      pending_points_(other.pending_points_), index_(other.index_), num_points_(other.num_points_),
      dir_made_(other.dir_made_), counts_version_(other.counts_version_), set_(other.set_) {
    unsettled_points_ = other.unsettled_points_;
    unsettled_results_ = other.unsettled_results_;
}

data_file& data_file::operator=(data_file const& other) {
    if (this != &other) {
        data_file copy(other);
        *this = std::move(copy);
    }
    return *this;
}

data_file::data_file(data_file&& other) noexcept = default;
data_file& data_file::operator=(data_file&& other) noexcept = default;

data_file::~data_file() = default;

void data_file::rebind(set* owner, std::vector<result*> results) {
    set_ = owner;
    results_ = std::move(results);
    paths_ = paths{}; // the copy's set may live elsewhere
}

void data_file::add_result(result* r) {
    settle_counts();
    if (!results_.empty() && !(results_.back()->get_id() < r->get_id()))
        ascending_ = false;
    results_.push_back(r);
    ids_.push_back(r->get_id().get_number());
    counts_.push_back(0);
    pending_counts_.push_back(0);
}

void data_file::add_result_point(result_point const& point) {
    if (results_.empty())
        return;
    settle_counts();
    // The record is written in place and taken back when it holds no value of this data file.
    detail::byte_buffer& pending = *pending_;
    std::size_t const start = pending.size();
    detail::writer out(pending);
    point.sweep.write_data(out);
    std::size_t const count_at = pending.size();
    out.u64(0);
    std::uint64_t entries = 0;
    for_each_value(point, ids_, ascending_, [&](std::size_t i, structure const& values) {
        out.u64(ids_[i]);
        values.write_data(out);
        ++entries;
        ++counts_[i];
        ++pending_counts_[i];
    });
    if (entries == 0) {
        pending.truncate(start);
        return;
    }
    std::memcpy(pending.data() + count_at, &entries, sizeof entries);
    ++num_points_;
    ++pending_points_;
}

void data_file::make_kept_points() {
    kept_ = std::make_unique<detail::kept_points>();
    if (set_ != nullptr)
        kept_->slots.use(set_->get_repository().get_kept_blocks());
}

detail::kept_points& data_file::kept_for_points() {
    if (!kept_)
        make_kept_points();
    if (kept_->slots.given_back())
        throw invalid_data();
    return *kept_;
}

void data_file::give_back_kept_rows() {
    if (kept_)
        kept_->slots.give_back();
}

std::uint64_t data_file::keep_point(result_point const& point) {
    settle_counts();
    if (results_.empty())
        return 0;
    detail::kept_points& kept = kept_for_points();
    std::uint64_t const slots_before = kept.slots.used();
    std::uint64_t const aside_before = kept.aside_bytes;
    std::vector<std::uint64_t>& held = kept.scratch;
    held.clear();
    for_each_value(point, ids_, ascending_, [&](std::size_t i, structure const& values) {
        if (held.empty())
            kept.append(kept.sweep, point.sweep, 0);
        if (kept.layouts.size() <= i) {
            kept.layouts.resize(results_.size());
            kept.counts.resize(results_.size());
        }
        // The value type is looked up once, when the layout is learnt.
        detail::kept_layout& layout = kept.layouts[i];
        kept.append(layout, values, i + 1,
                    layout.known ? std::string() : value_type_of(*results_[i]));
        ++kept.counts[i];
        ++counts_[i];
        held.push_back(i);
    });
    if (held.empty())
        return 0;
    return close_kept_point(slots_before, aside_before);
}

namespace {

// A point's slots as two runs, the sweep's and the data file's results' (which follow one another
// in the row), into a row of its block.
inline void put_two_runs(std::uint64_t* at, point_row const& row, std::uint64_t const* values,
                         std::uint64_t values_n) {
    std::uint64_t const sweep_n = row.sweep.size();
    // A sweep of one value (the usual) is one store, not a copy of a length known late.
    if (sweep_n == 1)
        *at = row.sweep.front();
    else
        std::copy_n(row.sweep.data(), sweep_n, at);
    std::copy_n(values, values_n, at + sweep_n);
    // The next point's row goes right after this one: its lines are asked for now, so that they
    // are at hand when it comes (a prefetch past the block is harmless).
    std::uint64_t const slots = sweep_n + values_n;
    for (std::uint64_t s = 0; s < slots; s += 8) {
        __builtin_prefetch(at + slots + s, 1);
    }
}

} // namespace

std::uint64_t data_file::keep_row(point_row const& row, std::vector<std::uint64_t> const& offsets,
                                  bool whole) {
    std::uint64_t const count = results_.size();
    // The usual point of a long run, with the fewest looks (it comes for every data file at every
    // point): every result held, as wide as the points before it whose counts are settled later,
    // all checked, and room left in the block.
    if (whole && count != 0 && checked_ == count && unsettled_results_ == count &&
        positions_.size() == count && kept_ != nullptr && !kept_->slots.given_back()) {
        detail::kept_points& kept = *kept_;
        std::uint64_t const first = offsets[positions_.front()];
        std::uint64_t const values_n = offsets[positions_.front() + count] - first;
        std::uint64_t const slots = row.sweep.size() + values_n;
        if (kept.width == count && kept.sweep.known && kept.sweep.slots == row.sweep.size()) {
            if (std::uint64_t* at = kept.slots.run(slots)) {
                put_two_runs(at, row, row.values.data() + first, values_n);
                ++unsettled_points_;
                ++kept.points;
                ++num_points_;
                return 8 * slots;
            }
        }
    }
    return keep_other_row(row, offsets, whole);
}

std::uint64_t data_file::keep_other_row(point_row const& row,
                                        std::vector<std::uint64_t> const& offsets, bool whole) {
    std::uint64_t const count = results_.size();
    if (count == 0)
        return 0;
    while (positions_.size() < results_.size()) {
        positions_.push_back(set_->get_result_position(results_[positions_.size()]->get_id()));
        checked_ = 0;
    }
    detail::kept_points& kept = kept_for_points();
    if (kept.layouts.size() < results_.size()) {
        kept.layouts.resize(results_.size());
        kept.counts.resize(results_.size());
    }
    // A point that holds every result of a data file whose results follow one another in the
    // row, all checked before, without strings: its slots are two runs.
    std::uint64_t const first = positions_.front();
    if (checked_ == count && kept.sweep.known && kept.sweep.slots == row.sweep.size() &&
        (whole || (row.texts.empty() && row.numbers.empty() &&
                   std::all_of(row.held.begin() + static_cast<std::ptrdiff_t>(first),
                               row.held.begin() + static_cast<std::ptrdiff_t>(first + count),
                               [](std::uint8_t h) { return h != 0; })))) {
        std::uint64_t const sweep_n = row.sweep.size();
        std::uint64_t const values_n = offsets[first + count] - offsets[first];
        std::uint64_t const slots = sweep_n + values_n;
        std::uint64_t const slots_before = kept.slots.used();
        // Within one block the records lie one after the other, as one row each would put them.
        if (std::uint64_t* at = kept.slots.run(slots)) {
            put_two_runs(at, row, row.values.data() + offsets[first], values_n);
            if (unsettled_results_ == count && kept.width == count) {
                // A point as wide as the last, its counts settled later: what close_kept_point
                // would do, without its looks into cold memory.
                ++unsettled_points_;
                ++kept.points;
                ++num_points_;
                return 8 * slots;
            }
        } else {
            std::copy_n(row.sweep.data(), sweep_n, kept.slots.row(sweep_n));
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t const k = offsets[first + i + 1] - offsets[first + i];
                std::copy_n(row.values.data() + offsets[first + i], k, kept.slots.row(k));
            }
        }
        if (unsettled_results_ != count)
            settle_counts();
        unsettled_results_ = count;
        ++unsettled_points_;
        kept.scratch.resize(count);
        return close_kept_point(slots_before, kept.aside_bytes);
    }
    settle_counts();
    std::vector<std::uint64_t>& held = kept.scratch;
    held.clear();
    for (std::size_t i = 0; i < results_.size(); ++i)
        if (row.held[positions_[i]] != 0)
            held.push_back(i);
    if (held.empty())
        return 0;
    // The layouts and sizes are checked before anything is kept: a bad row keeps nothing.
    // A result's slots are the set's (set::get_row_slots), as its offsets are.
    auto check = [&](detail::kept_layout& layout, std::string const& structure_name,
                     std::uint64_t n, std::uint64_t row_owner,
                     std::vector<std::int64_t> const* slot_list) {
        if (!layout.known) {
            structure const none;
            auto const it = set_->structures_.find(structure_name);
            structure const& description = it == set_->structures_.end() ? none : it->second;
            if (description.size() > detail::kept_slots::csBlock)
                throw invalid_data();
            if (slot_list != nullptr)
                layout.learn(description, *slot_list);
            else
                layout.learn(description);
        }
        if (layout.slots != n)
            throw invalid_data();
        for (point_row::text const& t : row.texts) {
            if (t.owner != row_owner)
                continue;
            if (t.member >= layout.types.size())
                throw invalid_member(t.member);
            if (layout.types[t.member] != structure::type_string)
                throw invalid_member_type(t.member);
        }
        for (point_row::number const& v : row.numbers) {
            if (v.owner != row_owner)
                continue;
            if (v.member >= layout.types.size())
                throw invalid_member(v.member);
            if (layout.types[v.member] == structure::type_string)
                throw invalid_member_type(v.member);
            if (layout.slot_of[v.member] >= 0)
                throw invalid_data(); // a number with a slot is given in it
        }
    };
    check(kept.sweep, set_->sweep_structure, row.sweep.size(), 0, nullptr);
    for (std::uint64_t i : held) {
        std::uint64_t const p = positions_[i];
        check(kept.layouts[i], results_[i]->get_structure_name(), offsets[p + 1] - offsets[p],
              p + 1, &set_->get_row_slots(p));
    }
    // The first results, checked in this point, following one another in the row: their
    // layouts fit their slots from now on (neither changes once known).
    while (checked_ < held.size() && held[checked_] == checked_ &&
           positions_[checked_] == positions_.front() + checked_)
        ++checked_;
    std::uint64_t const slots_before = kept.slots.used();
    std::uint64_t const aside_before = kept.aside_bytes;
    // Each record's slots are taken as the record path takes them, so that both lay out the
    // points alike and read back the same way.
    auto append = [&](std::uint64_t const* from, std::uint64_t n, std::uint64_t owner,
                      std::uint64_t row_owner) {
        std::copy_n(from, n, kept.slots.row(n));
        for (point_row::text const& t : row.texts)
            if (t.owner == row_owner && !t.value.empty())
                kept.add_aside(owner, t.member, t.value, 0);
        static std::string const none;
        for (point_row::number const& v : row.numbers)
            if (v.owner == row_owner && v.bits != 0)
                kept.add_aside(owner, v.member, none, v.bits);
    };
    append(row.sweep.data(), row.sweep.size(), 0, 0);
    for (std::uint64_t i : held) {
        std::uint64_t const p = positions_[i];
        append(row.values.data() + offsets[p], offsets[p + 1] - offsets[p], i + 1, p + 1);
        ++kept.counts[i];
        ++counts_[i];
    }
    return close_kept_point(slots_before, aside_before);
}

void data_file::settle_counts() const {
    if (unsettled_points_ == 0)
        return;
    for (std::uint64_t i = 0; i < unsettled_results_; ++i) {
        counts_[i] += unsettled_points_;
        kept_->counts[i] += unsettled_points_;
    }
    unsettled_points_ = 0;
}

std::uint64_t data_file::close_kept_point(std::uint64_t slots_before, std::uint64_t aside_before) {
    detail::kept_points& kept = *kept_;
    std::vector<std::uint64_t> const& held = kept.scratch;
    std::uint64_t bytes = 8 * (kept.slots.used() - slots_before) + kept.aside_bytes - aside_before;
    if (kept.width != results_.size()) {
        kept.widths.emplace_back(kept.points, results_.size());
        kept.width = results_.size();
    }
    if (held.size() != results_.size()) {
        kept.partial.emplace_back(kept.points, held);
        bytes += 8 * held.size() + sizeof(kept.partial.back());
    }
    ++kept.points;
    ++num_points_;
    return bytes;
}

void data_file::spill_kept_points() {
    if (!kept_)
        return;
    if (kept_->slots.given_back())
        throw invalid_data();
    settle_counts();
    detail::kept_points const& kept = *kept_;
    detail::writer out(*pending_);
    detail::kept_scan scan(kept);
    while (scan.next()) {
        scan.sweep().write(out);
        out.u64(scan.held().size());
        for (std::uint64_t pos : scan.held()) {
            out.u64(ids_[pos]);
            scan.next_result(pos).write(out);
        }
    }
    // Counted already as points of this data file; from now on they are pending on disk.
    pending_points_ += kept.points;
    for (std::size_t i = 0; i < kept.counts.size(); ++i)
        pending_counts_[i] += kept.counts[i];
    kept_.reset();
    checked_ = 0;
}

std::uint64_t data_file::get_pending_bytes() const {
    return pending_->size();
}

void data_file::release_buffers() {
    pending_->release();
    counts_record_->release();
}

bool data_file::is_dirty() const {
    return std::any_of(results_.begin(), results_.end(), [](result const* r) { return r->dirty; });
}

std::string data_file::get_path() const {
    return set_ != nullptr ? utils::build_data_file_path(set_->get_filesystem_path(), index_)
                           : std::string();
}

void data_file::write_info() {
    if (set_ == nullptr || !is_dirty())
        return;
    std::string const dir = get_path();
    detail::make_directories(dir);
    std::string bytes;
    {
        detail::string_out sink(bytes);
        detail::writer out(sink.stream());
        out.u64(results_.size());
        for (result const* r : results_) {
            out.u64(r->get_id().get_number());
            out.str(r->get_name());
            r->write_info(out);
        }
    }
    detail::directory_lock lock(dir);
    detail::write_file_replacing(utils::join_path(dir, "info"), bytes);
    for (result* r : results_)
        r->dirty = false;
}

void data_file::read_info() {
    if (set_ == nullptr)
        return;
    auto file = detail::input_file::open(utils::join_path(get_path(), "info"));
    if (!file)
        return;
    detail::reader in = file->make_reader();
    // Each result takes at least its id and the lengths of its name, structure name and
    // property block.
    std::uint64_t const n = in.count("the result count", 32);
    for (std::uint64_t i = 0; i < n; ++i) {
        id const rid(in.u64("a result id"));
        std::string name = in.str("a result name");
        if (set_->find_result(rid) != nullptr)
            in.fail("result " + rid.to_string() + " is listed twice");
        result& r = set_->create_result(rid, name, index_);
        r.read_info(in);
        r.dirty = false;
        add_result(&r);
    }
}

void data_file::commit() {
    settle_counts();
    if (set_ == nullptr)
        return;
    if (paths_.dir.empty()) {
        paths_.dir = get_path();
        paths_.lock = utils::build_lock_file_path_for_dir(paths_.dir);
        paths_.results = utils::join_path(paths_.dir, "results");
        paths_.counts = utils::join_path(paths_.dir, "num_points");
        paths_.counts_temp = paths_.counts + ".tmp";
    }
    if (pending_points_ == 0 && detail::path_kind(paths_.results) == detail::et_path_kind::other &&
        detail::path_kind(paths_.counts) == detail::et_path_kind::other)
        return;
    if (!dir_made_)
        detail::make_directories(paths_.dir);
    dir_made_ = true;
    detail::directory_lock lock(detail::directory_lock::lock_file{paths_.lock});
    // The totals are those on disk plus this commit's: another process may have committed
    // points meanwhile, and a data file read back starts counting from 0. While "num_points" is
    // the version this data file wrote, the totals held here are those, and the record is
    // built from them directly (entries in id order, every result of the data file listed).
    detail::byte_buffer& record = *counts_record_;
    record.clear();
    std::optional<detail::point_counts> totals;
    detail::file_identity const found = detail::identity_of(paths_.counts);
    if (found.inode != 0 && version_of(found) == counts_version_) {
        detail::writer out(record);
        out.u64(num_points_);
        out.u64(results_.size());
        auto put = [&](std::size_t i) {
            out.u64(ids_[i]);
            out.u64(counts_[i]);
        };
        if (ascending_) {
            for (std::size_t i = 0; i < ids_.size(); ++i)
                put(i);
        } else {
            std::vector<std::size_t> order(ids_.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(),
                      [this](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
            for (std::size_t i : order)
                put(i);
        }
    } else {
        totals = detail::read_point_counts(paths_.counts).value_or(detail::point_counts{});
        std::uint64_t const on_disk = totals->points;
        totals->points += pending_points_;
        if (totals->points < on_disk)
            throw corrupt_file(paths_.counts, "the point count overflows");
        for (std::size_t i = 0; i < results_.size(); ++i)
            totals->per_result[results_[i]->get_id()] += pending_counts_[i];
        std::string const bytes = detail::encode_point_counts(*totals);
        record.append(bytes.data(), bytes.size());
    }
    std::uint64_t const before = detail::append_file(paths_.results, pending_->view());
    try {
        counts_version_ = version_of(
            detail::write_file_exchanging(paths_.counts, paths_.counts_temp, record.view()));
    } catch (...) {
        detail::cut_file(paths_.results, before); // the records stay uncounted otherwise
        throw;
    }
    pending_->clear();
    pending_points_ = 0;
    std::fill(pending_counts_.begin(), pending_counts_.end(), 0);
    if (totals) {
        num_points_ = totals->points;
        for (std::size_t i = 0; i < results_.size(); ++i)
            counts_[i] = totals->per_result[results_[i]->get_id()];
    }
}

std::map<id, std::uint64_t> data_file::get_point_counts() const {
    settle_counts();
    std::map<id, std::uint64_t> out;
    for (std::size_t i = 0; i < results_.size(); ++i)
        out[results_[i]->get_id()] = counts_[i];
    return out;
}

void data_file::load() const {
    if (loaded_)
        return;
    read_points(nullptr);
    loaded_ = true;
}

void data_file::unload() const {
    for (result const* r : results_)
        r->unload();
    loaded_ = false;
}

void data_file::reload(result const& r) const {
    read_points(&r);
}

void data_file::read_points(result const* only) const {
    if (set_ == nullptr)
        return;
    if (kept_ || set_->get_repository().keeps_points_in_memory()) {
        read_kept_points(only);
        return;
    }
    std::string const dir = get_path();
    std::string const results_path = utils::join_path(dir, "results");
    std::string const counts_path = utils::join_path(dir, "num_points");
    auto wanted = [only](result const* r) { return only == nullptr || only == r; };
    try {
        detail::point_counts const disk =
            detail::read_point_counts(counts_path).value_or(detail::point_counts{});
        std::vector<std::uint64_t> expected(results_.size(), 0);
        for (auto const& [rid, c] : disk.per_result) {
            auto const it =
                std::find_if(results_.begin(), results_.end(),
                             [rid = rid](result const* r) { return r->get_id() == rid; });
            if (it == results_.end())
                throw corrupt_file(counts_path, "counts points of " + rid.to_string() +
                                                    ", not a result of this data file");
            expected[static_cast<std::size_t>(it - results_.begin())] = c;
        }
        auto file = detail::input_file::open(results_path);
        if (disk.points > 0 && !file)
            throw corrupt_file(results_path, "missing, while num_points counts " +
                                                 std::to_string(disk.points) + " points");

        // The layouts of the records; invalid_structure when the set lacks one.
        structure sweep = set_->sweep_structure.empty()
                              ? structure()
                              : set_->get_structure(set_->sweep_structure);
        std::vector<structure> values;
        values.reserve(results_.size());
        for (result const* r : results_)
            values.push_back(set_->get_structure(r->get_structure_name()));

        // Every counted record and entry must fit in "results" before anything is sized from
        // the counts.
        std::uint64_t least = mul_add(disk.points, sweep.least_data_bytes() + 8, 0);
        for (std::size_t i = 0; i < results_.size(); ++i)
            least = mul_add(expected[i], values[i].least_data_bytes() + 8, least);
        std::uint64_t const size = file ? file->size() : 0;
        if (least > size)
            throw corrupt_file(counts_path, "counts " + std::to_string(disk.points) +
                                                " points, which need at least " +
                                                std::to_string(least) + " bytes; results holds " +
                                                std::to_string(size));

        num_points_ = disk.points + pending_points_;
        for (std::size_t i = 0; i < results_.size(); ++i)
            counts_[i] = expected[i] + pending_counts_[i];
        std::set<std::string> const& members = set_->get_repository().loaded_members;
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (wanted(results_[i]))
                results_[i]->create_data(expected[i], members);
        if (!file)
            return;

        std::vector<std::uint64_t> stored(results_.size(), 0);
        std::vector<id> ids;
        ids.reserve(results_.size());
        for (result const* r : results_)
            ids.push_back(r->get_id());
        // Per result the columns of its sweep and value members in its data's arrays.
        std::vector<column> const sweep_columns = columns_of(sweep);
        std::vector<std::vector<column>> x_columns(results_.size());
        std::vector<std::vector<column>> y_columns(results_.size());
        for (std::size_t i = 0; i < results_.size(); ++i) {
            y_columns[i] = columns_of(values[i]);
            if (!wanted(results_[i]))
                continue;
            data& d = results_[i]->get_data();
            x_columns[i] = sweep_columns;
            bind_columns(x_columns[i], d.x_values, sweep, members);
            bind_columns(y_columns[i], d.y_values, values[i], members);
        }
        std::vector<record_value> sweep_values;
        detail::block_reader in = file->make_block_reader();
        for (std::uint64_t p = 0; p < disk.points; ++p) {
            read_record(in, sweep_columns, sweep_values);
            std::uint64_t const k = in.u64("an entry count");
            if (k == 0 || k > results_.size())
                in.fail("point " + std::to_string(p) + " holds " + std::to_string(k) +
                        " entries of " + std::to_string(results_.size()) + " results");
            // A point's entries are written in the data file's result order: the entry after
            // result i is mostly result i + 1, which is tried before a search.
            std::size_t next = 0;
            for (std::uint64_t e = 0; e < k; ++e) {
                id const rid(in.u64("a result id"));
                std::size_t pos = 0;
                if (next < ids.size() && ids[next] == rid) {
                    pos = next;
                } else if (ascending_) {
                    pos = static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), rid) -
                                                   ids.begin());
                } else {
                    pos = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), rid) -
                                                   ids.begin());
                }
                if (pos == ids.size() || ids[pos] != rid)
                    in.fail("point " + std::to_string(p) + " holds " + rid.to_string() +
                            ", which is not a result of this data file");
                next = pos + 1;
                bool const keep = wanted(results_[pos]) && stored[pos] < expected[pos];
                read_record(in, y_columns[pos], keep);
                if (!wanted(results_[pos]))
                    continue;
                if (!keep)
                    in.fail("more points of " + rid.to_string() + " than the " +
                            std::to_string(expected[pos]) + " num_points counts");
                append_record(x_columns[pos], sweep_values);
                ++stored[pos];
            }
        }
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (wanted(results_[i]) && stored[i] != expected[i])
                throw corrupt_file(results_path,
                                   "holds " + std::to_string(stored[i]) + " points of " +
                                       results_[i]->get_id().to_string() + ", num_points counts " +
                                       std::to_string(expected[i]));
    } catch (...) {
        for (result const* r : results_)
            if (wanted(r))
                r->unload(); // no half-read values stay behind
        throw;
    }
}

namespace {

// One member of a kept record read into an array: its slot (strings: none), the array and, for
// a double or int member, the array's elements, written by index while the array's count is
// set once all points are read.
struct kept_copy {
    structure::et_type type = structure::type_double;
    std::uint64_t member = 0;
    std::uint64_t slot = 0;
    // A number without a slot: kept aside, or 0.
    bool aside = false;
    void* target = nullptr;
    void* elements = nullptr;
};

// The copies into the arrays made for a layout: the members the reader asked for. The kept
// values must have the layout's member types.
std::vector<kept_copy> kept_copies(std::vector<data::array_slot>& slots, structure const& layout,
                                   std::set<std::string> const& only,
                                   detail::kept_layout const& kept) {
    std::vector<column> columns = columns_of(layout);
    bind_columns(columns, slots, layout, only);
    if (kept.types.size() != columns.size())
        throw invalid_data();
    std::vector<kept_copy> out;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        if (kept.types[j] != columns[j].type)
            throw invalid_member_type(j);
        if (columns[j].target == nullptr)
            continue;
        std::int64_t const slot = kept.slot_of[j];
        void* elements = nullptr;
        if (columns[j].type == structure::type_double)
            elements = static_cast<osprey::array<double>*>(columns[j].target)->begin();
        else if (columns[j].type == structure::type_int)
            elements = static_cast<osprey::array<int>*>(columns[j].target)->begin();
        out.push_back({columns[j].type, j, slot < 0 ? 0 : static_cast<std::uint64_t>(slot),
                       slot < 0 && columns[j].type != structure::type_string, columns[j].target,
                       elements});
    }
    return out;
}

// Stores a double or int member of the record as value k of its array (k below its capacity).
inline void store_number(kept_copy const& c, detail::kept_record const& r, std::uint64_t k) {
    std::uint64_t const bits = c.aside ? r.number(c.member) : r.slots()[c.slot];
    if (c.type == structure::type_double)
        static_cast<double*>(c.elements)[k] = std::bit_cast<double>(bits);
    else
        static_cast<int*>(c.elements)[k] = static_cast<int>(static_cast<std::int64_t>(bits));
}

// Stores the record's values as value k of the arrays (k below their capacity).
inline void store_kept(std::vector<kept_copy> const& copies, detail::kept_record const& r,
                       std::uint64_t k) {
    for (kept_copy const& c : copies) {
        switch (c.type) {
        case structure::type_double:
        case structure::type_int:
            store_number(c, r, k);
            break;
        case structure::type_string: {
            std::string_view const text = r.text(c.member);
            auto* a = static_cast<osprey::array<std::string>*>(c.target);
            if (text.empty())
                a->append_unchanged(); // the arrays are fresh
            else
                a->append(std::string(text));
            break;
        }
        }
    }
}

// Counts the k values stored by index into the double and int arrays.
void count_kept(std::vector<kept_copy> const& copies, std::uint64_t k) {
    for (kept_copy const& c : copies) {
        for (std::uint64_t i = 0; i < k; ++i) {
            if (c.type == structure::type_double)
                static_cast<osprey::array<double>*>(c.target)->append_unchanged();
            else if (c.type == structure::type_int)
                static_cast<osprey::array<int>*>(c.target)->append_unchanged();
        }
    }
}

} // namespace

void data_file::read_kept_points(result const* only) const {
    if (kept_ && kept_->slots.given_back())
        throw invalid_data();
    settle_counts();
    auto wanted = [only](result const* r) { return only == nullptr || only == r; };
    structure const sweep =
        set_->sweep_structure.empty() ? structure() : set_->get_structure(set_->sweep_structure);
    std::set<std::string> const& members = set_->get_repository().loaded_members;
    std::vector<std::vector<kept_copy>> x_copies(results_.size());
    std::vector<std::vector<kept_copy>> y_copies(results_.size());
    std::vector<char> fill(results_.size(), 0);
    // Per result the values stored so far, and how many its arrays hold.
    std::vector<std::uint64_t> stored(results_.size(), 0);
    std::vector<std::uint64_t> room(results_.size(), 0);
    std::vector<char> plain(results_.size(), 0);
    try {
        for (std::size_t i = 0; i < results_.size(); ++i) {
            if (!wanted(results_[i]))
                continue;
            std::uint64_t const n = kept_ && i < kept_->counts.size() ? kept_->counts[i] : 0;
            results_[i]->create_data(n, members);
            if (n == 0)
                continue;
            data& d = results_[i]->get_data();
            structure const& layout = set_->get_structure(results_[i]->get_structure_name());
            x_copies[i] = kept_copies(d.x_values, sweep, members, kept_->sweep);
            y_copies[i] = kept_copies(d.y_values, layout, members, kept_->layouts[i]);
            fill[i] = 1;
            room[i] = n;
            auto numbers = [](std::vector<kept_copy> const& c) {
                return std::none_of(c.begin(), c.end(), [](kept_copy const& k) {
                    return k.type == structure::type_string;
                });
            };
            plain[i] = numbers(x_copies[i]) && numbers(y_copies[i]) ? 1 : 0;
        }
        if (!kept_)
            return;
        detail::kept_scan scan(*kept_);
        while (scan.next()) {
            for (std::uint64_t pos : scan.held()) {
                detail::kept_record const r = scan.next_result(pos);
                if (fill[pos] == 0)
                    continue;
                std::uint64_t const k = stored[pos]++;
                if (k >= room[pos])
                    throw std::out_of_range("array::range_check");
                if (plain[pos] != 0) {
                    // The common result, of numbers only: stored here, without a call a value.
                    for (kept_copy const& c : x_copies[pos])
                        store_number(c, scan.sweep(), k);
                    for (kept_copy const& c : y_copies[pos])
                        store_number(c, r, k);
                    continue;
                }
                store_kept(x_copies[pos], scan.sweep(), k);
                store_kept(y_copies[pos], r, k);
            }
        }
        for (std::size_t i = 0; i < results_.size(); ++i) {
            count_kept(x_copies[i], stored[i]);
            count_kept(y_copies[i], stored[i]);
        }
    } catch (...) {
        for (result const* r : results_)
            if (wanted(r))
                r->unload();
        throw;
    }
}

bool data_file::loads_in_walk() const {
    return kept_ == nullptr || set_ == nullptr || set_->get_repository().walk_loads_kept_points;
}

std::uint64_t data_file::kept_count(std::uint64_t position) const {
    settle_counts();
    if (!kept_)
        return 0;
    if (position == csEveryPoint)
        return kept_->points;
    return position < kept_->counts.size() ? kept_->counts[position] : 0;
}

bool data_file::read_kept_columns(std::vector<kept_column> const& columns) const {
    settle_counts();
    if (!kept_ || kept_->slots.given_back())
        return false;
    detail::kept_points const& kept = *kept_;
    // Per column its slot in the sweep's or the result's row part (or its member, for a number
    // without a slot), and whether it is an int.
    struct target {
        std::uint64_t slot = 0;
        std::uint64_t member = 0;
        bool aside = false;
        bool integer = false;
        bool sweep = false;
        double* out = nullptr;
    };
    // The kept values must have the types of the set's structure, as a load requires.
    auto slot_of = [this](detail::kept_layout const& layout, std::string const& structure_name,
                          std::uint64_t member, target& t) -> bool {
        if (!layout.known || member >= layout.types.size() || set_ == nullptr)
            return false;
        auto const found = set_->get_structures().find(structure_name);
        if (found == set_->get_structures().end())
            return false;
        structure const& declared = found->second;
        structure::et_type const type = layout.types[member];
        if (declared.size() != layout.types.size() || declared.get_member_type(member) != type ||
            type == structure::type_string)
            return false;
        std::int64_t const slot = layout.slot_of[member];
        t.slot = slot < 0 ? 0 : static_cast<std::uint64_t>(slot);
        t.member = member;
        t.aside = slot < 0;
        t.integer = type == structure::type_int;
        return true;
    };
    std::string const sweep_name = set_ != nullptr ? set_->sweep_structure : std::string();
    std::vector<target> every;
    std::vector<std::vector<target>> per_result(results_.size());
    for (kept_column const& c : columns) {
        target t;
        t.sweep = c.sweep;
        t.out = c.out;
        if (c.position == csEveryPoint) {
            if (!c.sweep)
                return false;
            if (kept.points == 0)
                continue; // nothing to read, and no layout to read it by
            if (!slot_of(kept.sweep, sweep_name, c.member, t))
                return false;
            every.push_back(t);
            continue;
        }
        if (c.position >= results_.size() || c.position >= kept.layouts.size() ||
            kept.counts[c.position] == 0)
            return false;
        if (!slot_of(c.sweep ? kept.sweep : kept.layouts[c.position],
                     c.sweep ? sweep_name : results_[c.position]->get_structure_name(), c.member,
                     t))
            return false;
        per_result[c.position].push_back(t);
    }
    // Every point holding every result, each column's number in a slot: a point's records are
    // one run of slots when they fit in the current block, so each column is at a fixed offset
    // in it, value k at point k.
    std::uint64_t const width = kept.widths.size() == 1 ? kept.widths[0].second : 0;
    bool full = kept.partial.empty() && kept.widths.size() == 1 && kept.widths[0].first == 0 &&
                width <= kept.layouts.size() &&
                std::none_of(every.begin(), every.end(), [](target const& t) { return t.aside; });
    for (std::uint64_t pos = 0; full && pos < per_result.size(); ++pos)
        full = per_result[pos].empty() ||
               (pos < width && std::none_of(per_result[pos].begin(), per_result[pos].end(),
                                            [](target const& t) { return t.aside; }));
    if (full) {
        // Per record of a point (the sweep's, then each result's) its slot count and offset.
        std::vector<std::uint64_t> counts{kept.sweep.slots};
        for (std::uint64_t pos = 0; pos < width; ++pos)
            counts.push_back(kept.layouts[pos].slots);
        std::vector<std::uint64_t> offsets(counts.size(), 0);
        std::uint64_t stride = 0;
        for (std::size_t r = 0; r < counts.size(); ++r) {
            offsets[r] = stride;
            stride += counts[r];
        }
        struct column {
            std::uint64_t record = 0;
            std::uint64_t slot = 0;
            std::uint64_t offset = 0;
            double* out = nullptr;
        };
        std::vector<column> reals;
        std::vector<column> ints;
        auto add = [&](target const& t, std::uint64_t record) {
            column const c{record, t.slot, offsets[record] + t.slot, t.out};
            (t.integer ? ints : reals).push_back(c);
        };
        for (target const& t : every)
            add(t, 0);
        for (std::uint64_t pos = 0; pos < per_result.size(); ++pos)
            for (target const& t : per_result[pos])
                add(t, t.sweep ? 0 : pos + 1);
        auto as_int = [](std::uint64_t bits) {
            return static_cast<double>(static_cast<int>(static_cast<std::int64_t>(bits)));
        };
        detail::kept_slots::cursor cursor(kept.slots);
        std::vector<std::uint64_t const*> rows(counts.size());
        for (std::uint64_t k = 0; k < kept.points; ++k) {
            if (std::uint64_t const* p = cursor.run(stride)) {
                for (column const& c : reals)
                    c.out[k] = std::bit_cast<double>(p[c.offset]);
                for (column const& c : ints)
                    c.out[k] = as_int(p[c.offset]);
                continue;
            }
            // The point begins a block or its records do not all fit in this one.
            for (std::size_t r = 0; r < counts.size(); ++r)
                rows[r] = cursor.row(counts[r]);
            for (column const& c : reals)
                c.out[k] = std::bit_cast<double>(rows[c.record][c.slot]);
            for (column const& c : ints)
                c.out[k] = as_int(rows[c.record][c.slot]);
        }
        return true;
    }
    auto value = [](target const& t, detail::kept_record const& r) {
        std::uint64_t const bits = t.aside ? r.number(t.member) : r.slots()[t.slot];
        return t.integer ? static_cast<double>(static_cast<int>(static_cast<std::int64_t>(bits)))
                         : std::bit_cast<double>(bits);
    };
    std::vector<std::uint64_t> stored(results_.size(), 0);
    detail::kept_scan scan(kept);
    while (scan.next()) {
        detail::kept_record const& sweep = scan.sweep();
        for (target const& t : every)
            t.out[scan.point()] = value(t, sweep);
        for (std::uint64_t pos : scan.held()) {
            detail::kept_record const r = scan.next_result(pos);
            if (per_result[pos].empty())
                continue;
            std::uint64_t const k = stored[pos]++;
            for (target const& t : per_result[pos])
                t.out[k] = value(t, t.sweep ? sweep : r);
        }
    }
    return true;
}

std::uint64_t data_file::get_mem_usage() const {
    std::uint64_t bytes = sizeof(data_file) + 8 * results_.capacity() + 8 * results_.size() +
                          16 * results_.size() + pending_->size() + (kept_ ? kept_->bytes() : 0);
    for (result const* r : results_)
        bytes += r->get_mem_usage();
    return bytes;
}

namespace {

template <class R>
void walk_results(std::vector<result*> const& results, set const* owner, bool parallel) {
    std::optional<detail::event_names> names;
    if (owner != nullptr)
        names.emplace(names::events::result, *owner);
    detail::event_names const* n = names ? &*names : nullptr;
    if (!parallel) {
        for (result* r : results)
            detail::fire_result(static_cast<R*>(r), n);
        return;
    }
    if (results.empty())
        return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, results.size(), 1),
                      detail::basic_data_file_result_walk_visitor<std::is_const_v<R>>(&results, n),
                      tbb::auto_partitioner());
}

} // namespace

void data_file::walk_hierarchy(bool /*marker*/) {
    walk_results<result>(results_, set_, false);
}
void data_file::walk_hierarchy(bool /*marker*/) const {
    walk_results<result const>(results_, set_, false);
}
void data_file::walk_hierarchy_parallel(bool /*marker*/) {
    walk_results<result>(results_, set_, true);
}
void data_file::walk_hierarchy_parallel(bool /*marker*/) const {
    walk_results<result const>(results_, set_, true);
}

} // namespace resdbapi

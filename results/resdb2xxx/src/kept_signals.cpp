#include "kept_signals.h"

#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace resdb2xxx::detail {

namespace members = resdbapi::names::members;

namespace {

// The value members an analysis result's value type uses, and their type; none for a type the
// punch does not write.
struct value_members {
    std::array<std::string_view, 2> names{};
    std::size_t count = 0;
    resdbapi::structure::et_type type = resdbapi::structure::type_double;
};

value_members members_of(resdbapi::result const& r) {
    std::string const property(resdbapi::names::properties::value_type);
    if (!r.has_property(property))
        return {};
    std::string const type = r.get_property_as<std::string>(property);
    if (type == "double")
        return {{members::val_double, {}}, 1, resdbapi::structure::type_double};
    if (type == "int")
        return {{members::val_int, {}}, 1, resdbapi::structure::type_int};
    if (type == "complex")
        return {{members::val_complex_real, members::val_complex_imag},
                2,
                resdbapi::structure::type_double};
    return {};
}

// The index of a member of the given type; false when the structure lacks it or holds another.
bool member_index(resdbapi::structure const& s, std::string_view name,
                  resdbapi::structure::et_type type, std::uint64_t& index) {
    auto const& map = s.get_member_index_map();
    auto const it = map.find(std::string(name));
    if (it == map.end() || s.get_member_type(it->second) != type)
        return false;
    index = it->second;
    return true;
}

} // namespace

struct kept_signals::columns {
    // Entered for a read ahead, being read, read: taken by a lease only when read.
    enum et_state { state_waiting, state_reading, state_read };
    et_state state = state_waiting;
    // Whether a lease came for one of its results (the walk reached the data file).
    bool entered = false;
    // Per result of the data file, in its order.
    struct entry {
        bool taken = false;
        std::size_t points = 0;
        // Offsets into the room: x (the sweep at 0 when the result holds every point), y.
        std::size_t x = 0;
        std::array<std::size_t, 2> y{};
    };
    std::vector<entry> entries;
    std::size_t remaining = 0;
    std::size_t thin_x = 0;
    room values;
};

kept_signals::kept_signals() = default;

kept_signals::~kept_signals() {
    settle();
}

void kept_signals::settle() {
    readers_.wait();
}

kept_signals::lease::lease(kept_signals& owner, resdbapi::result const& r) {
    resdbapi::set const* s = r.get_set();
    if (s == nullptr || r.get_data_file_index() >= s->get_data_files().size())
        return;
    resdbapi::data_file const& f = s->get_data_files()[r.get_data_file_index()];
    if (!f.keeps_points() || f.loads_in_walk())
        return;
    owner_ = &owner;
    file_ = &f;
    columns& c = owner.columns_of(f);
    auto const& results = f.get_results();
    auto const at = std::find(results.begin(), results.end(), &r);
    if (at == results.end() || r.has_data())
        return;
    columns::entry const& e = c.entries[static_cast<std::size_t>(at - results.begin())];
    if (!e.taken)
        return;
    double* room = c.values.values.get();
    view_.points = e.points;
    view_.x = room + e.x;
    view_.y[0] = room + e.y[0];
    view_.y[1] = room + e.y[1];
    view_.thin_x = room + c.thin_x;
    taken_ = true;
}

kept_signals::lease::~lease() {
    if (owner_ != nullptr)
        owner_->release(*file_);
}

kept_signals::columns& kept_signals::columns_of(resdbapi::data_file const& f) {
    columns* c = nullptr;
    bool first = false;
    {
        std::unique_lock guard(lock_);
        auto& slot = files_[&f];
        if (!slot)
            slot = std::make_unique<columns>();
        c = slot.get();
        first = !c->entered;
        c->entered = true;
        read_if_waiting(f, guard);
        read_.wait(guard, [c] { return c->state == columns::state_read; });
    }
    if (first && ahead_ > 0)
        start_reading_after(f);
    return *c;
}

void kept_signals::read_if_waiting(resdbapi::data_file const& f,
                                   std::unique_lock<std::mutex>& guard) {
    auto const it = files_.find(&f);
    if (it == files_.end() || it->second->state != columns::state_waiting)
        return;
    columns& c = *it->second;
    c.state = columns::state_reading;
    room spare;
    if (!spare_.empty()) {
        spare = std::move(spare_.back());
        spare_.pop_back();
    }
    guard.unlock();
    try {
        fill(c, f, std::move(spare));
    } catch (...) {
        // Read through get_data instead, which reports what is wrong where the walk is.
        c.entries.assign(f.get_results().size(), columns::entry{});
        c.remaining = c.entries.size();
    }
    guard.lock();
    c.state = columns::state_read;
    read_.notify_all();
}

void kept_signals::start_reading_after(resdbapi::data_file const& f) {
    auto const& files = f.get_results().front()->get_set()->get_data_files();
    if (files.empty() || &f < files.data() || &f >= files.data() + files.size())
        return;
    auto const at = static_cast<std::size_t>(&f - files.data());
    for (std::size_t k = at + 1; k < files.size() && k <= at + ahead_; ++k) {
        resdbapi::data_file const& next = files[k];
        if (!next.keeps_points() || next.loads_in_walk() || next.get_results().empty())
            continue;
        {
            std::lock_guard guard(lock_);
            auto& slot = files_[&next];
            if (slot)
                continue; // read or being read already
            slot = std::make_unique<columns>();
        }
        readers_.run([this, &next] {
            std::unique_lock guard(lock_);
            read_if_waiting(next, guard);
        });
    }
}

void kept_signals::fill(columns& c, resdbapi::data_file const& f, room spare) {
    // The data file is read by one thread, without the lock: no lease takes it before it is read.
    auto const& results = f.get_results();
    c.remaining = results.size();
    c.entries.resize(results.size());
    std::uint64_t const all = f.kept_count(resdbapi::data_file::csEveryPoint);
    resdbapi::set const& s = *results.front()->get_set();
    std::uint64_t sweep_member = 0;
    bool const sweep_ok = !s.sweep_structure.empty() &&
                          member_index(s.get_structure(s.sweep_structure), members::sweep_point,
                                       resdbapi::structure::type_double, sweep_member);
    std::vector<resdbapi::data_file::kept_column> wanted;
    std::size_t used = all; // the sweep of every point first
    if (sweep_ok)
        wanted.push_back({resdbapi::data_file::csEveryPoint, sweep_member, true, nullptr});
    std::vector<std::size_t> offsets; // of each wanted column
    offsets.push_back(0);
    for (std::size_t i = 0; i < results.size(); ++i) {
        columns::entry& e = c.entries[i];
        e.points = f.kept_count(i);
        if (e.points == 0) {
            // Written as no points before its values are looked at, as from get_data.
            e.taken = true;
            continue;
        }
        if (!sweep_ok)
            continue;
        value_members const v = members_of(*results[i]);
        if (v.count == 0)
            continue;
        resdbapi::structure const* layout = nullptr;
        try {
            layout = &s.get_structure(results[i]->get_structure_name());
        } catch (std::exception const&) {
            continue; // get_data says what is wrong
        }
        std::array<std::uint64_t, 2> index{};
        bool known = true;
        for (std::size_t m = 0; m < v.count; ++m)
            known = known && member_index(*layout, v.names[m], v.type, index[m]);
        if (!known)
            continue;
        e.taken = true;
        if (e.points != all) {
            e.x = used;
            wanted.push_back({i, sweep_member, true, nullptr});
            offsets.push_back(used);
            used += e.points;
        }
        for (std::size_t m = 0; m < v.count; ++m) {
            e.y[m] = used;
            wanted.push_back({i, index[m], false, nullptr});
            offsets.push_back(used);
            used += e.points;
        }
    }
    c.thin_x = used;
    used += all;
    if (spare.size < used) {
        spare.values = std::make_unique_for_overwrite<double[]>(used);
        spare.size = used;
    }
    c.values = std::move(spare);
    for (std::size_t k = 0; k < wanted.size(); ++k)
        wanted[k].out = c.values.values.get() + offsets[k];
    if (sweep_ok && !f.read_kept_columns(wanted)) {
        for (columns::entry& e : c.entries)
            e.taken = false;
    }
}

void kept_signals::release(resdbapi::data_file const& f) {
    {
        std::lock_guard guard(lock_);
        auto const it = files_.find(&f);
        if (it == files_.end() || --it->second->remaining != 0)
            return;
        if (spare_.size() < 8)
            spare_.push_back(std::move(it->second->values));
        files_.erase(it);
    }
    // Every result of the data file was written: when nothing reads its rows again, they go.
    resdbapi::set* s = f.get_results().empty() ? nullptr : f.get_results().front()->get_set();
    if (s != nullptr && s->get_repository().give_back_read_rows)
        s->give_back_kept_rows(f);
}

} // namespace resdb2xxx::detail

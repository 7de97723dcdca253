#include "voltaic/transient/timestep.h"

#include "voltaic/circuit/save_restore.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace voltaic::analysis {

bad_timestep_client_id::bad_timestep_client_id()
    : std::runtime_error("voltaic::analysis::bad_timestep_client_id: bad id...") {}

std::string const& timestep_client_id::get_name() const {
    if (name == nullptr)
        throw bad_timestep_client_id();
    return *name;
}

} // namespace voltaic::analysis

namespace voltaic::analysis::analysis_tran_impl {

namespace {

template <class Set> std::string join_names(Set const& ids) {
    std::string out;
    bool first = true;
    for (auto const& i : ids) {
        if (!first)
            out += ',';
        out += i.get_name();
        first = false;
    }
    return out;
}

void put_word(std::string& out, std::uint64_t value) {
    // The records are little-endian words, whatever the host order.
    for (int k = 0; k < 8; ++k)
        out.push_back(static_cast<char>((value >> (8 * k)) & 0xffU));
}

void put_double(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_word(out, bits);
}

std::uint64_t get_word(std::string const& in, std::size_t field) {
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) {
        value |= static_cast<std::uint64_t>(
                     static_cast<unsigned char>(in[field * 8 + static_cast<std::size_t>(k)]))
                 << (8 * k);
    }
    return value;
}

double get_double(std::string const& in, std::size_t field) {
    std::uint64_t const bits = get_word(in, field);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool client_id_set::insert_more(timestep_client_id const& c) {
    if (size_ > csInline) {
        auto const at = std::lower_bound(heap_->begin(), heap_->end(), c);
        if (at != heap_->end() && *at == c)
            return false;
        heap_->insert(at, c);
        ++size_;
        return true;
    }
    timestep_client_id* const last = in_place_ + size_;
    timestep_client_id* const at = std::lower_bound(in_place_, last, c);
    if (at != last && *at == c)
        return false;
    if (size_ == csInline) {
        // Full: from here on the heap holds every identity.
        if (!heap_)
            heap_ = std::make_unique<std::vector<timestep_client_id>>();
        heap_->assign(in_place_, last);
        heap_->insert(heap_->begin() + (at - in_place_), c);
        ++size_;
        return true;
    }
    std::copy_backward(at, last, last + 1);
    *at = c;
    ++size_;
    return true;
}

client_id_set& client_id_set::assign_spilled(client_id_set const& other) {
    if (this == &other)
        return *this;
    if (!heap_)
        heap_ = std::make_unique<std::vector<timestep_client_id>>();
    *heap_ = *other.heap_;
    size_ = other.size_;
    return *this;
}

client_id_set::size_type client_id_set::erase(timestep_client_id const& c) {
    if (size_ > csInline) {
        auto const at = std::lower_bound(heap_->begin(), heap_->end(), c);
        if (at == heap_->end() || !(*at == c))
            return 0;
        heap_->erase(at);
        if (--size_ <= csInline)
            std::copy(heap_->begin(), heap_->end(), in_place_);
        return 1;
    }
    timestep_client_id* const last = in_place_ + size_;
    timestep_client_id* const at = std::lower_bound(in_place_, last, c);
    if (at == last || !(*at == c))
        return 0;
    std::copy(at + 1, last, at);
    --size_;
    return 1;
}

std::string timestep::get_source_ids_as_string() const {
    return join_names(source_ids);
}

std::string timestep::get_device_ids_as_string() const {
    return join_names(device_ids);
}

bool timepoint_result::save(save_restore& store) const {
    std::string record;
    record.reserve(csRecordSize);
    for (bool flag : {backup, disc, ltef, newf, delmx, diver, search, lim, ltres, ltefree}) {
        put_word(record, flag ? 1U : 0U);
    }
    for (double value : {step, tmin, tres, terat, ltetg})
        put_double(record, value);
    put_word(record, iters);
    return store.set_data(csRecordName, record);
}

bool timepoint_result::restore(save_restore const& store) {
    auto const found = store.data.find(csRecordName);
    if (found == store.data.end() || found->second.size() != csRecordSize)
        return false;
    std::string const& r = found->second;
    bool* const flags[] = {&backup, &disc,   &ltef, &newf,  &delmx,
                           &diver,  &search, &lim,  &ltres, &ltefree};
    std::size_t field = 0;
    for (bool* flag : flags)
        *flag = get_word(r, field++) == 1U;
    for (double* value : {&step, &tmin, &tres, &terat, &ltetg})
        *value = get_double(r, field++);
    iters = get_word(r, field);
    return true;
}

event_windows::event_windows() {
    limits.emplace(0.0, std::numeric_limits<double>::max());
}

void event_windows::add_window(double max_step, double start, double stop) {
    constexpr double largest = std::numeric_limits<double>::max();
    if (!(stop > start))
        return;
    if (limits.empty())
        limits.emplace(0.0, largest);

    // N: the first entry at or after the start; v: the limit in force just before it.
    auto n = limits.begin();
    double v = n->second;
    while (n != limits.end() && start > n->first) {
        v = n->second;
        ++n;
    }

    bool overwrite = false;
    bool insert_start = false;
    if (v > max_step) {
        if (n != limits.end() && n->first == start) {
            // The entry at the start itself is lowered; what it held stays in force after the
            // window, not the limit before it.
            v = n->second;
            n->second = max_step;
            ++n;
            overwrite = true;
        } else if (start != std::numeric_limits<double>::lowest()) {
            insert_start = true;
            overwrite = true;
        }
    }

    // Entries inside the window: lowered, or dropped when an entry before already holds the
    // window's limit.
    while (n != limits.end() && n->first < stop) {
        v = n->second;
        if (n->second > max_step) {
            if (overwrite) {
                n = limits.erase(n);
                continue;
            }
            n->second = max_step;
            overwrite = true;
        } else {
            overwrite = false;
        }
        ++n;
    }

    // The limit in force before the window's end holds again after it.
    if ((n == limits.end() || n->first != stop) && stop != largest)
        limits.emplace(stop, v);
    if (insert_start)
        limits.emplace(start, max_step);
}

std::ostream& operator<<(std::ostream& os, timepoint const& t) {
    os << "timepoint(";
    os.precision(14);
    return os << t.time << ")";
}

std::ostream& operator<<(std::ostream& os, timestep const& s) {
    os << "timestep(";
    os.precision(14);
    // Joined first, so an empty identifier throws before anything of the record is written.
    std::string const sources = s.get_source_ids_as_string();
    os << s.step << " [" << sources << "]";
    if (!s.device_ids.empty())
        os << " [" << s.get_device_ids_as_string() << "]";
    return os << ")";
}

std::ostream& operator<<(std::ostream& os, timestep_input const& in) {
    return os << "timestep_input(stpcl=" << in.stpcl << ",ctlnd=" << in.ctlnd << ",tmin=" << in.tmin
              << ",tres=" << in.tres << ",prev=" << in.prev << ",lastp=" << in.lastp
              << ",terat=" << in.terat << ",ltetg=" << in.ltetg << ",ordp=" << in.ordp
              << ",ordi=" << in.ordi << ",dordp=" << in.dordp << ",dordi=" << in.dordi
              << ",discon=" << (in.discon ? 1 : 0) << ",optstp=" << (in.optstp ? 1 : 0) << ")";
}

std::ostream& operator<<(std::ostream& os, backup_input const& in) {
    return os << "backup_input(tmin=" << in.tmin << ",tres=" << in.tres << ",lastp=" << in.lastp
              << ",discon=" << (in.discon ? 1 : 0) << ")";
}

std::ostream& operator<<(std::ostream& os, backup const& b) {
    std::string const sources = join_names(b.source_ids);
    return os << "backup(discon=" << (b.discon ? 1 : 0) << ",search=" << (b.search ? 1 : 0) << " ["
              << sources << "])";
}

std::ostream& operator<<(std::ostream& os, timepoint_result const& r) {
    auto const b = [](bool v) { return v ? 1 : 0; };
    return os << "timepoint_result(backup=" << b(r.backup) << ",disc=" << b(r.disc)
              << ",ltef=" << b(r.ltef) << ",newf=" << b(r.newf) << ",delmx=" << b(r.delmx)
              << ",diver=" << b(r.diver) << ",search=" << b(r.search) << ",lim=" << b(r.lim)
              << ",ltres=" << b(r.ltres) << ",ltefree=" << b(r.ltefree) << ",step=" << r.step
              << ",tmin=" << r.tmin << ",tres=" << r.tres << ",terat=" << r.terat
              << ",ltetg=" << r.ltetg << ",iters=" << r.iters << ",mxlte=" << r.mxlte << ")";
}

std::ostream& operator<<(std::ostream& os, timepoint_approach const& a) {
    return os << "approach(" << a.next << "," << a.time << "," << a.remaining << ")";
}

} // namespace voltaic::analysis::analysis_tran_impl

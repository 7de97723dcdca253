#include "voltaic/sources/breakpoints.h"

#include "voltaic/base/global_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace voltaic::analysis {

bool breakpoint::reschedule(breakpoints& list) {
    bool added = false;
    if (scheduler != nullptr) {
        added = scheduler->reschedule(list, *this);
    }
    // Every scheduler of the tree runs, whatever the earlier answers.
    for (auto& m : merged) {
        added = m.reschedule(list) || added;
    }
    return added;
}

bool breakpoint_scheduler::reschedule(breakpoints& /*list*/, breakpoint& /*passed*/) {
    return false;
}

breakpoint_scheduler::~breakpoint_scheduler() = default;

bool breakpoint_scheduler_periodic::reschedule(breakpoints& list, breakpoint& passed) {
    double const next = successor_time(list, passed);
    if (std::isnan(next)) {
        return false;
    }
    add_successor(list, passed, next);
    return true;
}

double breakpoint_scheduler_periodic::successor_time(breakpoints& list,
                                                     breakpoint const& passed) const {
    constexpr double csNone = std::numeric_limits<double>::quiet_NaN();
    if (!(period > 0.0)) {
        return csNone;
    }
    double const base = passed.base();
    auto const after = [&](double periods) {
        return base + (static_cast<double>(passed.cycles) + periods) * period;
    };
    double next = after(1.0);
    if (!(next - passed.time > breakpoints::tolerance(passed.time))) {
        glWarning.do_named_packet("TRAN-40", passed.source.get_name(), period);
        return csNone;
    }
    // Every period up to the time advanced to would be added and passed again in the same
    // advance: the last of them is taken at once (in a run that passes its corners as it
    // reaches them the successor lies beyond that time, and nothing changes).
    double const behind = (list.advancing_to - passed.time) / period;
    if (behind >= 2.0 && std::isfinite(behind)) {
        double const periods = std::floor(behind);
        next = after(periods);
        constexpr double csMostCounted = 1e18; // the count stays a number of the type
        list.skipped += static_cast<std::uint64_t>(std::min(periods - 1.0, csMostCounted));
    }
    return next;
}

void breakpoint_scheduler_periodic::add_successor(breakpoints& list, breakpoint const& passed,
                                                  double time) {
    breakpoint successor;
    successor.source = passed.source;
    successor.time = time;
    successor.scheduler = this;
    successor.origin = passed.base();
    double const periods = std::round((time - successor.origin) / period);
    successor.cycles = periods > 0.0 ? static_cast<std::uint64_t>(periods) : passed.cycles + 1;
    list.add_breakpoint(successor);
}

namespace {

double period_of(breakpoint const& b) {
    auto const* p = dynamic_cast<breakpoint_scheduler_periodic const*>(b.scheduler);
    return p != nullptr ? p->period : std::numeric_limits<double>::quiet_NaN();
}

// A folded breakpoint takes the time of the one it joins; of the same period, also its origin
// and count, so that their returns keep landing on one time. Of another period it counts its
// returns from the joined time.
void fold(breakpoint& into, breakpoint const& b) {
    into.merged.push_back(b);
    breakpoint& m = into.merged.back();
    m.time = into.time;
    if (period_of(m) == period_of(into)) {
        m.origin = into.base();
        m.cycles = into.cycles;
    } else {
        m.origin = into.time;
        m.cycles = 0;
    }
}

} // namespace

breakpoints::breakpoints() {
    none.time = std::numeric_limits<double>::max();
}

double breakpoints::tolerance(double t) {
    constexpr double eps = std::numeric_limits<double>::epsilon(); // 2^-52
    return std::max(eps, eps * std::fabs(t));
}

void breakpoints::add_breakpoint(breakpoint const& b) {
    auto const [it, inserted] = entries.try_emplace(b.time, b);
    if (!inserted)
        fold(it->second, b);
}

breakpoint const& breakpoints::get_next_breakpoint() const {
    return entries.empty() ? none : entries.begin()->second;
}

void breakpoints::merge_epsilons() {
    if (entries.size() < 2) {
        return;
    }
    auto keep = entries.begin();
    auto next = std::next(keep);
    while (next != entries.end()) {
        // Later entries are compared with the kept one, not with their predecessor, so a
        // chain of close corners cannot drift further than one tolerance.
        double const tol = tolerance(std::max(std::fabs(keep->first), std::fabs(next->first)));
        if (next->first - keep->first <= tol) {
            fold(keep->second, next->second);
            next = entries.erase(next);
        } else {
            keep = next;
            ++next;
        }
    }
}

std::uint64_t breakpoints::advance_to(double t) {
    if (entries.empty()) {
        at_breakpoint = false;
        return 0;
    }
    std::uint64_t passed = 0;
    advancing_to = t;
    skipped = 0;
    while (!entries.empty()) {
        auto first = entries.begin();
        double const tol = tolerance(std::max(std::fabs(first->first), std::fabs(t)));
        if (!(first->first - t <= tol)) {
            break;
        }
        // Take the entry out before rescheduling: a successor may land on the same key.
        breakpoint passing = std::move(first->second);
        entries.erase(first);
        if (passing.reschedule(*this)) {
            needs_merge = true;
        }
        ++passed;
    }
    advancing_to = -std::numeric_limits<double>::infinity();
    passed += skipped;
    if (needs_merge) {
        merge_epsilons();
        needs_merge = false;
    }
    at_breakpoint = passed > 0;
    return passed;
}

std::uint64_t breakpoints::get_mem_usage() const {
    return sizeof(*this) + entries.size() * (sizeof(double) + sizeof(breakpoint));
}

std::ostream& operator<<(std::ostream& os, breakpoint const& b) {
    os << "breakpoint(" << b.time << " - ";
    if (b.source.get_name_ptr() != nullptr) {
        os << b.source.get_name();
    }
    os << "[" << static_cast<std::int32_t>(b.source.get_type()) << "#"
       << static_cast<void const*>(b.source.get_name_ptr()) << "])";
    for (auto const& m : b.merged) {
        os << " " << m;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, breakpoints const& list) {
    os << "breakpoints(\n";
    for (auto const& [key, b] : list.entries) {
        os << "    " << key << "\t" << b << "\n";
    }
    return os << ")";
}

} // namespace voltaic::analysis

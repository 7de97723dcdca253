/*
 * Accumulates wall time, CPU time and process resource counters under names, and prints the times
 * as text lines. A stats registry maps names to profiles and to nested registries; start_stats and
 * stop_stats look a profile up by name and run its timer and counters between the two calls. One
 * root registry is made on demand by instance() and destroyed by shutdown(), both under one mutex.
 * A generation number changes at both points, which lets a profile_handle keep a profile's address
 * and skip the name lookup until the root changes.
 */
#include "osprey/os/stats.h"

#include "osprey/os/os.h"

#include <algorithm>
#include <iostream>

#include <sys/resource.h>

namespace osprey::os {

namespace {

// RUSAGE_SELF covers the whole process, so the difference of two readings includes the work of
// other threads.
resource_counters read_counters() {
    rusage ru{};
    resource_counters c;
    if (::getrusage(RUSAGE_SELF, &ru) != 0)
        return c;
    auto u = [](long v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; };
    c.minor_faults = u(ru.ru_minflt);
    c.major_faults = u(ru.ru_majflt);
    c.block_inputs = u(ru.ru_inblock);
    c.block_outputs = u(ru.ru_oublock);
    c.voluntary_switches = u(ru.ru_nvcsw);
    c.involuntary_switches = u(ru.ru_nivcsw);
    c.max_rss_kb = u(ru.ru_maxrss);
    return c;
}

// Built on the first call, so static initialisers elsewhere can already use the registry. root()
// is only read or written with this mutex held.
std::mutex& root_lock() {
    static std::mutex m;
    return m;
}

stats*& root() {
    static stats* r = nullptr;
    return r;
}

// Odd while a root registry exists; never 0, the value of a handle that found nothing yet.
std::atomic<std::uint64_t>& root_generation() {
    // Goes from 2 to 3 at the first instance(), to 4 at shutdown() and to 5 at the next
    // instance().
    static std::atomic<std::uint64_t> g{2};
    return g;
}

} // namespace

// ---- stat_profile --------------------------------------------------------------------------

stat_profile::stat_profile(std::string name) : name_(std::move(name)) {}

// Starts do not nest: a second start before a stop is ignored, and one stop ends the interval the
// first start began.
void stat_profile::start_timer() {
    if (running_)
        return;
    start_at(tick_clock::now());
}

void stat_profile::stop_timer() {
    if (!running_)
        return;
    stop_at(tick_clock::now());
}

// One clock reading ends this interval and begins the next, so no time is lost between the two
// profiles or counted in both. A next that already runs keeps its earlier start.
void stat_profile::switch_to(stat_profile& next) {
    if (!running_ && next.running_)
        return;
    auto const now = tick_clock::now();
    if (running_)
        stop_at(now);
    if (!next.running_)
        next.start_at(now);
}

void stat_profile::start_at(std::uint64_t const now) {
    constexpr double sample_seconds = std::chrono::duration<double>(cpu_sample_interval).count();
    // The first start after a reset samples CPU time, later ones only once cpu_sample_interval has
    // passed since the last sampled start. Were that 1000 ticks, with the last sample at 5000, a
    // start at 5400 would take wall time alone and one at 6000 would sample.
    sampling_ = !sampled_ || static_cast<double>(now - last_sample_) >=
                                 sample_seconds * tick_clock::ticks_per_second();
    if (sampling_) {
        // The instant is the caller's: only the CPU times are read here.
        process_times(user_start_, system_start_);
        last_sample_ = now;
        sampled_ = true;
    }
    wall_start_ = now;
    running_ = true;
}

// sampling_ still holds the choice start_at made, so CPU times are read here only if the same
// interval has start values to subtract.
void stat_profile::stop_at(std::uint64_t const now) {
    if (sampling_)
        tick_clock::refine(); // beside the system call below, the clock read is cheap
    // Signed: a thread moved to another core may read a counter a few ticks behind.
    auto const ticks = static_cast<std::int64_t>(now - wall_start_);
    // A start at 100 and a stop at 95 give -5, which counts as 0; the unsigned difference would be
    // a huge time.
    double const wall =
        static_cast<double>(std::max<std::int64_t>(ticks, 0)) / tick_clock::ticks_per_second();
    if (sampling_) {
        double user = 0, system = 0;
        process_times(user, system);
        user_ += std::max(0.0, user - user_start_);
        system_ += std::max(0.0, system - system_start_);
        // Wall time of the sampled intervals alone, the ones user_ and system_ were measured over;
        // wall_ takes in every interval.
        sampled_wall_ += wall;
    }
    wall_ += wall;
    wall_start_ = 0;
    running_ = false;
}

void stat_profile::start_resources() {
    if (resources_running_)
        return;
    counters_start_ = read_counters();
    resources_running_ = true;
}

void stat_profile::stop_resources() {
    if (!resources_running_)
        return;
    resource_counters now = read_counters();
    auto add = [](std::uint64_t& total, std::uint64_t a, std::uint64_t b) {
        // A reading below its start adds 0 instead of wrapping round.
        total += a > b ? a - b : 0;
    };
    add(counters_.minor_faults, now.minor_faults, counters_start_.minor_faults);
    add(counters_.major_faults, now.major_faults, counters_start_.major_faults);
    add(counters_.block_inputs, now.block_inputs, counters_start_.block_inputs);
    add(counters_.block_outputs, now.block_outputs, counters_start_.block_outputs);
    add(counters_.voluntary_switches, now.voluntary_switches, counters_start_.voluntary_switches);
    add(counters_.involuntary_switches, now.involuntary_switches,
        counters_start_.involuntary_switches);
    // The resident size is a peak, not a running count, so the highest reading is kept rather than
    // a difference.
    counters_.max_rss_kb = std::max(counters_.max_rss_kb, now.max_rss_kb);
    resources_running_ = false;
}

// An interval under way is dropped, and a stop that follows does nothing. The name and the report
// flag stay.
void stat_profile::reset() {
    running_ = false;
    resources_running_ = false;
    sampling_ = false;
    user_ = system_ = wall_ = sampled_wall_ = 0;
    user_start_ = system_start_ = 0;
    wall_start_ = 0;
    last_sample_ = 0;
    sampled_ = false;
    counters_ = resource_counters{};
    counters_start_ = resource_counters{};
}

// ---- stats ---------------------------------------------------------------------------------

stats::stats(std::string name) : name_(std::move(name)) {}

stats::~stats() = default;

stats& stats::instance() {
    std::lock_guard<std::mutex> guard(root_lock());
    if (root() == nullptr) {
        root() = new stats("");
        root()->start_stats("Total");
        root_generation().fetch_add(1, std::memory_order_release);
    }
    return *root();
}

void stats::shutdown() {
    std::lock_guard<std::mutex> guard(root_lock());
    if (root() == nullptr)
        return;
    // Raised before the delete, so handles stop matching before their profiles are freed.
    // References taken earlier dangle after this.
    root_generation().fetch_add(1, std::memory_order_release);
    root()->stop_stats("Total");
    delete root();
    root() = nullptr;
}

std::uint64_t stats::generation() {
    return root_generation().load(std::memory_order_acquire);
}

// Creates the profile on first use. Each lives in its own allocation, so the reference stays good
// as the map grows; the lock guards the map, not the profile's timers.
stat_profile& stats::get_profile(std::string const& name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& slot = profiles_[name];
    if (!slot)
        slot = std::make_unique<stat_profile>(name);
    return *slot;
}

stat_profile* stats::find_profile(std::string const& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = profiles_.find(name);
    return it == profiles_.end() ? nullptr : it->second.get();
}

void stats::start_stats(std::string const& name, bool report_flag) {
    auto& p = get_profile(name);
    p.report = report_flag ? 1 : 0;
    // Counters start before the timer and stop after it, which keeps their system calls out of the
    // measured wall time.
    p.start_resources();
    p.start_timer();
}

void stats::stop_stats(std::string const& name) {
    if (auto* p = find_profile(name)) {
        p->stop_timer();
        p->stop_resources();
    }
}

void stats::reset_timer(std::string const& name) {
    if (auto* p = find_profile(name))
        p->reset();
}

std::string stats::qualified(std::string const& profile) const {
    return name_.empty() ? profile : name_ + "::" + profile;
}

void stats::output_time_summary(std::string const& name, std::ostream& os) const {
    if (find_profile(name) == nullptr)
        return;
    os << qualified(name) << "  " << format_time(name) << '\n';
}

void stats::output_time_summary(std::string const& name) const {
    output_time_summary(name, std::cout);
    std::cout.flush();
}

void stats::output_time_summary_all(std::ostream& os) const {
    // The names are copied and the lock released before the loop, because output_time_summary
    // takes the same non-recursive mutex again. Nested groups are not visited.
    for (auto const& n : get_profile_names())
        output_time_summary(n, os);
}

void stats::output_time_summary() const {
    output_time_summary_all(std::cout);
    std::cout.flush();
}

std::string stats::format_time(std::string const& name) const {
    stat_profile const* p = find_profile(name);
    if (p == nullptr)
        return std::string();
    return "cpu(" + os::format_time(p->get_user_time() + p->get_system_time()) + ") wall(" +
           os::format_time(p->get_wall_time()) + ")";
}

stats& stats::get_stats_group(std::string const& name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& slot = groups_[name];
    // The key is the short name, while the group's own name carries the path: "read" inside group
    // "io" becomes "io::read".
    if (!slot)
        slot.reset(new stats(name_.empty() ? name : name_ + "::" + name));
    return *slot;
}

stats* stats::find_stats_group(std::string const& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : it->second.get();
}

std::vector<std::string> stats::get_profile_names() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    out.reserve(profiles_.size());
    for (auto const& [n, p] : profiles_)
        out.push_back(n);
    return out;
}

std::vector<std::string> stats::get_group_names() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    for (auto const& [n, g] : groups_)
        out.push_back(n);
    return out;
}

// ---- profile_handle ------------------------------------------------------------------------

stat_profile& profile_handle::get() {
    std::uint64_t const now = stats::generation();
    if (generation_.load(std::memory_order_acquire) == now)
        return *profile_.load(std::memory_order_relaxed);
    stats& registry = stats::instance();
    stat_profile& p = registry.get_profile(name_);
    // Every thread that finds the name in one registry stores the same profile.
    profile_.store(&p, std::memory_order_relaxed);
    // Read again because instance() may just have made the root: now could be 4 and the generation
    // 5. Stored after the pointer with release, so a thread that sees the new generation also sees
    // the profile.
    generation_.store(stats::generation(), std::memory_order_release);
    return p;
}

} // namespace osprey::os

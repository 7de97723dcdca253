// Run statistics: named timing profiles (user, system and wall time, resource counters) kept
// in a registry with named child registries.
//
//   auto& st = osprey::os::stats::instance();      // creates "Total" and starts it
//   auto& p = st.get_profile("Parsing");            // reference stays valid until shutdown
//   p.start_timer(); ...; p.stop_timer();
//   st.output_time_summary("Parsing");              // "Parsing  cpu(000:00:01.250) wall(...)"
//
// A profile is timed from one thread at a time; the registry itself may be used from any thread.
//
// Reading the process CPU times is a system call (1.5-2 us here), while the wall clock is
// not (its ticks come from os::tick_clock); the solver starts and stops some profiles many times
// per time point. So every interval gets its wall time, but the CPU times are read only for the
// intervals that start at least cpu_sample_interval (5 ms) after the profile's last sampled start.
// A profile's CPU totals are the sampled CPU times scaled by all wall time over sampled wall time:
// exact for profiles whose intervals are that far apart (every phase), an estimate for the
// per-iteration ones.
#pragma once

#include "osprey/export.h"
#include "osprey/os/tick_clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace osprey::os {

// Counters from the process's resource usage, accumulated between start_resources and
// stop_resources; max_rss_kb is the largest resident size seen at a stop.
struct OSPREY_API resource_counters {
    std::uint64_t minor_faults = 0;
    std::uint64_t major_faults = 0;
    std::uint64_t block_inputs = 0;
    std::uint64_t block_outputs = 0;
    std::uint64_t voluntary_switches = 0;
    std::uint64_t involuntary_switches = 0;
    std::uint64_t max_rss_kb = 0;
};

class OSPREY_API stat_profile {
public:
    explicit stat_profile(std::string name);

    // Marks a stopped profile running and records the current user, system and wall times;
    // does nothing while it runs.
    void start_timer();
    // Stops a running profile and adds the elapsed times to the totals; nothing when stopped.
    void stop_timer();
    // stop_timer() on this profile and start_timer() on next at one instant: the clock is read
    // once for both, for code that times consecutive phases (the solver's, many times per
    // point), where the clock reads are most of the timing's cost.
    void switch_to(stat_profile& next);
    // The same for the resource counters.
    void start_resources();
    void stop_resources();
    // Stopped, no wall start, totals and counters 0 (the report flag stays).
    void reset();

    [[nodiscard]] bool is_running() const { return running_; }
    [[nodiscard]] bool resources_running() const { return resources_running_; }
    [[nodiscard]] std::string const& get_name() const { return name_; }
    // Totals in seconds, of completed start/stop intervals (CPU times scaled from the sampled
    // intervals, see above).
    [[nodiscard]] double get_user_time() const { return scaled(user_); }
    [[nodiscard]] double get_system_time() const { return scaled(system_); }
    [[nodiscard]] double get_wall_time() const { return wall_; }
    [[nodiscard]] resource_counters const& get_resources() const { return counters_; }
    // The start instant of the running interval; empty when stopped or reset.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> get_wall_start() const {
        if (!running_)
            return std::nullopt;
        return tick_clock::to_steady(wall_start_);
    }

    // One-byte report flag: only flagged profiles go into a run's statistics report. The
    // engine sets and clears it directly.
    std::uint8_t report = 0;

    // Least wall time between the starts of two intervals whose CPU times are read.
    static constexpr std::chrono::microseconds cpu_sample_interval{5000};

private:
    // At a tick of tick_clock.
    void start_at(std::uint64_t now);
    void stop_at(std::uint64_t now);

    [[nodiscard]] double scaled(double sampled) const {
        return sampled_wall_ > 0 && sampled_wall_ < wall_ ? sampled * (wall_ / sampled_wall_)
                                                          : sampled;
    }

    std::string name_;
    bool running_ = false;
    bool resources_running_ = false;
    bool sampling_ = false; // the running interval reads the CPU times
    double user_ = 0, system_ = 0, wall_ = 0, sampled_wall_ = 0;
    double user_start_ = 0, system_start_ = 0;
    bool sampled_ = false;          // last_sample_ holds a tick
    std::uint64_t last_sample_ = 0; // the start tick of the last sampled interval
    std::uint64_t wall_start_ = 0;  // the start tick of the running interval
    resource_counters counters_;
    resource_counters counters_start_;
};

class OSPREY_API stats {
public:
    // The root registry, created on first use with the profile "Total" started.
    static stats& instance();
    // Stops "Total" and deletes the root registry with its groups and profiles.
    static void shutdown();
    // Changes whenever the root registry is made or deleted: a profile found at one value
    // belongs to a registry that still exists while the value is the same.
    static std::uint64_t generation();

    stats(stats const&) = delete;
    stats& operator=(stats const&) = delete;
    ~stats();

    // The profile, created stopped with zero totals and the flag clear when missing.
    stat_profile& get_profile(std::string const& name);
    // The profile or null; creates nothing.
    [[nodiscard]] stat_profile* find_profile(std::string const& name) const;
    // Starts the resources and the timer of the profile (creating it) and stores the flag.
    void start_stats(std::string const& name, bool report_flag = false);
    // Stops timer and resources of an existing profile; nothing for an unknown name.
    void stop_stats(std::string const& name);
    // Resets an existing profile (see stat_profile::reset); nothing for an unknown name.
    void reset_timer(std::string const& name);

    // Prints "<name>  cpu(...) wall(...)" for the profile (the name is prefixed by this
    // registry's name and "::" inside a group); nothing for an unknown name.
    void output_time_summary(std::string const& name) const;
    void output_time_summary(std::string const& name, std::ostream& os) const;
    // The same for every profile of this registry, in name order.
    void output_time_summary() const;
    void output_time_summary_all(std::ostream& os) const;

    // "cpu(" + os::format_time(user + system) + ") wall(" + os::format_time(wall) + ")", or ""
    // for an unknown name (which is not created).
    [[nodiscard]] std::string format_time(std::string const& name) const;

    // The child registry of that name, created when missing and named parent + "::" + name
    // (just the name under the root). The parent owns it.
    stats& get_stats_group(std::string const& name);
    [[nodiscard]] stats* find_stats_group(std::string const& name) const;

    [[nodiscard]] std::string const& get_name() const { return name_; }
    [[nodiscard]] std::vector<std::string> get_profile_names() const;
    [[nodiscard]] std::vector<std::string> get_group_names() const;

private:
    explicit stats(std::string name);

    std::string qualified(std::string const& profile) const;

    std::string name_;
    mutable std::mutex lock_;
    std::map<std::string, std::unique_ptr<stat_profile>> profiles_;
    std::map<std::string, std::unique_ptr<stats>> groups_;
};

// A profile of the root registry found by name once and kept, for code that times the same
// profile at every solver iteration, where the look-up (a lock and a map search) costs more
// than the timing. Once the registry was shut down (and made anew) the name is found again, so
// a handle never gives a profile of a deleted registry. One handle may be shared by threads.
//
//   static osprey::os::profile_handle h("Solver: Eval");
//   h.get().start_timer();
class OSPREY_API profile_handle {
public:
    explicit profile_handle(std::string name) : name_(std::move(name)) {}
    profile_handle(profile_handle const&) = delete;
    profile_handle& operator=(profile_handle const&) = delete;

    // The profile of the current root registry (created as by stats::get_profile).
    stat_profile& get();

private:
    std::string name_;
    std::atomic<stat_profile*> profile_{nullptr};
    std::atomic<std::uint64_t> generation_{0}; // of the registry profile_ belongs to; 0: none
};

} // namespace osprey::os

#include "resdb2xxx/resdb2xxx.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <osprey/event/transmitter.h>
#include <osprey/os/stats.h>
#include <osprey/output/fire.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace resdb2xxx {

namespace names = resdbapi::names;

error::~error() = default;

write_error::write_error(std::string const& text) : error("resdb2xxx::write_error: " + text) {}
write_error::~write_error() = default;

resdb2xxx_impl::~resdb2xxx_impl() = default;

namespace {

constexpr char const* csTotalProfile = "resdb2xxx:total";
constexpr char const* csOpenProfile = "resdb2xxx:new";

std::string set_profile(resdbapi::set const& s) {
    return "resdb2xxx:set:" + s.get_unique_name();
}

// Starts the profile without listing it in the run's statistics report.
void start_profile(std::string const& name) {
    auto& p = osprey::os::stats::instance().get_profile(name);
    p.start_timer();
    p.report = 0;
}

void stop_profile(std::string const& name) {
    if (auto* p = osprey::os::stats::instance().find_profile(name))
        p->stop_timer();
}

void print(std::string const& text) {
    osprey::output::fire<std::string>(resdb2xxx::csOutputChannel, text);
}

// The members the converters read together; empty when one of them may read any.
std::set<std::string> members_read(std::list<resdb2xxx_impl*> const& converters) {
    std::set<std::string> out;
    for (auto const* c : converters) {
        std::set<std::string> const mine = c->members_read();
        if (mine.empty())
            return {};
        out.insert(mine.begin(), mine.end());
    }
    return out;
}

// Loads the given members during a walk (none given: all of them), and afterwards unloads what
// was loaded so and restores the repository's own choice.
class member_selection {
public:
    member_selection(resdbapi::repository& repo, std::set<std::string> members)
        : repo_(repo), active_(members != repo.loaded_members) {
        if (!active_)
            return;
        repo_.unload(); // values loaded before may lack members the converters read
        saved_ = std::move(repo_.loaded_members);
        repo_.loaded_members = std::move(members);
    }
    member_selection(member_selection const&) = delete;
    member_selection& operator=(member_selection const&) = delete;
    ~member_selection() {
        if (!active_)
            return;
        repo_.unload();
        repo_.loaded_members = std::move(saved_);
    }

private:
    resdbapi::repository& repo_;
    bool active_;
    std::set<std::string> saved_;
};

// Whether every converter reads data files held in memory from their rows itself.
bool all_read_kept_points(std::list<resdb2xxx_impl*> const& converters) {
    return !converters.empty() && std::all_of(converters.begin(), converters.end(),
                                              [](auto const* c) { return c->reads_kept_points(); });
}

// Leaves the data files held in memory unloaded during a walk, restoring the repository's
// choice afterwards.
class kept_point_loads {
public:
    kept_point_loads(resdbapi::repository& repo, bool readers_take_them)
        : repo_(repo), saved_(repo.walk_loads_kept_points) {
        if (readers_take_them)
            repo_.walk_loads_kept_points = false;
    }
    kept_point_loads(kept_point_loads const&) = delete;
    kept_point_loads& operator=(kept_point_loads const&) = delete;
    ~kept_point_loads() { repo_.walk_loads_kept_points = saved_; }

private:
    resdbapi::repository& repo_;
    bool saved_;
};

// Whether every converter writes its output in the repository's order.
bool all_write_in_order(std::list<resdb2xxx_impl*> const& converters) {
    return !converters.empty() && std::all_of(converters.begin(), converters.end(),
                                              [](auto const* c) { return c->writes_in_order(); });
}

// Lets every converter finish the work it started during the walk, however the walk ends.
class settled_converters {
public:
    explicit settled_converters(std::list<resdb2xxx_impl*> const& converters)
        : converters_(converters) {}
    settled_converters(settled_converters const&) = delete;
    settled_converters& operator=(settled_converters const&) = delete;
    ~settled_converters() {
        for (auto* c : converters_)
            c->settle();
    }

private:
    std::list<resdb2xxx_impl*> const& converters_;
};

} // namespace

resdb2xxx::resdb2xxx() {
    register_events();
}

resdb2xxx::resdb2xxx(std::string const& path) : repository_path(path) {
    register_events();
}

resdb2xxx::resdb2xxx(resdbapi::repository* repo) : repository(repo), owns_repository(false) {
    register_events();
}

resdb2xxx::~resdb2xxx() {
    for (auto* c : converters)
        delete c;
    converters.clear();
    if (owns_repository)
        delete repository;
    repository = nullptr;
    disconnect_all();
}

void resdb2xxx::add_converter(resdb2xxx_impl* converter) {
    converters.push_back(converter);
    converter->owner = this;
}

void resdb2xxx::register_events() {
    track(osprey::event::connect(std::string(names::events::set_begin),
                                 [this](boost::any& e) { resdbapi_set_begin(e); }));
    track(osprey::event::connect(std::string(names::events::set_end),
                                 [this](boost::any& e) { resdbapi_set_end(e); }));
}

void resdb2xxx::run() {
    auto& stats = osprey::os::stats::instance();
    start_profile(csTotalProfile);
    // The pool's limit (the run's processor count) is not the arena's own. One thread walks
    // in order on the calling thread too: a limit just lowered to one does not stop workers
    // still in the arena from taking data files of a parallel walk, out of order.
    auto const threads = std::min<std::size_t>(
        ::tbb::global_control::active_value(::tbb::global_control::max_allowed_parallelism),
        static_cast<std::size_t>(::tbb::this_task_arena::max_concurrency()));
    walks_in_order = threads > 1 && all_write_in_order(converters);
    for (auto* c : converters)
        c->init();
    if (repository == nullptr) {
        start_profile(csOpenProfile);
        repository = new resdbapi::repository(repository_path);
        stop_profile(csOpenProfile);
        print("Time: Reading RESDB headers: " + stats.format_time(csOpenProfile));
    }
    walking_.clear();
    try {
        member_selection const only(*repository, members_read(converters));
        kept_point_loads const loads(*repository, all_read_kept_points(converters));
        settled_converters const settled(converters);
        if (walks_in_order || threads <= 1)
            repository->walk_hierarchy(false);
        else
            repository->walk_hierarchy_parallel(false);
    } catch (error const&) {
        throw;
    } catch (resdbapi::invalid const&) {
        throw;
    } catch (resdbapi::duplicate const&) {
        throw;
    } catch (resdbapi::filesystem_error const&) {
        throw;
    } catch (std::filesystem::filesystem_error const&) {
        throw;
    } catch (std::exception const& e) {
        // Anything else is a fault of the set's contents: say which set.
        std::string where = walking_.empty() ? std::string("the repository") : walking_.back();
        throw error("resdb2xxx::error: " + std::string(e.what()) + " (converting set " + where +
                    ")");
    }
    walking_.clear();
    for (auto* c : converters)
        c->finish();
    stop_profile(csTotalProfile);
    print("Time: Converting RESDB: " + stats.format_time(csTotalProfile));
}

void resdb2xxx::resdbapi_set_begin(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    start_profile(set_profile(*s));
    walking_.push_back("\"" + s->name + "\" " + s->get_unique_name());
}

void resdb2xxx::resdbapi_set_end(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string const profile = set_profile(*s);
    stop_profile(profile);
    if (!walking_.empty())
        walking_.pop_back();
    std::string const& label = s->name.empty() ? s->id : s->name;
    if (!s->get_result_ids().empty())
        print("Time: Converting " + label + ": " +
              osprey::os::stats::instance().format_time(profile));
}

namespace {

// Whole turns that bring a phase lying d degrees away to less than 180 degrees away: the count
// of "add 360 while the difference is at least 180", computed rather than looped so that a
// phase far off costs no time (and an infinite one no hang).
double turns_up(double d) {
    if (!(d >= 180.0) || !std::isfinite(d))
        return 0.0;
    double k = std::floor((d - 180.0) / 360.0) + 1.0;
    if (d - 360.0 * k >= 180.0) // rounding of the division
        k += 1.0;
    return k;
}

// Whole turns that bring a phase lying d degrees outside the start window into it: the count
// of "add 360 while below" (d > 0).
double turns_below(double d) {
    if (!(d > 0.0) || !std::isfinite(d))
        return 0.0;
    double k = std::ceil(d / 360.0);
    if (d - 360.0 * k > 0.0)
        k += 1.0;
    return k;
}

} // namespace

template <class T>
void expand_complex(unsigned long long n, double min_start_phase, T const* real, T const* imag,
                    T* mag, T* db, T* phase) {
    constexpr double csDegrees = 57.29577951308232;
    for (unsigned long long i = 0; i < n; ++i) {
        T const re = real[i];
        T const im = imag[i];
        // Both neither below nor above zero: zero, or not a number.
        if (!(re < 0 || re > 0) && !(im < 0 || im > 0)) {
            mag[i] = 1e-20;
            db[i] = -400.0;
            phase[i] = 0;
        } else {
            mag[i] = std::sqrt(re * re + im * im);
            db[i] = 20.0 * std::log10(mag[i]);
            phase[i] = std::atan2(im, re) * csDegrees;
        }
        if (i > 0) {
            T const p = phase[i - 1];
            if (p > phase[i])
                phase[i] += 360.0 * turns_up(p - phase[i]);
            else if (phase[i] > p)
                phase[i] -= 360.0 * turns_up(phase[i] - p);
        } else if (std::isfinite(min_start_phase) && std::isfinite(phase[0])) {
            if (phase[0] < min_start_phase)
                phase[0] += 360.0 * turns_below(min_start_phase - phase[0]);
            if (phase[0] > min_start_phase + 360.0)
                phase[0] -= 360.0 * turns_below(phase[0] - min_start_phase - 360.0);
        }
    }
}

template RESDB2XXX_API void expand_complex<double>(unsigned long long, double, double const*,
                                                   double const*, double*, double*, double*);

} // namespace resdb2xxx

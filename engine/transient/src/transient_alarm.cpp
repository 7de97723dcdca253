/*
 * Keeps the alarms that ring by simulated time, by elapsed real time and by time of day. Text such
 * as "@5&2" is split by tokenize, parsed by one of the add methods and stored in one of three
 * lists; each add sorts its list, because the ring tests look only at the front entry.
 * advance_events removes what has rung and puts the successors back, so it has to follow a ring or
 * the same event goes on ringing. The real-time side takes its time from one clock function,
 * either a local_clock or a source handed to the constructor.
 */
#include "voltaic/transient/transient_alarm.h"

#include "granite/util/string.h"
#include "osprey/regex.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace voltaic::analysis {

namespace {

using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::seconds;

// The wall-clock alarms' patterns, each compiled at its first use: compiling all six as the
// library was loaded cost a quarter of a million instructions at every start, and most runs set
// no wall-clock alarm.
osprey::regex::pattern const& fsAlarmWallDuration() {
    // Group 1 is the count and group 2 the unit letter: 90s gives 90 and s. Case is ignored here,
    // so extract_duration lowers the letter before it chooses a unit.
    static osprey::regex::pattern const r("^(\\d+)([smhd])$",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

osprey::regex::pattern const& fsAlarmWallAt1() {
    static osprey::regex::pattern const r("(\\d?\\d):(\\d\\d)",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

osprey::regex::pattern const& fsAlarmWallAt2() {
    static osprey::regex::pattern const r("(\\d?\\d):(\\d\\d)am",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

osprey::regex::pattern const& fsAlarmWallAt3() {
    // The groups are hour and minute: 3:30pm gives 3 and 30, which extract_at turns into 15:30.
    static osprey::regex::pattern const r("^(\\d?\\d):(\\d\\d)pm$",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

osprey::regex::pattern const& fsAlarmWallAt4() {
    // Only the hour is captured, so extract_at leaves the minute at 0.
    static osprey::regex::pattern const r("^(\\d?\\d)am$",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

osprey::regex::pattern const& fsAlarmWallAt5() {
    static osprey::regex::pattern const r("^(\\d?\\d)pm$",
                                          osprey::regex::evPerl | osprey::regex::evIcase);
    return r;
}

// Blanks separate tokens; "@" and "&" are tokens of their own wherever they stand.
std::vector<std::string> tokenize(std::string const& text) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        // Repeated blanks, or a blank next to "@", flush an empty token, which must not be stored.
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
    };
    for (char const c : text) {
        if (c == ' ') {
            flush();
        } else if (c == '@' || c == '&') {
            // The token in progress ends here too, so "@5&2" gives the same four tokens as "@ 5 &
            // 2".
            flush();
            out.emplace_back(1, c);
        } else {
            cur += c;
        }
    }
    flush();
    return out;
}

// Turns the converter's runtime_error into a false return, so that bad text refuses the alarm
// instead of throwing at the caller. On failure out keeps its value; exceptions of other kinds
// pass through.
bool read_number(std::string const& token, double& out) {
    try {
        out = granite::util::string::to_double(token);
        return true;
    } catch (std::runtime_error const&) {
        return false;
    }
}

// 17 significant digits; nan and inf spelled out with their sign.
std::string sim_text(double v) {
    if (std::isnan(v))
        return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // The longest text, such as -1.2345678901234567e-308, takes 24 characters and the closing
    // null, so it is never cut.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", 17, v);
    return buf;
}

// The lists own their events through smart pointers, so sorting moves the pointers and not the
// events. std::sort is not stable: events with equal times may change places.
template <class List, class Cmp> void sort_list(List& list, Cmp cmp) {
    std::sort(list.begin(), list.end(),
              [cmp](auto const& a, auto const& b) { return cmp(a.get(), b.get()); });
}

} // namespace

// ---- simulated-time events ----

transient_alarm::sim_event::~sim_event() = default;
// The base event does not repeat: it ignores a period and has no successor, and advance_events
// then simply drops it.
void transient_alarm::sim_event::add_every(double /*period*/) {}
std::unique_ptr<transient_alarm::sim_event> transient_alarm::sim_event::get_next_event() {
    return nullptr;
}
std::string transient_alarm::sim_event::to_string() const {
    return "sim_event(" + sim_text(sim_time) + ")";
}

transient_alarm::sim_at_event::sim_at_event(double t) : sim_event(t) {}
transient_alarm::sim_at_event::~sim_at_event() = default;

// The repeat is set relative to the event's own time: for an event at 5 with period 2 the
// follow-up is due at 7.
void transient_alarm::sim_at_event::add_every(double period) {
    next = std::make_unique<sim_every_event>(sim_time + period, period);
}

// Hands over the follow-up and leaves next empty, so a second call returns null, as does an event
// without a period.
std::unique_ptr<transient_alarm::sim_event> transient_alarm::sim_at_event::get_next_event() {
    return std::move(next);
}

// An event at 5 with period 2 prints as
// sim_at_event(sim_event(5),sim_every_event(sim_event(7),2)); once the follow-up is handed over,
// only the first part is left.
std::string transient_alarm::sim_at_event::to_string() const {
    std::string s = "sim_at_event(" + sim_event::to_string();
    if (next)
        s += "," + next->to_string();
    return s + ")";
}

transient_alarm::sim_every_event::~sim_every_event() = default;

// Counts from the time the event was due and not from the point that noticed it, so repeats do not
// drift: due at 7 with period 2 and noticed at 7.5, the next is due at 9.
std::unique_ptr<transient_alarm::sim_event> transient_alarm::sim_every_event::get_next_event() {
    return std::make_unique<sim_every_event>(sim_time + every, every);
}

std::string transient_alarm::sim_every_event::to_string() const {
    return "sim_every_event(" + sim_event::to_string() + "," + sim_text(every) + ")";
}

// ---- real-time events ----

transient_alarm::wall_event::~wall_event() = default;
void transient_alarm::wall_event::add_every(time_duration /*period*/) {}
std::unique_ptr<transient_alarm::wall_event>
transient_alarm::wall_event::get_next_event(ptime /*t*/) {
    return nullptr;
}

std::string transient_alarm::wall_event::to_string() const {
    return "wall_event(at=" + boost::posix_time::to_simple_string(wall_time) +
           ", dur=" + boost::posix_time::to_simple_string(duration) + ")";
}

transient_alarm::wall_at_event::~wall_at_event() = default;

void transient_alarm::wall_at_event::add_every(time_duration period) {
    next = std::make_unique<wall_every_event>(period, created);
}

std::unique_ptr<transient_alarm::wall_event>
transient_alarm::wall_at_event::get_next_event(ptime t) {
    // The repeat was made when the alarm was set, so it is started afresh at t before it is handed
    // over.
    if (next)
        next->start(t);
    return std::move(next);
}

std::string transient_alarm::wall_at_event::to_string() const {
    std::string s = "wall_at_event(" + wall_event::to_string();
    if (next)
        s += "," + next->to_string();
    return s + ")";
}

transient_alarm::wall_every_event::~wall_every_event() = default;

// Unlike the simulated-time repeat, this one counts from t: with a period of 10 minutes, due at
// 12:10 and noticed at 12:13, the next ring is at 12:23.
std::unique_ptr<transient_alarm::wall_event>
transient_alarm::wall_every_event::get_next_event(ptime t) {
    auto e = std::make_unique<wall_every_event>(every, t);
    e->wall_time = t + every;
    return e;
}

std::string transient_alarm::wall_every_event::to_string() const {
    return "wall_every_event(" + wall_event::to_string() + "," +
           boost::posix_time::to_simple_string(every) + ")";
}

// ---- the alarm ----

namespace {

// The local time without a time-zone computation at every call (the alarm is asked at every
// time point): universal time plus the local offset, which is looked up again once a minute
// so that a change of the offset (summer time) is seen within a minute. The universal time is
// the system clock's count of microseconds added to the epoch: the instant the library's
// microsecond clock gives, without its split of the count into a calendar date and back.
class local_clock {
public:
    boost::posix_time::ptime operator()() {
        auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
        boost::posix_time::ptime const utc =
            epoch_ +
            boost::posix_time::microseconds(
                std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
        if (!checked_ || utc >= next_check_) {
            // The local time is read after utc, so the raw difference is slightly too large. At
            // five hours behind, it may come to -17999999 ms; adding -500 before the division
            // gives -18000 s, where plain truncation would give -17999.
            offset_ = boost::posix_time::microsec_clock::local_time() - utc;
            // Whole seconds: the two readings above lie microseconds apart.
            offset_ = boost::posix_time::seconds(
                (offset_.total_milliseconds() + (offset_.is_negative() ? -500 : 500)) / 1000);
            next_check_ = utc + boost::posix_time::minutes(1);
            checked_ = true;
        }
        return utc + offset_;
    }

private:
    boost::posix_time::ptime epoch_{boost::gregorian::date(1970, 1, 1)};
    // Until the first call next_check_ holds no time to compare with, so this flag forces the
    // first look-up.
    bool checked_ = false;
    boost::posix_time::ptime next_check_;
    boost::posix_time::time_duration offset_;
};

} // namespace

// The local_clock is moved into the std::function, so each alarm keeps its own cached offset.
transient_alarm::transient_alarm() : transient_alarm(local_clock{}) {}

// The clock member must be set before start_time is read from it. An empty now_source throws
// std::bad_function_call here.
transient_alarm::transient_alarm(std::function<ptime()> now_source) : clock(std::move(now_source)) {
    start_time = clock();
}

transient_alarm::~transient_alarm() = default;

// Accepts "@ t", "@ t & p" and "& p". The event is stored only after the whole text has been read,
// so a refused text leaves the list unchanged.
bool transient_alarm::add_sim_time_event(std::string const& text) {
    if (text.empty())
        return false;
    auto const tokens = tokenize(text);
    std::size_t used = 0;
    std::unique_ptr<sim_event> event;
    if (tokens.size() >= 2 && tokens[0] == "@") {
        double t = 0.0;
        if (!read_number(tokens[1], t))
            return false;
        auto at = std::make_unique<sim_at_event>(t);
        used = 2;
        if (tokens.size() > 2) {
            double p = 0.0;
            // A period that is not above 0 would ring at every output point.
            if (tokens[2] != "&" || tokens.size() < 4 || !read_number(tokens[3], p) || !(p > 0.0))
                return false;
            at->add_every(p);
            used = 4;
        }
        event = std::move(at);
    } else if (tokens.size() >= 2 && tokens[0] == "&") {
        double p = 0.0;
        // Written as !(p > 0.0) so that a nan is refused as well.
        if (!read_number(tokens[1], p) || !(p > 0.0))
            return false;
        // A bare period has its first ring due at time 0 and the next one at p.
        event = std::make_unique<sim_every_event>(0.0, p);
        used = 2;
    } else {
        return false;
    }
    // Left-over tokens refuse the text: "@5&2&3" has six tokens, of which four are used.
    if (used != tokens.size())
        return false;
    sim_events.push_back(std::move(event));
    sort_sim_events();
    return true;
}

bool transient_alarm::add_wall_clock_event(std::string const& text) {
    if (text.empty())
        return false;
    auto const tokens = tokenize(text);
    if (tokens.size() < 2)
        return false;
    ptime const t_now = clock();
    time_duration d;
    if (tokens[0] == "@") {
        // A duration is tried first, then a time of day. No token fits both: a duration has no
        // colon and has exactly one letter after its digits, while the times without a colon end
        // in am or pm.
        if (extract_duration(d, tokens[1])) {
            auto at = std::make_unique<wall_at_event>(d, t_now);
            if (tokens.size() > 2) {
                time_duration p;
                if (tokens.size() != 4 || tokens[2] != "&" || !extract_duration(p, tokens[3]) ||
                    p <= time_duration(0, 0, 0))
                    return false;
                at->add_every(p);
            }
            wall_events.push_back(std::move(at));
            sort_wall_events();
            return true;
        }
        ptime at_time;
        // A time of day comes round each day by itself, so it takes no "&" period and a third
        // token refuses the text.
        if (!extract_at(at_time, tokens[1]) || tokens.size() != 2)
            return false;
        wall_time_events.push_back(std::make_unique<wall_time_event>(wall_time_event{at_time}));
        sort_wall_time_events();
        return true;
    }
    if (tokens[0] == "&") {
        if (tokens.size() != 2 || !extract_duration(d, tokens[1]) || d <= time_duration(0, 0, 0))
            return false;
        wall_events.push_back(std::make_unique<wall_every_event>(d, t_now));
        sort_wall_events();
        return true;
    }
    return false;
}

// The period is not checked here and must be above 0: with 0 each repeat would be set for the
// moment the last ring was noticed and be due again at once.
void transient_alarm::add_wall_every(time_duration period) {
    wall_events.push_back(std::make_unique<wall_every_event>(period, clock()));
    sort_wall_events();
}

bool transient_alarm::extract_duration(time_duration& out, std::string const& token) const {
    std::vector<std::string> m;
    if (!fsAlarmWallDuration().match(token, m))
        return false;
    long long n = 0;
    // The pattern admits any number of digits, so the count may not fit a long long; such a token
    // is refused like any other bad one.
    try {
        n = std::stoll(m[1]);
    } catch (std::out_of_range const&) {
        return false;
    }
    // A count beyond 32 bits (or days whose hours exceed it) is no period anyone means.
    char const unit = static_cast<char>(std::tolower(static_cast<unsigned char>(m[2][0])));
    long long const hours_limit = std::numeric_limits<std::int32_t>::max();
    // The first test also keeps n * 24 from overflowing. The largest count of days accepted is
    // 89478485, which makes 2147483640 hours.
    if (n > hours_limit || (unit == 'd' && n * 24 > hours_limit))
        return false;
    switch (unit) {
    case 's':
        out = seconds(static_cast<long>(n));
        break;
    case 'm':
        out = minutes(static_cast<long>(n));
        break;
    case 'h':
        out = hours(static_cast<long>(n));
        break;
    default:
        // The pattern leaves only d for this case: 2d becomes 48 hours.
        out = hours(static_cast<long>(n * 24));
        break;
    }
    return true;
}

// Finds the next moment with the given time of day, today or tomorrow. The pattern that matches
// decides how the hour is read; out is set only on success.
bool transient_alarm::extract_at(ptime& out, std::string const& token) const {
    std::vector<std::string> m;
    int hour = 0;
    int minute = 0;
    // 12am is midnight and 12pm noon, as on any clock; other hours read as written.
    auto am_hour = [](int h) { return h == 12 ? 0 : h; };
    auto pm_hour = [](int h) { return h == 12 ? 12 : h + 12; };
    if (fsAlarmWallAt1().match(token, m)) {
        hour = std::stoi(m[1]);
        minute = std::stoi(m[2]);
    } else if (fsAlarmWallAt2().match(token, m)) {
        hour = am_hour(std::stoi(m[1]));
        minute = std::stoi(m[2]);
    } else if (fsAlarmWallAt3().match(token, m)) {
        hour = pm_hour(std::stoi(m[1]));
        minute = std::stoi(m[2]);
    } else if (fsAlarmWallAt4().match(token, m)) {
        hour = am_hour(std::stoi(m[1]));
    } else if (fsAlarmWallAt5().match(token, m)) {
        hour = pm_hour(std::stoi(m[1]));
    } else {
        return false;
    }
    // The patterns check digits and not ranges, so 99:99 gets this far; 13pm has become hour 25
    // and is refused too.
    if (hour > 23 || minute > 59)
        return false;
    ptime const t_now = clock();
    // Fractions of a second are dropped so that the current second still counts as now: at
    // 14:30:00.4 the text 14:30 means today and is due at once, while at 14:30:05 it means
    // tomorrow.
    ptime const now_s(t_now.date(), seconds(t_now.time_of_day().total_seconds()));
    ptime t(t_now.date(), hours(hour) + minutes(minute));
    if (t < now_s)
        t += hours(24);
    out = t;
    return true;
}

// Gives the elapsed-time events a new start, so they count from here and not from when they were
// added. Times of day are absolute and stay as they are.
void transient_alarm::start() {
    start_time = clock();
    for (auto& e : wall_events)
        e->start(start_time);
}

// Compares with the sim_time member, which must hold the current simulated time before this is
// asked.
bool transient_alarm::is_sim_ringing() const {
    return !sim_events.empty() && sim_events.front()->get_sim_time() <= sim_time;
}

// The list is tested first, so that without such an alarm the clock is not read.
bool transient_alarm::is_wall_ringing() const {
    return !wall_events.empty() && clock() >= wall_events.front()->get_wall_time();
}

bool transient_alarm::is_wall_time_ringing() const {
    return !wall_time_events.empty() && clock() >= wall_time_events.front()->time;
}

bool transient_alarm::is_ringing() const {
    return is_sim_ringing() || is_wall_ringing() || is_wall_time_ringing();
}

// In each of the three blocks successors are gathered aside and put back after the loop, so an
// event is replaced once per call even if its successor is already due. That successor stays in
// the list and rings at the next test.
void transient_alarm::advance_events() {
    {
        std::vector<std::unique_ptr<sim_event>> next;
        bool rang = false;
        while (is_sim_ringing()) {
            rang = true;
            // The successor has to be taken before the erase below destroys the event.
            if (auto n = sim_events.front()->get_next_event())
                next.push_back(std::move(n));
            sim_events.erase(sim_events.begin());
        }
        if (rang) {
            for (auto& n : next)
                sim_events.push_back(std::move(n));
            sort_sim_events();
        }
    }
    {
        // Repeats count from the moment the ring was noticed.
        ptime t_now;
        std::vector<std::unique_ptr<wall_event>> next;
        bool rang = false;
        while (is_wall_ringing()) {
            // The clock is read at the first ring only, so repeats that ring in the same call
            // share one starting moment.
            if (!rang)
                t_now = clock();
            rang = true;
            if (auto n = wall_events.front()->get_next_event(t_now))
                next.push_back(std::move(n));
            wall_events.erase(wall_events.begin());
        }
        if (rang) {
            for (auto& n : next)
                wall_events.push_back(std::move(n));
            sort_wall_events();
        }
    }
    {
        // Time-of-day alarms keep their time of day.
        std::vector<std::unique_ptr<wall_time_event>> next;
        bool rang = false;
        while (is_wall_time_ringing()) {
            rang = true;
            // Counts from the time due and not from now: 9:30 noticed at 9:34 is set for 9:30 the
            // next day. The times are local and carry no zone, so adding 24 hours keeps the hour
            // even when summer time begins or ends.
            next.push_back(std::make_unique<wall_time_event>(
                wall_time_event{wall_time_events.front()->time + hours(24)}));
            wall_time_events.erase(wall_time_events.begin());
        }
        if (rang) {
            for (auto& n : next)
                wall_time_events.push_back(std::move(n));
            sort_wall_time_events();
        }
    }
}

bool transient_alarm::sim_event_cmp(sim_event const* a, sim_event const* b) {
    return a->sim_time < b->sim_time;
}

bool transient_alarm::wall_event_cmp(wall_event const* a, wall_event const* b) {
    return a->get_wall_time() < b->get_wall_time();
}

bool transient_alarm::wall_time_event_cmp(wall_time_event const* a, wall_time_event const* b) {
    return a->time < b->time;
}

void transient_alarm::sort_sim_events() {
    sort_list(sim_events, sim_event_cmp);
}
void transient_alarm::sort_wall_events() {
    sort_list(wall_events, wall_event_cmp);
}
void transient_alarm::sort_wall_time_events() {
    sort_list(wall_time_events, wall_time_event_cmp);
}

// An estimate: pointer slots are counted by capacity, and each event by one fixed size per list,
// whatever its actual type. Follow-ups held in next are not included.
std::uint64_t transient_alarm::get_mem_usage() const {
    std::uint64_t n = sim_events.capacity() * sizeof(void*) +
                      wall_events.capacity() * sizeof(void*) +
                      wall_time_events.capacity() * sizeof(void*);
    n += sim_events.size() * sizeof(sim_at_event) + wall_events.size() * sizeof(wall_at_event) +
         wall_time_events.size() * sizeof(wall_time_event);
    return n;
}

// The ring marks come from the ring tests, so printing may read the clock and shows the state at
// that moment. Only events are printed with 17 digits; sim_time at the end follows the stream's
// own precision.
std::ostream& operator<<(std::ostream& os, transient_alarm const& a) {
    os << "alarm[";
    if (a.is_sim_ringing())
        os << " SIM";
    if (a.is_wall_ringing())
        os << " WALL";
    if (a.is_wall_time_ringing())
        os << " WALLTIME";
    auto list = [&os](char const* title, auto const& events, auto print) {
        if (events.empty())
            return;
        os << ' ' << title << '(';
        bool first = true;
        for (auto const& e : events) {
            if (!first)
                os << ',';
            first = false;
            os << print(*e);
        }
        os << ')';
    };
    list("sim_events", a.sim_events, [](auto const& e) { return e.to_string(); });
    list("wall_events", a.wall_events, [](auto const& e) { return e.to_string(); });
    list("wall_time_events", a.wall_time_events, [](transient_alarm::wall_time_event const& e) {
        return "wall_at_event(" + boost::posix_time::to_simple_string(e.time) + ")";
    });
    os << " start_time(" << boost::posix_time::to_simple_string(a.start_time) << ")";
    os << " sim_time(" << a.sim_time << ")";
    os << " ]";
    return os;
}

} // namespace voltaic::analysis

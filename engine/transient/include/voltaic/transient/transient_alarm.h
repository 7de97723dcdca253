// voltaic::analysis::transient_alarm: when a long transient run pauses to hand its results so
// far to the output plug-ins. Alarms run on three clocks: simulated time ("@ 1u", "@ 1u & 2u",
// "& 1u"), real time elapsed since the run started ("@ 10m", "@ 1h & 30m", "& 4h") and the
// local time of day ("@ 9:30", "@ 7pm", repeated daily).
//
//   transient_alarm a;
//   a.add_sim_time_event("& 1u");       // false for a text it cannot read
//   a.start();                          // wall-clock alarms count from here
//   per output point:  a.sim_time = t;  if (a.is_ringing()) pause...;  a.advance_events();
//
// Alarms place no time points: a simulated-time alarm rings at the first output point at or
// after its time. The wall clock is read through `clock`, which tests replace.
#pragma once

#include "voltaic/base/export.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API transient_alarm {
public:
    using ptime = boost::posix_time::ptime;
    using time_duration = boost::posix_time::time_duration;

    // ---- Simulated-time alarms ----
    class sim_event {
    public:
        explicit sim_event(double t) : sim_time(t) {}
        sim_event(sim_event const&) = delete;
        sim_event& operator=(sim_event const&) = delete;
        virtual ~sim_event();

        [[nodiscard]] virtual double get_sim_time() const { return sim_time; }
        virtual void add_every(double period);
        // The alarm that follows this one once it rang (ownership passes), or null.
        virtual std::unique_ptr<sim_event> get_next_event();
        [[nodiscard]] virtual std::string to_string() const;

        double sim_time; // s
    };

    // Rings once; with add_every, hands over a repeating successor.
    class sim_every_event;
    class sim_at_event : public sim_event {
    public:
        explicit sim_at_event(double t);
        ~sim_at_event() override;
        void add_every(double period) override;
        std::unique_ptr<sim_event> get_next_event() override;
        [[nodiscard]] std::string to_string() const override;

        std::unique_ptr<sim_every_event> next;
    };

    class sim_every_event : public sim_event {
    public:
        sim_every_event(double t, double period) : sim_event(t), every(period) {}
        ~sim_every_event() override;
        void add_every(double period) override { every = period; }
        std::unique_ptr<sim_event> get_next_event() override;
        [[nodiscard]] std::string to_string() const override;

        double every; // s
    };

    // ---- Real-time alarms, counted from start() ----
    class wall_event {
    public:
        // Rings at now + d.
        wall_event(time_duration d, ptime now) : duration(d), wall_time(now + d) {}
        wall_event(wall_event const&) = delete;
        wall_event& operator=(wall_event const&) = delete;
        virtual ~wall_event();

        [[nodiscard]] virtual ptime get_wall_time() const { return wall_time; }
        [[nodiscard]] virtual time_duration get_wall_duration() const { return duration; }
        virtual void add_every(time_duration period);
        // The alarm that follows this one once it rang at t (ownership passes), or null.
        virtual std::unique_ptr<wall_event> get_next_event(ptime t);
        // Rings at t + get_wall_duration().
        virtual void start(ptime t) { wall_time = t + get_wall_duration(); }
        [[nodiscard]] virtual std::string to_string() const;

        time_duration duration;
        ptime wall_time;
    };

    class wall_every_event;
    class wall_at_event : public wall_event {
    public:
        wall_at_event(time_duration d, ptime now) : wall_event(d, now), created(now) {}
        ~wall_at_event() override;
        void add_every(time_duration period) override;
        std::unique_ptr<wall_event> get_next_event(ptime t) override;
        [[nodiscard]] std::string to_string() const override;

        std::unique_ptr<wall_every_event> next;
        // When this alarm was made: the successor rings a period after it until started.
        ptime created;
    };

    class wall_every_event : public wall_event {
    public:
        wall_every_event(time_duration d, ptime now) : wall_event(d, now), every(d) {}
        ~wall_every_event() override;
        void add_every(time_duration period) override { every = period; }
        std::unique_ptr<wall_event> get_next_event(ptime t) override;
        [[nodiscard]] std::string to_string() const override;

        time_duration every;
    };

    // ---- Time-of-day alarms ----
    struct wall_time_event {
        ptime time; // local
    };

    // Empty lists, start_time now, sim_time -1.
    transient_alarm();
    explicit transient_alarm(std::function<ptime()> now_source);
    transient_alarm(transient_alarm const&) = delete;
    transient_alarm& operator=(transient_alarm const&) = delete;
    ~transient_alarm();

    // "@ t", "@ t & p" or "& p" with numbers that may carry a scale suffix; false (nothing
    // added) for an empty text, any other form, an unreadable number, a period not above 0 or
    // tokens left over.
    [[nodiscard]] bool add_sim_time_event(std::string const& text);
    // "@ d", "@ d & p", "@ clock" or "& p" with durations like 30s, 10m, 4h, 2d and clock
    // times like 9:30, 9:30am, 7pm; false (nothing added) as for add_sim_time_event.
    [[nodiscard]] bool add_wall_clock_event(std::string const& text);
    // The alarm "& p" for a period above 0, without reading a text: the default alarm of every
    // transient needs no pattern (and so no regular-expression library) compiled.
    void add_wall_every(time_duration period);

    // A whole token n followed by s, m, h or d (any case); false leaves `out` unchanged.
    [[nodiscard]] bool extract_duration(time_duration& out, std::string const& token) const;
    // The next local occurrence of a clock time; false for a token that is none, an hour
    // above 23 or a minute above 59.
    [[nodiscard]] bool extract_at(ptime& out, std::string const& token) const;

    // Real-time alarms count from now.
    void start();

    [[nodiscard]] bool is_sim_ringing() const;
    [[nodiscard]] bool is_wall_ringing() const;
    [[nodiscard]] bool is_wall_time_ringing() const;
    [[nodiscard]] bool is_ringing() const;
    // Removes every alarm that rings now and files its successor; each alarm rings at most
    // once per call.
    void advance_events();

    [[nodiscard]] ptime now() const { return clock(); }

    static bool sim_event_cmp(sim_event const* a, sim_event const* b);
    static bool wall_event_cmp(wall_event const* a, wall_event const* b);
    static bool wall_time_event_cmp(wall_time_event const* a, wall_time_event const* b);
    void sort_sim_events();
    void sort_wall_events();
    void sort_wall_time_events();

    // The bytes the lists hold.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<std::unique_ptr<sim_event>> sim_events;
    std::vector<std::unique_ptr<wall_event>> wall_events;
    std::vector<std::unique_ptr<wall_time_event>> wall_time_events;
    ptime start_time;
    double sim_time = -1.0; // s; the output step writes the time of each point here
    std::function<ptime()> clock;
};

VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, transient_alarm const& a);

} // namespace voltaic::analysis

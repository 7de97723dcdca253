// Sweep descriptions and their combinations.
//
//   sweep_info* d = ... (the driver builds one per sweep statement);
//   if (!d->generate_points()) ...      // SWEEP-1..4 warn and repair; a degenerate sweep fails
//   sweeps all; all.infos = {inner, ..., outer};   // index 0 is the innermost
//   all.generate_points();              // at the first combination, the innermost varying fastest
//   for (;;) { sweep_point const& p = all.current(); ...; if (!all.advance()) break; }
//                                       // p.changed: the sweeps with a new value
//
// The values are made one at a time as a sweep steps through them, never listed beforehand:
// a sweep of 10^12 points holds as little memory as one of ten. Only a given list of values
// (type "points") is held, as the netlist gave it.
//
// Linear values are accumulated by repeated addition of the step, so a sweep from 0 to 1 by
// 0.1 ends at 0.9999999999999999 (eleven values) rather than at 1.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace voltaic::devices {
class device;
}

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API sweep_info {
public:
    enum et_sweep_type : std::int32_t { evLinear = 0, evOctave = 1, evDecade = 2, evPoints = 3 };
    enum et_var_type : std::int32_t {
        evDevice = 0,
        evParameter = 1,
        evTemperature = 2,
        evFrequency = 3
    };

    // "linear", "octave", "decade", "points"; another word leaves the type.
    void set_sweep_type(std::string const& word);
    [[nodiscard]] std::string get_sweep_type_string() const;
    [[nodiscard]] std::string get_var_type_string() const;
    [[nodiscard]] std::string get_var_name_string() const;
    [[nodiscard]] std::string get_sweep_units_string() const;

    // Repairs and checks the settings: SWEEP-1 (step of the wrong sign, negated), SWEEP-2 (the
    // stop moved onto the last step), SWEEP-3 (one point), SWEEP-4 (over 100000 points).
    void fix_points();
    // fix_points, then the number of values (hysteresis included) in `points`; a given list
    // gets its way back appended. A sweep that would never end or divides by zero (step 0 with
    // no points, no points per octave or decade, bounds or step not finite, a logarithmic
    // bound of 0) sends SWEEP-20, and one whose step is lost in the rounding of its values or
    // that would count 2^53 values or more sends SWEEP-21, both on "vlt/error" with the name;
    // then nothing is made and the answer is false. Nothing is allocated per value.
    bool generate_points();
    [[nodiscard]] std::string print_sweep_info() const;

    // The values in sweep order, one at a time in constant memory (a hysteresis sweep keeps
    // at most 65537 checkpoints of its way out to retrace it). Built on a generated
    // description (or one whose list was filled directly), which must outlive it.
    class VOLTAIC_SOLVER_API walk {
    public:
        explicit walk(sweep_info const& info);
        // Back to the first value.
        void restart();
        [[nodiscard]] double value() const { return value_; }
        // No value follows this one.
        [[nodiscard]] bool is_last() const;
        // To the next value; false (nothing changed) at the last.
        bool next();

    private:
        [[nodiscard]] bool forward_continues() const;
        [[nodiscard]] double accumulated(std::uint64_t index) const;
        [[nodiscard]] double logarithmic(std::uint64_t index) const;

        sweep_info const* info_;
        double value_ = 0.0;
        std::uint64_t index_ = 0;   // within the current direction
        std::uint64_t way_out_ = 0; // values of the way out, once known
        bool back_ = false;         // on the way back of a hysteresis sweep
        bool at_stop_ = false;      // a linear way out ended on the appended stop
        std::uint64_t spacing_ = 1; // linear hysteresis: values between checkpoints
        std::vector<double> checkpoints_;
    };

    // Every value in order (a walk written out): for descriptions known to be small.
    [[nodiscard]] std::vector<double> list_values() const;
    // The first and the last value without walking: a linear sweep without hysteresis answers
    // its stop for its last value, which the last accumulated value may miss by rounding.
    [[nodiscard]] double first_value() const;
    [[nodiscard]] double last_value() const;

    std::int32_t sweep_type = evLinear;
    std::int32_t var_type = evDevice;
    double start = 0.0;
    double stop = 0.0;
    double step = 0.0;
    std::uint64_t points = 0;
    std::uint64_t value_tag = 0;
    bool hysteresis = false;
    std::string var_name;
    // The given values (type "points"); a description with values here sweeps them whatever
    // its type.
    std::vector<double> sweep_points;
    devices::device* device = nullptr; // not owned

private:
    [[nodiscard]] bool is_degenerate() const;
    [[nodiscard]] bool is_unreachable() const;
    void append_hysteresis();

    // Set by generate_points: the values of the way out of a linear or logarithmic sweep (the
    // way back of a hysteresis sweep has one fewer).
    std::uint64_t way_out_ = 0;
    std::uint64_t per_interval_ = 0; // logarithmic sweeps: points per octave or decade
    bool generated_ = false;
};

// One swept quantity's value at a point.
class VOLTAIC_SOLVER_API sweep_value {
public:
    enum et_kind : std::int32_t {
        evDevice = 0,
        evParameter = 1,
        evFrequency = 2,
        evTemperature = 3
    };

    std::string name;
    double value = 0.0;
    std::uint64_t tag = 0;
    devices::device* device = nullptr; // device sweeps only
    std::int32_t kind = evDevice;
};

class VOLTAIC_SOLVER_API sweep_point {
public:
    [[nodiscard]] std::string to_string() const;

    std::vector<sweep_value> values;    // outermost sweep first
    std::vector<std::uint64_t> changed; // sweep indices (0 the innermost) with a new value
    std::uint64_t outermost_changed = 0;
};

// Per value: the name, " = ", the number and two blanks.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, sweep_point const& p);

// The combinations of several descriptions, walked one point at a time.
class VOLTAIC_SOLVER_API sweeps {
public:
    sweeps() = default;
    sweeps(sweeps const&) = default;
    sweeps& operator=(sweeps const&) = default;
    ~sweeps() = default;

    // Puts the walk at the first point: every description at its first value, all marked
    // changed, `outermost_changed` the outermost. Without descriptions the one point holds
    // no values.
    void generate_points();
    // Back to the first point.
    void restart();
    [[nodiscard]] sweep_point const& current() const { return point_; }
    // The first point (as current() was after the last restart).
    [[nodiscard]] sweep_point const& first() const { return first_; }
    // No point follows the current one (also before generate_points).
    [[nodiscard]] bool is_last() const;
    // To the next point, the innermost description fastest: the description that moved on
    // and every one inside it (restarted) are marked changed, the one that moved on is
    // `outermost_changed`. False (nothing changed) at the last point.
    bool advance();
    // Every point from the first (a walk written out): for combinations known to be small.
    [[nodiscard]] std::vector<sweep_point> list_points() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<sweep_info*> infos; // index 0 innermost; not owned

private:
    void set_value(std::uint64_t index);

    std::vector<sweep_info::walk> walks_; // one per description, as infos
    sweep_point point_;
    sweep_point first_;
    bool generated_ = false;
};

} // namespace voltaic::analysis

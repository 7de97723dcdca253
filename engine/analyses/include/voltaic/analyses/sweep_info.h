// Sweep descriptions and their combinations.
//
//   sweep_info* d = ... (the driver builds one per sweep statement);
//   if (!d->generate_points()) ...      // SWEEP-1..4 warn and repair; a degenerate sweep fails
//   sweeps all; all.infos = {inner, ..., outer};   // index 0 is the innermost
//   all.generate_points();              // every combination, the innermost varying fastest
//   for (sweep_point const& p : all.points) ...   // p.changed: the sweeps with a new value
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
    enum et_var_type : std::int32_t { evDevice = 0, evParameter = 1, evTemperature = 2, evFrequency = 3 };

    // "linear", "octave", "decade", "points"; another word leaves the type.
    void set_sweep_type(std::string const& word);
    [[nodiscard]] std::string get_sweep_type_string() const;
    [[nodiscard]] std::string get_var_type_string() const;
    [[nodiscard]] std::string get_var_name_string() const;
    [[nodiscard]] std::string get_sweep_units_string() const;

    // Repairs and checks the settings: SWEEP-1 (step of the wrong sign, negated), SWEEP-2 (the
    // stop moved onto the last step), SWEEP-3 (one point), SWEEP-4 (over 100000 points).
    void fix_points();
    void gen_sweep_points();
    void gen_log_sweep_points(double base);
    // fix_points, then the values by type. A sweep that would never end or divides by zero
    // (step 0 with no points, no points per octave or decade, bounds or step not finite, a
    // logarithmic bound of 0) sends SWEEP-20 on "vlt/error" with the name, generates nothing
    // and answers false.
    bool generate_points();
    [[nodiscard]] std::string print_sweep_info() const;

    std::int32_t sweep_type = evLinear;
    std::int32_t var_type = evDevice;
    double start = 0.0;
    double stop = 0.0;
    double step = 0.0;
    std::uint64_t points = 0;
    std::uint64_t value_tag = 0;
    bool hysteresis = false;
    std::string var_name;
    std::vector<double> sweep_points;
    devices::device* device = nullptr; // not owned

private:
    [[nodiscard]] bool is_degenerate() const;
    void append_hysteresis();
};

// One swept quantity's value at a point.
class VOLTAIC_SOLVER_API sweep_value {
public:
    enum et_kind : std::int32_t { evDevice = 0, evParameter = 1, evFrequency = 2, evTemperature = 3 };

    std::string name;
    double value = 0.0;
    std::uint64_t tag = 0;
    devices::device* device = nullptr; // device sweeps only
    std::int32_t kind = evDevice;
};

class VOLTAIC_SOLVER_API sweep_point {
public:
    [[nodiscard]] std::string to_string() const;

    std::vector<sweep_value> values; // outermost sweep first
    std::vector<std::uint64_t> changed; // sweep indices (0 the innermost) with a new value
    std::uint64_t outermost_changed = 0;
};

// Per value: the name, " = ", the number and two blanks.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, sweep_point const& p);

class VOLTAIC_SOLVER_API sweeps {
public:
    sweeps() = default;
    sweeps(sweeps const&) = default;
    sweeps& operator=(sweeps const&) = default;
    ~sweeps() = default;

    void generate_points();
    void expand_loop(std::uint64_t index, sweep_point const& point, std::uint64_t bound, std::uint64_t outermost);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::vector<sweep_info*> infos; // index 0 innermost; not owned
    std::vector<sweep_point> points;
};

} // namespace voltaic::analysis

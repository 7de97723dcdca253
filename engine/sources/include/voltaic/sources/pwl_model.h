// A table model: values given at points of one or two coordinates, linear (bilinear) between
// them, with derivatives. One-coordinate tables also offer rounded corners (a cubic blend
// around every point), a monotone cubic fit, a chosen behaviour beyond the table (extended end
// segments, or held end values with a vanishing slope) and the integral from 0.
//
//   pwl_model m(model_scope, "table1");   // reads dimension, num_points, val1_i, [val2_i,] data_i
//   if (m.flags & pwl_model::evError) ... // the table cannot be used
//   m.flags &= ~pwl_model::evExtend;      // hold the end values
//   m.smooth = true; m.preprocess_smooth(0.4);
//   m.eval(x); use(m.value, m.slope);
//
// A table that cannot be evaluated is refused while it is read, with a PWLFUN message and the
// error bit: counts that are not whole non-negative numbers, fewer than two distinct
// coordinates on an axis, a two-coordinate table with a missing cell, more than two
// coordinates; so is a corner width factor that is not positive. Evaluating a refused model
// changes nothing.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/interpolation.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::devices {

// One entry of an axis; entries order by coordinate alone.
struct VOLTAIC_SOLVER_API pwl_xdata {
    double x = 0.0;
    std::uint64_t index = 0; // the point number (one coordinate) or the rank (two)
    friend bool operator<(pwl_xdata const& a, pwl_xdata const& b) { return a.x < b.x; }
};

class VOLTAIC_SOLVER_API pwl_model {
public:
    using axis = std::set<pwl_xdata>;

    // Bits of `flags`.
    enum et_flag : std::uint32_t {
        evError = 1,    // reading the table failed
        evExtend = 2,   // beyond the table the end segments are extended
        evHeld = 4,     // the last evaluation was held at a table end
        evMonotone = 8, // inside the table the monotone cubic fit is used
    };

    // Reads the table (init_pwl_model); a one-coordinate table read without error then has
    // its value at 0 computed.
    pwl_model(granite::scope const& scope, std::string model_name);
    pwl_model(pwl_model const&) = delete;
    pwl_model& operator=(pwl_model const&) = delete;
    virtual ~pwl_model();

    void init_pwl_model(granite::scope const& scope);
    // One coordinate: value, slope, position and evHeld.
    void eval(double x);
    // Two coordinates: value, slope (by x) and slope_y.
    void eval(double x, double y);
    // Three coordinates are not supported: nothing is computed.
    void eval(double x, double y, double z);
    void eval_at_0();
    // The integral from 0 to x; beyond the table "PWLFUN-5" and the end value continued.
    double integral(double x);
    void preprocess_smooth(double width);
    void smooth_function(double x, double width);
    // c0..c3 of the cubic taking value and slope of the line k1 x + b1 at x1 and of k2 x + b2
    // at x2.
    [[nodiscard]] static std::vector<double> cal_smooth_coef(double x1, double k1, double b1,
                                                             double x2, double k2, double b2);
    void setup_interpolation();

    // The segment ends used for x (the first two below the table, the last two at or above it).
    [[nodiscard]] static pwl_xdata const& get_lower_bound(axis const& a, double x);
    [[nodiscard]] static pwl_xdata const& get_upper_bound(axis const& a, double x);
    static void reset_xdata_index(std::map<double, std::uint64_t> const& coordinates, axis& a);
    void allocate_y2(std::uint64_t rows, std::uint64_t columns);
    [[nodiscard]] static std::uint64_t find_position_index(axis const& a, double x);
    [[nodiscard]] static double weighted_ratio(double a, double b);
    static void print_xdata(axis const& a);

    std::string name;
    std::uint64_t dimension = 1;
    axis x_axis;
    axis y_axis;
    axis z_axis;
    std::vector<double> point_values; // one coordinate, by point number
    std::vector<double> grid;         // two coordinates, row-major by x rank then y rank
    std::uint64_t grid_columns = 0;
    double value = 0.0;
    double slope = 0.0;
    double slope_y = 0.0;
    double value_at_0 = 0.0;
    std::uint64_t position = 0;
    bool smooth = false;
    double smooth_width = 0.4;
    double min_gap = 0.0;
    std::map<double, std::vector<double>> corner_coefs;
    std::uint32_t flags = evExtend;
    solver::interpolation pchip;

private:
    void refuse(); // sets the error bit
    [[nodiscard]] double grid_at(std::uint64_t i, std::uint64_t j) const;
    [[nodiscard]] double point_value(pwl_xdata const& e) const { return point_values.at(e.index); }
    void corner_cubic(double x, double at);
};

} // namespace voltaic::devices

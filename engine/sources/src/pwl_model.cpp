/*
 * Evaluates a table of points in one or two coordinates along straight lines; in one dimension the
 * ends can be held, the corners rounded or a pchip curve used instead. The constructor reads and
 * checks the table from a parameter scope, and a table it refuses carries evError, on which eval()
 * returns at once and integral() gives 0. Results are left in members such as value and slope, so
 * an evaluation replaces the previous one, and integral() does this too because it calls eval().
 * preprocess_smooth() has to build the corner cubics before eval() runs with smooth set.
 */
#include "voltaic/sources/pwl_model.h"

#include "voltaic/base/global_objects.h"

#include <granite/params/scope.h>
#include <granite/util/math.h>
#include <granite/util/string.h>

#include <voltaic/matrix/dmp_matrix.h>

#include <osprey/options.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>

namespace voltaic::devices {

namespace {

using granite::util::math::interp1;

std::string numbered(char const* prefix, std::uint64_t i) {
    return prefix + granite::util::string::to_string(static_cast<double>(i));
}

// Parameters the scope chain holds, an upper bound on the points a table can give.
std::uint64_t entries_in_chain(granite::scope const& scope) {
    std::uint64_t total = 0;
    for (granite::scope const* s = &scope; s != nullptr; s = s->get_parent()) {
        total += s->get_params().size();
    }
    return total;
}

// y = slope * x + intercept, with x measured from zero rather than from a table point.
struct line {
    double slope = 0.0;
    double intercept = 0.0;
};

} // namespace

pwl_model::pwl_model(granite::scope const& scope, std::string model_name)
    : name(std::move(model_name)) {
    init_pwl_model(scope);
    // A refused table may have too few points for a segment, so the value at zero is taken only
    // from an accepted one.
    if (dimension == 1 && (flags & evError) == 0) {
        eval_at_0();
        value_at_0 = value;
    }
}

pwl_model::~pwl_model() = default;

void pwl_model::refuse() {
    flags |= evError;
}

void pwl_model::init_pwl_model(granite::scope const& scope) {
    if (scope.find_entry("dimension") == nullptr) {
        voltaic::glError.do_named_packet("PWLFUN-11", std::string("Dimension"), name);
        refuse();
        return;
    }
    // A count must be a whole number a table can hold: a fractional, negative or NaN count
    // would read points that were never given.
    std::uint64_t const limit = entries_in_chain(scope);
    auto count = [&](char const* parameter, std::uint64_t& out) {
        double const v = scope.get_double(parameter);
        // The negated test is also true for NaN, and the limit is tested before the cast, so the
        // conversion stays in range. A count of 2.5 fails because trunc gives 2.
        if (!(v >= 0.0) || std::trunc(v) != v || v > static_cast<double>(limit)) {
            voltaic::glError.do_named_packet("PWLFUN-19", std::string(parameter), v, name);
            refuse();
            return false;
        }
        out = static_cast<std::uint64_t>(v);
        return true;
    };
    if (!count("dimension", dimension)) {
        return;
    }
    if (dimension > 2) {
        voltaic::glError.do_named_packet("PWLFUN-9", dimension);
        refuse();
        return;
    }
    if (dimension == 0) {
        voltaic::glError.do_named_packet("PWLFUN-20", name, std::string("val1"), std::uint64_t{0});
        refuse();
        return;
    }
    std::uint64_t n = 0;
    if (!count("num_points", n)) {
        return;
    }
    auto coordinate = [&](char const* prefix, std::uint64_t i, double& out) {
        out = scope.get_double(numbered(prefix, i));
        if (std::isnan(out)) {
            voltaic::glError.do_named_packet("PWLFUN-23", name, numbered(prefix, i));
            refuse();
            return false;
        }
        return true;
    };
    if (dimension == 1) {
        point_values.assign(n, 0.0);
        for (std::uint64_t i = 0; i < n; ++i) {
            double x = 0.0;
            if (!coordinate("val1_", i, x)) {
                return;
            }
            point_values[i] = scope.get_double(numbered("data_", i));
            // The axis is ordered by x alone, so a repeated x keeps the first point given. In one
            // dimension index is the input number, which is also the subscript in point_values; in
            // two dimensions it is the rank along the axis.
            x_axis.insert(pwl_xdata{x, i});
        }
        // The size counts distinct x: three points at x = 1 leave one entry and are refused, as a
        // segment needs two ends.
        if (x_axis.size() < 2) {
            voltaic::glError.do_named_packet("PWLFUN-20", name, std::string("val1"),
                                             static_cast<std::uint64_t>(x_axis.size()));
            refuse();
            return;
        }
        if (name == "pspice_table" &&
            osprey::options::instance().get_option_as<bool>("table_fit")) {
            flags |= evMonotone;
            setup_interpolation();
        }
        return;
    }
    std::vector<double> xs(n);
    std::vector<double> ys(n);
    std::vector<double> zs(n);
    std::map<double, std::uint64_t> x_ranks;
    std::map<double, std::uint64_t> y_ranks;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (!coordinate("val1_", i, xs[i]) || !coordinate("val2_", i, ys[i])) {
            return;
        }
        zs[i] = scope.get_double(numbered("data_", i));
        x_ranks.emplace(xs[i], 0);
        y_ranks.emplace(ys[i], 0);
    }
    reset_xdata_index(x_ranks, x_axis);
    reset_xdata_index(y_ranks, y_axis);
    for (auto const* a : {&x_axis, &y_axis}) {
        if (a->size() < 2) {
            voltaic::glError.do_named_packet("PWLFUN-20", name,
                                             std::string(a == &x_axis ? "val1" : "val2"),
                                             static_cast<std::uint64_t>(a->size()));
            refuse();
            return;
        }
    }
    // Every pair of coordinates needs a value. At most n cells are given, so the first missing
    // one lies among the first n + 1 cells in rank order: found before any grid is allocated.
    std::set<std::pair<std::uint64_t, std::uint64_t>> given;
    for (std::uint64_t i = 0; i < n; ++i) {
        given.emplace(x_axis.find(pwl_xdata{xs[i], 0})->index,
                      y_axis.find(pwl_xdata{ys[i], 0})->index);
    }
    for (auto const& xe : x_axis) {
        for (auto const& ye : y_axis) {
            if (given.count({xe.index, ye.index}) == 0) {
                voltaic::glError.do_named_packet("PWLFUN-21", name, xe.x, ye.x);
                refuse();
                return;
            }
        }
    }
    allocate_y2(x_axis.size(), y_axis.size());
    for (std::uint64_t i = 0; i < n; ++i) {
        // Rows follow x and columns follow y. A pair given twice takes the value of its later
        // point.
        grid[x_axis.find(pwl_xdata{xs[i], 0})->index * grid_columns +
             y_axis.find(pwl_xdata{ys[i], 0})->index] = zs[i];
    }
}

double pwl_model::grid_at(std::uint64_t i, std::uint64_t j) const {
    return grid.at(i * grid_columns + j);
}

// Left end of the segment used for x; get_upper_bound() gives the right end, and the two have to
// pick the same segment. Outside the table both fall back to the first or last segment, so on 0,
// 1, 2 an x of 5 gives 1 and 2. An inner point belongs to the segment on its right, the last point
// to the last segment. The axis needs at least two points.
pwl_xdata const& pwl_model::get_lower_bound(axis const& a, double x) {
    if (x < a.begin()->x) {
        return *a.begin();
    }
    if (x >= a.rbegin()->x) {
        return *std::next(a.rbegin());
    }
    return *std::prev(a.upper_bound(pwl_xdata{x, 0}));
}

pwl_xdata const& pwl_model::get_upper_bound(axis const& a, double x) {
    if (x < a.begin()->x) {
        return *std::next(a.begin());
    }
    if (x >= a.rbegin()->x) {
        return *a.rbegin();
    }
    return *a.upper_bound(pwl_xdata{x, 0});
}

void pwl_model::reset_xdata_index(std::map<double, std::uint64_t> const& coordinates, axis& a) {
    std::uint64_t rank = 0;
    for (auto const& entry : coordinates) {
        a.insert(pwl_xdata{entry.first, rank++});
    }
}

void pwl_model::allocate_y2(std::uint64_t rows, std::uint64_t columns) {
    if (!grid.empty()) {
        return;
    }
    grid.assign(rows * columns, 0.0);
    grid_columns = columns;
}

// Counts the points before the exact match; with no match the result is the number of points, one
// past the last position.
std::uint64_t pwl_model::find_position_index(axis const& a, double x) {
    std::uint64_t before = 0;
    for (pwl_xdata const& e : a) {
        if (e.x == x) {
            return before;
        }
        ++before;
    }
    return before;
}

// The argument grows by 50 per unit of distance: 0.02 apart gives 1. The cap of 256 is reached at
// 5.12, beyond which the factor no longer changes.
double pwl_model::weighted_ratio(double a, double b) {
    return 1.0 / granite::util::math::expfun(std::min(50.0 * std::fabs(a - b), 256.0));
}

void pwl_model::print_xdata(axis const& a) {
    for (pwl_xdata const& e : a) {
        std::cout << "x= " << e.x << " index = " << e.index << '\n';
    }
}

void pwl_model::eval_at_0() {
    pwl_xdata const& l = get_lower_bound(x_axis, 0.0);
    pwl_xdata const& r = get_upper_bound(x_axis, 0.0);
    double const yl = point_value(l);
    double const yr = point_value(r);
    value = interp1(l.x, yl, r.x, yr, 0.0);
    slope = (yr - yl) / (r.x - l.x);
    position = r.index;
    if (0.0 > r.x) {
        ++position;
    } else if (0.0 < l.x) {
        --position;
    }
}

void pwl_model::eval(double x) {
    if ((flags & evError) != 0 || dimension != 1) {
        return;
    }
    if (smooth) {
        flags &= ~static_cast<std::uint32_t>(evHeld);
        smooth_function(x, smooth_width);
        return;
    }
    if (x == 0.0) {
        // The value fixed at construction, with the slope and segment of the line it lies on:
        // a caller must not be left with the slope of its previous evaluation.
        eval_at_0();
        flags &= ~static_cast<std::uint32_t>(evHeld);
        value = value_at_0;
        return;
    }
    pwl_xdata const& l = get_lower_bound(x_axis, x);
    pwl_xdata const& r = get_upper_bound(x_axis, x);
    double const yl = point_value(l);
    double const yr = point_value(r);
    flags &= ~static_cast<std::uint32_t>(evHeld);
    value = interp1(l.x, yl, r.x, yr, x);
    slope = (yr - yl) / (r.x - l.x);
    position = r.index;
    if ((flags & evExtend) == 0) {
        // Held end values keep a slope that fades within a few hundredths of the end, so
        // that a Newton iteration still sees where the table continues.
        if (x >= r.x) {
            value = yr;
            slope *= weighted_ratio(x, r.x);
            flags |= evHeld;
        } else if (x <= l.x) {
            value = yl;
            slope *= weighted_ratio(x, l.x);
            flags |= evHeld;
        }
    }
    // With points given in rising order, position counts the points below an x that lies between
    // or outside them: for 0, 1, 2 it is 0 at -1, 1 at 0.5 and 3 at 5.
    if (x > r.x) {
        ++position;
    } else if (x < l.x) {
        --position;
    }
    // The pchip curve replaces the line only strictly inside a segment; the range outside the
    // table keeps the result from above. position is set to 0 here and does not tell the segment.
    if ((flags & evMonotone) != 0 && l.x < x && x < r.x) {
        pchip.eval(x);
        value = pchip.value;
        slope = pchip.slope;
        position = 0;
    }
}

void pwl_model::eval(double x, double y) {
    if ((flags & evError) != 0 || dimension != 2) {
        return;
    }
    pwl_xdata const& xl = get_lower_bound(x_axis, x);
    pwl_xdata const& xr = get_upper_bound(x_axis, x);
    pwl_xdata const& yl = get_lower_bound(y_axis, y);
    pwl_xdata const& yr = get_upper_bound(y_axis, y);
    double const z11 = grid_at(xl.index, yl.index);
    double const z21 = grid_at(xr.index, yl.index);
    double const z12 = grid_at(xl.index, yr.index);
    double const z22 = grid_at(xr.index, yr.index);
    // Interpolates along x on the two bounding y lines, then along y between the results. On the
    // unit square with z22 = 1 and the other corners 0, the point (0.5, 0.25) gives t1 = 0, t2 =
    // 0.5 and a value of 0.125.
    double const t1 = interp1(xl.x, z11, xr.x, z21, x);
    double const t2 = interp1(xl.x, z12, xr.x, z22, x);
    value = interp1(yl.x, t1, yr.x, t2, y);
    slope_y = (t2 - t1) / (yr.x - yl.x);
    // The slope by x needs the other order, y first: in the same example u1 = 0 and u2 = 0.25, so
    // slope is 0.25, against 0.5 for slope_y.
    double const u1 = interp1(yl.x, z11, yr.x, z12, y);
    double const u2 = interp1(yl.x, z21, yr.x, z22, y);
    slope = (u2 - u1) / (xr.x - xl.x);
}

void pwl_model::eval(double /*x*/, double /*y*/, double /*z*/) {}

// Adds trapezoids from 0 outwards to x; towards negative x the widths are negative, which gives
// the area its sign. For points (0,0), (1,2), (2,2) without smoothing, x = 3 gives a warning, 1 +
// 2 up to the end at 2, then 1 * 2 with the end value held: 5 in all.
double pwl_model::integral(double x) {
    if ((flags & evError) != 0 || dimension != 1 || x == 0.0) {
        return 0.0;
    }
    double const x0 = x_axis.begin()->x;
    double const xn = x_axis.rbegin()->x;
    double c = x;
    if (x < x0 || x > xn) {
        voltaic::glWarning.do_named_packet("PWLFUN-5", name, x, x0, xn);
        c = x < x0 ? x0 : xn;
    }
    double area = 0.0;
    double prev_x = 0.0;
    double prev_y = value_at_0;
    auto step = [&](double px, double py) {
        area += (px - prev_x) * (py + prev_y) * 0.5;
        prev_x = px;
        prev_y = py;
    };
    if (c > 0.0) {
        for (pwl_xdata const& e : x_axis) {
            if (e.x > 0.0 && e.x < c) {
                step(e.x, point_value(e));
            }
        }
    } else if (c < 0.0) {
        // Walks the axis backwards because step() joins each point to the one before it, starting
        // from 0.
        for (auto it = x_axis.rbegin(); it != x_axis.rend(); ++it) {
            if (it->x < 0.0 && it->x > c) {
                step(it->x, point_value(*it));
            }
        }
    }
    eval(c);
    step(c, value);
    if (x > xn) {
        area += (x - xn) * value;
    } else if (x < x0) {
        area += (x - x0) * value;
    }
    return area;
}

// Finds the cubic in x that meets the first line at x1 and the second at x2 in both value and
// slope, so the joins have no kink. The lines y = 0 and y = x with x1 = -1 and x2 = 1 give 0.25 +
// 0.5 x + 0.25 x^2, which is 0 at -1 and 1 at 1. x1 and x2 have to differ, or the rows repeat and
// the system is singular.
std::vector<double> pwl_model::cal_smooth_coef(double x1, double k1, double b1, double x2,
                                               double k2, double b2) {
    voltaic::matrix::dmp_matrix a(4, 4);
    double const rows[4][4] = {{1.0, x1, x1 * x1, x1 * x1 * x1},
                               {1.0, x2, x2 * x2, x2 * x2 * x2},
                               {0.0, 1.0, 2.0 * x1, 3.0 * x1 * x1},
                               {0.0, 1.0, 2.0 * x2, 3.0 * x2 * x2}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a.set(i, j, rows[i][j]);
        }
    }
    std::vector<double> b = {k1 * x1 + b1, k2 * x2 + b2, k1, k2};
    static_cast<void>(a.solve(b.data()));
    return b;
}

void pwl_model::preprocess_smooth(double width) {
    if ((flags & evError) != 0 || dimension != 1) {
        return;
    }
    if (!(width > 0.0)) {
        // A zero width makes every corner system singular.
        voltaic::glError.do_named_packet("PWLFUN-22", name, width);
        refuse();
        return;
    }
    smooth_width = width;
    std::vector<pwl_xdata> const p(x_axis.begin(), x_axis.end());
    std::size_t const n = p.size();
    min_gap = std::numeric_limits<double>::max();
    for (std::size_t k = 1; k < n; ++k) {
        min_gap = std::min(min_gap, p[k].x - p[k - 1].x);
    }
    std::vector<line> segments(n); // segments[k]: from p[k-1] to p[k]
    for (std::size_t k = 1; k < n; ++k) {
        double const s = (point_value(p[k]) - point_value(p[k - 1])) / (p[k].x - p[k - 1].x);
        segments[k] = line{s, point_value(p[k - 1]) - p[k - 1].x * s};
    }
    bool const extend = (flags & evExtend) != 0;
    line const before = extend ? segments[1] : line{0.0, point_value(p[0])};
    line const after = extend ? segments[n - 1] : line{0.0, point_value(p[n - 1])};
    // Half the width of a corner, taken from the smallest gap: points 0, 1, 3 and a width of 0.1
    // give h = 0.1, and the corner at 1 covers 0.9 to 1.1. Up to a width of 0.5 neighbouring
    // corners do not overlap.
    double const h = min_gap * width;
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> coefs;
        if (extend && (k == 0 || k == n - 1)) {
            line const& end = k == 0 ? segments[1] : segments[n - 1];
            // An extended end has no corner: its line is stored as a cubic with zero upper terms,
            // so corner_cubic() can serve any x beyond the table.
            coefs = {end.intercept, end.slope, 0.0, 0.0};
        } else {
            line const& left = k == 0 ? before : segments[k];
            line const& right = k == n - 1 ? after : segments[k + 1];
            coefs = cal_smooth_coef(p[k].x - h, left.slope, left.intercept, p[k].x + h, right.slope,
                                    right.intercept);
        }
        corner_coefs.emplace(p[k].x, std::move(coefs));
    }
}

void pwl_model::corner_cubic(double x, double at) {
    // The key has to be the exact x of a table point, or at() throws. The cubic itself takes the
    // absolute x, not the distance from the corner.
    std::vector<double> const& c = corner_coefs.at(at);
    value = c.at(0) + c.at(1) * x + c.at(2) * x * x + c.at(3) * x * x * x;
    slope = c.at(1) + 2.0 * c.at(2) * x + 3.0 * c.at(3) * x * x;
}

void pwl_model::smooth_function(double x, double width) {
    double const h = width * min_gap;
    pwl_xdata const& first = *x_axis.begin();
    pwl_xdata const& last = *x_axis.rbegin();
    bool const extend = (flags & evExtend) != 0;
    if (x <= first.x) {
        // Without evExtend the end corner blends a flat line into the first segment, so below
        // first.x - h the value is constant and the slope 0.
        if (x >= first.x - h || extend) {
            corner_cubic(x, first.x);
        } else {
            value = point_value(first);
            slope = 0.0;
        }
        return;
    }
    if (x >= last.x) {
        if (x <= last.x + h || extend) {
            corner_cubic(x, last.x);
        } else {
            value = point_value(last);
            slope = 0.0;
        }
        return;
    }
    pwl_xdata const& l = get_lower_bound(x_axis, x);
    pwl_xdata const& r = get_upper_bound(x_axis, x);
    if (x <= l.x + h) {
        corner_cubic(x, l.x);
    } else if (x >= r.x - h) {
        corner_cubic(x, r.x);
    } else {
        double const yl = point_value(l);
        double const yr = point_value(r);
        value = interp1(l.x, yl, r.x, yr, x);
        slope = (yr - yl) / (r.x - l.x);
    }
}

void pwl_model::setup_interpolation() {
    std::size_t const n = x_axis.size();
    // Arrays from an earlier call are freed first, so each pointer has to be null or come from
    // new[].
    delete[] pchip.x;
    delete[] pchip.f;
    delete[] pchip.d;
    pchip.n = n;
    pchip.x = new double[n];
    pchip.f = new double[n];
    pchip.d = new double[n];
    std::size_t i = 0;
    for (pwl_xdata const& e : x_axis) {
        pchip.x[i] = e.x;
        pchip.f[i] = point_value(e);
        ++i;
    }
    // A false result is the failure here; evError then stops eval() before it reaches pchip.
    if (!pchip.check_error()) {
        std::cout << "ERROR to set interpolation";
        refuse();
    }
}

} // namespace voltaic::devices

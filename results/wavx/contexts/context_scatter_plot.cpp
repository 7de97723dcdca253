/*
 * Holds paired x and y vectors and derives their statistics and a least-squares line on demand.
 * The statistics live on the vector blocks and are recomputed when stale. The fitted line is kept
 * as a block of the context itself, clipped to the range of the data, and is returned unchanged
 * until it is dropped. Replacing either vector or freeing the data drops it, so the next request
 * fits again.
 */
#include "wavxapi/context_scatter_plot.h"

#include "context_kinds.h"

#include <cstdio>
#include <iostream>

namespace wavxapi {

namespace {

constexpr char const* csFit = "Line Of Best Fit";

// The statistics of a vector block, computed when stale; null when absent or none admitted.
stats const* block_stats(context& owner, char const* block_name) {
    auto* values = detail::loaded_vector<double>(detail::find_block(owner, block_name));
    if (values == nullptr) {
        return nullptr;
    }
    // Repeated getter calls reuse the block's statistics; the work is done again only when there
    // are none yet or they are marked stale.
    if (values->statistics == nullptr || values->statistics_stale) {
        values->calculate_stats();
    }
    return values->statistics;
}

// The pointer to member picks which statistic to read, so the eight getters below share one path.
// A result of 0.0 can mean a real zero or no statistics at all.
double stat_of(context& owner, char const* block_name, double stats::*member) {
    stats const* s = block_stats(owner, block_name);
    return s == nullptr ? 0.0 : s->*member;
}

// printf's %.2g: two significant digits.
std::string two_digits(double value) {
    // The longest results, such as "-1.2e-308", fit easily. 0.01234 becomes "0.012" and 123.4
    // becomes "1.2e+02".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2g", value);
    return buffer;
}

} // namespace

context_scatter_plot::context_scatter_plot(std::string const& context_name,
                                           std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "scatter plot";
}

context_scatter_plot::~context_scatter_plot() = default;

context* context_scatter_plot::create_context(std::string const& context_name,
                                              std::string const& context_title) {
    return new context_scatter_plot(context_name, context_title);
}

void context_scatter_plot::set_x_values(data* block) {
    set_data("X Values", block);
    // The old line was fitted to the previous vector, and get_line_of_best_fit returns a held line
    // without checking it against the data.
    detail::drop_view_block(*this, csFit);
}

void context_scatter_plot::set_y_values(data* block) {
    set_data("Y Values", block);
    detail::drop_view_block(*this, csFit);
}

std::uint32_t context_scatter_plot::get_num_points() {
    data* x = detail::find_block(*this, "X Values");
    // Both vectors must be present, but the count comes from x alone.
    if (x == nullptr || detail::find_block(*this, "Y Values") == nullptr) {
        return 0;
    }
    return detail::element_count(x);
}

data_vector_double* context_scatter_plot::get_cast_x_values() {
    // Null also when the block is not a vector of doubles. Unlike the statistics and the fit, this
    // does not go through loaded_vector.
    return dynamic_cast<data_vector_double*>(detail::find_block(*this, "X Values"));
}

data_vector_double* context_scatter_plot::get_cast_y_values() {
    return dynamic_cast<data_vector_double*>(detail::find_block(*this, "Y Values"));
}

double context_scatter_plot::get_min_x() {
    return stat_of(*this, "X Values", &stats::minimum);
}
double context_scatter_plot::get_max_x() {
    return stat_of(*this, "X Values", &stats::maximum);
}
double context_scatter_plot::get_mean_x() {
    return stat_of(*this, "X Values", &stats::mean);
}
double context_scatter_plot::get_stddev_x() {
    return stat_of(*this, "X Values", &stats::standard_deviation);
}
double context_scatter_plot::get_min_y() {
    return stat_of(*this, "Y Values", &stats::minimum);
}
double context_scatter_plot::get_max_y() {
    return stat_of(*this, "Y Values", &stats::maximum);
}
double context_scatter_plot::get_mean_y() {
    return stat_of(*this, "Y Values", &stats::mean);
}
double context_scatter_plot::get_stddev_y() {
    return stat_of(*this, "Y Values", &stats::standard_deviation);
}

double context_scatter_plot::get_sigma_x(int k) {
    stats const* s = block_stats(*this, "X Values");
    // A negative k gives a point below the mean: with mean 10 and deviation 2, k = -3 gives 4. k =
    // 0 gives the mean itself.
    return s == nullptr ? 0.0 : k * s->standard_deviation + s->mean;
}

double context_scatter_plot::get_sigma_y(int k) {
    stats const* s = block_stats(*this, "Y Values");
    return s == nullptr ? 0.0 : k * s->standard_deviation + s->mean;
}

data_vector_double* context_scatter_plot::get_line_of_best_fit() {
    if (data* cached = detail::find_block(*this, csFit)) {
        return dynamic_cast<data_vector_double*>(cached);
    }
    auto* xs = detail::loaded_vector<double>(detail::find_block(*this, "X Values"));
    auto* ys = detail::loaded_vector<double>(detail::find_block(*this, "Y Values"));
    if (xs == nullptr || ys == nullptr) {
        return nullptr;
    }
    // The x count drives the loop; value_or_zero supplies 0 for a y that is not there.
    std::uint32_t const n = get_num_points();
    double sx = 0.0;
    double sy = 0.0;
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        double const x = detail::value_or_zero(xs, i);
        double const y = detail::value_or_zero(ys, i);
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    double const count = static_cast<double>(n);
    // Ordinary least squares. For (0,0), (1,0), (2,3) the sums are sx = 3, sy = 3, sxy = 6, sxx =
    // 5, so m = (18 - 9) / (15 - 9) = 1.5 and b = (3 - 4.5) / 3 = -0.5.
    double const m = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    double const b = (sy - m * sx) / count;
    double const min_x = get_min_x();
    double const max_x = get_max_x();
    double const min_y = get_min_y();
    double const max_y = get_max_y();
    double x1 = min_x;
    double y1 = m * x1 + b;
    // An end outside the y range is moved along the line, not just cut off in y, so the slope
    // stays right. In the example above y1 = -0.5 is under the minimum 0, so the start moves to y
    // = 0, x = 0.5 / 1.5 = 0.33.
    if (min_y > y1) {
        y1 = min_y;
        x1 = (y1 - b) / m;
    }
    if (y1 > max_y) {
        y1 = max_y;
        x1 = (y1 - b) / m;
    }
    double x2 = max_x;
    double y2 = m * x2 + b;
    if (min_y > y2) {
        y2 = min_y;
        x2 = (y2 - b) / m;
    }
    if (y2 > max_y) {
        y2 = max_y;
        x2 = (y2 - b) / m;
    }
    // Four values in the order x1, y1, x2, y2: two end points, not a vector of fitted y values.
    auto* line = new data_vector_double(4, nullptr, data::method_copy);
    line->set_value(0, x1);
    line->set_value(1, y1);
    line->set_value(2, x2);
    line->set_value(3, y2);
    line->name = csFit;
    add_data(line);
    line->write_flag = false; // derived from the two vectors: never saved
    // Written while the line is computed, so ask for the line before reading this property. A
    // negative intercept keeps its sign after the plus: "f(x) = 1.5x + -0.5".
    prop_set_val<std::string, prop::prop_string>(
        "Line of Best Fit Equation", "f(x) = " + two_digits(m) + "x + " + two_digits(b));
    return line;
}

void context_scatter_plot::debug(std::string const& indent) {
    std::cout << indent << "Context scatter plot [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("X Values", indent);
    debug_data_item("Y Values", indent);
    debug_data_item("Run Values", indent);
    debug_data_item("Hover Values", indent);
    // Looked up by name instead of through get_line_of_best_fit, so a dump does not trigger a fit.
    debug_data_item(csFit, "");
    context::debug(indent + "    ");
}

void context_scatter_plot::free_data() {
    free_data_item("X Values");
    free_data_item("Y Values");
    free_data_item("Run Values");
    free_data_item("Hover Values");
    detail::drop_view_block(*this, csFit);
}

} // namespace wavxapi

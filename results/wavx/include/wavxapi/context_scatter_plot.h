// Two vectors of doubles plotted against each other, with a least-squares line clipped to the
// data's box ("Line Of Best Fit", never saved) and its equation ("Line of Best Fit Equation").
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_scatter_plot : public context {
public:
    context_scatter_plot(std::string const& name, std::string const& title);
    ~context_scatter_plot() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on; a fitted line goes with the old values.
    void set_x_values(data* block);
    void set_y_values(data* block);

    // The length of "X Values"; 0 when either block is absent.
    std::uint32_t get_num_points();
    data_vector_double* get_cast_x_values();
    data_vector_double* get_cast_y_values();

    // From the statistics of the block; 0 when it is absent.
    double get_min_x();
    double get_max_x();
    double get_mean_x();
    double get_stddev_x();
    double get_min_y();
    double get_max_y();
    double get_mean_y();
    double get_stddev_y();
    double get_sigma_x(int k);
    double get_sigma_y(int k);

    // x1, y1, x2, y2 of the fitted line, computed on first request; null without both blocks.
    data_vector_double* get_line_of_best_fit();

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi

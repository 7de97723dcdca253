// A histogram of a vector of doubles: "Values" in, "Bin Values", "Bin Start Values" and
// "Bin Stop Values" out, binned by a rule of "BinMethod".
//
//   auto* h = new context_histogram("h", "");
//   h->add_data(values_named_Values);
//   h->rebin_values();       // the setters of the rule, count and convention rebin themselves
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_histogram : public context {
public:
    enum et_binmethod_type : int { user = 0, sturges = 1, scott = 2, freedman_diaconis = 3 };
    enum et_endpoint_type : int { left_closed = 1, right_closed = 2 };
    enum et_bound_type : int { bound_none = 0, bound_upper = 1, bound_lower = 2, bound_both = 3 };

    context_histogram(std::string const& name, std::string const& title);
    ~context_histogram() override;

    static context* create_context(std::string const& name, std::string const& title);

    // "Values" as a vector of doubles, or null.
    data_vector_double* get_cast_values();

    // The count of the rule "BinMethod" selects (Scott when absent), stored as "Bins".
    std::uint32_t get_number_of_bins();
    std::uint32_t get_number_of_sturges_bins();
    std::uint32_t get_number_of_scott_bins();
    std::uint32_t get_number_of_freedman_diaconis_bins();
    // "UserBins": 15 when absent, 0 when of another type.
    std::uint32_t get_number_of_user_bins();

    // Recomputes the three output blocks; a no-op without "Values" or with no values. A count
    // of 0 (only "UserBins" gives it) bins into one bin.
    void rebin_values();

    // From the statistics of "Values"; 0 without it.
    double get_min_value();
    double get_max_value();
    double get_mean();
    double get_median();
    double get_stddev();
    // k standard deviations above the mean.
    double get_sigma(int k);

    void set_num_bins(std::uint32_t n);
    void set_bin_method(et_binmethod_type method);
    void set_endpoint_convention(et_endpoint_type convention);
    // Stored only; binning does not use them.
    void set_bound_type(et_bound_type bound);
    void set_lower_bound(double value);
    void set_upper_bound(double value);

    void debug(std::string const& indent) override;
    void free_data() override;

private:
    // "Values" with its values loaded and its statistics current, or null.
    data_vector<double>* values_with_stats();
};

} // namespace wavxapi

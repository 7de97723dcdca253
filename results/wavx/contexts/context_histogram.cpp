/*
 * Sorts a copy of the doubles in the "Values" block into bins and stores the result as three
 * parallel vectors: counts, start edges and stop edges. The setters for bin count, method and
 * endpoint convention write a property and then call rebin_values, which reads the settings back
 * from the property list. rebin_values takes its count from get_number_of_bins and its range from
 * the statistics of "Values". Those statistics are computed on demand in values_with_stats, which
 * the width rules and the value getters share.
 */
#include "wavxapi/context_histogram.h"

#include "context_kinds.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace wavxapi {

namespace {

// These texts are the keys under which settings are stored and looked up, so a changed text no
// longer finds a setting stored under the old one.
constexpr char const* csBins = "Bins";
constexpr char const* csUserBins = "UserBins";
constexpr char const* csBinMethod = "BinMethod";
constexpr char const* csEndpoint = "Endpoint Convention";

// A setting read as the Parts of a histogram say: the default when absent, 0 when of another type.
std::int32_t int_or(proplist& list, char const* name, std::int32_t absent) {
    if (!detail::has_prop(list, name)) {
        return absent;
    }
    return detail::get_int(list, name);
}

// Absence is judged by name alone: a stored 0 comes back as 0 and does not fall back to the
// default.
std::uint32_t uint_or(proplist& list, char const* name, std::uint32_t absent) {
    if (!detail::has_prop(list, name)) {
        return absent;
    }
    return list.prop_get_val<std::uint32_t, prop::prop_uint>(name);
}

// A width rule's count: ceil(range / h), 1 for a width of 0 or not a number. A width far
// below the range (a tiny interquartile range beside an outlier) saturates at the largest
// count rather than converting a number beyond it.
std::uint32_t width_count(double range, double h) {
    // A width of 0 arises when the spread is 0, for instance when the middle half of the entries
    // are equal, and would divide by zero below.
    if (h == 0.0 || std::isnan(h)) {
        return 1;
    }
    // A range of 10 with a width of 3 gives 3.33, so 4 bins.
    double const count = std::ceil(range / h);
    // The negated test also catches a quotient that is not a number. Converting that, or a value
    // too large for the type, to an unsigned integer is undefined.
    if (!(count < 4294967295.0)) {
        return 4294967295U;
    }
    return count > 0.0 ? static_cast<std::uint32_t>(count) : 0U;
}

// The most bins the output vectors get: a count beyond it (a crafted "UserBins", or a width
// rule saturated by an outlier) would ask for gigabytes of empty bins. The bins still span
// the values; "Bins" keeps the rule's count.
constexpr std::uint32_t csMaxBins = 1U << 20;

} // namespace

context_histogram::context_histogram(std::string const& context_name,
                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "histogram";
}

context_histogram::~context_histogram() = default;

context* context_histogram::create_context(std::string const& context_name,
                                           std::string const& context_title) {
    return new context_histogram(context_name, context_title);
}

// Unlike values_with_stats this does not load the block, so the vector may come back without its
// values. Null means no such block or another type.
data_vector_double* context_histogram::get_cast_values() {
    return dynamic_cast<data_vector_double*>(detail::find_block(*this, "Values"));
}

// A non-null result has its values loaded and its statistics present and current, so callers use
// the statistics pointer without a test. Null covers a missing block, another element type and a
// calculation that left no statistics.
data_vector<double>* context_histogram::values_with_stats() {
    auto* values = detail::loaded_vector<double>(detail::find_block(*this, "Values"));
    if (values == nullptr) {
        return nullptr;
    }
    if (values->statistics == nullptr || values->statistics_stale) {
        values->calculate_stats();
    }
    return values->statistics == nullptr ? nullptr : values;
}

// Takes the base 2 logarithm of the element count plus 1, rounded up; the factor is 1 / ln 2. 100
// entries give 6.64 + 1, so 8 bins. An empty block returns early because the logarithm of 0 is
// minus infinity, which has no unsigned value.
std::uint32_t context_histogram::get_number_of_sturges_bins() {
    std::uint32_t const n = detail::element_count(detail::find_block(*this, "Values"));
    if (n == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::ceil(std::log(n) * 1.4426950408889634 + 1.0));
}

// Bin width is 3.5 standard deviations over the cube root of n. With 1000 entries, a variance of 4
// and a range of 15, the width is 7 / 10 = 0.7 and the count is 22.
std::uint32_t context_histogram::get_number_of_scott_bins() {
    std::uint32_t const n = detail::element_count(detail::find_block(*this, "Values"));
    data_vector<double>* values = n == 0 ? nullptr : values_with_stats();
    if (values == nullptr) {
        return 0;
    }
    stats const& s = *values->statistics;
    double const h = std::sqrt(s.variance) * 3.5 / std::cbrt(static_cast<double>(n));
    return width_count(s.maximum - s.minimum, h);
}

// Uses the interquartile range in place of the standard deviation, so a few outliers hardly change
// the width. With 1000 entries, an interquartile range of 5 and a range of 19.5, the width is 1
// and the count is 20.
std::uint32_t context_histogram::get_number_of_freedman_diaconis_bins() {
    std::uint32_t const n = detail::element_count(detail::find_block(*this, "Values"));
    data_vector<double>* values = n == 0 ? nullptr : values_with_stats();
    if (values == nullptr) {
        return 0;
    }
    stats const& s = *values->statistics;
    double const h = 2.0 * s.interquartile_range / std::cbrt(static_cast<double>(n));
    return width_count(s.maximum - s.minimum, h);
}

std::uint32_t context_histogram::get_number_of_user_bins() {
    return uint_or(*this, csUserBins, 15);
}

// Not a plain getter: it also writes "Bins", which set_num_bins later compares against. Scott's
// rule applies when no method is stored.
std::uint32_t context_histogram::get_number_of_bins() {
    std::uint32_t count = 0;
    switch (int_or(*this, csBinMethod, scott)) {
    case sturges:
        count = get_number_of_sturges_bins();
        break;
    case scott:
        count = get_number_of_scott_bins();
        break;
    case freedman_diaconis:
        count = get_number_of_freedman_diaconis_bins();
        break;
    // A stored method that is none of the three rules takes the user's count, 15 unless set.
    default:
        count = get_number_of_user_bins();
        break;
    }
    prop_set_val<std::uint32_t, prop::prop_uint>(csBins, count);
    return count;
}

// Sweeps the sorted entries once, closing a bin when an entry lies past its stop edge. Entries 1
// to 5 in two left-closed bins have width 2: the first bin holds 1 and 2, the second 3, 4 and 5.
// Right-closed bins move the 3 into the first.
void context_histogram::rebin_values() {
    auto* values = detail::loaded_vector<double>(detail::find_block(*this, "Values"));
    if (values == nullptr || values->count == 0 || values->values == nullptr) {
        return;
    }
    std::uint32_t const n = values->count;
    // Sorting a copy keeps the order of the entries in "Values".
    std::vector<double> sorted(values->values, values->values + n);
    std::sort(sorted.begin(), sorted.end());
    std::uint32_t bins = get_number_of_bins();
    // The Sturges and user counts need no statistics, so this call is what ensures they exist
    // before the range is read.
    if (values_with_stats() == nullptr) {
        return; // no entry admitted: no range to bin over
    }
    // A count of 0 (a "UserBins" of 0 or of another type) would leave the sweep nothing to
    // store into: it bins into one bin, as a count of 1 would. "Bins" keeps the rule's count.
    if (bins == 0) {
        bins = 1;
    }
    bins = std::min(bins, csMaxBins);
    double const low = values->statistics->minimum;
    double const high = values->statistics->maximum;
    double const width = (high - low) / static_cast<double>(bins);
    double start = low;
    double stop = low + width;
    // Equal entries give a width of 0, with edges that would never advance, so one bin takes them
    // all. For entries of 5 it runs from 4.995 to 5.005.
    if (width == 0.0 || std::isnan(width)) {
        double const d = 0.001 * low;
        bins = 1;
        start = low - d;
        stop = (low + width) + d;
    }
    // Entries the sweep never reaches (edges drifting past the maximum) stay 0.
    auto* counts = new data_vector_double(bins, nullptr, data::method_copy);
    auto* starts = new data_vector_double(bins, nullptr, data::method_copy);
    auto* stops = new data_vector_double(bins, nullptr, data::method_copy);
    std::int32_t const convention = int_or(*this, csEndpoint, left_closed);
    std::uint32_t i = 0;
    double c = 0.0;
    // The index moves on only when an entry is counted. Otherwise the same entry is tried against
    // the next bin, which is how empty bins in a gap get stored with a count of 0.
    for (std::size_t k = 0; k < sorted.size();) {
        double const v = sorted[k];
        // The last bin accepts whatever remains. Without that, the maximum would fit no
        // left-closed bin, and rounding in the summed edges could push i past the vectors.
        if ((convention == left_closed && v < stop) || (convention == right_closed && v <= stop) ||
            i + 1 >= bins) {
            c += 1.0;
            ++k;
            continue;
        }
        counts->set_value(i, c);
        starts->set_value(i, start);
        stops->set_value(i, stop);
        ++i;
        // Reusing the old stop makes neighbouring edges exactly equal, with no rounding gap
        // between them.
        start = stop;
        stop = stop + width;
        c = 0.0;
    }
    // The loop stores a bin only on leaving it, so the one still open at the end is stored here.
    counts->set_value(i, c);
    starts->set_value(i, start);
    stops->set_value(i, stop);
    // Names are set before add_data because it receives only the block.
    counts->name = "Bin Values";
    starts->name = "Bin Start Values";
    stops->name = "Bin Stop Values";
    add_data(counts);
    add_data(starts);
    add_data(stops);
}

// This getter and the ones for maximum, mean, median and deviation may load the values and compute
// statistics. Their 0.0 for missing statistics looks the same as a real 0.
double context_histogram::get_min_value() {
    data_vector<double>* values = values_with_stats();
    return values == nullptr ? 0.0 : values->statistics->minimum;
}

double context_histogram::get_max_value() {
    data_vector<double>* values = values_with_stats();
    return values == nullptr ? 0.0 : values->statistics->maximum;
}

double context_histogram::get_mean() {
    data_vector<double>* values = values_with_stats();
    return values == nullptr ? 0.0 : values->statistics->mean;
}

double context_histogram::get_median() {
    data_vector<double>* values = values_with_stats();
    return values == nullptr ? 0.0 : values->statistics->median;
}

double context_histogram::get_stddev() {
    data_vector<double>* values = values_with_stats();
    return values == nullptr ? 0.0 : values->statistics->standard_deviation;
}

// A negative k gives a point below the mean: with mean 10 and deviation 2, k = -3 returns 4.
double context_histogram::get_sigma(int k) {
    data_vector<double>* values = values_with_stats();
    if (values == nullptr) {
        return 0.0;
    }
    return k * values->statistics->standard_deviation + values->statistics->mean;
}

// The comparison is with the count last computed, not with "UserBins"; an equal n returns without
// storing anything.
void context_histogram::set_num_bins(std::uint32_t n) {
    if (n == uint_or(*this, csBins, 15)) {
        return;
    }
    prop_set_val<std::uint32_t, prop::prop_uint>(csUserBins, n);
    rebin_values();
}

// The comparison includes the default, so choosing scott on a histogram with no stored method
// neither writes the property nor bins.
void context_histogram::set_bin_method(et_binmethod_type method) {
    if (method == int_or(*this, csBinMethod, scott)) {
        return;
    }
    prop_set_val<std::int32_t, prop::prop_int>(csBinMethod, method);
    rebin_values();
}

void context_histogram::set_endpoint_convention(et_endpoint_type convention) {
    if (convention == int_or(*this, csEndpoint, left_closed)) {
        return;
    }
    prop_set_val<std::int32_t, prop::prop_int>(csEndpoint, convention);
    rebin_values();
}

// The bound setters only store their property; no rebinning follows.
void context_histogram::set_bound_type(et_bound_type bound) {
    prop_set_val<std::int32_t, prop::prop_int>("Bounds", bound);
}

void context_histogram::set_lower_bound(double value) {
    prop_set_val<double, prop::prop_double>("Lower Bound", value);
}

void context_histogram::set_upper_bound(double value) {
    prop_set_val<double, prop::prop_double>("Upper Bound", value);
}

void context_histogram::debug(std::string const& indent) {
    std::cout << indent << "Context histogram [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Values", indent);
    debug_data_item("Bin Values", indent);
    debug_data_item("Bin Start Values", indent);
    debug_data_item("Bin Stop Values", indent);
    context::debug(indent + "    ");
}

// Blocks are listed by name here and in debug, so a further output of rebin_values has to be added
// to both.
void context_histogram::free_data() {
    free_data_item("Values");
    free_data_item("Bin Values");
    free_data_item("Bin Start Values");
    free_data_item("Bin Stop Values");
}

} // namespace wavxapi

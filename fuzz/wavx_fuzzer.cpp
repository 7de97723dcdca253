// The visualisation file reader on an arbitrary file: its trailer and index, then every
// context, data block and property loaded from their records, and each context kind's views
// (sweep magnitudes and phases, references followed, transient sums, thinning, resampling and
// data tables, harmonic spectra, table cells) made from what was read.
#include "fuzz_support.h"

#include <wavxapi/context.h>
#include <wavxapi/context_acs_experiment.h>
#include <wavxapi/context_harmonic_sweep.h>
#include <wavxapi/context_histogram.h>
#include <wavxapi/context_measure.h>
#include <wavxapi/context_reference.h>
#include <wavxapi/context_scatter_plot.h>
#include <wavxapi/context_sweep_complex.h>
#include <wavxapi/context_table.h>
#include <wavxapi/context_transient.h>
#include <wavxapi/data.h>
#include <wavxapi/data_table.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <algorithm>
#include <any>
#include <map>
#include <string>
#include <vector>

namespace {

// Reads each property through the getter for its recorded type and discards the result; the point
// is that the read itself runs. A type without a case here is skipped silently, so a new property
// kind needs its own case to be covered.
void load(wavxapi::proplist& list) {
    using wavxapi::prop;
    for (auto& [name, p] : list.properties) {
        switch (p.type) {
        case prop::prop_string:
            (void)list.get_prop_string(name);
            break;
        case prop::prop_int:
            (void)list.prop_get_val<std::int32_t, prop::prop_int>(name);
            break;
        // Both long kinds are read into 32-bit integers, the same width as their int counterparts;
        // only the type tag passed to the getter differs.
        case prop::prop_long:
            (void)list.prop_get_val<std::int32_t, prop::prop_long>(name);
            break;
        case prop::prop_float:
            (void)list.prop_get_val<float, prop::prop_float>(name);
            break;
        case prop::prop_double:
            (void)list.prop_get_val<double, prop::prop_double>(name);
            break;
        case prop::prop_uint:
            (void)list.prop_get_val<std::uint32_t, prop::prop_uint>(name);
            break;
        case prop::prop_ulong:
            (void)list.prop_get_val<std::uint32_t, prop::prop_ulong>(name);
            break;
        case prop::prop_proplist:
            // A nested list goes through the same switch, so the recursion is as deep as the lists
            // are nested.
            load(*list.obtain_proplist(name));
            break;
        }
    }
}

// A block of another element type fails both casts and is left alone, which lets the caller try
// one element type after another without knowing which one the block holds.
template <class T> void touch_vector(wavxapi::data* block) {
    if (auto* v = dynamic_cast<wavxapi::data_vector<T>*>(block)) {
        // The count can be as large as the input claims, so the element reads are capped: 1000
        // values give indexes 0 to 63, 3 values give 0 to 2, and an empty vector gives none.
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(v->count, 64); ++i) {
            (void)v->get_value(i);
        }
        // Outside the loop's cap, and called for an empty vector too.
        v->calculate_stats();
    }
    if (auto* t = dynamic_cast<wavxapi::data_table<T>*>(block)) {
        for (std::uint32_t r = 0; r < std::min<std::uint32_t>(t->get_num_rows(), 8); ++r) {
            (void)t->get_row(r);
        }
    }
}

void load(wavxapi::context& c) {
    // The cast selects the property overload; without it this call would choose the context
    // overload again and never end.
    load(static_cast<wavxapi::proplist&>(c));
    for (auto& [name, block] : c.data_items) {
        // Comes before the typed reads below, which work on the block's values.
        block->read_data();
        load(static_cast<wavxapi::proplist&>(*block));
        touch_vector<double>(block);
        touch_vector<float>(block);
        touch_vector<std::int32_t>(block);
        touch_vector<std::string>(block);
    }
    for (auto& [name, child] : c.contexts) {
        load(*child);
    }
}

// Children first (their pointers taken before any view adds or removes children), then the
// context's own kind.
void exercise(wavxapi::context& c) {
    // Children that views add to this context after this point are not in the copy and so are not
    // exercised.
    std::vector<wavxapi::context*> children;
    for (auto& entry : c.contexts) {
        children.push_back(entry.second);
    }
    for (wavxapi::context* child : children) {
        exercise(*child);
    }
    // Kept apart from the chain below, so a context that matches here still gets the views of its
    // own kind. In the chain the first matching cast wins.
    if (auto* sweep = dynamic_cast<wavxapi::context_sweep*>(&c)) {
        (void)sweep->get_num_points();
    }
    if (auto* complex = dynamic_cast<wavxapi::context_sweep_complex*>(&c)) {
        (void)complex->get_phases();
        (void)complex->get_magnitudes_db20();
        complex->free_data();
    } else if (auto* ref = dynamic_cast<wavxapi::context_reference*>(&c)) {
        (void)ref->get_target_context();
    } else if (auto* tran = dynamic_cast<wavxapi::context_transient*>(&c)) {
        (void)tran->get_num_points();
        (void)tran->get_data_table();
        // The data table above is requested before any thinning, and the resampling follows both
        // filter passes.
        tran->filter_data("abstol", 0.1, 0.01);
        tran->filter_data("deviation", 0.01, 0);
        tran->interpolate_data(marl::interp_lagrange, 0, 1, 0.125);
        tran->free_data();
    } else if (auto* pac = dynamic_cast<wavxapi::context_harmonic_sweep*>(&c)) {
        (void)pac->get_normalized();
        (void)pac->get_folded_spectrum();
        pac->free_data();
    } else if (auto* table = dynamic_cast<wavxapi::context_table*>(&c)) {
        std::uint32_t const rows = std::min<std::uint32_t>(table->get_num_rows(), 4);
        std::uint32_t const cols = std::min<std::uint32_t>(table->get_num_cols(), 4);
        // Both bounds are inclusive: a table of 2 rows and 3 columns is asked for rows 0 to 2 and
        // columns 0 to 3, twelve cells, and an empty one still for cell 0, 0. With 10 rows the
        // loop stops at row 4.
        for (std::uint32_t r = 0; r <= rows; ++r) {
            for (std::uint32_t k = 0; k <= cols; ++k) {
                (void)table->get_sort_value(r, k);
                (void)table->get_hover_value(r, k);
            }
        }
    } else if (auto* measure = dynamic_cast<wavxapi::context_measure*>(&c)) {
        (void)measure->get_num_points();
    } else if (auto* experiment = dynamic_cast<wavxapi::context_acs_experiment*>(&c)) {
        using wavxapi::context_acs_experiment;
        using wavxapi::context_histogram;
        std::map<std::string, bool> const all{
            {"Mismatch", true}, {"Objective", true}, {"Process", true}, {"User", true}};
        (void)experiment->filter_correlation_table(experiment->get_correlation_table(all, all), 3);
        (void)experiment->get_summary_table();
        (void)experiment->get_run_table();
        // The plot and histograms below take names the experiment itself returns for index 0, not
        // fixed strings.
        std::string const objective = experiment->get_objective_name(0);
        std::string const variable = experiment->get_variable_name(0, wavxapi::data::data_double);
        (void)experiment->get_scatter_plot(variable, context_acs_experiment::variable, objective,
                                           context_acs_experiment::objective);
        (void)experiment->get_histogram(objective, context_acs_experiment::objective,
                                        context_histogram::freedman_diaconis, 4,
                                        context_histogram::left_closed);
        (void)experiment->get_histogram(variable, context_acs_experiment::variable,
                                        context_histogram::user, 3,
                                        context_histogram::right_closed);
        // These two calls stay last in the branch: a view added here belongs above them.
        experiment->free_temporary_objects();
        experiment->free_data();
    } else if (auto* histogram = dynamic_cast<wavxapi::context_histogram*>(&c)) {
        histogram->rebin_values();
        histogram->free_data();
    } else if (auto* plot = dynamic_cast<wavxapi::context_scatter_plot*>(&c)) {
        (void)plot->get_line_of_best_fit();
        plot->free_data();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path = osprey_fuzz::input_file(data, size, "input.wavx");
    wavxapi::wavxfile file(path, wavxapi::wavxfile::access_read_only);
    // The file is itself the root context, so this one call reaches the whole hierarchy. Loading
    // comes before the walk and the views, which then work on contexts already read.
    load(file);
    file.walk_full_hierarchy(std::any());
    exercise(file);
    return 0;
}

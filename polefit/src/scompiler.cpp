#include "polefit/scompiler.h"

#include "polefit/fatal_error.h"
#include "polefit/y_parameter_data.h"

#include <granite/params/expression.h>
#include <osprey/output/scheduler.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace polefit {

namespace {

// The exploration body: the best error and its index over a range of pole counts.
struct min_rms_index {
    std::vector<std::int32_t> const& counts;
    std::vector<osprey::output::block*> const& blocks;
    output_map const& outputs;
    y_parameter_data& data;
    vector_fitting_parameters const& fitting;
    double best_error = 1e20;
    std::int32_t best_index = -1;

    min_rms_index(std::vector<std::int32_t> const& c, std::vector<osprey::output::block*> const& b,
                  output_map const& o, y_parameter_data& d, vector_fitting_parameters const& f)
        : counts(c), blocks(b), outputs(o), data(d), fitting(f) {}
    min_rms_index(min_rms_index& other, ::tbb::split)
        : counts(other.counts), blocks(other.blocks), outputs(other.outputs), data(other.data),
          fitting(other.fitting) {}

    void operator()(::tbb::blocked_range<int> const& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            auto const at = static_cast<std::size_t>(i);
            double err = 1e20;
            {
                vector_fitting_analysis fit(*blocks[at], counts[at], fitting);
                err = fit.run_vector_fitting(outputs, data, false, false);
            }
            blocks[at]->finish();
            if (err < best_error) {
                best_error = err;
                best_index = i;
            }
        }
    }
    void join(min_rms_index const& right) {
        if (right.best_error < best_error) {
            best_error = right.best_error;
            best_index = right.best_index;
        }
    }
};

} // namespace

void scompiler::run() {
    if (source_kind == 0) {
        std::cerr << "Unknown input type to program - should not happen\n";
        return;
    }
    if (min_poles > max_poles)
        fail(evCommandLine, "ERROR: The minimum pole count " + std::to_string(min_poles) +
                                " is above the maximum " + std::to_string(max_poles) + ".");
    if (min_poles < 0)
        fail(evCommandLine, "ERROR: The pole count must not be negative.");
    fitting.expression_input = source_kind == 2;
    y_parameter_data data;
    data.file_name = source;
    if (delay)
        data.delay_freq = delay_freq;
    std::int32_t ports = 0;
    if (source_kind == 2) {
        double const low = fitting.rms_fmin;
        double const high = fitting.rms_fmax;
        if (!(low > 0.0) || !(high >= low) || !std::isfinite(high))
            fail(evCommandLine, "ERROR: The expression's frequency range must satisfy 0 < " +
                                    std::string("rmsfmin <= rmsfmax."));
        try {
            granite::expression e(source);
            for (auto const& [name, value] : parameters)
                e.set_variable(name, value);
            ports = data.generate_yparams(e, low, high);
        } catch (fatal_error const&) {
            throw;
        } catch (std::exception const& x) {
            fail(evCommandLine,
                 std::string("ERROR: The expression cannot be evaluated: ") + x.what());
        }
        fitting.dconst = data.dconst;
    } else {
        data.precond_factor = precond_factor;
        ports = data.generate_yparams();
        if (ports == 0)
            fail(evParseInput, "");
        if (data.num_freqs < 1)
            fail(evParseInput,
                 "Error parsing s-parameter file. " + source + ": no frequency points");
    }
    fitting.num_ports = ports;

    int const count = max_poles - min_poles + 1;
    std::int32_t chosen = 0;
    osprey::output::scheduler scheduler;
    if (count == 1) {
        chosen = min_poles;
    } else if (skip) {
        osprey::output::block* b = scheduler.create_block();
        b->out() << "Skipping fitting process" << std::endl;
        b->finish();
    } else {
        osprey::output::block* head = scheduler.create_block();
        head->out() << "Exploring multiple poles with partial compile:" << std::endl;
        head->finish();
        std::vector<std::int32_t> counts(static_cast<std::size_t>(count));
        std::vector<osprey::output::block*> blocks(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            counts[static_cast<std::size_t>(i)] = min_poles + i;
            blocks[static_cast<std::size_t>(i)] = scheduler.create_block();
        }
        min_rms_index body(counts, blocks, outputs, data, fitting);
        ::tbb::task_group_context context;
        ::tbb::parallel_reduce(::tbb::blocked_range<int>(0, count, 1), body,
                               ::tbb::auto_partitioner(), context);
        if (body.best_index < 0)
            fail(evFitting, "Vector Fitting Error: no pole count gave a finite fit");
        chosen = counts[static_cast<std::size_t>(body.best_index)];
        osprey::output::block* gap = scheduler.create_block();
        gap->out() << std::endl;
        gap->finish();
    }
    chosen_poles = chosen;

    osprey::output::block* b = scheduler.create_block();
    if (!skip)
        b->out() << "Full compile for single pole:" << std::endl;
    double err = 0.0;
    {
        vector_fitting_analysis fit(*b, chosen, fitting);
        err = fit.run_vector_fitting(outputs, data, true, skip);
    }
    if (!skip) {
        if (fitting.max_iterations > 0 && !(err < 1e10)) {
            b->finish();
            fail(evFitting, "Vector Fitting Error: no pole count gave a finite fit");
        }
        b->out() << std::endl
                 << "Best fit RMS error = " << 100.0 * err << "%"
                 << " (with " << chosen << " poles)" << std::endl;
    }
    b->finish();
}

} // namespace polefit

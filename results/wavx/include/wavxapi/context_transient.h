// A transient waveform: its time points ("Times", ascending) and values ("Values"), two vectors
// of one element type (double or float), with what a writer or viewer does to it.
//
//   tran->set_times(t); tran->set_values(v);
//   tran->filter_data("abstol", 1e-6, 1e-3);        // thin in place before the commit
//   tran->interpolate_data(marl::interp_linear, 0, 1e-3, 1e-6);
//   sum->add_sum_reference(other);                   // sum: the waveforms it refers to
//   data* t = sum->get_times();                      // summed on first use, never saved
//   context_table* shown = tran->get_data_table();   // "Time" and "Value" columns
//
// Blocks of other element types, or of two types, are left as they are by every operation.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"
#include "wavxapi/signal.h"

#include <cstdint>
#include <set>
#include <string>

namespace wavxapi {

class context_table;

class WAVX_API context_transient : public context {
public:
    context_transient(std::string const& name, std::string const& title);
    ~context_transient() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on, as "Times" or "Values".
    void set_times(data* block);
    void set_values(data* block);
    // The block, summed first from the sum references when the context has none; null when
    // there is none.
    data* get_times();
    data* get_values();
    // The number of time points (summing first as get_times does); 0 without usable times.
    std::uint32_t get_num_points();

    // Thins the waveform in place: "abstol" keeps a point that leaves the band
    // min(|y|, |last kept|) * reltol + tol around the value that last broke it (with the point
    // before it), "deviation" the deviation rule of filter_signal_deviation with tol; the first
    // and last points stay. Another mode (case counts) changes nothing; nothing is marked dirty.
    void filter_data(std::string const& mode, double tol, double reltol);
    // Replaces the waveform by its resampling onto start, start + step, ... up to stop. A
    // grid resample_room refuses (a step that is not positive and finite, or too many points)
    // leaves the blocks as they are; a kind other than linear or Lagrange leaves them empty.
    void interpolate_data(marl::et_interp_type kind, double start, double stop, double step);

    // A waveform to sum, by its path from the file's root (the context owns the path).
    void add_sum_reference(std::string const& reference_name, data_vector_string* path);
    void add_sum_reference(context* summed);

    // The table of times and values ("Data Table"), built once and never saved; null when a
    // child of that name has another kind.
    context_table* get_data_table();

    void debug(std::string const& indent) override;
    // Drops the loaded values; summed blocks, which have no record, are destroyed and summed
    // again on next use.
    void free_data() override;

private:
    // Sums the referred waveforms into "Times" and "Values"; contexts already being summed
    // (a loop of sum references) are skipped.
    void sum_references(std::set<context_transient*>& summing);
    data* summed_block(char const* block_name, std::set<context_transient*>& summing);
};

} // namespace wavxapi

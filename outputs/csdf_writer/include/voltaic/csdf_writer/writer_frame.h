// The frame of the result writers that write one record per result point (CSDF, host CSV,
// probe data): a value table keyed by result identifier that the value events fill, a signal
// list built from each analysis header, and the event subscriptions. A writer derives from it,
// names its signals and writes its medium; the frame's value handlers are the same for all.
//
//   class csdf_writer : public writer_frame { ... handlers ... };
//   csdf_writer w;          // subscribes to the result events on the global transmitter
//
// The value table is cleared at every analysis header, so a signal of one analysis never
// shows the value of another analysis's signal with the same identifier; within an analysis
// a signal without a value in a point repeats its last value (0 before the first).
//
// "output::device_results" and "output::measure_results" arrive from parallel loops: their
// handlers take the frame's lock. Every other event arrives on the analysis thread.
#pragma once

#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <complex>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace voltaic::plugin::output {

// The real and imaginary part of one result in the current point.
struct writer_value {
    double real = 0.0;
    double imag = 0.0;
};

// One column of the current analysis.
struct writer_signal {
    std::string name;
    std::string units;
    voltaic::output::result_id id;
    writer_value* value = nullptr; // its entry in the frame's value table, bound by the frame
};

class writer_frame : public osprey::event::tracker {
public:
    using value_table = std::map<voltaic::output::result_id, writer_value>;

    writer_frame() = default;
    writer_frame(writer_frame const&) = delete;
    writer_frame& operator=(writer_frame const&) = delete;
    ~writer_frame() override = default;

    // Whether an analysis of the kind carries complex values (ac, noise, stb, xf).
    [[nodiscard]] static bool is_complex(std::int32_t analysis_kind);

    // The four value handlers, the same in every writer.
    void analysis_results(voltaic::output::analysis_results const& r);
    void node_results(voltaic::output::node_results const& r);
    void device_results(voltaic::output::device_results const& r);
    void measure_results(voltaic::output::measure_results const& r);

    [[nodiscard]] value_table const& values() const { return values_; }
    [[nodiscard]] std::vector<writer_signal> const& signals() const { return signals_; }
    // The value of a signal in the current point (0 when it never arrived).
    [[nodiscard]] writer_value value_of(writer_signal const& s) {
        return s.value != nullptr ? *s.value : slot(s.id);
    }
    // The values of every signal in the current point, in signal order, written from `out`: the
    // real parts, or each real part followed by its imaginary part. Returns the end.
    double* gather_values(double* out, bool complex);

protected:
    // Connects the frame's events to the writer's handlers (the derived class's own ones
    // through the virtual hooks below); called from the derived constructor.
    void connect_events();

    virtual void sim_begin() = 0;
    virtual void task_begin(std::string const& task) { task_name_ = task; }
    virtual void analysis_begin(voltaic::output::output_id const& /*oid*/) {}
    virtual void write_headers(voltaic::output::output_id const& oid,
                               voltaic::output::header const& h) = 0;
    virtual void sweep_point_begin(voltaic::output::output_id const& oid,
                                   voltaic::output::sweep_point const& p);
    virtual void sweep_point_end(voltaic::output::output_id const& oid) = 0;
    virtual void analysis_end(voltaic::output::output_id const& oid) = 0;
    virtual void finish_output() = 0;

    // A fresh analysis: its signals from the header's entries, named by `name_of`; the value
    // table starts empty.
    template <typename F> void build_signals(voltaic::output::header const& h, F name_of) {
        values_.clear();
        for (voltaic::output::result_header const& entry : h.results) {
            signals_.push_back(
                {name_of(entry), entry.units, voltaic::output::result_id(entry.serial, entry.sub)});
        }
        bind_signals();
    }

    void clear_values();

    std::vector<writer_signal> signals_;
    std::string task_name_;
    double abscissa_ = 0.0;

private:
    writer_value& slot(voltaic::output::result_id const& id) { return values_[id]; }
    // Points the signals at their table entries (entries of a std::map stay where they are
    // until the table is cleared), so a point is written without a look-up per value.
    void bind_signals();
    // Drops every entry pointer the frame keeps besides the signals' own (the table is cleared).
    void forget_positions();

    value_table values_;
    // The node events of an analysis carry the same identifiers in the same order at every
    // point: the entry found for the k-th value at the first point serves the later ones while
    // the identifier at k is the same.
    struct node_slot {
        std::uint64_t serial;
        std::uint64_t sub;
        writer_value* value;
    };
    // Stores each value of `values` (from position k on) with `put`; returns the next position.
    template <class Values, class Put>
    std::size_t store_nodes(std::size_t k, Values const& values, Put put);
    // The entry of the k-th node value when the slot at k does not hold `id`; the slot is set.
    writer_value& node_slot_miss(std::size_t k, voltaic::output::result_id const& id);
    std::vector<node_slot> node_slots_;
    // The layout stamp (node_data::layout) and sizes of the last node record placed through
    // node_slots_, and its positions' entries: a record of the same stamp and sizes stores its
    // values without reading an identifier. 0: none placed since the slots were cleared.
    std::uint64_t node_layout_ = 0;
    std::size_t node_sizes_[3] = {0, 0, 0};
    std::vector<writer_value*> node_targets_;
    // The signals' entries in signal order, as bind_signals bound them (empty when unbound).
    std::vector<writer_value*> signal_values_;
    std::mutex lock_;
};

} // namespace voltaic::plugin::output

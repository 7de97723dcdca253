/*
 * Collects the values that simulation events deliver into one table keyed by result id, and hands
 * them out in signal order for writing. connect_events subscribes the handlers; the result
 * handlers store through slot(), and gather_values reads the entries back. To avoid a lookup per
 * value, node positions, node targets and signals each keep raw pointers into the table. Those
 * pointers hold only while the table's entries stay in place, so clearing the table must drop them
 * as well.
 */
#include "voltaic/csdf_writer/writer_frame.h"

namespace voltaic::plugin::output {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;

// In the tests, kinds 0 and 8 are ac and xf, while dc (1), op (4) and transient (7) are real. A
// kind not listed here counts as real.
bool writer_frame::is_complex(std::int32_t analysis_kind) {
    return analysis_kind == 0 || analysis_kind == 3 || analysis_kind == 6 || analysis_kind == 8;
}

void writer_frame::analysis_results(voltaic::output::analysis_results const& r) {
    for (auto const& [id, value, present] : r.real_values) {
        // An absent value leaves its entry alone, so the signal repeats what it held before.
        if (present) {
            slot(id).real = value;
        }
    }
    for (auto const& [id, value, present] : r.complex_values) {
        if (present) {
            writer_value& v = slot(id);
            v.real = value.real();
            v.imag = value.imag();
        }
    }
}

// Stores values at positions k, k+1 and so on, and returns the next free position so that calls
// for several lists can be chained. A position whose remembered id matches skips the lookup;
// otherwise the miss path replaces what it remembered. If ids 1, 2, 3 are followed by 3, 1, 2, all
// three positions miss once, and a repeat of the new order then hits.
template <class Values, class Put>
std::size_t writer_frame::store_nodes(std::size_t k, Values const& values, Put put) {
    // The slot array is read once: it changes only on a miss.
    node_slot const* slots = node_slots_.data();
    std::size_t count = node_slots_.size();
    for (auto const& [id, value] : values) {
        writer_value* v = nullptr;
        if (k < count && slots[k].serial == id.serial && slots[k].sub == id.sub) [[likely]] {
            v = slots[k].value;
        } else {
            // A miss may append and so move the array, which is why the pointer and count are read
            // again.
            v = &node_slot_miss(k, id);
            slots = node_slots_.data();
            count = node_slots_.size();
        }
        put(*v, value);
        ++k;
    }
    return k;
}

// Finds the entry by id and remembers it for position k. Positions are filled from 0 without gaps,
// so k is either an existing slot to overwrite or the one just past the end.
writer_value& writer_frame::node_slot_miss(std::size_t k, voltaic::output::result_id const& id) {
    writer_value& entry = slot(id);
    node_slot const s{id.serial, id.sub, &entry};
    if (k < node_slots_.size()) {
        node_slots_[k] = s;
    } else if (k == node_slots_.size()) {
        node_slots_.push_back(s);
    }
    return entry;
}

void writer_frame::node_results(voltaic::output::node_results const& r) {
    std::size_t const count = r.voltages.size() + r.charges.size() + r.complex_voltages.size();
    // Layout 0 promises no order and always takes the id path. The total count also covers the
    // complex values: with the first two sizes equal, an equal total leaves only one possible size
    // for the third.
    if (r.layout != 0 && r.layout == node_layout_ && r.voltages.size() == node_sizes_[0] &&
        r.charges.size() == node_sizes_[1] && count == node_targets_.size()) [[likely]] {
        // The identifiers are those placed before, position by position. The loops are
        // unrolled: a value is three moves, the loop's own count and test as many again.
        writer_value* const* to = node_targets_.data();
#pragma GCC unroll 4
        for (auto const& value : r.voltages) {
            (*to++)->real = value.second;
        }
#pragma GCC unroll 4
        for (auto const& value : r.charges) {
            (*to++)->real = value.second;
        }
        for (auto const& value : r.complex_voltages) {
            writer_value& v = **to++;
            v.real = value.second.real();
            v.imag = value.second.imag();
        }
        return;
    }
    auto const real = [](writer_value& v, double x) { v.real = x; };
    std::size_t k = store_nodes(0, r.voltages, real);
    k = store_nodes(k, r.charges, real);
    k = store_nodes(k, r.complex_voltages, [](writer_value& v, std::complex<double> const& x) {
        v.real = x.real();
        v.imag = x.imag();
    });
    // The slots now hold the entries of positions 0 to k - 1 of this layout.
    node_layout_ = r.layout;
    node_sizes_[0] = r.voltages.size();
    node_sizes_[1] = r.charges.size();
    node_sizes_[2] = r.complex_voltages.size();
    // The slots may be more than k after a longer earlier record, so the targets are cut to this
    // record's length. After four values and then three, four slots remain but three targets, and
    // the count test above compares against three.
    node_targets_.resize(k);
    for (std::size_t i = 0; i < k; ++i) {
        node_targets_[i] = node_slots_[i].value;
    }
}

void writer_frame::device_results(voltaic::output::device_results const& r) {
    // Shared with measure_results, so the two never write the table at the same time.
    std::lock_guard guard(lock_);
    voltaic::output::y_values const& y = r.values;
    for (auto const* reals : {&y.real_currents, &y.real_powers, &y.real_values}) {
        for (auto const& [id, value] : *reals) {
            slot(id).real = value;
        }
    }
    for (auto const& [id, value] : y.int_values) {
        slot(id).real = static_cast<double>(value);
    }
    for (auto const* complexes : {&y.complex_currents, &y.complex_powers, &y.complex_values}) {
        for (auto const& [id, value] : *complexes) {
            writer_value& v = slot(id);
            v.real = value.real();
            v.imag = value.imag();
        }
    }
}

void writer_frame::measure_results(voltaic::output::measure_results const& r) {
    std::lock_guard guard(lock_);
    for (auto const& [id, value] : r.values.real_values) {
        slot(id).real = value;
    }
    for (auto const& [id, value] : r.values.complex_values) {
        writer_value& v = slot(id);
        v.real = value.real();
        v.imag = value.imag();
    }
}

// Writes one double per signal, or a real and imaginary pair when complex, and returns the
// position past the last one. The caller must provide the room: three signals need three doubles,
// or six when complex.
double* writer_frame::gather_values(double* out, bool complex) {
    if (signal_values_.size() != signals_.size()) [[unlikely]] {
        // Unbound since the table was cleared: bound again, as value_of would find them.
        signal_values_.clear();
        for (writer_signal& s : signals_) {
            if (s.value == nullptr) {
                s.value = &slot(s.id);
            }
            signal_values_.push_back(s.value);
        }
    }
    if (complex) {
        for (writer_value const* v : signal_values_) {
            *out++ = v->real;
            *out++ = v->imag;
        }
    } else {
#pragma GCC unroll 4
        for (writer_value const* v : signal_values_) {
            *out++ = v->real;
        }
    }
    return out;
}

// The entries die with the table, so every remembered pointer goes too; the null in each signal
// makes gather_values look it up again.
void writer_frame::clear_values() {
    values_.clear();
    forget_positions();
    for (writer_signal& s : signals_) {
        s.value = nullptr;
    }
}

void writer_frame::bind_signals() {
    // Must come first: the loop appends, and older pointers would otherwise stay ahead of the new
    // ones.
    forget_positions();
    for (writer_signal& s : signals_) {
        s.value = &slot(s.id);
        signal_values_.push_back(s.value);
    }
}

void writer_frame::forget_positions() {
    node_slots_.clear();
    // A stamp may come again in the next analysis with a new table; 0 forces the next record
    // through its ids.
    node_layout_ = 0;
    node_targets_.clear();
    signal_values_.clear();
}

void writer_frame::sweep_point_begin(output_id const& /*oid*/,
                                     voltaic::output::sweep_point const& p) {
    abscissa_ = p.values.at(0).value;
}

// The handlers capture a bare this, so no connection may fire after the frame is gone. Payload
// pointers are dereferenced unchecked and must not be null.
void writer_frame::connect_events() {
    track(ev::nsSimBegin.connect([this](osprey::id const&) { sim_begin(); }));
    track(ev::nsTaskBegin.connect([this](osprey::id const&, std::string const& task,
                                         voltaic::output::et_task_type const&,
                                         std::string const&) { task_begin(task); }));
    track(ev::nsAnalysisBegin.connect(
        [this](osprey::id const&, output_id const& oid) { analysis_begin(oid); }));
    track(ev::nsHeaders.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::header* const& h) {
            write_headers(oid, *h);
        }));
    track(ev::nsSweepPointBegin.connect(
        [this](osprey::id const&, output_id const& oid,
               voltaic::output::sweep_point const* const& p) { sweep_point_begin(oid, *p); }));
    track(ev::nsAnalysisResults.connect(
        [this](osprey::id const&, output_id const&,
               voltaic::output::analysis_results const* const& r) { analysis_results(*r); }));
    track(ev::nsNodeResults.connect(
        [this](osprey::id const&, output_id const&, voltaic::output::node_results* const& r) {
            node_results(*r);
        }));
    track(ev::nsDeviceResults.connect(
        [this](osprey::id const&, output_id const&, voltaic::output::device_results* const& r) {
            device_results(*r);
        }));
    track(ev::nsMeasureResults.connect(
        [this](osprey::id const&, output_id const&, voltaic::output::measure_results* const& r) {
            measure_results(*r);
        }));
    // The final measure values come without a run id, as the controller fires them.
    track(ev::nsMeasureFinalResults.connect(
        [this](output_id const&, voltaic::output::measure_results* const& r) {
            measure_results(*r);
        }));
    track(ev::nsSweepPointEnd.connect(
        [this](osprey::id const&, output_id const& oid) { sweep_point_end(oid); }));
    track(ev::nsAnalysisEnd.connect(
        [this](osprey::id const&, output_id const& oid) { analysis_end(oid); }));
    track(ev::nsFinishOutput.connect([this](osprey::id const&) { finish_output(); }));
}

} // namespace voltaic::plugin::output

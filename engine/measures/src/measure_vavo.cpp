#include "voltaic/measures/measure_vavo.h"

#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"

#include <voltaic/circuit/results.h>

namespace voltaic::output {

measure_vavo::~measure_vavo() = default;

measure* measure_vavo::copy() const {
    return new measure_vavo(*this);
}

granite::status measure_vavo::evaluate(sweep_point const& point) {
    // A net's voltage or a resistor's current is one plain variable: its cell is copied, as
    // the expression would copy it, without running the expression at every point of every
    // net and resistor.
    if (signal_source != nullptr && signal_state == evSignalEveryPoint && !square_source &&
        signal_source->is_real())
        signal_cell.set_double(signal_source->get_double());
    else
        evaluate_sig_expr();
    if (point.values.empty()) {
        return {};
    }
    double const x = point.values.back().value;
    double const y = get_signal_value();
    // The window opens at the first point, wherever the sweep starts (a DC sweep from -1 V
    // counts its points below 0 too), with no delay.
    if (results.state == vavo_results::evWaiting)
        results.startx = x;
    if (results.type == vavo_results::evNodeVoltage) {
        results.add_node_value(x, y);
    } else if (results.type == vavo_results::evResistorCurrent) {
        results.add_resistor_value(x, y);
    }
    return {};
}

granite::status measure_vavo::finalize(sweep_point const& /*point*/) {
    results.finalize_results();
    vavo_results* payload = &results;
    events::nsVavoResults.fire(run_id, output, payload);
    return {};
}

void measure_vavo::get_headers(header& /*h*/, osprey::id const& run) {
    run_id = run;
}

namespace {

// The window opens at the first point, wherever the sweep starts, as in measure_vavo.
void open_window(vavo_results& r, double x) {
    if (r.state == vavo_results::evWaiting)
        r.startx = x;
}

} // namespace

measure_vavo_table::measure_vavo_table(node_results const* point_nodes)
    : measure("vavo table"), point_nodes_(point_nodes) {}

measure_vavo_table::~measure_vavo_table() = default;

measure* measure_vavo_table::copy() const {
    return new measure_vavo_table(*this);
}

void measure_vavo_table::add_net(std::string const& net, std::uint64_t index) {
    vavo_results r;
    r.name = net;
    r.type = vavo_results::evNodeVoltage;
    net_index_.push_back(index);
    nets_.push_back(std::move(r));
}

void measure_vavo_table::add_resistor(std::string const& resistor, std::string const& pos,
                                      std::string const& neg, devices::device* device,
                                      output_parameter const* current) {
    vavo_results r;
    r.name = resistor;
    r.pos = pos;
    r.neg = neg;
    r.type = vavo_results::evResistorCurrent;
    resistor_sources_.push_back({device, current});
    resistors_.push_back(std::move(r));
}

granite::status measure_vavo_table::evaluate(sweep_point const& point) {
    solver::results const* solved = point_nodes_ != nullptr ? point_nodes_->results : nullptr;
    if (point.values.empty() || solved == nullptr) {
        return {};
    }
    double const x = point.values.back().value;
    if (!nets_.empty()) {
        double const* solution = solved->solutions != nullptr ? solved->solutions[0] : nullptr;
        if (solution != nullptr) {
            for (std::size_t i = 0; i < nets_.size(); ++i) {
                open_window(nets_[i], x);
                nets_[i].add_node_value(x, solution[net_index_[i]]);
            }
        }
    }
    for (std::size_t i = 0; i < resistors_.size(); ++i) {
        resistor_source const& s = resistor_sources_[i];
        double const y = get_double(*s.current, *s.device, *solved);
        open_window(resistors_[i], x);
        resistors_[i].add_resistor_value(x, y);
    }
    return {};
}

granite::status measure_vavo_table::finalize(sweep_point const& /*point*/) {
    bool const heard = events::nsVavoResults.has_subscribers();
    for (std::vector<vavo_results>* records : {&nets_, &resistors_}) {
        for (vavo_results& r : *records) {
            r.finalize_results();
            if (heard) {
                vavo_results* payload = &r;
                events::nsVavoResults.fire(run_id, output, payload);
            }
        }
    }
    return {};
}

std::uint64_t measure_vavo_table::get_child_mem_size() const {
    std::uint64_t bytes = net_index_.capacity() * sizeof(std::uint64_t) +
                          resistor_sources_.capacity() * sizeof(resistor_source) +
                          (nets_.capacity() + resistors_.capacity()) * sizeof(vavo_results);
    for (std::vector<vavo_results> const* records : {&nets_, &resistors_}) {
        for (vavo_results const& r : *records) {
            bytes += r.name.capacity() + r.pos.capacity() + r.neg.capacity();
        }
    }
    return bytes;
}

} // namespace voltaic::output

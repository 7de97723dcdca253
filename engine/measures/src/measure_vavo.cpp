#include "voltaic/measures/measure_vavo.h"

#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"

#include <voltaic/circuit/results.h>

#include <granite/util/math.h>

#include <boost/any.hpp>

#include <limits>
#include <utility>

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

// Past this sweep value a record takes no more samples (the records' own window end).
constexpr double csWindowEnd = std::numeric_limits<double>::max();

// A record's area after one more span: plainly the sum when the last span was summed up to
// the previous point; otherwise (the first span, or a point before it that spanned nothing)
// the mean up to then weighed by the previous point's span, as a running mean would be.
inline void add_area(double& area, double part, bool plain, double area_span, double old_span) {
    if (plain) {
        area += part;
    } else {
        area = (area_span > 0.0 ? area / area_span : area) * old_span + part;
    }
}

inline double mean_of(double area, double area_span) {
    return area_span > 0.0 ? area / area_span : area;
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
    net_sums_.emplace_back();
}

void measure_vavo_table::add_resistor(std::string const& resistor, std::string const& pos,
                                      std::string const& neg, devices::device* device,
                                      output_parameter const* current) {
    vavo_results r;
    r.name = resistor;
    r.pos = pos;
    r.neg = neg;
    r.type = vavo_results::evResistorCurrent;
    resistor_source s;
    s.device = device;
    s.current = current;
    // The holder is asked for its type once here, not at every point (a comparison of type
    // names across libraries).
    if (current != nullptr && current->value_type == 1) {
        if (auto const* f = boost::any_cast<real_reader>(&current->reader); f != nullptr && *f) {
            s.reader = f;
        } else if (auto const* g = boost::any_cast<plain_function>(&current->reader);
                   g != nullptr && *g != nullptr) {
            s.function = *g;
            if (device != nullptr) {
                (void)resolve_direct_reader(s.function, *device, s.direct);
            }
        }
    }
    resistor_sources_.push_back(s);
    resistors_.push_back(std::move(r));
    resistor_sums_.emplace_back();
}

double measure_vavo_table::resistor_current(resistor_source const& s,
                                            solver::results const& solved) const {
    if (s.direct.read != nullptr) {
        return s.direct.read(s.direct, solved);
    }
    if (s.function != nullptr) {
        return s.function(*s.device, solved);
    }
    if (s.reader != nullptr) {
        return (*s.reader)(*s.device, solved);
    }
    return get_double(*s.current, *s.device, solved);
}

void measure_vavo_table::sample_nets(double x, double const* solution) {
    window& w = net_window_;
    auto remember = [x](net_sums& s, double y) {
        s.prevy = y;
        if (y > s.max) {
            s.max = y;
            s.max_at = x;
        }
        if (y < s.min) {
            s.min = y;
            s.min_at = x;
        }
    };
    if (!w.started) {
        // The window opens at the first point, wherever the sweep starts (a DC sweep from
        // -1 V counts its points below 0 too).
        w.started = true;
        w.startx = x;
        w.prevx = x;
        for (std::size_t i = 0; i < net_sums_.size(); ++i) {
            double const y = solution[net_index_[i]];
            net_sums& s = net_sums_[i];
            s.square_area = y * y;
            s.area = y;
            remember(s, y);
        }
        return;
    }
    if (w.done) {
        return;
    }
    double const span = x - w.startx;
    // A point at the window's start (or before it) spans nothing: the areas stay.
    bool const spans = span > 0.0;
    double const old_span = w.prevx - w.startx;
    double const h = x - w.prevx;
    bool const plain = old_span == w.area_span && w.area_span > 0.0;
    for (std::size_t i = 0; i < net_sums_.size(); ++i) {
        double const y = solution[net_index_[i]];
        net_sums& s = net_sums_[i];
        if (spans) {
            add_area(s.square_area, (s.prevy * s.prevy + y * y) * h * 0.5, plain, w.area_span,
                     old_span);
            add_area(s.area, (s.prevy + y) * 0.5 * h, plain, w.area_span, old_span);
        }
        remember(s, y);
    }
    if (spans) {
        w.area_span = span;
    }
    w.prevx = x;
    if (x >= csWindowEnd) {
        w.done = true;
    }
}

void measure_vavo_table::sample_resistors(double x, solver::results const& solved) {
    window& w = resistor_window_;
    auto remember = [x](resistor_sums& s, double y) {
        s.prevy = y;
        if (y > s.max) {
            s.max = y;
            s.max_at = x;
        }
    };
    if (!w.started) {
        w.started = true;
        w.startx = x;
        w.prevx = x;
        for (std::size_t i = 0; i < resistor_sums_.size(); ++i) {
            double const y = resistor_current(resistor_sources_[i], solved);
            resistor_sums& s = resistor_sums_[i];
            s.square_area = y * y;
            s.area = y;
            s.positive_area = y > 0 ? y : 0.0;
            s.negative_area = y < 0 ? y : 0.0;
            remember(s, y);
        }
        return;
    }
    if (w.done) {
        return;
    }
    double const span = x - w.startx;
    bool const spans = span > 0.0;
    double const old_span = w.prevx - w.startx;
    double const h = x - w.prevx;
    bool const plain = old_span == w.area_span && w.area_span > 0.0;
    double const prevx = w.prevx;
    for (std::size_t i = 0; i < resistor_sums_.size(); ++i) {
        double const y = resistor_current(resistor_sources_[i], solved);
        resistor_sums& s = resistor_sums_[i];
        if (spans) {
            double const prevy = s.prevy;
            add_area(s.square_area, (prevy * prevy + y * y) * h * 0.5, plain, w.area_span,
                     old_span);
            add_area(s.area, (prevy + y) * 0.5 * h, plain, w.area_span, old_span);
            // The positive and the negative part, a segment through zero split at its
            // crossing.
            double positive = 0.0;
            double negative = 0.0;
            if (y >= 0 && prevy >= 0) {
                positive = (y + prevy) * 0.5 * h;
            } else if (y < 0 && prevy < 0) {
                negative = (y + prevy) * 0.5 * h;
            } else {
                double const g = granite::util::math::get_x_at_y(prevx, prevy, x, y, 0.0);
                double const before = 0.5 * prevy * (g - prevx);
                double const after = 0.5 * y * (x - g);
                if (y >= 0) {
                    negative = before;
                    positive = after;
                } else {
                    positive = before;
                    negative = after;
                }
            }
            add_area(s.positive_area, positive, plain, w.area_span, old_span);
            add_area(s.negative_area, negative, plain, w.area_span, old_span);
        }
        remember(s, y);
    }
    if (spans) {
        w.area_span = span;
    }
    w.prevx = x;
    if (x >= csWindowEnd) {
        w.done = true;
    }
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
            sample_nets(x, solution);
        }
    }
    if (!resistors_.empty()) {
        sample_resistors(x, *solved);
    }
    return {};
}

void measure_vavo_table::close_nets() {
    window const& w = net_window_;
    for (std::size_t i = 0; i < nets_.size(); ++i) {
        net_sums const& s = net_sums_[i];
        vavo_results& r = nets_[i];
        r.rms = mean_of(s.square_area, w.area_span);
        r.avg = mean_of(s.area, w.area_span);
        r.max = s.max;
        r.max_at = s.max_at;
        r.min = s.min;
        r.min_at = s.min_at;
        r.startx = w.startx;
        r.prevx = w.prevx;
        r.prevy = s.prevy;
        r.prevrms = s.prevy * s.prevy;
        r.finalize_results();
    }
}

void measure_vavo_table::close_resistors() {
    window const& w = resistor_window_;
    for (std::size_t i = 0; i < resistors_.size(); ++i) {
        resistor_sums const& s = resistor_sums_[i];
        vavo_results& r = resistors_[i];
        r.rms = mean_of(s.square_area, w.area_span);
        r.avg = mean_of(s.area, w.area_span);
        r.avgpos = mean_of(s.positive_area, w.area_span);
        r.avgneg = mean_of(s.negative_area, w.area_span);
        r.max = s.max;
        r.max_at = s.max_at;
        r.startx = w.startx;
        r.prevx = w.prevx;
        r.prevy = s.prevy;
        r.prevrms = s.prevy * s.prevy;
        r.finalize_results();
    }
}

granite::status measure_vavo_table::finalize(sweep_point const& /*point*/) {
    // A group that never got a point has nothing to report: its records stay unfired.
    if (net_window_.started) {
        close_nets();
    }
    if (resistor_window_.started) {
        close_resistors();
    }
    if (!events::nsVavoResults.has_subscribers()) {
        return {};
    }
    for (auto const& [records, w] :
         {std::pair{&nets_, &net_window_}, std::pair{&resistors_, &resistor_window_}}) {
        if (!w->started) {
            continue;
        }
        for (vavo_results& r : *records) {
            vavo_results* payload = &r;
            events::nsVavoResults.fire(run_id, output, payload);
        }
    }
    return {};
}

std::uint64_t measure_vavo_table::get_child_mem_size() const {
    std::uint64_t bytes = net_index_.capacity() * sizeof(std::uint64_t) +
                          resistor_sources_.capacity() * sizeof(resistor_source) +
                          (nets_.capacity() + resistors_.capacity()) * sizeof(vavo_results) +
                          net_sums_.capacity() * sizeof(net_sums) +
                          resistor_sums_.capacity() * sizeof(resistor_sums);
    for (std::vector<vavo_results> const* records : {&nets_, &resistors_}) {
        for (vavo_results const& r : *records) {
            bytes += r.name.capacity() + r.pos.capacity() + r.neg.capacity();
        }
    }
    return bytes;
}

} // namespace voltaic::output

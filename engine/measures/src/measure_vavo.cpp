#include "voltaic/measures/measure_vavo.h"

#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"

#include <voltaic/circuit/results.h>

#include <granite/util/math.h>

#include <boost/any.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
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

// Whether both samples' squares round to zero (below 2^-538 a square is under half the least
// subnormal). The far nets of a long chain (volts times 1e-300) are that small at most points,
// and a product whose result falls below the normal range takes the processor's slow path
// (tens of ordinary products): such samples add the area of two zero squares instead, which
// is what the full expression gives, bit for bit. A NaN is no such sample.
inline bool squares_vanish(double p, double y) {
    constexpr double csNoSquare = 0x1p-538;
    return std::fabs(p) < csNoSquare && std::fabs(y) < csNoSquare;
}

// The area of squares that round to zero over a span h: +0 * h / 2 (-0 for a span backwards,
// NaN for an infinite one).
inline double no_square_area(double h) {
    return 0.0 * h * 0.5;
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
    net_columns& c = net_sums_;
    c.square_area.push_back(0.0);
    c.area.push_back(0.0);
    c.prevy.push_back(0.0);
    c.max.push_back(-std::numeric_limits<double>::max());
    c.max_at.push_back(0.0);
    c.min.push_back(std::numeric_limits<double>::max());
    c.min_at.push_back(0.0);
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
        }
    }
    resistor_sources_.push_back(s);
    resistors_.push_back(std::move(r));
    resistor_rows& rows = resistor_rows_;
    rows.first.push_back(0);
    rows.second.push_back(0);
    rows.factor.push_back(0.0);
    rows.taken = false; // resolved at the first point, when the devices are set up
    resistor_columns& c = resistor_sums_;
    c.square_area.push_back(0.0);
    c.area.push_back(0.0);
    c.positive_area.push_back(0.0);
    c.negative_area.push_back(0.0);
    c.prevy.push_back(0.0);
    c.max.push_back(-std::numeric_limits<double>::max());
    c.max_at.push_back(0.0);
    c.value.push_back(0.0);
    c.crossings.push_back(0);
}

void measure_vavo_table::take_resistor_rows() {
    resistor_rows& rows = resistor_rows_;
    rows.epoch = direct_reader_epoch();
    rows.taken = true;
    rows.opaque.clear();
    for (std::size_t i = 0; i < resistor_sources_.size(); ++i) {
        resistor_source& s = resistor_sources_[i];
        s.direct = direct_real_reader{};
        if (s.function != nullptr && s.device != nullptr) {
            (void)resolve_direct_reader(s.function, *s.device, s.direct);
        }
        bool const scaled =
            s.direct.read != nullptr && s.direct.shape == direct_real_reader::evScaledDifference;
        if (!scaled) {
            rows.opaque.push_back(i);
        }
        rows.first[i] = scaled ? s.direct.nodes[0] : 0;
        rows.second[i] = scaled ? s.direct.nodes[1] : 0;
        rows.factor[i] = scaled ? s.direct.factor : 0.0;
    }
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
    if (w.done) {
        return;
    }
    net_columns& c = net_sums_;
    std::size_t const n = net_index_.size();
    std::uint64_t const* const index = net_index_.data();
    double* const square_area = c.square_area.data();
    double* const area = c.area.data();
    double* const prevy = c.prevy.data();
    double* const max = c.max.data();
    double* const max_at = c.max_at.data();
    double* const min = c.min.data();
    double* const min_at = c.min_at.data();
    // An extreme moves at few points of a run: its sweep value is written only then.
    auto remember = [=](std::size_t i, double y) {
        prevy[i] = y;
        if (y > max[i]) {
            max[i] = y;
            max_at[i] = x;
        }
        if (y < min[i]) {
            min[i] = y;
            min_at[i] = x;
        }
    };
    if (!w.started) {
        // The window opens at the first point, wherever the sweep starts (a DC sweep from
        // -1 V counts its points below 0 too).
        w.started = true;
        w.startx = x;
        w.prevx = x;
        for (std::size_t i = 0; i < n; ++i) {
            double const y = solution[index[i]];
            square_area[i] = y * y;
            area[i] = y;
            remember(i, y);
        }
        return;
    }
    double const span = x - w.startx;
    // A point at the window's start (or before it) spans nothing: the areas stay.
    bool const spans = span > 0.0;
    double const old_span = w.prevx - w.startx;
    double const h = x - w.prevx;
    bool const plain = old_span == w.area_span && w.area_span > 0.0;
    if (spans && plain) {
        // Every point but the first few: one pass, each sum plainly added to.
        double const zero_squares = no_square_area(h);
        for (std::size_t i = 0; i < n; ++i) {
            double const y = solution[index[i]];
            double const p = prevy[i];
            if (squares_vanish(p, y)) {
                square_area[i] += zero_squares;
            } else {
                square_area[i] += (p * p + y * y) * h * 0.5;
            }
            area[i] += (p + y) * 0.5 * h;
            remember(i, y);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            double const y = solution[index[i]];
            double const p = prevy[i];
            if (spans) {
                add_area(square_area[i], (p * p + y * y) * h * 0.5, false, w.area_span, old_span);
                add_area(area[i], (p + y) * 0.5 * h, false, w.area_span, old_span);
            }
            remember(i, y);
        }
    }
    if (spans) {
        w.area_span = span;
    }
    w.prevx = x;
    if (x >= csWindowEnd) {
        w.done = true;
    }
}

namespace {

// The parts of a segment from (x0, y0) to (x1, y1) above and below zero, when it crosses it.
inline void split_at_zero(double x0, double y0, double x1, double y1, double& positive,
                          double& negative) {
    double const g = granite::util::math::get_x_at_y(x0, y0, x1, y1, 0.0);
    double const before = 0.5 * y0 * (g - x0);
    double const after = 0.5 * y1 * (x1 - g);
    if (y1 >= 0) {
        negative = before;
        positive = after;
    } else {
        positive = before;
        negative = after;
    }
}

} // namespace

void measure_vavo_table::sample_resistors(double x, solver::results const& solved) {
    window& w = resistor_window_;
    if (w.done) {
        return;
    }
    resistor_rows& rows = resistor_rows_;
    if (!rows.taken || rows.epoch != direct_reader_epoch()) {
        take_resistor_rows(); // the devices were set up again: their conductances may differ
    }
    double const* const solution = solved.solutions != nullptr ? solved.solutions[0] : nullptr;
    std::size_t const n = resistor_sources_.size();
    resistor_columns& c = resistor_sums_;
    double* const y = c.value.data();
    // The currents first, in a pass without calls: the same product as the kind's direct form,
    // (s[p] - s[n]) * (m / R); then the few read otherwise.
    if (solution != nullptr) {
        std::uint64_t const* const first = rows.first.data();
        std::uint64_t const* const second = rows.second.data();
        double const* const factor = rows.factor.data();
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = (solution[first[i]] - solution[second[i]]) * factor[i];
        }
        for (std::size_t const i : rows.opaque) {
            y[i] = resistor_current(resistor_sources_[i], solved);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = resistor_current(resistor_sources_[i], solved);
        }
    }
    double* const square_area = c.square_area.data();
    double* const area = c.area.data();
    double* const positive_area = c.positive_area.data();
    double* const negative_area = c.negative_area.data();
    double const* const prevys = c.prevy.data();
    double* const max = c.max.data();
    double* const max_at = c.max_at.data();
    auto remember = [=](std::size_t i, double v) {
        if (v > max[i]) {
            max[i] = v;
            max_at[i] = x;
        }
    };
    if (!w.started) {
        w.started = true;
        w.startx = x;
        w.prevx = x;
        for (std::size_t i = 0; i < n; ++i) {
            double const v = y[i];
            square_area[i] = v * v;
            area[i] = v;
            positive_area[i] = v > 0 ? v : 0.0;
            negative_area[i] = v < 0 ? v : 0.0;
            remember(i, v);
        }
        c.prevy.swap(c.value); // this point's currents are the next one's previous
        return;
    }
    double const span = x - w.startx;
    bool const spans = span > 0.0;
    double const old_span = w.prevx - w.startx;
    double const h = x - w.prevx;
    bool const plain = old_span == w.area_span && w.area_span > 0.0;
    double const prevx = w.prevx;
    if (spans && plain) {
        // Every point but the first few: each sum plainly added to; a segment through zero
        // has its positive and negative parts split at its crossing after the pass.
        std::size_t* const crossings = c.crossings.data();
        std::size_t crossed = 0;
        double const zero_squares = no_square_area(h);
        for (std::size_t i = 0; i < n; ++i) {
            double const v = y[i];
            double const prevy = prevys[i];
            if (squares_vanish(prevy, v)) {
                square_area[i] += zero_squares;
            } else {
                square_area[i] += (prevy * prevy + v * v) * h * 0.5;
            }
            double const trapezoid = (prevy + v) * 0.5 * h;
            area[i] += trapezoid;
            if (v >= 0 && prevy >= 0) {
                positive_area[i] += trapezoid;
                negative_area[i] += 0.0;
            } else if (v < 0 && prevy < 0) {
                positive_area[i] += 0.0;
                negative_area[i] += trapezoid;
            } else {
                crossings[crossed++] = i;
            }
            remember(i, v);
        }
        for (std::size_t k = 0; k < crossed; ++k) {
            std::size_t const i = crossings[k];
            double positive = 0.0;
            double negative = 0.0;
            split_at_zero(prevx, prevys[i], x, y[i], positive, negative);
            positive_area[i] += positive;
            negative_area[i] += negative;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            double const v = y[i];
            if (spans) {
                double const prevy = prevys[i];
                double const trapezoid = (prevy + v) * 0.5 * h;
                double positive = 0.0;
                double negative = 0.0;
                if (v >= 0 && prevy >= 0) {
                    positive = trapezoid;
                } else if (v < 0 && prevy < 0) {
                    negative = trapezoid;
                } else {
                    split_at_zero(prevx, prevy, x, v, positive, negative);
                }
                add_area(square_area[i], (prevy * prevy + v * v) * h * 0.5, false, w.area_span,
                         old_span);
                add_area(area[i], trapezoid, false, w.area_span, old_span);
                add_area(positive_area[i], positive, false, w.area_span, old_span);
                add_area(negative_area[i], negative, false, w.area_span, old_span);
            }
            remember(i, v);
        }
    }
    c.prevy.swap(c.value);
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
    net_columns const& c = net_sums_;
    for (std::size_t i = 0; i < nets_.size(); ++i) {
        vavo_results& r = nets_[i];
        r.rms = mean_of(c.square_area[i], w.area_span);
        r.avg = mean_of(c.area[i], w.area_span);
        r.max = c.max[i];
        r.max_at = c.max_at[i];
        r.min = c.min[i];
        r.min_at = c.min_at[i];
        r.startx = w.startx;
        r.prevx = w.prevx;
        r.prevy = c.prevy[i];
        r.prevrms = c.prevy[i] * c.prevy[i];
        r.finalize_results();
    }
}

void measure_vavo_table::close_resistors() {
    window const& w = resistor_window_;
    resistor_columns const& c = resistor_sums_;
    for (std::size_t i = 0; i < resistors_.size(); ++i) {
        vavo_results& r = resistors_[i];
        r.rms = mean_of(c.square_area[i], w.area_span);
        r.avg = mean_of(c.area[i], w.area_span);
        r.avgpos = mean_of(c.positive_area[i], w.area_span);
        r.avgneg = mean_of(c.negative_area[i], w.area_span);
        r.max = c.max[i];
        r.max_at = c.max_at[i];
        r.startx = w.startx;
        r.prevx = w.prevx;
        r.prevy = c.prevy[i];
        r.prevrms = c.prevy[i] * c.prevy[i];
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
    auto column = [](auto const& v) -> std::uint64_t {
        return v.capacity() * sizeof(typename std::decay_t<decltype(v)>::value_type);
    };
    net_columns const& n = net_sums_;
    resistor_columns const& r = resistor_sums_;
    resistor_rows const& rows = resistor_rows_;
    std::uint64_t bytes =
        column(net_index_) + column(resistor_sources_) + column(nets_) + column(resistors_) +
        column(n.square_area) + column(n.area) + column(n.prevy) + column(n.max) +
        column(n.max_at) + column(n.min) + column(n.min_at) + column(r.square_area) +
        column(r.area) + column(r.positive_area) + column(r.negative_area) + column(r.prevy) +
        column(r.max) + column(r.max_at) + column(rows.first) + column(rows.second) +
        column(rows.factor) + column(rows.opaque) + column(r.value) + column(r.crossings);
    for (std::vector<vavo_results> const* records : {&nets_, &resistors_}) {
        for (vavo_results const& record : *records) {
            bytes += record.name.capacity() + record.pos.capacity() + record.neg.capacity();
        }
    }
    return bytes;
}

} // namespace voltaic::output

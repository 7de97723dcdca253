// The line in the time domain: the delayed wave values from the history, the points recorded
// after each accepted time, the corner breakpoints one delay after a slope corner, the step
// bound, the initial values and the restart record.
#include "voltaic/devpack_common/tline.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/save_restore.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace voltaic::devices {

delay::~delay() = default;

void delay::get_coefs(double time, double& first, double& second) const {
    double const x = time - delay_time;
    std::size_t start = 0;
    if (points.size() > 3) {
        // The first point not older than x, or the newest; the three start two before it.
        auto const found = std::lower_bound(points.begin(), points.end() - 1, x,
                                            [](point const& p, double t) { return p.time < t; });
        auto const index = static_cast<std::size_t>(found - points.begin());
        start = std::min(index < 2 ? 0 : index - 2, points.size() - 3);
    }
    point const& p0 = points[start];
    point const& p1 = points[start + 1];
    point const& p2 = points[start + 2];
    double const l0 = (x - p1.time) * (x - p2.time) / ((p1.time - p0.time) * (p2.time - p0.time));
    double const l1 = (x - p0.time) * (x - p2.time) / ((p1.time - p2.time) * (p1.time - p0.time));
    double const l2 = (x - p1.time) * (x - p0.time) / ((p2.time - p1.time) * (p2.time - p0.time));
    first = p1.first * l1 + p0.first * l0 + p2.first * l2;
    second = p1.second * l1 + p0.second * l0 + p2.second * l2;
}

void delay::add(double time, double first, double second) {
    points.push_back({time, first, second});
    if (points.size() <= 4) {
        return;
    }
    double const window = time - delay_time;
    std::size_t older = 0;
    while (older < points.size() && points[older].time < window) {
        ++older;
    }
    if (older > 3) {
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(older - 3));
    }
}

} // namespace voltaic::devices

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

void tline::waves(double const* x, double& w2, double& w1) const {
    w2 = x[node(evOn)] - x[node(evOp)] - impedance_ * x[node(evB2)];
    w1 = x[node(evIn)] - x[node(evIp)] - impedance_ * x[node(evB1)];
}

void tline::evaluate_all(double* x, vd::device_input const& input) {
    if (input.analysis_kind == vd::device_input::evTran &&
        input.phase == vd::device_input::evRunning && input.time > 0.0) {
        coupling_ = 0.0;
        coupling_current_ = 0.0;
        history_.get_coefs(input.time, source_1_, source_2_);
        apply_multiplicity_all();
        return;
    }
    evaluate_dc(x, input);
}

void tline::evaluate_rhs(double* /*x*/, vd::device_input const& input) {
    history_.get_coefs(input.time, source_1_, source_2_);
    apply_multiplicity_rhs();
}

void tline::schedule_corner(double t) {
    auto const& p = history_.points;
    if (p.size() < 3) {
        return;
    }
    vd::delay::point const& p0 = p[p.size() - 3];
    vd::delay::point const& p1 = p[p.size() - 2];
    vd::delay::point const& p2 = p[p.size() - 1];
    double const rel = inst_values_[evRel];
    double const abs = inst_values_[evAbs];
    auto corner = [&](double a0, double a1, double a2) {
        double const s1 = (a2 - a1) / (p2.time - p1.time);
        double const s0 = (a1 - a0) / (p1.time - p0.time);
        return std::fabs(s1 - s0) >= std::max(std::fabs(s1), std::fabs(s0)) * rel + abs;
    };
    if (corner(p0.first, p1.first, p2.first) || corner(p0.second, p1.second, p2.second)) {
        // The corner of the middle point reaches the other port one delay later.
        double const at = p1.time + history_.delay_time;
        if (at > t) {
            corners_.push_back(at);
        }
    }
}

void tline::accept_timepoint(double* x, vd::device_input const& input,
                             voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    double w2 = 0.0;
    double w1 = 0.0;
    waves(x, w2, w1);
    if (t == 0.0) {
        // The line starts as if the first solution had held for two delays.
        history_.delay_time = inst_values_[evTd];
        history_.points.clear();
        double const d = history_.delay_time;
        history_.add(-2.0 * d, w2, w1);
        history_.add(-d, w2, w1);
        history_.add(0.0, w2, w1);
    } else {
        history_.add(t, w2, w1);
    }
    schedule_corner(t);
    while (!corners_.empty() && !(corners_.front() > t)) {
        corners_.pop_front();
    }
    next_corner_ = -1.0;
    if (!corners_.empty() && corners_.front() > t) {
        next_corner_ = corners_.front() - t;
    }
}

vd::boundstep_return tline::get_boundstep(vd::device_input const& /*input*/) {
    vd::boundstep_return out;
    out.ids.insert(get_id());
    // No step may pass a pending corner, nor reach beyond one delay: the sources read the
    // history at t - td, which must lie among the accepted points.
    double bound = history_.delay_time > 0.0 ? history_.delay_time : inst_values_[evTd];
    if (next_corner_ > 0.0) {
        bound = bound > 0.0 ? std::min(bound, next_corner_) : next_corner_;
    }
    if (bound > 0.0) {
        out.step = bound;
        out.bounded = true;
    }
    return out;
}

void tline::reset_state() {
    history_.delay_time = 0.0;
    history_.points.clear();
}

void tline::get_initial_conditions(voltaic::solver::initial_values& values) {
    if (!given_values_.test(evIcv1) && !given_values_.test(evIci1) && !given_values_.test(evIcv2) &&
        !given_values_.test(evIci2)) {
        return;
    }
    double const z0 = impedance_;
    double const m = inst_values_[evM];
    // Each value is its branch row's right side: the port's wave from its initial condition.
    for (auto const& [slot, value] :
         {std::pair{evB1, (z0 * inst_values_[evIci2] + inst_values_[evIcv2]) * m - source_1_},
          std::pair{evB2, (z0 * inst_values_[evIci1] + inst_values_[evIcv1]) * m - source_2_}}) {
        voltaic::solver::initial_values::ic_value& entry = values.currents[node(slot)];
        entry.value = value;
        entry.current = value;
        entry.text.clear();
        entry.source = voltaic::solver::initial_values::native;
    }
}

std::int64_t tline::get_dev_mem_usage() const {
    return static_cast<std::int64_t>(sizeof(history_) +
                                     sizeof(vd::delay::point) * history_.points.size());
}

std::string tline::restart_record() const {
    std::ostringstream out;
    voltaic::save_restore::write_double(out, history_.delay_time);
    voltaic::save_restore::write_word(out, history_.points.size());
    for (vd::delay::point const& p : history_.points) {
        voltaic::save_restore::write_double(out, p.time);
        voltaic::save_restore::write_double(out, p.first);
        voltaic::save_restore::write_double(out, p.second);
    }
    return out.str();
}

bool tline::read_restart_record(std::string const& record) {
    constexpr std::size_t head = 16;
    constexpr std::size_t per_point = 24;
    if (record.size() < head) {
        return false;
    }
    std::istringstream in(record);
    double delay_time = 0.0;
    std::uint64_t count = 0;
    if (!voltaic::save_restore::read_double(in, delay_time) ||
        !voltaic::save_restore::read_word(in, count)) {
        return false;
    }
    // The count is outside input: checked against the bytes before anything is reserved.
    if (count > (record.size() - head) / per_point || record.size() != head + per_point * count) {
        return false;
    }
    std::deque<vd::delay::point> points;
    for (std::uint64_t i = 0; i < count; ++i) {
        vd::delay::point p;
        if (!voltaic::save_restore::read_double(in, p.time) ||
            !voltaic::save_restore::read_double(in, p.first) ||
            !voltaic::save_restore::read_double(in, p.second)) {
            return false;
        }
        points.push_back(p);
    }
    history_.delay_time = delay_time;
    history_.points = std::move(points);
    return true;
}

vd::save_restore_return tline::save_restart_data() {
    vd::save_restore_return out;
    out.ok = true;
    out.data[get_id()] = restart_record();
    return out;
}

bool tline::restore_restart_data(voltaic::save_restore& store) {
    // Found, not indexed: the devices restore in parallel, and indexing a missing record
    // would insert it into the shared map.
    auto const found = store.circuit_data.find(get_id());
    if (found == store.circuit_data.end() || !read_restart_record(found->second)) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    return true;
}

} // namespace voltaic::plugin::device

#include "voltaic/analyses/sweep_info.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace voltaic::analysis {

namespace {

constexpr std::uint64_t nsPointLimit = 100000;
constexpr double nsEpsilon = 2.220446049250313e-16;
// Counts from 2^53 on are no longer exact in the doubles the values are made of.
constexpr double nsMostValues = 9007199254740992.0;
// A hysteresis sweep retraces its linear way out from at most this many checkpoints.
constexpr std::uint64_t nsCheckpoints = 65536;
// A linear sweep of at most this many values is walked to find its last one.
constexpr std::uint64_t nsWalkedForLast = std::uint64_t{1} << 24;

// The intervals of a linear sweep, as fix_points counts them (its points less one).
double linear_quotient(double start, double stop, double step) {
    return (std::abs(stop - start) + 4.440892098500626e-16) / std::abs(step);
}

double log_base(sweep_info const& d) {
    return d.sweep_type == sweep_info::evOctave ? 2.0 : 10.0;
}

double log_direction(sweep_info const& d) {
    return std::abs(d.stop) < std::abs(d.start) ? -1.0 : 1.0;
}

// Value i of a logarithmic sweep of `per` points per octave or decade: start b^(i d / per).
double log_value(sweep_info const& d, std::uint64_t per, std::uint64_t i) {
    return d.start * std::pow(log_base(d),
                              static_cast<double>(i) * log_direction(d) / static_cast<double>(per));
}

// Whether value i lies beyond the stop.
bool log_beyond(sweep_info const& d, std::uint64_t per, std::uint64_t i) {
    return (std::abs(log_value(d, per, i)) - std::abs(d.stop)) * log_direction(d) > 0.0;
}

// The last index short of the stop, as the closed form gives it (d.points per interval).
double logarithmic_estimate(sweep_info const& d) {
    return std::floor(static_cast<double>(d.points) *
                      std::abs(std::log(std::abs(d.stop) / std::abs(d.start))) /
                      std::log(log_base(d)));
}

// The number of values of a logarithmic sweep of d.points per interval: every i from 0 whose
// value does not lie beyond the stop (value 0 never does). The closed form is put right where
// rounding moved the boundary.
std::uint64_t logarithmic_count(sweep_info const& d) {
    auto last = static_cast<std::uint64_t>(logarithmic_estimate(d));
    while (last > 0 && log_beyond(d, d.points, last))
        --last;
    while (!log_beyond(d, d.points, last + 1))
        ++last;
    return last + 1;
}

std::int32_t value_kind(std::int32_t var_type) {
    switch (var_type) {
    case sweep_info::evParameter:
        return sweep_value::evParameter;
    case sweep_info::evTemperature:
        return sweep_value::evTemperature;
    case sweep_info::evFrequency:
        return sweep_value::evFrequency;
    default:
        return sweep_value::evDevice;
    }
}

} // namespace

void sweep_info::set_sweep_type(std::string const& word) {
    if (word == "linear")
        sweep_type = evLinear;
    else if (word == "octave")
        sweep_type = evOctave;
    else if (word == "decade")
        sweep_type = evDecade;
    else if (word == "points")
        sweep_type = evPoints;
}

std::string sweep_info::get_sweep_type_string() const {
    switch (sweep_type) {
    case evLinear:
        return "linear";
    case evOctave:
        return "octave";
    case evDecade:
        return "decade";
    case evPoints:
        return "points";
    default:
        return "undefined";
    }
}

std::string sweep_info::get_var_type_string() const {
    switch (var_type) {
    case evDevice:
        return "device";
    case evParameter:
        return "parameter";
    case evTemperature:
        return "temperature";
    case evFrequency:
        return "frequency";
    default:
        return "undefined";
    }
}

std::string sweep_info::get_var_name_string() const {
    switch (var_type) {
    case evDevice:
    case evParameter:
        return var_name;
    case evTemperature:
        return "temperature";
    case evFrequency:
        return "frequency";
    default:
        return "undefined";
    }
}

std::string sweep_info::get_sweep_units_string() const {
    switch (var_type) {
    case evDevice:
        return device != nullptr ? device->get_sweep_units() : "undefined";
    case evParameter:
        return "units";
    case evTemperature:
        return "celsius";
    case evFrequency:
        return "Hz";
    default:
        return "undefined";
    }
}

void sweep_info::fix_points() {
    if (sweep_type == evLinear) {
        if (step != 0.0) {
            if ((start < stop && step < 0.0) || (start > stop && step > 0.0)) {
                glWarning.do_named_packet("SWEEP-1", step);
                step = -step;
            }
            // Beyond 2^53 the count is no longer exact (generate_points refuses such sweeps).
            points = 1 + static_cast<std::uint64_t>(std::floor(
                             std::min(linear_quotient(start, stop, step), nsMostValues)));
            double const last = static_cast<double>(points - 1) * step + start;
            if (std::abs(stop - last) > static_cast<double>(points + 1) * nsEpsilon) {
                glWarning.do_named_packet("SWEEP-2", step, stop, last);
                stop = last;
            }
            if (points == 1)
                glWarning.do_named_packet("SWEEP-3");
            else if (points > nsPointLimit)
                glWarning.do_named_packet("SWEEP-4", points);
        } else if (points == 1) {
            step = 1.0;
        } else {
            step = std::abs(stop - start) / static_cast<double>(points - 1);
            if (!(stop > start))
                step = -step;
        }
    } else if ((sweep_type == evOctave || sweep_type == evDecade) && !is_degenerate() &&
               !is_unreachable()) {
        // The count made exact (the truncated intervals times the points per interval may miss
        // the last value by a whole interval's worth).
        std::uint64_t const total = logarithmic_count(*this);
        if (total > nsPointLimit)
            glWarning.do_named_packet("SWEEP-4", total);
    }
}

bool sweep_info::is_degenerate() const {
    if (sweep_type == evPoints)
        return false;
    if (!std::isfinite(start) || !std::isfinite(stop))
        return true;
    if (sweep_type == evLinear)
        return !std::isfinite(step) || (step == 0.0 && points == 0);
    // Logarithmic sweeps: no points per octave or decade, or a bound at 0.
    return points == 0 || start == 0.0 || stop == 0.0;
}

bool sweep_info::is_unreachable() const {
    if (sweep_type == evLinear) {
        if (step == 0.0 || start == stop)
            return false;
        // A step below half a unit in the last place of a bound leaves the value where it is:
        // the accumulation would never get past it.
        if (start + step == start || stop - step == stop)
            return true;
        return !(linear_quotient(start, stop, step) < nsMostValues);
    }
    if (sweep_type == evOctave || sweep_type == evDecade)
        return !(logarithmic_estimate(*this) < nsMostValues);
    return false;
}

bool sweep_info::generate_points() {
    generated_ = false;
    if (is_degenerate()) {
        // Such a sweep would never end (or divides by zero): refused before anything is made.
        glError.do_named_packet("SWEEP-20", get_var_name_string());
        sweep_points.clear();
        return false;
    }
    bool const listed = !sweep_points.empty() || sweep_type == evPoints;
    // A linear step made from the points is known only after fix_points; a given one is
    // checked before, since fix_points counts with it.
    bool const derived_step = sweep_type == evLinear && step == 0.0;
    auto refuse = [this] {
        glError.do_named_packet("SWEEP-21", get_var_name_string(), start, stop, step);
        sweep_points.clear();
        return false;
    };
    if (!listed && !derived_step && is_unreachable())
        return refuse();
    fix_points();
    if (!listed && derived_step && is_unreachable())
        return refuse();
    if (listed) {
        append_hysteresis();
        points = sweep_points.size();
    } else {
        per_interval_ = points;
        way_out_ =
            sweep_type == evLinear ? std::max<std::uint64_t>(points, 1) : logarithmic_count(*this);
        points = hysteresis ? 2 * way_out_ - 1 : way_out_;
    }
    generated_ = true;
    return true;
}

void sweep_info::append_hysteresis() {
    if (!hysteresis || sweep_points.empty())
        return;
    std::vector<double> back(sweep_points.rbegin() + 1, sweep_points.rend());
    sweep_points.insert(sweep_points.end(), back.begin(), back.end());
}

// ---- walk ------------------------------------------------------------------------------------

sweep_info::walk::walk(sweep_info const& info) : info_(&info) {
    restart();
}

void sweep_info::walk::restart() {
    sweep_info const& d = *info_;
    index_ = 0;
    back_ = false;
    at_stop_ = false;
    way_out_ = 0;
    checkpoints_.clear();
    if (!d.sweep_points.empty() || d.sweep_type == evPoints) {
        value_ = d.sweep_points.empty() ? 0.0 : d.sweep_points.front();
        return;
    }
    value_ = d.start;
    if (d.sweep_type == evLinear && d.hysteresis) {
        spacing_ = std::max<std::uint64_t>(1, (d.way_out_ + nsCheckpoints - 1) / nsCheckpoints);
        checkpoints_.reserve(std::min<std::uint64_t>(d.way_out_ / spacing_ + 1, nsCheckpoints + 1));
        checkpoints_.push_back(d.start);
    }
}

bool sweep_info::walk::forward_continues() const {
    sweep_info const& d = *info_;
    if (d.sweep_type == evLinear)
        return !at_stop_ && index_ + 1 < d.way_out_;
    return index_ + 1 < d.way_out_;
}

bool sweep_info::walk::is_last() const {
    sweep_info const& d = *info_;
    if (!d.sweep_points.empty() || d.sweep_type == evPoints)
        return index_ + 1 >= d.sweep_points.size();
    if (!d.generated_)
        return true;
    if (back_)
        return index_ == 0;
    return !forward_continues() && (!d.hysteresis || index_ == 0);
}

double sweep_info::walk::accumulated(std::uint64_t index) const {
    // The way out passed here and left a checkpoint every spacing_ values.
    sweep_info const& d = *info_;
    std::uint64_t const at = index / spacing_;
    double v = checkpoints_.at(at);
    for (std::uint64_t k = at * spacing_; k < index; ++k)
        v += d.step;
    return v;
}

double sweep_info::walk::logarithmic(std::uint64_t index) const {
    sweep_info const& d = *info_;
    return log_value(d, d.per_interval_, index);
}

bool sweep_info::walk::next() {
    if (is_last())
        return false;
    sweep_info const& d = *info_;
    if (!d.sweep_points.empty() || d.sweep_type == evPoints) {
        value_ = d.sweep_points[++index_];
        return true;
    }
    if (back_) {
        --index_;
        value_ = d.sweep_type == evLinear ? accumulated(index_) : logarithmic(index_);
        return true;
    }
    if (forward_continues()) {
        ++index_;
        if (d.sweep_type == evLinear) {
            double const v = value_ + d.step;
            bool const before_stop = d.start < d.stop ? v < d.stop : v > d.stop;
            if (before_stop) {
                value_ = v;
                if (d.hysteresis && index_ % spacing_ == 0)
                    checkpoints_.push_back(v);
            } else {
                // Fewer accumulated values than points: the stop closes the way out.
                value_ = d.stop;
                at_stop_ = true;
            }
        } else {
            value_ = logarithmic(index_);
        }
        return true;
    }
    // The turning point is listed once: the way back starts one value before it.
    way_out_ = index_ + 1;
    back_ = true;
    --index_;
    value_ = d.sweep_type == evLinear ? accumulated(index_) : logarithmic(index_);
    return true;
}

double sweep_info::first_value() const {
    return walk(*this).value();
}

double sweep_info::last_value() const {
    sweep_info const& d = *this;
    if (!d.sweep_points.empty() || d.sweep_type == evPoints)
        return d.sweep_points.empty() ? 0.0 : d.sweep_points.back();
    if (!d.generated_ || d.hysteresis)
        return d.start;
    if (d.sweep_type != evLinear)
        return log_value(d, d.per_interval_, d.way_out_ - 1);
    // The last accumulated value is known only by accumulating: up to some millions of values
    // that is quick, beyond them the stop stands for it (the two differ by rounding at most).
    if (d.way_out_ > nsWalkedForLast)
        return d.stop;
    walk w(d);
    while (w.next()) {
    }
    return w.value();
}

std::vector<double> sweep_info::list_values() const {
    std::vector<double> out;
    walk w(*this);
    if (!generated_ && sweep_points.empty())
        return out;
    for (;;) {
        out.push_back(w.value());
        if (!w.next())
            break;
    }
    return out;
}

std::string sweep_info::print_sweep_info() const {
    std::ostringstream os;
    os << "\n";
    os << "var name = " << get_var_name_string() << "\n";
    os << "var type = " << get_var_type_string() << "\n";
    os << "sweep type = " << get_sweep_type_string() << "\n";
    os << "sweep units = " << get_sweep_units_string() << "\n";
    os << "sweep start = " << start << "\n";
    os << "sweep stop = " << stop << "\n";
    os << "sweep step = " << step << "\n";
    if (hysteresis)
        os << "hysteresis!\n";
    os << "num of sweep points = " << points << "\n";
    os << "sweep points = {";
    os << std::setprecision(15);
    walk w(*this);
    if (generated_ || !sweep_points.empty()) {
        for (;;) {
            os << " " << w.value();
            if (!w.next())
                break;
        }
    }
    os << " }\n";
    return os.str();
}

std::string sweep_point::to_string() const {
    // The listing prints this at every point of a sweep: the stream's own form (six significant
    // digits, "%g") written with the C library's conversion, without a stream made a point.
    std::string text;
    for (auto const& v : values) {
        char number[32];
        int const n = std::snprintf(number, sizeof number, "%g", v.value);
        text += v.name;
        text += " = ";
        text.append(number,
                    n < 0 ? 0
                          : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof number - 1));
        text += "  ";
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, sweep_point const& p) {
    for (auto const& v : p.values)
        os << v.name << " = " << v.value << "  ";
    return os;
}

void sweeps::set_value(std::uint64_t index) {
    // The point lists the outermost description first.
    sweep_info const& info = *infos[index];
    sweep_value& value = point_.values[infos.size() - 1 - index];
    value.value = walks_[index].value();
    value.name = info.var_name;
    value.tag = info.value_tag;
    value.device = info.var_type == sweep_info::evDevice ? info.device : nullptr;
    value.kind = value_kind(info.var_type);
}

void sweeps::generate_points() {
    walks_.clear();
    walks_.reserve(infos.size());
    for (auto const* info : infos)
        walks_.emplace_back(*info);
    generated_ = true;
    restart();
}

void sweeps::restart() {
    for (auto& w : walks_)
        w.restart();
    point_ = sweep_point();
    point_.values.resize(infos.size());
    for (std::uint64_t k = 0; k < walks_.size(); ++k) {
        set_value(k);
        point_.changed.push_back(k);
    }
    point_.outermost_changed = walks_.empty() ? 0 : walks_.size() - 1;
    first_ = point_;
}

bool sweeps::is_last() const {
    if (!generated_)
        return true;
    return std::all_of(walks_.begin(), walks_.end(),
                       [](sweep_info::walk const& w) { return w.is_last(); });
}

bool sweeps::advance() {
    if (is_last())
        return false;
    std::uint64_t moved = 0;
    while (walks_[moved].is_last())
        ++moved;
    walks_[moved].next();
    set_value(moved);
    for (std::uint64_t k = 0; k < moved; ++k) {
        walks_[k].restart();
        set_value(k);
    }
    point_.changed.clear();
    for (std::uint64_t k = 0; k <= moved; ++k)
        point_.changed.push_back(k);
    point_.outermost_changed = moved;
    return true;
}

std::vector<sweep_point> sweeps::list_points() const {
    std::vector<sweep_point> out;
    if (!generated_)
        return out;
    sweeps walk = *this;
    walk.restart();
    for (;;) {
        out.push_back(walk.current());
        if (!walk.advance())
            break;
    }
    return out;
}

std::uint64_t sweeps::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + infos.capacity() * sizeof(sweep_info*) +
                          walks_.capacity() * sizeof(sweep_info::walk) +
                          point_.values.capacity() * sizeof(sweep_value) +
                          point_.changed.capacity() * sizeof(std::uint64_t);
    for (auto const* info : infos)
        bytes += sizeof(sweep_info) + info->var_name.capacity() +
                 info->sweep_points.capacity() * sizeof(double);
    for (auto const& v : point_.values)
        bytes += v.name.capacity();
    return bytes;
}

} // namespace voltaic::analysis

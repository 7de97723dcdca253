#include "voltaic/analyses/sweep_info.h"

#include "voltaic/devices/device.h"
#include "voltaic/base/global_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace voltaic::analysis {

namespace {

constexpr std::uint64_t nsPointLimit = 100000;
constexpr double nsEpsilon = 2.220446049250313e-16;

std::int32_t value_kind(std::int32_t var_type)
{
    switch (var_type) {
    case sweep_info::evParameter: return sweep_value::evParameter;
    case sweep_info::evTemperature: return sweep_value::evTemperature;
    case sweep_info::evFrequency: return sweep_value::evFrequency;
    default: return sweep_value::evDevice;
    }
}

} // namespace

void sweep_info::set_sweep_type(std::string const& word)
{
    if (word == "linear") sweep_type = evLinear;
    else if (word == "octave") sweep_type = evOctave;
    else if (word == "decade") sweep_type = evDecade;
    else if (word == "points") sweep_type = evPoints;
}

std::string sweep_info::get_sweep_type_string() const
{
    switch (sweep_type) {
    case evLinear: return "linear";
    case evOctave: return "octave";
    case evDecade: return "decade";
    case evPoints: return "points";
    default: return "undefined";
    }
}

std::string sweep_info::get_var_type_string() const
{
    switch (var_type) {
    case evDevice: return "device";
    case evParameter: return "parameter";
    case evTemperature: return "temperature";
    case evFrequency: return "frequency";
    default: return "undefined";
    }
}

std::string sweep_info::get_var_name_string() const
{
    switch (var_type) {
    case evDevice:
    case evParameter: return var_name;
    case evTemperature: return "temperature";
    case evFrequency: return "frequency";
    default: return "undefined";
    }
}

std::string sweep_info::get_sweep_units_string() const
{
    switch (var_type) {
    case evDevice: return device != nullptr ? device->get_sweep_units() : "undefined";
    case evParameter: return "units";
    case evTemperature: return "celsius";
    case evFrequency: return "Hz";
    default: return "undefined";
    }
}

void sweep_info::fix_points()
{
    if (sweep_type == evLinear) {
        if (step != 0.0) {
            if ((start < stop && step < 0.0) || (start > stop && step > 0.0)) {
                glWarning.do_named_packet("SWEEP-1", step);
                step = -step;
            }
            points = 1 + static_cast<std::uint64_t>(std::floor((std::abs(stop - start) + 4.440892098500626e-16) / std::abs(step)));
            double const last = static_cast<double>(points - 1) * step + start;
            if (std::abs(stop - last) > static_cast<double>(points + 1) * nsEpsilon) {
                glWarning.do_named_packet("SWEEP-2", step, stop, last);
                stop = last;
            }
            if (points == 1) glWarning.do_named_packet("SWEEP-3");
            else if (points > nsPointLimit) glWarning.do_named_packet("SWEEP-4", points);
        } else if (points == 1) {
            step = 1.0;
        } else {
            step = std::abs(stop - start) / static_cast<double>(points - 1);
            if (!(stop > start)) step = -step;
        }
    } else if (sweep_type == evOctave || sweep_type == evDecade) {
        double const base = sweep_type == evOctave ? std::log(2.0) : std::log(10.0);
        auto const whole = static_cast<std::uint64_t>(std::abs(std::log(std::abs(stop)) - std::log(std::abs(start))) / base);
        if (whole * points > nsPointLimit) glWarning.do_named_packet("SWEEP-4", whole * points);
    }
}

bool sweep_info::is_degenerate() const
{
    if (sweep_type == evPoints) return false;
    if (!std::isfinite(start) || !std::isfinite(stop)) return true;
    if (sweep_type == evLinear) return !std::isfinite(step) || (step == 0.0 && points == 0);
    // Logarithmic sweeps: no points per octave or decade, or a bound at 0.
    return points == 0 || start == 0.0 || stop == 0.0;
}

bool sweep_info::generate_points()
{
    if (is_degenerate()) {
        // Such a sweep would never end (or divides by zero): refused before anything is made.
        glError.do_named_packet("SWEEP-20", get_var_name_string());
        sweep_points.clear();
        return false;
    }
    fix_points();
    switch (sweep_type) {
    case evLinear: gen_sweep_points(); break;
    case evOctave: gen_log_sweep_points(2.0); break;
    case evDecade: gen_log_sweep_points(10.0); break;
    default: break;
    }
    return true;
}

void sweep_info::append_hysteresis()
{
    if (!hysteresis || sweep_points.empty()) return;
    std::vector<double> back(sweep_points.rbegin() + 1, sweep_points.rend());
    sweep_points.insert(sweep_points.end(), back.begin(), back.end());
}

void sweep_info::gen_sweep_points()
{
    sweep_points.clear();
    double v = start;
    if (start < stop) {
        do {
            sweep_points.push_back(v);
            v += step;
        } while (v < stop);
    } else if (start > stop) {
        do {
            sweep_points.push_back(v);
            v += step;
        } while (v > stop);
    }
    if (sweep_points.size() < points) sweep_points.push_back(stop);
    append_hysteresis();
    points = sweep_points.size();
}

void sweep_info::gen_log_sweep_points(double base)
{
    sweep_points.clear();
    double const d = std::abs(stop) < std::abs(start) ? -1.0 : 1.0;
    for (std::uint64_t i = 0; i <= nsPointLimit; ++i) {
        double const v = start * std::pow(base, static_cast<double>(i) * d / static_cast<double>(points));
        if ((std::abs(v) - std::abs(stop)) * d > 0.0) break;
        sweep_points.push_back(v);
    }
    append_hysteresis();
    points = sweep_points.size();
}

std::string sweep_info::print_sweep_info() const
{
    std::ostringstream os;
    os << "\n";
    os << "var name = " << get_var_name_string() << "\n";
    os << "var type = " << get_var_type_string() << "\n";
    os << "sweep type = " << get_sweep_type_string() << "\n";
    os << "sweep units = " << get_sweep_units_string() << "\n";
    os << "sweep start = " << start << "\n";
    os << "sweep stop = " << stop << "\n";
    os << "sweep step = " << step << "\n";
    if (hysteresis) os << "hysteresis!\n";
    os << "num of sweep points = " << points << "\n";
    os << "sweep points = {";
    os << std::setprecision(15);
    for (double v : sweep_points) os << " " << v;
    os << " }\n";
    return os.str();
}

std::string sweep_point::to_string() const
{
    // The listing prints this at every point of a sweep: the stream's own form (six significant
    // digits, "%g") written with the C library's conversion, without a stream made a point.
    std::string text;
    for (auto const& v : values) {
        char number[32];
        int const n = std::snprintf(number, sizeof number, "%g", v.value);
        text += v.name;
        text += " = ";
        text.append(number, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof number - 1));
        text += "  ";
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, sweep_point const& p)
{
    for (auto const& v : p.values) os << v.name << " = " << v.value << "  ";
    return os;
}

void sweeps::generate_points()
{
    points.clear();
    if (infos.empty()) {
        points.emplace_back();
        return;
    }
    std::uint64_t const last = infos.size() - 1;
    expand_loop(last, sweep_point(), last, last);
}

void sweeps::expand_loop(std::uint64_t index, sweep_point const& point, std::uint64_t bound, std::uint64_t outermost)
{
    sweep_info const& info = *infos.at(index);
    for (double const v : info.sweep_points) {
        sweep_point copy = point;
        sweep_value value;
        value.name = info.var_name;
        value.value = v;
        value.tag = info.value_tag;
        value.device = info.var_type == sweep_info::evDevice ? info.device : nullptr;
        value.kind = value_kind(info.var_type);
        copy.values.push_back(value);
        copy.changed.clear();
        for (std::uint64_t k = std::min(index, bound); k <= std::max(index, bound); ++k) copy.changed.push_back(k);
        copy.outermost_changed = outermost;
        if (index > 0) expand_loop(index - 1, copy, bound, outermost);
        else points.push_back(std::move(copy));
        bound = index;
        outermost = index;
    }
}

std::uint64_t sweeps::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this) + infos.capacity() * sizeof(sweep_info*);
    for (auto const* info : infos)
        bytes += sizeof(sweep_info) + info->var_name.capacity() + info->sweep_points.capacity() * sizeof(double);
    for (auto const& p : points) {
        bytes += sizeof(sweep_point) + p.values.capacity() * sizeof(sweep_value) + p.changed.capacity() * sizeof(std::uint64_t);
        for (auto const& v : p.values) bytes += v.name.capacity() + sizeof(sweep_value);
    }
    return bytes;
}

} // namespace voltaic::analysis

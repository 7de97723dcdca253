/*
 * Implements a piecewise-linear source whose form is chosen by the record's name. A waveform gets
 * its points from a punch file, a text file or the parameters, all passing through add_data; if a
 * model object exists, evaluation goes to it instead. For a waveform, value and slope are both
 * found by converting the time to a local one and searching for the segment that holds it. The
 * search remembers its last segment, so evaluation changes state.
 */
#include "voltaic/sources/function_pwl.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/sources/pwl_model.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>

#include <pch/punchAPI.h>

#include <granite/util/string.h>
#include <osprey/utils/string.h>
#include <voltaic/base/input_file.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

namespace voltaic::devices {

function* function_pwl::create_function(granite::circuit::expansion::function const& record,
                                        granite::circuit::flattened& /*circuit*/) {
    return new function_pwl(record);
}

// An unknown name is reported and leaves ok false. The object exists even after a failure, so its
// creator has to look for evCreateFailed in status.
function_pwl::function_pwl(granite::circuit::expansion::function const& record) : function(evPwl) {
    status |= evSkipSlopeCheck;
    bool ok = false;
    if (record.name == "pwl_waveform") {
        ok = init_function_waveform(record.parameters);
        pwl_forms |= evWaveformForm;
    } else if (record.name == "pwl") {
        ok = init_function_pwlmodel(record);
        pwl_forms |= evModelForm;
    } else if (record.name == "table") {
        ok = init_function_table(record);
        status |= evSourceScalable;
        type = evPwlTable;
        pwl_forms |= evTableForm;
    } else if (record.name == "pwl_smooth") {
        ok = init_function_pwlsmooth(record);
        type = evPwlSmooth;
    } else if (record.name == "pwl_model") {
        ok = init_function_pwlmodel_noname(record);
        pwl_forms |= evDiodeTableForm;
    } else {
        glError.do_named_packet("PWLFUN-6", record.name);
    }
    if (!ok) {
        status |= evCreateFailed;
    }
}

function_pwl::~function_pwl() = default;

// Takes the points from the first source present, in the order punch, file, num_points. A punch
// file without a signal name, or the reverse, is refused.
bool function_pwl::init_function_waveform(granite::scope const& scope) {
    bool const has_punch = scope.find_entry("punch") != nullptr;
    bool const has_signame = scope.find_entry("signame") != nullptr;
    if (has_punch != has_signame) {
        glError.do_named_packet("PWLFUN-13", std::string("punch"), std::string("signame"));
        return false;
    }
    std::uint64_t count = 0;
    if (has_punch) {
        auto window = [&scope](char const* key) {
            return scope.find_entry(key) != nullptr ? scope.get_double(key) : -1.0;
        };
        // A negative count would become a huge unsigned one, hence the floor of 0.
        count = static_cast<std::uint64_t>(std::max<std::int32_t>(
            0, init_function_waveform_from_punch(resolve_source_file(scope.get_string("punch")),
                                                 scope.get_string("signame"), window("win_beg"),
                                                 window("win_end"))));
        if ((status & evCreateFailed) != 0) {
            return false;
        }
    } else if (scope.find_entry("file") != nullptr) {
        count = static_cast<std::uint64_t>(
            init_function_waveform_from_file(resolve_source_file(scope.get_string("file"))));
        if ((status & evCreateFailed) != 0) {
            return false;
        }
    } else if (scope.find_entry("num_points") != nullptr) {
        double const given = scope.get_double("num_points");
        // A count below one (0, a negative number that would wrap to an enormous count, NaN)
        // cannot describe a waveform.
        if (!(given >= 1.0)) {
            glError.do_named_packet("PWLFUN-7", given);
            return false;
        }
        count = static_cast<std::uint64_t>(given);
        points.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            auto const index = std::to_string(i);
            add_data(scope.get_double("t" + index), scope.get_double("v" + index));
        }
    }
    if (points.empty()) {
        glError.do_named_packet("PWLFUN-30");
        return false;
    }
    // count is the number of points read, which can exceed those stored because add_data drops
    // some. A lone point gets a partner one time unit later with the same value, so that a segment
    // exists.
    if (count == 1) {
        auto const last = points.back();
        points.emplace_back(last.first + 1.0, last.second);
    }
    // The key's presence alone turns repetition on; its value is not read.
    periodic = scope.find_entry("periodic") != nullptr;
    if (scope.find_entry("delay") != nullptr) {
        delay = scope.get_double("delay");
    }
    return true;
}

// Reads numbers separated by blanks or commas and pairs them as time and value. Returns the number
// of pairs, or 0 with evCreateFailed set.
std::int32_t function_pwl::init_function_waveform_from_file(std::string const& file_name) {
    std::string content;
    if (!read_input_file(file_name, content, glError, "PWLFUN-17", "PWLFUN-34")) {
        status |= evCreateFailed;
        return 0;
    }
    std::string text;
    std::string line;
    std::istringstream in(std::move(content));
    while (std::getline(in, line)) {
        auto from = line.find_first_not_of(" \t\r\n\f\v");
        if (from == std::string::npos) {
            continue;
        }
        // Leading '+' signs are dropped, and the text from the first '*' or ';' on is cut. A line
        // that starts with '*' thus adds only a blank.
        from = line.find_first_not_of('+', from);
        if (from == std::string::npos) {
            continue;
        }
        auto const cut = line.find_first_of("*;", from);
        text.append(line, from, cut == std::string::npos ? std::string::npos : cut - from);
        text += ' ';
    }
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\n\r,", at)) != std::string::npos) {
        auto const end = text.find_first_of(" \t\n\r,", at);
        tokens.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    // A bad token is reported and read as 0, so the loop goes on and reports later ones too; the
    // status bit then makes the returned count 0.
    auto number = [&](std::string const& token) {
        try {
            return granite::util::string::to_double(token);
        } catch (std::exception const&) {
            glError.do_named_packet("PWLFUN-18", osprey::utils::string::quote_for_message(token),
                                    file_name);
            status |= evCreateFailed;
            return 0.0;
        }
    };
    std::int32_t pairs = 0;
    // An odd last token is left out: five tokens make two pairs.
    for (std::size_t k = 0; k + 1 < tokens.size(); k += 2) {
        double const t = number(tokens[k]);
        double const v = number(tokens[k + 1]);
        add_data(t, v);
        ++pairs;
    }
    return (status & evCreateFailed) != 0 ? 0 : pairs;
}

std::int32_t function_pwl::init_function_waveform_from_punch(std::string const& file_name,
                                                             std::string const& signal_name,
                                                             double window_begin,
                                                             double window_end) {
    // The library's string has to be freed here, so its text is copied first.
    auto error_text = [] {
        char* e = pchGetErrorString();
        std::string out = e != nullptr ? e : "";
        std::free(e);
        return out;
    };
    pchSetConfigurationFlag(PCHAPI_QUIET);
    int const id = pchOpenFile(file_name.c_str(), PCHAPI_READ);
    if (id < 1) {
        glError.do_named_packet("PWLFUN-14", error_text(), file_name);
        status |= evCreateFailed;
        return 0;
    }
    sWaveform** list = nullptr;
    // Bounds at or below 0 count as not given. An end of 5 alone gives a window from 0 to 5; a
    // begin alone runs to the largest double.
    if (window_begin <= 0.0 && window_end <= 0.0) {
        list = pchGetSignals(id, signal_name.c_str(), 0, PCHAPI_END);
    } else {
        double const begin = window_begin <= 0.0 ? 0.0 : window_begin;
        double const end = window_end <= 0.0 ? std::numeric_limits<double>::max() : window_end;
        // The window keeps the file's own times (its new start is its begin).
        list = pchGetTimeWindow(id, signal_name.c_str(), begin, end, begin, PCHAPI_END);
    }
    if (list == nullptr || list[0] == nullptr) {
        glError.do_named_packet("PWLFUN-15", error_text(), signal_name, file_name);
        status |= evCreateFailed;
        if (list != nullptr)
            pchFreeWaveformList(list);
        pchCloseFile(id);
        return 0;
    }
    pchCloseFile(id);
    sWaveform const& w = *list[0];
    std::int32_t const n = w.numPts;
    for (std::int32_t i = 0; i < n; ++i)
        add_data(w.x[i], w.y[i]);
    pchFreeWaveformList(list);
    return n;
}

// Drops a point at the same time as the last one, so the first wins. In a flat run the last point
// is replaced: after (0,0), (1,5), (2,5), adding (3,5) leaves (0,0), (1,5), (3,5).
void function_pwl::add_data(double t, double v) {
    if (!points.empty() && t == points.back().first) {
        return;
    }
    auto const n = points.size();
    if (n >= 3 && v == points[n - 1].second && points[n - 1].second == points[n - 2].second) {
        points.pop_back();
    }
    points.emplace_back(t, v);
}

bool function_pwl::check_error(std::string const& device_name,
                               granite::language::et_id /*dialect*/) {
    // The last time is the period: one at or before 0 would fold every time onto nothing.
    if (periodic && !points.empty() && !(points.back().first > 0.0)) {
        glError.do_named_packet("PWLFUN-31", device_name, points.back().first);
        return true;
    }
    return false;
}

// Each breakpoint carries the address of this object's scheduler, so the object must stay in place
// while the breakpoints are in use.
void function_pwl::get_breakpoints(analysis::breakpoints& list, device_input const& in,
                                   granite::circuit::id const& owner) {
    if (periodic) {
        scheduler.period = points.empty() ? -1.0 : points.back().first;
    } else {
        // Without repetition, a period of stop_time means that a corner at 0 or later is not due
        // again before the run ends.
        scheduler.period = in.stop_time;
    }
    for (auto const& [t, v] : points) {
        double const b = t + delay - in.time_shift;
        if (b < in.stop_time) {
            analysis::breakpoint bp;
            bp.source = owner;
            bp.time = b;
            bp.scheduler = &scheduler;
            list.add_breakpoint(bp);
        }
    }
}

void function_pwl::print_parameters() const {
    std::cout << "pwl function parameters: " << 0 << ", " << 0 << ", " << delay << ", " << scale
              << ", " << std::endl;
    if (!points.empty()) {
        std::cout << "time - value points" << std::endl;
        for (auto const& [t, v] : points)
            std::cout << t << " " << v << std::endl;
    }
}

// The model leaves its result in its value field, which is then scaled; the waveform path does not
// apply scale.
double function_pwl::eval(double time) {
    if (model) {
        model->eval(time);
        return model->value * scale;
    }
    return eval_pwl_source(time);
}

// Takes off the delay and folds a periodic waveform by its last time. With delay 2, last time 4
// and time 11, x is 9 and is folded with period 4. There must be at least one point, which both
// callers check first.
double function_pwl::local_time(double time) const {
    double x = time - delay;
    double const last = points.back().first;
    if (periodic && points.size() >= 2 && x >= last && last > 0.0) {
        x = fold_into_period(x, last);
    }
    return x;
}

// Moves from the segment used last to one whose ends enclose x. At least two points are needed, or
// n - 2 would wrap. For times 0, 1, 3, 6 and x = 4 from hint 0, f climbs to 2. Exactly on a corner
// the hint decides which neighbour is returned; both interpolate to the corner's value.
std::uint64_t function_pwl::find_segment(double x) {
    auto const n = points.size();
    auto f = std::min<std::uint64_t>(segment_hint, n - 2);
    while (f + 1 < n - 1 && x > points[f + 1].first)
        ++f;
    while (f > 0 && x < points[f].first)
        --f;
    segment_hint = f;
    return f;
}

double function_pwl::eval_pwl_source(double time) {
    if (points.empty()) {
        return 0.0;
    }
    double const x = local_time(time);
    // Held at the first value up to the first point (a backward extension of the first
    // segment would leave the range of both its points).
    if (points.size() == 1 || x <= points.front().first) {
        return points.front().second;
    }
    if (x >= points.back().first) {
        return points.back().second;
    }
    // Here x lies strictly between the first and last times, so the search ends on a segment that
    // holds it.
    auto const f = find_segment(x);
    auto const& [t0, v0] = points[f];
    auto const& [t1, v1] = points[f + 1];
    return v0 + (x - t0) * (v1 - v0) / (t1 - t0);
}

double function_pwl::dvdt_pwl_source(double time) {
    auto const n = points.size();
    if (n < 2) {
        return 0.0;
    }
    auto slope = [this](std::uint64_t j) {
        return (points[j + 1].second - points[j].second) / (points[j + 1].first - points[j].first);
    };
    double const x = local_time(time);
    if (x <= points.front().first) {
        return 0.0; // the held first value
    }
    if (x >= points.back().first) {
        return slope(n - 2);
    }
    return slope(find_segment(x));
}

// Reports the slope the model holds at present without evaluating it, so eval has to come first.
// Without a model the result is 0.
double function_pwl::get_dydx1() const {
    return model ? model->slope * scale : 0.0;
}

// Returns the slope at time 0 and whether some segment is shorter than the minimum step. A segment
// of exactly min_step is long enough, and fewer than two points leave the flag false.
std::pair<double, bool> function_pwl::check_tran_init(device_input const& in) {
    bool too_short = false;
    for (std::size_t i = 1; i < points.size(); ++i) {
        too_short = too_short || in.min_step > points[i].first - points[i - 1].first;
    }
    return {get_dvdt(0.0, in.min_step), too_short};
}

std::size_t function_pwl::get_self_size() const {
    return sizeof(*this);
}

// Estimates the memory held outside the object, which get_self_size does not count.
std::size_t function_pwl::get_func_mem_size() const {
    std::size_t bytes =
        owner_name.capacity() + points.capacity() * sizeof(points[0]) +
        (node_controls.capacity() + branch_controls.capacity()) * sizeof(std::string);
    for (auto const& s : node_controls)
        bytes += s.capacity();
    for (auto const& s : branch_controls)
        bytes += s.capacity();
    bytes += input.get_mem_usage() + last_accepted.get_branch().entry_bytes() +
             current_result.get_branch().entry_bytes();
    if (model) {
        bytes += sizeof(pwl_model) + model->point_values.capacity() * sizeof(double) +
                 model->grid.capacity() * sizeof(double) +
                 (model->x_axis.size() + model->y_axis.size()) * sizeof(pwl_xdata);
    }
    return bytes;
}

// Returns true when the times strictly increase, the reverse of check_error, where true means an
// error. Each offending pair is reported. Interpolation divides by the difference of neighbouring
// times, so equal ones are refused as well as falling ones.
bool function_pwl::error_check() {
    bool ok = true;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i + 1].first <= points[i].first) {
            glError.do_named_packet("PWLFUN-2", points[i].first, points[i + 1].first, owner_name);
            ok = false;
        }
    }
    return ok;
}

} // namespace voltaic::devices

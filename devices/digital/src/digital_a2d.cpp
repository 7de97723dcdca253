/*
 * Turns up to eight analog inputs into low, X or high levels on paired outputs, each channel
 * passing its changes through its own delay queue. preprocess builds the channels and the value
 * array; get_stamp hands out the addresses of that array, so evaluate_dc only has to rewrite the
 * values in place. At a trial point check_event looks for threshold crossings and, when none is
 * left to report, for the next queued output change. Levels enter the queues only in
 * accept_timepoint, which then copies the detector state into the snapshot that restart_record
 * reads.
 */
#include "voltaic/devpack_digital/digital_a2d.h"

#include "voltaic/devpack_digital/digital_record.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_output.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

#include <osprey/options.h>

#include <algorithm>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using vd::digital::et_logic;

double digital_a2d::csOne = 1.0;
double digital_a2d::csOutputGload = 0.001;
double digital_a2d::csInputGload = 1e-12;

namespace {

// Pin positions of channel k (0-based).
constexpr std::uint64_t in_pin(std::uint64_t k) {
    // Inputs and outputs alternate, so channel 2 ("in3", "out3") uses slots 4 and 5. The order
    // must match the pin registration in init_device.
    return 2 * k;
}
constexpr std::uint64_t out_pin(std::uint64_t k) {
    return 2 * k + 1;
}
constexpr std::uint64_t branch_slot(std::uint64_t k) {
    // Branch slots start after the whole pin block, so their positions do not depend on num_input.
    return digital_a2d::csPins + k;
}

// The level of an input voltage: low at or below in_low (tested first), high at or above
// in_high, else "between" (X).
et_logic input_level(a2d const& c, double v) {
    if (v <= c.in_low) {
        return vd::digital::logic_low;
    }
    if (v >= c.in_high) {
        return vd::digital::logic_high;
    }
    return vd::digital::logic_x;
}

} // namespace

// The 5 and the 1 match the five real parameters and the one integer parameter that init_device
// registers.
digital_a2d::digital_a2d() : digital_device(5, 1, 0) {}

void digital_a2d::init_device() {
    gc::devices::register_device<digital_a2d>(csType);
    add_groups(csType, {"nonlinear", "accept_timepoint", "event_source", "boundstep",
                        "init_analysis", "non-analytical"});
    // The number given with each name is the slot the code reads later: the enum values index
    // doubles_, while num_input is slot 0 of ints_.
    gc::devices::add_instance_parameters(csType)("in_low", evInLow)
        .def(0.1)
        .range_lower('[', 0.0)("in_high", evInHigh)
        .def(0.9)
        .range_lower('[', 0.0)("rise_delay", evRiseDelay)
        .def(1e-9)
        .range_lower('[', 1e-12)
        .unit("sec")("fall_delay", evFallDelay)
        .def(1e-9)
        .range_lower('[', 1e-12)
        .unit("sec")("tres", evTres)
        .def(1e-8)
        .range_lower('[', 1e-12)
        .unit("sec")("num_input", 0)
        .def(1)
        .range(1, 8)
        .finish_parameter();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIGITAL_A2D";
    gd::pin_table_easy_init pins(m.pins);
    // Every possible channel gets its pin pair here, whatever num_input an instance sets; the
    // other methods then work on the configured channels only.
    for (std::uint64_t k = 1; k <= csMaxChannels; ++k) {
        pins("in" + std::to_string(k));
        pins.pending().terminal = "input" + std::to_string(k);
        pins("out" + std::to_string(k));
        pins.pending().terminal = "output" + std::to_string(k);
    }
    pins.finish_pin();
}

std::uint64_t digital_a2d::get_self_size() const {
    return sizeof(digital_a2d);
}

std::int32_t digital_a2d::get_num_nodes() {
    return static_cast<std::int32_t>(csPins);
}

void digital_a2d::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csPins, nullptr);
    node_indices.insert(node_indices.end(), csPins, 0);
}

gc::parameter_table const* digital_a2d::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

void digital_a2d::build_channels() {
    // Each channel keeps its own copy of the option, so a later change of it has no effect until
    // the channels are built again.
    bool const allow_x = osprey::options::instance().get_option_as<bool>("digital_allowx");
    // A negative count is raised to 0 first, because the conversion to unsigned would otherwise
    // make it a huge loop bound.
    auto const n = static_cast<std::uint64_t>(std::max(0, ints_[0]));
    double const rise = doubles_[evRiseDelay];
    double const fall = doubles_[evFallDelay];
    channels.clear();
    for (std::uint64_t k = 0; k < n; ++k) {
        a2d c;
        c.in_low = doubles_[evInLow];
        c.in_high = doubles_[evInHigh];
        c.allow_x = allow_x;
        c.delay = vd::digital_delay(1e-15, rise, fall);
        // Both tolerances scale with the parameters. With the defaults, the time tolerance is 0.1
        // * 1e-9 = 1e-10 s and the band is 0.1 * (0.9 - 0.1) = 0.08.
        double const time_tol = 0.1 * std::min(rise, fall);
        double const band = 0.1 * (c.in_high - c.in_low);
        c.high_handler = vd::device_event_handler(1, time_tol, band, 1e-15);
        c.low_handler = vd::device_event_handler(-1, time_tol, band, 1e-15);
        channels.push_back(c);
    }
}

vd::all_true_return digital_a2d::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    auto const n = static_cast<std::uint64_t>(std::max(0, ints_[0]));
    if (holds_stamps() && n != out_values.size()) {
        // The stamps point into the value array: it cannot change size any more.
        voltaic::glError.do_named_packet("DIGITAL-2", std::string(get_name()),
                                         static_cast<std::uint64_t>(n));
        return vd::all_true_return(false);
    }
    // Rebuilding the channels is allowed while stamps are held, since those point into out_values
    // and not into channels; a resize to the same count leaves the addresses as they are.
    build_channels();
    out_values.resize(n, 0.0);
    next_cross = -1.0;
    next_event = -1.0;
    keep_accepted();
    return vd::all_true_return(true);
}

void digital_a2d::clear_run_state() {
    for (a2d& c : channels) {
        c.delay.events.clear();
        c.cross_time = 0.0;
        c.crossed_high = false;
        c.crossed_low = false;
        // A fresh detector drops the crossing history, but takes over the tolerances of the old
        // one, so the parameters need not be read again.
        c.high_handler =
            vd::device_event_handler(1, c.high_handler.time_tol, c.high_handler.value_band, 1e-15);
        c.low_handler =
            vd::device_event_handler(-1, c.low_handler.time_tol, c.low_handler.value_band, 1e-15);
    }
    next_cross = -1.0;
    next_event = -1.0;
    keep_accepted();
}

// check_event changes the detectors, flags and next_event at trial points that may never be
// accepted. This copy holds them as they stood at the last accepted point, so it must be taken
// after each change that is meant to last.
void digital_a2d::keep_accepted() {
    accepted_.resize(channels.size());
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        a2d const& c = channels[k];
        accepted_[k] = accepted_crossing{c.cross_time, c.crossed_high, c.crossed_low,
                                         c.high_handler, c.low_handler};
    }
    accepted_next_event_ = next_event;
}

std::string digital_a2d::restart_record() const {
    vd::digital::digital_record_writer w(vd::digital::record_a2d, channels.size());
    w.real(accepted_next_event_);
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        accepted_crossing const& a = accepted_.at(k);
        w.real(a.cross_time);
        w.flag(a.crossed_high);
        w.flag(a.crossed_low);
        // The queue is taken from the live channel, not from the snapshot, because trial points do
        // not record into it.
        w.queue(channels[k].delay);
        w.handler(a.high_handler);
        w.handler(a.low_handler);
    }
    return w.bytes;
}

bool digital_a2d::read_restart_record(std::string const& record) {
    vd::digital::digital_record_reader r(record);
    double event = 0.0;
    if (!r.open(vd::digital::record_a2d, channels.size()) || !r.real(event)) {
        return false;
    }
    // Reading goes into a copy, so a record refused halfway leaves the device unchanged. The copy
    // also supplies what the record lacks, such as the thresholds and allow_x. The channel count
    // has to match, so the channels must be built before a record is read.
    std::vector<a2d> restored = channels;
    for (a2d& c : restored) {
        if (!r.real(c.cross_time) || !r.flag(c.crossed_high) || !r.flag(c.crossed_low) ||
            !r.queue(c.delay) || !r.handler(c.high_handler) || !r.handler(c.low_handler)) {
            return false;
        }
    }
    if (!r.finished()) {
        return false;
    }
    channels = std::move(restored);
    next_cross = -1.0; // an accepted point has no crossing left to report
    next_event = event;
    // The snapshot must follow the restored state, or a restart record written before the next
    // accepted point would hold the old one.
    keep_accepted();
    return true;
}

void digital_a2d::create_internal_nodes(gc::flattened* circuit) {
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        make_branch_node(circuit, out_pin(k), branch_slot(k), "br" + std::to_string(k + 1));
        mark_node(out_pin(k), true, true);
        mark_node(branch_slot(k), true, false);
        mark_node(in_pin(k), false, true);
    }
}

void digital_a2d::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    std::vector<std::uint64_t> pins;
    std::vector<std::uint64_t> digital;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        pins.push_back(in_pin(k));
        pins.push_back(out_pin(k));
        digital.push_back(out_pin(k));
    }
    register_topology(graph, check, pins, digital, digital);
}

vd::all_true_return digital_a2d::get_stamp(voltaic::solver::stamps& store,
                                           gc::flattened* /*circuit*/) {
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        // The addresses of out_values[k] and of the shared constants are stored, not their present
        // values, so the array must not move afterwards.
        stamp_output(store, out_pin(k), branch_slot(k), &out_values[k], &csOne, &csOutputGload);
        stamp_input_load(store, in_pin(k), &csInputGload);
    }
    fix_stamps();
    // An output can change with time alone, when a queued event falls due while the node voltages
    // stand still.
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

void digital_a2d::evaluate_dc(double* x, vd::device_input const& input) {
    double const t = input.time;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        a2d const& c = channels[k];
        // At time 0 the output follows the input with no delay, and an input between the
        // thresholds gives X even when allow_x is false. Later the value comes from the queue,
        // with 0 while nothing has been recorded.
        if (t == 0.0) {
            out_values[k] = static_cast<double>(input_level(c, voltage(x, in_pin(k))));
        } else {
            out_values[k] = c.delay.events.empty()
                                ? 0.0
                                : static_cast<double>(c.delay.get_event_before(t).value);
        }
    }
}

// Works out two results for the trial point: next_cross, the earliest crossing time to report, and
// next_event, the time left until a queued output change. A value of -1 means none, and next_event
// is searched for only when next_cross ends up negative.
void digital_a2d::check_event(double* x, vd::device_input const& input) {
    double const t = input.time;
    double const h = input.tres;
    next_cross = -1.0;
    next_event = -1.0;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        a2d& c = channels[k];
        double const v = voltage(x, in_pin(k));
        // The low detector's flags as the previous call left them. It is not checked again when
        // the high threshold is crossed, so these older values decide that case.
        bool low_violation_before = c.low_handler.step_back;
        bool low_crossed_before = c.low_handler.crossed;
        c.high_handler.check_cross(t, v - c.in_high);
        double put = -1.0;
        if (c.high_handler.crossed) {
            // crossed_high and crossed_low stay set over repeated trials of one step until
            // accept_timepoint clears them, so a crossing seen at an earlier trial is still known
            // when a later, shorter trial no longer shows it.
            c.crossed_high = true;
            if (c.high_handler.step_back || low_violation_before ||
                (c.crossed_low && !low_crossed_before)) {
                put = c.high_handler.raw_cross;
            }
        } else {
            c.low_handler.check_cross(t, v - c.in_low);
            bool const low = c.low_handler.crossed;
            if (low) {
                c.crossed_low = true;
            }
            // The high threshold was crossed at an earlier trial of this step but not at this one,
            // so its time takes precedence over the low detector.
            if (c.crossed_high) {
                put = c.high_handler.raw_cross;
            } else if (c.low_handler.step_back || (c.crossed_low && !low)) {
                put = c.low_handler.raw_cross;
            }
        }
        if (put >= 0.0) {
            c.cross_time = put;
            // The earliest crossing over the channels wins; cross_time keeps each channel's own.
            if (next_cross < 0.0 || put < next_cross) {
                next_cross = put;
            }
        }
    }
    // A crossing less than h behind the trial point counts as resolved and is dropped. With h = 1
    // ns, t = 10 ns and a crossing at 9.5 ns, 0.5 < 1 clears it; a crossing at 8 ns stays and is
    // reported.
    if (next_cross > 0.0 && t - next_cross < h) {
        next_cross = -1.0;
    }
    if (next_cross == 0.0) {
        return;
    }
    if (next_cross < 0.0) {
        find_next_event(x, t);
    }
}

void digital_a2d::find_next_event(double const* x, double t) {
    next_event = -1.0;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        std::int32_t const present = vd::digital::truncated_level(voltage(x, out_pin(k)));
        // The search is for the opposite level: 0 looks for an event of 2, and 2 for an event of
        // 0. A level outside 0 to 2, such as 3 with target -1, is skipped before the cast to
        // et_logic.
        std::int32_t const target = 2 - present;
        if (target < 0 || target > 2) {
            continue;
        }
        vd::digital_event const* e =
            channels[k].delay.first_event_with(static_cast<et_logic>(target));
        if (e == nullptr) {
            continue;
        }
        // next_event is a time span, not a point in time: an event at 12 ns seen from t = 10 ns
        // gives 2 ns. Events at or before t are ignored, so the span is above 0 or stays -1.
        double const d = e->time - t;
        if (d > 0.0 && (next_event < 0.0 || d < next_event)) {
            next_event = d;
        }
    }
}

void digital_a2d::update_status(vd::device_output& status) {
    // A time of 0 and the -1 for no crossing are both left unreported.
    if (next_cross > 0.0) {
        status.set_cross_time(next_cross, vd::device_output::evCrossDiscontinuous, get_id());
    }
}

void digital_a2d::accept_timepoint(double* x, vd::device_input const& input,
                                   voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    // A point at time 0 starts a new run, so old events and detector history must go before the
    // first level is recorded.
    if (t == 0.0) {
        clear_run_state();
    }
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        a2d& c = channels[k];
        double const v = voltage(x, in_pin(k));
        et_logic const level = input_level(c, v);
        // Without allow_x, an input between the thresholds records nothing: with limits 0.1 and
        // 0.9, an input of 0.5 leaves the queue as it was.
        if (level != vd::digital::logic_x || c.allow_x) {
            c.delay.record_event(t, level);
        }
        // The detectors get the same differences from the thresholds as in check_event, so
        // accepted and trial values can be compared.
        c.high_handler.accept_time(t, v - c.in_high);
        c.low_handler.accept_time(t, v - c.in_low);
        c.crossed_high = false;
        c.crossed_low = false;
    }
    // A crossing check belongs to the step just accepted. A change recorded here bounds the
    // next step at once: waiting for the next trial point's check would let that point pass
    // the change by a whole step.
    next_cross = -1.0;
    find_next_event(x, t);
    // This comes last so that the snapshot includes the cleared flags and the next_event just
    // found.
    keep_accepted();
}

} // namespace voltaic::plugin::device
